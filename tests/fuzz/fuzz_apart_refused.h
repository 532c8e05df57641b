// Codestreams the library decodes in a program apart (high-throughput
// blocks, or headers it cannot follow, as most fuzzed ones) would each
// start a process: a run would take tens of milliseconds. The document
// targets point the library at a program that does not exist, so that such
// a frame is refused at once; decoding apart has targets of its own
// (fuzz_jp2_apart, fuzz_jp2_apart_reply).
#pragma once

#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Apart.h"

namespace fuzzing
{

inline void RefuseDecodingApart()
{
    static const bool set = [] {
        jp2_apart::OverrideProgram("/nonexistent/quelvix-htj2k-decoder", 0);
        return true;
    }();
    (void)set;
}

} // namespace fuzzing
