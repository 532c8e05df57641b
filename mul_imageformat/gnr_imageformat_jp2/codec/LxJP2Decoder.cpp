// Decoding with the library: whole images tile by tile through
// opj_read_tile_header / opj_decode_tile_data (planar samples of 1, 2 or 4
// bytes, transform, level shift and clamping done), areas as the tiles that
// meet them the same way, or through opj_set_decode_area and opj_decode
// (int32 samples of a grown area, cut).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Apart.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2CodecInternal.h"

namespace
{

// The tile grid of the SIZ marker segment at the start of a codestream must
// fit the bytes there are: every tile has at least one tile-part (SOT and
// SOD, 14 bytes). The library would otherwise set up every tile a hostile
// header declares before reading any of them.
void CheckTileCount(const uint8_t* head, size_t size, uint64_t length)
{
    auto u32 = [head](size_t at) {
        return (uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) |
               (uint32_t(head[at + 2]) << 8) | head[at + 3];
    };
    if (size < 4 || head[0] != 0xFF || head[1] != 0x4F)
        return; // the library reports what is wrong
    // The library looks past other markers for it, and so past this check.
    if (head[2] != 0xFF || head[3] != 0x51)
        throw CLxJP2ErrorException("The codestream's SIZ marker does not follow SOC.", -9);
    if (size < 42)
        return;
    const uint64_t x1 = u32(8), y1 = u32(12), xt = u32(24), yt = u32(28), xto = u32(32),
                   yto = u32(36);
    if (!xt || !yt || x1 <= xto || y1 <= yto)
        return;
    const uint64_t tiles = ((x1 - xto + xt - 1) / xt) * ((y1 - yto + yt - 1) / yt);
    // The library divides in signed 32-bit: sizes past 2^31 give it another
    // grid (a few hundred bytes once declared 58,490 tiles to it, one to us).
    auto libraryCount = [](uint64_t extent, uint64_t tile) {
        const int64_t a = int32_t(uint32_t(extent)), b = int32_t(uint32_t(tile));
        const int64_t n = (a + b - 1) / b;
        return n > 0 ? uint64_t(n) : 0;
    };
    const uint64_t libraryTiles = libraryCount(x1 - xto, xt) * libraryCount(y1 - yto, yt);
    if (std::max(tiles, libraryTiles) > length / 14)
        throw CLxJP2ErrorException("More tiles than the codestream can hold.", -9);
}

// Tile `index` on the reference grid, clipped to the image, relative to the
// image origin; false when nothing of it lies in the image.
bool TileArea(const SLxJ2KHeader& h, uint32_t index, SLxJ2KArea& tile)
{
    const uint32_t p = index % h.uiTilesAcross, q = index / h.uiTilesAcross;
    const uint64_t x0 = std::max<uint64_t>(h.uiTileX0 + uint64_t(p) * h.uiTileWidth, h.uiX0);
    const uint64_t y0 = std::max<uint64_t>(h.uiTileY0 + uint64_t(q) * h.uiTileHeight, h.uiY0);
    const uint64_t x1 = std::min<uint64_t>(h.uiTileX0 + uint64_t(p + 1) * h.uiTileWidth, h.uiX1);
    const uint64_t y1 = std::min<uint64_t>(h.uiTileY0 + uint64_t(q + 1) * h.uiTileHeight, h.uiY1);
    if (x1 <= x0 || y1 <= y0)
        return false;
    tile = {uint32_t(x0 - h.uiX0), uint32_t(y0 - h.uiY0), uint32_t(x1 - x0), uint32_t(y1 - y0)};
    return true;
}

// The part of the tile inside the area, in place; false when none.
bool Intersect(SLxJ2KArea& tile, const SLxJ2KArea& area)
{
    const uint64_t x0 = std::max(tile.uiX, area.uiX), y0 = std::max(tile.uiY, area.uiY);
    const uint64_t x1 =
        std::min(uint64_t(tile.uiX) + tile.uiWidth, uint64_t(area.uiX) + area.uiWidth);
    const uint64_t y1 =
        std::min(uint64_t(tile.uiY) + tile.uiHeight, uint64_t(area.uiY) + area.uiHeight);
    if (x1 <= x0 || y1 <= y0)
        return false;
    tile = {uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0)};
    return true;
}

// The area grown to the edges of the tiles it meets, held to the image.
SLxJ2KArea TileCover(const SLxJ2KHeader& h, const SLxJ2KArea& area)
{
    const auto down = [](uint64_t v, uint64_t origin, uint64_t step) {
        return origin + (v - origin) / step * step;
    };
    const auto up = [](uint64_t v, uint64_t origin, uint64_t step) {
        return origin + (v - origin + step - 1) / step * step;
    };
    const uint64_t x0 =
        std::max<uint64_t>(down(uint64_t(h.uiX0) + area.uiX, h.uiTileX0, h.uiTileWidth), h.uiX0);
    const uint64_t y0 =
        std::max<uint64_t>(down(uint64_t(h.uiY0) + area.uiY, h.uiTileY0, h.uiTileHeight), h.uiY0);
    const uint64_t x1 = std::min<uint64_t>(
        up(uint64_t(h.uiX0) + area.uiX + area.uiWidth, h.uiTileX0, h.uiTileWidth), h.uiX1);
    const uint64_t y1 = std::min<uint64_t>(
        up(uint64_t(h.uiY0) + area.uiY + area.uiHeight, h.uiTileY0, h.uiTileHeight), h.uiY1);
    return {uint32_t(x0 - h.uiX0), uint32_t(y0 - h.uiY0), uint32_t(x1 - x0), uint32_t(y1 - y0)};
}

// The area grown on every side by the reach of the wavelet synthesis over
// all levels: a sample depends on at most two coefficients either side at
// each level (the 9/7 filters' support, which covers the 5/3 ones), so four
// samples of the full grid per level, doubling with each level. Held to
// `cover`, past whose tile edges nothing is needed.
SLxJ2KArea GrownArea(const SLxJ2KHeader& h, const SLxJ2KArea& area, const SLxJ2KArea& cover)
{
    uint32_t levels = 0;
    for (const SLxJ2KComponent& c : h.components)
        levels = std::max(levels, c.uiResolutions - 1);
    const uint64_t reach = uint64_t(4) << std::min<uint32_t>(levels, 32);
    const uint64_t x0 = std::max<uint64_t>(area.uiX > reach ? area.uiX - reach : 0, cover.uiX);
    const uint64_t y0 = std::max<uint64_t>(area.uiY > reach ? area.uiY - reach : 0, cover.uiY);
    const uint64_t x1 = std::min<uint64_t>(uint64_t(area.uiX) + area.uiWidth + reach,
                                           uint64_t(cover.uiX) + cover.uiWidth);
    const uint64_t y1 = std::min<uint64_t>(uint64_t(area.uiY) + area.uiHeight + reach,
                                           uint64_t(cover.uiY) + cover.uiHeight);
    return {uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0)};
}

bool SameArea(const SLxJ2KArea& a, const SLxJ2KArea& b)
{
    return a.uiX == b.uiX && a.uiY == b.uiY && a.uiWidth == b.uiWidth && a.uiHeight == b.uiHeight;
}

// A decoded tile plane, at `tile` on the component's grid, as the part that
// lies in the window, placed relative to the window; copied into `store`
// only when the tile reaches past the window.
SLxJ2KPlane CropToWindow(const SLxJ2KPlane& plane, const SLxJ2KWindow& tile,
                         const SLxJ2KWindow& window, std::vector<uint8_t>& store)
{
    SLxJ2KPlane out = plane;
    const uint32_t x0 = std::max(tile.uiX0, window.uiX0), y0 = std::max(tile.uiY0, window.uiY0);
    const uint32_t x1 = std::min(tile.uiX1, window.uiX1), y1 = std::min(tile.uiY1, window.uiY1);
    if (x1 <= x0 || y1 <= y0) {
        out.uiX = out.uiY = out.uiWidth = out.uiHeight = 0;
        return out;
    }
    out.uiX = x0 - window.uiX0;
    out.uiY = y0 - window.uiY0;
    out.uiWidth = x1 - x0;
    out.uiHeight = y1 - y0;
    if (x0 == tile.uiX0 && y0 == tile.uiY0 && x1 == tile.uiX1 && y1 == tile.uiY1)
        return out;
    const size_t row = size_t(out.uiWidth) * plane.uiBytes;
    store.resize(row * out.uiHeight);
    for (uint32_t y = 0; y < out.uiHeight; ++y)
        memcpy(store.data() + y * row,
               plane.pData + ((size_t(y0 - tile.uiY0 + y) * plane.uiWidth) + (x0 - tile.uiX0)) *
                                 plane.uiBytes,
               row);
    out.pData = store.data();
    return out;
}

// Codestream bytes at an offset, for the walk over its headers.
bool ReadSourceAt(void* user, uint64_t at, uint8_t* out, uint32_t n)
{
    auto* source = static_cast<jp2_file_source*>(user);
    try {
        return at <= uint64_t(INT64_MAX) && source->seek(int64_t(at)) &&
               source->read(out, int32_t(n)) == int32_t(n);
    } catch (...) { // as the library's own reads: a failed read
        return false;
    }
}

} // namespace

SLxJ2KCodestreamWalk jp2_walk_source(jp2_file_source& source)
{
    if (!source.set_origin(int64_t(source.codestream_start())))
        throw CLxJP2ErrorException("Cannot read the codestream.", -9);
    SLxJ2KCodestreamWalk walk =
        jp2_walk_codestream(ReadSourceAt, &source, source.codestream_length());
    if (!jp2_library_aborts_on_damaged_ht())
        walk.coding = jp2_block_coding::classic;
    return walk;
}

namespace
{

struct SLxMemoryAt {
    const uint8_t* bytes;
    uint64_t size;
};

bool ReadMemoryAt(void* user, uint64_t at, uint8_t* out, uint32_t n)
{
    const auto* m = static_cast<const SLxMemoryAt*>(user);
    if (at > m->size || n > m->size - at)
        return false;
    memcpy(out, m->bytes + at, n);
    return true;
}

} // namespace

struct jp2_decoder::State {
    jp2_codec_errors errors;
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    SLxJ2KHeader header;
    int threads = 1;
    bool decoded = false;
    jp2_file_source* source = nullptr; // or the bytes in memory
    SLxMemoryAt memory{nullptr, 0};
    uint64_t length = 0;
    jp2_block_coding coding = jp2_block_coding::classic;
    bool codingKnown = false;

    ~State()
    {
        if (image)
            opj_image_destroy(image);
        if (codec)
            opj_destroy_codec(codec);
        if (stream)
            opj_stream_destroy(stream);
    }
};

jp2_decoder::jp2_decoder() = default;
jp2_decoder::~jp2_decoder() = default;

void jp2_decoder::Open(jp2_file_source& source, int threads,
                       const std::vector<SLxJ2KPartCount>& partCounts)
{
    m_state = std::make_unique<State>();
    m_state->threads = threads;
    uint8_t head[42] = {};
    const uint64_t length = source.codestream_length();
    if (source.set_origin(int64_t(source.codestream_start())) && source.seek(0)) {
        const int32_t got = source.read(head, int32_t(sizeof head));
        CheckTileCount(head, got > 0 ? size_t(got) : 0, length);
    }
    m_state->source = &source;
    m_state->length = length;
    m_state->stream = jp2_make_source_stream(source, partCounts);
    if (!m_state->stream)
        throw CLxJP2ErrorException("Cannot read the codestream.", -9);
    ReadHeader();
}

void jp2_decoder::Open(const uint8_t* bytes, uint64_t size, int threads,
                       const std::vector<SLxJ2KPartCount>& partCounts)
{
    m_state = std::make_unique<State>();
    m_state->threads = threads;
    if (bytes)
        CheckTileCount(bytes, size_t(std::min<uint64_t>(size, 42)), size);
    m_state->memory = {bytes, size};
    m_state->length = size;
    m_state->stream = jp2_make_memory_stream(bytes, size, partCounts);
    if (!m_state->stream)
        throw CLxJP2ErrorException("Cannot read the codestream.", -9);
    ReadHeader();
}

jp2_block_coding jp2_decoder::BlockCoding()
{
    if (!m_state)
        return jp2_block_coding::classic;
    State& s = *m_state;
    if (s.codingKnown)
        return s.coding;
    s.coding = jp2_block_coding::classic;
    if (!jp2_library_aborts_on_damaged_ht()) {
    } else if (s.source) {
        // The library reads on from where the source stands.
        const int64_t at = s.source->get_pos(false);
        s.coding = jp2_code_block_coding(ReadSourceAt, s.source, s.length);
        if (!s.source->seek(at))
            throw CLxJP2ErrorException("Cannot read the codestream.", -9);
    } else if (s.memory.bytes) {
        s.coding = jp2_code_block_coding(ReadMemoryAt, &s.memory, s.length);
    }
    s.codingKnown = true;
    return s.coding;
}

void jp2_decoder::SetWholeTilesOnly()
{
    if (m_state)
        m_state->header.bWholeTilesOnly = true;
}

void jp2_decoder::SetPackedHeaders()
{
    if (m_state)
        m_state->header.bPackedHeaders = true;
}

void jp2_decoder::SetBlockCoding(jp2_block_coding coding)
{
    if (!m_state)
        return;
    m_state->coding = coding;
    m_state->codingKnown = true;
}

void jp2_decoder::ReadHeader()
{
    State& s = *m_state;
    s.codec = opj_create_decompress(OPJ_CODEC_J2K);
    if (!s.codec)
        throw CLxJP2ErrorException("Cannot create the JPEG 2000 decoder.", -9);
    s.errors.Install(s.codec);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    s.errors.Check(opj_setup_decoder(s.codec, &parameters), "Cannot set up the decoder.");
    s.errors.Check(opj_decoder_set_strict_mode(s.codec, OPJ_TRUE), "Cannot set up the decoder.");
    if (s.threads > 1)
        opj_codec_set_threads(s.codec, s.threads);
    s.errors.Check(opj_read_header(s.stream, s.codec, &s.image),
                   "Cannot read the codestream header.");
    if (!s.image || s.image->numcomps == 0 || s.image->x1 <= s.image->x0 ||
        s.image->y1 <= s.image->y0)
        throw CLxJP2ErrorException("Invalid codestream header.", -9);

    SLxJ2KHeader& h = s.header;
    h.uiX0 = s.image->x0;
    h.uiY0 = s.image->y0;
    h.uiX1 = s.image->x1;
    h.uiY1 = s.image->y1;
    opj_codestream_info_v2_t* info = opj_get_cstr_info(s.codec);
    if (!info)
        throw CLxJP2ErrorException("Cannot read the codestream header.", -9);
    h.uiTileX0 = info->tx0;
    h.uiTileY0 = info->ty0;
    h.uiTileWidth = info->tdx;
    h.uiTileHeight = info->tdy;
    h.uiTilesAcross = info->tw;
    h.uiTilesDown = info->th;
    h.bMct = info->m_default_tile_info.mct != 0;
    h.components.resize(s.image->numcomps);
    for (uint32_t c = 0; c < s.image->numcomps; ++c) {
        const opj_image_comp_t& comp = s.image->comps[c];
        SLxJ2KComponent& out = h.components[c];
        out.uiDx = comp.dx ? comp.dx : 1;
        out.uiDy = comp.dy ? comp.dy : 1;
        out.iPrecision = int(comp.prec);
        out.bSigned = comp.sgnd != 0;
        out.uiResolutions = info->m_default_tile_info.tccp_info && c < info->nbcomps
                                ? info->m_default_tile_info.tccp_info[c].numresolutions
                                : 1;
        if (out.uiResolutions == 0)
            out.uiResolutions = 1;
        const OPJ_UINT32 kHighThroughput = 0x40; // code-block style bit of HTJ2K
        if (info->m_default_tile_info.tccp_info && c < info->nbcomps &&
            (info->m_default_tile_info.tccp_info[c].cblksty & kHighThroughput))
            h.bWholeTilesOnly = true;
    }
    opj_destroy_cstr_info(&info);
    // A capabilities marker (CAP) in the main header: tiles may switch to
    // high-throughput code-blocks in their own headers.
    if (opj_codestream_index_t* index = opj_get_cstr_index(s.codec)) {
        for (OPJ_UINT32 i = 0; i < index->marknum && index->marker; ++i)
            if (index->marker[i].type == 0xFF50)
                h.bWholeTilesOnly = true;
        opj_destroy_cstr_index(&index);
    }
    if (h.uiTileWidth == 0 || h.uiTileHeight == 0 || h.uiTilesAcross == 0 || h.uiTilesDown == 0)
        throw CLxJP2ErrorException("Invalid codestream header.", -9);
}

const SLxJ2KHeader& jp2_decoder::Header() const
{
    static const SLxJ2KHeader none;
    return m_state ? m_state->header : none;
}

namespace
{

uint32_t BytesPerSample(int precision)
{
    const uint32_t b = uint32_t(precision + 7) >> 3;
    return b == 3 ? 4 : b;
}

} // namespace

void jp2_decoder::Decode(uint32_t reduce, const SLxJ2KArea& area, jp2_block_sink& sink)
{
    if (!m_state || m_state->decoded)
        throw CLxJP2ErrorException("The codestream cannot be decoded twice.", -9);
    // Damaged high-throughput code-blocks stop the process inside this
    // library's decoder: a codestream that has them, or may have them, is
    // decoded by a process of its own.
    if (BlockCoding() != jp2_block_coding::classic) {
        State& s = *m_state;
        s.decoded = true;
        if (s.source)
            jp2_decode_apart(ReadSourceAt, s.source, s.length, s.header, s.threads, reduce, area,
                             sink);
        else
            jp2_decode_apart(ReadMemoryAt, &s.memory, s.length, s.header, s.threads, reduce, area,
                             sink);
        return;
    }
    DecodeHere(reduce, area, sink);
}

void jp2_decoder::DecodeHere(uint32_t reduce, const SLxJ2KArea& requested, jp2_block_sink& sink)
{
    if (!m_state || m_state->decoded)
        throw CLxJP2ErrorException("The codestream cannot be decoded twice.", -9);
    State& s = *m_state;
    s.decoded = true;
    const SLxJ2KHeader& h = s.header;
    SLxJ2KArea area = requested;
    if (area.uiX >= h.Width() || area.uiY >= h.Height())
        return;
    area.uiWidth = std::min(area.uiWidth, h.Width() - area.uiX);
    area.uiHeight = std::min(area.uiHeight, h.Height() - area.uiY);
    if (!area.uiWidth || !area.uiHeight)
        return;
    reduce = std::min(reduce, h.MaxReduce());
    s.errors.Clear();
    s.errors.Check(opj_set_decoded_resolution_factor(s.codec, reduce),
                   "Cannot set the resolution.");

    const uint32_t n = uint32_t(h.components.size());
    std::vector<SLxJ2KWindow> windows(n);
    for (uint32_t c = 0; c < n; ++c)
        windows[c] = LX_J2KComponentWindow(h, c, area, reduce);
    std::vector<SLxJ2KPlane> planes(n);

    const bool whole = area.uiWidth == h.Width() && area.uiHeight == h.Height();
    const SLxJ2KArea cover = TileCover(h, area);
    const SLxJ2KArea grown = GrownArea(h, area, cover);
    std::vector<std::vector<uint8_t>> cropped(n);
    if (!whole && !h.bWholeTilesOnly && !h.bPackedHeaders && !SameArea(grown, cover)) {
        s.errors.Check(opj_set_decode_area(s.codec, s.image, int32_t(h.uiX0 + grown.uiX),
                                           int32_t(h.uiY0 + grown.uiY),
                                           int32_t(h.uiX0 + grown.uiX + grown.uiWidth),
                                           int32_t(h.uiY0 + grown.uiY + grown.uiHeight)),
                       "Cannot set the decoded area.");
        s.errors.Check(opj_decode(s.codec, s.stream, s.image), "Cannot decode the codestream.");
        s.errors.Check(opj_end_decompress(s.codec, s.stream), "Cannot decode the codestream.");
        for (uint32_t c = 0; c < n; ++c) {
            const opj_image_comp_t& comp = s.image->comps[c];
            const SLxJ2KWindow at = LX_J2KComponentWindow(h, c, grown, reduce);
            if (!comp.data || comp.w != at.Width() || comp.h != at.Height())
                throw CLxJP2ErrorException("Cannot decode the codestream.", -9);
            SLxJ2KPlane decoded;
            decoded.pData = reinterpret_cast<const uint8_t*>(comp.data);
            decoded.uiBytes = 4;
            decoded.bSigned = true;
            decoded.uiWidth = comp.w;
            decoded.uiHeight = comp.h;
            planes[c] = CropToWindow(decoded, at, windows[c], cropped[c]);
        }
        sink.Block(planes);
        return;
    }

    if (!whole && !h.bPackedHeaders) {
        // The tiles that meet the area, whole: the library decodes them as
        // it decodes a whole image, and only the area's part is handed on.
        s.errors.Check(opj_set_decode_area(s.codec, s.image, int32_t(h.uiX0 + cover.uiX),
                                           int32_t(h.uiY0 + cover.uiY),
                                           int32_t(h.uiX0 + cover.uiX + cover.uiWidth),
                                           int32_t(h.uiY0 + cover.uiY + cover.uiHeight)),
                       "Cannot set the decoded area.");
    }

    // A tile the codestream lacks would leave its part of the frame unwritten.
    // Only tiles that hold samples at this level are handed over: the
    // library hands over no tile where every component is empty (an image
    // origin or a tile grid that leaves a sub-sampled component no row or
    // column in a tile).
    std::vector<bool> decoded(size_t(h.uiTilesAcross) * h.uiTilesDown);
    const auto wanted = [&](uint32_t index) {
        SLxJ2KArea tile;
        if (!TileArea(h, index, tile) || !Intersect(tile, area))
            return false;
        for (uint32_t c = 0; c < n; ++c) {
            const SLxJ2KWindow w = LX_J2KComponentWindow(h, c, tile, reduce);
            if (w.Width() && w.Height())
                return true;
        }
        return false;
    };
    size_t remaining = 0;
    for (uint32_t index = 0; index < decoded.size(); ++index)
        remaining += wanted(index);
    // The tiles' samples, not cleared: OpenJPEG writes every byte the
    // planes use.
    std::unique_ptr<uint8_t[]> buffer;
    size_t bufferSize = 0;
    // As the library's own decoding of a whole image, no header is read
    // after the last tile: what follows it is no tile's.
    while (remaining > 0) {
        OPJ_UINT32 index = 0, size = 0, comps = 0;
        OPJ_INT32 tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
        OPJ_BOOL goOn = OPJ_FALSE;
        s.errors.Check(opj_read_tile_header(s.codec, s.stream, &index, &size, &tx0, &ty0, &tx1,
                                            &ty1, &comps, &goOn),
                       "Cannot read a tile header.");
        if (!goOn)
            break;
        if (comps != n || index >= decoded.size())
            throw CLxJP2ErrorException("Invalid tile.", -9);
        SLxJ2KArea tile;
        if (!TileArea(h, index, tile))
            throw CLxJP2ErrorException("Invalid tile.", -9);
        uint64_t needed = 0;
        std::vector<SLxJ2KWindow> tileWindows(n);
        for (uint32_t c = 0; c < n; ++c) {
            tileWindows[c] = LX_J2KComponentWindow(h, c, tile, reduce);
            needed += uint64_t(tileWindows[c].Width()) * tileWindows[c].Height() *
                      BytesPerSample(h.components[c].iPrecision);
        }
        // The library's size is the most it writes; our planes must fit.
        if (needed > size)
            throw CLxJP2ErrorException("Unexpected tile size.", -9);
        if (size > bufferSize) {
            buffer.reset();
            buffer.reset(new (std::nothrow) uint8_t[size]);
            if (!buffer)
                throw std::bad_alloc();
            bufferSize = size;
        }
        uint8_t* const samples = buffer.get();
        s.errors.Check(opj_decode_tile_data(s.codec, index, samples, size, s.stream),
                       "Cannot decode a tile.");
        uint64_t offset = 0;
        for (uint32_t c = 0; c < n; ++c) {
            const SLxJ2KWindow& w = tileWindows[c];
            SLxJ2KPlane tilePlane;
            tilePlane.pData = samples + offset;
            tilePlane.uiBytes = BytesPerSample(h.components[c].iPrecision);
            tilePlane.bSigned = h.components[c].bSigned;
            tilePlane.uiWidth = w.Width();
            tilePlane.uiHeight = w.Height();
            offset += uint64_t(w.Width()) * w.Height() * tilePlane.uiBytes;
            planes[c] = CropToWindow(tilePlane, w, windows[c], cropped[c]);
        }
        // Each tile once: the sink counts the pixels it is given.
        if (decoded[index])
            throw CLxJP2ErrorException("Invalid tile.", -9);
        if (wanted(index))
            sink.Block(planes);
        decoded[index] = true;
        remaining -= wanted(index);
    }
    for (uint32_t index = 0; index < decoded.size(); ++index)
        if (!decoded[index] && wanted(index))
            throw CLxJP2ErrorException("The codestream lacks tiles.", -9);
    s.errors.Check(opj_end_decompress(s.codec, s.stream), "Cannot decode the codestream.");
}
