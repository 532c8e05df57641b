// Encoding with the library tile by tile: opj_start_compress, one
// opj_write_tile per tile with planar samples filled row by row from the
// caller's interleaved rows, opj_end_compress.
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Encoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2CodecInternal.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

// User data that the library's stream passes back to each callback. Once `failed` is set it stays
// set, so every later write is refused without reaching the sink, and State::Check reports the
// sink's error instead of the library's.
struct SinkStream {
    jp2_byte_sink* sink;
    bool failed = false;
};

// Never throws through the library: a refused write fails the call. A
// refused block is counted, so that the call tells it from a failed write.
OPJ_SIZE_T SinkWrite(void* buffer, OPJ_SIZE_T count, void* user)
{
    // A write that the sink refuses, or that throws, ends in the shared failure path below. A
    // std::bad_alloc is also counted as a refused block, so that the caller can tell memory from a
    // failed write.
    auto* s = static_cast<SinkStream*>(user);
    try {
        if (!s->failed && s->sink->Write(static_cast<const uint8_t*>(buffer), count))
            return count;
    } catch (const std::bad_alloc&) {
        lxmem::NoteRefusedBlock();
    } catch (...) {
    }
    // The failure is recorded before returning -1 to the library, so the call that wraps the
    // library call sees it, whatever the library reports.
    s->failed = true;
    return OPJ_SIZE_T(-1);
}

// The sink takes bytes in order only, so skipping and seeking always report failure to the
// library.
OPJ_OFF_T SinkSkip(OPJ_OFF_T, void*)
{
    return -1;
}

OPJ_BOOL SinkSeek(OPJ_OFF_T, void*)
{
    return OPJ_FALSE;
}

// Rows of interleaved samples into planes, component c from sample
// (components - 1 - c).
template <typename T>
void FillRow(const uint8_t* src, uint32_t width, uint32_t components, uint8_t* planes,
             size_t planeBytes, uint32_t row)
{
    // Planes lie back to back, planeBytes apart, and row `row` of plane c starts `row * width`
    // samples into it. With 3 components, codestream component 0 takes pixel sample 2 and
    // component 2 takes sample 0, which reverses the caller's order.
    for (uint32_t c = 0; c < components; ++c) {
        T* dst = reinterpret_cast<T*>(planes + c * planeBytes) + size_t(row) * width;
        const uint32_t sample = components - 1 - c;
        // Null rows give zero samples, as WriteTile promises.
        if (!src) {
            std::fill(dst, dst + width, T(0));
            continue;
        }
        // With one component the row is already planar and is copied whole.
        if (components == 1) {
            memcpy(dst, src, size_t(width) * sizeof(T));
            continue;
        }
        // Copying each sample with memcpy makes no alignment assumption about a uint16_t read at
        // an odd byte address in the caller's rows.
        for (uint32_t x = 0; x < width; ++x)
            memcpy(dst + x, src + (size_t(x) * components + sample) * sizeof(T), sizeof(T));
    }
}

} // namespace

// Everything one encoding holds between Start and Finish. The destructor releases whatever of the
// codec, stream and image was created, so any throw during Start or WriteTile frees them.
struct jp2_encoder::State {
    jp2_codec_errors errors;
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    SinkStream sink{nullptr};
    SLxJ2KEncodeSettings settings;
    uint32_t tileW = 0, tileH = 0, across = 0, down = 0;
    // The tile's column is `next % across` and its row is `next / across`.
    uint32_t next = 0;                  // raster index of the next tile
    std::unique_ptr<uint8_t[]> samples; // planar tile, every sample written before use
    // Only grows while tiles are written, and is freed after the last tile.
    size_t sampleCapacity = 0;

    ~State()
    {
        if (codec)
            opj_destroy_codec(codec);
        if (stream)
            opj_stream_destroy(stream);
        if (image)
            opj_image_destroy(image);
    }

    // A failed write is the sink's, whatever the library said.
    void Check(OPJ_BOOL ok, const char* fallback)
    {
        // A refused sink write makes the library fail too, so the sink's failure is reported
        // first.
        if (sink.failed)
            throw CLxJP2ErrorException("Cannot write the codestream.", LX_JP2_E_WRITE_THROUGH);
        errors.Check(ok, fallback);
    }
};

jp2_encoder::jp2_encoder() = default;
jp2_encoder::~jp2_encoder() = default;

void jp2_encoder::Start(const SLxJ2KEncodeSettings& settings, jp2_byte_sink& sink, int threads)
{
    // An earlier encoding is dropped first. Because the new State is moved in only at the end, a
    // Start that throws leaves the encoder not started.
    m_state.reset();
    const SLxJ2KEncodeSettings& st = settings;
    if (st.uiWidth == 0 || st.uiHeight == 0 || (st.uiComponents != 1 && st.uiComponents != 3) ||
        (st.uiBits != 8 && st.uiBits != 16))
        throw CLxJP2ErrorException("Invalid codestream parameters.", -9);
    auto s = std::make_unique<State>();
    s->settings = st;
    // A tile size of 0 means one tile, and a tile larger than the image is clipped to it.
    s->tileW = st.uiTileWidth ? std::min(st.uiTileWidth, st.uiWidth) : st.uiWidth;
    s->tileH = st.uiTileHeight ? std::min(st.uiTileHeight, st.uiHeight) : st.uiHeight;
    // Ceiling division: width 1000 with tiles of 256 gives (1000 + 255) / 256 = 4 columns, and the
    // last one is 1000 - 3 * 256 = 232 wide.
    s->across = (st.uiWidth + s->tileW - 1) / s->tileW;
    s->down = (st.uiHeight + s->tileH - 1) / s->tileH;

    // Three entries cover the most components that the check above lets through.
    opj_image_cmptparm_t comps[3];
    memset(comps, 0, sizeof comps);
    for (uint32_t c = 0; c < st.uiComponents; ++c) {
        comps[c].dx = comps[c].dy = 1;
        comps[c].w = st.uiWidth;
        comps[c].h = st.uiHeight;
        comps[c].prec = st.uiBits;
        comps[c].sgnd = 0;
    }
    s->errors.Clear();
    s->image = opj_image_tile_create(st.uiComponents, comps,
                                     st.uiComponents == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    if (!s->image)
        throw CLxJP2ErrorException("Cannot create the codestream image.",
                                   s->errors.OutOfMemory() ? -3 : -9);
    s->image->x0 = s->image->y0 = 0;
    s->image->x1 = st.uiWidth;
    s->image->y1 = st.uiHeight;

    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    // Tiling is turned on so that opj_write_tile accepts the tiles one at a time in raster order.
    p.tile_size_on = OPJ_TRUE;
    p.cp_tdx = int(s->tileW);
    p.cp_tdy = int(s->tileH);
    p.numresolution = int(LX_J2KResolutionCount(st));
    p.irreversible = st.bLossy ? 1 : 0;
    p.tcp_mct = st.uiComponents == 3 ? 1 : 0;
    const uint32_t layers = LX_J2KLayerCount(st.uiWidth, st.uiHeight);
    p.tcp_numlayers = int(layers);
    // Distortion allocation makes tcp_rates per-layer compression ratios, where 0 means lossless.
    p.cp_disto_alloc = 1;
    for (uint32_t i = 0; i < layers; ++i)
        p.tcp_rates[i] = float(LX_J2KLayerRatio(st, i, layers));
    p.max_cs_size = int(LX_J2KMaxBytes(st));

    s->errors.Clear();
    s->codec = opj_create_compress(OPJ_CODEC_J2K);
    if (!s->codec)
        throw CLxJP2ErrorException("Cannot create the JPEG 2000 encoder.",
                                   s->errors.OutOfMemory() ? -3 : -9);
    // The error handlers are installed before setup, so setup's messages are captured for Check.
    s->errors.Install(s->codec);
    s->errors.Check(opj_setup_encoder(s->codec, &p, s->image), "Cannot set up the encoder.");
    if (threads > 1)
        opj_codec_set_threads(s->codec, threads);

    s->sink.sink = &sink;
    s->errors.Clear();
    // A 1 MiB buffer, and OPJ_FALSE makes this an output stream.
    s->stream = opj_stream_create(1 << 20, OPJ_FALSE);
    if (!s->stream)
        throw CLxJP2ErrorException("Cannot create the codestream stream.",
                                   s->errors.OutOfMemory() ? -3 : -9);
    opj_stream_set_write_function(s->stream, SinkWrite);
    opj_stream_set_skip_function(s->stream, SinkSkip);
    opj_stream_set_seek_function(s->stream, SinkSeek);
    // This points into the heap-allocated State, which keeps its address when the unique_ptr is
    // moved into m_state.
    opj_stream_set_user_data(s->stream, &s->sink, nullptr);
    s->errors.Clear();
    // The main header goes through SinkWrite here.
    s->Check(opj_start_compress(s->codec, s->image, s->stream), "Cannot start the codestream.");
    m_state = std::move(s);
}

uint32_t jp2_encoder::TilesAcross() const
{
    return m_state ? m_state->across : 0;
}
uint32_t jp2_encoder::TilesDown() const
{
    return m_state ? m_state->down : 0;
}
uint32_t jp2_encoder::NextTileX() const
{
    // After the last tile, `next == across * down`, so X is 0 and Y is TilesDown().
    return m_state ? m_state->next % m_state->across : 0;
}
uint32_t jp2_encoder::NextTileY() const
{
    return m_state ? m_state->next / m_state->across : 0;
}
uint32_t jp2_encoder::TileWidth(uint32_t x) const
{
    // This requires a started encoder. For x below TilesAcross, the last column gets what remains
    // of the width.
    const State& s = *m_state;
    return std::min(s.tileW, s.settings.uiWidth - x * s.tileW);
}
uint32_t jp2_encoder::TileHeight(uint32_t y) const
{
    const State& s = *m_state;
    return std::min(s.tileH, s.settings.uiHeight - y * s.tileH);
}

void jp2_encoder::WriteTile(const uint8_t* rows, size_t pitch,
                            const std::function<bool(uint32_t)>& onRow)
{
    if (!m_state || m_state->next >= m_state->across * m_state->down)
        throw CLxJP2ErrorException("No tile left to encode.", -9);
    State& s = *m_state;
    const uint32_t w = TileWidth(NextTileX()), h = TileHeight(NextTileY());
    const uint32_t comps = s.settings.uiComponents, bytes = s.settings.uiBits / 8;
    const size_t planeBytes = size_t(w) * h * bytes;
    s.errors.Clear();
    // One component with a pitch of exactly one row of the tile is already the library's plane. No
    // row is filled in this path, so onRow is called for every row before the write, and its
    // result is not used.
    if (rows && comps == 1 && pitch == size_t(w) * bytes) {
        // One component in contiguous rows is the library's planar layout:
        // no copy.
        for (uint32_t r = 0; onRow && r < h; ++r)
            onRow(r + 1);
        s.Check(opj_write_tile(s.codec, s.next, const_cast<uint8_t*>(rows), OPJ_UINT32(planeBytes),
                               s.stream),
                "Cannot encode the tile.");
        ++s.next;
        return;
    }
    // For example, a 256×256 tile with 3 components at 16 bits gives planeBytes 131072 and a
    // buffer of 393216 bytes.
    if (s.sampleCapacity < planeBytes * comps) {
        s.samples.reset(new uint8_t[planeBytes * comps]);
        s.sampleCapacity = planeBytes * comps;
    }
    for (uint32_t r = 0; r < h; ++r) {
        const uint8_t* src = rows ? rows + r * pitch : nullptr;
        if (bytes == 1)
            FillRow<uint8_t>(src, w, comps, s.samples.get(), planeBytes, r);
        else
            FillRow<uint16_t>(src, w, comps, s.samples.get(), planeBytes, r);
        if (onRow)
            onRow(r + 1);
    }
    s.errors.Clear();
    s.Check(
        opj_write_tile(s.codec, s.next, s.samples.get(), OPJ_UINT32(planeBytes * comps), s.stream),
        "Cannot encode the tile.");
    ++s.next;
    // Once the last tile is written, the buffer is released before Finish.
    if (s.next == s.across * s.down) {
        s.samples.reset();
        s.sampleCapacity = 0;
    }
}

void jp2_encoder::Finish()
{
    // Finish without a started encoding does nothing.
    if (!m_state)
        return;
    State& s = *m_state;
    if (s.next != s.across * s.down)
        throw CLxJP2ErrorException("Tiles of the codestream are missing.", -9);
    s.errors.Clear();
    // If the end fails, Check throws before the reset, so the encoder stays started.
    s.Check(opj_end_compress(s.codec, s.stream), "Cannot end the codestream.");
    m_state.reset();
}
