// The decoding operations of the JPEG 2000 reader: frames, components,
// tiles and rectangles of scaled views, and the preview.
#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "mul_imageformat/common/LxThumbnail.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2RegionDecompressor.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2ScaledRegion.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"
#include "w32_system/LxForkLocks.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"

namespace
{

uint64_t CeilDiv(uint64_t a, uint64_t b)
{
    return (a + b - 1) / b;
}

// The rows' padding is the caller's too: no byte is left as it was.
void ClearPadding(void* buffer, uint32_t stride, uint64_t used, uint32_t rows)
{
    // Zeroes the bytes from used up to stride in each of rows rows, and writes nothing when used
    // is at least stride. With stride 12, used 9 and rows 2, bytes 9 to 11 and 21 to 23 are
    // cleared.
    if (used < stride)
        for (uint32_t y = 0; y < rows; ++y)
            memset(static_cast<uint8_t*>(buffer) + size_t(y) * stride + used, 0,
                   size_t(stride - used));
}

} // namespace

// Opens the codestream at index from the in-memory bytes when m_bytes is set, otherwise from
// m_file through m_map. The result of the open is passed back, so false means the caller has no
// usable source.
bool CLxJP2InputFile::OpenCodestream(jp2_file_source& source, uint32_t index)
{
    if (m_bytes)
        return source.open(m_bytes, int(index));
    return source.open_file(m_file.get(), int(index), m_map, false);
}

// Walks each codestream index once per reader and keeps the walk in m_walks. The lock is held only
// around the map, so two threads can walk the same index at once. Either way, the source is put
// back where it stood before the walk.
SLxJ2KCodestreamWalk CLxJP2InputFile::KnownWalk(jp2_file_source& source, uint32_t index)
{
    {
        const std::lock_guard<std::mutex> hold(m_walkLock);
        const auto known = m_walks.find(index);
        if (known != m_walks.end())
            return known->second;
    }
    // A decoder over this source reads on from where the source stands.
    const int64_t at = source.get_pos(false);
    const SLxJ2KCodestreamWalk walk = jp2_walk_source(source);
    // If the source cannot go back to its position, the decoder would start in the wrong place, so
    // this throws with -9 instead.
    if (!source.seek(at))
        throw CLxJP2ErrorException("Cannot read the codestream.", -9);
    const std::lock_guard<std::mutex> hold(m_walkLock);
    // emplace leaves an entry stored by another thread in place. This thread still returns its own
    // walk, which was taken from the same codestream.
    m_walks.emplace(index, walk);
    return walk;
}

namespace
{

// The decoders kept from readers' opens, oldest first. A decoder that goes
// to make room is destroyed under the lock: its reader, closing, waits
// until it is gone and no longer reads its file.
struct SLxKeptDecoder {
    // Used only as an identity for FindKept, never dereferenced here.
    const CLxJP2InputFile* owner;
    std::unique_ptr<SLxJP2OpenedCodestream> opened;
    // The estimate from OpenedDecoderBytes that this entry adds to g_keptBytes.
    uint64_t bytes;
};
// g_keptLock guards both g_kept and g_keptBytes. It is also handed to CLxForkGuard under the
// LX_FORK_JP2_KEPT_DECODERS identifier.
std::mutex g_keptLock;
const CLxForkGuard g_keptGuard(LX_FORK_JP2_KEPT_DECODERS, &g_keptLock);
std::list<SLxKeptDecoder> g_kept;
// Always the sum of bytes over the entries in g_kept. It is never above kKeptDecoderBytes after
// StoreOpened.
uint64_t g_keptBytes = 0;

// Linear search for the first entry this reader stored. The caller must hold g_keptLock.
std::list<SLxKeptDecoder>::iterator FindKept(const CLxJP2InputFile* owner)
{
    return std::find_if(g_kept.begin(), g_kept.end(),
                        [owner](const SLxKeptDecoder& kept) { return kept.owner == owner; });
}

} // namespace

uint64_t CLxJP2InputFile::OpenedDecoderBytes(uint64_t tiles, uint32_t components)
{
    // Grows linearly with tiles and components. For example, 4 tiles of 3 components give 4 *
    // (9216 + 3456) = 50688.
    return tiles * (9216 + uint64_t(1152) * components);
}

uint64_t CLxJP2InputFile::KeptDecoderBytes()
{
    const std::lock_guard<std::mutex> hold(g_keptLock);
    return g_keptBytes;
}

void CLxJP2InputFile::StoreOpened(std::unique_ptr<SLxJP2OpenedCodestream> opened, uint64_t bytes)
{
    // A decoder larger than the whole budget is not kept. It is destroyed when opened goes out of
    // scope, outside the lock.
    if (bytes > kKeptDecoderBytes)
        return;
    const std::lock_guard<std::mutex> hold(g_keptLock);
    // Evicts from the oldest end until the new entry fits. With a budget of 100, a total of 90 and
    // a new entry of 30, entries are popped until the total is at most 70.
    while (!g_kept.empty() && g_keptBytes + bytes > kKeptDecoderBytes) {
        g_keptBytes -= g_kept.front().bytes;
        g_kept.pop_front();
    }
    // If push_back throws, the temporary entry destroys the decoder while the lock is still held,
    // and g_keptBytes stays as it was.
    try {
        g_kept.push_back({this, std::move(opened), bytes});
    } catch (const std::bad_alloc&) { // kept for speed only
        return;
    }
    g_keptBytes += bytes;
}

// Removes only the first entry owned by this reader and gives its bytes back to the total. It does
// nothing when this reader has no entry.
void CLxJP2InputFile::DropOpened()
{
    const std::lock_guard<std::mutex> hold(g_keptLock);
    const auto kept = FindKept(this);
    if (kept == g_kept.end())
        return;
    g_keptBytes -= kept->bytes;
    g_kept.erase(kept);
}

bool CLxJP2InputFile::KeepsOpenedDecoder()
{
    const std::lock_guard<std::mutex> hold(g_keptLock);
    return FindKept(this) != g_kept.end();
}

std::unique_ptr<SLxJP2OpenedCodestream> CLxJP2InputFile::TakeOpened(uint32_t index)
{
    // Only codestream 0 is ever looked up, so any other index always opens afresh.
    if (index != 0)
        return nullptr;
    const std::lock_guard<std::mutex> hold(g_keptLock);
    const auto kept = FindKept(this);
    if (kept == g_kept.end())
        return nullptr;
    // The entry is removed as ownership moves, so no other decode can find the same decoder while
    // this one uses it.
    std::unique_ptr<SLxJP2OpenedCodestream> opened = std::move(kept->opened);
    g_keptBytes -= kept->bytes;
    g_kept.erase(kept);
    return opened;
}

// Decodes the area of frame seq at the reduce level into the buffer
// (outWidth x outHeight pixels, stride bytes a row), all components.
int CLxJP2InputFile::DecodeFrame(uint32_t seq, void* buffer, uint32_t stride, uint32_t reduce,
                                 const SLxJ2KArea& area, uint32_t outWidth, uint32_t outHeight)
{
    // Frame numbers at or past m_frameCount give -1501 before the buffer is touched.
    if (seq >= m_frameCount)
        return -1501;
    if (!buffer)
        return -4;
    // When the virtual component count differs from the codestream's, each component is its own
    // codestream. Frame seq then reads indices seq * samples + k; with 3 virtual components, frame
    // 2 reads 6, 7 and 8. Otherwise the frame is the single codestream at index seq.
    const bool isVirtual = m_attributes.uiVirtualComponents != m_codestreamComponents;
    const uint32_t samples = isVirtual ? m_attributes.uiVirtualComponents : m_codestreamComponents;
    const uint32_t codestreams = isVirtual ? samples : 1;
    // Bytes of pixel data per output row. 100 pixels of 3 samples at 16 bits use 600 bytes, and a
    // stride below that returns -4.
    const uint64_t used = uint64_t(outWidth) * samples * (m_attributes.uiBpcInMemory / 8);
    if (used > stride)
        return -4;
    ClearPadding(buffer, stride, used, outHeight);
    // Collects read errors from every source used, including a kept decoder that is dropped below.
    // It is checked only after all codestreams are decoded.
    jp2_read_error readError;
    try {
        for (uint32_t k = 0; k < codestreams; ++k) {
            const uint32_t index = isVirtual ? seq * samples + k : seq;
            const uint64_t frameSamples =
                uint64_t(m_attributes.uiWidth) * m_attributes.uiHeight * m_codestreamComponents;
            // The thread count comes from the whole frame's sample count, so it is the same for
            // every k.
            const int threads = LX_J2KDecodeThreads(frameSamples);
            // The decoder the open read this codestream's header with, when
            // it is the one that would be opened now.
            std::unique_ptr<SLxJP2OpenedCodestream> opened = TakeOpened(index);
            // A kept decoder is reused only when decoding runs on one thread. Otherwise it is
            // destroyed here and the codestream is opened afresh.
            if (opened && threads != 1)
                opened.reset();
            jp2_file_source local;
            if (!opened && !OpenCodestream(local, index)) {
                LX_TRACE(u"Frame %u of %s not read: its codestream %u cannot be opened.", seq,
                         m_path.GetString(), index);
                return -1500;
            }
            // The decoder reads the codestream up to its end marker: a last
            // tile-part of length 0 runs there, not into the padding. Tiles
            // with more tile-parts than they declare are read with the
            // count the walk found, from their first header on.
            const SLxJ2KCodestreamWalk walk = KnownWalk(opened ? opened->source : local, index);
            // When the walk found the end marker, walk.length bounds the fresh source. It is also
            // compared with the length the kept decoder was opened with.
            const bool ended = walk.end == SLxJ2KCodestreamWalk::End::found;
            // The kept decoder is dropped when its length differs from the walked one, or when
            // tiles need corrected part counts. Those counts reach a decoder only through Open
            // below.
            if (opened && ((ended ? walk.length : opened->length) != opened->length ||
                           !walk.partCounts.empty())) {
                readError.take(opened->source.read_error());
                opened.reset();
                if (!OpenCodestream(local, index)) {
                    LX_TRACE(u"Frame %u of %s not read: its codestream %u cannot be opened.", seq,
                             m_path.GetString(), index);
                    return -1500;
                }
            }
            // source and decoder refer either to the kept decoder or to local and fresh. All of
            // them live until the end of this loop pass, past rd.Process.
            jp2_file_source& source = opened ? opened->source : local;
            jp2_decoder fresh;
            jp2_decoder& decoder = opened ? opened->decoder : fresh;
            if (!opened) {
                if (ended)
                    source.limit_codestream(walk.length);
                fresh.Open(source, threads, walk.partCounts);
            }
            // These walk settings are applied to kept and fresh decoders alike, before any pixels
            // are read.
            decoder.SetBlockCoding(walk.coding);
            if (walk.lastPartOpen)
                decoder.SetWholeTilesOnly();
            if (walk.packedHeaders)
                decoder.SetPackedHeaders();
            const SLxJ2KHeader& h = decoder.Header();
            RegionDecompressor rd;
            rd.SetChannelMapping(&source, h);
            // Every frame must look like the first.
            int depth = 0;
            // Memory depth follows the deepest channel: 8 bits or fewer become 8-bit samples,
            // anything deeper becomes 16. For example, 12-bit channels fill 16-bit samples.
            for (uint32_t c = 0; c < rd.GetChannelCount(); ++c)
                depth = std::max(depth, rd.GetChannelDepth(c));
            const int bits = depth <= 8 ? 8 : 16;
            // A mismatch throws -9, which the catch below returns without decoding the rest.
            if (h.Width() != m_attributes.uiWidth || h.Height() != m_attributes.uiHeight ||
                h.uiX0 != m_gridX0 || h.uiY0 != m_gridY0 ||
                rd.GetChannelCount() != m_codestreamComponents ||
                bits != m_attributes.uiBpcInMemory)
                throw CLxJP2ErrorException("The codestream differs from the first one.", -9);
            RegionDecompressor::Output out;
            out.pBuffer = static_cast<uint8_t*>(buffer);
            out.uiWidth = outWidth;
            out.uiHeight = outHeight;
            out.uiStride = stride;
            out.uiSamplesPerPixel = samples;
            out.uiBits = uint32_t(bits);
            // R, G, B colours are stored B, G, R; other channels and
            // virtual components keep their order.
            for (uint32_t c = 0; c < rd.GetChannelCount(); ++c)
                out.sampleOfChannel.push_back(isVirtual ? k : m_colourFrame ? samples - 1 - c : c);
            rd.Process(decoder, reduce, area, out);
            readError.take(source.read_error());
        }
    } catch (const CLxJP2ErrorException& e) {
        LX_TRACE(u"Frame %u of %s not read: %S", seq, m_path.GetString(), e.GetText());
        // The exception's own code is returned, or -9 when that code is zero.
        return e.GetCode() ? e.GetCode() : -9;
    } catch (const std::bad_alloc&) {
        LX_TRACE(u"Frame %u of %s not read: not enough memory.", seq, m_path.GetString());
        return -3;
    }
    // The decoder takes a short read for a cut codestream and may still
    // give pixels: after a read error they are not the frame's.
    if (readError.failed()) {
        LX_TRACE(u"Frame %u of %s not read: a read of the file failed (%hs: %hs).", seq,
                 m_path.GetString(), readError.call, LX_ErrnoText(readError.error));
        return -9;
    }
    return 0;
}

int CLxJP2InputFile::GetImageDataFirst(void* buffer, uint32_t extra1, uint32_t extra2)
{
    return GetImageData(0, buffer, extra1, extra2);
}

int CLxJP2InputFile::GetImageData(uint32_t seq, void* buffer, uint32_t, uint32_t)
{
    // Decodes frame seq whole at reduce level 0. The buffer must hold RowBytes(width) times height
    // bytes, and the two trailing arguments are ignored.
    const SLxJ2KArea all{0, 0, m_attributes.uiWidth, m_attributes.uiHeight};
    return DecodeFrame(seq, buffer, RowBytes(m_attributes.uiWidth), 0, all, m_attributes.uiWidth,
                       m_attributes.uiHeight);
}

int CLxJP2InputFile::GetImageDataComponent(uint32_t seq, uint32_t component, void* destination,
                                           uint32_t destinationWidthBytes,
                                           uint32_t destinationComponents)
{
    if (seq >= m_frameCount)
        return -1501;
    // Components are counted as virtual when those differ from the codestream's, otherwise as
    // uiComp. GetImageRegionScaled and GetPreviewImage count them the same way.
    const uint32_t comps = m_attributes.uiVirtualComponents != m_codestreamComponents
                               ? m_attributes.uiVirtualComponents
                               : m_attributes.uiComp;
    // A component past the count returns 0 and writes nothing.
    if (component >= comps)
        return 0;
    if (!destination || destinationComponents == 0)
        return -4;
    // The whole frame is decoded into a temporary and one component is copied out of it. Reading a
    // single component therefore costs a full decode.
    std::vector<uint8_t> frame;
    const uint32_t stride = RowBytes(m_attributes.uiWidth);
    try {
        frame.resize(size_t(stride) * m_attributes.uiHeight);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    const int status = GetImageData(seq, frame.data(), 0, 0);
    if (status != 0)
        return status;
    return CLxPicMemAPI::CopyComponent(destination, destinationComponents, destinationWidthBytes, 0,
                                       frame.data(), comps, stride, component,
                                       m_attributes.uiBpcInMemory, m_attributes.uiWidth,
                                       m_attributes.uiWidth * m_attributes.uiHeight);
}

int CLxJP2InputFile::GetImageRegionFirst(uint32_t tileX, uint32_t tileY, uint32_t width,
                                         uint32_t height, void* buffer, uint32_t extra1,
                                         uint32_t extra2)
{
    return GetImageRegion(0, tileX, tileY, width, height, buffer, extra1, extra2);
}

int CLxJP2InputFile::GetImageRegion(uint32_t seq, uint32_t tileX, uint32_t tileY, uint32_t width,
                                    uint32_t height, void* buffer, uint32_t, uint32_t)
{
    if (seq >= m_frameCount)
        return -1501;
    if (!buffer || !width || !height)
        return -4;
    // Tiles follow the reader's tile size, and a zero tile size gives -4.
    const uint32_t tw = m_attributes.uiTileWidth, th = m_attributes.uiTileHeight;
    if (!tw || !th)
        return -4;
    // The products are taken in 64 bits so that a large tile index times the tile size cannot
    // wrap.
    const uint64_t x = uint64_t(tileX) * tw, y = uint64_t(tileY) * th;
    if (x >= m_attributes.uiWidth || y >= m_attributes.uiHeight)
        return -4;
    // Edge tiles are clipped to the frame. With a width of 1000, a tile width of 256 and tileX 3,
    // x is 768 and w is 232.
    const uint32_t w = uint32_t(std::min<uint64_t>(tw, m_attributes.uiWidth - x));
    const uint32_t h = uint32_t(std::min<uint64_t>(th, m_attributes.uiHeight - y));
    // The tile shown whole at width x height: a view of the frame of that
    // scale, from which the tile's rectangle is taken.
    const uint32_t viewW =
        uint32_t(std::max<uint64_t>(1, CeilDiv(uint64_t(m_attributes.uiWidth) * width, w)));
    const uint32_t viewH =
        uint32_t(std::max<uint64_t>(1, CeilDiv(uint64_t(m_attributes.uiHeight) * height, h)));
    const uint32_t vx = uint32_t(x * width / w), vy = uint32_t(y * height / h);
    return GetImageRegionScaled(seq, viewW, viewH, vx, vy, width, height, buffer, 0, 0);
}

int CLxJP2InputFile::GetImageRegionScaled(uint32_t seq, uint32_t W, uint32_t H, uint32_t x,
                                          uint32_t y, uint32_t w, uint32_t h, void* buffer,
                                          uint32_t, uint32_t)
{
    if (seq >= m_frameCount)
        return -1501;
    if (!buffer || !W || !H || !w || !h || x >= W || y >= H)
        return -4;
    // A rectangle reaching past the view's right or bottom edge: its rows
    // keep the requested width's stride, and what lies outside is zero.
    const uint32_t outStride = RowBytes(w);
    // rows keeps the requested height, while w and h are clipped to the view. With W 500, x 450
    // and w 100, w becomes 50 but the stride stays RowBytes(100).
    const uint32_t rows = h;
    w = std::min(w, W - x);
    h = std::min(h, H - y);
    // Rows below the clipped height are zeroed here. Bytes past the clipped width in each row are
    // cleared by DecodeFrame or by the ClearPadding call below.
    if (rows > h)
        memset(static_cast<uint8_t*>(buffer) + size_t(outStride) * h, 0,
               size_t(outStride) * (rows - h));
    SLxJP2ScaledRegion region;
    // LX_Jp2ScaledRegion chooses the reduce level and the level area to decode, and a false result
    // gives -4.
    if (!LX_Jp2ScaledRegion(m_attributes.uiWidth, m_attributes.uiHeight, m_gridX0, m_gridY0,
                            m_minLevels, W, H, x, y, w, h, region))
        return -4;
    const uint32_t reduce = region.uiReduce;
    const SLxJ2KArea area{region.uiX, region.uiY, region.uiWidth, region.uiHeight};
    // Shown at its own size, the level's samples are the view's pixels.
    if (region.uiDispW == region.uiLevelW && region.uiDispH == region.uiLevelH)
        return DecodeFrame(seq, buffer, outStride, reduce, area, w, h);

    const uint32_t comps = m_attributes.uiVirtualComponents != m_codestreamComponents
                               ? m_attributes.uiVirtualComponents
                               : m_attributes.uiComp;
    const uint32_t bits = m_attributes.uiBpcInMemory;
    std::vector<uint8_t> temp;
    // The temporary holds the decoded level rectangle region.wl by region.hl, zero-filled before
    // decoding.
    const uint32_t tempStride = RowBytes(region.wl);
    try {
        temp.assign(size_t(tempStride) * region.hl, 0);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    const int status =
        DecodeFrame(seq, temp.data(), tempStride, reduce, area, region.wl, region.hl);
    if (status != 0)
        return status;
    // The whole level shown as the whole view is, of which only the decoded
    // rectangle is at hand: it holds every sample the caller's pixels take.
    const std::vector<uint8_t> background(size_t(comps) * (bits / 8), 0);
    // Nearest-neighbour stretch of the level (uiLevelW by uiLevelH) shown as uiDispW by uiDispH.
    // It writes the w by h part at x, y from the decoded rectangle at xl, yl, and uses the zero
    // background outside that rectangle.
    const int r = CLxPicMemAPI::StretchDisplayEx(
        buffer, w, h, comps, outStride, bits, region.uiDispW, region.uiDispH, x, y, temp.data(),
        region.xl, region.yl, region.wl, region.hl, region.uiLevelW, region.uiLevelH, tempStride,
        CLxPicMemAPI::eLxStretchNearest, background.data());
    if (r < 0)
        return r;
    // Rows use the stride of the requested width, so bytes past the clipped width's pixels are
    // zeroed.
    ClearPadding(buffer, outStride, uint64_t(w) * comps * (bits / 8), h);
    return 0;
}

int CLxJP2InputFile::GetPreviewImage(uint32_t& width, uint32_t& height, uint8_t* destination,
                                     bool keepSize, uint32_t, uint32_t)
{
    const uint32_t Wf = m_attributes.uiWidth, Hf = m_attributes.uiHeight;
    // Fits the requested size to the frame's aspect ratio. From a 4000 by 3000 frame, 200 by 200
    // becomes 200 by 150, and 0 by 100 becomes 133 by 100. Each side is at least 1.
    if (!keepSize) {
        if (!width && !height)
            return -4;
        const uint64_t fromWidth = uint64_t(width) * Hf / Wf;
        if (width && fromWidth <= height) {
            height = uint32_t(fromWidth);
        } else {
            width = uint32_t(uint64_t(height) * Wf / Hf);
        }
        width = std::max<uint32_t>(width, 1);
        height = std::max<uint32_t>(height, 1);
    }
    // With no destination only the size is worked out, and 0 is returned with width and height
    // set.
    if (!destination)
        return 0;
    // keepSize with a zero side gives -4.
    if (!width || !height)
        return -4;
    const uint32_t comps = m_attributes.uiVirtualComponents != m_codestreamComponents
                               ? m_attributes.uiVirtualComponents
                               : m_attributes.uiComp;
    std::vector<uint8_t> picture;
    const uint32_t stride = RowBytes(width);
    try {
        picture.assign(size_t(stride) * height, 0);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    // The whole preview frame is decoded as a view exactly width by height, so no clipping
    // applies.
    const int status = GetImageRegionScaled(PreviewFrame(), width, height, 0, 0, width, height,
                                            picture.data(), 0, 0);
    if (status != 0)
        return status;
    // True colour for display: one or three components as they are, other
    // counts through their first component.
    const uint32_t dstStride = (width * 3 + 3) & ~3u;
    if (comps == 1 || comps == 3)
        return CLxPicMemAPI::ConvertToTrueColor(destination, dstStride, picture.data(), comps,
                                                m_attributes.uiBpcInMemory, stride, width,
                                                width * height, nullptr);
    std::vector<uint8_t> first(size_t(RowBytes(width)) * height);
    const uint32_t bytes = m_attributes.uiBpcInMemory / 8;
    // One component's row rounded up to a multiple of 4. For example, 5 pixels at 16 bits take 10
    // bytes, rounded to 12.
    const uint32_t firstStride = ((width * bytes) + 3) & ~3u;
    CLxPicMemAPI::CopyComponent(first.data(), 1, firstStride, 0, picture.data(), comps, stride, 0,
                                m_attributes.uiBpcInMemory, width, width * height);
    return CLxPicMemAPI::ConvertToTrueColor(destination, dstStride, first.data(), 1,
                                            m_attributes.uiBpcInMemory, firstStride, width,
                                            width * height, nullptr);
}
