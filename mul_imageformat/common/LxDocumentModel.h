// What a document shows, as one function of what its file holds: its loops,
// the frames it holds and the channels of each frame. The writers bound the
// frames they take and what Close answers by it, the readers count and
// place the images by it, and the writer tests judge by it.
//
// Every frame the loops place shows each of its channels as an image of its
// own: image seq is channel seq mod channels of frame seq / channels. The
// channels are those of the loops' channel level, or, without one, the
// planes of the frames' record: frames of several planes under loops
// without a channel level still show every frame.
//
// Each channel is at least one component of the frame: a channel level
// naming more channels than the frames hold components would show a frame
// again as a channel it lacks. The writers refuse the call that makes them
// disagree, and the document reader leaves out the loops of a file stored
// so, showing every frame as a file without loops does.
#pragma once

#include <cstdint>

struct SLxExperiment;

struct SLxDocumentImage {
    uint32_t uiFrame;
    uint32_t uiChannel;
};

// Whether the tree is loops at all: null, or a root of no kind (what a
// repair of an unfinished file leaves), holds no more than no loops.
bool LX_HasLoops(const SLxExperiment* loops);

// The frames the loops place, each at one place (a channel level adds
// none); 0 without loops. Saturates at UINT32_MAX.
uint64_t LX_LoopFrames(const SLxExperiment* loops);

// The frames a document shows: those its loops place, or without loops
// every frame it holds.
uint64_t LX_DocumentFrames(const SLxExperiment* loops, uint64_t held);

// Whether loops show exactly the frames a file holds. An unfinished file's
// loops, cut to its complete frames, may not (a nested loop cut within an
// item): they are then left out, and the document shows every frame it
// holds without them.
bool LX_LoopsShowFrames(const SLxExperiment& loops, uint64_t held);

// The channels of the loops' channel level (the union of its branches'),
// 0 without one. False when that cannot be told: a block was refused.
bool LX_ChannelLevelSize(const SLxExperiment* loops, uint32_t* channels);

// Whether a channel level of channels (0: none) fits frames of components
// (0: not known yet): never more channels than components.
bool LX_ChannelLevelFits(uint32_t channels, uint32_t components);

// The images of frames of channels each (a channel count of 0 is 1),
// saturated at UINT32_MAX.
uint32_t LX_DocumentImages(uint64_t frames, uint32_t channels);

// The frame and channel image seq shows.
SLxDocumentImage LX_DocumentImageAt(uint32_t seq, uint32_t channels);

// The image of a frame's channel; UINT32_MAX past the images' range.
uint32_t LX_DocumentImageOf(uint32_t frame, uint32_t channel, uint32_t channels);
