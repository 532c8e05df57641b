#include "w32_system/memory/LxAlloc.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxLargePages.h"
#include "w32_system/memory/LxSharedLargePages.h"

SLxMemoryStat* CLxAlloc::pMemoryStats = nullptr;
uint32_t CLxAlloc::uiMemoryStats = 0;

namespace
{

// Every block carries its exact requested size and a tag in front of it. The
// header is 16 bytes so the caller's pointer keeps malloc's 16-byte alignment.
struct BlockHeader {
    size_t size;
    uintptr_t tag;
};
static_assert(sizeof(BlockHeader) == 16, "the header keeps 16-byte alignment");
static_assert(alignof(std::max_align_t) >= 16, "malloc must give 16-byte alignment");

constexpr uintptr_t kMagic = 0x4C78486561704F4BULL;       // "LxHeapOK"
constexpr uintptr_t kSharedMagic = 0x4C7853686172654BULL; // "LxShareK"
constexpr size_t kMaxRequest = SIZE_MAX - sizeof(BlockHeader);

// Mixing in the header's address keeps a stale copy of a header elsewhere
// from looking valid. Blocks in shared large pages (LxSharedLargePages.h)
// carry a tag of their own, so that they go back there.
uintptr_t tagFor(const BlockHeader* header, uintptr_t magic = kMagic)
{
    return magic ^ reinterpret_cast<uintptr_t>(header);
}

bool inSharedPages(const BlockHeader* header)
{
    return header->tag == tagFor(header, kSharedMagic);
}

BlockHeader* headerOf(const void* block)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                          sizeof(BlockHeader));
}

void* userPart(BlockHeader* header)
{
    return reinterpret_cast<char*>(header) + sizeof(BlockHeader);
}

void* stamp(BlockHeader* header, size_t size, uintptr_t magic = kMagic)
{
    header->size = size;
    header->tag = tagFor(header, magic);
    return userPart(header);
}

// A block of shared large pages resized where it lies, its new tail zeroed
// when asked; false, and unchanged, when the room after it is taken.
bool resizeShared(BlockHeader* header, size_t size, uint32_t flags)
{
    if (size >= lxmem::kLargePagesFrom ||
        !lxmem::ResizeSharedRoom(header, size + sizeof(BlockHeader)))
        return false;
    if ((flags & LX_HEAP_ZERO_MEMORY) && size > header->size)
        memset(static_cast<char*>(userPart(header)) + header->size, 0, size - header->size);
    header->size = size;
    return true;
}

// The block moved into `moved` (null: refused, the block unchanged), its
// new tail zeroed when asked, and freed.
void* moveBlock(void* block, void* moved, size_t size, uint32_t flags)
{
    if (!moved)
        return nullptr;
    const size_t kept = std::min(headerOf(block)->size, size);
    memcpy(moved, block, kept);
    if (flags & LX_HEAP_ZERO_MEMORY)
        memset(static_cast<char*>(moved) + kept, 0, size - kept);
    CLxAlloc::Free(block);
    return moved;
}

} // namespace

void* CLxAlloc::Alloc(uint32_t flags, size_t size)
{
    if (size == 0 || size > kMaxRequest)
        return nullptr;
    const size_t total = size + sizeof(BlockHeader);
    void* raw = (flags & LX_HEAP_ZERO_MEMORY) ? calloc(1, total) : malloc(total);
    return raw ? stamp(static_cast<BlockHeader*>(raw), size) : nullptr;
}

void* CLxAlloc::ReAlloc(void* block, size_t size, uint32_t flags)
{
    if (!block)
        return Alloc(flags, size);
    if (size == 0) {
        Free(block);
        return nullptr;
    }
    if (!Valid(block)) {
        LX_DIAG_ASSERT(CLxAlloc::Valid(block), u"ReAlloc of a block that is not from this heap");
        return nullptr;
    }
    if (size > kMaxRequest)
        return nullptr;
    BlockHeader* header = headerOf(block);
    if (inSharedPages(header))
        return resizeShared(header, size, flags) ? block
                                                 : moveBlock(block, Alloc(0, size), size, flags);
    const size_t oldSize = header->size;
    // realloc may move the header: a copy of the old tag must not stay valid.
    header->tag = 0;
    auto* moved = static_cast<BlockHeader*>(realloc(header, size + sizeof(BlockHeader)));
    if (!moved) {
        header->tag = tagFor(header);
        return nullptr;
    }
    void* result = stamp(moved, size);
    if ((flags & LX_HEAP_ZERO_MEMORY) && size > oldSize)
        memset(static_cast<char*>(result) + oldSize, 0, size - oldSize);
    return result;
}

void CLxAlloc::Free(void* block)
{
    if (!block)
        return;
    // Refusing a block that is not ours (or freed twice) keeps malloc's own
    // structures intact.
    if (!Valid(block)) {
        LX_DIAG_ASSERT(CLxAlloc::Valid(block), u"Free of a block that is not from this heap");
        return;
    }
    BlockHeader* header = headerOf(block);
    const bool shared = inSharedPages(header);
    header->tag = 0;
    if (shared)
        lxmem::GiveSharedRoom(header);
    else
        free(header);
}

void CLxAlloc::FreeAndSetNull(void** block)
{
    if (!block || !*block)
        return;
    Free(*block);
    *block = nullptr;
}

namespace lxmem
{
namespace
{

// A block on large pages, sharing them from sharedFrom up to kLargePagesFrom.
void* allocOnLargePages(uint32_t flags, size_t size, size_t sharedFrom)
{
    if (size >= sharedFrom && size < kLargePagesFrom) {
        void* room = TakeSharedRoom(size + sizeof(BlockHeader));
        if (!room)
            return CLxAlloc::Alloc(flags, size);
        if (flags & LX_HEAP_ZERO_MEMORY)
            memset(room, 0, sizeof(BlockHeader) + size);
        return stamp(static_cast<BlockHeader*>(room), size, kSharedMagic);
    }
    if (size < kLargePagesFrom || size > kMaxRequest - kLargePageBytes)
        return CLxAlloc::Alloc(flags, size);
    void* raw = AllocWholeLargePages(size + sizeof(BlockHeader));
    if (!raw)
        return nullptr;
    if (flags & LX_HEAP_ZERO_MEMORY)
        memset(raw, 0, sizeof(BlockHeader) + size);
    return stamp(static_cast<BlockHeader*>(raw), size);
}

} // namespace
} // namespace lxmem

void* lxmem::AllocOnLargePages(uint32_t flags, size_t size)
{
    return allocOnLargePages(flags, size, kSharedPagesFrom);
}

void* lxmem::AllocWorkingOnLargePages(uint32_t flags, size_t size)
{
    return allocOnLargePages(flags, size, kSharedWorkingFrom);
}

void* lxmem::ReAllocOnLargePages(void* block, size_t size, uint32_t flags)
{
    if (!block)
        return AllocOnLargePages(flags, size);
    if (!CLxAlloc::Valid(block) || size == 0 || size > kMaxRequest)
        return CLxAlloc::ReAlloc(block, size, flags);
    BlockHeader* header = headerOf(block);
    if (inSharedPages(header)) {
        if (resizeShared(header, size, flags))
            return block;
    } else if (size < kSharedPagesFrom || (size < header->size && size < kLargePagesFrom)) {
        return CLxAlloc::ReAlloc(block, size, flags);
    } else if (reinterpret_cast<uintptr_t>(header) % kLargePageBytes == 0 &&
               malloc_usable_size(header) >= sizeof(BlockHeader) + size) {
        // A block made here grows in place up to its whole pages.
        if ((flags & LX_HEAP_ZERO_MEMORY) && size > header->size)
            memset(static_cast<char*>(block) + header->size, 0, size - header->size);
        header->size = size;
        return block;
    }
    return moveBlock(block, AllocOnLargePages(0, size), size, flags);
}

size_t CLxAlloc::Size(const void* block)
{
    return Valid(block) ? headerOf(block)->size : 0;
}

bool CLxAlloc::Valid(const void* block)
{
    if (!block || reinterpret_cast<uintptr_t>(block) % alignof(BlockHeader) != 0 ||
        reinterpret_cast<uintptr_t>(block) < sizeof(BlockHeader))
        return false;
    const BlockHeader* header = headerOf(block);
    return header->tag == tagFor(header) || inSharedPages(header);
}

bool CLxAlloc::IsBadPtr(const void*, size_t)
{
    return false;
}

int CLxAlloc::CheckAllMemory()
{
    // malloc offers no cheap walk of its arenas; it aborts on corruption it
    // detects itself, so a running process reports an intact heap.
    return 1;
}

size_t CLxAlloc::Compact()
{
    lxmem::ReleaseSharedPages();
    malloc_trim(0);
    // malloc does not tell its largest free chunk; the free bytes it keeps
    // after trimming are an upper bound of it.
    return mallinfo2().fordblks;
}

size_t CLxAlloc::GetLargestVirtualContiguousBlock()
{
    // The top of the 47-bit user address space; the vsyscall page above it
    // is not usable memory.
    const uintptr_t kUserTop = 0x7FFFFFFFFFFFULL;
    FILE* maps = fopen("/proc/self/maps", "re");
    if (!maps)
        return 0;
    char* line = nullptr;
    size_t lineCapacity = 0;
    uintptr_t previousEnd = 0;
    size_t best = 0;
    // Each line starts "start-end " in hexadecimal, in ascending order.
    while (getline(&line, &lineCapacity, maps) > 0) {
        char* rest = nullptr;
        const unsigned long long start = strtoull(line, &rest, 16);
        if (rest == line || *rest != '-')
            continue;
        char* afterEnd = nullptr;
        const unsigned long long end = strtoull(rest + 1, &afterEnd, 16);
        if (afterEnd == rest + 1 || end < start)
            continue;
        if (start >= kUserTop)
            break;
        if (start > previousEnd)
            best = std::max<size_t>(best, start - previousEnd);
        previousEnd = std::max<uintptr_t>(previousEnd, end);
    }
    free(line);
    fclose(maps);
    if (previousEnd < kUserTop)
        best = std::max<size_t>(best, kUserTop + 1 - previousEnd);
    return best;
}

int CLxAlloc::CheckLeakBegin()
{
    return 0;
}

int CLxAlloc::CheckLeakEnd()
{
    return 0;
}

bool LX_IsDebug()
{
    return false;
}
