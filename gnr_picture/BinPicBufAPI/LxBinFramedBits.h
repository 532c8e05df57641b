// One-bit pictures as framed bitmaps of 64-bit words, small enough to stay
// in cache: (W + 2) x (H + 2) pixels, bit x of a row the working pixel x,
// pixel (x + 1, y + 1) the picture's (x, y). Each row ends in a spare zero
// word, so that a row's last pixel can read one word past it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gnr_picture/BinPicBufAPI/LxBinPicBuf.h"
#include "gnr_picture/BinPicBufAPI/LxBinPicBufCheck.h"

namespace lx_bin
{

// Words a row of a framed bitmap of a picture `width` pixels wide.
inline size_t FramedRowWords(uint32_t width)
{
    return (size_t(width) + 2 + 63) / 64 + 1;
}

// Bit i of the entry is bit 7 - i of the index: a picture byte with its
// leftmost pixel in bit 0.
constexpr std::array<uint8_t, 256> MakeReversed()
{
    std::array<uint8_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t i = 0; i < 8; ++i)
            t[v] |= uint8_t(((v >> (7 - i)) & 1) << i);
    return t;
}
inline constexpr std::array<uint8_t, 256> kReversed = MakeReversed();

// ORs src's pixels (or their complement) into the rows 1 ... H of `rows`,
// row 0 of a framed bitmap; the frame is left as it is.
inline void LoadFramed(const SLxBinPicBuf* src, bool complement, size_t rowWords, uint64_t* rows)
{
    const uint32_t w = src->uiWidth;
    for (uint32_t y = 0; y < src->uiHeight; ++y) {
        const uint8_t* line = Line(src, y);
        uint64_t* row = rows + (size_t(y) + 1) * rowWords;
        for (uint32_t k = 0; k < (w + 7) / 8; ++k) {
            uint32_t r = kReversed[line[k]];
            if (complement)
                r = ~r & 0xFF;
            if (8 * k + 8 > w)
                r &= (1u << (w - 8 * k)) - 1;
            const uint32_t at = 8 * k + 1, word = at / 64, shift = at % 64;
            row[word] |= uint64_t(r) << shift;
            if (shift > 56)
                row[word + 1] |= uint64_t(r) >> (64 - shift);
        }
    }
}

// The pixels inside the frame into dst's lines; the bits after the last
// pixel of a line keep their values.
inline void StoreFramed(SLxBinPicBuf* dst, size_t rowWords, const uint64_t* rows)
{
    const uint32_t w = dst->uiWidth;
    for (uint32_t y = 0; y < dst->uiHeight; ++y) {
        uint8_t* line = Line(dst, y);
        const uint8_t* row = reinterpret_cast<const uint8_t*>(rows + (size_t(y) + 1) * rowWords);
        for (uint32_t k = 0; k < (w + 7) / 8; ++k) {
            const uint32_t at = 8 * k + 1;
            uint64_t v;
            std::memcpy(&v, row + at / 8, 8);
            const uint8_t bits = kReversed[uint8_t(v >> (at % 8))];
            if (8 * k + 8 > w) {
                const uint8_t keep = uint8_t(0xFFu >> (w - 8 * k));
                line[k] = uint8_t((line[k] & keep) | (bits & ~keep));
            } else {
                line[k] = bits;
            }
        }
    }
}

} // namespace lx_bin
