// Convolution (unsigned and signed with offset) and gradient workers: the
// interior and border members together against the per-pixel rule, on each
// kernel path, and the worked examples.
#include <gtest/gtest.h>

#include "filter_test_support.h"
#include "gnr_picture/PicBufAPI/LxFilterWorkers.h"
#include "gnr_picture/kernel_paths.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"

using namespace filtertest;

namespace
{

// One kernel from kConv: its label, a factory making a fresh kernel, and the divisor handed to the
// workers.
struct ConvCase {
    const char* label;
    std::unique_ptr<SLxKernel> (*make)();
    int32_t divisor;
};

// The cases cover a divisor of 0 (the set count), 1, a negative divisor, an anchor far off centre
// and a 15x15 kernel larger than some pictures.
const ConvCase kConv[] = {
    {"Square3 /0", [] { return squareKernel(3); }, 0},
    {"Laplace4",
     [] {
         return makeKernel(3, 3, 1, 1, {0, -1, 0, -1, 4, -1, 0, -1, 0});
     },
     1},
    {"Sharp /-3",
     [] {
         return makeKernel(3, 3, 1, 1, {0, -1, 0, -1, 5, -1, 0, -1, 0});
     },
     -3},
    {"3x5 at (0,3) /7",
     [] {
         // Anchored at row 0, column 3, the window reaches two rows below, three columns left and
         // one right.
         return makeKernel(3, 5, 0, 3, {2, 0, -3, 1, 0, 0, 4, 0, 0, -1, 1, 0, 0, 5, 1});
     },
     7},
    {"Square15 /0", [] { return squareKernel(15); }, 0},
};

// The rule: the weighted sum, the divisor (0: the count), rounding half the
// divisor, truncated toward zero.
int64_t divided(int64_t s, int32_t divisor, uint32_t count)
{
    // A divisor of 0 stands for the count of set elements, or 1 when none is set.
    const int64_t d = divisor != 0 ? int64_t(divisor) : (count ? int64_t(count) : 1);
    // Division truncates toward zero: s 10 with d 3 gives (10 + 1) / 3 = 3, and s -5 with d -3
    // gives (-5 - 1) / -3 = 2.
    return d == 1 ? s : (s + d / 2) / d;
}

uint32_t setCount(const SLxKernel& k)
{
    uint32_t n = 0;
    // Counts mask elements, not nonzero weights; they agree for makeKernel's kernels unless a mask
    // is set by hand.
    for (uint32_t i = 0; i < k.uiNRows * k.uiNCols; ++i)
        n += k.ubMask[i] != 0;
    return n;
}

int64_t weighted(const TestPic& p, const SLxKernel& k, uint32_t x, uint32_t y, uint32_t c)
{
    return fold(p, k, x, y, c, 0, [](int64_t a, int64_t v, int32_t w) { return a + v * w; });
}

struct Format {
    uint32_t bits, comps, width, height;
};

// Each instance picks a kConv entry by index, a picture format and a kernel path.
class ConvolutionWorkers
    : public ::testing::TestWithParam<std::tuple<size_t, Format, lxtest::KernelPath>>
{
};

TEST_P(ConvolutionWorkers, InteriorAndStripsEqualTheRule)
{
    const auto& cc = kConv[std::get<0>(GetParam())];
    const Format f = std::get<1>(GetParam());
    const lxtest::KernelPath path = std::get<2>(GetParam());
    // A path that is unavailable skips the instance with the message given.
    if (const char* missing = lxtest::kernelPathMissing(path))
        GTEST_SKIP() << missing;
    // The vector paths are on for the vector and 512-bit paths, the 512-bit ones only for the
    // latter.
    const lxpic::Avx2PathsScope vectorPaths(path != lxtest::KernelPath::plain);
    const lxpic::Avx512PathsScope widePaths(path == lxtest::KernelPath::avx512);
    const auto k = cc.make();
    const auto src = patterned(f.width, f.height, f.bits, f.comps, 9);
    const bool eight = f.bits == 8;
    const int64_t top = CLxPicMemAPI::CalcUintMax(f.bits);
    const int64_t lowest = CLxPicMemAPI::CalcIntMin(f.bits),
                  highest = CLxPicMemAPI::CalcIntMax(f.bits);
    const uint32_t flip = eight ? 0x80 : 0x8000;
    // The shift from the 8- or 16-bit signed range to the format's own: 12 bits have lowest -2048,
    // so shift = -2048 + 32768 = 30720.
    const uint32_t shift = uint32_t(lowest - (eight ? -128 : -32768));
    const auto u = blankLike(*src), s = blankLike(*src);
    if (eight) {
        // The interior member and then the border member write into the same output; the rule
        // holds for every pixel only with both.
        ASSERT_EQ(ConvolveInterior_8(u->p(), src->p(), k.get(), cc.divisor, uint32_t(top)), 0);
        ASSERT_EQ(Convolve_8(u->p(), src->p(), k.get(), cc.divisor, uint32_t(top)), 0);
        ASSERT_EQ(ConvolveSignedInterior_8(s->p(), src->p(), k.get(), cc.divisor, int32_t(lowest),
                                           int32_t(highest), flip, shift),
                  0);
        ASSERT_EQ(ConvolveSigned_8(s->p(), src->p(), k.get(), cc.divisor, int32_t(lowest),
                                   int32_t(highest), flip, shift),
                  0);
    } else {
        ASSERT_EQ(ConvolveInterior_16(u->p(), src->p(), k.get(), cc.divisor, uint32_t(top)), 0);
        ASSERT_EQ(Convolve_16(u->p(), src->p(), k.get(), cc.divisor, uint32_t(top)), 0);
        ASSERT_EQ(ConvolveSignedInterior_16(s->p(), src->p(), k.get(), cc.divisor, int32_t(lowest),
                                            int32_t(highest), flip, shift),
                  0);
        ASSERT_EQ(ConvolveSigned_16(s->p(), src->p(), k.get(), cc.divisor, int32_t(lowest),
                                    int32_t(highest), flip, shift),
                  0);
    }
    // The line padding after each line must be left as it was.
    EXPECT_TRUE(u->paddingIntact());
    for (uint32_t y = 0; y < f.height; ++y)
        for (uint32_t x = 0; x < f.width; ++x)
            for (uint32_t c = 0; c < f.comps; ++c) {
                const int64_t v = divided(weighted(*src, *k, x, y, c), cc.divisor, setCount(*k));
                // The unsigned result is the rule clamped to [0, top].
                ASSERT_EQ(u->get(x, y, c), uint32_t(clampTo(v, 0, top))) << x << "," << y;
                // The signed result is clamped to [lowest, highest] and stored less lowest; with 8
                // bits -200 clamps to -128 and stores 0.
                ASSERT_EQ(s->get(x, y, c), uint32_t(clampTo(v, lowest, highest) - lowest))
                    << x << "," << y;
            }
}

// Widths of several 512-bit steps and a tail, and of less than one.
INSTANTIATE_TEST_SUITE_P(
    Kernels, ConvolutionWorkers,
    ::testing::Combine(::testing::Range<size_t>(0, std::size(kConv)),
                       ::testing::Values(Format{8, 1, 1, 1}, Format{8, 3, 19, 11},
                                         Format{8, 1, 203, 9}, Format{12, 1, 16, 17},
                                         Format{12, 1, 131, 7}, Format{16, 2, 5, 3}),
                       ::testing::Values(lxtest::KernelPath::avx512, lxtest::KernelPath::vector,
                                         lxtest::KernelPath::plain)));

TEST(ConvolutionWorkedExamples, Square3MeanAndLaplaceOfAConstant)
{
    TestPic src(3, 3, 8, 1), dst(3, 3, 8, 1);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 9; ++i) {
        // The samples 10, 13, ... 34 sum to 198, so the anchor gets (198 + 4) / 9 = 22.
        src.set(i % 3, i / 3, 0, 10 + i * 3);
        sum += 10 + i * 3;
    }
    const auto k = squareKernel(3);
    ASSERT_EQ(ConvolveInterior_8(dst.p(), src.p(), k.get(), 0, 255), 0);
    EXPECT_EQ(dst.get(1, 1, 0), (sum + 4) / 9);
    const auto lap = kConv[1].make();
    TestPic flat(6, 5, 16, 1), out(6, 5, 16, 1);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            flat.set(x, y, 0, 3000);
    // The Laplace weights sum to 0, so a constant gives 0 everywhere; at the borders clamping
    // repeats edge samples, which keeps the sum 0.
    ASSERT_EQ(ConvolveInterior_16(out.p(), flat.p(), lap.get(), 1, 4095), 0);
    ASSERT_EQ(Convolve_16(out.p(), flat.p(), lap.get(), 1, 4095), 0);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            EXPECT_EQ(out.get(x, y, 0), 0u);
}

TEST(ConvolutionWorkedExamples, SignedResultsCarryTheOffset)
{
    // A single weight w at the anchor gives the response w x sample.
    struct Case {
        uint32_t bits;
        int32_t weight;
        uint32_t sample, want;
    };
    // The response is clamped and stored less the minimum: 12 bits, weight 2, sample 3000 give
    // 6000, clamped to 2047, stored 4095; 8 bits, weight 1, sample 100 store 228.
    for (const Case c : {Case{12, 0, 5, 2048}, Case{12, -1, 2048, 0}, Case{12, -1, 4095, 0},
                         Case{12, 1, 2047, 4095}, Case{12, 2, 3000, 4095}, Case{8, 0, 9, 128},
                         Case{8, 1, 100, 228}, Case{16, -1, 1, 32767}}) {
        TestPic src(1, 1, c.bits, 1), dst(1, 1, c.bits, 1);
        src.set(0, 0, 0, c.sample);
        auto k = makeKernel(1, 1, 0, 0, {c.weight});
        // makeKernel leaves a zero weight out of the mask, so the mask is set by hand and the
        // weight 0 cases still have one element.
        k->ubMask[0] = 1;
        const int32_t lo = CLxPicMemAPI::CalcIntMin(c.bits), hi = CLxPicMemAPI::CalcIntMax(c.bits);
        if (c.bits == 8)
            ASSERT_EQ(ConvolveSignedInterior_8(dst.p(), src.p(), k.get(), 1, lo, hi, 0x80, 0), 0);
        else
            ASSERT_EQ(ConvolveSignedInterior_16(dst.p(), src.p(), k.get(), 1, lo, hi, 0x8000,
                                                uint32_t(lo + 32768)),
                      0);
        EXPECT_EQ(dst.get(0, 0, 0), c.want) << c.bits << " " << c.weight << " " << c.sample;
    }
}

TEST(ConvolutionWorkedExamples, ThirtyTwoBitSamples)
{
    const auto k = kConv[3].make();
    const auto src = patterned(9, 6, 20, 1, 2);
    const auto dst = blankLike(*src);
    const int32_t lo = CLxPicMemAPI::CalcIntMin(20), hi = CLxPicMemAPI::CalcIntMax(20);
    // With 32-bit words the shift is lo + 2^31.
    const uint32_t shift = uint32_t(int64_t(lo) + 2147483648LL);
    // The two members fill one output together and must match the rule at every pixel.
    ASSERT_EQ(ConvolveSigned_32A(dst->p(), src->p(), k.get(), 7, lo, hi, 0x80000000u, shift), 0);
    ASSERT_EQ(ConvolveSigned_32B(dst->p(), src->p(), k.get(), 7, lo, hi, 0x80000000u, shift), 0);
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 9; ++x) {
            const int64_t v = divided(weighted(*src, *k, x, y, 0), 7, setCount(*k));
            ASSERT_EQ(dst->get(x, y, 0), uint32_t(clampTo(v, lo, hi) - lo));
        }
    // A kernel larger than the picture: the interior member writes nothing.
    const auto big = squareKernel(11);
    // A copy of the output, to show the next call leaves every byte alone.
    const auto before = dst->bytes();
    ASSERT_EQ(ConvolveSigned_32A(dst->p(), src->p(), big.get(), 0, lo, hi, 0x80000000u, shift), 0);
    EXPECT_EQ(dst->bytes(), before);
}

// |gx| + |gy| by compass neighbours with clamped coordinates.
uint32_t gradient(const TestPic& p, int64_t x, int64_t y, uint32_t c, int64_t top)
{
    const SLxPicBuf& r = p.rec();
    const auto at = [&](int64_t dx, int64_t dy) {
        return int64_t(p.get(uint32_t(clampTo(x + dx, 0, r.uiWidth - 1)),
                             uint32_t(clampTo(y + dy, 0, r.uiHeight - 1)), c));
    };
    // Right minus left, the middle row weighted 2; gy is below minus above, the middle column
    // weighted 2.
    const int64_t gx =
        2 * (at(1, 0) - at(-1, 0)) + (at(1, -1) - at(-1, -1)) + (at(1, 1) - at(-1, 1));
    const int64_t gy =
        2 * (at(0, 1) - at(0, -1)) + (at(1, 1) - at(1, -1)) + (at(-1, 1) - at(-1, -1));
    // |gx| + |gy| is clamped to the format's top.
    return uint32_t(std::min(std::abs(gx) + std::abs(gy), top));
}

TEST(EdgeWorkers, InteriorAndStripsEqualTheRule)
{
    const auto k = makeKernel(3, 3, 1, 1, {-1, -2, 1, -2, 0, 2, -1, 2, 1});
    // Widths of 1 and 2 and a 1x1 picture leave no interior, so the border member writes every
    // pixel.
    for (const Format f : {Format{8, 1, 1, 1}, Format{8, 3, 17, 9}, Format{8, 1, 2, 7},
                           Format{12, 1, 13, 8}, Format{16, 2, 6, 3}}) {
        const auto src = patterned(f.width, f.height, f.bits, f.comps, 4);
        const auto dst = blankLike(*src);
        const uint32_t top = CLxPicMemAPI::CalcUintMax(f.bits);
        if (f.bits == 8) {
            ASSERT_EQ(EdgesDetectInterior_8(dst->p(), src->p(), k.get(), top), 0);
            ASSERT_EQ(EdgesDetect_8(dst->p(), src->p(), k.get(), top), 0);
        } else {
            ASSERT_EQ(EdgesDetectInterior_16(dst->p(), src->p(), k.get(), top), 0);
            ASSERT_EQ(EdgesDetect_16(dst->p(), src->p(), k.get(), top), 0);
        }
        EXPECT_TRUE(dst->paddingIntact());
        for (uint32_t y = 0; y < f.height; ++y)
            for (uint32_t x = 0; x < f.width; ++x)
                for (uint32_t c = 0; c < f.comps; ++c)
                    ASSERT_EQ(dst->get(x, y, c), gradient(*src, x, y, c, top))
                        << f.bits << " " << x << "," << y;
    }
    // A constant picture has no gradient, borders included.
    TestPic flat(7, 4, 8, 1), out(7, 4, 8, 1);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            flat.set(x, y, 0, 200);
    ASSERT_EQ(EdgesDetectInterior_8(out.p(), flat.p(), k.get(), 255), 0);
    ASSERT_EQ(EdgesDetect_8(out.p(), flat.p(), k.get(), 255), 0);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            EXPECT_EQ(out.get(x, y, 0), 0u);
}

} // namespace
