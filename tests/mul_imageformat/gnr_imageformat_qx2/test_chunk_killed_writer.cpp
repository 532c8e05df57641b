// A real crash: a child process writes chunks and is killed with SIGKILL at
// a random moment; every chunk whose WriteChunk had returned must survive.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "chunk_store.h"

using namespace chunktest;

namespace
{

uint32_t ChunkSize(uint32_t seed, uint32_t index)
{
    std::mt19937 rng(seed * 7919u + index);
    return rng() % 30000;
}

std::string ChunkName(uint32_t index)
{
    return "Chunk|" + std::to_string(index);
}

// Writes chunk after chunk, reporting each index on the pipe once written.
[[noreturn]] void WriteUntilKilled(ChunkStore& store, uint32_t seed, int report)
{
    CLxFileChunker writer;
    if (store.OpenWrite(writer) != 0 || writer.EnsureFileSize(40960000) != 0)
        _exit(3);
    for (uint32_t i = 0; i < 100000; ++i) {
        const std::string data = Pattern(ChunkSize(seed, i), seed * 100000 + i);
        if (writer.WriteChunk(ChunkName(i).c_str(), data.data(), uint32_t(data.size())) != 0)
            _exit(4);
        if (write(report, &i, sizeof i) != sizeof i)
            _exit(5);
    }
    _exit(6);
}

class KilledWriter : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(KilledWriter, EveryReportedChunkSurvivesAndAppendingKeepsThem)
{
    const uint32_t seed = GetParam();
    ChunkStore store(eOnFile);
    // Wait for the first chunk, then kill at a random moment.
    std::mt19937 rng(seed);
    lxtest::ChildProcess writer(
        [&](lxtest::ChildSide side) { WriteUntilKilled(store, seed, side.fd); });
    const lxtest::SChildEnd run =
        writer.KillAfterReport(1, std::chrono::microseconds(rng() % 40000));
    ASSERT_TRUE(run.fault.empty()) << run.fault;
    ASSERT_NE(0, run.Signal()) << "the writer stopped on its own: " << run.Describe();
    const std::vector<uint32_t> reported = run.Records<uint32_t>();
    ASSERT_FALSE(reported.empty());

    auto expectReported = [&](CLxFileChunker& reader) {
        for (uint32_t i : reported) {
            CLxByteArray data;
            ASSERT_EQ(reader.GetChunk(ChunkName(i).c_str(), data), 0) << i;
            ASSERT_EQ(Bytes(data), Pattern(ChunkSize(seed, i), seed * 100000 + i)) << i;
        }
    };
    {
        CLxFileChunker reader;
        ASSERT_EQ(store.OpenRead(reader), -13);
        ASSERT_EQ(reader.CreateMissingChunkMap(nullptr, nullptr), 0);
        expectReported(reader);
        EXPECT_LE(reader.GetChunkCount(), reported.size() + 1);
    }
    {
        CLxFileChunker appender;
        ASSERT_EQ(store.OpenWrite(appender, "Ver2.1", true), 0);
        ASSERT_EQ(appender.WriteChunk("After", "after", 5), 0);
        ASSERT_EQ(appender.Finalize(), 0);
    }
    CLxFileChunker reader;
    ASSERT_EQ(store.OpenRead(reader), 0);
    expectReported(reader);
    CLxByteArray after;
    ASSERT_EQ(reader.GetChunk("After", after), 0);
    EXPECT_EQ(Bytes(after), "after");
    ExpectIndependentCheckPasses(store.Path());
}

INSTANTIATE_TEST_SUITE_P(Seeds, KilledWriter, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

// A writer killed after a map was read for appending but before its own
// map: the file stays what its last map names (a power loss could have
// left any of the chunks after it in part), and the next append goes on
// from there.
TEST(KilledWriter, AppendingAfterAnUnfinishedAppendKeepsTheFinishedSessions)
{
    ChunkStore store(eOnFile);
    {
        CLxFileChunker writer;
        ASSERT_EQ(store.OpenWrite(writer), 0);
        ASSERT_EQ(writer.WriteChunk("First", "1", 1), 0);
        ASSERT_EQ(writer.Finalize(), 0);
    }
    {
        // Dropped without Finalize: chunks after the old map, no new map.
        CLxFileChunker writer;
        ASSERT_EQ(store.OpenWrite(writer, "Ver2.1", true), 0);
        ASSERT_EQ(writer.EnsureFileSize(1 << 20), 0);
        ASSERT_EQ(writer.WriteChunk("Second", "2", 1), 0);
        ASSERT_EQ(writer.WriteChunk("First", "1b", 2), 0);
    }
    {
        CLxFileChunker writer;
        ASSERT_EQ(store.OpenWrite(writer, "Ver2.1", true), 0);
        ASSERT_EQ(writer.WriteChunk("Third", "3", 1), 0);
        ASSERT_EQ(writer.Finalize(), 0);
    }
    CLxFileChunker reader;
    ASSERT_EQ(store.OpenRead(reader), 0);
    EXPECT_EQ(AllChunks(reader),
              (std::map<std::string, std::string>{{"First!", "1"}, {"Third!", "3"}}));
    ExpectIndependentCheckPasses(store.Path());
}

} // namespace

namespace
{

// A power loss after an append wrote its map of two blocks lost the second
// block (zeros): that map is not complete, and the file reads as the map
// before it names it.
TEST(KilledWriter, AMapThatLostItsLastBlockIsNotTheDocument)
{
    ChunkStore store(eOnFile);
    {
        CLxFileChunker writer;
        ASSERT_EQ(store.OpenWrite(writer), 0);
        ASSERT_EQ(writer.WriteChunk("First", "1", 1), 0);
        ASSERT_EQ(writer.Finalize(), 0);
    }
    {
        // Forty long names: the new map's entries need more than a block.
        CLxFileChunker writer;
        ASSERT_EQ(store.OpenWrite(writer, "Ver2.1", true), 0);
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(
                writer.WriteChunk((std::string(100, 'n') + std::to_string(i)).c_str(), "x", 1), 0);
        ASSERT_EQ(writer.Finalize(), 0);
    }
    {
        FILE* f = fopen(store.Path().c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseek(f, -4096, SEEK_END), 0);
        const std::vector<char> zeros(4096, 0);
        ASSERT_EQ(fwrite(zeros.data(), 1, zeros.size(), f), zeros.size());
        fclose(f);
    }
    CLxFileChunker reader;
    ASSERT_EQ(store.OpenRead(reader), -13);
    ASSERT_EQ(reader.CreateMissingChunkMap(nullptr, nullptr), 0);
    EXPECT_EQ(AllChunks(reader), (std::map<std::string, std::string>{{"First!", "1"}}));
    CLxFileChunker again;
    ASSERT_EQ(store.OpenRead(again), 0);
    EXPECT_EQ(AllChunks(again), (std::map<std::string, std::string>{{"First!", "1"}}));
    ExpectIndependentCheckPasses(store.Path());
}

} // namespace
