// Opening documents while their reads fail: every file call of an open
// that reads every image and time fails once with EIO, or the process is
// killed before it. A valid document never changes; the file of a killed
// writer never loses what a clean open recovers (the repair writes only
// what it read without error); nothing served is wrong.
#include <signal.h>

#include "child_process.h"
#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

constexpr uint32_t kKilledSeries = 5;

struct SReaderCase {
    const char* name;
    bool jp2;
    bool killedWriter; // the file a writer left when it was killed, else a valid document
};

const SReaderCase kReaderCases[] = {
    {"valid QX2 document", false, false},
    {"valid JPEG 2000 document", true, false},
    {"killed QX2 writer's file", false, true},
    {"killed JPEG 2000 writer's file", true, true},
};

// A folder holding, as doc.qx2 or doc.jp2, the file a writer of every
// frame left when it was killed before Close: the QX2 format's writer, and
// for JPEG 2000 the document layer's writer with the side file it keeps
// (a copy over an existing document); the temporary file is taken.
void WriteKilledWriterFile(const fs::path& folder, bool jp2)
{
    const fs::path target = folder / (jp2 ? "doc.jp2" : "doc.qx2");
    if (jp2)
        CopyInto(Start().oldJp2, target);
    lxtest::RunInChild([&] {
        if (!jp2) {
            WriteWithFormatWriter(target, false, kKilledSeries, kFrames, EWriterEnd::eNone);
        } else {
            SOpenDocument source(Start().source);
            IJp2OutputFile* out =
                source.p ? CreateJp2OutputFile(U16(target.string().c_str()).c_str(), source.p)
                         : nullptr;
            bool ok = out && out->SetImageInfo(kWidth, kHeight, kBits);
            for (uint32_t seq = 0; ok && seq < kFrames; ++seq)
                ok = out->SetTime(seq, Time(kKilledSeries, seq)) &&
                     out->SetPosition(seq, kX, kY, kZ) &&
                     out->WriteImage(seq, Frame(kKilledSeries, seq).data());
        }
        kill(getpid(), SIGKILL);
        _exit(1);
    });
    // Either writer leaves its file under a temporary name, taken here.
    for (const std::string& name : Names(folder)) {
        if (name.rfind(target.filename().string() + ".partial-", 0) != 0)
            continue;
        const bool side = name.size() > 8 && name.compare(name.size() - 8, 8, ".endmeta") == 0;
        fs::rename(folder / name, side ? fs::path(target.string() + ".endmeta") : target);
    }
}

SExpected Recovered()
{
    SExpected e = Series(kKilledSeries, kFrames);
    e.positions = true;
    return e;
}

} // namespace

TEST(ReaderFaultSweep, ReadErrorsNeverChangeOrDamageADocument)
{
    ASSERT_TRUE(Start().ok);
    for (const SReaderCase& c : kReaderCases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        ScopedTempDir work;
        const fs::path original = work.path() / "original";
        fs::create_directories(original);
        const std::string target = c.jp2 ? "doc.jp2" : "doc.qx2";
        if (c.killedWriter)
            WriteKilledWriterFile(original, c.jp2);
        else
            CopyInto(c.jp2 ? Start().oldJp2 : Start().oldQx2, original / target);
        ASSERT_TRUE(fs::exists(original / target));
        SExpected expected =
            c.killedWriter ? Recovered() : FormatWriterExpected(kOldSeries, kOldFrames);
        expected.format = c.jp2 ? EFormat::eJp2 : EFormat::eQx2;
        // A killed JPEG 2000 writer's file gives back its frames, not their
        // times and positions.
        if (c.killedWriter && c.jp2)
            expected.timed = expected.positions = false;
        auto lay = [&](const std::string& name) {
            const fs::path folder = work.path() / name;
            fs::create_directories(folder);
            for (const std::string& n : Names(original))
                CopyInto(original / n, folder / n);
            return folder;
        };
        auto open = [&](const fs::path& folder, const std::function<void()>& arm) {
            arm();
            ChildNote() = CompareDocument(folder / target, expected, ECheck::eServed);
            return ChildNote().empty();
        };
        const fs::path logs = work.path() / "logs";
        const fs::path probe = lay("probe");
        const SRun counted =
            RunInChild(probe, logs / "probe", {lxfault::EMode::eCount, 0, 0}, open);
        ASSERT_FALSE(counted.crashed) << counted.trace;
        ASSERT_TRUE(counted.allOk) << "a clean open serves wrong data";
        // What a clean open makes of the file.
        ASSERT_EQ("", CompareDocument(probe / target, expected));
        // The format reader, custom data included, where it recovers them.
        const std::string formatRead = CompareFormat(probe / target, expected);
        if (!c.jp2 || !c.killedWriter) {
            ASSERT_EQ("", formatRead);
        }
        const std::vector<uint8_t> before = Bytes(original / target);
        const std::vector<std::string> names = Names(original);
        std::vector<std::string> problems;
        uint64_t runs = 1;
        const std::vector<std::string> kinds = CallKinds(counted.trace);
        ASSERT_EQ(counted.calls, kinds.size());
        for (const SModeCase& m : Modes()) {
            // A valid document is only read; the repair of a killed
            // writer's file also writes, and may be cut short.
            if (!c.killedWriter && !(m.mode == lxfault::EMode::eFailOnce && m.error == EIO))
                continue;
            for (uint64_t n = 1; n <= counted.calls; ++n) {
                if (!Tried(m, kinds[n - 1]))
                    continue;
                const fs::path folder = lay("run");
                const SRun run =
                    RunInChild(folder, logs / std::to_string(runs), {m.mode, n, m.error}, open);
                ++runs;
                std::string why;
                if (run.crashed)
                    why = "crashed: " + run.trace;
                else if (!run.killed && !run.allOk)
                    why = "served wrong data: " + run.note;
                else if (!c.killedWriter &&
                         (Bytes(folder / target) != before || Names(folder) != names))
                    why = "changed the document";
                else if (c.killedWriter) {
                    std::string lost = CompareDocument(folder / target, expected);
                    if (lost.empty() && !c.jp2)
                        lost = CompareFormat(folder / target, expected);
                    if (!lost.empty())
                        why = "a clean open no longer recovers the document: " + lost;
                }
                if (!why.empty())
                    problems.push_back(std::string(m.name) + " " + std::to_string(n) + " (" +
                                       kinds[n - 1] + "): " + why + "\n    calls: " + run.trace);
                std::error_code ec;
                fs::remove_all(folder, ec);
            }
        }
        Tally(c.name, counted.calls, runs, start, problems);
    }
}
