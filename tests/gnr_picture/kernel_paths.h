// The kernel tests' axis: a case runs once with the hand-written vector
// paths and once with the plain loops that other processors take. Where the
// vector paths cannot run, the vector case is skipped, visibly, instead of
// testing the plain loops a second time.
//
//   using SomePaths = lxtest::KernelPathTest;
//   TEST_P(SomePaths, Case) { ... }   // the path is set for the whole case
//   LXTEST_KERNEL_PATHS(SomePaths);   // KernelPath/SomePaths.Case/vector, .../plain
//
// A case that compares the vector path with the plain loop itself is of the
// vector side only: it starts with LXTEST_SKIP_WITHOUT_VECTOR_PATHS().
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "gnr_picture/picmemAPI/LxKernelClones.h"

namespace lxtest
{

enum class KernelPath { vector, plain };

// Why the vector paths cannot run here, or null when they can.
inline const char* vectorPathsMissing()
{
    if (LX_PLAIN_KERNELS)
        return "a build of plain kernels has no vector paths";
    if (!LX_HAVE_AVX2_PATHS)
        return "this compiler builds no AVX2 paths";
    return lxpic::avx2PathsAvailable() ? nullptr : "the processor has no AVX2";
}

class KernelPathTest : public ::testing::TestWithParam<KernelPath>
{
  protected:
    void SetUp() override
    {
        if (const char* missing = onVectorPath() ? vectorPathsMissing() : nullptr)
            GTEST_SKIP() << missing;
    }
    bool onVectorPath() const { return GetParam() == KernelPath::vector; }

  private:
    const lxpic::Avx2PathsScope m_path{GetParam() == KernelPath::vector};
};

inline const char* kernelPathName(KernelPath path)
{
    return path == KernelPath::vector ? "vector" : "plain";
}

inline std::string kernelPathName(const ::testing::TestParamInfo<KernelPath>& info)
{
    return kernelPathName(info.param);
}

inline void PrintTo(KernelPath path, std::ostream* out)
{
    *out << kernelPathName(path);
}

} // namespace lxtest

#define LXTEST_KERNEL_PATHS(suite)                                                                 \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        KernelPath, suite,                                                                         \
        ::testing::Values(lxtest::KernelPath::vector, lxtest::KernelPath::plain),                  \
        [](const auto& info) { return lxtest::kernelPathName(info); })

// Skips the case, visibly, where the vector paths cannot run; else allows
// them for the rest of the case.
#define LXTEST_SKIP_WITHOUT_VECTOR_PATHS()                                                         \
    if (const char* lxtestMissing = lxtest::vectorPathsMissing())                                  \
        GTEST_SKIP() << lxtestMissing;                                                             \
    const lxpic::Avx2PathsScope lxtestVectorPaths(true)
