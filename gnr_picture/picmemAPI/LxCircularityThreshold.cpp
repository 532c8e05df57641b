// The circularity threshold: the grey level whose level set has the most
// compact shape, border length squared over area.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "gnr_picture/LxWorkArray.h"
#include "gnr_picture/picmemAPI/LxMeasureKernels.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"

namespace
{

// Error codes sit at the top of the 32-bit range, above any level (at most 65535), so callers can
// tell them apart from a threshold with one comparison.
constexpr uint32_t kBadArgument = 0xFFFFFFFCu;
constexpr uint32_t kNoMemory = 0xFFFFFFFDu;
constexpr uint32_t kNoMember = 0xFFFFFFFEu;

// trunc(v + 0.5) for a count bound, held to 0 .. limit.
uint64_t roundedBound(double v, uint64_t limit)
{
    v += 0.5;
    // The negated test also sends NaN to 0, not only negative values; e.g. minArea 0.1 over N 1000
    // gives 100.5, so 100.
    if (!(v > 0.0))
        return 0;
    return v >= double(limit) ? limit : uint64_t(v);
}

// Fills three level histograms over the interior pixels. area counts each pixel at its level v. e
// is the lowest (bright) or highest (dark) level in its 3x3 window. border counts the pixel at v
// and extreme counts it at e when e differs.
template <class T>
uint32_t circularity(const void* src, uint32_t distance, uint32_t wb, uint32_t width,
                     uint32_t count, bool bright, double minArea, double excludedTop,
                     uint32_t* area, uint32_t* border, uint32_t* extreme, uint32_t levels)
{
    const uint32_t rows = count / width;
    std::fill(area, area + levels, 0u);
    std::fill(border, border + levels, 0u);
    std::fill(extreme, extreme + levels, 0u);
    auto line = [&](uint32_t y) {
        return reinterpret_cast<const T*>(static_cast<const uint8_t*>(src) + size_t(y) * wb);
    };
    const uint32_t mask = levels - 1;
    // The first and last rows and columns are skipped, so every neighbour read stays inside the
    // picture and N below counts only interior pixels.
    for (uint32_t y = 1; y + 1 < rows; ++y) {
        const T *up = line(y - 1), *mid = line(y), *down = line(y + 1);
        for (uint32_t x = 1; x + 1 < width; ++x) {
            // Masking by levels - 1 keeps every index inside the tables, since levels is 256 or
            // 65536.
            const uint32_t v = mid[x] & mask;
            uint32_t e = v;
            const T neighbours[8] = {up[x - distance],  up[x],
                                     up[x + distance],  mid[x - distance],
                                     mid[x + distance], down[x - distance],
                                     down[x],           down[x + distance]};
            for (T n : neighbours)
                e = bright ? std::min(e, uint32_t(n) & mask) : std::max(e, uint32_t(n) & mask);
            ++area[v];
            if (e != v) {
                ++border[v];
                ++extreme[e];
            }
        }
    }
    const uint64_t N = uint64_t(width - 2) * (rows - 2);
    const uint64_t lower = roundedBound(minArea * double(N), N + 1);
    // The bounds are compared strictly below: with N 1000, minArea 0.1 and excludedTop 0.05, only
    // cumulative areas 101..949 qualify.
    const uint64_t upper = roundedBound((1.0 - excludedTop) * double(N), N + 1);
    // Cumulate towards the brighter (or darker) end, then pick the level.
    int64_t A = 0, P = 0;
    const lxpic::WorkArray<int64_t> cumA(levels), cumP(levels);
    if (!cumA || !cumP)
        return kNoMemory;
    // The cumulative sums work as a difference array. For bright, a pixel at 200 whose darkest
    // neighbour is 50 adds to P at thresholds 200 down to 51. Its extreme entry removes it again
    // from 50 downwards, so P at t is the border length of the set at or above t.
    for (uint32_t k = 0; k < levels; ++k) {
        const uint32_t t = bright ? levels - 1 - k : k;
        A += area[t];
        P += int64_t(border[t]) - int64_t(extreme[t]);
        cumA[t] = A;
        cumP[t] = P;
    }
    uint32_t chosen = 0;
    bool found = false;
    double best = 0.0;
    // Keeps the level with the smallest border squared over area; the strict comparison keeps the
    // lowest level on ties. When no level has an area inside the bounds, 0 is returned.
    for (uint32_t t = 0; t < levels; ++t) {
        const uint64_t a = uint64_t(cumA[t]);
        if (!(lower < a && a < upper))
            continue;
        const double q = double(cumP[t]) * double(cumP[t]) / double(a);
        if (!found || q < best) {
            found = true;
            best = q;
            chosen = t;
        }
    }
    return chosen;
}

template <class T>
uint32_t circularityKernel(const void* src, uint32_t bits, uint32_t distance, uint32_t wb,
                           uint32_t width, uint32_t count, bool bright, double minArea,
                           double excludedTop, uint32_t levels)
{
    // A width of 0 returns 0 before the arguments are checked, and it also guards the division by
    // width below.
    if (width == 0)
        return 0;
    if (distance != 1 || src == nullptr)
        return kBadArgument;
    // Pictures narrower or shorter than three pixels have no interior pixel, so the result is
    // level 0 rather than an error.
    if (width < 3 || count / width < 3)
        return 0;
    (void)bits;
    // One allocation holds the area, border and extreme tables one after the other.
    const lxpic::WorkArray<uint32_t> tables(3 * uint64_t(levels));
    if (!tables)
        return kNoMemory;
    uint32_t* base = tables.data();
    return circularity<T>(src, distance, wb, width, count, bright, minArea, excludedTop, base,
                          base + levels, base + 2 * size_t(levels), levels);
}

} // namespace

uint32_t threshold_from_integral_circularity_8(const void* src, uint32_t bits, uint32_t distance,
                                               uint32_t wb, uint32_t width, uint32_t count,
                                               bool bright, double minArea, double excludedTop)
{
    return circularityKernel<uint8_t>(src, bits, distance, wb, width, count, bright, minArea,
                                      excludedTop, 256);
}

uint32_t threshold_from_integral_circularity_16(const void* src, uint32_t bits, uint32_t distance,
                                                uint32_t wb, uint32_t width, uint32_t count,
                                                bool bright, double minArea, double excludedTop)
{
    return circularityKernel<uint16_t>(src, bits, distance, wb, width, count, bright, minArea,
                                       excludedTop, 65536);
}

uint32_t CLxPicMemAPI::ThresholdFromIntegralCircularity(const void* src, uint32_t bits,
                                                        uint32_t distance, uint32_t wb,
                                                        uint32_t width, uint32_t count, bool bright,
                                                        double minArea, double excludedTop)
{
    // Depths above 16 bits have no kernel. Depths up to 8 use 256 levels, and the others use
    // 65536.
    if (bits > 16)
        return kNoMember;
    const uint32_t level =
        bits <= 8 ? threshold_from_integral_circularity_8(src, bits, distance, wb, width, count,
                                                          bright, minArea, excludedTop)
                  : threshold_from_integral_circularity_16(src, bits, distance, wb, width, count,
                                                           bright, minArea, excludedTop);
    // Error codes pass through unchanged; a level is masked to the width of its kernel's samples.
    if (level >= kBadArgument)
        return level;
    return level & (bits <= 8 ? 0xFFu : 0xFFFFu);
}
