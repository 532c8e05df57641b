// A two-level bitmap over the 47-bit user address space: a leaf for each
// GiB that ever held a block, made on first use and never given back, with a
// bit for each 16-byte place. A leaf is a mapping of 8 MiB whose pages are
// made only where blocks lie: 4 KiB of record for each 512 KiB of heap.
#include "w32_system/memory/LxBlockRecord.h"

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lxmem
{

namespace
{

constexpr unsigned kPlaceShift = 4; // blocks are 16-byte aligned
constexpr unsigned kLeafShift = 30; // a leaf covers 1 GiB
constexpr unsigned kAddressBits = 47;
constexpr size_t kLeaves = size_t(1) << (kAddressBits - kLeafShift);
constexpr size_t kLeafWords = (size_t(1) << (kLeafShift - kPlaceShift)) / 64;

using Word = std::atomic<uint64_t>;
static_assert(sizeof(Word) == sizeof(uint64_t) && Word::is_always_lock_free,
              "a leaf is plain zeroed memory read as atomic words");

// Zero before any static initialiser runs: the heap works from the first.
std::atomic<Word*> g_leaves[kLeaves];

struct SPlace {
    size_t leaf;
    size_t word;
    uint64_t bit;
};

bool placeOf(const void* block, SPlace& place)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    if (at % (uintptr_t(1) << kPlaceShift) != 0 || at >> kAddressBits != 0)
        return false;
    place.leaf = size_t(at >> kLeafShift);
    const size_t index = size_t((at & ((uintptr_t(1) << kLeafShift) - 1)) >> kPlaceShift);
    place.word = index / 64;
    place.bit = uint64_t(1) << (index % 64);
    return true;
}

Word* leafFor(size_t leaf)
{
    return g_leaves[leaf].load(std::memory_order_acquire);
}

// The leaf, made when it is missing; null when the system refuses.
Word* makeLeaf(size_t leaf)
{
    if (Word* existing = leafFor(leaf))
        return existing;
    constexpr size_t bytes = kLeafWords * sizeof(Word);
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    // Fresh anonymous pages are zero, which is an empty leaf.
    Word* fresh = static_cast<Word*>(mapped);
    Word* expected = nullptr;
    if (g_leaves[leaf].compare_exchange_strong(expected, fresh, std::memory_order_acq_rel))
        return fresh;
    munmap(mapped, bytes);
    return expected;
}

} // namespace

bool RecordBlock(const void* block)
{
    SPlace place;
    if (!placeOf(block, place))
        return false;
    Word* leaf = makeLeaf(place.leaf);
    if (!leaf)
        return false;
    leaf[place.word].fetch_or(place.bit, std::memory_order_release);
    return true;
}

bool EraseBlock(const void* block)
{
    SPlace place;
    if (!placeOf(block, place))
        return false;
    Word* leaf = leafFor(place.leaf);
    return leaf && (leaf[place.word].fetch_and(~place.bit, std::memory_order_acq_rel) & place.bit);
}

bool IsRecorded(const void* block)
{
    SPlace place;
    if (!placeOf(block, place))
        return false;
    const Word* leaf = leafFor(place.leaf);
    return leaf && (leaf[place.word].load(std::memory_order_acquire) & place.bit);
}

} // namespace lxmem
