#include "w32_system/memory/LxLargePages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace lxmem
{

void AdviseLargePages(void* block, size_t bytes)
{
    constexpr uintptr_t kLarge = kLargePageBytes;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (start + bytes) & ~(kLarge - 1);
    if (block && end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void* AllocWholeLargePages(size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX - kLargePageBytes)
        return nullptr;
    const size_t pages = WholeLargePages(bytes);
    void* block = nullptr;
    if (posix_memalign(&block, kLargePageBytes, pages) != 0)
        return nullptr;
    AdviseLargePages(block, pages);
    return block;
}

void* MapLargePages(size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX / 2 - kLargePageBytes)
        return nullptr;
    const size_t pages = WholeLargePages(bytes), span = pages + kLargePageBytes;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    // The boundary inside the span; what lies around it goes back.
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t first = (start + kLargePageBytes - 1) & ~uintptr_t(kLargePageBytes - 1);
    if (first > start)
        munmap(mapped, first - start);
    if (start + span > first + pages)
        munmap(reinterpret_cast<void*>(first + pages), start + span - (first + pages));
    void* block = reinterpret_cast<void*>(first);
    madvise(block, pages, MADV_HUGEPAGE);
    return block;
}

void UnmapLargePages(void* block, size_t bytes)
{
    if (block)
        munmap(block, WholeLargePages(bytes));
}

} // namespace lxmem
