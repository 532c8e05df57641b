// Writing a document's metadata into its file after the codestreams: for a
// file without a box map, and for one a writer left behind (side file, an
// open-ended or cut last codestream). Foreign boxes of the old tail are kept,
// and so are the custom data variants, which no root names.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2TopBoxes.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/debugging/LxDiag.h"

namespace
{

struct Tail {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> boxes; // (box type, contents)
};

} // namespace

bool CLxJP2InputFile::WriteMetadataIntoFile(uint32_t keep, LX_HFILE file)
{
    // Nothing is written after a read error: the tail read may be wrong.
    jp2_read_error readError;
    auto readFailed = [&] {
        if (!readError.failed())
            return false;
        LX_TRACE(
            u"%s not repaired: a read of the file failed (%hs: %hs); the file is left as it is.",
            m_path.GetString(), readError.call, strerror(readError.error));
        return true;
    };
    // The foreign boxes of the present tail, before anything changes.
    Tail foreign;
    {
        const std::vector<SLxJP2TopBox> boxes = LX_WalkJp2TopBoxes(file, &readError);
        uint32_t seen = 0;
        bool ok = true;
        for (const SLxJP2TopBox& b : boxes) {
            if (b.type == jp2_codestream_4cc) {
                ++seen;
                continue;
            }
            if (b.type != jp2_xml_4cc && b.type != jp2_uuid_4cc)
                continue;
            // Cutting the tail would take codestreams with it.
            if (seen < keep) {
                ok = false;
                break;
            }
            std::vector<uint8_t> contents;
            if (!LX_ReadJp2Range(file, b.contentsStart, b.contentsEnd, contents, &readError))
                continue;
            if (b.type == jp2_xml_4cc) {
                if (LX_Jp2RecogniseText(contents.data(), contents.size()).uiCode)
                    continue;
                // Written below as custom data, taken from here where a map
                // named them and the side file did not set them again.
                if (KeepCustomVarText(0, contents.data(), contents.size()))
                    continue;
            } else if (contents.size() >= 16 && (!memcmp(contents.data(), jp2_uuid_scdb, 16) ||
                                                 !memcmp(contents.data(), jp2_uuid_vcdb, 16) ||
                                                 !memcmp(contents.data(), jp2_uuid_binl, 16) ||
                                                 !memcmp(contents.data(), jp2_uuid_pmap, 16))) {
                continue;
            }
            foreign.boxes.emplace_back(b.type, std::move(contents));
        }
        if (!ok || seen < keep || readFailed())
            return false;
    }

    // The whole new tail, in the writer's order.
    std::vector<std::vector<uint8_t>> store;
    std::vector<SLxJP2OwnBox> own;
    auto add = [&](uint32_t type, uint32_t code, const std::string& text) {
        if (text.empty())
            return;
        store.emplace_back(text.begin(), text.end());
        own.push_back({type, code, nullptr, store.back().size()});
    };
    auto addBytes = [&](uint32_t type, uint32_t code, std::vector<uint8_t> bytes) {
        store.push_back(std::move(bytes));
        own.push_back({type, code, nullptr, store.back().size()});
    };
    add(jp2_xml_4cc, jp2_own_artt, m_arttText);
    add(jp2_xml_4cc, jp2_own_acal, m_acalText);
    for (uint32_t i = 0; i < m_calibrations.size() && i < m_frameCount; ++i)
        add(jp2_xml_4cc, jp2_own_vcal, m_calibrations[i].sText);
    add(jp2_xml_4cc, jp2_own_srob, m_reportObjects.sText);
    for (uint32_t i = 0; i < m_frameReports.size() && i < m_frameCount; ++i)
        add(jp2_xml_4cc, jp2_own_vrob, m_frameReports[i].sText);
    add(jp2_xml_4cc, jp2_own_tinf, m_textInfo.sText);
    add(jp2_xml_4cc, jp2_own_aim1, ExperimentTextForRewrite());
    add(jp2_xml_4cc, jp2_own_aimd, m_experimentOld.sText);
    for (uint32_t i = 0; i < m_metadata.size() && i < m_frameCount; ++i)
        add(jp2_xml_4cc, jp2_own_vimd, m_metadata[i].sText);
    add(jp2_xml_4cc, jp2_own_ieve, m_events.sText);
    for (const auto& v : m_customVars)
        add(jp2_xml_4cc, jp2_own_scdv, v.second.sText);
    for (const auto& v : m_customVarsSeq)
        add(jp2_xml_4cc, jp2_own_vcdv, v.second.sText);
    for (auto& f : foreign.boxes)
        if (f.first == jp2_xml_4cc)
            addBytes(jp2_xml_4cc, jp2_own_xunk, f.second);
    for (const auto& b : m_binary) {
        std::vector<uint8_t> bytes;
        LX_Jp2UuidCustomBinary(b.first, b.second.GetData(), b.second.GetSize(), bytes);
        addBytes(jp2_uuid_4cc, jp2_own_scdb, std::move(bytes));
    }
    for (const auto& b : m_binarySeq) {
        std::vector<uint8_t> bytes;
        LX_Jp2UuidCustomBinarySeq(b.first.first, b.first.second, b.second.GetData(),
                                  b.second.GetSize(), bytes);
        addBytes(jp2_uuid_4cc, jp2_own_vcdb, std::move(bytes));
    }
    if (m_haveImageBinary) {
        std::vector<uint8_t> bytes;
        LX_Jp2UuidImageBinary(m_imageBinary.data(), m_imageBinary.size(), bytes);
        addBytes(jp2_uuid_4cc, jp2_own_binl, std::move(bytes));
    }
    for (auto& f : foreign.boxes)
        if (f.first == jp2_uuid_4cc)
            addBytes(jp2_uuid_4cc, jp2_own_uunk, f.second);
    for (size_t i = 0; i < own.size(); ++i)
        own[i].pData = store[i].data();

    // Cut the old tail (an open-ended last codestream gets its length
    // first), then whatever follows the codestreams kept.
    if (LX_TruncateJp2MetadataOf(file, nullptr, &readError) != 0 || readFailed())
        return false;
    // The length given to an open codestream reaches the disk before
    // anything follows it: a tail lost later leaves the codestreams whole.
    int flushed;
    do
        flushed = fsync(LX_FdOf(file));
    while (flushed != 0 && errno == EINTR);
    if (flushed != 0 && errno != EINVAL) {
        LX_TRACE(u"%s not repaired: fsync failed: %hs; the file is left as it was.",
                 m_path.GetString(), strerror(errno));
        return false;
    }
    const std::vector<SLxJP2TopBox> boxes = LX_WalkJp2TopBoxes(file, &readError);
    if (readFailed())
        return false;
    SLxJP2PositionsInfo* map = LX_NewJp2PositionsInfo();
    bool ok = map != nullptr;
    uint32_t seen = 0;
    for (const SLxJP2TopBox& b : boxes) {
        if (!ok)
            break;
        if (b.type == jp2_codestream_4cc && seen == keep) {
            // The codestreams of a frame the writer did not finish.
            ok = jp2_io::seek(file, nullptr, b.offset) && LX_SetEOF(file) == 0;
            break;
        }
        if (b.type == jp2_signature_4cc || b.type == jp2_file_type_4cc ||
            b.type == jp2_header_4cc || b.type == jp2_codestream_4cc)
            ok = jp2_add_position(map, b.type, jp2_own_lunk, b.offset);
        seen += b.type == jp2_codestream_4cc;
    }
    ok = ok && seen == keep &&
         LX_AppendJp2OwnBoxes(file, nullptr, own.data(), own.size(), map, true) == 0;
    if (!ok) {
        LX_FreeJp2PositionsInfo(map);
        return false;
    }
    if (m_map)
        LX_FreeJp2PositionsInfo(m_map);
    m_map = map;
    m_codestreamCount = keep;
    return true;
}
