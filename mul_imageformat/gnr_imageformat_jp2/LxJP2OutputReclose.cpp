// Closing a writer that wrote no frame over an existing document: the
// file's own boxes are kept as their bytes unless set again (by record, name
// and frame), foreign boxes are kept too, and Close then writes the whole
// tail and the box map anew after the codestreams. The edit is made on a
// copy of the file that replaces it once complete and flushed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "mul_imageformat/common/LxWriterShapes.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2TopBoxes.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"

namespace
{

uint32_t OwnCodeAt(const SLxJP2PositionsInfo* map, uint64_t offset)
{
    for (uint32_t i = 0; map && i < map->uiCount; ++i)
        if (map->pEntries[i].uiOffset == offset)
            return map->pEntries[i].uiOwnCode;
    return 0;
}

bool IsFrameRecord(uint32_t code)
{
    return code == jp2_own_vcal || code == jp2_own_vrob || code == jp2_own_vimd;
}

// Names the call that failed in the log, keeping errno for the caller.
void TraceFailure(const std::string& path, const char* call, const char* what)
{
    const int error = errno;
    LX_TRACE(u"Metadata of %hs not changed: %hs failed on %hs (%hs: %hs); the document stays as "
             u"it was.",
             path.c_str(), call, what, call, LX_ErrnoText(error));
    errno = error;
}

bool Flush(const std::string& path, int flags, const char* what)
{
    const int fd = LX_OpenFd(path, flags);
    if (fd < 0) {
        TraceFailure(path, "open", what);
        return false;
    }
    // A file system that cannot flush the kind of file has nothing to flush.
    const bool flushed = fsync(fd) == 0 || errno == EINVAL;
    if (!flushed)
        TraceFailure(path, "fsync", what);
    close(fd);
    return flushed;
}

// Copies every byte of from into the descriptor, through a buffer no larger
// than the document (a metadata edit of a small file touches few pages).
bool CopyBytes(const std::string& from, uint64_t size, int to, const std::string& target)
{
    const int fd = LX_OpenFd(from, O_RDONLY);
    if (fd < 0) {
        TraceFailure(target, "open", "the document");
        return false;
    }
    std::vector<uint8_t> buffer(size_t(std::clamp<uint64_t>(size, 4096, 1 << 20)));
    bool ok = true;
    while (ok) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            TraceFailure(target, "read", "the document");
            ok = false;
        } else if (n == 0) {
            break;
        } else if (!LX_WriteAll(to, buffer.data(), size_t(n))) {
            TraceFailure(target, "write", "its copy");
            ok = false;
        }
    }
    close(fd);
    return ok;
}

} // namespace

int CLxJP2OutputFile::EditThroughCopy()
{
    // A link is edited through its target, which the rename replaces.
    char* resolved = realpath(LX_SystemPath(m_path.GetString()).c_str(), nullptr);
    if (!resolved) {
        TraceFailure(LX_SystemPath(m_path.GetString()), "realpath", "the document");
        return -9;
    }
    const std::string target(resolved);
    std::free(resolved);
    struct stat st = {};
    if (stat(target.c_str(), &st) != 0) {
        TraceFailure(target, "stat", "the document");
        return -9;
    }
    // The copy takes the document's permissions, owner, group, extended
    // attributes and ACL.
    std::string temporary;
    const int fd = LX_CreatePartialFile(target, 0666, temporary, true);
    if (fd < 0 && errno == EPERM) {
        // Its record names the owner and group that could not be kept.
        LX_TRACE(u"Metadata of %hs not changed: the edited copy would not keep the document's "
                 u"owner and group; the document stays as it was.",
                 target.c_str());
        return -9;
    }
    if (fd < 0) {
        TraceFailure(target, "open", "a file beside it");
        return -1512;
    }
    const CLxStringW original = m_path;
    bool closed = false;
    int status = -1512;
    try {
        bool ok = CopyBytes(target, uint64_t(st.st_size), fd, target);
        // On the descriptor that wrote: a lost write may show only at fsync
        // or close, and one opened later is not told of it.
        const char* failed = nullptr;
        closed = true;
        if (!LX_FlushCloseFd(fd, nullptr, &failed) && ok) {
            TraceFailure(target, failed, temporary.c_str());
            ok = false;
        }
        status = ok ? 0 : -1512;
        if (ok) {
            // Every read of the copy must succeed: a box missed would be
            // dropped.
            jp2_read_error readError;
            m_path = CLxStringW(LX_WidePath(temporary).c_str());
            status = MergeFile(readError, original.GetString());
            // Its record names the document, not the copy.
            const CLxStringW copy = m_path;
            m_path = original;
            if (status == 0)
                status = LoopsFitFrames();
            m_path = copy;
            if (status == 0)
                status = WriteMetadata(LX_INVALID_HFILE, &readError);
            m_path = original;
            if (status == 0 && readError.failed()) {
                errno = readError.error;
                TraceFailure(target, readError.call, temporary.c_str());
                status = -1512;
            } else if (status != 0 && status != -4) {
                LX_TRACE(u"Metadata of %hs not changed: writing it into %hs failed (%d); the "
                         u"document stays as it was.",
                         target.c_str(), temporary.c_str(), status);
            }
        }
    } catch (...) {
        // The copy goes however the edit ends.
        if (!closed)
            close(fd);
        m_path = original;
        unlink(temporary.c_str());
        LX_ForgetPartialFile(temporary);
        throw;
    }
    // Every descriptor that wrote the copy flushed it before its close:
    // the rename cannot reach the disk before the data.
    if (status == 0 && rename(temporary.c_str(), target.c_str()) != 0) {
        TraceFailure(target, "rename", temporary.c_str());
        status = -1512;
    }
    if (status != 0 && unlink(temporary.c_str()) != 0 && errno != ENOENT)
        LX_TRACE(u"Metadata of %hs not changed; its copy %hs could not be removed (%hs).",
                 target.c_str(), temporary.c_str(), LX_ErrnoText(errno));
    LX_ForgetPartialFile(temporary);
    if (status != 0) {
        // What MergeFile took from the copy goes with it: a later Close
        // makes the edit anew, never on the document itself.
        if (m_map)
            LX_FreeJp2PositionsInfo(m_map);
        m_map = nullptr;
        m_kept.clear();
        return status;
    }
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
    if (!Flush(folder, O_RDONLY | O_DIRECTORY, "its folder"))
        LX_TRACE(u"Metadata of %hs changed, but its folder could not be flushed to the disk.",
                 target.c_str());
    return 0;
}

int CLxJP2OutputFile::LoopsFitFrames() const
{
    if (!m_experimentSet || !m_map)
        return 0;
    uint64_t codestreams = 0;
    for (uint32_t i = 0; i < m_map->uiCount; ++i)
        codestreams += m_map->pEntries[i].uiBoxType == jp2_codestream_4cc;
    // A frame of other than 1 or 3 components is one codestream a component.
    const uint32_t perFrame =
        m_attributes.uiComp == m_virtualComponents ? 1 : std::max<uint32_t>(m_virtualComponents, 1);
    // Images without a frame would not read, and frames without an image
    // would not show.
    return m_model.MayEdit(u"Close (the metadata edit)", codestreams / perFrame,
                           m_virtualComponents);
}

int CLxJP2OutputFile::MergeFile(jp2_read_error& readError, const char16_t* document)
{
    LX_HFILE file = LX_INVALID_HFILE;
    if (LX_OpenFile(m_path.GetString(), LX_FILE_READ, LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE,
                    LX_INVALID_HFILE, &file) != 0)
        return -9;
    const std::vector<SLxJP2TopBox> top = LX_WalkJp2TopBoxes(file, &readError);
    SLxJP2PositionsInfo* fileMap = nullptr;
    LX_ReadJp2BoxMapFrom(file, nullptr, &fileMap, &readError);

    // The tail is cut at its first own box: codestreams after one would go
    // with it, so such a file is left alone.
    size_t lastCodestream = top.size();
    for (size_t i = 0; i < top.size(); ++i)
        if (top[i].type == jp2_codestream_4cc)
            lastCodestream = i;
    bool usable =
        top.size() >= 4 && top[0].type == jp2_signature_4cc && lastCodestream < top.size();
    for (size_t i = 0; usable && i < lastCodestream; ++i)
        usable = top[i].type != jp2_xml_4cc && top[i].type != jp2_uuid_4cc;

    std::map<Slot, OwnBox> kept;
    uint32_t foreign = 0;
    uint32_t significant = 0, virtualComponents = 0; // from the advanced attributes
    for (size_t i = lastCodestream + 1; usable && i < top.size(); ++i) {
        const SLxJP2TopBox& b = top[i];
        if (b.type != jp2_xml_4cc && b.type != jp2_uuid_4cc)
            continue;
        std::vector<uint8_t> contents;
        if (!LX_ReadJp2Range(file, b.contentsStart, b.contentsEnd, contents, &readError) ||
            contents.empty())
            continue;
        const uint32_t mapped = OwnCodeAt(fileMap, b.offset);
        if (b.type == jp2_uuid_4cc) {
            if (contents.size() < 16 || !memcmp(contents.data(), jp2_uuid_pmap, 16))
                continue;
            const uint8_t* body = contents.data() + 16;
            const size_t size = contents.size() - 16;
            CLxStringW name;
            uint32_t index = 0;
            size_t at = 0;
            Slot slot = SlotOf(jp2_own_uunk, foreign);
            uint32_t code = jp2_own_uunk;
            if (!memcmp(contents.data(), jp2_uuid_scdb, 16) &&
                LX_Jp2ParseCustomBinary(body, size, name, at))
                slot = SlotOf(code = jp2_own_scdb, 0, name);
            else if (!memcmp(contents.data(), jp2_uuid_vcdb, 16) &&
                     LX_Jp2ParseCustomBinarySeq(body, size, name, index, at))
                slot = SlotOf(code = jp2_own_vcdb, index, name);
            else if (!memcmp(contents.data(), jp2_uuid_binl, 16))
                slot = SlotOf(code = jp2_own_binl);
            else
                ++foreign;
            kept[slot] = OwnBox{jp2_uuid_4cc, code, std::move(contents)};
            continue;
        }
        SLxJP2OwnText t;
        if (mapped != jp2_own_scdv && mapped != jp2_own_vcdv && mapped != jp2_own_xunk)
            t = LX_Jp2RecogniseText(contents.data(), contents.size());
        if (!t.uiCode && mapped != jp2_own_scdv && mapped != jp2_own_xunk)
            t = LX_Jp2RecogniseCustomDataSeq(contents.data(), contents.size());
        if (!t.uiCode && mapped != jp2_own_vcdv && mapped != jp2_own_xunk)
            t = LX_Jp2RecogniseCustomData(contents.data(), contents.size());
        if (t.uiCode == jp2_own_artt) {
            // Read, never kept: the box is written from the attributes.
            CLxVariant v;
            if (CLxXMLAPI::VariantFromXML_UTF8(
                    v, reinterpret_cast<const char*>(contents.data()) + t.uiInner, t.uiInnerSize) ==
                0) {
                if (const CLxVariant* bits = LX_Jp2FindItem(v, u"SignificantBits"))
                    significant = bits->GetLx_uint32();
                if (const CLxVariant* virt = LX_Jp2FindItem(v, u"VirtualComponents"))
                    virtualComponents = virt->GetLx_uint32();
            } else {
                LX_TRACE(u"Failed to load variant with advanced attributes from xml box.");
            }
            continue;
        }
        if (!t.uiCode || (IsFrameRecord(t.uiCode) && !t.bIndexFound)) {
            kept[SlotOf(jp2_own_xunk, foreign++)] =
                OwnBox{jp2_xml_4cc, jp2_own_xunk, std::move(contents)};
            continue;
        }
        kept[SlotOf(t.uiCode, t.uiIndex, t.wsName)] =
            OwnBox{jp2_xml_4cc, t.uiCode, std::move(contents)};
    }

    // A last codestream without its end marker is what a stopped writer
    // left: it is cut off rather than listed as a frame.
    uint64_t cutAt = 0;
    if (usable && lastCodestream > 0) {
        const SLxJP2TopBox& last = top[lastCodestream];
        const bool complete = LX_Jp2CodestreamHasEnd(file, last, &readError);
        if (!complete && top[lastCodestream - 1].type == jp2_codestream_4cc) {
            cutAt = last.offset;
            --lastCodestream;
        }
    }

    // The standard boxes and codestreams stay where they are.
    SLxJP2PositionsInfo* map = usable ? LX_NewJp2PositionsInfo() : nullptr;
    for (size_t i = 0; map && i <= lastCodestream; ++i) {
        const uint32_t type = top[i].type;
        if ((type == jp2_signature_4cc || type == jp2_file_type_4cc || type == jp2_header_4cc ||
             type == jp2_codestream_4cc) &&
            !jp2_add_position(map, type, jp2_own_lunk, top[i].offset)) {
            LX_FreeJp2PositionsInfo(map);
            map = nullptr;
        }
    }
    LX_FreeJp2PositionsInfo(fileMap);
    LX_CloseFile(file);
    if (!map)
        return -9;
    if (cutAt) {
        LX_HFILE rw = LX_INVALID_HFILE;
        bool cut =
            LX_OpenFile(m_path.GetString(), LX_FILE_READ | LX_FILE_WRITE,
                        LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE, LX_INVALID_HFILE, &rw) == 0 &&
            LX_SeekFile(rw, int32_t(uint32_t(cutAt)), int32_t(cutAt >> 32), 0) == 0 &&
            LX_SetEOF(rw) == 0;
        if (rw != LX_INVALID_HFILE && LX_FlushCloseFile(rw, m_path.GetString()) != 0)
            cut = false;
        if (!cut) {
            LX_FreeJp2PositionsInfo(map);
            return -9;
        }
    }

    // The attributes of the document when none were given.
    SLxImageAttributes& a = m_attributes;
    bool rewriteResolution = false;
    const bool calibrated = !m_calibrations.empty() && m_calibrations[0].set &&
                            m_calibrations[0].valid && m_calibrations[0].calibration > 0.0;
    bool given = false; // attributes were given: the document's must be the same
    SLxImageAttributes stored{};
    jp2_file_source source;
    try {
        if (source.open(m_path.GetString(), 0)) {
            if (calibrated) {
                const jp2_resolution_info& r = *source.access_resolution();
                rewriteResolution =
                    r.get_resolution(false) != float(m_calibrations[0].calibration) ||
                    r.get_aspect_ratio(false) != float(m_calibrations[0].aspect);
            }
            const jp2_dimensions& d = *source.access_dimensions();
            const uint32_t bits = uint32_t(d.get_bit_depth(0));
            if (!a.uiWidth && !a.uiHeight && !a.uiBpcInMemory && !a.uiComp) {
                a.uiWidth = d.get_width();
                a.uiHeight = d.get_height();
                a.uiComp = d.get_num_components();
                a.uiBpcInMemory = a.uiBpcSignificant = uint8_t(bits);
                a.uiTileWidth = a.uiWidth;
                a.uiTileHeight = a.uiHeight;
                m_virtualComponents = a.uiComp;
            } else {
                given = true;
                stored.uiWidth = d.get_width();
                stored.uiHeight = d.get_height();
                stored.uiComp = d.get_num_components();
                stored.uiBpcInMemory = stored.uiBpcSignificant = uint8_t(bits);
            }
        }
    } catch (const CLxJP2ErrorException&) {
    }
    source.close();
    readError.take(source.read_error());
    // The edit keeps the frames as they read: attributes of another shape
    // would label them anew.
    if (given) {
        if (significant >= 1 && significant <= 16)
            stored.uiBpcSignificant = uint8_t(significant);
        if (virtualComponents >= 1 && virtualComponents <= 4096)
            stored.uiComp = virtualComponents;
        SLxImageAttributes asGiven = a;
        asGiven.uiComp = m_virtualComponents;
        if (LX_FrameShapeChanged(u"JPEG 2000", document, u"Close (the metadata edit)",
                                 u"the frames of the document", stored, asGiven)) {
            LX_FreeJp2PositionsInfo(map);
            return -4;
        }
    }
    if (significant >= 1 && significant <= 16)
        a.uiBpcSignificant = uint8_t(significant);
    if (virtualComponents >= 1 && virtualComponents <= 4096)
        m_virtualComponents = virtualComponents;
    for (const auto& frame : m_pictureMetadata)
        if (LX_PlanesDisagree(u"JPEG 2000", document, u"Close (the metadata edit)", frame.first,
                              frame.second.sPicturePlanes, m_virtualComponents)) {
            LX_FreeJp2PositionsInfo(map);
            return -4;
        }

    m_kept = std::move(kept);
    m_map = map;
    // The header's capture resolution follows a new calibration of frame 0.
    if (rewriteResolution &&
        LX_WriteJp2CaptureResolution(m_path.GetString(), m_calibrations[0].calibration,
                                     &readError) != 0)
        return -1512;
    return 0;
}
