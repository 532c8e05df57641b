// Documents whose writer stopped before the map: the reader repairs them on
// open (in place, or in memory when it may not write) and reads every frame
// that was complete.
#include <gtest/gtest.h>

#include <sys/file.h>

#include <chrono>
#include <random>

#include "child_process.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2XmlChunk.h"
#include "qx2_document_writer.h"
#include "qx2_reader_support.h"

using namespace chunktest;
using namespace qx2test;

namespace
{

// Version 2.1, 101 wide and 9 high; the odd width makes rows need padding.
const SDocShape kSpec{"Ver2.1", 101, 9, 1, 8, true, 0};

SLxImageAttributes StoredAttributes(const std::string& path)
{
    // Reads the attributes chunk straight from the file without a reader, so it shows what the
    // repair left on disk.
    CLxFileChunker chunker;
    CLxStringA version;
    SLxImageAttributes a{};
    EXPECT_EQ(0, chunker.Open(U16(path.c_str()).c_str(), true, false, version));
    CLxByteArray data;
    EXPECT_EQ(0, chunker.GetChunk("ImageAttributes!", data));
    CLxVariant v;
    CLxQX2Serializer serializer;
    EXPECT_EQ(0, serializer.Load(data, v));
    LX_QX2AttributesFromVariant(v, a);
    return a;
}

// The time cache of the file, or "<rc>".
std::string StoredTimes(const std::string& path)
{
    CLxFileChunker chunker;
    CLxStringA version;
    EXPECT_EQ(0, chunker.Open(U16(path.c_str()).c_str(), true, false, version));
    CLxByteArray data;
    const int rc = chunker.GetChunk("CustomData|AcqTimesCache!", data);
    // A missing cache comes back as its return code in angle brackets, such as "<-13>", so it
    // compares as a string too.
    return rc == 0 ? Bytes(data) : "<" + std::to_string(rc) + ">";
}

void ExpectFrame(ILxInputImageFile* reader, const SDocShape& s, uint32_t f)
{
    std::string frame(size_t(s.Stride()) * s.height, '\0');
    ASSERT_EQ(0, reader->GetImageData(f, &frame[0], 0, 0)) << "frame " << f;
    EXPECT_EQ(ExpectedFrame(s, f), frame) << "frame " << f;
}

// Frames in that order, each with the time 10 x (f + 1), no map.
void WriteUnfinished(ChunkStore& store, const SDocShape& s, std::initializer_list<uint32_t> frames)
{
    // Finish is never called, so the writer leaves no map, as a crashed writer would.
    DocumentWriter w(store, s);
    ASSERT_EQ(0, w.Opened());
    ASSERT_EQ(0, w.Attributes(0)); // as a writer leaves them at its first frame
    for (uint32_t f : frames)
        ASSERT_EQ(0, w.Frame(f, 10.0 * (f + 1)));
}

TEST(ReaderRepair, UnfinishedFileGetsMapAttributesAndTimeCache)
{
    ChunkStore store(eOnFile);
    WriteUnfinished(store, kSpec, {0, 1, 2, 3, 4});
    FormatDouble format;
    ReaderRef reader;
    ASSERT_EQ(0, OpenReader(store, format, reader));
    SLxImageAttributes a{};
    ASSERT_EQ(0, reader->GetImageAttributes(a));
    EXPECT_EQ(5u, a.uiSequenceCount);
    for (uint32_t f = 0; f < 5; ++f)
        ExpectFrame(reader.p, kSpec, f);
    reader.Reset();

    // Repair wrote the frame count and the time cache back into the file, and an outside check
    // accepts the result.
    EXPECT_EQ(5u, StoredAttributes(store.Path()).uiSequenceCount);
    std::string times;
    for (uint32_t f = 0; f < 5; ++f)
        times += Double(10.0 * (f + 1));
    EXPECT_EQ(times, StoredTimes(store.Path()));
    ExpectIndependentCheckPasses(store.Path(), true);

    // Opened again: nothing to repair, not one byte changes.
    const size_t hash = FileHash(store.Path());
    ASSERT_EQ(0, OpenReader(store, format, reader));
    ExpectFrame(reader.p, kSpec, 4);
    reader.Reset();
    EXPECT_EQ(hash, FileHash(store.Path()));
}

TEST(ReaderRepair, GapDropsTheTimeCache)
{
    ChunkStore store(eOnFile);
    // Frame 2 is never written: the count is the highest index plus one, 4, frame 2 reads -13, and
    // a cache with a hole is not written at all.
    WriteUnfinished(store, kSpec, {0, 1, 3});
    FormatDouble format;
    ReaderRef reader;
    ASSERT_EQ(0, OpenReader(store, format, reader));
    SLxImageAttributes a{};
    ASSERT_EQ(0, reader->GetImageAttributes(a));
    EXPECT_EQ(4u, a.uiSequenceCount);
    std::string frame(size_t(kSpec.Stride()) * kSpec.height, '\0');
    EXPECT_EQ(-13, reader->GetImageData(2, &frame[0], 0, 0));
    ExpectFrame(reader.p, kSpec, 3);
    reader.Reset();
    EXPECT_EQ("<-13>", StoredTimes(store.Path()));
}

TEST(ReaderRepair, OutOfOrderFramesKeepTheirTimesByIndex)
{
    ChunkStore store(eOnFile);
    // Frame 1 rewritten after frame 2: it overwrites its own entry.
    WriteUnfinished(store, kSpec, {0, 1, 2, 1});
    FormatDouble format;
    ReaderRef reader;
    ASSERT_EQ(0, OpenReader(store, format, reader));
    reader.Reset();
    EXPECT_EQ(Double(10) + Double(20) + Double(30), StoredTimes(store.Path()));
}

TEST(ReaderRepair, VersionOneGetsNoTimeCache)
{
    ChunkStore store(eOnFile);
    const SDocShape s{"Ver1.0", 5, 4, 3, 8, false, 0};
    WriteUnfinished(store, s, {0, 1, 2});
    FormatDouble format;
    ReaderRef reader;
    ASSERT_EQ(0, OpenReader(store, format, reader));
    for (uint32_t f = 0; f < 3; ++f)
        ExpectFrame(reader.p, s, f);
    reader.Reset();
    EXPECT_EQ(3u, StoredAttributes(store.Path()).uiSequenceCount);
    // Version 1.0 gets its frame count but never a time cache.
    EXPECT_EQ("<-13>", StoredTimes(store.Path()));
}

// A writer that stopped before its first frame finished left its attributes
// and no frame: a document of no frames, repaired in place or in memory.
TEST(ReaderRepair, NoFinishedFrameCountsNoFrames)
{
    const struct {
        const char* version;
        ETarget target;
    } cases[] = {
        {"Ver2.1", eOnFile}, {"Ver2.1", eInMemory}, {"Ver1.0", eOnFile}, {"Ver1.0", eInMemory}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + ", " + TargetName(c.target));
        const SDocShape s{c.version, 5, 4, 1, 8, true, 0};
        ChunkStore store(c.target);
        WriteUnfinished(store, s, {});
        FormatDouble format;
        ReaderRef reader;
        CLxByteArray block;
        // The block argument lets in-memory stores be opened as memory; the on-file cases also
        // check what was written back to disk.
        ASSERT_EQ(0, OpenReader(store, format, reader, &block));
        SLxImageAttributes a{};
        EXPECT_EQ(0, reader->GetImageAttributes(a));
        EXPECT_EQ(0u, a.uiSequenceCount);
        std::string frame(size_t(s.Stride()) * s.height, '\0');
        EXPECT_NE(0, reader->GetImageData(0, &frame[0], 0, 0));
        reader.Reset();
        if (c.target == eOnFile) {
            EXPECT_EQ(0u, StoredAttributes(store.Path()).uiSequenceCount);
        }
    }
}

TEST(ReaderRepair, LastAttributesChunkWinsAsInTheMap)
{
    ChunkStore store(eOnFile);
    {
        DocumentWriter w(store, kSpec);
        CLxVariant first(CLxListVariant(), CLxStringW(u"a"));
        // An earlier attributes chunk carrying a tile width the writer's own chunk also sets.
        first.Append(CLxVariant(77u, CLxStringW(u"uiTileWidth")));
        first.Append(CLxVariant(3u, CLxStringW(u"uiWidth")));
        ASSERT_EQ(0, w.Chunk("ImageAttributes!", Xml(first)));
        ASSERT_EQ(0, w.Attributes(0));
        ASSERT_EQ(0, w.Frame(0));
    }
    FormatDouble format;
    ReaderRef reader;
    ASSERT_EQ(0, OpenReader(store, format, reader));
    reader.Reset();
    const SLxImageAttributes a = StoredAttributes(store.Path());
    EXPECT_EQ(kSpec.width, a.uiWidth);
    // The later chunk replaces the earlier one whole, so the tile width is the writer's value,
    // equal to the width, not 77.
    EXPECT_EQ(kSpec.width, a.uiTileWidth) << "a key of the earlier chunk leaked through";
}

TEST(ReaderRepair, FileWithoutAttributesGetsAnIncompleteRecord)
{
    ChunkStore store(eOnFile);
    {
        DocumentWriter w(store, kSpec);
        ASSERT_EQ(0, w.Frame(0));
        ASSERT_EQ(0, w.Frame(1));
    }
    FormatDouble format;
    ReaderRef reader;
    ASSERT_EQ(0, OpenReader(store, format, reader));
    SLxImageAttributes a{};
    // With no attributes the record is incomplete and the call gives -9, yet it still fills in the
    // count of 2 found frames.
    EXPECT_EQ(-9, reader->GetImageAttributes(a));
    EXPECT_EQ(2u, a.uiSequenceCount);
}

// The three ways a reader may be unable to write the file back: read-only mode, an exclusive lock
// held by another descriptor, or a document in a memory block.
enum EAccess { eReadOnly, eLockedByOther, eMemoryBlock };

class ReaderRepairWithoutWriting : public ::testing::TestWithParam<EAccess>
{
};

TEST_P(ReaderRepairWithoutWriting, RepairsInMemoryAndLeavesTheBytes)
{
    ChunkStore store(GetParam() == eMemoryBlock ? eInMemory : eOnFile);
    WriteUnfinished(store, kSpec, {0, 1, 2});
    int holder = -1;
    if (GetParam() == eReadOnly) {
        ASSERT_EQ(0, chmod(store.Path().c_str(), 0444));
    }
    if (GetParam() == eLockedByOther) {
        // A second descriptor takes an exclusive lock without blocking, so the test fails at once
        // instead of waiting if the lock is taken.
        holder = open(store.Path().c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(0, flock(holder, LOCK_EX | LOCK_NB));
    }
    const std::string before = store.Contents();
    FormatDouble format;
    ReaderRef reader;
    CLxByteArray block;
    ASSERT_EQ(0, OpenReader(store, format, reader, &block));
    SLxImageAttributes a{};
    ASSERT_EQ(0, reader->GetImageAttributes(a));
    EXPECT_EQ(3u, a.uiSequenceCount);
    for (uint32_t f = 0; f < 3; ++f)
        ExpectFrame(reader.p, kSpec, f);
    CLxByteArray times;
    // The repaired time cache exists only in memory, yet the reader serves it like any stored
    // item.
    ASSERT_EQ(0, reader->GetCustomData(u"AcqTimesCache", times));
    EXPECT_EQ(Double(10) + Double(20) + Double(30), Bytes(times));
    reader.Reset();
    // The bytes compared are the ones taken before opening, so no write may have reached the file
    // or the block.
    EXPECT_EQ(before, GetParam() == eMemoryBlock ? Bytes(block) : store.Contents());
    if (holder >= 0)
        close(holder);
}

INSTANTIATE_TEST_SUITE_P(Access, ReaderRepairWithoutWriting,
                         ::testing::Values(eReadOnly, eLockedByOther, eMemoryBlock));

TEST(ReaderRepair, BadSignatureIsRefusedUnrepaired)
{
    ChunkStore store(eOnFile);
    WriteUnfinished(store, kSpec, {0});
    std::string bytes = store.Contents();
    // Byte 20 lies inside the signature's name; a bad signature is refused with -9 before any
    // repair, so no reader exists and the bytes stay as they were.
    bytes[20] = 'X'; // inside the signature's name
    store.SetContents(bytes);
    FormatDouble format;
    ReaderRef reader;
    EXPECT_EQ(-9, OpenReader(store, format, reader));
    EXPECT_EQ(nullptr, reader.p);
    EXPECT_EQ(bytes, store.Contents());
}

// ---- One finished document cut the ways a crash cuts it.

struct SChunkPlace {
    uint64_t offset;
    std::string name;
    // End of the name and data, not counting the padding.
    uint64_t end; // of its data
};

std::vector<SChunkPlace> Places(const std::string& bytes)
{
    std::vector<SChunkPlace> places;
    // Each chunk has a 16-byte header with the name length as 32 bits at +4 and the data length as
    // 64 bits at +8; the walk stops when fewer than 16 bytes remain.
    for (uint64_t at = 0; at + 16 <= bytes.size();) {
        const uint32_t n = uint32_t(GetLE32(bytes, at + 4));
        const uint64_t d = GetLE64(bytes, at + 8);
        places.push_back({at, bytes.substr(at + 16, n), at + 16 + n + d});
        // The next chunk starts at the next multiple of 4096: a chunk at 0 with a 20-byte name and
        // 100 bytes of data ends at 136, so the next starts at 4096.
        at = (at + 16 + n + d + 4095) / 4096 * 4096;
    }
    return places;
}

struct SDocument {
    std::string bytes;
    std::vector<SChunkPlace> places;
};

const SDocument& Finished()
{
    // Built once per process and shared by every cut: six frames, attributes rewritten with the
    // final count, the cache and the map.
    static const SDocument doc = [] {
        SDocument made;
        ChunkStore store(eOnFile);
        DocumentWriter w(store, kSpec);
        EXPECT_EQ(0, w.Attributes(0));
        std::vector<double> times;
        for (uint32_t f = 0; f < 6; ++f) {
            EXPECT_EQ(0, w.Frame(f, 10.0 * (f + 1)));
            times.push_back(10.0 * (f + 1));
        }
        EXPECT_EQ(0, w.Attributes(6));
        EXPECT_EQ(0, w.TimeCache(times));
        EXPECT_EQ(0, w.Finish());
        made.bytes = store.Contents();
        made.places = Places(made.bytes);
        return made;
    }();
    return doc;
}

uint64_t FrameOffset(const SDocument& doc, uint32_t f)
{
    for (const SChunkPlace& p : doc.places)
        if (p.name == "ImageDataSeq|" + std::to_string(f) + "!")
            return p.offset;
    // A missing frame gives offset 0, which would make a cut start at the document's beginning.
    return 0;
}

struct CutCase {
    const char* name;
    std::string (*cut)(const SDocument&);
    // Frames that must read back after repair; count is the frame count the repaired document must
    // report.
    std::vector<uint32_t> frames; // complete frames
    uint32_t count;
};

// +9 and +20 fall inside frame 4's 16-byte header and its name and +60 inside its data, so frame 4
// is lost; at +4000 its data is already whole, so the count becomes 5.
const CutCase kCuts[] = {
    {"AfterFrame3",
     [](const SDocument& d) { return d.bytes.substr(0, FrameOffset(d, 4)); },
     {0, 1, 2, 3},
     4},
    {"InFrame4Header",
     [](const SDocument& d) { return d.bytes.substr(0, FrameOffset(d, 4) + 9); },
     {0, 1, 2, 3},
     4},
    {"InFrame4Name",
     [](const SDocument& d) { return d.bytes.substr(0, FrameOffset(d, 4) + 20); },
     {0, 1, 2, 3},
     4},
    {"InFrame4Data",
     [](const SDocument& d) { return d.bytes.substr(0, FrameOffset(d, 4) + 60); },
     {0, 1, 2, 3},
     4},
    {"InFrame4Padding",
     [](const SDocument& d) { return d.bytes.substr(0, FrameOffset(d, 4) + 4000); },
     {0, 1, 2, 3, 4},
     5},
    {"InMap",
     [](const SDocument& d) { return d.bytes.substr(0, d.places.back().offset + 100); },
     {0, 1, 2, 3, 4, 5},
     6},
    {"InEndRecord",
     [](const SDocument& d) { return d.bytes.substr(0, d.bytes.size() - 20); },
     {0, 1, 2, 3, 4, 5},
     6},
    {"MapRemoved",
     [](const SDocument& d) { return d.bytes.substr(0, d.places.back().offset); },
     {0, 1, 2, 3, 4, 5},
     6},
    {"Frame2Removed",
     [](const SDocument& d) {
         const uint64_t from = FrameOffset(d, 2), to = FrameOffset(d, 3);
         // Keeps everything before frame 2 and from frame 3 up to the map, so frame 2 is gone
         // while frame 5 keeps the count at 6.
         return d.bytes.substr(0, from) + d.bytes.substr(to, d.places.back().offset - to);
     },
     {0, 1, 3, 4, 5},
     6},
};

class ReaderCrashImage : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(ReaderCrashImage, ReopensWithEveryCompleteFrame)
{
    const CutCase& c = GetParam();
    ChunkStore store(eOnFile);
    // Each case repairs its own copy, so one cut never sees the repair of another.
    store.SetContents(c.cut(Finished()));
    FormatDouble format;
    ReaderRef reader;
    ASSERT_EQ(0, OpenReader(store, format, reader));
    SLxImageAttributes a{};
    ASSERT_EQ(0, reader->GetImageAttributes(a));
    EXPECT_EQ(c.count, a.uiSequenceCount);
    for (uint32_t f : c.frames)
        ExpectFrame(reader.p, kSpec, f);
    reader.Reset();
    ExpectIndependentCheckPasses(store.Path(), true);
    // The writer's own time cache survives the removed frame, so only the
    // other cuts are held to the repaired document's rules.
    if (HaveIndependentCheck() && std::string(c.name) != "Frame2Removed") {
        EXPECT_EQ(0, RunIndependentCheck("check-repaired '" + store.Path() + "'"));
    }
    // A second open must find nothing to repair and leave the file byte for byte the same.
    const size_t hash = FileHash(store.Path());
    ASSERT_EQ(0, OpenReader(store, format, reader));
    for (uint32_t f : c.frames)
        ExpectFrame(reader.p, kSpec, f);
    reader.Reset();
    EXPECT_EQ(hash, FileHash(store.Path()));
}

INSTANTIATE_TEST_SUITE_P(Cuts, ReaderCrashImage, ::testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A writer killed at a random moment.

[[noreturn]] void WriteFramesUntilKilled(ChunkStore& store, const SDocShape& s, int report)
{
    DocumentWriter w(store, s);
    // The file is grown to its full size before the first frame; exit codes 3 to 5 tell which step
    // failed, and 6 means the loop ended without being killed.
    if (w.Opened() != 0 || w.Chunker().EnsureFileSize(40960000) != 0 || w.Attributes(0) != 0)
        _exit(3);
    for (uint32_t f = 0; f < 100000; ++f) {
        if (w.Frame(f, f) != 0)
            _exit(4);
        // A frame's index is reported only after Frame returned, so each reported frame was
        // written in full before the kill.
        if (write(report, &f, sizeof f) != sizeof f)
            _exit(5);
    }
    _exit(6);
}

class ReaderKilledWriter : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(ReaderKilledWriter, EveryReportedFrameReadsBack)
{
    const uint32_t seed = GetParam();
    // Width 64 + seed and 16 bits, with the flag alternating by seed parity, so each seed writes a
    // different shape.
    const SDocShape s{"Ver2.1", 64 + seed, 32, 1, 16, seed % 2 == 0, 0};
    ChunkStore store(eOnFile);
    std::mt19937 rng(seed);
    lxtest::ChildProcess writer(
        [&](lxtest::ChildSide side) { WriteFramesUntilKilled(store, s, side.fd); });
    const lxtest::SChildEnd run =
        writer.KillAfterReport(1, std::chrono::microseconds(rng() % 30000));
    ASSERT_TRUE(run.fault.empty()) << run.fault;
    ASSERT_NE(0, run.Signal()) << run.Describe();
    const std::vector<uint32_t> frames = run.Records<uint32_t>();
    // Indices are reported in order, so the last plus one counts the frames known complete; none
    // reported gives 0.
    const uint32_t reported = frames.empty() ? 0 : frames.back() + 1;

    FormatDouble format;
    ReaderRef reader;
    ASSERT_EQ(0, OpenReader(store, format, reader));
    SLxImageAttributes a{};
    ASSERT_EQ(0, reader->GetImageAttributes(a));
    // A frame may finish before its report was read, so the repaired count can exceed the reported
    // one but never fall below it.
    EXPECT_GE(a.uiSequenceCount, reported);
    for (uint32_t i = 0; i < reported; ++i)
        ExpectFrame(reader.p, s, i);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReaderKilledWriter, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
