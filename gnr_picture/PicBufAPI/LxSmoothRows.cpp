// Plain loops the compiler vectorises, cloned for AVX2, and the running
// total along a row, which it cannot vectorise, by hand.
#include "gnr_picture/PicBufAPI/LxSmoothRows.h"

#include <algorithm>

#include "gnr_picture/picmemAPI/LxKernelClones.h"

#if LX_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

// The row loops run over counts that are no multiple of the vector width:
// the optimiser's default at -O2 leaves such loops scalar. (A GCC pragma,
// unknown to clang.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

namespace lxpic
{

namespace
{

// 8-bit sums fit 16 bits: 6 x 255 + 4 x 255 in magnitude.
template <class T, class Acc>
LX_KERNEL_INLINE void sharpen(T* __restrict out, const T* __restrict up, const T* __restrict mid,
                              const T* __restrict down, size_t count, size_t step, bool slight,
                              Acc top)
{
    // Horizontal neighbours lie step elements away in the same row, so mid must have step readable
    // elements before its first sample and after its last one.
    const T* __restrict left = mid - step;
    const T* __restrict right = mid + step;
    // The slight form is (6 mid - up - down - left - right) >> 1, half the strength of the full 5
    // mid minus the four neighbours; e.g. mid 100 with neighbours of 90 gives (600 - 360) >> 1 =
    // 120 slight and 500 - 360 = 140 full.
    if (slight) {
        for (size_t i = 0; i < count; ++i) {
            const Acc v = Acc(Acc(6 * Acc(mid[i])) - Acc(up[i]) - Acc(down[i]) - Acc(left[i]) -
                              Acc(right[i])) >>
                          1;
            // Negative results clamp to 0 and results above top to top, so the cast to T never
            // wraps.
            out[i] = T(std::min<Acc>(std::max<Acc>(v, 0), top));
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            const Acc v = Acc(Acc(5 * Acc(mid[i])) - Acc(up[i]) - Acc(down[i]) - Acc(left[i]) -
                              Acc(right[i]));
            out[i] = T(std::min<Acc>(std::max<Acc>(v, 0), top));
        }
    }
}

// Sorts each column's three vertical samples into lo, middle and hi; e.g. 5, 2, 9 gives l 2 and h
// 5, so lo 2, hi 9 and middle max(2, min(5, 9)) = 5.
template <class T>
LX_KERNEL_INLINE void sortColumns(T* __restrict lo, T* __restrict middle, T* __restrict hi,
                                  const T* __restrict up, const T* __restrict mid,
                                  const T* __restrict down, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const T a = up[i], b = mid[i], c = down[i];
        const T l = std::min(a, b), h = std::max(a, b);
        lo[i] = std::min(l, c);
        hi[i] = std::max(h, c);
        middle[i] = std::max(l, std::min(h, c));
    }
}

// The 3x3 median of sorted columns is the median of the largest low, the median of the middles and
// the smallest high. out[i] is centred on column i + step, so lo, middle and hi need count + 2
// step entries.
template <class T>
LX_KERNEL_INLINE void medianOfSorted(T* __restrict out, const T* __restrict lo,
                                     const T* __restrict middle, const T* __restrict hi,
                                     size_t count, size_t step)
{
    for (size_t i = 0; i < count; ++i) {
        const size_t w = i, c = i + step, e = i + 2 * step;
        const T maxLo = std::max(std::max(lo[w], lo[c]), lo[e]);
        const T minHi = std::min(std::min(hi[w], hi[c]), hi[e]);
        const T a = middle[w], b = middle[c], d = middle[e];
        // max(min(x, y), min(max(x, y), z)) is the median of three; the same form is applied again
        // to maxLo, medMid and minHi.
        const T medMid = std::max(std::min(a, b), std::min(std::max(a, b), d));
        out[i] = std::max(std::min(maxLo, medMid), std::min(std::max(maxLo, medMid), minHi));
    }
}

// Moves vertical column sums down a row: adds the entering row and subtracts the leaving one. The
// unsigned difference may wrap, but the sum comes out right since the true total never goes
// negative; a null sub only adds, as while the window fills.
template <class T>
LX_KERNEL_INLINE void runColumnSums(uint32_t* __restrict sums, const T* __restrict add,
                                    const T* __restrict sub, size_t count)
{
    if (sub)
        for (size_t i = 0; i < count; ++i)
            sums[i] += uint32_t(add[i]) - uint32_t(sub[i]);
    else
        for (size_t i = 0; i < count; ++i)
            sums[i] += add[i];
}

// Windows of a known side add their K columns in a fixed unrolled sum
// (vectorised across the row).
template <uint32_t K, class T>
LX_KERNEL_INLINE void boxMeanOf(T* __restrict out, const uint32_t* __restrict sums, size_t count,
                                size_t step, uint32_t half, uint32_t multiplier, uint32_t shift,
                                uint32_t top)
{
    // Each output adds K sums step apart to half, so sums needs count + (K - 1) step entries; the
    // multiply and shift divide as MeanDivider sets them up, and the result clamps to top.
    for (size_t i = 0; i < count; ++i) {
        uint32_t total = half;
#pragma GCC unroll 16
        for (uint32_t t = 0; t < K; ++t)
            total += sums[i + t * step];
        const uint32_t q = uint32_t((uint64_t(total) * multiplier) >> shift);
        out[i] = T(q < top ? q : top);
    }
}

template <class T>
LX_KERNEL_INLINE void boxMean(T* __restrict out, const uint32_t* __restrict sums, size_t count,
                              size_t step, uint32_t k, uint32_t half, uint32_t multiplier,
                              uint32_t shift, uint32_t top)
{
    // Only odd sides up to 9 take the unrolled sum; every other k, even ones included, falls
    // through to the sliding loop.
    switch (k) {
    case 1:
        return boxMeanOf<1>(out, sums, count, step, half, multiplier, shift, top);
    case 3:
        return boxMeanOf<3>(out, sums, count, step, half, multiplier, shift, top);
    case 5:
        return boxMeanOf<5>(out, sums, count, step, half, multiplier, shift, top);
    case 7:
        return boxMeanOf<7>(out, sums, count, step, half, multiplier, shift, top);
    case 9:
        return boxMeanOf<9>(out, sums, count, step, half, multiplier, shift, top);
    default:
        break;
    }
    // Wide windows run a sum per component along the row.
    for (size_t c = 0; c < step && c < count; ++c) {
        // Component c starts with the total of its first k columns, then slides by step, adding
        // the column that enters and dropping the one that leaves. Components at or beyond count
        // are skipped.
        uint32_t total = half;
        for (uint32_t t = 0; t < k; ++t)
            total += sums[c + t * step];
        for (size_t i = c;; i += step) {
            const uint32_t q = uint32_t((uint64_t(total) * multiplier) >> shift);
            out[i] = T(std::min(q, top));
            // Breaking before the update keeps the read of sums[i + k step] below count + (k - 1)
            // step.
            if (i + step >= count)
                break;
            total += sums[i + k * step] - sums[i];
        }
    }
}

} // namespace

MeanDivider::MeanDivider(uint32_t n)
{
    // log2 ends as floor(log2 n), and multiplier is 2^(31 + log2) / n rounded up, at most 2^31 +
    // 1, so (x * multiplier) >> shift gives x / n rounded down in 64-bit arithmetic. For n = 9:
    // log2 3, shift 34, multiplier 1908874354, and 90 maps to 10. n must be nonzero, as it
    // divides.
    uint32_t log2 = 0;
    while ((uint64_t(2) << log2) <= n)
        ++log2;
    shift = 31 + log2;
    multiplier = uint32_t((uint64_t(1) << shift) / n + 1);
}

// 8-bit sharpening sums fit int16_t and clamp to 255; the 16-bit form sums in int32_t and takes
// its top from the caller.
LX_KERNEL_CLONES void SharpenRow8(uint8_t* out, const uint8_t* up, const uint8_t* mid,
                                  const uint8_t* down, size_t count, size_t step, bool slight)
{
    sharpen<uint8_t, int16_t>(out, up, mid, down, count, step, slight, 255);
}

LX_KERNEL_CLONES void SharpenRow16(uint16_t* out, const uint16_t* up, const uint16_t* mid,
                                   const uint16_t* down, size_t count, size_t step, bool slight,
                                   int32_t top)
{
    sharpen<uint16_t, int32_t>(out, up, mid, down, count, step, slight, top);
}

LX_KERNEL_CLONES void SortColumns8(uint8_t* lo, uint8_t* middle, uint8_t* hi, const uint8_t* up,
                                   const uint8_t* mid, const uint8_t* down, size_t count)
{
    sortColumns(lo, middle, hi, up, mid, down, count);
}

LX_KERNEL_CLONES void SortColumns16(uint16_t* lo, uint16_t* middle, uint16_t* hi,
                                    const uint16_t* up, const uint16_t* mid, const uint16_t* down,
                                    size_t count)
{
    sortColumns(lo, middle, hi, up, mid, down, count);
}

LX_KERNEL_CLONES void MedianOfSorted8(uint8_t* out, const uint8_t* lo, const uint8_t* middle,
                                      const uint8_t* hi, size_t count, size_t step)
{
    medianOfSorted(out, lo, middle, hi, count, step);
}

LX_KERNEL_CLONES void MedianOfSorted16(uint16_t* out, const uint16_t* lo, const uint16_t* middle,
                                       const uint16_t* hi, size_t count, size_t step)
{
    medianOfSorted(out, lo, middle, hi, count, step);
}

LX_KERNEL_CLONES void RunColumnSums8(uint32_t* sums, const uint8_t* add, const uint8_t* sub,
                                     size_t count)
{
    runColumnSums(sums, add, sub, count);
}

LX_KERNEL_CLONES void RunColumnSums16(uint32_t* sums, const uint16_t* add, const uint16_t* sub,
                                      size_t count)
{
    runColumnSums(sums, add, sub, count);
}

// Sums k entries step apart for each of count outputs in about log2 k passes: current holds sums
// of span entries, each set bit of k adds the current span at offset into windows, and the next
// span doubles by pairing entries reach apart. work holds ping and pong, each up to count + (k -
// 1) step entries, the length read from sums.
template <class S>
LX_KERNEL_INLINE void windowSums(S* windows, S* work, const S* sums, size_t count, size_t step,
                                 uint32_t k)
{
    size_t length = count + size_t(k - 1) * step, offset = 0;
    S* ping = work;
    S* pong = work + length;
    const S* current = sums;
    bool first = true;
    // For k = 5: span 1 copies single entries into windows and moves offset to step, span 2 only
    // builds sums of four, and span 4 adds the four entries from step on, five in all.
    for (uint32_t span = 1;; span *= 2) {
        if (k & span) {
            const S* __restrict in = current + offset;
            S* __restrict out = windows;
            if (first)
                std::copy(in, in + count, out);
            else
                for (size_t i = 0; i < count; ++i)
                    out[i] = S(out[i] + in[i]);
            first = false;
            offset += span * step;
        }
        // Stops once no bit of k above span is left, so no unused wider span is built.
        if ((k & ~(2 * span - 1)) == 0)
            return;
        const size_t reach = span * step;
        // Each doubling shortens the valid length by reach, as its last entries would read beyond
        // the previous span.
        length -= reach;
        const S* __restrict in = current;
        S* __restrict next = current == ping ? pong : ping;
        for (size_t i = 0; i < length; ++i)
            next[i] = S(in[i] + in[i + reach]);
        current = next;
    }
}

LX_KERNEL_CLONES void WindowSumsRow16(uint16_t* windows, uint16_t* work, const uint16_t* sums,
                                      size_t count, size_t step, uint32_t k)
{
    windowSums(windows, work, sums, count, step, k);
}

// The sums wrap in 16 bits yet stay exact while the true column sum fits, e.g. up to 257 rows of
// 255.
LX_KERNEL_CLONES void RunColumnSums8To16(uint16_t* __restrict sums, const uint8_t* __restrict add,
                                         const uint8_t* __restrict sub, size_t count)
{
    if (sub)
        for (size_t i = 0; i < count; ++i)
            sums[i] = uint16_t(sums[i] + add[i] - sub[i]);
    else
        for (size_t i = 0; i < count; ++i)
            sums[i] = uint16_t(sums[i] + add[i]);
}

LX_KERNEL_CLONES void BoxMeanRow8From16(uint8_t* __restrict out, const uint16_t* __restrict windows,
                                        size_t count, uint32_t half, uint32_t multiplier,
                                        uint32_t shift)
{
    // windows already holds each window's total, so only the rounding offset, the division and the
    // clamp remain.
    for (size_t i = 0; i < count; ++i) {
        const uint32_t q = uint32_t((uint64_t(windows[i] + half) * multiplier) >> shift);
        out[i] = uint8_t(q < 255 ? q : 255);
    }
}

LX_KERNEL_CLONES void BoxMeanRow8(uint8_t* out, const uint32_t* sums, size_t count, size_t step,
                                  uint32_t k, uint32_t half, uint32_t multiplier, uint32_t shift)
{
    boxMean(out, sums, count, step, k, half, multiplier, shift, 255);
}

LX_KERNEL_CLONES void BoxMeanRow16(uint16_t* out, const uint32_t* sums, size_t count, size_t step,
                                   uint32_t k, uint32_t half, uint32_t multiplier, uint32_t shift,
                                   uint32_t top)
{
    boxMean(out, sums, count, step, k, half, multiplier, shift, top);
}

#if LX_HAVE_AVX2_PATHS
// The running total of one component, eight sums a step: each vector is
// scanned within its 128-bit halves, the low half's total is added to the
// high half, and the carry of the steps before to all. Returns how many
// sums it took (prefix holds one more).
LX_TARGET_AVX2 size_t prefixSumsAvx2(uint32_t* prefix, const uint32_t* sums, size_t length)
{
    __m256i carry = _mm256_setzero_si256();
    const __m256i last = _mm256_set1_epi32(7);
    prefix[0] = 0;
    size_t j = 0;
    for (; j + 8 <= length; j += 8) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + j));
        // Two shifted adds give an inclusive scan within each 128-bit half.
        x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
        x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
        // lowTotal broadcasts element 3 of each half; the permute puts the low half's copy in the
        // upper half and zeroes the lower, so the first four's total is added to the last four.
        const __m256i lowTotal = _mm256_shuffle_epi32(x, 0xFF);
        x = _mm256_add_epi32(x, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(prefix + j + 1), _mm256_add_epi32(x, carry));
        // Broadcasting element 7 adds this block's total to the carry; e.g. sums 1 to 8 store
        // prefix[1] to prefix[8] as 1 3 6 10 15 21 28 36 and the carry becomes 36.
        carry = _mm256_add_epi32(carry, _mm256_permutevar8x32_epi32(x, last));
    }
    // j is a multiple of 8, and the scalar tail continues from prefix[j].
    return j;
}
#endif

LX_KERNEL_CLONES void PrefixSumsRow(uint32_t* prefix, const uint32_t* sums, size_t length,
                                    size_t step)
{
    size_t j = 0;
#if LX_HAVE_AVX2_PATHS
    // Only step 1 takes the vector scan, which adds neighbouring entries; otherwise the first step
    // entries are zeroed and each component keeps its own interleaved running total, so prefix
    // needs length + step entries.
    if (step == 1 && cpuHasAvx2())
        j = prefixSumsAvx2(prefix, sums, length);
    else
#endif
        std::fill(prefix, prefix + step, 0u);
    for (; j < length; ++j)
        prefix[j + step] = prefix[j] + sums[j];
}

template <class T>
LX_KERNEL_INLINE void boxMeanOfPrefix(T* __restrict out, const uint32_t* __restrict prefix,
                                      size_t count, size_t reach, uint32_t half,
                                      uint32_t multiplier, uint32_t shift, uint32_t top)
{
    for (size_t i = 0; i < count; ++i) {
        // The window total is a difference of running totals; it stays right even if those wrapped
        // past 32 bits, as long as the window's own total fits.
        const uint32_t total = prefix[i + reach] - prefix[i] + half;
        const uint32_t q = uint32_t((uint64_t(total) * multiplier) >> shift);
        out[i] = T(q < top ? q : top);
    }
}

LX_KERNEL_CLONES void BoxMeanOfPrefixRow8(uint8_t* out, const uint32_t* prefix, size_t count,
                                          size_t reach, uint32_t half, uint32_t multiplier,
                                          uint32_t shift)
{
    boxMeanOfPrefix(out, prefix, count, reach, half, multiplier, shift, 255);
}

LX_KERNEL_CLONES void BoxMeanOfPrefixRow16(uint16_t* out, const uint32_t* prefix, size_t count,
                                           size_t reach, uint32_t half, uint32_t multiplier,
                                           uint32_t shift, uint32_t top)
{
    boxMeanOfPrefix(out, prefix, count, reach, half, multiplier, shift, top);
}

} // namespace lxpic
