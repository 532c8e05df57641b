// Every block the library allocates is one the address sanitizer watches,
// of the C heap or a mapping of the library's own closed past the block: a
// write one byte past the end of a block an operation made is reported,
// for each kind of block that operations make (outputs, working pictures,
// tables and thread-kept blocks), also when a call finds the blocks a
// larger call on its thread kept.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "gnr_picture/FloatPicBufAPI/LxFloatPicMemAPI.h"
#include "gnr_picture/LxPicMeasAPI.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/PicBufAPI/picbuf_test_support.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEPicBufAPI.h"
#include "gnr_picture/measure/measure_fixture.h"
#include "gnr_picture/picmemAPI/LxKernelClones.h"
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
        // A block of the heap: past its end the C library's own red zone,
        // or the slack the heap keeps closed after a block of 4 KiB or more
        // that it puts on a 64-byte line.
        const char* report = "heap-buffer-overflow|use-after-poison";
    } cases[] = {
        {"a run-length object area",
         [] {
             BinPicture bin(kWidth, kHeight);
             noise(bin, 1);
             RLEPicture rec;
             ASSERT_EQ(CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(rec.get(), bin.get()), 0);
             WritePast(rec->pObjects);
         },
         // A mapping of the library's own (LxMappings.h).
         "use-after-poison"},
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
        EXPECT_DEATH(c.run(), c.report);
    }
}

struct Size {
    uint32_t width, height;
};

// One kind of block: the bytes of the block a call on a picture of a size
// makes (null: the call writes past its own output when told to), and the
// call.
struct WarmCase {
    const char* block;
    size_t (*watched)(Size);
    std::function<void(Size, bool writePast)> run;
};

// A call on a large picture, then one on a smaller picture on the same
// thread, with the watch set for the smaller call's block: the blocks the
// first call kept serve the second.
void RunWarm(const WarmCase& c)
{
    constexpr Size kLarge{kWidth, kHeight}, kSmall{500, 300};
    std::thread([&] {
        c.run(kLarge, false);
        if (c.watched) {
            g_overrunSize = c.watched(kSmall);
            lxmem::WatchBlocks(&overrun);
        }
        c.run(kSmall, true);
        lxmem::WatchBlocks(nullptr);
    }).join();
}

// A drawing of scattered objects of about a twentieth of the size.
Rows Scattered(Size s)
{
    Rows rows(s.height / 20, std::string(s.width / 20, '.'));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if ((x * 7 + y * 3) % 5 == 0)
                rows[y][x] = '#';
    return rows;
}

TEST(HeapBlocksSeen, AWriteOnePastABlockOfAWarmCallIsReported)
{
    if (!LXTEST_ADDRESS_SANITIZER)
        GTEST_SKIP() << "a build without the address sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<WarmCase> cases = {
        {"a run-length object area", nullptr,
         [](Size s, bool writePast) {
             BinPicture bin(s.width, s.height);
             noise(bin, 1);
             RLEPicture rec;
             ASSERT_EQ(CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(rec.get(), bin.get()), 0);
             if (writePast)
                 WritePast(rec->pObjects);
         }},
        {"a run-length record's runs", nullptr,
         [](Size s, bool writePast) {
             BinPicture bin(s.width, s.height);
             noise(bin, 2);
             RLEPicture rec(false);
             ASSERT_EQ(CLxRLEPicBufAPI::ConvertBinPicBufToNonPaintedRLE(rec.get(), bin.get()), 0);
             if (writePast)
                 WritePast(rec->pRuns);
         }},
        {"an object table", nullptr,
         [](Size s, bool writePast) {
             MeasureField f(Scattered(s));
             SLxObjectData d;
             ASSERT_GT(CLxPicMeasAPI::MeasureAllObjects(f.intensity.get(), f.bits.get(), false,
                                                        nullptr, false, nullptr, 1.0, 0, 0, 0,
                                                        nullptr, 0, 0, 0, 0x1, &d, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr),
                       0);
             if (writePast)
                 WritePast(d.pFeatures);
         }},
        {"a one-bit working picture",
         [](Size s) { return size_t(CLxBinPicBufAPI::CalcWidthBytes(s.width, 4)) * s.height; },
         [](Size s, bool) {
             BinPicture bin(s.width, s.height);
             noise(bin, 3);
             RLEPicture src, dst;
             ASSERT_EQ(CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(src.get(), bin.get()), 0);
             CLxRLEPicBufAPI::Smooth(dst.get(), src.get());
         }},
        {"a stretch table", [](Size s) { return sizeof(size_t) * s.width; },
         [](Size s, bool) {
             std::vector<uint8_t> src(64 * 64, 7), dst(size_t(s.width) * 3);
             stretch_1x8(dst.data(), 1, s.width, s.width, 3, src.data(), 64, 64, 0, 0, 64, 64);
         }},
        {"the labeller's first run of each row, kept by the thread",
         [](Size s) { return sizeof(uint32_t) * (s.height + 1); },
         [](Size s, bool) {
             BinPicture bin(s.width, s.height);
             noise(bin, 4);
             RLEPicture rec;
             CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(rec.get(), bin.get());
         }},
        {"the median's rows, kept by the thread", [](Size s) { return size_t(3) * (s.width + 2); },
         [](Size s, bool) {
             picbuftest::TestPic src(s.width, s.height, 8, 1), dst(s.width, s.height, 8, 1);
             CLxPicBufAPI::Median(dst.p(), src.p());
         }},
        {"hole filling's copy of the lines, kept by the thread",
         [](Size s) { return size_t((s.width + 63) / 64) * 8 * s.height; },
         [](Size s, bool) {
             // Padded lines: the picture is not of the copy's size.
             BinPicture bin(s.width, s.height, (s.width + 63) / 64 * 8 + 4);
             noise(bin, 5);
             // In place: the flood works in a copy.
             CLxBinPicBufAPI::FillHoles(bin.get(), bin.get());
         }},
    };
#if LX_HAVE_AVX2_PATHS
    // Without AVX2 the transform works in place.
    if (lxpic::cpuHasAvx2())
        cases.push_back({"the 64-point transform's aligned work area",
                         [](Size) { return sizeof(float) * 4 * 64 * 64; },
                         [](Size, bool) {
                             std::vector<float> re(64 * 64, 1.0f), im(64 * 64, 0.5f);
                             CLxFloatPicMemAPI::FFT_2D_ConstSize(re.data(), im.data(), false);
                         }});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        // A kept block's unused bytes are poisoned: a write there is a use
        // of poisoned memory, not past a heap block.
        EXPECT_DEATH(RunWarm(c), "heap-buffer-overflow|use-after-poison");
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
