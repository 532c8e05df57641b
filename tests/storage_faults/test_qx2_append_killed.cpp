// A run adding frames to a QX2 document, killed before each of its file
// calls in turn, keeps none of its frames (the README's "Add frames to a
// QX2 document"): the next open finds the document as the last Close left
// it, the file byte for byte as before the run once the open cut away what
// was added, with a log record saying so; a kill after the new map reached
// the file leaves the whole new document.
#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

// Many frames, so that kills fall between finished frames.
constexpr uint32_t kAdded = 10;

int Append(const fs::path& folder, const std::function<void()>& arm)
{
    arm();
    return AppendFrames(folder / "doc.qx2", kOldSeries, kOldFrames, kOldFrames + kAdded);
}

// Opens the document as a user's next program would (the open repairs it).
int Open(const fs::path& folder, const std::function<void()>& arm)
{
    arm();
    SOpenDocument d(folder / "doc.qx2");
    return d.p ? kAllOk : kFinalFailed;
}

std::string AsOld(const fs::path& path)
{
    std::string why = CompareFormat(path, OldDocument(false));
    return why.empty() ? CompareDocument(path, OldDocument(false)) : why;
}

std::string AsNew(const fs::path& path)
{
    const SExpected e = FormatWriterExpected(kOldSeries, kOldFrames + kAdded);
    std::string why = CompareFormat(path, e);
    return why.empty() ? CompareDocument(path, e) : why;
}

} // namespace

TEST(Qx2AppendKilled, TheNextOpenFindsTheDocumentAsItsLastCloseLeftIt)
{
    ASSERT_TRUE(Start().ok);
    const std::vector<uint8_t> old = Bytes(Start().oldQx2);
    ScopedTempDir work;
    const fs::path logs = work.path() / "logs";
    auto lay = [&] {
        const fs::path folder = work.path() / "run";
        fs::remove_all(folder);
        fs::create_directories(folder);
        CopyInto(Start().oldQx2, folder / "doc.qx2");
        return folder;
    };
    const SRun counted = RunInChild(lay(), logs / "count", {lxfault::EMode::eCount, 0, 0}, Append);
    ASSERT_TRUE(counted.allOk) << counted.trace;
    ASSERT_GT(counted.calls, 0u);

    std::vector<std::string> problems;
    int cutAway = 0, whole = 0;
    for (uint64_t n = 1; n <= counted.calls; ++n) {
        const fs::path folder = lay();
        const std::string at = "killed before call " + std::to_string(n) + ": ";
        const SRun killed = RunInChild(folder, logs / ("kill" + std::to_string(n)),
                                       {lxfault::EMode::eKillBefore, n, 0}, Append);
        if (!killed.killed) {
            problems.push_back(at + "not killed: " + killed.trace);
            continue;
        }
        const bool added = Bytes(folder / "doc.qx2").size() > old.size();
        const SRun opened = RunInChild(folder, logs / ("open" + std::to_string(n)),
                                       {lxfault::EMode::eCount, 0, 0}, Open);
        if (opened.crashed || !opened.allOk) {
            problems.push_back(at + "the next open failed: " + opened.trace);
            continue;
        }
        if (AsNew(folder / "doc.qx2").empty()) {
            ++whole;
            continue;
        }
        const std::string why = AsOld(folder / "doc.qx2");
        if (!why.empty())
            problems.push_back(at + "neither the old document nor the new one: " + why);
        else if (Bytes(folder / "doc.qx2") != old)
            problems.push_back(at + "the old document, but not the old bytes");
        else if (added && opened.log.find("chunks after its last complete chunk map were left "
                                          "out") == std::string::npos)
            problems.push_back(at + "what was added went without a log record: " + opened.log);
        cutAway += added;
    }
    std::string list;
    for (const std::string& p : problems)
        list += "  " + p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " of " << counted.calls << " kills:\n"
                                  << list;
    // Kills between finished frames, and after the new map.
    EXPECT_GT(cutAway, int(kAdded));
    EXPECT_GT(whole, 0);
    std::printf("%llu kills: %d cut back to the old document, %d the new one\n",
                static_cast<unsigned long long>(counted.calls), cutAway, whole);
}
