// The operations without kernels of their own: flips and changes of storage
// width.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "gnr_picture/picmemAPI/LxComponentKernelsT.h"
#include "gnr_picture/picmemAPI/LxConvertKernelsT.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemDispatch.h"

#if LX_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

using namespace lxpic;

namespace
{

// comps x width samples a line from the storage of srcBytes to that of
// dstBytes through op.
template <class Op>
int changeSampleStorage(void* dst, uint32_t dstBytes, uint32_t dstWB, const void* src,
                        uint32_t srcBytes, uint32_t srcWB, uint32_t comps, uint32_t width,
                        uint32_t count, Op op)
{
    // The product is taken in size_t so that comps × width cannot wrap in 32 bits.
    const size_t samples = size_t(comps) * width;
    const uint32_t lines = lineCount(width, count);
    // Storage sizes of 1, 2 and 4 bytes map to the three integer types, and the lambda is
    // instantiated for each pair.
    return withSampleTypes<uint8_t, uint16_t, uint32_t>(srcBytes, dstBytes, [&](auto s, auto d) {
        if (lacksPointer(lines, {dst, src}))
            return -4;
        // op is applied to every sample of each line.
        mapSamples<decltype(s), decltype(d)>(dst, dstWB, src, srcWB, samples, lines, op);
        return 0;
    });
}

// A pixel of P bytes, moved as one value.
template <size_t P> struct Pixel {
    // A byte array gives pixel sizes with no matching integer type, such as 3 or 6, a value that
    // can be loaded and stored whole.
    uint8_t b[P];
};
// Sizes 1, 2, 4 and 8 use the integer of that width, and every other P uses Pixel<P>.
template <size_t P>
using PixelOf = std::conditional_t<
    P == 1, uint8_t,
    std::conditional_t<
        P == 2, uint16_t,
        std::conditional_t<P == 4, uint32_t, std::conditional_t<P == 8, uint64_t, Pixel<P>>>>>;

// Every line mirrored, pixels of the fixed size P: a reversed copy (which
// the compiler turns into byte shuffles) or, in place, an exchange of the
// two halves.
template <size_t P>
LX_KERNEL_INLINE void mirrorFixed(uint8_t* dst, const uint8_t* src, size_t pitch, uint32_t width,
                                  uint32_t lines)
{
    using T = PixelOf<P>;
    for (uint32_t y = 0; y < lines; ++y) {
        uint8_t* d = dst + y * pitch;
        const uint8_t* s = src + y * pitch;
        // In place, a reversed copy would overwrite pixels not yet read, so mirrored pairs are
        // exchanged instead. For example, with width 5, pixels 0↔4 and 1↔3 are swapped and pixel 2
        // stays.
        if (d == s) {
            for (uint32_t x = 0; x < width / 2; ++x) {
                const T a = load<T>(d + size_t(x) * P);
                const T b = load<T>(d + size_t(width - 1 - x) * P);
                store<T>(d + size_t(x) * P, b);
                store<T>(d + size_t(width - 1 - x) * P, a);
            }
        } else {
            // When the lines are distinct, destination pixel x takes source pixel width-1-x.
            for (uint32_t x = 0; x < width; ++x)
                store<T>(d + size_t(x) * P, load<T>(s + size_t(width - 1 - x) * P));
        }
    }
}

// Three-byte pixels moved as 4-byte words: each word's fourth byte is
// rewritten by the next pixel, and the pixels at either end of the lines
// move as 3 bytes so that nothing outside the lines is read or written.
LX_KERNEL_INLINE void mirrorThree(uint8_t* dst, const uint8_t* src, size_t pitch, uint32_t width,
                                  uint32_t lines)
{
    for (uint32_t y = 0; y < lines; ++y) {
        uint8_t* d = dst + y * pitch;
        const uint8_t* s = src + y * pitch;
        // The first destination pixel takes the last source pixel as exactly 3 bytes.
        std::memcpy(d, s + size_t(width - 1) * 3, 3);
        // Inner pixels move as 4-byte words. Each stray fourth byte falls on the next destination
        // pixel, which is rewritten later. For example, with width 4, x=1 writes bytes 3..6 and
        // x=2 writes bytes 6..9, then the last memcpy fills bytes 9..11.
        for (uint32_t x = 1; x + 1 < width; ++x)
            store<uint32_t>(d + size_t(x) * 3, load<uint32_t>(s + size_t(width - 1 - x) * 3));
        // When width is 1, the first memcpy has already moved the only pixel.
        if (width > 1)
            std::memcpy(d + size_t(width - 1) * 3, s, 3);
    }
}

#if LX_HAVE_AVX2_PATHS
// Pixels of P = 1 or 2 bytes: 32 bytes reversed at a time (bytes, or words
// kept whole, reversed within each half, then the halves exchanged).
template <size_t P>
LX_TARGET_AVX2 void mirrorSmallAvx2(uint8_t* dst, const uint8_t* src, size_t pitch, uint32_t width,
                                    uint32_t lines)
{
    // The mask reverses the bytes within each 16-byte lane. For P=2, it reverses 2-byte pairs
    // while keeping each pair's byte order.
    const __m256i reverse =
        P == 1 ? _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13,
                                  12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
               : _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12,
                                  13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    // kStep is the number of pixels per 32 bytes: 32 for P=1 and 16 for P=2.
    constexpr uint32_t kStep = 32 / P;
    using T = PixelOf<P>;
    for (uint32_t y = 0; y < lines; ++y) {
        uint8_t* d = dst + y * pitch;
        const uint8_t* s = src + y * pitch;
        uint32_t x = 0;
        // The block at x is read from the source block that ends at pixel width-x. For example,
        // with width 40 and P=1, x=0 reads source pixels 8..39 into destination 0..31, and the
        // tail loop handles the rest.
        for (; x + kStep <= width; x += kStep) {
            const __m256i v = _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(s + size_t(width - x - kStep) * P));
            // Selector 0x4E moves the 64-bit quarters into the order 2, 3, 0, 1, which exchanges
            // the two 128-bit halves.
            const __m256i r = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + size_t(x) * P), r);
        }
        for (; x < width; ++x)
            store<T>(d + size_t(x) * P, load<T>(s + size_t(width - 1 - x) * P));
    }
}
#endif

// Any pixel size.
LX_KERNEL_INLINE void mirrorAny(uint8_t* dst, const uint8_t* src, size_t pixelBytes, size_t pitch,
                                uint32_t width, uint32_t lines)
{
    // mirrorAny uses the same in-place and out-of-place split as mirrorFixed, with the pixel size
    // known only at run time.
    for (uint32_t y = 0; y < lines; ++y) {
        uint8_t* d = dst + y * pitch;
        const uint8_t* s = src + y * pitch;
        if (d == s) {
            for (uint32_t x = 0; x < width / 2; ++x)
                std::swap_ranges(d + x * pixelBytes, d + (x + 1) * pixelBytes,
                                 d + (width - 1 - x) * pixelBytes);
        } else {
            for (uint32_t x = 0; x < width; ++x)
                std::memcpy(d + x * pixelBytes, s + (width - 1 - x) * pixelBytes, pixelBytes);
        }
    }
}

LX_KERNEL_CLONES void mirrorLines(uint8_t* dst, const uint8_t* src, size_t pixelBytes,
                                  uint32_t pitch, uint32_t width, uint32_t lines)
{
    switch (pixelBytes) {
    case 1:
        return mirrorFixed<1>(dst, src, pitch, width, lines);
    case 2:
        return mirrorFixed<2>(dst, src, pitch, width, lines);
    case 3:
        // mirrorThree writes words that reach into the next destination pixel. It is therefore
        // used only when the destination and source lines are distinct.
        if (dst != src)
            return mirrorThree(dst, src, pitch, width, lines);
        return mirrorFixed<3>(dst, src, pitch, width, lines);
    case 4:
        return mirrorFixed<4>(dst, src, pitch, width, lines);
    case 6:
        return mirrorFixed<6>(dst, src, pitch, width, lines);
    case 8:
        return mirrorFixed<8>(dst, src, pitch, width, lines);
    default:
        return mirrorAny(dst, src, pixelBytes, pitch, width, lines);
    }
}

} // namespace

int CLxPicMemAPI::FlipVert(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                           uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    // The same buffer with the same stride goes to the in-place overload, which swaps lines.
    if (dst == src && dstWB == srcWB)
        return FlipVert(dst, dstWB, width, count);
    const uint32_t lines = lineCount(width, count);
    if (lacksPointer(lines, {dst, src}))
        return -4;
    // Each line moves the smaller of the two strides in bytes, so any padding within that span
    // moves too. memmove tolerates overlapping buffers.
    const size_t bytes = std::min(dstWB, srcWB);
    Lines<uint8_t> d(dst, dstWB);
    ConstLines<uint8_t> s(src, srcWB);
    // Destination line i takes source line lines-1-i.
    for (uint32_t i = 0; i < lines; ++i)
        std::memmove(d[i], s[lines - 1 - i], bytes);
    return 0;
}

int CLxPicMemAPI::FlipVert(void* data, uint32_t dataWB, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    const uint32_t lines = lineCount(width, count);
    if (lacksPointer(lines, {data}))
        return -4;
    // lines/2 pairs are swapped, and an odd middle line stays put. For example, 5 lines swap 0↔4
    // and 1↔3.
    Lines<uint8_t> d(data, dataWB);
    // Exchanging in place needs no scratch line (and so cannot fail).
    for (uint32_t i = 0; i < lines / 2; ++i)
        std::swap_ranges(d[i], d[i] + dataWB, d[lines - 1 - i]);
    return 0;
}

int CLxPicMemAPI::FlipHor(void* dst, const void* src, uint32_t bits, uint32_t comps, uint32_t pitch,
                          uint32_t width, uint32_t lines)
{
    // FlipHor takes lines directly rather than through emptyWindow and lineCount. One pitch serves
    // both dst and src.
    if (width == 0 || lines == 0)
        return 0;
    // Pixels move whole, so samples of any storage width keep their bytes.
    const size_t pixelBytes = size_t(sampleBytes(bits)) * comps;
    // A zero pixel size, from an unsupported depth or from comps 0, returns -2.
    if (pixelBytes == 0)
        return -2;
    if (lacksPointer(lines, {dst, src}))
        return -4;
#if LX_HAVE_AVX2_PATHS
    // The AVX2 path runs only out of place on a CPU that reports AVX2. In-place flips always use
    // mirrorLines.
    if (pixelBytes <= 2 && dst != src && cpuHasAvx2()) {
        (pixelBytes == 1 ? mirrorSmallAvx2<1>
                         : mirrorSmallAvx2<2>)(static_cast<uint8_t*>(dst),
                                               static_cast<const uint8_t*>(src), pitch, width,
                                               lines);
        return 0;
    }
#endif
    mirrorLines(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), pixelBytes, pitch,
                width, lines);
    return 0;
}

int CLxPicMemAPI::FlipVertExtractComp(uint32_t srcComp, void* dst, uint32_t dstWB, const void* src,
                                      uint32_t srcWB, uint32_t srcComps, uint32_t bits,
                                      uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    // The component index is checked before the depth and the pointers, and is reported as -4.
    if (srcComp >= srcComps)
        return -4;
    const uint32_t lines = lineCount(width, count);
    return withSampleTypes<uint8_t, uint16_t>(sampleBytes(bits), [&](auto sample) {
        using T = decltype(sample);
        if (lacksPointer(lines, {dst, src}))
            return -4;
        Lines<T> d(dst, dstWB);
        ConstLines<T> s(src, srcWB);
        // Each reversed source line gives up its srcComp samples, which are written as a
        // single-component destination line.
        for (uint32_t i = 0; i < lines; ++i)
            copyComponent<T>(d[i], 1, dstWB, 0, s[lines - 1 - i], srcComps, srcWB, srcComp, width,
                             width);
        return 0;
    });
}

int CLxPicMemAPI::ExpandBits(void* dst, uint32_t dstBits, uint32_t dstWB, const void* src,
                             uint32_t srcBits, uint32_t srcWB, uint32_t comps, uint32_t width,
                             uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    // Samples may only widen, up to 32 bits. KeepValue changes the storage size, not the values.
    // For example, 12 bits goes to 32 bits as uint16_t to uint32_t.
    if (srcBits == 0 || dstBits < srcBits || dstBits > 32)
        return -2;
    return changeSampleStorage(dst, sampleBytes(dstBits), dstWB, src, sampleBytes(srcBits), srcWB,
                               comps, width, count, KeepValue());
}

int CLxPicMemAPI::CollapseBits(void* dst, uint32_t dstBits, uint32_t dstWB, const void* src,
                               uint32_t srcBits, uint32_t srcWB, uint32_t comps, uint32_t width,
                               uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    // Samples may only narrow. Each value passes through a LimitValue built from
    // maxOfBits(dstBits) before it is stored.
    if (dstBits == 0 || dstBits > srcBits || srcBits > 32)
        return -2;
    return changeSampleStorage(dst, sampleBytes(dstBits), dstWB, src, sampleBytes(srcBits), srcWB,
                               comps, width, count, LimitValue{maxOfBits(dstBits)});
}
