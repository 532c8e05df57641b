// A JP2 file as a codestream source for the decoder and as a codestream
// target for the encoder.
//
// The source checks the signature and file type, reads the "jp2h" header
// into the header objects and stands on codestream N: the contents of the
// N-th "jp2c" box are the bytes it serves. The target writes the signature,
// file type and header boxes before the first codestream byte, then each
// codestream into its own "jp2c" box. Both can record the standard boxes in
// a box list (own code "LUNK").
//
// Malformed boxes throw CLxJP2ErrorException (-9); a failed straight-through
// write throws -1107.
#pragma once

#include <cstdint>
#include <memory>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Header.h"
#include "w32_system/LxTypes.h"

class CLxByteArray;

// The header records of a JP2 file: the source reads them from the "jp2h"
// box, the target writes them into it.
struct jp2_header_records {
    jp2_dimensions dimensions;
    jp2_colour colour;
    jp2_palette_info palette;
    jp2_channels channels;
    jp2_resolution_info resolution;

    // Completes the records once all are read or set; the channels last, as
    // they check themselves against the colours, components and palette.
    void finalize()
    {
        dimensions.finalize();
        colour.finalize();
        palette.finalize();
        resolution.finalize();
        channels.finalize(colour.get_num_colours(), dimensions.get_num_components(),
                          palette.get_num_luts());
    }
};

// The record accessors of the source and the target, null while closed;
// File gives its open records through header_records().
template <class File> class jp2_header_access
{
  public:
    jp2_dimensions* access_dimensions() { return field(&jp2_header_records::dimensions); }
    jp2_colour* access_colour() { return field(&jp2_header_records::colour); }
    jp2_palette_info* access_palette() { return field(&jp2_header_records::palette); }
    jp2_channels* access_channels() { return field(&jp2_header_records::channels); }
    jp2_resolution_info* access_resolution() { return field(&jp2_header_records::resolution); }

  private:
    template <class T> T* field(T jp2_header_records::*member)
    {
        jp2_header_records* records = static_cast<File*>(this)->header_records();
        return records ? &(records->*member) : nullptr;
    }
};

class jp2_file_source : public jp2_header_access<jp2_file_source>
{
  public:
    jp2_file_source();
    ~jp2_file_source();
    jp2_file_source(const jp2_file_source&) = delete;
    jp2_file_source& operator=(const jp2_file_source&) = delete;

    // Opens codestream n of the file. With a list and record set (and the
    // list still empty) the standard boxes are entered into it; with a list
    // and record clear the list finds codestream n. False (no state left)
    // when the file is not a JP2 file or has no codestream n.
    bool open(const char16_t* path, int codestream, SLxJP2PositionsInfo* list = nullptr,
              bool record = false);
    // The same over a file the caller holds open, which it keeps open past
    // close(). The source reads at a position of its own (positioned
    // reads), so sources over one file may read it on several threads.
    bool open_file(LX_HFILE file, int codestream, SLxJP2PositionsInfo* list = nullptr,
                   bool record = false);
    // The same over a JP2 file held in memory, without a list.
    bool open(CLxByteArray* bytes, int codestream);
    bool is_open() const { return m_state != nullptr; }
    // Why the last open failed (empty after a success): for the reader's
    // record of a refused document.
    const char* failure() const { return m_failure; }
    // A read of the file failed since the source was made (through any of
    // its opens, the failed ones too): what it gave may be wrong.
    jp2_read_error read_error() const;

    // The codec's operations.
    void close();
    int capabilities() const; // 3: sequential reading and seeking
    // Bytes of the codestream read (at most count).
    int32_t read(uint8_t* buffer, int32_t count);
    // To origin + offset, held within the codestream; false when closed.
    bool seek(int64_t offset);
    bool set_origin(int64_t origin);
    // The stream's position, less the origin unless absolute.
    int64_t get_pos(bool absolute) const;

    // Where the codestream's contents lie in the file.
    uint64_t codestream_start() const;
    uint64_t codestream_end() const; // 0x7FFFFFFFFFFFFFFF for LBox 0
    // Bytes of the codestream that exist in the stream (an open-ended box
    // runs to the end of the file), held to the limit.
    uint64_t codestream_length() const;
    // Holds the codestream to its first `length` bytes (those up to its end
    // marker: padding after it is no tile's data).
    void limit_codestream(uint64_t length);

  private:
    friend class jp2_header_access<jp2_file_source>;
    struct State;
    jp2_header_records* header_records();
    bool start(std::unique_ptr<State> state, int codestream, SLxJP2PositionsInfo* list,
               bool record);
    bool walk(int codestream, SLxJP2PositionsInfo* list, bool record);
    bool refuse(const char* why);
    // Ends the state, keeping its read error.
    void drop_state();
    std::unique_ptr<State> m_state;
    const char* m_failure = "";
    jp2_read_error m_readError; // of the states dropped
};

class jp2_file_target : public jp2_header_access<jp2_file_target>
{
  public:
    jp2_file_target();
    ~jp2_file_target();
    jp2_file_target(const jp2_file_target&) = delete;
    jp2_file_target& operator=(const jp2_file_target&) = delete;

    // Creates or replaces the file; throws "Unable to open output file.".
    void open(const char16_t* path, SLxJP2PositionsInfo* list = nullptr);
    // Writes into the array from offset 0, or with append codestream boxes
    // go on at the end of an array whose header boxes are in (after frames
    // were cut off).
    void open(CLxByteArray* bytes, bool append = false);
    // Writes through a duplicate of a file the caller holds open for reading
    // and writing: emptied first, or with append, codestream boxes go on at
    // the end of a file whose header boxes are in (after frames were cut
    // off); throws as open. path names the file in log records.
    void open_file(LX_HFILE file, const char16_t* path, SLxJP2PositionsInfo* list, bool append);
    bool is_open() const { return m_state != nullptr; }

    // Codestream boxes are written straight through (length patched at
    // their close) rather than buffered.
    void set_write_through(bool on) { m_writeThrough = on; }
    // Closes the current "jp2c" box and opens the next. False before the
    // first codestream byte or when the box cannot be closed.
    bool next_codestream();
    LX_HFILE get_file() const;

    // The codec's operations. The first write writes the file header.
    bool write(const uint8_t* data, int32_t count);
    // Writes or patches the last box, flushes the file to the disk and
    // closes it. False when a buffered box could not be written; *flushed
    // (may be null) false when the flush or the close failed (the written
    // data may be lost; a log record names the file and the call).
    bool close(bool* flushed = nullptr);

    // The expected contents length of a codestream box of these dimensions:
    // the raw samples with room for incompressible data.
    static uint64_t expected_codestream_length(const jp2_dimensions& dims);

  private:
    friend class jp2_header_access<jp2_file_target>;
    struct State;
    jp2_header_records* header_records();
    bool write_file_header();
    bool open_codestream_box();
    // The box's place in the map kept with the file; false when the map
    // could not grow.
    bool record(uint32_t boxType, uint64_t offset);

    std::unique_ptr<State> m_state;
    bool m_writeThrough = false;
    SLxJP2PositionsInfo* m_list = nullptr;
};
