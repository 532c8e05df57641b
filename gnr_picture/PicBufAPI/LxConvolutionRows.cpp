// Plain loops the compiler vectorises, cloned for AVX2; the weighted sums
// and the divisions run in 512-bit registers where the processor has them,
// the same integer and float steps in each lane.
#include "gnr_picture/PicBufAPI/LxConvolutionRows.h"

#include "gnr_picture/picmemAPI/LxKernelClones.h"

// The row loops run over counts that are no multiple of the vector width:
// the optimiser's default at -O2 leaves such loops scalar. (A GCC pragma,
// unknown to clang.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

namespace
{

// One weight over one row: a pass over the accumulator for each kernel element, used for runs that
// do not cover a whole row. Products and sums stay in 32 bits, so the caller must keep them
// bounded.
template <class T>
inline void mulAdd(int32_t* __restrict acc, const T* __restrict row, int32_t weight, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        acc[i] += weight * int32_t(row[i]);
}

// Up to N rows folded into one pass: each sample's N products are summed in a register, and acc is
// read and written once, not N times. N is a template constant, so the inner loop unrolls fully.
// Init stores instead of adding, so the first batch of a row needs no cleared accumulator.
template <int N, bool Init, class T>
LX_KERNEL_INLINE void mulAddN(int32_t* __restrict acc, const T* const* rows, const int32_t* weights,
                              size_t count)
{
    // Fixed-size local copies of the pointers and weights, read once before the loop, so the
    // unrolled body can hold them in registers.
    const T* r[N];
    int32_t w[N];
    for (int j = 0; j < N; ++j) {
        r[j] = rows[j];
        w[j] = weights[j];
    }
    for (size_t i = 0; i < count; ++i) {
        int32_t v = 0;
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
            v += w[j] * int32_t(r[j][i]);
        acc[i] = Init ? v : acc[i] + v;
    }
}

// Byte samples under weights whose magnitudes add up to at most 128: every
// partial sum fits 16 bits, so the products and sums run in 16-bit lanes,
// twice as many a vector.
template <int N, bool Init>
LX_KERNEL_INLINE void mulAddNarrowN(int32_t* __restrict acc, const uint8_t* const* rows,
                                    const int32_t* weights, size_t count)
{
    const uint8_t* r[N];
    int16_t w[N];
    for (int j = 0; j < N; ++j) {
        r[j] = rows[j];
        w[j] = int16_t(weights[j]);
    }
    // The weight magnitudes add up to at most 128 and the samples are at most 255, so every
    // partial |v| stays at or below 128 x 255 = 32640, under 32767, and the cast back to int16_t
    // never loses bits. For example, weights 64 and -64 on samples 255 and 0 give 16320.
    for (size_t i = 0; i < count; ++i) {
        int16_t v = 0;
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j)
            v = int16_t(v + w[j] * int16_t(r[j][i]));
        acc[i] = Init ? int32_t(v) : acc[i] + int32_t(v);
    }
}

constexpr int32_t kNarrowWeightSum = 128;

template <bool Init>
LX_KERNEL_INLINE bool mulAddNarrow(int32_t* acc, const uint8_t* const* rows, const int32_t* weights,
                                   size_t n, size_t count)
{
    // Each weight is range-checked before it is negated or summed: that rules out negating
    // INT32_MIN, and with each term at most 128 the running sum stays far inside 32 bits.
    // Returning false sends the caller to the 32-bit loops; weights 100 and 50 (sum 150) would do
    // so.
    int32_t sum = 0;
    for (size_t j = 0; j < n; ++j) {
        if (weights[j] < -kNarrowWeightSum || weights[j] > kNarrowWeightSum)
            return false;
        sum += weights[j] < 0 ? -weights[j] : weights[j];
    }
    if (sum > kNarrowWeightSum)
        return false;
    // The header limits n to 1 to 8, so the default arm is the eight-row case.
    switch (n) {
    case 1:
        mulAddNarrowN<1, Init>(acc, rows, weights, count);
        break;
    case 2:
        mulAddNarrowN<2, Init>(acc, rows, weights, count);
        break;
    case 3:
        mulAddNarrowN<3, Init>(acc, rows, weights, count);
        break;
    case 4:
        mulAddNarrowN<4, Init>(acc, rows, weights, count);
        break;
    case 5:
        mulAddNarrowN<5, Init>(acc, rows, weights, count);
        break;
    case 6:
        mulAddNarrowN<6, Init>(acc, rows, weights, count);
        break;
    case 7:
        mulAddNarrowN<7, Init>(acc, rows, weights, count);
        break;
    default:
        mulAddNarrowN<8, Init>(acc, rows, weights, count);
    }
    return true;
}

template <bool Init, class T>
LX_KERNEL_INLINE void mulAddRows(int32_t* acc, const T* const* rows, const int32_t* weights,
                                 size_t n, size_t count)
{
    // Byte rows try the 16-bit lanes first and fall through to the 32-bit loops when the weights
    // are too large; 16-bit rows always take the 32-bit loops.
    if constexpr (sizeof(T) == 1)
        if (mulAddNarrow<Init>(acc, rows, weights, n, count))
            return;
    switch (n) {
    case 1:
        return mulAddN<1, Init>(acc, rows, weights, count);
    case 2:
        return mulAddN<2, Init>(acc, rows, weights, count);
    case 3:
        return mulAddN<3, Init>(acc, rows, weights, count);
    case 4:
        return mulAddN<4, Init>(acc, rows, weights, count);
    case 5:
        return mulAddN<5, Init>(acc, rows, weights, count);
    case 6:
        return mulAddN<6, Init>(acc, rows, weights, count);
    case 7:
        return mulAddN<7, Init>(acc, rows, weights, count);
    default:
        return mulAddN<8, Init>(acc, rows, weights, count);
    }
}

template <class T>
LX_KERNEL_INLINE void mulAddRows(int32_t* acc, const T* const* rows, const int32_t* weights,
                                 size_t n, size_t count, bool init)
{
    // Turns the run-time init flag into the template parameter, so each loop is built in a storing
    // form and an adding form.
    if (init)
        mulAddRows<true>(acc, rows, weights, n, count);
    else
        mulAddRows<false>(acc, rows, weights, n, count);
}

// The rows are addressed from their first sample; i - step and i + step
// stay inside them.
template <class T>
inline void gradient(T* __restrict out, const T* __restrict north, const T* __restrict mid,
                     const T* __restrict south, size_t count, size_t step, int32_t top)
{
    // Output sample c = i + step has its west neighbour at i and its east neighbour at i + 2 x
    // step. So out is written from step onward, and the rows must hold count + 2 x step samples.
    // gx weighs the east-west differences 1, 2, 1 down the three rows; gy weighs the south-north
    // differences 1, 2, 1 across. Example: rows all 0 on the west and 255 on the east give gx = 2
    // x 255 + 255 + 255 = 1020 and gy = 0, so m = 1020, then held to top.
    for (size_t i = 0; i < count; ++i) {
        const size_t w = i, c = i + step, e = i + 2 * step;
        const int32_t gx = 2 * (int32_t(mid[e]) - int32_t(mid[w])) +
                           (int32_t(north[e]) - int32_t(north[w])) +
                           (int32_t(south[e]) - int32_t(south[w]));
        const int32_t gy = 2 * (int32_t(south[c]) - int32_t(north[c])) +
                           (int32_t(south[e]) - int32_t(north[e])) +
                           (int32_t(south[w]) - int32_t(north[w]));
        const int32_t m = (gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy);
        out[c] = T(m < top ? m : top);
    }
}

// Quotients truncated toward zero without integer division, which does not
// vectorise. In double: a quotient of two integers below 2^32 is never
// within a rounding step of the next integer, so truncating the rounded
// quotient gives the integer quotient.
template <class T>
LX_KERNEL_INLINE void finish(T* __restrict out, const int32_t* __restrict acc, size_t count,
                             int32_t divisor, int32_t rounding, int32_t lowest, int32_t highest,
                             uint32_t signFlip, uint32_t shift, bool small)
{
    // Divisor 1 skips the division, leaving only the clamp and the sign mapping in 32-bit
    // integers. With the terms from Divide, rounding is 0 there (1 / 2 truncates to 0), so nothing
    // is dropped.
    if (divisor == 1) {
        for (size_t i = 0; i < count; ++i) {
            const int32_t v = acc[i] < lowest ? lowest : acc[i] > highest ? highest : acc[i];
            out[i] = T((uint32_t(v) ^ signFlip) - shift);
        }
        return;
    }
    if (small) {
        // |a| x (1 / |d|) in float is off the quotient by less than one for
        // |a| below 2^24; one step of the remainder corrects it.
        const int32_t ad = divisor < 0 ? -divisor : divisor;
        const float inverse = 1.0f / float(ad);
        const bool negativeDivisor = divisor < 0;
        for (size_t i = 0; i < count; ++i) {
            // Works on magnitudes so that truncation runs toward zero, then puts the sign back.
            // Example: divisor 2, rounding 1, acc -6 give a = -5, ta = 5, q = 2 and r = 1, which
            // needs no correction. A negative a with a positive divisor then gives -2, as -5 / 2
            // does in C++.
            const int32_t a = acc[i] + rounding;
            const int32_t ta = a < 0 ? -a : a;
            int32_t q = int32_t(float(ta) * inverse);
            const int32_t r = ta - q * ad;
            // r >= ad means the float estimate fell one short; r < 0 means it went one over. The
            // correction puts r back in 0 .. ad - 1.
            q += (r >= ad ? 1 : 0) - (r < 0 ? 1 : 0);
            q = (a < 0) != negativeDivisor ? -q : q;
            const int32_t v = q < lowest ? lowest : q > highest ? highest : q;
            out[i] = T((uint32_t(v) ^ signFlip) - shift);
        }
        return;
    }
    // The sum of acc and rounding is formed in double, so it cannot wrap near the ends of the
    // 32-bit range, and the quotient is clamped before it is truncated to an integer.
    const double d = divisor;
    for (size_t i = 0; i < count; ++i) {
        const double q = (double(acc[i]) + double(rounding)) / d;
        const double held = q < lowest ? double(lowest) : q > highest ? double(highest) : q;
        out[i] = T((uint32_t(int32_t(held)) ^ signFlip) - shift);
    }
}

#if LX_HAVE_AVX512_PATHS
// The same loops as finish, compiled under the AVX-512 target; reached only through finishRow
// after the processor check.
template <class T>
LX_TARGET_AVX512_LOOPS void finishWide(T* out, const int32_t* acc, size_t count, int32_t divisor,
                                       int32_t rounding, int32_t lowest, int32_t highest,
                                       uint32_t signFlip, uint32_t shift, bool small)
{
    finish(out, acc, count, divisor, rounding, lowest, highest, signFlip, shift, small);
}

// As finishWide, for the weighted sums.
template <class T>
LX_TARGET_AVX512_LOOPS void mulAddRowsWide(int32_t* acc, const T* const* rows,
                                           const int32_t* weights, size_t n, size_t count,
                                           bool init)
{
    mulAddRows(acc, rows, weights, n, count, init);
}
#endif

template <class T>
LX_KERNEL_INLINE void finishRow(T* out, const int32_t* acc, size_t count, int32_t divisor,
                                int32_t rounding, int32_t lowest, int32_t highest,
                                uint32_t signFlip, uint32_t shift, bool small)
{
#if LX_HAVE_AVX512_PATHS
    // Chosen per call at run time; without AVX-512, the loops of the clone the loader picked run
    // instead.
    if (lxpic::cpuHasAvx512())
        return finishWide(out, acc, count, divisor, rounding, lowest, highest, signFlip, shift,
                          small);
#endif
    finish(out, acc, count, divisor, rounding, lowest, highest, signFlip, shift, small);
}

template <class T>
LX_KERNEL_INLINE void mulAddRowsAny(int32_t* acc, const T* const* rows, const int32_t* weights,
                                    size_t n, size_t count, bool init)
{
#if LX_HAVE_AVX512_PATHS
    if (lxpic::cpuHasAvx512())
        return mulAddRowsWide(acc, rows, weights, n, count, init);
#endif
    mulAddRows(acc, rows, weights, n, count, init);
}

} // namespace

// Exported row loops, each built as clones by LX_KERNEL_CLONES; the finishing and multi-row
// entries also dispatch to the AVX-512 loops.
LX_KERNEL_CLONES void FinishRow8(uint8_t* out, const int32_t* acc, size_t count, int32_t divisor,
                                 int32_t rounding, int32_t lowest, int32_t highest,
                                 uint32_t signFlip, uint32_t shift, bool small)
{
    finishRow(out, acc, count, divisor, rounding, lowest, highest, signFlip, shift, small);
}

LX_KERNEL_CLONES void FinishRow16(uint16_t* out, const int32_t* acc, size_t count, int32_t divisor,
                                  int32_t rounding, int32_t lowest, int32_t highest,
                                  uint32_t signFlip, uint32_t shift, bool small)
{
    finishRow(out, acc, count, divisor, rounding, lowest, highest, signFlip, shift, small);
}

// The single-row product has no AVX-512 branch: it always runs the cloned 32-bit loop.
LX_KERNEL_CLONES void MulAddRow8(int32_t* acc, const uint8_t* row, int32_t weight, size_t count)
{
    mulAdd(acc, row, weight, count);
}

LX_KERNEL_CLONES void MulAddRows8(int32_t* acc, const uint8_t* const* rows, const int32_t* weights,
                                  size_t n, size_t count, bool init)
{
    mulAddRowsAny(acc, rows, weights, n, count, init);
}

LX_KERNEL_CLONES void MulAddRows16(int32_t* acc, const uint16_t* const* rows,
                                   const int32_t* weights, size_t n, size_t count, bool init)
{
    mulAddRowsAny(acc, rows, weights, n, count, init);
}

LX_KERNEL_CLONES void MulAddRow16(int32_t* acc, const uint16_t* row, int32_t weight, size_t count)
{
    mulAdd(acc, row, weight, count);
}

// The gradient rows have no AVX-512 branch either. step is the distance in samples to the next
// pixel's sample of the same component.
LX_KERNEL_CLONES void GradientRow8(uint8_t* out, const uint8_t* north, const uint8_t* mid,
                                   const uint8_t* south, size_t count, size_t step, int32_t top)
{
    gradient(out, north, mid, south, count, step, top);
}

LX_KERNEL_CLONES void GradientRow16(uint16_t* out, const uint16_t* north, const uint16_t* mid,
                                    const uint16_t* south, size_t count, size_t step, int32_t top)
{
    gradient(out, north, mid, south, count, step, top);
}
