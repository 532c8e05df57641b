// Tone curves, white balance, saturation and hue, combining under one-bit
// masks, the grey ratio, and background subtraction of picture buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// An 8-bit gamma table's value for the linear value v.
uint32_t gammaOf(uint32_t v, double gamma)
{
    // Truncates rather than rounds: gammaOf(127, 2.0) is 127 x 127 / 255 = 63.25, giving 63, and
    // gammaOf(100, 2.0) gives 39.
    return uint32_t(std::trunc(std::pow(v / 255.0, gamma) * 255.0));
}

// ---- Contrast curves ----------------------------------------------------------

TEST(PicBufContrast, LinearOverTheWholeRangeCopies)
{
    // Mode 0 over the full range with gamma 1 maps every value to itself, for grey and colour
    // pictures at 8, 12 and 16 bits. The fifth TestPic argument gives dst padding, whose bytes
    // must survive.
    for (const auto& [bits, comps] : {std::pair{8u, 1u}, {8u, 3u}, {12u, 3u}, {16u, 1u}}) {
        TestPic src(5, 3, bits, comps), dst(5, 3, bits, comps, 4);
        src.fillPattern(1);
        ASSERT_EQ(API::Contrast(dst.p(), src.p(), 0, 0, int32_t(maxOf(bits)), 1.0), 0);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 5; ++x)
                ASSERT_EQ(dst.pixel(x, y), src.pixel(x, y)) << bits;
        EXPECT_TRUE(dst.paddingIntact());
    }
}

TEST(PicBufContrast, ModesStretchTheRange)
{
    TestPic src(4, 1, 8, 1), dst(4, 1, 8, 1);
    src.setPixel(0, 0, {50});
    src.setPixel(1, 0, {100});
    src.setPixel(2, 0, {150});
    src.setPixel(3, 0, {10});
    // Mode 0 stretches 50..150 onto 0..255 and truncates: 100 becomes (100 - 50) x 255 / 100 =
    // 127.5, kept as 127. The value 10 lies below the range and clamps to 0.
    ASSERT_EQ(API::Contrast(dst.p(), src.p(), 0, 50, 150, 1.0), 0);
    EXPECT_EQ(dst.get(0, 0, 0), 0u);
    EXPECT_EQ(dst.get(1, 0, 0), 127u);
    EXPECT_EQ(dst.get(2, 0, 0), 255u);
    EXPECT_EQ(dst.get(3, 0, 0), 0u);
    // Modes 1 to 5 all run on this one-component picture; here only the middle value's range is
    // checked.
    for (const int32_t mode : {1, 2, 3, 4, 5}) {
        ASSERT_EQ(API::Contrast(dst.p(), src.p(), mode, 50, 150, 2.0), 0) << mode;
        EXPECT_LE(dst.get(1, 0, 0), 255u);
    }
    // Gamma 2 of the middle: (127 / 255)^2 x 255.
    ASSERT_EQ(API::Contrast(dst.p(), src.p(), 4, 50, 150, 2.0), 0);
    EXPECT_EQ(dst.get(1, 0, 0), gammaOf(127, 2.0));
}

TEST(PicBufContrast, RefusedModesAndRangesWriteNothing)
{
    TestPic src(4, 2, 8, 3), dst(4, 2, 8, 3), grey(4, 2, 8, 1), greyDst(4, 2, 8, 1);
    src.fillPattern();
    dst.fillPattern(2);
    greyDst.fillPattern(2);
    const std::vector<uint8_t> before = dst.bytes(), greyBefore = greyDst.bytes();
    // Modes 6 and -1 lie outside 0..5, and modes 2 and 3 are refused for three-component pictures,
    // all with -9.
    EXPECT_EQ(API::Contrast(dst.p(), src.p(), 6, 0, 255, 1.0), -9);
    EXPECT_EQ(API::Contrast(dst.p(), src.p(), -1, 0, 255, 1.0), -9);
    EXPECT_EQ(API::Contrast(dst.p(), src.p(), 2, 0, 255, 1.0), -9);
    EXPECT_EQ(API::Contrast(dst.p(), src.p(), 3, 0, 255, 1.0), -9);
    // A reversed range, low 200 above high 100, returns -4.
    EXPECT_EQ(API::Contrast(dst.p(), src.p(), 0, 200, 100, 1.0), -4);
    // A one-component source into a three-component destination returns -9.
    EXPECT_EQ(API::Contrast(dst.p(), grey.p(), 0, 0, 255, 1.0), -9);
    EXPECT_EQ(dst.bytes(), before);
    // Equalising a flat picture has nothing to spread.
    TestPic flat(4, 2, 8, 1);
    std::memset(flat->pData, 0, flat->uiSize);
    // Mode 2 with low and high both 10 is refused with -4, and greyDst keeps its pattern.
    EXPECT_EQ(API::Contrast(greyDst.p(), grey.p(), 2, 10, 10, 1.0), -4);
    EXPECT_EQ(greyDst.bytes(), greyBefore);
}

TEST(PicBufContrast, ComponentContrastChoosesLinearOrGammaTables)
{
    TestPic src(1, 1, 8, 3), dst(1, 1, 8, 3);
    src.setPixel(0, 0, {100, 100, 100});
    // Blue 100 on 0..100 gives 255, green on 0..255 stays 100, and red becomes 100 x 255 / 200 =
    // 127.5, truncated to 127.
    ASSERT_EQ(API::ComponentContrast(dst.p(), src.p(), 0, 0, 0, 200, 255, 100, 1.0, 1.0, 1.0), 0);
    // red 0..200, green 0..255, blue 0..100 (stored blue first).
    EXPECT_EQ(dst.pixel(0, 0), (Pixel{255, 100, 127}));
    // One gamma off 1.0: gamma tables for all three, gamma 1 being the line
    // through the gamma formula.
    ASSERT_EQ(API::ComponentContrast(dst.p(), src.p(), 0, 0, 0, 255, 255, 255, 2.0, 1.0, 1.0000001),
              0);
    // Index 2 is red with gamma 2.0, giving gammaOf(100, 2.0) = 39; index 0 is blue with gamma
    // 1.0000001.
    EXPECT_EQ(dst.get(0, 0, 2), gammaOf(100, 2.0));
    EXPECT_EQ(dst.get(0, 0, 0), gammaOf(100, 1.0000001));

    // Gammas 1, 1 and 1.0000001 (red, green, blue): gamma tables for all
    // three; the last one's curve falls just below the line.
    ASSERT_EQ(API::ComponentContrast(dst.p(), src.p(), 0, 0, 0, 255, 255, 255, 1.0, 1.0, 1.0000001),
              0);
    EXPECT_EQ(dst.get(0, 0, 0), gammaOf(100, 1.0000001));
    EXPECT_LT(dst.get(0, 0, 0), 100u);
    EXPECT_EQ(dst.get(0, 0, 2), gammaOf(100, 1.0));

    // The array form for two components. Component 0 maps 0..200 and component 1 maps 50..150, so
    // 100 becomes 127 in both, for example (100 - 50) x 255 / 100 = 127.5.
    const uint32_t lows[2] = {0, 50}, highs[2] = {200, 150};
    const double gammas[2] = {1.0, 1.0};
    TestPic two(1, 1, 8, 2), twoDst(1, 1, 8, 2);
    two.setPixel(0, 0, {100, 100});
    ASSERT_EQ(API::ComponentContrast(twoDst.p(), two.p(), lows, highs, gammas), 0);
    EXPECT_EQ(twoDst.pixel(0, 0), (Pixel{127, 127}));
    // A null array of highs is refused with -9.
    EXPECT_EQ(API::ComponentContrast(twoDst.p(), two.p(), lows, nullptr, gammas), -9);
    // The nine-value form on a two-component picture is refused with -9.
    EXPECT_EQ(API::ComponentContrast(twoDst.p(), two.p(), 0, 0, 0, 1, 1, 1, 1, 1, 1), -9);
}

TEST(PicBufContrast, WhiteBalanceLowersTheCeilingOfWeakerComponents)
{
    TestPic src(3, 1, 8, 3), dst(3, 1, 8, 3);
    src.setPixel(0, 0, {215, 235, 255}); // blue, green, red at their ceilings
    src.setPixel(1, 0, {100, 100, 100});
    // For pixel 1, integer division gives 100 x 255 / 215 = 118 for blue and 100 x 255 / 235 = 108
    // for green before gammaOf; red stays at 100.
    ASSERT_EQ(API::WhiteBalance(dst.p(), src.p(), 200, 180, 160, 0, 0, 0, 0, 0, 1.0), 0);
    // blue 0 .. 215, green 0 .. 235, red 0 .. 255 to the full range.
    EXPECT_EQ(dst.pixel(0, 0), (Pixel{255, 255, 255}));
    EXPECT_EQ(dst.pixel(1, 0),
              (Pixel{gammaOf(100 * 255 / 215, 1), gammaOf(100 * 255 / 235, 1), gammaOf(100, 1)}));
    // Direct: each component from 0 to its own white.
    ASSERT_EQ(API::WhiteBalance(dst.p(), src.p(), 200, 180, 160, 0, 0, 0, 0, 1, 1.0), 0);
    // Direct mode for pixel 1: blue 100 x 255 / 160 = 159, green 141 and red 127, before gammaOf.
    EXPECT_EQ(dst.pixel(1, 0), (Pixel{gammaOf(100 * 255 / 160, 1), gammaOf(100 * 255 / 180, 1),
                                      gammaOf(100 * 255 / 200, 1)}));
    // With the black flag: black offsets over the smallest black.
    ASSERT_EQ(API::WhiteBalance(dst.p(), src.p(), 200, 200, 200, 20, 10, 10, 1, 0, 1.0), 0);
    // Red's black of 20 is 10 over the smallest black, 10, so red maps 10..255: (100 - 10) x 255 /
    // 245 = 93. Blue's black equals the smallest, so blue stays at 100.
    EXPECT_EQ(dst.get(1, 0, 2), gammaOf((100 - 10) * 255 / (255 - 10), 1));
    EXPECT_EQ(dst.get(1, 0, 0), gammaOf(100, 1));
    TestPic grey(3, 1, 8, 1);
    // A one-component picture is refused.
    EXPECT_EQ(API::WhiteBalance(grey.p(), grey.p(), 1, 1, 1, 0, 0, 0, 0, 0, 1.0), -9);
}

// ---- Saturation and hue -------------------------------------------------------------

TEST(PicBufIhs, ZeroChangesAreTheRoundTrip)
{
    TestPic src(6, 4, 8, 3), dst(6, 4, 8, 3), ihs16(6, 4, 16, 3), ihs8(6, 4, 8, 3),
        back(6, 4, 8, 3);
    src.fillPattern(7);
    // Saturation 0 must match, byte for byte, a round trip through a 16-bit IHS picture.
    ASSERT_EQ(API::ConvertRGBtoIHS(ihs16.p(), src.p()), 0);
    ASSERT_EQ(API::ConvertIHStoRGB(back.p(), ihs16.p()), 0);
    ASSERT_EQ(API::Saturation(dst.p(), src.p(), 0), 0);
    EXPECT_EQ(dst.bytes(), back.bytes());
    // Hue 0 must match the round trip through an 8-bit IHS picture instead.
    ASSERT_EQ(API::ConvertRGBtoIHS(ihs8.p(), src.p()), 0);
    ASSERT_EQ(API::ConvertIHStoRGB(back.p(), ihs8.p()), 0);
    ASSERT_EQ(API::Hue(dst.p(), src.p(), 0), 0);
    EXPECT_EQ(dst.bytes(), back.bytes());
}

TEST(PicBufIhs, SaturationAndHueMoveTheirComponent)
{
    TestPic src(1, 1, 8, 3), dst(1, 1, 8, 3);
    src.setPixel(0, 0, {60, 90, 180});
    // Saturation -100 removes all colour, so the three components come out equal.
    ASSERT_EQ(API::Saturation(dst.p(), src.p(), -100), 0);
    const Pixel grey = dst.pixel(0, 0);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
    ASSERT_EQ(API::Hue(dst.p(), src.p(), 120), 0);
    EXPECT_NE(dst.pixel(0, 0), src.pixel(0, 0));
    TestPic one(1, 1, 8, 1), other(2, 1, 8, 3);
    // A grey picture and a destination of another size are both refused with -9.
    EXPECT_EQ(API::Saturation(one.p(), one.p(), 10), -9);
    EXPECT_EQ(API::Hue(other.p(), src.p(), 10), -9);
}

// ---- One-bit masks and the grey ratio -------------------------------------------------

struct Binary {
    // width and height are in pixels. wb is the line stride: one bit per pixel rounded up to whole
    // bytes and then to a multiple of four, so 19 pixels need 3 bytes and get 4, and 101 pixels
    // need 13 and get 16.
    uint32_t width, height, wb;
    std::vector<uint8_t> bytes;
    SLxBinPicBuf rec;
    Binary(uint32_t w, uint32_t h) : width(w), height(h), wb(((w + 7) / 8 + 3) & ~3u)
    {
        bytes.assign(size_t(wb) * h, 0);
        // rec points into bytes, so bytes is sized first; the total size is wb x h.
        rec = SLxBinPicBuf{w, h, wb, wb * h, bytes.data()};
    }
    // Bits run from the most significant: x = 0 sets 0x80, and x = 9 sets 0x40 in the line's
    // second byte.
    void set(uint32_t x, uint32_t y) { bytes[size_t(y) * wb + x / 8] |= uint8_t(0x80 >> (x % 8)); }
};

TEST(PicBufCombine, EmptyMaskCopiesTheChosenPicture)
{
    TestPic first(5, 3, 16, 3), second(5, 3, 16, 3), dst(5, 3, 16, 3, 4);
    first.fillPattern(1);
    second.fillPattern(2);
    Binary mask(5, 3);
    // With no bit set, flag 0 copies first and flag 1 copies second.
    ASSERT_EQ(API::CombineViaBinary(dst.p(), first.p(), second.p(), &mask.rec, 0), 0);
    EXPECT_TRUE(API::IsEqual(dst.p(), first.p()));
    ASSERT_EQ(API::CombineViaBinary(dst.p(), first.p(), second.p(), &mask.rec, 1), 0);
    EXPECT_TRUE(API::IsEqual(dst.p(), second.p()));
    EXPECT_TRUE(dst.paddingIntact());
}

// Every pixel size: the one-byte and one-word pixels choose straight from
// the mask bits, eight at a time, the others through a line of mask bytes.
TEST(PicBufCombine, EveryPixelFollowsItsBit)
{
    for (const auto& [bits, comps] :
         {std::pair{8u, 1u}, {12u, 1u}, {16u, 1u}, {8u, 3u}, {16u, 3u}, {8u, 2u}})
        for (const int32_t flag : {0, 1}) {
            // first and dst get padding 4 and 8 while second uses the default, so the strides of
            // the three pictures can differ.
            TestPic first(19, 4, bits, comps, 4), second(19, 4, bits, comps),
                dst(19, 4, bits, comps, 8);
            first.fillPattern(1);
            second.fillPattern(2);
            Binary mask(19, 4);
            // Sets about two pixels in five: (0, 0) gives 0 and is set, while (1, 0) gives 7 mod 5
            // = 2 and is not.
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 19; ++x)
                    if ((x * 7 + y * 3) % 5 < 2)
                        mask.set(x, y);
            ASSERT_EQ(API::CombineViaBinary(dst.p(), first.p(), second.p(), &mask.rec, flag), 0);
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 19; ++x) {
                    const bool set = (x * 7 + y * 3) % 5 < 2;
                    // A set bit takes second when flag is 0 and first when flag is 1; a clear bit
                    // takes the other picture.
                    const TestPic& from = set == (flag == 0) ? second : first;
                    ASSERT_EQ(dst.pixel(x, y), from.pixel(x, y))
                        << bits << "x" << comps << " flag " << flag << " at " << x << "," << y;
                }
            EXPECT_TRUE(dst.paddingIntact());
        }
}

// One-byte and one-word pixels on lines long enough for the AVX2 steps (32
// bytes) and a rest, with a random mask; with the AVX2 lines and with the
// baseline.
using PicBufCombinePaths = lxtest::KernelPathTest;

TEST_P(PicBufCombinePaths, WideLinesFollowTheirBits)
{
    // A fixed seed gives the same random masks on every run.
    std::mt19937 random(41);
    for (const uint32_t bits : {8u, 16u})
        for (const uint32_t width : {31u, 32u, 40u, 64u, 101u})
            for (const int32_t flag : {0, 1}) {
                TestPic first(width, 3, bits, 1, 4), second(width, 3, bits, 1),
                    dst(width, 3, bits, 1, 8);
                first.fillPattern(1);
                second.fillPattern(2);
                Binary mask(width, 3);
                // Every mask byte is random, including the stride bytes past each line's last
                // pixel.
                for (uint8_t& b : mask.bytes)
                    b = uint8_t(random());
                ASSERT_EQ(API::CombineViaBinary(dst.p(), first.p(), second.p(), &mask.rec, flag),
                          0);
                for (uint32_t y = 0; y < 3; ++y)
                    for (uint32_t x = 0; x < width; ++x) {
                        // The same bit order as Binary::set: bit 7 - x mod 8 of byte x / 8 in line
                        // y.
                        const bool set = (mask.bytes[y * mask.wb + x / 8] >> (7 - x % 8)) & 1;
                        const TestPic& from = set == (flag == 0) ? second : first;
                        ASSERT_EQ(dst.pixel(x, y), from.pixel(x, y))
                            << bits << " w" << width << " flag " << flag << " at " << x << "," << y;
                    }
                EXPECT_TRUE(dst.paddingIntact());
            }
}

// Runs the test once for each kernel path the fixture provides.
LXTEST_KERNEL_PATHS(PicBufCombinePaths);

TEST(PicBufCombine, SetBitsTakeTheOtherPicture)
{
    TestPic first(5, 3, 8, 1), second(5, 3, 8, 1), dst(5, 3, 8, 1);
    first.fillPattern(1);
    second.fillPattern(2);
    Binary mask(4, 2); // smaller: only the common part is replaced
    // Bits at (1, 0) and (3, 1) select second. Every other pixel keeps first, including column 4
    // and row 2, which lie outside the 4 x 2 mask.
    mask.set(1, 0);
    mask.set(3, 1);
    ASSERT_EQ(API::CombineViaBinary(dst.p(), first.p(), second.p(), &mask.rec, 0), 0);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x) {
            const bool set = (x == 1 && y == 0) || (x == 3 && y == 1);
            EXPECT_EQ(dst.get(x, y, 0), (set ? second : first).get(x, y, 0));
        }
    // A smaller second source stands in a zeroed picture of dst's size.
    TestPic small(2, 2, 8, 1);
    small.fillPattern(3);
    Binary all(5, 3);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            all.set(x, y);
    // Every bit is set, so (1, 1) inside small copies it, and (4, 2) outside small becomes 0.
    ASSERT_EQ(API::CombineViaBinary(dst.p(), first.p(), small.p(), &all.rec, 0), 0);
    EXPECT_EQ(dst.get(1, 1, 0), small.get(1, 1, 0));
    EXPECT_EQ(dst.get(4, 2, 0), 0u);
    // Other bits or components: refused.
    TestPic deep(5, 3, 12, 1), colour(5, 3, 8, 3);
    // A 12-bit second source, a three-component one and a null mask are each refused, and dst
    // keeps what the previous call wrote.
    const std::vector<uint8_t> before = dst.bytes();
    EXPECT_EQ(API::CombineViaBinary(dst.p(), first.p(), deep.p(), &mask.rec, 0), -9);
    EXPECT_EQ(API::CombineViaBinary(dst.p(), first.p(), colour.p(), &mask.rec, 0), -9);
    EXPECT_EQ(API::CombineViaBinary(dst.p(), first.p(), second.p(), nullptr, 0), -9);
    EXPECT_EQ(dst.bytes(), before);
}

TEST(PicBufGreyRatio, ComponentsMulGrayDivGray)
{
    TestPic dst(3, 1, 8, 3), num(3, 1, 8, 1), den(3, 1, 8, 1);
    dst.setPixel(0, 0, {10, 20, 30});
    dst.setPixel(1, 0, {100, 200, 250});
    dst.setPixel(2, 0, {1, 2, 3});
    num.setPixel(0, 0, {4});
    num.setPixel(1, 0, {3});
    num.setPixel(2, 0, {77});
    den.setPixel(0, 0, {2});
    den.setPixel(1, 0, {1});
    den.setPixel(2, 0, {0});
    // Each component is multiplied by num and divided by den: 10 x 4 / 2 = 20, 40 and 60. 100 x 3
    // = 300 and above clamp to 255, and a zero denominator yields the numerator, 77, in every
    // component.
    ASSERT_EQ(API::ComponentsMulGrayDivGray(dst.p(), num.p(), den.p()), 0);
    EXPECT_EQ(dst.pixel(0, 0), (Pixel{20, 40, 60}));
    EXPECT_EQ(dst.pixel(1, 0), (Pixel{255, 255, 255}));
    EXPECT_EQ(dst.pixel(2, 0), (Pixel{77, 77, 77}));
    // A numerator of three components: 0, nothing changed.
    TestPic num3(3, 1, 8, 3), den3(3, 1, 8, 3);
    const std::vector<uint8_t> before = dst.bytes();
    EXPECT_EQ(API::ComponentsMulGrayDivGray(dst.p(), num3.p(), den3.p()), 0);
    EXPECT_EQ(dst.bytes(), before);
    TestPic den12(3, 1, 12, 1);
    // An 8-bit numerator against a 12-bit denominator is refused.
    EXPECT_EQ(API::ComponentsMulGrayDivGray(dst.p(), num.p(), den12.p()), -9);
}

// ---- Background subtraction ---------------------------------------------------------------

TEST(PicBufBackground, FlatAndRampPicturesBecomeZero)
{
    for (const uint32_t bits : {8u, 12u, 16u}) {
        TestPic flat(7, 5, bits, 3), dst(7, 5, bits, 3, 4);
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 7; ++x)
                flat.setPixel(x, y, {40, 90, 200});
        // Every envelope of a flat picture equals it, so the whole sample is removed.
        ASSERT_EQ(API::BackgroundSubtraction(dst.p(), flat.p(), 1.0, 0), 0);
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 7; ++x)
                ASSERT_EQ(dst.pixel(x, y), (Pixel{0, 0, 0})) << bits;
        EXPECT_TRUE(dst.paddingIntact());
        // Rows holding the same steep ramp: three envelopes equal the picture.
        TestPic ramp(9, 4, bits, 1), out(9, 4, bits, 1);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 9; ++x)
                ramp.set(x, y, 0, 25 * x);
        // The left envelope climbs only 50 hundredths per pixel (slope 0.5) against 2500 per pixel
        // of ramp, so it sorts lowest. The middle two values equal the sample, and removing them
        // leaves 0.
        ASSERT_EQ(API::BackgroundSubtraction(out.p(), ramp.p(), 0.5, 0), 0);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 9; ++x)
                ASSERT_EQ(out.get(x, y, 0), 0u) << bits << " " << x;
    }
}

// The background by its definition: four whole envelopes in hundredths of
// a unit, the mean of their two middle values, at most the sample.
std::vector<uint32_t> backgroundReference(const TestPic& src, uint32_t step, bool invert)
{
    const SLxPicBuf& r = src.rec();
    // full is the depth's maximum, used to invert samples by complement.
    const uint32_t w = r.uiWidth, h = r.uiHeight, comps = r.uiComps, full = maxOf(r.uiBpc);
    const auto at = [&](uint32_t x, uint32_t y, uint32_t c) {
        return (size_t(y) * w + x) * comps + c;
    };
    std::vector<uint32_t> v(size_t(w) * h * comps), left(v.size()), right(v.size()), up(v.size()),
        down(v.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < comps; ++c)
                v[at(x, y, c)] = invert ? ~src.get(x, y, c) & full : src.get(x, y, c);
    // An envelope rises by step hundredths while it is below the sample, and otherwise drops onto
    // the sample. Each one starts at its edge with 100 x the sample.
    const auto follow = [&](uint32_t previous, uint32_t sample) {
        return previous < 100 * sample ? previous + step : 100 * sample;
    };
    for (uint32_t c = 0; c < comps; ++c)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // One sweep fills all four envelopes. Left and up run forward in x and y, right
                // and down run over the mirrored xr and yd, and each reads the neighbour already
                // filled on its side.
                const uint32_t xr = w - 1 - x, yd = h - 1 - y;
                left[at(x, y, c)] =
                    x ? follow(left[at(x - 1, y, c)], v[at(x, y, c)]) : 100 * v[at(x, y, c)];
                right[at(xr, y, c)] =
                    x ? follow(right[at(xr + 1, y, c)], v[at(xr, y, c)]) : 100 * v[at(xr, y, c)];
                up[at(x, y, c)] =
                    y ? follow(up[at(x, y - 1, c)], v[at(x, y, c)]) : 100 * v[at(x, y, c)];
                down[at(x, yd, c)] =
                    y ? follow(down[at(x, yd + 1, c)], v[at(x, yd, c)]) : 100 * v[at(x, yd, c)];
            }
    std::vector<uint32_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        std::vector<uint64_t> e = {left[i], right[i], up[i], down[i]};
        std::sort(e.begin(), e.end());
        // (e[1] + e[2]) / 200 averages the middle two and turns hundredths into whole units,
        // truncating; the cap at v[i] keeps the unsigned difference from wrapping. For example,
        // envelopes of 100 under a sample of 200 remove 1, leaving 199.
        const uint32_t kept = v[i] - uint32_t(std::min<uint64_t>((e[1] + e[2]) / 200, v[i]));
        // Inverted results are complemented back into the depth's range.
        out[i] = invert ? ~kept & full : kept;
    }
    return out;
}

// Sizes, depths, components, padding, slopes and inversion against the
// definition, into another picture and in place.
TEST(PicBufBackground, MatchesTheDefinition)
{
    struct Case {
        uint32_t width, height, bits, comps, padding;
        double slope;
        bool invert;
    };
    const Case cases[] = {
        {1, 1, 8, 1, 0, 1.0, false},   {13, 7, 8, 3, 4, 0.5, false}, {9, 11, 12, 1, 0, 0.3, false},
        {17, 5, 16, 2, 4, 2.0, false}, {6, 9, 8, 1, 0, 0.01, true},  {10, 6, 12, 3, 0, 0.7, true},
        {1, 8, 16, 1, 0, 1.0, true},   {8, 1, 8, 2, 0, 1.0, false},
    };
    for (const Case& k : cases)
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << k.width << "x" << k.height << " " << k.bits << "x" << k.comps
                         << " invert " << k.invert << " in place " << inPlace);
            TestPic src(k.width, k.height, k.bits, k.comps, k.padding);
            TestPic dst(k.width, k.height, k.bits, k.comps, k.padding);
            // A slow wave with noise, so the envelopes both climb and drop.
            const uint32_t full = maxOf(k.bits);
            // The wave stays within 0.1 to 0.7 of full and the added pattern bits at most full /
            // 16, so samples never exceed full.
            for (uint32_t y = 0; y < k.height; ++y)
                for (uint32_t x = 0; x < k.width; ++x)
                    for (uint32_t c = 0; c < k.comps; ++c)
                        src.set(x, y, c,
                                uint32_t(full * (0.4 + 0.3 * std::sin(0.7 * x + 0.4 * y + c))) +
                                    (TestPic::patternValue(x, y, c, k.bits) & (full >> 3)) / 2);
            // The step is in hundredths of a unit per pixel: slope 0.5 at 8 bits gives 50. Deeper
            // pictures go through CalcDblToUint first.
            const uint32_t step = k.bits == 8 ? uint32_t(k.slope * 100)
                                              : CLxPicMemAPI::CalcDblToUint(k.slope, k.bits) * 100;
            // Built before the call, because in place the call overwrites src.
            const std::vector<uint32_t> expected = backgroundReference(src, step, k.invert);
            TestPic& out = inPlace ? src : dst;
            ASSERT_EQ(API::BackgroundSubtraction(out.p(), src.p(), k.slope, k.invert), 0);
            for (uint32_t y = 0; y < k.height; ++y)
                for (uint32_t x = 0; x < k.width; ++x)
                    for (uint32_t c = 0; c < k.comps; ++c)
                        ASSERT_EQ(out.get(x, y, c),
                                  expected[(size_t(y) * k.width + x) * k.comps + c])
                            << x << "," << y << "," << c;
            EXPECT_TRUE(out.paddingIntact());
        }
}

TEST(PicBufBackground, SinglePeakLosesOneUnit)
{
    TestPic src(7, 7, 8, 1), dst(7, 7, 8, 1);
    std::memset(src->pData, 0, src->uiSize);
    // Slope 1 at 8 bits climbs 100 hundredths per pixel, so all four envelopes reach only 100 at
    // the peak from zero neighbours. (100 + 100) / 200 = 1 is removed, leaving 199, and zero
    // samples stay 0.
    src.set(3, 3, 0, 200);
    ASSERT_EQ(API::BackgroundSubtraction(dst.p(), src.p(), 1.0, 0), 0);
    EXPECT_EQ(dst.get(3, 3, 0), 199u);
    EXPECT_EQ(dst.get(2, 3, 0), 0u);
    EXPECT_EQ(dst.get(4, 4, 0), 0u);
}

TEST(PicBufBackground, InvertedFlatBrightComesOutAtTheMaximum)
{
    TestPic src(6, 6, 8, 1), dst(6, 6, 8, 1);
    // Inverted, the background is 25 and the detail 155. The envelopes climb from 2500 to 2600
    // hundredths, so 26 is removed and 129 kept, which complements to 255 - 129; the flat
    // background loses all of its 25 and comes out at 255.
    std::memset(src->pData, 230, src->uiSize);
    src.set(2, 2, 0, 100); // a dark detail
    ASSERT_EQ(API::BackgroundSubtraction(dst.p(), src.p(), 1.0, 1), 0);
    EXPECT_EQ(dst.get(0, 0, 0), 255u);
    EXPECT_EQ(dst.get(5, 4, 0), 255u);
    EXPECT_EQ(dst.get(2, 2, 0), 255u - 129u); // 130 deep, less the one unit
}

// The slope's magnitude held to 0.01 .. 2.0: 5 acts as 2, -0.5 as 0.5, 0
// and not a number as 0.01.
TEST(PicBufBackground, SlopesAreHeldToTheirRange)
{
    TestPic src(9, 1, 8, 1);
    std::memset(src->pData, 0, src->uiSize);
    src.set(4, 0, 0, 250);
    // Each slope writes into a fresh destination, so results never carry over between calls.
    const auto result = [&](double slope) {
        TestPic dst(9, 1, 8, 1);
        EXPECT_EQ(API::BackgroundSubtraction(dst.p(), src.p(), slope, 0), 0);
        return dst.bytes();
    };
    EXPECT_EQ(result(5.0), result(2.0));
    EXPECT_EQ(result(-0.5), result(0.5));
    EXPECT_EQ(result(0.0), result(0.01));
    EXPECT_EQ(result(std::numeric_limits<double>::quiet_NaN()), result(0.01));
    // Different results at 2.0 and 0.01 mean the equalities above cannot be met by an output that
    // ignores the slope.
    EXPECT_NE(result(2.0), result(0.01));
}

TEST(PicBufBackground, RefusedPicturesAndShallowDepths)
{
    TestPic src(4, 3, 8, 1), dst(4, 3, 8, 3), same(4, 3, 8, 1);
    dst.fillPattern();
    const std::vector<uint8_t> before = dst.bytes();
    // A one-component source against a three-component destination, and a null destination, are
    // both refused with -9, and dst stays unchanged.
    EXPECT_EQ(API::BackgroundSubtraction(dst.p(), src.p(), 1.0, 0), -9);
    EXPECT_EQ(API::BackgroundSubtraction(nullptr, src.p(), 1.0, 0), -9);
    EXPECT_EQ(dst.bytes(), before);
    TestPic s7(4, 3, 7, 1), d7(4, 3, 7, 1);
    s7.fillPattern();
    // At 7 bits the call succeeds, and the output equals the source.
    ASSERT_EQ(API::BackgroundSubtraction(d7.p(), s7.p(), 1.0, 0), 0);
    EXPECT_TRUE(API::IsEqual(d7.p(), s7.p()));
}

} // namespace
