#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SyccRow.h"

#include "gnr_picture/picmemAPI/LxKernelClones.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2RegionDecompressor.h"

namespace
{

// std::lround for these sums: v + 0.5 is exact or crosses no integer
// (the sums are multiples of 2^-40 below 2^17), and the conversion
// truncates; unlike lround, it vectorises.
LX_KERNEL_INLINE int32_t RoundHalfAway(double v)
{
    return int32_t(v + (v < 0 ? -0.5 : 0.5));
}

LX_KERNEL_INLINE uint8_t To8(int32_t f)
{
    return LX_Jp2FixedTo8(f);
}

} // namespace

// A plain loop the compiler vectorises in each clone; none of the clones
// has FMA, so every product is rounded before its sum, as before.
LX_KERNEL_CLONES void LX_Jp2SyccRow(const int16_t* __restrict y, const int16_t* __restrict cb,
                                    const int16_t* __restrict cr, int32_t* __restrict r,
                                    int32_t* __restrict g, int32_t* __restrict b, size_t count)
{
    for (size_t x = 0; x < count; ++x) {
        const double Y = y[x], Cb = cb[x], Cr = cr[x];
        r[x] = RoundHalfAway(Y + 1.402 * Cr);
        g[x] = RoundHalfAway(Y - 0.344136 * Cb - 0.714136 * Cr);
        b[x] = RoundHalfAway(Y + 1.772 * Cb);
    }
}

// One pass from the chroma to the output bytes: the colours are not kept in
// between, which is what the separate row and store cost.
LX_KERNEL_CLONES void LX_Jp2SyccRowTo8(const int16_t* __restrict y, const int16_t* __restrict cb,
                                       const int16_t* __restrict cr, uint8_t* __restrict bgr,
                                       size_t count)
{
    for (size_t x = 0; x < count; ++x) {
        const double Y = y[x], Cb = cb[x], Cr = cr[x];
        bgr[3 * x] = To8(RoundHalfAway(Y + 1.772 * Cb));
        bgr[3 * x + 1] = To8(RoundHalfAway(Y - 0.344136 * Cb - 0.714136 * Cr));
        bgr[3 * x + 2] = To8(RoundHalfAway(Y + 1.402 * Cr));
    }
}

// The same in one pass to 16-bit samples: the separate row, then a store
// pass for each colour, cost about a twentieth of a 12-bit frame's reading.
LX_KERNEL_CLONES void LX_Jp2SyccRowTo16(const int16_t* __restrict y, const int16_t* __restrict cb,
                                        const int16_t* __restrict cr, uint16_t* __restrict bgr,
                                        size_t count, int bits)
{
    for (size_t x = 0; x < count; ++x) {
        const double Y = y[x], Cb = cb[x], Cr = cr[x];
        bgr[3 * x] = LX_Jp2FixedToUnsigned(RoundHalfAway(Y + 1.772 * Cb), bits);
        bgr[3 * x + 1] =
            LX_Jp2FixedToUnsigned(RoundHalfAway(Y - 0.344136 * Cb - 0.714136 * Cr), bits);
        bgr[3 * x + 2] = LX_Jp2FixedToUnsigned(RoundHalfAway(Y + 1.402 * Cr), bits);
    }
}
