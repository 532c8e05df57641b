/*
 * Tests CLxFileMemoWrapper, which offers one read, write, seek and truncate interface over a
 * CLxByteArray block or a file, with 0 for success, -4 for refused arguments and -9 for failed
 * operations. The memory tests check seek origins (0 start, 1 current, 2 end), reads and writes at
 * the block's bounds, and growth of the block. The file tests check that copies share an open file
 * and its position, that a writer's lock refuses other writers without emptying the file, and that
 * a copy keeps reading while the writer flushes on another thread.
 */
#include <gtest/gtest.h>

#include <sys/file.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "chunk_test_support.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileMemoWrapper.h"
#include "w32_system/debugging/LxDiag.h"

using namespace chunktest;

namespace
{

// Keeps the previous failif options and restores them after each test, so the refused calls here
// leave the options as they found them.
class QuietAssertions : public ::testing::Test
{
  protected:
    void SetUp() override { m_previous = LX_SetFailifOptions(LX_DIAG_DEBUGOUT); }
    void TearDown() override { LX_SetFailifOptions(unsigned(m_previous)); }
    int m_previous = 0;
};

struct SMemorySeekCase {
    uint64_t start;
    int origin;
    int64_t distance;
    int expected;
    // On failure the position must stay at start: a refused seek moves nothing.
    uint64_t position; // after the call (the start when it fails)
};

class MemorySeek : public QuietAssertions, public ::testing::WithParamInterface<SMemorySeekCase>
{
};

TEST_P(MemorySeek, TakesSignedDistancesWithinTheBlock)
{
    const SMemorySeekCase& c = GetParam();
    // A read-only 100-byte block; each case seeks to start first, then tries the seek under test.
    CLxByteArray block(std::string(100, 'm').data(), 100, 16);
    CLxFileMemoWrapper memory;
    ASSERT_EQ(memory.OpenMemory(&block, true), 0);
    ASSERT_EQ(memory.SeekFile(int64_t(c.start), 0), 0);
    EXPECT_EQ(memory.SeekFile(c.distance, c.origin), c.expected);
    uint64_t position = 0;
    ASSERT_EQ(memory.GetPosition(&position), 0);
    EXPECT_EQ(position, c.position);
}

// Positions 0 to 100 are reachable, the end included. Positive distances of 0xffffffff or more
// give -4. Distances that land before 0 or past 100, INT64_MIN included, give -9. Origin 3 gives
// -9. Example: 50 from current, minus 16, is 34.
INSTANTIATE_TEST_SUITE_P(
    Table, MemorySeek,
    ::testing::Values(SMemorySeekCase{50, 0, 0, 0, 0}, SMemorySeekCase{0, 0, 100, 0, 100},
                      SMemorySeekCase{7, 0, 101, -9, 7}, SMemorySeekCase{7, 0, -1, -9, 7},
                      SMemorySeekCase{7, 0, 0x100000000ll, -4, 7},
                      SMemorySeekCase{50, 1, -16, 0, 34}, SMemorySeekCase{50, 1, 50, 0, 100},
                      SMemorySeekCase{50, 1, -51, -9, 50}, SMemorySeekCase{50, 1, 51, -9, 50},
                      SMemorySeekCase{50, 1, 0xffffffffll, -4, 50},
                      SMemorySeekCase{50, 1, INT64_MIN, -9, 50},
                      SMemorySeekCase{50, 1, INT64_MAX, -4, 50}, SMemorySeekCase{0, 2, -40, 0, 60},
                      SMemorySeekCase{0, 2, 0, 0, 100}, SMemorySeekCase{0, 2, -100, 0, 0},
                      SMemorySeekCase{0, 2, 1, -9, 0}, SMemorySeekCase{0, 2, -101, -9, 0},
                      SMemorySeekCase{0, 2, INT64_MIN, -9, 0}, SMemorySeekCase{3, 3, 0, -9, 3}));

TEST_F(QuietAssertions, MemoryReadsStopAtTheEndOfTheBlock)
{
    CLxByteArray block("0123456789", 10, 16);
    CLxFileMemoWrapper memory;
    ASSERT_EQ(memory.OpenMemory(&block, true), 0);
    char buffer[8];
    uint32_t got = 99;
    ASSERT_EQ(memory.SeekFile(7, 0), 0);
    // Only 3 bytes remain after position 7, so an 8-byte read returns 0 with got = 3; at the end
    // it returns 0 with got = 0.
    EXPECT_EQ(memory.Read(buffer, 8, &got), 0);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(memory.Read(buffer, 8, &got), 0);
    EXPECT_EQ(got, 0u);

    // A null buffer, a zero size or a null count pointer is refused with -4.
    EXPECT_EQ(memory.Read(nullptr, 8, &got), -4);
    EXPECT_EQ(memory.Read(buffer, 0, &got), -4);
    EXPECT_EQ(memory.Read(buffer, 8, nullptr), -4);
    EXPECT_EQ(memory.Write("x", 1, nullptr), -9) << "read-only block";
    // A write of zero bytes succeeds even on the read-only block, with no count pointer.
    EXPECT_EQ(memory.Write(nullptr, 0, nullptr), 0);
}

TEST_F(QuietAssertions, MemoryWritesGrowTheBlockAndOverwriteInside)
{
    CLxByteArray block;
    CLxFileMemoWrapper memory;
    ASSERT_EQ(memory.OpenMemory(&block, false), 0);
    uint32_t written = 0;
    ASSERT_EQ(memory.Write("abcdef", 6, &written), 0);
    EXPECT_EQ(written, 6u);
    // Writing inside the block overwrites bytes; writing at its end grows it. Seeking past the end
    // is refused in memory.
    ASSERT_EQ(memory.SeekFile(-4, 1), 0);
    ASSERT_EQ(memory.Write("XY", 2, nullptr), 0);
    EXPECT_EQ(Bytes(block), "abXYef");
    EXPECT_EQ(memory.Write(nullptr, 1, nullptr), -4);
    ASSERT_EQ(memory.SeekFile(10, 0), -9) << "past the block";
    ASSERT_EQ(memory.SeekFile(0, 2), 0);
    ASSERT_EQ(memory.Write("g", 1, nullptr), 0);
    EXPECT_EQ(Bytes(block), "abXYefg");
    ASSERT_EQ(memory.SeekFile(2, 0), 0);
    // SetEndOfFile cuts the block at the current position, 2.
    ASSERT_EQ(memory.SetEndOfFile(), 0);
    EXPECT_EQ(Bytes(block), "ab");
}

TEST(FileMemoWrapper, CopiesShareTheFileAndTheLastHolderClosesIt)
{
    ScopedTempDir dir;
    const std::string path = (dir.path() / "f.bin").string();
    WriteFileBytes(path, "0123456789");
    CLxFileMemoWrapper first;
    ASSERT_EQ(first.OpenFile(U16(path.c_str()).c_str(), eLxFileMemoRead), 0);
    EXPECT_TRUE(first.IsReadOnly());
    char buffer[4];
    uint32_t got = 0;
    ASSERT_EQ(first.Read(buffer, 4, &got), 0);
    // The copy takes over the open file and the position 4, so it still reads after
    // first.CloseFile.
    CLxFileMemoWrapper second(first);
    EXPECT_EQ(first.CloseFile(), 0);
    ASSERT_EQ(second.Read(buffer, 4, &got), 0) << "the copy keeps the file and the position";
    EXPECT_EQ(std::string(buffer, got), "4567");
    ASSERT_EQ(second.Read(buffer, 4, &got), 0);
    EXPECT_EQ(std::string(buffer, got), "89") << "a short read at the end is no error";
    EXPECT_EQ(second.Write("x", 1, nullptr), -9);
    // The file is 10 bytes: seeking 10 back from the end reaches 0, and 11 back is refused.
    EXPECT_EQ(second.SeekFile(-11, 2), -9);
    EXPECT_EQ(second.SeekFile(-10, 2), 0);
}

TEST(FileMemoWrapper, AHeldFileIsNeitherLockedNorEmptiedBySecondWriter)
{
    ScopedTempDir dir;
    const std::string path = (dir.path() / "held.bin").string();
    WriteFileBytes(path, "keep me");
    const std::u16string wide = U16(path.c_str());
    CLxFileMemoWrapper writer;
    // Append mode holds a lock that refuses every writing mode of another wrapper. Create mode
    // must not empty the file before it fails, so "keep me" stays. Readers are let in.
    ASSERT_EQ(writer.OpenFile(wide.c_str(), eLxFileMemoAppend), 0);
    for (ELxFileMemoOpen mode : {eLxFileMemoCreate, eLxFileMemoAppend, eLxFileMemoReadWrite}) {
        CLxFileMemoWrapper second;
        EXPECT_EQ(second.OpenFile(wide.c_str(), mode), -9) << mode;
    }
    EXPECT_EQ(ReadFileBytes(path), "keep me");
    CLxFileMemoWrapper reader;
    EXPECT_EQ(reader.OpenFile(wide.c_str(), eLxFileMemoRead), 0);
    // A wrapper that is already open refuses a second OpenFile.
    EXPECT_EQ(writer.OpenFile(wide.c_str(), eLxFileMemoRead), -9) << "already open";

    // After Unlock a create succeeds and empties the file.
    writer.Unlock();
    CLxFileMemoWrapper next;
    EXPECT_EQ(next.OpenFile(wide.c_str(), eLxFileMemoCreate), 0);
    EXPECT_EQ(FileSize(path), 0u);
}

TEST(FileMemoWrapper, SetEndOfFileCutsAndExtendsSparse)
{
    ScopedTempDir dir;
    const std::string path = (dir.path() / "end.bin").string();
    CLxFileMemoWrapper file;
    ASSERT_EQ(file.OpenFile(U16(path.c_str()).c_str(), eLxFileMemoCreate), 0);
    ASSERT_EQ(file.Write("abcdef", 6, nullptr), 0);
    // Unlike memory, a file may be sought past its end; SetEndOfFile then extends it to 40960000
    // bytes and later cuts it to 3.
    ASSERT_EQ(file.SeekFile(40960000, 0), 0);
    ASSERT_EQ(file.SetEndOfFile(), 0);
    uint64_t size = 0;
    ASSERT_EQ(file.GetSize(&size), 0);
    EXPECT_EQ(size, 40960000u);
    ASSERT_EQ(file.SeekFile(3, 0), 0);
    ASSERT_EQ(file.SetEndOfFile(), 0);
    EXPECT_EQ(ReadFileBytes(path), "abc");
    EXPECT_EQ(file.SeekFile(-1, 0), -9);
    EXPECT_EQ(file.SeekFile(0, 7), -9);
}

TEST(FileMemoWrapper, MissingFilesAndFoldersAreRefused)
{
    ScopedTempDir dir;
    CLxFileMemoWrapper file;
    EXPECT_EQ(file.OpenFile(dir.u16("missing.bin").c_str(), eLxFileMemoRead), -9);
    // A directory and a FIFO are refused. Opening a FIFO for reading would wait for a writer, so
    // the test would hang if the FIFO were opened.
    EXPECT_EQ(file.OpenFile(dir.u16().c_str(), eLxFileMemoRead), -9);
    EXPECT_EQ(file.OpenFile(nullptr, eLxFileMemoRead), -4);
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(file.OpenFile(U16(fifo.c_str()).c_str(), eLxFileMemoRead), -9) << "no wait";
    EXPECT_FALSE(file.IsOpen());
}

// A reader made from a writer (a copy of its wrapper) reads on while the
// writer flushes on another thread: every read gets the file's bytes, never
// a closed descriptor or another file that took its number.
TEST(FileMemoWrapperThreads, ReadsOfACopyGoOnWhileTheWriterFlushes)
{
    ScopedTempDir dir;
    const std::string path = (dir.path() / "shared.bin").string();
    const std::string other = (dir.path() / "other.bin").string();
    const std::string head = "0123456789abcdef";
    WriteFileBytes(other, std::string(head.size(), 'z'));
    CLxFileMemoWrapper writer;
    ASSERT_EQ(writer.OpenFile(U16(path.c_str()).c_str(), eLxFileMemoCreate), 0);
    ASSERT_EQ(writer.Write(head.data(), uint32_t(head.size()), nullptr), 0);
    CLxFileMemoWrapper reader(writer);
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    // Each read starts at 0 and must return exactly the 16 head bytes; the writer only writes
    // after them.
    std::thread reading([&] {
        char buffer[16];
        while (!done.load()) {
            uint32_t got = 0;
            if (reader.SeekFile(0, 0) != 0 || reader.Read(buffer, sizeof buffer, &got) != 0 ||
                std::string(buffer, got) != head)
                badReads.fetch_add(1);
        }
    });
    // Files opened and closed meanwhile take the numbers that are let go.
    std::thread opening([&] {
        // Keeps reopening another file whose bytes are all 'z', so a descriptor number let go by
        // the writer would be taken at once and a read through it would see 'z'.
        while (!done.load()) {
            const int fd = open(other.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
        }
    });
    int failedFlushes = 0;
    // 300 one-byte writes at offsets 16 to 315, each followed by a flush.
    for (int i = 0; i < 300; ++i) {
        const char byte = char('A' + i % 26);
        if (writer.SeekFile(int64_t(head.size()) + i, 0) != 0 ||
            writer.Write(&byte, 1, nullptr) != 0 || writer.FlushFile() != 0)
            ++failedFlushes;
    }
    done.store(true);
    reading.join();
    opening.join();
    EXPECT_EQ(failedFlushes, 0);
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(writer.FlushAndCloseFile(), 0);
    EXPECT_EQ(ReadFileBytes(path).substr(0, head.size()), head);
}

} // namespace
