/*
 * Streams the boxes of one type, m_boxType, box after box, reading through m_reader or writing
 * through m_writer. Reading finds each box either from a box map of offsets or by walking
 * top-level boxes from offset 0, over a cursor on a file or over a byte array. Writing appends
 * straight-through boxes at the end of the file or array, and can record each offset in a write
 * map. m_idDone, cleared whenever a box starts, lets the uuid subclass read or write the 16-byte
 * id once per box. Close patches the last box's length and flushes a written file.
 */
#include <cstring>

#include "gnr_system/LxByteArray.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"

// Opens by path and owns the handle, so Close closes it; the cursor reads at its own positions.
bool CLxJP2BoxStream::OpenRead(const char16_t* path, const SLxJP2PositionsInfo* map, int startIndex)
{
    Close();
    if (!path || LX_OpenFile(path, LX_FILE_READ, LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE,
                             LX_INVALID_HFILE, &m_file) != 0) {
        m_file = LX_INVALID_HFILE;
        return false;
    }
    m_ownsFile = true;
    m_cursor.reset(m_file);
    return OpenReadStream(map, startIndex);
}

// The caller keeps the handle: m_ownsFile stays false, so Close leaves the file open.
bool CLxJP2BoxStream::OpenReadFile(LX_HFILE file, const SLxJP2PositionsInfo* map, int startIndex)
{
    Close();
    if (file == LX_INVALID_HFILE)
        return false;
    m_cursor.reset(file);
    return OpenReadStream(map, startIndex);
}

bool CLxJP2BoxStream::OpenRead(CLxByteArray* bytes, const SLxJP2PositionsInfo* map, int startIndex)
{
    Close();
    if (!bytes)
        return false;
    m_bytes = bytes;
    return OpenReadStream(map, startIndex);
}

// Seeks to a box header and opens a top-level reader there. m_idDone is cleared so a uuid stream
// reads the new box's id. Malformed headers become false.
bool CLxJP2BoxStream::OpenBoxAt(uint64_t offset)
{
    m_boxOffset = offset;
    m_idDone = false;
    try {
        if (m_bytes ? !jp2_io::seek(LX_INVALID_HFILE, m_bytes, offset)
                    : !jp2_io::seek(m_cursor, offset))
            return false;
        if (!(m_bytes ? m_reader.open(m_bytes) : m_reader.open(&m_cursor)))
            return false;
    } catch (const CLxJP2ErrorException&) {
        return false;
    }
    return true;
}

// Steps over top-level boxes until one of type m_boxType opens. Closing each skipped box leaves
// the stream at its end, where the next header starts. An open-ended box runs to the end of the
// stream, so no box can follow it.
bool CLxJP2BoxStream::WalkToNext()
{
    // Without a map: the following top-level boxes up to one of the type.
    for (;;) {
        uint64_t offset = m_cursor.position;
        // A byte array keeps its own position, which replaces the cursor's.
        if ((m_bytes && !jp2_io::position(LX_INVALID_HFILE, m_bytes, offset)) || !OpenBoxAt(offset))
            return false;
        if (m_reader.box_type == m_boxType)
            return true;
        if (m_reader.open_ended) {
            m_reader.close();
            return false;
        }
        m_reader.close();
    }
}

// With a map, opens the entry at startIndex (a negative index means 0) and requires its type to
// match. Without a map, walks from offset 0. Any failure closes the stream.
bool CLxJP2BoxStream::OpenReadStream(const SLxJP2PositionsInfo* map, int startIndex)
{
    m_readMap = map;
    bool ok;
    if (map) {
        const uint32_t index = startIndex > 0 ? uint32_t(startIndex) : 0;
        ok = index < map->uiCount && map->pEntries && OpenBoxAt(map->pEntries[index].uiOffset) &&
             m_reader.box_type == m_boxType;
    } else {
        const bool start =
            m_bytes ? jp2_io::seek(LX_INVALID_HFILE, m_bytes, 0) : jp2_io::seek(m_cursor, 0);
        ok = start && WalkToNext();
    }
    if (!ok)
        Close();
    return ok;
}

// Works only while reading. The current box is closed first, which skips its unread contents.
bool CLxJP2BoxStream::Next()
{
    if (m_writer.is_open())
        return false;
    if (!m_reader.is_open())
        return false;
    const uint64_t current = m_boxOffset;
    const bool openEnded = m_reader.open_ended;
    m_reader.close();
    if (m_readMap) {
        const SLxJP2PositionsInfo* map = m_readMap;
        uint32_t i = 0;
        // Example: entries at offsets 0, 40 and 500 with current 40 stop at index 2, which is then
        // checked for the type.
        while (i < map->uiCount && map->pEntries[i].uiOffset <= current)
            ++i;
        // Entries out of file order must not lead back to a box already read.
        while (i < map->uiCount &&
               (map->pEntries[i].uiBoxType != m_boxType || map->pEntries[i].uiOffset <= current))
            ++i;
        return i < map->uiCount && OpenBoxAt(map->pEntries[i].uiOffset) &&
               m_reader.box_type == m_boxType;
    }
    // Without a map, an open-ended box leaves no later box to walk to.
    if (openEnded)
        return false;
    return WalkToNext();
}

// -1 when nothing is open or the box length is unknown.
int64_t CLxJP2BoxStream::Remaining() const
{
    if (!m_reader.is_open() || m_reader.open_ended)
        return -1;
    return int64_t(m_reader.remaining());
}

// Reads the rest of the box in one piece. An open-ended box yields what the stream still holds. A
// known-length box fails when its stated contents are longer than the stream or exceed 0x7FFFFFFF
// bytes.
bool CLxJP2BoxStream::ReadRest(std::vector<uint8_t>& out)
{
    out.clear();
    if (!m_reader.is_open())
        return false;
    const uint64_t available = m_reader.available();
    const uint64_t wanted = m_reader.open_ended ? available : m_reader.remaining();
    if (wanted > available || wanted > 0x7FFFFFFF)
        return false;
    out.resize(size_t(wanted));
    return wanted == 0 || m_reader.read(out.data(), int32_t(wanted)) == int32_t(wanted);
}

// -1 when no box is open; sizes above 0x7FFFFFFF are cut to that, and reads stop at the box end.
int32_t CLxJP2BoxStream::Read(void* buffer, uint32_t size)
{
    if (!m_reader.is_open())
        return -1;
    return m_reader.read(buffer, size > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(size));
}

// Each new box goes at the current end of the file or byte array, and its offset goes into the
// write map when there is one. The writer writes straight through, and an exception from the
// header write becomes false.
bool CLxJP2BoxStream::BeginWriteBox(uint32_t ownCode)
{
    uint64_t end = jp2_io::size(m_file, m_bytes);
    if (!jp2_io::seek(m_file, m_bytes, end))
        return false;
    if (m_writeMap && !jp2_add_position(m_writeMap, m_boxType, ownCode, end))
        return false;
    m_boxOffset = end;
    m_idDone = false;
    m_writer.reset();
    m_writer.box_type = m_boxType;
    m_writer.write_through = true;
    m_writer.file = m_file;
    // Bytes are used only when no file is set, so the writer has a single destination.
    m_writer.bytes = m_file == LX_INVALID_HFILE ? m_bytes : nullptr;
    try {
        return m_writer.write_header();
    } catch (const CLxJP2ErrorException&) {
        m_writer.reset();
        return false;
    }
}

// Opens the file for reading and writing and owns it; m_writesFile makes Close flush before
// closing, so late write errors are reported.
bool CLxJP2BoxStream::OpenWrite(const char16_t* path, SLxJP2PositionsInfo* map, uint32_t ownCode)
{
    Close();
    if (!path ||
        LX_OpenFile(path, LX_FILE_READ | LX_FILE_WRITE, LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE,
                    LX_INVALID_HFILE, &m_file) != 0) {
        m_file = LX_INVALID_HFILE;
        return false;
    }
    m_ownsFile = true;
    m_writesFile = true;
    m_writeMap = map;
    if (BeginWriteBox(ownCode))
        return true;
    Close();
    return false;
}

// Appends to a byte array with own code 0 and no map.
bool CLxJP2BoxStream::OpenAppend(CLxByteArray* bytes)
{
    Close();
    if (!bytes)
        return false;
    m_bytes = bytes;
    if (BeginWriteBox(0))
        return true;
    Close();
    return false;
}

// Closing patches the current box's length, and a new box is started only when that succeeded.
bool CLxJP2BoxStream::Next(uint32_t ownCode)
{
    if (!m_writer.is_open())
        return false;
    bool closed;
    try {
        closed = m_writer.close();
    } catch (const CLxJP2ErrorException&) {
        closed = false;
    }
    return closed && BeginWriteBox(ownCode);
}

// Returns size when all bytes were taken; a size that does not fit int32_t, or any failure, gives
// -1.
int32_t CLxJP2BoxStream::Write(const void* data, uint32_t size)
{
    if (!m_writer.is_open() || size > 0x7FFFFFFF)
        return -1;
    try {
        if (!m_writer.write(data, size))
            return -1;
    } catch (const CLxJP2ErrorException&) {
        return -1;
    }
    return int32_t(size);
}

// Closes whichever side is open; false when the writer's close or the final flush failed. All
// state is cleared, so the object can be opened again.
bool CLxJP2BoxStream::Close()
{
    m_reader.close();
    bool ok = true;
    if (m_writer.is_open()) {
        try {
            ok = m_writer.close();
        } catch (const CLxJP2ErrorException&) {
            ok = false;
        }
    }
    m_writer.reset();
    if (m_ownsFile && m_file != LX_INVALID_HFILE) {
        // A lost write may show only at fsync or close.
        if (m_writesFile)
            ok = LX_FlushCloseFile(m_file, nullptr) == 0 && ok;
        else
            LX_CloseFile(m_file);
    }
    m_file = LX_INVALID_HFILE;
    m_ownsFile = false;
    m_writesFile = false;
    m_cursor.reset(LX_INVALID_HFILE);
    m_bytes = nullptr;
    m_readMap = nullptr;
    m_writeMap = nullptr;
    m_idDone = false;
    return ok;
}

// The first read of each box fills id from the first 16 contents bytes; later reads leave id as it
// is and return contents only.
int32_t CLxJP2UUIDStream::Read(uint8_t (&id)[16], void* buffer, uint32_t size)
{
    if (!m_reader.is_open())
        return -1;
    if (!m_idDone) {
        if (CLxJP2BoxStream::Read(id, 16) != 16)
            return -1;
        m_idDone = true;
    }
    return CLxJP2BoxStream::Read(buffer, size);
}

// Reads the id first when it has not been read yet for this box, then the rest of the contents.
bool CLxJP2UUIDStream::ReadBox(uint8_t (&id)[16], std::vector<uint8_t>& data)
{
    data.clear();
    if (!m_reader.is_open())
        return false;
    if (!m_idDone) {
        if (CLxJP2BoxStream::Read(id, 16) != 16)
            return false;
        m_idDone = true;
    }
    return ReadRest(data);
}

// Writes id before the first data of each box, once per box, because BeginWriteBox clears
// m_idDone.
int32_t CLxJP2UUIDStream::Write(const uint8_t (&id)[16], const void* data, uint32_t size)
{
    if (!m_writer.is_open())
        return -1;
    if (!m_idDone) {
        if (CLxJP2BoxStream::Write(id, 16) != 16)
            return -1;
        m_idDone = true;
    }
    return CLxJP2BoxStream::Write(data, size);
}

// The value is encoded with put_u32 into 4 bytes, written after the id on the first call for a
// box.
int32_t CLxJP2UUIDStream::WriteUint32(const uint8_t (&id)[16], uint32_t value)
{
    uint8_t b[4];
    jp2_io::put_u32(b, value);
    return Write(id, b, 4);
}
