// The kernel tests' axis: a case runs once with the hand-written AVX2 paths
// and once with the plain loops that other processors take; suites of
// kernels with AVX-512 paths add a third run on those. Where a path cannot
// run, its case is skipped, visibly, instead of testing another path a
// second time.
//
//   using SomePaths = lxtest::KernelPathTest;
//   TEST_P(SomePaths, Case) { ... }   // the path is set for the whole case
//   LXTEST_KERNEL_PATHS(SomePaths);   // KernelPath/SomePaths.Case/vector, .../plain
//   LXTEST_KERNEL_PATHS_AVX512(SomePaths); // the same and .../avx512
//
// A case that compares the vector path with the plain loop itself is of the
// vector side only: it starts with LXTEST_SKIP_WITHOUT_VECTOR_PATHS(), or,
// for a kernel with an AVX-512 path, is a suite of its own instantiated with
// LXTEST_VECTOR_PATHS(suite) (the vector and avx512 runs) and compares with
// the plain loop under an Avx2PathsScope(false).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "gnr_picture/picmemAPI/LxKernelClones.h"

namespace lxtest
{

// vector: the AVX2 paths (AVX-512 forbidden); avx512: the AVX-512 paths
// where a kernel has them, else its AVX2 path.
enum class KernelPath { vector, plain, avx512 };

// Why the vector paths cannot run here, or null when they can.
inline const char* vectorPathsMissing()
{
    if (LX_PLAIN_KERNELS)
        return "a build of plain kernels has no vector paths";
    if (!LX_HAVE_AVX2_PATHS)
        return "this compiler builds no AVX2 paths";
    return lxpic::avx2PathsAvailable() ? nullptr : "the processor has no AVX2";
}

// Why the AVX-512 paths cannot run here, or null when they can.
inline const char* avx512PathsMissing()
{
    if (const char* missing = vectorPathsMissing())
        return missing;
    if (!LX_HAVE_AVX512_PATHS)
        return "this compiler builds no AVX-512 paths";
    return lxpic::avx512PathsAvailable() ? nullptr : "the processor has no AVX-512";
}

// Why a path cannot run here, or null.
inline const char* kernelPathMissing(KernelPath path)
{
    switch (path) {
    case KernelPath::vector:
        return vectorPathsMissing();
    case KernelPath::avx512:
        return avx512PathsMissing();
    default:
        return nullptr;
    }
}

class KernelPathTest : public ::testing::TestWithParam<KernelPath>
{
  protected:
    void SetUp() override
    {
        if (const char* missing = kernelPathMissing(GetParam()))
            GTEST_SKIP() << missing;
    }
    // On the AVX2 or the AVX-512 paths.
    bool onVectorPath() const { return GetParam() != KernelPath::plain; }
    bool onAvx512Path() const { return GetParam() == KernelPath::avx512; }

  private:
    const lxpic::Avx2PathsScope m_path{GetParam() != KernelPath::plain};
    const lxpic::Avx512PathsScope m_wide{GetParam() == KernelPath::avx512};
};

inline const char* kernelPathName(KernelPath path)
{
    switch (path) {
    case KernelPath::vector:
        return "vector";
    case KernelPath::avx512:
        return "avx512";
    default:
        return "plain";
    }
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

#define LXTEST_KERNEL_PATHS_OF(suite, ...)                                                         \
    INSTANTIATE_TEST_SUITE_P(KernelPath, suite, ::testing::Values(__VA_ARGS__),                    \
                             [](const auto& info) { return lxtest::kernelPathName(info); })

#define LXTEST_KERNEL_PATHS(suite)                                                                 \
    LXTEST_KERNEL_PATHS_OF(suite, lxtest::KernelPath::vector, lxtest::KernelPath::plain)

#define LXTEST_KERNEL_PATHS_AVX512(suite)                                                          \
    LXTEST_KERNEL_PATHS_OF(suite, lxtest::KernelPath::avx512, lxtest::KernelPath::vector,          \
                           lxtest::KernelPath::plain)

#define LXTEST_VECTOR_PATHS(suite)                                                                 \
    LXTEST_KERNEL_PATHS_OF(suite, lxtest::KernelPath::avx512, lxtest::KernelPath::vector)

// Skips the case, visibly, where the vector paths cannot run; else allows
// the AVX2 paths for the rest of the case.
#define LXTEST_SKIP_WITHOUT_VECTOR_PATHS()                                                         \
    if (const char* lxtestMissing = lxtest::vectorPathsMissing())                                  \
        GTEST_SKIP() << lxtestMissing;                                                             \
    const lxpic::Avx2PathsScope lxtestVectorPaths(true);                                           \
    const lxpic::Avx512PathsScope lxtestNoAvx512Paths(false)
