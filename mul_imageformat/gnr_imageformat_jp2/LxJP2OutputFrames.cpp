// The writer's frames and tiles: sequencing, the codestream parameters and
// the encoding through the codec layer.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "mul_imageformat/common/LxWriterShapes.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Header.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Encoder.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

// Codestream bytes go straight into the current "jp2c" box.
class TargetSink : public jp2_byte_sink
{
  public:
    // Holds a reference only: the target must stay alive for as long as the sink is written to.
    explicit TargetSink(jp2_file_target& target) : m_target(target) {}
    // Splits the bytes into writes of at most 1 << 30, because the target takes an int32_t count:
    // 3 GiB goes out as three writes of 1 GiB. The first failed write returns false, and the bytes
    // written before it stay in the box.
    bool Write(const uint8_t* data, size_t count) override
    {
        while (count) {
            const int32_t n = int32_t(std::min<size_t>(count, 1 << 30));
            if (!m_target.write(data, n))
                return false;
            data += n;
            count -= size_t(n);
        }
        return true;
    }

  private:
    jp2_file_target& m_target;
};

} // namespace

// The stride used when the attributes declare none: the row of all samples, padded to 4 bytes. For
// example, width 5, 8 bits and 3 components give 15 bytes, padded to 16.
uint32_t CLxJP2OutputFile::FrameStride(const SLxImageAttributes& a)
{
    return CLxPicBufAPI::CalcWidthBytes(a.uiWidth, a.uiBpcInMemory, a.uiComp, 4);
}

void CLxJP2OutputFile::AdjustCompression(int32_t& type, double& parameter)
{
    // Lossless and type 2 keep their type and take no rate.
    if (type == LX_COMPRESSION_LOSSLESS || type == 2) {
        parameter = 0.0;
        return;
    }
    // Every other type becomes 1, which Settings reads as lossy.
    type = 1;
    // A rate of 0 or NaN becomes 0.000001, and 2.5 becomes 1.0.
    if (!(parameter >= 0.000001)) // NaN too
        parameter = 0.000001;
    if (parameter > 1.0)
        parameter = 1.0;
}

int CLxJP2OutputFile::SetImageAttributes(const SLxImageAttributes& attributes)
{
    // After Close or Abort every frame and attribute call returns -9.
    if (Ended(u"SetImageAttributes"))
        return -9;
    // Frames written keep their shape, and the header that describes them.
    const bool written = m_target || m_resume;
    // The stored shape is compared using the virtual component count, because m_attributes.uiComp
    // may have been folded to 1 below: a 4-component document holds 1 there but 4 here.
    SLxImageAttributes stored = m_attributes;
    stored.uiComp = m_virtualComponents;
    // Once frames are written, the model holds the new attributes to the stored shape; before that
    // it is given none.
    if (const int refused = m_model.MayTakeAttributes(
            u"SetImageAttributes", attributes, written ? &stored : nullptr, u"the frames it wrote"))
        return refused;
    // Picture metadata set earlier fixes the component count: planes that describe 3 components
    // refuse attributes of 4, while a described count of 0 constrains nothing.
    for (const auto& frame : m_pictureMetadata) {
        const uint32_t described = LX_PlanesComponents(frame.second.sPicturePlanes);
        if (described != 0 && described != attributes.uiComp) {
            LX_TRACE(u"JPEG 2000 writer %s: SetImageAttributes refused: the picture metadata of "
                     u"frame %u describes %u components, the attributes give %u.",
                     Where(), frame.first, described, attributes.uiComp);
            return -4;
        }
    }
    // The tile size in force is read before the attributes are replaced, so that the tiling of the
    // frames already written survives below.
    const uint32_t tileWidth = m_attributes.uiTileWidth, tileHeight = m_attributes.uiTileHeight;
    m_clean = false;
    m_attributes = attributes;
    SLxImageAttributes& a = m_attributes;
    // Memory depth is rounded up to whole bytes and held at 32: 12 bits becomes 16, 1 becomes 8
    // and 40 becomes 32. ValidAttributes later refuses anything above 16.
    a.uiBpcInMemory = uint8_t(std::min(32, (a.uiBpcInMemory + 7) / 8 * 8));
    // A tile size of 0 means one tile over the whole frame.
    if (a.uiTileWidth == 0)
        a.uiTileWidth = a.uiWidth;
    if (a.uiTileHeight == 0)
        a.uiTileHeight = a.uiHeight;
    if (written) {
        a.uiTileWidth = tileWidth;
        a.uiTileHeight = tileHeight;
    }
    // The caller's count is kept as the virtual count before uiComp is folded, so the buffer
    // stride still spans every sample of a pixel.
    m_virtualComponents = a.uiComp;
    m_model.NoteComponents(m_virtualComponents);
    // Counts other than 1 and 3 are written as one single-component codestream for each virtual
    // component, so the codestream count becomes 1: 4 components become 4 codestreams of 1.
    if (a.uiComp != 1 && a.uiComp != 3)
        a.uiComp = 1;
    // The one stride of every frame buffer, over all the pixel's samples:
    // the caller's, or rows padded to 4 bytes when none is declared. One
    // shorter than a row's pixels stays 0, which SetImageData refuses (-4).
    SLxImageAttributes whole = a;
    whole.uiComp = m_virtualComponents;
    // Bytes of one row without padding: 16 bits, 3 components and width 100 give 2 × 3 × 100 =
    // 600.
    const uint64_t pixels = uint64_t(a.uiBpcInMemory / 8) * m_virtualComponents * a.uiWidth;
    if (a.uiWidthBytes == 0)
        a.uiWidthBytes = FrameStride(whole);
    else if (a.uiWidthBytes < pixels)
        a.uiWidthBytes = 0;
    AdjustCompression(a.eCompression, a.dCompressionParam);
    // The text goes out only in side-file mode, and is left out when forming it was refused a
    // block.
    AppendSideText(
        [&] { return LX_Jp2TextAdvancedAttributes(a.uiBpcSignificant, m_virtualComponents); });
    return 0;
}

bool CLxJP2OutputFile::ValidAttributes() const
{
    const SLxImageAttributes& a = m_attributes;
    const uint64_t most = uint64_t(INT_MAX);
    // After rounding, the depth may be only 8 or 16. Width, height and the whole buffer (stride ×
    // height) must fit in INT_MAX, so a stride of 40000 with 60000 rows (2.4e9 bytes) is refused.
    return a.uiWidth && a.uiHeight && m_virtualComponents && a.uiBpcInMemory &&
           a.uiBpcInMemory <= 16 && a.uiWidth <= most && a.uiHeight <= most &&
           a.uiWidthBytes != 0 && uint64_t(a.uiWidthBytes) * a.uiHeight <= most;
}

int CLxJP2OutputFile::FrameRefused(const char16_t* call, uint32_t seq, const void* buffer) const
{
    const SLxImageAttributes& a = m_attributes;
    // The first matching cause wins: a missing buffer, then attributes never set (both sizes 0),
    // then a stride that SetImageAttributes folded to 0, else the remaining range checks.
    const char16_t* why =
        !buffer ? u"no frame buffer was given"
        : a.uiWidth == 0 && a.uiHeight == 0
            ? u"no image attributes were set (SetImageAttributes comes before the frames)"
        : a.uiWidth && a.uiHeight && a.uiWidthBytes == 0
            ? u"the row stride of the image attributes is shorter than a row"
            : u"the image attributes lack a size, a component count or a depth of 1 to 16 bits, "
              u"or describe a frame too large";
    LX_TRACE(u"JPEG 2000 writer %s: %s of frame %u refused: %s.", Where(), call, seq, why);
    return -4;
}

int CLxJP2OutputFile::OutOfOrder(const char16_t* call, uint32_t seq) const
{
    LX_TRACE(u"JPEG 2000 writer %s: %s of frame %u refused: frames are written in order, and "
             u"the frame now is %u (the next one may follow once it is whole).",
             Where(), call, seq, m_currentSequenceIdx);
    return -1503;
}

SLxJ2KEncodeSettings CLxJP2OutputFile::Settings(uint32_t components) const
{
    // The component count is given separately: 1 for each per-virtual-component codestream,
    // m_attributes.uiComp otherwise.
    SLxJ2KEncodeSettings s;
    s.uiWidth = m_attributes.uiWidth;
    s.uiHeight = m_attributes.uiHeight;
    s.uiComponents = components;
    s.uiBits = m_attributes.uiBpcInMemory;
    s.uiTileWidth = m_attributes.uiTileWidth;
    s.uiTileHeight = m_attributes.uiTileHeight;
    // Lossy only for type 1, to which AdjustCompression folds every type except lossless and 2.
    s.bLossy = m_attributes.eCompression == 1;
    s.dRate = m_attributes.dCompressionParam;
    return s;
}

bool CLxJP2OutputFile::TilesRemain() const
{
    // Encode drops the encoder once its last tile row is done, so a started encoder means a frame
    // with tiles still to come.
    return m_encoder && m_encoder->IsStarted();
}

// The target's header boxes and the codec over the current "jp2c" box.
void CLxJP2OutputFile::StartCodestream(uint32_t components)
{
    const SLxJ2KEncodeSettings s = Settings(components);
    // Assigning the new encoder destroys the previous one before the sink it wrote to is replaced,
    // so no encoder outlives its sink.
    m_encoder = std::make_unique<jp2_encoder>();
    TargetSink* sink = new TargetSink(*m_target);
    m_sink.reset(sink);
    // The encoder writes straight into the target's current box through the sink; the thread count
    // is chosen from the pixel count.
    m_encoder->Start(s, *sink, LX_J2KDecodeThreads(uint64_t(s.uiWidth) * s.uiHeight));
}

int CLxJP2OutputFile::Sequence(uint32_t seq, bool tile)
{
    // The first call opens the target; later calls may repeat the current frame or move to the
    // next one.
    const uint32_t cur = m_currentSequenceIdx;
    // Tiles need the codestream to carry every component; SetImageTile makes the same check
    // earlier, with a log record.
    if (tile && m_virtualComponents != m_attributes.uiComp)
        return -2;
    const int past = PastExperiment(seq, tile ? u"SetImageTile" : u"SetImageData");
    if (past != 0)
        return past;
    if (!m_target) {
        // The first frame must be frame 0 (after a cut, the first cut one):
        // nothing is touched otherwise.
        if (m_resume && seq != cur)
            return OutOfOrder(tile ? u"SetImageTile" : u"SetImageData", seq);
        if (!m_resume && seq != 0) {
            LX_TRACE(u"JPEG 2000 writer %s: frame %u refused: a document's first frame is frame 0 "
                     u"(a JPEG 2000 writer cannot add frames to a file; write a new one).",
                     Where(), seq);
            return -1500;
        }
        // The file is emptied only under the lock: a refused writer
        // leaves the holder's file as it is.
        if (!m_memory && !m_lock.held()) {
            // A new document goes beside its path until Close puts it in
            // place; a temporary file another writer of this process made
            // is written as it is.
            m_filePath = m_path;
            std::u16string temporary;
            // In side-file mode a killed writer's metadata is recovered
            // from "<path>.endmeta" beside the document it names: that
            // document is written at its path.
            // A refused block is no fault of the path: -3, not -9.
            const uint64_t refused = lxmem::RefusedBlocks();
            // In side-file mode the document is written at its path, with no temporary file.
            const bool sideFileMode = !m_sidePath.IsEmpty();
            // A partial file this process owns is written in place; any other path gets a
            // temporary file beside it through the replacement.
            if (!sideFileMode && !LX_IsOwnPartialFile(LX_SystemPath(m_path.GetString()))) {
                if (!LX_BeginOutputReplacement(m_path.GetString(), m_replacement, temporary)) {
                    LX_TRACE(u"JPEG 2000 writer %s: the file cannot be written.", Where());
                    // A block refused inside the call is thrown as bad_alloc, which the frame
                    // setters turn into -3 instead of an I/O status.
                    if (lxmem::RefusedBlocks() != refused)
                        throw std::bad_alloc();
                    LX_RaiseJp2Error("Unable to open output file.");
                }
                m_filePath = CLxStringW(temporary.c_str());
                // An empty temporary name is taken as a refused block, and the replacement is
                // abandoned so that nothing of it is kept.
                if (m_filePath.IsEmpty()) {
                    LX_AbandonOutputReplacement(m_replacement);
                    m_replacement = SLxOutputReplacement();
                    throw std::bad_alloc();
                }
            }
            bool locked = false;
            try {
                // A bad_alloc from acquiring the lock is noted as a refused block, so the check
                // after the replacement is abandoned throws bad_alloc again.
                locked = m_lock.acquire(m_filePath, true);
            } catch (const std::bad_alloc&) {
                lxmem::NoteRefusedBlock();
            }
            // When the lock cannot be had, the replacement is abandoned, so the temporary file
            // does not stay beside the path.
            if (!locked) {
                LX_TRACE(u"JPEG 2000 writer %s: the file cannot be written: %hs.", Where(),
                         m_lock.why());
                LX_AbandonOutputReplacement(m_replacement);
                m_replacement = SLxOutputReplacement();
                if (lxmem::RefusedBlocks() != refused)
                    throw std::bad_alloc();
                LX_RaiseJp2Error("Unable to open output file.");
            }
            // A fresh document starts its temporary side file now that its file exists. In
            // side-file mode, the existing side file is told which file it describes.
            if (!sideFileMode)
                StartTemporarySideFile();
            else
                NameFileInSideFile();
        }
        auto target = std::make_unique<jp2_file_target>();
        // A resumed document reopens its memory or its locked file instead of starting over, and
        // the map keeps the entries of the frames kept.
        if (m_resume && m_memory) {
            target->open(m_memory, true);
        } else if (m_resume) {
            target->open_file(m_lock.file(), m_filePath.GetString(), m_map, true);
        } else {
            // A new document: nothing of a file re-closed before stays.
            m_kept.clear();
            if (m_map)
                LX_FreeJp2PositionsInfo(m_map);
            // Only a file gets a positions map; a memory target records none.
            m_map = m_memory ? nullptr : LX_NewJp2PositionsInfo();
            // Without its map the file's frames would go unseen at Close.
            if (!m_memory && !m_map)
                throw std::bad_alloc();
            // A file the lock made is this writer's from here on, to set
            // aside should emptying or positioning it fail.
            m_wroteFile = !m_memory && m_newFile;
            if (m_memory)
                target->open(m_memory);
            else
                target->open_file(m_lock.file(), m_filePath.GetString(), m_map, false);
            m_wroteFile = !m_memory;
        }
        // The header describes the codestream shape: uiComp is 1 or 3 here, and every component is
        // unsigned, with the memory depth as its precision.
        SLxJP2SizParams siz;
        siz.uiWidth = m_attributes.uiWidth;
        siz.uiHeight = m_attributes.uiHeight;
        siz.uiComponents = m_attributes.uiComp;
        siz.precision.assign(m_attributes.uiComp, m_attributes.uiBpcInMemory);
        siz.isSigned.assign(m_attributes.uiComp, false);
        siz.uiTileWidth = m_attributes.uiTileWidth;
        siz.uiTileHeight = m_attributes.uiTileHeight;
        target->access_dimensions()->init(siz);
        // Three components are declared sRGB and one is declared luminance, also when it stands
        // for one of several virtual components.
        target->access_colour()->init(m_attributes.uiComp == 3 ? eJp2sRGB : eJp2sLUM);
        // Frame 0's calibration, when valid and positive, becomes the file's resolution; the
        // calibrations of other frames are not used here.
        if (!m_calibrations.empty() && m_calibrations[0].valid &&
            m_calibrations[0].calibration > 0.0) {
            target->access_resolution()->init(1.0f);
            target->access_resolution()->set_resolution(float(m_calibrations[0].calibration),
                                                        false);
        }
        target->set_write_through(true);
        m_target = std::move(target);
        m_codestreams = 0;
        m_frameStarted = false;
        // The resume state is spent. The codestream count restarts so that the first box is the
        // one the target begins with its header. The current index is left as it is.
        m_resume = false;
        return 0;
    }
    // Past the first frame, only the current frame or the one after it is accepted: with current
    // frame 4, frames 4 and 5 pass, while 3 and 6 give -1503.
    if (seq < cur || seq > cur + 1)
        return OutOfOrder(tile ? u"SetImageTile" : u"SetImageData", seq);
    // Moving on needs all of the current frame's tiles to be in; the started flag is then cleared
    // so the new frame may begin.
    if (seq == cur + 1) {
        if (TilesRemain()) {
            LX_TRACE(u"JPEG 2000 writer %s: frame %u refused: tiles of frame %u are still "
                     u"missing (-1505).",
                     Where(), seq, cur);
            return -1505;
        }
        m_currentSequenceIdx = seq;
        m_frameStarted = false;
    }
    // For the current frame 0 is returned, and the callers then refuse a second write of a frame
    // that has already started.
    return 0;
}

// A new "jp2c" box (the target begins the first with the header boxes) and
// a codec over it.
void CLxJP2OutputFile::NextCodestream(uint32_t components)
{
    // The target begins the first codestream box itself, after the header boxes. Every later box
    // is asked for, and a refusal raises an error that the frame setters catch.
    if (m_codestreams > 0 && !m_target->next_codestream())
        LX_RaiseJp2Error("Cannot begin the next codestream.", LX_JP2_E_WRITE_THROUGH);
    ++m_codestreams;
    StartCodestream(components);
}

// Encodes tiles of the current codestream from the rows at buffer: every
// tile for a whole frame, else the next one. After a cancel the tile in
// hand is finished and later tiles are encoded from zero samples, so the
// codestream stays complete.
int CLxJP2OutputFile::Encode(const uint8_t* buffer, size_t pitch, LX_PFN_PROGRESS progress,
                             void* context, bool wholeFrame)
{
    jp2_encoder& e = *m_encoder;
    const SLxImageAttributes& a = m_attributes;
    // Bytes per pixel of the codestream: with per-virtual-component codestreams uiComp is 1, which
    // matches the single-sample plane SetImageData builds.
    const size_t pixelBytes = size_t(a.uiBpcInMemory / 8) * a.uiComp;
    const double total = double(a.uiWidth) * a.uiHeight;
    bool cancelled = false;
    do {
        // The encoder names the next tile. Its pixel origin is its index times the nominal tile
        // size, while tw and th are the encoder's size for that particular tile.
        const uint32_t tx = e.NextTileX(), ty = e.NextTileY();
        const uint32_t tw = e.TileWidth(tx), th = e.TileHeight(ty);
        const uint32_t left = tx * a.uiTileWidth, top = ty * a.uiTileHeight;
        const uint8_t* rows = nullptr;
        // For a whole frame, the pointer goes into the frame at the tile's top-left corner; a
        // single tile's buffer is the tile itself.
        if (!cancelled)
            rows = wholeFrame ? buffer + size_t(top) * pitch + left * pixelBytes : buffer;
        std::function<bool(uint32_t)> onRow;
        if (progress && !cancelled)
            onRow = [&](uint32_t done) {
                // Once the callback asks to stop it is not called again; its answer is given back
                // to the encoder on every row.
                if (!cancelled)
                    cancelled = progress(
                        (double(done) * tw + double(a.uiWidth) * top + double(th) * left) / total,
                        context);
                return cancelled;
            };
        e.WriteTile(rows, pitch, onRow);
    } while (wholeFrame && e.NextTileY() < e.TilesDown());
    // The last tile finishes the codestream and drops the encoder, which TilesRemain and Sequence
    // read as the frame being whole.
    if (e.NextTileY() >= e.TilesDown()) {
        e.Finish();
        m_encoder.reset();
    }
    // -8 reports a cancel, even though the codestream is complete.
    return cancelled ? -8 : 0;
}

const char16_t* CLxJP2OutputFile::Where() const
{
    return m_path.IsEmpty() ? u"(memory)" : m_path.GetString();
}

void CLxJP2OutputFile::MarkFrameStart()
{
    // The cut point of the frame about to start is taken now, before its codestream box is begun:
    // the map entry count, and the memory size or file position.
    m_frameMapCount = m_map ? m_map->uiCount : 0;
    m_frameStart = 0;
    if (m_memory)
        m_frameStart = m_memory->GetSize();
    else if (m_target && m_target->get_file() != LX_INVALID_HFILE &&
             LX_FilePosition(m_target->get_file(), &m_frameStart) != 0)
        m_frameStart = ~uint64_t(0); // no cut point: nothing may follow
    // Frames go in order: the current frame follows those held.
    m_frameStarts.resize(m_currentSequenceIdx);
    m_frameStarts.push_back({m_frameStart, m_frameMapCount});
}

bool CLxJP2OutputFile::LastBoxWhole() const
{
    // A memory target reports no whole box, and a file without a map reports one. Otherwise the
    // map's last codestream entry is checked.
    if (m_memory || !m_map)
        return !m_memory;
    uint32_t last = m_map->uiCount;
    for (uint32_t i = 0; i < m_map->uiCount; ++i)
        if (m_map->pEntries[i].uiBoxType == jp2_codestream_4cc)
            last = i;
    if (last == m_map->uiCount)
        return false; // no frame kept
    const uint64_t offset = m_map->pEntries[last].uiOffset;
    // The writer's own file: the path may name another one by now.
    const LX_HFILE file = m_lock.file();
    uint8_t header[16] = {};
    uint32_t got = 0;
    // The box header is read through the locked descriptor at the entry's offset, split into low
    // and high 32 bits for the seek. Fewer than 8 bytes means the header is not whole.
    const bool read = file != LX_INVALID_HFILE &&
                      LX_SeekFile(file, int32_t(uint32_t(offset)), int32_t(offset >> 32), 0) == 0 &&
                      LX_ReadFile(file, header, sizeof header, &got, nullptr) == 0 && got >= 8;
    if (!read)
        return false;
    const uint32_t length = jp2_io::get_u32(header);
    // 0 runs to the end of the file: the box was never given its length.
    if (length == 1)
        return got == 16 && (jp2_io::get_u32(header + 8) | jp2_io::get_u32(header + 12)) != 0;
    return length != 0;
}

int CLxJP2OutputFile::FrameFailed(const char16_t* call, uint32_t seq, int status, const char* text)
{
    // The encoder goes first, since it writes through the sink into the target.
    m_encoder.reset();
    // The broken box goes with the file's end; its closing cannot reach
    // past the cut below.
    try {
        m_target.reset();
    } catch (const CLxJP2ErrorException&) {
    }
    m_sink.reset();
    // From here on, every later frame call returns this status, and Close fails with it.
    m_failure = status;
    bool cut = m_frameStart != ~uint64_t(0);
    if (cut && m_memory) {
        // Memory is cut back to its size before the frame.
        m_memory->SetSize(uint32_t(m_frameStart));
    } else if (cut) {
        const LX_HFILE file = m_lock.file();
        // The file is cut by seeking to the frame's start and setting the end there. Any failed
        // step leaves the partial box in place, with cut false.
        cut = file != LX_INVALID_HFILE &&
              LX_SeekFile(file, int32_t(uint32_t(m_frameStart)), int32_t(m_frameStart >> 32), 0) ==
                  0 &&
              LX_SetEOF(file) == 0;
    }
    // The broken frame's map entries are dropped, so Close does not list its box.
    if (m_map && m_map->uiCount > m_frameMapCount)
        m_map->uiCount = m_frameMapCount;
    // The metadata tail is allowed only when the cut held and the last kept codestream box has its
    // length. A memory target never gets it, since LastBoxWhole gives false for memory.
    m_tailAllowed = cut && LastBoxWhole();
    m_codestreams = 0;
    // The records of frames the document does not hold go with them.
    m_pictureMetadata.erase(m_pictureMetadata.lower_bound(seq), m_pictureMetadata.end());
    LX_TRACE(u"JPEG 2000 writer %s: %s of frame %u failed (%d: %S); the document ends before "
             u"it%s.",
             Where(), call, seq, status, text,
             cut ? u"" : u", but its partial codestream could not be cut off");
    return status;
}

int CLxJP2OutputFile::SetImageData(uint32_t seq, const void* buffer, LX_PFN_PROGRESS progress,
                                   void* context)
{
    if (Ended(u"SetImageData"))
        return -9;
    // A writer given a frame, refused or not, edits no document.
    m_model.NoteFrameGiven();
    // Refusals here write nothing and leave m_failure unchanged.
    if (!buffer || !ValidAttributes())
        return FrameRefused(u"SetImageData", seq, buffer);
    if (m_failure != 0) {
        LX_TRACE(u"JPEG 2000 writer %s: SetImageData of frame %u refused: an earlier frame was "
                 u"not stored (%d).",
                 Where(), seq, m_failure);
        return m_failure;
    }
    // The refused-block count taken before the frame tells a memory refusal apart from the error
    // it caused.
    const uint64_t refused = lxmem::RefusedBlocks();
    try {
        int status = Sequence(seq, false);
        if (status != 0)
            return status;
        // A frame that already holds bytes, whether whole or by tiles, cannot be written again.
        if (m_frameStarted || TilesRemain())
            return OutOfOrder(u"SetImageData", seq);
        m_clean = false;
        // The cut point is taken before any codestream box of the frame is begun, so a failure
        // removes the whole frame.
        MarkFrameStart();
        m_frameStarted = true;
        m_model.NoteFrameStored(seq);
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        const SLxImageAttributes& a = m_attributes;
        // For 1 and 3 components the codestream and virtual counts match, so one codestream is
        // encoded from the interleaved buffer with the caller's stride.
        if (a.uiComp == m_virtualComponents) {
            NextCodestream(a.uiComp);
            return Encode(bytes, a.uiWidthBytes, progress, context, true);
        }
        // Each virtual component in a codestream of its own.
        const uint32_t sampleBytes = a.uiBpcInMemory / 8;
        // Each plane holds one sample per pixel, with its rows padded to 4 bytes.
        const uint32_t pitch = CLxPicBufAPI::CalcWidthBytes(a.uiWidth, a.uiBpcInMemory, 1, 4);
        std::vector<uint8_t> work(size_t(pitch) * a.uiHeight);
        int result = 0;
        for (uint32_t v = 0; v < m_virtualComponents; ++v) {
            for (uint32_t y = 0; y < a.uiHeight; ++y) {
                // Sample v of each pixel is gathered. For example, 4 components of 16 bits and
                // width 3 give source pixels 8 bytes apart, with sample 2 at offset 4, and a plane
                // row of 6 bytes padded to 8.
                const uint8_t* src = bytes + size_t(y) * a.uiWidthBytes + v * sampleBytes;
                uint8_t* dst = work.data() + size_t(y) * pitch;
                for (uint32_t x = 0; x < a.uiWidth; ++x)
                    memcpy(dst + size_t(x) * sampleBytes,
                           src + size_t(x) * m_virtualComponents * sampleBytes, sampleBytes);
            }
            NextCodestream(1);
            // After a nonzero status no progress is passed, so later codestreams cannot cancel and
            // the status returned is the first nonzero one.
            const int r = Encode(work.data(), pitch, result ? nullptr : progress, context, true);
            if (r)
                result = r;
        }
        return result;
    } catch (const CLxJP2ErrorException& e) {
        // A block refused on the way is the cause, whatever failed of it.
        const int code = lxmem::RefusedBlocks() != refused ? -3 : e.GetCode();
        // Once the frame has bytes it is cut off and the document ends before it. Before that,
        // only the encoder is dropped and the call fails alone.
        if (m_frameStarted)
            return FrameFailed(u"SetImageData", seq, code, e.GetText());
        m_encoder.reset();
        LX_TRACE(u"JPEG 2000 writer %s: SetImageData of frame %u failed (%d: %S).", Where(), seq,
                 code, e.GetText());
        return code;
    } catch (const std::bad_alloc&) {
        if (m_frameStarted)
            return FrameFailed(u"SetImageData", seq, -3, "out of memory");
        m_encoder.reset();
        return -3;
    }
}

int CLxJP2OutputFile::SetImageTile(uint32_t seq, int32_t tileX, int32_t tileY, const void* buffer,
                                   LX_PFN_PROGRESS progress, void* context)
{
    if (Ended(u"SetImageTile"))
        return -9;
    m_model.NoteFrameGiven();
    if (!buffer || !ValidAttributes())
        return FrameRefused(u"SetImageTile", seq, buffer);
    if (m_failure != 0) {
        LX_TRACE(u"JPEG 2000 writer %s: SetImageTile of frame %u refused: an earlier frame was "
                 u"not stored (%d).",
                 Where(), seq, m_failure);
        return m_failure;
    }
    if (m_virtualComponents != m_attributes.uiComp) {
        // Every tile, not the first only: the order check below would call
        // the next one out of order.
        LX_TRACE(u"JPEG 2000 writer %s: SetImageTile of frame %u refused: a frame of %u "
                 u"components is stored one codestream a component and cannot be written by "
                 u"tiles (only 1 or 3); write it whole with SetImageData (-2).",
                 Where(), seq, m_virtualComponents);
        return -2;
    }
    try {
        // The expected tile: the encoder's next, or the first of a new frame.
        const bool inFrame = TilesRemain() && seq == m_currentSequenceIdx;
        const uint32_t wantX = inFrame ? m_encoder->NextTileX() : 0;
        const uint32_t wantY = inFrame ? m_encoder->NextTileY() : 0;
        // A negative index, or any tile other than the expected one, is refused before the frame
        // is sequenced, so nothing changes; a new frame must start at (0, 0).
        if (tileX < 0 || tileY < 0 || uint32_t(tileX) != wantX || uint32_t(tileY) != wantY) {
            LX_TRACE(u"JPEG 2000 writer %s: tile (%d, %d) of frame %u refused: tiles are written "
                     u"in order, and the next one is (%u, %u) (-1504).",
                     Where(), tileX, tileY, seq, wantX, wantY);
            return -1504;
        }
        const int status = Sequence(seq, true);
        if (status != 0)
            return status;
        // With no encoder left, either the frame is whole (when it has already started), or this
        // (0, 0) tile begins it with a new codestream.
        if (!TilesRemain()) {
            if (m_frameStarted) {
                LX_TRACE(u"JPEG 2000 writer %s: tile (%d, %d) of frame %u refused: every tile of "
                         u"the frame is in (-1504).",
                         Where(), tileX, tileY, seq);
                return -1504;
            }
            m_clean = false;
            MarkFrameStart();
            m_frameStarted = true;
            m_model.NoteFrameStored(seq);
            NextCodestream(m_attributes.uiComp);
        }
        const SLxImageAttributes& a = m_attributes;
        // A tile buffer's rows are the tile's width in pixels, padded to 4 bytes, whatever stride
        // the attributes give.
        const uint32_t pitch = CLxPicBufAPI::CalcWidthBytes(m_encoder->TileWidth(uint32_t(tileX)),
                                                            a.uiBpcInMemory, a.uiComp, 4);
        // Each call encodes one tile; the last tile finishes the codestream and frees the way for
        // the next frame.
        return Encode(static_cast<const uint8_t*>(buffer), pitch, progress, context, false);
    } catch (const CLxJP2ErrorException& e) {
        // As with whole frames, a frame that has started is cut off and ends the document.
        if (m_frameStarted)
            return FrameFailed(u"SetImageTile", seq, e.GetCode(), e.GetText());
        m_encoder.reset();
        LX_TRACE(u"JPEG 2000 writer %s: SetImageTile of frame %u failed (%d: %S).", Where(), seq,
                 e.GetCode(), e.GetText());
        return e.GetCode();
    } catch (const std::bad_alloc&) {
        if (m_frameStarted)
            return FrameFailed(u"SetImageTile", seq, -3, "out of memory");
        m_encoder.reset();
        return -3;
    }
}
