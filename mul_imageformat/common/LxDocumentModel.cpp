#include "mul_imageformat/common/LxDocumentModel.h"

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"

namespace
{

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
    return LX_DocumentFrames(&loops, held) == held;
}

uint32_t LX_DocumentImages(uint64_t frames, uint32_t channels)
{
    const uint64_t c = AtLeastOne(channels);
    return frames > UINT32_MAX / c ? UINT32_MAX : uint32_t(frames * c);
}

SLxDocumentImage LX_DocumentImageAt(uint32_t seq, uint32_t channels)
{
    const uint32_t c = AtLeastOne(channels);
    return {seq / c, seq % c};
}

uint32_t LX_DocumentImageOf(uint32_t frame, uint32_t channel, uint32_t channels)
{
    const uint64_t c = AtLeastOne(channels);
    const uint64_t seq = uint64_t(frame) * c + channel;
    return channel >= c || seq >= UINT32_MAX ? UINT32_MAX : uint32_t(seq);
}
