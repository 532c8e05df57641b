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

// re in the real lanes, im in the imaginary ones.
template <class V> LX_KERNEL_INLINE void setAlternating(V& v, float re, float im)
{
    for (unsigned i = 0; i < kLanes<V>; ++i)
        v[i] = i % 2 ? im : re;
}

// x times the factors (re, im) at f: the real lanes take re xr - im xi, the
// imaginary ones re xi + im xr.
template <class V> LX_KERNEL_INLINE void multiplyByFactors(V& x, const float* f, const V& minusPlus)
{
    V factors, re, im, swapped;
    lxpic::loadLanes(factors, f);
    lxpic::realsTwice(re, factors);
    lxpic::imaginariesTwice(im, factors);
    lxpic::swapPairs(swapped, x);
    x = x * re + swapped * (im * minusPlus);
}

template <class V>
LX_KERNEL_INLINE void filterColumns(float* a, float* b, uint32_t width, float wr, float wi,
                                    const lxpic::SpectrumFactor* lo,
                                    const lxpic::SpectrumFactor* hi, uint32_t first, uint32_t end)
{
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
        V av, bl, bv, as, bs, os, ds, qs, out;
        lxpic::loadLanes(av, a + 2 * size_t(k2));
        lxpic::loadLanes(bl, mirror);
        lxpic::reverseComplex(bv, bl);
        const V e = av + bv * plusMinus;
        lxpic::swapPairs(bs, bv);
        lxpic::swapPairs(as, av);
        const V o = bs + as * plusMinus;
        lxpic::swapPairs(os, o);
        const V t = o * wrs + os * wiT;
        const float* const f = reinterpret_cast<const float*>(lo + (k2 - first));
        const float* const g = reinterpret_cast<const float*>(hi + (k2 - first));
        V pl = e + t, ph = e - t;
        multiplyByFactors(pl, f, minusPlus);
        multiplyByFactors(ph, g, minusPlus);
        const V p = pl + ph, d = pl - ph;
        lxpic::swapPairs(ds, d);
        const V q = d * wrs + ds * wiQ;
        lxpic::swapPairs(qs, q);
        lxpic::storeLanes(a + 2 * size_t(k2), p + qs * minusPlus);
        const V back = p * plusMinus + qs;
        lxpic::reverseComplex(out, back);
        lxpic::storeLanes(mirror, out);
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
