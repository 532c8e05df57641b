// The framed 16-bit working picture of thinning, laid over memory the
// thread keeps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gnr_picture/BinPicBufAPI/LxBinPicBuf.h"
#include "gnr_picture/LxThreadBlock.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"

namespace lx_bin
{

// (W + 2) x (H + 2) one-component 16-bit samples, lines of exactly
// (W + 2) x 2 bytes: working pixel (x + 1, y + 1) is picture pixel (x, y),
// the outer ring is the frame. The samples live in a block the thread
// keeps (LxThreadBlock.h), so a warm call faults in no fresh pages; the
// record does not own them.
class Work16
{
  public:
    Work16() { CLxPicBufAPI::Init(&pic_); }

    // The frame zeroed, the inside as the block's last user left it: the
    // caller fills it. False without memory, or past the largest picture
    // CLxPicBufAPI makes.
    bool Make(uint32_t width, uint32_t height, lxpic::ThreadBytes& block)
    {
        const uint64_t w = uint64_t(width) + 2, h = uint64_t(height) + 2;
        if (w * 2 * h >= 0x7FFFFFFF || !block.Fit(size_t(w * 2 * h), lxpic::Pages::large))
            return false;
        pic_.uiWidth = uint32_t(w);
        pic_.uiHeight = uint32_t(h);
        pic_.uiWidthBytes = uint32_t(w * 2);
        pic_.uiBpc = 16;
        pic_.uiComps = 1;
        pic_.uiSize = uint32_t(w * 2 * h);
        pic_.pData = block.data();
        SetFrame(0);
        return true;
    }
    void SetFrame(uint16_t value)
    {
        uint16_t* d = data();
        const ptrdiff_t s = stride();
        const uint32_t w = width(), h = height();
        for (uint32_t x = 0; x < w; ++x)
            d[x] = d[(h - 1) * s + x] = value;
        for (uint32_t y = 0; y < h; ++y)
            d[y * s] = d[y * s + w - 1] = value;
    }
    SLxPicBuf* get() { return &pic_; }
    uint16_t* data() { return static_cast<uint16_t*>(pic_.pData); }
    uint32_t width() const { return pic_.uiWidth; }
    uint32_t height() const { return pic_.uiHeight; }
    ptrdiff_t stride() const { return ptrdiff_t(pic_.uiWidth); }
    size_t samples() const { return size_t(pic_.uiWidth) * pic_.uiHeight; }

  private:
    SLxPicBuf pic_;
};

} // namespace lx_bin
