// The anaglyph: a stereo picture for coloured glasses from a picture and
// its depth picture.
#include "gnr_picture/PicBufAPI/LxFilterWorkers.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/PicBufAPI/LxPicBufPrepare.h"

using namespace lxpicbuf;

namespace
{

// The top-left width x height of pic, as a record of its own.
SLxPicBuf viewOf(const SLxPicBuf& pic, uint32_t width, uint32_t height)
{
    SLxPicBuf v = pic;
    v.uiWidth = width;
    v.uiHeight = height;
    return v;
}

} // namespace

int CLxPicBufAPI::CreateAnaglyph(SLxPicBuf* dst, const SLxPicBuf* src, const SLxPicBuf* depth,
                                 int32_t layers, bool grey, bool ascending, bool lastLayerFixed,
                                 uint32_t firstMask, uint32_t secondMask, int32_t maxShift)
{
    // The shift step divides by layers; source and depth are read at the
    // destination's positions.
    if (!dst || !src || !depth || layers < 1 || dst->uiComps != 3 || src->uiWidth < dst->uiWidth ||
        src->uiHeight < dst->uiHeight || depth->uiWidth < dst->uiWidth ||
        depth->uiHeight < dst->uiHeight || depth->uiComps != 1 || depth->uiBpc != 8 ||
        !coversFormat(dst) || !coversFormat(src) || !coversFormat(depth))
        return -9;
    const SLxPicBuf srcView = viewOf(*src, dst->uiWidth, dst->uiHeight);
    const SLxPicBuf depthView = viewOf(*depth, dst->uiWidth, dst->uiHeight);
    return (dst->uiBpc == 8 ? CreateAnaglyphKernel_8 : CreateAnaglyphKernel)(
        dst, &srcView, &depthView, layers, grey, ascending, lastLayerFixed, firstMask, secondMask,
        maxShift);
}
