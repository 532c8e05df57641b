// The one-bit members: instances of LxBinaryKernelsT.h.
#include <cstring>
#include <initializer_list>

#include "gnr_picture/picmemAPI/LxBinaryKernels.h"
#include "gnr_picture/picmemAPI/LxBinaryKernelsT.h"
#include "gnr_picture/picmemAPI/LxKernelClones.h"

#if LX_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

using namespace lxpic;

using u8 = uint8_t;
using u16 = uint16_t;

namespace lxpic
{

#if LX_HAVE_AVX2_PATHS
// 4 plane bytes a step: each byte spread over the 8 lanes of its pixels,
// where each lane keeps its own bit and compares equal to it when set.
template <uint32_t Mode>
LX_TARGET_AVX2 uint32_t unpackBytesAvx2(uint8_t* px, const uint8_t* bytes, uint32_t n,
                                        uint8_t value)
{
    // Inside each 128-bit lane the shuffle picks lane bytes 0 to 3. The four plane bytes are
    // broadcast to every 32-bit slot, so the low lane gets plane bytes 0 and 1 eight times each
    // and the high lane gets plane bytes 2 and 3. Output byte 8b + i therefore belongs to plane
    // byte b.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                            2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    // Read as little-endian bytes this is 0x80, 0x40 … 0x01, repeated per group of 8. Lane 0 of
    // each group tests the top bit, so the first pixel of a plane byte is its most significant
    // bit.
    const __m256i own = _mm256_set1_epi64x(0x0102040810204080ll);
    // A set pixel gets this byte and a clear one gets 0: the compare gives 0xFF or 0, and the AND
    // keeps value or nothing.
    const __m256i v = _mm256_set1_epi8(char(value));
    uint32_t j = 0;
    // Only whole groups of 4 plane bytes (32 pixels, 32 output bytes) are handled here. The count
    // done is returned so the caller can finish the last 0 to 3 plane bytes.
    for (; j + 4 <= n; j += 4) {
        const __m256i four = _mm256_set1_epi32(int(load<uint32_t>(bytes + j)));
        // Example: plane byte 0xA0 leaves 0x80 and 0x20 in lanes 0 and 2 of its group. These equal
        // their own masks, so pixels 0 and 2 are set and the other six are 0.
        const __m256i bit = _mm256_and_si256(_mm256_shuffle_epi8(four, spread), own);
        const __m256i set = _mm256_and_si256(_mm256_cmpeq_epi8(bit, own), v);
        auto* out = reinterpret_cast<__m256i*>(px + 8 * size_t(j));
        // The store form is fixed at compile time by Mode. Store overwrites the 32 destination
        // bytes, while Or and And first read them and merge the new marks in.
        if constexpr (Mode == kCombineStore)
            _mm256_storeu_si256(out, set);
        else if constexpr (Mode == kCombineOr)
            _mm256_storeu_si256(out, _mm256_or_si256(_mm256_loadu_si256(out), set));
        else
            _mm256_storeu_si256(out, _mm256_and_si256(_mm256_loadu_si256(out), set));
    }
    // j is a multiple of 4 and at most n; it is 0 when n is below 4.
    return j;
}
#endif

#if LX_HAVE_AVX2_PATHS
// 32 pixels a step: the range test by unsigned max and min, each group of 8
// reversed so that movemask puts a group's first pixel in its byte's top bit.
LX_TARGET_AVX2 uint32_t packByteRangeLinesAvx2(const uint8_t* px, uint32_t bytes, uint8_t lo,
                                               uint8_t hi, uint8_t flip, uint8_t* out)
{
    // These are unsigned bounds: max(v, lo) == v holds exactly when v >= lo, and min(v, hi) == v
    // exactly when v <= hi. So lo > hi fails every pixel before the flip.
    const __m256i low = _mm256_set1_epi8(char(lo)), high = _mm256_set1_epi8(char(hi));
    // A flip of 0xFF inverts the range test, so a pixel is set when it lies outside the range
    // instead of inside.
    const __m256i flips = _mm256_set1_epi8(char(flip));
    // This reverses bytes 0-7 and 8-15 of each lane. Movemask takes bit i from byte i, so
    // afterwards pixel 0 of a group lands in bit 7 of its mask byte and pixel 7 in bit 0.
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    uint32_t j = 0;
    for (; j + 4 <= bytes; j += 4) {
        // 32 one-byte pixels make 4 plane bytes: pixels 0-15 sit in the low lane and 16-31 in the
        // high lane.
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + 8 * size_t(j)));
        const __m256i above = _mm256_cmpeq_epi8(_mm256_max_epu8(v, low), v);
        const __m256i below = _mm256_cmpeq_epi8(_mm256_min_epu8(v, high), v);
        const __m256i set = _mm256_xor_si256(_mm256_and_si256(above, below), flips);
        // The low byte of the 32-bit mask holds pixels 0-7 and is stored first, so out + j
        // receives plane bytes j .. j + 3 in pixel order.
        store<uint32_t>(out + j, uint32_t(_mm256_movemask_epi8(_mm256_shuffle_epi8(set, reverse))));
    }
    // Returns the plane bytes written, a multiple of 4; the rest of the line is left to the
    // caller.
    return j;
}
#endif

#if LX_HAVE_AVX2_PATHS
// 32 pixels a step, each lane 16 pixels (48 bytes in three registers): the
// range test of every byte against its component's bounds, the AND of each
// pixel's three bytes at its first byte (bytes shifted by one and two
// across the registers), and the first bytes gathered, each group of 8
// reversed so that movemask puts a group's first pixel in its byte's top bit.
LX_TARGET_AVX2 uint32_t packThreeByteRangeLinesAvx2(const uint8_t* px, uint32_t bytes,
                                                    const uint8_t* lo, const uint8_t* hi,
                                                    uint8_t flip, uint8_t* out)
{
    // Bounds of the bytes of register r: byte i has component (16 r + i) % 3.
    __m256i low[3], high[3];
    // The two lanes of register r hold bytes 16r .. 16r + 15 of the first and of the second
    // 48-byte half. Since 48 is a multiple of 3, one 16-byte pattern of bounds serves both lanes.
    // Example: register 1 byte 0 is line byte 16, component 1.
    for (uint32_t r = 0; r < 3; ++r) {
        alignas(16) uint8_t l[16], h[16];
        for (uint32_t i = 0; i < 16; ++i) {
            l[i] = lo[(16 * r + i) % 3];
            h[i] = hi[(16 * r + i) % 3];
        }
        // The arrays are declared 16-byte aligned, as the aligned 128-bit load requires.
        low[r] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(l)));
        high[r] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(h)));
    }
    const __m256i flips = _mm256_set1_epi8(char(flip));
    // Pixel p's first byte: register 0 byte 3p (p 0..5), register 1 byte
    // 3p - 16 (p 6..10), register 2 byte 3p - 32 (p 11..15); -1 clears.
    alignas(16) int8_t pick[3][16];
    // Each of the 16 output bytes of a lane takes its pixel's first byte from exactly one
    // register. The other two registers get index -1, which makes the shuffle give 0, so ORing the
    // three results never mixes pixels.
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t k = 0; k < 16; ++k) {
            // k 0..7 gives pixels 7..0 and k 8..15 gives pixels 15..8, the same reversal per 8 as
            // in the one-byte packer. Example: k = 0 is pixel 7, first byte 21, found in register
            // 1 at 21 - 16 = 5.
            const uint32_t p = (k & 8) | (7 - (k & 7)); // the pixel of output byte k
            const int32_t at = int32_t(3 * p) - int32_t(16 * r);
            // Only 0..15 is a usable in-lane index. Anything else becomes -1, whose high bit makes
            // the shuffle write zero.
            pick[r][k] = int8_t(at >= 0 && at < 16 ? at : -1);
        }
    __m256i gather[3];
    for (uint32_t r = 0; r < 3; ++r)
        gather[r] =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(pick[r])));
    uint32_t j = 0;
    for (; j + 4 <= bytes; j += 4) {
        // Each step covers 96 bytes: 32 pixels of 3 bytes, giving 4 plane bytes.
        const uint8_t* p = px + 24 * size_t(j);
        __m256i e[3];
        for (uint32_t r = 0; r < 3; ++r) {
            // Lane 0 takes bytes 0-47 (pixels 0-15) and lane 1 takes bytes 48-95 (pixels 16-31).
            // Register r holds the r-th 16 bytes of each half.
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * r));
            const __m128i second =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48 + 16 * r));
            const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
            const __m256i above = _mm256_cmpeq_epi8(_mm256_max_epu8(v, low[r]), v);
            const __m256i below = _mm256_cmpeq_epi8(_mm256_min_epu8(v, high[r]), v);
            // Each byte becomes 0xFF when its sample lies in its component's range, after the flip
            // is applied.
            e[r] = _mm256_xor_si256(_mm256_and_si256(above, below), flips);
        }
        // alignr joins e[1] after e[0] within each lane and shifts by 1 and 2 bytes, so byte i of
        // s0 ANDs bytes i, i + 1 and i + 2. At byte 3p that covers pixel p's three components,
        // even where they run into register 1 (pixel 5 uses bytes 15, 16 and 17).
        const __m256i s0 =
            _mm256_and_si256(_mm256_and_si256(e[0], _mm256_alignr_epi8(e[1], e[0], 1)),
                             _mm256_alignr_epi8(e[1], e[0], 2));
        const __m256i s1 =
            _mm256_and_si256(_mm256_and_si256(e[1], _mm256_alignr_epi8(e[2], e[1], 1)),
                             _mm256_alignr_epi8(e[2], e[1], 2));
        // Register 2 has no register after it, and bsrli shifts in zeros. Those zeros reach only
        // bytes 14 and 15 of the shifted copies, while the last first byte gathered from s2 is 13
        // (pixel 15), so no pixel reads a zero.
        const __m256i s2 = _mm256_and_si256(_mm256_and_si256(e[2], _mm256_bsrli_epi128(e[2], 1)),
                                            _mm256_bsrli_epi128(e[2], 2));
        // The three shuffles gather each pixel's ANDed first byte in reversed order per 8. ORing
        // them is exact because each output byte has one source and zeros from the others.
        const __m256i set = _mm256_or_si256(
            _mm256_or_si256(_mm256_shuffle_epi8(s0, gather[0]), _mm256_shuffle_epi8(s1, gather[1])),
            _mm256_shuffle_epi8(s2, gather[2]));
        // Bit 7 of each mask byte is its group's first pixel, and lane 0 supplies the low 16 bits,
        // so the four stored bytes run in pixel order.
        store<uint32_t>(out + j, uint32_t(_mm256_movemask_epi8(set)));
    }
    return j;
}
#endif

// Returns the plane bytes done from the start of the line. It returns 0 when the AVX2 paths are
// not built or the processor lacks AVX2, and the caller handles the rest either way.
uint32_t packThreeByteRangeAvx2(const uint8_t* px, uint32_t bytes, const uint8_t* lo,
                                const uint8_t* hi, uint8_t flip, uint8_t* out)
{
#if LX_HAVE_AVX2_PATHS
    // This is a run-time check, so a build with the AVX2 paths still runs on a processor without
    // AVX2.
    if (cpuHasAvx2())
        return packThreeByteRangeLinesAvx2(px, bytes, lo, hi, flip, out);
#endif
    (void)px, (void)bytes, (void)lo, (void)hi, (void)flip, (void)out;
    return 0;
}

// Same contract for one-byte pixels: it returns the bytes done, or 0 to leave the whole line to
// the caller.
uint32_t packByteRangeAvx2(const uint8_t* px, uint32_t bytes, uint8_t lo, uint8_t hi, uint8_t flip,
                           uint8_t* out)
{
#if LX_HAVE_AVX2_PATHS
    if (cpuHasAvx2())
        return packByteRangeLinesAvx2(px, bytes, lo, hi, flip, out);
#endif
    (void)px, (void)bytes, (void)lo, (void)hi, (void)flip, (void)out;
    return 0;
}

// mode picks one of three instances here; any mode other than store and Or runs the And form.
uint32_t unpackBytesAvx2(uint8_t* px, const uint8_t* bytes, uint32_t n, uint8_t value,
                         uint32_t mode)
{
#if LX_HAVE_AVX2_PATHS
    if (cpuHasAvx2()) {
        if (mode == kCombineStore)
            return unpackBytesAvx2<kCombineStore>(px, bytes, n, value);
        if (mode == kCombineOr)
            return unpackBytesAvx2<kCombineOr>(px, bytes, n, value);
        return unpackBytesAvx2<kCombineAnd>(px, bytes, n, value);
    }
#endif
    (void)px, (void)bytes, (void)n, (void)value, (void)mode;
    return 0;
}

} // namespace lxpic

namespace
{

// The checks of a plane-writing member, before anything is read or written:
// -2 for a mode it does not take, 0 without a whole line, -4 for a missing
// pointer; 1 to go on.
int planeChecks(bool compareKnown, uint32_t combine, uint32_t width, uint32_t count,
                uint32_t& lines, std::initializer_list<const void*> pointers)
{
    // The mode checks come first, so a bad mode gives -2 even when pointers are missing or there
    // is no whole line.
    if (!compareKnown || combine > kCombineAnd)
        return -2;
    // This fills lines for the caller. Every member returns a result of 0 or below unchanged,
    // before any table is built.
    return checkLines(width, count, lines, pointers);
}

// ---- Packing -----------------------------------------------------------------------

// Members with tables: equal and not equal.
template <class T, uint32_t CN>
int packByTable(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                uint32_t srcWB, const void* value, uint32_t compare, uint32_t width, uint32_t count,
                uint32_t combine)
{
    uint32_t lines;
    // Only equal (0) and not equal (1) are accepted here. Greater (2) gives -2 from every packing
    // member except the one-byte one.
    const int checked =
        planeChecks(compare <= 1, combine, width, count, lines, {plane, src, value});
    if (checked <= 0)
        return checked;
    const auto* v = static_cast<const uint8_t*>(value);
    // The tables are built once per call. For each component c and sample s, they record whether s
    // passes against component c's value, and writePlane consults them through TableDecision.
    const DecisionTables<T, CN> tables([&](uint32_t c, T s) {
        const T k = load<T>(v + c * sizeof(T));
        return compare == 0 ? s == k : s != k;
    });
    // Returns -3 when no tables are available; the plane has not been touched yet.
    if (!tables.get())
        return -3;
    // Pixels are CN samples apart, and combine says how each decided bit joins the plane's
    // existing bit.
    return writePlane<T>(plane, startBit, planeWB, src, srcWB, CN * sizeof(T), width, lines,
                         combine, TableDecision<T, CN>{tables.get()});
}

template <class T, uint32_t CN>
int packEach(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src, uint32_t comps,
             uint32_t srcWB, const void* value, uint32_t compare, uint32_t width, uint32_t count,
             uint32_t combine)
{
    uint32_t lines;
    const int checked =
        planeChecks(compare <= 1, combine, width, count, lines, {plane, src, value});
    if (checked <= 0)
        return checked;
    // Fixed-count instances ignore comps; CN 0 takes the count given in the call.
    const uint32_t nc = CN ? CN : comps;
    // No tables are used: each pixel's nc components are compared with the value's samples
    // directly, as equality when compare is 0.
    return writePlane<T>(
        plane, startBit, planeWB, src, srcWB, size_t(nc) * sizeof(T), width, lines, combine,
        EachComponentDecision<T, CN>{static_cast<const uint8_t*>(value), nc, compare == 0});
}

// 4 components as W 32-bit words.
template <class T, uint32_t W>
int packWords(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src, uint32_t srcWB,
              const void* value, uint32_t compare, uint32_t width, uint32_t count, uint32_t combine)
{
    uint32_t lines;
    const int checked =
        planeChecks(compare <= 1, combine, width, count, lines, {plane, src, value});
    if (checked <= 0)
        return checked;
    // decide is value-initialised, then the 4W bytes of value are read as W words. A pixel is then
    // decided by comparing W words rather than 4 samples: W is 1 for 8-bit samples and 2 for
    // 16-bit ones.
    WordDecision<W> decide{};
    for (uint32_t i = 0; i < W; ++i)
        decide.value[i] = load<uint32_t>(static_cast<const uint8_t*>(value) + 4 * i);
    decide.equal = compare == 0;
    // Each pixel is 4W bytes wide.
    return writePlane<T>(plane, startBit, planeWB, src, srcWB, 4 * W, width, lines, combine,
                         decide);
}

// One byte component: equal, not equal and greater are the range tests
// value..value inside, outside, and value + 1..255 inside, which decide as
// the table would and whose runs vectorise.
LX_KERNEL_CLONES int packByte(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                              uint32_t srcWB, const void* value, uint32_t compare, uint32_t width,
                              uint32_t count, uint32_t combine)
{
    uint32_t lines;
    const int checked =
        planeChecks(compare <= 2, combine, width, count, lines, {plane, src, value});
    if (checked <= 0)
        return checked;
    // Only the first byte of value is read.
    const uint8_t k = *static_cast<const uint8_t*>(value);
    // Equal is the range k..k with no flip; not equal is the same range with flip 0xFF, meaning
    // outside it.
    ByteRangeDecision decide{k, k, uint8_t(compare == 1 ? 0xFF : 0x00)};
    // Greater uses the range k + 1 .. 255; for example, k = 200 gives 201..255. For k = 255 the
    // range 1..0 holds no byte, so no pixel is set.
    if (compare == 2) {
        // Nothing is greater than 255: an empty range.
        decide.lo = k == 255 ? 1 : uint8_t(k + 1);
        decide.hi = k == 255 ? 0 : 255;
    }
    // Pixels are one byte apart.
    return writePlane<u8>(plane, startBit, planeWB, src, srcWB, 1, width, lines, combine, decide);
}

// ---- Thresholding -------------------------------------------------------------------

template <class T, uint32_t CN>
int thresholdByTable(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                     uint32_t srcWB, const void* low, const void* high, bool inside, uint32_t width,
                     uint32_t count, uint32_t combine)
{
    uint32_t lines;
    // Every range test is accepted, so only combine, the line count and the four pointers are
    // checked.
    const int checked = planeChecks(true, combine, width, count, lines, {plane, src, low, high});
    if (checked <= 0)
        return checked;
    const auto* lo = static_cast<const uint8_t*>(low);
    const auto* hi = static_cast<const uint8_t*>(high);
    // Each component passes when (lo[c] <= s <= hi[c]) equals inside. With lo above hi no sample
    // is in range, so that component passes only when inside is false.
    const DecisionTables<T, CN> tables([&](uint32_t c, T s) {
        const bool in = load<T>(lo + c * sizeof(T)) <= s && s <= load<T>(hi + c * sizeof(T));
        return in == inside;
    });
    // Returns -3 before anything is written, as in packing.
    if (!tables.get())
        return -3;
    return writePlane<T>(plane, startBit, planeWB, src, srcWB, CN * sizeof(T), width, lines,
                         combine, TableDecision<T, CN>{tables.get()});
}

// One byte component: the direct comparison decides as the table would, and
// its runs vectorise.
LX_KERNEL_CLONES int thresholdByte(uint8_t* plane, uint32_t startBit, uint32_t planeWB,
                                   const void* src, uint32_t srcWB, const void* low,
                                   const void* high, bool inside, uint32_t width, uint32_t count,
                                   uint32_t combine)
{
    uint32_t lines;
    const int checked = planeChecks(true, combine, width, count, lines, {plane, src, low, high});
    if (checked <= 0)
        return checked;
    // flip is 0 for inside and 0xFF for outside. The bounds are used as given, so lo > hi is an
    // empty range.
    const ByteRangeDecision decide{*static_cast<const uint8_t*>(low),
                                   *static_cast<const uint8_t*>(high),
                                   uint8_t(inside ? 0x00 : 0xFF)};
    return writePlane<u8>(plane, startBit, planeWB, src, srcWB, 1, width, lines, combine, decide);
}

// Three byte components: the tables decide single pixels (and every pixel
// without AVX2), the AVX2 lines whole bytes of pixels from the ranges.
int thresholdThreeBytes(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                        uint32_t srcWB, const void* low, const void* high, bool inside,
                        uint32_t width, uint32_t count, uint32_t combine)
{
    uint32_t lines;
    const int checked = planeChecks(true, combine, width, count, lines, {plane, src, low, high});
    if (checked <= 0)
        return checked;
    // lo, hi and flip are filled before the tables are built, because the table lambda reads them
    // through decide by reference.
    ThreeByteRangeDecision decide{};
    std::memcpy(decide.lo, low, 3);
    std::memcpy(decide.hi, high, 3);
    decide.flip = uint8_t(inside ? 0x00 : 0xFF);
    const DecisionTables<u8, 3> tables(
        [&](uint32_t c, u8 s) { return (decide.lo[c] <= s && s <= decide.hi[c]) == inside; });
    // The one decision carries both the tables and the ranges with their flip.
    decide.table = tables.get();
    if (!decide.table)
        return -3;
    // Pixels are 3 bytes apart.
    return writePlane<u8>(plane, startBit, planeWB, src, srcWB, 3, width, lines, combine, decide);
}

template <class T>
int thresholdEach(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                  uint32_t comps, uint32_t srcWB, const void* low, const void* high, bool inside,
                  uint32_t width, uint32_t count, uint32_t combine)
{
    uint32_t lines;
    const int checked = planeChecks(true, combine, width, count, lines, {plane, src, low, high});
    if (checked <= 0)
        return checked;
    // No tables for a run-time count: each pixel's comps samples are tested against the low and
    // high arrays directly.
    return writePlane<T>(plane, startBit, planeWB, src, srcWB, size_t(comps) * sizeof(T), width,
                         lines, combine,
                         RangeDecision<T>{static_cast<const uint8_t*>(low),
                                          static_cast<const uint8_t*>(high), comps, inside});
}

} // namespace

// ---- Exported members ----------------------------------------------------------------

#define LX_UNPACK_MEMBER(name, T, CN)                                                              \
    int name(void* dst, const void* value, uint32_t dstWB, const uint8_t* plane,                   \
             uint32_t startBit, uint32_t planeWB, uint32_t width, uint32_t pixelCount,             \
             uint32_t mode)                                                                        \
    {                                                                                              \
        return unpackBin<T, CN>(dst, CN, value, dstWB, plane, startBit, planeWB, width,            \
                                pixelCount, mode);                                                 \
    }

// Fixed counts pass CN also as the count argument, so unpackBin receives comps equal to CN.
LX_UNPACK_MEMBER(unpack_bin_to_1x8, u8, 1)
LX_UNPACK_MEMBER(unpack_bin_to_3x8, u8, 3)
LX_UNPACK_MEMBER(unpack_bin_to_4x8, u8, 4)
LX_UNPACK_MEMBER(unpack_bin_to_1x16, u16, 1)
LX_UNPACK_MEMBER(unpack_bin_to_3x16, u16, 3)
LX_UNPACK_MEMBER(unpack_bin_to_4x16, u16, 4)

#undef LX_UNPACK_MEMBER

int unpack_bin_to_Nx8(void* dst, uint32_t comps, const void* value, uint32_t dstWB,
                      const uint8_t* plane, uint32_t startBit, uint32_t planeWB, uint32_t width,
                      uint32_t pixelCount, uint32_t mode)
{
    // With CN 0 the count comes from comps at run time.
    return unpackBin<u8, 0>(dst, comps, value, dstWB, plane, startBit, planeWB, width, pixelCount,
                            mode);
}

int unpack_bin_to_Nx16(void* dst, uint32_t comps, const void* value, uint32_t dstWB,
                       const uint8_t* plane, uint32_t startBit, uint32_t planeWB, uint32_t width,
                       uint32_t pixelCount, uint32_t mode)
{
    return unpackBin<u16, 0>(dst, comps, value, dstWB, plane, startBit, planeWB, width, pixelCount,
                             mode);
}

int pack_1x8_to_bin(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                    uint32_t srcWB, const void* value, uint32_t compareMode, uint32_t width,
                    uint32_t pixelCount, uint32_t combineMode)
{
    // This is the only packing member that also accepts greater (compare 2).
    return packByte(plane, startBit, planeWB, src, srcWB, value, compareMode, width, pixelCount,
                    combineMode);
}

int pack_3x8_to_bin(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                    uint32_t srcWB, const void* value, uint32_t compareMode, uint32_t width,
                    uint32_t pixelCount, uint32_t combineMode)
{
    // Three byte components are decided by table.
    return packByTable<u8, 3>(plane, startBit, planeWB, src, srcWB, value, compareMode, width,
                              pixelCount, combineMode);
}

int pack_4x8_to_bin(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                    uint32_t srcWB, const void* value, uint32_t compareMode, uint32_t width,
                    uint32_t pixelCount, uint32_t combineMode)
{
    // A 4x8 pixel is one 32-bit word.
    return packWords<u8, 1>(plane, startBit, planeWB, src, srcWB, value, compareMode, width,
                            pixelCount, combineMode);
}

int pack_Nx8_to_bin(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                    uint32_t comps, uint32_t srcWB, const void* value, uint32_t compareMode,
                    uint32_t width, uint32_t pixelCount, uint32_t combineMode)
{
    // Any count of bytes is compared directly, without tables.
    return packEach<u8, 0>(plane, startBit, planeWB, src, comps, srcWB, value, compareMode, width,
                           pixelCount, combineMode);
}

int pack_1x16_to_bin(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                     uint32_t srcWB, const void* value, uint32_t compareMode, uint32_t width,
                     uint32_t pixelCount, uint32_t combineMode)
{
    // A single 16-bit component is decided by table.
    return packByTable<u16, 1>(plane, startBit, planeWB, src, srcWB, value, compareMode, width,
                               pixelCount, combineMode);
}

int pack_3x16_to_bin(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                     uint32_t srcWB, const void* value, uint32_t compareMode, uint32_t width,
                     uint32_t pixelCount, uint32_t combineMode)
{
    // The fixed count 3 is passed as both CN and comps; packEach uses CN.
    return packEach<u16, 3>(plane, startBit, planeWB, src, 3, srcWB, value, compareMode, width,
                            pixelCount, combineMode);
}

int pack_4x16_to_bin(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                     uint32_t srcWB, const void* value, uint32_t compareMode, uint32_t width,
                     uint32_t pixelCount, uint32_t combineMode)
{
    // A 4x16 pixel is two 32-bit words.
    return packWords<u16, 2>(plane, startBit, planeWB, src, srcWB, value, compareMode, width,
                             pixelCount, combineMode);
}

int pack_Nx16_to_bin(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                     uint32_t comps, uint32_t srcWB, const void* value, uint32_t compareMode,
                     uint32_t width, uint32_t pixelCount, uint32_t combineMode)
{
    // Any count of 16-bit samples is compared directly.
    return packEach<u16, 0>(plane, startBit, planeWB, src, comps, srcWB, value, compareMode, width,
                            pixelCount, combineMode);
}

#define LX_THRESHOLD_TABLE_MEMBER(name, T, CN)                                                     \
    int name(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src, uint32_t srcWB, \
             const void* low, const void* high, bool inside, uint32_t width, uint32_t pixelCount,  \
             uint32_t combineMode)                                                                 \
    {                                                                                              \
        return thresholdByTable<T, CN>(plane, startBit, planeWB, src, srcWB, low, high, inside,    \
                                       width, pixelCount, combineMode);                            \
    }

// These four layouts decide by tables built for each call.
LX_THRESHOLD_TABLE_MEMBER(threshold_4x8_to_bin, u8, 4)
LX_THRESHOLD_TABLE_MEMBER(threshold_1x16_to_bin, u16, 1)
LX_THRESHOLD_TABLE_MEMBER(threshold_3x16_to_bin, u16, 3)
LX_THRESHOLD_TABLE_MEMBER(threshold_4x16_to_bin, u16, 4)

#undef LX_THRESHOLD_TABLE_MEMBER

int threshold_3x8_to_bin(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                         uint32_t srcWB, const void* low, const void* high, bool inside,
                         uint32_t width, uint32_t pixelCount, uint32_t combineMode)
{
    // Uses tables for single pixels and the AVX2 range path for whole plane bytes.
    return thresholdThreeBytes(plane, startBit, planeWB, src, srcWB, low, high, inside, width,
                               pixelCount, combineMode);
}

int threshold_1x8_to_bin(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                         uint32_t srcWB, const void* low, const void* high, bool inside,
                         uint32_t width, uint32_t pixelCount, uint32_t combineMode)
{
    // A direct byte range test, with no tables.
    return thresholdByte(plane, startBit, planeWB, src, srcWB, low, high, inside, width, pixelCount,
                         combineMode);
}

int threshold_Nx8_to_bin(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                         uint32_t comps, uint32_t srcWB, const void* low, const void* high,
                         bool inside, uint32_t width, uint32_t pixelCount, uint32_t combineMode)
{
    // Any count of bytes, tested directly against per-component ranges.
    return thresholdEach<u8>(plane, startBit, planeWB, src, comps, srcWB, low, high, inside, width,
                             pixelCount, combineMode);
}

int threshold_Nx16_to_bin(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                          uint32_t comps, uint32_t srcWB, const void* low, const void* high,
                          bool inside, uint32_t width, uint32_t pixelCount, uint32_t combineMode)
{
    // Any count of 16-bit samples, tested directly against per-component ranges.
    return thresholdEach<u16>(plane, startBit, planeWB, src, comps, srcWB, low, high, inside, width,
                              pixelCount, combineMode);
}
