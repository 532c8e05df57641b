// The box map: its constants, its form in memory and its reading.
#include <cstring>

#include "gnr_system/LxByteArray.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAlloc.h"

// 16-byte ids of uuid boxes; ReadBoxMap accepts only a uuid box whose id equals jp2_uuid_pmap.
const uint8_t jp2_uuid_scdb[16] = {0x8D, 0x5E, 0x15, 0x4E, 0x0A, 0x36, 0xDB, 0x41,
                                   0xB2, 0xE2, 0xE2, 0xD9, 0xF2, 0x96, 0x97, 0x09};
const uint8_t jp2_uuid_vcdb[16] = {0x8D, 0x4E, 0x14, 0x5E, 0x0A, 0x36, 0xDB, 0x51,
                                   0xB2, 0xE2, 0xE2, 0xD8, 0xF2, 0x86, 0x87, 0x08};
const uint8_t jp2_uuid_binl[16] = {0x9D, 0x6E, 0x25, 0x4D, 0x0E, 0x46, 0xDB, 0x4F,
                                   0xB4, 0xE8, 0xE4, 0xD9, 0xF1, 0x96, 0x90, 0x09};
const uint8_t jp2_uuid_pmap[16] = {0x8D, 0x5E, 0x25, 0x4E, 0x0A, 0x36, 0xDB, 0x42,
                                   0xB1, 0xE1, 0xE1, 0xD9, 0xF1, 0x96, 0x97, 0x09};

// The static_assert ties the length of this text to jp2_generator_comment_size, so an edit that
// changes the length stops the build.
const char jp2_generator_comment[] = "<!-- Veltmarshoptronica QX, www.veltmarshoptronica.com -->";
static_assert(sizeof jp2_generator_comment == jp2_generator_comment_size + 1,
              "the generator comment has a fixed size");
// Compared with the first jp2_box_map_magic_size bytes of the end record; the terminating zero is
// not compared.
const char jp2_box_map_magic[] = "VELTMARSHOPTRONICA QX BOX MAP 00";
static_assert(sizeof jp2_box_map_magic == jp2_box_map_magic_size + 1, "the magic has 32 bytes");

namespace
{

// The end record sits at the very end of the stream: the magic followed by N as an 8-byte
// little-endian number.
constexpr uint64_t kEndRecord = 40; // magic and N
// One map entry in the stream: box type and own code read with get_u32, then the offset as 8
// little-endian bytes.
constexpr uint64_t kEntrySize = 16;

} // namespace

// Allocated zeroed, so a new map has no entries and a null pEntries until something allocates
// them.
SLxJP2PositionsInfo* LX_NewJp2PositionsInfo()
{
    return static_cast<SLxJP2PositionsInfo*>(
        CLxAlloc::Alloc(LX_HEAP_ZERO_MEMORY, sizeof(SLxJP2PositionsInfo)));
}

// Accepts null; the entries are freed together with the map.
void LX_FreeJp2PositionsInfo(SLxJP2PositionsInfo* map)
{
    if (!map)
        return;
    CLxAlloc::Free(map->pEntries);
    CLxAlloc::Free(map);
}

// Same lookup as find_box_entry, so a negative start searches from the first entry.
int LX_FindJp2BoxPosition(const SLxJP2PositionsInfo* map, uint32_t boxType, uint32_t ownCode,
                          int start)
{
    return find_box_entry(map, boxType, ownCode, start);
}

// Makes room for n more entries, growing by n or by 10, whichever is larger; with 10 allocated, 10
// used and n 1, the map grows to 20. A count above the allocation is only traced. When the new
// size does not fit 32 bits or the reallocation fails, both counts become 0 and false is returned.
bool ensure_free_positions_info(SLxJP2PositionsInfo* map, uint32_t n)
{
    if (!map) {
        LX_TRACE(u"ensure_free_positions_info() : NULL == pPositions");
        return false;
    }
    if (map->uiCount > map->uiCountAllocated)
        LX_TRACE(u"ensure_free_positions_info() : pPositions->uiCount > "
                 u"pPositions->uiCountAllocated");
    if (map->pEntries && uint64_t(map->uiCount) + n <= map->uiCountAllocated)
        return true;
    const uint64_t grown = uint64_t(map->uiCountAllocated) + (n > 10 ? n : 10);
    void* entries = nullptr;
    if (grown <= 0xFFFFFFFFull && grown >= map->uiCount)
        entries = CLxAlloc::ReAlloc(map->pEntries, size_t(grown) * sizeof(SLxJP2BoxPosition), 0);
    if (!entries) {
        map->uiCount = 0;
        map->uiCountAllocated = 0;
        return false;
    }
    map->pEntries = static_cast<SLxJP2BoxPosition*>(entries);
    map->uiCountAllocated = uint32_t(grown);
    return true;
}

// Appends one entry after making room; on false, nothing was added.
bool jp2_add_position(SLxJP2PositionsInfo* map, uint32_t boxType, uint32_t ownCode, uint64_t offset)
{
    if (!ensure_free_positions_info(map, 1))
        return false;
    map->pEntries[map->uiCount] = {boxType, ownCode, offset};
    ++map->uiCount;
    return true;
}

namespace
{

// Locates the map from the end of the stream. The last 40 bytes hold the magic and N, and the uuid
// box holding the map is opened 24 + N bytes before the end; a 1000-byte stream with N 76 opens it
// at 900. Every failure returns -9 with *out unchanged.
int ReadBoxMap(jp2_cursor& cursor, CLxByteArray* bytes, SLxJP2PositionsInfo** out)
{
    // A byte array is seeked directly; a file goes through the cursor, so the file's own position
    // is not moved.
    auto seek = [&](uint64_t at) {
        return bytes ? jp2_io::seek(LX_INVALID_HFILE, bytes, at) : jp2_io::seek(cursor, at);
    };
    const uint64_t size = bytes ? jp2_io::size(LX_INVALID_HFILE, bytes) : jp2_io::size(cursor);
    if (size < kEndRecord || !seek(size - kEndRecord))
        return -9;
    uint8_t record[kEndRecord];
    const uint32_t got = bytes
                             ? jp2_io::read(LX_INVALID_HFILE, bytes, record, sizeof record, nullptr)
                             : jp2_io::read(cursor, record, sizeof record);
    if (got != sizeof record || memcmp(record, jp2_box_map_magic, jp2_box_map_magic_size) != 0)
        return -9;
    const uint64_t n = jp2_io::get_u64_le(record + jp2_box_map_magic_size);
    // Rejects an N below 44 or one that would reach before the start of the stream.
    if (n > size - 24 || n < 44 || !seek(size - 24 - n))
        return -9;

    SLxJP2PositionsInfo* map = nullptr;
    try {
        jp2_box_reader box;
        const bool opened = bytes ? box.open(bytes) : box.open(&cursor);
        uint8_t id[16];
        uint32_t count = 0;
        if (!opened || box.box_type != jp2_uuid_4cc || box.read(id, 16) != 16 ||
            memcmp(id, jp2_uuid_pmap, 16) != 0 || !box.read_u32(count) || count == 0)
            return -9;
        // The entries and the end record must lie inside the box and the
        // stream before anything is allocated.
        const uint64_t room = box.available();
        // room is bounded by the real stream, so a large count cannot cause a huge allocation; a
        // count of 2 needs at least 40 + 32 bytes.
        if (room < kEndRecord || (room - kEndRecord) / kEntrySize < count)
            return -9;
        map = LX_NewJp2PositionsInfo();
        if (!map)
            return -9;
        map->pEntries = static_cast<SLxJP2BoxPosition*>(
            CLxAlloc::Alloc(0, size_t(count) * sizeof(SLxJP2BoxPosition)));
        if (!map->pEntries) {
            LX_FreeJp2PositionsInfo(map);
            return -9;
        }
        map->uiCountAllocated = count;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t entry[kEntrySize];
            if (box.read(entry, sizeof entry) != int32_t(sizeof entry)) {
                LX_FreeJp2PositionsInfo(map);
                return -9;
            }
            map->pEntries[i] = {jp2_io::get_u32(entry), jp2_io::get_u32(entry + 4),
                                jp2_io::get_u64_le(entry + 8)};
        }
        map->uiCount = count;
        box.close();
    } catch (const CLxJP2ErrorException&) {
        LX_FreeJp2PositionsInfo(map);
        return -9;
    }
    *out = map;
    return 0;
}

} // namespace

// Reads the map from a file or a byte array, and a valid file handle takes precedence over bytes.
// Read failures seen by the cursor are copied to readError when one is given. Returns -4 for a
// null out.
int LX_ReadJp2BoxMapFrom(LX_HFILE file, CLxByteArray* bytes, SLxJP2PositionsInfo** out,
                         jp2_read_error* readError)
{
    if (!out)
        return -4;
    *out = nullptr;
    // A file is read at positions of its own: a caller's position stays.
    jp2_cursor cursor;
    cursor.file = file;
    if (file != LX_INVALID_HFILE)
        bytes = nullptr;
    const int status = ReadBoxMap(cursor, bytes, out);
    if (readError)
        readError->take(cursor.read_error);
    return status;
}

// Opens the file only for this lookup and closes it again afterwards.
int LX_ReadJp2BoxMap(const char16_t* path, SLxJP2PositionsInfo** out)
{
    if (!out)
        return -4;
    *out = nullptr;
    LX_HFILE file = LX_INVALID_HFILE;
    if (!path || LX_OpenFile(path, LX_FILE_READ, LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE,
                             LX_INVALID_HFILE, &file) != 0)
        return 0;
    const int status = LX_ReadJp2BoxMapFrom(file, nullptr, out);
    LX_CloseFile(file);
    return status;
}
