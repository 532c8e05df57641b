// The rescan's callback: told of every chunk during the walk, then asked for
// the "##ADD_NEW_CHUNKS##%i" series, whose chunks are written in place or,
// when the file may not change, held in memory and served as if written.
#include <gtest/gtest.h>

#include <vector>

#include "chunk_store.h"

using namespace chunktest;

namespace
{

// Names passed to the callback: those it sees during the walk, each with a header, and those the
// rescan asks it for afterwards.
struct SRescanLog {
    std::vector<std::string> walked;
    std::vector<std::string> asked;
};

int Callback(const uint8_t* header, CLxStringA& name, CLxByteArray& data, void* context)
{
    auto* log = static_cast<SRescanLog*>(context);
    if (header) {
        EXPECT_EQ(GetLE32(std::string(reinterpret_cast<const char*>(header), 16), 0), 0x0ABECEDA);
        log->walked.push_back(std::string(name));
        return -5; // ignored during the walk
    }
    log->asked.push_back(std::string(name));
    EXPECT_EQ(data.GetSize(), 0u);
    // First request: add "Added0" holding "zero", stored as "Added0!". Second: return 1, so
    // nothing is added. Third: reuse "A!" with empty data, so A reads back empty. Fourth: -8 ends
    // the series, which is why four names are asked for.
    switch (log->asked.size()) {
    case 1:
        name = "Added0";
        data.SetData("zero", 4, eLxByteArrayOpFromStart, eLxByteArrayAllocExact);
        return 0;
    case 2:
        name = "Skipped";
        return 1;
    case 3:
        name = "A!"; // replaces the walked chunk
        return 0;
    default:
        return -8;
    }
}

// A file left writable, a file made read-only with chmod 0444, or a store kept in memory.
enum EPlace { eWritableFile, eReadOnlyFile, eMemory };

class RescanCallback : public ::testing::TestWithParam<EPlace>
{
};

TEST_P(RescanCallback, WalksEveryChunkThenAddsTheSeries)
{
    const EPlace place = GetParam();
    ChunkStore store(place == eMemory ? eInMemory : eOnFile);
    {
        // The writer is dropped without Finalize, so the file has no map and OpenRead returns -13.
        CLxFileChunker writer;
        ASSERT_EQ(store.OpenWrite(writer), 0);
        ASSERT_EQ(writer.WriteChunk("A", "a", 1), 0);
        ASSERT_EQ(writer.WriteChunk("B", "bb", 2), 0);
    }
    if (place == eReadOnlyFile) {
        ASSERT_EQ(chmod(store.Path().c_str(), 0444), 0);
    }
    // Snapshot of the bytes, used to show that a place which may not change is left exactly as it
    // was.
    const std::string before = store.Contents();

    SRescanLog log;
    CLxFileChunker reader;
    ASSERT_EQ(store.OpenRead(reader), -13);
    ASSERT_EQ(reader.CreateMissingChunkMap(Callback, &log), 0);
    // The walk reports the signature chunk first, then A and B in file order, each name ending in
    // "!".
    EXPECT_EQ(log.walked,
              (std::vector<std::string>{"QX2 FILE SIGNATURE CHUNK NAME01!", "A!", "B!"}));
    EXPECT_EQ(log.asked, (std::vector<std::string>{"##ADD_NEW_CHUNKS##0", "##ADD_NEW_CHUNKS##1",
                                                   "##ADD_NEW_CHUNKS##2", "##ADD_NEW_CHUNKS##3"}));
    const std::map<std::string, std::string> expected{
        {"A!", ""}, {"Added0!", "zero"}, {"B!", "bb"}};
    EXPECT_EQ(AllChunks(reader), expected);

    CLxFileChunker again;
    // Only the writable file gets a map written, so only it opens cleanly again; the other two
    // still return -13 and keep every byte.
    if (place == eWritableFile) {
        ASSERT_EQ(store.OpenRead(again), 0);
        EXPECT_EQ(AllChunks(again), expected);
        ExpectIndependentCheckPasses(store.Path());
    } else {
        EXPECT_EQ(store.Contents(), before) << "not one byte changes";
        EXPECT_EQ(store.OpenRead(again), -13);
    }
}

// Indexes the names by enum value, so the array must follow the order of EPlace.
std::string PlaceName(const ::testing::TestParamInfo<EPlace>& info)
{
    static const char* names[] = {"WritableFile", "ReadOnlyFile", "Memory"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Places, RescanCallback,
                         ::testing::Values(eWritableFile, eReadOnlyFile, eMemory), PlaceName);

int AddBadName(const uint8_t* header, CLxStringA& name, CLxByteArray&, void* context)
{
    if (header)
        return 0;
    int& calls = *static_cast<int*>(context);
    // The post-increment sees 0 on the first request only; every later request ends the series
    // with -8.
    if (calls++)
        return -8;
    name = "bad!name";
    return 0;
}

TEST(RescanCallback, ABadNameFromTheCallbackIsRefused)
{
    for (ETarget target : {eOnFile, eInMemory}) {
        ChunkStore store(target);
        {
            CLxFileChunker writer;
            ASSERT_EQ(store.OpenWrite(writer), 0);
            ASSERT_EQ(writer.WriteChunk("A", "a", 1), 0);
        }
        CLxFileChunker reader;
        ASSERT_EQ(store.OpenRead(reader), -13);
        int calls = 0;
        // A name from the callback with "!" inside it makes the rescan fail with -4.
        EXPECT_EQ(reader.CreateMissingChunkMap(AddBadName, &calls), -4) << TargetName(target);
        CLxByteArray data;
        EXPECT_EQ(reader.GetChunk("A", data), 0) << "the walked chunks stay readable";
    }
}

} // namespace

namespace
{

// 256 KiB of magic numbers with nothing valid behind them: each is a
// damaged header, and the walk passes them in one sweep, not one read each,
// to find the chunk behind them.
TEST(RescanWalk, ARunOfDamagedHeadersIsPassedInOneSweep)
{
    std::string file;
    {
        CLxByteArray block;
        CLxFileChunker writer;
        CLxStringA version("Ver2.1");
        ASSERT_EQ(writer.OpenMemory(&block, false, false, version), 0);
        ASSERT_EQ(writer.WriteChunk("A", "a", 1), 0);
        file = Bytes(block);
    }
    std::string magics;
    // 65536 copies of the 4-byte magic make 262144 bytes, that is 256 KiB.
    for (int i = 0; i < (1 << 16); ++i)
        magics += "\xda\xce\xbe\x0a";
    CLxByteArray tailBlock;
    {
        CLxFileChunker writer;
        CLxStringA version("Ver2.1");
        ASSERT_EQ(writer.OpenMemory(&tailBlock, false, false, version), 0);
        ASSERT_EQ(writer.WriteChunk("B", "b", 1), 0);
    }
    // Only the second file's bytes past 4096 are appended, so B follows directly behind the
    // magics.
    file += magics + Bytes(tailBlock).substr(4096);
    for (ETarget target : {eOnFile, eInMemory}) {
        ChunkStore store(target);
        store.SetContents(file);
        CLxFileChunker reader;
        ASSERT_EQ(store.OpenRead(reader), -13);
        ASSERT_EQ(reader.CreateMissingChunkMap(nullptr, nullptr), 0);
        EXPECT_EQ(AllChunks(reader), (std::map<std::string, std::string>{{"A!", "a"}, {"B!", "b"}}))
            << TargetName(target);
    }
}

// A chunk behind junk is found wherever the scan's growing reads (16 KiB,
// then twice as much each time, each keeping the last three bytes) end:
// its magic inside a read, cut by a read's end, or just past it.
TEST(RescanWalk, AChunkBehindJunkIsFoundWhereverTheReadsEnd)
{
    std::string head, tail;
    {
        CLxByteArray block, tailBlock;
        CLxFileChunker writer, tailWriter;
        CLxStringA version("Ver2.1");
        ASSERT_EQ(writer.OpenMemory(&block, false, false, version), 0);
        ASSERT_EQ(writer.WriteChunk("A", "a", 1), 0);
        ASSERT_EQ(tailWriter.OpenMemory(&tailBlock, false, false, version), 0);
        ASSERT_EQ(tailWriter.WriteChunk("B", "b", 1), 0);
        head = Bytes(block);
        tail = Bytes(tailBlock).substr(4096);
    }
    // Each read after the first starts 3 bytes before the previous one ended. Counted from where
    // the first read starts, the second read ends at 16384 - 3 + 32768 = 49149. Junk of 49147 or
    // 49149 bytes of 0x55, a byte that can never form the magic, puts B's magic across or just
    // past that end.
    constexpr size_t kFirst = 16 << 10, kSecond = 32 << 10, kKept = 3;
    for (size_t junk :
         {size_t(1), size_t(4093), kFirst - 4, kFirst - 3, kFirst - 2, kFirst - 1, kFirst,
          kFirst - kKept + kSecond - 2, kFirst - kKept + kSecond, size_t(1000003)}) {
        for (ETarget target : {eOnFile, eInMemory}) {
            ChunkStore store(target);
            store.SetContents(head + std::string(junk, '\x55') + tail);
            CLxFileChunker reader;
            ASSERT_EQ(store.OpenRead(reader), -13);
            ASSERT_EQ(reader.CreateMissingChunkMap(nullptr, nullptr), 0);
            EXPECT_EQ(AllChunks(reader),
                      (std::map<std::string, std::string>{{"A!", "a"}, {"B!", "b"}}))
                << junk << " bytes of junk, " << TargetName(target);
        }
    }
}

} // namespace
