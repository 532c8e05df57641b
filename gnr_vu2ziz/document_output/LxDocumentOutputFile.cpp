#include "gnr_vu2ziz/document_output/LxDocumentOutputFile.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxFluorescentProbe.h"
#include "gnr_metaformats/LxPictureMetadataMove.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_vu2ziz/document_output/LxOutputWriter.h"
#include "gnr_vu2ziz/meta_inputfile/LxDocumentInputFile.h"
#include "gnr_vu2ziz/meta_inputfile/LxMetaInputFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/common/LxDocumentModel.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/debugging/LxDiag.h"

namespace
{

constexpr uint32_t kMaxBits = 16; // what the formats store

// The fields of a record the setters change.
constexpr uint32_t kEditTime = 1, kEditPosition = 2, kEditCalibration = 4, kEditObjective = 8;

uint32_t SampleBytes(uint32_t bits)
{
    return (bits + 7) / 8;
}

// Component srcComp of every pixel of src into component dstComp of dst,
// row by row when the frame holds more pixels than 32 bits count.
int CopyFrameComponent(uint8_t* dst, uint32_t dstComps, uint64_t dstRow, uint32_t dstComp,
                       const uint8_t* src, uint32_t srcComps, uint64_t srcRow, uint32_t srcComp,
                       uint32_t bits, uint32_t width, uint32_t height)
{
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels <= UINT32_MAX)
        return CLxPicMemAPI::CopyComponent(dst, dstComps, uint32_t(dstRow), dstComp, src, srcComps,
                                           uint32_t(srcRow), srcComp, bits, width,
                                           uint32_t(pixels));
    for (uint64_t y = 0; y < height; ++y)
        if (CLxPicMemAPI::CopyComponent(dst + y * dstRow, dstComps, uint32_t(dstRow), dstComp,
                                        src + y * srcRow, srcComps, uint32_t(srcRow), srcComp, bits,
                                        width, width) != 0)
            return -9;
    return 0;
}

CLxStringW Text(const char16_t* text)
{
    return text ? CLxStringW(text) : CLxStringW();
}

// Writer statuses that refuse a call, before a byte is written, for the
// call itself: an argument, an operation the format lacks, a frame out of
// the order the format stores frames in. Any other failure means the writer
// could not store what it was given (the disk refused it, the file could
// not be made, memory ran out), and the document lacks it.
bool RefusedCall(int status)
{
    switch (status) {
    case -2:    // not supported
    case -4:    // bad argument
    case -1500: // a first frame other than frame 0
    case -1503: // a frame other than the current or the next one
    case -1504: // a tile other than the next one
    case -1505: // a new frame while tiles of the current one are missing
    case -1506: // an operation the format does not support
        return true;
    default:
        return false;
    }
}

} // namespace

CJp2OutputFile::CJp2OutputFile(ILxOutputImageFile* writer, CJp2InputFile* source,
                               SLxOutputReplacement replacement)
    : m_writer(writer), m_source(source), m_replacement(std::move(replacement))
{
    CLxPicBufAPI::Init(&m_work);
    m_writer->AddRef();
    m_source->AddRef();
}

CJp2OutputFile::~CJp2OutputFile()
{
    CLxPicBufAPI::Free(&m_work);
}

uint32_t CJp2OutputFile::Release()
{
    if (m_writer && m_model.CloseRoad() != ELxWriterClose::eFinish) {
        // Nothing to put at the path, nor to keep beside it: what is there
        // stays as it was (a new path holds no file).
        if (m_iStoreFailure != 0)
            LX_TRACE(u"Output document %hs not %s: a write failed (%d) before any frame was "
                     u"stored; nothing is kept beside it.",
                     m_replacement.sTarget.c_str(),
                     m_replacement.bReplacing ? u"replaced" : u"written", m_iStoreFailure);
        m_writer->Abort();
        m_writer->Release();
        m_writer = nullptr;
        LX_AbandonOutputReplacement(m_replacement);
    }
    if (m_writer) {
        SLxExperiment* experiment = nullptr;
        if (m_source->Reader() && m_source->Reader()->GetExperiment(&experiment) == 0 && experiment)
            Stored(m_writer->SetExperiment(*experiment, nullptr));
        SLxExperiment::FreeRecursive(experiment);
        const int closed = m_writer->Close();
        m_writer->Release();
        m_writer = nullptr;
        PutInPlace(closed);
    }
    // The path's lock goes last, after the rename.
    LX_ForgetPartialFile(m_replacement.sTemporary);
    m_replacement = SLxOutputReplacement();
    m_source->Release();
    delete this;
    return 0;
}

void CJp2OutputFile::PutInPlace(int closed)
{
    const int failure = m_iStoreFailure != 0 ? m_iStoreFailure : closed;
    const char16_t* why = m_iStoreFailure != 0 ? u"a write failed" : u"closing failed";
    const std::u16string target = LX_WidePath(m_replacement.sTarget);
    const std::u16string temporary = LX_WidePath(m_replacement.sTemporary);
    if (failure != 0) {
        // As after a kill: the path as it was (the old file, or none), and
        // the new document under its temporary name with what it holds.
        LX_TRACE(u"Output document %s not %s: %s (%d); the incomplete new document is %s.",
                 target.c_str(), m_replacement.bReplacing ? u"replaced" : u"written", why, failure,
                 temporary.c_str());
        return;
    }
    switch (LX_CommitOutputReplacement(m_replacement)) {
    case ELxReplaceResult::eReplaced:
        break;
    case ELxReplaceResult::eNotDurable:
        LX_TRACE(u"Output document %s written, but its folder could not be flushed to the disk.",
                 target.c_str());
        break;
    case ELxReplaceResult::eNotReplaced:
        LX_TRACE(u"Output document %s not %s: the new document %s could not be flushed or "
                 u"renamed.",
                 target.c_str(), m_replacement.bReplacing ? u"replaced" : u"written",
                 temporary.c_str());
        break;
    }
}

uint32_t CJp2OutputFile::Channels() const
{
    const uint32_t cc = m_source->ChannelCount();
    return cc ? cc : 1;
}

uint32_t CJp2OutputFile::GetImageCount()
{
    return m_source->GetImageCount();
}

uint32_t CJp2OutputFile::GetSeqIndex(uint32_t* coordinates)
{
    return m_source->GetSeqIndex(coordinates);
}

bool CJp2OutputFile::SetImageInfo(uint32_t width, uint32_t height, uint32_t bits)
{
    CLxMetaInputFile* reader = m_source->Reader();
    SLxImageAttributes a{};
    if (!m_writer || !reader || reader->GetAttributes(a) != 0)
        return false;
    if (width == 0 || height == 0 || bits == 0 || bits > kMaxBits || a.uiComp == 0)
        return false;
    const uint64_t row = uint64_t(SampleBytes(bits)) * a.uiComp * width;
    const uint64_t padded = LX_FrameRowBytes(SampleBytes(bits), a.uiComp, width);
    if (padded > UINT32_MAX)
        return false;
    a.uiHeight = height;
    a.uiBpcSignificant = uint8_t(bits);
    a.uiBpcInMemory = uint8_t(SampleBytes(bits) * 8);
    a.uiWidth = width;
    // The writer's own tile grid for the frame written: a small source's
    // tiles would cut a large frame into thousands.
    a.uiTileWidth = 0;
    a.uiTileHeight = 0;
    // The caller's rows; the writer steps by padded ones.
    a.uiWidthBytes = uint32_t(row);
    SLxImageAttributes forWriter = a;
    forWriter.uiWidthBytes = uint32_t(padded);
    // The writer counts the frames it is given: a QX2 writer then stores
    // the attributes with the first frame, so that a document whose writer
    // never closed it still opens with the frames it holds.
    forWriter.uiSequenceCount = 0;
    // Refused (another shape than the frames written), nothing changes:
    // the frames go on with the size set before.
    const int rc = m_writer->SetImageAttributes(forWriter);
    if (rc != 0)
        return false;
    Stored(m_writer->SetCalibration(0, 0.0, 1.0, true, CLxStringW()));
    m_attributes = a;
    m_qwWriterRow = padded;
    CLxPicBufAPI::Free(&m_work);
    CLxPicBufAPI::Init(&m_work);
    m_uiGathered = UINT32_MAX;
    m_bInfoSet = true;
    return true;
}

void CJp2OutputFile::Prepare(uint32_t f)
{
    if (f == m_uiPrepared)
        return;
    const auto written = m_writtenMetadata.find(f);
    CLxMetaInputFile* reader = m_source->Reader();
    m_bPreparedRead = true;
    m_uiEdits = 0;
    if (written != m_writtenMetadata.end()) {
        m_metadata = written->second;
    } else if (!reader || reader->GetFrameMetadata(f, m_metadata, nullptr) != 0) {
        // A frame the source does not hold (a document shorter than its
        // loops) has the defaults; one it holds was not read.
        m_metadata.SetToDefault();
        const SLxMetaInputFileEntry* held = reader ? reader->Entry() : nullptr;
        m_bPreparedRead = !held || f >= held->uiFrameCount;
    }
    m_uiPrepared = f;
}

bool CJp2OutputFile::ReadPrepared()
{
    if (m_bPreparedRead)
        return true;
    CLxMetaInputFile* reader = m_source->Reader();
    SLxPictureMetadata read;
    if (!reader || reader->GetFrameMetadata(m_uiPrepared, read, nullptr) != 0) {
        LX_TRACE(u"Output document %hs: frame %u not written: the source's record of it could "
                 u"not be read.",
                 m_replacement.sTarget.c_str(), m_uiPrepared);
        return false;
    }
    const SLxPictureMetadata& e = m_metadata;
    if (m_uiEdits & kEditTime)
        read.dTimeMSec = e.dTimeMSec;
    if (m_uiEdits & kEditPosition) {
        read.dXPos = e.dXPos;
        read.dYPos = e.dYPos;
        read.dZPos = e.dZPos;
    }
    if (m_uiEdits & kEditCalibration) {
        read.dCalibration = e.dCalibration;
        read.dAspect = e.dAspect;
    }
    if (m_uiEdits & kEditObjective) {
        read.wsObjectiveName = e.wsObjectiveName;
        read.dObjectiveMag = e.dObjectiveMag;
        read.dObjectiveNA = e.dObjectiveNA;
        read.dRefractIndex1 = e.dRefractIndex1;
        read.dRefractIndex2 = e.dRefractIndex2;
    }
    LX_MovePictureMetadata(m_metadata, read);
    m_bPreparedRead = true;
    return true;
}

CJp2OutputFile::SPrepared CJp2OutputFile::SetPreparedAside()
{
    SPrepared aside{{}, m_uiPrepared, m_bPreparedRead, m_uiEdits};
    if (m_uiPrepared != UINT32_MAX)
        LX_MovePictureMetadata(aside.metadata, m_metadata);
    m_uiPrepared = UINT32_MAX;
    return aside;
}

void CJp2OutputFile::PutPreparedBack(SPrepared& aside)
{
    if (aside.frame == UINT32_MAX)
        return;
    LX_MovePictureMetadata(m_metadata, aside.metadata);
    m_uiPrepared = aside.frame;
    m_bPreparedRead = aside.read;
    m_uiEdits = aside.edits;
}

SLxPicturePlaneDesc* CJp2OutputFile::PlaneOf(uint32_t seq)
{
    const SLxDocumentImage at = LX_DocumentImageAt(seq, Channels());
    const uint32_t f = at.uiFrame, p = at.uiChannel;
    const auto plane = [this, p]() -> SLxPicturePlaneDesc* {
        SLxPicturePlanes& planes = m_metadata.sPicturePlanes;
        return p < planes.uiCount && planes.sPlane ? &planes.sPlane[p] : nullptr;
    };
    if (f == m_uiPrepared)
        return plane();
    // A plane the frame's record does not have changes nothing: the edits
    // prepared for another frame stay.
    SPrepared aside = SetPreparedAside();
    Prepare(f);
    if (SLxPicturePlaneDesc* found = plane())
        return found;
    PutPreparedBack(aside);
    return nullptr;
}

int CJp2OutputFile::WriteFrame(uint32_t f, const uint8_t* rows, uint64_t rowBytes)
{
    // The frame's data decides WriteImage's result; metadata that was not
    // stored still leaves the document incomplete.
    Stored(m_writer->SetImageMetadata(f, m_metadata, 0));
    m_model.NoteFrameGiven();
    if (rowBytes == m_qwWriterRow)
        return Written(f, Stored(m_writer->SetImageData(f, rows, nullptr, nullptr)));
    const uint64_t frameBytes = m_qwWriterRow * m_attributes.uiHeight;
    try {
        m_padded.assign(size_t(frameBytes), 0);
    } catch (const std::bad_alloc&) {
        return Written(f, Stored(-3));
    }
    for (uint64_t y = 0; y < m_attributes.uiHeight; ++y)
        std::memcpy(&m_padded[size_t(y * m_qwWriterRow)], rows + y * rowBytes, size_t(rowBytes));
    return Written(f, Stored(m_writer->SetImageData(f, m_padded.data(), nullptr, nullptr)));
}

int CJp2OutputFile::Written(uint32_t f, int status)
{
    if (status != 0) {
        // A frame not taken changes nothing: the record sent for it gives
        // way to the one its last write carried.
        const auto earlier = m_writtenMetadata.find(f);
        if (earlier != m_writtenMetadata.end())
            Stored(m_writer->SetImageMetadata(f, earlier->second, 0));
        return status;
    }
    m_model.NoteFrameStored(f);
    // A frame written again carries what its last write did (a write not
    // kept here, out of memory, gives the source's record then).
    try {
        m_writtenMetadata[f] = m_metadata;
    } catch (const std::bad_alloc&) {
        m_writtenMetadata.erase(f);
    }
    return status;
}

int CJp2OutputFile::Stored(int status)
{
    if (status != 0 && !RefusedCall(status) && m_iStoreFailure == 0)
        m_iStoreFailure = status;
    return status;
}

bool CJp2OutputFile::WriteImage(uint32_t seq, const void* buffer)
{
    if (!m_writer || !m_bInfoSet || !buffer || seq >= m_source->GetImageCount())
        return false;
    const uint32_t f = LX_DocumentImageAt(seq, Channels()).uiFrame;
    const auto* pixels = static_cast<const uint8_t*>(buffer);
    // Never a frame written with a stand-in for the source's record.
    if (f == m_uiPrepared)
        return ReadPrepared() && TakeImage(seq, f, pixels) == ETaken::eTaken;
    // An image not taken changes nothing: the edits prepared for another
    // frame stay.
    SPrepared aside = SetPreparedAside();
    Prepare(f);
    const ETaken taken = ReadPrepared() ? TakeImage(seq, f, pixels) : ETaken::eRefused;
    if (taken != ETaken::eRefused)
        return taken == ETaken::eTaken;
    PutPreparedBack(aside);
    return false;
}

CJp2OutputFile::ETaken CJp2OutputFile::TakeImage(uint32_t seq, uint32_t f, const uint8_t* buffer)
{
    if (Channels() != 1)
        return WriteChannel(seq, f, buffer);
    return WriteFrame(f, buffer, m_attributes.uiWidthBytes) == 0 ? ETaken::eTaken
                                                                 : ETaken::eRefused;
}

CJp2OutputFile::ETaken CJp2OutputFile::WriteChannel(uint32_t seq, uint32_t f, const uint8_t* buffer)
{
    const SLxImageAttributes& a = m_attributes;
    const uint32_t p = LX_DocumentImageAt(seq, Channels()).uiChannel;
    // The channel's components among the frame's, as the input side hands
    // them out; one component p when the frame does not describe them.
    const SLxPicturePlanes& planes = m_metadata.sPicturePlanes;
    uint64_t first = p;
    uint32_t count = 1;
    if (p < planes.uiCount && planes.sPlane && planes.sPlane[p].uiCompCount) {
        first = 0;
        for (uint32_t i = 0; i < p; ++i)
            first += planes.sPlane[i].uiCompCount;
        count = planes.sPlane[p].uiCompCount;
    }
    if (first + count > a.uiComp)
        return ETaken::eRefused;
    if (!m_work.pData &&
        CLxPicBufAPI::Reinit(&m_work, a.uiWidth, a.uiHeight, uint32_t(m_qwWriterRow),
                             a.uiBpcSignificant, a.uiComp, true) != 0)
        return ETaken::eRefused;
    // A frame never takes channels of another: one left incomplete is
    // dropped, which this write reports.
    const bool dropped = m_uiGathered != UINT32_MAX && m_uiGathered != f;
    if (m_uiGathered != f) {
        std::vector<bool> arrived;
        try {
            arrived.assign(Channels(), false);
        } catch (const std::bad_alloc&) {
            return ETaken::eRefused;
        }
        m_arrived.swap(arrived);
        CLxPicBufAPI::Clear(&m_work);
        m_uiGathered = f;
        m_uiMissing = Channels();
    }
    const uint32_t bits = a.uiBpcInMemory;
    const uint64_t callerRow = uint64_t(a.uiBpcInMemory / 8) * count * a.uiWidth;
    auto* work = static_cast<uint8_t*>(m_work.pData);
    // A copy refused writes nothing, and refuses every channel of this
    // size and depth alike: no frame is gathered then.
    for (uint32_t k = 0; k < count; ++k)
        if (CopyFrameComponent(work, a.uiComp, m_work.uiWidthBytes, uint32_t(first) + k, buffer,
                               count, callerRow, k, bits, a.uiWidth, a.uiHeight) != 0) {
            m_uiGathered = UINT32_MAX;
            return ETaken::eRefused;
        }
    if (!m_arrived[p]) {
        m_arrived[p] = true;
        --m_uiMissing;
    }
    if (m_uiMissing != 0)
        return dropped ? ETaken::eTakenDropping : ETaken::eTaken;
    // A frame the writer refuses goes whole, its channels with it.
    m_uiGathered = UINT32_MAX;
    return WriteFrame(f, work, m_work.uiWidthBytes) == 0 ? ETaken::eTaken : ETaken::eRefused;
}

bool CJp2OutputFile::SetTime(uint32_t seq, double time)
{
    Prepare(LX_DocumentImageAt(seq, Channels()).uiFrame);
    m_metadata.dTimeMSec = time;
    m_uiEdits |= kEditTime;
    return true;
}

bool CJp2OutputFile::SetPosition(uint32_t seq, double x, double y, double z)
{
    Prepare(LX_DocumentImageAt(seq, Channels()).uiFrame);
    m_metadata.dXPos = x;
    m_metadata.dYPos = y;
    m_metadata.dZPos = z;
    m_uiEdits |= kEditPosition;
    return true;
}

bool CJp2OutputFile::SetWavelength(uint32_t seq, double wavelength, const char16_t* name, uint8_t r,
                                   uint8_t g, uint8_t b)
{
    SLxPicturePlaneDesc* plane = PlaneOf(seq);
    if (!plane)
        return false;
    // Whole nanometres; what no wavelength can be becomes 0.
    const double nm = std::trunc(wavelength);
    const uint32_t emission = nm >= 0.0 && nm <= double(UINT32_MAX) ? uint32_t(nm) : 0;
    const uint32_t color = uint32_t(b) << 16 | uint32_t(g) << 8 | r;
    plane->pFluorescentProbe = CLxFluorescentProbe(Text(name), color, 0u, emission);
    return true;
}

bool CJp2OutputFile::SetCalibration(uint32_t seq, double calibration, double aspect)
{
    Prepare(LX_DocumentImageAt(seq, Channels()).uiFrame);
    m_metadata.dCalibration = calibration;
    m_metadata.dAspect = aspect;
    m_uiEdits |= kEditCalibration;
    return true;
}

bool CJp2OutputFile::SetObjective(uint32_t seq, const char16_t* name, double magnification,
                                  double numericalAperture, double refractiveIndex)
{
    Prepare(LX_DocumentImageAt(seq, Channels()).uiFrame);
    m_metadata.wsObjectiveName = Text(name);
    m_metadata.dObjectiveMag = magnification;
    m_metadata.dObjectiveNA = numericalAperture;
    m_metadata.dRefractIndex1 = refractiveIndex;
    m_metadata.dRefractIndex2 = refractiveIndex;
    m_uiEdits |= kEditObjective;
    return true;
}

bool CJp2OutputFile::SetModality(uint32_t seq, uint32_t modality)
{
    SLxPicturePlaneDesc* plane = PlaneOf(seq);
    if (!plane)
        return false;
    plane->eModality = SLxPicturePlaneDesc::EModality(modality);
    return true;
}

extern "C" LX_EXPORT IJp2OutputFile* CreateJp2OutputFile(const char16_t* path,
                                                         IJp2InputFile* source)
{
    // The output reads its source's document reader: only our own inputs.
    auto* input = dynamic_cast<CJp2InputFile*>(source);
    if (!path || !input || !input->Reader())
        return nullptr;
    SLxOutputReplacement replacement;
    ILxOutputImageFile* writer = LX_OpenOutputWriter(path, input->File(), replacement);
    if (!writer)
        return nullptr;
    auto* made = new (std::nothrow) CJp2OutputFile(writer, input, replacement);
    if (!made) {
        writer->AddRef();
        writer->Abort();
        writer->Release();
        LX_AbandonOutputReplacement(replacement);
        return nullptr;
    }
    return made;
}
