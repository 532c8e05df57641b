// The per-thread bookkeeping of working memory: the bytes a thread holds,
// its slots, and the trimming when its last holder ends.
#include "gnr_picture/LxThreadBlock.h"

#include <cstdlib>
#include <cstring>

#include "w32_system/memory/LxAlloc.h"
#include "w32_system/memory/LxLargePages.h"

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

void DisownThreadBytes(void* block)
{
    t_books.held -= CLxAlloc::Size(block);
}

void* AllocCallerBytes(size_t bytes)
{
    return granted() ? std::malloc(bytes ? bytes : 1) : nullptr;
}

void* AllocThreadPages(size_t bytes, Pages pages)
{
    void* block = AllocThreadBytes(bytes);
    if (pages == Pages::large)
        lxmem::AdviseLargePages(block, bytes);
    return block;
}

bool ThreadBytes::Place(size_t bytes, Pages pages)
{
    // The content is not wanted, and the two blocks together may not fit:
    // the old one goes first.
    Drop();
    m_data = AllocThreadPages(bytes, pages);
    if (!m_data)
        return false;
    m_bytes = bytes ? bytes : 1;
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
    void* moved = AllocThreadPages(bytes, pages);
    if (!moved)
        return false;
    std::memcpy(moved, m_data, bytes < m_bytes ? bytes : m_bytes);
    FreeThreadBytes(m_data);
    m_data = moved;
    m_bytes = bytes ? bytes : 1;
    m_pages = pages;
    return true;
}

bool ThreadBytes::Grow(size_t bytes, Pages pages)
{
    return (m_data && m_bytes >= bytes && m_pages == pages) || Resize(bytes, pages);
}

void ThreadBytes::Drop()
{
    FreeThreadBytes(m_data);
    m_data = nullptr;
    m_bytes = 0;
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
