// The byte stream under boxes, sources and targets: a file of the file API
// (64-bit positions) or a CLxByteArray (its current offset). Exactly one of
// the two is set; a file is LX_INVALID_HFILE when absent.
//
// Readers may instead read a file through a cursor: a position of its own,
// read with positioned reads. The file's shared position is neither used
// nor moved, so cursors over one open file may read it on several threads
// at once (one cursor per thread).
#pragma once

#include <cstdint>

#include "w32_system/LxTypes.h"

class CLxByteArray;

// The failed read of a reader: a short read alone may be the end of the
// file, so a reader that must tell the two apart asks this. The last
// failure is kept: the system call ("pread" or "read") and its errno.
struct jp2_read_error {
    const char* call = nullptr; // null: no read failed
    int error = 0;

    bool failed() const { return call != nullptr; }
    void note(const char* failedCall, int failedErrno)
    {
        call = failedCall;
        error = failedErrno;
    }
    // Adds what another reader saw.
    void take(const jp2_read_error& other)
    {
        if (other.failed())
            *this = other;
    }
};

struct jp2_cursor {
    static constexpr uint32_t ahead_capacity = 4096;

    LX_HFILE file = LX_INVALID_HFILE;
    uint64_t position = 0;
    // Small reads are served from the file's bytes read ahead of them: the
    // box headers before a codestream then cost one read, not dozens.
    // Reads of the capacity or more go straight to the caller.
    uint64_t ahead_start = 0;
    uint32_t ahead_size = 0;
    uint8_t ahead[ahead_capacity];
    // Kept over reset: a failed read is the reader's, whatever it reads next.
    jp2_read_error read_error;

    // Over the file (or none), at its start, nothing read ahead.
    void reset(LX_HFILE over)
    {
        file = over;
        position = 0;
        ahead_size = 0;
    }
};

// A file opened for reading that is closed with its holder.
class jp2_read_file
{
  public:
    jp2_read_file() = default;
    ~jp2_read_file() { close(); }
    jp2_read_file(const jp2_read_file&) = delete;
    jp2_read_file& operator=(const jp2_read_file&) = delete;

    // False (nothing open) when the file cannot be opened.
    bool open(const char16_t* path);
    // Takes over an open file (a descriptor opened for reading), closing
    // the one held.
    void adopt(LX_HFILE file);
    void close();
    LX_HFILE get() const { return m_file; }

  private:
    LX_HFILE m_file = LX_INVALID_HFILE;
};

namespace jp2_io
{

// Through a cursor, which moves past the bytes read: bytes moved (fewer at
// the end or when a read fails, which the cursor's read_error notes).
uint32_t read(jp2_cursor& cursor, void* buffer, uint32_t count);
// False for a position the file API cannot take (past 2^63 - 1).
bool seek(jp2_cursor& cursor, uint64_t position);
// Total bytes of the cursor's file (0 when unknown).
uint64_t size(const jp2_cursor& cursor);

// Bytes moved (fewer at the end; 0 on failure). A failed file read is
// noted in error (which may be null over a byte array).
uint32_t read(LX_HFILE file, CLxByteArray* bytes, void* buffer, uint32_t count,
              jp2_read_error* error);
// Over a byte array the bytes overwrite up to its used size and append the
// rest. False when not everything was written.
bool write(LX_HFILE file, CLxByteArray* bytes, const void* data, uint32_t count);
// Absolute position; a byte array cannot be positioned past its used size.
bool seek(LX_HFILE file, CLxByteArray* bytes, uint64_t position);
bool position(LX_HFILE file, CLxByteArray* bytes, uint64_t& position);
// Total bytes of the stream (0 when unknown).
uint64_t size(LX_HFILE file, CLxByteArray* bytes);

inline uint32_t get_u32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void put_u32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline uint64_t get_u64_le(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
inline void put_u64_le(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace jp2_io
