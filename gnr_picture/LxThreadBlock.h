// Working memory a thread keeps between calls, one block or object per
// purpose: a large scratch block that came as fresh pages on every call
// would cost more in page faults than the work on it.
//
// What a thread keeps between calls is bounded by kThreadKeptBytes, over all
// its purposes. While a call runs its blocks stay whatever their size; when
// the thread's last holder ends, blocks larger than the bound are given
// back, then the blocks unused longest until the rest fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "w32_system/memory/LxLargePages.h"

namespace lxpic
{

// The most working memory a thread keeps between calls.
inline constexpr size_t kThreadKeptBytes = size_t(64) << 20;

// The bytes of working memory the calling thread holds: what it keeps
// between calls and what is in use.
size_t ThreadHeldBytes();

// Gives back what the calling thread keeps between calls (the objects of
// holders alive stay), as its end would: for a thread leaving a phase of
// work, and for measuring a first call as a fresh process makes it.
void ReleaseThreadKept();

// For tests, which cannot make a real allocation fail under the address
// sanitizer: the calling thread's next `succeed` allocations of working
// memory are made and every later one is refused, until it is called again
// with -1. Other threads are not affected.
void RefuseThreadBytesAfter(int succeed);

// Where a block's bytes lie. `large` is for blocks filled front to back in
// a first call, where a fault every 4 KiB would cost more than the work:
// from half a large page on, such a block is whole 2 MiB pages on a 2 MiB
// boundary that ask for large pages (LxLargePages.h); from 16 KiB it shares
// large pages with other blocks (LxSharedLargePages.h). Not for blocks read
// down their columns at power-of-two strides.
enum class Pages { heap, large };

// Working memory, counted as the calling thread's (free it on that thread):
// at least one byte; null when the heap or the test seam refuses.
void* AllocThreadBytes(size_t bytes, bool zeroed = false);
// The content kept up to the smaller size; null, the block unchanged, when
// refused.
void* ReAllocThreadBytes(void* block, size_t bytes);
void FreeThreadBytes(void* block);
// Working memory on `pages`, given back by FreeThreadPages with the same
// bytes and pages.
void* AllocThreadPages(size_t bytes, Pages pages);
void FreeThreadPages(void* block, size_t bytes, Pages pages);

// The allocator of containers that live in kept objects, on the heap's
// pages or on large ones.
template <class T, Pages P = Pages::heap> struct ThreadAllocator {
    using value_type = T;
    template <class U> struct rebind {
        using other = ThreadAllocator<U, P>;
    };
    ThreadAllocator() = default;
    template <class U> ThreadAllocator(const ThreadAllocator<U, P>&) {}
    T* allocate(size_t n)
    {
        void* block = n <= SIZE_MAX / sizeof(T) ? AllocThreadPages(n * sizeof(T), P) : nullptr;
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t n) { FreeThreadPages(block, n * sizeof(T), P); }
    friend bool operator==(ThreadAllocator, ThreadAllocator) { return true; }
    friend bool operator!=(ThreadAllocator, ThreadAllocator) { return false; }
};
template <class T, Pages P = Pages::heap>
using ThreadVector = std::vector<T, ThreadAllocator<T, P>>;

// One block of working memory, owned by a kept object. A block of
// kLargeBlockBytes or more, or of kLargePagesFrom or more on large pages,
// begins on a 2 MiB boundary and is whole 2 MiB pages, so that large pages
// cover all of it:
// the heap would begin it anywhere in such a page, and up to 2 MiB at each
// end would still be faulted in 4 KiB at a time.
class ThreadBytes
{
  public:
    static constexpr size_t kLargePage = lxmem::kLargePageBytes;
    static constexpr size_t kLargeBlockBytes = 2 * kLargePage;
    static constexpr size_t kLargePagesFrom = lxmem::kLargePagesFrom;

    ThreadBytes() = default;
    ThreadBytes(ThreadBytes&& other) noexcept
        : m_block(other.m_block), m_data(other.m_data), m_bytes(other.m_bytes),
          m_pages(other.m_pages), m_large(other.m_large)
    {
        other.m_block = other.m_data = nullptr;
        other.m_bytes = 0;
        other.m_large = false;
    }
    ThreadBytes& operator=(ThreadBytes&& other) noexcept
    {
        std::swap(m_block, other.m_block);
        std::swap(m_data, other.m_data);
        std::swap(m_bytes, other.m_bytes);
        std::swap(m_pages, other.m_pages);
        std::swap(m_large, other.m_large);
        return *this;
    }
    ~ThreadBytes() { Drop(); }

    // At least `bytes` bytes on the pages asked for, uninitialised after a
    // change; false, and empty, without memory.
    bool Fit(size_t bytes, Pages pages = Pages::heap)
    {
        return (m_data && m_bytes >= bytes && m_pages == pages) || Place(bytes, 0, pages);
    }
    // At least `bytes` bytes, the content kept, on the pages of the last
    // change or those asked for; false, and unchanged, without memory.
    bool Grow(size_t bytes) { return Grow(bytes, m_pages); }
    bool Grow(size_t bytes, Pages pages);
    // Down to the block for `bytes` bytes (at least one), the content kept
    // up to them; unchanged where the heap will not.
    void Shrink(size_t bytes);
    void* data() const { return m_data; }
    template <class T> T* as() const { return static_cast<T*>(m_data); }
    // The bytes at data(): whole 2 MiB pages for a large block.
    size_t Bytes() const { return m_bytes; }
    // The bytes counted against the thread's bound: for a large block also
    // the 2 MiB of room its start was moved in. The room is never used but
    // for the heap's header, whose page could come as a 2 MiB one.
    size_t Held() const { return m_large ? m_bytes + kLargePage : m_bytes; }

  private:
    // Every change: a block for `bytes` on `pages`, the first `keep` bytes
    // of the content moved into it.
    bool Place(size_t bytes, size_t keep, Pages pages);
    // Gives the block back, empty.
    void Drop();

    void* m_block = nullptr; // from AllocThreadBytes, or a large block's mapping
    void* m_data = nullptr;  // m_block, or on the first 2 MiB boundary in it
    size_t m_bytes = 0;
    Pages m_pages = Pages::heap;
    bool m_large = false; // whole 2 MiB pages
};

namespace threadblock
{

// One purpose's object on one thread: in use or not, the bytes it held when
// last given back and when that was (the thread's clock). Plain, so that
// each purpose's slot is reached without a guard.
struct Slot {
    constexpr Slot(void (*release)(Slot*), void (*end)(Slot*)) : release(release), end(end) {}
    void (*release)(Slot*); // empties the object
    void (*end)(Slot*);     // destroys it, when the thread ends
    Slot* next = nullptr;   // the thread's slots
    size_t bytes = 0;
    uint64_t used = 0;
    bool busy = false;
    bool listed = false; // the object made
};

// What a thread keeps, plain for the same reason.
struct Books {
    size_t held = 0; // bytes of working memory not given back
    size_t kept = 0; // the bytes of all slots
    uint64_t clock = 0;
    int holders = 0;
    int refuseAfter = -1; // allocations still granted, -1: all
    Slot* first = nullptr;
};
inline thread_local Books t_books;

// The slot, its object just made, joins the thread's list; the thread's
// end destroys the objects of the list.
void List(Slot& slot);
// Gives back blocks until the thread keeps at most the bound.
void Trim();

} // namespace threadblock

// The calling thread's Object for Purpose (any type naming the use), in use
// while the holder lives and kept afterwards within the bound. A second
// holder alive on the thread (a nested call) gets a fresh Object of its
// own, which ends with it. Object is default-constructible and
// move-assignable (a default Object holds no memory) and tells the bytes it
// holds through Held().
template <class Purpose, class Object> class ThreadKept
{
  public:
    ThreadKept() : m_books(&threadblock::t_books)
    {
        ++m_books->holders;
        Entry& entry = t_entry;
        if (entry.busy) {
            m_object = &m_own;
            return;
        }
        if (!entry.listed) {
            new (entry.storage) Object();
            threadblock::List(entry);
        }
        entry.busy = true;
        m_entry = &entry;
        m_object = &entry.object();
    }
    ~ThreadKept()
    {
        threadblock::Books& books = *m_books;
        if (m_entry) {
            const size_t bytes = m_object->Held();
            books.kept += bytes - m_entry->bytes;
            m_entry->bytes = bytes;
            m_entry->used = ++books.clock;
            m_entry->busy = false;
        }
        if (--books.holders == 0 && books.kept > kThreadKeptBytes)
            threadblock::Trim();
    }
    ThreadKept(const ThreadKept&) = delete;
    ThreadKept& operator=(const ThreadKept&) = delete;

    Object& operator*() const { return *m_object; }
    Object* operator->() const { return m_object; }

  private:
    // The object lives in storage from the slot's first use to the
    // thread's end.
    struct Entry : threadblock::Slot {
        constexpr Entry() : Slot(&Release, &End) {}
        Object& object() { return *std::launder(reinterpret_cast<Object*>(storage)); }
        static void Release(Slot* slot) { static_cast<Entry*>(slot)->object() = Object(); }
        static void End(Slot* slot) { static_cast<Entry*>(slot)->object().~Object(); }
        alignas(Object) unsigned char storage[sizeof(Object)] = {};
    };
    static thread_local Entry t_entry;

    threadblock::Books* m_books;
    Entry* m_entry = nullptr;
    Object* m_object = nullptr;
    Object m_own;
};

template <class Purpose, class Object>
thread_local typename ThreadKept<Purpose, Object>::Entry ThreadKept<Purpose, Object>::t_entry;

// At least `bytes` bytes (uninitialised, whatever the previous user left),
// or null without memory; never null for 0 bytes.
template <class Purpose> class ThreadBlock
{
  public:
    explicit ThreadBlock(size_t bytes, Pages pages = Pages::heap) { m_kept->Fit(bytes, pages); }

    template <class T> T* as() const { return static_cast<T*>(m_kept->data()); }
    // At least `bytes` bytes, the content kept; false, and unchanged,
    // without memory.
    bool Grow(size_t bytes) { return m_kept->Grow(bytes); }
    size_t Bytes() const { return m_kept->Bytes(); }

  private:
    ThreadKept<Purpose, ThreadBytes> m_kept;
};

} // namespace lxpic
