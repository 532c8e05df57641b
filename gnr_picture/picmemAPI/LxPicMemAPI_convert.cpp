// Dispatchers of the bit-depth and component-count conversions.
#include "gnr_picture/picmemAPI/LxConvertKernels.h"
#include "gnr_picture/picmemAPI/LxConvertKernelsT.h"
#include "gnr_picture/picmemAPI/LxCopyKernels.h"
#include "gnr_picture/picmemAPI/LxLutConvertKernels.h"
#include "gnr_picture/picmemAPI/LxLutKernelsT.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemDispatch.h"

using namespace lxpic;

namespace
{

using u8 = uint8_t;
using u16 = uint16_t;

// The table as a flat or a row table, clamped to its source bits.
template <class S, class D>
int throughLut(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, uint32_t comps,
               const SLxLut& lut, uint32_t width, uint32_t count)
{
    // tableOfBits receives the table's own uiSrcBits. ConvertBitDepthViaLuts has already required
    // this to equal srcBits, so the table's size follows the caller's source depth.
    const LutTable t =
        tableOfBits<S>(lut.pTable, lut.uiSrcBits, static_cast<const uint8_t*>(lut.pOverExpColor));
    // Component counts of 1, 3 or 4 become the compile-time constant CN for the kernel, and comps
    // is still passed at run time as well.
    return withComponentCount<1, 3, 4>(comps, [&](auto cn) {
        constexpr int CN = decltype(cn)::value;
        // A uiDstComps of 1 sends every component through one flat mapping. Otherwise the caller
        // has checked that it equals comps, and the true instantiation reads a row of comps
        // outputs.
        if (lut.uiDstComps == 1)
            return convertViaLut<S, D, CN, false>(dst, dstWB, src, srcWB, comps, t, width, count);
        return convertViaLut<S, D, CN, true>(dst, dstWB, src, srcWB, comps, t, width, count);
    });
}

// changebitdepth by destination sample bytes.
const Members<decltype(&changebitdepth_1xN_to_1x08), decltype(&changebitdepth_NxM_to_Nx08)>
    kChangeDepth{{changebitdepth_1xN_to_1x08, changebitdepth_3xN_to_3x08, nullptr,
                  changebitdepth_NxM_to_Nx08},
                 {changebitdepth_1xN_to_1x16, changebitdepth_3xN_to_3x16, nullptr,
                  changebitdepth_NxM_to_Nx16},
                 {changebitdepth_1xN_to_1x32, changebitdepth_3xN_to_3x32, nullptr,
                  changebitdepth_NxM_to_Nx32}};
// The linear functions by destination sample bytes.
const Members<decltype(&convertbitdepthvialinfunc_1x32_to_1x8),
              decltype(&convertbitdepthvialinfunc_Mx32_to_Mx8)>
    kLinFunc{{convertbitdepthvialinfunc_1x32_to_1x8, convertbitdepthvialinfunc_3x32_to_3x8, nullptr,
              convertbitdepthvialinfunc_Mx32_to_Mx8},
             {convertbitdepthvialinfunc_1x32_to_1x16, convertbitdepthvialinfunc_3x32_to_3x16,
              nullptr, convertbitdepthvialinfunc_Mx32_to_Mx16}};
// By the source's components; one component is a copy.
const Members<decltype(&convert_3x8_to_1x8), decltype(&convert_Nx8_to_1x8)> kCollapse{
    {nullptr, convert_3x8_to_1x8, convert_4x8_to_1x8, convert_Nx8_to_1x8},
    {nullptr, convert_3x16_to_1x16, convert_4x16_to_1x16, convert_Nx16_to_1x16}};
// By the destination's components; one component is a copy.
const Members<decltype(&convert_1x8_to_3x8), decltype(&convert_1x8_to_Nx8)> kExpand{
    {nullptr, convert_1x8_to_3x8, nullptr, convert_1x8_to_Nx8},
    {nullptr, convert_1x16_to_3x16, nullptr, convert_1x16_to_Nx16}};

} // namespace

// Equal depths are a plain copy. Otherwise the sample-byte pair of the two depths picks one of
// three shift kernels. For example, srcBits 8 and dstBits 12 give memberBytes 1 and 2, which is
// depthPair(1, 2), so convert_Nx8_to_Nx16 runs with dstBits setting the target range.
int CLxPicMemAPI::ConvertBitDepthViaShifts(void* dst, uint32_t dstBits, uint32_t dstWB,
                                           const void* src, uint32_t srcBits, uint32_t srcWB,
                                           uint32_t comps, uint32_t width, uint32_t count)
{
    // An empty window returns 0 before any argument check, so null buffers are accepted there.
    if (emptyWindow(width, count))
        return 0;
    // Equal depths go to Copy, which repeats its own checks with srcBits as the sample width.
    if (dstBits == srcBits)
        return Copy(dst, dstWB, src, srcWB, comps, srcBits, width, count);
    // Three members, each taking the bits of the side it shifts (the shifts
    // serve 8 bits exactly, as their kernels assume, and 9 to 16 bits).
    const uint32_t pair = depthPair(memberBytes(srcBits), memberBytes(dstBits));
    // Every other pairing returns -2, including one where memberBytes gives 0. This check comes
    // before the pointer check, so an unsupported depth reports -2 even with null buffers.
    if (pair != depthPair(1, 2) && pair != depthPair(2, 1) && pair != depthPair(2, 2))
        return -2;
    if (lacksPointer(lineCount(width, count), {dst, src}))
        return -4;
    switch (pair) {
    case depthPair(1, 2):
        // Widening from 8-bit storage needs only dstBits, because the source holds exactly 8 bits.
        return convert_Nx8_to_Nx16(dst, dstBits, dstWB, src, srcWB, comps, width, count);
    case depthPair(2, 1):
        // Narrowing to 8 bits needs only srcBits to know how far to shift.
        return convert_Nx16_to_Nx8(dst, dstWB, src, srcBits, srcWB, comps, width, count);
    default:
        // Both counts are passed here, for example 12-bit samples rescaled to 16 bits in the same
        // 2-byte storage.
        return convert_Nx16_to_Nx16(dst, dstBits, dstWB, src, srcBits, srcWB, comps, width, count);
    }
}

// Any source depth from 1 to 32 bits is accepted. The kernel is chosen in kChangeDepth by comps
// and by the byte size of the destination samples.
int CLxPicMemAPI::ChangeBitDepth(void* dst, uint32_t dstBits, uint32_t dstWB, const void* src,
                                 uint32_t srcBits, uint32_t srcWB, uint32_t comps, uint32_t width,
                                 uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    if (srcBits == 0 || srcBits > 32)
        return -2;
    const uint32_t dstBytes = sampleBytes(dstBits);
    // sampleBytes(dstBits) picks the row of kChangeDepth. A combination with no kernel there, such
    // as a null column, returns -2.
    if (!hasMember(kChangeDepth, comps, dstBytes))
        return -2;
    if (lacksPointer(lineCount(width, count), {dst, src}))
        return -4;
    return callMember(kChangeDepth, comps, dstBytes, [&](auto kernel, auto... n) {
        // The kernel receives srcBits, but only the byte size of the destination depth; dstBits
        // itself is not passed.
        return kernel(dst, dstWB, src, srcWB, srcBits, n..., width, count);
    });
}

int CLxPicMemAPI::ConvertBitDepthViaLuts(void* dst, uint32_t dstBits, uint32_t dstWB,
                                         const void* src, uint32_t srcBits, uint32_t srcWB,
                                         const SLxLut* lut, uint32_t comps, uint32_t width,
                                         uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    // Equal depths hand the same lut to ApplyLuts, so in that case its rules apply instead of the
    // table checks below.
    if (dstBits == srcBits)
        return ApplyLuts(dst, dstWB, src, srcWB, lut, comps, srcBits, width, count);
    // 8 to 9-16, 9-16 to 8 and 9-16 to 9-16 bits (equal 8-bit depths took
    // the table above).
    const uint32_t srcBytes = memberBytes(srcBits), dstBytes = memberBytes(dstBits);
    // A depth that memberBytes does not accept returns -2. Every fault in the lut or the buffers
    // returns -4 instead.
    if (srcBytes == 0 || dstBytes == 0)
        return -2;
    // One table from srcBits to dstBits: flat (every component through the
    // same mapping) or with a row of comps outputs.
    if (!lut || !lut->pTable || lut->uiLutCount != 1 || lut->uiSrcBits != srcBits ||
        lut->uiDstBits != dstBits || comps == 0 ||
        (lut->uiDstComps != 1 && lut->uiDstComps != comps) ||
        lacksPointer(lineCount(width, count), {dst, src}))
        return -4;
    // Byte counts 1 and 2 become u8 and u16 sample types. For example, 8 to 10 bits runs
    // throughLut<u8, u16>, and 10 to 12 bits runs throughLut<u16, u16>.
    return withSampleTypes<u8, u16>(srcBytes, dstBytes, [&](auto s, auto d) {
        return throughLut<decltype(s), decltype(d)>(dst, dstWB, src, srcWB, comps, *lut, width,
                                                    count);
    });
}

// Samples stored at 17 to 31 bits are mapped through the linear coefficients to 8-bit or 16-bit
// destinations, the two rows of kLinFunc.
int CLxPicMemAPI::ConvertBitDepthViaLinFunc(void* dst, uint32_t dstBits, uint32_t dstWB,
                                            const void* src, uint32_t srcBits, uint32_t srcWB,
                                            const uint64_t* coeffs, uint32_t comps, uint32_t width,
                                            uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    // Both 32-bit sources and sources of 16 bits or fewer return -2 here.
    if (srcBits < 17 || srcBits > 31)
        return -2;
    const uint32_t dstBytes = sampleBytes(dstBits);
    if (!hasMember(kLinFunc, comps, dstBytes))
        return -2;
    if (lacksPointer(lineCount(width, count), {dst, src}))
        return -4;
    return callMember(kLinFunc, comps, dstBytes, [&](auto kernel, auto... n) {
        // coeffs is passed to the kernel unchanged; this dispatcher does not check it.
        return kernel(dst, dstWB, src, srcWB, coeffs, n..., width, count);
    });
}

// srcComps chooses the column of kCollapse, and the sample byte size chooses the row.
int CLxPicMemAPI::CollapseComponents(void* dst, uint32_t dstWB, const void* src, uint32_t srcComps,
                                     uint32_t srcWB, const double* weights, uint32_t bits,
                                     uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    const uint32_t bytes = memberBytes(bits);
    if (!hasMember(kCollapse, srcComps, bytes))
        return -2;
    if (lacksPointer(lineCount(width, count), {dst, src}))
        return -4;
    // A single source component goes through copy with one component rather than through a table
    // member.
    if (srcComps == 1)
        return copy(dst, dstWB, src, srcWB, 1, bits, width, count);
    return callMember(kCollapse, srcComps, bytes, [&](auto kernel, auto... n) {
        // In this call, weights sits after srcWB, while the component arguments from callMember
        // come before it.
        return kernel(dst, dstWB, src, n..., srcWB, weights, width, count);
    });
}

// dstComps chooses the column of kExpand. The 4-component column holds no kernel.
int CLxPicMemAPI::ExpandComponent(void* dst, uint32_t dstComps, uint32_t dstWB, const void* src,
                                  uint32_t srcWB, uint32_t bits, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    const uint32_t bytes = memberBytes(bits);
    if (!hasMember(kExpand, dstComps, bytes))
        return -2;
    if (lacksPointer(lineCount(width, count), {dst, src}))
        return -4;
    // A single destination component is a straight copy of the source line.
    if (dstComps == 1)
        return copy(dst, dstWB, src, srcWB, 1, bits, width, count);
    return callMember(kExpand, dstComps, bytes, [&](auto kernel, auto... n) {
        return kernel(dst, n..., dstWB, src, srcWB, width, count);
    });
}

int CLxPicMemAPI::CollapseRGBAtoRGB(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                    uint32_t bits, uint32_t width, uint32_t count)
{
    // CollapseRGBAtoRGB has no depth table. The sample type comes straight from sampleBytes(bits).
    if (emptyWindow(width, count))
        return 0;
    // The pointer check runs inside the lambda, so a sample size that withSampleTypes does not
    // accept is settled before any pointer is checked.
    return withSampleTypes<u8, u16>(sampleBytes(bits), [&](auto sample) {
        if (lacksPointer(lineCount(width, count), {dst, src}))
            return -4;
        // 4 samples per pixel are repacked to 3. The 0 fills the value slot that ExpandRGBtoRGBA
        // uses for alpha.
        return repackPixels<decltype(sample), 4, 3>(dst, dstWB, src, srcWB, 0, width, count);
    });
}

int CLxPicMemAPI::ExpandRGBtoRGBA(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                  uint32_t alpha, uint32_t bits, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    return withSampleTypes<u8, u16>(sampleBytes(bits), [&](auto sample) {
        using T = decltype(sample);
        if (lacksPointer(lineCount(width, count), {dst, src}))
            return -4;
        // T(alpha) truncates to the sample type. For example, alpha 300 with 8-bit samples stores
        // 44.
        return repackPixels<T, 3, 4>(dst, dstWB, src, srcWB, T(alpha), width, count);
    });
}
