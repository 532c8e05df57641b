/*
 * Holds the shared shape and plane checks the writers use, with one log record for each refusal. A
 * change of shape is judged on width, height, component count, significant bits and the sample
 * size rounded up to whole bytes. Picture planes are summed by LX_PlanesComponents, and
 * LX_PlanesDisagree compares that sum with the frame's components.
 */
#include "mul_imageformat/common/LxWriterShapes.h"

#include <cstdio>

#include "gnr_metaformats/LxPicturePlanes.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "w32_system/debugging/LxDiag.h"

namespace
{

// Both formats store samples in whole bytes.
uint32_t StoredBits(const SLxImageAttributes& a)
{
    // Rounds up to whole bytes: 12 bits give (12+7)/8*8 = 16, and 8 stays 8. So 12 and 16 bits in
    // memory count as one shape.
    return (uint32_t(a.uiBpcInMemory) + 7) / 8 * 8;
}

void Describe(const SLxImageAttributes& a, char* out, size_t size)
{
    snprintf(out, size, "%u x %u, %u component%s of %u bits (%u significant)", a.uiWidth,
             a.uiHeight, a.uiComp, a.uiComp == 1 ? "" : "s", StoredBits(a),
             unsigned(a.uiBpcSignificant));
}

} // namespace

bool LX_FrameShapeChanged(const char16_t* writer, const char16_t* where, const char16_t* call,
                          const char16_t* whose, const SLxImageAttributes& stored,
                          const SLxImageAttributes& given)
{
    if (stored.uiWidth == given.uiWidth && stored.uiHeight == given.uiHeight &&
        stored.uiComp == given.uiComp && StoredBits(stored) == StoredBits(given) &&
        stored.uiBpcSignificant == given.uiBpcSignificant)
        return false;
    // snprintf truncates each description to fit its 96 bytes.
    char before[96], after[96];
    Describe(stored, before, sizeof before);
    Describe(given, after, sizeof after);
    LX_TRACE(u"%s writer %s: %s refused: %s are %S, the attributes given %S; a document's frames "
             u"all have one shape.",
             writer, where, call, whose, before, after);
    return true;
}

uint32_t LX_PlanesComponents(const SLxPicturePlanes& planes)
{
    // A list of no planes answers 0: the frame is not described, and LX_PlanesDisagree accepts it.
    if (planes.uiCount == 0)
        return 0;
    if (!planes.sPlane)
        return UINT32_MAX;
    // The sum is kept in 64 bits so that large plane counts cannot wrap into a false match.
    uint64_t total = 0;
    for (uint32_t i = 0; i < planes.uiCount; ++i) {
        if (planes.sPlane[i].uiCompCount == 0)
            return UINT32_MAX;
        total += planes.sPlane[i].uiCompCount;
    }
    // For example, planes of 1 and 3 components with uiCompCount 4 answer 4. With uiCompCount 3
    // they answer UINT32_MAX.
    return total == planes.uiCompCount ? planes.uiCompCount : UINT32_MAX;
}

bool LX_PlanesDisagree(const char16_t* writer, const char16_t* where, const char16_t* call,
                       uint32_t seq, const SLxPicturePlanes& planes, uint32_t components)
{
    const uint32_t described = LX_PlanesComponents(planes);
    // Only a 0 answer or an exact match passes; any other count refuses.
    if (described == 0 || described == components)
        return false;
    // The record names which case refused: planes that do not add up, or a count other than the
    // frame's.
    if (described == UINT32_MAX)
        LX_TRACE(
            u"%s writer %s: %s refused: the picture metadata of frame %u has %u planes that do "
            u"not add up to the %u components they list, or one of none; the frames have %u.",
            writer, where, call, seq, planes.uiCount, planes.uiCompCount, components);
    else
        LX_TRACE(u"%s writer %s: %s refused: the picture metadata of frame %u has %u planes of %u "
                 u"components, the frames have %u.",
                 writer, where, call, seq, planes.uiCount, described, components);
    return true;
}
