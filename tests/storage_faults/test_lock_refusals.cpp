// Storage that takes no flock (an NFS mount whose lock manager is out of
// reach, a file system without locks): every writer refuses, and a refusal
// leaves the folder as it was, no lock file behind, with a log record
// naming the path and the cause. Refusals caused by a folder or a name name
// that cause, not a step of the lock.
#include "sweep_documents.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace lxsweep;

namespace
{

struct SWriterCase {
    const char* name;
    const char* target;
    // The start document at the path first, or null (taken once the
    // tests run: the library is not attached during static initialisation).
    fs::path SStartDocuments::*existing;
    // Writes the path; true when the writer reported success.
    bool (*write)(const fs::path& path);
};

bool CopyThrough(const fs::path& path)
{
    SOpenDocument source(Start().source);
    return source.p && CopyThroughDocument(source.p, path, kSourceSeries) == kAllOk &&
           fs::exists(path);
}

bool Qx2Writer(const fs::path& path)
{
    return WriteWithFormatWriter(path, false, kSourceSeries, 2) == kAllOk;
}

bool Jp2Writer(const fs::path& path)
{
    return WriteWithFormatWriter(path, true, kSourceSeries, 2) == kAllOk;
}

bool Qx2Append(const fs::path& path)
{
    return AppendFrames(path, kOldSeries, kOldFrames, kOldFrames + 1) == kAllOk;
}

bool Jp2Edit(const fs::path& path)
{
    return AddCustomData(path, true, kSourceSeries) == kAllOk;
}

const SWriterCase kWriters[] = {
    {"copy to a new path", "doc.qx2", nullptr, CopyThrough},
    {"copy over a QX2 document", "doc.qx2", &SStartDocuments::oldQx2, CopyThrough},
    {"copy over a JPEG 2000 document", "doc.jp2", &SStartDocuments::oldJp2, CopyThrough},
    {"QX2 writer, new path", "doc.qx2", nullptr, Qx2Writer},
    {"QX2 writer over a document", "doc.qx2", &SStartDocuments::oldQx2, Qx2Writer},
    {"QX2 append", "doc.qx2", &SStartDocuments::oldQx2, Qx2Append},
    {"JPEG 2000 writer, new path", "doc.jp2", nullptr, Jp2Writer},
    {"JPEG 2000 metadata edit", "doc.jp2", &SStartDocuments::oldJp2, Jp2Edit},
};

} // namespace

TEST(LockRefusals, StorageWithoutFlockIsNotWrittenAndKeepsNoLockFile)
{
    ASSERT_TRUE(Start().ok);
    for (const int error : {ENOLCK, EINVAL, EOPNOTSUPP})
        for (const SWriterCase& w : kWriters) {
            SCOPED_TRACE(std::string(w.name) + ", flock: " + strerror(error));
            ScopedTempDir folder;
            const fs::path path = folder.path() / w.target;
            if (w.existing)
                CopyInto(Start().*w.existing, path);
            const std::vector<std::string> names = Names(folder.path());
            const std::vector<uint8_t> bytes = w.existing ? Bytes(path) : std::vector<uint8_t>();
            LogSandbox log;
            lxfault::Arm(folder.path().string(), {lxfault::EMode::eFailLocks, 0, error});
            const bool written = w.write(path);
            lxfault::Disarm();
            EXPECT_FALSE(written);
            EXPECT_EQ(names, Names(folder.path()));
            if (w.existing) {
                EXPECT_EQ(bytes, Bytes(path));
            }
            const std::string text = log.logText();
            const std::vector<std::string> records = LogSandbox::linesWith(text, "takes no lock");
            ASSERT_FALSE(records.empty()) << text;
            EXPECT_NE(std::string::npos, records[0].find(w.target)) << records[0];
            EXPECT_NE(std::string::npos, records[0].find(strerror(error))) << records[0];
        }
}

TEST(LockRefusals, AFolderOrANameThatCannotBeWrittenIsNamedAsTheCause)
{
    ASSERT_TRUE(Start().ok);
    const struct {
        const char* name;
        bool existing;
        bool folderTakesNoFile; // else the name is one byte too long
        const char* why;
    } kCases[] = {
        {"a new path in a folder that takes no file", false, true, "takes no new file"},
        {"a document in a folder that takes no file", true, true, "no new file can be made"},
        {"a name of 256 bytes", false, false, "name is too long"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir folder;
        const fs::path path =
            folder.path() /
            (c.folderTakesNoFile ? std::string("doc.qx2") : std::string(252, 'n') + ".qx2");
        if (c.existing)
            CopyInto(Start().oldQx2, path);
        const std::vector<std::string> names = Names(folder.path());
        LogSandbox log;
        // Every new name refused as a folder the user may not write does.
        if (c.folderTakesNoFile)
            lxfault::Arm(folder.path().string(), {lxfault::EMode::eReadOnlyFrom, 1, EACCES});
        const bool written = CopyThrough(path);
        lxfault::Disarm();
        EXPECT_FALSE(written);
        EXPECT_EQ(names, Names(folder.path()));
        const std::string text = log.logText();
        const std::vector<std::string> records = LogSandbox::linesWith(text, c.why);
        ASSERT_FALSE(records.empty()) << text;
        EXPECT_NE(std::string::npos, records[0].find(path.filename().string())) << records[0];
        EXPECT_EQ(std::string::npos, text.find("locking it failed")) << text;
        EXPECT_EQ(std::string::npos, text.find(".lock")) << text;
    }
}
