// Where a rectangle of a scaled view of a frame comes from: the caller sees
// the frame (full size Wf x Hf, image origin X0, Y0 on the reference grid)
// scaled to W x H and asks for (x, y, w, h).
#pragma once

#include <cstdint>

struct SLxJP2ScaledRegion {
    uint32_t uiReduce = 0;                                // halvings of the level
    uint32_t uiLevelW = 0, uiLevelH = 0;                  // the level as decoded
    uint32_t uiDispW = 0, uiDispH = 0;                    // the size the whole level is shown at
    uint32_t xl = 0, yl = 0, wl = 0, hl = 0;              // the level samples the rectangle takes
    uint32_t uiX = 0, uiY = 0, uiWidth = 0, uiHeight = 0; // at full resolution
};

// The level is the smallest halving of the full size (at most maxHalvings,
// the remainder dropped) that still reaches W x H. The view is the whole
// level shown at uiDispW x uiDispH (the level's size scaled as W x H scales
// the halved size) by nearest neighbour, of which W x H are seen from its
// corner; the rectangle takes exactly the level samples that the whole view
// shows there, so a rectangle of the view is the cut of the whole view. The
// full-resolution area decodes to the level rectangle (xl, yl, wl, hl)
// exactly. False for empty sizes or a rectangle outside the view.
bool LX_Jp2ScaledRegion(uint32_t Wf, uint32_t Hf, uint32_t X0, uint32_t Y0, uint32_t maxHalvings,
                        uint32_t W, uint32_t H, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                        SLxJP2ScaledRegion& out);
