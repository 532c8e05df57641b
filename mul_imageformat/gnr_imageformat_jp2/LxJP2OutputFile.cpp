// The writer object, its metadata setters and Close, Abort and
// DiscardLastFrames.
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxExperimentRecord.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_metaformats/LxPictureMetadataMove.h"
#include "gnr_metaformats/LxValueRecords.h"
#include "gnr_system/string/LxStringUtils.h"
#include "mul_imageformat/LxImageFormat.h"
#include "mul_imageformat/common/LxWriterShapes.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SideFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Signature.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2UnknownData.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Encoder.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxOutputReplacement.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"

namespace
{

CLxStringA Utf8(const CLxStringW& text)
{
    CLxStringA out;
    CLxStringUtils::WtoUTF8(text, out);
    return out;
}

// map[key] = value, unless a block was refused since `refused` was read
// (what was formed is then not whole): false, map as it was. A refused
// entry throws std::bad_alloc with the map as it was.
template <class Map, class Key, class Value>
bool Keep(Map& map, Key&& key, Value value, uint64_t refused)
{
    if (lxmem::RefusedBlocks() != refused)
        return false;
    auto entry = map.try_emplace(std::forward<Key>(key)).first;
    std::swap(entry->second, value);
    return true;
}

// Whether the file at path starts as a JPEG 2000 document: only such a
// document is edited by a writer given no frame.
bool HoldsJp2(const CLxStringW& path)
{
    LX_HFILE file = LX_INVALID_HFILE;
    if (LX_OpenFile(path.GetString(), LX_FILE_READ, LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE,
                    LX_INVALID_HFILE, &file) != 0)
        return false;
    uint8_t head[LX_JP2_SIGNATURE_HEAD_SIZE] = {};
    uint32_t got = 0;
    const bool read = LX_ReadFile(file, head, sizeof head, &got, nullptr) == 0;
    LX_CloseFile(file);
    return read && LX_Jp2HeadKind(head, got) == ELxJp2Head::eJp2;
}

} // namespace

CLxJP2OutputFile::CLxJP2OutputFile(ILxImageFormat* format, const CLxStringW& path)
    : m_format(format), m_path(path)
{
    m_model.SetWhere(&m_path);
    m_attributes.uiVirtualComponents = 1;
    // Writers of the QX2 document layer leave every text beside the file
    // as it is set, so that a killed writer's metadata can be recovered.
    // The side file of a document that another writer holds is that
    // writer's: this one (refused at its first frame) leaves it alone.
    m_newFile = !path.IsEmpty() && LX_AccessFile(path.GetString(), 0) == LX_FILE_E_NOTFOUND;
    CLxStringA id;
    if (!format || path.IsEmpty() || format->GetID(id) != 0 || id != "QXIM")
        return;
    const CLxStringW side = LX_Jp2SidePath(path);
    // A writer at work holds its side file: it stays that writer's.
    if (LX_Jp2SideFileHeldAt(LX_SystemPath(side.GetString())))
        return;
    if (!m_newFile && !m_lock.acquire(path, false))
        return;
    m_lock.release();
    if (!m_newFile)
        TakeInLeftSideFile(side);
    // A writer that began meanwhile keeps its side file.
    if (!LX_Jp2RemoveUnheldSideFile(LX_SystemPath(side.GetString())))
        return;
    m_sidePath = side;
}

void CLxJP2OutputFile::TakeInLeftSideFile(const CLxStringW& side) const
{
    struct stat st;
    if (lstat(LX_SystemPath(side.GetString()).c_str(), &st) != 0)
        return;
    // A killed writer's records: the document takes them in, as its next
    // open would, before this writer's side file takes that name.
    try {
        CLxJP2InputFile repaired(nullptr, m_path.GetString());
    } catch (const CLxJP2ErrorException&) {
    } catch (const std::bad_alloc&) {
    }
    if (lstat(LX_SystemPath(side.GetString()).c_str(), &st) == 0)
        LX_TRACE(u"JPEG 2000 writer %s: the side file %s left beside the document was not taken "
                 u"into it; it is replaced by this writer's.",
                 Where(), side.GetString());
}

// Each text and its zero byte; a failure is not looked at (the texts are
// written again at Close). A text not written whole is cut off again, and
// a side file left empty removed: the reader refuses a document beside an
// empty one, and would take a cut text together with the next.
void CLxJP2OutputFile::AppendSideTextsFormed(const std::vector<CLxStringA>& texts) const
{
    bool any = false;
    for (const CLxStringA& text : texts)
        any = any || !text.IsEmpty();
    if (!any)
        return;
    const std::string header = SideFileHeader();
    if (m_sideFd < 0) {
        // Made held and naming the file it is written for, and held to the
        // end: no reader takes the texts of a writer at work, and no other
        // writer removes them.
        std::string systemPath = LX_SystemPath(m_sidePath.GetString());
        m_sideFd = LX_Jp2MakeHeldSideFile(systemPath, header);
        if (m_sideFd < 0)
            return;
        m_sideSystemPath.swap(systemPath);
        struct stat made;
        if (fstat(m_sideFd, &made) == 0) {
            m_sideDevice = made.st_dev;
            m_sideInode = made.st_ino;
        }
    }
    const LX_HFILE file = LX_HFILE(m_sideFd);
    uint64_t end = 0;
    const bool sized = LX_SeekFile(file, 0, 0, 2) == 0 && LX_GetFileSize(file, &end) == 0;
    bool ok = sized;
    for (const CLxStringA& text : texts) {
        if (!ok || text.IsEmpty())
            continue;
        const uint32_t length = uint32_t(text.GetLength());
        uint32_t done = 0, zero = 0;
        ok = LX_WriteFile(file, text.GetString(), length, &done, nullptr) == 0 && done == length &&
             LX_WriteFile(file, "", 1, &zero, nullptr) == 0 && zero == 1;
        if (ok)
            end += uint64_t(length) + 1;
    }
    if (sized && !ok &&
        LX_SeekFile(file, int32_t(uint32_t(end)), int32_t(uint32_t(end >> 32)), 0) == 0)
        LX_SetEOF(file);
    if (sized && !ok && end <= kJp2SideFileHeaderSize)
        ForgetSideFile();
}

void CLxJP2OutputFile::ForgetSideFile() const
{
    // Removed while still held: no one takes a file about to go.
    if (m_sideFd >= 0) {
        struct stat mine, named;
        if (fstat(m_sideFd, &mine) == 0 &&
            lstat(LX_SystemPath(m_sidePath.GetString()).c_str(), &named) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino &&
            unlink(LX_SystemPath(m_sidePath.GetString()).c_str()) == 0)
            m_sideInode = 0;
        close(m_sideFd);
        m_sideFd = -1;
    }
}

std::string CLxJP2OutputFile::SideFileHeader() const
{
    if (m_lock.held())
        return LX_Jp2SideFileHeader(LX_FdOf(m_lock.file()));
    // Before the first frame a writer in side-file mode has the document
    // at its path, if any; the first frame names the file it writes.
    const int fd = LX_OpenFd(LX_SystemPath(m_path.GetString()), O_RDONLY | O_NONBLOCK);
    std::string header = LX_Jp2SideFileHeader(fd);
    if (fd >= 0)
        ::close(fd);
    return header;
}

void CLxJP2OutputFile::NameFileInSideFile() const
{
    std::string header;
    try {
        header = SideFileHeader();
    } catch (const std::bad_alloc&) {
        lxmem::NoteRefusedBlock();
    }
    if (m_sidePath.IsEmpty() || m_sideFd < 0)
        return;
    const LX_HFILE file = LX_HFILE(m_sideFd);
    uint32_t done = 0;
    if (header.empty() || LX_SeekFile(file, 0, 0, 0) != 0 ||
        LX_WriteFile(file, header.data(), uint32_t(header.size()), &done, nullptr) != 0 ||
        done != header.size())
        LX_TRACE(u"JPEG 2000 writer %s: its side file %s does not name the file written: a "
                 u"killed writer's records would be lost.",
                 Where(), m_sidePath.GetString());
}

void CLxJP2OutputFile::AppendSideTextFormed(const CLxStringA& text) const
{
    AppendSideTextsFormed(std::vector<CLxStringA>{text});
}

void CLxJP2OutputFile::StartTemporarySideFile()
{
    m_sidePath = LX_Jp2SidePath(m_filePath);
    // What was set before the first frame: the attributes always, so that
    // the side file is never empty.
    const uint64_t refused = lxmem::RefusedBlocks();
    try {
        std::vector<CLxStringA> texts;
        texts.push_back(
            LX_Jp2TextAdvancedAttributes(m_attributes.uiBpcSignificant, m_virtualComponents));
        for (const auto& t : BuildTail())
            if (t.second.type == jp2_xml_4cc && t.second.code != jp2_own_artt &&
                !t.second.bytes.empty()) {
                CLxStringA text;
                text.AddChars(reinterpret_cast<const char*>(t.second.bytes.data()),
                              int(t.second.bytes.size()));
                texts.push_back(text);
            }
        if (lxmem::RefusedBlocks() == refused)
            AppendSideTextsFormed(texts);
    } catch (const std::bad_alloc&) {
    }
}

void CLxJP2OutputFile::DropSideFile()
{
    // Let go only once removed: a reader meeting it unheld would take it.
    struct SideFdClose {
        int& fd;
        ~SideFdClose()
        {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
    } closeAfter{m_sideFd};
    // Only its own: a name this writer never made a file at, or one that
    // names another file by now, may be a living writer's.
    struct stat named;
    if (m_sidePath.IsEmpty() || m_sideInode == 0 || lstat(m_sideSystemPath.c_str(), &named) != 0 ||
        named.st_dev != m_sideDevice || named.st_ino != m_sideInode)
        return;
    if (LX_RemoveFile(m_sidePath.GetString(), false) == 0) {
        m_sideInode = 0;
        return;
    }
    const int error = errno;
    int found = 0;
    try {
        found = LX_AccessFile(m_sidePath.GetString(), 0);
    } catch (const std::bad_alloc&) {
        lxmem::NoteRefusedBlock();
    }
    if (found != LX_FILE_E_NOTFOUND)
        LX_TRACE(u"JPEG 2000 writer %s: its side file %s is left: it could not be removed (%hs).",
                 Where(), m_sidePath.GetString(), LX_ErrnoText(error));
}

CLxStringA CLxJP2OutputFile::FrameMetadataText(uint32_t seq) const
{
    const auto found = m_pictureMetadata.find(seq);
    CLxVariant v;
    if (found == m_pictureMetadata.end() ||
        SLxPictureMetadata::SaveToVariant(v, found->second) != 0)
        return CLxStringA();
    return LX_Jp2TextPictureMetadata(seq, v);
}

CLxJP2OutputFile::CLxJP2OutputFile(ILxImageFormat* format, CLxByteArray* target)
    : m_format(format), m_memory(target)
{
    m_model.SetWhere(&m_path);
    m_model.SetRoad(ELxWriterRoad::eNew);
    m_attributes.uiVirtualComponents = 1;
    m_attributes.uiSequenceCount = 1;
}

CLxJP2OutputFile::~CLxJP2OutputFile()
{
    // An unclosed writer writes its metadata now; one whose Close reported
    // a failure is not tried again, so a reported failure stays what
    // happened. A document whose Close never succeeded leaves the path.
    if (!m_closeFailed && !m_ended)
        Close();
    if (!m_clean)
        SetAside(m_failure != 0 ? m_failure : -9);
    m_encoder.reset();
    m_target.reset();
    if (m_map)
        LX_FreeJp2PositionsInfo(m_map);
    if (m_unknown)
        m_unknown->Release();
    if (m_sideFd >= 0)
        close(m_sideFd);
}

uint32_t CLxJP2OutputFile::AddRef()
{
    return m_refs.Increment();
}

uint32_t CLxJP2OutputFile::Release()
{
    // A count of 0 is a writer nobody took a reference on.
    uint32_t left = 0;
    m_refs.Decrement(&left);
    if (left == 0)
        delete this;
    return left;
}

ILxImageFormat* CLxJP2OutputFile::GetImageFormat()
{
    if (m_format)
        m_format->GetClass()->AddRef();
    return m_format;
}

// ---- Metadata kept until Close ------------------------------------------------------
//
// A setter forms what it keeps apart and keeps it only when every block it
// asked for was had: refused one, it keeps nothing and returns -3.

int CLxJP2OutputFile::NoMemory(const char16_t* call) const
{
    LX_TRACE(u"JPEG 2000 writer %s: %s kept nothing: not enough memory.", Where(), call);
    return -3;
}

template <class Form> int CLxJP2OutputFile::Formed(const char16_t* call, Form form) const
{
    const uint64_t refused = lxmem::RefusedBlocks();
    int status = 0;
    try {
        status = form();
    } catch (const std::bad_alloc&) {
        return NoMemory(call);
    }
    return lxmem::RefusedBlocks() != refused ? NoMemory(call) : status;
}

int CLxJP2OutputFile::SetCalibration(uint32_t seq, double calibration, double aspect, bool valid,
                                     const CLxStringW& objective)
{
    if (Ended(u"SetCalibration"))
        return -9;
    if (const int refused = m_model.MayDescribeFrame(u"SetCalibration", seq))
        return refused;
    try {
        if (m_calibrations.size() <= seq)
            m_calibrations.resize(size_t(seq) + 1);
    } catch (const std::bad_alloc&) {
        return NoMemory(u"SetCalibration");
    }
    m_clean = false;
    Calibration& c = m_calibrations[seq];
    c.set = true;
    c.calibration = calibration;
    c.aspect = aspect;
    c.valid = valid;
    c.objective = objective;
    AppendSideText(
        [&] { return LX_Jp2TextCalibrationSeq(seq, calibration, aspect, valid, objective); });
    return 0;
}

int CLxJP2OutputFile::SetReportObjects(const CLxStringW& objects)
{
    if (Ended(u"SetReportObjects"))
        return -9;
    m_clean = false;
    m_reportObjectsSet = true;
    m_reportObjects = objects;
    AppendSideText([&] { return LX_Jp2TextReportObjects(Utf8(objects)); });
    return 0;
}

int CLxJP2OutputFile::SetReportObjectsSeq(uint32_t seq, const CLxStringW& objects)
{
    if (Ended(u"SetReportObjectsSeq"))
        return -9;
    try {
        m_reportObjectsSeq[seq] = objects;
    } catch (const std::bad_alloc&) {
        return NoMemory(u"SetReportObjectsSeq");
    }
    m_clean = false;
    AppendSideText([&] { return LX_Jp2TextReportObjectsSeq(seq, Utf8(objects)); });
    return 0;
}

int CLxJP2OutputFile::SetTextInfo(const SLxImageTextInfo& textInfo)
{
    if (Ended(u"SetTextInfo"))
        return -9;
    m_clean = false;
    m_textInfoSet = true;
    for (int i = 0; i < 14; ++i)
        m_textInfo[i] = textInfo.wsText[i];
    AppendSideText([&] { return LX_Jp2TextTextInfo(14, 1.0, m_textInfo, 14); });
    return 0;
}

int CLxJP2OutputFile::SetImageBinary(const uint8_t* binary)
{
    if (Ended(u"SetImageBinary"))
        return -9;
    // One bit per pixel, rows padded to 4 bytes.
    if (!binary || !m_attributes.uiWidth || !m_attributes.uiHeight) {
        LX_TRACE(u"JPEG 2000 writer %s: SetImageBinary refused: %s.", Where(),
                 !binary ? u"no layer was given" : u"no image attributes were set before it");
        return -4;
    }
    const size_t row = (size_t(m_attributes.uiWidth) + 31) / 32 * 4;
    try {
        std::vector<uint8_t> layer(binary, binary + row * m_attributes.uiHeight);
        m_binaryLayer.swap(layer);
    } catch (const std::bad_alloc&) {
        return NoMemory(u"SetImageBinary");
    }
    m_clean = false;
    return 0;
}

namespace
{

// A custom item without a name or bytes: -4, with a record of which.
int CustomRefused(const char16_t* where, const char16_t* call, const char16_t* name)
{
    LX_TRACE(u"JPEG 2000 writer %s: %s refused: %s.", where, call,
             !name || !*name ? u"no name was given" : u"no data was given");
    return -4;
}

} // namespace

int CLxJP2OutputFile::SetCustomData(const char16_t* name, const void* data, uint32_t size)
{
    if (Ended(u"SetCustomData"))
        return -9;
    if (!name || !*name || !data || size == 0)
        return CustomRefused(Where(), u"SetCustomData", name);
    const auto* b = static_cast<const uint8_t*>(data);
    const uint64_t refused = lxmem::RefusedBlocks();
    try {
        if (!Keep(m_customBinary, CLxStringW(name), std::vector<uint8_t>(b, b + size), refused))
            return NoMemory(u"SetCustomData");
    } catch (const std::bad_alloc&) {
        return NoMemory(u"SetCustomData");
    }
    m_clean = false; // alone it is still something for Close to store
    return 0;
}

int CLxJP2OutputFile::SetCustomDataSeq(const char16_t* name, uint32_t seq, const void* data,
                                       uint32_t size)
{
    if (Ended(u"SetCustomDataSeq"))
        return -9;
    if (!name || !*name || !data || size == 0)
        return CustomRefused(Where(), u"SetCustomDataSeq", name);
    const auto* b = static_cast<const uint8_t*>(data);
    const uint64_t refused = lxmem::RefusedBlocks();
    try {
        if (!Keep(m_customBinarySeq, std::make_pair(CLxStringW(name), seq),
                  std::vector<uint8_t>(b, b + size), refused))
            return NoMemory(u"SetCustomDataSeq");
    } catch (const std::bad_alloc&) {
        return NoMemory(u"SetCustomDataSeq");
    }
    m_clean = false;
    return 0;
}

int CLxJP2OutputFile::SetCustomDataVar(const char16_t* name, const CLxVariant& data)
{
    if (Ended(u"SetCustomDataVar"))
        return -9;
    if (!name || !*name)
        return CustomRefused(Where(), u"SetCustomDataVar", name);
    const uint64_t refused = lxmem::RefusedBlocks();
    CLxStringA text;
    try {
        const CLxStringW key(name);
        const bool usable = LX_Jp2TextCustomData(key, data, text);
        if (lxmem::RefusedBlocks() != refused)
            return NoMemory(u"SetCustomDataVar");
        if (!usable) {
            LX_TRACE(u"JPEG 2000 writer %s: SetCustomDataVar refused: no box can hold the name "
                     u"or the item.",
                     Where());
            return -4;
        }
        if (!Keep(m_customVariant, key, text, refused))
            return NoMemory(u"SetCustomDataVar");
    } catch (const std::bad_alloc&) {
        return NoMemory(u"SetCustomDataVar");
    }
    m_clean = false;
    AppendSideText([&] { return text; });
    return 0;
}

int CLxJP2OutputFile::SetCustomDataVarSeq(const char16_t* name, uint32_t seq,
                                          const CLxVariant& data)
{
    if (Ended(u"SetCustomDataVarSeq"))
        return -9;
    if (!name || !*name)
        return CustomRefused(Where(), u"SetCustomDataVarSeq", name);
    const uint64_t refused = lxmem::RefusedBlocks();
    CLxStringA text;
    try {
        const CLxStringW key(name);
        const bool usable = LX_Jp2TextCustomDataSeq(key, seq, data, text);
        if (lxmem::RefusedBlocks() != refused)
            return NoMemory(u"SetCustomDataVarSeq");
        if (!usable) {
            LX_TRACE(u"JPEG 2000 writer %s: SetCustomDataVarSeq refused: no box can hold the name "
                     u"or the item.",
                     Where());
            return -4;
        }
        if (!Keep(m_customVariantSeq, std::make_pair(key, seq), text, refused))
            return NoMemory(u"SetCustomDataVarSeq");
    } catch (const std::bad_alloc&) {
        return NoMemory(u"SetCustomDataVarSeq");
    }
    m_clean = false;
    AppendSideText([&] { return text; });
    return 0;
}

// ---- Close -----------------------------------------------------------------------------

namespace
{

std::vector<uint8_t> Bytes(const CLxStringA& text)
{
    const auto* p = reinterpret_cast<const uint8_t*>(text.GetString());
    return std::vector<uint8_t>(p, p + text.GetLength());
}

// Own codes in the order of the tail; uuid boxes after every xml box.
const uint32_t kTailOrder[] = {jp2_own_artt, jp2_own_acal, jp2_own_vcal, jp2_own_srob, jp2_own_vrob,
                               jp2_own_tinf, jp2_own_aim1, jp2_own_aimd, jp2_own_vimd, jp2_own_ieve,
                               jp2_own_scdv, jp2_own_vcdv, jp2_own_xunk, jp2_own_scdb, jp2_own_vcdb,
                               jp2_own_binl, jp2_own_uunk};

} // namespace

CLxJP2OutputFile::Slot CLxJP2OutputFile::SlotOf(uint32_t code, uint32_t index,
                                                const CLxStringW& name)
{
    int rank = 0;
    while (rank < int(sizeof kTailOrder / sizeof kTailOrder[0]) && kTailOrder[rank] != code)
        ++rank;
    return {rank, name, index};
}

// The keeper's boxes after the foreign boxes kept from a re-closed file;
// one that is already there (the same file read into the keeper) once.
void CLxJP2OutputFile::AddForeignItems(std::map<Slot, OwnBox>& tail) const
{
    const uint32_t count = m_unknown ? m_unknown->GetChunkCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t type = m_unknown->GetChunkType(i);
        if (type != CLxJP2UnknownData::udtXMLBox && type != CLxJP2UnknownData::udtUUIDBox)
            continue;
        std::vector<uint8_t> bytes;
        uint8_t piece[4096];
        for (;;) {
            uint32_t size = sizeof piece;
            if (m_unknown->ReadChunkData(i, bytes.size(), piece, &size) != 0 || size == 0)
                break;
            bytes.insert(bytes.end(), piece, piece + size);
        }
        const bool xml = type == CLxJP2UnknownData::udtXMLBox;
        if (!xml && bytes.size() < 16)
            continue; // no identifier
        const uint32_t code = xml ? jp2_own_xunk : jp2_own_uunk;
        bool there = false;
        for (auto k = tail.lower_bound(SlotOf(code));
             k != tail.end() && k->first.rank == SlotOf(code).rank; ++k)
            there = there || k->second.bytes == bytes;
        if (there)
            continue;
        tail[SlotOf(code, 0x80000000u + i)] =
            OwnBox{xml ? jp2_xml_4cc : jp2_uuid_4cc, code, std::move(bytes)};
    }
}

std::map<CLxJP2OutputFile::Slot, CLxJP2OutputFile::OwnBox> CLxJP2OutputFile::BuildTail() const
{
    // Kept boxes of a re-closed file first; what was set replaces them.
    std::map<Slot, OwnBox> tail = m_kept;
    auto put = [&tail](uint32_t code, uint32_t index, const CLxStringW& name, uint32_t type,
                       std::vector<uint8_t> bytes) {
        tail[SlotOf(code, index, name)] = OwnBox{type, code, std::move(bytes)};
    };
    auto xml = [&put](uint32_t code, uint32_t index, const CLxStringA& text,
                      const CLxStringW& name = CLxStringW()) {
        put(code, index, name, jp2_xml_4cc, Bytes(text));
    };
    auto drop = [&tail](uint32_t code, uint32_t index = 0) { tail.erase(SlotOf(code, index)); };

    const SLxImageAttributes& a = m_attributes;
    if (a.uiComp != m_virtualComponents || a.uiBpcInMemory != a.uiBpcSignificant)
        xml(jp2_own_artt, 0, LX_Jp2TextAdvancedAttributes(a.uiBpcSignificant, m_virtualComponents));
    if (!m_calibrations.empty()) {
        // Element 0 unset: no box at all, as an empty XML box is no valid
        // JP2 to other programs.
        const Calibration& c = m_calibrations[0];
        if (c.set)
            xml(jp2_own_acal, 0, LX_Jp2TextCalibration(c.calibration, c.aspect));
        for (size_t i = 0; i < m_calibrations.size(); ++i) {
            const Calibration& e = m_calibrations[i];
            if (e.set)
                xml(jp2_own_vcal, uint32_t(i),
                    LX_Jp2TextCalibrationSeq(uint32_t(i), e.calibration, e.aspect, e.valid,
                                             e.objective));
        }
    }
    if (m_reportObjectsSet) {
        if (m_reportObjects.IsEmpty())
            drop(jp2_own_srob);
        else
            xml(jp2_own_srob, 0, LX_Jp2TextReportObjects(Utf8(m_reportObjects)));
    }
    for (const auto& r : m_reportObjectsSeq) {
        if (r.second.IsEmpty())
            drop(jp2_own_vrob, r.first);
        else
            xml(jp2_own_vrob, r.first, LX_Jp2TextReportObjectsSeq(r.first, Utf8(r.second)));
    }
    if (m_textInfoSet) {
        bool any = false;
        for (const CLxStringW& t : m_textInfo)
            any = any || !t.IsEmpty();
        if (any)
            xml(jp2_own_tinf, 0, LX_Jp2TextTextInfo(14, 1.0, m_textInfo, 14));
        else
            drop(jp2_own_tinf);
    }
    if (m_experimentSet) {
        xml(jp2_own_aim1, 0, m_experiment);
        // The old form of another experiment would contradict the new one.
        if (m_experimentOld.IsEmpty())
            drop(jp2_own_aimd);
        else
            xml(jp2_own_aimd, 0, m_experimentOld);
    }
    for (const auto& m : m_pictureMetadata) {
        CLxVariant v;
        if (SLxPictureMetadata::SaveToVariant(v, m.second) == 0)
            xml(jp2_own_vimd, m.first, LX_Jp2TextPictureMetadata(m.first, v));
    }
    // Without a current-form experiment the group begins with its next box:
    // an empty XML box is no valid JP2 to other programs.
    if (m_eventsSet)
        xml(jp2_own_ieve, 0, m_events);
    for (const auto& v : m_customVariant)
        xml(jp2_own_scdv, 0, v.second, v.first);
    for (const auto& v : m_customVariantSeq)
        xml(jp2_own_vcdv, v.first.second, v.second, v.first.first);
    std::vector<uint8_t> bytes;
    for (const auto& b : m_customBinary) {
        LX_Jp2UuidCustomBinary(b.first, b.second.data(), b.second.size(), bytes);
        put(jp2_own_scdb, 0, b.first, jp2_uuid_4cc, bytes);
    }
    for (const auto& b : m_customBinarySeq) {
        LX_Jp2UuidCustomBinarySeq(b.first.first, b.first.second, b.second.data(), b.second.size(),
                                  bytes);
        put(jp2_own_vcdb, b.first.second, b.first.first, jp2_uuid_4cc, bytes);
    }
    if (!m_binaryLayer.empty()) {
        LX_Jp2UuidImageBinary(m_binaryLayer.data(), m_binaryLayer.size(), bytes);
        put(jp2_own_binl, 0, CLxStringW(), jp2_uuid_4cc, bytes);
    }

    AddForeignItems(tail);
    return tail;
}

int CLxJP2OutputFile::WriteMetadata(LX_HFILE file, jp2_read_error* readError)
{
    // Every box is formed before one is written: a text refused a block
    // would otherwise be stored cut short or left out.
    std::map<Slot, OwnBox> tail;
    std::vector<SLxJP2OwnBox> boxes;
    const int formed = Formed(u"Close", [&] {
        tail = BuildTail();
        for (const auto& t : tail)
            boxes.push_back(
                {t.second.type, t.second.code, t.second.bytes.data(), t.second.bytes.size()});
        return 0;
    });
    if (formed != 0)
        return formed;
    size_t xmlBoxes = 0;
    bool custom = false;
    for (const SLxJP2OwnBox& b : boxes) {
        xmlBoxes += b.uiBoxType == jp2_xml_4cc;
        custom = custom || b.uiOwnCode == jp2_own_scdv || b.uiOwnCode == jp2_own_vcdv ||
                 b.uiOwnCode == jp2_own_scdb || b.uiOwnCode == jp2_own_vcdb;
    }
    if (m_memory) {
        if (xmlBoxes != boxes.size()) {
            // Binary items and the box map need a file.
            LX_TRACE(u"gnr_imageformat_jp2: Failed to create memory UUIDStream.");
            return -1512;
        }
        return LX_AppendJp2OwnBoxes(LX_INVALID_HFILE, m_memory, boxes.data(), boxes.size(), nullptr,
                                    false) == 0
                   ? 0
                   : -1512;
    }

    uint32_t codestreams = 0;
    for (uint32_t i = 0; m_map && i < m_map->uiCount; ++i)
        codestreams += m_map->pEntries[i].uiBoxType == jp2_codestream_4cc;
    const bool writeMap = m_map && (codestreams >= 2 || custom);
    // The tail goes after the codestreams: whatever a failed Close left is cut.
    // A writer of frames finishes through its own descriptor: the path may
    // name another file by now.
    if ((file != LX_INVALID_HFILE
             ? LX_TruncateJp2MetadataOf(file, nullptr, readError)
             : LX_TruncateJp2Metadata(m_path.GetString(), nullptr, readError)) != 0)
        return -1512;
    if (m_map) {
        // Entries past the cut belong to a previous attempt.
        uint32_t keep = 0;
        while (keep < m_map->uiCount && m_map->pEntries[keep].uiOwnCode == jp2_own_lunk)
            ++keep;
        m_map->uiCount = keep;
    }
    if (boxes.empty() && !writeMap)
        return 0;
    // A box refused its block leaves a tail that the next Close cuts.
    int status = 0;
    try {
        status = file != LX_INVALID_HFILE ? LX_AppendJp2OwnBoxes(file, nullptr, boxes.data(),
                                                                 boxes.size(), m_map, writeMap)
                                          : LX_AppendJp2OwnBoxes(m_path.GetString(), boxes.data(),
                                                                 boxes.size(), m_map, writeMap);
    } catch (const std::bad_alloc&) {
        return NoMemory(u"Close");
    }
    if (status == -3)
        return NoMemory(u"Close");
    return status == 0 ? 0 : status == -1 ? -9 : -1512;
}

bool CLxJP2OutputFile::Ended(const char16_t* call) const
{
    return m_model.Ended(call) != 0;
}

int CLxJP2OutputFile::Close()
{
    if (m_ended) {
        if (m_endStatus != 0)
            LX_TRACE(u"JPEG 2000 writer %s: Close again returns %d, what ended the writer "
                     u"returned.",
                     Where(), m_endStatus);
        return m_endStatus;
    }
    // The setters are refused from the first Close on, also while a Close
    // that could not write the metadata may be tried again.
    m_model.NoteEnded();
    const int status = CloseOnce();
    m_closeFailed = status != 0;
    // A Close that could not write the metadata of its frames may be tried
    // again; any other ends the writer.
    if (m_clean) {
        m_ended = true;
        m_endStatus = status;
    }
    return status;
}

int CLxJP2OutputFile::CloseOnce()
{
    if (m_clean && !m_memory && !m_path.IsEmpty() &&
        LX_AccessFile(m_path.GetString(), 0) == LX_FILE_E_NOTFOUND) {
        LX_TRACE(u"JPEG 2000 writer %s: Close wrote no document: no frame was stored; the path is "
                 u"as it was.",
                 Where());
        return -9;
    }
    if (m_clean && !m_memory && !m_map && !m_path.IsEmpty()) {
        // Nothing stored: only a writer given no frame edits, and only a
        // JPEG 2000 document.
        if (m_model.CloseRoad() == ELxWriterClose::eNoDocument) {
            LX_TRACE(u"JPEG 2000 writer %s: Close wrote no document: frames were given and none "
                     u"was stored; the path is as it was.",
                     Where());
            return -9;
        }
        if (!HoldsJp2(m_path)) {
            LX_TRACE(u"JPEG 2000 writer %s: Close has no document to edit: no frame was given "
                     u"and the path holds no JPEG 2000 document; the path is as it was.",
                     Where());
            return -9;
        }
    }
    if (m_clean)
        return m_failure;
    try {
        if (m_encoder) {
            // Missing tiles of a tiled frame are encoded from zero samples.
            while (m_encoder && m_encoder->IsStarted())
                Encode(nullptr, 0, nullptr, nullptr, false);
        }
        m_encoder.reset();
        if (m_target) {
            bool flushed = true;
            const bool ok = m_target->close(&flushed);
            m_target.reset();
            if (!ok) {
                // The last box has no length: nothing may follow it.
                m_failure = LX_JP2_E_WRITE_THROUGH;
                m_tailAllowed = false;
                LX_TRACE(u"JPEG 2000 writer %s: Close could not finish the last codestream box "
                         u"(%d).",
                         Where(), m_failure);
            } else if (!flushed && m_failure == 0) {
                // The frames may be lost (the record names the call): the
                // document is not complete, whatever follows.
                m_failure = -9;
            }
        }
    } catch (const CLxJP2ErrorException& e) {
        FrameFailed(u"Close", m_currentSequenceIdx, e.GetCode(), e.GetText());
    }
    if (m_failure != 0 && !m_tailAllowed) {
        SetAside(m_failure);
        m_lock.release();
        m_clean = true;
        return m_failure;
    }
    if (!m_memory && m_path.IsEmpty())
        return -9;
    // Frames given and every one cut off again: as a writer whose frames
    // were all refused, no document is made or changed.
    if ((m_map || m_memory) && m_model.FrameGiven() && !m_model.FrameStored()) {
        LX_TRACE(u"JPEG 2000 writer %s: Close wrote no document: every frame written was "
                 u"discarded; the path is as it was.",
                 Where());
        DropSideFile();
        RemoveWrittenFile();
        m_lock.release();
        m_clean = true;
        return -9;
    }
    // A writer meant for frames that stored none edits no document.
    if (!m_memory && !m_map && m_model.CloseRoad() == ELxWriterClose::eNoDocument) {
        if (m_virtualComponents != m_attributes.uiComp)
            LX_TRACE(u"JPEG 2000 writer %s: Close has no document to finish: no frame was stored "
                     u"(the tiles of a frame of %u components were refused: such a frame is "
                     u"written whole); the path is as it was.",
                     Where(), m_virtualComponents);
        else
            LX_TRACE(u"JPEG 2000 writer %s: Close wrote no document: no frame was stored; the "
                     u"path is as it was.",
                     Where());
        DropSideFile();
        m_lock.release();
        m_clean = true;
        return -9;
    }
    if (!m_memory && !m_lock.held() && !m_lock.acquire(m_path, false)) {
        // Without a frame Close edits the document at the path: say which
        // of the two is missing.
        if (m_map || LX_AccessFile(m_path.GetString(), 0) == 0) {
            LX_TRACE(u"JPEG 2000 writer %s: Close cannot write the file: %hs.", Where(),
                     m_lock.why());
            return -9;
        }
        // No document, and none to edit: the writer ends, the path as it was.
        m_clean = true;
        if (m_virtualComponents != m_attributes.uiComp)
            LX_TRACE(u"JPEG 2000 writer %s: Close has no document to finish: no frame was stored "
                     u"(the tiles of a frame of %u components were refused: such a frame is "
                     u"written whole) and no file is at the path.",
                     Where(), m_virtualComponents);
        else
            LX_TRACE(u"JPEG 2000 writer %s: Close has no document to finish: no frame was stored "
                     u"and no file is at the path.",
                     Where());
        return -9;
    }
    int status;
    const bool throughCopy = !m_memory && !m_map;
    if (throughCopy && !HoldsJp2(m_path)) {
        // Items set, no frame given: only a JPEG 2000 document is edited,
        // and a path holding none stays as it was; the writer ends.
        LX_TRACE(u"JPEG 2000 writer %s: Close has no document to edit: no frame was given and the "
                 u"path holds no JPEG 2000 document; the path is as it was.",
                 Where());
        DropSideFile();
        m_lock.release();
        m_clean = true;
        return -9;
    }
    if (throughCopy) {
        // No frame was written: the metadata goes into the existing file.
        status = EditThroughCopy();
    } else {
        status = WriteMetadata(m_lock.file(), nullptr);
    }
    if (status == -4 && throughCopy) {
        // A refused edit ends the writer: nothing it was given can change.
        DropSideFile();
        m_lock.release();
        m_clean = true;
        return status;
    }
    if (status != 0) {
        LX_TRACE(u"JPEG 2000 writer %s: Close could not write the metadata (%d).", Where(), status);
        // A later Close tries again, through the same descriptor.
        if (m_failure == 0)
            return status;
        SetAside(m_failure);
        m_lock.release();
        m_clean = true;
        return m_failure;
    }
    // What was written may be lost until the flush through the descriptor
    // that wrote it says otherwise (the record names the file and the call).
    // An edit went through a copy, already flushed and in place: the
    // descriptor held is the old file's.
    if (m_failure == 0 && !throughCopy && m_lock.held() && !m_lock.flush(m_path))
        m_failure = -9;
    // The file holds every record now: its side file goes before the file
    // takes the path, which would leave it beside no file.
    if (m_failure == 0)
        DropSideFile();
    // A file this writer made is a new entry of its folder, which must
    // reach the disk too before the document counts as stored; until then
    // the writer holds it, to set it aside when that fails.
    if (m_failure == 0 && m_newFile && m_wroteFile && m_lock.held() && !m_replacement.Active() &&
        !LX_FlushFolderOf(LX_SystemPath(m_path.GetString())))
        m_failure = -9;
    if (m_failure == 0 && m_replacement.Active()) {
        // Renamed while the new file is still held; the folder is flushed.
        switch (LX_CommitOutputReplacement(m_replacement)) {
        case ELxReplaceResult::eReplaced:
            m_wroteFile = false;
            break;
        case ELxReplaceResult::eNotDurable:
            // In place, and the old file is gone: not a failure to report.
            LX_TRACE(u"JPEG 2000 writer %s: the document is in place, but its folder could not be "
                     u"flushed to the disk: a power loss may bring the old file back.",
                     Where());
            m_wroteFile = false;
            break;
        case ELxReplaceResult::eNotReplaced:
            LX_TRACE(u"JPEG 2000 writer %s: the new document %hs could not be renamed over the "
                     u"path (%hs).",
                     Where(), m_replacement.sTemporary.c_str(), LX_ErrnoText(errno));
            m_failure = -9;
            break;
        }
        if (m_wroteFile)
            SetAside(m_failure);
        m_replacement = SLxOutputReplacement();
    }
    if (m_failure != 0)
        SetAside(m_failure);
    m_lock.release();
    m_replacement = SLxOutputReplacement();
    DropSideFile();
    m_clean = true;
    return m_failure;
}

void CLxJP2OutputFile::SetAside(int status)
{
    DropSideFile();
    if (m_replacement.Active()) {
        // Beside the path already: the path stays as it was.
        m_lock.release();
        LX_KeepFailedReplacement(m_replacement, u"JPEG 2000 writer of", status);
        m_replacement = SLxOutputReplacement();
    } else if (m_wroteFile && m_lock.held())
        LX_SetAsideFailedDocument(LX_SystemPath(m_path.GetString()), LX_FdOf(m_lock.file()),
                                  u"JPEG 2000 writer of");
    m_wroteFile = false;
}

bool CLxJP2OutputFile::RemoveWrittenFile()
{
    bool left = false;
    if (m_memory) {
        m_memory->SetSize(0);
    } else if (m_replacement.Active()) {
        // The new document goes; the path stays as it was.
        m_lock.release();
        left = !LX_AbandonOutputReplacement(m_replacement);
        m_replacement = SLxOutputReplacement();
    } else if (m_wroteFile && m_lock.held()) {
        // Only the writer's own file: the path may name another one by now.
        struct stat mine, named;
        std::string path;
        try {
            path = LX_SystemPath(m_path.GetString());
        } catch (const std::bad_alloc&) {
        }
        if (path.empty()) {
            left = true;
            LX_TRACE(u"JPEG 2000 writer %s: the file it wrote could not be removed: not enough "
                     u"memory.",
                     Where());
        } else if (fstat(LX_FdOf(m_lock.file()), &mine) == 0 && lstat(path.c_str(), &named) == 0 &&
                   mine.st_dev == named.st_dev && mine.st_ino == named.st_ino &&
                   unlink(path.c_str()) != 0) {
            left = true;
            LX_TRACE(u"JPEG 2000 writer %s: the file it wrote could not be removed (%hs).", Where(),
                     LX_ErrnoText(errno));
        }
    } else if (m_wroteFile && LX_RemoveFile(m_path.GetString(), false) != 0) {
        // Closed already: the document written.
        left = true;
        LX_TRACE(u"JPEG 2000 writer %s: the document it wrote could not be removed (%hs).", Where(),
                 LX_ErrnoText(errno));
    }
    m_wroteFile = false;
    return left;
}

int CLxJP2OutputFile::Abort()
{
    // An ended writer's document, or the path as it was, stays.
    if (m_ended)
        return m_model.Ended(u"Abort");
    m_encoder.reset();
    if (m_target) {
        try {
            m_target->close();
        } catch (const CLxJP2ErrorException&) {
        }
        m_target.reset();
    }
    // The side file goes first: one left beside no document would be read
    // by no one, and nothing else would remove it.
    DropSideFile();
    // A file it made that stays is said: in the log, and by the status.
    const bool left = RemoveWrittenFile();
    m_failure = 0;
    m_tailAllowed = true;
    m_lock.release();
    m_virtualComponents = 0;
    m_currentSequenceIdx = 0;
    m_codestreams = 0;
    m_frameStarted = false;
    m_frameStarts.clear();
    m_calibrations.clear();
    m_reportObjectsSet = false;
    m_reportObjects = CLxStringW();
    m_reportObjectsSeq.clear();
    m_textInfoSet = false;
    m_experimentSet = false;
    m_eventsSet = false;
    m_pictureMetadata.clear();
    m_binaryLayer.clear();
    m_kept.clear();
    if (m_unknown)
        m_unknown->Release();
    m_unknown = nullptr;
    m_clean = true;
    m_ended = true;
    m_model.NoteEnded();
    m_endStatus = left ? -9 : 0;
    return m_endStatus;
}

// ---- Records that need the experiment persistence (not yet available) ------------------

int CLxJP2OutputFile::PastExperiment(uint32_t seq, const char16_t* call) const
{
    return m_model.MayDescribeFrame(call, seq);
}

int CLxJP2OutputFile::SetImageMetadata(uint32_t seq, const SLxPictureMetadata& metadata, uint32_t)
{
    if (Ended(u"SetImageMetadata"))
        return -9;
    const int past = PastExperiment(seq, u"SetImageMetadata");
    if (past != 0)
        return past;
    // Checked against the frames when their components are known, else
    // by SetImageAttributes and by an edit's Close.
    const uint32_t described = LX_PlanesComponents(metadata.sPicturePlanes);
    const uint32_t components = m_attributes.uiWidth      ? m_virtualComponents
                                : described == UINT32_MAX ? 0
                                                          : described;
    if (LX_PlanesDisagree(u"JPEG 2000", Where(), u"SetImageMetadata", seq, metadata.sPicturePlanes,
                          components))
        return -4;
    const uint64_t refused = lxmem::RefusedBlocks();
    try {
        SLxPictureMetadata copy = metadata;
        // The calibration's place is had before anything is kept; a
        // calibration entry alone already changes the document.
        m_calibrations.reserve(std::max(m_calibrations.size(), size_t(seq) + 1));
        if (lxmem::RefusedBlocks() != refused)
            return NoMemory(u"SetImageMetadata");
        LX_MovePictureMetadata(m_pictureMetadata[seq], copy);
    } catch (const std::bad_alloc&) {
        return NoMemory(u"SetImageMetadata");
    }
    // The calibration follows the frame's metadata.
    SetCalibration(seq, metadata.dCalibration, metadata.dAspect, metadata.bCalibrated,
                   metadata.wsObjectiveName);
    m_clean = false;
    AppendSideText([&] { return FrameMetadataText(seq); });
    return 0;
}

// The current form ("vMetadata", "vUnknownData") always; the old form of
// one level per loop only when the tree is a simple chain.
int CLxJP2OutputFile::SetExperiment(const SLxExperiment& experiment, const CLxVariant* unknown)
{
    if (Ended(u"SetExperiment"))
        return -9;
    // Frames already written stay shown.
    uint64_t expected = 0;
    uint32_t channels = 0;
    if (const int refused =
            m_model.MayTakeLoops(u"SetExperiment", experiment, &expected, &channels))
        return refused;
    CLxStringA text, textOld;
    const int status = Formed(u"SetExperiment",
                              [&] { return ExperimentTexts(experiment, unknown, text, textOld); });
    if (status != 0)
        return status;
    m_clean = false;
    m_experimentSet = true;
    m_model.NoteLoops(expected, channels);
    m_experiment = text;
    m_experimentOld = textOld;
    AppendSideText([&] { return m_experiment; });
    if (!m_experimentOld.IsEmpty())
        AppendSideText([&] { return m_experimentOld; });
    return 0;
}

int CLxJP2OutputFile::ExperimentTexts(const SLxExperiment& experiment, const CLxVariant* unknown,
                                      CLxStringA& text, CLxStringA& textOld)
{
    CLxVariant current;
    LX_NormalizeJp2ExperimentVariant(current);
    CLxVariant* metadata = current.SearchFixedOneLevel(u"vMetadata");
    CLxVariant* foreign = current.SearchFixedOneLevel(u"vUnknownData");
    if (!metadata || !foreign)
        return -3;
    int status = SLxExperiment::SaveToVariant(*metadata, experiment);
    if (status != 0)
        return status;
    metadata->SetName(CLxStringW(u"vMetadata"));
    if (unknown) {
        // The item is a list by now: taking another run type needs the change allowed.
        const bool previous = foreign->EnableTypeChange(true);
        *foreign = *unknown;
        foreign->SetName(CLxStringW(u"vUnknownData"));
        foreign->EnableTypeChange(previous);
    }
    CLxVariant old;
    if (CLxExperimentAPI::IsSimpleExperiment(&experiment)) {
        for (const SLxExperiment* level = &experiment; level;
             level = CLxExperimentAPI::GetNextLevelExperiment(level, 0)) {
            status = SLxExperiment::SaveToVariantOld(old.Append(CLxVariant()), *level);
            if (status != 0)
                return status;
        }
    }
    text = LX_Jp2TextExperiment(current);
    textOld = old.GetCount() > 0 ? LX_Jp2TextExperimentOld(old) : CLxStringA();
    return 0;
}

int CLxJP2OutputFile::SetEvents(const SLxExperimentRecord& events, uint32_t)
{
    if (Ended(u"SetEvents"))
        return -9;
    CLxStringA text;
    const int status = Formed(u"SetEvents", [&] {
        CLxVariant v;
        const int saved = SLxExperimentRecord::SaveToVariant(v, events);
        if (saved == 0)
            text = LX_Jp2TextEvents(v);
        return saved;
    });
    if (status != 0)
        return status;
    m_clean = false;
    m_eventsSet = true;
    m_events = text;
    AppendSideText([&] { return m_events; });
    return 0;
}

// Frame 0's time; its record is written even when only the time was set.
int CLxJP2OutputFile::SetAcqTime(double time)
{
    if (Ended(u"SetAcqTime"))
        return -9;
    auto found = m_pictureMetadata.find(0);
    if (found == m_pictureMetadata.end()) {
        const uint64_t refused = lxmem::RefusedBlocks();
        try {
            SLxPictureMetadata md;
            md.SetToDefault();
            if (!m_calibrations.empty() && m_calibrations[0].set) {
                md.dCalibration = m_calibrations[0].calibration;
                md.dAspect = m_calibrations[0].aspect;
                md.bCalibrated = m_calibrations[0].valid;
                md.wsObjectiveName = m_calibrations[0].objective;
            }
            if (lxmem::RefusedBlocks() != refused)
                return NoMemory(u"SetAcqTime");
            found = m_pictureMetadata.try_emplace(0).first;
            LX_MovePictureMetadata(found->second, md);
        } catch (const std::bad_alloc&) {
            return NoMemory(u"SetAcqTime");
        }
    }
    found->second.dTimeMSec = time;
    m_clean = false;
    AppendSideText([&] { return FrameMetadataText(0); });
    return 0;
}

int CLxJP2OutputFile::SetUnknownData(ILxImageUnknownData* keeper)
{
    if (Ended(u"SetUnknownData"))
        return -9;
    if (!keeper) {
        LX_TRACE(u"JPEG 2000 writer %s: SetUnknownData refused: no keeper was given.", Where());
        return -4;
    }
    CLxStringA mine("JPEG2000"), theirs;
    if ((m_format && m_format->GetID(mine) != 0) || keeper->GetFormatID(theirs) != 0) {
        LX_TRACE(u"JPEG 2000 writer %s: SetUnknownData failed: the keeper's format could not be "
                 u"told.",
                 Where());
        return -9;
    }
    if (mine != theirs) {
        LX_TRACE(u"JPEG 2000 writer %s: SetUnknownData refused: the keeper is of another format "
                 u"(%hs).",
                 Where(), theirs.GetString());
        return -4;
    }
    keeper->AddRef();
    if (m_unknown)
        m_unknown->Release();
    m_unknown = keeper;
    return 0;
}

// ---- Readers and discarding ----------------------------------------------------------

int CLxJP2OutputFile::CreateInputFile(uint32_t, ILxInputImageFile** reader, uintptr_t)
{
    if (!reader) {
        LX_TRACE(u"JPEG 2000 writer %s: CreateInputFile refused: no place for the reader was "
                 u"given.",
                 Where());
        return -4;
    }
    *reader = nullptr;
    try {
        CLxJP2InputFile* in = nullptr;
        if ((m_target || m_resume) && !m_memory) {
            // Mid-write: the frames in the file with the records set so far.
            const std::map<Slot, OwnBox> tail = BuildTail();
            std::vector<SLxJP2OwnBox> boxes;
            for (const auto& t : tail)
                boxes.push_back(
                    {t.second.type, t.second.code, t.second.bytes.data(), t.second.bytes.size()});
            in = new CLxJP2InputFile(m_format, m_filePath.GetString(), boxes);
        } else if (m_target || m_resume) {
            return -9; // a memory document is readable once closed
        } else {
            in = m_memory ? new CLxJP2InputFile(m_format, m_memory)
                          : new CLxJP2InputFile(m_format, m_path.GetString());
        }
        in->AddRef();
        *reader = in;
        return 0;
    } catch (const CLxJP2ErrorException& e) {
        LX_TRACE(u"%S", e.GetText());
        return -9;
    } catch (const std::bad_alloc&) {
        return -9;
    }
}

// The kept frames stay; the next frame is the first discarded one, written
// at the cut. Cut off to none, the writer holds no frame again: frame 0 may
// start the document anew, and Close without one makes none.
int CLxJP2OutputFile::DiscardLastFrames(uint32_t count)
{
    if (Ended(u"DiscardLastFrames"))
        return -9;
    if (m_failure != 0) {
        LX_TRACE(u"JPEG 2000 writer %s: DiscardLastFrames refused: a frame was not stored (%d), "
                 u"and the document ends before it.",
                 Where(), m_failure);
        return m_failure;
    }
    const uint32_t held = uint32_t(m_frameStarts.size());
    if (count > held) {
        LX_TRACE(u"JPEG 2000 writer %s: DiscardLastFrames(%u) refused: the writer holds %u "
                 u"frames; nothing was discarded.",
                 Where(), count, held);
        return -4;
    }
    if (count == 0)
        return 0;
    const uint32_t keep = held - count;
    // Cut to none, the file keeps its header boxes (the next frame 0 writes
    // them again); memory is emptied.
    FrameStart cut = keep == 0 ? FrameStart{0, 0} : m_frameStarts[keep];
    for (uint32_t i = 0; keep == 0 && m_map && i < m_map->uiCount; ++i)
        if (m_map->pEntries[i].uiBoxType == jp2_codestream_4cc) {
            cut = {m_map->pEntries[i].uiOffset, i};
            break;
        }
    // The boxes written are closed first: closing the last one writes its
    // length, which must not reach past the cut.
    m_encoder.reset();
    m_sink.reset();
    try {
        if (m_target)
            m_target->close();
    } catch (const CLxJP2ErrorException&) {
    }
    m_target.reset();
    // Through the writer's own descriptor: the path may name another file
    // by now.
    bool done = cut.offset != ~uint64_t(0);
    if (done && m_memory) {
        m_memory->SetSize(uint32_t(cut.offset));
    } else if (done) {
        const LX_HFILE file = m_lock.file();
        done =
            file != LX_INVALID_HFILE &&
            LX_SeekFile(file, int32_t(uint32_t(cut.offset)), int32_t(cut.offset >> 32), 0) == 0 &&
            LX_SetEOF(file) == 0;
    }
    if (!done) {
        // The frames stay in the file, which is then no document of what
        // was given: it is set aside at Close, the path as it was.
        m_failure = -9;
        m_tailAllowed = false;
        LX_TRACE(u"JPEG 2000 writer %s: DiscardLastFrames(%u) could not cut the file (%hs); the "
                 u"document will not be stored.",
                 Where(), count, LX_ErrnoText(errno));
        return -9;
    }
    if (m_map)
        m_map->uiCount = cut.mapCount;
    m_frameStarts.resize(keep);
    m_codestreams = 0;
    m_frameStarted = false;
    m_currentSequenceIdx = keep;
    m_resume = keep > 0;
    m_clean = false;
    m_model.NoteFramesDiscarded(keep);
    return 0;
}
