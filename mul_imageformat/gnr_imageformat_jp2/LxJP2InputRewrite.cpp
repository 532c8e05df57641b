// The repaired form of a file our writer left behind: its codestreams
// copied, then its metadata and a box map, written to another file that
// takes the document's place only when complete. Foreign boxes of the old
// tail are kept, and so are the custom data variants, which no root names.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SideFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2TopBoxes.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

struct Tail {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> boxes; // (box type, contents)
};

// Writes the length of the box at offset, whose header (of headerSize
// bytes) left it open, into the copy.
bool GiveLength(LX_HFILE to, uint64_t offset, uint32_t headerSize, uint64_t length,
                std::string& why)
{
    uint8_t word[8];
    bool ok;
    if (headerSize == 16) {
        jp2_io::put_u32(word, uint32_t(length >> 32));
        jp2_io::put_u32(word + 4, uint32_t(length));
        ok = jp2_io::seek(to, nullptr, offset + 8) && jp2_io::write(to, nullptr, word, 8);
    } else if (length <= 0xFFFFFFFFull) {
        jp2_io::put_u32(word, uint32_t(length));
        ok = jp2_io::seek(to, nullptr, offset) && jp2_io::write(to, nullptr, word, 4);
    } else {
        why = "its last codestream box is over 4 GiB and has no room for its length";
        return false;
    }
    if (!ok)
        why = std::string("write failed: ") + LX_ErrnoText(errno);
    return ok;
}

} // namespace

bool CLxJP2InputFile::WriteRepairedCopy(uint32_t keep, LX_HFILE to, SLxJP2PositionsInfo*& newMap,
                                        std::string& why)
{
    const LX_HFILE from = m_file.get();
    // Nothing is written after a read error: what was read may be wrong.
    jp2_read_error readError;
    auto readFailed = [&] {
        if (!readError.failed())
            return false;
        why = std::string("a read of the file failed (") + readError.call + ": " +
              LX_ErrnoText(readError.error) + ")";
        return true;
    };
    // The codestreams kept end where the copy ends: at the first own box or
    // the first codestream of a frame the writer did not finish.
    const std::vector<SLxJP2TopBox> boxes = LX_WalkJp2TopBoxes(from, &readError);
    if (readFailed())
        return false;
    uint64_t copyEnd = jp2_io::size(from, nullptr);
    size_t tail = boxes.size();
    uint32_t seen = 0;
    for (size_t i = 0; i < boxes.size() && tail == boxes.size(); ++i) {
        const SLxJP2TopBox& b = boxes[i];
        if (b.type == jp2_xml_4cc || b.type == jp2_uuid_4cc ||
            (b.type == jp2_codestream_4cc && seen == keep)) {
            tail = i;
            copyEnd = b.offset;
        }
        seen += b.type == jp2_codestream_4cc && tail == boxes.size();
    }
    if (seen < keep) {
        why = "its own boxes lie between its codestreams";
        return false;
    }
    // The foreign boxes of the tail, carried over.
    Tail foreign;
    for (size_t i = tail; i < boxes.size(); ++i) {
        const SLxJP2TopBox& b = boxes[i];
        if (b.type != jp2_xml_4cc && b.type != jp2_uuid_4cc)
            continue;
        std::vector<uint8_t> contents;
        // An empty box (older writers left some) holds nothing to keep.
        if (!LX_ReadJp2Range(from, b.contentsStart, b.contentsEnd, contents, &readError) ||
            contents.empty())
            continue;
        if (b.type == jp2_xml_4cc) {
            if (LX_Jp2RecogniseText(contents.data(), contents.size()).uiCode) {
                // What the side file did not set stays as the document
                // held it.
                if (m_sideFileUsed)
                    ReadRecord(contents.data(), contents.size());
                continue;
            }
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
    if (readFailed())
        return false;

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
    // The one text formed anew: made without a block it would not read.
    const std::string experiment = ExperimentTextForRewrite();
    if (m_experiment.HasText() &&
        !LX_Jp2TextWellFormed(reinterpret_cast<const uint8_t*>(experiment.data()),
                              experiment.size())) {
        lxmem::NoteRefusedBlock();
        why = "its experiment could not be written out";
        return false;
    }
    add(jp2_xml_4cc, jp2_own_aim1, experiment);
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

    // The kept part, copied; an open-ended last codestream gets its length
    // in the copy, so that the boxes appended lie after it.
    // No larger than the part copied, and not cleared: every byte is read
    // into before it is written.
    const size_t chunkSize = size_t(std::min<uint64_t>(uint64_t(1) << 20, copyEnd));
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[chunkSize ? chunkSize : 1]);
    if (!chunk) {
        lxmem::NoteRefusedBlock();
        why = "no memory to copy it";
        return false;
    }
    for (uint64_t at = 0; at < copyEnd;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(chunkSize, copyEnd - at));
        if (!jp2_io::seek(from, nullptr, at) ||
            jp2_io::read(from, nullptr, chunk.get(), n, &readError) != n) {
            if (!readFailed())
                why = "the file ended while it was copied";
            return false;
        }
        if (!LX_WriteAll(LX_FdOf(to), chunk.get(), n)) {
            why = std::string("write failed: ") + LX_ErrnoText(errno);
            return false;
        }
        at += n;
    }
    SLxJP2PositionsInfo* map = LX_NewJp2PositionsInfo();
    if (!map) {
        lxmem::NoteRefusedBlock();
        why = "no memory for its box map";
        return false;
    }
    bool ok = true;
    for (size_t i = 0; i < tail && ok; ++i) {
        const SLxJP2TopBox& b = boxes[i];
        if (b.type == jp2_signature_4cc || b.type == jp2_file_type_4cc ||
            b.type == jp2_header_4cc || b.type == jp2_codestream_4cc)
            ok = jp2_add_position(map, b.type, jp2_own_lunk, b.offset);
        if (ok && b.openEnded)
            ok = GiveLength(to, b.offset, uint32_t(b.contentsStart - b.offset), copyEnd - b.offset,
                            why);
    }
    const int appended =
        ok ? LX_AppendJp2OwnBoxes(to, nullptr, own.data(), own.size(), map, true) : 0;
    if (appended == -3) {
        why = "no memory for its box map";
        ok = false;
    } else if (appended != 0) {
        why = std::string("writing its boxes failed: ") + LX_ErrnoText(errno);
        ok = false;
    }
    if (!ok) {
        // Every failure without a reason is a refused block.
        if (why.empty() || appended == -3) {
            lxmem::NoteRefusedBlock();
            if (why.empty())
                why = "no memory for its box map";
        }
        LX_FreeJp2PositionsInfo(map);
        return false;
    }
    newMap = map;
    return true;
}
