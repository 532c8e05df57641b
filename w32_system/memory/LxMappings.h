// Blocks the library maps itself rather than taking them from the C
// library's heap: the C library, freeing a block it mapped, raises its own
// thresholds and then keeps up to twice as much free heap resident in every
// thread's arena, for good. Mappings given back wait, up to
// kSpareMappedBytes, for the next block of any thread, so that the next
// call finds their pages ready instead of faulting in fresh ones.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lxmem
{

// Blocks from this size on are mapped.
inline constexpr size_t kMapBytesFrom = size_t(128) << 10;
// The mappings that wait for the next block, at most, over the process: one
// thread's worth of kept working memory (64 MiB), so that a host starting a
// thread per request finds the last request's blocks there.
inline constexpr size_t kSpareMappedBytes = size_t(64) << 20;

// `bytes` rounded up to whole pages; 0 when that overflows.
size_t PageRounded(size_t bytes);
// A waiting mapping of at least `bytes` (whole pages) and at most twice
// that, else a fresh one; `mapped` its length. Null when the system refuses.
// Under the address sanitizer a waiting mapping comes closed.
void* TakeMapping(size_t bytes, size_t& mapped);
// Keeps a mapping of TakeMapping waiting, unmapping the oldest to make room,
// or unmaps it when it is larger than all that wait may be.
void GiveMapping(void* at, size_t mapped);
// The place in line the next mapping given back takes; those given back
// before a place can be unmapped together.
uint64_t NextSpareOrder();
void UnmapSparesBefore(uint64_t order);
// Unmaps a mapping of TakeMapping at once.
void UnmapMapping(void* at, size_t mapped);
// For tests: the bytes of the mappings that wait.
size_t SpareMappedBytes();

// The largest result block that is mapped: its mapping, with the block's
// header and a byte past its end, fits in 4 MiB.
inline constexpr size_t kMappedResultMost = (size_t(4) << 20) - 128;
inline bool MapsResult(size_t size)
{
    return size >= kMapBytesFrom && size <= kMappedResultMost;
}
// A block of CLxAlloc (Free, ReAlloc and Size take it) for a result the
// caller hands over: of the sizes MapsResult takes a mapping of the
// library's own, whose pages wait for the next mapped block once it is
// freed; else a block of the heap. Null when refused.
void* AllocMappedResult(size_t size, bool zeroed = false);

} // namespace lxmem
