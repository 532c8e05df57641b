// Colour corrections that mix the components of each pixel: removing the
// smallest sample, the percentage matrix (with its AVX2 and AVX-512 paths), the
// adjustment tables and the quotient of two components.
#include <algorithm>
#include <cstdlib>

#include "gnr_picture/LxWorkArray.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/PicBufAPI/LxPicBufPixelMapT.h"
#include "gnr_picture/PicBufAPI/LxPicBufPrepare.h"
#include "gnr_picture/picmemAPI/LxKernelClones.h"
#include "gnr_picture/picmemAPI/LxVectorWidth.h"

#if LX_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

using namespace lxpicbuf;

namespace
{

using u8 = uint8_t;
using u16 = uint16_t;

// The checks of the colour corrections: same size, bits and components, 3
// components, at least 8 bits. 17 to 32 bits have no member: -2.
int prepareColour(const SLxPicBuf* dst, const SLxPicBuf* src)
{
    const int checked = prepare(dst, src, eLxCheckSizeBitsComps, nullptr);
    if (checked != 0)
        return checked;
    if (dst->uiComps != 3 || dst->uiBpc < 8)
        return -9;
    return dst->uiBpc > 16 ? -2 : 0;
}

template <class T> struct SubtractMinOp {
    void operator()(const T* s, T* d) const
    {
        const T b = s[0], g = s[1], r = s[2];
        const T m = std::min({b, g, r});
        d[0] = T(b - m);
        d[1] = T(g - m);
        d[2] = T(r - m);
    }
};

#if LX_HAVE_AVX2_PATHS
// The smallest-sample removal 96 bytes a step (32 pixels of bytes, 16 of
// words), each lane 48 bytes of whole pixels in three registers: the
// minimum of samples j, j + 1 and j + 2 lands on sample j (registers shifted
// by one and two samples across each other), so each pixel's on its first
// sample; pshufb spreads it over the pixel's three samples, taken from the
// pixel's own register or, for a pixel begun in the previous register, from
// that one.
template <class T> struct SubtractMinVectors {
    __m256i own[3], previous[3];
};

template <class T> LX_TARGET_AVX2 void subtractMinVectorsOf(SubtractMinVectors<T>& v)
{
    constexpr uint32_t E = sizeof(T);
    for (uint32_t r = 0; r < 3; ++r) {
        alignas(16) int8_t own[16], previous[16];
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t byte = 16 * r + i;                      // in the lane's 48 bytes
            const uint32_t from = byte / E / 3 * 3 * E + byte % E; // its pixel's first sample
            own[i] = int8_t(from / 16 == r ? from % 16 : -1);
            previous[i] = int8_t(from / 16 + 1 == r ? from % 16 : -1);
        }
        v.own[r] =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(own)));
        v.previous[r] =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(previous)));
    }
}

template <class T> LX_TARGET_AVX2 inline __m256i leastOf(__m256i a, __m256i b)
{
    return sizeof(T) == 1 ? _mm256_min_epu8(a, b) : _mm256_min_epu16(a, b);
}

// Pixels 0 on of one line, in whole steps; returns the first pixel not done.
// Each step reads its bytes before it writes them, as d may be s.
template <class T>
LX_TARGET_AVX2 uint32_t subtractMinLineAvx2(const T* s, T* d, uint32_t width,
                                            const SubtractMinVectors<T>& v)
{
    constexpr uint32_t E = sizeof(T), kPixels = 32 / E;
    uint32_t x = 0;
    for (; x + kPixels <= width; x += kPixels) {
        const auto* in = reinterpret_cast<const uint8_t*>(s + size_t(x) * 3);
        auto* out = reinterpret_cast<uint8_t*>(d + size_t(x) * 3);
        __m256i w[3];
        for (uint32_t r = 0; r < 3; ++r)
            w[r] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * r))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48 + 16 * r)), 1);
        const __m256i m0 = leastOf<T>(leastOf<T>(w[0], _mm256_alignr_epi8(w[1], w[0], E)),
                                      _mm256_alignr_epi8(w[1], w[0], 2 * E));
        const __m256i m1 = leastOf<T>(leastOf<T>(w[1], _mm256_alignr_epi8(w[2], w[1], E)),
                                      _mm256_alignr_epi8(w[2], w[1], 2 * E));
        const __m256i m2 = leastOf<T>(leastOf<T>(w[2], _mm256_bsrli_epi128(w[2], E)),
                                      _mm256_bsrli_epi128(w[2], 2 * E));
        const __m256i spread[3] = {_mm256_shuffle_epi8(m0, v.own[0]),
                                   _mm256_or_si256(_mm256_shuffle_epi8(m1, v.own[1]),
                                                   _mm256_shuffle_epi8(m0, v.previous[1])),
                                   _mm256_or_si256(_mm256_shuffle_epi8(m2, v.own[2]),
                                                   _mm256_shuffle_epi8(m1, v.previous[2]))};
        for (uint32_t r = 0; r < 3; ++r) {
            const __m256i res =
                E == 1 ? _mm256_sub_epi8(w[r], spread[r]) : _mm256_sub_epi16(w[r], spread[r]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * r), _mm256_castsi256_si128(res));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 + 16 * r),
                             _mm256_extracti128_si256(res, 1));
        }
    }
    return x;
}
#endif

// The removal line by line: whole AVX2 steps, the rest pixel by pixel.
template <class T> int subtractMinLines(const SLxPicBuf& dst, const SLxPicBuf& src)
{
    const SubtractMinOp<T> op;
#if LX_HAVE_AVX2_PATHS
    const bool avx2 = lxpic::cpuHasAvx2();
    SubtractMinVectors<T> vectors;
    if (avx2)
        subtractMinVectorsOf<T>(vectors);
#endif
    for (uint32_t y = 0; y < dst.uiHeight; ++y) {
        const T* s = reinterpret_cast<const T*>(bytesOf(src) + size_t(y) * src.uiWidthBytes);
        T* d = reinterpret_cast<T*>(bytesOf(dst) + size_t(y) * dst.uiWidthBytes);
        uint32_t x = 0;
#if LX_HAVE_AVX2_PATHS
        if (avx2)
            x = subtractMinLineAvx2<T>(s, d, dst.uiWidth, vectors);
#endif
        for (; x < dst.uiWidth; ++x)
            op(s + size_t(x) * 3, d + size_t(x) * 3);
    }
    return 0;
}

// Rows of percentages, red first: out = (R k0 + G k1 + B k2) / 100 held to
// 0..max, in Acc (32 bits when the largest sum fits, else 64).
template <class T, class Acc> struct MixOp {
    Acc k[9];
    Acc max;
    static Acc held(Acc v, Acc max) { return v < 0 ? 0 : v > max ? max : v; }
    void operator()(const T* s, T* d) const
    {
        const Acc b = s[0], g = s[1], r = s[2];
        const Acc nr = (r * k[0] + g * k[1] + b * k[2]) / 100;
        const Acc ng = (r * k[3] + g * k[4] + b * k[5]) / 100;
        const Acc nb = (r * k[6] + g * k[7] + b * k[8]) / 100;
        d[2] = T(held(nr, max));
        d[1] = T(held(ng, max));
        d[0] = T(held(nb, max));
    }
};

// The mix a line at a time, in blocks of pixels split into planes of red,
// green and blue first, so that the sums run over plain arrays and
// vectorise; a whole block is read before any of it is written, as dst may
// be src. The sums are whole numbers below 2^24 (the caller sees to it), so
// floats hold them exactly. Sums below 0 end at 0 and sums past 100 max + 99
// at max whatever the division, so they are held first; the rest, at most
// 6553599, divide exactly: the float just above 1/100 (0x3C23D70B) lands at
// or just above every whole quotient and below the next one (errors stay
// under 0.005, while quotients that are not whole lie at least 0.01 below
// the next integer).
// The float just above 1/100 that mixLines divides by.
constexpr float kHundredth = 0.010000000707805156707763671875f;

#if LX_HAVE_AVX2_PATHS
// The vector mixes work on the interleaved samples without splitting them
// into planes. Outputs go in groups of four consecutive samples, one group
// to each 16-byte lane of a register (two with AVX2, four with AVX-512),
// taken from the same lane of one load; pshufb lays each output's three
// inputs side by side as 16-bit pairs (B, G) and (R, 0), so that two
// pmaddwd give its sum in 32 bits. 16-bit samples are read as signed (less
// 32768), which each row's coefficient sum times 32768 adds back.

// The first pixel of group g (outputs 4g to 4g + 3).
constexpr uint32_t mixGroupPixel(uint32_t g)
{
    return g * 4 / 3;
}

// Where the load of the register whose lanes hold groups g, g + step, ...
// starts, in samples: each group's pixels (six samples) lie in its lane of
// half samples. At most two samples before group g's pixel, so a line's
// vector steps start past its first pixel.
constexpr int32_t mixWindow(uint32_t g, uint32_t step, uint32_t half, uint32_t lanes)
{
    int32_t w = int32_t(3 * mixGroupPixel(g));
    for (uint32_t l = 1; l < lanes; ++l)
        w = std::min(w, int32_t(3 * mixGroupPixel(g + l * step)) - int32_t(l * half));
    return w;
}

// Whether every coefficient fits pmaddwd's 16 bits.
inline bool mixFitsMadd(const int32_t* k)
{
    for (int i = 0; i < 9; ++i)
        if (k[i] < -32768 || k[i] > 32767)
            return false;
    return true;
}

// Steps of three registers of output bytes (96 bytes with AVX2, 192 with
// AVX-512) and the pixels one of them reads.
template <class T, uint32_t Lanes> struct MixStep {
    static constexpr uint32_t E = sizeof(T);
    static constexpr uint32_t kHalf = 16 / E; // samples in a lane
    // Registers per register of output bytes; a register's lanes hold
    // groups g, g + kRegs, ..., so that the packs leave the bytes in order.
    static constexpr uint32_t kRegs = E == 1 ? 4 : 2;
    static constexpr uint32_t kPixels = 4 * Lanes * kRegs;
    // The first group of register r of output register b.
    static constexpr uint32_t group(uint32_t b, uint32_t r) { return b * kRegs * Lanes + r; }
    static constexpr int32_t window(uint32_t g) { return mixWindow(g, kRegs, kHalf, Lanes); }
    static constexpr uint32_t kReach = uint32_t(window(group(2, kRegs - 1))) + Lanes * kHalf;
    static constexpr uint32_t kNeed = (kReach + 2) / 3;
};

// The constants of registers whose first group has one phase (g mod 3):
// masks, coefficients and the sum of the offsets taken off 16-bit samples.
template <uint32_t Lanes> struct MixTables {
    alignas(64) uint8_t pairs[3][16 * Lanes], lone[3][16 * Lanes];
    alignas(64) int16_t kPairs[3][8 * Lanes], kLone[3][8 * Lanes];
    alignas(64) int32_t bias[3][4 * Lanes];
};

// The constants of coefficients that fit pmaddwd (red rows first, as
// MixOp). Phase p stands for registers whose first group g has g mod 3 = p;
// register p + 3 gives them (its window is inside the line).
template <class T, uint32_t Lanes> void mixTablesOf(const int32_t* k, MixTables<Lanes>& tables)
{
    using S = MixStep<T, Lanes>;
    constexpr uint32_t E = S::E;
    for (uint32_t p = 0; p < 3; ++p) {
        const uint32_t g = p + 3;
        const int32_t w = S::window(g);
        for (uint32_t lane = 0; lane < Lanes; ++lane) {
            const uint32_t group = g + lane * S::kRegs;
            const uint32_t from = 3 * mixGroupPixel(group) - uint32_t(w) - lane * S::kHalf;
            for (uint32_t t = 0; t < 4; ++t) {
                const uint32_t out = group * 4 + t; // B first
                const uint32_t first = from + (out / 3 - mixGroupPixel(group)) * 3;
                const int32_t* row = k + (2 - out % 3) * 3; // its row, red first
                for (uint32_t i = 0; i < 4; ++i) {
                    const uint32_t sample = i / 2, byte = i % 2;
                    const bool inPair = byte < E, inLone = sample == 0 && byte < E;
                    tables.pairs[p][16 * lane + 4 * t + i] =
                        uint8_t(inPair ? (first + sample) * E + byte : 0x80);
                    tables.lone[p][16 * lane + 4 * t + i] =
                        uint8_t(inLone ? (first + 2) * E + byte : 0x80);
                }
                tables.kPairs[p][8 * lane + 2 * t] = int16_t(row[2]);
                tables.kPairs[p][8 * lane + 2 * t + 1] = int16_t(row[1]);
                tables.kLone[p][8 * lane + 2 * t] = int16_t(row[0]);
                tables.kLone[p][8 * lane + 2 * t + 1] = 0;
                tables.bias[p][4 * lane + t] = E == 2 ? 32768 * (row[0] + row[1] + row[2]) : 0;
            }
        }
    }
}

// The register of Lanes lanes (named through this, as a vector type loses
// its attributes as a template argument).
template <uint32_t Lanes> struct MixRegister;
template <> struct MixRegister<2> {
    using R = __m256i;
};

// The constants in registers: per phase and the upper bound of 16-bit
// results.
template <uint32_t Lanes> struct MixPhase {
    typename MixRegister<Lanes>::R pairs, lone, kPairs, kLone, bias;
};

template <uint32_t Lanes> struct MixVectors {
    MixPhase<Lanes> phase[3];
    typename MixRegister<Lanes>::R top;
};

#if LX_HAVE_AVX512_PATHS
template <> struct MixRegister<4> {
    using R = __m512i;
};
#endif

// Byte mixes whose rows each have magnitude at most 257 (255 times it fits
// 16 bits) take 16 outputs to a register in 16-bit words: pshufb lays each
// output's blue, green and red side by side in three registers, and pmullw
// sums them modulo 2^16. Adding 255 times the row's negative magnitude makes
// every sum a whole number in 0..65535; a saturating subtraction of it holds
// sums below 0 at 0. Lane L of a register of Lanes 128-bit lanes holds
// outputs j + 16 L .. j + 16 L + 7, so that a pack of the registers of j and
// j + 8 leaves 16 Lanes bytes in order.

// Where the load for outputs j on starts, in samples: each lane's pixels
// lie in its 16 bytes. At most two samples before j's pixel.
template <uint32_t Lanes> constexpr int32_t mixWordWindow(uint32_t j)
{
    int32_t w = int32_t(j / 3 * 3);
    for (uint32_t l = 1; l < Lanes; ++l)
        w = std::min(w, int32_t((j + 16 * l) / 3 * 3) - int32_t(16 * l));
    return w;
}

// Steps of 48 Lanes bytes (16 Lanes pixels): registers of outputs
// 16 Lanes b and 16 Lanes b + 8 for b = 0..2, and the pixels one reads.
template <uint32_t Lanes> struct MixWordStep {
    static constexpr uint32_t kPixels = 16 * Lanes;
    static constexpr uint32_t kReach = uint32_t(mixWordWindow<Lanes>(32 * Lanes + 8)) + 16 * Lanes;
    static constexpr uint32_t kNeed = (kReach + 2) / 3;
};

// The constants of the registers whose first output j has phase p (j mod
// 3): the bytes each word takes, its coefficients and the lift.
template <uint32_t Lanes> struct MixWordTables {
    alignas(64) uint8_t pick[3][3][16 * Lanes];
    alignas(64) int16_t k[3][3][8 * Lanes];
    alignas(64) int16_t lift[3][8 * Lanes];
};

template <uint32_t Lanes> void mixWordTablesOf(const int32_t* k, MixWordTables<Lanes>& t)
{
    for (uint32_t p = 0; p < 3; ++p) {
        const uint32_t j = p + 3; // its window is inside the line
        const int32_t w = mixWordWindow<Lanes>(j);
        for (uint32_t i = 0; i < 8 * Lanes; ++i) {
            const uint32_t lane = i / 8, out = j + i % 8 + 16 * lane;
            const uint32_t first = out / 3 * 3 - uint32_t(w) - 16 * lane;
            const int32_t* row = k + (2 - out % 3) * 3; // its row, red first
            int32_t negative = 0;
            for (uint32_t c = 0; c < 3; ++c) {
                t.pick[p][c][2 * i] = uint8_t(first + c);
                t.pick[p][c][2 * i + 1] = 0x80;
                t.k[p][c][i] = int16_t(row[2 - c]);
                negative += std::min(row[2 - c], 0);
            }
            t.lift[p][i] = int16_t(uint16_t(-255 * negative));
        }
    }
}

// The constants of registers whose first output j has one phase (j mod 3).
template <uint32_t Lanes> struct MixWordPhase {
    typename MixRegister<Lanes>::R pick[3], k[3], lift;
};

template <uint32_t Lanes> struct MixWordVectors {
    MixWordPhase<Lanes> phase[3];
};

// Whether every row's magnitude is at most 257.
inline bool mixFitsWords(const int32_t* k)
{
    for (int row = 0; row < 3; ++row) {
        int64_t sum = 0;
        for (int i = 0; i < 3; ++i)
            sum += std::llabs(int64_t(k[row * 3 + i]));
        if (sum > 257)
            return false;
    }
    return true;
}

// The table constants, the sums and the word path, written once over the
// register width.
namespace avx2
{
using W = lxpic::Width256;
#define LX_WIDTH_TARGET LX_TARGET_AVX2
#include "gnr_picture/PicBufAPI/LxPicBufColorMix.inc"
#undef LX_WIDTH_TARGET
} // namespace avx2

#if LX_HAVE_AVX512_PATHS
namespace avx512
{
using W = lxpic::Width512;
#define LX_WIDTH_TARGET LX_TARGET_AVX512
#include "gnr_picture/PicBufAPI/LxPicBufColorMix.inc"
#undef LX_WIDTH_TARGET
} // namespace avx512
#endif

// The sums of the register whose first group is g, in 32 bits.
template <class T>
LX_TARGET_AVX2 inline __m256i mixSumAvx2(const T* in, uint32_t g, const MixVectors<2>& v)
{
    using S = MixStep<T, 2>;
    __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + S::window(g)));
    if constexpr (S::E == 2)
        w = _mm256_xor_si256(w, _mm256_set1_epi16(int16_t(0x8000)));
    return avx2::mixSums(w, v.phase[g % 3]);
}

// One step: the loads of kNeed pixels from in (and two samples before it),
// then the stores of kPixels pixels to out, which may be in. Held: results
// above max (below 16 bits) are lowered to it.
template <class T, bool Held>
LX_TARGET_AVX2 inline void mixStepAvx2(const T* in, T* out, const MixVectors<2>& v)
{
    using S = MixStep<T, 2>;
    constexpr uint32_t kRegs = S::kRegs;
    __m256i res[3];
    if constexpr (S::E == 1) {
#pragma GCC unroll 3
        for (uint32_t b = 0; b < 3; ++b) {
            __m256i sum[kRegs];
#pragma GCC unroll 4
            for (uint32_t r = 0; r < kRegs; ++r)
                sum[r] = mixSumAvx2<T>(in, S::group(b, r), v);
            // Sums below 0 pack to 0 and past 65535 to 65535; below 65536,
            // (v x 5243) >> 19 is v / 100 up to 25599 and above 255 past
            // it, which the byte pack holds.
            const __m256i mul = _mm256_set1_epi16(5243);
            const __m256i lo =
                _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_packus_epi32(sum[0], sum[1]), mul), 3);
            const __m256i hi =
                _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_packus_epi32(sum[2], sum[3]), mul), 3);
            res[b] = _mm256_packus_epi16(lo, hi);
        }
    } else {
        // The six registers (first groups 0, 1, 4, 5, 8, 9) a phase at a
        // time, so that each phase's constants are loaded once. Divided as
        // the plain loop does; sums below 0 give 0 or less and sums past
        // 100 max + 99 more than max, which the pack and the minimum hold.
        constexpr uint32_t kOrder[6] = {0, 5, 1, 2, 3, 4}; // phases 0, 0, 1, 1, 2, 2
        __m256i q[6];
#pragma GCC unroll 6
        for (uint32_t n = 0; n < 6; ++n) {
            const uint32_t i = kOrder[n];
            q[i] = avx2::hundredths(mixSumAvx2<T>(in, S::group(i / 2, i % 2), v));
        }
        for (uint32_t b = 0; b < 3; ++b) {
            res[b] = _mm256_packus_epi32(q[2 * b], q[2 * b + 1]);
            if constexpr (Held)
                res[b] = _mm256_min_epu16(res[b], v.top);
        }
    }
    uint8_t* o = reinterpret_cast<uint8_t*>(out);
    for (uint32_t b = 0; b < 3; ++b)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32 * b), res[b]);
}

// The mix of pixels 1 on of one line. Every load of a step comes before its
// stores, as d may be s; bytes loaded before the step are never used. When d
// is not s, a last step ends at the line's end, over pixels done already.
// Returns the first pixel not done.
template <class T, bool Held>
LX_TARGET_AVX2 uint32_t mixLineAvx2(const T* s, T* d, uint32_t width, const MixVectors<2>& v)
{
    using S = MixStep<T, 2>;
    uint32_t x = 1;
    for (; x + S::kNeed <= width; x += S::kPixels)
        mixStepAvx2<T, Held>(s + size_t(x) * 3, d + size_t(x) * 3, v);
    const uint32_t last = width - S::kNeed; // meaningful once a step was done
    if (x > 1 && s != d && last + S::kPixels > x) {
        mixStepAvx2<T, Held>(s + size_t(last) * 3, d + size_t(last) * 3, v);
        x = last + S::kPixels;
    }
    return x;
}
#endif

#if LX_HAVE_AVX512_PATHS
// The AVX-512 mix of 16-bit pictures: the tables, sums and divisions of the
// AVX2 mix over four lanes, so the results are the same.

// The steps read each 64 bytes of the line once: on frames larger than the
// cache, a second load of a line still on its way from memory (as the
// overlapping windows of the AVX2 steps make) slows the loop down by half.
// Block b holds the window of output register b's first sum register, the
// second's starts kShift dwords into it; block 3 is the next step's block 0.
struct MixBlocks {
    using S = MixStep<u16, 4>;
    static constexpr int32_t kFirst = S::window(S::group(0, 0)); // in samples
    static constexpr int32_t kShift = (S::window(S::group(0, 1)) - kFirst) / 2;
    // The pixels a step reads, block 3 included.
    static constexpr uint32_t kNeed = uint32_t(kFirst + 4 * 32 + 2) / 3;
};

constexpr bool mixBlockFollows(uint32_t b)
{
    using S = MixBlocks::S;
    const int32_t at = MixBlocks::kFirst + int32_t(32 * b);
    return S::window(S::group(b, 0)) == at &&
           S::window(S::group(b, 1)) == at + 2 * MixBlocks::kShift;
}
static_assert(mixBlockFollows(0) && mixBlockFollows(1) && mixBlockFollows(2) &&
                  MixBlocks::kShift > 0 && MixBlocks::kShift < 16,
              "the windows lie in consecutive blocks");

// Block b, read as signed samples.
LX_TARGET_AVX512 LX_KERNEL_INLINE __m512i mixBlockAvx512(const u16* in, uint32_t b)
{
    return _mm512_xor_si512(_mm512_loadu_si512(in + MixBlocks::kFirst + int32_t(32 * b)),
                            _mm512_set1_epi16(int16_t(0x8000)));
}

// The quotients of the sums of window w, whose phase is p.
LX_TARGET_AVX512 LX_KERNEL_INLINE __m512i mixQuotientsAvx512(__m512i w, uint32_t p,
                                                             const MixVectors<4>& v)
{
    return avx512::hundredths(avx512::mixSums(w, v.phase[p]));
}

// As mixStepAvx2 for words, given block 0; returns block 3.
template <bool Held>
LX_TARGET_AVX512 LX_KERNEL_INLINE __m512i mixStepAvx512(const u16* in, u16* out, __m512i first,
                                                        const MixVectors<4>& v)
{
    using S = MixStep<u16, 4>;
    const __m512i block[4] = {first, mixBlockAvx512(in, 1), mixBlockAvx512(in, 2),
                              mixBlockAvx512(in, 3)};
#pragma GCC unroll 3
    for (uint32_t b = 0; b < 3; ++b) {
        const __m512i second =
            _mm512_maskz_alignr_epi32(0xFFFF, block[b + 1], block[b], MixBlocks::kShift);
        __m512i res = _mm512_packus_epi32(mixQuotientsAvx512(block[b], S::group(b, 0) % 3, v),
                                          mixQuotientsAvx512(second, S::group(b, 1) % 3, v));
        if constexpr (Held)
            res = _mm512_min_epu16(res, v.top);
        _mm512_storeu_si512(out + 32 * b, res);
    }
    return block[3];
}

// As mixLineAvx2 for words; the loads of a step all come before its stores.
template <bool Held>
LX_TARGET_AVX512 uint32_t mixLineAvx512(const u16* s, u16* d, uint32_t width,
                                        const MixVectors<4>& constants)
{
    using S = MixStep<u16, 4>;
    // A copy the stores cannot reach, so that the constants stay in
    // registers instead of being loaded again for every use.
    const MixVectors<4> v = constants;
    constexpr uint32_t kNeed = MixBlocks::kNeed;
    uint32_t x = 1;
    if (x + kNeed <= width) {
        __m512i block = mixBlockAvx512(s + 3, 0);
        for (; x + kNeed <= width; x += S::kPixels)
            block = mixStepAvx512<Held>(s + size_t(x) * 3, d + size_t(x) * 3, block, v);
    }
    const uint32_t last = width - kNeed; // meaningful once a step was done
    if (x > 1 && s != d && last + S::kPixels > x) {
        const u16* in = s + size_t(last) * 3;
        mixStepAvx512<Held>(in, d + size_t(last) * 3, mixBlockAvx512(in, 0), v);
        x = last + S::kPixels;
    }
    return x;
}
#endif

template <class T>
LX_KERNEL_INLINE void mixLines(const SLxPicBuf& dst, const SLxPicBuf& src,
                               const MixOp<T, int32_t>& op)
{
    constexpr uint32_t kBlock = 256;
    alignas(32) float r[kBlock], g[kBlock], b[kBlock];
    alignas(32) int32_t nr[kBlock], ng[kBlock], nb[kBlock];
    float k[9];
    for (int i = 0; i < 9; ++i)
        k[i] = float(op.k[i]);
    const float top = float(op.max * 100 + 99);
    const auto held = [top](float v) {
        return int32_t(std::min(std::max(v, 0.0f), top) * kHundredth);
    };
#if LX_HAVE_AVX2_PATHS
    const bool avx512 =
        LX_HAVE_AVX512_PATHS && sizeof(T) == 2 && lxpic::cpuHasAvx512() && mixFitsMadd(op.k);
    const bool words = !avx512 && sizeof(T) == 1 && lxpic::cpuHasAvx2() && mixFitsWords(op.k);
    const bool avx2 = !avx512 && !words && lxpic::cpuHasAvx2() && mixFitsMadd(op.k);
    MixVectors<2> vectors;
    MixWordVectors<2> wordVectors;
    const bool wideWords = LX_HAVE_AVX512_PATHS && words && lxpic::cpuHasAvx512();
    if (words && !wideWords)
        avx2::mixWordVectorsOf(op.k, wordVectors);
    else if (avx2)
        avx2::mixVectorsOf<T>(op.k, op.max, vectors);
#endif
#if LX_HAVE_AVX512_PATHS
    MixVectors<4> wideVectors;
    MixWordVectors<4> wideWordVectors;
    if (avx512)
        avx512::mixVectorsOf<u16>(op.k, op.max, wideVectors);
    if (wideWords)
        avx512::mixWordVectorsOf(op.k, wideWordVectors);
#endif
    // Pixels from to to of line (s, d).
    const auto plain = [&](const T* s, T* d, uint32_t from, uint32_t to) {
        for (uint32_t x0 = from; x0 < to; x0 += kBlock) {
            const uint32_t n = std::min(kBlock, to - x0);
            const T* sp = s + size_t(x0) * 3;
            for (uint32_t i = 0; i < n; ++i) {
                b[i] = float(int32_t(sp[3 * i]));
                g[i] = float(int32_t(sp[3 * i + 1]));
                r[i] = float(int32_t(sp[3 * i + 2]));
            }
            for (uint32_t i = 0; i < n; ++i) {
                nr[i] = held(r[i] * k[0] + g[i] * k[1] + b[i] * k[2]);
                ng[i] = held(r[i] * k[3] + g[i] * k[4] + b[i] * k[5]);
                nb[i] = held(r[i] * k[6] + g[i] * k[7] + b[i] * k[8]);
            }
            T* dp = d + size_t(x0) * 3;
            for (uint32_t i = 0; i < n; ++i) {
                dp[3 * i + 2] = T(nr[i]);
                dp[3 * i + 1] = T(ng[i]);
                dp[3 * i] = T(nb[i]);
            }
        }
    };
    for (uint32_t y = 0; y < dst.uiHeight; ++y) {
        const T* s = reinterpret_cast<const T*>(bytesOf(src) + size_t(y) * src.uiWidthBytes);
        T* d = reinterpret_cast<T*>(bytesOf(dst) + size_t(y) * dst.uiWidthBytes);
        uint32_t done = 0;
#if LX_HAVE_AVX2_PATHS
        if (words || avx2 || avx512) {
            // Pixel 0 waits until the vector steps, which load bytes of it
            // (unused), are done.
            const bool held = op.max < 65535 && sizeof(T) == 2;
            if constexpr (sizeof(T) == 1) {
                if (words && !wideWords)
                    done = avx2::mixWordLine(s, d, dst.uiWidth, wordVectors);
#if LX_HAVE_AVX512_PATHS
                if (wideWords)
                    done = avx512::mixWordLine(s, d, dst.uiWidth, wideWordVectors);
#endif
            }
            if (avx2)
                done = held ? mixLineAvx2<T, true>(s, d, dst.uiWidth, vectors)
                            : mixLineAvx2<T, false>(s, d, dst.uiWidth, vectors);
#if LX_HAVE_AVX512_PATHS
            if constexpr (sizeof(T) == 2)
                if (avx512)
                    done = held ? mixLineAvx512<true>(s, d, dst.uiWidth, wideVectors)
                                : mixLineAvx512<false>(s, d, dst.uiWidth, wideVectors);
#endif
            if (done > 1) {
                // The few pixels left by the steps one at a time, without
                // the blocks' setup.
                op(s, d);
                for (uint32_t x = done; x < dst.uiWidth; ++x)
                    op(s + size_t(x) * 3, d + size_t(x) * 3);
                continue;
            }
            done = 0;
        }
#endif
        plain(s, d, done, dst.uiWidth);
    }
}

#define LX_MIX_CLONES(name, T)                                                                     \
    LX_KERNEL_CLONES void name(const SLxPicBuf& dst, const SLxPicBuf& src,                         \
                               const MixOp<T, int32_t>& op)                                        \
    {                                                                                              \
        mixLines<T>(dst, src, op);                                                                 \
    }

LX_MIX_CLONES(mix8, u8)
LX_MIX_CLONES(mix16, u16)
#undef LX_MIX_CLONES

// The adjustment tables and how an output combines its three values.
struct AdjustOp {
    const u8* t;      // 9 tables of 256, table k for coefficient k + 1
    uint64_t sums[3]; // coefficient sums of R, G and B
    int32_t mode;
    u8 combine(uint32_t a, uint32_t b, uint32_t c, uint64_t sum) const
    {
        switch (mode) {
        case 0:
            return u8(std::max({a, b, c}));
        case 1:
            return u8((a + b + c) / 3);
        default: {
            // The weighted mean of the table values by their coefficients.
            if (sum == 0)
                return 0;
            const uint64_t v = uint64_t(a + b + c) * 256 / sum;
            return u8(v > 255 ? 255 : v);
        }
        }
    }
    void operator()(const u8* s, u8* d) const
    {
        const uint32_t b = s[0], g = s[1], r = s[2];
        d[2] = combine(t[0 * 256 + r], t[3 * 256 + g], t[6 * 256 + b], sums[0]);
        d[1] = combine(t[1 * 256 + r], t[4 * 256 + g], t[7 * 256 + b], sums[1]);
        d[0] = combine(t[2 * 256 + r], t[5 * 256 + g], t[8 * 256 + b], sums[2]);
    }
};

// N / D in 8-bit units, scaled and offset, held to the 8-bit scale and
// brought back to the picture's depth in every destination component.
template <class T> struct DivideOp {
    uint32_t num, den, dstComps, bits;
    double unit, scale, offset, top;
    uint32_t max;
    void operator()(const T* s, T* d) const
    {
        const double n = s[num] / unit, dd = s[den] / unit;
        double r = dd != 0 ? n / dd * scale + offset : 255.0 * scale + offset;
        if (r > top)
            r = top;
        if (!(r > 0)) // below 0 and not a number
            r = 0;
        const uint32_t v = std::min(CLxPicMemAPI::CalcDblToUint(r, bits), max);
        for (uint32_t c = 0; c < dstComps; ++c)
            d[c] = T(v);
    }
};

} // namespace

int CLxPicBufAPI::SubtractMinRGB(SLxPicBuf* dst, const SLxPicBuf* src)
{
    const int checked = prepareColour(dst, src);
    if (checked != 0)
        return checked;
    return dst->uiBpc == 8 ? subtractMinLines<u8>(*dst, *src) : subtractMinLines<u16>(*dst, *src);
}

int CLxPicBufAPI::MixComponents(SLxPicBuf* dst, const SLxPicBuf* src, int32_t c1, int32_t c2,
                                int32_t c3, int32_t c4, int32_t c5, int32_t c6, int32_t c7,
                                int32_t c8, int32_t c9)
{
    const int checked = prepareColour(dst, src);
    if (checked != 0)
        return checked;
    const int32_t k[9] = {c1, c2, c3, c4, c5, c6, c7, c8, c9};
    const uint32_t max = lxpic::maxOfBits(dst->uiBpc);
    // Float sums when no row's magnitude can reach 2^24 (every partial sum
    // then is a whole number a float holds exactly).
    uint64_t largest = 0;
    for (int row = 0; row < 3; ++row) {
        uint64_t sum = 0;
        for (int i = 0; i < 3; ++i)
            sum += uint64_t(std::llabs(int64_t(k[row * 3 + i])));
        largest = std::max(largest, sum * (dst->uiBpc == 8 ? 255u : 65535u));
    }
    const bool narrow = largest < (uint64_t(1) << 24);
    if (dst->uiBpc == 8 && narrow) {
        MixOp<u8, int32_t> op{{c1, c2, c3, c4, c5, c6, c7, c8, c9}, int32_t(max)};
        mix8(*dst, *src, op);
    } else if (dst->uiBpc > 8 && narrow) {
        MixOp<u16, int32_t> op{{c1, c2, c3, c4, c5, c6, c7, c8, c9}, int32_t(max)};
        mix16(*dst, *src, op);
    } else if (dst->uiBpc == 8) {
        MixOp<u8, int64_t> op{{c1, c2, c3, c4, c5, c6, c7, c8, c9}, int64_t(max)};
        mapPixels<u8, 3, 3>(bytesOf(*dst), dst->uiWidthBytes, bytesOf(*src), src->uiWidthBytes,
                            dst->uiWidth, dst->uiHeight, op);
    } else {
        MixOp<u16, int64_t> op{{c1, c2, c3, c4, c5, c6, c7, c8, c9}, int64_t(max)};
        mapPixels<u16, 3, 3>(bytesOf(*dst), dst->uiWidthBytes, bytesOf(*src), src->uiWidthBytes,
                             dst->uiWidth, dst->uiHeight, op);
    }
    return 0;
}

int CLxPicBufAPI::AdjustColorsRGB(SLxPicBuf* dst, const SLxPicBuf* src, uint32_t c1, uint32_t c2,
                                  uint32_t c3, uint32_t c4, uint32_t c5, uint32_t c6, uint32_t c7,
                                  uint32_t c8, uint32_t c9, int32_t mode)
{
    const int checked = prepare(dst, src, eLxCheckSizeBitsComps, nullptr);
    if (checked != 0)
        return checked;
    if (dst->uiComps != 3 || dst->uiBpc != 8 || mode < 0 || mode > 2)
        return -9;
    const uint32_t k[9] = {c1, c2, c3, c4, c5, c6, c7, c8, c9};
    const lxpic::WorkArray<u8> tables(9 * 256);
    if (!tables)
        return -3;
    for (uint32_t t = 0; t < 9; ++t)
        for (uint32_t v = 0; v < 256; ++v)
            tables[t * 256 + v] = u8(uint64_t(v) * k[t] / 256);
    const AdjustOp op{tables.data(),
                      {uint64_t(c1) + c4 + c7, uint64_t(c2) + c5 + c8, uint64_t(c3) + c6 + c9},
                      mode};
    mapPixels<u8, 3, 3>(bytesOf(*dst), dst->uiWidthBytes, bytesOf(*src), src->uiWidthBytes,
                        dst->uiWidth, dst->uiHeight, op);
    return 0;
}

int CLxPicBufAPI::DivideComponents(SLxPicBuf* dst, const SLxPicBuf* src, uint32_t numerator,
                                   uint32_t denominator, double scale, double offset)
{
    const int checked = prepare(dst, src, eLxCheckSizeBits, nullptr);
    if (checked != 0)
        return checked;
    if (src->uiComps < 2 || numerator >= src->uiComps || denominator >= src->uiComps ||
        dst->uiBpc < 8)
        return -9;
    if (dst->uiBpc > 16)
        return -2;
    const uint32_t bits = dst->uiBpc;
    const auto run = [&](auto t) {
        using T = decltype(t);
        const DivideOp<T> op{numerator,
                             denominator,
                             dst->uiComps,
                             bits,
                             double(1u << (bits - 8)),
                             scale,
                             offset,
                             CLxPicMemAPI::CalcDblMax(bits),
                             lxpic::maxOfBits(bits)};
        mapPixelsN<T>(bytesOf(*dst), dst->uiWidthBytes, dst->uiComps, bytesOf(*src),
                      src->uiWidthBytes, src->uiComps, dst->uiWidth, dst->uiHeight, op);
        return 0;
    };
    return bits == 8 ? run(u8()) : run(u16());
}
