// Dispatchers of the component kernels.
#include "gnr_picture/picmemAPI/LxComponentKernels.h"
#include "gnr_picture/picmemAPI/LxComponentKernelsT.h"
#include "gnr_picture/picmemAPI/LxLutKernelsT.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemDispatch.h"

using namespace lxpic;

namespace
{

using u8 = uint8_t;
using u16 = uint16_t;

// A component index past its pixel would write into the next pixels and,
// on the last line, past the picture.
bool componentsFit(uint32_t dstComp, uint32_t dstComps, uint32_t srcComp, uint32_t srcComps)
{
    // A dstComps or srcComps of zero can never pass, because no index is below zero.
    return dstComp < dstComps && srcComp < srcComps;
}

// One of the tables of lut, clamped to its source bits; 8-bit sources are
// over-exposed at 255, deeper ones at 2^srcBits - 1.
template <class S> LutTable componentTable(const void* table, const SLxLut& lut, bool marked)
{
    // The over-exposure colour is passed only when marked is set; otherwise tableOfBits gets null.
    LutTable t = tableOfBits<S>(table, lut.uiSrcBits,
                                marked ? static_cast<const uint8_t*>(lut.pOverExpColor) : nullptr);
    // The choice follows the sample size, not uiSrcBits, so any source read as one byte gets level
    // 255 whatever tableOfBits set.
    if (sizeof(S) == 1)
        t.level = 255;
    return t;
}

// Component srcComp through a flat table (Rows false) or a row table into
// dstComps 8-bit components; three components mark over-exposure.
template <class S, bool Rows>
int componentThroughLut(void* dst, uint32_t dstComps, uint32_t dstWB, const void* src,
                        uint32_t srcComps, uint32_t srcWB, uint32_t srcComp, const void* table,
                        const SLxLut& lut, uint32_t width, uint32_t count)
{
    // dstComps becomes the compile-time CN, so the kernel instantiation and the choice of
    // over-exposure marking are both fixed per count.
    return withComponentCount<1, 3>(dstComps, [&](auto cn) {
        constexpr int CN = decltype(cn)::value;
        // The output type is always u8; ExtractComponentViaLuts rejects dstBits above 8 before
        // reaching here.
        return lookupComponent<S, u8, CN, Rows>(dst, dstComps, dstWB, src, srcComps, srcWB, srcComp,
                                                componentTable<S>(table, lut, CN == 3), width,
                                                count);
    });
}

// Any component counts, by sample bytes.
const Members<decltype(&copycomponent_Nx8_to_Nx8)> kCopyComponent{
    {nullptr, nullptr, nullptr, copycomponent_Nx8_to_Nx8},
    {nullptr, nullptr, nullptr, copycomponent_Nx16_to_Nx16}};

} // namespace

// The checks run in a fixed order: empty window returns 0, then component indices, then format,
// then pointers. Each failure returns at its own step.
int CLxPicMemAPI::CopyComponent(void* dst, uint32_t dstComps, uint32_t dstWB, uint32_t dstComp,
                                const void* src, uint32_t srcComps, uint32_t srcWB,
                                uint32_t srcComp, uint32_t bits, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    if (!componentsFit(dstComp, dstComps, srcComp, srcComps))
        return -4;
    const uint32_t bytes = sampleBytes(bits);
    // kCopyComponent lists only the last entry of each row; hasMember decides from dstComps and
    // bytes whether a kernel applies.
    if (!hasMember(kCopyComponent, dstComps, bytes))
        return -2;
    if (lacksPointer(lineCount(width, count), {dst, src}))
        return -4;
    return callMember(kCopyComponent, dstComps, bytes, [&](auto kernel) {
        return kernel(dst, dstComps, dstWB, dstComp, src, srcComps, srcWB, srcComp, width, count);
    });
}

int CLxPicMemAPI::ExtractComponent(void* dst, uint32_t dstWB, const void* src, uint32_t srcComps,
                                   uint32_t srcWB, uint32_t srcComp, uint32_t bits, uint32_t width,
                                   uint32_t count)
{
    // Depths for which memberBytes gives 0 are rejected with -2 before CopyComponent runs its own
    // sampleBytes check. An empty window still returns 0 whatever the depth.
    if (!emptyWindow(width, count) && memberBytes(bits) == 0)
        return -2;
    return CopyComponent(dst, 1, dstWB, 0, src, srcComps, srcWB, srcComp, bits, width, count);
}

int CLxPicMemAPI::StoreComponent(void* dst, uint32_t dstComps, uint32_t dstWB, uint32_t dstComp,
                                 const void* src, uint32_t srcWB, uint32_t bits, uint32_t width,
                                 uint32_t count)
{
    // The source is a one-component picture, so srcComp 0 of 1 always fits and only dstComp is
    // checked.
    return CopyComponent(dst, dstComps, dstWB, dstComp, src, 1, srcWB, 0, bits, width, count);
}

int CLxPicMemAPI::CopyComponentMask(void* dst, uint32_t dstComps, uint32_t dstWB, uint32_t dstComp,
                                    const void* src, uint32_t srcComps, uint32_t srcWB,
                                    uint32_t srcComp, uint32_t bits, const void* mask,
                                    uint32_t maskWB, uint32_t maskBits, uint32_t width,
                                    uint32_t count, uint32_t value, bool in)
{
    if (emptyWindow(width, count))
        return 0;
    if (!componentsFit(dstComp, dstComps, srcComp, srcComps))
        return -4;
    // Depths 0 to 8 read one byte and 9 to 16 read two; for example, maskBits 12 reads u16 mask
    // samples. Deeper masks give 0, which is left to withSampleTypes to handle.
    const uint32_t maskBytes = maskBits <= 8 ? 1 : maskBits <= 16 ? 2 : 0;
    return withSampleTypes<u8, u16>(maskBytes, sampleBytes(bits), [&](auto m, auto sample) {
        using M = decltype(m);
        using T = decltype(sample);
        if (lacksPointer(lineCount(width, count), {dst, src, mask}))
            return -4;
        // Both instantiations share one signature, so the conditional yields one function pointer
        // chosen at run time by in.
        const auto kernel = in ? copyComponentMasked<T, M, true> : copyComponentMasked<T, M, false>;
        return kernel(dst, dstComps, dstWB, dstComp, src, srcComps, srcWB, srcComp, mask, maskWB,
                      width, count, value);
    });
}

int CLxPicMemAPI::ConvertComponentViaShifts(void* dst, uint32_t dstComps, uint32_t dstBits,
                                            uint32_t dstWB, uint32_t dstComp, const void* src,
                                            uint32_t srcComps, uint32_t srcBits, uint32_t srcWB,
                                            uint32_t srcComp, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    // Equal depths fall back to the plain copy, which runs its own checks.
    if (dstBits == srcBits)
        return CopyComponent(dst, dstComps, dstWB, dstComp, src, srcComps, srcWB, srcComp, srcBits,
                             width, count);
    if (!componentsFit(dstComp, dstComps, srcComp, srcComps))
        return -4;
    return withSampleTypes<u8, u16>(
        bytesUpTo16(srcBits), bytesUpTo16(dstBits), [&](auto s, auto d) {
            if (lacksPointer(lineCount(width, count), {dst, src}))
                return -4;
            // The bit depths are passed as well as the types, because the shift depends on bits,
            // not bytes; 12 to 8 bits, for example, both read u16 and write u8.
            return convertComponent<decltype(s), decltype(d)>(dst, dstComps, dstWB, dstComp,
                                                              dstBits, src, srcComps, srcWB,
                                                              srcComp, srcBits, width, count);
        });
}

int CLxPicMemAPI::SetComponentValue(void* dst, uint32_t comps, uint32_t bits, uint32_t dstWB,
                                    uint32_t dstComp, uint32_t value, uint32_t width,
                                    uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    if (dstComp >= comps)
        return -4;
    return withSampleTypes<u8, u16>(sampleBytes(bits), [&](auto sample) {
        using T = decltype(sample);
        if (lacksPointer(lineCount(width, count), {dst}))
            return -4;
        // The value is narrowed to the sample type, so 0x1234 stored into 8-bit samples becomes
        // 0x34.
        return setComponent<T>(dst, comps, dstWB, dstComp, T(value), width, count);
    });
}

int CLxPicMemAPI::CompareComponent(const void* a, uint32_t aComps, uint32_t aWB, uint32_t aComp,
                                   const void* b, uint32_t bComps, uint32_t bWB, uint32_t bComp,
                                   uint32_t bits, uint32_t width, uint32_t count, int* status)
{
    if (emptyWindow(width, count))
        return 0;
    int result = 0;
    // failure stays -4 when the component indices do not fit, and otherwise takes the lambda's or
    // withSampleTypes's result. It reaches the caller only through status, while the return value
    // stays 0 on any failure; a caller must read status to tell a failure from a result of 0.
    int failure = -4;
    if (componentsFit(aComp, aComps, bComp, bComps))
        failure = withSampleTypes<u8, u16>(sampleBytes(bits), [&](auto sample) {
            if (lacksPointer(lineCount(width, count), {a, b}))
                return -4;
            result = compareComponent<decltype(sample)>(a, aComps, aWB, aComp, b, bComps, bWB,
                                                        bComp, width, count);
            return 0;
        });
    if (status)
        *status = failure;
    return result;
}

int CLxPicMemAPI::ExtractComponentViaLuts(void* dst, uint32_t dstComps, uint32_t dstBits,
                                          uint32_t dstWB, const void* src, uint32_t srcComps,
                                          uint32_t srcBits, uint32_t srcWB, uint32_t srcComp,
                                          const SLxLut* lut, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    // The table must match both depths exactly; no conversion is tried.
    if (!lut || !lut->pTable || lut->uiSrcBits != srcBits || lut->uiDstBits != dstBits)
        return -4;
    if (dstBits > 8)
        return -2;
    const uint32_t srcBytes = bytesUpTo16(srcBits);
    if (srcBytes == 0)
        return -2;
    // Index 0 is passed for the destination, so this only requires dstComps above zero and srcComp
    // inside the source pixel.
    if (!componentsFit(0, dstComps, srcComp, srcComps))
        return -4;

    // Which table and which layout: one flat table for every destination
    // component, one row table, or the row table of component srcComp.
    const void* table = lut->pTable;
    bool rows = true;
    // A single table with one output component is read flat for every destination component. A
    // single table with dstComps outputs is used as one row table.
    if (lut->uiLutCount == 1 && lut->uiDstComps == 1) {
        rows = false;
    } else if (lut->uiLutCount != 1 || lut->uiDstComps != dstComps) {
        // Otherwise pTable must hold one row table per source component, and the one for srcComp
        // is taken; for example, uiLutCount 3 with srcComp 2 uses the third.
        if (lut->uiLutCount != srcComps || lut->uiDstComps != dstComps)
            return -4;
        table = static_cast<void* const*>(lut->pTable)[srcComp];
    }
    if (lacksPointer(lineCount(width, count), {dst, src}))
        return -4;

    return withSampleTypes<u8, u16>(srcBytes, [&](auto sample) {
        using S = decltype(sample);
        // rows selects the instantiation at run time; both share one signature.
        const auto through = rows ? componentThroughLut<S, true> : componentThroughLut<S, false>;
        return through(dst, dstComps, dstWB, src, srcComps, srcWB, srcComp, table, *lut, width,
                       count);
    });
}
