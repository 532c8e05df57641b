// The log records of storage failures, read back as a user would: a read
// error while a document opens names the file and the failed call and
// leaves the file as it was; so does a write that fails while the JPEG 2000
// metadata edit copies the document.
#include <sstream>

#include "sweep_documents.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace lxsweep;

namespace
{

// The number of the first call of that kind ("read", "write") in a trace.
uint64_t FirstCall(const std::string& trace, const std::string& kind)
{
    std::istringstream calls(trace);
    std::string call;
    while (calls >> call) {
        const size_t colon = call.find(':');
        if (call.substr(colon + 1) == kind)
            return std::stoull(call.substr(0, colon));
    }
    return 0;
}

struct SLogCase {
    const char* name;
    bool jp2;
    bool edit;        // the metadata edit, else an open
    const char* kind; // the kind of call failed, its first one
    lxfault::EMode mode;
    int error;
    const char* call; // what the log names
};

const SLogCase kLogCases[] = {
    {"QX2 open, read error", false, false, "read", lxfault::EMode::eFailOnce, EIO, "pread"},
    {"JPEG 2000 open, read error", true, false, "read", lxfault::EMode::eFailOnce, EIO, "pread"},
    // Every write fails: the writer's release tries its Close again.
    {"JPEG 2000 metadata edit, full disk", true, true, "write", lxfault::EMode::eFailWritesFrom,
     ENOSPC, "write"},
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
            if (c.edit)
                return AddCustomData(path, true, 4);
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
        const uint64_t n = FirstCall(lxfault::Trace(), c.kind);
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
