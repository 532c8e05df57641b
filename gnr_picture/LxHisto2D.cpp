// The joint histogram record: preparation, copies and counting through the
// raw-memory kernel.
#include "gnr_picture/LxHisto2D.h"

#include <cstring>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAlloc.h"

namespace
{

// Bytes in a size-by-size table of bins, with size taken from GetSize: at 12 bits and 32-bit bins
// this is 256 × 256 × 4 = 262144 bytes.
size_t binBytes(uint32_t bits, uint32_t binSize)
{
    const size_t size = CLxHisto2DAPI::GetSize(bits);
    return size * size * binSize;
}

// Returns 0; -4 for a null argument; -2 for a depth outside 1..16; -3 when memory fails. The bins
// are reused unchanged when the depth and bin size match, otherwise they are replaced by a zeroed
// block.
int reinit(SLxHisto2D* h, const SLxPicBufDesc* desc, uint32_t binSize)
{
    if (!h || !desc)
        return -4;
    if (desc->uiBpc == 0 || desc->uiBpc > 16)
        return -2;
    h->uiWidth = desc->uiWidth;
    h->uiHeight = desc->uiHeight;
    // Only area mode 1 keeps its own area size; every other mode takes the whole picture as its
    // area.
    if (h->uiAreaMode != 1) {
        h->uiAreaWidth = desc->uiWidth;
        h->uiAreaHeight = desc->uiHeight;
    }
    if (h->pBins && h->uiBits == desc->uiBpc && h->uiBinSize == binSize)
        return 0;
    CLxAlloc::Free(h->pBins);
    h->uiBinSize = binSize;
    h->uiBits = desc->uiBpc;
    h->pBins = CLxAlloc::Alloc(LX_HEAP_ZERO_MEMORY, binBytes(h->uiBits, binSize));
    return h->pBins ? 0 : -3;
}

bool insidePicture(const SLxHisto2D& h, const SLxPicBuf& pic)
{
    // The sums are taken in 64 bits so a large origin plus size cannot wrap round and pass the
    // test.
    return h.uiAreaWidth != 0 && h.uiAreaHeight != 0 &&
           uint64_t(h.uiAreaX) + h.uiAreaWidth <= pic.uiWidth &&
           uint64_t(h.uiAreaY) + h.uiAreaHeight <= pic.uiHeight;
}

} // namespace

void CLxHisto2DAPI::Init(SLxHisto2D* histo)
{
    if (!histo)
        return;
    *histo = SLxHisto2D{};
    // Steps of 1 count every pixel. The bin size stays 0, so Calculate refuses the record until
    // Reinit32 or Reinit64 has run.
    histo->uiStepX = 1;
    histo->uiStepY = 1;
}

int CLxHisto2DAPI::Reinit32(SLxHisto2D* histo, const SLxPicBufDesc* desc)
{
    return reinit(histo, desc, 4);
}

int CLxHisto2DAPI::Reinit64(SLxHisto2D* histo, const SLxPicBufDesc* desc)
{
    return reinit(histo, desc, 8);
}

int CLxHisto2DAPI::Copy(SLxHisto2D* dst, const SLxHisto2D* src)
{
    if (!dst || !src || !src->pBins || (src->uiBinSize != 4 && src->uiBinSize != 8) ||
        src->uiBits == 0 || src->uiBits > 16)
        return -4;
    if (dst == src)
        return 0;
    const size_t bytes = binBytes(src->uiBits, src->uiBinSize);
    void* bins = dst->pBins;
    // dst keeps its block only when its byte count equals src's; memcpy then fills every byte
    // either way.
    if (!bins || binBytes(dst->uiBits, dst->uiBinSize) != bytes) {
        CLxAlloc::Free(bins);
        bins = CLxAlloc::Alloc(0, bytes);
    }
    *dst = *src;
    dst->pBins = bins;
    if (!bins)
        return -3;
    std::memcpy(bins, src->pBins, bytes);
    return 0;
}

void CLxHisto2DAPI::ResetToZero(SLxHisto2D* histo)
{
    if (histo && histo->pBins && histo->uiBits != 0 && histo->uiBits <= 16)
        std::memset(histo->pBins, 0, binBytes(histo->uiBits, histo->uiBinSize));
}

void CLxHisto2DAPI::Free(SLxHisto2D* histo)
{
    if (!histo)
        return;
    CLxAlloc::Free(histo->pBins);
    // The pointer is nulled so a later reinit allocates again instead of reusing the freed block.
    histo->pBins = nullptr;
}

uint32_t CLxHisto2DAPI::GetSize(unsigned bits)
{
    // Through int32_t a huge unsigned value turns negative and gets 256: 0 gives 1, 7 gives 128,
    // and 8 and above give 256.
    return int32_t(bits) < 8 && int32_t(bits) >= 0 ? uint32_t(1) << bits : 256u;
}

int CLxHisto2DAPI::Calculate(SLxHisto2D* histo, const SLxPicBuf* pic, unsigned compA,
                             unsigned compB, bool reset)
{
    if (!histo || !pic)
        return -4;
    const SLxPicBufDesc desc{pic->uiWidth, pic->uiHeight, pic->uiWidthBytes,
                             pic->uiBpc,   pic->uiComps,  pic->uiSize};
    // A record never prepared has no bin size to count in.
    int status = -4;
    // The record's existing bin size chooses the reinit, so preparing may reallocate when the
    // picture's depth differs but never switches between 32 and 64 bits.
    if (histo->uiBinSize == 4)
        status = Reinit32(histo, &desc);
    else if (histo->uiBinSize == 8)
        status = Reinit64(histo, &desc);
    if (status == 0 && !pic->pData)
        status = -4;
    if (status != 0) {
        LX_TRACE(u"CLxHisto2DAPI::Calculate: nothing counted, the record or picture is not "
                 u"usable (%d).",
                 status);
        return status;
    }
    // Without reset, counts add to what the bins hold. The clearing comes before the area check,
    // so a rejected area still leaves the bins zeroed.
    if (reset)
        ResetToZero(histo);
    const uint8_t* start = static_cast<const uint8_t*>(pic->pData);
    uint32_t width = pic->uiWidth;
    uint64_t pixels = uint64_t(pic->uiWidth) * pic->uiHeight;
    if (histo->uiAreaMode == 1) {
        if (!insidePicture(*histo, *pic)) {
            LX_TRACE(u"CLxHisto2DAPI::Calculate: the area is not inside the picture.");
            return -4;
        }
        // Moves to the area's top-left pixel: whole rows by the row stride, then columns by
        // components times component bytes.
        start += size_t(histo->uiAreaY) * pic->uiWidthBytes +
                 size_t(histo->uiAreaX) * pic->uiComps * CLxPicBufAPI::CalcCompSize(pic->uiBpc);
        width = histo->uiAreaWidth;
        pixels = uint64_t(histo->uiAreaWidth) * histo->uiAreaHeight;
    } else if (histo->uiAreaMode != 0) {
        // Any mode other than 0 and 1 counts nothing and reports success.
        return 0;
    }
    // The kernel takes the pixel count as 32 bits.
    if (pixels > 0xFFFFFFFFu) {
        LX_TRACE(u"CLxHisto2DAPI::Calculate: %llu pixels are more than one call counts.",
                 static_cast<unsigned long long>(pixels));
        return -2;
    }
    status = CLxPicMemAPI::GetHistogram2DEx(
        histo->pBins, histo->uiBinSize, start, pic->uiWidthBytes, pic->uiComps, pic->uiBpc, compA,
        compB, histo->uiStepX, histo->uiStepY, width, uint32_t(pixels));
    if (status != 0)
        LX_TRACE(u"CLxHisto2DAPI::Calculate: components %u and %u of a picture of %u "
                 u"components, %u bits, cannot be counted (%d).",
                 compA, compB, pic->uiComps, unsigned(pic->uiBpc), status);
    return status;
}

int CLxHisto2DAPI::CalculateUnderBinary(SLxHisto2D*, const SLxPicBuf*, unsigned, unsigned,
                                        const SLxPicBuf*, bool)
{
    // Returns -2 for every argument and counts nothing.
    return -2;
}

uint64_t CLxHisto2DAPI::GetValue(const SLxHisto2D* histo, unsigned a, unsigned b)
{
    // Errors come back as negative numbers converted to uint64_t.
    if (!histo)
        return uint64_t(int64_t(-4));
    const uint32_t size = GetSize(histo->uiBits);
    if (a >= size || b >= size)
        return uint64_t(int64_t(-4));
    if (!histo->pBins || (histo->uiBinSize != 4 && histo->uiBinSize != 8))
        return uint64_t(int64_t(-9));
    // The table is row-major with a as the row: at 8 bits, (3, 5) is entry 3 × 256 + 5 = 773.
    const size_t i = size_t(size) * a + b;
    return histo->uiBinSize == 4 ? static_cast<const uint32_t*>(histo->pBins)[i]
                                 : static_cast<const uint64_t*>(histo->pBins)[i];
}
