// The library pulls codestream bytes through these callbacks. Nothing may
// be thrown through the library: whatever the box layer raises becomes a
// failed read, which the library reports as an error of its own.
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2CodecInternal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"

namespace
{

// The library's read buffer: up to 1 MiB, no larger than the codestream.
OPJ_SIZE_T ChunkFor(uint64_t length)
{
    // Example: a 100-byte codestream still gets a 4096-byte buffer, and a 10 MiB one gets 1 MiB.
    const uint64_t most = uint64_t(1) << 20, least = 4096;
    return OPJ_SIZE_T(length < least ? least : length > most ? most : length);
}

// Serves each TNsot of `counts` (sorted by place) that lies in the `n`
// bytes read at `pos` as the count of tile-parts the walk found.
void ServeCounts(uint8_t* bytes, uint64_t pos, uint64_t n,
                 const std::vector<SLxJ2KPartCount>& counts)
{
    const uint64_t kTNsot = 11; // from the SOT marker
    // Finds the first count whose TNsot byte lies at or past `pos`; the loop then patches each one
    // before `pos + n`. Example: a count at 100 and a read of 20 bytes at 96 write `parts` into
    // buffer[15].
    auto c =
        std::lower_bound(counts.begin(), counts.end(), pos,
                         [](const SLxJ2KPartCount& p, uint64_t v) { return p.at + kTNsot < v; });
    for (; c != counts.end() && c->at + kTNsot < pos + n; ++c)
        bytes[c->at + kTNsot - pos] = c->parts;
}

// Owned by the library's stream once handed over, and deleted by SourceFree; `counts` is its own
// copy.
struct SourceStream {
    jp2_file_source* source;
    uint64_t length;
    std::vector<SLxJ2KPartCount> counts;
};

OPJ_SIZE_T SourceRead(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<SourceStream*>(user);
    try {
        // Positions are relative to the origin that jp2_make_source_stream set at the codestream
        // start.
        const int64_t pos = s->source->get_pos(false);
        // Returning -1 tells the library that the stream has ended.
        if (pos < 0 || uint64_t(pos) >= s->length)
            return OPJ_SIZE_T(-1);
        uint64_t want = s->length - uint64_t(pos);
        if (want > count)
            want = count;
        // Held to what the source's int32_t count can carry.
        if (want > 0x7FFFFFFF)
            want = 0x7FFFFFFF;
        const int32_t got = s->source->read(static_cast<uint8_t*>(buffer), int32_t(want));
        if (got <= 0)
            return OPJ_SIZE_T(-1);
        // The bytes are patched after each read, so every path the library reads through sees the
        // served counts.
        ServeCounts(static_cast<uint8_t*>(buffer), uint64_t(pos), uint64_t(got), s->counts);
        return OPJ_SIZE_T(got);
    } catch (...) {
        return OPJ_SIZE_T(-1);
    }
}

OPJ_BOOL SourceSeek(OPJ_OFF_T offset, void* user)
{
    auto* s = static_cast<SourceStream*>(user);
    try {
        // Seeking to exactly `length` is allowed, which leaves the stream at its end.
        if (offset < 0 || uint64_t(offset) > s->length)
            return OPJ_FALSE;
        return s->source->seek(offset) ? OPJ_TRUE : OPJ_FALSE;
    } catch (...) {
        return OPJ_FALSE;
    }
}

OPJ_OFF_T SourceSkip(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<SourceStream*>(user);
    try {
        // A skip past the end stops at `length`, and the distance actually moved is returned.
        // Example: at 90 with length 100, a skip of 20 seeks to 100 and returns 10.
        const int64_t pos = s->source->get_pos(false);
        int64_t target = pos + count;
        // A skip to before the codestream start fails without moving.
        if (target < 0)
            return -1;
        if (uint64_t(target) > s->length)
            target = int64_t(s->length);
        if (!s->source->seek(target))
            return -1;
        return target - pos;
    } catch (...) {
        return -1;
    }
}

void SourceFree(void* user)
{
    delete static_cast<SourceStream*>(user);
}

struct MemoryStream {
    const uint8_t* bytes;
    uint64_t size;
    uint64_t pos;
    std::vector<SLxJ2KPartCount> counts;
};

OPJ_SIZE_T MemoryRead(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* m = static_cast<MemoryStream*>(user);
    // Same end rule as SourceRead.
    if (m->pos >= m->size)
        return OPJ_SIZE_T(-1);
    uint64_t n = m->size - m->pos;
    if (n > count)
        n = count;
    memcpy(buffer, m->bytes + m->pos, size_t(n));
    // Same patching as SourceRead, using this stream's position.
    ServeCounts(static_cast<uint8_t*>(buffer), m->pos, n, m->counts);
    m->pos += n;
    return OPJ_SIZE_T(n);
}

OPJ_BOOL MemorySeek(OPJ_OFF_T offset, void* user)
{
    auto* m = static_cast<MemoryStream*>(user);
    if (offset < 0 || uint64_t(offset) > m->size)
        return OPJ_FALSE;
    m->pos = uint64_t(offset);
    return OPJ_TRUE;
}

OPJ_OFF_T MemorySkip(OPJ_OFF_T count, void* user)
{
    auto* m = static_cast<MemoryStream*>(user);
    int64_t target = int64_t(m->pos) + count;
    if (target < 0)
        return -1;
    if (uint64_t(target) > m->size)
        target = int64_t(m->size);
    // Computed before `pos` moves, as the distance after clamping.
    const OPJ_OFF_T moved = target - int64_t(m->pos);
    m->pos = uint64_t(target);
    return moved;
}

void MemoryFree(void* user)
{
    delete static_cast<MemoryStream*>(user);
}

} // namespace

opj_stream_t* jp2_make_source_stream(jp2_file_source& source,
                                     const std::vector<SLxJ2KPartCount>& counts)
{
    // After this, offset 0 on the source is the first codestream byte.
    if (!source.is_open() || !source.set_origin(int64_t(source.codestream_start())) ||
        !source.seek(0))
        return nullptr;
    const uint64_t length = source.codestream_length();
    // Made first: a refused block leaves no stream behind.
    auto user = std::make_unique<SourceStream>(SourceStream{&source, length, counts});
    // OPJ_TRUE makes this an input stream.
    opj_stream_t* stream = opj_stream_create(ChunkFor(length), OPJ_TRUE);
    if (!stream)
        return nullptr;
    opj_stream_set_read_function(stream, SourceRead);
    opj_stream_set_seek_function(stream, SourceSeek);
    opj_stream_set_skip_function(stream, SourceSkip);
    opj_stream_set_user_data_length(stream, length);
    // From here the stream owns the SourceStream; if opj_stream_create fails, the unique_ptr
    // deletes it instead.
    opj_stream_set_user_data(stream, user.release(), SourceFree);
    return stream;
}

opj_stream_t* jp2_make_memory_stream(const uint8_t* bytes, uint64_t size,
                                     const std::vector<SLxJ2KPartCount>& counts)
{
    // Only the pointer is kept, so the bytes must outlive the stream.
    auto user = std::make_unique<MemoryStream>(MemoryStream{bytes, size, 0, counts});
    opj_stream_t* stream = opj_stream_create(ChunkFor(size), OPJ_TRUE);
    if (!stream)
        return nullptr;
    opj_stream_set_read_function(stream, MemoryRead);
    opj_stream_set_seek_function(stream, MemorySeek);
    opj_stream_set_skip_function(stream, MemorySkip);
    opj_stream_set_user_data_length(stream, size);
    opj_stream_set_user_data(stream, user.release(), MemoryFree);
    return stream;
}
