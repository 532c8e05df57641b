// Working memory a thread keeps between calls, one block or object per
// purpose: a large scratch block that came as fresh pages on every call
// would cost more in page faults than the work on it.
//
// A kept block handed out again shows the sanitizers only the bytes asked
// for: under the address sanitizer the rest of it is poisoned until the next
// hand-out, so that an overrun of a warm call is reported as a fresh
// block's would be.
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

#include "w32_system/memory/LxMappings.h"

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
// The same, but only the one allocation after the first `succeed` is
// refused; the later ones are made.
void RefuseThreadBytesOnce(int succeed);

// Whether a block of working memory asks for large pages. `large` is for
// blocks filled front to back, where a fresh block of several MiB costs a
// fault every 4 KiB: from lxmem::kAdviseLargePagesFrom on, such a block asks
// for them (LxLargePages.h). Not for blocks read down their columns at
// power-of-two strides.
enum class Pages { heap, large };

// Working memory, counted as the calling thread's (free it on that thread):
// at least one byte; null when the heap or the test seam refuses.
void* AllocThreadBytes(size_t bytes, bool zeroed = false);
// The content kept up to the smaller size; null, the block unchanged, when
// refused.
void* ReAllocThreadBytes(void* block, size_t bytes);
void FreeThreadBytes(void* block);
// For the benchmark that weighs it: whether the blocks a thread frees at
// its end return their pages to the system first, and threads ending
// together give back what waits beyond one thread's worth (the default).
// For every thread of the process.
void ReturnPagesAtThreadEnd(bool on);
// A block of AllocThreadBytes handed over to the caller: no longer counted
// as the thread's; CLxAlloc::Free gives it back.
void DisownThreadBytes(void* block);
// The first address aligned to `align` (a power of two) inside the `held`
// bytes at block with room for `bytes` after it; null when block is null or
// they do not fit. Under the address sanitizer the slack before and after
// those bytes is poisoned until the block is handed out again.
void* AlignWithin(void* block, size_t held, size_t bytes, size_t align);
// AllocThreadBytes, asking for large pages when `pages` says so.
void* AllocThreadPages(size_t bytes, Pages pages);
// A block of CLxAlloc for a result handed over to the caller
// (lxmem::AllocMappedResult): those mapped are refused through the same
// seam as working memory.
void* AllocResultBytes(size_t bytes);
// A block for a caller who gives it back with free(): malloc's, not counted
// as the thread's, refused through the same seam; at least one byte.
void* AllocCallerBytes(size_t bytes);

// The allocator of containers that live in kept objects.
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
    void deallocate(T* block, size_t) { FreeThreadBytes(block); }
    friend bool operator==(ThreadAllocator, ThreadAllocator) { return true; }
    friend bool operator!=(ThreadAllocator, ThreadAllocator) { return false; }
};
template <class T, Pages P = Pages::heap>
using ThreadVector = std::vector<T, ThreadAllocator<T, P>>;

// Blocks a kept object owns from this size on are mapped by the library
// itself, not taken from the C library's heap (LxMappings.h).
inline constexpr size_t kMapBytesFrom = lxmem::kMapBytesFrom;
// A mapping a block gives back waits for the next block of its thread
// while the thread lives: a warm call finds its pages ready, as it would in
// the C library's heap. Between calls such mappings and the kept objects
// together stay within kThreadKeptBytes.
// The mappings given back by ended threads (or beyond a thread's own) that
// wait for the next block of any thread, at most: a host that starts a
// thread per request finds the last request's pages there instead of
// faulting in fresh ones.
inline constexpr size_t kSpareMappedBytes = lxmem::kSpareMappedBytes;
// For tests: the bytes of the mappings that wait for any thread, and of
// those that wait for the calling thread.
size_t SpareMappedBytes();
size_t ThreadCachedBytes();

// One block of working memory, owned by a kept object: a block of the
// heap or a mapping, counted as the thread's.
class ThreadBytes
{
  public:
    ThreadBytes() = default;
    ThreadBytes(ThreadBytes&& other) noexcept
        : m_data(other.m_data), m_bytes(other.m_bytes), m_shown(other.m_shown),
          m_mapped(other.m_mapped), m_pages(other.m_pages)
    {
        other.m_data = nullptr;
        other.m_bytes = other.m_shown = other.m_mapped = 0;
    }
    ThreadBytes& operator=(ThreadBytes&& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_bytes, other.m_bytes);
        std::swap(m_shown, other.m_shown);
        std::swap(m_mapped, other.m_mapped);
        std::swap(m_pages, other.m_pages);
        return *this;
    }
    ~ThreadBytes() { Drop(); }

    // At least `bytes` bytes, uninitialised after a change; false, and
    // empty, without memory.
    bool Fit(size_t bytes, Pages pages = Pages::heap)
    {
        if (m_data && m_bytes >= bytes && m_pages == pages)
            return Show(bytes), true;
        return Place(bytes, pages);
    }
    // At least `bytes` bytes, the content kept; false, and unchanged,
    // without memory.
    bool Grow(size_t bytes) { return Grow(bytes, m_pages); }
    bool Grow(size_t bytes, Pages pages);
    // Down to `bytes` bytes (at least one), the content kept up to them;
    // unchanged where the heap will not.
    void Shrink(size_t bytes);
    // Nothing of the block handed out until the next Fit or Grow, which
    // hand out what they ask for; the block stays.
    void Withdraw() { Show(0); }
    void* data() const { return m_data; }
    template <class T> T* as() const { return static_cast<T*>(m_data); }
    // The bytes handed out: those the last Fit asked for, or more after a
    // Grow.
    size_t Bytes() const { return m_shown; }
    // The bytes counted against the thread's bound: the whole block.
    size_t Held() const { return m_bytes; }

  private:
    // A fresh block for `bytes` on `pages`, the old one given back first.
    bool Place(size_t bytes, Pages pages);
    // A block of the heap, or from kMapBytesFrom bytes on a mapping of the
    // library's own (m_mapped its bytes); null when refused.
    void* Take(size_t bytes, Pages pages, size_t& mapped);
    static void Give(void* block, size_t mapped);
    // The block resized to `bytes`, its content kept; false, unchanged, when
    // refused.
    bool Resize(size_t bytes, Pages pages);
    // Gives the block back, empty.
    void Drop();
    // Hands out the first `bytes` bytes of the block (at most m_bytes).
    void Show(size_t bytes);

    void* m_data = nullptr; // from AllocThreadBytes
    size_t m_bytes = 0;     // of the block
    size_t m_shown = 0;     // handed out
    size_t m_mapped = 0;    // of its own mapping; 0: a block of the heap
    Pages m_pages = Pages::heap;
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
    size_t held = 0;   // bytes of working memory not given back
    size_t kept = 0;   // the bytes of all slots
    size_t cached = 0; // bytes of mappings the thread's blocks gave back
    uint64_t clock = 0;
    int holders = 0;
    int refuseAfter = -1;    // allocations still granted, -1: all
    bool refuseOnce = false; // grant all again after the refusal
    bool armed = false;      // the thread's end destroys its slots' objects
    bool ending = false;     // the thread's end frees its objects
    Slot* first = nullptr;
};
inline thread_local Books t_books;

// Arranges that the thread's end destroys the objects of its list; false
// when it cannot (no memory), and nothing may then be listed.
bool ArmEnd();
// The slot, its object just made, joins the thread's list; the thread's
// end destroys the objects of the list.
void List(Slot& slot);
// Gives back blocks until the thread keeps at most the bound.
void Trim();
// The thread's last holder ended: the mappings no call took back go to the
// spares, and the thread is trimmed to the bound.
void CallEnded();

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
            // An object nothing would destroy at the thread's end is the
            // holder's own.
            if (!threadblock::ArmEnd()) {
                m_object = &m_own;
                return;
            }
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
        if (--books.holders == 0)
            threadblock::CallEnded();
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
