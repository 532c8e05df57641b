/*
 * Reads and writes single JP2 boxes. A jp2_box_reader takes its stream from one of four sources: a
 * file handle, a byte array, a cursor, or a parent box that lends its stream until the sub-box
 * closes. Its positions are absolute stream offsets, and reads are clamped to the box contents. A
 * jp2_box_writer works in one of two ways: it buffers the contents and writes header and contents
 * at close with the exact length, or it writes straight through behind a placeholder header whose
 * length close patches in. Malformed headers throw through LX_RaiseJp2Error, but a stream that
 * ends inside a header only leaves the reader closed. find_box_entry searches the in-memory box
 * list.
 */
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"

#include <climits>
#include <cstring>

#include "gnr_system/LxByteArray.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "w32_system/memory/LxAlloc.h"

namespace
{

const char kIllegalExtended[] = "Illegal extended box length encountered in JP2 file.";
const char kIllegalLength[] = "Illegal box length field encountered in JP2 file.";
const char kSubBoxTooLong[] =
    "Error encountered in box structure used by JP2 or a JP2 family file format.  A sub-box "
    "appears to be too long to fit within its parent super-box.";
const char kReadClosed[] = "Attempting to read from a closed JP2 file box.";
const char kWriteFailed[] = "Failed to write to the file.";
const char kCodestreamTooLong[] =
    "The codestream outgrew the 4 GiB that its box header can record.";

} // namespace

// Scans linearly from start, treating a negative start as 0, for the first entry that matches both
// codes. An index that does not fit in int is reported as -1, the same as not found. Example: for
// entries (jp2c,0), (xml ,1), (jp2c,1), searching jp2c/1 from 0 returns 2.
int find_box_entry(const SLxJP2PositionsInfo* list, uint32_t boxType, uint32_t ownCode, int start)
{
    if (!list || !list->pEntries)
        return -1;
    for (uint32_t i = start > 0 ? uint32_t(start) : 0; i < list->uiCount; ++i) {
        const SLxJP2BoxPosition& e = list->pEntries[i];
        if (e.uiBoxType == boxType && e.uiOwnCode == ownCode)
            return i <= uint32_t(INT_MAX) ? int(i) : -1;
    }
    return -1;
}

// ---- jp2_box_reader ---------------------------------------------------------

void jp2_box_reader::clear()
{
    // Resets every field except m_readError, so read errors survive a close and a reopen; the box
    // counts as closed because box_type is 0.
    box_type = 0;
    contents_start = 0;
    contents_end = 0;
    position = 0;
    open_ended = false;
    file = LX_INVALID_HFILE;
    bytes = nullptr;
    cursor = nullptr;
    parent = nullptr;
}

// Folds the errors held by the cursor and by this box into the parent, then returns the stream the
// parent lent in open_sub. It must run before clear(), which drops the handles.
void jp2_box_reader::hand_back()
{
    // Kept past the close, when the box no longer holds the stream.
    if (cursor)
        m_readError.take(cursor->read_error);
    if (parent) {
        parent->m_readError.take(m_readError);
        parent->file = file;
        parent->bytes = bytes;
        parent->cursor = cursor;
    }
}

// Uses the cursor when one is set; otherwise reads the file or byte array and records failures in
// m_readError.
uint32_t jp2_box_reader::stream_read(void* buffer, uint32_t count)
{
    return cursor ? jp2_io::read(*cursor, buffer, count)
                  : jp2_io::read(file, bytes, buffer, count, &m_readError);
}

// Combines the box's own errors with those the cursor holds, without changing either.
jp2_read_error jp2_box_reader::read_error() const
{
    jp2_read_error error = m_readError;
    if (cursor)
        error.take(cursor->read_error);
    return error;
}

bool jp2_box_reader::stream_seek(uint64_t target)
{
    return cursor ? jp2_io::seek(*cursor, target) : jp2_io::seek(file, bytes, target);
}

// With a cursor the position is its own field and cannot fail; a file or byte array has to be
// asked.
bool jp2_box_reader::stream_position(uint64_t& at) const
{
    if (cursor) {
        at = cursor->position;
        return true;
    }
    return jp2_io::position(file, bytes, at);
}

uint64_t jp2_box_reader::stream_size() const
{
    return cursor ? jp2_io::size(*cursor) : jp2_io::size(file, bytes);
}

bool jp2_box_reader::open(LX_HFILE f)
{
    clear();
    file = f;
    return open_header();
}

bool jp2_box_reader::open(CLxByteArray* b)
{
    clear();
    bytes = b;
    return open_header();
}

bool jp2_box_reader::open(jp2_cursor* c)
{
    clear();
    cursor = c;
    return open_header();
}

// A sub-box header needs at least 8 unread parent bytes. The parent's handles are nulled while the
// sub-box holds them, so the parent cannot touch the stream until hand_back returns them. The
// parent stays open, because its box_type is unchanged.
bool jp2_box_reader::open_sub(jp2_box_reader* p)
{
    clear();
    if (!p || !p->is_open() || p->position > p->contents_end || p->contents_end - p->position < 8)
        return false;
    parent = p;
    file = p->file;
    bytes = p->bytes;
    cursor = p->cursor;
    p->file = LX_INVALID_HFILE;
    p->bytes = nullptr;
    p->cursor = nullptr;
    return open_header();
}

bool jp2_box_reader::open_header()
{
    // The parent's position before the header, used to leave the parent just after the bytes
    // consumed when opening stops.
    const uint64_t parentPosition = parent ? parent->position : 0;
    box_type = 1; // reading allowed while the header is read
    contents_start = 0;
    // With an unbounded end and position 0, position counts the header bytes read, which
    // headerBytes picks up below.
    contents_end = open_end;
    position = 0;
    open_ended = true;

    // A header that the stream cannot hold only ends the box sequence; the
    // parent gets its stream back, positioned after what was consumed.
    auto closeQuietly = [&]() {
        if (parent)
            parent->position = parentPosition + position;
        hand_back();
        clear();
        return false;
    };
    // Like closeQuietly, but it throws; the stream is handed back first so the parent stays usable
    // after the exception.
    auto fail = [&](const char* text) {
        if (parent)
            parent->position = parentPosition + position;
        hand_back();
        clear();
        LX_RaiseJp2Error(text);
    };

    uint32_t lbox = 0, tbox = 0;
    // A TBox of 0 is treated like the end of the stream, so no box is opened.
    if (!read_u32(lbox) || !read_u32(tbox) || tbox == 0)
        return closeQuietly();
    uint64_t length = 0;
    bool known = false;
    // LBox 1 means a 64-bit XLBox follows and counts all 16 header bytes; for example, hi 0 and lo
    // 40 give 24 contents bytes.
    if (lbox == 1) {
        // The extended length must lie inside the parent too.
        if (parent && parent->contents_end - parentPosition < 16)
            fail(kSubBoxTooLong);
        uint32_t hi = 0, lo = 0;
        if (!read_u32(hi) || !read_u32(lo))
            return closeQuietly();
        // An extended length below 16 cannot hold even its own header.
        if (hi == 0 && lo < 16)
            fail(kIllegalExtended);
        // Only values under these limits become a known length; larger ones leave the box
        // open-ended.
        if (hi < 0x7FFFFFFF && lo < 0xFFFFFFFF) {
            length = ((uint64_t(hi) << 32) | lo) - 16;
            known = true;
        }
    } else if (lbox != 0) {
        // A plain LBox counts its 8 header bytes, so values 2 to 7 are malformed; LBox 20 gives 12
        // contents bytes. LBox 0 skips this branch and leaves the box open-ended.
        if (lbox < 8)
            fail(kIllegalLength);
        if (lbox < 0xFFFFFFFF) {
            length = lbox - 8;
            known = true;
        }
    }

    // A sub-box derives its start from the parent's position, while a top-level box asks the
    // stream where the header ended.
    const uint64_t headerBytes = position;
    if (parent) {
        contents_start = parentPosition + headerBytes;
    } else if (!stream_position(contents_start)) {
        return closeQuietly();
    }
    position = contents_start;
    box_type = tbox;
    open_ended = true;
    contents_end = open_end;
    // The subtraction form keeps contents_start + length from passing open_end; a length that does
    // not fit leaves the box open-ended.
    if (known && contents_start <= open_end && length <= open_end - contents_start) {
        contents_end = contents_start + length;
        open_ended = false;
    }
    if (parent) {
        // An open-ended sub-box ends where its parent ends; a known end beyond the parent's
        // throws.
        if (open_ended)
            contents_end = parent->contents_end; // never runs past its parent
        else if (contents_end > parent->contents_end)
            fail(kSubBoxTooLong);
    }
    return true;
}

// Throws only when the box is closed. Reads are cut at contents_end, and position advances by what
// the stream actually returned. Example: at position 100 with contents_end 103, a count of 8 reads
// at most 3 bytes.
int32_t jp2_box_reader::read(void* buffer, int32_t count)
{
    if (box_type == 0)
        LX_RaiseJp2Error(kReadClosed);
    if (count <= 0 || position >= contents_end)
        return 0;
    if (uint64_t(count) > contents_end - position)
        count = int32_t(contents_end - position);
    const uint32_t done = stream_read(buffer, uint32_t(count));
    position += done;
    return int32_t(done);
}

// A short read still advances position by the bytes it got, and value is left unchanged.
bool jp2_box_reader::read_u32(uint32_t& value)
{
    uint8_t b[4];
    if (read(b, 4) != 4)
        return false;
    value = jp2_io::get_u32(b);
    return true;
}

bool jp2_box_reader::read_u16(uint16_t& value)
{
    uint8_t b[2];
    if (read(b, 2) != 2)
        return false;
    value = uint16_t((b[0] << 8) | b[1]);
    return true;
}

bool jp2_box_reader::read_u8(uint8_t& value)
{
    return read(&value, 1) == 1;
}

// Clamps the target into [contents_start, contents_end], and position follows even when the stream
// refuses. A byte array that cannot seek that far is moved to its end instead. Example: for
// contents 100..200, seek(50) goes to 100.
void jp2_box_reader::seek(uint64_t target)
{
    if (target < contents_start)
        target = contents_start;
    if (target > contents_end)
        target = contents_end;
    position = target;
    if (!stream_seek(target) && bytes)
        jp2_io::seek(file, bytes, bytes->GetSize() < target ? bytes->GetSize() : target);
}

// Takes the smaller of the bytes left in the stream and remaining(). Example: with a 500-byte
// stream, position 400 and contents_end 1000, the result is 100.
uint64_t jp2_box_reader::available() const
{
    const uint64_t total = stream_size();
    const uint64_t inStream = total > position ? total - position : 0;
    const uint64_t left = remaining();
    return inStream < left ? inStream : left;
}

bool jp2_box_reader::close()
{
    if (!is_open())
        return true;
    // An open-ended box runs to the end of whatever encloses it, so the parent is moved to its end
    // and closed as well, recursively upward.
    if (open_ended) {
        jp2_box_reader* p = parent;
        if (p)
            p->position = contents_end;
        hand_back();
        clear();
        if (p && p->is_open()) {
            // An open-ended box ends its enclosing box too.
            if (p->position < p->contents_end && !p->open_ended)
                p->seek(p->contents_end);
            p->position = p->contents_end;
            return p->close();
        }
        return true;
    }
    // Skips unread contents so the next box header lines up, and reports the skip by returning
    // false.
    bool complete = true;
    if (position < contents_end) {
        seek(contents_end);
        complete = false;
    }
    // The parent resumes right after this box.
    if (parent)
        parent->position = contents_end;
    hand_back();
    clear();
    return complete;
}

// ---- jp2_box_writer ---------------------------------------------------------

jp2_box_writer::~jp2_box_writer()
{
    CLxAlloc::Free(buffer);
}

// Also used to open a box: the owner resets and then fills in the fields. It frees the buffer, so
// calling it on an open buffered box drops its contents.
void jp2_box_writer::reset()
{
    if (buffer)
        CLxAlloc::Free(buffer);
    box_type = 0;
    write_through = false;
    file = LX_INVALID_HFILE;
    bytes = nullptr;
    header_position = 0;
    parent = nullptr;
    buffer_capacity = 0;
    buffered = 0;
    expected_length = 0;
    buffer = nullptr;
    failed = false;
    extended_header = false;
}

// A sub-box writer hands bytes to its parent's write(), so they are buffered or written out
// according to the parent's mode.
bool jp2_box_writer::output(const void* data, uint32_t count)
{
    if (parent)
        return parent->write(data, count);
    return jp2_io::write(file, bytes, data, count);
}

// In straight-through mode a failed output marks failed and throws with LX_JP2_E_WRITE_THROUGH. In
// buffered mode a failure only marks failed and returns false, and close() reports it. Once
// failed, every write returns false.
bool jp2_box_writer::write(const void* data, uint32_t count)
{
    if (!is_open() || failed)
        return false;
    if (write_through) {
        if (!output(data, count)) {
            failed = true;
            LX_RaiseJp2Error(kWriteFailed, LX_JP2_E_WRITE_THROUGH);
        }
        return true;
    }
    // The sum is formed in 64 bits so the INT32_MAX limit on buffered bytes can be checked without
    // overflow.
    const int64_t needed = int64_t(buffered) + count;
    if (needed > INT32_MAX) {
        failed = true;
        return false;
    }
    if (needed > buffer_capacity) {
        // Growth adds the write plus 1024 spare bytes, so small writes do not reallocate each
        // time; for example, capacity 0 and a 4-byte write give 1028. Near the limit it falls back
        // to exactly what is needed.
        int64_t capacity = int64_t(buffer_capacity) + count + 1024;
        if (capacity > INT32_MAX)
            capacity = needed;
        uint8_t* grown = static_cast<uint8_t*>(CLxAlloc::Alloc(0, size_t(capacity)));
        if (!grown) {
            failed = true;
            return false;
        }
        if (buffered)
            memcpy(grown, buffer, size_t(buffered));
        CLxAlloc::Free(buffer);
        buffer = grown;
        buffer_capacity = int32_t(capacity);
    }
    if (count)
        memcpy(buffer + buffered, data, count);
    buffered = int32_t(needed);
    return true;
}

bool jp2_box_writer::write_u32(uint32_t value)
{
    uint8_t b[4];
    jp2_io::put_u32(b, value);
    return write(b, 4);
}

bool jp2_box_writer::write_u16(uint16_t value)
{
    const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
    return write(b, 2);
}

bool jp2_box_writer::write_u8(uint8_t value)
{
    return write(&value, 1);
}

// In buffered mode close calls this once the contents are complete, so LBox is exact: 100 buffered
// bytes give LBox 108. In straight-through mode it runs at open and writes a placeholder length.
bool jp2_box_writer::write_header()
{
    if (!is_open() || failed)
        return false;
    uint8_t header[16];
    if (!write_through) {
        jp2_io::put_u32(header, uint32_t(buffered) + 8);
        jp2_io::put_u32(header + 4, box_type);
        if (!output(header, 8)) {
            failed = true;
            return false;
        }
        return true;
    }
    // Records where the header starts so close can patch it; ~0 marks an unknown position and
    // makes close fail. Boxes with a parent record nothing.
    if (!parent && !jp2_io::position(file, bytes, header_position))
        header_position = ~uint64_t(0);
    // Only a codestream box expected to exceed jp2_extended_threshold gets LBox 1 and a zeroed
    // XLBox. Every other box gets LBox 0 until close patches it.
    extended_header = box_type == jp2_codestream_4cc && expected_length > jp2_extended_threshold;
    jp2_io::put_u32(header, extended_header ? 1 : 0);
    jp2_io::put_u32(header + 4, box_type);
    memset(header + 8, 0, 8);
    // Goes through write(), which outputs directly in this mode.
    return write(header, extended_header ? 16 : 8);
}

bool jp2_box_writer::close()
{
    if (!is_open())
        return true;
    if (!write_through) {
        // Writes the header, then the contents; the buffer is freed whether or not output
        // succeeded.
        if (!failed && write_header() && buffered && !output(buffer, uint32_t(buffered)))
            failed = true;
        CLxAlloc::Free(buffer);
        buffer = nullptr;
        buffer_capacity = 0;
        buffered = 0;
    } else if (!parent && !failed) {
        uint64_t end = 0;
        if (header_position == ~uint64_t(0) || !jp2_io::position(file, bytes, end) ||
            end < header_position) {
            failed = true;
        } else {
            // The length spans header and contents: a header at 100 and an end at 1100 give 1000.
            const uint64_t length = end - header_position;
            // A plain header holds at most 0xFFFFFFFF. Beyond that, box_type is zeroed before the
            // throw, so the writer counts as closed once the exception leaves.
            if (!extended_header && length > 0xFFFFFFFFull) {
                // LBox 0 stays: the box runs to the end of the file.
                box_type = 0;
                failed = true;
                LX_RaiseJp2Error(kCodestreamTooLong);
            }
            uint8_t word[8];
            bool ok;
            if (extended_header) {
                // LBox stays 1; the real length goes to XLBox.
                jp2_io::put_u32(word, uint32_t(length >> 32));
                jp2_io::put_u32(word + 4, uint32_t(length));
                ok = jp2_io::seek(file, bytes, header_position + 8) &&
                     jp2_io::write(file, bytes, word, 8);
            } else {
                jp2_io::put_u32(word, uint32_t(length));
                ok = jp2_io::seek(file, bytes, header_position) &&
                     jp2_io::write(file, bytes, word, 4);
            }
            // Returns to the end so that later writes append after the box; failing to get back
            // also fails the box.
            if (!jp2_io::seek(file, bytes, end) || !ok)
                failed = true;
        }
    }
    // A sub-box cut short (a refused block) spoils the box around it.
    if (failed && parent)
        parent->failed = true;
    // Closes the writer whatever the outcome; failed stays set until reset.
    box_type = 0;
    return !failed;
}
