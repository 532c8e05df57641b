/*
 * Judges one frame against the frames an experiment covers, and on refusal leaves a trace naming
 * writer, file, call and both counts.
 */
#include "mul_imageformat/common/LxFramePastExperiment.h"

#include "w32_system/debugging/LxDiag.h"

bool LX_FramePastExperiment(const char16_t* writer, const char16_t* where, const char16_t* call,
                            uint32_t seq, uint64_t experimentFrames)
{
    // A count of 0 covered frames puts no bound, while seq 5 against 5 frames lies past them.
    if (experimentFrames == 0 || seq < experimentFrames)
        return false;
    LX_TRACE(u"%s writer %s: %s of frame %u refused: the experiment covers %llu frames, and no "
             u"image would show it; set an experiment that covers it first.",
             writer, where, call, seq, static_cast<unsigned long long>(experimentFrames));
    return true;
}
