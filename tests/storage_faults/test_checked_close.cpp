// A write that the system loses is often reported only by fsync or close
// (network file systems), so each writer flushes and closes every file it
// wrote through the descriptor that wrote it and takes a failure of either
// as a failed write: Close fails, a document being replaced or edited stays
// as it was, and the log names the file and the call. A writer's Close
// flushes before it reports success, a new file's folder too; and a Close
// that reported a failure is not made good behind the caller's back when
// the writer is released.
#include <iterator>
#include <set>
#include <sstream>

#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

bool Writes(const std::string& kind)
{
    return kind == "write" || kind == "ftruncate" || kind == "fsync" || kind == "fallocate";
}

// The calls of a trace that end a written file: every flush, and every
// close right after a call that writes. Nothing after a rename: the folder
// flush that follows it cannot take the document back. Nor the calls on a
// JPEG 2000 writer's side file (side, as the note lists them), which only a
// killed writer's file needs.
std::vector<uint64_t> EndsOfWrittenFiles(const std::vector<std::string>& kinds,
                                         const std::string& side)
{
    std::istringstream list(side);
    const std::set<uint64_t> onSide{std::istream_iterator<uint64_t>(list),
                                    std::istream_iterator<uint64_t>()};
    std::vector<uint64_t> points;
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == "rename")
            break;
        if (onSide.count(i + 1))
            continue;
        if (kinds[i] == "fsync" || (kinds[i] == "close" && i > 0 && Writes(kinds[i - 1])))
            points.push_back(i + 1);
    }
    return points;
}

// The scenario, noting the calls it made on side files.
Scenario NotingSideFiles(const Scenario& run)
{
    return [run](const fs::path& folder, const std::function<void()>& arm) {
        const int outcome = run(folder, arm);
        std::string side;
        for (uint64_t n : lxfault::CallsOnSideFiles())
            side += std::to_string(n) + " ";
        ChildNote() = side;
        return outcome;
    };
}

uint64_t Count(const std::vector<std::string>& kinds, const std::string& kind)
{
    return uint64_t(std::count(kinds.begin(), kinds.end(), kind));
}

struct SCheckedCase {
    SScenario scenario;
    uint64_t minFlushes; // the file, and a new file's folder
};

std::vector<SCheckedCase> Cases()
{
    return {
        {FormatWriterScenario("QX2 writer on a new path", false), 2},
        {FormatWriterScenario("JPEG 2000 writer on a new path", true), 2},
        {InPlaceScenario("QX2 append", false), 1},
        {InPlaceScenario("JPEG 2000 metadata edit", true), 1},
        {CopyScenario("copy over a QX2 document", EKind::eReplace, "doc.qx2", &Start().oldQx2), 1},
        {CopyScenario("copy over a JPEG 2000 document", EKind::eReplace, "doc.jp2",
                      &Start().oldJp2),
         1},
    };
}

// What is wrong with a run whose flush or close of a written file failed.
std::string Verdict(const SScenario& s, const fs::path& folder, const SRun& run,
                    const std::vector<uint8_t>& old, const std::string& call, int error)
{
    if (run.crashed)
        return "crashed: " + run.trace;
    if (!run.fired)
        return "the fault did not fire";
    const fs::path target = folder / s.target;
    switch (s.kind) {
    case EKind::eNewPath:
        if (run.allOk)
            return "reported success";
        break;
    case EKind::eInPlace:
        if (run.allOk)
            return "reported success";
        if (const std::string lost = s.compareOld(target, lxsweep::ECheck::eExact); !lost.empty())
            return "the document lost old content: " + lost;
        break;
    case EKind::eReplace:
        if (!fs::exists(target) || Bytes(target) != old)
            return "the old document was replaced";
        break;
    }
    const std::string stem = (folder / fs::path(s.target).stem()).string();
    const std::string reason = strerror(error);
    if (run.log.find(stem) == std::string::npos ||
        (run.log.find(call + ": " + reason) == std::string::npos &&
         run.log.find(call + " failed: " + reason) == std::string::npos))
        return "no log record names the file and \"" + call + ": " + reason + "\":\n" + run.log;
    return {};
}

} // namespace

TEST(CheckedClose, FormatWritersAndAppendsFlushBeforeTheyReportSuccess)
{
    ASSERT_TRUE(Start().ok);
    for (const SCheckedCase& c : Cases()) {
        SCOPED_TRACE(c.scenario.name);
        ScopedTempDir work;
        const fs::path folder = work.path() / "run";
        fs::create_directories(folder);
        c.scenario.lay(folder);
        const SRun run = RunInChild(folder, work.path() / "logs", {lxfault::EMode::eCount, 0, 0},
                                    c.scenario.run);
        ASSERT_FALSE(run.crashed) << run.trace;
        ASSERT_TRUE(run.allOk);
        EXPECT_GE(Count(CallKinds(run.trace), "fsync"), c.minFlushes) << run.trace;
    }
}

TEST(CheckedClose, AFailedFlushOrCloseOfAWrittenFileIsAFailedWrite)
{
    ASSERT_TRUE(Start().ok);
    const int errors[] = {EIO, ENOSPC, EDQUOT};
    for (const SCheckedCase& c : Cases()) {
        const SScenario& s = c.scenario;
        SCOPED_TRACE(s.name);
        ScopedTempDir work;
        auto fresh = [&] { return FreshRunFolder(work.path(), s.lay); };
        const fs::path probe = fresh();
        const std::vector<uint8_t> old =
            fs::exists(probe / s.target) ? Bytes(probe / s.target) : std::vector<uint8_t>();
        const SRun counted = RunInChild(probe, work.path() / "logs0",
                                        {lxfault::EMode::eCount, 0, 0}, NotingSideFiles(s.run));
        ASSERT_TRUE(counted.allOk) << counted.trace;
        const std::vector<std::string> kinds = CallKinds(counted.trace);
        const std::vector<uint64_t> points = EndsOfWrittenFiles(kinds, counted.note);
        ASSERT_FALSE(points.empty()) << counted.trace;
        for (size_t i = 0; i < points.size(); ++i) {
            const uint64_t n = points[i];
            const int error = errors[i % 3];
            const fs::path folder = fresh();
            const fs::path logs = work.path() / ("logs" + std::to_string(n));
            const SRun run = RunInChild(folder, logs, {lxfault::EMode::eFailOnce, n, error}, s.run);
            const std::string why = Verdict(s, folder, run, old, kinds[n - 1], error);
            EXPECT_EQ("", why) << kinds[n - 1] << " " << n << " failing with " << strerror(error)
                               << "\n    calls: " << run.trace;
        }
    }
}

// The metadata edit fails at one call: a Close that reported the failure
// leaves the document byte for byte, also after the writer is released; a
// Close that reported success leaves the edited document.
TEST(CheckedClose, AFailedMetadataEditStaysFailedAfterTheRelease)
{
    ASSERT_TRUE(Start().ok);
    const SScenario edit = InPlaceScenario("JPEG 2000 metadata edit", true);
    auto run = [](const fs::path& folder, const std::function<void()>& arm) {
        const std::u16string wide = U16((folder / "doc.jp2").string().c_str());
        ILxOutputImageFile* out = LX_CreateJp2OutputFile(wide.c_str());
        if (!out)
            return false;
        out->AddRef();
        const std::vector<uint8_t> custom = CustomBytes(4);
        bool ok = out->SetCustomData(kCustomName, custom.data(), uint32_t(custom.size())) == 0 &&
                  out->SetCustomDataVar(kVarName, CLxVariant(42, CLxStringW(kVarName))) == 0;
        arm();
        ok = out->Close() == 0 && ok;
        out->Release();
        return ok;
    };
    ScopedTempDir work;
    auto fresh = [&] { return FreshRunFolder(work.path(), edit.lay); };
    const std::vector<uint8_t> old = Bytes(Start().oldJp2);
    const SRun counted =
        RunInChild(fresh(), work.path() / "logs0", {lxfault::EMode::eCount, 0, 0}, run);
    ASSERT_TRUE(counted.allOk) << counted.trace;
    const std::vector<std::string> kinds = CallKinds(counted.trace);
    uint64_t failures = 0;
    for (uint64_t n = 1; n <= kinds.size(); ++n) {
        // The folder flush after the rename cannot take the document back.
        if (Count(std::vector<std::string>(kinds.begin(), kinds.begin() + long(n)), "rename"))
            break;
        const fs::path folder = fresh();
        const SRun r = RunInChild(folder, work.path() / ("logs" + std::to_string(n)),
                                  {lxfault::EMode::eFailOnce, n, EIO}, run);
        ASSERT_FALSE(r.crashed) << r.trace;
        const fs::path doc = folder / "doc.jp2";
        if (r.allOk) {
            EXPECT_EQ("", edit.compareNew(doc, lxsweep::ECheck::eExact))
                << kinds[n - 1] << " " << n;
            continue;
        }
        ++failures;
        EXPECT_EQ(old, Bytes(doc)) << "Close failed at " << kinds[n - 1] << " " << n
                                   << ", yet the document changed\n    calls: " << r.trace;
        EXPECT_EQ(std::vector<std::string>{"doc.jp2"}, Names(folder)) << kinds[n - 1] << " " << n;
    }
    EXPECT_GT(failures, 0u);
}

// A writer released without Close closes itself: a flush or close of its
// new file that fails there sets the file aside and leaves a record, as a
// failed Close does; the path holds no document.
TEST(CheckedClose, AWriterReleasedWithoutCloseSetsAsideWhatFailed)
{
    ASSERT_TRUE(Start().ok);
    for (const bool jp2 : {false, true}) {
        const std::string target = jp2 ? "doc.jp2" : "doc.qx2";
        SCOPED_TRACE(target);
        const Scenario released = [jp2, target](const fs::path& folder,
                                                const std::function<void()>& arm) {
            arm();
            return WriteWithFormatWriter(folder / target, jp2, 3, kFrames, EWriterEnd::eRelease);
        };
        ScopedTempDir work;
        auto fresh = [&] { return FreshRunFolder(work.path()); };
        const SRun counted = RunInChild(fresh(), work.path() / "logs0",
                                        {lxfault::EMode::eCount, 0, 0}, NotingSideFiles(released));
        ASSERT_TRUE(counted.allOk) << counted.trace;
        const std::vector<std::string> kinds = CallKinds(counted.trace);
        // The file's flushes and closes, and those of its folder.
        std::vector<uint64_t> points = EndsOfWrittenFiles(kinds, counted.note);
        for (size_t i = 1; i < kinds.size(); ++i)
            if (kinds[i] == "close" && kinds[i - 1] == "fsync")
                points.push_back(i + 1);
        ASSERT_GE(Count(kinds, "fsync"), 2u) << "the file and its folder: " << counted.trace;
        for (const uint64_t n : points) {
            const fs::path folder = fresh();
            const SRun run = RunInChild(folder, work.path() / ("logs" + std::to_string(n)),
                                        {lxfault::EMode::eFailOnce, n, EIO}, released);
            const std::string call = kinds[n - 1] + " " + std::to_string(n);
            ASSERT_FALSE(run.crashed) << call << ": " << run.trace;
            EXPECT_TRUE(run.fired) << call;
            // The folder flush after the rename cannot take the document back.
            if (Count(std::vector<std::string>(kinds.begin(), kinds.begin() + long(n)), "rename")) {
                EXPECT_TRUE(fs::exists(folder / target)) << call;
                continue;
            }
            EXPECT_FALSE(fs::exists(folder / target))
                << call << " failed, yet the document stayed at the path\n    calls: " << run.trace
                << "\n    log: " << run.log;
            const std::string reason = strerror(EIO);
            EXPECT_TRUE(run.log.find(kinds[n - 1] + ": " + reason) != std::string::npos ||
                        run.log.find(kinds[n - 1] + " failed: " + reason) != std::string::npos)
                << call << "\n"
                << run.log;
            EXPECT_NE(std::string::npos, run.log.find(" failed: the incomplete document was "))
                << call << "\n"
                << run.log;
        }
    }
}
