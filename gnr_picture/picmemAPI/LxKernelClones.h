// Run-time choice of a kernel's instruction set. The library must run on any
// x86-64 (SSE2), so hot kernels are built twice, for AVX2 and the baseline,
// and the loader picks the clone that the processor runs. A few kernels whose
// speed is set by the vector width have an AVX-512 path besides, chosen at
// run time in the same way.
#pragma once

#include <atomic>

// A build of plain kernels (cmake -DQUELVIX_PLAIN_KERNELS=ON) has neither
// the clones nor the run-time AVX2 and AVX-512 paths: its tests run the
// baseline loops that a processor without those instruction sets takes.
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
#define LX_HAVE_AVX512_PATHS 1
#define LX_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vnni")))
// Plain loops that the compiler vectorises in 512-bit registers (it keeps
// to 256 bits unless told).
#define LX_TARGET_AVX512_LOOPS                                                                     \
    __attribute__((target("avx2,avx512f,avx512bw,avx512vnni,prefer-vector-width=512")))
#else
#define LX_KERNEL_CLONES
#define LX_HAVE_AVX2_PATHS 0
#define LX_TARGET_AVX2
#define LX_HAVE_AVX512_PATHS 0
#define LX_TARGET_AVX512
#define LX_TARGET_AVX512_LOOPS
#endif

// Loops that must be compiled inside each clone of their caller.
#define LX_KERNEL_INLINE __attribute__((always_inline)) inline

namespace lxpic
{

namespace detail
{

// Kernels on worker threads read them while the thread that set them waits.
inline std::atomic<bool>& avx2PathsSwitch()
{
    static std::atomic<bool> allowed{true};
    return allowed;
}

inline std::atomic<bool>& avx512PathsSwitch()
{
    static std::atomic<bool> allowed{true};
    return allowed;
}

// Allows or forbids one kind of path while it lives and then puts back what
// was there, also when a test leaves early.
template <std::atomic<bool>& (*Switch)()> class PathsScope
{
  public:
    explicit PathsScope(bool allowed) : m_was(Switch().exchange(allowed, std::memory_order_relaxed))
    {
    }
    ~PathsScope() { Switch().store(m_was, std::memory_order_relaxed); }
    PathsScope(const PathsScope&) = delete;
    PathsScope& operator=(const PathsScope&) = delete;

  private:
    const bool m_was;
};

} // namespace detail

// Whether the hand-written vector paths may run; only Avx2PathsScope changes
// it. Forbidding them forbids the AVX-512 paths too.
inline bool avx2PathsAllowed()
{
    return detail::avx2PathsSwitch().load(std::memory_order_relaxed);
}

// Whether the AVX-512 paths may run where the vector paths may; only
// Avx512PathsScope changes it.
inline bool avx512PathsAllowed()
{
    return detail::avx512PathsSwitch().load(std::memory_order_relaxed);
}

// Tests check the plain loops that other processors take with the first,
// and the AVX2 paths that processors without AVX-512 take with the second.
using Avx2PathsScope = detail::PathsScope<&detail::avx2PathsSwitch>;
using Avx512PathsScope = detail::PathsScope<&detail::avx512PathsSwitch>;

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

// The same for the AVX-512 paths (foundation, byte and word, and the
// word dot products; the check includes the system's saving of the
// registers).
inline bool avx512PathsAvailable()
{
#if LX_HAVE_AVX512_PATHS && !LX_PLAIN_KERNELS
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vnni");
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

// Whether a kernel takes its AVX-512 path: the processor runs it and both
// switches allow it.
inline bool cpuHasAvx512()
{
    return avx512PathsAvailable() && avx2PathsAllowed() && avx512PathsAllowed();
}

} // namespace lxpic
