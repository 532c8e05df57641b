// A writer's frames all have one shape, and picture metadata describes the
// frame's components: one rule and one record for every format.
#pragma once

#include <cstdint>

struct SLxImageAttributes;
struct SLxPicturePlanes;

// True, with a record naming the writer, its file, the call refused and
// both shapes, when frames of given would not read as those stored
// (whose): another size, component count, bytes per sample or number of
// significant bits.
bool LX_FrameShapeChanged(const char16_t* writer, const char16_t* where, const char16_t* call,
                          const char16_t* whose, const SLxImageAttributes& stored,
                          const SLxImageAttributes& given);

// The components the planes describe: 0 for a list without planes (the
// frame is not described), UINT32_MAX for planes no frame matches (no
// array, a plane of 0 components, or a list total other than the planes').
uint32_t LX_PlanesComponents(const SLxPicturePlanes& planes);

// True, with a record naming the call refused, when the planes of frame
// seq's metadata are not the frame's components (0: only that they add up).
bool LX_PlanesDisagree(const char16_t* writer, const char16_t* where, const char16_t* call,
                       uint32_t seq, const SLxPicturePlanes& planes, uint32_t components);
