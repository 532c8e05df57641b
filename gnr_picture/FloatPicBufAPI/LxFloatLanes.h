// Float lanes for the plane loops of the float pictures: 4 lanes (SSE2,
// every x86-64) and 8 lanes inside AVX2 clones. The loops only multiply and
// add, each lane as the plain loop would (no fused multiply-add), so every
// width gives the same floats.
#pragma once

#include <cstring>

#include "gnr_picture/picmemAPI/LxKernelClones.h"

namespace lxpic
{

typedef float Float4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));
// Only inside AVX-512 functions.
typedef float Float16 __attribute__((vector_size(64)));

template <class V> constexpr unsigned kLanes = sizeof(V) / sizeof(float);

// Vectors travel by reference: a by-value AVX vector would cross the
// baseline ABI.
template <class V> LX_KERNEL_INLINE void loadLanes(V& v, const float* p)
{
    std::memcpy(&v, p, sizeof(V));
}

template <class V> LX_KERNEL_INLINE void storeLanes(float* p, const V& v)
{
    std::memcpy(p, &v, sizeof(V));
}

// Lanes of v picked by constant indices: clang and g++ name the builtin
// differently.
#if defined(__clang__)
#define LX_PICK_LANES(V, v, ...) __builtin_shufflevector(v, v, __VA_ARGS__)
#else
template <class V> struct LaneIndices;
template <> struct LaneIndices<Float4> {
    typedef int type __attribute__((vector_size(16)));
};
template <> struct LaneIndices<Float8> {
    typedef int type __attribute__((vector_size(32)));
};
#define LX_PICK_LANES(V, v, ...)                                                                   \
    __builtin_shuffle(v, typename ::lxpic::LaneIndices<V>::type{__VA_ARGS__})
#endif

// Lane moves within the complex numbers of a vector, real parts in the even
// lanes: both parts swapped, the real or the imaginary part in both, and the
// order of the numbers turned round.
template <class V> LX_KERNEL_INLINE void swapPairs(V& out, const V& v)
{
    if constexpr (kLanes<V> == 8)
        out = LX_PICK_LANES(V, v, 1, 0, 3, 2, 5, 4, 7, 6);
    else
        out = LX_PICK_LANES(V, v, 1, 0, 3, 2);
}

template <class V> LX_KERNEL_INLINE void realsTwice(V& out, const V& v)
{
    if constexpr (kLanes<V> == 8)
        out = LX_PICK_LANES(V, v, 0, 0, 2, 2, 4, 4, 6, 6);
    else
        out = LX_PICK_LANES(V, v, 0, 0, 2, 2);
}

template <class V> LX_KERNEL_INLINE void imaginariesTwice(V& out, const V& v)
{
    if constexpr (kLanes<V> == 8)
        out = LX_PICK_LANES(V, v, 1, 1, 3, 3, 5, 5, 7, 7);
    else
        out = LX_PICK_LANES(V, v, 1, 1, 3, 3);
}

template <class V> LX_KERNEL_INLINE void reverseComplex(V& out, const V& v)
{
    if constexpr (kLanes<V> == 8)
        out = LX_PICK_LANES(V, v, 6, 7, 4, 5, 2, 3, 0, 1);
    else
        out = LX_PICK_LANES(V, v, 2, 3, 0, 1);
}

} // namespace lxpic
