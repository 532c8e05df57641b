#include "mul_imageformat/gnr_imageformat_jp2/LxJP2ScaledRegion.h"

#include <algorithm>

#include "gnr_picture/picmemAPI/stretch/LxNearestRule.h"
#include "mul_imageformat/common/LxThumbnail.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2RegionDecompressor.h"

namespace
{

// One direction of the mapping.
struct Axis {
    uint32_t disp = 0;             // the size the whole level is shown at
    uint32_t first = 0, count = 0; // the level samples the rectangle takes
    uint32_t from = 0, length = 0; // their full-resolution span
};

// The level of `levelSize` samples from reduced-grid position levelStart
// (the full size `full` from `origin`, halved `reduce` times as the codec
// rounds; `halved` the size with the remainder dropped) shown as
// StretchDisplay shows it, view positions [pos, pos + size) of `view`.
Axis MapAxis(uint32_t full, uint32_t origin, uint32_t reduce, uint32_t halved, uint32_t levelStart,
             uint32_t levelSize, uint32_t view, uint32_t pos, uint32_t size)
{
    Axis a;
    a.disp = uint32_t(std::max<uint64_t>(1, uint64_t(levelSize) * view / halved));
    // The scale StretchDisplay works with, so both pick the same samples.
    const double scale = double(levelSize) / a.disp;
    const uint64_t first = lxstretch::nearestSource(pos, scale, levelSize - 1);
    const uint64_t last = lxstretch::nearestSource(uint64_t(pos) + size - 1, scale, levelSize - 1);
    a.first = uint32_t(first);
    a.count = uint32_t(last - first + 1);
    // Level sample s covers reference positions from s << reduce on.
    const uint64_t start = (uint64_t(levelStart) + first) << reduce;
    const uint64_t end =
        std::min<uint64_t>((uint64_t(levelStart) + last + 1) << reduce, uint64_t(origin) + full);
    a.from = uint32_t(start - origin);
    a.length = uint32_t(end - start);
    return a;
}

} // namespace

bool LX_Jp2ScaledRegion(uint32_t Wf, uint32_t Hf, uint32_t X0, uint32_t Y0, uint32_t maxHalvings,
                        uint32_t W, uint32_t H, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                        SLxJP2ScaledRegion& out)
{
    if (!Wf || !Hf || !W || !H || !w || !h || x >= W || y >= H)
        return false;
    w = std::min(w, W - x);
    h = std::min(h, H - y);
    uint32_t Wl = W, Hl = H;
    const uint32_t factor = ChooseHalvingFactor(Wl, Hl, Wf, Hf, maxHalvings);
    if (!Wl || !Hl)
        return false;
    out = SLxJP2ScaledRegion{};
    while ((1u << out.uiReduce) < factor)
        ++out.uiReduce;
    SLxJ2KHeader grid;
    grid.uiX0 = X0;
    grid.uiY0 = Y0;
    grid.uiX1 = uint32_t(std::min<uint64_t>(uint64_t(X0) + Wf, UINT32_MAX));
    grid.uiY1 = uint32_t(std::min<uint64_t>(uint64_t(Y0) + Hf, UINT32_MAX));
    if (grid.uiX1 - X0 != Wf || grid.uiY1 - Y0 != Hf)
        return false;
    const SLxJ2KWindow level = LX_J2KOutputWindow(grid, {0, 0, Wf, Hf}, out.uiReduce);
    if (!level.Width() || !level.Height())
        return false;
    out.uiLevelW = level.Width();
    out.uiLevelH = level.Height();
    const Axis ax = MapAxis(Wf, X0, out.uiReduce, Wl, level.uiX0, out.uiLevelW, W, x, w);
    const Axis ay = MapAxis(Hf, Y0, out.uiReduce, Hl, level.uiY0, out.uiLevelH, H, y, h);
    out.uiDispW = ax.disp;
    out.uiDispH = ay.disp;
    out.xl = ax.first;
    out.wl = ax.count;
    out.uiX = ax.from;
    out.uiWidth = ax.length;
    out.yl = ay.first;
    out.hl = ay.count;
    out.uiY = ay.from;
    out.uiHeight = ay.length;
    return true;
}
