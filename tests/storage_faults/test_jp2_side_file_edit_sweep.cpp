// The in-place writer's metadata edit (a JPEG 2000 writer made by a format
// whose id is "QXIM" over a closed document, a custom variant set, Close
// without frames), with every file call failed in turn or the process
// killed before it (see storage_sweep.h). Its side file names the document
// from its first text on: after a kill, the first open already shows the
// old document or the edited one (the killed writer's record over the old
// ones), and so does every open after it, never a document that lost a
// frame's record.
#include "../mul_imageformat/gnr_imageformat_qx2/qx2_format_double.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"
#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

SScenario SideFileEditScenario()
{
    SScenario s;
    s.name = "JPEG 2000 edit with a side file";
    s.kind = EKind::eReplace;
    s.target = "doc.jp2";
    s.sampleRepeats = true;
    s.lay = [](const fs::path& folder) { CopyInto(Start().oldJp2, folder / "doc.jp2"); };
    s.run = [](const fs::path& folder, const std::function<void()>& arm) {
        arm();
        qx2test::FormatDouble qxim{"QXIM"};
        auto* w =
            new CLxJP2OutputFile(&qxim, CLxStringW(U16((folder / "doc.jp2").c_str()).c_str()));
        w->AddRef();
        const bool ok = w->SetCustomDataVar(kVarName, CLxVariant(42, CLxStringW(kVarName))) == 0;
        const bool closed = w->Close() == 0;
        w->Release();
        return Outcome(ok, closed);
    };
    s.compareNew = [](const fs::path& path, ECheck check) {
        SExpected e = OldDocument(true);
        e.var = true;
        return CompareFormat(path, e, check);
    };
    s.compareOld = [](const fs::path& path, ECheck check) {
        return CompareFormat(path, OldDocument(true), check);
    };
    return s;
}

} // namespace

TEST(Jpeg2000SideFileEditSweep, EveryOpenShowsTheOldDocumentOrTheEditedOne)
{
    ASSERT_TRUE(Start().ok);
    const SScenario s = SideFileEditScenario();
    const auto start = std::chrono::steady_clock::now();
    ScopedTempDir work;
    const fs::path logs = work.path() / "logs";
    fs::create_directories(logs);
    auto fresh = [&] {
        const fs::path folder = work.path() / "run";
        fs::remove_all(folder);
        fs::create_directories(folder);
        s.lay(folder);
        return folder;
    };
    const fs::path probe = fresh();
    const std::vector<uint8_t> old = Bytes(probe / s.target);
    const SRun counted = RunInChild(probe, logs / "probe", {lxfault::EMode::eCount, 0, 0}, s.run);
    ASSERT_TRUE(counted.allOk) << counted.trace;
    ASSERT_EQ("", s.compareNew(probe / s.target, ECheck::eExact));
    const std::vector<std::string> kinds = CallKinds(counted.trace);
    ASSERT_EQ(counted.calls, kinds.size());
    uint64_t runs = 1;
    std::vector<std::string> problems, accepted;
    for (const SModeCase& m : Modes()) {
        for (uint64_t n = 1; n <= counted.calls; ++n) {
            if (!Tried(m, kinds[n - 1]) || InsideRepeat(kinds, n))
                continue;
            const std::string runName =
                std::string(m.name) + " " + std::to_string(n) + " (" + kinds[n - 1] + ")";
            const fs::path folder = fresh();
            const fs::path logHome = logs / std::to_string(runs);
            const SRun run = RunInChild(folder, logHome, {m.mode, n, m.error}, s.run);
            ++runs;
            // The first open (which may take a killed writer's side file
            // in) and the one after it.
            for (const char* open : {"first", "second"}) {
                const fs::path target = folder / s.target;
                const std::string asNew = s.compareNew(target, ECheck::eExact);
                const std::string asOld = s.compareOld(target, ECheck::eExact);
                if (!asNew.empty() && !asOld.empty())
                    problems.push_back(runName + ": the " + open +
                                       " open shows neither document: " + asNew + "; " + asOld +
                                       "\n    calls: " + run.trace);
            }
            const std::string why = Judge(s, folder, run, old);
            // A file system turned read-only before Close: the Close fails
            // and cannot remove the side file either, which the next open
            // then takes as a killed writer's.
            const bool known =
                std::string(m.name) == "read-only from" &&
                why.find("the new document took the old one's place") != std::string::npos;
            if (!why.empty())
                (known ? accepted : problems)
                    .push_back(runName + ": " + why + "\n    calls: " + run.trace);
            std::error_code ec;
            fs::remove_all(logHome, ec);
        }
    }
    Tally(s.name, counted.calls, runs, start, problems, accepted);
}
