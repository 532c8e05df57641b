/*
 * Tests CLxFileChunker, which stores named chunks in a file or a memory block laid out in
 * 4096-byte blocks: a signature chunk first, then data chunks, then a chunk map that Finalize
 * writes with an end record at the file's tail. Each test opens a chunker through a ChunkStore for
 * one target, writes chunks, finalizes, and then opens a second chunker as a reader to check the
 * bytes, the names and the status codes. In these tests 0 is success, -4 a refused argument, -9 a
 * failed or forbidden operation or a bad chunk, and -13 a missing map or chunk. The damage table
 * and the file tests fix which of these each bad input gets.
 */
#include <gtest/gtest.h>

#include <sys/file.h>

#include <cstring>
#include <vector>

#include "child_process.h"
#include "chunk_store.h"
#include "file_size_limit.h"
#include "w32_system/debugging/LxDiag.h"

using namespace chunktest;

namespace
{

// Parameterised on the target, so each TEST_P below runs once on a file and once on a memory block
// (see the instantiation with eOnFile and eInMemory).
class ChunkerTest : public ::testing::TestWithParam<ETarget>
{
  protected:
    // LX_SetFailifOptions returns the options it replaces; they are kept here so that TearDown can
    // restore them and one test's bad-input cases do not change the options seen by the next test.
    void SetUp() override { m_previous = LX_SetFailifOptions(LX_DIAG_DEBUGOUT); }
    void TearDown() override { LX_SetFailifOptions(unsigned(m_previous)); }
    int m_previous = 0;
};

// Names each instantiation after its target, so a failure report shows whether the file or the
// memory run broke.
std::string TargetLabel(const ::testing::TestParamInfo<ETarget>& info)
{
    return TargetName(info.param);
}

// The example of the layout: signature, "A!" with 10 bytes at 4096, the map
// at 8192 with one 18-byte entry: 12288 bytes.
TEST_P(ChunkerTest, WritesTheDocumentedLayout)
{
    ChunkStore store(GetParam());
    {
        CLxFileChunker chunker;
        ASSERT_EQ(store.OpenWrite(chunker), 0);
        ASSERT_EQ(chunker.WriteChunk("A", "0123456789", 10), 0);
        ASSERT_EQ(chunker.Finalize(), 0);
    }
    const std::string file = store.Contents();
    // 4096 for the signature block, one block for "A!" (16-byte header + 2-byte name + 10 data
    // bytes = 28, padded to 4096), and one block for the map: 12288.
    ASSERT_EQ(file.size(), 12288u);
    // Signature chunk.
    EXPECT_EQ(GetLE32(file, 0), 0x0ABECEDA);
    // The signature header gives a 32-byte name and 64 data bytes, so the signature chunk ends at
    // 16 + 32 + 64 = 112; the data is the version, zero-padded to 64 bytes.
    EXPECT_EQ(GetLE32(file, 4), 32);
    EXPECT_EQ(GetLE64(file, 8), 64u);
    EXPECT_EQ(file.substr(16, 32), "QX2 FILE SIGNATURE CHUNK NAME01!");
    EXPECT_EQ(file.substr(48, 64), std::string("Ver2.1") + std::string(58, '\0'));
    EXPECT_EQ(file.substr(112, 4096 - 112), std::string(4096 - 112, '\0'));
    // Chunk "A!".
    EXPECT_EQ(GetLE32(file, 4096), 0x0ABECEDA);
    // The name length is 2 because the writer stores "A" with the '!' mark appended.
    EXPECT_EQ(GetLE32(file, 4100), 2);
    EXPECT_EQ(GetLE64(file, 4104), 10u);
    EXPECT_EQ(file.substr(4112, 12), "A!0123456789");
    EXPECT_EQ(file.substr(4124, 8192 - 4124), std::string(8192 - 4124, '\0'));
    // Map chunk.
    EXPECT_EQ(GetLE32(file, 8192), 0x0ABECEDA);
    EXPECT_EQ(GetLE32(file, 8196), 32);
    // 4048 = 4096 - 16 header bytes - 32 name bytes, so the map data fills the rest of its block.
    EXPECT_EQ(GetLE64(file, 8200), 4048u);
    EXPECT_EQ(file.substr(8208, 32), "QX2 FILEMAP SIGNATURE NAME 0001!");
    // One map entry is the marked name, then an 8-byte offset (4096) and an 8-byte size (10): 2 +
    // 8 + 8 = 18 bytes, ending at 8258.
    EXPECT_EQ(file.substr(8240, 2), "A!");
    EXPECT_EQ(GetLE64(file, 8242), 4096u);
    EXPECT_EQ(GetLE64(file, 8250), 10u);
    // The end record is a 32-byte signature followed by the 8-byte offset of the map chunk.
    const std::string endRecord = file.substr(8258, 40);
    EXPECT_EQ(endRecord.substr(0, 32), "QX2 CHUNK MAP SIGNATURE 0000001!");
    EXPECT_EQ(GetLE64(endRecord, 32), 8192u);
    // 8298 + 3950 = 12248, so zeros run up to the last 40 bytes of the file, which hold a second
    // copy of the end record. The damage cases show that changing this tail copy makes the map
    // unreadable.
    EXPECT_EQ(file.substr(8298, 3950), std::string(3950, '\0'));
    EXPECT_EQ(file.substr(12248), endRecord);
}

// One row of the layout table: the chunks to write, in order, and the file size that Finalize must
// leave.
struct SLayoutCase {
    const char* label;
    std::vector<std::pair<const char*, uint32_t>> chunks; // name, data size
    uint64_t fileSize;
};

class LayoutSizes : public ::testing::TestWithParam<SLayoutCase>
{
};

// Checks the size of the file on disk against the table, then reads every chunk back and runs the
// independent format check on the file.
TEST_P(LayoutSizes, FileSizeFollowsTheBlocks)
{
    const SLayoutCase& c = GetParam();
    ChunkStore store(eOnFile);
    {
        CLxFileChunker chunker;
        ASSERT_EQ(store.OpenWrite(chunker), 0);
        uint32_t seed = 0;
        for (const auto& chunk : c.chunks) {
            // Each chunk gets a distinct seed, so data read from the wrong chunk cannot pass as
            // the right one.
            const std::string data = Pattern(chunk.second, ++seed);
            ASSERT_EQ(chunker.WriteChunk(chunk.first, data.data(), chunk.second), 0);
        }
        ASSERT_EQ(chunker.Finalize(), 0);
    }
    EXPECT_EQ(FileSize(store.Path()), c.fileSize);
    CLxFileChunker reader;
    ASSERT_EQ(store.OpenRead(reader), 0);
    uint32_t seed = 0;
    for (const auto& chunk : c.chunks) {
        CLxByteArray data;
        ASSERT_EQ(reader.GetChunk(chunk.first, data), 0);
        EXPECT_EQ(Bytes(data), Pattern(chunk.second, ++seed));
    }
    ExpectIndependentCheckPasses(store.Path());
}

// Block arithmetic: no chunks gives signature + map = 8192; "AB!" has 16 + 3 + 4077 = 4096 bytes,
// exactly one block (12288 in all); one more data byte spills into a second block (16384); "Z!"
// with no data still takes a whole block.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutSizes,
    ::testing::Values(SLayoutCase{"EmptyMap", {}, 8192},
                      SLayoutCase{"ExactlyOneBlock", {{"AB!", 4096 - 16 - 3}}, 12288},
                      SLayoutCase{"OneByteOver", {{"AB!", 4097 - 16 - 3}}, 16384},
                      SLayoutCase{"EmptyData", {{"Z", 0}}, 12288}),
    [](const ::testing::TestParamInfo<SLayoutCase>& info) { return info.param.label; });

// Writes chunks from empty up to just over 1 MiB, plus the two-piece and byte-array writers, and
// reads them all back with the stored version string.
TEST_P(ChunkerTest, RoundTripsDataOfEverySize)
{
    ChunkStore store(GetParam());
    // Names of 4 bytes with the mark: "S0", "S1", "S2", "S3".
    const uint32_t sizes[] = {0, 1, 4096 - 16 - 4, (1u << 20) + 3};
    {
        CLxFileChunker chunker;
        ASSERT_EQ(store.OpenWrite(chunker, "Ver1.0"), 0);
        for (const uint32_t& size : sizes) {
            const std::string data = Pattern(size, size);
            // The loop variable is a reference into sizes, so the pointer difference is the
            // element's index and the names run "S0" to "S3".
            const std::string chunkName = "S" + std::to_string(&size - sizes);
            ASSERT_EQ(chunker.WriteChunk(chunkName.c_str(), data.data(), size), 0);
        }
        // WriteChunk2 stores its two pieces as one chunk; it reads back as "abcdefg".
        ASSERT_EQ(chunker.WriteChunk2("Two", "abc", 3, "defg", 4), 0);
        CLxByteArray bytes("bytes", 5, 16);
        ASSERT_EQ(chunker.WriteChunkBytes("Bytes", bytes), 0);
        ASSERT_EQ(chunker.Finalize(), 0);
    }
    CLxFileChunker reader;
    CLxStringA version;
    ASSERT_EQ(store.OpenRead(reader, &version), 0);
    EXPECT_STREQ(version, "Ver1.0");
    for (const uint32_t& size : sizes) {
        CLxByteArray data;
        const std::string chunkName = "S" + std::to_string(&size - sizes);
        ASSERT_EQ(reader.GetChunk(chunkName.c_str(), data), 0) << size;
        EXPECT_EQ(Bytes(data), Pattern(size, size)) << size;
    }
    CLxByteArray data;
    ASSERT_EQ(reader.GetChunk("Two", data), 0);
    EXPECT_EQ(Bytes(data), "abcdefg");
    // Written as "Bytes" and read back as "Bytes!": a lookup finds the chunk with or without the
    // mark.
    ASSERT_EQ(reader.GetChunk("Bytes!", data), 0);
    EXPECT_EQ(Bytes(data), "bytes");
    EXPECT_EQ(reader.GetChunk("Missing", data), -13);
    // Four "S" chunks, "Two" and "Bytes".
    EXPECT_EQ(reader.GetChunkCount(), 6u);
    EXPECT_EQ(reader.WriteChunk("X", "x", 1), -9) << "a reader does not write";
}

TEST_P(ChunkerTest, NamesWithAndWithoutTheMarkAreOneChunk)
{
    ChunkStore store(GetParam());
    CLxFileChunker chunker;
    ASSERT_EQ(store.OpenWrite(chunker), 0);
    // "Name" gets the mark appended, so the second write replaces the first instead of adding a
    // chunk.
    ASSERT_EQ(chunker.WriteChunk("Name", "1", 1), 0);
    ASSERT_EQ(chunker.WriteChunk("Name!", "2", 1), 0);
    EXPECT_EQ(chunker.GetChunkCount(), 1u);
    CLxByteArray data;
    ASSERT_EQ(chunker.GetChunk("Name", data), 0);
    EXPECT_EQ(Bytes(data), "2");
    CLxStringA first;
    // An empty previous name starts the walk and yields the first name, returned with its mark.
    ASSERT_EQ(chunker.GetNextChunkName(first, ""), 0);
    EXPECT_STREQ(first, "Name!");
}

TEST_P(ChunkerTest, TheSameNameTwiceGivesTheSecondDataAlsoAfterARescan)
{
    ChunkStore store(GetParam());
    {
        CLxFileChunker chunker;
        ASSERT_EQ(store.OpenWrite(chunker), 0);
        ASSERT_EQ(chunker.WriteChunk("Twice", "first", 5), 0);
        ASSERT_EQ(chunker.WriteChunk("Other", "o", 1), 0);
        ASSERT_EQ(chunker.WriteChunk("Twice", "second", 6), 0);
        CLxByteArray data;
        ASSERT_EQ(chunker.GetChunk("Twice", data), 0);
        EXPECT_EQ(Bytes(data), "second");
        // No Finalize: the file has no map.
    }
    CLxFileChunker reader;
    // Without Finalize there is no end record, so the open reports -13 and flags the map as
    // unreadable. CreateMissingChunkMap then rebuilds the map from the chunks in the file, and the
    // later "Twice" chunk wins.
    ASSERT_EQ(store.OpenRead(reader), -13);
    EXPECT_TRUE(reader.IsMapUnreadable());
    ASSERT_EQ(reader.CreateMissingChunkMap(nullptr, nullptr), 0);
    EXPECT_FALSE(reader.IsMapUnreadable());
    const auto chunks = AllChunks(reader);
    EXPECT_EQ(chunks, (std::map<std::string, std::string>{{"Other!", "o"}, {"Twice!", "second"}}));
}

TEST_P(ChunkerTest, NamesWalkInUnsignedByteOrder)
{
    ChunkStore store(GetParam());
    CLxFileChunker chunker;
    ASSERT_EQ(store.OpenWrite(chunker), 0);
    // The names mix a prefix, numeric suffixes, an upper-case name and a name with a byte above
    // 0x7F.
    for (const char* name : {"ImageDataSeq|2", "ImageDataSeq|10", "ImageDataSeq|1", "\xe9t\xe9",
                             "Zeta", "ImageDataSeq|"})
        ASSERT_EQ(chunker.WriteChunk(name, "x", 1), 0);
    ASSERT_EQ(chunker.Finalize(), 0);
    CLxFileChunker reader;
    ASSERT_EQ(store.OpenRead(reader), 0);
    std::vector<std::string> names;
    CLxStringA name;
    // A null previous name starts the walk; each later call passes the name just returned, and -13
    // ends it.
    int rc = reader.GetNextChunkName(name, nullptr);
    while (rc == 0) {
        names.push_back(std::string(name));
        CLxStringA next;
        rc = reader.GetNextChunkName(next, name);
        name = next;
    }
    EXPECT_EQ(rc, -13);
    // Bytes compare unsigned: '!' (0x21) sorts before '1' (0x31), so "|!" < "|1!" < "|10!" <
    // "|2!"; 'Z' (0x5A) follows 'I' (0x49); 0xE9 sorts last, where it would sort first as a signed
    // char.
    EXPECT_EQ(names,
              (std::vector<std::string>{"ImageDataSeq|!", "ImageDataSeq|1!", "ImageDataSeq|10!",
                                        "ImageDataSeq|2!", "Zeta!", "\xe9t\xe9!"}));
    CLxStringA out;
    // A previous name that is not in the map also ends the walk with -13.
    EXPECT_EQ(reader.GetNextChunkName(out, "NotThere"), -13);
}

TEST_P(ChunkerTest, EmptyMapAnswersNotFound)
{
    ChunkStore store(GetParam());
    CLxFileChunker chunker;
    ASSERT_EQ(store.OpenWrite(chunker), 0);
    CLxStringA name;
    EXPECT_EQ(chunker.GetNextChunkName(name, nullptr), -13);
    CLxByteArray data;
    EXPECT_EQ(chunker.GetChunk("A", data), -13);
}

TEST_P(ChunkerTest, NamesAreCheckedBeforeWriting)
{
    ChunkStore store(GetParam());
    CLxFileChunker chunker;
    ASSERT_EQ(store.OpenWrite(chunker), 0);
    const std::string longest(510, 'n');
    // 510 bytes plus the appended mark is the longest allowed name, 511 bytes. 511 bytes without a
    // mark would need 512 and is refused. "longest!" is the same chunk as the first, so it
    // replaces it.
    EXPECT_EQ(chunker.WriteChunk(longest.c_str(), "x", 1), 0) << "511 bytes with the mark";
    EXPECT_EQ(chunker.WriteChunk((longest + "n").c_str(), "x", 1), -4);
    EXPECT_EQ(chunker.WriteChunk((longest + "!").c_str(), "x", 1), 0);
    // A mark anywhere but at the end, a null name and null data are all refused before anything is
    // written.
    EXPECT_EQ(chunker.WriteChunk("in!side", "x", 1), -4);
    EXPECT_EQ(chunker.WriteChunk(nullptr, "x", 1), -4);
    EXPECT_EQ(chunker.WriteChunk("NoData", nullptr, 1), -4);
    // The three names used by the file structure are refused with and without the mark.
    for (const char* reserved :
         {"QX2 FILE SIGNATURE CHUNK NAME01!", "QX2 FILEMAP SIGNATURE NAME 0001",
          "QX2 CHUNK MAP SIGNATURE 0000001"})
        EXPECT_EQ(chunker.WriteChunk(reserved, "x", 1), -4) << reserved;
    // Only the 510-byte name's chunk remains, because the write with the mark replaced it.
    EXPECT_EQ(chunker.GetChunkCount(), 1u);
    ASSERT_EQ(chunker.Finalize(), 0);
    CLxFileChunker reader;
    ASSERT_EQ(store.OpenRead(reader), 0);
    EXPECT_EQ(reader.GetChunkCount(), 1u);
}

TEST_P(ChunkerTest, AppendingToAFinishedFileKeepsItsChunksAndVersion)
{
    ChunkStore store(GetParam());
    {
        CLxFileChunker chunker;
        ASSERT_EQ(store.OpenWrite(chunker, "Ver1.0"), 0);
        ASSERT_EQ(chunker.WriteChunk("Old", "old", 3), 0);
        ASSERT_EQ(chunker.WriteChunk("Replaced", "before", 6), 0);
        ASSERT_EQ(chunker.Finalize(), 0);
    }
    // Appending needs a file: a memory block refuses it with -4 and its bytes stay as they were.
    if (GetParam() == eInMemory) {
        CLxFileChunker chunker;
        const std::string before = store.Contents();
        EXPECT_EQ(store.OpenWrite(chunker, "Ver2.1", true), -4) << "not for memory";
        EXPECT_EQ(store.Contents(), before);
        return;
    }
    {
        CLxFileChunker chunker;
        CLxStringA version("Ver2.1");
        // The arguments are path, read-only, append and version. The version goes in as "Ver2.1"
        // and comes back as the one stored in the existing file.
        ASSERT_EQ(chunker.Open(store.Wide().c_str(), false, true, version), 0);
        EXPECT_STREQ(version, "Ver1.0");
        ASSERT_EQ(chunker.WriteChunk("New", "new", 3), 0);
        ASSERT_EQ(chunker.WriteChunk("Replaced", "after", 5), 0);
        ASSERT_EQ(chunker.Finalize(), 0);
    }
    CLxFileChunker reader;
    ASSERT_EQ(store.OpenRead(reader), 0);
    // The old chunks survive the append, and "Replaced" takes the data written later.
    EXPECT_EQ(AllChunks(reader), (std::map<std::string, std::string>{
                                     {"New!", "new"}, {"Old!", "old"}, {"Replaced!", "after"}}));
    ExpectIndependentCheckPasses(store.Path());
}

INSTANTIATE_TEST_SUITE_P(Targets, ChunkerTest, ::testing::Values(eOnFile, eInMemory), TargetLabel);

// ---- Bad input: a finished file with one byte range changed.

struct SDamageCase {
    // One damage case: a label, a change applied to FinishedFile's bytes, and the expected
    // results.
    const char* label;
    // Changes the finished two-chunk file (see DamagedFile below).
    void (*damage)(std::string& file);
    int openResult;
    // Checked only when the open is expected to succeed, because the chunk lookup needs an opened
    // map.
    int getResult; // GetChunk("A") when the open succeeded
};

// Signature at 0, "A!" (10 bytes) at 4096, "B!" (5 bytes) at 8192, map at 12288.
std::string FinishedFile()
{
    // Builds the file in memory so every damage case starts from the same 16384 bytes.
    CLxByteArray block;
    CLxFileChunker chunker;
    CLxStringA version("Ver2.1");
    chunker.OpenMemory(&block, false, false, version);
    chunker.WriteChunk("A", "0123456789", 10);
    chunker.WriteChunk("B", "bbbbb", 5);
    chunker.Finalize();
    return Bytes(block);
}

// kMap is the offset of the map chunk; kMapData skips its 16-byte header and 32-byte name to reach
// the first entry, the one for "A!".
constexpr size_t kMap = 12288, kMapData = kMap + 48;

class DamagedFile : public ::testing::TestWithParam<SDamageCase>
{
};

TEST_P(DamagedFile, GivesItsStatusWithoutReadingPastTheData)
{
    const SDamageCase& c = GetParam();
    std::string file = FinishedFile();
    ASSERT_EQ(file.size(), 16384u);
    // The damaged bytes are read both from a file and from memory; the two must give the same
    // statuses.
    c.damage(file);
    for (ETarget target : {eOnFile, eInMemory}) {
        ChunkStore store(target);
        store.SetContents(file);
        CLxFileChunker reader;
        EXPECT_EQ(store.OpenRead(reader), c.openResult) << TargetName(target);
        // Only -13 marks the map as unreadable; signature failures (-9) do not.
        EXPECT_EQ(reader.IsMapUnreadable(), c.openResult == -13);
        if (c.openResult == 0) {
            CLxByteArray data;
            EXPECT_EQ(reader.GetChunk("A", data), c.getResult) << TargetName(target);
        }
    }
}

// Signature damage gives -9 at open. Damage to the end record or the map entries gives -13 at
// open. Damage inside chunk "A!" still opens, but GetChunk("A") then gives -9. f[15] and f[4096 +
// 12] set a byte of the high half of a 64-bit data length. 111 bytes is one short of the 112-byte
// signature chunk. 512 is one over the longest allowed name.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFile,
    ::testing::Values(
        SDamageCase{"Intact", [](std::string&) {}, 0, 0},
        SDamageCase{"SignatureMagic", [](std::string& f) { f[0] = 0; }, -9, 0},
        SDamageCase{"SignatureNameLength", [](std::string& f) { PutLE32(f, 4, 31); }, -9, 0},
        SDamageCase{"SignatureDataLength", [](std::string& f) { PutLE64(f, 8, 65); }, -9, 0},
        SDamageCase{"SignatureHighHalf", [](std::string& f) { f[15] = 1; }, -9, 0},
        SDamageCase{"SignatureName", [](std::string& f) { f[20] = 'x'; }, -9, 0},
        SDamageCase{"ShortFile", [](std::string& f) { f.resize(111); }, -9, 0},
        SDamageCase{"FirstChunkNotSignature",
                    [](std::string& f) { f = f.substr(4096); }, -9, 0},
        SDamageCase{"NoEndRecord", [](std::string& f) { f[f.size() - 40] = 'q'; }, -13, 0},
        SDamageCase{"EndRecordCut", [](std::string& f) { f.resize(f.size() - 1); }, -13, 0},
        SDamageCase{"EndRecordPointsAtItself",
                    [](std::string& f) { PutLE64(f, f.size() - 8, f.size() - 40); }, -13, 0},
        SDamageCase{"EndRecordPointsPastTheFile",
                    [](std::string& f) { PutLE64(f, f.size() - 8, 1ull << 40); }, -13, 0},
        SDamageCase{"MapOffsetAtAnotherChunk",
                    [](std::string& f) { PutLE64(f, f.size() - 8, 8192); }, -13, 0},
        SDamageCase{"MapDataLengthPastTheFile",
                    [](std::string& f) { PutLE64(f, kMap + 8, 1ull << 20); }, -13, 0},
        SDamageCase{"EntryWithoutMark",
                    [](std::string& f) {
                        // 600 bytes of 'n' with no mark overwrite the entries at the start of the
                        // map data.
                        f.replace(kMapData, 600, std::string(600, 'n'));
                    },
                    -13, 0},
        SDamageCase{"EntryOffsetOutsideTheFile",
                    [](std::string& f) { PutLE64(f, kMapData + 2, 16384 - 15); }, -13, 0},
        SDamageCase{"EntryWithTooFewBytes",
                    [](std::string& f) {
                        // Names run into the end of the map data.
                        const std::string tail(4048 - 36, 'n');
                        // The three replacements cover all 4048 map data bytes (0 to 4011, 4012 to
                        // 4046, then 4047), so the trailing end record is overwritten too. The
                        // only mark sits at byte 4046, leaving one byte where an offset and a size
                        // need 16.
                        f.replace(kMapData, tail.size(), tail);
                        f.replace(kMapData + tail.size(), 35, std::string(34, 'n') + "!");
                        f.replace(kMapData + tail.size() + 35, 1, "x");
                    },
                    -13, 0},
        SDamageCase{"EntryAtAChunkOfAnotherName",
                    [](std::string& f) { PutLE64(f, kMapData + 2, 8192); }, 0, -9},
        SDamageCase{"EntryBeforeItsChunk",
                    [](std::string& f) { PutLE64(f, kMapData + 2, 4000); }, 0, 0},
        SDamageCase{"ChunkNameLengthZero", [](std::string& f) { PutLE32(f, 4096 + 4, 0); }, 0,
                    -9},
        SDamageCase{"ChunkNameLength512", [](std::string& f) { PutLE32(f, 4096 + 4, 512); }, 0,
                    -9},
        SDamageCase{"ChunkHighHalf", [](std::string& f) { f[4096 + 12] = 1; }, 0, -9},
        SDamageCase{"ChunkDataPastTheFile",
                    [](std::string& f) { PutLE64(f, 4096 + 8, 20000); }, 0, -9},
        SDamageCase{"ChunkNameWithoutMark", [](std::string& f) { f[4096 + 17] = 'x'; }, 0, -9},
        SDamageCase{"ChunkNameWithZero",
                    [](std::string& f) {
                        // The name length becomes 3 with a zero byte inside the name.
                        PutLE32(f, 4096 + 4, 3);
                        f.replace(4096 + 16, 3, std::string("A\0!", 3));
                    },
                    0, -9}),
    [](const ::testing::TestParamInfo<SDamageCase>& info) { return info.param.label; });

// ---- Files: locks, failing writes, shared readers, file size.

TEST(ChunkerFile, ASecondWriterOfAHeldFileIsRefused)
{
    // While the writer holds the file, a second writer is refused in both create and append mode.
    // A reader may open it but finds no map yet. Finalize releases the lock, so appending then
    // works.
    ChunkStore store(eOnFile);
    CLxFileChunker writer;
    ASSERT_EQ(store.OpenWrite(writer), 0);
    ASSERT_EQ(writer.WriteChunk("A", "a", 1), 0);
    for (bool append : {false, true}) {
        CLxFileChunker second;
        EXPECT_EQ(store.OpenWrite(second, "Ver2.1", append), -9);
    }
    CLxFileChunker reader;
    EXPECT_EQ(store.OpenRead(reader), -13) << "a reader may look while it is written";
    ASSERT_EQ(writer.Finalize(), 0);
    CLxFileChunker next;
    EXPECT_EQ(store.OpenWrite(next, "Ver2.1", true), 0) << "finalized: the lock is gone";
}

TEST(ChunkerFile, AppendingToSomethingElseIsRefusedAndLeavesIt)
{
    ChunkStore store(eOnFile);
    // 5000 bytes that are not a chunk file: the append is refused and leaves them untouched.
    WriteFileBytes(store.Path(), std::string(5000, 'x'));
    CLxFileChunker writer;
    EXPECT_EQ(store.OpenWrite(writer, "Ver2.1", true), -9);
    EXPECT_EQ(ReadFileBytes(store.Path()), std::string(5000, 'x'));
}

TEST(ChunkerFile, AReaderMadeFromAWriterSharesItsFileWithoutClosingIt)
{
    ChunkStore store(eOnFile);
    CLxFileChunker writer;
    ASSERT_EQ(store.OpenWrite(writer), 0);
    ASSERT_EQ(writer.WriteChunk("A", "a", 1), 0);
    {
        // Copying a writer gives a reader on the same open file. It refuses writes, and its
        // Finalize returns 0 without ending the writer, which keeps writing afterwards.
        CLxFileChunker reader(writer);
        CLxByteArray data;
        ASSERT_EQ(reader.GetChunk("A", data), 0);
        EXPECT_EQ(Bytes(data), "a");
        EXPECT_EQ(reader.WriteChunk("R", "r", 1), -9);
        EXPECT_EQ(reader.Finalize(), 0);
    }
    ASSERT_EQ(writer.WriteChunk("B", "b", 1), 0);
    CLxFileChunker copied;
    // CopyMapFrom takes the writer's map; a null source is refused, and copying from itself
    // returns 0.
    EXPECT_EQ(copied.CopyMapFrom(&writer), 0);
    EXPECT_EQ(copied.CopyMapFrom(nullptr), -4);
    EXPECT_EQ(copied.CopyMapFrom(&copied), 0);
    EXPECT_EQ(copied.GetChunkCount(), 2u);
    ASSERT_EQ(writer.Finalize(), 0);
    // A second Finalize does nothing and still returns 0.
    EXPECT_EQ(writer.Finalize(), 0) << "once only";
    CLxFileChunker reader;
    ASSERT_EQ(store.OpenRead(reader), 0);
    EXPECT_EQ(AllChunks(reader), (std::map<std::string, std::string>{{"A!", "a"}, {"B!", "b"}}));
}

TEST(ChunkerFile, EnsureFileSizeKeepsThePositionAndFinalizeCutsTheTail)
{
    ChunkStore store(eOnFile);
    CLxFileChunker writer;
    ASSERT_EQ(store.OpenWrite(writer), 0);
    // EnsureFileSize only grows the file; a smaller request leaves it as it is. Finalize then cuts
    // the preallocated tail so that the file ends after the map.
    ASSERT_EQ(writer.EnsureFileSize(40960000), 0);
    EXPECT_EQ(FileSize(store.Path()), 40960000u);
    ASSERT_EQ(writer.EnsureFileSize(4096), 0) << "a longer file stays";
    EXPECT_EQ(FileSize(store.Path()), 40960000u);
    ASSERT_EQ(writer.WriteChunk("A", "a", 1), 0);
    ASSERT_EQ(writer.Finalize(), 0);
    EXPECT_EQ(FileSize(store.Path()), 12288u);
    EXPECT_EQ(GetLE32(ReadFileBytes(store.Path()), 4096), 0x0ABECEDA);
}

// A write that fails (the file size limit here) gives -9; the map and the
// chunks written before stay, and the next chunk goes where the failed one
// was meant to go.
TEST(ChunkerFile, AFailedWriteLeavesMapAndEarlierChunks)
{
    ChunkStore store(eOnFile);
    // Runs in a child process so that the file size limit does not apply to the test process. The
    // child's exit code is its count of failed checks.
    const lxtest::SChildEnd child = lxtest::RunInChild([&] {
        lxtest::FileSizeLimit limit;
        CLxFileChunker writer;
        int failures = store.OpenWrite(writer) != 0;
        failures += writer.WriteChunk("A", "a", 1) != 0;
        failures += !limit.Set(16384);
        const std::string big = Pattern(9000, 1);
        // The file holds 8192 bytes; "Big!" needs 16 + 4 + 9000 = 9020, three blocks, ending at
        // 20480, past the 16384 limit. "B" then goes at 8192, and the map fills 12288 to 16384,
        // exactly at the limit.
        failures += writer.WriteChunk("Big", big.data(), uint32_t(big.size())) != -9;
        failures += writer.GetChunkCount() != 1;
        failures += writer.WriteChunk("B", "b", 1) != 0;
        CLxByteArray data;
        failures += writer.GetChunk("A", data) != 0 || Bytes(data) != "a";
        failures += writer.GetChunk("Big", data) != -13;
        failures += writer.Finalize() != 0;
        return failures;
    });
    // An exit code of -1 fails the test with the child's description.
    ASSERT_NE(child.ExitCode(), -1) << child.Describe();
    EXPECT_EQ(child.ExitCode(), 0);
    CLxFileChunker reader;
    ASSERT_EQ(store.OpenRead(reader), 0);
    EXPECT_EQ(AllChunks(reader), (std::map<std::string, std::string>{{"A!", "a"}, {"B!", "b"}}));
}

TEST(ChunkerFile, OpeningWithoutAFileGivesStatusCodes)
{
    ScopedTempDir dir;
    CLxFileChunker chunker;
    CLxStringA version;
    // A missing file gives -9, a null path or a null block -4, and an empty block -9, because it
    // has no signature.
    EXPECT_EQ(chunker.Open(dir.u16("missing.qx2").c_str(), true, false, version), -9);
    EXPECT_EQ(chunker.Open(nullptr, true, false, version), -4);
    EXPECT_EQ(chunker.OpenMemory(nullptr, true, false, version), -4);
    CLxByteArray empty;
    EXPECT_EQ(chunker.OpenMemory(&empty, true, false, version), -9);
    // On a chunker that never opened, writing, growing and rebuilding the map give -9.
    EXPECT_EQ(chunker.WriteChunk("A", "a", 1), -9);
    EXPECT_EQ(chunker.EnsureFileSize(10), -9);
    EXPECT_EQ(chunker.CreateMissingChunkMap(nullptr, nullptr), -9);
}

} // namespace
