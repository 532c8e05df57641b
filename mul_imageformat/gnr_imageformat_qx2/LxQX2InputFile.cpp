/*
 * Reads a QX2 document through a CLxFileChunker that fetches chunks by name. Structured chunks
 * pass through m_serializer into variants, then into attribute, metadata, experiment and text
 * records. Frame chunks are read into the reused m_frameChunk and decoded by m_decoder, with zlib
 * only when the attributes say lossless. Attributes and frame layout are cached after the first
 * read, and each attribute read copies the compression into m_compression, which the frame
 * decoders use. When the reader follows a live writer, TakeWritersState takes the frame count from
 * the chunk map and keeps a repaired experiment copy. Refused memory comes back as -3, absent
 * chunks as kNotFound, unusable data as kFail.
 */
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2InputFile.h"

#include <cstring>
#include <new>
#include <vector>

#include "gnr_metaformats/LxExperimentMove.h"
#include "gnr_metaformats/LxExperimentRecord.h"
#include "gnr_metaformats/LxExperimentRecordWhole.h"
#include "gnr_metaformats/LxPictureMetadataMove.h"
#include "gnr_metaformats/LxValueRecords.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_system/LxByteArrayWhole.h"
#include "gnr_system/rtti/LxRTTI.h"
#include "gnr_system/string/LxStringUtils.h"
#include "gnr_system/variant/LxVariantCopyOut.h"
#include "mul_imageformat/LxImageFormat.h"
#include "mul_imageformat/common/LxExperimentDepth.h"
#include "mul_imageformat/common/LxRecordTime.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxPreviewFitting.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ChunkNames.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ExperimentLink.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2Preview.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2Rescan.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2UnknownData.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAllocRefusals.h"

using namespace LxQX2Names;

namespace
{

// kNotFound is also how GetNextChunkName reports the end of the map, which the name walks below
// treat as success.
constexpr int kBadArgument = -4;
constexpr int kFail = -9;
constexpr int kNotFound = -13;

// A variant item of the list read as a double, a bool or a text; false when
// it is missing or does not convert.
bool ReadItem(const CLxVariant& v, const char16_t* key, double* out)
{
    const CLxVariant* item = v.SearchFixedOneLevel(key);
    bool ok = false;
    const double d = item ? item->GetDouble(&ok) : 0.0;
    if (ok)
        *out = d;
    return ok;
}

bool ReadItem(const CLxVariant& v, const char16_t* key, CLxStringW* out)
{
    const CLxVariant* item = v.SearchFixedOneLevel(key);
    bool ok = false;
    CLxStringW text = item ? item->GetCLxStringW(&ok) : CLxStringW();
    if (ok)
        *out = text;
    return ok;
}

// A report-objects chunk's UTF-8 text as wide text; -3, objects as it was,
// when a block was refused.
int ReportObjectsText(const CLxByteArray& data, CLxStringW& objects)
{
    const uint64_t refused = lxmem::RefusedBlocks();
    CLxStringW text;
    CLxStringUtils::UTF8toWn(reinterpret_cast<const char*>(data.GetData()), text, data.GetSize());
    if (lxmem::RefusedBlocks() != refused)
        return -3;
    objects = text;
    return 0;
}

} // namespace

CLxQX2InputFile::CLxQX2InputFile(ILxImageFormat* format, const CLxStringW& fileName,
                                 const CLxFileChunker& chunker, bool version1)
    : m_pFormat(format), m_fileName(fileName), m_chunker(chunker), m_bVersion1(version1),
      m_frameChunk(1u << 16)
{
}

// The keeper holds the reference GetUnknownData took when it built it.
CLxQX2InputFile::~CLxQX2InputFile()
{
    if (m_pKeeper)
        m_pKeeper->Release();
    m_chunker.Finalize();
}

uint32_t CLxQX2InputFile::AddRef()
{
    return m_refCount.Increment();
}

// delete this runs when the decrement reaches 0, so nothing but the local left is touched
// afterwards.
uint32_t CLxQX2InputFile::Release()
{
    // A count of 0 is a reader or writer nobody took a reference on.
    uint32_t left = 0;
    m_refCount.Decrement(&left);
    if (left == 0)
        delete this;
    return left;
}

// The caller receives its own reference on the format, taken through CLxRTTI.
ILxImageFormat* CLxQX2InputFile::GetImageFormat()
{
    if (m_pFormat)
        CLxRTTI::AddRef(m_pFormat);
    return m_pFormat;
}

// Only a document whose chunk map cannot be read is rescanned through the rescan callback. On
// success the experiment variant kept by the rescan is stored, and GetExperiment reads it in place
// of the experiment chunk.
int CLxQX2InputFile::RepairIfNeeded()
{
    if (!m_chunker.IsMapUnreadable())
        return 0;
    SLxQX2RescanContext context(m_bVersion1, &m_serializer);
    const int rc = m_chunker.CreateMissingChunkMap(&LX_QX2RescanCallback, &context);
    if (rc == 0)
        m_pRepairedExperiment = std::move(context.pSavedExperiment);
    return rc;
}

// Example: frame chunks 0, 1 and 4 give a count of 5, and no frame chunk gives 0. Only the
// kNotFound ending the walk counts as success; any other code is returned with *count untouched.
int CLxQX2InputFile::FrameCountFromMap(uint32_t* count)
{
    bool any = false;
    uint32_t highest = 0, index = 0;
    CLxStringA name;
    int rc = m_chunker.GetNextChunkName(name, nullptr);
    while (rc == 0) {
        if (ParseIndexed(name, kFramePrefix, &index)) {
            // The first match sets highest outright; later ones keep the larger.
            highest = any && highest > index ? highest : index;
            any = true;
        }
        CLxStringA next;
        rc = m_chunker.GetNextChunkName(next, name);
        // The walk resumes from the previous name, so name is replaced only after next has been
        // fetched.
        name = next;
    }
    if (rc != kNotFound)
        return rc;
    *count = any ? highest + 1 : 0;
    return 0;
}

// The experiment is loaded once into m_pExperiment and cut to m_frameCount on every call. A failed
// allocation, read or load leaves m_pExperiment empty, and GetExperiment then reads the chunk; the
// repair's status is not checked.
void CLxQX2InputFile::RepairExperimentCopy()
{
    if (!m_pExperiment) {
        CLxVariant v;
        std::unique_ptr<SLxExperiment> loaded(new (std::nothrow) SLxExperiment);
        if (!loaded || ReadVariant(kExperiment, v) != 0 || LX_QX2LoadExperiment(*loaded, v) != 0)
            return;
        m_pExperiment = std::move(loaded);
    }
    LX_QX2RepairExperiment(*m_pExperiment, m_frameCount, nullptr);
}

// m_bFromWriter is set first, so attribute reads bypass the cache even if counting fails.
// GetImageAttributes then reports the frame count found in the map in place of the stored sequence
// count.
int CLxQX2InputFile::TakeWritersState()
{
    m_bFromWriter = true;
    const int rc = FrameCountFromMap(&m_frameCount);
    if (rc == 0)
        RepairExperimentCopy();
    return rc;
}

int CLxQX2InputFile::ReadChunk(const char* name, CLxByteArray& data)
{
    // A name that could not be formed: not "absent".
    if (!*name) {
        LX_TRACE(u"A chunk name not formed: not enough memory.");
        return -3;
    }
    const int rc = m_chunker.GetChunk(name, data);
    if (rc == -3)
        LX_TRACE(u"Chunk %hs not read: not enough memory.", name);
    return rc;
}

// chunk, when given, receives the raw chunk bytes for callers that also inspect the text.
int CLxQX2InputFile::ReadVariant(const char* name, CLxVariant& v, CLxByteArray* chunk)
{
    CLxByteArray own;
    CLxByteArray& data = chunk ? *chunk : own;
    int rc = ReadChunk(name, data);
    if (rc != 0)
        return rc;
    rc = m_serializer.Load(data, v);
    if (rc == -3)
        LX_TRACE(u"Chunk %hs not parsed: not enough memory.", name);
    return rc;
}

int CLxQX2InputFile::ReadMetadata(const char* name, SLxPictureMetadata& md)
{
    CLxByteArray chunk;
    CLxVariant v;
    int rc = ReadVariant(name, v, &chunk);
    if (rc != 0)
        return rc;
    // Loaded into a local and moved over only on success, so md is untouched by any failure.
    SLxPictureMetadata loaded;
    // The loaders leave out a part whose storage is refused.
    const uint64_t refused = lxmem::RefusedBlocks();
    rc = SLxPictureMetadata::LoadFromVariant(loaded, v);
    // The variant reads a number by its leading digits and a missing one
    // as 0: the time is taken from the text, whole, or is none.
    if (rc == 0)
        rc = LX_RecordTime(reinterpret_cast<const char*>(chunk.GetData()), chunk.GetSize(),
                           &loaded.dTimeMSec);
    if (lxmem::RefusedBlocks() != refused)
        rc = -3;
    if (rc != 0)
        return rc;
    LX_MovePictureMetadata(md, loaded);
    return 0;
}

int CLxQX2InputFile::ReadAttributes(SLxImageAttributes& attributes)
{
    // A finished file's attributes never change; a writer's may, until it
    // closes.
    if (!m_bAttributesKnown || m_bFromWriter) {
        CLxVariant v;
        const int rc = ReadVariant(kAttributes, v);
        if (rc != 0)
            return rc;
        // Reset first, so a field missing from a re-read variant is zero, not its previous value.
        m_attributes = SLxImageAttributes{};
        LX_QX2AttributesFromVariant(v, m_attributes);
        m_bAttributesKnown = true;
    }
    attributes = m_attributes;
    // Copied on every call, cached or not; the frame decoders choose zlib from it.
    m_compression = m_attributes.eCompression;
    return 0;
}

int CLxQX2InputFile::FrameLayout(SLxQX2FrameLayout* layout)
{
    // Computed once, from the first attributes read, and kept afterwards even for a reader that
    // follows a writer.
    if (!m_bLayoutKnown) {
        SLxImageAttributes a{};
        const int rc = ReadAttributes(a);
        if (rc != 0)
            return rc;
        if (!LX_QX2FrameLayout(a, &m_layout))
            return kFail;
        m_bLayoutKnown = true;
    }
    *layout = m_layout;
    return 0;
}

int CLxQX2InputFile::GetImageAttributes(SLxImageAttributes& attributes)
{
    SLxImageAttributes a{};
    int rc = ReadAttributes(a);
    if (rc != 0)
        return rc;
    // From a writer, the count taken from the map replaces the stored one; otherwise the stored
    // count is remembered in m_frameCount.
    if (m_bFromWriter)
        a.uiSequenceCount = m_frameCount;
    else
        m_frameCount = a.uiSequenceCount;
    // uiWidthBytes becomes the stride the decoder uses. A version 1 document whose layout cannot
    // be formed still answers 0; version 2 answers kFail. Attributes are filled either way.
    SLxQX2FrameLayout layout{};
    if (LX_QX2FrameLayout(a, &layout))
        a.uiWidthBytes = uint32_t(layout.qwStride);
    else if (!m_bVersion1)
        rc = kFail; // incomplete, or no frame this format can hold
    attributes = a;
    return rc;
}

int CLxQX2InputFile::GetImageInfo(uint32_t& width, uint32_t& height, uint32_t& bitsPerComponent,
                                  uint32_t& components)
{
    SLxImageAttributes a{};
    const int rc = GetImageAttributes(a);
    if (rc != 0)
        return rc;
    width = a.uiWidth;
    height = a.uiHeight;
    bitsPerComponent = a.uiBpcInMemory;
    components = a.uiComp;
    return 0;
}

int CLxQX2InputFile::CheckPixelFormat(uint32_t pixelFormat)
{
    // Without a format object a fixed error code is answered.
    return m_pFormat ? m_pFormat->CheckPixelFormat(pixelFormat) : -1506;
}

int CLxQX2InputFile::GetExperiment(SLxExperiment& experiment, uint32_t)
{
    // A deep copy: the caller releases its tree without touching ours. The
    // tree is built apart and handed over whole.
    if (m_pExperiment) {
        SLxExperiment copy;
        const int rc = SLxExperiment::CopyRecursive(&copy, *m_pExperiment, true);
        if (rc == 0)
            LX_MoveExperimentLevel(experiment, copy);
        return rc;
    }
    CLxVariant v;
    const CLxVariant* stored = m_pRepairedExperiment.get();
    int rc = 0;
    if (!stored) {
        CLxByteArray chunk;
        rc = ReadVariant(kExperiment, v, &chunk);
        // Deeper than any writer stores now (earlier ones did): left out as
        // the JPEG 2000 reader leaves it out, the frames shown without loops.
        if (rc == -9 && LX_VariantTextTooDeep(reinterpret_cast<const char*>(chunk.GetData()),
                                              chunk.GetSize())) {
            LX_TRACE(u"QX2 document %s: its experiment is left out: it nests deeper than %d "
                     u"elements.",
                     m_fileName.GetString(), int(LX_VARIANT_XML_MAX_DEPTH));
            return kNotFound;
        }
        if (rc != 0)
            return rc;
        stored = &v;
    }
    SLxExperiment loaded;
    // A block refused inside the loader counts as failure even if it answered 0, so a partly built
    // tree is never handed over.
    const uint64_t refused = lxmem::RefusedBlocks();
    rc = LX_QX2LoadExperiment(loaded, *stored);
    if (lxmem::RefusedBlocks() != refused)
        rc = -3;
    if (rc == 0)
        LX_MoveExperimentLevel(experiment, loaded);
    return rc;
}

int CLxQX2InputFile::GetEvents(SLxExperimentRecord& events, uint32_t)
{
    CLxVariant v;
    const int rc = ReadVariant(kEvents, v);
    return rc != 0 ? rc : LX_LoadExperimentRecordWhole(events, v);
}

int CLxQX2InputFile::GetImageBinary(uint8_t* binary)
{
    if (!binary)
        return kBadArgument;
    CLxByteArray data;
    int rc = ReadChunk(kBinary, data);
    if (rc != 0)
        return rc;
    // An empty binary chunk means the document has no layer, answered as kNotFound.
    if (data.GetSize() == 0)
        return kNotFound;
    SLxImageAttributes a{};
    rc = ReadAttributes(a);
    if (rc != 0)
        return rc;
    // Exactly the layer: one bit a pixel, rows padded to 4 bytes.
    const uint64_t row = (uint64_t(a.uiWidth) + 31) / 32 * 4;
    if (row * a.uiHeight != data.GetSize())
        return kFail;
    memcpy(binary, data.GetData(), data.GetSize());
    return 0;
}

int CLxQX2InputFile::GetCalibration(uint32_t seq, double& calibration, double& aspect,
                                    CLxStringW& objective)
{
    CLxVariant v;
    // A name refused while formatting comes back empty, and ReadChunk answers -3 for it.
    const int rc = ReadVariant(Indexed(kCalibrationPrefix, seq), v);
    if (rc != 0)
        return rc;
    // Read apart: an item the record lacks leaves its output as it was, a
    // refused block all three.
    double c = calibration, a = aspect;
    CLxStringW o = objective;
    const uint64_t refused = lxmem::RefusedBlocks();
    ReadItem(v, u"dCalibration", &c);
    ReadItem(v, u"dAspect", &a);
    ReadItem(v, u"sObjective", &o);
    if (lxmem::RefusedBlocks() != refused)
        return -3;
    calibration = c;
    aspect = a;
    objective = o;
    return 0;
}

int CLxQX2InputFile::GetAcqTime(double& time)
{
    CLxVariant v;
    // The time is stored as the custom variant LX_CUSTOM_ACQ_TIME; a value that is not a number
    // answers kFail and leaves time untouched.
    const int rc = GetCustomDataVar(LX_CUSTOM_ACQ_TIME, v);
    if (rc != 0)
        return rc;
    bool ok = false;
    const double t = v.GetDouble(&ok);
    if (!ok)
        return kFail;
    time = t;
    return 0;
}

int CLxQX2InputFile::GetReportObjectsSeq(uint32_t seq, CLxStringW& objects)
{
    CLxByteArray data;
    const int rc = ReadChunk(Indexed(kReportObjectsPrefix, seq), data);
    return rc != 0 ? rc : ReportObjectsText(data, objects);
}

int CLxQX2InputFile::GetReportObjects(CLxStringW& objects)
{
    CLxByteArray data;
    const int rc = ReadChunk(kReportObjects, data);
    return rc != 0 ? rc : ReportObjectsText(data, objects);
}

int CLxQX2InputFile::GetTextInfo(SLxImageTextInfo& textInfo)
{
    CLxVariant v;
    const int rc = ReadVariant(kTextInfo, v);
    if (rc != 0)
        return rc;
    // Read apart, as the calibration.
    SLxImageTextInfo read = textInfo;
    const uint64_t refused = lxmem::RefusedBlocks();
    // Keys run from TextInfoItem_0 up to eTextCount - 1; a missing key leaves that entry as the
    // caller passed it.
    for (int i = 0; i < SLxImageTextInfo::eTextCount; ++i) {
        CLxStringW key;
        key.Format(u"TextInfoItem_%i", i);
        ReadItem(v, key, &read.wsText[i]);
    }
    if (lxmem::RefusedBlocks() != refused)
        return -3;
    textInfo = read;
    return 0;
}

int CLxQX2InputFile::GetImageDataFirst(void* buffer, uint32_t extra1, uint32_t extra2)
{
    // The extra arguments are passed on, but GetImageData does not use them.
    return GetImageData(0, buffer, extra1, extra2);
}

// The chunk of frame seq into m_frameChunk, its time header (version 2)
// present.
int CLxQX2InputFile::ReadFrameChunk(uint32_t seq, SLxQX2FrameLayout* layout)
{
    int rc = ReadChunk(Indexed(kFramePrefix, seq), m_frameChunk);
    if (rc != 0)
        return rc;
    rc = FrameLayout(layout);
    // A missing attributes chunk does not mean the frame is missing, so kNotFound from the layout
    // becomes kFail and FrameFailed reports damage, not absence.
    if (rc != 0)
        return rc == kNotFound ? kFail : rc;
    // A chunk shorter than FrameHeaderBytes cannot even hold its header.
    return m_frameChunk.GetSize() < FrameHeaderBytes() ? kFail : 0;
}

// A frame the caller does not get: the record names the file, the frame and
// why; the status goes back unchanged.
int CLxQX2InputFile::FrameFailed(uint32_t seq, int rc) const
{
    // Example: -13 reads "the file does not hold it", -3 "not enough memory", and every other code
    // is reported as damage.
    const char* why = rc == kNotFound ? "the file does not hold it"
                      : rc == -3      ? "not enough memory"
                                      : "its data is damaged or could not be read";
    LX_TRACE(u"QX2 document %s: frame %u not read: %hs (%d).",
             m_fileName.IsEmpty() ? u"in memory" : m_fileName.GetString(), seq, why, rc);
    return rc;
}

int CLxQX2InputFile::GetImageData(uint32_t seq, void* buffer, uint32_t, uint32_t)
{
    if (!buffer)
        return kBadArgument;
    SLxQX2FrameLayout layout{};
    int rc = ReadFrameChunk(seq, &layout);
    // Decodes straight into the caller's buffer, which must hold a whole frame of this layout; the
    // header bytes are skipped.
    if (rc == 0) {
        const uint32_t header = FrameHeaderBytes();
        rc = m_decoder.Decode(m_frameChunk.GetData() + header, m_frameChunk.GetSize() - header,
                              m_compression == LX_COMPRESSION_LOSSLESS, layout, buffer);
    }
    return rc == 0 ? 0 : FrameFailed(seq, rc);
}

// Frame seq into a buffer of the reader's own, sized only once the chunk
// can hold what the attributes announce.
int CLxQX2InputFile::ReadFrame(uint32_t seq, std::vector<uint8_t>* frame)
{
    SLxQX2FrameLayout layout{};
    const int rc = ReadFrameChunk(seq, &layout);
    if (rc != 0)
        return FrameFailed(seq, rc);
    const uint32_t header = FrameHeaderBytes();
    const bool zlib = m_compression == LX_COMPRESSION_LOSSLESS;
    // Checked before the resize, so a short or damaged chunk fails without allocating a frame's
    // worth of memory; a refused resize answers -3.
    if (!CLxQX2FrameDecoder::CanHold(m_frameChunk.GetSize() - header, zlib, layout))
        return FrameFailed(seq, kFail);
    try {
        frame->resize(size_t(layout.FrameBytes()));
    } catch (const std::bad_alloc&) {
        return FrameFailed(seq, -3);
    }
    const int decoded =
        m_decoder.Decode(m_frameChunk.GetData() + header, m_frameChunk.GetSize() - header, zlib,
                         layout, frame->data());
    return decoded == 0 ? 0 : FrameFailed(seq, decoded);
}

int CLxQX2InputFile::GetImageDataComponent(uint32_t seq, uint32_t component, void* destination,
                                           uint32_t destinationWidthBytes,
                                           uint32_t destinationComponents)
{
    SLxImageAttributes a{};
    int rc = GetImageAttributes(a);
    if (rc != 0)
        return rc;
    SLxQX2FrameLayout layout{};
    if (!LX_QX2FrameLayout(a, &layout))
        return kFail;
    // Example: width 640, 16 bits in memory and 3 destination components need a destination row of
    // at least 640 * 3 * 2 = 3840 bytes; at 8 bits, 1920.
    const uint64_t sampleBytes = a.uiBpcInMemory > 8 ? 2 : 1;
    if (!destination || component >= a.uiComp || destinationComponents == 0 ||
        destinationWidthBytes < uint64_t(a.uiWidth) * destinationComponents * sampleBytes)
        return kBadArgument;
    std::vector<uint8_t> frame;
    rc = ReadFrame(seq, &frame);
    if (rc != 0)
        return rc;
    // The source is the reader's own decoded frame with the document's component count and stride;
    // the last argument is the frame's pixel count.
    return CLxPicMemAPI::CopyComponent(destination, destinationComponents, destinationWidthBytes, 0,
                                       frame.data(), a.uiComp, uint32_t(layout.qwStride), component,
                                       a.uiBpcInMemory, a.uiWidth, a.uiWidth * a.uiHeight);
}

int CLxQX2InputFile::GetPreviewImage(uint32_t& width, uint32_t& height, uint8_t* destination,
                                     bool keepSize, uint32_t, uint32_t)
{
    SLxImageAttributes a{};
    int rc = GetImageAttributes(a);
    if (rc != 0)
        return rc;
    // The size is fitted before destination is looked at, so a null destination asks only for the
    // preview size.
    LX_FitPreviewSize(width, height, a, keepSize);
    if (!destination)
        return 0;
    SLxQX2FrameLayout layout{};
    if (!LX_QX2FrameLayout(a, &layout))
        return kFail;
    uint32_t seq = 0;
    SLxExperiment experiment;
    // The preview shows the first Z stack's home plane when the experiment names one, else frame
    // 0.
    if (GetExperiment(experiment, 0) != 0 || LX_QX2PreviewFrame(experiment, &seq) != 0)
        seq = 0;
    std::vector<uint8_t> frame;
    rc = ReadFrame(seq, &frame);
    if (rc != 0)
        return rc;
    SLxPictureMetadata md;
    // Metadata is optional: without it the preview is rendered with nullptr in its place.
    const bool haveMetadata = GetImageMetadata(seq, md, 0) == 0;
    return LX_QX2RenderPreview(frame.data(), uint32_t(layout.qwStride), a,
                               haveMetadata ? &md : nullptr, width, height, destination);
}

int CLxQX2InputFile::GetUnknownData(ILxImageUnknownData** keeper)
{
    if (!keeper)
        return kBadArgument;
    // Built once per reader and cached; every call hands the caller a new reference on it.
    if (!m_pKeeper) {
        CLxStringA formatId;
        if (!m_pFormat || m_pFormat->GetID(formatId) != 0) {
            LX_DIAG_ASSERT_TEXT(u"m_pFileFormat->GetID(asFormatID) != LX_OK", nullptr);
            return kFail;
        }
        CLxQX2UnknownData* made = new (std::nothrow) CLxQX2UnknownData(formatId);
        if (!made)
            return -3;
        made->AddRef();
        CLxStringA name;
        int rc = m_chunker.GetNextChunkName(name, nullptr);
        while (rc == 0) {
            if (!IsKnown(name)) {
                // A damaged foreign chunk cannot be kept; one refused memory
                // would be missing from the copy: the call fails.
                CLxByteArray data;
                const int read = ReadChunk(name, data);
                // A read that fails with any code but -3 skips that chunk. Only a refused block or
                // a failed append fails the call, and the half-built keeper is then released.
                int failed = read == -3 ? read : 0;
                if (read == 0)
                    failed = made->AppendNamedChunk(name, data.GetData(), data.GetSize());
                if (failed != 0) {
                    made->Release();
                    return failed;
                }
            }
            CLxStringA next;
            rc = m_chunker.GetNextChunkName(next, name);
            name = next;
        }
        // A walk that ends on anything but kNotFound drops the incomplete keeper, leaving
        // m_pKeeper null so a later call builds it again.
        if (rc != kNotFound) {
            made->Release();
            return rc;
        }
        m_pKeeper = made;
    }
    m_pKeeper->AddRef();
    *keeper = m_pKeeper;
    return 0;
}

int CLxQX2InputFile::GetCustomData(const char16_t* name, CLxByteArray& data)
{
    // Only a null name is refused here, so an empty one forms "CustomData|!"; the variant forms
    // below refuse an empty name too.
    if (!name)
        return kBadArgument;
    CLxByteArray read;
    const int rc = ReadChunk(Custom(eCustomBytes, name), read);
    return rc != 0 ? rc : LX_CopyBytesWhole(data, read);
}

int CLxQX2InputFile::GetCustomDataSeq(const char16_t* name, uint32_t seq, CLxByteArray& data)
{
    if (!name)
        return kBadArgument;
    CLxByteArray read;
    const int rc = ReadChunk(Custom(eCustomBytesSeq, name, seq), read);
    return rc != 0 ? rc : LX_CopyBytesWhole(data, read);
}

int CLxQX2InputFile::GetCustomDataVar(const char16_t* name, CLxVariant& data)
{
    if (!name || !*name)
        return kBadArgument;
    CLxVariant v;
    const int rc = ReadVariant(Custom(eCustomVar, name), v);
    return rc != 0 ? rc : LX_CopyVariantOut(data, v);
}

int CLxQX2InputFile::GetCustomDataVarSeq(const char16_t* name, uint32_t seq, CLxVariant& data)
{
    if (!name || !*name)
        return kBadArgument;
    CLxVariant v;
    const int rc = ReadVariant(Custom(eCustomVarSeq, name, seq), v);
    return rc != 0 ? rc : LX_CopyVariantOut(data, v);
}
