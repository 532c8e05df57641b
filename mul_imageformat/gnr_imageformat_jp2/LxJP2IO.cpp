/*
 * Moves the bytes of JP2 boxes over either a file handle or a CLxByteArray. The handle-or-array
 * functions use the file whenever it is not LX_INVALID_HFILE, and otherwise the array's current
 * offset. A cursor instead keeps its own position and reads with pread: small reads are served
 * from a 4096-byte read-ahead block, and reads of that size or more skip the block. jp2_read_file
 * owns one handle and closes it whenever it opens, adopts or closes.
 */
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gnr_system/LxByteArray.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"

bool jp2_read_file::open(const char16_t* path)
{
    // The held file is closed first; on failure m_file is reset so that a later close does
    // nothing.
    close();
    if (!path || LX_OpenFile(path, LX_FILE_READ, LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE,
                             LX_INVALID_HFILE, &m_file) != 0) {
        m_file = LX_INVALID_HFILE;
        return false;
    }
    return true;
}

void jp2_read_file::adopt(LX_HFILE file)
{
    close();
    m_file = file;
}

void jp2_read_file::close()
{
    if (m_file != LX_INVALID_HFILE)
        LX_CloseFile(m_file);
    m_file = LX_INVALID_HFILE;
}

namespace jp2_io
{

namespace
{

// Up to count bytes at the file offset; fewer at the end of the file or
// when a read fails, which error notes.
uint32_t ReadAt(int fd, uint8_t* buffer, uint32_t count, uint64_t at, jp2_read_error& error)
{
    uint32_t done = 0;
    // The guard keeps at + count within off_t's signed range; a start beyond it reads nothing.
    while (done < count && at <= uint64_t(INT64_MAX) - count) {
        const ssize_t n = pread(fd, buffer + done, count - done, off_t(at + done));
        // Reads interrupted by a signal are retried. Other errors are noted and stop the loop, as
        // does 0 (end of file).
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error.note("pread", errno);
        if (n <= 0)
            break;
        done += uint32_t(n);
    }
    return done;
}

} // namespace

uint32_t read(jp2_cursor& cursor, void* buffer, uint32_t count)
{
    const int fd = LX_FdOf(cursor.file);
    if (fd < 0 || !buffer)
        return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const uint64_t at = cursor.position;
        const uint32_t left = count - done;
        // E.g. with 4096 bytes held from 0, position 4000 and 200 wanted: 96 are copied here, the
        // block is refilled at 4096, and the next pass copies the other 104.
        if (at >= cursor.ahead_start && at - cursor.ahead_start < cursor.ahead_size) {
            const uint64_t held = cursor.ahead_start + cursor.ahead_size - at;
            const uint32_t n = held < left ? uint32_t(held) : left;
            memcpy(p + done, cursor.ahead + (at - cursor.ahead_start), n);
            cursor.position += n;
            done += n;
            continue;
        }
        // A request of the capacity or more that the block does not cover is read straight into
        // the caller's buffer, and a short result ends the call.
        if (left >= jp2_cursor::ahead_capacity) {
            const uint32_t n = ReadAt(fd, p + done, left, at, cursor.read_error);
            cursor.position += n;
            done += n;
            break;
        }
        cursor.ahead_start = at;
        cursor.ahead_size =
            ReadAt(fd, cursor.ahead, jp2_cursor::ahead_capacity, at, cursor.read_error);
        // An empty refill means end of file or a failed read, so what was moved so far is
        // returned.
        if (cursor.ahead_size == 0)
            break;
    }
    return done;
}

bool seek(jp2_cursor& cursor, uint64_t position)
{
    if (position > uint64_t(INT64_MAX))
        return false;
    // Only the position moves; nothing is read until the next read.
    cursor.position = position;
    return true;
}

uint64_t size(const jp2_cursor& cursor)
{
    return size(cursor.file, nullptr);
}

uint32_t read(LX_HFILE file, CLxByteArray* bytes, void* buffer, uint32_t count,
              jp2_read_error* error)
{
    if (count == 0)
        return 0;
    if (file != LX_INVALID_HFILE) {
        uint32_t done = 0;
        if (LX_ReadFile(file, buffer, count, &done, nullptr) != 0) {
            if (error)
                error->note("read", errno);
            return 0;
        }
        return done;
    }
    if (!bytes)
        return 0;
    // The array path clamps count to the bytes after the offset and advances the offset by what
    // was copied.
    const uint32_t offset = bytes->GetCurrentOffset();
    const uint32_t size = bytes->GetSize();
    if (offset >= size)
        return 0;
    if (count > size - offset)
        count = size - offset;
    memcpy(buffer, bytes->GetData() + offset, count);
    bytes->SetCurrentOffset(offset + count);
    return count;
}

bool write(LX_HFILE file, CLxByteArray* bytes, const void* data, uint32_t count)
{
    if (count == 0)
        return true;
    if (file != LX_INVALID_HFILE) {
        uint32_t done = 0;
        return LX_WriteFile(file, data, count, &done, nullptr) == 0 && done == count;
    }
    if (!bytes)
        return false;
    const uint32_t offset = bytes->GetCurrentOffset();
    const uint32_t size = bytes->GetSize();
    // Tag count sits right after the 128-byte header, and the tag table starts at 132 with 12-byte
    // entries (signature, offset, length) that every later offset check relies on.
    if (offset > size || uint64_t(offset) + count > 0xFFFFFFFFull)
        return false;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // E.g. size 100, offset 90, count 30: 10 bytes overwrite, and the other 20 are appended.
    uint32_t over = size - offset < count ? size - offset : count;
    if (over)
        memcpy(bytes->GetData(size) + offset, src, over);
    const uint32_t rest = count - over;
    if (rest > bytes->GetAllocated() - bytes->GetSize()) {
        // Codestreams arrive in many pieces: grow by the size held so far,
        // not by the array's small step, so that the bytes move few times.
        const uint64_t room = std::min<uint64_t>(std::max<uint64_t>(rest, bytes->GetSize()),
                                                 0xFFFFFFFFull - bytes->GetSize());
        bytes->SetData(nullptr, uint32_t(room), eLxByteArrayOpAppend, eLxByteArrayAllocExact);
    }
    if (rest &&
        bytes->SetData(src + over, rest, eLxByteArrayOpAppend, eLxByteArrayAllocIncrement) != 0)
        return false;
    return bytes->SetCurrentOffset(offset + count) == 0;
}

bool seek(LX_HFILE file, CLxByteArray* bytes, uint64_t position)
{
    if (file != LX_INVALID_HFILE) {
        if (position > 0x7FFFFFFFFFFFFFFFull)
            return false;
        // The 64-bit position is passed as its low and high 32-bit halves.
        return LX_SeekFile(file, int32_t(uint32_t(position)), int32_t(uint32_t(position >> 32)),
                           0) == 0;
    }
    // Seeking to the used size is allowed, so that writes there append.
    if (!bytes || position > bytes->GetSize())
        return false;
    return bytes->SetCurrentOffset(uint32_t(position)) == 0;
}

bool position(LX_HFILE file, CLxByteArray* bytes, uint64_t& position)
{
    if (file != LX_INVALID_HFILE)
        return LX_FilePosition(file, &position) == 0;
    if (!bytes)
        return false;
    position = bytes->GetCurrentOffset();
    return true;
}

uint64_t size(LX_HFILE file, CLxByteArray* bytes)
{
    if (file != LX_INVALID_HFILE) {
        uint64_t n = 0;
        LX_GetFileSize(file, &n);
        return n;
    }
    return bytes ? bytes->GetSize() : 0;
}

} // namespace jp2_io
