// Every block the library allocates is a block of the C heap that the
// address sanitizer watches: a write one byte past the end of a block an
// operation made is reported, for each kind of block that operations make
// (outputs, working pictures, tables and thread-kept blocks).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "gnr_picture/LxPicMeasAPI.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEPicBufAPI.h"
#include "gnr_picture/measure/measure_fixture.h"
#include "gnr_picture/picmemAPI/LxStretchKernels.h"
#include "test_support.h"
#include "w32_system/memory/LxAlloc.h"
#include "w32_system/memory/LxAllocWatch.h"

namespace
{

// A picture of noise with isolated pixels and clumps.
void noise(BinPicture& pic, unsigned seed)
{
    std::mt19937 rng(seed);
    pic.randomise(rng, 0.3);
}

// --- Blocks the sanitizer sees ---------------------------------------------------------

std::atomic<size_t> g_overrunSize{0};

// The watch: one byte written past the end of every block of the size
// asked for.
void overrun(void* block, size_t size)
{
    if (size == g_overrunSize.load())
        static_cast<volatile unsigned char*>(block)[size] = 1;
}

// Runs op with the watch set for blocks of `size` bytes, on a fresh thread,
// which keeps no blocks yet.
void OverrunBlocksOf(size_t size, const std::function<void()>& op)
{
    g_overrunSize = size;
    lxmem::WatchBlocks(&overrun);
    std::thread(op).join();
    lxmem::WatchBlocks(nullptr);
}

// One byte past the end of an output block.
void WritePast(const void* block)
{
    ASSERT_TRUE(CLxAlloc::Valid(block));
    const_cast<volatile unsigned char*>(
        static_cast<const unsigned char*>(block))[CLxAlloc::Size(block)] = 1;
}

constexpr uint32_t kWidth = 1000, kHeight = 777;

TEST(HeapBlocksSeen, AWriteOnePastABlockIsReported)
{
    if (!LXTEST_ADDRESS_SANITIZER)
        GTEST_SKIP() << "a build without the address sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* block;
        std::function<void()> run;
    } cases[] = {
        {"a run-length object area",
         [] {
             BinPicture bin(kWidth, kHeight);
             noise(bin, 1);
             RLEPicture rec;
             ASSERT_EQ(CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(rec.get(), bin.get()), 0);
             WritePast(rec->pObjects);
         }},
        {"a run-length record's runs",
         [] {
             BinPicture bin(kWidth, kHeight);
             noise(bin, 2);
             RLEPicture rec(false);
             ASSERT_EQ(CLxRLEPicBufAPI::ConvertBinPicBufToNonPaintedRLE(rec.get(), bin.get()), 0);
             WritePast(rec->pRuns);
         }},
        {"an object table",
         [] {
             MeasureField f({"#.....", "#..##.", "...##.", ".#...."});
             SLxObjectData d;
             ASSERT_EQ(CLxPicMeasAPI::MeasureAllObjects(f.intensity.get(), f.bits.get(), false,
                                                        nullptr, false, nullptr, 1.0, 0, 0, 0,
                                                        nullptr, 0, 0, 0, 0x1, &d, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr),
                       1);
             WritePast(d.pFeatures);
         }},
        {"a one-bit working picture",
         [] {
             BinPicture bin(kWidth, kHeight);
             noise(bin, 3);
             RLEPicture src, dst;
             ASSERT_EQ(CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(src.get(), bin.get()), 0);
             // The picture the pass-through lays the record out in.
             OverrunBlocksOf(size_t(CLxBinPicBufAPI::CalcWidthBytes(kWidth, 4)) * kHeight,
                             [&] { CLxRLEPicBufAPI::Smooth(dst.get(), src.get()); });
         }},
        {"a stretch table",
         [] {
             std::vector<uint8_t> src(64 * 64, 7), dst(size_t(kWidth) * 3);
             // The nearest rule's column table: one word a column.
             OverrunBlocksOf(sizeof(size_t) * kWidth, [&] {
                 stretch_1x8(dst.data(), 1, kWidth, kWidth, 3, src.data(), 64, 64, 0, 0, 64, 64);
             });
         }},
        {"a block the thread keeps",
         [] {
             BinPicture bin(kWidth, kHeight);
             noise(bin, 4);
             RLEPicture rec;
             // The labeller's first run of each row, one word a row and one.
             OverrunBlocksOf(sizeof(uint32_t) * (kHeight + 1), [&] {
                 CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(rec.get(), bin.get());
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        EXPECT_DEATH(c.run(), "heap-buffer-overflow");
    }
}

// Without the watch's write the same calls run clean: the reports above
// are the planted byte's.
TEST(HeapBlocksSeen, TheWatchAloneChangesNothing)
{
    g_overrunSize = 0;
    lxmem::WatchBlocks(&overrun);
    BinPicture bin(kWidth, kHeight);
    noise(bin, 5);
    RLEPicture src, dst;
    EXPECT_EQ(CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(src.get(), bin.get()), 0);
    EXPECT_EQ(CLxRLEPicBufAPI::Smooth(dst.get(), src.get()), 0);
    lxmem::WatchBlocks(nullptr);
    EXPECT_GT(dst->uiObjectCount, 0u);
}

} // namespace
