// sYCC to R, G, B on one row of samples in 13 fraction bits, as the
// JPEG 2000 reader converts them: each result rounded half away from zero,
// not held to any range.
#pragma once

#include <cstddef>
#include <cstdint>

// r = Y + 1.402 Cr, g = Y - 0.344136 Cb - 0.714136 Cr, b = Y + 1.772 Cb.
void LX_Jp2SyccRow(const int16_t* y, const int16_t* cb, const int16_t* cr, int32_t* r, int32_t* g,
                   int32_t* b, size_t count);
// The same row to 8-bit B, G, R pixels side by side, each result as the
// reader turns 13 fraction bits into 8 bits (LX_Jp2FixedTo8).
void LX_Jp2SyccRowTo8(const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* bgr,
                      size_t count);
// The same row to 16-bit B, G, R pixels side by side, each result as the
// reader turns 13 fraction bits into an unsigned sample of `bits` bits
// (LX_Jp2FixedToUnsigned).
void LX_Jp2SyccRowTo16(const int16_t* y, const int16_t* cb, const int16_t* cr, uint16_t* bgr,
                       size_t count, int bits);
