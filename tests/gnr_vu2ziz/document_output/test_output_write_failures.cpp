// Output documents whose writes fail partway: a file-size limit reached
// before the first frame, in the middle or while the document closes, over
// an existing document of either format and onto a new path. The old file
// stays byte for byte (a new path stays without a file), the incomplete
// document stays under its temporary name when it holds a frame and the log
// names both; a WriteImage refused for the caller's own reasons does not stop the replace.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_size_limit.h"
#include "fixtures/documents/document_writers.h"
#include "gnr_vu2ziz/output_test_support.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace lxtest_vu2ziz;

namespace
{

constexpr uint32_t kFrames = 12;
constexpr uint32_t kSide = 128;
// The log must stay writable under every limit: no limit comes this low.
constexpr uint64_t kLogRoom = 8192;

// 12 frames of 128 x 128 16-bit noise in a time loop, QX2. Neither format
// compresses noise, so a frame is larger than all the log holds and a limit
// between two frames leaves the log writable.
std::string WriteNoiseDocument(const std::filesystem::path& folder)
{
    using namespace lxtest_documents;
    const SDocument d{"noise.qx2", "", false, kSide, kSide, 1, 16, kFrames, {0, 0, 0}};
    const std::string path = (folder / d.name).string();
    ILxOutputImageFile* out = LX_CreateQx2OutputFile(U16(path.c_str()).c_str(), false);
    if (!out)
        return {};
    out->AddRef();
    SLxImageAttributes a{};
    a.uiWidth = a.uiHeight = kSide;
    a.uiComp = 1;
    a.uiBpcInMemory = a.uiBpcSignificant = 16;
    a.uiWidthBytes = 2 * kSide;
    a.uiSequenceCount = kFrames;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    a.dCompressionParam = 6.0;
    int status = out->SetImageAttributes(a);
    ExperimentOwner time = Level(SLxExperiment::eEtTime, kFrames, 0);
    if (status == 0)
        status = out->SetExperiment(*time, nullptr);
    SLxPictureMetadata md = PlainMetadata(d, 0);
    uint32_t state = 12345;
    std::vector<uint8_t> pixels(size_t(a.uiWidthBytes) * kSide);
    for (uint32_t f = 0; f < kFrames && status == 0; ++f) {
        for (uint8_t& b : pixels) {
            state = state * 1664525u + 1013904223u;
            b = uint8_t(state >> 24);
        }
        md.dTimeMSec = FrameTime(f);
        status = out->SetImageMetadata(f, md, 0);
        if (status == 0)
            status = out->SetImageData(f, pixels.data(), nullptr, nullptr);
    }
    if (status == 0)
        status = out->Close();
    out->Release();
    return status == 0 ? path : std::string();
}

const std::string& NoisePath()
{
    static ScopedTempDir folder;
    static const std::string path = WriteNoiseDocument(folder.path());
    return path;
}

// Image seq of source with rows unpadded, as WriteImage takes them.
std::vector<uint8_t> ImageRows(IJp2InputFile* source, uint32_t seq)
{
    uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
    if (!source->GetImageInfo(seq, &w, &wb, &h, &comps, &bits))
        return {};
    std::vector<uint8_t> image(size_t(wb) * h);
    if (!source->GetImage(seq, image.data()))
        return {};
    return Unpadded(image, wb, h, (bits + 7) / 8 * comps * w);
}

bool SetInfoOf(IJp2InputFile* source, IJp2OutputFile* out)
{
    uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
    return source->GetImageInfo(0, &w, &wb, &h, &comps, &bits) && out->SetImageInfo(w, h, bits);
}

struct STarget {
    const char* name;
    const char* existing; // the document at the path first; null: a new path
    const char* file;
};

// The noise document itself stands for an existing 12-frame QX2 document.
const STarget kTargets[] = {
    {"over QX2", "noise.qx2", "out.qx2"},
    {"over JPEG 2000", "rgb.jp2", "out.jp2"},
    // A new path always gets the QX2 writer.
    {"new path", nullptr, "new.qx2"},
};

// The target's path in dir, with the existing document copied there.
std::string Prepare(const ScopedTempDir& dir, const STarget& t)
{
    const std::string path = (dir.path() / t.file).string();
    if (t.existing)
        CopyFile(std::string(t.existing) == "noise.qx2" ? NoisePath() : DocumentPath(t.existing),
                 path);
    return path;
}

// The file the writer writes: the temporary one beside the path.
std::filesystem::path WrittenFile(const ScopedTempDir& dir, const STarget& t)
{
    for (const std::string& name : FolderNames(dir.path()))
        if (name != t.file && name.find(".partial-") != std::string::npos)
            return dir.path() / name;
    return {};
}

// The written file's size after SetImageInfo, after each frame and, at
// the path, after Release.
struct SSizes {
    uint64_t beforeFrames = 0;
    std::vector<uint64_t> afterFrame;
    uint64_t closed = 0;
};

SSizes MeasureCompleteWrite(const STarget& t)
{
    SSizes sizes;
    ScopedTempDir dir;
    const std::string path = Prepare(dir, t);
    Document source(NoisePath());
    IJp2OutputFile* out = CreateJp2OutputFile(U16(path.c_str()).c_str(), source.p);
    if (!out)
        return sizes;
    const std::filesystem::path written = WrittenFile(dir, t);
    const bool info = SetInfoOf(source.p, out);
    sizes.beforeFrames = std::filesystem::file_size(written);
    for (uint32_t seq = 0; info && seq < kFrames; ++seq) {
        if (!out->WriteImage(seq, ImageRows(source.p, seq).data()))
            break;
        sizes.afterFrame.push_back(std::filesystem::file_size(written));
    }
    out->Release();
    sizes.closed = std::filesystem::file_size(path);
    return sizes;
}

enum class EStop { BeforeFirstFrame, Middle, WhileClosing };

struct SStopCase {
    const char* name;
    EStop stop;
    uint32_t framesStored; // the first frames WriteImage takes
};

const SStopCase kStops[] = {
    {"before the first frame", EStop::BeforeFirstFrame, 0},
    {"in the middle", EStop::Middle, 6},
    {"while closing", EStop::WhileClosing, kFrames},
};

// Half-way into the first frame that must not fit; a few bytes short of
// the closed document.
uint64_t LimitFor(const SSizes& s, const SStopCase& c)
{
    if (c.stop == EStop::WhileClosing)
        return s.closed - 4;
    const uint64_t from = c.framesStored == 0 ? s.beforeFrames : s.afterFrame[c.framesStored - 1];
    return from + (s.afterFrame[c.framesStored] - from) / 2;
}

// A child process writes the noise document's frames to path and releases
// the output under a file-size limit, so that writes past it fail with
// EFBIG. limitAt(seq) is the limit from frame seq's write on, set before the
// output opens as for frame 0 and before the release as for frame kFrames;
// RLIM_INFINITY lifts it. The child reports '1' or '0' per WriteImage and
// exits with 0, or early with a code of its own.
template <class LimitAt>
lxtest::SChildEnd WriteNoise(const std::string& path, const LimitAt& limitAt)
{
    return lxtest::RunInChild([&](lxtest::ChildSide side) {
        lxtest::FileSizeLimit limit;
        const auto limitTo = [&](uint32_t seq) {
            if (!limit.Set(limitAt(seq)))
                _exit(3);
        };
        limitTo(0);
        Document source(NoisePath());
        IJp2OutputFile* out =
            source ? CreateJp2OutputFile(U16(path.c_str()).c_str(), source.p) : nullptr;
        if (!out)
            _exit(1);
        if (!SetInfoOf(source.p, out))
            _exit(2);
        std::string writes;
        for (uint32_t seq = 0; seq < kFrames; ++seq) {
            const std::vector<uint8_t> rows = ImageRows(source.p, seq);
            limitTo(seq);
            writes += out->WriteImage(seq, rows.data()) ? '1' : '0';
        }
        limitTo(kFrames);
        out->Release();
        return side.Report(writes) ? 0 : 4;
    });
}

// One row: the limit, the child's writes, then what the folder and the log
// hold.
void CheckStop(const STarget& t, const SSizes& sizes, const SStopCase& c)
{
    const uint64_t limit = LimitFor(sizes, c);
    ASSERT_GT(limit, kLogRoom) << "frames too small to keep the log writable";
    LogSandbox log;
    ScopedTempDir dir;
    const std::string path = Prepare(dir, t);
    const std::vector<uint8_t> old = FileBytes(path);

    const lxtest::SChildEnd outcome = WriteNoise(path, [&](uint32_t) { return limit; });
    ASSERT_EQ(0, outcome.ExitCode()) << outcome.Describe();
    std::string expected(kFrames, '0');
    expected.replace(0, c.framesStored, c.framesStored, '1');
    EXPECT_EQ(expected, outcome.report);

    const std::vector<std::string> names = FolderNames(dir.path());
    const std::filesystem::path written = WrittenFile(dir, t);
    const std::string logText = log.logText();
    // A new path stays without a file: nothing that looks like a
    // document is there.
    if (t.existing)
        EXPECT_EQ(old, FileBytes(path));
    else
        EXPECT_FALSE(std::filesystem::exists(path));
    if (c.framesStored == 0) {
        // Nothing stored, nothing kept beside the path; the record says so.
        EXPECT_EQ(t.existing ? 1u : 0u, names.size());
        EXPECT_NE(std::string::npos, logText.find("before any frame was stored; nothing is kept"))
            << logText;
        return;
    }
    ASSERT_EQ(t.existing ? 2u : 1u, names.size());
    const std::string partial = written.filename().string();
    EXPECT_EQ(0u, partial.find(std::string(t.file) + ".partial-")) << partial;
    EXPECT_EQ(std::string(t.file).size() + 15, partial.size()) << partial;
    // The writer's records name the new document; one names both files.
    const std::string canonicalPath = (std::filesystem::canonical(dir.path()) / t.file).string();
    const std::vector<std::string> records =
        LogSandbox::linesWith(logText, std::filesystem::canonical(written).string());
    // The new document's name starts with the path's: the path alone is
    // the one not followed by ".partial-".
    const auto namesPath = [&](const std::string& r) {
        for (size_t at = r.find(canonicalPath); at != std::string::npos;
             at = r.find(canonicalPath, at + 1))
            if (r.compare(at + canonicalPath.size(), 9, ".partial-") != 0)
                return true;
        return false;
    };
    EXPECT_EQ(1u, std::count_if(records.begin(), records.end(), namesPath)) << logText;
    EXPECT_LE(std::filesystem::file_size(written), limit);
    // As after a kill: the stored frames open from the written file.
    Document source(NoisePath());
    Document left(written.string());
    ASSERT_TRUE(left);
    ExpectSameImages(source.p, left.p, c.framesStored);
}

TEST(OutputWriteFailures, StorageFailureKeepsTheOldFileAndTheIncompleteDocument)
{
    ASSERT_FALSE(NoisePath().empty());
    for (const STarget& t : kTargets) {
        SCOPED_TRACE(t.name);
        const SSizes sizes = MeasureCompleteWrite(t);
        ASSERT_EQ(kFrames, sizes.afterFrame.size());
        // Closing writes more than the frames.
        ASSERT_GT(sizes.closed - 4, sizes.afterFrame.back());
        for (const SStopCase& c : kStops) {
            SCOPED_TRACE(c.name);
            CheckStop(t, sizes, c);
        }
    }
}

// A child process writes every frame of the noise document, the one write
// of frame failing failing: the file-size limit comes half a frame above
// the written file just before it and is lifted right after it.
lxtest::SChildEnd WriteWithOneFailure(const ScopedTempDir& dir, const STarget& t, uint32_t failing)
{
    return WriteNoise((dir.path() / t.file).string(), [&](uint32_t seq) {
        return seq == failing ? std::filesystem::file_size(WrittenFile(dir, t)) + kSide * kSide
                              : RLIM_INFINITY;
    });
}

// The images of source that a document holds read as the source's, with
// their times; the others fail.
void ExpectHeldImages(IJp2InputFile* source, IJp2InputFile* copy, const std::string& held)
{
    for (uint32_t seq = 0; seq < held.size(); ++seq) {
        SCOPED_TRACE("image " + std::to_string(seq));
        uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
        ASSERT_TRUE(source->GetImageInfo(seq, &w, &wb, &h, &comps, &bits));
        std::vector<uint8_t> a(size_t(wb) * h), b(size_t(wb) * h);
        ASSERT_TRUE(source->GetImage(seq, a.data()));
        if (held[seq] == '0') {
            EXPECT_FALSE(copy->GetImage(seq, b.data())) << "a frame not stored is served";
            continue;
        }
        ASSERT_TRUE(copy->GetImage(seq, b.data()));
        EXPECT_TRUE(a == b);
        double ta = 0, tb = 0;
        ASSERT_TRUE(source->GetTime(seq, &ta));
        ASSERT_TRUE(copy->GetTime(seq, &tb));
        EXPECT_EQ(ta, tb);
    }
}

TEST(OutputWriteFailures, OneFailedWriteNeverShiftsTheFramesAfterIt)
{
    ASSERT_FALSE(NoisePath().empty());
    constexpr uint32_t kFailing = 3;
    const struct {
        const STarget& target;
        // WriteImage's results, and so the images the new document holds:
        // QX2 stores each frame under its index, JPEG 2000 in order only,
        // so its document ends before the frame that failed.
        const char* writes;
    } cases[] = {{kTargets[0], "111011111111"}, {kTargets[1], "111000000000"}};
    for (const auto& c : cases) {
        const STarget& t = c.target;
        SCOPED_TRACE(t.name);
        LogSandbox log;
        ScopedTempDir dir;
        const std::string path = Prepare(dir, t);
        const std::vector<uint8_t> old = FileBytes(path);
        const lxtest::SChildEnd outcome = WriteWithOneFailure(dir, t, kFailing);
        ASSERT_EQ(0, outcome.ExitCode()) << outcome.Describe();
        EXPECT_EQ(c.writes, outcome.report);
        EXPECT_EQ(old, FileBytes(path));
        const std::filesystem::path written = WrittenFile(dir, t);
        ASSERT_EQ(2u, FolderNames(dir.path()).size());
        Document source(NoisePath());
        Document partial(written.string());
        ASSERT_TRUE(partial);
        ExpectHeldImages(source.p, partial.p, c.writes);
        EXPECT_FALSE(
            LogSandbox::linesWith(log.logText(), std::filesystem::canonical(written).string())
                .empty());
    }
}

// A child process opens an output under a limit that leaves no room for
// the first bytes of the writer; exit code 0 when it got none.
int CreateUnderLimit(const std::string& path, uint64_t limit)
{
    return lxtest::RunInChild([&] {
               lxtest::FileSizeLimit fileSize;
               if (!fileSize.Set(limit))
                   return 3;
               Document source(NoisePath());
               if (!source)
                   return 2;
               IJp2OutputFile* out = CreateJp2OutputFile(U16(path.c_str()).c_str(), source.p);
               if (out)
                   out->Release();
               return out ? 1 : 0;
           })
        .ExitCode();
}

TEST(OutputWriteFailures, AWriterThatCannotBeOpenedGivesNoOutput)
{
    ASSERT_FALSE(NoisePath().empty());
    // Less than the QX2 signature chunk: the writer's first write fails.
    constexpr uint64_t kLimit = 3000;
    for (const STarget& t : kTargets) {
        if (t.existing && std::string(t.file).find(".jp2") != std::string::npos)
            continue; // its writer writes nothing before the first frame
        SCOPED_TRACE(t.name);
        LogSandbox log;
        ScopedTempDir dir;
        const std::string path = Prepare(dir, t);
        const std::vector<uint8_t> old = t.existing ? FileBytes(path) : std::vector<uint8_t>();
        EXPECT_EQ(0, CreateUnderLimit(path, kLimit));
        if (t.existing) {
            EXPECT_EQ(old, FileBytes(path));
            EXPECT_EQ(std::vector<std::string>{t.file}, FolderNames(dir.path()));
        } else {
            EXPECT_EQ(std::vector<std::string>(), FolderNames(dir.path()));
        }
        EXPECT_FALSE(LogSandbox::linesWith(log.logText(), "QX2 writer could not create").empty())
            << log.logText();
    }
}

TEST(OutputWriteFailures, ANewPathWithoutAFrameHoldsNoFile)
{
    ASSERT_FALSE(NoisePath().empty());
    ScopedTempDir dir;
    const std::string path = (dir.path() / "empty.qx2").string();
    Document source(NoisePath());
    ASSERT_TRUE(source);
    IJp2OutputFile* out = CreateJp2OutputFile(U16(path.c_str()).c_str(), source.p);
    ASSERT_NE(nullptr, out);
    EXPECT_TRUE(SetInfoOf(source.p, out));
    EXPECT_TRUE(out->SetTime(0, 5.0));
    out->Release();
    EXPECT_EQ(std::vector<std::string>(), FolderNames(dir.path()));
}

std::vector<uint32_t> Range(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> out;
    for (uint32_t i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

std::vector<uint32_t> Joined(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SCallerCase {
    const char* name;
    std::vector<uint32_t> images; // written in this order
    // The positions in images whose WriteImage is refused, per format.
    std::vector<uint32_t> refusedQx2, refusedJp2;
    uint32_t imagesStored; // the first images of the new document
};

// Over the spectral document: 10 frames of 3 channels.
std::vector<SCallerCase> CallerCases()
{
    return {
        // Every image, then one past the last.
        {"bad sequence index", Range(0, 30), {30}, {30}, 30},
        // Frame 9 without its last channel, then frame 0 again, which
        // drops it.
        {"frame abandoned before its last channel", Joined(Range(0, 28), {0}), {29}, {29}, 27},
        // Frame 5 skipped: the JPEG 2000 writer takes frames in order only
        // and refuses every later one, without writing a byte.
        {"frame skipped", Joined(Range(0, 14), Range(18, 29)), {}, {17, 20, 23, 26}, 15},
    };
}

TEST(OutputWriteFailures, CallerRefusalsStillReplaceTheOldFile)
{
    for (const STarget& t : kTargets) {
        if (!t.existing)
            continue;
        const bool jp2 = std::string(t.file).find(".jp2") != std::string::npos;
        for (const SCallerCase& c : CallerCases()) {
            SCOPED_TRACE(std::string(t.name) + ", " + c.name);
            LogSandbox log;
            ScopedTempDir dir;
            const std::string path = Prepare(dir, t);
            const std::vector<uint8_t> old = FileBytes(path);
            Document source = OpenFixture("spectral.qx2");
            ASSERT_TRUE(source);
            IJp2OutputFile* out = CreateJp2OutputFile(U16(path.c_str()).c_str(), source.p);
            ASSERT_NE(nullptr, out);
            ASSERT_TRUE(SetInfoOf(source.p, out));
            const std::vector<uint32_t>& refused = jp2 ? c.refusedJp2 : c.refusedQx2;
            const std::vector<uint8_t> anyRows = ImageRows(source.p, 0);
            for (uint32_t i = 0; i < c.images.size(); ++i) {
                const uint32_t seq = c.images[i];
                const std::vector<uint8_t> rows =
                    seq < source->GetImageCount() ? ImageRows(source.p, seq) : anyRows;
                const bool refuse = std::find(refused.begin(), refused.end(), i) != refused.end();
                EXPECT_EQ(!refuse, out->WriteImage(seq, rows.data())) << "image " << seq;
            }
            out->Release();
            EXPECT_EQ(std::vector<std::string>{t.file}, FolderNames(dir.path()));
            EXPECT_NE(old, FileBytes(path));
            Document copy(path);
            ASSERT_TRUE(copy);
            ExpectSameImages(source.p, copy.p, c.imagesStored);
            // The refusals have their records; nothing else names the file.
            for (const std::string& line : LogSandbox::linesWith(log.logText(), t.file))
                EXPECT_NE(std::string::npos, line.find(" refused: ")) << line;
        }
    }
}

} // namespace
