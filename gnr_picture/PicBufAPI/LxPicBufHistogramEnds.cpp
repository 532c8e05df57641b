// The ends of a picture's histogram, by fraction or by count.
#include <algorithm>

#include "gnr_picture/LxHisto.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/PicBufAPI/LxPicBufPrepare.h"

using namespace lxpicbuf;

namespace
{

// A histogram record released on every path.
class ScopedHisto
{
  public:
    // Init runs on construction and Free on destruction, so every early return releases the
    // histogram. Copying is deleted so that Free cannot run twice on one record.
    ScopedHisto() { CLxHistoAPI::Init(&m_h); }
    ~ScopedHisto() { CLxHistoAPI::Free(&m_h); }
    ScopedHisto(const ScopedHisto&) = delete;
    ScopedHisto& operator=(const ScopedHisto&) = delete;
    SLxHisto* get() { return &m_h; }

  private:
    SLxHisto m_h;
};

// Counts the whole picture into histo, in 2^histBits bins a component
// (samples shifted down by bits - histBits when deeper).
int countPicture(SLxHisto* histo, const SLxPicBuf& pic, uint32_t histBits)
{
    // histBits is passed as the depth so that the histogram gets 2^histBits bins a component
    // rather than the picture's own count.
    const SLxPicBufDesc desc{pic.uiWidth,       pic.uiHeight, pic.uiWidthBytes,
                             uint8_t(histBits), pic.uiComps,  pic.uiSize};
    const uint64_t pixels = uint64_t(pic.uiWidth) * pic.uiHeight;
    // The pixel count chooses between the 32-bit and 64-bit reinitialisation.
    const int prepared = pixels < 0xFFFFFFFFull ? CLxHistoAPI::Reinit32(histo, &desc)
                                                : CLxHistoAPI::Reinit64(histo, &desc);
    if (prepared != 0)
        return prepared;
    // An empty picture is counted with 0 pixels, leaving the reinitialised bins as they are.
    const uint32_t count = isEmpty(pic) ? 0 : pixelCount(pic);
    // At full depth each sample is its own bin; otherwise GetHistogramDiv takes histBits to bin
    // the deeper samples.
    if (histBits == pic.uiBpc)
        return CLxPicMemAPI::GetHistogram(histo->ppCompHisto, histo->uiBinSize, pic.pData,
                                          pic.uiWidthBytes, pic.uiComps, pic.uiBpc, pic.uiWidth,
                                          count);
    return CLxPicMemAPI::GetHistogramDiv(histo->ppCompHisto, histo->uiBinSize, histBits, pic.pData,
                                         pic.uiWidthBytes, pic.uiComps, pic.uiBpc, pic.uiWidth,
                                         count);
}

using AbsSearch = int (*)(const SLxHisto*, unsigned*, unsigned*, unsigned, unsigned);

int findAbsEnds(AbsSearch search, const SLxPicBuf* pic, unsigned* low, unsigned* high,
                unsigned lowCount, unsigned highCount)
{
    // -4 comes back without a picture or when neither end is asked for.
    if (!pic || (!low && !high))
        return -4;
    if (!coversFormat(pic))
        return -9;
    // Deeper pictures are counted in 2^16 bins and the ends shifted back.
    const uint32_t histBits = std::min<uint32_t>(pic->uiBpc, 16);
    ScopedHisto histo;
    int status = countPicture(histo.get(), *pic, histBits);
    if (status == 0)
        status = search(histo.get(), low, high, lowCount, highCount);
    // Pictures of 16 bits or fewer return the search's ends unchanged.
    const uint32_t shift = pic->uiBpc - histBits;
    if (status != 0 || shift == 0)
        return status;
    for (uint32_t c = 0; c < pic->uiComps; ++c) {
        // Each end is shifted only when it was requested with a nonzero count. With shift 4, a low
        // bin 3 becomes 48 and a high bin 3 becomes 63, the first and last sample values that the
        // bin holds.
        if (low && lowCount != 0)
            low[c] <<= shift;
        if (high && highCount != 0)
            high[c] = high[c] << shift | ((1u << shift) - 1u);
    }
    return 0;
}

} // namespace

int CLxPicBufAPI::FindLowHighInHistogram(const SLxPicBuf* pic, unsigned* low, unsigned* high,
                                         double lowFraction, double highFraction)
{
    if (!pic || (!low && !high))
        return -4;
    if (!coversFormat(pic))
        return -9;
    ScopedHisto histo;
    // The picture is counted at its own depth, so GetLowHigh's ends need no shifting afterwards.
    const int status = countPicture(histo.get(), *pic, pic->uiBpc);
    if (status != 0)
        return status;
    return CLxHistoAPI::GetLowHigh(histo.get(), low, high, lowFraction, highFraction);
}

int CLxPicBufAPI::FindLowHighAbsInHistogram(const SLxPicBuf* pic, unsigned* low, unsigned* high,
                                            unsigned lowCount, unsigned highCount)
{
    // The search for the ends is delegated to CLxHistoAPI::GetLowHighAbs, and the shared binning
    // and shifting follow the same path as FindLowHighFreqAbsInHistogram.
    return findAbsEnds(CLxHistoAPI::GetLowHighAbs, pic, low, high, lowCount, highCount);
}

int CLxPicBufAPI::FindLowHighFreqAbsInHistogram(const SLxPicBuf* pic, unsigned* low, unsigned* high,
                                                unsigned lowCount, unsigned highCount)
{
    // This differs from FindLowHighAbsInHistogram only in delegating the search to
    // CLxHistoAPI::GetLowHighFreqAbs.
    return findAbsEnds(CLxHistoAPI::GetLowHighFreqAbs, pic, low, high, lowCount, highCount);
}
