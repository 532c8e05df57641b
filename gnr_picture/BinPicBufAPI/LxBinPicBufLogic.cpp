// Whole-picture logic, copies, canvas changes and one-pixel shifts.
#include <cstring>

#include "LxBinPicBufCheck.h"
#include "gnr_picture/BinPicBufAPI/LxBinPicBufAPI.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAlloc.h"

using namespace lx_bin;
using Op = CLxBinPicMemAPI::BinaryOp;

namespace
{

// Offset of the overlap inside a picture's extent by the placement flags.
uint32_t Place(uint32_t extent, uint32_t overlap, uint32_t flags, uint32_t centre, uint32_t end)
{
    // The centre flag wins over the end flag. For example, an extent of 10 with an overlap of 4
    // gives 3 when centred, 6 at the end and 0 otherwise. Callers pass the smaller of the two
    // extents as the overlap, so the subtraction cannot wrap.
    if (flags & centre)
        return (extent - overlap) / 2;
    if (flags & end)
        return extent - overlap;
    return 0;
}

bool RectInside(const SLxBinPicBuf* pic, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    // The sums are widened to 64 bits so that a large x plus w cannot wrap around and pass the
    // test.
    return static_cast<uint64_t>(x) + w <= pic->uiWidth &&
           static_cast<uint64_t>(y) + h <= pic->uiHeight;
}

template <class LineFn> void EachLine(SLxBinPicBuf* dst, const SLxBinPicBuf* src, LineFn fn)
{
    // Callers check SameSize first, so walking the destination's height also stays within the
    // source's rows.
    uint32_t n = MinLineBytes(dst, src);
    for (uint32_t y = 0; y < dst->uiHeight; ++y)
        fn(Line(dst, y), Line(src, y), n);
}

// Combines lines whole bytes at a time by op; other ops leave the line.
void PutLine(uint8_t* dst, const uint8_t* src, uint32_t n, Op op)
{
    // Ops other than replace, or and and leave the destination line untouched. Replace uses
    // memmove because ShiftUp and ShiftDown hand it the same line as source and destination for
    // the edge row when the pictures are one.
    switch (op) {
    case CLxBinPicMemAPI::eBinReplace:
        std::memmove(dst, src, n);
        break;
    case CLxBinPicMemAPI::eBinOr:
        Memory_Or(dst, src, n);
        break;
    case CLxBinPicMemAPI::eBinAnd:
        Memory_And(dst, src, n);
        break;
    default:
        break;
    }
}

bool KnownOp(Op op)
{
    // These are the three ops that PutLine acts on; ShiftLeft returns 0 without touching the
    // destination for any other op.
    return op == CLxBinPicMemAPI::eBinReplace || op == CLxBinPicMemAPI::eBinOr ||
           op == CLxBinPicMemAPI::eBinAnd;
}

} // namespace

void CLxBinPicBufAPI::Copy(SLxBinPicBuf* dst, const SLxBinPicBuf* src)
{
    // Copying a picture onto itself is skipped; otherwise only the rows and bytes that both
    // pictures share are copied.
    if (!HasPixels(dst) || !HasPixels(src) || dst == src)
        return;
    uint32_t lines = dst->uiHeight < src->uiHeight ? dst->uiHeight : src->uiHeight;
    uint32_t n = MinLineBytes(dst, src);
    // With equal strides the shared rows are moved as a single block of n * lines bytes instead of
    // row by row.
    if (dst->uiWidthBytes == src->uiWidthBytes) {
        std::memmove(dst->pData, src->pData, static_cast<size_t>(n) * lines);
        return;
    }
    for (uint32_t y = 0; y < lines; ++y)
        std::memmove(Line(dst, y), Line(src, y), n);
}

void CLxBinPicBufAPI::Copy_FitToDest(SLxBinPicBuf* dst, const SLxBinPicBuf* src)
{
    if (!HasPixels(dst) || !HasPixels(src))
        return;
    uint32_t w = dst->uiWidth < src->uiWidth ? dst->uiWidth : src->uiWidth;
    uint32_t h = dst->uiHeight < src->uiHeight ? dst->uiHeight : src->uiHeight;
    // The top-left overlap is copied pixel-exact through CopyRect, not whole bytes as in Copy.
    CopyRect(0, 0, w, h, dst, 0, 0, src);
}

void CLxBinPicBufAPI::CopyRect(uint32_t dstX, uint32_t dstY, uint32_t width, uint32_t height,
                               SLxBinPicBuf* dst, uint32_t srcX, uint32_t srcY,
                               const SLxBinPicBuf* src)
{
    // A rectangle that leaves either picture cancels the whole copy; nothing is clipped.
    if (!HasPixels(dst) || !HasPixels(src) || width == 0 || height == 0 ||
        !RectInside(dst, dstX, dstY, width, height) || !RectInside(src, srcX, srcY, width, height))
        return;
    // Line by line so that the pixel count never overflows 32 bits.
    for (uint32_t y = 0; y < height; ++y)
        CLxBinPicMemAPI::Copy(Line(dst, dstY + y), dstX, 0, Line(src, srcY + y), srcX, 0, width,
                              width, CLxBinPicMemAPI::eBinReplace);
}

void CLxBinPicBufAPI::ResizeCanvas(SLxBinPicBuf* dst, const SLxBinPicBuf* src, uint32_t flags)
{
    if (!HasPixels(dst) || !HasPixels(src))
        return;
    uint32_t w = dst->uiWidth < src->uiWidth ? dst->uiWidth : src->uiWidth;
    uint32_t h = dst->uiHeight < src->uiHeight ? dst->uiHeight : src->uiHeight;
    // Each picture places the overlap by the same flags. For example, with a destination 100 wide,
    // a source 60 wide and centring in x, w is 60, dstX is 20 and srcX is 0. With a destination 40
    // wide, w is 40, dstX is 0 and srcX is 10, so the middle of the source is kept.
    CopyRect(Place(dst->uiWidth, w, flags, eCanvasCenterX, eCanvasRight),
             Place(dst->uiHeight, h, flags, eCanvasCenterY, eCanvasBottom), w, h, dst,
             Place(src->uiWidth, w, flags, eCanvasCenterX, eCanvasRight),
             Place(src->uiHeight, h, flags, eCanvasCenterY, eCanvasBottom), src);
}

void CLxBinPicBufAPI::AdjustCanvas(SLxBinPicBuf* pic, uint32_t width, uint32_t height,
                                   uint32_t flags)
{
    if (!pic || (pic->uiWidth == width && pic->uiHeight == height))
        return;
    SLxBinPicBuf fresh;
    Init(&fresh);
    // If the new block cannot be had for a non-zero size, the call returns at once. For a zero
    // size, the code still falls through, frees the old pixels and leaves the picture as the
    // fresh, empty buffer.
    if (Reinit(&fresh, width, height, 0, true) == 0) {
        ResizeCanvas(&fresh, pic, flags);
    } else if (width != 0 && height != 0) {
        // The new block was refused: the picture stays as it was.
        LX_TRACE(u"CLxBinPicBufAPI::AdjustCanvas: no memory for %u x %u pixels; the picture is "
                 u"left as it was.",
                 width, height);
        return;
    }
    // The old pixels are freed only after the overlap has been copied out of them.
    CLxAlloc::Free(pic->pData);
    *pic = fresh;
}

void CLxBinPicBufAPI::Complement(SLxBinPicBuf* pic)
{
    if (!HasPixels(pic))
        return;
    for (uint32_t y = 0; y < pic->uiHeight; ++y)
        neg_on_bin(Line(pic, y), 0, 0, pic->uiWidth, pic->uiWidth);
}

void CLxBinPicBufAPI::Complement(SLxBinPicBuf* dst, const SLxBinPicBuf* src)
{
    // The picture is complemented row by row over the shared width, so padding bits past uiWidth
    // are not meant to be touched.
    if (!SameSize(dst, src))
        return;
    for (uint32_t y = 0; y < dst->uiHeight; ++y)
        neg_bin_to_bin(Line(dst, y), 0, 0, Line(src, y), 0, 0, dst->uiWidth, dst->uiWidth);
}

void CLxBinPicBufAPI::And(SLxBinPicBuf* dst, const SLxBinPicBuf* src)
{
    if (SameSize(dst, src))
        EachLine(dst, src, [](uint8_t* d, const uint8_t* s, uint32_t n) { Memory_And(d, s, n); });
}

void CLxBinPicBufAPI::Or(SLxBinPicBuf* dst, const SLxBinPicBuf* src)
{
    if (SameSize(dst, src))
        EachLine(dst, src, [](uint8_t* d, const uint8_t* s, uint32_t n) { Memory_Or(d, s, n); });
}

void CLxBinPicBufAPI::Xor(SLxBinPicBuf* dst, const SLxBinPicBuf* src)
{
    if (SameSize(dst, src))
        EachLine(dst, src, [](uint8_t* d, const uint8_t* s, uint32_t n) { Memory_Xor(d, s, n); });
}

void CLxBinPicBufAPI::And_FillDestAndSource(SLxBinPicBuf* a, SLxBinPicBuf* b)
{
    if (!SameSize(a, b))
        return;
    uint32_t n = MinLineBytes(a, b);
    for (uint32_t y = 0; y < a->uiHeight; ++y)
        Memory_And_FillDestAndSource(Line(a, y), Line(b, y), n);
}

void CLxBinPicBufAPI::Or_FillDestAndSource(SLxBinPicBuf* a, SLxBinPicBuf* b)
{
    if (!SameSize(a, b))
        return;
    uint32_t n = MinLineBytes(a, b);
    for (uint32_t y = 0; y < a->uiHeight; ++y)
        Memory_Or_FillDestAndSource(Line(a, y), Line(b, y), n);
}

void CLxBinPicBufAPI::Copy_2x(SLxBinPicBuf* a, SLxBinPicBuf* b, const SLxBinPicBuf* src)
{
    // Both destinations must match the source size; otherwise an assertion is raised and neither
    // is written.
    if (!SameSize(a, src) || !SameSize(b, src)) {
        DiagAssertW(0, u"true", u"K3LxBinPicBuf::Copy_2x, sour and dest sizes are different",
                    "gnr_picture/BinPicBufAPI/BinPicBufAPI", 356);
        return;
    }
    Copy(a, src);
    Copy(b, src);
}

void CLxBinPicBufAPI::FlipCopy(SLxBinPicBuf* dst, const SLxBinPicBuf* src)
{
    // Flipping a picture onto itself is refused, because copying in place would overwrite rows
    // before they are read.
    if (!HasPixels(dst) || !HasPixels(src) || dst == src)
        return;
    uint32_t lines = dst->uiHeight < src->uiHeight ? dst->uiHeight : src->uiHeight;
    uint32_t n = MinLineBytes(dst, src);
    // Destination row y takes source row lines - 1 - y, turning the shared height upside down.
    for (uint32_t y = 0; y < lines; ++y)
        std::memmove(Line(dst, y), Line(src, lines - 1 - y), n);
}

int CLxBinPicBufAPI::ShiftLeft(SLxBinPicBuf* dst, const SLxBinPicBuf* src, Op op)
{
    if (!SameSize(dst, src))
        return -9;
    if (!KnownOp(op))
        return 0;
    uint32_t n = MinLineBytes(dst, src);
    uint32_t last = dst->uiWidth - 1;
    for (uint32_t y = 0; y < dst->uiHeight; ++y) {
        uint8_t* d = Line(dst, y);
        // The destination's old rightmost pixel is saved before the shift, because with or a zero
        // entering from the right leaves that pixel as it was.
        bool kept = GetBit(d, last);
        CLxBinPicMemAPI::ShiftLineLeft(d, Line(src, y), n, op);
        // The pixel entering from the right is 0, whatever the padding holds.
        SetBit(d, last, op == CLxBinPicMemAPI::eBinOr ? kept : false);
    }
    return 0;
}

int CLxBinPicBufAPI::ShiftRight(SLxBinPicBuf* dst, const SLxBinPicBuf* src, Op op)
{
    if (!SameSize(dst, src))
        return -9;
    uint32_t n = MinLineBytes(dst, src);
    // The op is passed straight through, and no edge pixel is restored afterwards.
    for (uint32_t y = 0; y < dst->uiHeight; ++y)
        CLxBinPicMemAPI::ShiftLineRight(Line(dst, y), Line(src, y), n, op);
    return 0;
}

int CLxBinPicBufAPI::ShiftLeftInplace(SLxBinPicBuf* pic)
{
    if (!HasPixels(pic))
        return -9;
    uint32_t last = pic->uiWidth - 1;
    for (uint32_t y = 0; y < pic->uiHeight; ++y) {
        uint8_t* line = Line(pic, y);
        // The rightmost pixel is saved and put back after the shift, so the right column keeps its
        // value instead of taking padding bits.
        bool kept = GetBit(line, last);
        CLxBinPicMemAPI::ShiftLineLeftInplace(line, pic->uiWidthBytes);
        SetBit(line, last, kept);
    }
    return 0;
}

int CLxBinPicBufAPI::ShiftRightInplace(SLxBinPicBuf* pic)
{
    if (!HasPixels(pic))
        return -9;
    for (uint32_t y = 0; y < pic->uiHeight; ++y) {
        uint8_t* line = Line(pic, y);
        bool kept = GetBit(line, 0);
        CLxBinPicMemAPI::ShiftLineRightInplace(line, pic->uiWidthBytes);
        // A set left pixel is set again after the shift; a clear one keeps whatever the shift
        // brought in.
        if (kept)
            SetBit(line, 0, true);
    }
    return 0;
}

int CLxBinPicBufAPI::ShiftUp(SLxBinPicBuf* dst, const SLxBinPicBuf* src, Op op)
{
    if (!SameSize(dst, src))
        return -9;
    uint32_t n = MinLineBytes(dst, src);
    uint32_t h = dst->uiHeight;
    // Working top down lets the source be the destination, because row y + 1 is read before it is
    // written.
    for (uint32_t y = 0; y + 1 < h; ++y)
        PutLine(Line(dst, y), Line(src, y + 1), n, op);
    // The bottom row is combined with its own source row, so the edge row repeats instead of
    // becoming clear.
    PutLine(Line(dst, h - 1), Line(src, h - 1), n, op);
    return 0;
}

int CLxBinPicBufAPI::ShiftDown(SLxBinPicBuf* dst, const SLxBinPicBuf* src, Op op)
{
    if (!SameSize(dst, src))
        return -9;
    uint32_t n = MinLineBytes(dst, src);
    // Bottom up, so that the source may be the destination.
    for (uint32_t y = dst->uiHeight - 1; y > 0; --y)
        PutLine(Line(dst, y), Line(src, y - 1), n, op);
    // The top row likewise combines with source row 0, repeating the edge.
    PutLine(Line(dst, 0), Line(src, 0), n, op);
    return 0;
}
