// Cutting the metadata tail before own boxes are written anew.
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2FileEdit.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2TopBoxes.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"

namespace
{

// One box header as read. lbox and type come from the first 8 bytes, xlbox is set only when lbox
// is 1, and size is 8 or 16, the header bytes consumed.
struct RawHeader {
    uint32_t lbox = 0;
    uint32_t type = 0;
    uint64_t xlbox = 0;
    uint32_t size = 0; // header bytes
};

// False when fewer than 8 bytes remain (16 with lbox 1), a read fails or the type is 0. Truncate
// treats each of these as the end of the walk and returns 0.
bool ReadHeader(LX_HFILE file, uint64_t at, uint64_t fileSize, RawHeader& h,
                jp2_read_error* readError)
{
    uint8_t b[16];
    // at > fileSize is tested first, so fileSize - at cannot wrap below zero.
    if (at > fileSize || fileSize - at < 8 || !jp2_io::seek(file, nullptr, at) ||
        jp2_io::read(file, nullptr, b, 8, readError) != 8)
        return false;
    h.lbox = jp2_io::get_u32(b);
    h.type = jp2_io::get_u32(b + 4);
    h.size = 8;
    if (h.lbox == 1) {
        if (fileSize - at < 16 || jp2_io::read(file, nullptr, b + 8, 8, readError) != 8)
            return false;
        // The extended length is big-endian: the high word comes first.
        h.xlbox = (uint64_t(jp2_io::get_u32(b + 8)) << 32) | jp2_io::get_u32(b + 12);
        h.size = 16;
    }
    return h.type != 0;
}

// Walks the top boxes from offset 0 and cuts the file at the first xml or uuid box. It returns -9
// for a failed seek or write or a length shorter than its header. lastComplete describes the last
// codestream box met before the walk stops.
int Truncate(LX_HFILE file, bool& lastComplete, jp2_read_error* readError)
{
    lastComplete = false;
    const uint64_t fileSize = jp2_io::size(file, nullptr);
    uint64_t at = 0;
    RawHeader h;
    while (ReadHeader(file, at, fileSize, h, readError)) {
        if (h.type == jp2_xml_4cc || h.type == jp2_uuid_4cc)
            return jp2_io::seek(file, nullptr, at) && LX_SetEOF(file) == 0 ? 0 : -9;
        // A length of 0 in either field means the box runs to the end of the file.
        const bool openEnded = h.lbox == 0 || (h.lbox == 1 && h.xlbox == 0);
        uint64_t end;
        if (openEnded) {
            end = fileSize;
        } else if (h.lbox == 1) {
            if (h.xlbox < 16)
                return -9;
            // A length past the file's end becomes the largest value, so that codestream counts as
            // cut and the walk stops below.
            end = h.xlbox > fileSize - at ? ~uint64_t(0) : at + h.xlbox;
        } else {
            if (h.lbox < 8)
                return -9;
            // E.g. a box at offset 100 with lbox 40 ends at 140, where the next header is read.
            end = at + h.lbox;
        }
        if (h.type == jp2_codestream_4cc) {
            lastComplete =
                end <= fileSize &&
                LX_Jp2CodestreamHasEnd(file, SLxJP2TopBox{h.type, at, at + h.size, end, openEnded},
                                       readError);
            if (openEnded) {
                // A writer that stopped left the length open: record it, so
                // that boxes appended later lie after the codestream.
                const uint64_t length = fileSize - at;
                uint8_t word[8];
                bool ok = true;
                // An open xlbox is filled in place, keeping the 16-byte header and so every offset
                // after it.
                if (h.lbox == 1) {
                    jp2_io::put_u32(word, uint32_t(length >> 32));
                    jp2_io::put_u32(word + 4, uint32_t(length));
                    ok = jp2_io::seek(file, nullptr, at + 8) &&
                         jp2_io::write(file, nullptr, word, 8);
                } else if (length <= 0xFFFFFFFFull) {
                    jp2_io::put_u32(word, uint32_t(length));
                    ok = jp2_io::seek(file, nullptr, at) && jp2_io::write(file, nullptr, word, 4);
                }
                return ok ? 0 : -9;
            }
        }
        if (openEnded || end >= fileSize)
            return 0;
        at = end;
    }
    return 0;
}

} // namespace

int LX_TruncateJp2MetadataOf(LX_HFILE file, bool* lastCodestreamComplete, jp2_read_error* readError)
{
    bool complete = false;
    // Nothing is cut unless the file's head passes the check.
    int status = jp2_edit::check_head(file, readError);
    if (status == 0)
        status = Truncate(file, complete, readError);
    if (lastCodestreamComplete)
        *lastCodestreamComplete = complete;
    return status;
}

int LX_TruncateJp2Metadata(const char16_t* path, bool* lastCodestreamComplete,
                           jp2_read_error* readError)
{
    bool complete = false;
    LX_HFILE file = LX_INVALID_HFILE;
    int status = jp2_edit::open_checked(path, file, readError);
    if (status == 0) {
        status = Truncate(file, complete, readError);
        // A lost write may show only at fsync or close.
        if (LX_FlushCloseFile(file, path) != 0 && status == 0)
            status = -9;
    }
    if (lastCodestreamComplete)
        *lastCodestreamComplete = complete;
    return status;
}
