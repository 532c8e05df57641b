// The metadata records of the JPEG 2000 reader: recognised from own box
// texts, kept as text, parsed on first request.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "gnr_metaformats/LxExperimentRecord.h"
#include "gnr_metaformats/LxExperimentRecordWhole.h"
#include "gnr_metaformats/LxPictureMetadataMove.h"
#include "gnr_system/LxByteArrayWhole.h"
#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "gnr_system/string/LxStringUtils.h"
#include "gnr_system/variant/LxVariantCopyOut.h"
#include "mul_imageformat/LxImageFormat.h"
#include "mul_imageformat/common/LxDefaultPictureMetadata.h"
#include "mul_imageformat/common/LxRecordTime.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2BoxWalk.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2TextParsers.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2UnknownData.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

// The inner text of a kept own text (the variant XML, or the root element).
bool Inner(const std::string& text, const char*& at, size_t& size)
{
    const SLxJP2OwnText t =
        LX_Jp2RecogniseText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!t.uiCode || t.uiInner > text.size() || t.uiInnerSize > text.size() - t.uiInner)
        return false;
    at = text.data() + t.uiInner;
    size = t.uiInnerSize;
    return true;
}

// 0, -3 without memory (the text stays to be parsed again), -13 for a
// damaged text.
int ParseVariant(const std::string& text, CLxVariant& out)
{
    const char* at = nullptr;
    size_t size = 0;
    if (!Inner(text, at, size))
        return -13;
    const int status = CLxXMLAPI::VariantFromXML_UTF8(out, at, size);
    return status == 0 || status == -3 ? status : -13;
}

// The inner text of a kept report-objects text, decoded from UTF-8; -13
// when there is none or it does not decode (traced under what), -3 when a
// block was refused. objects changes only on success.
int ReportObjectsText(const std::string& text, const char* what, CLxStringW& objects)
{
    const char* at = nullptr;
    size_t size = 0;
    if (!Inner(text, at, size) || size > UINT32_MAX)
        return -13;
    const uint64_t refused = lxmem::RefusedBlocks();
    CLxStringW wide;
    const bool decoded = CLxStringUtils::UTF8toWn(at, wide, unsigned(size));
    if (lxmem::RefusedBlocks() != refused)
        return -3;
    if (!decoded) {
        LX_TRACE(u"CLxStringUtils::UTF8toW failed on %S.", what);
        return -13;
    }
    objects = wide;
    return 0;
}

} // namespace

template <class T> void CLxJP2InputFile::Grow(std::vector<CLxJP2LazyRecord<T>>& v, uint32_t index)
{
    if (v.size() <= index)
        v.resize(size_t(index) + 1);
}

void CLxJP2InputFile::ReadRecord(const uint8_t* text, size_t size)
{
    const SLxJP2OwnText t = LX_Jp2RecogniseText(text, size);
    if (!t.uiCode)
        return;
    std::string kept(reinterpret_cast<const char*>(text), size);
    // Frame indices past the codestreams would only grow the vectors; a
    // frame record without its index whole belongs to no frame.
    const bool indexOk = t.bIndexFound && t.uiIndex < m_codestreamCount;
    if (!t.bIndexFound)
        LX_TRACE(u"JPEG 2000 document %s: a frame record without a whole frame index is left out.",
                 m_path.GetString());
    switch (t.uiCode) {
    case jp2_own_artt: {
        // The attributes are fixed once the document is open: a box found
        // later under another code must not change the frame layout.
        if (!m_opening)
            break;
        CLxVariant v;
        const int parsed = CLxXMLAPI::VariantFromXML_UTF8(
            v, reinterpret_cast<const char*>(text) + t.uiInner, t.uiInnerSize);
        // Without memory the attributes are not known: the open fails.
        if (parsed == -3)
            throw std::bad_alloc();
        if (parsed != 0) {
            LX_TRACE(u"Failed to load variant with advanced attributes from xml box.");
            return;
        }
        // Bounded by the codestreams: no bits they do not hold, and no
        // frame layout that would leave a complete codestream out. A text
        // with a value out of bounds is left out whole, so that the file
        // written from it reads as this open does.
        uint32_t significant = m_attributes.uiBpcSignificant;
        uint32_t virtualComponents = m_attributes.uiVirtualComponents;
        if (const CLxVariant* bits = LX_Jp2FindItem(v, u"SignificantBits")) {
            significant = bits->GetLx_uint32();
            if (significant < 1 || significant > m_codestreamDepth) {
                LX_TRACE(u"JPEG 2000 document %s: its attributes give %u significant bits over "
                         u"codestreams of %u bits; they are left out.",
                         m_path.GetString(), significant, m_codestreamDepth);
                return;
            }
        }
        if (const CLxVariant* virt = LX_Jp2FindItem(v, u"VirtualComponents")) {
            virtualComponents = virt->GetLx_uint32();
            // Our writer stores three components as one codestream of three,
            // never as three of one: a side file saying so is damaged.
            if (virtualComponents < 1 || virtualComponents > 4096 ||
                (m_readingSideFile && (m_codestreamCount % virtualComponents != 0 ||
                                       (virtualComponents == 3 && m_codestreamComponents == 1)))) {
                LX_TRACE(u"JPEG 2000 document %s: its attributes give %u virtual components over "
                         u"%u codestreams; they are left out.",
                         m_path.GetString(), virtualComponents, m_codestreamCount);
                return;
            }
        }
        m_arttText = std::move(kept);
        m_attributes.uiBpcSignificant = uint8_t(significant);
        m_attributes.uiVirtualComponents = virtualComponents;
        break;
    }
    case jp2_own_tinf:
        if (!m_textInfo.HasText())
            m_textInfo.Keep(std::move(kept));
        break;
    case jp2_own_srob:
        if (!m_reportObjects.HasText())
            m_reportObjects.Keep(std::move(kept));
        break;
    case jp2_own_aim1:
        if (!m_experiment.HasText())
            m_experiment.Keep(std::move(kept));
        break;
    case jp2_own_aimd:
        if (!m_experimentOld.HasText() && !m_experimentOldWithdrawn)
            m_experimentOld.Keep(std::move(kept));
        break;
    case jp2_own_ieve:
        if (!m_events.HasText())
            m_events.Keep(std::move(kept));
        break;
    case jp2_own_acal: {
        if (m_calibrations.empty())
            m_calibrations.resize(1);
        m_acalText = kept;
        auto& e = m_calibrations[0];
        if (e.HasText())
            break;
        double calibration = 0.0, aspect = 1.0;
        if (!LX_Jp2ParseOldCalibration(reinterpret_cast<const char*>(text) + t.uiInner,
                                       size - t.uiInner, calibration, aspect))
            LX_DIAG_ASSERT_TEXT(u"LX_Jp2ParseOldCalibration", u"Old calibration not parsed.");
        e.value.dCalibration = calibration;
        e.value.dAspect = aspect;
        e.value.bValid = calibration > 0.0;
        e.eState = eJp2RecordParsed;
        break;
    }
    case jp2_own_vcal:
        if (!indexOk)
            break;
        Grow(m_calibrations, t.uiIndex);
        if (m_calibrations[t.uiIndex].HasText() && !m_acalText.empty() && t.uiIndex == 0 &&
            m_calibrations[0].sText.empty()) {
            // Frame 0's own record replaces the old form.
            m_calibrations[0] = {};
        }
        if (!m_calibrations[t.uiIndex].HasText()) {
            m_calibrations[t.uiIndex].Keep(std::move(kept));
            if (t.uiIndex == 0) {
                SLxJP2Calibration unused;
                CalibrationOf(0, unused);
            }
        }
        break;
    case jp2_own_vrob:
        if (!indexOk)
            break;
        Grow(m_frameReports, t.uiIndex);
        if (!m_frameReports[t.uiIndex].HasText())
            m_frameReports[t.uiIndex].Keep(std::move(kept));
        break;
    case jp2_own_vimd:
        if (!indexOk)
            break;
        Grow(m_metadata, t.uiIndex);
        if (!m_metadata[t.uiIndex].HasText())
            m_metadata[t.uiIndex].Keep(std::move(kept));
        break;
    default:
        break;
    }
}

bool CLxJP2InputFile::ReadXmlBoxAt(int entry, jp2_read_error* readError)
{
    // The box's text and the records kept from it are standard containers:
    // a refused block fails the read like a failed read of the file, and
    // the box is read again next time.
    try {
        CLxJP2XMLStream xml;
        std::vector<uint8_t> text;
        const bool read = xml.OpenReadFile(m_file.get(), m_map, entry) && xml.ReadRest(text);
        if (readError)
            readError->take(xml.ReadError());
        if (!read)
            return false;
        ++m_boxesRead;
        ReadRecord(text.data(), text.size());
        return true;
    } catch (const std::bad_alloc&) {
        lxmem::NoteRefusedBlock();
        LX_TRACE(u"An XML box of %s not read: not enough memory.", m_path.GetString());
        if (readError)
            readError->note("memory", ENOMEM);
        return false;
    }
}

int CLxJP2InputFile::LookUp(uint32_t code, ELxJP2RecordState& state)
{
    if (state != eJp2RecordNotLookedUp)
        return 0;
    state = eJp2RecordAbsent;
    if (!m_map)
        return 0;
    const int entry = LX_FindJp2BoxPosition(m_map, jp2_xml_4cc, code, 0);
    jp2_read_error readError;
    if (entry < 0 || ReadXmlBoxAt(entry, &readError) || !readError.failed())
        return 0;
    // A box that could not be read is looked up again next time, and is
    // not taken for one the file lacks.
    state = eJp2RecordNotLookedUp;
    LX_TRACE(u"A box of %s not read: a read of the file failed (%hs: %hs).", m_path.GetString(),
             readError.call, LX_ErrnoText(readError.error));
    return readError.error == ENOMEM ? -3 : -9;
}

// Reads the frame boxes of the code in file order until frame seq has its
// record or none is left; each box is read at most once.
bool CLxJP2InputFile::FindFrameRecord(uint32_t code, uint32_t seq, jp2_read_error* readError)
{
    int& search = code == jp2_own_vcal ? m_searchCalibration : m_searchMetadata;
    auto has = [&]() {
        return code == jp2_own_vcal ? seq < m_calibrations.size() && m_calibrations[seq].HasText()
                                    : seq < m_metadata.size() && m_metadata[seq].HasText();
    };
    while (!has() && m_map && search >= 0) {
        const int entry = LX_FindJp2BoxPosition(m_map, jp2_xml_4cc, code, search);
        if (entry < 0) {
            search = -1;
            break;
        }
        jp2_read_error boxError;
        const bool read = ReadXmlBoxAt(entry, &boxError);
        if (readError)
            readError->take(boxError);
        if (!read && boxError.failed()) {
            // Read again next time, not skipped for good.
            search = entry;
            break;
        }
        search = entry + 1;
    }
    return has();
}

int CLxJP2InputFile::CalibrationOf(uint32_t seq, SLxJP2Calibration& out)
{
    jp2_read_error readError;
    FindFrameRecord(jp2_own_vcal, seq, &readError);
    // Not found because it could not be read: not "uncalibrated".
    if (readError.failed())
        return readError.error == ENOMEM ? -3 : -9;
    // Without a record of its own, frame 0 has the old form's calibration,
    // as a file read whole gives it: a repaired file keeps that form, and
    // answers as the open that repaired it did.
    if (seq == 0 && (m_calibrations.empty() || !m_calibrations[0].HasText()))
        if (const int rc = LookUp(jp2_own_acal, m_acalState))
            return rc;
    if (seq >= m_calibrations.size() || !m_calibrations[seq].HasText()) {
        if (seq == 0 && m_calibrationFromHeader) {
            out = m_headerCalibration;
            return out.bValid && out.dCalibration != 0.0 ? 0 : -1514;
        }
        return -13;
    }
    auto& e = m_calibrations[seq];
    if (e.eState == eJp2RecordText) {
        // Kept only when whole: a refused block leaves the text to be parsed
        // again.
        const uint64_t refused = lxmem::RefusedBlocks();
        CLxVariant v;
        if (const int parsed = ParseVariant(e.sText, v))
            return parsed;
        SLxJP2Calibration parsed = e.value;
        if (const CLxVariant* i = LX_Jp2FindItem(v, u"dCalibration"))
            parsed.dCalibration = i->GetDouble();
        if (const CLxVariant* i = LX_Jp2FindItem(v, u"dAspect"))
            parsed.dAspect = i->GetDouble();
        if (const CLxVariant* i = LX_Jp2FindItem(v, u"bValid"))
            parsed.bValid = i->GetBool();
        if (const CLxVariant* i = LX_Jp2FindItem(v, u"sObjective"))
            parsed.wsObjective = i->GetCLxStringW();
        if (lxmem::RefusedBlocks() != refused)
            return -3;
        e.value = parsed;
        e.eState = eJp2RecordParsed;
    }
    out = e.value;
    return out.bValid && out.dCalibration != 0.0 ? 0 : -1514;
}

uint32_t CLxJP2InputFile::AddRef()
{
    return m_refs.Increment();
}

uint32_t CLxJP2InputFile::Release()
{
    // A count of 0 is a reader nobody took a reference on.
    uint32_t left = 0;
    m_refs.Decrement(&left);
    if (left == 0)
        delete this;
    return left;
}

ILxImageFormat* CLxJP2InputFile::GetImageFormat()
{
    if (m_format)
        m_format->GetClass()->AddRef();
    return m_format;
}

int CLxJP2InputFile::GetImageMetadata(uint32_t seq, SLxPictureMetadata& metadata, uint32_t)
{
    if (seq >= m_frameCount)
        return -1501;
    jp2_read_error readError;
    FindFrameRecord(jp2_own_vimd, seq, &readError);
    if (readError.failed()) {
        // Not found because it could not be read: no defaults in its place.
        LX_TRACE(u"Metadata of frame %u of %s not read: a read of the file failed (%hs: %hs).", seq,
                 m_path.GetString(), readError.call, LX_ErrnoText(readError.error));
        return readError.error == ENOMEM ? -3 : -9;
    }
    // The record is built apart and handed over whole: its copies and
    // defaults drop the planes or spectra they cannot store.
    const uint64_t refused = lxmem::RefusedBlocks();
    SLxPictureMetadata built;
    SLxJP2Calibration calibration;
    if (seq >= m_metadata.size() || !m_metadata[seq].HasText()) {
        // A frame without picture metadata (any plain JP2 file): defaults,
        // planes for the components, the calibration where there is one.
        const int status = CalibrationOf(seq, calibration);
        if (status == -3 || status == -9)
            return status;
        // The defaults keep the caller's custom data and planes' description.
        built.wsCustomData = metadata.wsCustomData;
        built.sPicturePlanes.sDescription = metadata.sPicturePlanes.sDescription;
        LX_DefaultPictureMetadata(built, m_attributes.uiComp,
                                  m_attributes.uiVirtualComponents == 3 &&
                                      m_codestreamComponents == 3 && m_colourFrame);
        if (status == 0) {
            built.dCalibration = calibration.dCalibration;
            built.dAspect = calibration.dAspect;
            built.wsObjectiveName = calibration.wsObjective;
            built.bCalibrated = true;
        }
        if (lxmem::RefusedBlocks() != refused)
            return -3;
        LX_MovePictureMetadata(metadata, built);
        return 0;
    }
    auto& e = m_metadata[seq];
    if (e.eState == eJp2RecordText) {
        CLxVariant v;
        const int parsed = ParseVariant(e.sText, v);
        if (parsed == -3)
            return -3;
        // The loaders and the copy leave out a part whose storage is
        // refused: the text then stays to be parsed again.
        SLxPictureMetadata read;
        const int loaded = parsed != 0 ? parsed : SLxPictureMetadata::LoadFromVariant(read, v);
        // The variant reads a number by its leading digits and a missing one
        // as 0: the time is taken from the text, whole, or is none.
        const char* at = nullptr;
        size_t size = 0;
        if (loaded == 0 && Inner(e.sText, at, size) &&
            LX_RecordTime(at, size, &read.dTimeMSec) != 0)
            return -3;
        if (lxmem::RefusedBlocks() != refused)
            return -3;
        if (loaded != 0) {
            LX_TRACE(u"Picture metadata of frame %u of %s not read: its XML box is damaged; the "
                     u"frame is given no metadata (-13).",
                     seq, m_path.GetString());
            return -13;
        }
        e.value.metadata = read;
        LX_CopyVariantOut(e.value.variant, v);
        if (lxmem::RefusedBlocks() != refused)
            return -3;
        e.eState = eJp2RecordParsed;
    }
    const int status = CalibrationOf(seq, calibration);
    if (status == -3 || status == -9)
        return status;
    built = e.value.metadata;
    if (status == 0 || status == -1514) {
        built.dCalibration = calibration.dCalibration;
        built.dAspect = calibration.dAspect;
        built.wsObjectiveName = calibration.wsObjective;
        built.bCalibrated = status == 0;
    }
    if (lxmem::RefusedBlocks() != refused)
        return -3;
    LX_MovePictureMetadata(metadata, built);
    return 0;
}

int CLxJP2InputFile::GetEvents(SLxExperimentRecord& events, uint32_t)
{
    if (const int rc = LookUp(jp2_own_ieve, m_events.eState))
        return rc;
    if (!m_events.HasText())
        return -13;
    CLxVariant v;
    if (const int parsed = ParseVariant(m_events.sText, v)) {
        LX_TRACE(u"Failed to load variant with events from xml box.");
        return parsed;
    }
    m_events.eState = eJp2RecordParsed;
    return LX_LoadExperimentRecordWhole(events, v);
}

int CLxJP2InputFile::GetImageBinary(uint8_t* binary)
{
    if (!m_haveImageBinary)
        return -13;
    if (binary && !m_imageBinary.empty())
        memcpy(binary, m_imageBinary.data(), m_imageBinary.size());
    return 0;
}

int CLxJP2InputFile::GetImageInfo(uint32_t& width, uint32_t& height, uint32_t& bits,
                                  uint32_t& components)
{
    width = m_attributes.uiWidth;
    height = m_attributes.uiHeight;
    bits = m_attributes.uiBpcSignificant;
    components = m_attributes.uiVirtualComponents;
    return 0;
}

int CLxJP2InputFile::CheckPixelFormat(uint32_t format)
{
    static const uint32_t kFormats[] = {0, 2, 4, 5, 6, 8, 9, 10, 12, 13, 19, 20, 22};
    return std::find(std::begin(kFormats), std::end(kFormats), format) != std::end(kFormats)
               ? 0
               : -1506;
}

int CLxJP2InputFile::GetImageAttributes(SLxImageAttributes& attributes)
{
    attributes = m_attributes;
    attributes.uiComp = m_attributes.uiVirtualComponents == m_codestreamComponents
                            ? m_attributes.uiComp
                            : m_attributes.uiVirtualComponents;
    attributes.uiWidthBytes = RowBytes(m_attributes.uiWidth);
    attributes.uiSequenceCount = m_frameCount;
    attributes.eCompression = LX_COMPRESSION_NONE;
    attributes.dCompressionParam = 0.0;
    return 0;
}

int CLxJP2InputFile::GetCalibration(uint32_t seq, double& calibration, double& aspect,
                                    CLxStringW& objective)
{
    SLxJP2Calibration c;
    const int status = seq >= m_frameCount ? -1501 : CalibrationOf(seq, c);
    // A read that failed or was refused memory leaves the outputs as they
    // were; the other answers preset them.
    if (status == -3 || status == -9)
        return status;
    calibration = 0.0;
    aspect = 1.0;
    objective = CLxStringW();
    if (status != 0)
        return status;
    calibration = c.dCalibration;
    aspect = c.dAspect;
    objective = c.wsObjective;
    return 0;
}

int CLxJP2InputFile::GetAcqTime(double& time)
{
    SLxPictureMetadata md;
    const int status = GetImageMetadata(0, md, 0);
    if (status == 0)
        time = md.dTimeMSec;
    return status;
}

int CLxJP2InputFile::GetReportObjectsSeq(uint32_t seq, CLxStringW& objects)
{
    if (seq >= m_frameCount)
        return -1501;
    const uint64_t refused = lxmem::RefusedBlocks();
    if (seq >= m_frameReports.size() || !m_frameReports[seq].HasText()) {
        // Frame report boxes are read in file order, like the other frame
        // records.
        for (int entry = LX_FindJp2BoxPosition(m_map, jp2_xml_4cc, jp2_own_vrob, 0);
             entry >= 0 && !(seq < m_frameReports.size() && m_frameReports[seq].HasText());
             entry = LX_FindJp2BoxPosition(m_map, jp2_xml_4cc, jp2_own_vrob, entry + 1))
            ReadXmlBoxAt(entry, nullptr);
    }
    // A box not read for want of memory may hold it.
    if (seq >= m_frameReports.size() || !m_frameReports[seq].HasText())
        return lxmem::RefusedBlocks() != refused ? -3 : -13;
    return ReportObjectsText(m_frameReports[seq].sText, "ReportObjectsSeq", objects);
}

int CLxJP2InputFile::GetReportObjects(CLxStringW& objects)
{
    if (const int rc = LookUp(jp2_own_srob, m_reportObjects.eState))
        return rc;
    if (!m_reportObjects.HasText())
        return -13;
    return ReportObjectsText(m_reportObjects.sText, "ReportObjects", objects);
}

int CLxJP2InputFile::GetTextInfo(SLxImageTextInfo& textInfo)
{
    if (const int rc = LookUp(jp2_own_tinf, m_textInfo.eState))
        return rc;
    if (!m_textInfo.HasText())
        return -13;
    if (m_textInfo.eState == eJp2RecordText) {
        // Kept only when whole, as the calibration.
        const uint64_t refused = lxmem::RefusedBlocks();
        const char* at = nullptr;
        size_t size = 0;
        SLxImageTextInfo parsed = m_textInfo.value;
        bool whole = false;
        try {
            whole = Inner(m_textInfo.sText, at, size) && LX_Jp2ParseTextInfo(at, size, parsed);
        } catch (const std::bad_alloc&) {
            lxmem::NoteRefusedBlock();
        }
        if (lxmem::RefusedBlocks() != refused)
            return -3;
        if (!whole)
            return -13;
        m_textInfo.value = parsed;
        m_textInfo.eState = eJp2RecordParsed;
    }
    textInfo = m_textInfo.value;
    return 0;
}

int CLxJP2InputFile::GetCustomData(const char16_t* name, CLxByteArray& data)
{
    if (!name)
        return -4;
    // A name refused its storage would find nothing: not "absent".
    const uint64_t refused = lxmem::RefusedBlocks();
    auto it = m_binary.find(CLxStringW(name));
    if (lxmem::RefusedBlocks() != refused)
        return -3;
    if (it == m_binary.end())
        return -13;
    return LX_CopyBytesWhole(data, it->second);
}

int CLxJP2InputFile::GetCustomDataSeq(const char16_t* name, uint32_t seq, CLxByteArray& data)
{
    if (!name)
        return -4;
    // A name refused its storage would find nothing: not "absent".
    const uint64_t refused = lxmem::RefusedBlocks();
    auto it = m_binarySeq.find({CLxStringW(name), seq});
    if (lxmem::RefusedBlocks() != refused)
        return -3;
    if (it == m_binarySeq.end())
        return -13;
    return LX_CopyBytesWhole(data, it->second);
}

// Custom data variants are looked up by name through the map, in file order;
// a file without one (walked, or given by a side file or a writer) has them
// all kept at the open.
bool CLxJP2InputFile::KeepCustomVarText(uint32_t code, const uint8_t* text, size_t size)
{
    // "<AdvancedImageAttributes>" would also pass as a variant's text.
    if (code == 0 && LX_Jp2RecogniseText(text, size).uiCode)
        return false;
    SLxJP2OwnText t;
    if (code != jp2_own_vcdv)
        t = LX_Jp2RecogniseCustomData(text, size);
    if (!t.uiCode && code != jp2_own_scdv)
        t = LX_Jp2RecogniseCustomDataSeq(text, size);
    if (!t.uiCode)
        return false;
    // Made whole before it is kept: a refused block keeps nothing (a kept
    // entry without its text would read as an empty value).
    CustomVar kept;
    kept.sText.assign(reinterpret_cast<const char*>(text), size);
    kept.uiInner = t.uiInner;
    kept.uiInnerSize = t.uiInnerSize;
    kept.eState = eJp2RecordText;
    if (t.uiCode == jp2_own_vcdv)
        m_customVarsSeq.emplace(std::make_pair(t.wsName, t.uiIndex), std::move(kept));
    else
        m_customVars.emplace(t.wsName, std::move(kept));
    return true;
}

int CLxJP2InputFile::FindCustomVar(uint32_t code, const char16_t* wideName, uint32_t seq,
                                   CustomVar*& found)
{
    const uint64_t refused = lxmem::RefusedBlocks();
    // A name refused its block would be looked up as an empty one.
    const CLxStringW name(wideName);
    if (lxmem::RefusedBlocks() != refused)
        return -3;
    const bool framed = code == jp2_own_vcdv;
    auto lookup = [&]() -> CustomVar* {
        if (framed) {
            auto it = m_customVarsSeq.find({name, seq});
            return it == m_customVarsSeq.end() ? nullptr : &it->second;
        }
        auto it = m_customVars.find(name);
        return it == m_customVars.end() ? nullptr : &it->second;
    };
    found = lookup();
    int& search = framed ? m_searchCustomSeq : m_searchCustom;
    while (!found && m_map && search >= 0) {
        const int entry = LX_FindJp2BoxPosition(m_map, jp2_xml_4cc, code, search);
        if (entry < 0) {
            search = -1;
            break;
        }
        // A box refused memory is read again next time, not skipped.
        try {
            CLxJP2XMLStream xml;
            std::vector<uint8_t> text;
            const bool read = xml.OpenReadFile(m_file.get(), m_map, entry) && xml.ReadRest(text);
            if (xml.ReadError().failed() && xml.ReadError().error == ENOMEM)
                return -3;
            search = entry + 1;
            if (!read)
                continue;
            ++m_boxesRead;
            KeepCustomVarText(code, text.data(), text.size());
        } catch (const std::bad_alloc&) {
            LX_TRACE(u"An XML box of %s not read: not enough memory.", m_path.GetString());
            return -3;
        }
        found = lookup();
    }
    if (!found)
        return lxmem::RefusedBlocks() != refused ? -3 : -13;
    if (found->eState == eJp2RecordText) {
        const int parsed = CLxXMLAPI::VariantFromXML_UTF8(
            found->variant, found->sText.data() + found->uiInner, found->uiInnerSize);
        if (parsed == -3 || lxmem::RefusedBlocks() != refused)
            return -3;
        if (parsed != 0) {
            LX_TRACE(u"Failed to load variant with CustomDataVar from xml box.");
            return -13;
        }
        found->eState = eJp2RecordParsed;
    }
    return 0;
}

int CLxJP2InputFile::GetCustomDataVar(const char16_t* name, CLxVariant& data)
{
    if (!name || !*name)
        return -4;
    CustomVar* found = nullptr;
    const int status = FindCustomVar(jp2_own_scdv, name, 0, found);
    return status != 0 ? status : LX_CopyVariantOut(data, found->variant);
}

int CLxJP2InputFile::GetCustomDataVarSeq(const char16_t* name, uint32_t seq, CLxVariant& data)
{
    if (!name || !*name)
        return -4;
    CustomVar* found = nullptr;
    const int status = FindCustomVar(jp2_own_vcdv, name, seq, found);
    return status != 0 ? status : LX_CopyVariantOut(data, found->variant);
}

int CLxJP2InputFile::GetUnknownData(ILxImageUnknownData** keeper)
{
    if (!keeper)
        return -4;
    if (!m_unknown) {
        CLxStringA id("JPEG2000");
        if (m_format && m_format->GetID(id) != 0)
            LX_DIAG_ASSERT_TEXT(u"m_format->GetID(id) == LX_OK", u"No format identifier.");
        m_unknown = new CLxJP2UnknownData(id);
        m_unknown->AddRef();
        if (!m_bytes) {
            CLxJP2XMLStream xml;
            if (xml.OpenReadFile(m_file.get(), nullptr, 0)) {
                CLxJP2BoxWalk walk(xml);
                do {
                    std::vector<uint8_t> text;
                    // An empty box (older writers left some) holds nothing.
                    if (!xml.ReadRest(text) || text.empty())
                        continue;
                    if (LX_Jp2RecogniseText(text.data(), text.size()).uiCode)
                        continue;
                    if (text.size() >= jp2_generator_comment_size &&
                        memcmp(text.data(), jp2_generator_comment, jp2_generator_comment_size) == 0)
                        continue; // custom data variants: ours
                    m_unknown->AppendChunk(CLxJP2UnknownData::udtXMLBox, text.data(),
                                           uint32_t(text.size()));
                } while (walk.Next());
            }
            CLxJP2UUIDStream uuid;
            if (uuid.OpenReadFile(m_file.get(), nullptr, 0)) {
                CLxJP2BoxWalk walk(uuid);
                do {
                    uint8_t id[16];
                    std::vector<uint8_t> data;
                    if (!uuid.ReadBox(id, data))
                        continue;
                    if (!memcmp(id, jp2_uuid_scdb, 16) || !memcmp(id, jp2_uuid_vcdb, 16) ||
                        !memcmp(id, jp2_uuid_binl, 16) || !memcmp(id, jp2_uuid_pmap, 16))
                        continue;
                    const uint32_t index = m_unknown->GetChunkCount();
                    m_unknown->AppendChunk(CLxJP2UnknownData::udtUUIDBox, id, 16);
                    for (size_t at = 0; at < data.size(); at += 10240)
                        m_unknown->AppendChunkData(
                            index, data.data() + at,
                            uint32_t(std::min<size_t>(10240, data.size() - at)));
                } while (walk.Next());
            }
        }
    }
    m_unknown->AddRef();
    *keeper = m_unknown;
    return 0;
}
