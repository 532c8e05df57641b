// The mirrored pairs of packed spectrum lines, a vector of complex numbers
// at a time: each lane takes the multiplications and additions of
// FilterMirroredPair in its order (the signs flipped by multiplying with
// one or minus one, which is exact), so every width gives the same floats.
#include "gnr_picture/FloatPicBufAPI/LxPackedLinePairs.h"

#include "gnr_picture/FloatPicBufAPI/LxFloatLanes.h"

namespace
{

using lxpic::Float4;
using lxpic::Float8;
using lxpic::kLanes;

typedef int Int4 __attribute__((vector_size(16)));
typedef int Int8 __attribute__((vector_size(32)));

template <class V> struct MaskOf;
template <> struct MaskOf<Float4> {
    typedef Int4 type;
};
template <> struct MaskOf<Float8> {
    typedef Int8 type;
};

// Lane moves within the complex numbers of a vector (real parts in the even
// lanes): both parts swapped, the real or the imaginary part in both, and
// the order of the numbers turned round. Masks rather than functions: a
// vector of AVX width must not be returned outside the AVX code.
template <class V> struct ComplexMasks {
    typedef typename MaskOf<V>::type Mask;
    Mask swapped, reals, imaginaries, reversed;
    LX_KERNEL_INLINE ComplexMasks()
    {
        for (int i = 0; i < int(kLanes<V>); ++i) {
            swapped[i] = i ^ 1;
            reals[i] = i & ~1;
            imaginaries[i] = i | 1;
            reversed[i] = int(kLanes<V>) - 2 - (i & ~1) + (i & 1);
        }
    }
};

// re in the real lanes, im in the imaginary ones.
template <class V> LX_KERNEL_INLINE void setAlternating(V& v, float re, float im)
{
    for (unsigned i = 0; i < kLanes<V>; ++i)
        v[i] = i % 2 ? im : re;
}

// x times the factors (re, im) at f: the real lanes take re xr - im xi, the
// imaginary ones re xi + im xr.
template <class V>
LX_KERNEL_INLINE void multiplyByFactors(V& x, const float* f, const V& minusPlus,
                                        const ComplexMasks<V>& m)
{
    V factors;
    lxpic::loadLanes(factors, f);
    x = x * __builtin_shuffle(factors, m.reals) +
        __builtin_shuffle(x, m.swapped) * (__builtin_shuffle(factors, m.imaginaries) * minusPlus);
}

template <class V>
LX_KERNEL_INLINE void filterColumns(float* a, float* b, uint32_t width, float wr, float wi,
                                    const lxpic::SpectrumFactor* lo,
                                    const lxpic::SpectrumFactor* hi, uint32_t first, uint32_t end)
{
    const ComplexMasks<V> m;
    constexpr uint32_t n = kLanes<V> / 2; // complex numbers a vector
    V plusMinus, minusPlus, wiT, wiQ;
    setAlternating(plusMinus, 1.0f, -1.0f);
    setAlternating(minusPlus, -1.0f, 1.0f);
    setAlternating(wiT, -wi, wi);
    setAlternating(wiQ, wi, -wi);
    const V wrs = V{} + wr;
    // Lane by lane as FilterMirroredPair: e (er, ei), o (or, oi), and so on.
    uint32_t k2 = first;
    for (; k2 + n <= end; k2 += n) {
        float* const mirror = b + 2 * size_t(width - k2 - (n - 1));
        V av, bv;
        lxpic::loadLanes(av, a + 2 * size_t(k2));
        lxpic::loadLanes(bv, mirror);
        bv = __builtin_shuffle(bv, m.reversed);
        const V e = av + bv * plusMinus;
        const V o = __builtin_shuffle(bv, m.swapped) + __builtin_shuffle(av, m.swapped) * plusMinus;
        const V t = o * wrs + __builtin_shuffle(o, m.swapped) * wiT;
        const float* const f = reinterpret_cast<const float*>(lo + (k2 - first));
        const float* const g = reinterpret_cast<const float*>(hi + (k2 - first));
        V pl = e + t, ph = e - t;
        multiplyByFactors(pl, f, minusPlus, m);
        multiplyByFactors(ph, g, minusPlus, m);
        const V p = pl + ph, d = pl - ph;
        const V q = d * wrs + __builtin_shuffle(d, m.swapped) * wiQ;
        lxpic::storeLanes(a + 2 * size_t(k2), p + __builtin_shuffle(q, m.swapped) * minusPlus);
        lxpic::storeLanes(
            mirror, __builtin_shuffle(p * plusMinus + __builtin_shuffle(q, m.swapped), m.reversed));
    }
    for (; k2 < end; ++k2)
        lxpic::FilterMirroredPair(a + 2 * size_t(k2), b + 2 * size_t(width - k2), wr, wi,
                                  lo[k2 - first], hi[k2 - first]);
}

#if LX_HAVE_AVX2_PATHS
LX_TARGET_AVX2 void filterColumnsAvx2(float* a, float* b, uint32_t width, float wr, float wi,
                                      const lxpic::SpectrumFactor* lo,
                                      const lxpic::SpectrumFactor* hi, uint32_t first, uint32_t end)
{
    filterColumns<Float8>(a, b, width, wr, wi, lo, hi, first, end);
}
#endif

} // namespace

void lxpic::FilterMirroredColumns(float* a, float* b, uint32_t width, float wr, float wi,
                                  const SpectrumFactor* lo, const SpectrumFactor* hi,
                                  uint32_t first, uint32_t end)
{
#if LX_HAVE_AVX2_PATHS
    if (cpuHasAvx2())
        return filterColumnsAvx2(a, b, width, wr, wi, lo, hi, first, end);
#endif
    filterColumns<Float4>(a, b, width, wr, wi, lo, hi, first, end);
}
