/*
 * Hands out rooms, whole runs of 16 KiB units, inside shared large pages, under one process-wide
 * lock. Each Page tracks taken units in a bitset and a room's unit count at its first unit;
 * TakeSharedRoom finds the first page with a long enough free run, or maps a new one, and resizing
 * or giving back finds the page again by masking the room's address. Empty pages beyond two are
 * unmapped when a room is given back, and all empty ones by ReleaseSharedPages. Under the address
 * sanitizer only the bytes asked for are left open.
 */
#include "w32_system/memory/LxSharedLargePages.h"

#include <sanitizer/asan_interface.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <bitset>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace lxmem
{

namespace
{

constexpr size_t kUnit = size_t(16) << 10;
constexpr size_t kUnits = kLargePageBytes / kUnit;
// Empty pages kept for the next blocks: a call that takes and gives back
// its blocks would otherwise fault its pages in again every time.
constexpr size_t kSparePages = 2;

// Rounds up: 20 KiB is 2 units, 16 KiB is 1.
size_t unitsFor(size_t bytes)
{
    return (bytes + kUnit - 1) / kUnit;
}

// One large page: the units taken, and at each room's first unit its
// length in units.
struct Page {
    // PageOf matches a room by masking its address down to kLargePageBytes, so base only matches
    // when it lies on such a boundary.
    uint8_t* base;
    std::bitset<kUnits> taken;
    uint8_t length[kUnits];

    bool Untaken(size_t first, size_t count) const
    {
        // Units past the page end count as taken, so a room never grows beyond its page.
        for (size_t u = first; u < first + count; ++u)
            if (u >= kUnits || taken[u])
                return false;
        return true;
    }
    void Mark(size_t first, size_t count, bool value)
    {
        for (size_t u = first; u < first + count; ++u)
            taken[u] = value;
    }
    // The first unit of `count` free ones in a row; kUnits when none.
    size_t FirstFit(size_t count) const
    {
        if (kUnits - taken.count() < count)
            return kUnits;
        // Counts the free run ending at u: with units 0 and 1 taken and count 3, run reaches 3 at
        // u 4, giving 2.
        size_t run = 0;
        for (size_t u = 0; u < kUnits; ++u) {
            run = taken[u] ? 0 : run + 1;
            if (run == count)
                return u + 1 - count;
        }
        return kUnits;
    }
};

struct Pages {
    std::mutex lock;
    std::vector<Page> pages;

    Page* PageOf(const void* room)
    {
        const auto base = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(room) &
                                                     ~uintptr_t(kLargePageBytes - 1));
        for (Page& page : pages)
            if (page.base == base)
                return &page;
        return nullptr;
    }
    size_t Empty() const
    {
        size_t empty = 0;
        for (const Page& page : pages)
            empty += page.taken.none();
        return empty;
    }
    // The last page moves into the dropped one's slot, so indices and Page pointers held across a
    // Drop go stale.
    void Drop(size_t index)
    {
        ASAN_UNPOISON_MEMORY_REGION(pages[index].base, kLargePageBytes);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_unregister_root_region(pages[index].base, kLargePageBytes);
#endif
        UnmapLargePages(pages[index].base, kLargePageBytes);
        pages[index] = pages.back();
        pages.pop_back();
    }
};

// Made on first use and never destroyed: blocks may be given back while
// the process ends.
Pages& shared()
{
    static Pages* const pages = new Pages;
    return *pages;
}

size_t unitOf(const Page& page, const void* room)
{
    return size_t(static_cast<const uint8_t*>(room) - page.base) / kUnit;
}

} // namespace

void* TakeSharedRoom(size_t bytes)
{
    if (bytes == 0 || bytes > kLargePageBytes)
        return nullptr;
    const size_t count = unitsFor(bytes);
    Pages& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    Page* page = nullptr;
    size_t first = kUnits;
    for (Page& candidate : s.pages) {
        first = candidate.FirstFit(count);
        if (first < kUnits) {
            page = &candidate;
            break;
        }
    }
    if (!page) {
        auto* base = static_cast<uint8_t*>(MapLargePages(kLargePageBytes));
        if (!base)
            return nullptr;
        // A failed push_back leaves no page that holds the mapping, so it is unmapped here.
        try {
            s.pages.push_back(Page{base, {}, {}});
        } catch (const std::bad_alloc&) {
            UnmapLargePages(base, kLargePageBytes);
            return nullptr;
        }
        ASAN_POISON_MEMORY_REGION(base, kLargePageBytes);
#if defined(__SANITIZE_ADDRESS__)
        // Blocks in the page may hold the only pointers to heap blocks.
        __lsan_register_root_region(base, kLargePageBytes);
#endif
        page = &s.pages.back();
        first = 0;
    }
    page->Mark(first, count, true);
    page->length[first] = uint8_t(count);
    uint8_t* room = page->base + first * kUnit;
    // Only the asked bytes open, not the whole units, so a write into the rounding is reported.
    ASAN_UNPOISON_MEMORY_REGION(room, bytes);
    return room;
}

bool ResizeSharedRoom(void* room, size_t bytes)
{
    if (!room || bytes == 0 || bytes > kLargePageBytes)
        return false;
    Pages& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    Page* page = s.PageOf(room);
    if (!page)
        return false;
    const size_t first = unitOf(*page, room), had = page->length[first], count = unitsFor(bytes);
    // Growing needs the units right after the room free: 2 units to 5 takes units first+2 to
    // first+4.
    if (count > had) {
        if (!page->Untaken(first + had, count - had))
            return false;
        page->Mark(first + had, count - had, true);
    } else {
        page->Mark(first + count, had - count, false);
    }
    page->length[first] = uint8_t(count);
    ASAN_POISON_MEMORY_REGION(room, had * kUnit);
    ASAN_UNPOISON_MEMORY_REGION(room, bytes);
    return true;
}

void GiveSharedRoom(void* room)
{
    if (!room)
        return;
    Pages& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    Page* page = s.PageOf(room);
    if (!page)
        return;
    const size_t first = unitOf(*page, room), had = page->length[first];
    page->Mark(first, had, false);
    page->length[first] = 0;
    ASAN_POISON_MEMORY_REGION(room, had * kUnit);
    // Empty() counts this page too: it goes only when two others are empty besides.
    if (page->taken.none() && s.Empty() > kSparePages)
        s.Drop(size_t(page - s.pages.data()));
}

void ReleaseSharedPages()
{
    Pages& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    // Backwards, because Drop moves the last page into slot i, and that page was already checked
    // and kept.
    for (size_t i = s.pages.size(); i-- > 0;)
        if (s.pages[i].taken.none())
            s.Drop(i);
}

} // namespace lxmem
