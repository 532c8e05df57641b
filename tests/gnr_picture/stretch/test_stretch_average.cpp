// Area-averaging reduction of mode 4: block starts, the thresholds that pick
// it, and the threaded result against a single-threaded reference.
#include <gtest/gtest.h>

#include <vector>

#include "gnr_picture/LxThreadBlock.h"
#include "gnr_picture/picmemAPI/LxStretchKernels.h"
#include "gnr_picture/picmemAPI/stretch/LxStretchAverage.h"
#include "stretch_test_support.h"

using namespace stretchtest;

namespace
{

// Builds one axis's block starts the way the reduction does. The step is src / dst rounded to the
// nearest whole number, samples inside a block are sub = step / 5 + 1 apart, and (step - 1) / sub
// * sub is the offset of a block's last sample. Step 5 gives sub 2 and a last offset of 4; step
// 220 gives sub 45 and a last offset of 180.
std::vector<uint32_t> blockStarts(uint32_t src, uint32_t dst)
{
    const uint32_t step = uint32_t(double(src) / dst + 0.5), sub = step / 5 + 1;
    std::vector<uint32_t> starts(dst);
    lxstretch::averageBlockStarts(src, dst, step, (step - 1) / sub * sub, starts.data());
    return starts;
}

TEST(StretchAverage, BlockStartsSpreadARemainderOfOne)
{
    // 1000 to 333: step 3 leaves one column; the single shift falls where
    // the running fraction first passes one half, in the middle of the row.
    const std::vector<uint32_t> starts = blockStarts(1000, 333);
    EXPECT_EQ(starts[0], 0u);
    for (uint32_t i = 1; i < starts.size(); ++i)
        ASSERT_EQ(starts[i] - starts[i - 1], i == 167 ? 4u : 3u) << i;
    // 331 gaps of 3 plus the one gap of 4 give 997, so the last block reads columns 997 to 999 and
    // ends on the final source column.
    EXPECT_EQ(starts.back(), 997u);
}

TEST(StretchAverage, BlockStartsSpreadAnOvershootEvenly)
{
    // 1000 to 222: step 5 would reach 1110; 110 shifts of -1 go to every
    // other block, and the last block (samples at +0, +2, +4) ends inside.
    const std::vector<uint32_t> starts = blockStarts(1000, 222);
    EXPECT_EQ(starts[0], 0u);
    for (uint32_t i = 1; i < starts.size(); ++i) {
        const uint32_t gap = starts[i] - starts[i - 1];
        // A gap of 4 is a block shifted back by one.
        ASSERT_TRUE(gap == 4 || gap == 5) << i;
        if (i > 1) {
            // Two neighbouring gaps that sum to 8 would be two shifts side by side, which the even
            // spreading must not produce.
            ASSERT_NE(gap + (starts[i - 1] - starts[i - 2]), 8u) << "two shifts in a row at " << i;
        }
    }
    // 221 gaps of 5 less the 110 shifts give 995, and the last sample at +4 is column 999.
    EXPECT_EQ(starts.back(), 995u);
}

TEST(StretchAverage, NoBlockReachesPastTheEdge)
{
    // Short rows whose overshoot the even spreading cannot give out in full.
    for (uint32_t src = 3; src < 200; ++src) {
        // Keeping dst at or below src / 3 keeps src / dst at 3 or more, so every step is at least
        // 3.
        for (uint32_t dst = 1; dst <= src / 3; ++dst) {
            const uint32_t step = uint32_t(double(src) / dst + 0.5), sub = step / 5 + 1;
            const std::vector<uint32_t> starts = blockStarts(src, dst);
            // The last block's final sample must lie inside the row, and the starts must never
            // step backwards.
            ASSERT_LE(starts.back() + (step - 1) / sub * sub, src - 1) << src << " to " << dst;
            for (uint32_t i = 1; i < dst; ++i)
                ASSERT_GE(starts[i], starts[i - 1]) << src << " to " << dst;
        }
    }
}

// The reduction computed on one thread, pixel by pixel.
template <class T> Picture averageReference(const Picture& src, uint32_t dstW, uint32_t dstH)
{
    // Uses the same step, sample spacing and block starts as the kernel on each axis, then
    // averages every block's samples.
    const uint32_t stepX = uint32_t(double(src.width()) / dstW + 0.5);
    const uint32_t stepY = uint32_t(double(src.height()) / dstH + 0.5);
    const uint32_t subX = stepX / 5 + 1, subY = stepY / 5 + 1;
    const std::vector<uint32_t> cols = blockStarts(src.width(), dstW);
    const std::vector<uint32_t> rows = blockStarts(src.height(), dstH);
    Picture dst(1, sizeof(T), dstW, dstH);
    dst.forEach([&](uint32_t i, uint32_t j, uint32_t) {
        // count is the number of samples taken: 9 for step 3 with sub 1, and 25 for steps 220 and
        // 500. The division truncates.
        uint32_t sum = 0, count = 0;
        for (uint32_t ry = 0; ry < stepY; ry += subY)
            for (uint32_t rx = 0; rx < stepX; rx += subX, ++count)
                sum += src.get(cols[i] + rx, rows[j] + ry);
        dst.put(i, j, 0, sum / count);
    });
    return dst;
}

int stretchMode4(Picture& dst, const Picture& src)
{
    // Mode 4 with one component, over a window at (0,0) as large as the whole source.
    return CLxPicMemAPI::Stretch(dst.data(), 1, dst.pitch(), dst.bits(), dst.width(), dst.height(),
                                 src.data(), src.pitch(), src.height(), 0, 0, src.width(),
                                 src.height(), Mode(4));
}

struct AverageCase {
    uint32_t srcW, srcH, dstW, dstH;
};

// The second case has a source of exactly one million pixels; the threshold test below gives 999 x
// 1001 = 999,999 pixels the mode 2 result. In the third case 1000 / 222 rounds to 5 and 1001 / 91
// to 11. In the last, 2003 / 500 rounds to 4, and 500 blocks of 4 leave 3 columns over.
const AverageCase kAveraging[] = {
    {3000, 3000, 1000, 1000}, // step 3: every pixel of 3 x 3 blocks
    {1000, 1000, 333, 333},   // exactly a million pixels
    {1000, 1001, 222, 91},    // overshoot across, steps 5 and 11
    {2001, 999, 77, 1},       // one destination row: the worker's
    {1100, 1000, 5, 2},       // steps 220 and 500: 5 x 5 samples of each block
    {2003, 1000, 500, 250},   // step 4, three shifts spread over each row
};

TEST(StretchAverage, ThreadedResultEqualsTheSingleThreadedReference)
{
    // Covers both 8- and 16-bit samples. Seeding the fill with the destination width gives each
    // case its own fixed data.
    for (uint32_t bytes : {1u, 2u}) {
        for (const AverageCase& c : kAveraging) {
            Picture src(1, bytes, c.srcW, c.srcH);
            src.fillRandom(c.dstW);
            Picture dst(1, bytes, c.dstW, c.dstH);
            ASSERT_EQ(stretchMode4(dst, src), 0);
            // The reference reads and writes samples of the same width as the picture.
            const Picture expected = bytes == 1 ? averageReference<uint8_t>(src, c.dstW, c.dstH)
                                                : averageReference<uint16_t>(src, c.dstW, c.dstH);
            EXPECT_EQ(dst.differenceFrom(expected), "")
                << c.srcW << "x" << c.srcH << " to " << c.dstW << "x" << c.dstH;
            EXPECT_EQ(dst.paddingDamage(), "");
        }
    }
}

TEST(StretchAverage, ThreeByThreeBlocksGiveTheirTruncatedMean)
{
    Picture src(1, 1, 3000, 3000);
    // The values (x + 2y) mod 7 change inside every block. Block (0,0) sums 0+1+2+2+3+4+4+5+6 =
    // 27, so its output must be 3.
    src.forEach([&](uint32_t x, uint32_t y, uint32_t) { src.put(x, y, 0, (x + 2 * y) % 7); });
    Picture dst(1, 1, 1000, 1000);
    ASSERT_EQ(stretchMode4(dst, src), 0);
    // Checks corners and the middle rows and columns of the 1000 x 1000 result.
    for (uint32_t j : {0u, 499u, 500u, 999u}) {
        for (uint32_t i : {0u, 1u, 998u, 999u}) {
            uint32_t sum = 0;
            for (uint32_t y = 3 * j; y < 3 * j + 3; ++y)
                for (uint32_t x = 3 * i; x < 3 * i + 3; ++x)
                    sum += src.get(x, y);
            EXPECT_EQ(dst.get(i, j), sum / 9) << i << "," << j;
        }
    }
}

// Pictures that miss a threshold take the B-spline resampling of mode 2.
TEST(StretchAverage, PicturesOutsideTheThresholdsTakeTheBSpline)
{
    struct Case {
        const char* what;
        uint32_t picW, picH, srcX, srcY, srcW, srcH, dstW, dstH, comps;
    };
    // Each case differs in one respect from pictures that are averaged. Mode 4 must then produce
    // exactly what mode 2 produces.
    const Case cases[] = {
        {"999,999 pixels", 999, 1001, 0, 0, 999, 1001, 333, 333, 1},
        {"a reduction by 2 across", 2000, 1000, 0, 0, 2000, 1000, 1000, 300, 1},
        {"a window from column 1", 1201, 1000, 1, 0, 1200, 1000, 300, 300, 1},
        {"a window from line 1", 1200, 1001, 0, 1, 1200, 1000, 300, 300, 1},
        {"a window shorter than the picture", 1200, 1001, 0, 0, 1200, 1000, 300, 300, 1},
        {"three components", 1200, 1000, 0, 0, 1200, 1000, 300, 300, 3},
    };
    for (const Case& c : cases) {
        Picture src(c.comps, 1, c.picW, c.picH);
        src.fillRandom(c.picW);
        Picture mode4(c.comps, 1, c.dstW, c.dstH), mode2(c.comps, 1, c.dstW, c.dstH);
        // src.at(srcX, srcY) points at the window's first pixel. The picture height and both
        // offsets are passed separately.
        for (auto [dst, mode] : {std::pair<Picture*, int>{&mode4, 4}, {&mode2, 2}})
            ASSERT_EQ(CLxPicMemAPI::Stretch(dst->data(), c.comps, dst->pitch(), 8, c.dstW, c.dstH,
                                            src.at(c.srcX, c.srcY), src.pitch(), c.picH, c.srcX,
                                            c.srcY, c.srcW, c.srcH, Mode(mode)),
                      0)
                << c.what;
        EXPECT_EQ(mode4.differenceFrom(mode2), "") << c.what;
    }
}

TEST(StretchAverage, ConstantPicturesStayConstant)
{
    Picture src(1, 2, 1500, 1000);
    // Every 16-bit sample holds 4000, and any average of equal samples is that same value.
    src.fillConstant(4000);
    Picture dst(1, 2, 101, 77);
    ASSERT_EQ(stretchMode4(dst, src), 0);
    dst.forEach([&](uint32_t x, uint32_t y, uint32_t) { ASSERT_EQ(dst.get(x, y), 4000u); });
}

TEST(StretchAverage, KernelRefusals)
{
    // dst starts as kMarker bytes, so the final check can detect any write.
    std::vector<uint8_t> src(64, 1), dst(16, kMarker);
    // The first two calls are refused with -2 and -9. The third call passes 0 where the others
    // pass 4, and it returns 0.
    EXPECT_EQ(stretch_average_1x8(dst.data(), 4, 4, 4, src.data(), 8, 8, 8, 3, 8), -2);
    EXPECT_EQ(stretch_average_1x8(dst.data(), 4, 4, 4, src.data(), 8, 1, 8, 1, 8), -9);
    EXPECT_EQ(stretch_average_1x16(dst.data(), 4, 0, 4, src.data(), 8, 8, 8, 3, 16), 0);
    // While thread allocations are refused past the given count, the call returns -3. Passing -1
    // afterwards lifts the refusal before later calls.
    lxpic::RefuseThreadBytesAfter(1);
    EXPECT_EQ(stretch_average_1x8(dst.data(), 4, 4, 4, src.data(), 8, 8, 8, 1, 8), -3);
    lxpic::RefuseThreadBytesAfter(-1);
    // None of the calls above changed a byte of dst.
    EXPECT_EQ(dst, std::vector<uint8_t>(16, kMarker));
}

} // namespace
