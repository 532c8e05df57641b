// Large pages for large blocks that are filled front to back: each fresh
// 4 KiB page costs a fault, and a first call that fills tens of megabytes
// spends more in those faults than in its work. Not for blocks read down
// their columns at power-of-two strides: physically contiguous pages map
// such columns onto few cache sets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lxmem
{

// A large page, and the smallest block worth whole ones: from half a page
// on, the faults spared outweigh the memory rounded up.
inline constexpr size_t kLargePageBytes = size_t(2) << 20;
inline constexpr size_t kLargePagesFrom = kLargePageBytes / 2;

// bytes rounded up to whole large pages (the caller keeps the sum inside
// the address space).
constexpr size_t WholeLargePages(size_t bytes)
{
    return (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
}

// The whole 2 MiB pages inside [block, block + bytes) ask to be backed by
// large pages where the system grants them on request. Only a hint: when
// it is refused, the block stays as it is.
void AdviseLargePages(void* block, size_t bytes);

// bytes rounded up to whole large pages on a large page's boundary, asking
// for large pages; null when bytes is 0, too large or the memory cannot be
// had. free() gives it back.
void* AllocWholeLargePages(size_t bytes);

// Whole large pages on a large page's boundary, mapped for the caller
// alone and asking for large pages; null when bytes is 0, too large or the
// memory cannot be had. A heap block could lie over pages of which the
// heap's trimming left a few 4 KiB pages mapped, where the system cannot
// put a large page. UnmapLargePages(block, bytes) gives them back.
void* MapLargePages(size_t bytes);
void UnmapLargePages(void* block, size_t bytes);

// Blocks of the library heap (CLxAlloc frees, grows and measures them) for
// outputs written front to back, with CLxAlloc's arguments and results. From
// kLargePagesFrom on they are whole large pages on a large page's boundary
// that ask for large pages when made; from kSharedPagesFrom they share large
// pages (LxSharedLargePages.h); smaller ones are CLxAlloc's own. Growing
// past the rounded size moves the block to a larger one.
void* AllocOnLargePages(uint32_t flags, size_t size);
void* ReAllocOnLargePages(void* block, size_t size, uint32_t flags);
// The same for working memory given back by the end of a call (or kept
// within a thread's bound): it shares large pages from kSharedWorkingFrom.
void* AllocWorkingOnLargePages(uint32_t flags, size_t size);

} // namespace lxmem
