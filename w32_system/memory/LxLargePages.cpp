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

} // namespace lxmem
