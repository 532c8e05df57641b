// The per-thread bookkeeping of working memory: the bytes a thread holds,
// its kept objects in the order they were last used, and the trimming when
// its last holder ends.
#include "gnr_picture/LxThreadBlock.h"

#include "w32_system/memory/LxAlloc.h"

namespace lxpic
{

namespace
{

using threadblock::Slot;

// All per thread and plain, so that they outlive every kept object of the
// thread, whatever order those end in.
thread_local size_t t_held = 0;       // bytes from AllocThreadBytes not freed
thread_local size_t t_kept = 0;       // bytes of the kept objects
thread_local int t_holders = 0;       // holders alive
thread_local int t_refuseAfter = -1;  // allocations still granted, -1: all
thread_local Slot* t_first = nullptr; // kept objects, unused longest first
thread_local Slot* t_last = nullptr;

bool granted()
{
    if (t_refuseAfter < 0)
        return true;
    if (t_refuseAfter == 0)
        return false;
    --t_refuseAfter;
    return true;
}

void unlink(Slot& slot)
{
    (slot.prev ? slot.prev->next : t_first) = slot.next;
    (slot.next ? slot.next->prev : t_last) = slot.prev;
    slot.prev = slot.next = nullptr;
    slot.kept = false;
    t_kept -= slot.bytes;
    slot.bytes = 0;
}

void giveBack(Slot& slot)
{
    unlink(slot);
    slot.release(&slot);
}

// Blocks above the bound could never be kept; then the blocks unused
// longest go first.
void trim()
{
    if (t_kept <= kThreadKeptBytes)
        return;
    for (Slot* slot = t_first; slot;) {
        Slot* next = slot->next;
        if (slot->bytes > kThreadKeptBytes)
            giveBack(*slot);
        slot = next;
    }
    while (t_kept > kThreadKeptBytes && t_first)
        giveBack(*t_first);
}

} // namespace

size_t ThreadHeldBytes()
{
    return t_held;
}

void RefuseThreadBytesAfter(int succeed)
{
    t_refuseAfter = succeed < 0 ? -1 : succeed;
}

void* AllocThreadBytes(size_t bytes, bool zeroed)
{
    if (!granted())
        return nullptr;
    void* block = CLxAlloc::Alloc(zeroed ? LX_HEAP_ZERO_MEMORY : 0, bytes ? bytes : 1);
    if (block)
        t_held += CLxAlloc::Size(block);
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
        t_held = t_held - before + CLxAlloc::Size(moved);
    return moved;
}

void FreeThreadBytes(void* block)
{
    if (!block)
        return;
    t_held -= CLxAlloc::Size(block);
    CLxAlloc::Free(block);
}

bool ThreadBytes::Fit(size_t bytes)
{
    if (m_data && m_bytes >= bytes)
        return true;
    // The old block goes first: its content is not wanted, and the two
    // together may not fit.
    FreeThreadBytes(m_data);
    m_bytes = 0;
    m_data = AllocThreadBytes(bytes);
    if (!m_data)
        return false;
    m_bytes = bytes ? bytes : 1;
    return true;
}

bool ThreadBytes::Grow(size_t bytes)
{
    if (m_data && m_bytes >= bytes)
        return true;
    void* grown = ReAllocThreadBytes(m_data, bytes);
    if (!grown)
        return false;
    m_data = grown;
    m_bytes = bytes ? bytes : 1;
    return true;
}

void ThreadBytes::Shrink(size_t bytes)
{
    bytes = bytes ? bytes : 1;
    if (!m_data || bytes >= m_bytes)
        return;
    if (void* shrunk = ReAllocThreadBytes(m_data, bytes)) {
        m_data = shrunk;
        m_bytes = bytes;
    }
}

namespace threadblock
{

void Enter()
{
    ++t_holders;
}

void Leave()
{
    if (--t_holders == 0)
        trim();
}

void Take(Slot& slot)
{
    if (slot.kept)
        unlink(slot);
    slot.busy = true;
}

void Keep(Slot& slot, size_t bytes)
{
    slot.busy = false;
    if (bytes == 0)
        return;
    slot.bytes = bytes;
    slot.kept = true;
    slot.prev = t_last;
    (t_last ? t_last->next : t_first) = &slot;
    t_last = &slot;
    t_kept += bytes;
}

void Forget(Slot& slot)
{
    if (slot.kept)
        unlink(slot);
}

} // namespace threadblock

} // namespace lxpic
