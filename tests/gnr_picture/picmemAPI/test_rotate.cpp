// Rotation and affine resampling: destination sizes, the exact paths, the
// nearest and bilinear kernels against known answers and against a reference
// that tests every neighbour of every pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gnr_picture/LxPicLibTables.h"
#include "gnr_picture/kernel_paths.h"
#include "gnr_picture/picmemAPI/LxKernelClones.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxRotateKernels.h"
#include "gnr_picture/picmemAPI/LxRotateKernelsT.h"
#include "kernel_test_support.h"

using kerneltest::kMarker;
using kerneltest::TestPicture;

namespace
{

// Passed wherever the tests want nearest sampling; as the truncation test shows, the sample
// position is truncated toward zero rather than rounded.
constexpr auto kNearest = CLxPicMemAPI::eLxStretchNearest;
constexpr auto kBilinear = CLxPicMemAPI::eLxStretchBSpline; // any mode but 1

// The picture holds w x h pixels of comps components, each of `bytes` bytes, with pad extra bytes
// per line. It is filled from an mt19937 seeded with seed, so each seed gives the same pixels on
// every run. valueBits is handed to fill along with the generator.
TestPicture randomPicture(uint32_t comps, uint32_t bytes, uint32_t w, uint32_t h, uint32_t pad,
                          uint32_t seed, uint32_t valueBits)
{
    TestPicture p({comps, bytes}, w, h, pad);
    std::mt19937 rng(seed);
    p.fill(rng, valueBits);
    return p;
}

// The API takes a pixel count rather than a height, so width times lines is passed for each
// picture. Rotate derives whole lines from that count: width 8 with a count of 7 gives no line,
// and BadInput expects 0 with nothing written.
int rotate(TestPicture& d, const TestPicture& s, uint32_t bits, double angle,
           const void* background, CLxPicMemAPI::ELxPicStretchMode mode, bool fit)
{
    return CLxPicMemAPI::Rotate(d.data(), d.pitch(), d.width(), d.width() * d.lines(), s.data(),
                                s.pitch(), s.width(), s.width() * s.lines(), s.comps(), bits, angle,
                                background, mode, fit);
}

// The six coefficients go through unchanged. As the deep-colour test walks them, destination pixel
// (x, y) reads source (m4 + m0*x + m2*y, m5 + m1*x + m3*y). So m0 and m1 step along a destination
// line, m2 and m3 step from line to line, and m4 and m5 are the offsets.
int matrix(TestPicture& d, const TestPicture& s, uint32_t bits, const lxrot::Affine& m,
           const void* background, CLxPicMemAPI::ELxPicStretchMode mode)
{
    return CLxPicMemAPI::RotateMatrix(d.data(), d.pitch(), d.width(), d.width() * d.lines(),
                                      s.data(), s.pitch(), s.width(), s.width() * s.lines(),
                                      s.comps(), bits, m.m0, m.m1, m.m2, m.m3, m.m4, m.m5,
                                      background, mode);
}

// --- Destination size ----------------------------------------------------------

struct SizeCase {
    double angle;
    uint32_t w, h;
};

class RotateDestSize : public ::testing::TestWithParam<SizeCase>
{
};

// The size is the bounding box of the turned source with the fraction dropped. At 30 degrees the
// width is 100*cos30 + 50*sin30 = 86.6 + 25 = 111.6, giving 111. The height is 100*sin30 +
// 50*cos30 = 50 + 43.3 = 93.3, giving 93.
TEST_P(RotateDestSize, OfAHundredByFifty)
{
    uint32_t w = 0, h = 0;
    ASSERT_EQ(CLxPicMemAPI::RotateGetDestSize(&w, &h, 100, 50, GetParam().angle), 0);
    EXPECT_EQ(w, GetParam().w);
    EXPECT_EQ(h, GetParam().h);
}

// The angles are taken modulo a whole turn: 450 and 270 give the same swapped 50 x 100 as -90,
// while 360, 0 and -180 keep 100 x 50. At 45 degrees both sides are 150 * 0.7071 = 106.07, giving
// 106.
INSTANTIATE_TEST_SUITE_P(Angles, RotateDestSize,
                         ::testing::Values(SizeCase{30, 111, 93}, SizeCase{45, 106, 106},
                                           SizeCase{-90, 50, 100}, SizeCase{450, 50, 100},
                                           SizeCase{360, 100, 50}, SizeCase{0, 100, 50},
                                           SizeCase{-180, 100, 50}, SizeCase{270, 50, 100}));

// NaN and both infinities are refused with -4, and the output sizes keep the values they had
// before the call.
TEST(RotateDestSizeErrors, NonFiniteAngleOrMissingSizeLeavesTheSizes)
{
    for (double angle :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        uint32_t w = 7, h = 9;
        EXPECT_EQ(CLxPicMemAPI::RotateGetDestSize(&w, &h, 100, 50, angle), -4);
        EXPECT_EQ(w, 7u);
        EXPECT_EQ(h, 9u);
    }
    uint32_t w = 0;
    // A missing height pointer is refused with the same code.
    EXPECT_EQ(CLxPicMemAPI::RotateGetDestSize(&w, nullptr, 100, 50, 30), -4);
}

// --- Exact paths -------------------------------------------------------------------

TEST(RotateExact, WholeTurnsCopyAndKeepThePadding)
{
    // The source has 2 bytes of padding per line and the destinations have 1, so a copy that moved
    // whole pitches would show up as a mismatch.
    const TestPicture s = randomPicture(3, 1, 13, 7, 2, 1, 8);
    // -1e-300 counts as no turn at all and takes the copy path, just like the whole turns.
    for (double angle : {-360.0, 0.0, 720.0, -1e-300}) {
        TestPicture d({3, 1}, 13, 7, 1);
        const uint8_t zero[3] = {0, 0, 0};
        ASSERT_EQ(rotate(d, s, 8, angle, zero, kBilinear, true), 0);
        for (uint32_t y = 0; y < 7; ++y) {
            // 39 bytes is 13 pixels of 3 bytes; only the pixels of each line are compared.
            EXPECT_EQ(std::memcmp(d.data() + y * d.pitch(), s.data() + y * s.pitch(), 39), 0)
                << angle;
            // The first padding byte after the pixels still holds the marker, which shows the copy
            // wrote only pixels.
            EXPECT_EQ(d.data()[y * d.pitch() + 39], kMarker);
        }
    }
}

TEST(RotateExact, JustBelowAWholeTurnTakesTheGeneralPath)
{
    // The general bilinear path clears the padding for an all-0 background;
    // the copy never touches it.
    const TestPicture s = randomPicture(1, 1, 9, 5, 2, 2, 8);
    TestPicture d({1, 1}, 9, 5, 3);
    const uint8_t zero = 0;
    // Though within about 5e-11 of 360, this angle is not treated as a whole turn.
    ASSERT_EQ(rotate(d, s, 8, 359.99999999995, &zero, kBilinear, false), 0);
    EXPECT_EQ(d.data()[9], 0);
}

// One pixel format (components, bytes per component, significant bits) and one source size.
struct RightAngleCase {
    uint32_t comps, bytes, bits;
    uint32_t w, h;
};

class RotateRightAngle : public ::testing::TestWithParam<RightAngleCase>
{
};

// Every pixel of the three turns by its formula, in both traversal orders
// (wide and tall sources) and for every pixel size with a loop of its own.
TEST_P(RotateRightAngle, MatchesTheFormula)
{
    const RightAngleCase c = GetParam();
    // The seed depends on the size so that each case gets different pixels. The values fill every
    // bit of a component.
    const TestPicture s = randomPicture(c.comps, c.bytes, c.w, c.h, 1, c.w * 7 + c.h, 8 * c.bytes);
    const uint32_t p = c.comps * c.bytes;
    // The kernel pointer has the signature shared by rotate_90, rotate_180 and rotate_270, so the
    // loop can call each directly.
    struct Turn {
        double angle;
        bool swaps;
        int (*kernel)(void*, uint32_t, uint32_t, uint32_t, const void*, uint32_t, uint32_t,
                      uint32_t, uint32_t, uint32_t);
    };
    for (const Turn& t :
         {Turn{90, true, rotate_90}, Turn{180, false, rotate_180}, Turn{270, true, rotate_270}}) {
        // Quarter turns swap width and height; 180 keeps them.
        const uint32_t dw = t.swaps ? c.h : c.w;
        const uint32_t dh = t.swaps ? c.w : c.h;
        TestPicture viaDispatch({c.comps, c.bytes}, dw, dh, 2);
        TestPicture viaKernel({c.comps, c.bytes}, dw, dh, 2);
        // Subtracting 720 checks that the dispatcher reduces the angle to a right angle before
        // choosing an exact kernel. A null background is accepted here because every destination
        // pixel comes from the source.
        ASSERT_EQ(rotate(viaDispatch, s, c.bits, t.angle - 720.0, nullptr, kBilinear, true), 0);
        ASSERT_EQ(t.kernel(viaKernel.data(), viaKernel.pitch(), dw, dh, s.data(), s.pitch(), c.w,
                           c.h, c.comps, c.bits),
                  0);
        // The whole buffers are compared, padding included, so the dispatcher and the direct
        // kernel must write exactly the same bytes.
        EXPECT_EQ(viaDispatch.bytes(), viaKernel.bytes()) << t.angle;
        for (uint32_t y = 0; y < dh; ++y)
            for (uint32_t x = 0; x < dw; ++x) {
                uint32_t sx, sy;
                // For 90 degrees with a 5 x 3 source, destination (0, 0) reads source (4, 0): the
                // source's last column becomes the first line.
                if (t.angle == 90) {
                    sx = c.w - 1 - y;
                    sy = x;
                } else if (t.angle == 180) {
                    sx = c.w - 1 - x;
                    sy = c.h - 1 - y;
                } else {
                    // For 270 degrees, destination (x, y) reads source (y, h-1-x), the mirror
                    // image of the 90-degree formula.
                    sx = y;
                    sy = c.h - 1 - x;
                }
                ASSERT_EQ(std::memcmp(viaKernel.data() + y * viaKernel.pitch() + x * p,
                                      s.data() + sy * s.pitch() + sx * p, p),
                          0)
                    << t.angle << " at " << x << ", " << y;
            }
        // Padding and the bytes after the last line keep their marker.
        for (uint32_t y = 0; y < dh; ++y)
            EXPECT_EQ(viaKernel.data()[y * viaKernel.pitch() + dw * p], kMarker);
    }
}

// The pixel sizes covered are 1, 2, 3, 4, 5, 6, 7, 8 and 12 bytes. The sizes include 1 x 1, wide
// against tall pairs, and sizes on both sides of multiples of 8.
INSTANTIATE_TEST_SUITE_P(
    PixelSizes, RotateRightAngle,
    ::testing::Values(RightAngleCase{1, 1, 8, 5, 3}, RightAngleCase{1, 1, 8, 3, 5},
                      RightAngleCase{1, 1, 8, 1, 1}, RightAngleCase{1, 2, 12, 7, 4},
                      RightAngleCase{1, 2, 16, 19, 21}, RightAngleCase{1, 2, 16, 24, 8},
                      RightAngleCase{1, 1, 8, 21, 19}, RightAngleCase{1, 1, 8, 16, 40},
                      RightAngleCase{3, 1, 8, 4, 9}, RightAngleCase{3, 1, 8, 21, 19},
                      RightAngleCase{3, 1, 8, 16, 40}, RightAngleCase{4, 1, 8, 9, 4},
                      RightAngleCase{3, 2, 16, 5, 6}, RightAngleCase{4, 2, 16, 70, 3},
                      RightAngleCase{2, 2, 16, 3, 70}, RightAngleCase{3, 4, 24, 6, 5},
                      RightAngleCase{5, 1, 8, 5, 6}, RightAngleCase{7, 1, 8, 131, 67}));

// The vector tiles of 3-byte pixels against the plain loop, on sizes around
// the 8-pixel tiles, with and without line padding. The buffers end with the
// last line's last byte, so that a vector access past a line shows under
// the address sanitizer.
TEST(RotateRightAngle, VectorTilesOfThreeBytesMatchThePlainLoop)
{
    // The test cannot run where vector paths are unavailable, and it is skipped there.
    LXTEST_SKIP_WITHOUT_VECTOR_PATHS();
    const uint32_t sizes[][2] = {{8, 8},   {9, 17}, {17, 9}, {23, 16},
                                 {16, 23}, {1, 31}, {31, 1}, {64, 40}};
    std::mt19937 rng(63);
    for (const auto& size : sizes)
        for (uint32_t pad : {0u, 5u}) {
            const uint32_t w = size[0], h = size[1];
            // The source lines hold w pixels and the destination lines hold h pixels, because a
            // quarter turn swaps the sides.
            const uint32_t srcWB = 3 * w + pad, dstWB = 3 * h + pad;
            std::vector<uint8_t> src(size_t(srcWB) * h);
            for (uint8_t& b : src)
                b = uint8_t(rng());
            for (auto kernel : {rotate_90, rotate_270}) {
                std::vector<uint8_t> turned[2];
                for (int vector = 0; vector < 2; ++vector) {
                    // Index 0 runs with vector paths off and index 1 with them on, so the two
                    // results come from the plain loop and the tiles.
                    const lxpic::Avx2PathsScope path(vector == 1);
                    // Both destinations start as markers, so a byte written by only one path shows
                    // up in the comparison.
                    turned[vector].assign(size_t(dstWB) * w, kMarker);
                    // The destination is h pixels wide and w lines high.
                    EXPECT_EQ(
                        kernel(turned[vector].data(), dstWB, h, w, src.data(), srcWB, w, h, 3, 8),
                        0);
                }
                EXPECT_EQ(turned[0], turned[1])
                    << w << " x " << h << " pad " << pad << (kernel == rotate_90 ? " 90" : " 270");
            }
        }
}

// --- General path --------------------------------------------------------------------

TEST(RotateGeneral, QuarterTurnIntoTheSameShapeFitsAtHalfSizeCentred)
{
    // 100 x 50 turned by 90 degrees into 100 x 50: no exact path; fit scales
    // by 2, so the 50 x 100 result shows 25 x 50 in the middle.
    TestPicture s({1, 1}, 100, 50, 0);
    // The source is one flat value, so every destination pixel is either 200 or the background.
    std::memset(s.data(), 200, 100 * 50);
    TestPicture d({1, 1}, 100, 50, 0);
    const uint8_t background = 7;
    ASSERT_EQ(rotate(d, s, 8, 90, &background, kNearest, true), 0);
    for (uint32_t y = 0; y < 50; ++y)
        for (uint32_t x = 0; x < 100; ++x) {
            const uint32_t v = d.get(x, y, 0);
            // With fit, the 50-pixel-wide turned source is halved to 25 and centred in 100
            // columns, covering 37.5 to 62.5. Columns outside 37..63 must be background.
            if (x < 37 || x > 63) {
                ASSERT_EQ(v, 7u) << x << ", " << y;
            } else if (x >= 39 && x <= 61 && y >= 1 && y <= 48) {
                ASSERT_EQ(v, 200u) << x << ", " << y;
            }
        }
    // Without fit the scale is 1: the middle line is covered from edge to
    // edge of the turned source's 50 columns.
    ASSERT_EQ(rotate(d, s, 8, 90, &background, kNearest, false), 0);
    EXPECT_EQ(d.get(50, 25, 0), 200u);
    EXPECT_EQ(d.get(10, 25, 0), 7u);
}

// For 2 and 5 components, a bilinear request writes the same bytes as nearest, so these counts are
// never blended.
TEST(RotateGeneral, TwoAndFiveComponentsAreAlwaysNearest)
{
    // A scaled turn with fractional offsets, so nearest and bilinear would differ wherever
    // blending took place.
    const lxrot::Affine m{0.8, 0.3, -0.3, 0.8, 2.25, -1.5};
    for (uint32_t comps : {2u, 5u}) {
        const TestPicture s = randomPicture(comps, 1, 11, 9, 1, comps, 8);
        TestPicture a({comps, 1}, 12, 10, 1);
        TestPicture b({comps, 1}, 12, 10, 1);
        ASSERT_EQ(matrix(a, s, 8, m, nullptr, kNearest), 0);
        ASSERT_EQ(matrix(b, s, 8, m, nullptr, kBilinear), 0);
        EXPECT_EQ(a.bytes(), b.bytes()) << comps;
    }
}

TEST(RotateGeneral, NearestTruncatesTowardZero)
{
    TestPicture s({1, 1}, 4, 1, 0);
    for (uint32_t x = 0; x < 4; ++x)
        s.put(x, 0, 0, 10 + x);
    const uint8_t background = 99;
    TestPicture d({1, 1}, 1, 1, 0);
    // A shift of -0.5 samples x = -0.5, which truncates toward zero to column 0 and gives 10.
    // Flooring would give -1, which is outside the source.
    ASSERT_EQ(matrix(d, s, 8, {1, 0, 0, 1, -0.5, 0}, &background, kNearest), 0);
    EXPECT_EQ(d.get(0, 0, 0), 10u); // -0.5 falls on column 0
    // -1.0 is a whole pixel left of the source and yields the background, 99.
    ASSERT_EQ(matrix(d, s, 8, {1, 0, 0, 1, -1.0, 0}, &background, kNearest), 0);
    EXPECT_EQ(d.get(0, 0, 0), 99u); // -1 is outside
    // 3.999 and 0.999 truncate to column 3, row 0, giving 13. No background is needed because the
    // sample lies inside the source.
    ASSERT_EQ(matrix(d, s, 8, {1, 0, 0, 1, 3.999, 0.999}, nullptr, kNearest), 0);
    EXPECT_EQ(d.get(0, 0, 0), 13u);
}

TEST(RotateGeneral, BilinearIdentityCopiesExactly)
{
    struct Format {
        uint32_t comps, bytes, bits;
    };
    // Both 8-bit and 16-bit components are covered, including 12 significant bits stored in 2
    // bytes.
    for (const Format f : {Format{1, 1, 8}, Format{3, 1, 8}, Format{4, 1, 8}, Format{1, 2, 12},
                           Format{3, 2, 16}, Format{4, 2, 16}}) {
        const TestPicture s = randomPicture(f.comps, f.bytes, 17, 6, 1, f.comps + f.bytes, f.bits);
        TestPicture d({f.comps, f.bytes}, 17, 6, 1);
        // With the identity, bilinear must return each source value unchanged in every format,
        // with no rounding drift.
        ASSERT_EQ(matrix(d, s, f.bits, {1, 0, 0, 1, 0, 0}, nullptr, kBilinear), 0);
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < 17; ++x)
                for (uint32_t c = 0; c < f.comps; ++c)
                    ASSERT_EQ(d.get(x, y, c), s.get(x, y, c)) << f.comps << "x" << f.bits;
    }
}

TEST(RotateGeneral, ZeroBackgroundClearsThePaddingOtherBackgroundsKeepIt)
{
    const TestPicture s = randomPicture(1, 1, 8, 8, 0, 3, 8);
    TestPicture d({1, 1}, 8, 8, 4);
    const uint8_t zero = 0;
    // The offset of 50 puts every sample outside the 8 x 8 source, so every pixel is background.
    ASSERT_EQ(matrix(d, s, 8, {1, 0, 0, 1, 50, 50}, &zero, kBilinear), 0);
    // With a zero background, every byte of a whole pitch is 0 on each line but the last, padding
    // included.
    for (uint32_t y = 0; y + 1 < 8; ++y)
        for (uint32_t i = 0; i < d.pitch(); ++i)
            ASSERT_EQ(d.data()[y * d.pitch() + i], 0) << y << ", " << i;
    // The last line ends at its pixels: its padding may be past the memory.
    EXPECT_EQ(d.data()[7 * d.pitch() + 8], kMarker);

    TestPicture e({1, 1}, 8, 8, 4);
    const uint8_t seven = 7;
    // With a non-zero background, the pixels take the background and the padding keeps its marker
    // on every line, including the last.
    ASSERT_EQ(matrix(e, s, 8, {1, 0, 0, 1, 50, 50}, &seven, kBilinear), 0);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x)
            ASSERT_EQ(e.get(x, y, 0), 7u);
        ASSERT_EQ(e.data()[y * e.pitch() + 8], kMarker);
    }
}

TEST(RotateGeneral, BilinearLeftOfColumnZeroBlendsItVertically)
{
    TestPicture s({1, 1}, 3, 4, 0);
    const uint32_t column[4] = {10, 200, 30, 90};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            s.put(x, y, 0, x == 0 ? column[y] : 255);
    const uint8_t background = 1;
    // x samples at x + m4, y at y + m5 + 0.5 with these values: fy = 128.
    TestPicture d({1, 1}, 1, 3, 0);
    // m4 = -0.5 puts each sample half a pixel left of column 0.
    ASSERT_EQ(matrix(d, s, 8, {1, 0, 0, 1, -0.5, 0.5}, &background, kBilinear), 0);
    // The four weights for a half-pixel fraction on both axes, read from the library's table.
    const uint8_t* w = g_LxBilinearWeights[128][128];
    for (uint32_t y = 0; y < 3; ++y)
        EXPECT_EQ(d.get(0, y, 0),
                  ((w[0] + w[2]) * column[y] + (w[1] + w[3]) * column[y + 1]) / 255u)
            << y;
    // At these offsets even the right-hand neighbours fall left of column 0, so every pixel is
    // background.
    for (double m4 : {-2.0, -2.5, -7.0}) {
        ASSERT_EQ(matrix(d, s, 8, {1, 0, 0, 1, m4, 0.5}, &background, kBilinear), 0);
        for (uint32_t y = 0; y < 3; ++y)
            EXPECT_EQ(d.get(0, y, 0), 1u) << m4;
        // Rows below the source once sent a run past the one-pixel line.
        EXPECT_EQ(d.data()[3 * d.pitch()], kMarker) << m4;
    }
}

TEST(RotateGeneral, DeepColourTakesWholePixelsByNearest)
{
    // 3 x 24 bits: 12-byte pixels, nearest in every mode.
    const TestPicture s = randomPicture(3, 4, 23, 17, 1, 5, 24);
    TestPicture d({3, 4}, 29, 27, 2);
    const uint8_t background[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Although bilinear is requested, 12-byte pixels are expected to be taken whole from a single
    // source pixel.
    ASSERT_EQ(rotate(d, s, 24, 30, background, kBilinear, false), 0);
    // The same walk, pixel by pixel.
    const double a = 30 * 0.017453292519943334, c = std::cos(a), sn = std::sin(a);
    // The offsets map the destination centre (14.5, 13.5) onto the source centre (11.5, 8.5). For
    // example, m4 = 11.5 - (c*14.5 - sn*13.5).
    const double m4 = 23 / 2.0 + sn * 27 / 2.0 - c * 29 / 2.0;
    const double m5 = 17 / 2.0 - c * 27 / 2.0 - sn * 29 / 2.0;
    double lx = m4, ly = m5;
    // Each line starts one step of (-sn, c) further on, and each pixel along the line steps by (c,
    // sn). These are the m2, m3 and m0, m1 terms of the matrix.
    for (uint32_t y = 0; y < 27; ++y, lx += -sn, ly += c) {
        double sx = lx, sy = ly;
        for (uint32_t x = 0; x < 29; ++x, sx += c, sy += sn) {
            const uint8_t* expected = background;
            // The bounds are open at -1 because truncation toward zero maps positions between -1
            // and 0 to pixel 0.
            if (sx > -1 && sx < 23 && sy > -1 && sy < 17)
                expected = s.data() + uint32_t(sy) * s.pitch() + uint32_t(sx) * 12;
            ASSERT_EQ(std::memcmp(d.data() + y * d.pitch() + x * 12, expected, 12), 0)
                << x << ", " << y;
        }
    }
}

TEST(RotateGeneral, BadInput)
{
    TestPicture s = randomPicture(1, 1, 8, 8, 0, 6, 8);
    TestPicture d({1, 1}, 8, 8, 0);
    const auto before = d.bytes();
    for (double angle : {std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), -1e308 * 10}) {
        EXPECT_EQ(rotate(d, s, 8, angle, nullptr, kNearest, false), -4);
        // A non-finite coefficient in the matrix is refused with the same code as a non-finite
        // angle.
        EXPECT_EQ(matrix(d, s, 8, {angle, 0, 0, 1, 0, 0}, nullptr, kNearest), -4);
    }
    // Width 0 and no whole line do nothing.
    EXPECT_EQ(CLxPicMemAPI::Rotate(d.data(), 8, 0, 64, s.data(), 8, 8, 64, 1, 8, 30, nullptr,
                                   kNearest, false),
              0);
    // A count of 7 pixels with a width of 8 holds no whole line.
    EXPECT_EQ(CLxPicMemAPI::Rotate(d.data(), 8, 8, 7, s.data(), 8, 8, 64, 1, 8, 30, nullptr,
                                   kNearest, false),
              0);
    EXPECT_EQ(d.bytes(), before);
    // Overlap, also when only the last line meets the other picture.
    EXPECT_EQ(rotate(s, s, 8, 30, nullptr, kNearest, false), -4);
    // The destination starts at the source's last line, so the two pictures share only those 8
    // bytes. That overlap alone is enough to be refused.
    EXPECT_EQ(CLxPicMemAPI::Rotate(s.data() + 7 * 8, 8, 8, 64, s.data(), 8, 8, 64, 1, 8, 30,
                                   nullptr, kNearest, false),
              -4);
    // Bit depths of 0 and 65 are refused with -2, and neither refusal writes anything.
    EXPECT_EQ(rotate(d, s, 0, 30, nullptr, kNearest, false), -2);
    EXPECT_EQ(rotate(d, s, 65, 30, nullptr, kNearest, false), -2);
    EXPECT_EQ(d.bytes(), before);
}

// --- Bilinear fixed point --------------------------------------------------------------

// Every pixel through the tested edge path: what the run without tests must
// reproduce.
template <class T, int C>
void referenceLinear(const lxrot::DstPlane& d, const lxrot::SrcPlane& s, const lxrot::Affine& m)
{
    const lxrot::LinearFrame f = lxrot::linearFrame(d.width, m);
    double lx = f.startX, ly = f.startY;
    for (uint32_t y = 0; y < d.height; ++y, lx += m.m2, ly += m.m3) {
        int64_t X = lxrot::roundFixed(double(f.D) * lx) + f.dx / 2;
        int64_t Y = lxrot::roundFixed(double(f.D) * ly) + f.dy / 2;
        for (uint32_t x = 0; x < d.width; ++x, X += f.dx, Y += f.dy)
            lxrot::edgePixel<T, C, int64_t>(d.line(y) + x * sizeof(T) * C, s, X, Y,
                                            int64_t(d.width));
    }
}

// The source and destination widths and heights for checkLinearForms.
struct LinearSizes {
    uint32_t sw, sh, dw, dh;
};

// The three results must be identical bytes, padding included. The 32-bit run, the 64-bit run and
// the reference each write into a picture of their own.
template <class T, int C>
void checkLinearForms(const lxrot::Affine& m, uint32_t seed,
                      const LinearSizes& sizes = {37, 29, 41, 33})
{
    const uint32_t sw = sizes.sw, sh = sizes.sh, dw = sizes.dw, dh = sizes.dh;
    const TestPicture src = randomPicture(C, sizeof(T), sw, sh, 1, seed, 8 * sizeof(T));
    const lxrot::SrcPlane s{src.data(), src.pitch(), sw, sh};
    std::vector<TestPicture> out(3, TestPicture({C, sizeof(T)}, dw, dh, 1));
    auto plane = [&](TestPicture& p) { return lxrot::DstPlane{p.data(), p.pitch(), dw, dh}; };
    // The matrix must fit in 32 bits, or comparing the int32_t form would prove nothing.
    ASSERT_TRUE(lxrot::linearFits32(lxrot::linearFrame(dw, m), dw, dh, m));
    lxrot::rotateLinear<T, C, int32_t>(plane(out[0]), s, m, nullptr);
    lxrot::rotateLinear<T, C, int64_t>(plane(out[1]), s, m, nullptr);
    referenceLinear<T, C>(plane(out[2]), s, m);
    EXPECT_EQ(out[0].bytes(), out[1].bytes());
    EXPECT_EQ(out[0].bytes(), out[2].bytes());
}

TEST(RotateLinear, ThirtyTwoAndSixtyFourBitsAndTheTestedPathAgree)
{
    for (double deg : {0.0, 30.0, 45.0, 137.0, 211.0, 300.0}) {
        const double a = deg * 0.017453292519943334, c = std::cos(a), s = std::sin(a);
        for (double scale : {1.0, 0.7, 1.9}) {
            // A turn by deg scaled by scale, with offsets that keep the sampled area over the 37 x
            // 29 source, so the edges and the interior are both met.
            const lxrot::Affine m{c * scale,
                                  s * scale,
                                  -s * scale,
                                  c * scale,
                                  18.5 + 20 * s - 20 * c,
                                  14.5 - 16 * c - 16 * s};
            // Each format gets its own seed, so the six formats see different pixels.
            checkLinearForms<uint8_t, 1>(m, uint32_t(deg));
            checkLinearForms<uint8_t, 3>(m, uint32_t(deg) + 1);
            checkLinearForms<uint8_t, 4>(m, uint32_t(deg) + 2);
            checkLinearForms<uint16_t, 1>(m, uint32_t(deg) + 3);
            checkLinearForms<uint16_t, 3>(m, uint32_t(deg) + 4);
            checkLinearForms<uint16_t, 4>(m, uint32_t(deg) + 5);
        }
    }
}

TEST(RotateLinear, EveryPositionAroundTheSourceRimAgrees)
{
    // A zoom of 256: each destination pixel moves 1/256 source pixel, so the
    // lines pass every fraction from 300 steps before the source to 300
    // after it, on both axes, where a neighbour enters or leaves. A slight
    // shear moves each line's start by one fixed-point unit and each pixel's
    // row by one along the line, so the rims are met at every unit too.
    const uint32_t sw = 3, sh = 2;
    // For a 3 x 2 source the destination is 1368 x 1112 pixels, 300 steps of 1/256 on each side of
    // the source.
    const LinearSizes sizes{sw, sh, 256 * sw + 600, 256 * sh + 600};
    const double z = 1.0 / 256, shift = -173.0 / 256, unit = z / sizes.dw;
    const lxrot::Affine zoom{z, 1.5 * unit, unit, z, shift, shift};
    checkLinearForms<uint8_t, 1>(zoom, 1, sizes);
    checkLinearForms<uint16_t, 3>(zoom, 2, sizes);
}

TEST(RotateLinear, LargeOffsetsGoToSixtyFourBits)
{
    // A source position far outside: 32 bits cannot hold it, and nothing of
    // the source shows, so the background stays.
    const TestPicture s = randomPicture(1, 1, 8, 8, 0, 9, 8);
    TestPicture d({1, 1}, 8, 8, 0);
    // An offset of three million pixels is too large for the 32-bit fixed-point form, so the
    // 64-bit form is used.
    const lxrot::Affine far{1, 0, 0, 1, 3e6, 0};
    ASSERT_FALSE(lxrot::linearFits32(lxrot::linearFrame(8, far), 8, 8, far));
    const uint8_t background = 42;
    ASSERT_EQ(matrix(d, s, 8, far, &background, kBilinear), 0);
    // No sample falls inside the source, so all 64 bytes are the background, 42.
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(d.data()[i], 42);
    // A shift of a whole number of pixels copies, whichever width is used.
    TestPicture big({1, 1}, 4, 2, 0);
    // A four-million-pixel line places the sampled columns 3999990 to 3999993 far from the origin
    // while still inside the source.
    TestPicture wide({1, 1}, 4000000, 1, 0);
    for (uint32_t x = 0; x < 4000000; x += 1)
        wide.data()[x] = uint8_t(x * 7);
    const lxrot::Affine shifted{1, 0, 0, 1, 3999990, 0};
    // The result is expected to be exact whichever width this call takes.
    ASSERT_EQ(matrix(big, wide, 8, shifted, nullptr, kBilinear), 0);
    for (uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(big.get(x, 0, 0), uint32_t(uint8_t((3999990 + x) * 7)));
}

} // namespace
