// A writer refuses a frame that no image of its experiment would show: one
// rule and one record for every format.
#pragma once

#include <cstdint>

// True, with a record naming the writer, its file and the call, when the
// experiment covers a number of frames and seq lies past them.
bool LX_FramePastExperiment(const char16_t* writer, const char16_t* where, const char16_t* call,
                            uint32_t seq, uint64_t experimentFrames);
