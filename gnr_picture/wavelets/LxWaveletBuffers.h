// Buffers of the wavelet code. Working memory is lxpic::WorkArray; the
// planes and filters handed to a caller come from malloc, as the public
// header promises (callers free them with free), refused through the same
// seam as working memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "gnr_picture/LxThreadBlock.h"
#include "gnr_picture/wavelets/LxWaveletTables.h"

namespace lxwavelet
{

// count elements of T for a caller, or null when the byte count overflows
// or the memory cannot be had.
template <class T> T* handOut(size_t count)
{
    if (count == 0 || count > SIZE_MAX / sizeof(T))
        return nullptr;
    return static_cast<T*>(lxpic::AllocCallerBytes(count * sizeof(T)));
}

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};
// A block of handOut that goes back unless the call succeeds (release()).
template <class T> using HandedOut = std::unique_ptr<T[], FreeBlock>;

// Room for the filter of any family and grade: the providers write into
// it without handing out a block.
struct FilterPair {
    double low[kMostTaps];
    double high[kMostTaps];
    uint32_t taps = 0;
};

} // namespace lxwavelet
