// Noise of a picture sequence and the mean difference of two pictures.
#include <cmath>
#include <cstddef>

#include "gnr_picture/LxWorkArray.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"

namespace
{

// Row r of the picture, reached through the byte stride uiWidthBytes so any padding at line ends
// is skipped; T must match the sample depth.
template <class T> const T* lineOf(const SLxPicBuf& p, uint32_t r)
{
    return reinterpret_cast<const T*>(static_cast<const uint8_t*>(p.pData) +
                                      size_t(r) * p.uiWidthBytes);
}

// Adds the squared difference prev minus next over width × comps samples per line, and counts each
// prev sample in histogram, which needs an entry for every value T can hold. Example: samples 10
// and 7 add 9.
template <class T>
double squaredDifferences(const SLxPicBuf& prev, const SLxPicBuf& next, uint32_t* histogram)
{
    const size_t n = size_t(prev.uiWidth) * prev.uiComps;
    double sum = 0.0;
    for (uint32_t r = 0; r < prev.uiHeight; ++r) {
        const T* a = lineOf<T>(prev, r);
        const T* b = lineOf<T>(next, r);
        for (size_t i = 0; i < n; ++i) {
            ++histogram[a[i]];
            // Signed 64-bit arithmetic keeps the square exact for 16-bit samples: 65535 squared
            // fits.
            const int64_t d = int64_t(a[i]) - int64_t(b[i]);
            sum += double(d * d);
        }
    }
    return sum;
}

// Sums |p − q| / max(p, q) over differing samples, so each term lies in (0, 1]; equal samples,
// both 0 included, add nothing and are never divided. Example: 200 and 150 add 0.25.
template <class T> double relativeDifferences(const SLxPicBuf& a, const SLxPicBuf& b)
{
    const size_t n = size_t(a.uiWidth) * a.uiComps;
    double sum = 0.0;
    for (uint32_t r = 0; r < a.uiHeight; ++r) {
        const T* p = lineOf<T>(a, r);
        const T* q = lineOf<T>(b, r);
        for (size_t i = 0; i < n; ++i)
            if (p[i] != q[i])
                sum += double(p[i] > q[i] ? p[i] - q[i] : q[i] - p[i]) /
                       double(p[i] > q[i] ? p[i] : q[i]);
    }
    return sum;
}

} // namespace

int CLxPicBufAPI::CalcSeqSNR(SLxPicBuf* pictures, uint32_t count, double& result)
{
    if (pictures == nullptr || count < 2)
        return -4;
    // Only neighbours are compared, so every picture ends up matching the first in size, bits and
    // comps.
    for (uint32_t k = 1; k < count; ++k)
        if (!Check(&pictures[k - 1], &pictures[k], eLxCheckSizeBitsComps) ||
            pictures[k - 1].pData == nullptr || pictures[k].pData == nullptr)
            return -4;
    const uint32_t bits = pictures[0].uiBpc;
    if (bits > 16)
        return -2;
    // Every value a sample can hold, garbage bits above the depth too.
    const size_t levels = bits <= 8 ? 256 : 65536;
    const lxpic::WorkArray<uint32_t> histogram(levels, true);
    if (!histogram)
        return -3;
    double sum = 0.0;
    // count − 1 pairs are summed, so the last picture never enters the histogram.
    for (uint32_t k = 1; k < count; ++k)
        sum += bits <= 8
                   ? squaredDifferences<uint8_t>(pictures[k - 1], pictures[k], histogram.data())
                   : squaredDifferences<uint16_t>(pictures[k - 1], pictures[k], histogram.data());
    // low and high become the smallest and largest sample value counted.
    size_t low = 0, high = 0;
    bool any = false;
    for (size_t v = 0; v < levels; ++v)
        if (histogram.data()[v] != 0) {
            if (!any)
                low = v;
            high = v;
            any = true;
        }
    const SLxPicBuf& first = pictures[0];
    // Root mean square difference over width × height × count, divided by the value range seen; 0
    // when one value fills the histogram. Example: sum 400, 10 × 10 pictures, count 2, range 100
    // gives sqrt(2) / 100 ≈ 0.0141.
    result = any && low < high ? std::sqrt(sum / (double(first.uiWidth) * first.uiHeight * count)) /
                                     double(high - low)
                               : 0.0;
    return 0;
}

double CLxPicBufAPI::AvgDifferenceInDecibels(SLxPicBuf* a, SLxPicBuf* b)
{
    if (!Check(a, b, eLxCheckSizeBitsComps) || a->pData == nullptr || b->pData == nullptr)
        return -9.0;
    // Depths below 8 return 0 without reading any sample.
    if (a->uiBpc < 8)
        return 0.0;
    if (a->uiBpc > 16)
        return -9.0;
    const double sum = a->uiBpc == 8 ? relativeDifferences<uint8_t>(*a, *b)
                                     : relativeDifferences<uint16_t>(*a, *b);
    // Natural logarithm of the mean relative difference over all samples. Example: a mean of 0.1
    // gives about 23.03.
    return -10.0 * std::log(sum / (double(a->uiComps) * a->uiWidth * a->uiHeight));
}
