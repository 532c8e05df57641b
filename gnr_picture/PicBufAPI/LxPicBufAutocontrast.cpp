// The autocontrast tables built from a picture's histogram ends, mapping
// pictures through tables, and the autocontrast that does both.
#include <algorithm>
#include <new>
#include <vector>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/PicBufAPI/LxPicBufPrepare.h"
#include "gnr_picture/lut/LxScopedLut.h"

using namespace lxpicbuf;
using lxlut::ScopedLut;

namespace
{

bool selected(uint32_t mask, uint32_t c)
{
    // A 32-bit mask can choose only components 0 to 31; a c of 32 or more counts as unselected and
    // avoids an oversized shift.
    return c < 32 && (mask >> c & 1u) != 0;
}

// Every component shown.
uint64_t fullMask(uint32_t comps)
{
    // Shifting by 64 is undefined, so 64 or more components give all ones; 3 components give
    // binary 111.
    return comps >= 64 ? ~uint64_t(0) : (uint64_t(1) << comps) - 1;
}

// The mapping of one component: from (low, 0) to (high, top), or the
// identity (low 0, high max, top max) or nothing (top 0).
struct Ramp {
    // low and high are input values; the ramp maps low to output 0 and high to output top.
    int32_t low, high, top;
};

// Fills lut with the ramps: one ramp a component of a table of the
// picture's depth (display: 8 bits), or coloured ramps through a base
// table. perComp false: ramps[0] for every component.
int buildRamps(SLxLut* lut, const SLxPicBuf& pic, const std::vector<Ramp>& ramps, bool perComp,
               bool toDisplay, const uint32_t* colors)
{
    const uint32_t comps = pic.uiComps, bits = pic.uiBpc;
    const int32_t max = int32_t(lxpic::maxOfBits(bits));
    // A coloured table is needed only for display output, and then only when colours are given or
    // several components carry ramps of their own; otherwise one plain linear table is enough.
    const bool coloured = toDisplay && (colors || (perComp && comps > 1));
    if (!coloured) {
        const uint8_t outBits = uint8_t(toDisplay ? 8 : bits);
        // One table serves every component when the ramp is shared or there is only one component.
        const bool single = !perComp || comps == 1;
        int status = single ? SLxLut::AllocSingle(lut, uint8_t(bits), outBits)
                            : SLxLut::Alloc(lut, uint8_t(bits), 1, outBits, uint8_t(comps));
        for (uint32_t c = 0; status == 0 && c < (single ? 1 : comps); ++c)
            status = SLxLut::CreateLinearTable(lut, uint8_t(c), ramps[c].low, 0, ramps[c].high,
                                               ramps[c].top);
        return status;
    }
    // A coloured display table: the ramps from the picture's depth to itself
    // in the base, one base component per colour.
    ScopedLut base;
    int status = SLxLut::Alloc(base.get(), uint8_t(bits), 1, uint8_t(bits), uint8_t(comps));
    for (uint32_t c = 0; status == 0 && c < (perComp ? comps : 1); ++c) {
        const Ramp& r = ramps[c];
        // The base keeps the picture's depth, so a shown ramp ends at max rather than 255; a
        // hidden component (top 0) stays at 0.
        const int32_t top = r.top == 0 ? 0 : max;
        status = SLxLut::CreateLinearTable(base.get(), uint8_t(perComp ? c : 255), r.low, 0, r.high,
                                           top);
    }
    std::vector<uint32_t> white;
    if (!colors) {
        // Without colours, each component gets the same white value.
        white.assign(comps, 0x00FFFFFFu);
        colors = white.data();
    }
    if (status == 0)
        status = SLxLut::Alloc(lut, uint8_t(bits), uint8_t(comps), 8, 3);
    if (status == 0)
        status = SLxLut::CreateMultiColorTableEx(lut, colors, uint8_t(comps), base.get(), false, 0);
    return status;
}

int buildAutocontrastLut(SLxLut* lut, const SLxPicBuf* pic, double lowFraction, double highFraction,
                         uint32_t componentMask, bool toDisplay, const uint32_t* colors,
                         bool perComp)
{
    // Missing pointers give -4, like the other argument errors below; memory that does not cover
    // the format gives -9.
    if (!lut || !pic)
        return -4;
    if (!coversFormat(pic))
        return -9;
    const uint32_t comps = pic->uiComps, bits = pic->uiBpc;
    // Tables have 2^bits entries and count their components in a byte.
    if (bits == 0 || bits > 16)
        return -2;
    if (comps == 0 || comps > 255)
        return -4;
    const uint32_t max = lxpic::maxOfBits(bits);
    // Both ends start at the full range 0..max for every component before the histogram search
    // runs.
    std::vector<unsigned> low(comps, 0), high(comps, max);
    const int found = CLxPicBufAPI::FindLowHighInHistogram(pic, low.data(), high.data(),
                                                           lowFraction, highFraction);
    if (found != 0)
        return found;
    // Display output ends at 255; any other output ends at the picture's max.
    const int32_t top = int32_t(toDisplay ? 255 : max);
    std::vector<Ramp> ramps(comps);
    if (!perComp) {
        // Shared ramp: it spans the lowest low and the highest high of the selected components.
        // For example, lows 10 and 20 with highs 200 and 240 give a ramp from 10 to 240.
        unsigned lo = max, hi = 0;
        bool any = false;
        for (uint32_t c = 0; c < comps; ++c)
            if (selected(componentMask, c)) {
                lo = std::min(lo, low[c]);
                hi = std::max(hi, high[c]);
                any = true;
            }
        // No selected component lies within comps, so there is nothing to stretch.
        if (!any)
            return -4;
        ramps.assign(comps, Ramp{int32_t(lo), int32_t(hi), top});
    } else {
        for (uint32_t c = 0; c < comps; ++c)
            ramps[c] = selected(componentMask, c)
                           ? Ramp{int32_t(low[c]), int32_t(high[c]), top}
                           : Ramp{0, int32_t(max), toDisplay ? 0 : int32_t(max)};
    }
    // Until here the table is untouched; from here on, any failure leaves it empty.
    SLxLut::Free(lut);
    const int status = buildRamps(lut, *pic, ramps, perComp, toDisplay, colors);
    if (status != 0) {
        SLxLut::Free(lut);
        return status;
    }
    // Every component is marked in the mask, not only the selected ones.
    lut->uiCompMask = fullMask(comps);
    return 0;
}

// The table's ends and ramps are gathered in standard vectors: a refused
// block fails the call, the table empty or as it was.
int autocontrastLut(SLxLut* lut, const SLxPicBuf* pic, double lowFraction, double highFraction,
                    uint32_t componentMask, bool toDisplay, const uint32_t* colors, bool perComp)
{
    try {
        return buildAutocontrastLut(lut, pic, lowFraction, highFraction, componentMask, toDisplay,
                                    colors, perComp);
    } catch (const std::bad_alloc&) {
        return -3;
    }
}

int autocontrast(SLxPicBuf* dst, const SLxPicBuf* src, double lowFraction, double highFraction,
                 uint32_t componentMask, bool perComp)
{
    // Only the sizes are checked here; the format is left to the table building and ApplyLuts.
    if (!dst || !src || dst->uiWidth != src->uiWidth || dst->uiHeight != src->uiHeight)
        return -4;
    ScopedLut lut;
    const int built = autocontrastLut(lut.get(), src, lowFraction, highFraction, componentMask,
                                      false, nullptr, perComp);
    if (built != 0)
        return built;
    return CLxPicBufAPI::ApplyLuts(dst, dst, lut.get());
}

} // namespace

int CLxPicBufAPI::AllocAutocontrastLut(SLxLut* lut, const SLxPicBuf* pic, double lowFraction,
                                       double highFraction, uint32_t componentMask, bool toDisplay,
                                       const uint32_t* colors)
{
    // One shared ramp across all components, taken from the extremes of the selected ones.
    return autocontrastLut(lut, pic, lowFraction, highFraction, componentMask, toDisplay, colors,
                           false);
}

int CLxPicBufAPI::AllocAutocontrastLutPerComp(SLxLut* lut, const SLxPicBuf* pic, double lowFraction,
                                              double highFraction, uint32_t componentMask,
                                              bool toDisplay, const uint32_t* colors)
{
    // Each selected component is stretched between its own histogram ends.
    return autocontrastLut(lut, pic, lowFraction, highFraction, componentMask, toDisplay, colors,
                           true);
}

int CLxPicBufAPI::ApplyLuts(SLxPicBuf* dst, const SLxPicBuf* src, const SLxLut* lut)
{
    if (!dst || !src || !lut || dst->uiWidth != src->uiWidth || dst->uiHeight != src->uiHeight)
        return -4;
    if (!coversFormat(dst) || !coversFormat(src))
        return -9;
    // An empty dst maps no pixels; count is the total number of pixels handed to the row functions
    // along with width.
    const uint32_t width = dst->uiWidth, count = isEmpty(*dst) ? 0 : pixelCount(*dst);
    // Three 8-bit components: the true-colour conversion takes a source of any format through the
    // table.
    if (dst->uiComps == 3 && dst->uiBpc == 8)
        return CLxPicMemAPI::ConvertToTrueColor(dst->pData, dst->uiWidthBytes, src->pData,
                                                src->uiComps, src->uiBpc, src->uiWidthBytes, width,
                                                count, lut);
    // Both sides share a format and the table's output depth matches it: the mapping runs
    // component by component.
    if (dst->uiComps == src->uiComps && dst->uiBpc == src->uiBpc && lut->uiDstBits == dst->uiBpc)
        return CLxPicMemAPI::ApplyLuts(dst->pData, dst->uiWidthBytes, src->pData, src->uiWidthBytes,
                                       lut, dst->uiComps, dst->uiBpc, width, count);
    // A single-component source is spread over all of dst's components through the table.
    if (src->uiComps == 1)
        return CLxPicMemAPI::MapValueToComponents(dst->pData, dst->uiComps, dst->uiBpc,
                                                  dst->uiWidthBytes, src->pData, src->uiBpc,
                                                  src->uiWidthBytes, lut, width, count);
    // No other combination of formats is supported.
    return -2;
}

int CLxPicBufAPI::Autocontrast(SLxPicBuf* dst, const SLxPicBuf* src, double lowFraction,
                               double highFraction, uint32_t componentMask)
{
    return autocontrast(dst, src, lowFraction, highFraction, componentMask, false);
}

int CLxPicBufAPI::AutocontrastPerComp(SLxPicBuf* dst, const SLxPicBuf* src, double lowFraction,
                                      double highFraction, uint32_t componentMask)
{
    return autocontrast(dst, src, lowFraction, highFraction, componentMask, true);
}
