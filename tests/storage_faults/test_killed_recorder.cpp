// A recorder killed before each call of its run: the format's writer with
// a time loop, then frames, each with its record (its own time, one channel
// "Cells") before its data. Whatever file is left, at the path or beside
// it, serves every image with the time, the channel and the loop place it
// was written with, or with no time at all: never time 0 (or any other
// time) given as held.
#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

constexpr uint32_t kSeries = 6, kLoopPoints = 6, kRecorded = 3;
const char16_t kChannel[] = u"Cells";

double RecordedTime(uint32_t f)
{
    return 0.5 + 1000.0 * f;
}

int Record(const fs::path& path, bool jp2)
{
    using namespace lxtest_documents;
    bool ok = false;
    ILxOutputImageFile* out = OpenTimeLoopWriter(path, jp2, kLoopPoints, ok);
    if (!out)
        return kFinalFailed;
    const SDocument d{"recorder", "", jp2, kWidth, kHeight, 1, kBits, kLoopPoints, {0, 0, 0}};
    SLxPictureMetadata md = PlainMetadata(d, SLxPicturePlaneDesc::eWidefieldFluorescence);
    md.sPicturePlanes.sPlane[0].sDescription = kChannel;
    for (uint32_t f = 0; f < kRecorded; ++f) {
        md.dTimeMSec = RecordedTime(f);
        ok = out->SetImageMetadata(f, md, 0) == 0 && ok;
        ok = out->SetImageData(f, Frame(kSeries, f).data(), nullptr, nullptr) == 0 && ok;
    }
    const bool closed = out->Close() == 0;
    out->Release();
    return Outcome(ok, closed);
}

// The document the run left: at the path, else its temporary file.
fs::path LeftDocument(const fs::path& folder, const std::string& target)
{
    if (fs::exists(folder / target))
        return folder / target;
    for (const std::string& name : Names(folder))
        if (name.rfind(target + ".partial-", 0) == 0 && name.size() == target.size() + 15)
            return folder / name;
    return {};
}

// What is wrong with what the document at path serves; complete: every
// recorded image must be there.
std::string Served(const fs::path& path, bool complete)
{
    if (path.empty())
        return complete ? "no document" : "";
    SOpenDocument d(path);
    if (!d.p)
        return complete ? "does not open" : "";
    // The loop's points past the frames recorded are images without data.
    const uint32_t count = d.p->GetImageCount();
    if (count > kLoopPoints || (complete && count < kRecorded))
        return std::to_string(count) + " images";
    for (uint32_t seq = 0; seq < count; ++seq) {
        const std::string image = "image " + std::to_string(seq);
        std::vector<uint8_t> pixels(size_t(kRowBytes) * kHeight);
        double t = -7.0;
        if (seq >= kRecorded) {
            if (d.p->GetImage(seq, pixels.data()))
                return image + " served, yet never recorded";
            if (d.p->GetTime(seq, &t))
                return image + " has time " + std::to_string(t) + ", yet was never recorded";
            continue;
        }
        if (!d.p->GetImage(seq, pixels.data())) {
            if (complete)
                return image + " unreadable";
            continue;
        }
        if (pixels != Frame(kSeries, seq))
            return image + " served with wrong pixels";
        // Its record came before its data: a frame kept keeps its time.
        if (!d.p->GetTime(seq, &t))
            return image + " has no time";
        if (t != RecordedTime(seq))
            return image + " time " + std::to_string(t) + ", not " +
                   std::to_string(RecordedTime(seq));
        double wavelength = 0;
        char16_t name[32] = {};
        uint8_t r, g, b;
        if (!d.p->GetWavelength(seq, &wavelength, name, 31, &r, &g, &b) ||
            std::u16string(name) != kChannel)
            return image + " channel \"" + U8(name) + "\", not \"Cells\"";
        uint32_t place = seq;
        if (d.p->GetLoopCount() < 1 || d.p->GetLoopType(0) != 1 || d.p->GetSeqIndex(&place) != seq)
            return image + " not in its place of the time loop (" +
                   std::to_string(d.p->GetLoopCount()) + " loops, the first of type " +
                   std::to_string(d.p->GetLoopType(0)) + ")";
    }
    return {};
}

void ExpectKilledRecorderKeepsWhatItRecorded(bool jp2)
{
    ASSERT_TRUE(Start().ok);
    const std::string target = jp2 ? "doc.jp2" : "doc.qx2";
    ScopedTempDir work;
    const fs::path logs = work.path() / "logs";
    auto record = [&](const fs::path& folder, const std::function<void()>& arm) {
        arm();
        return Record(folder / target, jp2);
    };
    std::vector<std::string> problems;
    auto judge = [&](const std::string& run, const std::string& why) {
        if (!why.empty())
            problems.push_back(run + ": " + why);
    };
    const fs::path probe = FreshRunFolder(work.path());
    const SRun counted = RunInChild(probe, logs / "probe", {lxfault::EMode::eCount, 0, 0}, record);
    ASSERT_TRUE(counted.allOk) << counted.trace;
    judge("not killed", Served(probe / target, true));
    const std::vector<std::string> kinds = CallKinds(counted.trace);
    ASSERT_EQ(counted.calls, kinds.size());
    const SModeCase& kill = *std::find_if(Modes().begin(), Modes().end(), [](const SModeCase& m) {
        return m.mode == lxfault::EMode::eKillBefore;
    });
    uint64_t runs = 1;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t n = 1; n <= counted.calls; ++n) {
        if (!Tried(kill, kinds[n - 1]) || InsideRepeat(kinds, n))
            continue;
        const fs::path folder = FreshRunFolder(work.path());
        const SRun run =
            RunInChild(folder, logs / std::to_string(n), {kill.mode, n, kill.error}, record);
        ++runs;
        judge("killed before call " + std::to_string(n) + " (" + kinds[n - 1] + ")",
              !run.killed ? "not killed: " + run.trace
                          : Served(LeftDocument(folder, target), false));
    }
    Tally(std::string(jp2 ? "JPEG 2000" : "QX2") + " recorder killed", counted.calls, runs, start,
          problems);
}

} // namespace

TEST(KilledRecorder, JpegTwoThousandKeepsEachFramesTimeChannelAndLoopPlace)
{
    ExpectKilledRecorderKeepsWhatItRecorded(true);
}

TEST(KilledRecorder, Qx2KeepsEachFramesTimeChannelAndLoopPlace)
{
    ExpectKilledRecorderKeepsWhatItRecorded(false);
}
