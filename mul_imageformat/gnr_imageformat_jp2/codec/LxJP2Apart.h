// Decoding apart: codestreams whose code-blocks the linked library may stop
// the process on are decoded by a small program of our own
// (quelvix-htj2k-decoder, installed in the folder quelvix/ beside the
// library), so that a damaged one ends that process and not the host.
//
// The program is started with
//   quelvix-htj2k-decoder <reduce> <x> <y> <width> <height> <threads>
// (the area in full-resolution coordinates relative to the image origin),
// the codestream on its standard input (a memory file it can map), and
// writes its reply to its standard output, every number a 32-bit
// little-endian word:
//   "LXHT", kind
//   kind 0 (samples): component count, then per component its window on
//     the reduced grid (x0, y0, x1, y1), bytes per sample (1, 2 or 4),
//     signedness (0 or 1), then the window's samples row by row;
//   kind 1 (refusal): text length (at most 255), then the text.
// Nothing follows the reply, and the program then ends with status 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"

namespace jp2_apart
{

constexpr uint8_t kMagic[4] = {'L', 'X', 'H', 'T'};
enum Kind : uint32_t { kSamples = 0, kRefusal = 1 };
constexpr uint32_t kMostText = 255;
constexpr char kProgram[] = "quelvix-htj2k-decoder";

// Bytes per sample of a component of that precision, as the decoder hands
// them over.
inline uint32_t BytesPerSample(int precision)
{
    const uint32_t b = uint32_t(precision + 7) >> 3;
    return b == 3 ? 4 : b;
}

// What a reply must hold: each component's window and sample form.
struct SExpected {
    SLxJ2KWindow window;
    uint32_t uiBytes = 1;
    bool bSigned = false;
    int iPrecision = 8;
};

// Pulls exactly n bytes of the reply; false when they do not come.
using reader = bool (*)(void* user, uint8_t* out, size_t n);

// The reply read field by field. Samples: the planes (full windows at
// (0, 0)) stand in `store`, and `refusal` is empty. Refusal: its text,
// printable characters only. A reply that is not what was expected throws
// CLxJP2ErrorException naming the fault; nothing is allocated that the
// expected windows do not account for. The caller checks that nothing
// follows.
void ReadReply(reader read, void* user, const std::vector<SExpected>& expected,
               std::vector<std::vector<uint8_t>>& store, std::vector<SLxJ2KPlane>& planes,
               std::string& refusal);

// What the host expects of a decoding: the header's components' windows
// for the clipped area at the clamped reduce level. False when the area
// holds nothing of the image.
bool Expect(const SLxJ2KHeader& header, uint32_t& reduce, SLxJ2KArea& area,
            std::vector<SExpected>& expected);

// The program and time limit used in place of the installed program and
// the limit scaled to the frame (empty: those again), for tests.
void OverrideProgram(const std::string& program, uint32_t timeLimitMs);

} // namespace jp2_apart

// Decodes the `length` bytes of a codestream, read through `read`, in the
// program apart and hands the area's planes to the sink as one block, as
// jp2_decoder::Decode would. The program's end on a signal, its silence
// past the time limit, a reply that is not the expected one, its absence
// and its own refusal throw CLxJP2ErrorException (-9) with the reason.
void jp2_decode_apart(jp2_codestream_reader read, void* user, uint64_t length,
                      const SLxJ2KHeader& header, int threads, uint32_t reduce,
                      const SLxJ2KArea& area, jp2_block_sink& sink);
