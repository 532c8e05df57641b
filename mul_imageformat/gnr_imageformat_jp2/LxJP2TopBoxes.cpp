#include "mul_imageformat/gnr_imageformat_jp2/LxJP2TopBoxes.h"

#include <cstddef>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"

std::vector<SLxJP2TopBox> LX_WalkJp2TopBoxes(LX_HFILE file, jp2_read_error* readError)
{
    std::vector<SLxJP2TopBox> boxes;
    jp2_cursor cursor;
    cursor.file = file;
    const uint64_t size = jp2_io::size(cursor);
    for (uint64_t at = 0; at < size && boxes.size() < 1000000;) {
        if (!jp2_io::seek(cursor, at))
            break;
        jp2_box_reader box;
        try {
            if (!box.open(&cursor))
                break;
        } catch (const CLxJP2ErrorException&) {
            break;
        }
        boxes.push_back({box.box_type, at, box.contents_start,
                         box.contents_end < size ? box.contents_end : size, box.open_ended});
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

enum class Walk { End, Cut, Unknown };

// Follows the codestream's marker lengths from SOC to the marker after the
// last tile-part.
Walk WalkCodestream(jp2_cursor& cursor, uint64_t at, uint64_t end)
{
    uint8_t b[12];
    auto readAt = [&](uint64_t p, uint32_t n) {
        return p <= end && end - p >= n && jp2_io::seek(cursor, p) &&
               jp2_io::read(cursor, b, n) == n;
    };
    if (!readAt(at, 2))
        return Walk::Cut;
    if (b[0] != 0xFF || b[1] != 0x4F)
        return Walk::Unknown;
    at += 2;
    // Main header segments up to the first SOT.
    for (;;) {
        if (!readAt(at, 2))
            return Walk::Cut;
        if (b[0] != 0xFF)
            return Walk::Unknown;
        if (b[1] == 0x90)
            break;
        if (b[1] == 0xD9)
            return Walk::End;
        if (!readAt(at, 4))
            return Walk::Cut;
        const uint32_t length = (uint32_t(b[2]) << 8) | b[3];
        if (length < 2)
            return Walk::Unknown;
        at += 2 + length;
    }
    // Tile-parts by their lengths (Psot counts from the SOT marker).
    for (uint32_t parts = 0; parts < 0x10000000; ++parts) {
        if (!readAt(at, 2))
            return Walk::Cut;
        if (b[0] == 0xFF && b[1] == 0xD9)
            return Walk::End;
        if (b[0] != 0xFF || b[1] != 0x90)
            return Walk::Unknown;
        if (!readAt(at, 12))
            return Walk::Cut;
        const uint32_t psot = jp2_io::get_u32(b + 6);
        if (psot == 0)
            return Walk::Unknown;
        if (psot < 12)
            return Walk::Unknown;
        at += psot;
    }
    return Walk::Unknown;
}

// EOC followed by zero bytes only, found from the end.
bool EndsWithEocAndZeros(jp2_cursor& cursor, uint64_t start, uint64_t end)
{
    uint8_t chunk[4096];
    uint64_t to = end;
    while (to > start) {
        const uint32_t n = uint32_t(to - start < sizeof chunk ? to - start : sizeof chunk);
        if (!jp2_io::seek(cursor, to - n) || jp2_io::read(cursor, chunk, n) != n)
            return false;
        for (uint32_t i = n; i > 0; --i) {
            if (chunk[i - 1] == 0)
                continue;
            const uint64_t last = to - n + i - 1; // the last byte that is not 0
            uint8_t eoc[2];
            return chunk[i - 1] == 0xD9 && last > start && jp2_io::seek(cursor, last - 1) &&
                   jp2_io::read(cursor, eoc, 2) == 2 && eoc[0] == 0xFF;
        }
        to -= n;
    }
    return false;
}

} // namespace

bool LX_Jp2CodestreamHasEnd(LX_HFILE file, const SLxJP2TopBox& box, jp2_read_error* readError)
{
    jp2_cursor cursor;
    cursor.file = file;
    if (box.contentsEnd < box.contentsStart + 2)
        return false;
    bool ends = false;
    switch (WalkCodestream(cursor, box.contentsStart, box.contentsEnd)) {
    case Walk::End:
        ends = true;
        break;
    case Walk::Cut:
        break;
    case Walk::Unknown:
        ends = EndsWithEocAndZeros(cursor, box.contentsStart, box.contentsEnd);
        break;
    }
    if (readError)
        readError->take(cursor.read_error);
    return ends;
}
