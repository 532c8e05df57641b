/*
 * Writes a JP2 file to a path, to a duplicate of an open handle, or to a byte array. The first
 * write lays down the signature, file type and header boxes from the header records, unless
 * appending, when they are already there, and then opens a codestream box. Later writes go into
 * that box, and next_codestream closes it and opens the next. When writing to a file with a
 * positions map, each top box's starting offset goes into the map. close closes the box, then
 * flushes and closes the file.
 */
#include <fcntl.h>

#include <string>

#include "gnr_system/LxByteArray.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"

// The header records plus the writing state; headerWritten turns true on the first write, so the
// file header is laid down at most once.
struct jp2_file_target::State : jp2_header_records {
    jp2_box_writer box;
    LX_HFILE file = LX_INVALID_HFILE;
    std::u16string path; // for the record of a failed flush
    CLxByteArray* bytes = nullptr;
    bool headerWritten = false;
    bool append = false; // header boxes already in the file

    ~State()
    {
        if (file != LX_INVALID_HFILE)
            LX_CloseFile(file);
    }
    // Points a box writer at the file when there is one, else at the byte array.
    void open_box(jp2_box_writer& b, uint32_t type)
    {
        b.reset();
        b.box_type = type;
        b.file = file;
        b.bytes = file == LX_INVALID_HFILE ? bytes : nullptr;
    }
};

jp2_file_target::jp2_file_target() = default;

// An error raised while closing is dropped here; close() reports it to a caller that calls it
// itself.
jp2_file_target::~jp2_file_target()
{
    try {
        close();
    } catch (const CLxJP2ErrorException&) {
        // The owner closes explicitly when it wants to know.
    }
}

// A null path or a failed open raises the error, and no state is installed.
void jp2_file_target::open(const char16_t* path, SLxJP2PositionsInfo* list)
{
    close();
    auto state = std::make_unique<State>();
    if (!path || LX_OpenFile(path, LX_FILE_READ | LX_FILE_WRITE | LX_FILE_CREATE | LX_FILE_ALWAYS,
                             LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE, LX_INVALID_HFILE,
                             &state->file) != 0) {
        state->file = LX_INVALID_HFILE;
        LX_RaiseJp2Error("Unable to open output file.");
    }
    state->path = path;
    m_state = std::move(state);
    m_list = list;
}

// The handle is duplicated with close-on-exec, so this object closes only its own copy. Without
// append, the copy is rewound and truncated. A failed duplicate or a failed seek or truncate
// raises the error.
void jp2_file_target::open_file(LX_HFILE file, const char16_t* path, SLxJP2PositionsInfo* list,
                                bool append)
{
    close();
    auto state = std::make_unique<State>();
    const int fd = LX_FdOf(file) >= 0 ? fcntl(LX_FdOf(file), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd >= 0)
        state->file = LX_HFILE(fd);
    if (fd < 0 || (!append && LX_SeekFile(state->file, 0, 0, 0) != 0) ||
        (!append && LX_SetEOF(state->file) != 0) || LX_SeekFile(state->file, 0, 0, 2) != 0)
        LX_RaiseJp2Error("Unable to open output file.");
    state->append = append;
    // A null path is kept as an empty text.
    state->path = path ? path : u"";
    m_state = std::move(state);
    m_list = list;
}

void jp2_file_target::open(CLxByteArray* bytes, bool append)
{
    close();
    m_state = std::make_unique<State>();
    m_state->bytes = bytes;
    m_state->append = append;
    m_list = nullptr;
    // When appending, the array is written from its end, otherwise from offset 0; byte arrays
    // never get a map.
    if (bytes)
        bytes->SetCurrentOffset(append ? bytes->GetSize() : 0);
}

jp2_header_records* jp2_file_target::header_records()
{
    return m_state.get();
}

LX_HFILE jp2_file_target::get_file() const
{
    return m_state ? m_state->file : LX_INVALID_HFILE;
}

// An estimate of the codestream's bytes: components times the byte width of component 0's samples
// times height times width, in 128 bits so the product cannot overflow, then 9/8 of it plus 1 MiB,
// saturated to the largest uint64_t. Example: 3 components of 8 bits at 1000 by 1000 give
// 3,000,000, then 3,375,000 + 1,048,576 = 4,423,576.
uint64_t jp2_file_target::expected_codestream_length(const jp2_dimensions& dims)
{
    // Lossless coding can expand incompressible data by about a tenth.
    const unsigned __int128 raw = (unsigned __int128)dims.get_num_components() *
                                  ((dims.get_bit_depth(0) + 7) / 8) * dims.get_height() *
                                  dims.get_width();
    const unsigned __int128 expected = raw * 9 / 8 + (1u << 20);
    return expected > ~uint64_t(0) ? ~uint64_t(0) : uint64_t(expected);
}

// Succeeds without recording for byte arrays or without a map; a refused entry restores the map to
// what it held before.
bool jp2_file_target::record(uint32_t boxType, uint64_t offset)
{
    if (!m_list || m_state->file == LX_INVALID_HFILE)
        return true;
    // A box the map cannot hold fails the write: a document whose map
    // misses a box would read otherwise. The boxes recorded stay.
    const SLxJP2PositionsInfo kept = *m_list;
    if (jp2_add_position(m_list, boxType, jp2_own_lunk, offset))
        return true;
    *m_list = kept;
    return false;
}

bool jp2_file_target::open_codestream_box()
{
    State& s = *m_state;
    uint64_t offset = 0;
    // The offset is taken before the box is opened, so it is where the box's header starts.
    jp2_io::position(s.file, s.bytes, offset);
    s.open_box(s.box, jp2_codestream_4cc);
    s.box.write_through = m_writeThrough;
    s.box.expected_length =
        s.file != LX_INVALID_HFILE ? expected_codestream_length(s.dimensions) : 0;
    // Only in write-through mode is the box header written at once; otherwise it is left to the
    // box writer.
    if (m_writeThrough && !s.box.write_header())
        return false;
    return record(jp2_codestream_4cc, offset);
}

// headerWritten is set before anything is written, so a failed header is not written again by a
// later write. The file type box holds the brand, minor version 0 and the brand as its one
// compatibility entry, which the reader's check accepts.
bool jp2_file_target::write_file_header()
{
    State& s = *m_state;
    s.finalize();
    s.headerWritten = true;

    uint64_t offset = 0;
    jp2_box_writer b;
    jp2_io::position(s.file, s.bytes, offset);
    s.open_box(b, jp2_signature_4cc);
    b.write_u32(jp2_signature_word);
    if (!b.close() || !record(jp2_signature_4cc, offset))
        return false;

    jp2_io::position(s.file, s.bytes, offset);
    s.open_box(b, jp2_file_type_4cc);
    b.write_u32(jp2_brand);
    b.write_u32(0);
    b.write_u32(jp2_brand);
    if (!b.close() || !record(jp2_file_type_4cc, offset))
        return false;

    jp2_io::position(s.file, s.bytes, offset);
    s.open_box(b, jp2_header_4cc);
    // The header's sub-boxes go in this order: dimensions, colour, palette, channels, resolution.
    s.dimensions.save(b);
    s.colour.save(b);
    s.palette.save(b);
    s.channels.save(b);
    s.resolution.save(b);
    if (!b.close() || !record(jp2_header_4cc, offset))
        return false;
    return open_codestream_box();
}

bool jp2_file_target::write(const uint8_t* data, int32_t count)
{
    // A negative count is refused before anything is written.
    if (!m_state || count < 0)
        return false;
    if (!m_state->headerWritten) {
        // Appending: the header boxes are in the file already, so only a new codestream box is
        // opened.
        if (m_state->append) {
            m_state->headerWritten = true;
            if (!open_codestream_box())
                return false;
        } else if (!write_file_header())
            return false;
    }
    return m_state->box.write(data, uint32_t(count));
}

bool jp2_file_target::next_codestream()
{
    // Only after the first write has opened a codestream box.
    if (!m_state || !m_state->headerWritten)
        return false;
    if (!m_state->box.close())
        return false;
    return open_codestream_box();
}

bool jp2_file_target::close(bool* flushed)
{
    // flushed stays true unless flushing or closing the file fails.
    if (flushed)
        *flushed = true;
    if (!m_state)
        return true;
    // The state goes whatever happens; a codestream that cannot be recorded
    // still throws after the file is closed.
    std::unique_ptr<State> state = std::move(m_state);
    const bool ok = state->box.close();
    if (state->file != LX_INVALID_HFILE) {
        // A lost write may show only at fsync or close.
        const bool done = LX_FlushCloseFile(state->file, state->path.c_str()) == 0;
        state->file = LX_INVALID_HFILE;
        if (flushed)
            *flushed = done;
    }
    state.reset();
    // The result is that of closing the codestream box; a failed flush is told only through
    // flushed.
    return ok;
}
