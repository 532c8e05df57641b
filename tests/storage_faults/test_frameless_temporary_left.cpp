// A writer that stored no frame removes its temporary file at Close; when
// that unlink fails (EIO, a full disk), the file stays beside the path,
// said in the log. The writer then leaves the path's lock file too, as a
// killed writer does, so that the next writer of the path removes the
// frameless file: it once let go of the lock file as usual, and no later
// writer looked beside the path again. The next reader of the path removes
// it as well.
#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

// The new documents' files beside doc.qx2.
std::vector<std::string> Temporaries(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const std::string& name : Names(folder))
        if (name.rfind("doc.qx2.partial-", 0) == 0)
            found.push_back(name);
    return found;
}

// The lock files in the folder.
std::vector<std::string> LockFiles(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const std::string& name : Names(folder))
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0)
            found.push_back(name);
    return found;
}

// The number (from 1) of the first unlink of the trace, 0 when none.
uint64_t FirstUnlink(const std::string& trace)
{
    const std::vector<std::string> kinds = CallKinds(trace);
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == "unlink")
            return i + 1;
    return 0;
}

// A QX2 writer given no frame whose unlink of its temporary fails with
// each error, over a document and on a new path; then next, in a process
// of its own, which succeeds, and the temporary and the lock file are gone.
void LeaveItThen(const Scenario& next)
{
    ASSERT_TRUE(Start().ok);
    for (const EKind kind : {EKind::eReplace, EKind::eNewPath}) {
        for (const int error : {EIO, ENOSPC}) {
            const std::string name =
                std::string(kind == EKind::eReplace ? "over a document" : "on a new path") +
                ", unlink fails with " + strerror(error);
            SCOPED_TRACE(name);
            ScopedTempDir work;
            const fs::path folder = work.path() / "one";
            const fs::path logs = work.path() / "logs";
            fs::create_directories(folder);
            const SScenario s = NoFrameScenario("QX2 writer, no frame", kind);

            s.lay(folder);
            const SRun counted = RunInChild(folder, logs, {lxfault::EMode::eCount, 0, 0}, s.run);
            ASSERT_FALSE(counted.crashed) << counted.trace;
            ASSERT_EQ(std::vector<std::string>{}, Temporaries(folder));
            const uint64_t unlink = FirstUnlink(counted.trace);
            ASSERT_NE(0u, unlink) << counted.trace;

            s.lay(folder);
            const SRun failed =
                RunInChild(folder, logs, {lxfault::EMode::eFailOnce, unlink, error}, s.run);
            ASSERT_FALSE(failed.crashed) << failed.trace;
            ASSERT_TRUE(failed.fired);
            ASSERT_EQ(1u, Temporaries(folder).size()) << "the unlink failed: the file stays";
            EXPECT_NE(std::string::npos, failed.log.find("could not be removed")) << failed.log;

            const SRun after = RunInChild(folder, logs, {lxfault::EMode::eCount, 0, 0}, next);
            ASSERT_FALSE(after.crashed) << after.trace;
            EXPECT_TRUE(after.allOk) << after.log;
            EXPECT_EQ(std::vector<std::string>{}, Temporaries(folder)) << after.log;
            EXPECT_EQ(std::vector<std::string>{}, LockFiles(folder)) << after.log;
        }
    }
}

} // namespace

TEST(FramelessTemporaryLeft, TheNextWriterRemovesIt)
{
    // The next writer of the path, which stores a frame.
    LeaveItThen([](const fs::path& f, const std::function<void()>& arm) {
        arm();
        return WriteWithFormatWriter(f / "doc.qx2", false, 5, 1);
    });
}

// A path that is only read again once kept the file for good.
TEST(FramelessTemporaryLeft, TheNextReaderRemovesIt)
{
    LeaveItThen([](const fs::path& f, const std::function<void()>& arm) {
        arm();
        const bool document = fs::exists(f / "doc.qx2");
        SOpenDocument doc(f / "doc.qx2");
        // Over a document it opens; a new path holds none.
        return document == (doc.p != nullptr) ? kAllOk : kCallFailed;
    });
}
