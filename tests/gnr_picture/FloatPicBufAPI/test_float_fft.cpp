// Radix-2 and 64-point transforms against a naive DFT in double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "gnr_picture/FloatPicBufAPI/LxFloatPicMemAPI.h"
#include "gnr_picture/kernel_paths.h"
#include "gnr_picture/thread_bytes_support.h"

namespace
{

using cd = std::complex<double>;

// sum x[t] exp(sign 2 pi i k t / n) x scale
std::vector<cd> naiveDft(const std::vector<float>& re, const std::vector<float>& im, int sign,
                         double scale)
{
    // Reference transform in double: bin k sums x[t]·exp(sign·2πi·k·t/n), then multiplies by
    // scale. The product k·t is reduced modulo n before it becomes an angle, which keeps every
    // angle under one turn. For example, n = 8, k = 3, t = 5 gives 15 % 8 = 7, so the angle is
    // sign·2π·7/8. Without the reduction the angles for n = 1024 would reach about a million turns
    // of 2π, and precision would suffer.
    const size_t n = re.size();
    std::vector<cd> out(n);
    for (size_t k = 0; k < n; ++k) {
        cd sum = 0;
        for (size_t t = 0; t < n; ++t)
            sum += cd(re[t], im[t]) * std::polar(1.0, sign * 2.0 * M_PI * double(k * t % n) / n);
        out[k] = sum * scale;
    }
    return out;
}

// 2-D: lines of width, sign on both axes.
std::vector<cd> naiveDft2(const std::vector<float>& re, const std::vector<float>& im, size_t w,
                          size_t h, int sign, double scale)
{
    // Output is indexed k1·w + k2, so rows are lines of width w. Each axis's angle fraction is
    // reduced modulo its own length, then the two are added. The cost is (w·h)² terms, about a
    // million for the 32 × 32 case.
    std::vector<cd> out(w * h);
    for (size_t k1 = 0; k1 < h; ++k1)
        for (size_t k2 = 0; k2 < w; ++k2) {
            cd sum = 0;
            for (size_t j1 = 0; j1 < h; ++j1)
                for (size_t j2 = 0; j2 < w; ++j2)
                    sum += cd(re[j1 * w + j2], im[j1 * w + j2]) *
                           std::polar(1.0, sign * 2.0 * M_PI *
                                               (double(j1 * k1 % h) / h + double(j2 * k2 % w) / w));
            out[k1 * w + k2] = sum * scale;
        }
    return out;
}

// The tolerance follows the largest expected magnitude: a peak of 5000 allows 0.05, and peaks
// below 1 fall back to an absolute 1e-5. The ASSERTs end only this helper at the first mismatch,
// not the calling test.
void expectClose(const std::vector<cd>& want, const std::vector<float>& re,
                 const std::vector<float>& im)
{
    double peak = 0;
    for (const cd& v : want)
        peak = std::max(peak, std::abs(v));
    const double tol = 1e-5 * std::max(peak, 1.0);
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_NEAR(re[i], want[i].real(), tol) << "index " << i;
        ASSERT_NEAR(im[i], want[i].imag(), tol) << "index " << i;
    }
}

// Fills with values from −100 to 100. A fixed seed gives the same values on every run with the
// same standard library.
void randomFill(std::vector<float>& v, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
    for (float& x : v)
        x = dist(gen);
}

} // namespace

// Each case expects the smallest power of two at or above n, together with its exponent. n = 0 is
// expected to give exponent 0 and power 1, and 5 is expected to give 3 and 8. The last case checks
// the top 32-bit power, where doubling once more would overflow.
TEST(FloatPowerof2, SmallestPowerAtOrAbove)
{
    struct Case {
        uint32_t n, exponent, power;
    } cases[] = {{0, 0, 1},
                 {1, 0, 1},
                 {2, 1, 2},
                 {5, 3, 8},
                 {8, 3, 8},
                 {9, 4, 16},
                 {1u << 31, 31, 1u << 31}};
    for (const Case& c : cases) {
        // Starting at 99 shows that both outputs are actually written, since no case expects 99.
        uint32_t e = 99, p = 99;
        EXPECT_TRUE(CLxFloatPicMemAPI::Powerof2(c.n, &e, &p));
        EXPECT_EQ(e, c.exponent) << c.n;
        EXPECT_EQ(p, c.power) << c.n;
    }
}

// A constant 3.5 over 8 points sums to 28, and direction 1 is expected to leave 3.5 in bin 0, so
// that direction divides by n (28 / 8). Direction 0 is then expected to add the bins back without
// scaling, giving 3.5 at every index.
TEST(FloatFFT1D, ConstantForwardAndBack)
{
    std::vector<float> re(8, 3.5f), im(8, 0.0f);
    ASSERT_EQ(CLxFloatPicMemAPI::FFT_1Dx2pn(re.data(), im.data(), 1, 8), 0);
    EXPECT_NEAR(re[0], 3.5f, 1e-6);
    for (int i = 1; i < 8; ++i) {
        EXPECT_NEAR(re[i], 0.0f, 1e-6);
        EXPECT_NEAR(im[i], 0.0f, 1e-6);
    }
    ASSERT_EQ(CLxFloatPicMemAPI::FFT_1Dx2pn(re.data(), im.data(), 0, 8), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(re[i], 3.5f, 1e-6);
}

// Length 6 is not a power of two and must return −2. Length 1 in either direction is an identity
// that returns 0, and length 0 with null pointers must return 0 without touching them. The final
// comparisons prove that none of these calls changed the data.
TEST(FloatFFT1D, BadAndTrivialLengthsLeaveData)
{
    std::vector<float> re = {1, 2, 3, 4, 5, 6}, im = {6, 5, 4, 3, 2, 1};
    const auto re0 = re, im0 = im;
    EXPECT_EQ(CLxFloatPicMemAPI::FFT_1Dx2pn(re.data(), im.data(), 1, 6), -2);
    EXPECT_EQ(CLxFloatPicMemAPI::FFT_1Dx2pn(re.data(), im.data(), 1, 1), 0);
    EXPECT_EQ(CLxFloatPicMemAPI::FFT_1Dx2pn(re.data(), im.data(), 0, 1), 0);
    EXPECT_EQ(CLxFloatPicMemAPI::FFT_1Dx2pn(nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(re, re0);
    EXPECT_EQ(im, im0);
}

// Direction 1 is compared with exp(−i…) scaled by 1/n. Directions 0 and 2 are both compared with
// the unscaled exp(+i…) sum, so any direction other than 1 is expected to act as the inverse.
// Seeds n and n + 7 keep the real and imaginary inputs different.
TEST(FloatFFT1D, MatchesNaiveDftBothDirections)
{
    for (uint32_t n : {2u, 4u, 16u, 128u, 1024u})
        for (uint8_t direction : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
            std::vector<float> re(n), im(n);
            randomFill(re, n);
            randomFill(im, n + 7);
            const auto want =
                direction == 1 ? naiveDft(re, im, -1, 1.0 / n) : naiveDft(re, im, +1, 1.0);
            ASSERT_EQ(CLxFloatPicMemAPI::FFT_1Dx2pn(re.data(), im.data(), direction, n), 0);
            // Added after the call, so the trace labels only the comparisons inside expectClose.
            SCOPED_TRACE(testing::Message() << "n " << n << " direction " << int(direction));
            expectClose(want, re, im);
        }
}

// Flag 1 must match the 2-D sum with sign −1 scaled by 1/(w·h), and flag 0 must then restore the
// input within 1e-3. The 8 × 4 and 4 × 16 sizes make width and height differ in both directions,
// and 1 × 1 is the trivial plane.
TEST(FloatFFT2D, MatchesNaiveDftAndRoundTrips)
{
    struct Size {
        uint32_t w, h;
    } sizes[] = {{1, 1}, {8, 4}, {4, 16}, {32, 32}};
    for (const Size& s : sizes) {
        const size_t n = size_t(s.w) * s.h;
        std::vector<float> re(n), im(n);
        randomFill(re, s.w * 31 + s.h);
        randomFill(im, s.w * 17 + s.h);
        const auto re0 = re, im0 = im;
        const auto want = naiveDft2(re, im, s.w, s.h, -1, 1.0 / n);
        ASSERT_EQ(CLxFloatPicMemAPI::FFT_2Dx2pn2pm(re.data(), im.data(), s.w, s.h, 1), 0);
        expectClose(want, re, im);
        ASSERT_EQ(CLxFloatPicMemAPI::FFT_2Dx2pn2pm(re.data(), im.data(), s.w, s.h, 0), 0);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_NEAR(re[i], re0[i], 1e-3);
            ASSERT_NEAR(im[i], im0[i], 1e-3);
        }
    }
}

// Either axis not a power of two (8 × 6 or 6 × 8, both 48 floats) must return −2 and leave both
// planes unchanged.
TEST(FloatFFT2D, SizeNotPowerOfTwoChangesNothing)
{
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{8, 6}, {6, 8}}) {
        std::vector<float> re(48), im(48);
        randomFill(re, 3);
        randomFill(im, 4);
        const auto re0 = re, im0 = im;
        EXPECT_EQ(CLxFloatPicMemAPI::FFT_2Dx2pn2pm(re.data(), im.data(), w, h, 1), -2);
        EXPECT_EQ(re, re0);
        EXPECT_EQ(im, im0);
    }
}

// Stage s (0 to 5) has 2^s entries, stored from index 2^s − 1, which makes 1 + 2 + … + 32 = 63
// entries in all. Entry j of stage s holds cos and sin of πj/2^s; for example, s = 2, j = 1 gives
// index 4 and angle π/4. The inverse tables share the cosines and negate the sines. A later
// Init_ConstSizeFFT must leave FFT_u2 identical bit for bit.
TEST(FloatFFTConstSize, TablesFilledWithoutInit)
{
    // No call of Init_ConstSizeFFT in this program before this point matters:
    // the tables are filled when the code is loaded.
    EXPECT_EQ(FFT_u1[0], 1.0f);
    EXPECT_EQ(FFT_u2[0], 0.0f);
    for (uint32_t s = 0; s < 6; ++s)
        for (uint32_t j = 0; j < (1u << s); ++j) {
            const double a = M_PI * j / double(1u << s);
            const uint32_t e = (1u << s) - 1 + j;
            EXPECT_NEAR(FFT_u1[e], std::cos(a), 1e-6) << e;
            EXPECT_NEAR(FFT_u2[e], std::sin(a), 1e-6) << e;
            EXPECT_EQ(IFFT_u1[e], FFT_u1[e]) << e;
            EXPECT_NEAR(IFFT_u2[e], -std::sin(a), 1e-6) << e;
        }
    // 63 entries cover every stage, 2^0 through 2^5.
    float before[63];
    std::copy(FFT_u2, FFT_u2 + 63, before);
    CLxFloatPicMemAPI::Init_ConstSizeFFT();
    EXPECT_TRUE(std::equal(before, before + 63, FFT_u2));
}

// An impulse at index 1 is expected to give exp(+2πik/64) unscaled, so the forward (false)
// 64-point transform uses the + sign and no 1/n, unlike FFT_1Dx2pn direction 1. Because the round
// trip must restore the input, the inverse (true) has to divide by 64.
TEST(FloatFFTConstSize, ImpulseAtOneAndRoundTrip)
{
    std::vector<float> re(64, 0.0f), im(64, 0.0f);
    re[1] = 1.0f;
    ASSERT_EQ(CLxFloatPicMemAPI::FFT_1D_ConstSize(re.data(), im.data(), false), 0);
    for (int k = 0; k < 64; ++k) {
        EXPECT_NEAR(re[k], std::cos(2 * M_PI * k / 64), 1e-5) << k;
        EXPECT_NEAR(im[k], std::sin(2 * M_PI * k / 64), 1e-5) << k;
    }

    randomFill(re, 11);
    randomFill(im, 12);
    const auto re0 = re, im0 = im;
    // The reference is taken before the call because the transform overwrites its input in place.
    const auto want = naiveDft(re, im, +1, 1.0);
    ASSERT_EQ(CLxFloatPicMemAPI::FFT_1D_ConstSize(re.data(), im.data(), false), 0);
    expectClose(want, re, im);
    ASSERT_EQ(CLxFloatPicMemAPI::FFT_1D_ConstSize(re.data(), im.data(), true), 0);
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(re[i], re0[i], 1e-3);
        EXPECT_NEAR(im[i], im0[i], 1e-3);
    }
}

// On 64 × 64, false must match the sign +1 sum unscaled, and true must match the sign −1 sum
// scaled by 1/4096. The inverse reference is computed from the forward result, so each direction
// is checked on its own.
TEST(FloatFFTConstSize, TwoDimensionalMatchesNaiveDft)
{
    std::vector<float> re(4096), im(4096);
    randomFill(re, 21);
    randomFill(im, 22);
    const auto re0 = re, im0 = im;
    const auto forward = naiveDft2(re, im, 64, 64, +1, 1.0);
    ASSERT_EQ(CLxFloatPicMemAPI::FFT_2D_ConstSize(re.data(), im.data(), false), 0);
    expectClose(forward, re, im);
    const auto inverse = naiveDft2(re, im, 64, 64, -1, 1.0 / 4096);
    ASSERT_EQ(CLxFloatPicMemAPI::FFT_2D_ConstSize(re.data(), im.data(), true), 0);
    expectClose(inverse, re, im);
    for (size_t i = 0; i < re.size(); ++i)
        ASSERT_NEAR(re[i], re0[i], 1e-3);
}

// Each bin is multiplied as complex numbers; for example, (1+i)(2+0.5i) = 2 + 0.5i + 2i − 0.5 =
// 1.5 + 2.5i. Length 3 shows that this step needs no power of two.
TEST(FloatFFT, FrequencyConvolutionMultipliesComplex)
{
    std::vector<float> re = {1, 2, 0}, im = {1, -1, 3};
    const std::vector<float> kre = {2, 0, -1}, kim = {0.5f, 1, 2};
    CLxFloatPicMemAPI::FrequencyConvolution(re.data(), im.data(), kre.data(), kim.data(), 3, 1);
    const cd want[] = {cd(1, 1) * cd(2, 0.5), cd(2, -1) * cd(0, 1), cd(0, 3) * cd(-1, 2)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(re[i], want[i].real());
        EXPECT_FLOAT_EQ(im[i], want[i].imag());
    }
}

namespace
{

// Runs transform on a copy of (re, im).
template <class F>
std::pair<std::vector<float>, std::vector<float>> transformed(std::vector<float> re,
                                                              std::vector<float> im, F transform)
{
    // Both vectors are taken by value, so the caller's inputs stay intact and the transformed
    // copies are returned.
    transform(re.data(), im.data());
    return {re, im};
}

std::vector<float> uniformNoise(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(gen);
    return v;
}

} // namespace

// The plane transforms apply the line transform's butterflies to whole
// lines at a time: the result is that of transforming every line, then
// every column, exactly, on either instruction set.
using FloatFFTPaths = lxtest::KernelPathTest;

// The reference runs FFT_1Dx2pn on every row and then on every gathered column. EXPECT_EQ then
// demands identical floats, so the plane transform must produce exactly the same values as that
// row-then-column order, not merely close ones. The widths 1 and 2 make the row pass trivial or
// near-trivial.
TEST_P(FloatFFTPaths, WholeLineButterfliesEqualLineByLineExactly)
{
    // From {512, 512}: whole lines in place up to 2 MB, then bands of 256
    // columns, of 128 up to 2048 lines, of 64 beyond, and a short picture
    // in bands narrower than its lines.
    struct Case {
        uint32_t w, h;
        uint8_t direction;
    } cases[] = {{64, 64, 0},    {64, 64, 1},    {256, 32, 1},   {2, 128, 0},    {1, 8, 1},
                 {1024, 4, 0},   {2048, 64, 1},  {64, 2048, 0},  {512, 1024, 1}, {512, 512, 0},
                 {1024, 512, 1}, {256, 2048, 1}, {128, 4096, 0}, {8192, 64, 1}};
    for (const Case& c : cases) {
        const size_t n = size_t(c.w) * c.h;
        const std::vector<float> re = uniformNoise(n, c.w), im = uniformNoise(n, c.h + 7);
        // The reference: FFT_1Dx2pn on each line, then on each gathered column.
        std::vector<float> wantRe = re, wantIm = im, colRe(c.h), colIm(c.h);
        // Row y starts at y·w, computed in size_t so the offset never wraps in 32 bits.
        for (uint32_t y = 0; y < c.h; ++y)
            CLxFloatPicMemAPI::FFT_1Dx2pn(&wantRe[size_t(y) * c.w], &wantIm[size_t(y) * c.w],
                                          c.direction, c.w);
        // FFT_1Dx2pn needs contiguous data, so each column is copied out, transformed, and written
        // back to the same positions.
        for (uint32_t x = 0; x < c.w; ++x) {
            for (uint32_t y = 0; y < c.h; ++y) {
                colRe[y] = wantRe[size_t(y) * c.w + x];
                colIm[y] = wantIm[size_t(y) * c.w + x];
            }
            CLxFloatPicMemAPI::FFT_1Dx2pn(colRe.data(), colIm.data(), c.direction, c.h);
            for (uint32_t y = 0; y < c.h; ++y) {
                wantRe[size_t(y) * c.w + x] = colRe[y];
                wantIm[size_t(y) * c.w + x] = colIm[y];
            }
        }
        const auto got = transformed(re, im, [&](float* r, float* i) {
            EXPECT_EQ(CLxFloatPicMemAPI::FFT_2Dx2pn2pm(r, i, c.w, c.h, c.direction), 0);
        });
        EXPECT_EQ(got.first, wantRe) << c.w << "x" << c.h;
        EXPECT_EQ(got.second, wantIm) << c.w << "x" << c.h;
    }
}

// The reference is FFT_1D_ConstSize over the 64 rows and then the 64 columns, compared for exact
// equality. The offset moves each plane's start by 0, 1, 3 or 4 floats, which changes its
// alignment. Each case's succeed count is passed to OnFreshThread together with the transform
// call.
TEST_P(FloatFFTPaths, ConstSizeTwoDimensionalIsLinesThenColumnsExactly)
{
    // Planes at any float boundary, and without working memory the planes
    // are transformed in place: the same floats every time.
    struct Case {
        size_t offset; // floats before each plane
        int succeed;   // allocations of working memory granted, -1: all
    } cases[] = {{0, -1}, {1, -1}, {4, -1}, {0, 0}, {3, 0}};
    for (bool inverse : {false, true}) {
        const std::vector<float> re = uniformNoise(4096, 1), im = uniformNoise(4096, 2);
        std::vector<float> wantRe = re, wantIm = im, colRe(64), colIm(64);
        for (uint32_t y = 0; y < 64; ++y)
            CLxFloatPicMemAPI::FFT_1D_ConstSize(&wantRe[y * 64], &wantIm[y * 64], inverse);
        for (uint32_t x = 0; x < 64; ++x) {
            for (uint32_t y = 0; y < 64; ++y) {
                colRe[y] = wantRe[y * 64 + x];
                colIm[y] = wantIm[y * 64 + x];
            }
            CLxFloatPicMemAPI::FFT_1D_ConstSize(colRe.data(), colIm.data(), inverse);
            for (uint32_t y = 0; y < 64; ++y) {
                wantRe[y * 64 + x] = colRe[y];
                wantIm[y * 64 + x] = colIm[y];
            }
        }
        for (const Case& c : cases) {
            // Marker floats around each plane must stay as they are.
            constexpr float kMarker = 12345.0f;
            // Buffers hold offset leading markers, the 4096-float plane, and one trailing marker,
            // so any write outside the plane changes a marker.
            std::vector<float> gotRe(c.offset + 4096 + 1, kMarker), gotIm = gotRe;
            std::copy(re.begin(), re.end(), gotRe.begin() + c.offset);
            std::copy(im.begin(), im.end(), gotIm.begin() + c.offset);
            OnFreshThread(c.succeed, [&] {
                EXPECT_EQ(CLxFloatPicMemAPI::FFT_2D_ConstSize(&gotRe[c.offset], &gotIm[c.offset],
                                                              inverse),
                          0);
            });
            // Drops the leading markers and the one trailing marker to compare the plane alone.
            const std::vector<float> outRe(gotRe.begin() + c.offset, gotRe.end() - 1),
                outIm(gotIm.begin() + c.offset, gotIm.end() - 1);
            const auto where = ::testing::Message() << "inverse " << inverse << ", offset "
                                                    << c.offset << ", granted " << c.succeed;
            EXPECT_EQ(outRe, wantRe) << where;
            EXPECT_EQ(outIm, wantIm) << where;
            for (size_t i = 0; i < c.offset; ++i)
                EXPECT_EQ(gotRe[i], kMarker) << where;
            EXPECT_EQ(gotRe.back(), kMarker) << where;
            EXPECT_EQ(gotIm.back(), kMarker) << where;
        }
    }
}

LXTEST_KERNEL_PATHS_AVX512(FloatFFTPaths);
