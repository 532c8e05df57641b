/*
 * PicRec and BinRec own a library picture buffer. Each constructor calls Init and then Reinit with
 * a pitch it works out itself, and each copy constructor reallocates the same geometry and copies
 * the whole buffer. The fill methods then write pseudo-random content from a shared Random. Hash
 * feeds the geometry fields into a Family first and then only the bytes that hold pixels, line by
 * line.
 */
#include "picbuf_records.h"

#include <algorithm>

namespace ohash
{

PicRec::PicRec(uint32_t w, uint32_t h, uint32_t bits, uint32_t comps, uint32_t extraPitch,
               Random& rnd)
{
    CLxPicBufAPI::Init(&pic);
    const uint32_t sb = SampleBytes(bits);
    // The line holds w * comps samples, plus extraPitch rounded up to a whole number of samples.
    // For example, with sb = 2, w = 5, comps = 3 and extraPitch = 3, the pitch is 30 + (3 + 1) / 2
    // * 2 = 34.
    const uint32_t pitch = w * comps * sb + (extraPitch + sb - 1) / sb * sb;
    CLxPicBufAPI::Reinit(&pic, w, h, pitch, bits, comps, true);
    // Fill runs only after Reinit, because it returns at once while pData is null.
    Fill(rnd);
}

PicRec::PicRec(const PicRec& other)
{
    CLxPicBufAPI::Init(&pic);
    // The copy uses the other record's pitch rather than recomputing it, so the single memcpy of
    // uiSize bytes lines up byte for byte, padding included.
    CLxPicBufAPI::Reinit(&pic, other.pic.uiWidth, other.pic.uiHeight, other.pic.uiWidthBytes,
                         other.pic.uiBpc, other.pic.uiComps, true);
    if (pic.pData && other.pic.pData)
        std::memcpy(pic.pData, other.pic.pData, pic.uiSize);
}

void PicRec::Fill(Random& rnd)
{
    if (!pic.pData)
        return;
    auto* p = static_cast<uint8_t*>(pic.pData);
    // Every byte is randomized, padding too. The masking loop below visits only sample bytes, so
    // the padding keeps its random values.
    for (uint32_t i = 0; i < pic.uiSize; ++i)
        p[i] = uint8_t(rnd.Next());
    const uint32_t sb = SampleBytes(pic.uiBpc);
    // Shifting a 64-bit one by 64 is undefined, so depths of 64 bits and more keep their raw
    // random bytes. For 12 bits the mask is 0xFFF.
    if (pic.uiBpc >= 64)
        return;
    const uint64_t mask = (uint64_t(1) << pic.uiBpc) - 1;
    for (uint32_t y = 0; y < pic.uiHeight; ++y)
        for (uint32_t i = 0; i < pic.uiWidth * pic.uiComps; ++i) {
            uint8_t* s = p + size_t(y) * pic.uiWidthBytes + size_t(i) * sb;
            uint64_t v = 0;
            // Copying sb bytes through a zeroed 64-bit value, rather than casting the pointer,
            // avoids alignment and aliasing problems for 3-byte and other odd sample sizes.
            std::memcpy(&v, s, sb);
            v &= mask;
            std::memcpy(s, &v, sb);
        }
}

void PicRec::FillBlobs(Random& rnd)
{
    if (!pic.pData)
        return;
    const uint32_t sb = SampleBytes(pic.uiBpc);
    // top is the largest sample value at this depth, with all 64 bits set at 64 bits and above,
    // where the shift would be undefined.
    const uint64_t top = pic.uiBpc >= 64 ? ~uint64_t(0) : (uint64_t(1) << pic.uiBpc) - 1;
    struct Disc {
        int x, y, r;
    };
    std::vector<Disc> discs;
    // One disc per 60 pixels, plus one, so even a 1x1 picture gets a disc. A 16x8 picture gets 1 +
    // 128 / 60 = 3.
    const uint32_t n = 1 + (pic.uiWidth * pic.uiHeight) / 60;
    for (uint32_t i = 0; i < n; ++i)
        discs.push_back(
            {int(rnd.Below(pic.uiWidth)), int(rnd.Below(pic.uiHeight)), int(1 + rnd.Below(5))});
    auto* p = static_cast<uint8_t*>(pic.pData);
    for (uint32_t y = 0; y < pic.uiHeight; ++y)
        for (uint32_t x = 0; x < pic.uiWidth; ++x) {
            bool in = false;
            // The || short-circuits, so once a pixel is found inside one disc the remaining
            // distances are not computed.
            for (const Disc& d : discs)
                in = in ||
                     (int(x) - d.x) * (int(x) - d.x) + (int(y) - d.y) * (int(y) - d.y) <= d.r * d.r;
            for (uint32_t c = 0; c < pic.uiComps; ++c) {
                // Disc pixels sit within top / 8 of top, and background pixels stay below top / 6
                // + 1. At 8 bits, top / 8 + 1 = 32 and top / 6 + 1 = 43.
                const uint64_t v =
                    in ? top - rnd.Below(uint32_t(top / 8 + 1)) : rnd.Below(uint32_t(top / 6 + 1));
                // Only sample bytes are written, so the line padding keeps whatever the allocation
                // left there.
                std::memcpy(p + size_t(y) * pic.uiWidthBytes + (size_t(x) * pic.uiComps + c) * sb,
                            &v, sb);
            }
        }
}

void PicRec::Hash(Family& f) const
{
    // The geometry is hashed before the pixels, so two buffers with equal pixels but different
    // pitch or size still hash differently.
    f.Value(pic.uiWidth);
    f.Value(pic.uiHeight);
    f.Value(pic.uiWidthBytes);
    f.Value(pic.uiBpc);
    f.Value(pic.uiComps);
    f.Value(pic.uiSize);
    if (!pic.pData)
        return;
    // The lines' samples: operations that allocate anew leave the padding
    // as the heap gave it.
    const size_t line = size_t(pic.uiWidth) * pic.uiComps * SampleBytes(pic.uiBpc);
    // The min guards against a pitch shorter than the computed line, so no read runs past a line's
    // pitch.
    for (uint32_t y = 0; y < pic.uiHeight; ++y)
        f.Bytes(static_cast<const uint8_t*>(pic.pData) + size_t(y) * pic.uiWidthBytes,
                std::min<size_t>(line, pic.uiWidthBytes));
}

BinRec::BinRec(uint32_t w, uint32_t h, uint32_t extraPitch)
{
    CLxBinPicBufAPI::Init(&bin);
    // The pitch is one bit a pixel rounded up to bytes, plus extraPitch. For w = 13 that is 2 +
    // extraPitch bytes.
    CLxBinPicBufAPI::Reinit(&bin, w, h, (w + 7) / 8 + extraPitch, true);
}

BinRec::BinRec(const BinRec& other)
{
    CLxBinPicBufAPI::Init(&bin);
    CLxBinPicBufAPI::Reinit(&bin, other.bin.uiWidth, other.bin.uiHeight, other.bin.uiWidthBytes,
                            true);
    if (bin.pData && other.bin.pData)
        std::memcpy(bin.pData, other.bin.pData, bin.uiSize);
}

void BinRec::FillShapes(Random& rnd, uint32_t fill)
{
    if (!bin.pData)
        return;
    // The circle count is 1 + w * h / 50. A 20x10 buffer gets 5 circles, each with a radius from
    // rnd.Below(6).
    const uint32_t n = 1 + (bin.uiWidth * bin.uiHeight) / 50;
    for (uint32_t i = 0; i < n; ++i) {
        const int cx = int(rnd.Below(bin.uiWidth)), cy = int(rnd.Below(bin.uiHeight));
        const int r = int(rnd.Below(6));
        CLxBinPicBufAPI::AddCircle(&bin, uint32_t(r), cx, cy);
    }
    // Specks and holes.
    for (uint32_t i = 0; i < bin.uiWidth * bin.uiHeight * fill / 64; ++i)
        CLxBinPicBufAPI::SetPixel(&bin, int(rnd.Below(bin.uiWidth)), int(rnd.Below(bin.uiHeight)),
                                  rnd.Below(3) != 0);
}

void BinRec::Hash(Family& f) const
{
    f.Value(bin.uiWidth);
    f.Value(bin.uiHeight);
    f.Value(bin.uiWidthBytes);
    f.Value(bin.uiSize);
    if (!bin.pData)
        return;
    // Pixels only: padding bits after a line are not promised.
    const auto* p = static_cast<const uint8_t*>(bin.pData);
    for (uint32_t y = 0; y < bin.uiHeight; ++y) {
        const uint8_t* line = p + size_t(y) * bin.uiWidthBytes;
        f.Bytes(line, bin.uiWidth / 8);
        if (bin.uiWidth % 8) {
            // The mask keeps the high w % 8 bits of the last partial byte. For w = 13, 0xFF00 >> 5
            // = 0x7F8, whose low byte 0xF8 keeps five bits.
            const uint8_t last = uint8_t(line[bin.uiWidth / 8] & (0xFF00 >> (bin.uiWidth % 8)));
            f.Value(last);
        }
    }
}

} // namespace ohash
