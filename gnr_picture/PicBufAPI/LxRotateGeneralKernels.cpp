// Bilinear kernels of the general rotation and the shift for whole turns.
// Positions run in fixed point along each destination row over the span of
// pixels whose source position lies inside the source, so the inner loop
// tests nothing but the last column and row. With AVX2, the pixels of 8-bit
// RGB whose four neighbours all lie inside go eight at a time, tile by
// tile.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gnr_picture/PicBufAPI/LxRotateGeneral.h"
#include "gnr_picture/picmemAPI/LxKernelClones.h"

#if LX_HAVE_AVX2_PATHS
#include <immintrin.h>
#endif

namespace lxpic
{
namespace
{

// Source positions in units of 2^-28 pixel: 12 bits of fraction for the
// weights and 16 more so that a step's rounding stays below a weight unit
// over 65536 pixels. Positions up to 2^33 pixels fit in 64 bits.
constexpr int kFractionBits = 28;
constexpr int kWeightShift = kFractionBits - 12;
constexpr double kUnit = double(int64_t(1) << kFractionBits);
// Beyond this a row start cannot reach any source of fewer than 2^31 pixels
// a side within a destination row of fewer than 2^31 pixels.
constexpr double kFarAway = 8589934592.0; // 2^33

// floor(w x 10^places + 1/2 x 10^-places) x 10^-places, as the positions
// and steps are rounded to 4 and 5 decimals.
double roundPosition(double w)
{
    return std::floor((w + 0.00005) * 10000.0) * 0.0001;
}

double roundStep(double w)
{
    return std::floor((w + 0.000005) * 100000.0) * 0.00001;
}

int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t ceilDiv(int64_t a, int64_t b)
{
    return -floorDiv(-a, b);
}

// Narrows [lo, hi] to the k with 0 <= p0 + k d < limit.
void clampSpan(int64_t p0, int64_t d, int64_t limit, int64_t& lo, int64_t& hi)
{
    if (d == 0) {
        if (p0 < 0 || p0 >= limit)
            hi = lo - 1;
        return;
    }
    if (d > 0) {
        lo = std::max(lo, ceilDiv(-p0, d));
        hi = std::min(hi, floorDiv(limit - 1 - p0, d));
    } else {
        lo = std::max(lo, ceilDiv(limit - 1 - p0, d));
        hi = std::min(hi, floorDiv(-p0, d));
    }
}

// One sample from its four neighbours a, b (right), c (below), d, with
// weights 4096 - f and f, so that a constant stays itself.
template <class T>
LX_KERNEL_INLINE uint32_t blend(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fx,
                                uint32_t fy)
{
    const uint32_t gx = 4096 - fx, gy = 4096 - fy;
    if constexpr (sizeof(T) == 1) {
        // At most 255 x 2^24, below 2^32.
        return ((a * gx + b * fx) * gy + (c * gx + d * fx) * fy) >> 24;
    } else {
        // Each sum at most 65535 x 4096, below 2^28.
        const uint32_t top = (a * gx + b * fx) >> 12;
        const uint32_t low = (c * gx + d * fx) >> 12;
        return (top * gy + low * fy) >> 12;
    }
}

#if LX_HAVE_AVX2_PATHS
// p (4096 - f) + q f, exact in 32 bits for the blend's terms.
LX_TARGET_AVX2 LX_KERNEL_INLINE __m256i mix(__m256i p, __m256i q, __m256i f)
{
    return _mm256_add_epi32(_mm256_slli_epi32(p, 12),
                            _mm256_mullo_epi32(_mm256_sub_epi32(q, p), f));
}

// The low 32 bits of (x >> Shift) for eight pixels, four in x0 and four in
// x1 (64-bit lanes), in the order that order picks from x0[0] x1[0] x0[1]
// x1[1] ...
template <int Shift>
LX_TARGET_AVX2 LX_KERNEL_INLINE __m256i low(__m256i x0, __m256i x1, __m256i order)
{
    const __m256i a = _mm256_srli_epi64(x0, Shift);
    const __m256i b = _mm256_slli_epi64(_mm256_srli_epi64(x1, Shift), 32);
    return _mm256_permutevar8x32_epi32(_mm256_blend_epi32(a, b, 0xAA), order);
}

// The 8 bytes at base + offset[i] for four offsets, in 64-bit lanes, loaded
// one by one: a gather instruction doing the same took twice the time of
// the whole blend on AMD processors.
LX_TARGET_AVX2 LX_KERNEL_INLINE __m256i eight(const uint8_t* base, const int32_t* offset)
{
    const auto at = [&](int i) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + offset[i]));
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(at(0), at(1))),
                                   _mm_unpacklo_epi64(at(2), at(3)), 1);
}

// n pixels of 8-bit RGB whose four neighbours all lie inside the source,
// eight at a time: the positions in 64-bit lanes, each pixel's two source
// pixels of a line gathered as 8 bytes by 32-bit offsets from the source
// (the caller makes sure they fit), the blend in 32-bit lanes with the
// plain loop's arithmetic. Returns how many pixels it wrote, a multiple of
// 8.
LX_TARGET_AVX2 int64_t linearRun3x8Avx2(uint8_t* out, const uint8_t* src, size_t pitch, int64_t U,
                                        int64_t V, int64_t DU, int64_t DV, int64_t n)
{
    const __m256i step = _mm256_set1_epi64x(8 * DU), stepV = _mm256_set1_epi64x(8 * DV);
    __m256i u0 = _mm256_setr_epi64x(U, U + DU, U + 2 * DU, U + 3 * DU);
    __m256i u1 = _mm256_add_epi64(u0, _mm256_set1_epi64x(4 * DU));
    __m256i v0 = _mm256_setr_epi64x(V, V + DV, V + 2 * DV, V + 3 * DV);
    __m256i v1 = _mm256_add_epi64(v0, _mm256_set1_epi64x(4 * DV));
    // The lanes of the blend hold pixels 0 1 4 5 2 3 6 7, as the 8-byte
    // gathers unpack; offsets are in pixel order.
    const __m256i inOrder = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i inLanes = _mm256_setr_epi32(0, 2, 1, 3, 4, 6, 5, 7);
    const __m256i fromLanes = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i fraction = _mm256_set1_epi32(4095);
    const __m256i rowBytes = _mm256_set1_epi32(int32_t(pitch));
    const __m256i narrow = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    // Sample ch of the left and of the right pixel of two gathered pixels
    // (8 bytes each, the left pixel at byte at), as 32-bit lanes: left of
    // both, then right of both.
    __m256i pick[2][3];
    for (int lower = 0; lower < 2; ++lower)
        for (int ch = 0; ch < 3; ++ch) {
            const char at = char(2 * lower + ch), z = -1;
            pick[lower][ch] = _mm256_setr_epi8(at, z, z, z, char(at + 8), z, z, z, char(at + 3), z,
                                               z, z, char(at + 11), z, z, z, //
                                               at, z, z, z, char(at + 8), z, z, z, char(at + 3), z,
                                               z, z, char(at + 11), z, z, z);
        }
    const uint8_t* upper = src;
    // The lower line from two bytes before: its 8 bytes end with the right
    // pixel, also at the end of the source.
    const uint8_t* lower = src + pitch - 2;
    int64_t k = 0;
    for (; k + 8 <= n; k += 8, out += 24) {
        const __m256i ix = low<kFractionBits>(u0, u1, inOrder);
        const __m256i iy = low<kFractionBits>(v0, v1, inOrder);
        const __m256i fx = _mm256_and_si256(low<kWeightShift>(u0, u1, inLanes), fraction);
        const __m256i fy = _mm256_and_si256(low<kWeightShift>(v0, v1, inLanes), fraction);
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(iy, rowBytes),
                                            _mm256_add_epi32(ix, _mm256_add_epi32(ix, ix)));
        alignas(32) int32_t offset[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(offset), at);
        const __m256i g[2][2] = {{eight(upper, offset), eight(upper, offset + 4)},
                                 {eight(lower, offset), eight(lower, offset + 4)}};
        __m256i rgb = _mm256_setzero_si256();
        for (int ch = 0; ch < 3; ++ch) {
            __m256i line[2];
            for (int lower = 0; lower < 2; ++lower) {
                // Pixels 0 1 | 2 3 and 4 5 | 6 7, left then right.
                const __m256i p = _mm256_shuffle_epi8(g[lower][0], pick[lower][ch]);
                const __m256i q = _mm256_shuffle_epi8(g[lower][1], pick[lower][ch]);
                line[lower] = mix(_mm256_unpacklo_epi64(p, q), _mm256_unpackhi_epi64(p, q), fx);
            }
            const __m256i value = _mm256_srli_epi32(mix(line[0], line[1], fy), 24);
            rgb = _mm256_or_si256(rgb, _mm256_slli_epi32(value, 8 * ch));
        }
        const __m256i packed = _mm256_permutevar8x32_epi32(
            _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(rgb, fromLanes), narrow), join);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
        u0 = _mm256_add_epi64(u0, step);
        u1 = _mm256_add_epi64(u1, step);
        v0 = _mm256_add_epi64(v0, stepV);
        v1 = _mm256_add_epi64(v1, stepV);
    }
    return k;
}

// Destination tiles of this many rows and columns for the vector run.
constexpr uint32_t kTileRows = 16;
constexpr int64_t kTileCols = 64;

// A destination row's span from column x0: its inner run inLo to inHi, its
// last pixel hi, where the vector run stopped (done), and the source
// position (U0, V0) at x0.
struct RowSpan {
    uint8_t* row;
    int64_t x0, inLo, inHi, hi, done;
    int64_t U0, V0;
};
#endif

// The source and the steps of the plain loop; C components, or comps for
// C = 0.
template <class T, int C> struct Source {
    const uint8_t* base;
    size_t pitch;
    int64_t W, H;
    uint32_t anyComps;
    int64_t DU, DV;

    // Pixels k0 to k1 of a span from column x0 of the line at row, with the
    // source position (U0, V0) at x0.
    LX_KERNEL_INLINE void pixels(uint8_t* row, int64_t x0, int64_t k0, int64_t k1, int64_t U0,
                                 int64_t V0) const
    {
        const uint32_t comps = C ? uint32_t(C) : anyComps;
        int64_t U = U0 + k0 * DU, V = V0 + k0 * DV;
        T* out = reinterpret_cast<T*>(row) + size_t(x0 + k0) * comps;
        for (int64_t k = k0; k <= k1; ++k, U += DU, V += DV, out += comps) {
            const int64_t ix = U >> kFractionBits, iy = V >> kFractionBits;
            const uint32_t fx = uint32_t(U >> kWeightShift) & 4095u;
            const uint32_t fy = uint32_t(V >> kWeightShift) & 4095u;
            // The last column and row are their own right and lower
            // neighbours.
            const size_t right1 = ix < W - 1 ? comps : 0;
            const size_t below = iy < H - 1 ? pitch : 0;
            const T* a = reinterpret_cast<const T*>(base + size_t(iy) * pitch) + size_t(ix) * comps;
            const T* c = reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(a) + below);
            for (uint32_t ch = 0; ch < comps; ++ch)
                out[ch] = T(blend<T>(a[ch], a[ch + right1], c[ch], c[ch + right1], fx, fy));
        }
    }
};

template <class T, int C>
LX_KERNEL_INLINE void linearRows(SLxPicBuf* dst, const SLxPicBuf* src, const SLxIPoint* left,
                                 const SLxIPoint* right, uint32_t rows, const RotationTransform& t)
{
    const uint32_t comps = C ? uint32_t(C) : src->uiComps;
    const int64_t W = src->uiWidth, H = src->uiHeight;
    if (W == 0 || H == 0)
        return;
    const size_t pitch = src->uiWidthBytes;
    const uint8_t* sBase = static_cast<const uint8_t*>(src->pData);
    uint8_t* dBase = static_cast<uint8_t*>(dst->pData);
    const double px = t.sx + t.cx, py = t.sy + t.cy;
    const double du = roundStep(t.m00), dv = roundStep(-t.m01);
    const int64_t DU = std::llround(du * kUnit), DV = std::llround(dv * kUnit);
    const Source<T, C> source{sBase, pitch, W, H, comps, DU, DV};
#if LX_HAVE_AVX2_PATHS
    // The vector run gathers by 32-bit offsets into the source, and it and
    // the tiles change the order of reads and writes, which only a
    // destination in the source's memory could tell.
    const uintptr_t s0 = uintptr_t(sBase), s1 = s0 + size_t(H) * pitch;
    const uintptr_t d0 = uintptr_t(dBase), d1 = d0 + size_t(dst->uiHeight) * dst->uiWidthBytes;
    const bool vector = C == 3 && sizeof(T) == 1 && uint64_t(H) * pitch < (uint64_t(1) << 31) &&
                        (d1 <= s0 || s1 <= d0) && lxpic::cpuHasAvx2();
    // The rows of a tile's spans: the pixels with all four neighbours inside
    // (inner) go to the vector run in pieces of kTileCols, tile by tile, so
    // that the source that a tile reads stays in the cache and its pages in
    // the TLB; the rest of each span goes through the plain loop.
    RowSpan tile[kTileRows];
    uint32_t inTile = 0;
    const auto runTile = [&]() LX_TARGET_AVX2 {
        bool more = true;
        for (int64_t from = 0; more; from += kTileCols) {
            more = false;
            for (uint32_t j = 0; j < inTile; ++j) {
                RowSpan& r = tile[j];
                const int64_t first = r.inLo + from;
                const int64_t n = std::min(kTileCols, r.inHi + 1 - first);
                if (n <= 0)
                    continue;
                more = true;
                r.done = first + linearRun3x8Avx2(r.row + size_t(r.x0 + first) * 3, sBase, pitch,
                                                  r.U0 + first * DU, r.V0 + first * DV, DU, DV, n);
            }
        }
        for (uint32_t j = 0; j < inTile; ++j)
            source.pixels(tile[j].row, tile[j].x0, tile[j].done, tile[j].hi, tile[j].U0,
                          tile[j].V0);
        inTile = 0;
    };
#endif
    for (uint32_t i = 0; i < rows; ++i) {
        const int64_t y = left[i].y;
        if (y < 0 || y >= int64_t(dst->uiHeight))
            continue;
        const int64_t x0 = std::max<int64_t>(left[i].x, 0);
        const int64_t x1 = std::min<int64_t>(right[i].x, int64_t(dst->uiWidth) - 1);
        if (x0 > x1)
            continue;
        const double u0 = roundPosition(t.m00 * (x0 - px) - t.m10 * (y - py) + t.cx);
        const double v0 = roundPosition(-t.m01 * (x0 - px) + t.m11 * (y - py) + t.cy);
        if (!(std::fabs(u0) < kFarAway && std::fabs(v0) < kFarAway))
            continue;
        const int64_t U0 = std::llround(u0 * kUnit), V0 = std::llround(v0 * kUnit);
        int64_t lo = 0, hi = x1 - x0;
        clampSpan(U0, DU, W << kFractionBits, lo, hi);
        clampSpan(V0, DV, H << kFractionBits, lo, hi);
        if (lo > hi)
            continue;
        uint8_t* row = dBase + size_t(y) * dst->uiWidthBytes;
#if LX_HAVE_AVX2_PATHS
        if (vector) {
            int64_t inLo = lo, inHi = hi;
            clampSpan(U0, DU, (W - 1) << kFractionBits, inLo, inHi);
            clampSpan(V0, DV, (H - 1) << kFractionBits, inLo, inHi);
            if (inLo <= inHi) {
                source.pixels(row, x0, lo, inLo - 1, U0, V0);
                tile[inTile++] = RowSpan{row, x0, inLo, inHi, hi, inLo, U0, V0};
                if (inTile == kTileRows)
                    runTile();
                continue;
            }
        }
#endif
        source.pixels(row, x0, lo, hi, U0, V0);
    }
#if LX_HAVE_AVX2_PATHS
    if (inTile > 0)
        runTile();
#endif
}

} // namespace

LX_KERNEL_CLONES void rotategeneral_linear_1x8(SLxPicBuf* dst, const SLxPicBuf* src,
                                               const SLxIPoint* left, const SLxIPoint* right,
                                               uint32_t rows, const RotationTransform* t)
{
    linearRows<uint8_t, 1>(dst, src, left, right, rows, *t);
}

LX_KERNEL_CLONES void rotategeneral_linear_3x8(SLxPicBuf* dst, const SLxPicBuf* src,
                                               const SLxIPoint* left, const SLxIPoint* right,
                                               uint32_t rows, const RotationTransform* t)
{
    linearRows<uint8_t, 3>(dst, src, left, right, rows, *t);
}

void rotategeneral_linear_Nx8(SLxPicBuf* dst, const SLxPicBuf* src, const SLxIPoint* left,
                              const SLxIPoint* right, uint32_t rows, const RotationTransform* t)
{
    linearRows<uint8_t, 0>(dst, src, left, right, rows, *t);
}

LX_KERNEL_CLONES void rotategeneral_linear_1x16(SLxPicBuf* dst, const SLxPicBuf* src,
                                                const SLxIPoint* left, const SLxIPoint* right,
                                                uint32_t rows, const RotationTransform* t)
{
    linearRows<uint16_t, 1>(dst, src, left, right, rows, *t);
}

LX_KERNEL_CLONES void rotategeneral_linear_3x16(SLxPicBuf* dst, const SLxPicBuf* src,
                                                const SLxIPoint* left, const SLxIPoint* right,
                                                uint32_t rows, const RotationTransform* t)
{
    linearRows<uint16_t, 3>(dst, src, left, right, rows, *t);
}

void rotategeneral_linear_Nx16(SLxPicBuf* dst, const SLxPicBuf* src, const SLxIPoint* left,
                               const SLxIPoint* right, uint32_t rows, const RotationTransform* t)
{
    linearRows<uint16_t, 0>(dst, src, left, right, rows, *t);
}

RotateGeneralKernel rotategeneral_kernel_for(uint32_t bits, uint32_t comps, int* status)
{
    // 1 to 7 bits would be read as two-byte samples; deeper pictures have
    // no kernel.
    if (bits < 8 || bits > 16 || comps == 0) {
        if (status)
            *status = -2;
        return nullptr;
    }
    if (status)
        *status = 0;
    if (bits == 8)
        return comps == 1   ? rotategeneral_linear_1x8
               : comps == 3 ? rotategeneral_linear_3x8
                            : rotategeneral_linear_Nx8;
    return comps == 1   ? rotategeneral_linear_1x16
           : comps == 3 ? rotategeneral_linear_3x16
                        : rotategeneral_linear_Nx16;
}

void rotategeneral_shift(SLxPicBuf* dst, const SLxPicBuf* src, int64_t dx, int64_t dy)
{
    const int64_t y0 = std::max<int64_t>(dy, 0);
    const int64_t y1 = std::min<int64_t>(dst->uiHeight, dy + int64_t(src->uiHeight));
    const int64_t x0 = std::max<int64_t>(dx, 0);
    const int64_t x1 = std::min<int64_t>(dst->uiWidth, dx + int64_t(src->uiWidth));
    if (y0 >= y1 || x0 >= x1)
        return;
    const size_t pixel = size_t(src->uiComps) * (src->uiBpc > 8 ? 2 : 1);
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* from = static_cast<const uint8_t*>(src->pData) +
                              size_t(y - dy) * src->uiWidthBytes + size_t(x0 - dx) * pixel;
        uint8_t* to =
            static_cast<uint8_t*>(dst->pData) + size_t(y) * dst->uiWidthBytes + size_t(x0) * pixel;
        std::memmove(to, from, size_t(x1 - x0) * pixel);
    }
}

} // namespace lxpic
