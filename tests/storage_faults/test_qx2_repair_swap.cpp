// A QX2 reader opens a killed writer's file while another killed writer's
// file is renamed over its path, just before each file call of the open
// and of the reads: the reader serves the frames and times of one file
// (the one the path named when it opened), never one file's frames with
// the other's times, and repairs only the file it opened.
#include <signal.h>
#include <stdio.h>

#include "child_process.h"
#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

constexpr uint32_t kOwnSeries = 5, kOtherSeries = 7;

// Set in the child before the seam is armed.
std::string g_other, g_target;

void RenameOtherOverTarget()
{
    ::rename(g_other.c_str(), g_target.c_str());
}

// The file a QX2 writer of every frame of series left at path when it was
// killed, its temporary file (if any) taken and its lock file gone.
void WriteKilledWriterFile(const fs::path& path, uint32_t series)
{
    lxtest::RunInChild([&] {
        WriteWithFormatWriter(path, false, series, kFrames, EWriterEnd::eNone);
        kill(getpid(), SIGKILL);
        _exit(1);
    });
    const fs::path folder = path.parent_path();
    for (const std::string& name : Names(folder))
        if (name.rfind(path.filename().string() + ".partial-", 0) == 0)
            fs::rename(folder / name, path);
    fs::remove(folder / ("." + path.filename().string() + ".lock"));
}

// The series whose frames and times the QX2 reader of path serves, through
// one reader: "series N", "refused", or what it serves wrong.
std::string Served(const fs::path& path)
{
    ILxInputImageFile* in = LX_CreateQx2InputFile(U16(path.string().c_str()).c_str());
    if (!in)
        return "refused";
    in->AddRef();
    SLxImageAttributes a{};
    std::vector<std::vector<uint8_t>> frames;
    std::vector<double> times;
    std::string why;
    if (in->GetImageAttributes(a) != 0 || a.uiSequenceCount != kFrames)
        why = "attributes or frame count (" + std::to_string(a.uiSequenceCount) + ") wrong";
    for (uint32_t f = 0; why.empty() && f < a.uiSequenceCount; ++f) {
        std::vector<uint8_t> pixels(size_t(kRowBytes) * kHeight);
        SLxPictureMetadata md;
        md.SetToDefault();
        if (in->GetImageData(f, pixels.data(), 0, 0) != 0 || in->GetImageMetadata(f, md, 0) != 0)
            why = "frame " + std::to_string(f) + " unreadable";
        frames.push_back(pixels);
        times.push_back(md.dTimeMSec);
    }
    in->Release();
    if (!why.empty())
        return why;
    for (const uint32_t series : {kOwnSeries, kOtherSeries}) {
        const SExpected e = Series(series, kFrames);
        if (frames[0] != e.frames[0])
            continue;
        for (uint32_t f = 0; f < kFrames; ++f) {
            if (frames[f] != e.frames[f])
                return "frame " + std::to_string(f) + " of another series";
            if (times[f] != e.times[f])
                return "frame " + std::to_string(f) + " of series " + std::to_string(series) +
                       " at time " + std::to_string(times[f]) + ", not " +
                       std::to_string(e.times[f]);
        }
        return "series " + std::to_string(series);
    }
    return "frame 0 of no series";
}

} // namespace

TEST(Qx2RepairSwap, AReaderServesAndRepairsOnlyTheFileItOpened)
{
    ScopedTempDir work;
    const fs::path original = work.path() / "original";
    fs::create_directories(original);
    WriteKilledWriterFile(original / "doc.qx2", kOwnSeries);
    WriteKilledWriterFile(original / "other.qx2", kOtherSeries);
    const std::vector<uint8_t> other = Bytes(original / "other.qx2");
    ASSERT_FALSE(other.empty());
    ASSERT_EQ(Names(original), (std::vector<std::string>{"doc.qx2", "other.qx2"}));
    auto lay = [&](const std::string& name) {
        const fs::path folder = work.path() / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const std::string& n : Names(original))
            CopyInto(original / n, folder / n);
        return folder;
    };
    const Scenario read = [](const fs::path& folder, const std::function<void()>& arm) {
        g_other = (folder / "other.qx2").string();
        g_target = (folder / "doc.qx2").string();
        arm();
        ChildNote() = Served(folder / "doc.qx2");
        return kAllOk;
    };
    const fs::path logs = work.path() / "logs";
    const SRun counted = RunInChild(lay("probe"), logs / "probe", {lxfault::EMode::eCount}, read);
    ASSERT_FALSE(counted.crashed) << counted.trace;
    ASSERT_EQ("series " + std::to_string(kOwnSeries), counted.note);
    ASSERT_GT(counted.calls, 0u);

    std::vector<std::string> problems;
    int ownAfterSwap = 0; // the swap came after the reader's open
    for (uint64_t n = 1; n <= counted.calls; ++n) {
        const fs::path folder = lay("run");
        const SRun run =
            RunInChild(folder, logs / std::to_string(n),
                       {lxfault::EMode::eActBefore, n, 0, &RenameOtherOverTarget}, read);
        const std::string at = "swap before call " + std::to_string(n) + ": ";
        if (run.crashed) {
            problems.push_back(at + run.trace);
            continue;
        }
        const bool swapped = !fs::exists(folder / "other.qx2");
        if (run.note != "series " + std::to_string(kOwnSeries) &&
            run.note != "series " + std::to_string(kOtherSeries))
            problems.push_back(at + run.note + "\n    calls: " + run.trace);
        // The other file may be repaired only by a reader that opened it.
        const fs::path otherNow = swapped ? folder / "doc.qx2" : folder / "other.qx2";
        if (run.note != "series " + std::to_string(kOtherSeries) && Bytes(otherNow) != other)
            problems.push_back(at + "the other file was changed\n    calls: " + run.trace);
        if (swapped && run.note == "series " + std::to_string(kOwnSeries))
            ++ownAfterSwap;
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " of " << counted.calls << " moments:\n"
                                  << [&] {
                                         std::string all;
                                         for (const std::string& p : problems)
                                             all += "  " + p + "\n";
                                         return all;
                                     }();
    EXPECT_GT(ownAfterSwap, 0) << "no swap came between the reader's open and its repair";
}
