// Colour corrections of picture buffers: removing the grey, mixing,
// adjusting and dividing components.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "gnr_picture/kernel_paths.h"
#include "picbuf_test_support.h"

using picbuftest::maxOf;
using picbuftest::TestPic;

namespace
{

using API = CLxPicBufAPI;
using Pixel = std::vector<uint32_t>;

// A one-pixel colour picture from red, green, blue (stored blue first).
void setRgb(TestPic& pic, uint32_t x, uint32_t y, uint32_t r, uint32_t g, uint32_t b)
{
    pic.setPixel(x, y, {b, g, r});
}

TEST(PicBufColour, SubtractMinRgbRemovesTheGrey)
{
    for (const uint32_t bits : {8u, 12u, 16u}) {
        TestPic src(2, 1, bits, 3), dst(2, 1, bits, 3, 4);
        setRgb(src, 0, 0, 200, 150, 100);
        setRgb(src, 1, 0, 7, 7, 9);
        ASSERT_EQ(API::SubtractMinRGB(dst.p(), src.p()), 0);
        EXPECT_EQ(dst.pixel(0, 0), (Pixel{0, 50, 100}));
        EXPECT_EQ(dst.pixel(1, 0), (Pixel{2, 0, 0}));
        EXPECT_TRUE(dst.paddingIntact());
    }
    TestPic gray(2, 1, 8, 1), seven(2, 1, 7, 3), deep(2, 1, 24, 3);
    EXPECT_EQ(API::SubtractMinRGB(gray.p(), gray.p()), -9);
    EXPECT_EQ(API::SubtractMinRGB(seven.p(), seven.p()), -9);
    EXPECT_EQ(API::SubtractMinRGB(deep.p(), deep.p()), -2);
}

// The AVX2 steps (32 pixels of bytes, 16 of words) and the plain loop
// against each pixel's own removal: widths around the steps, samples at 0,
// at the maximum and random, into padded pictures and in place into one
// without padding.
using PicBufColourPaths = lxtest::KernelPathTest;

TEST_P(PicBufColourPaths, SubtractMinRgbMatchesEachPixel)
{
    std::mt19937 random(37);
    for (const uint32_t bits : {8u, 12u, 16u})
        for (const uint32_t width : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 64u, 97u}) {
            TestPic src(width, 3, bits, 3, 8), dst(width, 3, bits, 3, 8),
                inPlace(width, 3, bits, 3);
            for (uint32_t y = 0; y < 3; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    for (uint32_t c = 0; c < 3; ++c) {
                        const uint32_t v =
                            y == 0 ? ((x + c) % 3 ? maxOf(bits) : 0) : random() & maxOf(bits);
                        src.set(x, y, c, v);
                        inPlace.set(x, y, c, v);
                    }
            ASSERT_EQ(API::SubtractMinRGB(dst.p(), src.p()), 0);
            ASSERT_EQ(API::SubtractMinRGB(inPlace.p(), inPlace.p()), 0);
            for (uint32_t y = 0; y < 3; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    Pixel expected = src.pixel(x, y);
                    const uint32_t least = *std::min_element(expected.begin(), expected.end());
                    for (uint32_t& v : expected)
                        v -= least;
                    ASSERT_EQ(dst.pixel(x, y), expected) << bits << " w" << width << " x" << x;
                    ASSERT_EQ(inPlace.pixel(x, y), expected) << bits << " w" << width;
                }
            EXPECT_TRUE(dst.paddingIntact());
        }
}

TEST(PicBufColour, MixComponentsByPercentages)
{
    TestPic src(3, 2, 8, 3), dst(3, 2, 8, 3);
    src.fillPattern(4);
    ASSERT_EQ(API::MixComponents(dst.p(), src.p(), 100, 0, 0, 0, 100, 0, 0, 0, 100), 0);
    for (uint32_t x = 0; x < 3; ++x)
        EXPECT_EQ(dst.pixel(x, 1), src.pixel(x, 1));
    setRgb(src, 0, 0, 99, 10, 20);
    ASSERT_EQ(API::MixComponents(dst.p(), src.p(), -50, 0, 0, 0, 100, 0, 0, 0, 100), 0);
    EXPECT_EQ(dst.get(0, 0, 2), 0u); // -4950 / 100 = -49, held at 0

    // Large coefficients take 64-bit sums; results truncate toward zero.
    for (const uint32_t bits : {8u, 12u, 16u}) {
        TestPic s(4, 3, bits, 3), d(4, 3, bits, 3);
        s.fillPattern(bits);
        const int32_t k[9] = {30, 50, 20, -70, 180, 5, 2000000, -1999999, 3};
        ASSERT_EQ(
            API::MixComponents(d.p(), s.p(), k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8]),
            0);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const int64_t r = s.get(x, y, 2), g = s.get(x, y, 1), b = s.get(x, y, 0);
                for (int row = 0; row < 3; ++row) {
                    const int64_t v =
                        (r * k[row * 3] + g * k[row * 3 + 1] + b * k[row * 3 + 2]) / 100;
                    ASSERT_EQ(d.get(x, y, 2 - row),
                              uint32_t(std::clamp<int64_t>(v, 0, maxOf(bits))))
                        << bits << " " << x << "," << y << " row " << row;
                }
            }
    }
}

// The mixes have AVX-512 paths besides the AVX2 ones.
using PicBufMixPaths = lxtest::KernelPathTest;

// The float sums and the division by 100 at their limits: whole quotients,
// one below them, sums just under the float path's bound and in place, 75
// pixels wide, so that every path takes whole vector steps.
TEST_P(PicBufMixPaths, MixComponentsAtTheEdgesOfItsArithmetic)
{
    const struct {
        uint32_t bits;
        int32_t k[9];
    } cases[] = {
        {8, {100, 0, 0, 0, 100, 0, 0, 0, 100}}, {8, {65000, 700, 92, -1, 1, 0, 33, 33, 34}},
        {16, {255, 0, 0, 0, 1, 0, 0, -1, 0}},   {16, {100, 100, 55, 1, 0, 0, 0, 0, 1}},
        {16, {256, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TestPic s(75, 3, c.bits, 3);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 75; ++x)
                for (uint32_t k = 0; k < 3; ++k)
                    s.set(x, y, k, (x * 97 + y * 31 + k * 13) * 1009 % (maxOf(c.bits) + 1));
        s.setPixel(0, 0, {0, 0, 0});
        s.setPixel(1, 0, {maxOf(c.bits), maxOf(c.bits), maxOf(c.bits)});
        s.setPixel(2, 0, {99, 100, 101});
        TestPic expected(75, 3, c.bits, 3);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 75; ++x) {
                const int64_t r = s.get(x, y, 2), g = s.get(x, y, 1), b = s.get(x, y, 0);
                for (int row = 0; row < 3; ++row) {
                    const int64_t v =
                        (r * c.k[row * 3] + g * c.k[row * 3 + 1] + b * c.k[row * 3 + 2]) / 100;
                    expected.set(x, y, 2 - row, uint32_t(std::clamp<int64_t>(v, 0, maxOf(c.bits))));
                }
            }
        // In place, as the picture may be its own destination.
        ASSERT_EQ(API::MixComponents(s.p(), s.p(), c.k[0], c.k[1], c.k[2], c.k[3], c.k[4], c.k[5],
                                     c.k[6], c.k[7], c.k[8]),
                  0);
        EXPECT_TRUE(API::IsEqual(s.p(), expected.p())) << c.bits << " " << c.k[0];
    }
}

LXTEST_KERNEL_PATHS_AVX512(PicBufMixPaths);

// The mix of one coefficient set against the plain loop: widths around
// the vector steps of 32 and 16 pixels and the windows they read past
// them (43 pixels and 32 more for the AVX-512 steps of 16-bit samples, 66
// and 64 more for those of bytes),
// samples at 0 and at the maximum, into padded pictures and in place into
// one without padding (reads past its end would show under ASan). Padding
// stays a whole number of samples: lines of 16-bit samples start on even
// addresses.
void expectMixMatchesPlainLoop(uint32_t bits, const int32_t (&k)[9], std::mt19937& random)
{
    const auto pick = [&random](uint32_t top) {
        return std::uniform_int_distribution<uint32_t>(0, top)(random);
    };
    for (const uint32_t width :
         {1u,  7u,  16u, 17u, 33u, 35u, 36u,  37u,  42u,  43u,  44u,  49u, 50u,
          66u, 67u, 68u, 69u, 74u, 75u, 101u, 130u, 131u, 132u, 150u, 197u}) {
        TestPic src(width, 3, bits, 3, 8), vec(width, 3, bits, 3, 8), plain(width, 3, bits, 3, 8),
            inPlace(width, 3, bits, 3);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t c = 0; c < 3; ++c) {
                    const uint32_t v = pick(maxOf(bits));
                    src.set(x, y, c, y == 0 ? (x % 2 ? maxOf(bits) : 0) : v);
                    inPlace.set(x, y, c, src.get(x, y, c));
                }
        const auto mix = [&k](TestPic& d, TestPic& s) {
            return API::MixComponents(d.p(), s.p(), k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7],
                                      k[8]);
        };
        ASSERT_EQ(mix(vec, src), 0);
        ASSERT_EQ(mix(inPlace, inPlace), 0);
        {
            const lxpic::Avx2PathsScope plainPaths(false);
            ASSERT_EQ(mix(plain, src), 0);
        }
        EXPECT_EQ(vec.bytes(), plain.bytes()) << bits << " w" << width << " k " << k[0];
        EXPECT_TRUE(API::IsEqual(inPlace.p(), plain.p())) << bits << " w" << width;
        EXPECT_TRUE(vec.paddingIntact());
    }
}

// The vector mixes against the plain loop with random signed coefficients
// up to the bound of sums below 2^24 (rounds from 12 on keep each within 16
// bits, which the vector paths take), on the AVX2 and the AVX-512 paths.
using PicBufMixVectorPaths = lxtest::KernelPathTest;

TEST_P(PicBufMixVectorPaths, MixComponentsMatchThePlainLoop)
{
    std::mt19937 random(36);
    const auto pick = [&random](uint32_t top) {
        return std::uniform_int_distribution<uint32_t>(0, top)(random);
    };
    for (const uint32_t bits : {8u, 12u, 16u}) {
        // The largest row magnitude that keeps every sum below 2^24.
        const uint32_t bound = ((1u << 24) - 1) / (bits == 8 ? 255u : 65535u);
        for (int round = 0; round < 24; ++round) {
            const uint32_t cap = round < 12 ? bound : 32767;
            int32_t k[9];
            for (int row = 0; row < 3; ++row) {
                // Rows at the bound, one below it, or anywhere under it.
                const uint32_t total = round % 3 == 0   ? bound
                                       : round % 3 == 1 ? bound - 1
                                                        : pick(bound);
                const uint32_t a = pick(std::min(total, cap));
                const uint32_t b = pick(std::min(total - a, cap));
                const uint32_t parts[3] = {a, b, std::min(total - a - b, cap)};
                for (int i = 0; i < 3; ++i)
                    k[row * 3 + i] = int32_t(parts[i]) * (round % 12 > 2 && pick(1) ? -1 : 1);
            }
            expectMixMatchesPlainLoop(bits, k, random);
        }
    }
}

// Byte mixes whose rows have magnitudes up to 257 take 16-bit sums: rows at
// 257 every way round (all positive, all negative, mixed), one past it
// (the 32-bit sums), whole quotients and percentages of everyday mixes.
TEST_P(PicBufMixVectorPaths, MixComponentsOfSmallPercentagesMatchThePlainLoop)
{
    const int32_t cases[][9] = {
        {257, 0, 0, 0, 257, 0, 0, 0, 257},
        {-257, 0, 0, 0, -257, 0, 0, 0, -257},
        {100, 100, 57, -100, -100, -57, 1, -1, 255},
        {-1, 1, 255, 128, -129, 0, 0, 0, 0},
        {80, 30, -15, -20, 110, 25, 5, -40, 130},
        {100, 0, 0, 0, 100, 0, 0, 0, 100},
        {33, 33, 34, 50, 50, 0, -10, 20, 90},
        {258, 0, 0, 0, 100, 0, 0, 0, 100},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {-100, 156, -1, 0, -257, 0, 256, 1, 0},
    };
    std::mt19937 random(57);
    for (const auto& k : cases) {
        SCOPED_TRACE(k[0]);
        expectMixMatchesPlainLoop(8, k, random);
    }
}

LXTEST_VECTOR_PATHS(PicBufMixVectorPaths);

// Byte mixes against the formula: red sums at whole quotients and one below
// them (blue 0 or 1), and a blue row of -257 whose sum sits 200 above its
// least (one below the lift would wrap there).
TEST_P(PicBufColourPaths, MixComponentsOfSmallPercentagesFollowTheFormula)
{
    TestPic s(40, 1, 8, 3), d(40, 1, 8, 3);
    for (uint32_t x = 0; x < 40; ++x)
        s.setPixel(x, 0, {x % 2, x % 3 ? 255 : x * 3, x % 5 ? 254 : x * 7});
    const int32_t k[9] = {100, 0, -1, 100, 0, 0, -200, -57, 0};
    ASSERT_EQ(
        API::MixComponents(d.p(), s.p(), k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8]), 0);
    for (uint32_t x = 0; x < 40; ++x) {
        const int64_t r = s.get(x, 0, 2), g = s.get(x, 0, 1), b = s.get(x, 0, 0);
        for (int row = 0; row < 3; ++row) {
            const int64_t v = (r * k[row * 3] + g * k[row * 3 + 1] + b * k[row * 3 + 2]) / 100;
            ASSERT_EQ(d.get(x, 0, 2 - row), uint32_t(std::clamp<int64_t>(v, 0, 255)))
                << x << " row " << row;
        }
    }
}

LXTEST_KERNEL_PATHS(PicBufColourPaths);

TEST(PicBufColour, AdjustColorsModes)
{
    TestPic src(2, 1, 8, 3), dst(2, 1, 8, 3);
    setRgb(src, 0, 0, 200, 90, 31);
    setRgb(src, 1, 0, 255, 0, 128);
    ASSERT_EQ(API::AdjustColorsRGB(dst.p(), src.p(), 256, 0, 0, 0, 256, 0, 0, 0, 256, 0), 0);
    EXPECT_EQ(dst.pixel(0, 0), src.pixel(0, 0));
    ASSERT_EQ(API::AdjustColorsRGB(dst.p(), src.p(), 256, 0, 0, 0, 256, 0, 0, 0, 256, 1), 0);
    EXPECT_EQ(dst.pixel(0, 0), (Pixel{31 / 3, 90 / 3, 200 / 3}));
    // Mode 2: the weighted mean. R from c1 on R and c4 on G: (200 + 90) x 256
    // / 512; G and B have no coefficients: 0.
    ASSERT_EQ(API::AdjustColorsRGB(dst.p(), src.p(), 256, 0, 0, 256, 0, 0, 0, 0, 0, 2), 0);
    EXPECT_EQ(dst.pixel(0, 0), (Pixel{0, 0, 145}));
    // Table values wrap to their low byte (v x 512 / 256 = 2v).
    ASSERT_EQ(API::AdjustColorsRGB(dst.p(), src.p(), 512, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(dst.get(0, 0, 2), 400u & 0xFF);
    // One coefficient of half weight: the mean is the table value x 256 /
    // 128, limited to 255.
    ASSERT_EQ(API::AdjustColorsRGB(dst.p(), src.p(), 128, 0, 0, 0, 0, 0, 0, 0, 0, 2), 0);
    EXPECT_EQ(dst.get(0, 0, 2), 200u);
    EXPECT_EQ(dst.get(1, 0, 2), 254u);

    const std::vector<uint8_t> before = dst.bytes();
    EXPECT_EQ(API::AdjustColorsRGB(dst.p(), src.p(), 256, 0, 0, 0, 256, 0, 0, 0, 256, 3), -9);
    TestPic deep(2, 1, 16, 3);
    EXPECT_EQ(API::AdjustColorsRGB(deep.p(), deep.p(), 256, 0, 0, 0, 256, 0, 0, 0, 256, 0), -9);
    EXPECT_EQ(dst.bytes(), before);
}

TEST(PicBufColour, DivideComponents)
{
    TestPic src(4, 1, 8, 3), dst(4, 1, 8, 2);
    src.setPixel(0, 0, {0, 100, 50}); // N = 50 (component 2), D = 100 (component 1)
    src.setPixel(1, 0, {0, 0, 50});   // D = 0
    src.setPixel(2, 0, {0, 1, 255});  // 255, above the scale
    src.setPixel(3, 0, {0, 100, 100});
    ASSERT_EQ(API::DivideComponents(dst.p(), src.p(), 2, 1, 100.0, 10.0), 0);
    EXPECT_EQ(dst.pixel(0, 0), (Pixel{60, 60}));
    EXPECT_EQ(dst.pixel(1, 0), (Pixel{255, 255}));
    EXPECT_EQ(dst.pixel(2, 0), (Pixel{255, 255}));
    ASSERT_EQ(API::DivideComponents(dst.p(), src.p(), 2, 1, 0.5, 10.0), 0);
    EXPECT_EQ(dst.get(1, 0, 0), 137u); // 255 x 0.5 + 10
    // Below 0 and not a number: 0.
    ASSERT_EQ(API::DivideComponents(dst.p(), src.p(), 2, 1, -1.0, 0.0), 0);
    EXPECT_EQ(dst.pixel(3, 0), (Pixel{0, 0}));
    ASSERT_EQ(API::DivideComponents(dst.p(), src.p(), 2, 1, 1.0,
                                    std::numeric_limits<double>::quiet_NaN()),
              0);
    EXPECT_EQ(dst.pixel(3, 0), (Pixel{0, 0}));
    // 16 bits: 8-bit units there and back.
    TestPic s16(1, 1, 16, 2), d16(1, 1, 16, 1);
    s16.setPixel(0, 0, {1024, 512});
    ASSERT_EQ(API::DivideComponents(d16.p(), s16.p(), 0, 1, 1.0, 0.5), 0);
    EXPECT_EQ(d16.get(0, 0, 0), 640u); // 2.5 x 256
    ASSERT_EQ(API::DivideComponents(d16.p(), s16.p(), 0, 1, 1000.0, 0.0), 0);
    EXPECT_EQ(d16.get(0, 0, 0), 65535u);

    EXPECT_EQ(API::DivideComponents(dst.p(), src.p(), 3, 1, 1, 0), -9);
    TestPic one(4, 1, 8, 1);
    EXPECT_EQ(API::DivideComponents(dst.p(), one.p(), 0, 0, 1, 0), -9);
    TestPic other(4, 1, 12, 3);
    EXPECT_EQ(API::DivideComponents(dst.p(), other.p(), 0, 1, 1, 0), -9);
}

} // namespace
