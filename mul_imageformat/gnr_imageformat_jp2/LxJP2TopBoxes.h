// The top-level boxes of a JP2 file, walked from its start: each box's type,
// header offset and contents range (held within the file). The walk stops
// at an open-ended box, a malformed header or the end of the file. The
// functions read with positioned reads: the file's position stays. A failed
// read, which ends a walk as the end of the file would, is noted in
// readError (may be null).
#pragma once

#include <cstdint>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"
#include "w32_system/LxTypes.h"

struct SLxJP2TopBox {
    uint32_t type;
    uint64_t offset;
    uint64_t contentsStart;
    uint64_t contentsEnd;
    bool openEnded = false; // its length field was 0: it runs to the file's end
};

std::vector<SLxJP2TopBox> LX_WalkJp2TopBoxes(LX_HFILE file, jp2_read_error* readError);
// The bytes [from, to) of the file; false when they are not all there or
// the range is over 2 GiB.
bool LX_ReadJp2Range(LX_HFILE file, uint64_t from, uint64_t to, std::vector<uint8_t>& out,
                     jp2_read_error* readError);
// Whether the codestream in the box's contents reaches its end marker (EOC):
// its main header and tile-parts are followed by their lengths to the EOC,
// and bytes after it are padding, as encoders and transports leave them. A
// codestream whose last tile-part runs to the end (length 0), or whose
// markers cannot be followed, must end in EOC followed by zero bytes at
// most. False for a cut codestream (a writer that stopped inside it).
bool LX_Jp2CodestreamHasEnd(LX_HFILE file, const SLxJP2TopBox& box, jp2_read_error* readError);
// The same walk with what else it learns: where the end marker ends (the
// bytes to hand the decoder) and the code-block coding. A codestream whose
// markers cannot be followed ends where its zero padding starts.
SLxJ2KCodestreamWalk LX_WalkJp2Codestream(LX_HFILE file, const SLxJP2TopBox& box,
                                          jp2_read_error* readError);

// The codestreams a reader of a file without a box map shows: the run of
// codestream boxes from the first, less a last one without its end marker
// (a writer stopped inside it). lastWalk is that last one's walk.
struct SLxJP2CodestreamRun {
    uint32_t count = 0; // shown
    bool lastIncomplete = false;
    SLxJ2KCodestreamWalk lastWalk;
};
SLxJP2CodestreamRun LX_CountJp2CodestreamRun(LX_HFILE file, jp2_read_error* readError);
// The codestreams a reader of a file with a box map shows: all it names,
// whole or not (0 without a map).
struct SLxJP2PositionsInfo;
uint32_t LX_Jp2MapCodestreamCount(const SLxJP2PositionsInfo* map);
