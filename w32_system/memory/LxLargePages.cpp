/*
 * Advises large pages only over the 2 MiB-aligned stretch that lies wholly inside a large enough
 * block.
 */
#include "w32_system/memory/LxLargePages.h"

#include <sys/mman.h>

#include <cstdint>

void lxmem::AdviseLargePages(void* block, size_t bytes)
{
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    if (!block || bytes < kAdviseLargePagesFrom)
        return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // Start rounds up and end rounds down: a 5 MiB block at 1 MiB gives [2 MiB, 6 MiB).
    const uintptr_t first = (start + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (start + bytes) & ~(kLarge - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}
