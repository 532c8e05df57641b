// The switch between the AVX2 paths and the plain loops: its scope puts
// back what was there however a case ends, and the kernel tests' axis runs
// each case on the path it names.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "gnr_picture/kernel_paths.h"

namespace
{

TEST(Avx2PathsScope, NestedScopesPutBackWhatWasThere)
{
    const bool before = lxpic::avx2PathsAllowed();
    {
        const lxpic::Avx2PathsScope plain(false);
        EXPECT_FALSE(lxpic::avx2PathsAllowed());
        EXPECT_FALSE(lxpic::cpuHasAvx2());
        {
            const lxpic::Avx2PathsScope vector(true);
            EXPECT_TRUE(lxpic::avx2PathsAllowed());
            EXPECT_EQ(lxpic::cpuHasAvx2(), lxpic::avx2PathsAvailable());
        }
        EXPECT_FALSE(lxpic::avx2PathsAllowed());
    }
    EXPECT_EQ(lxpic::avx2PathsAllowed(), before);
}

void failOnThePlainLoops()
{
    const lxpic::Avx2PathsScope plain(false);
    ASSERT_TRUE(lxpic::avx2PathsAllowed()) << "left early";
}

TEST(Avx2PathsScope, PutsBackTheSwitchWhenAnAssertionFails)
{
    const bool before = lxpic::avx2PathsAllowed();
    EXPECT_FATAL_FAILURE(failOnThePlainLoops(), "left early");
    EXPECT_EQ(lxpic::avx2PathsAllowed(), before);
}

// A case of the axis runs whole on its path: the vector case, where it is
// not skipped, on the AVX2 paths, the plain case on the plain loops.
using KernelPathAxis = lxtest::KernelPathTest;

TEST_P(KernelPathAxis, TheCaseRunsOnItsPath)
{
    EXPECT_EQ(lxpic::cpuHasAvx2(), onVectorPath());
}

LXTEST_KERNEL_PATHS(KernelPathAxis);

} // namespace
