// The log records of storage failures, read back as a user would: a read
// error while a document opens names the file and the failed call and
// leaves the file as it was; so does a write that fails while the JPEG 2000
// metadata edit copies the document, and a QX2 append refused by a read
// error or a read-only file system.
#include <sstream>

#include "sweep_documents.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace lxsweep;

namespace
{

// The number of the first call of that kind ("read", "write") in a trace,
// or with last the last one before the first write; 0 when none.
uint64_t PickCall(const std::string& trace, const std::string& kind, bool last)
{
    std::istringstream calls(trace);
    std::string call;
    uint64_t picked = 0;
    while (calls >> call) {
        const size_t colon = call.find(':');
        const std::string what = call.substr(colon + 1);
        if (last && what == "write")
            break;
        if (what == kind) {
            picked = std::stoull(call.substr(0, colon));
            if (!last)
                break;
        }
    }
    return picked;
}

enum class EAct {
    eOpen,         // the format's reader opens the document
    eEdit,         // the JPEG 2000 metadata edit
    eAppendFrames, // frames added to a QX2 document
};

struct SLogCase {
    const char* name;
    bool jp2;
    EAct act;
    const char* kind; // the kind of call failed
    bool last;        // its last call before the first write, else its first
    lxfault::EMode mode;
    int error;
    const char* call; // what the log names
};

const SLogCase kLogCases[] = {
    {"QX2 open, read error", false, EAct::eOpen, "read", false, lxfault::EMode::eFailOnce, EIO,
     "pread"},
    {"JPEG 2000 open, read error", true, EAct::eOpen, "read", false, lxfault::EMode::eFailOnce, EIO,
     "pread"},
    // Every write fails: the writer's release tries its Close again.
    {"JPEG 2000 metadata edit, full disk", true, EAct::eEdit, "write", false,
     lxfault::EMode::eFailWritesFrom, ENOSPC, "write"},
    // The append reads the stored time cache last before writing: a read
    // error there refuses it, never a cache without the old frames' times.
    {"QX2 append, read error on the time cache", false, EAct::eAppendFrames, "read", true,
     lxfault::EMode::eFailOnce, EIO, "pread"},
    // A file system that is read-only: the writer does not open.
    {"QX2 append, read-only file system", false, EAct::eAppendFrames, "open", false,
     lxfault::EMode::eReadOnlyFrom, EROFS, "open"},
};

} // namespace

TEST(FaultLogRecords, NameTheFileAndTheFailedCall)
{
    ASSERT_TRUE(Start().ok);
    for (const SLogCase& c : kLogCases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir folder;
        const fs::path path = folder.path() / (c.jp2 ? "doc.jp2" : "doc.qx2");
        CopyInto(c.jp2 ? Start().oldJp2 : Start().oldQx2, path);
        const std::vector<uint8_t> before = Bytes(path);
        auto act = [&] {
            if (c.act == EAct::eEdit)
                return AddCustomData(path, true, 4) == kAllOk;
            if (c.act == EAct::eAppendFrames)
                return AppendFrames(path, kOldSeries, kOldFrames, kFrames) == kAllOk;
            const std::u16string wide = U16(path.string().c_str());
            ILxInputImageFile* in =
                c.jp2 ? LX_CreateJp2InputFile(wide.c_str()) : LX_CreateQx2InputFile(wide.c_str());
            if (!in)
                return false;
            in->AddRef();
            in->Release();
            return true;
        };
        lxfault::Arm(folder.path().string(), {lxfault::EMode::eCount, 0, 0});
        ASSERT_TRUE(act());
        lxfault::Disarm();
        const uint64_t n = PickCall(lxfault::Trace(), c.kind, c.last);
        ASSERT_GT(n, 0u) << lxfault::Trace();
        CopyInto(c.jp2 ? Start().oldJp2 : Start().oldQx2, path);

        LogSandbox log;
        lxfault::Arm(folder.path().string(), {c.mode, n, c.error});
        const bool done = act();
        lxfault::Disarm();
        EXPECT_TRUE(lxfault::Fired());
        EXPECT_FALSE(done);
        EXPECT_EQ(before, Bytes(path));
        EXPECT_EQ(std::vector<std::string>{path.filename().string()}, Names(folder.path()));
        const std::string text = log.logText();
        EXPECT_NE(std::string::npos, text.find(path.string())) << text;
        EXPECT_NE(std::string::npos, text.find(std::string(c.call) + ": " + strerror(c.error)))
            << text;
    }
}
