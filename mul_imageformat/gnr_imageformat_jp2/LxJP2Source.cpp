/*
 * Opens a JP2 file from a path, an open handle or a byte array. It walks the top-level boxes to
 * check the signature, file type and header boxes, and reads the header's sub-boxes into the
 * header records. It then leaves the box reader open on the chosen codestream box. After that,
 * read, seek, get_pos and the codestream queries all work on that open box, with positions
 * relative to an origin. All per-file state lives in one State that start installs and drop_state
 * removes, carrying its read error over into m_readError. A failure stores its reason in m_failure
 * and returns false.
 */
#include "gnr_system/LxByteArray.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "w32_system/LxFileAPI.h"

// The header records plus the reading state: when bytes is set, every position, seek and size goes
// to the byte array instead of the cursor's file.
struct jp2_file_source::State : jp2_header_records {
    jp2_box_reader box;
    // A file is read through the cursor: the source's own position.
    jp2_cursor cursor;
    // True only when open() opened the file from a path; a handle given to open_file stays the
    // caller's to close.
    bool ownsFile = false;
    CLxByteArray* bytes = nullptr;
    int64_t origin = 0;
    int capabilities = 0;
    // All ones means no limit on codestream_length until limit_codestream sets one.
    uint64_t limit = ~uint64_t(0);

    ~State()
    {
        // The box reader is closed before the file it reads from.
        box.close();
        if (ownsFile)
            LX_CloseFile(cursor.file);
    }
    bool open_top(jp2_box_reader& b) { return bytes ? b.open(bytes) : b.open(&cursor); }
    // With a byte array, the cursor's position is replaced by the array's own, read through
    // jp2_io::position with no file handle.
    uint64_t here()
    {
        uint64_t p = cursor.position;
        if (bytes)
            jp2_io::position(LX_INVALID_HFILE, bytes, p);
        return p;
    }
    bool seek(uint64_t at)
    {
        return bytes ? jp2_io::seek(LX_INVALID_HFILE, bytes, at) : jp2_io::seek(cursor, at);
    }
    uint64_t size() const
    {
        return bytes ? jp2_io::size(LX_INVALID_HFILE, bytes) : jp2_io::size(cursor);
    }
};

jp2_file_source::jp2_file_source() = default;
jp2_file_source::~jp2_file_source() = default;

bool jp2_file_source::open(const char16_t* path, int codestream, SLxJP2PositionsInfo* list,
                           bool record)
{
    close();
    LX_HFILE file = LX_INVALID_HFILE;
    // The file is shared for reading and writing, so a writer may keep it open while it is read.
    if (!path || LX_OpenFile(path, LX_FILE_READ, LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE,
                             LX_INVALID_HFILE, &file) != 0)
        return refuse("the file cannot be opened for reading");
    auto state = std::make_unique<State>();
    state->cursor.file = file;
    state->ownsFile = true;
    return start(std::move(state), codestream, list, record);
}

bool jp2_file_source::open_file(LX_HFILE file, int codestream, SLxJP2PositionsInfo* list,
                                bool record)
{
    close();
    if (file == LX_INVALID_HFILE)
        return refuse("the file is not open");
    auto state = std::make_unique<State>();
    state->cursor.file = file;
    return start(std::move(state), codestream, list, record);
}

// Installs the state, clears the last failure and walks the boxes. On a failed walk or an
// exception the state is dropped, keeping its read error, and the exception is passed on.
bool jp2_file_source::start(std::unique_ptr<State> state, int codestream, SLxJP2PositionsInfo* list,
                            bool record)
{
    m_state = std::move(state);
    m_failure = "";
    try {
        if (walk(codestream, list, record))
            return true;
    } catch (...) {
        drop_state();
        throw;
    }
    drop_state();
    return false;
}

bool jp2_file_source::open(CLxByteArray* bytes, int codestream)
{
    close();
    if (!bytes)
        return refuse("no bytes");
    // The array is read from its first byte; a byte array never records into or looks up a box
    // map.
    bytes->SetCurrentOffset(0);
    auto state = std::make_unique<State>();
    state->bytes = bytes;
    return start(std::move(state), codestream, nullptr, false);
}

bool jp2_file_source::refuse(const char* why)
{
    m_failure = why;
    return false;
}

// Chooses the codestream by its index from 0. With a map and record false, an index above 0 is
// looked up in the map; otherwise the codestream boxes are read in turn. With record true and an
// empty map, the boxes met are appended to it.
bool jp2_file_source::walk(int codestream, SLxJP2PositionsInfo* list, bool record)
{
    if (codestream < 0)
        return refuse("no such codestream");
    State& s = *m_state;
    jp2_box_reader& box = s.box;
    // Only an empty map is filled, so opening again with a filled map adds no duplicate entries.
    const bool recording = record && list && list->uiCount == 0;
    uint64_t offset = s.here();
    uint32_t word = 0;
    // The signature box alone takes 12 bytes.
    if (s.size() == 0)
        return refuse("the file is empty");
    if (s.size() < 12)
        return refuse("the file is too short for a JP2 file");
    if (!s.open_top(box))
        return refuse("it does not start with the JP2 signature box");
    // A raw codestream starts with the SOC and SIZ markers, read here as
    // the box length.
    if (!box.open_ended && box.contents_start == 8 && box.contents_end == 0xFF4FFF51u)
        return refuse("it is a raw JPEG 2000 codestream, not a JP2 file");
    // The signature box must hold the signature word, and closing it must succeed as well.
    if (box.box_type != jp2_signature_4cc || !box.read_u32(word) || word != jp2_signature_word ||
        !box.close())
        return refuse("it does not start with the JP2 signature box");
    if (recording)
        jp2_add_position(list, jp2_signature_4cc, jp2_own_lunk, offset);

    // fileType turns true once a compatibility entry names the JP2 brand; header turns true after
    // a header box has been parsed.
    bool fileType = false;
    bool header = false;
    // Reads top-level boxes until the first codestream box; boxes of other types are closed and
    // skipped.
    for (;;) {
        offset = s.here();
        if (!s.open_top(box))
            return refuse(header ? "it has no codestream box (jp2c)"
                                 : "it has no JP2 header box (jp2h) and no codestream box (jp2c)");
        if (box.box_type == jp2_codestream_4cc)
            break;
        // Before the first codestream, a box that ends past the file's end
        // leaves no room for one: the file was cut.
        if (!box.open_ended && box.contents_end > s.size())
            return refuse(box.box_type == jp2_header_4cc
                              ? "the file is cut: its JP2 header box (jp2h) ends past the "
                                "file's end, and no codestream follows"
                          : box.box_type == jp2_file_type_4cc
                              ? "the file is cut: its file type box (ftyp) ends past the "
                                "file's end, and no codestream follows"
                              : "the file is cut: a box before its first codestream ends past "
                                "the file's end");
        if (box.box_type == jp2_file_type_4cc) {
            // Below 3 entries, only the first file type and header boxes after the signature are
            // recorded; a repeat finds the map already at 3 and is not added.
            if (recording && list->uiCount < 3)
                jp2_add_position(list, jp2_file_type_4cc, jp2_own_lunk, offset);
            uint32_t brand = 0, minor = 0, compat = 0;
            // The brand and minor version are read but do not count: only the compatibility list
            // decides, e.g. brand "xxxx" with a compatibility entry of the JP2 brand passes.
            box.read_u32(brand);
            box.read_u32(minor);
            while (box.read_u32(compat))
                fileType = fileType || compat == jp2_brand;
            box.close();
            if (!fileType)
                return refuse("its file type box (ftyp) does not name the JP2 brand");
        } else if (box.box_type == jp2_header_4cc) {
            if (recording && list->uiCount < 3)
                jp2_add_position(list, jp2_header_4cc, jp2_own_lunk, offset);
            if (!fileType)
                return refuse("its JP2 header box (jp2h) comes before a file type box (ftyp)");
            jp2_box_reader sub;
            // Sub-boxes are read until the header box is used up; types not listed are closed
            // unread.
            while (box.is_open() && sub.open_sub(&box)) {
                switch (sub.box_type) {
                case jp2_image_header_4cc:
                    s.dimensions.read_ihdr(sub);
                    break;
                case jp2_bits_per_component_4cc:
                    s.dimensions.read_bpcc(sub);
                    break;
                case jp2_colour_4cc:
                    s.colour.read(sub);
                    break;
                case jp2_palette_4cc:
                    s.palette.read(sub);
                    break;
                case jp2_channel_definition_4cc:
                    s.channels.read_cdef(sub);
                    break;
                case jp2_component_mapping_4cc:
                    s.channels.read_cmap(sub);
                    break;
                case jp2_resolution_4cc:
                    s.resolution.read(sub);
                    break;
                default:
                    break;
                }
                sub.close();
            }
            // Run only after every sub-box has been read, so it sees the image header, colour,
            // palette and channel records together.
            s.finalize();
            header = true;
            if (!box.close())
                return refuse("its JP2 header box (jp2h) holds bytes after its last sub-box");
        } else {
            box.close();
        }
    }
    // The header must come before the codestream: without it nothing tells
    // how to read the samples.
    if (!header)
        return refuse("its codestream box (jp2c) comes before a JP2 header box (jp2h)");

    // Finds the codestream-th jp2c entry in the map. Example: entries sig, ftyp, jp2h, jp2c, jp2c,
    // jp2c and codestream 2 give seen 0, 1, then 2 == 2 at i = 5.
    if (list && !record && codestream > 0) {
        int seen = 0;
        int found = -1;
        for (uint32_t i = 0; i < list->uiCount && found < 0; ++i)
            if (list->pEntries[i].uiBoxType == jp2_codestream_4cc && seen++ == codestream)
                found = int(i);
        if (found < 0)
            return refuse("no such codestream");
        box.close();
        offset = list->pEntries[found].uiOffset;
        if (!s.seek(offset) || !s.open_top(box) || box.box_type != jp2_codestream_4cc)
            return refuse("the box map names a codestream box (jp2c) that is not there");
    } else {
        // Each further codestream must follow the one before with no other box in between; any
        // other box, or none, fails.
        for (; codestream > 0; --codestream) {
            box.close();
            offset = s.here();
            if (!s.open_top(box))
                return refuse("no such codestream");
            if (box.box_type != jp2_codestream_4cc) {
                box.close();
                return refuse("no such codestream");
            }
        }
    }
    if (recording)
        jp2_add_position(list, jp2_codestream_4cc, jp2_own_lunk, offset);
    // Positions start relative to the box again; bit 2 of the capabilities is the one seek and
    // set_origin test.
    s.origin = 0;
    s.capabilities = 3;
    // True only when the box left open is a codestream box.
    return box.box_type == jp2_codestream_4cc;
}

jp2_header_records* jp2_file_source::header_records()
{
    return m_state.get();
}

void jp2_file_source::close()
{
    drop_state();
}

// The live read error is kept before the state goes, so read_error still reports it after close.
void jp2_file_source::drop_state()
{
    if (m_state)
        m_readError.take(m_state->cursor.read_error);
    m_state.reset();
}

// Joins the error kept from earlier states with that of the open one.
jp2_read_error jp2_file_source::read_error() const
{
    jp2_read_error error = m_readError;
    if (m_state)
        error.take(m_state->cursor.read_error);
    return error;
}

int jp2_file_source::capabilities() const
{
    return m_state ? m_state->capabilities : 0;
}

int32_t jp2_file_source::read(uint8_t* buffer, int32_t count)
{
    // Without a state or an open box nothing is read and 0 is returned.
    if (!m_state || !m_state->box.is_open())
        return 0;
    return m_state->box.read(buffer, count);
}

// The offset is relative to the origin, and a target below 0 is clamped to 0. Example: origin 100
// and offset -150 give -50, so the box seeks to 0.
bool jp2_file_source::seek(int64_t offset)
{
    if (!m_state || !(m_state->capabilities & 2) || !m_state->box.is_open())
        return false;
    const int64_t target = m_state->origin + offset;
    m_state->box.seek(target < 0 ? 0 : uint64_t(target));
    return true;
}

bool jp2_file_source::set_origin(int64_t origin)
{
    if (!m_state || !(m_state->capabilities & 2))
        return false;
    m_state->origin = origin;
    return true;
}

// Absolute gives the box reader's position; otherwise the position minus the origin.
int64_t jp2_file_source::get_pos(bool absolute) const
{
    if (!m_state)
        return 0;
    const int64_t p = int64_t(m_state->box.position);
    return absolute ? p : p - m_state->origin;
}

uint64_t jp2_file_source::codestream_start() const
{
    return m_state ? m_state->box.contents_start : 0;
}

uint64_t jp2_file_source::codestream_end() const
{
    return m_state ? m_state->box.contents_end : 0;
}

// The codestream's length, cut to the file's size and then to the limit. Example: contents 100 to
// 5000 in a 3000-byte file give 2900, and a limit of 1000 gives 1000.
uint64_t jp2_file_source::codestream_length() const
{
    if (!m_state)
        return 0;
    const jp2_box_reader& box = m_state->box;
    const uint64_t total = m_state->size();
    const uint64_t end = box.contents_end < total ? box.contents_end : total;
    const uint64_t length = end > box.contents_start ? end - box.contents_start : 0;
    return length < m_state->limit ? length : m_state->limit;
}

void jp2_file_source::limit_codestream(uint64_t length)
{
    if (m_state)
        m_state->limit = length;
}
