// The mappings given back, waiting for the next block: the one given back
// longest ago goes first.
#include "w32_system/memory/LxMappings.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "w32_system/LxForkLocks.h"
#include "w32_system/memory/LxPoisonMappings.h"

namespace lxmem
{

namespace
{

// A waiting mapping: its start, its length in bytes, and its place in line, which
// UnmapSparesBefore compares with the order NextSpareOrder gave.
struct SSpare {
    void* at;
    size_t bytes;
    uint64_t order; // of being given back
};
// At most this many mappings wait; g_spares[0..g_spareCount) stays oldest first, since new ones
// are appended and removals shift the rest down in order.
constexpr size_t kMostSpares = 8;
std::mutex g_spareLock;
const CLxForkGuard g_spareGuard(LX_FORK_SPARE_MAPPINGS, &g_spareLock);
SSpare g_spares[kMostSpares];
size_t g_spareCount = 0;
// The sum of the bytes of the waiting mappings, kept at or under kSpareMappedBytes.
size_t g_spareBytes = 0;
uint64_t g_spareOrder = 0;

// A spare of at least `bytes` and at most twice that, the closest; null
// without one.
void* takeSpare(size_t bytes, size_t& mapped)
{
    const std::lock_guard<std::mutex> hold(g_spareLock);
    // g_spareCount stands for none found; among the fits the smallest wins, and of equal sizes the
    // oldest.
    size_t best = g_spareCount;
    for (size_t i = 0; i < g_spareCount; ++i)
        if (g_spares[i].bytes >= bytes && g_spares[i].bytes / 2 <= bytes &&
            (best == g_spareCount || g_spares[i].bytes < g_spares[best].bytes))
            best = i;
    if (best == g_spareCount)
        return nullptr;
    const SSpare spare = g_spares[best];
    std::move(g_spares + best + 1, g_spares + g_spareCount, g_spares + best);
    --g_spareCount;
    g_spareBytes -= spare.bytes;
    mapped = spare.bytes;
    return spare.at;
}

} // namespace

size_t PageRounded(size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // The guard keeps the rounding from wrapping past SIZE_MAX; the mask rounds because a page
    // size is a power of two.
    return bytes > SIZE_MAX - page ? 0 : (bytes + page - 1) & ~(page - 1);
}

void* TakeMapping(size_t bytes, size_t& mapped)
{
    if (void* spare = takeSpare(bytes, mapped))
        return spare;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    mapped = bytes;
    return block;
}

void UnmapMapping(void* at, size_t mapped)
{
    // The sanitizer keeps a range's marks after munmap: whoever maps these
    // pages next must find them open.
#ifdef LX_POISON_MAPPINGS
    ASAN_UNPOISON_MEMORY_REGION(at, mapped);
#endif
    munmap(at, mapped);
}

void GiveMapping(void* at, size_t bytes)
{
    SSpare gone[kMostSpares + 1];
    size_t goneCount = 0;
    // Larger than all spares together may be: unmapped at once, and the waiting ones are kept.
    if (bytes > kSpareMappedBytes) {
        gone[goneCount++] = {at, bytes, 0};
    } else {
        const std::lock_guard<std::mutex> hold(g_spareLock);
        size_t first = 0;
        // Evicts the oldest until a slot is free and the new bytes fit: with 8 waiting, one goes
        // even when the byte total would allow more.
        while (g_spareCount - first == kMostSpares || g_spareBytes + bytes > kSpareMappedBytes) {
            gone[goneCount++] = g_spares[first];
            g_spareBytes -= g_spares[first++].bytes;
        }
        std::move(g_spares + first, g_spares + g_spareCount, g_spares);
        g_spareCount -= first;
        g_spares[g_spareCount++] = {at, bytes, g_spareOrder++};
        g_spareBytes += bytes;
    }
    // Unmapping happens after the lock is dropped, so other threads' takes do not wait on munmap.
    for (size_t i = 0; i < goneCount; ++i)
        UnmapMapping(gone[i].at, gone[i].bytes);
}

uint64_t NextSpareOrder()
{
    const std::lock_guard<std::mutex> hold(g_spareLock);
    return g_spareOrder;
}

void UnmapSparesBefore(uint64_t order)
{
    SSpare gone[kMostSpares];
    size_t goneCount = 0;
    {
        const std::lock_guard<std::mutex> hold(g_spareLock);
        size_t left = 0;
        for (size_t i = 0; i < g_spareCount; ++i) {
            // Survivors keep their order as they are packed down.
            if (g_spares[i].order < order) {
                g_spareBytes -= g_spares[i].bytes;
                gone[goneCount++] = g_spares[i];
            } else {
                g_spares[left++] = g_spares[i];
            }
        }
        g_spareCount = left;
    }
    for (size_t i = 0; i < goneCount; ++i)
        UnmapMapping(gone[i].at, gone[i].bytes);
}

size_t SpareMappedBytes()
{
    const std::lock_guard<std::mutex> hold(g_spareLock);
    return g_spareBytes;
}

} // namespace lxmem
