// Picture metadata of a frame stored without any, one rule for every
// format.
#pragma once

#include <cstdint>

struct SLxPictureMetadata;

// The record's defaults (positions 0.0, uncalibrated, no time: dTimeMSec
// -1.0) with planes for the frame's components: one "Brightfield" plane of
// the three of a colour frame, one "Mono" plane of a single component, else
// one plane per component ("Component 1", "Component 2", ...).
void LX_DefaultPictureMetadata(SLxPictureMetadata& metadata, uint32_t components, bool colour);
