// Rewriting the capture resolution of a finished file in place.
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2FileEdit.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Header.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/debugging/LxDiag.h"

namespace
{

// 18 bytes is the 8-byte header (length and type) plus the 10-byte body laid out below: two 16-bit
// numerators, two 16-bit denominators and two 8-bit exponents.
constexpr uint64_t kRescBoxSize = 18;

// Where a candidate box starts in the file and its full length, header included; a size of 0 marks
// an open-ended box.
struct Place {
    bool found = false;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The first "resc" of a "res " box, else its first sub-box.
void SearchRes(jp2_box_reader& res, Place& place)
{
    // When there is no "resc", the first sub-box of any type is returned, so Rewrite may overwrite
    // it, but only if it is exactly 18 bytes; with no sub-boxes, place.found stays false.
    Place first;
    jp2_box_reader sub;
    while (res.is_open()) {
        // The position is read before open_sub, so it is the sub-box's header offset and the size
        // below spans header plus contents.
        const uint64_t offset = res.position;
        if (!sub.open_sub(&res))
            break;
        const Place here{true, offset, sub.open_ended ? 0 : sub.contents_end - offset};
        const bool resc = sub.box_type == jp2_capture_resolution_4cc;
        // Closing the sub-box moves res past it, so the loop reaches the next one or ends.
        sub.close();
        if (resc) {
            place = here;
            return;
        }
        if (!first.found)
            first = here;
    }
    place = first;
}

// Returns 0 when the file has no "res " box, leaving the file untouched; returns -9 when the "res
// " box has no 18-byte slot or the seek or write fails.
int Rewrite(jp2_box_reader& box, LX_HFILE file, double value)
{
    Place place;
    bool haveRes = false;
    while (!place.found && box.open(file)) {
        if (box.box_type == jp2_header_4cc) {
            jp2_box_reader sub;
            while (!place.found && box.is_open() && sub.open_sub(&box)) {
                if (sub.box_type == jp2_resolution_4cc) {
                    haveRes = true;
                    SearchRes(sub, place);
                }
                sub.close();
            }
        }
        // An open-ended top-level box runs to the end of the file, so no box can follow it.
        const bool openEnded = box.open_ended;
        box.close();
        if (openEnded)
            break;
    }
    if (!haveRes) {
        LX_TRACE(u"gnr_imageformat_jp2: No resolution box.");
        return 0;
    }
    // Only a place of the size of a "resc" box can take one.
    if (!place.found || place.size != kRescBoxSize)
        return -9;
    uint16_t n = 0;
    int8_t e = 0;
    // Both axes get the same value, written as n / 32768 times ten to the power e.
    jp2_encode_resolution(value, n, e);
    uint8_t b[kRescBoxSize];
    jp2_io::put_u32(b, uint32_t(kRescBoxSize));
    jp2_io::put_u32(b + 4, jp2_capture_resolution_4cc);
    b[8] = uint8_t(n >> 8);
    b[9] = uint8_t(n);
    b[10] = 0x80; // 32768
    b[11] = 0;
    b[12] = uint8_t(n >> 8);
    b[13] = uint8_t(n);
    b[14] = 0x80;
    b[15] = 0;
    b[16] = uint8_t(e);
    b[17] = uint8_t(e);
    // The new box has the old box's exact length, so it is written over the same bytes and no
    // other offset in the file moves.
    return jp2_io::seek(file, nullptr, place.offset) && jp2_io::write(file, nullptr, b, sizeof b)
               ? 0
               : -9;
}

} // namespace

// A failed open returns its status before any box is read; exceptions from the walk become -9, and
// the file is always flushed and closed once it was opened.
int LX_WriteJp2CaptureResolution(const char16_t* path, double value, jp2_read_error* readError)
{
    LX_HFILE file = LX_INVALID_HFILE;
    int status = jp2_edit::open_checked(path, file, readError);
    if (status != 0)
        return status;
    jp2_box_reader box;
    try {
        status = Rewrite(box, file, value);
    } catch (const CLxJP2ErrorException&) {
        status = -9;
    }
    // The box reader's error is handed over whatever the status, so the caller can see why the
    // walk stopped.
    if (readError)
        readError->take(box.read_error());
    // A lost write may show only at fsync or close.
    if (LX_FlushCloseFile(file, path) != 0 && status == 0)
        status = -9;
    return status;
}
