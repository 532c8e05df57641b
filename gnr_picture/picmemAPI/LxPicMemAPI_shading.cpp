// Dispatcher of the multiplicative shading correction: the shading window's
// per-component means, the per-call division tables of byte samples, and the
// kernel for the format.
#include "gnr_picture/LxWorkArray.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemDispatch.h"
#include "gnr_picture/picmemAPI/LxShadingKernels.h"
#include "gnr_picture/picmemAPI/LxShadingKernelsT.h"

using namespace lxpic;

namespace
{

// The means of the shading window's components over the pixels that the
// kernels work on (whole lines; a remainder of the count is no part of the
// window) into means. 0, -3 when memory fails, or the summing's own failure.
int shadingMeans(WorkArray<uint32_t>& means, const void* shading, uint32_t shadingWB,
                 uint32_t comps, uint32_t bits, uint32_t width, uint32_t count)
{
    WorkArray<uint64_t> sums(comps, true);
    if (!sums || !means.Reset(comps))
        return -3;
    const int status =
        CLxPicMemAPI::SumValues(sums.data(), shading, comps, bits, shadingWB, width, count);
    if (status != 0)
        return status;
    const uint64_t pixels = uint64_t(width) * lineCount(width, count);
    for (uint32_t c = 0; c < comps; ++c)
        means[c] = uint32_t(sums[c] / pixels);
    return 0;
}

int correctBytes(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, const void* shading,
                 uint32_t shadingWB, const uint32_t* means, uint32_t comps, uint32_t bits,
                 uint32_t width, uint32_t count)
{
    WorkArray<uint8_t> memory(size_t(comps) * 65536);
    WorkArray<const uint8_t*> tables(comps);
    if (!memory || !tables)
        return -3;
    for (uint32_t c = 0; c < comps; ++c) {
        uint8_t* table = memory.data() + size_t(c) * 65536;
        buildDivisionTable(table, means[c], maxOfBits(bits));
        tables[c] = table;
    }
    switch (memberComps(comps, {1, 3})) {
    case 1:
        return multshading_1x8(dst, dstWB, src, srcWB, shading, shadingWB, tables[0], width, count);
    case 3:
        return multshading_3x8(dst, dstWB, src, srcWB, shading, shadingWB, tables.data(), width,
                               count);
    default:
        return multshading_Nx8(dst, dstWB, src, srcWB, shading, shadingWB, tables.data(), comps,
                               width, count);
    }
}

int correctWords(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, const void* shading,
                 uint32_t shadingWB, const uint32_t* means, uint32_t comps, uint32_t bits,
                 uint32_t width, uint32_t count)
{
    switch (memberComps(comps, {1, 3})) {
    case 1:
        return multshading_1x16(dst, dstWB, src, srcWB, shading, shadingWB, means[0], bits, width,
                                count);
    case 3:
        return multshading_3x16(dst, dstWB, src, srcWB, shading, shadingWB, means, bits, width,
                                count);
    default:
        return multshading_Nx16(dst, dstWB, src, srcWB, shading, shadingWB, means, comps, bits,
                                width, count);
    }
}

} // namespace

int CLxPicMemAPI::ApplyMultShading(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                   const void* shading, uint32_t shadingWB, uint32_t comps,
                                   uint32_t bits, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    const uint32_t bytes = bits <= 16 ? sampleBytes(bits) : 0;
    if (bytes == 0)
        return -2;
    if (comps == 0 || !dst || !src || !shading)
        return -4;
    if (lineCount(width, count) == 0)
        return 0; // not one whole line: nothing to correct, no mean to form
    WorkArray<uint32_t> means;
    const int status = shadingMeans(means, shading, shadingWB, comps, bits, width, count);
    if (status != 0)
        return status;
    return bytes == 1 ? correctBytes(dst, dstWB, src, srcWB, shading, shadingWB, means.data(),
                                     comps, bits, width, count)
                      : correctWords(dst, dstWB, src, srcWB, shading, shadingWB, means.data(),
                                     comps, bits, width, count);
}
