// SLxKernelMatrix: ownership of its buffers, Paste, and the generators.
#include <gtest/gtest.h>

#include <numeric>

#include "gnr_picture/PicBufAPI/LxKernel.h"

namespace
{

// Adds every element of the row-major value array into a 64-bit total, so the sums of large or
// negative kernels cannot wrap.
int64_t sumOf(const SLxKernelMatrix& m)
{
    return std::accumulate(m.piValues, m.piValues + m.uiNRows * m.uiNCols, int64_t(0));
}

// Reads element (r, c) of the row-major array: row r starts r * uiNCols elements in, so (2, 3) of
// a 3 x 4 matrix is index 11.
int32_t at(const SLxKernelMatrix& m, uint32_t r, uint32_t c)
{
    return m.piValues[r * m.uiNCols + c];
}

// Writes first, first + 1, ... in row-major order, so each value tells where it came from: a 3 x 4
// matrix filled from 10 holds 21 at (2, 3).
void fillSequence(SLxKernelMatrix& m, int32_t first)
{
    for (uint32_t i = 0; i < m.uiNRows * m.uiNCols; ++i)
        m.piValues[i] = first + int32_t(i);
}

TEST(KernelMatrix, DefaultIsEmptyWithDivisorOne)
{
    SLxKernelMatrix m;
    EXPECT_EQ(m.uiNRows, 0u);
    EXPECT_EQ(m.piValues, nullptr);
    EXPECT_EQ(m.puiBitMask, nullptr);
    EXPECT_EQ(m.iDivisor, 1);
}

TEST(KernelMatrix, AllocOfNothingAllocatesNothingAndFreeOnlyZeroes)
{
    SLxKernelMatrix m;
    // Zero rows still return success and record the five columns, but no value buffer is made.
    EXPECT_EQ(SLxKernelMatrix::Alloc(&m, 0, 5), 0);
    EXPECT_EQ(m.piValues, nullptr);
    EXPECT_EQ(m.uiNCols, 5u);
    m.uiReserved1 = 7;
    // Free clears the sizes, the reserved fields and the divisor too, leaving iDivisor at 0 rather
    // than the default's 1.
    SLxKernelMatrix::Free(&m);
    EXPECT_EQ(m.uiNCols, 0u);
    EXPECT_EQ(m.uiReserved1, 0u);
    EXPECT_EQ(m.iDivisor, 0);
    // A null matrix is refused with -4.
    EXPECT_EQ(SLxKernelMatrix::Alloc(nullptr, 3, 3), -4);
}

TEST(KernelMatrix, AllocZeroesValuesAndSetsEveryMaskBit)
{
    SLxKernelMatrix m;
    ASSERT_EQ(SLxKernelMatrix::Alloc(&m, 5, 7), 0);
    EXPECT_EQ(sumOf(m), 0);
    EXPECT_EQ(m.puiBitMask[0], 0xFFFFFFFFu);
    // 5 x 7 = 35 elements: the first 32-bit mask word is full and the second holds the remaining 3
    // bits, 0x7.
    EXPECT_EQ(m.puiBitMask[1], 0x7u); // 35 elements
}

TEST(KernelMatrix, CopiesOutliveTheirSource)
{
    // The source lives on the heap and is deleted before any check, so the checks pass only if
    // both copies hold values of their own.
    SLxKernelMatrix* source = new SLxKernelMatrix;
    ASSERT_EQ(SLxKernelMatrix::Alloc(source, 3, 4), 0);
    fillSequence(*source, 10);
    source->iDivisor = 6;
    source->uiReserved2 = 9;
    SLxKernelMatrix constructed(*source);
    SLxKernelMatrix assigned;
    // The assignment target already owns a larger 9 x 9 buffer that must give way to the 3 x 4
    // source.
    SLxKernelMatrix::Alloc(&assigned, 9, 9);
    assigned = *source;
    delete source;
    for (const SLxKernelMatrix* m : {&constructed, &assigned}) {
        EXPECT_EQ(m->uiNRows, 3u);
        EXPECT_EQ(m->uiNCols, 4u);
        EXPECT_EQ(m->iDivisor, 6);
        EXPECT_EQ(m->uiReserved2, 9u);
        EXPECT_EQ(at(*m, 2, 3), 21);
    }
    const SLxKernelMatrix& itself = assigned;
    // Self-assignment through a const reference must leave the values readable and unchanged.
    assigned = itself; // itself: unchanged
    EXPECT_EQ(at(assigned, 2, 3), 21);
}

TEST(KernelMatrix, PasteCentresCropsOrDoesNothing)
{
    SLxKernelMatrix small, large, wide;
    SLxKernelMatrix::Alloc(&small, 3, 3);
    SLxKernelMatrix::Alloc(&large, 7, 7);
    SLxKernelMatrix::Alloc(&wide, 3, 5);
    fillSequence(small, 1);
    fillSequence(large, 100);
    fillSequence(wide, 50);

    SLxKernelMatrix into7(large);
    // A 3 x 3 pasted into a 7 x 7 sits at offset (7 - 3) / 2 = 2 on both axes, and every element
    // of the frame around it ends as 0.
    ASSERT_EQ(SLxKernelMatrix::Paste(&into7, &small), 0);
    for (uint32_t r = 0; r < 7; ++r)
        for (uint32_t c = 0; c < 7; ++c) {
            const bool frame = r < 2 || r > 4 || c < 2 || c > 4;
            EXPECT_EQ(at(into7, r, c), frame ? 0 : at(small, r - 2, c - 2)) << r << "," << c;
        }

    SLxKernelMatrix into3(small);
    // A larger source is cropped to its middle: into3(r, c) comes from large(r + 2, c + 2).
    ASSERT_EQ(SLxKernelMatrix::Paste(&into3, &large), 0);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(at(into3, r, c), at(large, r + 2, c + 2));

    SLxKernelMatrix five;
    SLxKernelMatrix::Alloc(&five, 5, 5);
    fillSequence(five, 7);
    const SLxKernelMatrix before(five);
    // A 3 x 5 source in a 5 x 5 target is smaller in rows but not in columns; Paste still returns
    // 0 and leaves every value as it was.
    EXPECT_EQ(SLxKernelMatrix::Paste(&five, &wide), 0);
    for (uint32_t i = 0; i < 25; ++i)
        EXPECT_EQ(five.piValues[i], before.piValues[i]);
}

TEST(KernelMatrix, AverageAndLaplacian)
{
    SLxKernelMatrix m;
    SLxKernelMatrix::Alloc(&m, 3, 3);
    ASSERT_EQ(SLxKernelMatrix::GeneratorAverage(&m), 0);
    EXPECT_EQ(sumOf(m), 9);
    EXPECT_EQ(m.iDivisor, 9);

    SLxKernelMatrix::Alloc(&m, 5, 5);
    // On 5 x 5 the middle 3 x 3 holds 16 (9 x 16 = 144) and the 16 frame elements hold -9 (-144),
    // so the sum is 0.
    ASSERT_EQ(SLxKernelMatrix::GeneratorLaplacian(&m), 0);
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t c = 0; c < 5; ++c) {
            const bool block = r >= 1 && r <= 3 && c >= 1 && c <= 3;
            EXPECT_EQ(at(m, r, c), block ? 16 : -9);
        }
    EXPECT_EQ(m.iDivisor, 9);
    EXPECT_EQ(sumOf(m), 0);

    SLxKernelMatrix::Alloc(&m, 3, 5);
    // A non-square matrix, a default one with no rows and a null pointer are each refused with -9.
    EXPECT_EQ(SLxKernelMatrix::GeneratorLaplacian(&m), -9);
    SLxKernelMatrix empty;
    EXPECT_EQ(SLxKernelMatrix::GeneratorAverage(&empty), -9);
    EXPECT_EQ(SLxKernelMatrix::GeneratorAverage(nullptr), -9);
}

TEST(KernelMatrix, GaussianFallsToATenthAtTheHalfSide)
{
    SLxKernelMatrix m;
    SLxKernelMatrix::Alloc(&m, 5, 5);
    // On 5 x 5 the centre is 100 and the samples two steps away along either axis are 10; the
    // divisor is the sum of all values.
    ASSERT_EQ(SLxKernelMatrix::GeneratorGaussian(&m), 0);
    EXPECT_EQ(at(m, 2, 2), 100);
    EXPECT_EQ(at(m, 2, 0), 10);
    EXPECT_EQ(at(m, 0, 2), 10);
    EXPECT_EQ(at(m, 4, 2), 10);
    EXPECT_EQ(m.iDivisor, sumOf(m));

    // One column: no distance to fall over, and no 0 / 0.
    SLxKernelMatrix::Alloc(&m, 1, 1);
    ASSERT_EQ(SLxKernelMatrix::GeneratorGaussian(&m), 0);
    EXPECT_EQ(m.piValues[0], 100);
    EXPECT_EQ(m.iDivisor, 100);
    // The square it would write does not fit these.
    for (auto [rows, cols] : {std::pair{3u, 5u}, std::pair{4u, 4u}, std::pair{5u, 1u}}) {
        SLxKernelMatrix::Alloc(&m, rows, cols);
        EXPECT_EQ(SLxKernelMatrix::GeneratorGaussian(&m), -9) << rows << "x" << cols;
    }
}

TEST(KernelMatrix, MexicanHatBalancesToZeroOrRefusesAndAlwaysEnds)
{
    // Counts the odd sizes 3 .. 51 for which the generator succeeds; each call must return either
    // 0 or -9, and at least one size must succeed.
    int balanced = 0;
    for (uint32_t n = 3; n <= 51; n += 2) {
        SLxKernelMatrix m;
        SLxKernelMatrix::Alloc(&m, n, n);
        const int status = SLxKernelMatrix::GeneratorMexicanHat(&m);
        ASSERT_TRUE(status == 0 || status == -9) << n;
        if (status == 0) {
            ++balanced;
            EXPECT_EQ(sumOf(m), 0) << n;
            EXPECT_EQ(m.iDivisor, 1);
            EXPECT_GT(at(m, n / 2, n / 2), 0) << n;
            // Symmetric about both axes.
            for (uint32_t r = 0; r < n; ++r)
                for (uint32_t c = 0; c < n; ++c)
                    ASSERT_EQ(at(m, r, c), at(m, n - 1 - r, n - 1 - c)) << n;
        }
    }
    EXPECT_GT(balanced, 0);
    SLxKernelMatrix even;
    SLxKernelMatrix::Alloc(&even, 4, 4);
    // An even side has no centre element and is refused with -9.
    EXPECT_EQ(SLxKernelMatrix::GeneratorMexicanHat(&even), -9);
}

} // namespace
