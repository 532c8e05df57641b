#include "mul_imageformat/gnr_imageformat_qx2/LxQX2OutputFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxExperimentRecord.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_metaformats/LxValueRecords.h"
#include "gnr_system/string/LxStringUtils.h"
#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/LxImageFormat.h"
#include "mul_imageformat/LxImageUnknownData.h"
#include "mul_imageformat/common/LxWriterShapes.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ChunkNames.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ExperimentLink.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2InputFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2UnknownData.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"
#include "w32_system/memory/LxAllocRefusals.h"

using namespace LxQX2Names;

namespace
{

constexpr int kNoMemory = -3;
constexpr int kBadArgument = -4;
constexpr int kFail = -9;
constexpr int kNotFound = -13;
constexpr uint32_t kRefreshReader = 0xFFFFFFFFu;
constexpr uint32_t kMaxChunkName = 511;
constexpr uint64_t kMinReservation = 40960000;
constexpr uint32_t kForeignPiece = 4096;
// A frame state: a time the file added to holds past its frames. It is
// kept as stored, but is no time of a frame this writer adds there.
constexpr uint8_t kStoredPastFrames = 3;

void PutDouble(uint8_t* out, double d)
{
    uint64_t bits;
    memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(bits >> (8 * i));
}

template <class T> void Item(CLxVariant& list, const char16_t* key, T value)
{
    list.Append(CLxVariant(value, CLxStringW(key)));
}

// Loops as they place frames: child slots that are all empty are no inner
// level (the experiment walks would stop at them).
void DropEmptyChildren(SLxExperiment& level)
{
    bool any = false;
    for (uint32_t i = 0; level.ppNextLevelEx && i < level.uiNextLevelCount; ++i) {
        if (SLxExperiment* child = level.ppNextLevelEx[i]) {
            DropEmptyChildren(*child);
            any = true;
        }
    }
    if (!any)
        level.uiNextLevelCount = 0;
}

} // namespace

uint64_t LX_QX2ReservationSize(const SLxImageAttributes& a, uint64_t frameCount)
{
    const uint64_t frame =
        uint64_t(a.uiHeight) * a.uiComp * a.uiWidth * ((uint64_t(a.uiBpcInMemory) + 7) / 8);
    // A product past 2^62 bytes has no disk to go to: keep the minimum.
    if (frameCount == 0 || frame == 0 || frameCount > (uint64_t(1) << 62) / frame)
        return kMinReservation;
    return std::max((frame * frameCount + 4095) / 4096 * 4096, kMinReservation);
}

CLxQX2OutputFile::CLxQX2OutputFile(ILxImageFormat* format, const CLxStringW& fileName,
                                   std::unique_ptr<CLxFileChunker> chunker, bool version1)
    : m_pFileFormat(format), m_fileName(fileName), m_fileChunker(std::move(chunker)),
      m_bVersion1(version1)
{
    m_model.SetWhere(&m_fileName);
    m_attributes.uiVirtualComponents = 1;
    m_attributes.dCompressionParam = 1.0;
}

CLxQX2OutputFile::~CLxQX2OutputFile()
{
    // A made file whose Close could not even store the attributes leaves
    // the path too; a new document beside the path stays there. An ended
    // writer's status was said when it ended.
    const int closed = m_model.IsEnded() ? m_iClosed : Close();
    if (closed != 0 && !m_model.IsEnded() && m_replacement.Active()) {
        m_fileChunker->CloseFile();
        LX_KeepFailedReplacement(m_replacement, u"QX2 writer of", closed);
    } else if (closed != 0 && !m_model.IsEnded() && m_bMadeFile &&
               m_fileChunker->File().Descriptor() >= 0) {
        LX_SetAsideFailedDocument(LX_SystemPath(m_fileName.GetString()),
                                  m_fileChunker->File().Descriptor(), u"QX2 writer of");
    }
    if (m_pUnknownData)
        m_pUnknownData->Release();
}

uint32_t CLxQX2OutputFile::AddRef()
{
    return m_refCount.Increment();
}

uint32_t CLxQX2OutputFile::Release()
{
    // A count of 0 is a reader or writer nobody took a reference on.
    uint32_t left = 0;
    m_refCount.Decrement(&left);
    if (left == 0)
        delete this;
    return left;
}

ILxImageFormat* CLxQX2OutputFile::GetImageFormat()
{
    if (m_pFileFormat)
        m_pFileFormat->GetClass()->AddRef();
    return m_pFileFormat;
}

// --- chunks ---

const char16_t* CLxQX2OutputFile::Where() const
{
    return m_fileName.IsEmpty() ? u"(memory)" : m_fileName.GetString();
}

int CLxQX2OutputFile::Stored(int status, const char16_t* call, const char* chunk)
{
    m_bChunkStored = m_bChunkStored || status == 0;
    if (status == 0 || status == kBadArgument)
        return status;
    if (m_iWriteFailure == 0)
        m_iWriteFailure = status;
    char why[160];
    const char* failed = m_fileChunker->LastFailedCall();
    const int error = m_fileChunker->LastFailedErrno();
    if (status == kNoMemory)
        snprintf(why, sizeof why, "out of memory");
    else if (failed)
        snprintf(why, sizeof why, "%s failed: %s", failed,
                 error ? LX_ErrnoText(error) : "no error code");
    else
        snprintf(why, sizeof why, "the file is not open for writing");
    LX_TRACE(u"QX2 writer %s: %s could not store chunk \"%S\" (%d, %S).", Where(), call, chunk,
             status, why);
    return status;
}

int CLxQX2OutputFile::NoMemory(const char16_t* call) const
{
    LX_TRACE(u"QX2 writer %s: %s stored nothing: not enough memory.", Where(), call);
    return kNoMemory;
}

int CLxQX2OutputFile::StoredItem(int status, const char16_t* call, const char* chunk)
{
    return status == kNoMemory ? NoMemory(call) : Stored(status, call, chunk);
}

int CLxQX2OutputFile::WriteXml(const char16_t* call, const char* name, const CLxVariant& v,
                               uint64_t refused)
{
    if (!*name)
        return NoMemory(call);
    CLxByteArray xml;
    const int rc = m_serializer.Save(v, xml);
    // A variant or text cut short by a refused block is not stored.
    if (lxmem::RefusedBlocks() != refused)
        return NoMemory(call);
    if (rc != 0)
        return rc;
    return StoredItem(m_fileChunker->WriteChunkBytes(name, xml), call, name);
}

int CLxQX2OutputFile::WriteText(const char16_t* call, const char* name, const CLxStringW& text)
{
    if (!*name)
        return NoMemory(call);
    CLxStringA utf8;
    const uint64_t refused = lxmem::RefusedBlocks();
    const bool wellFormed = CLxStringUtils::WtoUTF8(text.GetString(), utf8);
    if (lxmem::RefusedBlocks() != refused)
        return NoMemory(call);
    if (!wellFormed)
        return kFail;
    return StoredItem(m_fileChunker->WriteChunk(name, utf8.GetString(), uint32_t(utf8.GetLength())),
                      call, name);
}

int CLxQX2OutputFile::WriteAttributes(const char16_t* call)
{
    SLxImageAttributes& a = m_attributes;
    a.uiBpcInMemory = uint8_t((a.uiBpcInMemory + 7) & ~7);
    if (a.uiTileWidth == 0)
        a.uiTileWidth = a.uiWidth;
    if (a.uiTileHeight == 0)
        a.uiTileHeight = a.uiHeight;
    const uint64_t rowBytes = uint64_t(a.uiBpcInMemory / 8) * a.uiWidth * a.uiComp;
    // Row sizes past 32 bits never reach a frame: SetImageData refuses them.
    const uint32_t row = uint32_t(rowBytes);
    a.uiWidthBytes = m_bVersion1 ? row : std::max(a.uiWidthBytes, row);
    const uint64_t refused = lxmem::RefusedBlocks();
    return WriteXml(call, kAttributes, LX_QX2AttributesToVariant(a), refused);
}

// --- time cache ---

int CLxQX2OutputFile::SetFrameTime(uint32_t seq, double time, int state)
{
    if (seq > kMaxFrameIndex)
        return kBadArgument;
    if (seq < m_times.size()) {
        // A frame stored keeps the time its data was stored with; its data
        // given again takes this one.
        if (m_states[seq] == 2) {
            try {
                m_againTimes[seq] = time;
            } catch (const std::bad_alloc&) {
                return kNoMemory;
            }
            return 0;
        }
        m_times[seq] = time;
        m_states[seq] = 1;
        return 0;
    }
    // Both grow or neither: the cache's times and states go together.
    if (HoldFrameTime(seq) != 0)
        return kNoMemory;
    m_times.resize(size_t(seq) + 1, -1.0);
    m_states.resize(size_t(seq) + 1, 0);
    m_times[seq] = time;
    m_states[seq] = state ? 1 : 0;
    return 0;
}

int CLxQX2OutputFile::HoldFrameTime(uint32_t seq)
{
    if (seq > kMaxFrameIndex)
        return kBadArgument;
    try {
        m_times.reserve(size_t(seq) + 1);
        m_states.reserve(size_t(seq) + 1);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return 0;
}

int CLxQX2OutputFile::GetFrameTime(uint32_t seq, double* time)
{
    if (seq > kMaxFrameIndex)
        return kBadArgument;
    if (seq >= m_times.size())
        return kNotFound;
    *time = m_times[seq];
    return 0;
}

int CLxQX2OutputFile::MarkFrameWritten(uint32_t seq)
{
    if (seq > kMaxFrameIndex)
        return kBadArgument;
    if (seq >= m_states.size())
        return kNotFound;
    if (m_states[seq] == 1)
        m_states[seq] = 2;
    return 0;
}

CLxByteArray CLxQX2OutputFile::TimesBytes() const
{
    CLxByteArray bytes(1024);
    const uint32_t size = uint32_t(m_times.size() * 8);
    if (size &&
        bytes.SetData(nullptr, size, eLxByteArrayOpFromStart, eLxByteArrayAllocExact) == 0) {
        uint8_t* out = bytes.GetData(size);
        // Only a frame stored after its record has a time.
        for (size_t i = 0; i < m_times.size(); ++i) {
            const uint8_t state = i < m_states.size() ? m_states[i] : 0;
            PutDouble(out + 8 * i, state == 2 || state == kStoredPastFrames ? m_times[i] : -1.0);
        }
    }
    return bytes;
}

bool CLxQX2OutputFile::KeepStoredTimes(const CLxByteArray& stored)
{
    if (m_bVersion1)
        return true;
    const uint32_t count = stored.GetSize() / 8;
    if (count == 0 || count > kMaxFrameIndex + 1)
        return true;
    try {
        m_times.resize(count);
        m_states.assign(count, 2);
    } catch (const std::bad_alloc&) {
        m_times.clear();
        m_states.clear();
        lxmem::NoteRefusedBlock();
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t bits = 0;
        for (int b = 7; b >= 0; --b)
            bits = bits << 8 | stored.GetData()[8 * i + uint32_t(b)];
        memcpy(&m_times[i], &bits, 8);
    }
    return true;
}

// --- setters ---

int CLxQX2OutputFile::SetImageAttributes(const SLxImageAttributes& attributes)
{
    if (Ended(u"SetImageAttributes"))
        return kFail;
    // Frames stored keep their shape: this writer's (the attributes chunk
    // ahead of them) or those of the file added to.
    const SLxImageAttributes* stored = m_bAttributesAhead    ? &m_attributes
                                       : m_bStoredAttributes ? &m_storedAttributes
                                                             : nullptr;
    const char16_t* whose =
        m_bAttributesAhead ? u"the frames it stored" : u"the frames of the file added to";
    if (const int refused =
            m_model.MayTakeAttributes(u"SetImageAttributes", attributes, stored, whose))
        return refused;
    if (stored) {
        // The reader decodes every frame one way.
        if ((stored->eCompression == LX_COMPRESSION_LOSSLESS) !=
            (attributes.eCompression == LX_COMPRESSION_LOSSLESS)) {
            LX_TRACE(u"QX2 writer %s: SetImageAttributes refused: %s are stored %s, the attributes "
                     u"given ask for frames %s.",
                     Where(), whose,
                     stored->eCompression == LX_COMPRESSION_LOSSLESS ? u"compressed"
                                                                     : u"uncompressed",
                     attributes.eCompression == LX_COMPRESSION_LOSSLESS ? u"compressed"
                                                                        : u"uncompressed");
            return kBadArgument;
        }
    }
    if (m_metadataComponents != 0 && m_metadataComponents != attributes.uiComp) {
        LX_TRACE(u"QX2 writer %s: SetImageAttributes refused: the picture metadata taken describes "
                 u"%u components, the attributes give %u.",
                 Where(), m_metadataComponents, attributes.uiComp);
        return kBadArgument;
    }
    m_callerStride = attributes.uiWidthBytes;
    m_model.NoteComponents(attributes.uiComp);
    if (m_bAttributesAhead) {
        // The stored layout and frame count stay; the caller's stride and
        // the compression level are the caller's to change.
        m_attributes.eCompression = attributes.eCompression;
        m_attributes.dCompressionParam = attributes.dCompressionParam;
        return 0;
    }
    m_attributes = attributes;
    // The document shows the frames it holds: a declared count is a plan.
    m_attributes.uiSequenceCount = m_model.FramesShown();
    // Added frames have the stored rows.
    if (m_bStoredAttributes && !m_bVersion1)
        m_attributes.uiWidthBytes = m_storedAttributes.uiWidthBytes;
    return 0;
}

void CLxQX2OutputFile::KeepStoredAttributes(const SLxImageAttributes& stored)
{
    if (!LX_IsCompleteImageAttributes(stored))
        return;
    m_storedAttributes = stored;
    m_bStoredAttributes = true;
    m_model.NoteComponents(stored.uiComp);
}

void CLxQX2OutputFile::KeepStoredShape(uint64_t experimentFrames, uint32_t storedFrames)
{
    if (m_fileChunker->IsAdding())
        m_model.SetRoad(ELxWriterRoad::eAdding);
    m_model.KeepDocument(storedFrames, experimentFrames);
    // A stored time past the frames stored is no frame's: a frame added
    // there gets the time of its own record, or none.
    for (size_t i = storedFrames; i < m_states.size(); ++i)
        m_states[i] = kStoredPastFrames;
}

int CLxQX2OutputFile::SetImageMetadata(uint32_t seq, const SLxPictureMetadata& metadata, uint32_t)
{
    if (Ended(u"SetImageMetadata"))
        return kFail;
    if (seq > kMaxFrameIndex)
        return kBadArgument;
    if (const int refused = m_model.MayDescribeFrame(u"SetImageMetadata", seq))
        return refused;
    // Checked against the frames when their components are known, else
    // kept for SetImageAttributes to check.
    const uint32_t components = m_attributes.uiComp   ? m_attributes.uiComp
                                : m_bStoredAttributes ? m_storedAttributes.uiComp
                                                      : 0;
    const uint32_t described = LX_PlanesComponents(metadata.sPicturePlanes);
    if (LX_PlanesDisagree(u"QX2", Where(), u"SetImageMetadata", seq, metadata.sPicturePlanes,
                          components                ? components
                          : described == UINT32_MAX ? 0
                                                    : described))
        return kBadArgument;
    // Version 2 stores one record, the first given; a later one describing
    // other components takes its place, so that the record stored is the
    // one the frames' attributes agree with (it keeps the first's time,
    // which its name gives a frame).
    const bool replace = !m_bVersion1 && m_bMetadataWritten && described != 0 &&
                         m_recordComponents != 0 && described != m_recordComponents;
    if (m_bVersion1 || !m_bMetadataWritten || replace) {
        // Everything the writes need is held first: a refused block then
        // fails the call before anything is stored.
        const uint64_t refused = lxmem::RefusedBlocks();
        SLxPictureMetadata kept;
        if (replace) {
            kept = metadata;
            kept.dTimeMSec = m_recordTime;
            kept.dTimeAbsolute = m_recordDay;
        }
        const SLxPictureMetadata& record = replace ? kept : metadata;
        const uint32_t recordSeq = replace ? m_recordSeq : seq;
        CLxVariant v;
        v.EnableTypeChange(true);
        int rc = SLxPictureMetadata::SaveToVariant(v, record);
        CLxByteArray xml;
        if (rc == 0)
            rc = m_serializer.Save(v, xml);
        const CLxStringA chunk = Indexed(kMetadataPrefix, recordSeq);
        if (!m_bVersion1 && HoldFrameTime(seq) != 0)
            return NoMemory(u"SetImageMetadata");
        if (lxmem::RefusedBlocks() != refused || chunk.IsEmpty())
            return NoMemory(u"SetImageMetadata");
        if (rc != 0)
            return rc;
        const int calibrated = SetCalibration(seq, metadata.dCalibration, metadata.dAspect,
                                              metadata.bCalibrated, metadata.wsObjectiveName);
        if (calibrated == kNoMemory)
            return kNoMemory;
        if (calibrated != 0)
            LX_TRACE(m_bVersion1 ? u"CLxQX2OutputFile_V01::SetImageMetadata() : Error, failed to "
                                   u"synchronize metadata and calibration!"
                                 : u"CLxQX2OutputFile_V02::SetImageMetadata() : Error, failed to "
                                   u"synchronize metadata and calibration!");
        rc = StoredItem(m_fileChunker->WriteChunkBytes(chunk, xml), u"SetImageMetadata", chunk);
        // Refused, the call stores nothing: not the calibration either.
        if (rc == kNoMemory && calibrated == 0)
            m_fileChunker->TakeBackLastChunk();
        if (m_bVersion1) {
            if (rc == 0 && described != 0)
                m_metadataComponents = described;
            return rc;
        }
        if (!replace)
            m_bMetadataWritten = true;
        if (rc != 0)
            return rc;
        if (!replace) {
            m_recordSeq = seq;
            m_recordTime = metadata.dTimeMSec;
            m_recordDay = metadata.dTimeAbsolute;
        }
        m_recordComponents = described;
    }
    if (described != 0)
        m_metadataComponents = described;
    const int timed = SetFrameTime(seq, metadata.dTimeMSec, 1);
    return timed == kNoMemory ? NoMemory(u"SetImageMetadata") : timed;
}

int CLxQX2OutputFile::SetExperiment(const SLxExperiment& experiment, const CLxVariant*)
{
    if (Ended(u"SetExperiment"))
        return kFail;
    const uint64_t refused = lxmem::RefusedBlocks();
    CLxVariant v;
    v.EnableTypeChange(true);
    int rc = LX_QX2SaveExperiment(v, experiment);
    if (lxmem::RefusedBlocks() != refused)
        return NoMemory(u"SetExperiment");
    if (rc != 0)
        return rc;
    uint64_t expected = 0;
    uint32_t channels = 0;
    rc = m_model.MayTakeLoops(u"SetExperiment", experiment, &expected, &channels);
    if (rc != 0)
        return rc;
    rc = MovesStoredFrames(experiment);
    if (rc != 0)
        return rc;
    if (!m_bVersion1) {
        const uint64_t size = LX_QX2ReservationSize(m_attributes, expected);
        m_qwReserved = size;
        m_fileChunker->ReserveSpace(size);
    }
    // An experiment not stored does not bound the frames to come.
    rc = WriteXml(u"SetExperiment", kExperiment, v, refused);
    if (rc == 0)
        m_model.NoteLoops(expected, channels);
    return rc;
}

void CLxQX2OutputFile::KeepStoredLoops(
    std::unique_ptr<SLxExperiment, void (*)(SLxExperiment*)> loops)
{
    m_storedLoops = std::move(loops);
    if (m_storedLoops)
        DropEmptyChildren(*m_storedLoops);
}

int CLxQX2OutputFile::MovesStoredFrames(const SLxExperiment& given) const
{
    const uint32_t storedFrames = m_model.DocumentFrames();
    if (!m_storedLoops || storedFrames == 0)
        return 0;
    const uint64_t refused = lxmem::RefusedBlocks();
    SLxExperiment experiment;
    if (SLxExperiment::CopyRecursive(&experiment, given, true) != 0 ||
        lxmem::RefusedBlocks() != refused)
        return NoMemory(u"SetExperiment");
    DropEmptyChildren(experiment);
    // A frame's place: its position in each loop on its path, and the kind
    // of each loop. Growing the outermost loop keeps every stored frame's.
    // Room for the levels of the deeper tree: experiments as deep as the
    // readers read (far past 64 levels) are taken.
    const uint32_t depth = std::max(CLxExperimentAPI::GetExperimentCount(m_storedLoops.get()),
                                    CLxExperimentAPI::GetExperimentCount(&experiment));
    std::vector<uint32_t> places[2], kinds[2];
    try {
        for (int i = 0; i < 2; ++i) {
            places[i].assign(depth, 0);
            kinds[i].assign(depth, 0);
        }
    } catch (const std::bad_alloc&) {
        lxmem::NoteRefusedBlock();
        return NoMemory(u"SetExperiment");
    }
    auto place = [depth](const SLxExperiment& loops, uint32_t frame, uint32_t* at,
                         uint32_t* types) {
        uint32_t levels = depth;
        if (CLxExperimentAPI::CalcPosFromIdx(&loops, frame, at, &levels) != 0 || levels > depth)
            return ~0u;
        const SLxExperiment* level = &loops;
        for (uint32_t d = 0; d < levels; ++d) {
            types[d] = level ? uint32_t(level->eType) : ~0u;
            level = level ? CLxExperimentAPI::GetNextLevelExperiment(level, at[d]) : nullptr;
        }
        return levels;
    };
    uint32_t* at[2] = {places[0].data(), places[1].data()};
    uint32_t* types[2] = {kinds[0].data(), kinds[1].data()};
    uint32_t frame = 0;
    for (; frame < storedFrames; ++frame) {
        // Frames past the stored loops had no place to keep.
        const uint32_t levels = place(*m_storedLoops, frame, at[0], types[0]);
        if (levels == ~0u)
            return 0;
        if (place(experiment, frame, at[1], types[1]) != levels ||
            memcmp(at[0], at[1], sizeof(uint32_t) * levels) != 0 ||
            memcmp(types[0], types[1], sizeof(uint32_t) * levels) != 0)
            break;
    }
    if (frame == storedFrames)
        return 0;
    LX_TRACE(u"QX2 writer %s: SetExperiment refused: the loops would show stored frame %u at "
             u"another place than it was taken at; adding frames may only grow the outermost "
             u"loop.",
             Where(), frame);
    return kBadArgument;
}

int CLxQX2OutputFile::SetEvents(const SLxExperimentRecord& events, uint32_t)
{
    if (Ended(u"SetEvents"))
        return kFail;
    const uint64_t refused = lxmem::RefusedBlocks();
    CLxVariant v;
    v.EnableTypeChange(true);
    const int rc = SLxExperimentRecord::SaveToVariant(v, events);
    // A record refused a block is not one the caller gave.
    if (lxmem::RefusedBlocks() != refused)
        return NoMemory(u"SetEvents");
    return rc != 0 ? rc : WriteXml(u"SetEvents", kEvents, v, refused);
}

int CLxQX2OutputFile::SetImageBinary(const uint8_t* binary)
{
    if (Ended(u"SetImageBinary"))
        return kFail;
    const SLxImageAttributes& a = m_attributes;
    if (!binary || !a.uiWidth || !a.uiHeight) {
        LX_TRACE(u"QX2 writer %s: SetImageBinary refused: %s.", Where(),
                 !binary ? u"no layer was given" : u"no image attributes were set before it");
        return kBadArgument;
    }
    const uint64_t size = (uint64_t(a.uiWidth) + 31) / 32 * 4 * a.uiHeight;
    if (size > UINT32_MAX) {
        LX_TRACE(u"QX2 writer %s: SetImageBinary failed: a layer of %llu bytes is more than a "
                 u"chunk holds.",
                 Where(), static_cast<unsigned long long>(size));
        return kFail;
    }
    return StoredItem(m_fileChunker->WriteChunk(kBinary, binary, uint32_t(size)), u"SetImageBinary",
                      kBinary);
}

int CLxQX2OutputFile::SetCalibration(uint32_t seq, double calibration, double aspect, bool valid,
                                     const CLxStringW& objective)
{
    if (Ended(u"SetCalibration"))
        return kFail;
    if (seq > kMaxFrameIndex)
        return FrameIndexRefused(u"SetCalibration", seq);
    if (const int refused = m_model.MayDescribeFrame(u"SetCalibration", seq))
        return refused;
    const uint64_t refused = lxmem::RefusedBlocks();
    CLxVariant v(CLxListVariant(), CLxStringW(u"ImageCalibration"));
    Item(v, u"dCalibration", valid ? calibration : 0.0);
    Item(v, u"dAspect", valid ? aspect : 1.0);
    Item(v, u"bValid", valid);
    Item(v, u"sObjective", objective);
    return WriteXml(u"SetCalibration", Indexed(kCalibrationPrefix, seq), v, refused);
}

int CLxQX2OutputFile::SetAcqTime(double time)
{
    if (Ended(u"SetAcqTime"))
        return kFail;
    // A time that was not stored is not reported stored; a value refused
    // its block would be stored as none.
    const uint64_t refused = lxmem::RefusedBlocks();
    const CLxVariant value(time, CLxStringW());
    if (lxmem::RefusedBlocks() != refused)
        return NoMemory(u"SetAcqTime");
    return SetCustomDataVar(LX_CUSTOM_ACQ_TIME, value);
}

int CLxQX2OutputFile::SetReportObjectsSeq(uint32_t seq, const CLxStringW& objects)
{
    if (Ended(u"SetReportObjectsSeq"))
        return kFail;
    if (seq > kMaxFrameIndex)
        return FrameIndexRefused(u"SetReportObjectsSeq", seq);
    return WriteText(u"SetReportObjectsSeq", Indexed(kReportObjectsPrefix, seq), objects);
}

int CLxQX2OutputFile::SetReportObjects(const CLxStringW& objects)
{
    if (Ended(u"SetReportObjects"))
        return kFail;
    return WriteText(u"SetReportObjects", kReportObjects, objects);
}

int CLxQX2OutputFile::SetTextInfo(const SLxImageTextInfo& textInfo)
{
    if (Ended(u"SetTextInfo"))
        return kFail;
    const uint64_t refused = lxmem::RefusedBlocks();
    CLxVariant v(CLxListVariant(), CLxStringW(u"ImageTextInfo"));
    for (int i = 0; i < SLxImageTextInfo::eTextCount; ++i) {
        CLxStringW key;
        key.Format(u"TextInfoItem_%i", i);
        v.Append(CLxVariant(textInfo.wsText[i], key));
    }
    return WriteXml(u"SetTextInfo", kTextInfo, v, refused);
}

int CLxQX2OutputFile::SetImageTile(uint32_t seq, int32_t tileX, int32_t tileY, const void*,
                                   LX_PFN_PROGRESS, void*)
{
    if (Ended(u"SetImageTile"))
        return kFail;
    LX_TRACE(u"QX2 writer %s: tile (%d, %d) of frame %u refused: QX2 stores frames whole; write "
             u"it with SetImageData (-2).",
             Where(), tileX, tileY, seq);
    return -2;
}

int CLxQX2OutputFile::FrameIndexRefused(const char16_t* call, uint32_t seq) const
{
    LX_TRACE(u"QX2 writer %s: %s of frame %u refused: no chunk can name a frame past %u.", Where(),
             call, seq, kMaxFrameIndex);
    return kBadArgument;
}

int CLxQX2OutputFile::NameRefused(const char16_t* call, const char16_t* name) const
{
    LX_TRACE(u"QX2 writer %s: %s refused: %s.", Where(), call,
             !name || !*name ? u"no name was given" : u"its name or frame cannot name a chunk");
    return kBadArgument;
}

int CLxQX2OutputFile::SetImageDataFirst(const void* buffer, LX_PFN_PROGRESS progress, void* context)
{
    return SetImageData(0, buffer, progress, context);
}

int CLxQX2OutputFile::SetImageData(uint32_t seq, const void* buffer, LX_PFN_PROGRESS, void*)
{
    if (Ended(u"SetImageData"))
        return kFail;
    const SLxImageAttributes& given = m_attributes;
    // A writer given a frame, refused or not, is no edit of the document.
    m_model.NoteFrameGiven();
    if (!buffer || seq > kMaxFrameIndex) {
        LX_TRACE(u"QX2 writer %s: frame %u refused: %s.", Where(), seq,
                 !buffer ? u"no frame buffer was given" : u"past the last frame a document holds");
        return kBadArgument;
    }
    if (!given.uiWidth || !given.uiHeight || !given.uiComp || !given.uiBpcInMemory ||
        given.uiBpcInMemory > 16 || !given.uiBpcSignificant) {
        LX_TRACE(u"QX2 writer %s: frame %u refused: %s.", Where(), seq,
                 given.uiWidth == 0 && given.uiHeight == 0
                     ? u"no image attributes were set (SetImageAttributes comes before the "
                       u"frames, also when adding to a file)"
                     : u"the image attributes lack a size, a component count or a depth of 1 to "
                       u"16 bits");
        return kBadArgument;
    }
    if (const int refused = m_model.MayDescribeFrame(u"SetImageData", seq))
        return refused;
    // The layout the attributes chunk will state, checked before any write.
    SLxImageAttributes normal = given;
    normal.uiBpcInMemory = uint8_t((normal.uiBpcInMemory + 7) & ~7);
    const uint64_t rowBytes = uint64_t(normal.uiBpcInMemory / 8) * normal.uiWidth * normal.uiComp;
    if (rowBytes > UINT32_MAX)
        return kFail;
    // The caller's rows overlap below a row's pixels.
    if (m_callerStride != 0 && m_callerStride < rowBytes) {
        LX_TRACE(u"QX2 writer %s: frame %u refused: the row stride of the image attributes (%u "
                 u"bytes) is shorter than a row (%llu bytes).",
                 Where(), seq, m_callerStride, static_cast<unsigned long long>(rowBytes));
        return kBadArgument;
    }
    normal.uiWidthBytes =
        m_bVersion1 ? uint32_t(rowBytes) : std::max(normal.uiWidthBytes, uint32_t(rowBytes));
    SLxQX2FrameLayout layout;
    if (!LX_QX2FrameLayout(normal, &layout))
        return kFail;
    // Read at the caller's stride; none declared is rows padded to 4 bytes.
    if (m_callerStride != 0)
        layout.qwStride = m_callerStride;
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
    int rc = m_encoder.Encode(buffer, layout, given.eCompression == LX_COMPRESSION_LOSSLESS,
                              given.dCompressionParam, &bytes, &size);
    if (rc != 0)
        return rc;
    const uint32_t header = m_bVersion1 ? 0 : 8;
    if (size + header > UINT32_MAX)
        return kFail;
    // Formed before the document counts the frame.
    const CLxStringA name = Indexed(kFramePrefix, seq);
    if (name.IsEmpty())
        return NoMemory(u"SetImageData");

    // The time cache's room is held before the frame is counted: a frame
    // counted and not stored would show an image that does not read.
    if (!m_bVersion1 && HoldFrameTime(seq) == kNoMemory)
        return NoMemory(u"SetImageData");

    // Ahead of the first frame also when the caller counted its frames in
    // advance: a file cut before Close needs them to read its frames.
    // A frame whose attributes are not stored would not read.
    if (m_attributes.uiSequenceCount == 0 || !m_bAttributesAhead) {
        rc = WriteAttributes(u"SetImageData");
        if (rc != 0)
            return rc;
    }
    m_bAttributesAhead = true;
    m_attributes.uiSequenceCount = std::max(m_model.FramesShown(), seq + 1);
    if (m_bVersion1) {
        rc = Stored(m_fileChunker->WriteChunk(name, bytes, uint32_t(size)), u"SetImageData", name);
        if (rc == 0)
            m_model.NoteFrameStored(seq);
        return rc;
    }

    // Past the frames of the file added to, a stored time is none of this
    // frame's: without a record of its own it has none.
    if (seq < m_states.size() && m_states[seq] == kStoredPastFrames) {
        m_times[seq] = -1.0;
        m_states[seq] = 0;
    }
    const auto again = m_againTimes.find(seq);
    double time = 0.0;
    uint8_t timeBytes[8];
    if (again != m_againTimes.end())
        time = again->second;
    const bool timed = again != m_againTimes.end() || GetFrameTime(seq, &time) == 0;
    // A frame the time cache cannot hold is not stored (its room is held).
    if (!timed && SetFrameTime(seq, -1.0, 0) == kNoMemory)
        return NoMemory(u"SetImageData");
    // A frame without a time says so in its header, as the cache does: a
    // file repaired from its frames gives it none.
    if (!timed)
        time = -1.0;
    PutDouble(timeBytes, time);
    rc = Stored(m_fileChunker->WriteChunk2(name, timeBytes, 8, bytes, uint32_t(size)),
                u"SetImageData", name);
    // The time cache holds times of frames the file holds.
    if (rc == 0 && again != m_againTimes.end()) {
        m_times[seq] = again->second;
        m_againTimes.erase(again);
    }
    if (rc == 0 && timed)
        MarkFrameWritten(seq);
    if (rc == 0) {
        m_model.NoteFrameStored(seq);
        m_bFrameStored = true;
    }
    return rc;
}

int CLxQX2OutputFile::SetUnknownData(ILxImageUnknownData* keeper)
{
    if (Ended(u"SetUnknownData"))
        return kFail;
    if (!keeper) {
        LX_TRACE(u"QX2 writer %s: SetUnknownData refused: no keeper was given.", Where());
        return kBadArgument;
    }
    CLxStringA mine, theirs;
    const uint64_t refused = lxmem::RefusedBlocks();
    if (!m_pFileFormat || m_pFileFormat->GetID(mine) != 0 || keeper->GetFormatID(theirs) != 0) {
        LX_TRACE(u"QX2 writer %s: SetUnknownData failed: the keeper's format could not be told.",
                 Where());
        return kFail;
    }
    // A name cut short by a refused block is no other format.
    if (lxmem::RefusedBlocks() != refused)
        return NoMemory(u"SetUnknownData");
    if (strcmp(mine, theirs) != 0) {
        LX_TRACE(u"QX2 writer %s: SetUnknownData refused: the keeper is of another format (%hs).",
                 Where(), theirs.GetString());
        return kBadArgument;
    }
    keeper->AddRef();
    if (m_pUnknownData)
        m_pUnknownData->Release();
    m_pUnknownData = keeper;
    return 0;
}

// --- custom items ---

int CLxQX2OutputFile::CustomName(int kind, const char16_t* name, uint32_t seq, CLxStringA& out)
{
    if (!name || !*name || seq > kMaxFrameIndex)
        return kBadArgument;
    // The map ends a name at its first '!'.
    for (const char16_t* c = name; *c; ++c)
        if (*c == u'!')
            return kBadArgument;
    CLxStringA utf8;
    const uint64_t refused = lxmem::RefusedBlocks();
    const bool wellFormed = CLxStringUtils::WtoUTF8(name, utf8);
    if (lxmem::RefusedBlocks() != refused)
        return kNoMemory;
    if (!wellFormed)
        return kBadArgument;
    out = Custom(ECustomKind(kind), utf8, seq);
    if (out.IsEmpty())
        return kNoMemory;
    return uint32_t(out.GetLength()) > kMaxChunkName ? kBadArgument : 0;
}

int CLxQX2OutputFile::SetCustomData(const char16_t* name, const void* data, uint32_t size)
{
    return WriteCustomBytes(u"SetCustomData", eCustomBytes, name, 0, data, size);
}

int CLxQX2OutputFile::SetCustomDataSeq(const char16_t* name, uint32_t seq, const void* data,
                                       uint32_t size)
{
    return WriteCustomBytes(u"SetCustomDataSeq", eCustomBytesSeq, name, seq, data, size);
}

int CLxQX2OutputFile::WriteCustomBytes(const char16_t* call, int kind, const char16_t* name,
                                       uint32_t seq, const void* data, uint32_t size)
{
    if (Ended(call))
        return kFail;
    CLxStringA chunk;
    const int rc = CustomName(kind, name, seq, chunk);
    if (rc == kNoMemory)
        return NoMemory(call);
    if (rc != 0 || !data || size == 0) {
        LX_TRACE(u"QX2 writer %s: %s refused: %s.", Where(), call,
                 !name || !*name ? u"no name was given"
                 : rc != 0       ? u"its name or frame cannot name a chunk"
                                 : u"no data was given");
        return kBadArgument;
    }
    return StoredItem(m_fileChunker->WriteChunk(chunk, data, size), call, chunk);
}

int CLxQX2OutputFile::SetCustomDataVar(const char16_t* name, const CLxVariant& data)
{
    if (Ended(u"SetCustomDataVar"))
        return kFail;
    CLxStringA chunk;
    const int rc = CustomName(eCustomVar, name, 0, chunk);
    if (rc != 0)
        return rc == kNoMemory ? NoMemory(u"SetCustomDataVar")
                               : NameRefused(u"SetCustomDataVar", name);
    return WriteXml(u"SetCustomDataVar", chunk, data, lxmem::RefusedBlocks());
}

int CLxQX2OutputFile::SetCustomDataVarSeq(const char16_t* name, uint32_t seq,
                                          const CLxVariant& data)
{
    if (Ended(u"SetCustomDataVarSeq"))
        return kFail;
    CLxStringA chunk;
    const int rc = CustomName(eCustomVarSeq, name, seq, chunk);
    if (rc != 0)
        return rc == kNoMemory ? NoMemory(u"SetCustomDataVarSeq")
                               : NameRefused(u"SetCustomDataVarSeq", name);
    return WriteXml(u"SetCustomDataVarSeq", chunk, data, lxmem::RefusedBlocks());
}

// --- closing ---

int CLxQX2OutputFile::WriteForeignChunks()
{
    CLxQX2UnknownData* keeper = dynamic_cast<CLxQX2UnknownData*>(m_pUnknownData);
    if (!keeper)
        return 0;
    const uint32_t count = keeper->GetChunkCount();
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t refused = lxmem::RefusedBlocks();
        CLxStringA name;
        const int named = keeper->GetChunkName(i, name);
        if (lxmem::RefusedBlocks() != refused)
            return kNoMemory;
        if (named != 0)
            continue;
        CLxByteArray data(kForeignPiece);
        uint8_t piece[kForeignPiece];
        int rc = 0;
        for (uint64_t offset = 0;;) {
            uint32_t got = kForeignPiece;
            rc = keeper->ReadChunkData(i, offset, piece, &got);
            if (rc != 0 || got == 0)
                break;
            rc = data.SetData(piece, got, eLxByteArrayOpAppend, eLxByteArrayAllocIncrement);
            if (rc != 0)
                break;
            offset += got;
        }
        // A chunk cut short is not written as if whole; one cut by a refused
        // block is written whole by a later Close.
        if (rc == kNoMemory || lxmem::RefusedBlocks() != refused)
            return kNoMemory;
        if (rc != 0) {
            if (m_iWriteFailure == 0)
                m_iWriteFailure = kFail;
            LX_TRACE(u"QX2 writer %s: Close could not read the kept chunk \"%S\" (%d).", Where(),
                     name.GetString(), rc);
            continue;
        }
        const int wrote = m_fileChunker->WriteChunkBytes(name, data);
        if (wrote == kNoMemory)
            return kNoMemory;
        Stored(wrote, u"Close", name);
    }
    return 0;
}

bool CLxQX2OutputFile::Ended(const char16_t* call) const
{
    return m_model.Ended(call) != 0;
}

int CLxQX2OutputFile::Abort()
{
    if (m_model.IsEnded())
        return m_model.Ended(u"Abort");
    if (m_model.Road() == ELxWriterRoad::eAdding && !m_fileName.IsEmpty()) {
        // Adding writes in place: the frames stored so far stay, as Close
        // keeps them; a run that stored none takes back what it set.
        if (m_model.FrameStored())
            return Close();
        m_iClosed = CloseWithoutFrame(0);
        return m_iClosed;
    }
    // Writing a file another writer puts in place, Abort closes it and ends
    // the writer; removing the file is that writer's.
    if (!m_replacement.Active()) {
        m_iClosed = CloseWithoutFrame(0);
        return m_iClosed;
    }
    m_fileChunker->CloseFile();
    // A new document that stays is said: in the log, and by the status.
    const bool removed = LX_AbandonOutputReplacement(m_replacement);
    m_replacement = SLxOutputReplacement();
    m_model.NoteEnded();
    m_iClosed = removed ? 0 : -9;
    return m_iClosed;
}

int CLxQX2OutputFile::Close()
{
    if (m_model.IsEnded()) {
        if (m_iClosed != 0)
            LX_TRACE(u"QX2 writer %s: Close again returns %d, what ended the writer returned.",
                     Where(), m_iClosed);
        return m_iClosed;
    }
    const int status = CloseOnce();
    if (m_model.IsEnded())
        m_iClosed = status;
    return status;
}

int CLxQX2OutputFile::EndReplacement(int status)
{
    if (status != 0) {
        LX_KeepFailedReplacement(m_replacement, u"QX2 writer of", status);
    } else {
        switch (LX_CommitOutputReplacement(m_replacement)) {
        case ELxReplaceResult::eReplaced:
            break;
        case ELxReplaceResult::eNotDurable:
            // In place, and the old file is gone: not a failure to report.
            LX_TRACE(u"QX2 writer %s: the document is in place, but its folder could not be "
                     u"flushed to the disk: a power loss may bring the old file back.",
                     Where());
            break;
        case ELxReplaceResult::eNotReplaced:
            status = kFail;
            LX_TRACE(
                u"QX2 writer %s: the new document %hs could not be renamed over the path (%hs).",
                Where(), m_replacement.sTemporary.c_str(), LX_ErrnoText(errno));
            LX_KeepFailedReplacement(m_replacement, u"QX2 writer of", status);
            break;
        }
    }
    // The path's lock goes after the rename.
    m_replacement = SLxOutputReplacement();
    return status;
}

int CLxQX2OutputFile::CloseWithoutFrame(int status)
{
    if (m_replacement.Active()) {
        // No document to put at the path, which stays as it was.
        m_fileChunker->CloseFile();
        LX_AbandonOutputReplacement(m_replacement);
        m_replacement = SLxOutputReplacement();
    } else if (m_fileChunker->IsAdding()) {
        // What was set goes too: the file ends where it ended, its map the
        // one it had.
        const int taken =
            Stored(m_fileChunker->Finalize(true), u"Close", "(taking back what was set)");
        if (status == 0)
            status = taken;
        m_fileChunker->CloseFile();
    } else {
        m_fileChunker->CloseFile();
        // A file made at the path goes; a temporary file another writer
        // made is that writer's to remove.
        const std::string path = LX_SystemPath(m_fileName.GetString());
        if (m_bMadeFile && !LX_IsOwnPartialFile(path) && unlink(path.c_str()) != 0) {
            LX_TRACE(u"QX2 writer %s: the file made for the document could not be removed (%hs).",
                     Where(), LX_ErrnoText(errno));
            // An Abort that leaves a file says so by its status too.
            if (status == 0)
                status = kFail;
        }
    }
    m_model.NoteEnded();
    return status;
}

int CLxQX2OutputFile::CloseOnce()
{
    if (!m_fileName.IsEmpty()) {
        // Whatever the attributes declare, a document without a frame would
        // list images that do not read. Adding to a document without being
        // given a frame edits its items instead, but may not make it show
        // other frames than it holds.
        switch (m_model.CloseRoad()) {
        case ELxWriterClose::eFinish:
            break;
        case ELxWriterClose::eNoDocument:
            LX_TRACE(m_fileChunker->IsAdding()
                         ? u"QX2 writer %s: Close added nothing: no frame was stored; the "
                           u"document is as it was."
                         : u"QX2 writer %s: Close wrote no document: no frame was stored; the "
                           u"path is as it was.",
                     Where());
            return CloseWithoutFrame(kFail);
        case ELxWriterClose::eEdit:
            if (m_model.MayEdit(u"Close", m_model.DocumentFrames(),
                                m_bStoredAttributes ? m_storedAttributes.uiComp : 0) != 0)
                return CloseWithoutFrame(kBadArgument);
            // Nothing set, nothing to write: the file stays byte for byte
            // as it was, its map and times not written again.
            if (!m_bChunkStored && !m_pUnknownData)
                return CloseWithoutFrame(0);
            break;
        }
    }
    if (m_attributes.uiSequenceCount > 0) {
        m_attributes.uiSequenceCount = m_model.FramesShown();
        const int rc = WriteAttributes(u"Close");
        // A new file stays unfinished for a later Close to try again; what
        // was added to a document is taken back below.
        if (rc != 0 && !m_fileChunker->IsAdding())
            return rc;
        if (rc != 0 && m_iWriteFailure == 0)
            m_iWriteFailure = rc;
    }
    if (!m_bVersion1) {
        bool anyWritten = false;
        const size_t n = std::min(m_times.size(), m_states.size());
        for (size_t i = 0; i < n; ++i) {
            if (m_states[i] == 2 || m_states[i] == kStoredPastFrames)
                anyWritten = true;
            else
                m_times[i] = -1.0;
        }
        // A file that holds a record and frames keeps the cache even when
        // no frame has a time: without one, the record's frame would read
        // the record's time.
        if (anyWritten || (m_bFrameStored && m_bMetadataWritten)) {
            const uint64_t refused = lxmem::RefusedBlocks();
            const CLxByteArray times = TimesBytes();
            const int wrote = lxmem::RefusedBlocks() == refused
                                  ? m_fileChunker->WriteChunkBytes(kTimeCache, times)
                                  : kNoMemory;
            if (wrote != kNoMemory)
                Stored(wrote, u"Close", kTimeCache);
            else if (!m_fileChunker->IsAdding())
                return NoMemory(u"Close"); // as the attributes: a later Close tries again
            else if (m_iWriteFailure == 0)
                m_iWriteFailure = NoMemory(u"Close");
        }
    }
    if (WriteForeignChunks() == kNoMemory) {
        if (!m_fileChunker->IsAdding())
            return NoMemory(u"Close"); // as the time cache: a later Close tries again
        if (m_iWriteFailure == 0)
            m_iWriteFailure = NoMemory(u"Close");
    }
    // A made file that failed leaves the path while the writer still holds
    // it; the map then goes into it where it is.
    const bool setAside =
        m_iWriteFailure != 0 && m_bMadeFile && m_fileChunker->File().Descriptor() >= 0;
    if (setAside)
        LX_SetAsideFailedDocument(LX_SystemPath(m_fileName.GetString()),
                                  m_fileChunker->File().Descriptor(), u"QX2 writer of");
    // Adding to a document, a failed write takes back all that was added:
    // the document stays as it was, never with frames whose times are lost.
    // Otherwise, whatever failed, the map makes what was stored readable.
    // The file is closed either way, so a later Close has nothing to try.
    const bool adding = m_fileChunker->IsAdding();
    const bool withdraw = m_iWriteFailure != 0 && adding;
    const int finalized = m_fileChunker->Finalize(withdraw);
    // A new file's map refused its block: the file stays open as it is, for
    // a later Close to try again or Abort to remove.
    if (finalized == kNoMemory && !adding && m_fileChunker->File().IsOpen())
        return NoMemory(u"Close");
    Stored(finalized, u"Close", withdraw ? "(taking back what was added)" : "(chunk map)");
    // A made file whose flush or close failed leaves the path too.
    if (finalized != 0 && !setAside && m_bMadeFile && m_fileChunker->File().Descriptor() >= 0)
        LX_SetAsideFailedDocument(LX_SystemPath(m_fileName.GetString()),
                                  m_fileChunker->File().Descriptor(), u"QX2 writer of");
    m_fileChunker->CloseFile();
    if (m_iWriteFailure != 0 && adding && finalized == 0)
        LX_TRACE(u"QX2 writer %s: Close failed (%d); what was added is taken back, the document "
                 u"stays as it was.",
                 Where(), m_iWriteFailure);
    m_model.NoteEnded();
    if (m_replacement.Active())
        return EndReplacement(m_iWriteFailure != 0 ? m_iWriteFailure : finalized != 0 ? kFail : 0);
    return m_iWriteFailure;
}

// --- readers over the file ---

int CLxQX2OutputFile::CreateInputFile(uint32_t seq, ILxInputImageFile** reader, uintptr_t)
{
    if (!reader) {
        LX_TRACE(u"QX2 writer %s: CreateInputFile refused: no place for the reader was given.",
                 Where());
        return kBadArgument;
    }
    if (m_bVersion1) {
        CLxQX2InputFile_V01* made = nullptr;
        const int rc =
            CLxQX2InputFile_V01::CreateFromWriter(m_pFileFormat, m_fileName, *m_fileChunker, &made);
        *reader = rc == 0 ? made : nullptr;
        if (!made)
            return rc != 0 ? rc : kFail;
        made->AddRef();
        return 0;
    }
    if (seq == kRefreshReader && *reader) {
        // Only a reader of this kind can be brought up to date.
        CLxQX2InputFile_V02* own = dynamic_cast<CLxQX2InputFile_V02*>(*reader);
        if (!own)
            return kBadArgument;
        return own->RefreshFromWriter(m_attributes.uiSequenceCount, TimesBytes(), *m_fileChunker);
    }
    CLxQX2InputFile_V02* made = nullptr;
    const int rc = CLxQX2InputFile_V02::CreateFromWriter(m_pFileFormat, m_fileName, *m_fileChunker,
                                                         TimesBytes(), &made);
    *reader = rc == 0 ? made : nullptr;
    if (!made)
        return rc != 0 ? rc : kFail;
    made->AddRef();
    return 0;
}
