// The per-thread bookkeeping of working memory: the bytes a thread holds,
// its slots, and the trimming when its last holder ends.
#include "gnr_picture/LxThreadBlock.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstring>

#include "w32_system/memory/LxAlloc.h"
#include "w32_system/memory/LxSharedLargePages.h"

namespace lxpic
{

using threadblock::Slot;
using threadblock::t_books;

namespace
{

bool granted()
{
    int& left = t_books.refuseAfter;
    if (left < 0)
        return true;
    if (left == 0)
        return false;
    --left;
    return true;
}

// Whether a block for `bytes` on `pages` is whole 2 MiB pages.
bool largeForm(size_t bytes, Pages pages)
{
    return bytes >= ThreadBytes::kLargeBlockBytes ||
           (pages == Pages::large && bytes >= ThreadBytes::kLargePagesFrom);
}

// The bytes at data() of a ThreadBytes for `bytes`; 0 past the address
// space.
size_t blockBytes(size_t bytes, Pages pages)
{
    constexpr size_t page = ThreadBytes::kLargePage;
    if (!largeForm(bytes, pages))
        return bytes ? bytes : 1;
    return bytes <= SIZE_MAX - 2 * page ? lxmem::WholeLargePages(bytes) : 0;
}

// The first 2 MiB boundary at or after `from` in `block` (`total` bytes),
// with room for `size` bytes; the room around them is the heap block's own,
// poisoned, so that a reach past either end is reported by the address
// sanitizer.
uint8_t* onBoundary(uint8_t* block, size_t total, const uint8_t* from, size_t size)
{
    constexpr uintptr_t page = ThreadBytes::kLargePage;
    const uintptr_t at = reinterpret_cast<uintptr_t>(from);
    uint8_t* data = block + (((at + page - 1) & ~(page - 1)) - reinterpret_cast<uintptr_t>(block));
    ASAN_POISON_MEMORY_REGION(block, size_t(data - block));
    ASAN_POISON_MEMORY_REGION(data + size, size_t(block + total - (data + size)));
    return data;
}

bool onLargePages(size_t bytes, Pages pages)
{
    return pages == Pages::large && bytes >= ThreadBytes::kLargePagesFrom;
}

// The bytes of a large block and the room its start moves in, mapped for
// it alone. In a heap block the pages could be ones of which the heap's
// trimming left a few 4 KiB pages mapped, and such a page faults 4 KiB at a
// time, advised or not. A poisoned page on either side, never touched, lets
// the address sanitizer see a reach past the room wherever the start lands.
constexpr size_t kGuard = 4096;

uint8_t* mapLarge(size_t total)
{
    if (!granted() || total > SIZE_MAX - 2 * kGuard)
        return nullptr;
    void* mapping = mmap(nullptr, total + 2 * kGuard, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    auto* block = static_cast<uint8_t*>(mapping) + kGuard;
    ASAN_POISON_MEMORY_REGION(block - kGuard, kGuard);
    ASAN_POISON_MEMORY_REGION(block + total, kGuard);
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker looks for heap pointers in the mapping too.
    __lsan_register_root_region(mapping, total + 2 * kGuard);
#endif
    t_books.held += total;
    return block;
}

void unmapLarge(void* block, size_t total)
{
    if (!block)
        return;
    t_books.held -= total;
    uint8_t* mapping = static_cast<uint8_t*>(block) - kGuard;
    // Whatever is mapped here next starts unpoisoned.
    ASAN_UNPOISON_MEMORY_REGION(mapping, total + 2 * kGuard);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(mapping, total + 2 * kGuard);
#endif
    munmap(mapping, total + 2 * kGuard);
}

// A block below the large form: on large pages, a share of them where the
// block is worth one.
void* allocSmall(size_t bytes, Pages pages)
{
    if (pages == Pages::heap || bytes < lxmem::kSharedWorkingFrom)
        return AllocThreadBytes(bytes);
    if (!granted())
        return nullptr;
    void* block = lxmem::AllocWorkingOnLargePages(0, bytes);
    if (block)
        t_books.held += CLxAlloc::Size(block);
    return block;
}

void giveBack(Slot& slot)
{
    t_books.kept -= slot.bytes;
    slot.bytes = 0;
    slot.release(&slot);
}

} // namespace

size_t ThreadHeldBytes()
{
    return t_books.held;
}

void ReleaseThreadKept()
{
    for (Slot* slot = t_books.first; slot; slot = slot->next)
        if (!slot->busy && slot->bytes)
            giveBack(*slot);
}

void RefuseThreadBytesAfter(int succeed)
{
    t_books.refuseAfter = succeed < 0 ? -1 : succeed;
}

void* AllocThreadBytes(size_t bytes, bool zeroed)
{
    if (!granted())
        return nullptr;
    void* block = CLxAlloc::Alloc(zeroed ? LX_HEAP_ZERO_MEMORY : 0, bytes ? bytes : 1);
    if (block)
        t_books.held += CLxAlloc::Size(block);
    return block;
}

void* ReAllocThreadBytes(void* block, size_t bytes)
{
    if (!block)
        return AllocThreadBytes(bytes);
    if (!granted())
        return nullptr;
    const size_t before = CLxAlloc::Size(block);
    void* moved = CLxAlloc::ReAlloc(block, bytes ? bytes : 1, 0);
    if (moved)
        t_books.held = t_books.held - before + CLxAlloc::Size(moved);
    return moved;
}

void FreeThreadBytes(void* block)
{
    if (!block)
        return;
    t_books.held -= CLxAlloc::Size(block);
    CLxAlloc::Free(block);
}

// A block on large pages keeps its mapping's address just before it.
void* AllocThreadPages(size_t bytes, Pages pages)
{
    if (!onLargePages(bytes, pages))
        return allocSmall(bytes, pages);
    constexpr size_t page = ThreadBytes::kLargePage;
    if (bytes > SIZE_MAX - 3 * page)
        return nullptr;
    const size_t size = lxmem::WholeLargePages(bytes), total = size + page;
    uint8_t* block = mapLarge(total);
    if (!block)
        return nullptr;
    uint8_t* data = onBoundary(block, total, block + sizeof(void*), size);
    ASAN_UNPOISON_MEMORY_REGION(data - sizeof(void*), sizeof(void*));
    std::memcpy(data - sizeof(void*), &block, sizeof(void*));
    lxmem::AdviseLargePages(data, size);
    return data;
}

void FreeThreadPages(void* block, size_t bytes, Pages pages)
{
    if (!block || !onLargePages(bytes, pages))
        return FreeThreadBytes(block);
    void* mapping = nullptr;
    std::memcpy(&mapping, static_cast<uint8_t*>(block) - sizeof(void*), sizeof(void*));
    unmapLarge(mapping, lxmem::WholeLargePages(bytes) + ThreadBytes::kLargePage);
}

bool ThreadBytes::Place(size_t bytes, size_t keep, Pages pages)
{
    const size_t size = blockBytes(bytes, pages);
    if (!size)
        return false;
    const bool large = largeForm(bytes, pages);
    if (!keep) {
        // The content is not wanted, and the two blocks together may not
        // fit: the old one goes first.
        Drop();
    }
    // A large block's start moves up to the next boundary in a page of room.
    auto* block =
        large ? mapLarge(size + kLargePage) : static_cast<uint8_t*>(allocSmall(size, pages));
    if (!block)
        return false;
    uint8_t* const data = large ? onBoundary(block, size + kLargePage, block, size) : block;
    if (large && pages == Pages::large)
        lxmem::AdviseLargePages(data, size);
    if (keep)
        std::memcpy(data, m_data, keep);
    Drop();
    m_block = block;
    m_data = data;
    m_bytes = size;
    m_pages = pages;
    m_large = large;
    return true;
}

bool ThreadBytes::Grow(size_t bytes, Pages pages)
{
    return (m_data && m_bytes >= bytes && m_pages == pages) || Place(bytes, m_bytes, pages);
}

void ThreadBytes::Drop()
{
    if (m_large)
        unmapLarge(m_block, m_bytes + kLargePage);
    else
        FreeThreadBytes(m_block);
    m_block = m_data = nullptr;
    m_bytes = 0;
    m_large = false;
}

void ThreadBytes::Shrink(size_t bytes)
{
    bytes = bytes ? bytes : 1;
    if (m_data && blockBytes(bytes, m_pages) < m_bytes)
        Place(bytes, bytes, m_pages);
}

namespace threadblock
{

namespace
{

// Destroys the objects of the thread's slots when the thread ends; armed by
// the first slot listed.
struct EndOfThread {
    bool armed = false;
    ~EndOfThread()
    {
        Books& books = t_books;
        while (Slot* slot = books.first) {
            books.first = slot->next;
            books.kept -= slot->bytes;
            slot->bytes = 0;
            slot->next = nullptr;
            slot->listed = false;
            slot->end(slot);
        }
    }
};
thread_local EndOfThread t_end;

} // namespace

void List(Slot& slot)
{
    t_end.armed = true;
    Books& books = t_books;
    slot.next = books.first;
    books.first = &slot;
    slot.listed = true;
}

// Blocks above the bound could never be kept; then the blocks unused
// longest go first.
void Trim()
{
    Books& books = t_books;
    for (Slot* slot = books.first; slot; slot = slot->next)
        if (slot->bytes > kThreadKeptBytes)
            giveBack(*slot);
    while (books.kept > kThreadKeptBytes) {
        Slot* oldest = nullptr;
        for (Slot* slot = books.first; slot; slot = slot->next)
            if (slot->bytes && (!oldest || slot->used < oldest->used))
                oldest = slot;
        if (!oldest)
            break;
        giveBack(*oldest);
    }
}

} // namespace threadblock

} // namespace lxpic
