// Directional Hilbert transforms: constants, cosine lines turned into sines
// or kept by the direction, the older line form along rows and diagonals,
// the longest lines, and refused input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gnr_picture/thread_bytes_support.h"
#include "picbuf_test_support.h"
#include "test_support.h"

using picbuftest::Format;
using picbuftest::TestPic;

namespace
{

constexpr double kPi = 3.14159265358979323846;

void fillConstant(TestPic& pic, uint32_t value)
{
    for (uint32_t y = 0; y < pic.rec().uiHeight; ++y)
        for (uint32_t x = 0; x < pic.rec().uiWidth; ++x)
            pic.set(x, y, 0, value);
}

// Every line 1000 + 500 cos(2 pi k x / width).
void fillCosineLines(TestPic& pic, int k)
{
    // The line holds k periods, ranging from 500 to 1500. For instance, x = 0 gives 1500 for every
    // k.
    const uint32_t w = pic.rec().uiWidth;
    for (uint32_t y = 0; y < pic.rec().uiHeight; ++y)
        for (uint32_t x = 0; x < w; ++x)
            pic.set(x, y, 0, uint32_t(std::lround(1000 + 500 * std::cos(2 * kPi * k * x / w))));
}

// A constant has nothing to shift, so the output must equal the input exactly for each depth and
// angle. The height 2100 also runs the banded path.
TEST(Hilbert, AConstantComesBackUnchanged)
{
    // Above 2048 lines (1024 line pairs) the transform works in bands of
    // columns.
    for (uint32_t height : {21u, 2100u})
        for (uint32_t bits : {8u, 12u, 16u})
            for (double angle : {0.0, 30.0, 90.0, 211.0}) {
                // Only dst has padding, so paddingIntact checks that the transform writes no bytes
                // outside its lines.
                TestPic src(37, height, bits, 1), dst(37, height, bits, 1, 4);
                // 200 fits 8 bits and 3000 fits 12 bits, so each depth holds the constant
                // unclipped.
                fillConstant(src, bits == 8 ? 200 : 3000);
                ASSERT_EQ(CLxPicBufAPI::Hilbert(dst.p(), src.p(), angle), 0);
                EXPECT_TRUE(CLxPicBufAPI::IsEqual(dst.p(), src.p()))
                    << height << " " << bits << " " << angle;
                EXPECT_TRUE(dst.paddingIntact());
            }
}

TEST(Hilbert, CosineLinesBecomeSinesAcrossAndStayAlong)
{
    // (angle, sign of the sine; 0 keeps the cosine)
    struct Case {
        double angle;
        int sine;
    };
    for (int k : {1, 3, 7})
        for (uint32_t height : {8u, 5u, 1u, 2100u})
            for (const Case& c : {Case{0, 1}, Case{360, 1}, Case{-720, 1}, Case{180, -1},
                                  Case{90, 0}, Case{270, 0}}) {
                SCOPED_TRACE(::testing::Message()
                             << "k " << k << " height " << height << " angle " << c.angle);
                // Height 1 is included, and 2100 goes beyond the 2048-line band limit.
                TestPic src(64, height, 16, 1), dst(64, height, 16, 1);
                fillCosineLines(src, k);
                ASSERT_EQ(CLxPicBufAPI::Hilbert(dst.p(), src.p(), c.angle), 0);
                for (uint32_t y = 0; y < height; ++y)
                    for (uint32_t x = 0; x < 64; ++x) {
                        const double t = 2 * kPi * k * x / 64;
                        // Example for k = 1, x = 16: t = pi/2, so the expected value is 1500 at
                        // angle 0, 500 at 180, and the source pixel (1000) at 90.
                        const double want =
                            c.sine == 0 ? src.get(x, y, 0) : 1000 + c.sine * 500 * std::sin(t);
                        // A tolerance of 2 covers the rounding of both the input and the output to
                        // integers.
                        ASSERT_NEAR(double(dst.get(x, y, 0)), want, 2.0) << x << "," << y;
                    }
            }
}

// At 33 degrees, writing over the source must give the same bytes as writing into a separate
// picture.
TEST(Hilbert, InPlaceEqualsIntoAnotherPicture)
{
    TestPic src(30, 19, 12, 1), dst(30, 19, 12, 1);
    src.fillPattern(4);
    ASSERT_EQ(CLxPicBufAPI::Hilbert(dst.p(), src.p(), 33.0), 0);
    ASSERT_EQ(CLxPicBufAPI::Hilbert(src.p(), src.p(), 33.0), 0);
    EXPECT_TRUE(CLxPicBufAPI::IsEqual(dst.p(), src.p()));
}

// The complex array cannot be had: -3 and dst as it was.
TEST(Hilbert, WithoutTheComplexArrayMinusThreeAndTheDestinationUntouched)
{
    TestPic src(64, 48, 16, 1), dst(64, 48, 16, 1);
    src.fillPattern();
    const auto before = dst.bytes();
    // On a fresh thread started with 0, the call must return -3 and write nothing. The same call
    // on this thread then succeeds, so only that thread's setting causes the failure.
    OnFreshThread(0, [&] { EXPECT_EQ(CLxPicBufAPI::Hilbert(dst.p(), src.p(), 10.0), -3); });
    EXPECT_EQ(dst.bytes(), before);
    EXPECT_EQ(CLxPicBufAPI::Hilbert(dst.p(), src.p(), 10.0), 0);
}

// --- The older form ------------------------------------------------------------

TEST(HilbertOld, AConstantGivesZero)
{
    // 45, 405 and -315 name the same direction. In each case the older form must turn a constant
    // into 0 at both depths.
    for (uint32_t bits : {8u, 16u})
        for (double angle : {0.0, 45.0, 405.0, -315.0, 90.0}) {
            TestPic src(23, 17, bits, 1), dst(23, 17, bits, 1);
            fillConstant(src, 100);
            ASSERT_EQ(CLxPicBufAPI::Hilbert_OLD(dst.p(), src.p(), angle), 0);
            for (uint32_t y = 0; y < 17; ++y)
                for (uint32_t x = 0; x < 23; ++x)
                    ASSERT_EQ(dst.get(x, y, 0), 0u) << bits << " " << angle << " " << x << "," << y;
        }
}

// At 0 degrees every line is transformed whole (the whole turn reports each
// covered line): cosines become sines without the mean, negatives held at 0.
TEST(HilbertOld, LinesAtZeroDegreesBecomeTheirSines)
{
    for (int k : {1, 5}) {
        TestPic src(64, 6, 16, 1), dst(64, 6, 16, 1);
        fillCosineLines(src, k);
        ASSERT_EQ(CLxPicBufAPI::Hilbert_OLD(dst.p(), src.p(), 0.0), 0);
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                // The mean of 1000 is dropped and negative halves are clamped to 0: for k = 1, x =
                // 16 gives 500 and x = 48 gives 0.
                const double want = std::max(0.0, 500 * std::sin(2 * kPi * k * x / 64));
                ASSERT_NEAR(double(dst.get(x, y, 0)), want, 2.0) << x << "," << y;
            }
    }
}

TEST(HilbertOld, DiagonalsStopAtTheLastColumnAndLine)
{
    // Long thin pictures in both orientations at 45 degrees. The first call only checks the status
    // and the padding; the second, on a constant, must give all zeros.
    for (auto [w, h] :
         {std::pair{5u, 300u}, std::pair{300u, 5u}, std::pair{3u, 40u}, std::pair{40u, 3u}})
        for (uint32_t bits : {8u, 16u}) {
            TestPic src(w, h, bits, 1), dst(w, h, bits, 1, 4);
            src.fillPattern(w);
            EXPECT_EQ(CLxPicBufAPI::Hilbert_OLD(dst.p(), src.p(), 45.0), 0) << w << "x" << h;
            EXPECT_TRUE(dst.paddingIntact());
            fillConstant(src, 77);
            ASSERT_EQ(CLxPicBufAPI::Hilbert_OLD(dst.p(), src.p(), 45.0), 0);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    ASSERT_EQ(dst.get(x, y, 0), 0u);
        }
}

TEST(HilbertOld, LinesOf4096OrMoreAreRefused)
{
    {
        // 4096 lines of 3 pixels at 45 degrees return -2 with dst unchanged, while 4095 lines are
        // accepted.
        TestPic src(3, 4096, 8, 1), dst(3, 4096, 8, 1);
        src.fillPattern();
        const auto before = dst.bytes();
        EXPECT_EQ(CLxPicBufAPI::Hilbert_OLD(dst.p(), src.p(), 45.0), -2);
        EXPECT_EQ(dst.bytes(), before);
        TestPic shorter(3, 4095, 8, 1), out(3, 4095, 8, 1);
        EXPECT_EQ(CLxPicBufAPI::Hilbert_OLD(out.p(), shorter.p(), 45.0), 0);
    }
    // Rotated by 30 degrees, 3500 x 1000 has a diagonal above 4096.
    TestPic src(3500, 1000, 8, 1), dst(3500, 1000, 8, 1);
    const auto before = dst.bytes();
    // The source is never filled, since only the refusal and the untouched destination are
    // checked.
    EXPECT_EQ(CLxPicBufAPI::Hilbert_OLD(dst.p(), src.p(), 30.0), -2);
    EXPECT_EQ(dst.bytes(), before);
}

TEST(HilbertOld, AtNinetyDegreesColumnsAreTransformed)
{
    // Columns 1000 + 500 cos(2 pi k y / 64): the lines of the picture turned
    // by 90 degrees, transformed whole and turned back.
    const int k = 3;
    TestPic src(64, 64, 16, 1), dst(64, 64, 16, 1, 4);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            src.set(x, y, 0, uint32_t(std::lround(1000 + 500 * std::cos(2 * kPi * k * y / 64))));
    ASSERT_EQ(CLxPicBufAPI::Hilbert_OLD(dst.p(), src.p(), 90.0), 0);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            // Here y, not x, drives the expectation: for k = 3, y = 0 gives 0 and y = 5 gives
            // about 500 * sin(0.47 pi), roughly 497.
            const double want = std::max(0.0, 500 * std::sin(2 * kPi * k * y / 64));
            ASSERT_NEAR(double(dst.get(x, y, 0)), want, 2.0) << x << "," << y;
        }
    EXPECT_TRUE(dst.paddingIntact());
}

// A 12-bit result at 33 degrees must stay at or below 4095, and nothing may be written into the
// padding.
TEST(HilbertOld, AnyAngleStaysInTheDepth)
{
    TestPic src(50, 30, 12, 1), dst(50, 30, 12, 1, 4);
    src.fillPattern(8);
    ASSERT_EQ(CLxPicBufAPI::Hilbert_OLD(dst.p(), src.p(), 33.0), 0);
    EXPECT_TRUE(dst.paddingIntact());
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 50; ++x)
            ASSERT_LE(dst.get(x, y, 0), 4095u);
}

// --- Refused input, both forms ---------------------------------------------------

TEST(Hilbert, RefusedInputLeavesTheDestination)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Format dstFormat, srcFormat;
        double angle;
        int status;
    };
    // Depths of 32 and 17 bits, three components and mismatched depths give -9; non-finite angles
    // give -4; 7 bits gives -2.
    const Case cases[] = {
        {"32 bits", {32, 1}, {32, 1}, 10, -9},
        {"17 bits", {17, 1}, {17, 1}, 10, -9},
        {"three components", {8, 3}, {8, 3}, 10, -9},
        {"other bits", {8, 1}, {12, 1}, 10, -9},
        {"NaN angle", {8, 1}, {8, 1}, nan, -4},
        {"infinite angle", {16, 1}, {16, 1}, -std::numeric_limits<double>::infinity(), -4},
        {"7 bits", {7, 1}, {7, 1}, 10, -2},
    };
    // At 45 degrees the smoothing needs 3 x 3.
    TestPic narrow(2, 9, 8, 1), narrowOut(2, 9, 8, 1);
    EXPECT_EQ(CLxPicBufAPI::Hilbert_OLD(narrowOut.p(), narrow.p(), 45.0), -9);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestPic src(9, 7, k.srcFormat.bits, k.srcFormat.comps);
        src.fillPattern();
        TestPic dst(9, 7, k.dstFormat.bits, k.dstFormat.comps);
        const auto before = dst.bytes();
        // Both forms get the same case and are compared with the same snapshot, so neither may
        // touch dst when refusing.
        EXPECT_EQ(CLxPicBufAPI::Hilbert(dst.p(), src.p(), k.angle), k.status);
        EXPECT_EQ(dst.bytes(), before);
        EXPECT_EQ(CLxPicBufAPI::Hilbert_OLD(dst.p(), src.p(), k.angle), k.status);
        EXPECT_EQ(dst.bytes(), before);
    }
    TestPic pic(4, 4, 8, 1);
    // A null source for the new form and a null destination for the older form are each refused
    // with -9.
    EXPECT_EQ(CLxPicBufAPI::Hilbert(pic.p(), nullptr, 0), -9);
    EXPECT_EQ(CLxPicBufAPI::Hilbert_OLD(nullptr, pic.p(), 0), -9);
}

} // namespace
