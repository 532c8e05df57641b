// Dispatchers of the histogram kernels.
#include "gnr_picture/picmemAPI/LxHistogramKernels.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemDispatch.h"

using namespace lxpic;

namespace
{

// 8 bits exactly and 9 to 16 bits (memberBytes); the quotient histograms 9
// to 16 and 17 to 32 bits.
const Members<decltype(&gethistogram_1x8), decltype(&gethistogram_Nx8)> kHistogram{
    {gethistogram_1x8, gethistogram_3x8, gethistogram_4x8, gethistogram_Nx8},
    {gethistogram_1x16, gethistogram_3x16, gethistogram_4x16, gethistogram_Nx16}};
// kHistogramDiv has three rows, and the first holds no kernels. GetHistogramDiv picks its row with
// sampleBytes rather than memberBytes.
const Members<decltype(&gethistogramdiv_1x16), decltype(&gethistogramdiv_Nx16)> kHistogramDiv{
    {},
    {gethistogramdiv_1x16, gethistogramdiv_3x16, nullptr, gethistogramdiv_Nx16},
    {gethistogramdiv_1x32, gethistogramdiv_3x32, nullptr, gethistogramdiv_Nx32}};
// One component goes to the plain histogram (kHistogram) instead.
const Members<decltype(&gethistogramint_3x8), decltype(&gethistogramint_Nx8)> kHistogramInt{
    {nullptr, gethistogramint_3x8, gethistogramint_4x8, gethistogramint_Nx8},
    {nullptr, gethistogramint_3x16, gethistogramint_4x16, gethistogramint_Nx16}};
// Unlike kHistogramInt, kHistogramBin has a kernel in every column, including one component.
const Members<decltype(&gethistogrambin_1x8), decltype(&gethistogrambin_Nx8)> kHistogramBin{
    {gethistogrambin_1x8, gethistogrambin_3x8, gethistogrambin_4x8, gethistogrambin_Nx8},
    {gethistogrambin_1x16, gethistogrambin_3x16, gethistogrambin_4x16, gethistogrambin_Nx16}};

// Every bin array the call will write is there.
bool binsPresent(void** hist, uint32_t comps)
{
    // A null array fails. Each of the first comps entries must be non-null, and comps 0 passes
    // trivially, although every caller rejects it first.
    if (!hist)
        return false;
    for (uint32_t c = 0; c < comps; ++c)
        if (!hist[c])
            return false;
    return true;
}

} // namespace

int CLxPicMemAPI::GetHistogram(void** hist, uint32_t binSize, const void* src, uint32_t srcWB,
                               uint32_t comps, uint32_t bits, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    const uint32_t bytes = memberBytes(bits);
    if (!hasMember(kHistogram, comps, bytes))
        return -2;
    // comps 0 is rejected as -4 only after the table lookup has passed.
    if (comps == 0 || !src || !binsPresent(hist, comps))
        return -4;
    return callMember(kHistogram, comps, bytes, [&](auto kernel, auto... n) {
        // The constants 1, 1 fill the xStep and yStep slots, so every pixel of the window is
        // counted.
        return kernel(hist, binSize, src, srcWB, n..., bits, 1, 1, width, count);
    });
}

int CLxPicMemAPI::GetHistogramDiv(void** hist, uint32_t binSize, uint32_t histBits, const void* src,
                                  uint32_t srcWB, uint32_t comps, uint32_t bits, uint32_t width,
                                  uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    // Depths of 8 bits or fewer, and deeper than 32 bits, return -2.
    if (bits <= 8 || bits > 32)
        return -2;
    // histBits may not exceed the sample depth.
    if (histBits > bits || comps == 0 || !src || !binsPresent(hist, comps))
        return -4;
    return callMember(kHistogramDiv, comps, sampleBytes(bits), [&](auto kernel, auto... n) {
        return kernel(hist, binSize, histBits, src, srcWB, n..., bits, width, count);
    });
}

int CLxPicMemAPI::GetHistogramEx(void** hist, void* intensity, uint32_t binSize, const void* src,
                                 uint32_t srcWB, uint32_t comps, uint32_t bits, uint32_t xStep,
                                 uint32_t yStep, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    const uint32_t bytes = memberBytes(bits);
    if (!hasMember(kHistogram, comps, bytes))
        return -2;
    if (comps == 0 || !src || !intensity || xStep == 0 || yStep == 0)
        return -4;
    // With one component, hist is not used and may be null.
    if (comps == 1) {
        // One component: its bins are the intensity bins.
        void* only[1] = {intensity};
        return callMember(kHistogram, comps, bytes, [&](auto kernel, auto... n) {
            return kernel(only, binSize, src, srcWB, n..., bits, xStep, yStep, width, count);
        });
    }
    // With more than one component, both hist and intensity are required.
    if (!binsPresent(hist, comps))
        return -4;
    return callMember(kHistogramInt, comps, bytes, [&](auto kernel, auto... n) {
        return kernel(hist, intensity, binSize, src, srcWB, n..., bits, xStep, yStep, width, count);
    });
}

int CLxPicMemAPI::GetHistogramUnderBinary(void** hist, void* intensity, uint32_t binSize,
                                          const void* src, uint32_t srcWB, uint32_t comps,
                                          uint32_t bits, const void* mask, uint32_t maskWB,
                                          uint32_t xStep, uint32_t yStep, uint32_t width,
                                          uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    const uint32_t bytes = memberBytes(bits);
    if (!hasMember(kHistogramBin, comps, bytes))
        return -2;
    if (comps == 0 || !src || !mask || !intensity || xStep == 0 || yStep == 0)
        return -4;
    // One component: its bins are the intensity bins.
    void* only[1] = {intensity};
    // With one component, the kernel receives the intensity array both as hist[0] and as
    // intensity.
    if (comps == 1)
        hist = only;
    else if (!binsPresent(hist, comps))
        return -4;
    return callMember(kHistogramBin, comps, bytes, [&](auto kernel, auto... n) {
        return kernel(hist, intensity, binSize, src, srcWB, n..., bits, mask, maskWB, xStep, yStep,
                      width, count);
    });
}

int CLxPicMemAPI::GetHistogram2DEx(void* bins, uint32_t binSize, const void* src, uint32_t srcWB,
                                   uint32_t comps, uint32_t bits, uint32_t comp1, uint32_t comp2,
                                   uint32_t xStep, uint32_t yStep, uint32_t width, uint32_t count)
{
    // Unlike the other entries, an empty window here returns -4 rather than 0.
    if (width == 0 || count == 0 || comp1 >= comps || comp2 >= comps)
        return -4;
    if (bits > 16)
        return -2;
    if (!bins || !src || xStep == 0 || yStep == 0)
        return -4;
    // Depths up to 8 bits use the 8-bit kernel, and 9 to 16 bits use the 16-bit one.
    return bits <= 8 ? gethistogram2d_8(bins, binSize, src, srcWB, comps, bits, comp1, comp2, xStep,
                                        yStep, width, count)
                     : gethistogram2d_16(bins, binSize, src, srcWB, comps, bits, comp1, comp2,
                                         xStep, yStep, width, count);
}
