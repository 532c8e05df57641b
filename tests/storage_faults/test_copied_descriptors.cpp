// The JPEG 2000 writer writes its codestream through a duplicate of the
// descriptor it locked (fcntl F_DUPFD_CLOEXEC, which the C library's header
// turns into fcntl64): the seam counts the calls made through it, and a
// write, flush or close that fails there fails the writer.
#include <map>
#include <sstream>

#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

// The JPEG 2000 writer on a new path, saying which calls went through a
// duplicate ("12 13 40").
SScenario Jp2WriterTellingCopies()
{
    SScenario s = FormatWriterScenario("JPEG 2000 writer on a new path", true);
    const Scenario run = s.run;
    s.run = [run](const fs::path& folder, const std::function<void()>& arm) {
        const int outcome = run(folder, arm);
        for (const uint64_t n : lxfault::CallsThroughCopies())
            ChildNote() += std::to_string(n) + " ";
        return outcome;
    };
    return s;
}

std::vector<uint64_t> Numbers(const std::string& text)
{
    std::vector<uint64_t> numbers;
    std::istringstream in(text);
    for (uint64_t n; in >> n;)
        numbers.push_back(n);
    return numbers;
}

} // namespace

TEST(CopiedDescriptors, TheJpeg2000WritersCopyIsCountedAndItsFailuresFailTheWriter)
{
    ASSERT_TRUE(Start().ok);
    const SScenario s = Jp2WriterTellingCopies();
    ScopedTempDir work;
    auto fresh = [&] { return FreshRunFolder(work.path()); };
    const SRun counted =
        RunInChild(fresh(), work.path() / "logs0", {lxfault::EMode::eCount, 0, 0}, s.run);
    ASSERT_FALSE(counted.crashed) << counted.trace;
    ASSERT_TRUE(counted.allOk) << counted.trace;
    const std::vector<std::string> kinds = CallKinds(counted.trace);
    // The first write, flush and close made through a duplicate.
    std::map<std::string, uint64_t> first;
    for (const uint64_t n : Numbers(counted.note))
        if (n >= 1 && n <= kinds.size())
            first.emplace(kinds[n - 1], n);
    for (const char* kind : {"write", "fsync", "close"}) {
        SCOPED_TRACE(kind);
        const auto found = first.find(kind);
        ASSERT_NE(first.end(), found) << "no " << kind << " through a duplicate among the calls "
                                      << counted.note << "\n    calls: " << counted.trace;
        const uint64_t n = found->second;
        const fs::path folder = fresh();
        const SRun run = RunInChild(folder, work.path() / ("logs" + std::to_string(n)),
                                    {lxfault::EMode::eFailOnce, n, EIO}, s.run);
        ASSERT_FALSE(run.crashed) << run.trace;
        EXPECT_TRUE(run.fired) << run.trace;
        EXPECT_FALSE(run.allOk) << kind << " " << n << " failed, yet the writer reported success"
                                << "\n    calls: " << run.trace;
        EXPECT_FALSE(fs::exists(folder / s.target))
            << "a failed document stayed at the path: " << Names(folder).size() << " files";
        EXPECT_NE(std::string::npos, run.log.find((folder / "doc").string())) << run.log;
    }
}
