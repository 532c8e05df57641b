// Scratch pictures of the one-bit operations, made and filled by one call.
#pragma once

#include <cstdint>

#include "gnr_picture/BinPicBufAPI/LxBinPicBuf.h"

namespace lx_bin
{

// CLxBinPicBufAPI::Reinit for a picture that lives only through one call:
// an empty one is made on large pages (LxSharedLargePages.h), which a first
// call faults in a few at a time rather than every 4 KiB.
int ReinitScratch(SLxBinPicBuf* pic, uint32_t width, uint32_t height, uint32_t widthBytes,
                  bool clear);

} // namespace lx_bin
