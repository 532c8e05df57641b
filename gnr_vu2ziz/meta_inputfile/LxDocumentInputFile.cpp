/*
 * Opens a document through the QX2 reader first and the JPEG 2000 reader second, hands the opened
 * reader to a CLxMetaInputFile, and shows the document as a flat sequence of images counted from
 * the loop frames and the channel count. Open resolves the path and logs why both readers refused
 * it. OpenFile counts the channels from the superset spectral experiment, or else from the current
 * frame's planes. Each per-image query turns seq into a frame and channel with LX_DocumentImageAt,
 * and reads metadata through FrameMetadata, which keeps the metadata of one frame at a time. The
 * object counts its own references, and CreateJp2InputFile hands it out only after a successful
 * open.
 */
#include "gnr_vu2ziz/meta_inputfile/LxDocumentInputFile.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/string/LxStringUtils.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/common/LxDocumentModel.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2InputOpener.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2Signature.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

constexpr int kFail = -9;
// Loop types from the reader are compared against this, in GetLoopSize and OpenFile, to find the
// channel level.
constexpr uint32_t kSpectral = SLxExperiment::eEtSpect;

// Loop types as the interface reports them.
uint32_t ReportedLoopType(uint32_t experimentType)
{
    switch (experimentType) {
    case SLxExperiment::eEtTime:
    case SLxExperiment::eEtNETime:
    case 9:
        return 1;
    case SLxExperiment::eEtZStack:
        return 2;
    case SLxExperiment::eEtSpect:
        return 3;
    case SLxExperiment::eEtXYPos:
    case SLxExperiment::eEtXYDiscr:
        return 4;
    default:
        return 0;
    }
}

// Copies like wcsncpy: at most length units, the rest of the buffer
// zeroed, no terminator when the text fills it.
void CopyName(char16_t* dst, uint32_t length, const CLxStringW& text)
{
    // The copy stops at the source's terminator, at length, or at once when src is null. For
    // example, length 8 and "DAPI" give four letters and then four zeros. Callers allow a null dst
    // only with a length of 0, so nothing is written then.
    const char16_t* src = text.GetString();
    uint32_t i = 0;
    for (; i < length && src && src[i]; ++i)
        dst[i] = src[i];
    for (; i < length; ++i)
        dst[i] = 0;
}

// The plane of seq in the frame's metadata, or null.
const SLxPicturePlaneDesc* PlaneOf(const SLxPictureMetadata& md, uint32_t plane)
{
    const SLxPicturePlanes& planes = md.sPicturePlanes;
    return plane < planes.uiCount && planes.sPlane ? &planes.sPlane[plane] : nullptr;
}

// Why neither reader took the file: the refusal of the reader of its kind.
std::string RefusalReason(const char16_t* path, const std::string& qx2Why,
                          const std::string& jp2Why)
{
    // A reason about the file itself outranks both refusals. Otherwise a file that LX_IsQx2File
    // recognises reports the QX2 refusal, and any other file reports the JPEG 2000 one.
    const std::string file = LX_WhyNotDocumentFile(path);
    if (!file.empty())
        return file;
    if (LX_IsQx2File(path) > 0)
        return "the QX2 reader refused it: " + qx2Why;
    return "it is not a QX2 document, and as a JPEG 2000 document: " + jp2Why;
}

} // namespace

CJp2InputFile::~CJp2InputFile()
{
    delete m_pReader;
}

int CJp2InputFile::Open(const char16_t* path)
{
    if (!path || !*path) {
        LX_TRACE(u"Document not opened: no path was given.");
        return kFail;
    }
    std::string qx2Why, jp2Why;
    // Each reader fills its own reason string; JPEG 2000 is tried only when QX2 gives null, so a
    // QX2 file is never read as JPEG 2000.
    ILxInputImageFile* file = LX_OpenQx2InputPath(path, qx2Why);
    if (!file)
        file = LX_OpenJp2InputFile(path, jp2Why);
    if (!file) {
        LX_TRACE(u"Document %s not opened: %hs", path, RefusalReason(path, qx2Why, jp2Why).c_str());
        return kFail;
    }
    // Readers are made with count 0: hold one while the reader opens.
    file->AddRef();
    const int rc = OpenFile(file);
    file->Release();
    // The identity is recorded only on success, so a failed open leaves the previous one in place.
    if (rc == 0)
        m_file = LX_FileIdentity(path);
    else
        LX_TRACE(u"Document %s not opened: its frames or loops cannot be read (%d).", path, rc);
    return rc;
}

int CJp2InputFile::OpenFile(ILxInputImageFile* file)
{
    // The channels come from copies of the experiment, which leave out a
    // part whose storage is refused: such an open fails.
    const uint64_t refused = lxmem::RefusedBlocks();
    // The lambda sends every return path through the refusal check below, which turns a success
    // after a refused block into -3.
    const int rc = [&]() -> int {
        if (!file)
            return kFail;
        // The reader is made once and reused by later opens of the same object.
        if (!m_pReader && !(m_pReader = new (std::nothrow) CLxMetaInputFile))
            return kFail;
        // Cleared before the new open, so FrameMetadata cannot hand out a frame cached from the
        // file opened before.
        m_uiMetadataFrame = UINT32_MAX;
        int rc = m_pReader->Open(file);
        if (rc != 0)
            return rc;
        if (m_pReader->GetLoopCount() == 0)
            return kFail;
        m_uiLoopFrames = LX_LoopFrames(m_pReader->Entry()->pExperiment);

        SLxExperiment* experiment = nullptr;
        if (m_pReader->GetExperiment(&experiment) != 0)
            return 0;
        SLxExperiment* superset = nullptr;
        rc = CLxExperimentAPI::GetSupersetSpectExp(experiment, &superset);
        // The copy is freed as soon as the superset is built, and the superset as soon as its size
        // is read; neither outlives this block.
        SLxExperiment::FreeRecursive(experiment);
        if (rc == 0 && superset) {
            m_uiChannels = CLxExperimentAPI::GetLoopSize(superset);
            SLxExperiment::FreeRecursive(superset);
            // The first spectral loop wins. When there is none, m_uiSpectralLoop keeps its value,
            // and GetSeqIndex treats an index at or past the loop count as no channel level.
            for (uint32_t loop = 0; loop < m_pReader->GetLoopCount(); ++loop) {
                uint32_t type = 0;
                if (m_pReader->GetLoopType(loop, &type) == 0 && type == kSpectral) {
                    m_uiSpectralLoop = loop;
                    break;
                }
            }
        } else {
            // Without a superset, the current frame's plane count stands in for the channel count.
            SLxPictureMetadata md;
            if (m_pReader->GetCurrentFrameMetadata(md, nullptr) == 0)
                m_uiChannels = md.sPicturePlanes.uiCount;
        }
        // Never a document of no channels.
        if (m_uiChannels == 0)
            m_uiChannels = 1;
        return 0;
    }();
    if (rc == 0 && lxmem::RefusedBlocks() != refused) {
        LX_TRACE(u"Document not opened: a block of memory was refused.");
        return -3;
    }
    return rc;
}

uint32_t CJp2InputFile::AddRef()
{
    return m_uiRefs.Increment();
}

uint32_t CJp2InputFile::Release()
{
    uint32_t left = 0;
    // The object deletes itself only when Decrement succeeds and reports zero left. Any use after
    // that last Release is invalid.
    if (m_uiRefs.Decrement(&left) && left == 0)
        delete this;
    return left;
}

uint32_t CJp2InputFile::GetImageCount()
{
    if (GetLoopCount() == 0)
        return 0;
    // Every channel of every frame the loops place, with a channel level
    // or without: frames of several planes under a time loop alone are
    // seen whole, as their writer took them.
    return LX_DocumentImages(m_uiLoopFrames, m_uiChannels);
}

uint32_t CJp2InputFile::GetLoopCount()
{
    return m_pReader ? m_pReader->GetLoopCount() : 0;
}

uint32_t CJp2InputFile::GetLoopType(uint32_t loop)
{
    uint32_t type = 0;
    // A missing reader makes GetLoopCount return 0, so this bound check also keeps m_pReader from
    // being dereferenced when null.
    if (loop >= GetLoopCount() || m_pReader->GetLoopType(loop, &type) != 0)
        return 0;
    return ReportedLoopType(type);
}

uint32_t CJp2InputFile::GetLoopSize(uint32_t loop)
{
    uint32_t type = 0;
    if (loop >= GetLoopCount() || m_pReader->GetLoopType(loop, &type) != 0)
        return 0;
    // A channel level reports the superset channel count, not the reader's own size, so its range
    // matches the channel part of seq.
    if (type == kSpectral)
        return m_uiChannels;
    uint32_t size = 0;
    return m_pReader->GetLoopSize(loop, &size) == 0 ? size : 0;
}

uint32_t CJp2InputFile::GetSeqIndex(uint32_t* coordinates)
{
    if (!m_pReader || !coordinates || GetLoopCount() == 0)
        return 0;
    const bool spectral = m_uiSpectralLoop < GetLoopCount();
    uint32_t channel = 0;
    if (spectral) {
        // A stored frame holds all its channels, so the frame is looked up at channel position 0
        // and the caller's coordinate is restored afterwards. For example, coordinates {3, 2} with
        // the channel level at 1 are looked up as {3, 0}, and seq is then built from that frame
        // and channel 2.
        channel = coordinates[m_uiSpectralLoop];
        if (channel >= m_uiChannels)
            return 0;
        coordinates[m_uiSpectralLoop] = 0;
    }
    uint32_t frame = 0;
    const int rc = m_pReader->FrameIndexOf(coordinates, &frame);
    if (spectral)
        coordinates[m_uiSpectralLoop] = channel;
    if (rc != 0)
        return 0;
    // Without a channel level, a place shows its frame's first channel.
    const uint32_t seq = LX_DocumentImageOf(frame, channel, m_uiChannels);
    // Every failure maps to 0, which is also the first image's seq, so a 0 result cannot tell a
    // miss from image 0.
    return seq == UINT32_MAX ? 0 : seq;
}

bool CJp2InputFile::IsImage(uint32_t seq)
{
    return m_pReader && seq < GetImageCount();
}

const SLxPictureMetadata* CJp2InputFile::FrameMetadata(uint32_t seq)
{
    if (!IsImage(seq))
        return nullptr;
    const uint32_t frame = LX_DocumentImageAt(seq, m_uiChannels).uiFrame;
    if (frame != m_uiMetadataFrame) {
        // The cache mark is cleared before the read, so a failed read never leaves m_frameMetadata
        // labelled with the wrong frame.
        m_uiMetadataFrame = UINT32_MAX;
        if (m_pReader->GetFrameMetadata(frame, m_frameMetadata, nullptr) != 0)
            return nullptr;
        m_uiMetadataFrame = frame;
    }
    return &m_frameMetadata;
}

bool CJp2InputFile::ImageComponents(uint32_t seq, const SLxPictureMetadata& md,
                                    uint32_t frameComponents, uint32_t* first, uint32_t* count)
{
    const uint32_t p = LX_DocumentImageAt(seq, m_uiChannels).uiChannel;
    const SLxPicturePlaneDesc* plane = PlaneOf(md, p);
    uint64_t start = 0;
    uint64_t n = frameComponents;
    if (plane) {
        // Planes are counted by their components. With planes of 1, 3 and 1 components, channel 2
        // starts at component 4 and takes 1.
        for (uint32_t i = 0; i < p; ++i)
            start += md.sPicturePlanes.sPlane[i].uiCompCount;
        n = plane->uiCompCount;
    } else if (m_uiChannels > 1) {
        // A record without planes under a channel level: each channel its
        // share of the components, never the whole frame again.
        if (frameComponents % m_uiChannels != 0)
            return false;
        n = frameComponents / m_uiChannels;
        start = uint64_t(p) * n;
    }
    // Exactly the components the frame holds: never more bytes than
    // GetImageInfo reports, never a channel the frame lacks.
    if (n == 0 || start + n > frameComponents)
        return false;
    *first = uint32_t(start);
    *count = uint32_t(n);
    return true;
}

bool CJp2InputFile::GetImageInfo(uint32_t seq, uint32_t* width, uint32_t* widthBytes,
                                 uint32_t* height, uint32_t* components, uint32_t* bits)
{
    if (!width || !widthBytes || !height || !components || !bits || !IsImage(seq))
        return false;
    // The shape the document was opened with: the one its frames are held in.
    const SLxMetaInputFileEntry* e = m_pReader->Entry();
    const SLxPictureMetadata* md = e ? FrameMetadata(seq) : nullptr;
    uint32_t first = 0, count = 0;
    if (!md || !ImageComponents(seq, *md, e->uiComp, &first, &count))
        return false;
    // Row bytes cover only this image's components at the frame width, matching what GetImage
    // writes.
    const uint64_t rowBytes = LX_FrameRowBytes(e->uiSampleBytes, count, e->uiWidth);
    if (rowBytes > UINT32_MAX)
        return false;
    *width = e->uiWidth;
    *height = e->uiHeight;
    *bits = e->uiBits;
    *components = count;
    *widthBytes = uint32_t(rowBytes);
    return true;
}

bool CJp2InputFile::GetImage(uint32_t seq, void* dst)
{
    if (!dst || !IsImage(seq))
        return false;
    const SLxMetaInputFileEntry* e = m_pReader->Entry();
    const SLxPictureMetadata* md = e ? FrameMetadata(seq) : nullptr;
    uint32_t first = 0, count = 0;
    if (!md || !ImageComponents(seq, *md, e->uiComp, &first, &count))
        return false;
    if (m_pReader->SeekFrame(LX_DocumentImageAt(seq, m_uiChannels).uiFrame) != 0)
        return false;
    // An image that is the whole frame is read with ReadFrame, and a partial span only through
    // ReadFrameComponents.
    if (first == 0 && count == e->uiComp)
        return m_pReader->ReadFrame(dst) == 0;
    return m_pReader->ReadFrameComponents(first, count, dst) == 0;
}

bool CJp2InputFile::GetTime(uint32_t seq, double* time)
{
    const SLxPictureMetadata* md = nullptr;
    // A frame stamped with kNoFrameTime reports no time instead of the marker value.
    if (!time || !(md = FrameMetadata(seq)) || md->dTimeMSec == CLxMetaInputFile::kNoFrameTime)
        return false;
    *time = md->dTimeMSec;
    return true;
}

bool CJp2InputFile::GetPosition(uint32_t seq, double* x, double* y, double* z)
{
    const SLxPictureMetadata* md = nullptr;
    if (!x || !y || !z || !(md = FrameMetadata(seq)))
        return false;
    *x = md->dXPos;
    *y = md->dYPos;
    *z = md->dZPos;
    return true;
}

bool CJp2InputFile::GetWavelength(uint32_t seq, double* wavelength, char16_t* name,
                                  uint32_t nameLength, uint8_t* r, uint8_t* g, uint8_t* b)
{
    const SLxPictureMetadata* md = nullptr;
    if (!wavelength || (!name && nameLength) || !r || !g || !b || !(md = FrameMetadata(seq)))
        return false;
    const SLxPicturePlaneDesc* plane =
        PlaneOf(*md, LX_DocumentImageAt(seq, m_uiChannels).uiChannel);
    if (!plane)
        return false;
    // The probe's emission wavelength is used when it is set; a zero or NaN falls back to the
    // filter path's mean emission.
    double w = plane->pFluorescentProbe.GetEmissionWavelength();
    if (w == 0.0 || std::isnan(w))
        w = plane->pFilterPath.GetMeanEmissionWavelength();
    *wavelength = w;
    CopyName(name, nameLength, plane->sDescription);
    *r = uint8_t(plane->uiColor);
    *g = uint8_t(plane->uiColor >> 8);
    *b = uint8_t(plane->uiColor >> 16);
    return true;
}

bool CJp2InputFile::GetCalibration(uint32_t seq, double* calibration, double* aspect)
{
    const SLxPictureMetadata* md = nullptr;
    if (!calibration || !aspect || !(md = FrameMetadata(seq)))
        return false;
    *calibration = md->bCalibrated ? md->dCalibration : 0.0;
    *aspect = md->bCalibrated ? md->dAspect : 0.0;
    return true;
}

bool CJp2InputFile::GetObjective(uint32_t seq, char16_t* name, uint32_t nameLength,
                                 double* magnification, double* numericalAperture,
                                 double* refractiveIndex)
{
    const SLxPictureMetadata* md = nullptr;
    if ((!name && nameLength) || !magnification || !numericalAperture || !refractiveIndex ||
        !(md = FrameMetadata(seq)))
        return false;
    CopyName(name, nameLength, md->wsObjectiveName);
    *magnification = md->dObjectiveMag;
    *numericalAperture = md->dObjectiveNA;
    *refractiveIndex = md->dRefractIndex1;
    return true;
}

bool CJp2InputFile::GetModality(uint32_t seq, uint32_t* modality)
{
    const SLxPictureMetadata* md = nullptr;
    if (!modality || !(md = FrameMetadata(seq)))
        return false;
    const SLxPicturePlaneDesc* plane =
        PlaneOf(*md, LX_DocumentImageAt(seq, m_uiChannels).uiChannel);
    if (!plane)
        return false;
    const uint32_t m = plane->eModality;
    *modality = m <= 4 ? m : m <= 10 ? 5 : 0;
    return true;
}

extern "C" LX_EXPORT IJp2InputFile* CreateJp2InputFile(const char16_t* path)
{
    auto* made = new (std::nothrow) CJp2InputFile;
    if (!made)
        return nullptr;
    // The open's reasons and identities are standard strings: a refused
    // block fails the open.
    int rc = -3;
    try {
        rc = made->Open(path);
    } catch (const std::bad_alloc&) {
        LX_TRACE(u"Document %s not opened: no memory.", path);
    }
    if (rc != 0) {
        // A failed open releases the object and the caller gets null, never a half-opened object.
        made->Release();
        return nullptr;
    }
    return made;
}
