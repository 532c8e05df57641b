// Appends a run of own boxes and the box map: the one road by which the
// writer's close and the reader's repair put metadata after the codestreams.
#include <cstring>
#include <vector>

#include "gnr_system/LxByteArray.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"

namespace
{

// Writes the header and then the payload. When size + 8 fits in 32 bits, the header is 8 bytes:
// the total length, then the type. Otherwise the length field is 1 and a 64-bit total of size + 16
// follows, making a 16-byte header. For example, a 100-byte payload gets length 108. A size of 0
// writes the header alone and never reads data.
bool WriteBox(LX_HFILE file, CLxByteArray* bytes, uint32_t type, const uint8_t* data, uint64_t size)
{
    uint8_t header[16];
    size_t headerSize = 8;
    if (size <= 0xFFFFFFFFull - 8) {
        jp2_io::put_u32(header, uint32_t(size + 8));
        jp2_io::put_u32(header + 4, type);
    } else {
        jp2_io::put_u32(header, 1);
        jp2_io::put_u32(header + 4, type);
        const uint64_t total = size + 16;
        jp2_io::put_u32(header + 8, uint32_t(total >> 32));
        jp2_io::put_u32(header + 12, uint32_t(total));
        headerSize = 16;
    }
    if (!jp2_io::write(file, bytes, header, uint32_t(headerSize)))
        return false;
    while (size > 0) {
        // jp2_io::write takes a 32-bit count, so a large payload goes out in pieces of at most
        // 0x40000000 bytes.
        const uint32_t chunk = size > 0x40000000u ? 0x40000000u : uint32_t(size);
        if (!jp2_io::write(file, bytes, data, chunk))
            return false;
        data += chunk;
        size -= chunk;
    }
    return true;
}

// The box's entry in the map; false when the map could not grow, which
// keeps the entries it held (the growth alone would drop them).
bool AddEntry(SLxJP2PositionsInfo* map, uint32_t type, uint32_t ownCode, uint64_t offset)
{
    const SLxJP2PositionsInfo kept = *map;
    if (jp2_add_position(map, type, ownCode, offset))
        return true;
    *map = kept;
    return false;
}

} // namespace

// Returns 0 on success, -4 for bad arguments, -3 when the map cannot grow, and -9 when a seek or
// write fails. Either a file or a byte array is enough. Boxes always go at the current end. The
// map is optional unless writeMap asks for the map box itself.
int LX_AppendJp2OwnBoxes(LX_HFILE file, CLxByteArray* bytes, const SLxJP2OwnBox* boxes,
                         size_t count, SLxJP2PositionsInfo* map, bool writeMap)
{
    if ((file == LX_INVALID_HFILE && !bytes) || (count && !boxes) || (writeMap && !map))
        return -4;
    const uint64_t end = jp2_io::size(file, bytes);
    if (!jp2_io::seek(file, bytes, end))
        return -9;
    uint64_t offset = end;
    for (size_t i = 0; i < count; ++i) {
        const SLxJP2OwnBox& b = boxes[i];
        if (b.uiSize && !b.pData)
            return -4;
        // The entry is added before its box is written, so a -9 return leaves the map holding this
        // box's entry.
        if (map && !AddEntry(map, b.uiBoxType, b.uiOwnCode, offset))
            return -3;
        if (!WriteBox(file, bytes, b.uiBoxType, b.pData, b.uiSize))
            return -9;
        // This must pick the same header size as WriteBox, or every later offset in the map is
        // wrong. For example, a 100-byte box at 5000 puts the next one at 5108.
        offset += b.uiSize + (b.uiSize <= 0xFFFFFFFFull - 8 ? 8 : 16);
    }
    if (!writeMap)
        return 0;
    // The map lists itself: its own entry is added before the count is read, so the count includes
    // it.
    if (!AddEntry(map, jp2_uuid_4cc, jp2_own_pmap, offset))
        return -3;
    const uint64_t c = map->uiCount;
    // Payload layout: 16 uuid bytes, a 4-byte count, 16 bytes per entry, then 40 bytes taken by
    // the magic and an 8-byte length placed after it.
    std::vector<uint8_t> payload(size_t(16 + 4 + 16 * c + 40));
    uint8_t* p = payload.data();
    memcpy(p, jp2_uuid_pmap, 16);
    jp2_io::put_u32(p + 16, uint32_t(c));
    p += 20;
    for (uint32_t i = 0; i < c; ++i, p += 16) {
        jp2_io::put_u32(p, map->pEntries[i].uiBoxType);
        jp2_io::put_u32(p + 4, map->pEntries[i].uiOwnCode);
        // Each entry is its type, its own code, and its offset as a little-endian 64-bit value.
        jp2_io::put_u64_le(p + 8, map->pEntries[i].uiOffset);
    }
    memcpy(p, jp2_box_map_magic, jp2_box_map_magic_size);
    // Counts the bytes from the count field to the payload's end: 4 + 16c + 40. With c = 2 this
    // gives 76, inside a 92-byte payload.
    jp2_io::put_u64_le(p + jp2_box_map_magic_size, 44 + 16 * c);
    return WriteBox(file, bytes, jp2_uuid_4cc, payload.data(), payload.size()) ? 0 : -9;
}

int LX_AppendJp2OwnBoxes(const char16_t* path, const SLxJP2OwnBox* boxes, size_t count,
                         SLxJP2PositionsInfo* map, bool writeMap)
{
    LX_HFILE file = LX_INVALID_HFILE;
    if (!path ||
        LX_OpenFile(path, LX_FILE_READ | LX_FILE_WRITE, LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE,
                    LX_INVALID_HFILE, &file) != 0)
        return -1;
    // The file is closed whatever the append returned. A close failure turns only a success into
    // -9, so an earlier error code wins.
    const int status = LX_AppendJp2OwnBoxes(file, nullptr, boxes, count, map, writeMap);
    // A lost write may show only at fsync or close.
    if (LX_FlushCloseFile(file, path) != 0 && status == 0)
        return -9;
    return status;
}
