// Dispatchers of the LUT kernels: applying a table and summing samples.
#include "gnr_picture/picmemAPI/LxLutKernels.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemDispatch.h"

using namespace lxpic;

namespace
{

// One flat table for every component, and a row of tables per component
// (1 component takes the N member).
const Members<decltype(&applyluts_Nx8_lut1)> kApplyFlat{
    {applyluts_1x8, applyluts_3x8_lut1, applyluts_4x8_lut1, applyluts_Nx8_lut1},
    {applyluts_1x16, applyluts_3x16_lut1, applyluts_4x16_lut1, applyluts_Nx16_lut1}};
const Members<decltype(&applyluts_Nx8)> kApplyRows{
    {nullptr, applyluts_3x8, applyluts_4x8, applyluts_Nx8},
    {nullptr, applyluts_3x16, applyluts_4x16, applyluts_Nx16}};
const Members<decltype(&sum_values_1x8), decltype(&sum_values_Nx8)> kSum{
    {sum_values_1x8, sum_values_3x8, nullptr, sum_values_Nx8},
    {sum_values_1x16, sum_values_3x16, nullptr, sum_values_Nx16}};

} // namespace

int CLxPicMemAPI::ApplyLuts(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                            const SLxLut* lut, uint32_t comps, uint32_t bits, uint32_t width,
                            uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    if (!lut || lut->uiLutCount != 1)
        return -2;
    const uint32_t bytes = bytesUpTo16(bits);
    if (bytes == 0)
        return -2;
    // The kernels index the table with samples cut to bits and write its
    // entries as samples of the picture: a table of fewer source bits, or of
    // other output samples, would be read past its end.
    if (!lut->pTable || lut->uiSrcBits < bits || sampleBytes(lut->uiDstBits) != bytes || comps == 0)
        return -4;
    if (lut->uiDstComps != 1 && lut->uiDstComps != comps)
        return -2;
    if (lacksPointer(lineCount(width, count), {dst, src}))
        return -4;
    const void* flat = lut->pTable;
    const auto* rows = static_cast<const void* const*>(lut->pTable);

    if (lut->uiDstComps == 1)
        return callMember(kApplyFlat, comps, bytes, [&](auto kernel) {
            return kernel(dst, dstWB, src, srcWB, flat, comps, bits, width, count);
        });
    if (comps == 3 && bytes == 1 && lut->pOverExpColor)
        return applyluts_3x8_overexp(dst, dstWB, src, srcWB, rows,
                                     static_cast<const uint8_t*>(lut->pOverExpColor), 3, bits,
                                     width, count);
    return callMember(kApplyRows, comps, bytes, [&](auto kernel) {
        return kernel(dst, dstWB, src, srcWB, rows, comps, bits, width, count);
    });
}

int CLxPicMemAPI::SumValues(uint64_t* sums, const void* src, uint32_t comps, uint32_t bits,
                            uint32_t srcWB, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    const uint32_t bytes = bytesUpTo16(bits);
    if (!hasMember(kSum, comps, bytes))
        return -2;
    if (!sums || comps == 0 || lacksPointer(lineCount(width, count), {src}))
        return -4;
    return callMember(kSum, comps, bytes, [&](auto kernel, auto... n) {
        return kernel(sums, src, n..., srcWB, width, count);
    });
}
