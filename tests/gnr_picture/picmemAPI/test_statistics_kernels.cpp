// Linear correlation and running average: known answers, the count of pixels
// behind the coefficient, the refused arguments, and a reference loop over
// formats and geometries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gnr_picture/kernel_paths.h"
#include "gnr_picture/picmemAPI/LxArithKernels.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "kernel_test_support.h"

namespace
{

using API = CLxPicMemAPI;
using kerneltest::TestPicture;

double correlate(const void* a, const void* b, uint32_t pitch, uint32_t comps, uint32_t bits,
                 uint32_t width, uint32_t count, int expectedStatus = 0)
{
    // The value -5 lies outside the clamped range [0, 1], so a caller can tell whether a call
    // wrote its result: the -4 refusals expect 0.0 written, while the -2 refusal expects -5
    // returned untouched.
    double r = -5.0;
    EXPECT_EQ(API::LinearCorrelation(a, pitch, b, pitch, comps, bits, width, count, r),
              expectedStatus);
    return r;
}

TEST(LinearCorrelation, KnownAnswers)
{
    const uint8_t ramp[6] = {0, 10, 20, 35, 200, 255};
    uint8_t inverted[6], constant[6] = {9, 9, 9, 9, 9, 9};
    for (int i = 0; i < 6; ++i)
        inverted[i] = uint8_t(255 - ramp[i]);
    EXPECT_DOUBLE_EQ(correlate(ramp, ramp, 6, 1, 8, 6, 6), 1.0);
    // Because inverted is 255 minus ramp, the true coefficient here is exactly -1.
    EXPECT_EQ(correlate(ramp, inverted, 6, 1, 8, 6, 6), 0.0); // anticorrelation counts none
    // A constant picture has zero variance, and the test expects 0 here rather than the NaN that 0
    // / 0 would give.
    EXPECT_EQ(correlate(constant, ramp, 6, 1, 8, 6, 6), 0.0);
    // Bits 4 and 1 are byte samples too.
    EXPECT_DOUBLE_EQ(correlate(ramp, ramp, 6, 1, 4, 6, 6), 1.0);
    EXPECT_DOUBLE_EQ(correlate(ramp, ramp, 6, 1, 1, 6, 6), 1.0);

    // Three components, two correlating, the third constant in picture 2.
    uint8_t p1[3 * 4], p2[3 * 4];
    // Components 0 and 1 are identical in both pictures, so each gives 1. Component 2 is constant
    // in p2, so it gives 0 but still counts in the divisor of three.
    for (int x = 0; x < 4; ++x) {
        p1[3 * x] = p2[3 * x] = uint8_t(x * 7);
        p1[3 * x + 1] = p2[3 * x + 1] = uint8_t(100 - x * x);
        p1[3 * x + 2] = uint8_t(x);
        p2[3 * x + 2] = 50;
    }
    // The pitch is 12, which is 3 components times 4 pixels, and count 4 is one line. The exact
    // equality expects the kernel to form the same product of the sum and one third, bit for bit.
    EXPECT_EQ(correlate(p1, p2, 12, 3, 8, 4, 4), (1.0 + 1.0 + 0.0) * 0.3333333333333333);

    // 16-bit samples up to 65535: the squares stay positive.
    const uint16_t deep[4] = {0, 65535, 30000, 65535};
    // The pitch of 8 bytes is four 16-bit samples. 65535 squared is 4294836225, which exceeds the
    // signed 32-bit maximum.
    EXPECT_DOUBLE_EQ(correlate(deep, deep, 8, 1, 16, 4, 4), 1.0);
}

TEST(LinearCorrelation, CountsTheWholeLinesOnly)
{
    // 2.5 lines: the half line must not enter the pixel count.
    const uint8_t a[3 * 4] = {1, 5, 9, 2, 7, 3, 8, 8, 200, 0, 0, 0};
    // The third line starts with the pairs 200/0 and 0/255. These would pull the coefficient down
    // if the two pixels past the whole lines were counted.
    const uint8_t b[3 * 4] = {2, 4, 9, 1, 7, 5, 9, 6, 0, 255, 0, 0};
    // With width 4, count 8 is exactly two lines; count 10 is two lines plus two pixels.
    const double twoLines = correlate(a, b, 4, 1, 8, 4, 8);
    EXPECT_EQ(correlate(a, b, 4, 1, 8, 4, 10), twoLines);
    // This guards against the equality passing trivially as 0 == 0.
    EXPECT_GT(twoLines, 0.5);
}

TEST(LinearCorrelation, RefusedArguments)
{
    const uint8_t a[4] = {1, 2, 3, 4};
    // Count 0 is refused with -4 and r is set to 0.
    EXPECT_EQ(correlate(a, a, 4, 1, 8, 4, 0, -4), 0.0);
    EXPECT_EQ(correlate(a, a, 4, 1, 8, 0, 4, -4), 0.0); // width 0
    // Count 3 is less than width 4, so there is no whole line.
    EXPECT_EQ(correlate(a, a, 4, 1, 8, 4, 3, -4), 0.0); // no whole line
    EXPECT_EQ(correlate(a, a, 4, 0, 8, 4, 4, -4), 0.0); // no component
    EXPECT_EQ(correlate(nullptr, a, 4, 1, 8, 4, 4, -4), 0.0);
    // Bits 20 is refused with a different code, -2, and it leaves r unwritten.
    EXPECT_EQ(correlate(a, a, 4, 1, 20, 4, 4, -2), -5.0); // result untouched
    // The 1x8 kernel is called directly with a null result pointer.
    EXPECT_EQ(linar_correlation_1x8(a, 4, a, 4, 4, 4, nullptr), -4);
}

// The correlation of each component by the textbook formula over the whole
// lines.
double referenceCorrelation(const TestPicture& a, const TestPicture& b, uint32_t lines)
{
    // The sum accumulates the per-component coefficients, and the average of them is taken at the
    // end.
    double sum = 0.0;
    const uint32_t comps = a.comps();
    for (uint32_t c = 0; c < comps; ++c) {
        double ma = 0, mb = 0, n = 0;
        for (uint32_t y = 0; y < lines; ++y)
            for (uint32_t x = 0; x < a.width(); ++x, ++n) {
                ma += a.get(x, y, c);
                mb += b.get(x, y, c);
            }
        // n counts width times lines samples of this component.
        ma /= n;
        mb /= n;
        double sab = 0, saa = 0, sbb = 0;
        for (uint32_t y = 0; y < lines; ++y)
            for (uint32_t x = 0; x < a.width(); ++x) {
                const double da = a.get(x, y, c) - ma, db = b.get(x, y, c) - mb;
                sab += da * db;
                saa += da * da;
                sbb += db * db;
            }
        // A component with zero variance adds nothing, yet it stays in the divisor comps, matching
        // the (1 + 1 + 0) / 3 case above.
        if (saa * sbb > 0)
            sum += sab / std::sqrt(saa * sbb);
    }
    const double r = sum / comps;
    // A negative mean coefficient is clamped to 0, like the inverted ramp case.
    return r > 0 ? r : 0.0;
}

TEST(LinearCorrelation, MatchesTheTextbookFormulaInEveryFormat)
{
    // The fixed seed makes every run draw the same pictures.
    std::mt19937 rng(3);
    for (uint32_t comps = 1; comps <= 6; ++comps) {
        for (uint32_t bits : {8u, 12u, 16u}) {
            const uint32_t bytes = bits == 8 ? 1 : 2;
            // Count 45 is three lines of 13 plus 6 pixels, so only the 3 lines the pictures hold
            // are whole.
            const uint32_t width = 13, lines = 3, count = width * lines + 6;
            TestPicture a({comps, bytes}, width, lines, 3), b({comps, bytes}, width, lines, 1);
            // For 8 bits, b = a / 2 plus noise below 2^(bits - 2) stays within range: at most 127
            // + 63 = 190.
            a.fill(rng, bits);
            // b follows a with noise, so that the coefficient lies inside (0, 1).
            for (uint32_t y = 0; y < lines; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    for (uint32_t c = 0; c < comps; ++c)
                        b.put(x, y, c, (a.get(x, y, c) / 2 + rng() % (1u << (bits - 2))));
            // Starting at -1, which is not a value the clamp can return, shows that the call wrote
            // r.
            double r = -1;
            ASSERT_EQ(API::LinearCorrelation(a.data(), a.pitch(), b.data(), b.pitch(), comps, bits,
                                             width, count, r),
                      0);
            // The tolerance allows for a different summation order between the kernel and the
            // reference.
            EXPECT_NEAR(r, referenceCorrelation(a, b, lines), 1e-12)
                << comps << " comps, " << bits << " bits";
        }
    }
}

// Lines longer than 65536 samples of one byte, whose sums of squares pass
// 2^32: the sums stay exact, line by line, as the coefficient's formula adds
// them; with the AVX2 lines and with the baseline.
using LinearCorrelationPaths = lxtest::KernelPathTest;

TEST_P(LinearCorrelationPaths, LongByteLinesKeepExactSums)
{
    // Samples of 200 to 255 give each line a sum of squares of at least 140001 × 40000 ≈ 5.6e9,
    // past 2^32 ≈ 4.29e9.
    constexpr uint32_t width = 140001, lines = 2;
    std::vector<uint8_t> a(size_t(width) * lines), b(a.size());
    std::mt19937 rng(41);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = uint8_t(200 + rng() % 56);
        // b stays at most 127 + 127 = 254.
        b[i] = uint8_t(a[i] / 2 + rng() % 128);
    }
    double s[5] = {0, 0, 0, 0, 0};
    for (uint32_t y = 0; y < lines; ++y) {
        // The sums are exact 64-bit per line, then converted to double and added across lines. The
        // exact EXPECT_EQ below expects the kernel to add them in that same order.
        uint64_t line[5] = {0, 0, 0, 0, 0};
        for (uint32_t x = 0; x < width; ++x) {
            const uint64_t va = a[size_t(y) * width + x], vb = b[size_t(y) * width + x];
            line[0] += va;
            line[1] += vb;
            line[2] += va * va;
            line[3] += va * vb;
            line[4] += vb * vb;
        }
        for (int i = 0; i < 5; ++i)
            s[i] += double(line[i]);
    }
    const double n = double(width) * lines;
    // The product of the centered sums of squares of b and a.
    const double q = (s[4] - s[1] * s[1] / n) * (s[2] - s[0] * s[0] / n);
    const double expected = (s[3] - s[0] * s[1] / n) / std::sqrt(q);
    ASSERT_GT(expected, 0.0);
    // Both pictures use pitch width, since their lines are packed.
    EXPECT_EQ(correlate(a.data(), b.data(), width, 1, 8, width, width * lines), expected);
}

// This instantiates the parameterized suite over the kernel paths.
LXTEST_KERNEL_PATHS(LinearCorrelationPaths);

// --- Running average --------------------------------------------------------------------

struct AverageCase {
    // This is the stored average sample, and wa is its weight. fresh and wn are the new sample and
    // its weight, and the last two fields are the expected average and weight after the update.
    uint8_t avg;
    double wa;
    uint8_t fresh;
    double wn;
    uint8_t expected;
    double expectedWeight;
};

TEST(AverageUpdate, KnownAnswers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Worked cases: (10·1 + 20·1) / 2 = 15. (15·2 + 30·1) / 3 = 20. 10.5 truncates to 10. (10 −
    // 127.5) / 0.5 = −235 clamps to 0. 400 / 1 = 400 clamps to 255.
    const AverageCase cases[] = {
        {10, 1, 20, 1, 15, 2},      {15, 2, 30, 1, 20, 3},  {10, 1, 11, 1, 10, 2},
        {10, 1, 200, 0, 10, 1},     {10, 0, 200, 0, 10, 0}, // both 0: kept
        {10, 1, 255, -0.5, 0, 0.5},                         // below the range: 0
        {0, -1, 200, 2, 255, 1},                            // above the range: 255
        {10, 1, 10, -1, 10, 0},                             // 0 / 0: kept
        {10, nan, 20, 1, 10, nan},                          // not a number: kept
    };
    for (const AverageCase& c : cases) {
        uint8_t avg = c.avg;
        double wa = c.wa;
        const double wn = c.wn;
        // The arguments are the average and its pitch, the weights and their pitch, the fresh
        // picture and its pitch, its weights and their pitch, then components, bits, width and
        // count.
        EXPECT_EQ(API::AverageUpdate(&avg, 1, &wa, 8, &c.fresh, 1, &wn, 8, 1, 8, 1, 1), 0);
        EXPECT_EQ(avg, c.expected)
            << int(c.avg) << " x " << c.wa << " + " << int(c.fresh) << " x " << c.wn;
        if (std::isnan(c.expectedWeight))
            EXPECT_TRUE(std::isnan(wa));
        else
            EXPECT_EQ(wa, c.expectedWeight);
    }
}

TEST(AverageUpdate, RefusedArgumentsChangeNothing)
{
    uint16_t avg[4] = {1, 2, 3, 4};
    double wa[2] = {1, 1};
    const uint16_t fresh[4] = {9, 9, 9, 9};
    const double wn[2] = {1, 1};
    // Bits 17 is refused with -2.
    EXPECT_EQ(API::AverageUpdate(avg, 8, wa, 16, fresh, 8, wn, 16, 2, 17, 2, 2), -2);
    // Width 0 returns 0 and changes nothing.
    EXPECT_EQ(API::AverageUpdate(avg, 8, wa, 16, fresh, 8, wn, 16, 2, 16, 0, 2), 0);
    // Count 1 is less than width 2, so no whole line is updated, yet the status is still 0.
    EXPECT_EQ(API::AverageUpdate(avg, 8, wa, 16, fresh, 8, wn, 16, 2, 16, 2, 1), 0);
    // Null average weights are refused with -4.
    EXPECT_EQ(API::AverageUpdate(avg, 8, nullptr, 16, fresh, 8, wn, 16, 2, 16, 2, 2), -4);
    // The Nx16 kernel is called directly with a zero size argument.
    EXPECT_EQ(average_update_Nx16(avg, 8, wa, 16, fresh, 8, wn, 16, 2, 0, 2), 0);
    // These check that every refused or empty call left both the samples and the weights
    // unchanged.
    EXPECT_EQ(avg[0], 1);
    EXPECT_EQ(avg[3], 4);
    EXPECT_EQ(wa[0], 1.0);
}

TEST(AverageUpdate, MatchesTheFormulaInEveryFormat)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> weight(0.0, 4.0);
    for (uint32_t comps = 1; comps <= 6; ++comps) {
        for (uint32_t bits : {8u, 12u, 16u}) {
            const uint32_t bytes = bits == 8 ? 1 : 2;
            // Count 22 is two lines of 9 plus 4 pixels, so the third line must stay as it was.
            const uint32_t width = 9, lines = 3, count = width * 2 + 4; // 2.5 lines
            TestPicture avg({comps, bytes}, width, lines, 2),
                fresh({comps, bytes}, width, lines, 1);
            avg.fill(rng, bits);
            fresh.fill(rng, bits);
            // The weight pictures have one 8-byte component per pixel, each holding a double.
            TestPicture wa({1, 8}, width, lines, 1), wn({1, 8}, width, lines, 0);
            for (uint32_t y = 0; y < lines; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    // Column 3 gets fresh weight 0, so its average keeps the old value and its
                    // weight stays a.
                    const double a = weight(rng), n = (x == 3) ? 0.0 : weight(rng);
                    std::memcpy(wa.data() + y * wa.pitch() + x * 8, &a, 8);
                    std::memcpy(wn.data() + y * wn.pitch() + x * 8, &n, 8);
                }
            TestPicture expected = avg, expectedWeights = wa;
            // Only whole lines are expected to change. expected starts as a copy of avg, so the
            // rest stays as it was.
            for (uint32_t y = 0; y < count / width; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    double a, n;
                    std::memcpy(&a, wa.data() + y * wa.pitch() + x * 8, 8);
                    std::memcpy(&n, wn.data() + y * wn.pitch() + x * 8, 8);
                    for (uint32_t c = 0; c < comps; ++c)
                        expected.put(
                            x, y, c,
                            uint32_t((avg.get(x, y, c) * a + fresh.get(x, y, c) * n) / (a + n)));
                    const double w = a + n;
                    std::memcpy(expectedWeights.data() + y * wa.pitch() + x * 8, &w, 8);
                }
            ASSERT_EQ(API::AverageUpdate(avg.data(), avg.pitch(), wa.data(), wa.pitch(),
                                         fresh.data(), fresh.pitch(), wn.data(), wn.pitch(), comps,
                                         bits, width, count),
                      0);
            // Comparing whole byte images also covers the untouched third line and any padding.
            EXPECT_EQ(avg.bytes(), expected.bytes()) << comps << " comps, " << bits << " bits";
            EXPECT_EQ(wa.bytes(), expectedWeights.bytes());
        }
    }
}

} // namespace
