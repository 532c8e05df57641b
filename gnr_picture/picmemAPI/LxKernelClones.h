// Run-time choice of a kernel's instruction set. The library must run on any
// x86-64 (SSE2), so hot kernels are built twice, for AVX2 and the baseline,
// and the loader picks the clone that the processor runs.
#pragma once

#include <atomic>

// A build of plain kernels (cmake -DQUELVIX_PLAIN_KERNELS=ON) has neither
// the clones nor the run-time AVX2 paths: its tests run the baseline loops
// that a processor without those instruction sets takes.
#ifndef LX_PLAIN_KERNELS
#define LX_PLAIN_KERNELS 0
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#if defined(__SANITIZE_THREAD__) || LX_PLAIN_KERNELS
// The loader runs the clones' resolvers before ThreadSanitizer's runtime is
// set up, and the resolvers would be instrumented: a thread-checking build
// keeps the baseline loops and the run-time AVX2 paths only.
#define LX_KERNEL_CLONES
#else
#define LX_KERNEL_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#endif
#define LX_HAVE_AVX2_PATHS 1
#define LX_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define LX_KERNEL_CLONES
#define LX_HAVE_AVX2_PATHS 0
#define LX_TARGET_AVX2
#endif

// Loops that must be compiled inside each clone of their caller.
#define LX_KERNEL_INLINE __attribute__((always_inline)) inline

namespace lxpic
{

namespace detail
{

// Kernels on worker threads read it while the thread that set it waits.
inline std::atomic<bool>& avx2PathsSwitch()
{
    static std::atomic<bool> allowed{true};
    return allowed;
}

} // namespace detail

// Whether the hand-written AVX2 paths may run; only Avx2PathsScope changes
// it.
inline bool avx2PathsAllowed()
{
    return detail::avx2PathsSwitch().load(std::memory_order_relaxed);
}

// Allows or forbids the AVX2 paths while it lives and then puts back what
// was there, also when a test leaves early: tests check the plain loops that
// other processors take with it.
class Avx2PathsScope
{
  public:
    explicit Avx2PathsScope(bool allowed)
        : m_was(detail::avx2PathsSwitch().exchange(allowed, std::memory_order_relaxed))
    {
    }
    ~Avx2PathsScope() { detail::avx2PathsSwitch().store(m_was, std::memory_order_relaxed); }
    Avx2PathsScope(const Avx2PathsScope&) = delete;
    Avx2PathsScope& operator=(const Avx2PathsScope&) = delete;

  private:
    const bool m_was;
};

// Whether this build has AVX2 paths to run and the processor runs them
// (asked once), whatever the switch says.
inline bool avx2PathsAvailable()
{
#if LX_HAVE_AVX2_PATHS && !LX_PLAIN_KERNELS
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// Whether a kernel takes its AVX2 path: the processor runs it and the paths
// are allowed.
inline bool cpuHasAvx2()
{
    return avx2PathsAvailable() && avx2PathsAllowed();
}

} // namespace lxpic
