// What the decoding and encoding halves of the codec layer share: the
// library's error context and the streams it reads and writes through.
#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"

class jp2_file_source;

// One per codec object: the library's callbacks only store the text of the
// call's first error (at most 255 characters), nothing else.
struct jp2_codec_errors {
    char text[256] = {};
    bool have = false;

    // Installs the error and warning handlers on the codec.
    void Install(opj_codec_t* codec);
    // Forgets the stored text and errno before the next call.
    void Clear();
    // Throws CLxJP2ErrorException(text, -9), or -3 for want of memory,
    // unless ok; forgets the text of a call that succeeded.
    void Check(OPJ_BOOL ok, const char* fallback);
    // Whether the library was refused a block since Clear: its allocator
    // leaves ENOMEM, or its error text says so. OpenJPEG's blocks are its
    // own; this is how a failure of one shows.
    bool OutOfMemory() const;
};

// A read stream over the codestream a JP2 source stands on; its length is
// the bytes of the codestream that exist. Null when it cannot be made. The
// tile-part headers of `counts` are read with the counts found.
opj_stream_t* jp2_make_source_stream(jp2_file_source& source,
                                     const std::vector<SLxJ2KPartCount>& counts);
// A read stream over codestream bytes in memory.
opj_stream_t* jp2_make_memory_stream(const uint8_t* bytes, uint64_t size,
                                     const std::vector<SLxJ2KPartCount>& counts);

jp2_block_coding jp2_code_block_coding(jp2_codestream_reader read, void* user, uint64_t length);

// Whether the linked library stops the process on damaged high-throughput
// code-blocks (assertions in its decoder, up to version 2.5.0).
bool jp2_library_aborts_on_damaged_ht();
