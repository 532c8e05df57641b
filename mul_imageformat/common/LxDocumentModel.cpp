/*
 * Every count here comes down to LX_HasLoops. Without loops a document shows the frames it holds;
 * with them it shows the frames CLxExperimentAPI counts over the tree. Images number frame-major,
 * with channels inside a frame, and a channel count of 0 is taken as 1 through AtLeastOne, so the
 * three image functions agree with one another.
 */
#include "mul_imageformat/common/LxDocumentModel.h"

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

// A frame of no named channels still shows one image, so 0 never becomes a divisor below.
uint32_t AtLeastOne(uint32_t channels)
{
    return channels == 0 ? 1 : channels;
}

} // namespace

bool LX_HasLoops(const SLxExperiment* loops)
{
    return loops && loops->eType != SLxExperiment::eEtUnknown;
}

uint64_t LX_LoopFrames(const SLxExperiment* loops)
{
    return LX_HasLoops(loops) ? CLxExperimentAPI::GetAllImagesCount(loops) : 0;
}

uint64_t LX_DocumentFrames(const SLxExperiment* loops, uint64_t held)
{
    return LX_HasLoops(loops) ? LX_LoopFrames(loops) : held;
}

bool LX_LoopsShowFrames(const SLxExperiment& loops, uint64_t held)
{
    // This also holds for a root of no kind: LX_DocumentFrames then answers held itself, and the
    // comparison is true.
    return LX_DocumentFrames(&loops, held) == held;
}

bool LX_ChannelLevelSize(const SLxExperiment* loops, uint32_t* channels)
{
    *channels = 0;
    if (!LX_HasLoops(loops))
        return true;
    // A superset built without a refused block's channels counts too few.
    const uint64_t refused = lxmem::RefusedBlocks();
    SLxExperiment* superset = nullptr;
    const int rc = CLxExperimentAPI::GetSupersetSpectExp(loops, &superset);
    if (rc == 0 && superset)
        *channels = CLxExperimentAPI::GetLoopSize(superset);
    // The superset is freed on every path, after its loop size has been read.
    SLxExperiment::FreeRecursive(superset);
    return rc == 0 && lxmem::RefusedBlocks() == refused;
}

bool LX_ChannelLevelFits(uint32_t channels, uint32_t components)
{
    return channels == 0 || components == 0 || channels <= components;
}

uint32_t LX_DocumentImages(uint64_t frames, uint32_t channels)
{
    const uint64_t c = AtLeastOne(channels);
    // For example, 5 frames of 3 channels give 15 images, and frames past UINT32_MAX / c answer
    // UINT32_MAX instead of wrapping.
    return frames > UINT32_MAX / c ? UINT32_MAX : uint32_t(frames * c);
}

SLxDocumentImage LX_DocumentImageAt(uint32_t seq, uint32_t channels)
{
    const uint32_t c = AtLeastOne(channels);
    // For example, seq 7 with 3 channels is frame 2, channel 1, the inverse of LX_DocumentImageOf.
    return {seq / c, seq % c};
}

uint32_t LX_DocumentImageOf(uint32_t frame, uint32_t channel, uint32_t channels)
{
    const uint64_t c = AtLeastOne(channels);
    const uint64_t seq = uint64_t(frame) * c + channel;
    // The product is taken in 64 bits so it cannot wrap. A channel at or past the count, or a seq
    // reaching UINT32_MAX, answers UINT32_MAX.
    return channel >= c || seq >= UINT32_MAX ? UINT32_MAX : uint32_t(seq);
}
