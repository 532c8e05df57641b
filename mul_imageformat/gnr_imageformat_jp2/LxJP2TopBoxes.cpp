/*
 * Walks a JP2 file through a bare cursor on a handle: it lists its top-level boxes, reads a byte
 * range, finds where a codestream box's codestream ends, counts the run of codestream boxes, and
 * counts codestreams in a box map. Each function that is given a jp2_read_error merges its
 * cursor's read error into it before returning.
 */
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2TopBoxes.h"

#include <cstddef>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2CodecInternal.h"

std::vector<SLxJP2TopBox> LX_WalkJp2TopBoxes(LX_HFILE file, jp2_read_error* readError)
{
    std::vector<SLxJP2TopBox> boxes;
    jp2_cursor cursor;
    cursor.file = file;
    const uint64_t size = jp2_io::size(cursor);
    // At most 1,000,000 boxes are listed; each contentsEnd is cut to the file's size.
    for (uint64_t at = 0; at < size && boxes.size() < 1000000;) {
        if (!jp2_io::seek(cursor, at))
            break;
        jp2_box_reader box;
        try {
            // A box that cannot be opened, or whose opening raises the JP2 error, ends the list
            // without it.
            if (!box.open(&cursor))
                break;
        } catch (const CLxJP2ErrorException&) {
            break;
        }
        boxes.push_back({box.box_type, at, box.contents_start,
                         box.contents_end < size ? box.contents_end : size, box.open_ended});
        // Stops at an open-ended box, at a box reaching the file's end, and at a box that does not
        // move past its own start, which would otherwise be read again forever.
        if (box.open_ended || box.contents_end >= size || box.contents_end <= at)
            break;
        at = box.contents_end;
    }
    if (readError)
        readError->take(cursor.read_error);
    return boxes;
}

bool LX_ReadJp2Range(LX_HFILE file, uint64_t from, uint64_t to, std::vector<uint8_t>& out,
                     jp2_read_error* readError)
{
    jp2_cursor cursor;
    cursor.file = file;
    // A range running backwards or longer than 0x7FFFFFFF bytes is refused; an empty range
    // succeeds once the seek does.
    if (to < from || to - from > 0x7FFFFFFF || !jp2_io::seek(cursor, from))
        return false;
    out.resize(size_t(to - from));
    const bool complete =
        out.empty() || jp2_io::read(cursor, out.data(), uint32_t(out.size())) == out.size();
    if (readError)
        readError->take(cursor.read_error);
    return complete;
}

namespace
{

struct FileAt {
    jp2_cursor cursor;
    uint64_t start;
};

// Offsets are relative to the codestream box's contents.
bool ReadFileAt(void* user, uint64_t at, uint8_t* out, uint32_t n)
{
    auto* f = static_cast<FileAt*>(user);
    return jp2_io::seek(f->cursor, f->start + at) && jp2_io::read(f->cursor, out, n) == n;
}

// Where the end marker ends when only zero bytes follow it, found from the
// end; 0 when the bytes end otherwise.
uint64_t EndOfEocAndZeros(jp2_cursor& cursor, uint64_t start, uint64_t end)
{
    uint8_t chunk[4096];
    uint64_t to = end;
    while (to > start) {
        const uint32_t n = uint32_t(to - start < sizeof chunk ? to - start : sizeof chunk);
        if (!jp2_io::seek(cursor, to - n) || jp2_io::read(cursor, chunk, n) != n)
            return 0;
        for (uint32_t i = n; i > 0; --i) {
            if (chunk[i - 1] == 0)
                continue;
            const uint64_t last = to - n + i - 1; // the last byte that is not 0
            uint8_t eoc[2];
            return chunk[i - 1] == 0xD9 && last > start && jp2_io::seek(cursor, last - 1) &&
                           jp2_io::read(cursor, eoc, 2) == 2 && eoc[0] == 0xFF
                       ? last + 1 - start
                       : 0;
        }
        to -= n;
    }
    return 0;
}

} // namespace

// Fewer than 2 bytes of contents count as cut without being walked. When the walk cannot tell the
// end, an end marker followed only by zeros counts as the end and sets the length.
SLxJ2KCodestreamWalk LX_WalkJp2Codestream(LX_HFILE file, const SLxJP2TopBox& box,
                                          jp2_read_error* readError)
{
    using End = SLxJ2KCodestreamWalk::End;
    FileAt at;
    at.cursor.file = file;
    at.start = box.contentsStart;
    const uint64_t length =
        box.contentsEnd > box.contentsStart ? box.contentsEnd - box.contentsStart : 0;
    SLxJ2KCodestreamWalk walk;
    walk.length = length;
    walk.end = End::cut;
    if (length >= 2)
        walk = jp2_walk_codestream(ReadFileAt, &at, length);
    if (walk.end == End::unknown) {
        const uint64_t end = EndOfEocAndZeros(at.cursor, box.contentsStart, box.contentsEnd);
        walk.end = end ? End::found : End::cut;
        if (end)
            walk.length = end;
    }
    // The block coding is reported as classic whenever jp2_library_aborts_on_damaged_ht is false.
    if (!jp2_library_aborts_on_damaged_ht())
        walk.coding = jp2_block_coding::classic;
    if (readError)
        readError->take(at.cursor.read_error);
    return walk;
}

bool LX_Jp2CodestreamHasEnd(LX_HFILE file, const SLxJP2TopBox& box, jp2_read_error* readError)
{
    return LX_WalkJp2Codestream(file, box, readError).end == SLxJ2KCodestreamWalk::End::found;
}

// Counts the first run of consecutive codestream boxes, stopping at the first other box after it.
// Its last box is walked, and a last codestream with no end found is not counted. Example: sig,
// ftyp, jp2h, jp2c, jp2c, xml give 2 with the last at index 4, or 1 if that one is cut.
SLxJP2CodestreamRun LX_CountJp2CodestreamRun(LX_HFILE file, jp2_read_error* readError)
{
    const std::vector<SLxJP2TopBox> boxes = LX_WalkJp2TopBoxes(file, readError);
    SLxJP2CodestreamRun run;
    size_t last = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].type != jp2_codestream_4cc) {
            if (run.count)
                break;
            continue;
        }
        ++run.count;
        last = i;
    }
    if (run.count > 0) {
        run.lastWalk = LX_WalkJp2Codestream(file, boxes[last], readError);
        run.lastIncomplete = run.lastWalk.end != SLxJ2KCodestreamWalk::End::found;
        if (run.lastIncomplete)
            --run.count;
    }
    return run;
}

// A null map holds no codestreams.
uint32_t LX_Jp2MapCodestreamCount(const SLxJP2PositionsInfo* map)
{
    uint32_t count = 0;
    if (map)
        for (uint32_t i = 0; i < map->uiCount; ++i)
            count += map->pEntries[i].uiBoxType == jp2_codestream_4cc;
    return count;
}
