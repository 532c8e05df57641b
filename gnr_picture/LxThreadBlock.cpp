// The per-thread bookkeeping of working memory: the bytes a thread holds,
// its slots, and the trimming when its last holder ends.
#include "gnr_picture/LxThreadBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "w32_system/LxThreadEnd.h"
#include "w32_system/memory/LxAlloc.h"
#include "w32_system/memory/LxAllocWatch.h"
#include "w32_system/memory/LxLargePages.h"
#include "w32_system/memory/LxMappings.h"

#if defined(__SANITIZE_ADDRESS__)
#define LX_POISON_KEPT_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LX_POISON_KEPT_BLOCKS 1
#endif
#endif
#ifdef LX_POISON_KEPT_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

namespace lxpic
{

using threadblock::Books;
using threadblock::Slot;
using threadblock::t_books;

namespace
{

bool granted()
{
    int& left = t_books.refuseAfter;
    if (left < 0)
        return true;
    if (left == 0) {
        if (t_books.refuseOnce)
            left = -1;
        return false;
    }
    --left;
    return true;
}

// Bytes of a block no caller holds: the address sanitizer reports any use
// of them until they are opened again. Nothing elsewhere.
void closeBytes(void* at, size_t bytes)
{
#ifdef LX_POISON_KEPT_BLOCKS
    if (bytes)
        ASAN_POISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

void openBytes(void* at, size_t bytes)
{
#ifdef LX_POISON_KEPT_BLOCKS
    if (bytes)
        ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

std::atomic<bool> g_returnPages{true};

// The pages of a block the ending thread frees go back to the system before
// malloc takes the block: malloc keeps them resident in the arena, and
// malloc_trim would walk every arena and free chunk of the process, the
// host's too. Only whole pages inside the block are returned, clear of the
// header and of the bytes malloc writes into a freed chunk (its list links
// at the start, the next chunk's header at the end); the cost follows the
// bytes the library held, not the size of the heap.
constexpr size_t kReturnPagesFrom = size_t(64) << 10;
constexpr size_t kFreeChunkLinks = 64;

void returnPages(void* block, size_t bytes)
{
    if (bytes < kReturnPagesFrom || !g_returnPages.load(std::memory_order_relaxed))
        return;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + kFreeChunkLinks + page - 1) & ~(page - 1);
    const uintptr_t end = (start + bytes) & ~(page - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

// What an ending thread leaves waits for the next thread to start, one
// ended thread's worth: a thread ending after another ended, with no thread
// started between (several ending at once), gives back to the system its
// mappings, the resident top of its arena, and the mappings that waited
// before the first of them ended. Ends since a thread last armed its end,
// the spares' place in line when the first of them ended, and the ending
// thread's own answer.
std::atomic<unsigned> g_endsSinceStart{0};
std::atomic<uint64_t> g_firstEndOrder{0};
thread_local bool t_endLeavesPages = false;

// A mapping given back waits for the next block, unless its thread is
// ending after another.
void giveMapping(void* at, size_t bytes)
{
    if (t_books.ending && !t_endLeavesPages)
        lxmem::UnmapMapping(at, bytes);
    else
        lxmem::GiveMapping(at, bytes);
}

// The C library, trimming the top of an arena, keeps its first 128 KiB (its
// padding) resident: pages the thread's blocks touched. Once the ending
// thread freed its blocks, a block a little smaller than that comes from
// those pages (the C library maps none so small, and the arena holds no
// free block as large elsewhere); they go back to the system as the pages
// of the blocks freed before it did.
void returnArenaTop()
{
#ifndef LX_POISON_KEPT_BLOCKS
    constexpr size_t kArenaTopBytes = size_t(124) << 10;
    void* block = std::malloc(kArenaTopBytes);
    if (!block)
        return;
    returnPages(block, kArenaTopBytes);
    std::free(block);
#endif
}

// Mappings the calling thread's blocks gave back, the oldest first, for
// its own next blocks, each with the count of the thread's calls ended
// before it came. Plain, as the books are; the thread's end hands them to
// the spares.
struct SCached {
    void* at;
    size_t bytes;
    uint64_t call;
};
constexpr size_t kMostCached = 8;
struct SThreadMappings {
    SCached at[kMostCached];
    size_t count;
    uint64_t calls; // ended: their last holder gone
};
thread_local SThreadMappings t_mappings;

// Hands to the spares the thread's mappings that came before call
// `before`, and then, the oldest first, those beyond `bytes`.
void dropCached(size_t bytes, uint64_t before = 0)
{
    SThreadMappings& own = t_mappings;
    size_t left = 0;
    for (size_t i = 0; i < own.count; ++i) {
        const SCached cached = own.at[i];
        if (cached.call < before || t_books.cached > bytes) {
            t_books.cached -= cached.bytes;
            giveMapping(cached.at, cached.bytes);
        } else {
            own.at[left++] = cached;
        }
    }
    own.count = left;
}

// The thread's own mapping of at least `bytes` and at most twice that, the
// closest; null without one.
void* takeCached(size_t bytes, size_t& mapped)
{
    SThreadMappings& own = t_mappings;
    size_t best = own.count;
    for (size_t i = 0; i < own.count; ++i)
        if (own.at[i].bytes >= bytes && own.at[i].bytes / 2 <= bytes &&
            (best == own.count || own.at[i].bytes < own.at[best].bytes))
            best = i;
    if (best == own.count)
        return nullptr;
    const SCached found = own.at[best];
    std::move(own.at + best + 1, own.at + own.count, own.at + best);
    --own.count;
    t_books.cached -= found.bytes;
    mapped = found.bytes;
    return found.at;
}

// Keeps the mapping for the thread's next block, or hands it to the spares
// when the thread ends or cannot have its end arranged. Between calls what
// the thread keeps stays within its bound; during one, the mappings alone.
void giveCached(void* at, size_t bytes)
{
    Books& books = t_books;
    if (books.ending || bytes > kThreadKeptBytes || !threadblock::ArmEnd()) {
        giveMapping(at, bytes);
        return;
    }
    SThreadMappings& own = t_mappings;
    if (own.count == kMostCached)
        dropCached(books.cached - own.at[0].bytes);
    own.at[own.count++] = {at, bytes, own.calls};
    books.cached += bytes;
    const size_t room = books.holders ? kThreadKeptBytes
                                      : kThreadKeptBytes - std::min(books.kept, kThreadKeptBytes);
    dropCached(room);
}

void giveBack(Slot& slot)
{
    t_books.kept -= slot.bytes;
    slot.bytes = 0;
    slot.release(&slot);
}

} // namespace

size_t SpareMappedBytes()
{
    return lxmem::SpareMappedBytes();
}

size_t ThreadCachedBytes()
{
    return t_books.cached;
}

size_t ThreadHeldBytes()
{
    return t_books.held;
}

void ReleaseThreadKept()
{
    for (Slot* slot = t_books.first; slot; slot = slot->next)
        if (!slot->busy && slot->bytes)
            giveBack(*slot);
    dropCached(0);
}

void RefuseThreadBytesAfter(int succeed)
{
    t_books.refuseAfter = succeed < 0 ? -1 : succeed;
    t_books.refuseOnce = false;
}

void RefuseThreadBytesOnce(int succeed)
{
    RefuseThreadBytesAfter(succeed);
    t_books.refuseOnce = succeed >= 0;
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
    const size_t bytes = CLxAlloc::Size(block);
    t_books.held -= bytes;
    if (t_books.ending)
        returnPages(block, bytes);
    CLxAlloc::Free(block);
}

void ReturnPagesAtThreadEnd(bool on)
{
    g_returnPages.store(on, std::memory_order_relaxed);
}

void DisownThreadBytes(void* block)
{
    t_books.held -= CLxAlloc::Size(block);
}

void* AllocCallerBytes(size_t bytes)
{
    return granted() ? std::malloc(bytes ? bytes : 1) : nullptr;
}

void* AllocResultBytes(size_t bytes)
{
    if (lxmem::MapsResult(bytes) && !granted())
        return nullptr;
    return lxmem::AllocMappedResult(bytes);
}

void* AlignWithin(void* block, size_t held, size_t bytes, size_t align)
{
    if (!block)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const size_t before = size_t((align - start % align) % align);
    if (before > held || bytes > held - before)
        return nullptr;
    auto* first = static_cast<unsigned char*>(block);
    closeBytes(first, before);
    closeBytes(first + before + bytes, held - before - bytes);
    lxmem::ShowBlock(first + before, bytes);
    return first + before;
}

void* AllocThreadPages(size_t bytes, Pages pages)
{
    void* block = AllocThreadBytes(bytes);
    if (pages == Pages::large)
        lxmem::AdviseLargePages(block, bytes);
    return block;
}

void* ThreadBytes::Take(size_t bytes, Pages pages, size_t& mapped)
{
    mapped = 0;
    // At least a byte past the block's end stays in the mapping, closed: a
    // write there is reported as one past a block of the heap would be.
    const size_t rounded = bytes >= kMapBytesFrom ? lxmem::PageRounded(bytes + 1) : 0;
    if (!rounded)
        return AllocThreadPages(bytes, pages);
    if (!granted())
        return nullptr;
    void* block = takeCached(rounded, mapped);
    if (!block)
        block = lxmem::TakeMapping(rounded, mapped);
    if (!block)
        return nullptr;
    t_books.held += bytes;
    if (pages == Pages::large)
        lxmem::AdviseLargePages(block, bytes);
    openBytes(block, bytes);
    closeBytes(static_cast<unsigned char*>(block) + bytes, mapped - bytes);
    lxmem::ShowBlock(block, bytes);
    return block;
}

void ThreadBytes::Give(void* block, size_t mapped)
{
    // A spare stays closed while it waits, so that a use through a pointer
    // kept past Drop is reported as a use after free would be.
    closeBytes(block, mapped);
    giveCached(block, mapped);
}

bool ThreadBytes::Place(size_t bytes, Pages pages)
{
    // The content is not wanted, and the two blocks together may not fit:
    // the old one goes first.
    Drop();
    m_data = Take(bytes, pages, m_mapped);
    if (!m_data)
        return false;
    m_bytes = m_shown = bytes ? bytes : 1;
    m_pages = pages;
    return true;
}

bool ThreadBytes::Resize(size_t bytes, Pages pages)
{
    if (!m_data)
        return Place(bytes, pages);
    // A kept block outlives the call: realloc would grow it into the free
    // space beside it, where the call's own blocks go, and push those to
    // the heap's top, which stays resident. A fresh block leaves its old
    // place to them (measured: a third of a megabyte less resident per
    // thread of small operations). Only a first call grows a block.
    size_t mapped = 0;
    void* moved = Take(bytes, pages, mapped);
    if (!moved)
        return false;
    // The content is kept whatever was handed out of it last.
    openBytes(m_data, m_bytes);
    std::memcpy(moved, m_data, bytes < m_bytes ? bytes : m_bytes);
    Drop();
    m_data = moved;
    m_mapped = mapped;
    m_bytes = m_shown = bytes ? bytes : 1;
    m_pages = pages;
    return true;
}

bool ThreadBytes::Grow(size_t bytes, Pages pages)
{
    if (!m_data || m_bytes < bytes || m_pages != pages)
        return Resize(bytes, pages);
    if (bytes > m_shown)
        Show(bytes);
    return true;
}

void ThreadBytes::Drop()
{
    if (m_mapped) {
        t_books.held -= m_bytes;
        Give(m_data, m_mapped);
    } else {
        FreeThreadBytes(m_data);
    }
    m_data = nullptr;
    m_bytes = m_shown = m_mapped = 0;
}

void ThreadBytes::Show(size_t bytes)
{
    if (!m_data)
        return;
    // The whole block each time: AlignWithin may have closed bytes inside
    // what was handed out before.
    auto* first = static_cast<unsigned char*>(m_data);
    openBytes(first, bytes);
    closeBytes(first + bytes, m_bytes - bytes);
    m_shown = bytes;
    if (bytes)
        lxmem::ShowBlock(m_data, bytes);
}

void ThreadBytes::Shrink(size_t bytes)
{
    bytes = bytes ? bytes : 1;
    if (m_data && bytes < m_bytes)
        Resize(bytes, m_pages);
}

namespace threadblock
{

namespace
{

// Destroys the objects of the thread's slots when the thread ends; armed
// before the first slot is listed. What the objects free then gives its
// pages back (returnPages); the rest of the heap stays the C library's.
void EndOfThread(void*)
{
    Books& books = t_books;
    books.armed = false;
    books.ending = true;
    const bool firstEnd = g_endsSinceStart.fetch_add(1, std::memory_order_relaxed) == 0;
    t_endLeavesPages = firstEnd || !g_returnPages.load(std::memory_order_relaxed);
    if (firstEnd)
        g_firstEndOrder.store(lxmem::NextSpareOrder(), std::memory_order_relaxed);
    else if (!t_endLeavesPages)
        lxmem::UnmapSparesBefore(g_firstEndOrder.load(std::memory_order_relaxed));
    // The kept objects' mappings, given back last, wait longest.
    dropCached(0);
    while (Slot* slot = books.first) {
        books.first = slot->next;
        books.kept -= slot->bytes;
        slot->bytes = 0;
        slot->next = nullptr;
        slot->listed = false;
        slot->end(slot);
    }
    if (!t_endLeavesPages)
        returnArenaTop();
    books.ending = false;
}
lxthread::CLxThreadEnd g_end(&EndOfThread);

} // namespace

bool ArmEnd()
{
    Books& books = t_books;
    if (!books.armed) {
        books.armed = g_end.Arm(&books);
        if (books.armed)
            g_endsSinceStart.store(0, std::memory_order_relaxed);
    }
    return books.armed;
}

void List(Slot& slot)
{
    Books& books = t_books;
    slot.next = books.first;
    books.first = &slot;
    slot.listed = true;
}

// A mapping no block took during the call after the one that gave it back
// is not one a call of the thread takes each time: the spares get it.
void CallEnded()
{
    Books& books = t_books;
    SThreadMappings& own = t_mappings;
    if (own.count)
        dropCached(SIZE_MAX, own.calls);
    ++own.calls;
    if (books.kept + books.cached > kThreadKeptBytes)
        Trim();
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
    dropCached(kThreadKeptBytes - std::min(books.kept, kThreadKeptBytes));
}

} // namespace threadblock

} // namespace lxpic
