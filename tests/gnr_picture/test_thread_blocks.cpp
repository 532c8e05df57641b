// The working memory a thread keeps between calls (LxThreadBlock.h): one
// block per purpose, nested holders apart, one bound over all purposes, the
// allocation seam, and the operations that keep memory, each under that
// bound and failing cleanly when memory is refused.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "BinPicBufAPI/bin_test_support.h"
#include "PicBufAPI/picbuf_test_support.h"
#include "gnr_picture/BinPicBufAPI/LxBinWorkPicture16.h"
#include "gnr_picture/FloatPicBufAPI/LxComplexFFT2D.h"
#include "gnr_picture/FloatPicBufAPI/LxFloatPicBufAPI.h"
#include "gnr_picture/FloatPicBufAPI/LxFloatPicMemAPI.h"
#include "gnr_picture/LxPicMeasAPI.h"
#include "gnr_picture/LxThreadBlock.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEPicBufAPI.h"
#include "gnr_picture/picmemAPI/LxBinaryKernels.h"
#include "gnr_picture/thread_bytes_support.h"
#include "test_support.h"
#include "w32_system/memory/LxAlloc.h"

// Gives freed memory back to the system in sanitizer builds, whose
// allocators would otherwise hold it in quarantine; absent elsewhere.
extern "C" __attribute__((weak)) void __sanitizer_purge_allocator();

namespace
{

using lxpic::kMapBytesFrom;
using lxpic::kThreadKeptBytes;
using lxpic::ThreadBlock;
using lxpic::ThreadBytes;
using lxpic::ThreadHeldBytes;
using lxpic::ThreadKept;
using picbuftest::TestPic;

// Purposes of the tests' own blocks.
struct Lines;
struct Table;
struct Other;
struct A;
struct B;
struct C;

// A call that holds a block of Purpose.
template <class Purpose> void holdBlock(size_t bytes)
{
    const ThreadBlock<Purpose> block(bytes);
    EXPECT_NE(block.template as<void>(), nullptr);
}

// A kept object: a list of numbers.
struct Numbers {
    lxpic::ThreadVector<int> values;
    size_t Held() const { return values.capacity() * sizeof(int); }
};

TEST(ThreadBlock, AKeptBlockServesTheNextHolderOfItsPurpose)
{
    OnFreshThread(-1, [] {
        EXPECT_EQ(ThreadHeldBytes(), 0u);
        void* first = nullptr;
        {
            const ThreadBlock<Lines> block(1000);
            first = block.as<void>();
            ASSERT_NE(first, nullptr);
            std::memset(first, 7, 1000);
        }
        EXPECT_EQ(ThreadHeldBytes(), 1000u);
        {
            const ThreadBlock<Lines> smaller(600);
            EXPECT_EQ(smaller.as<void>(), first);
            EXPECT_EQ(smaller.as<uint8_t>()[599], 7); // what the previous holder left
            const ThreadBlock<Other> other(600);
            EXPECT_NE(other.as<void>(), first);
        }
        EXPECT_EQ(ThreadHeldBytes(), 1600u);
        {
            const ThreadBlock<Lines> larger(5000);
            ASSERT_NE(larger.as<void>(), nullptr);
            EXPECT_EQ(larger.Bytes(), 5000u);
        }
        EXPECT_EQ(ThreadHeldBytes(), 5600u);
        const ThreadBlock<Table> empty(0);
        EXPECT_NE(empty.as<void>(), nullptr);
    });
}

TEST(ThreadBlock, ReleasingGivesBackWhatNoLiveHolderUses)
{
    OnFreshThread(-1, [] {
        holdBlock<Lines>(1000);
        holdBlock<Table>(300);
        EXPECT_EQ(ThreadHeldBytes(), 1300u);
        {
            const ThreadBlock<Other> live(200);
            std::memset(live.as<void>(), 3, 200);
            lxpic::ReleaseThreadKept();
            EXPECT_EQ(ThreadHeldBytes(), 200u);
            EXPECT_EQ(live.as<uint8_t>()[199], 3);
        }
        EXPECT_EQ(ThreadHeldBytes(), 200u);
        lxpic::ReleaseThreadKept();
        EXPECT_EQ(ThreadHeldBytes(), 0u);
        // The purposes serve again afterwards.
        holdBlock<Lines>(50);
        EXPECT_EQ(ThreadHeldBytes(), 50u);
    });
}

TEST(ThreadBlock, NestedHoldersOfOnePurposeNeverShareABlock)
{
    OnFreshThread(-1, [] {
        void* threads = nullptr;
        {
            const ThreadBlock<Lines> outer(256);
            threads = outer.as<void>();
            ASSERT_NE(threads, nullptr);
            std::memset(threads, 0xAA, 256);
            {
                const ThreadBlock<Lines> inner(256);
                const ThreadBlock<Lines> innermost(256);
                ASSERT_NE(inner.as<void>(), nullptr);
                ASSERT_NE(innermost.as<void>(), nullptr);
                EXPECT_NE(inner.as<void>(), threads);
                EXPECT_NE(innermost.as<void>(), inner.as<void>());
                std::memset(inner.as<void>(), 0x55, 256);
                std::memset(innermost.as<void>(), 0x66, 256);
                EXPECT_EQ(ThreadHeldBytes(), 3 * 256u);
            }
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(outer.as<uint8_t>()[i], 0xAA) << i;
        }
        // The nested blocks ended with their holders; the thread's stays.
        EXPECT_EQ(ThreadHeldBytes(), 256u);
        const ThreadBlock<Lines> again(256);
        EXPECT_EQ(again.as<void>(), threads);
    });
}

TEST(ThreadBlock, NestedHoldersOfAKeptObjectGetFreshObjects)
{
    OnFreshThread(-1, [] {
        {
            const ThreadKept<Numbers, Numbers> outer;
            outer->values.assign(10, 1);
            {
                const ThreadKept<Numbers, Numbers> inner;
                EXPECT_TRUE(inner->values.empty());
                inner->values.assign(20, 2);
            }
            EXPECT_EQ(outer->values, lxpic::ThreadVector<int>(10, 1));
        }
        EXPECT_EQ(ThreadHeldBytes(), 10 * sizeof(int));
        const ThreadKept<Numbers, Numbers> next;
        EXPECT_EQ(next->values, lxpic::ThreadVector<int>(10, 1));
    });
}

// A loop of inner calls keeps reusing a large block; the thread gives it
// back when its outermost call ends.
TEST(ThreadBlock, BlocksLargerThanTheBoundAreGivenBackWhenTheCallEnds)
{
    OnFreshThread(-1, [] {
        {
            const ThreadBlock<Lines> call(64);
            void* big = nullptr;
            {
                const ThreadBlock<Table> block(kThreadKeptBytes + 1);
                big = block.as<void>();
                ASSERT_NE(big, nullptr);
            }
            EXPECT_EQ(ThreadHeldBytes(), kThreadKeptBytes + 1 + 64);
            const ThreadBlock<Table> again(kThreadKeptBytes);
            EXPECT_EQ(again.as<void>(), big);
        }
        EXPECT_EQ(ThreadHeldBytes(), 64u);
    });
}

TEST(ThreadBlock, TheBoundHoldsOverAllPurposesTheBlocksUnusedLongestGoFirst)
{
    OnFreshThread(-1, [] {
        const size_t part = kThreadKeptBytes * 2 / 5; // two fit the bound, three do not
        const size_t held = part;
        holdBlock<A>(part);
        holdBlock<B>(part);
        EXPECT_EQ(ThreadHeldBytes(), 2 * held);
        holdBlock<C>(part); // past the bound: A, unused longest, goes
        EXPECT_EQ(ThreadHeldBytes(), 2 * held);
        holdBlock<B>(1); // kept: nothing allocated
        EXPECT_EQ(ThreadHeldBytes(), 2 * held);
        holdBlock<A>(1); // allocated anew
        EXPECT_EQ(ThreadHeldBytes(), 2 * held + 1);
        holdBlock<C>(1); // kept
        EXPECT_EQ(ThreadHeldBytes(), 2 * held + 1);
    });
}

TEST(ThreadBlock, RefusedAllocationsAreTheRefusingThreadsOnly)
{
    OnFreshThread(1, [] {
        void* granted = lxpic::AllocThreadBytes(16);
        ASSERT_NE(granted, nullptr);
        std::memset(granted, 3, 16);
        EXPECT_EQ(lxpic::AllocThreadBytes(16), nullptr);
        EXPECT_EQ(lxpic::ReAllocThreadBytes(granted, 32), nullptr);
        EXPECT_EQ(static_cast<uint8_t*>(granted)[15], 3);
        {
            const ThreadBlock<Lines> refused(8);
            EXPECT_EQ(refused.as<void>(), nullptr);
            EXPECT_EQ(refused.Bytes(), 0u);
        }
        std::thread([] {
            void* other = lxpic::AllocThreadBytes(16);
            EXPECT_NE(other, nullptr);
            lxpic::FreeThreadBytes(other);
        }).join();
        lxpic::RefuseThreadBytesAfter(-1);
        void* grown = lxpic::ReAllocThreadBytes(granted, 32);
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(static_cast<uint8_t*>(grown)[15], 3);
        EXPECT_EQ(ThreadHeldBytes(), 32u);
        lxpic::FreeThreadBytes(grown);
        EXPECT_EQ(ThreadHeldBytes(), 0u);
    });
}

// Whether the block starts a page of its own: a mapping does, a block of
// the heap (after its header, and the sanitizer's redzone) does not.
bool startsAPage(const void* block)
{
    return reinterpret_cast<uintptr_t>(block) % uintptr_t(sysconf(_SC_PAGESIZE)) == 0;
}

// Blocks from kMapBytesFrom on are mapped apart from the C library's heap
// (which, freeing a block it mapped, keeps more of its arenas resident for
// good); one given back waits for the next thread's block, pages and all,
// so that a thread per request faults in none; the waiting mappings stay
// within their bound however many threads end at once; the refusal seam
// refuses them as any other.
TEST(ThreadBlock, LargeBlocksAreMappedApartAndServeTheNextThread)
{
    const size_t large = lxpic::kMapBytesFrom + 12345;
    void* first = nullptr;
    OnFreshThread(-1, [&] {
        const ThreadBlock<Lines> small(lxpic::kMapBytesFrom - 1);
        ASSERT_NE(small.as<void>(), nullptr);
        EXPECT_FALSE(startsAPage(small.as<void>()));
        const ThreadBlock<Table> block(large);
        first = block.as<void>();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(startsAPage(first));
        std::memset(first, 7, large);
        EXPECT_EQ(ThreadHeldBytes(), lxpic::kMapBytesFrom - 1 + large);
    });
    OnFreshThread(-1, [&] {
        const ThreadBlock<Other> block(large);
        ASSERT_EQ(block.as<void>(), first);
        EXPECT_EQ(block.as<uint8_t>()[large - 1], 7);
        EXPECT_EQ(ThreadHeldBytes(), large);
    });

    // Eight threads alive at once, each with 1 MiB, then ended.
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable changed;
    int holding = 0;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            const ThreadBlock<Lines> block(kMapBytesFrom * 8);
            EXPECT_NE(block.as<void>(), nullptr);
            std::unique_lock<std::mutex> hold(lock);
            ++holding;
            changed.notify_all();
            changed.wait(hold, [&] { return holding == 8; });
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GT(lxpic::SpareMappedBytes(), 0u);
    EXPECT_LE(lxpic::SpareMappedBytes(), lxpic::kSpareMappedBytes);

    OnFreshThread(0, [&] {
        const ThreadBlock<Lines> refused(large);
        EXPECT_EQ(refused.as<void>(), nullptr);
        EXPECT_EQ(ThreadHeldBytes(), 0u);
    });
}

// A thread per request with working blocks of tens of MiB, as the opening
// of a 4096 x 4096 16-bit picture takes: the block an ended request gave
// back serves the next request's thread, pages and content kept.
TEST(ThreadBlock, AnEndedThreadsLargeBlockServesTheNextThread)
{
    const size_t large = 32 * (size_t(1) << 20) + 12345;
    void* ended = nullptr;
    OnFreshThread(-1, [&] {
        const ThreadBlock<Table> block(large);
        ended = block.as<void>();
        ASSERT_NE(ended, nullptr);
        std::memset(ended, 9, large);
    });
    EXPECT_GE(lxpic::SpareMappedBytes(), large);
    EXPECT_LE(lxpic::SpareMappedBytes(), lxpic::kSpareMappedBytes);
    OnFreshThread(-1, [&] {
        const ThreadBlock<Other> block(large - 1000);
        ASSERT_EQ(block.as<void>(), ended);
        EXPECT_EQ(block.as<uint8_t>()[large - 1001], 9);
    });
}

// Threads that end one after another with none started between (a host's
// threads ending together) leave one thread's worth waiting for the next:
// the first to end leaves its mappings; each later one gives back to the
// system its own and those that waited before the first ended. A thread
// started then finds the first one's pages.
TEST(ThreadBlock, ThreadsEndingTogetherLeaveTheFirstOnesMappings)
{
    // Sizes no other test's block takes from the spares.
    const size_t first = kMapBytesFrom * 12, later = kMapBytesFrom * 14;
    OnFreshThread(-1, [] { const ThreadBlock<Table> waited(kMapBytesFrom * 10); });
    ASSERT_GT(lxpic::SpareMappedBytes(), 0u);

    std::mutex lock;
    std::condition_variable changed;
    int holding = 0;
    bool ends[2] = {false, false};
    void* firstBlock = nullptr;
    size_t firstMapped = 0;
    auto hold = [&](int i, size_t bytes) {
        // A call that keeps memory starts the thread.
        holdBlock<Table>(10);
        ThreadBytes block;
        ASSERT_TRUE(block.Fit(bytes));
        std::unique_lock<std::mutex> guard(lock);
        if (i == 0) {
            // Given back, the mapping waits for the thread's next block.
            firstBlock = block.data();
            block = ThreadBytes();
            firstMapped = lxpic::ThreadCachedBytes();
        }
        ++holding;
        changed.notify_all();
        changed.wait(guard, [&] { return ends[i]; });
    };
    std::thread a(hold, 0, first), b(hold, 1, later);
    auto end = [&](int i, std::thread& thread) {
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return holding == 2; });
            ends[i] = true;
            changed.notify_all();
        }
        thread.join();
    };
    end(0, a);
    end(1, b);
    ASSERT_NE(firstBlock, nullptr);
    EXPECT_GE(firstMapped, first);
    EXPECT_EQ(lxpic::SpareMappedBytes(), firstMapped);

    OnFreshThread(-1, [&] {
        const ThreadBlock<Other> block(first);
        EXPECT_EQ(block.as<void>(), firstBlock);
    });
}

// --- Growing and shrinking ----------------------------------------------------------

constexpr size_t kMiB = size_t(1) << 20;

// Byte i of a block: i % 251, so that a byte moved elsewhere shows.
void fill(const ThreadBytes& block)
{
    for (size_t i = 0; i < block.Bytes(); ++i)
        block.as<uint8_t>()[i] = uint8_t(i % 251);
}

bool holdsFill(const ThreadBytes& block, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i)
        if (block.as<uint8_t>()[i] != uint8_t(i % 251))
            return false;
    return true;
}

// Growing and shrinking keep the content up to the smaller size, and the
// thread holds exactly the block's bytes; a block asked for large pages
// behaves as any other.
TEST(ThreadBlock, GrowingAndShrinkingKeepTheContent)
{
    using lxpic::Pages;
    const struct {
        const char* step;
        bool grow;
        size_t asked, bytes, kept;
        Pages pages;
    } steps[] = {
        {"small to large", true, 4 * kMiB + 1, 4 * kMiB + 1, 1000, Pages::heap},
        {"large to larger", true, 11 * kMiB, 11 * kMiB, 4 * kMiB + 1, Pages::heap},
        {"already large enough", true, 10 * kMiB, 11 * kMiB, 11 * kMiB, Pages::heap},
        {"asked again for large pages", true, 11 * kMiB, 11 * kMiB, 11 * kMiB, Pages::large},
        {"large to smaller", false, 5 * kMiB - 3, 5 * kMiB - 3, 5 * kMiB - 3, Pages::large},
        {"large to small", false, 5000, 5000, 5000, Pages::large},
        {"small to smaller", false, 300, 300, 300, Pages::large},
        {"no larger than it is", false, 301, 300, 300, Pages::large},
    };
    OnFreshThread(-1, [&] {
        ThreadBytes block;
        ASSERT_TRUE(block.Fit(1000));
        fill(block);
        for (const auto& s : steps) {
            SCOPED_TRACE(s.step);
            if (s.grow)
                ASSERT_TRUE(block.Grow(s.asked, s.pages));
            else
                block.Shrink(s.asked);
            EXPECT_EQ(block.Bytes(), s.bytes);
            EXPECT_EQ(block.Held(), s.bytes);
            EXPECT_EQ(ThreadHeldBytes(), s.bytes);
            EXPECT_TRUE(holdsFill(block, s.kept));
            fill(block);
        }
    });
}

// Whether the address sanitizer takes [at, at + bytes) as open, and byte
// at as poisoned; in other builds every byte is open and none poisoned.
bool Open(const uint8_t* at, size_t bytes)
{
#if LXTEST_ADDRESS_SANITIZER
    return __asan_region_is_poisoned(const_cast<uint8_t*>(at), bytes) == nullptr;
#else
    (void)at;
    (void)bytes;
    return true;
#endif
}

bool Poisoned(const uint8_t* at)
{
#if LXTEST_ADDRESS_SANITIZER
    return __asan_address_is_poisoned(at) != 0;
#else
    (void)at;
    return false;
#endif
}

// A kept block handed out again shows the bytes asked for, and opens only
// those to the address sanitizer: the rest of the block, and the slack
// around an aligned area inside it, stay poisoned until the next hand-out.
TEST(ThreadBlock, OnlyTheBytesHandedOutAreOpen)
{
    OnFreshThread(-1, [] {
        ThreadBytes block;
        ASSERT_TRUE(block.Fit(1000));
        const uint8_t* first = block.as<uint8_t>();
        const struct {
            const char* step;
            std::function<void(ThreadBytes&)> change;
            size_t shown;
        } steps[] = {
            {"fitted smaller", [](ThreadBytes& b) { ASSERT_TRUE(b.Fit(600)); }, 600},
            {"grown inside", [](ThreadBytes& b) { ASSERT_TRUE(b.Grow(800)); }, 800},
            {"grown less", [](ThreadBytes& b) { ASSERT_TRUE(b.Grow(700)); }, 800},
            {"withdrawn", [](ThreadBytes& b) { b.Withdraw(); }, 0},
            {"fitted whole", [](ThreadBytes& b) { ASSERT_TRUE(b.Fit(1000)); }, 1000},
            {"fitted to nothing", [](ThreadBytes& b) { ASSERT_TRUE(b.Fit(0)); }, 0},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.step);
            s.change(block);
            EXPECT_EQ(block.as<uint8_t>(), first);
            EXPECT_EQ(block.Bytes(), s.shown);
            EXPECT_EQ(block.Held(), 1000u);
            EXPECT_TRUE(Open(first, s.shown));
            if (LXTEST_ADDRESS_SANITIZER && s.shown < 1000) {
                EXPECT_TRUE(Poisoned(first + s.shown));
                EXPECT_TRUE(Poisoned(first + 999));
            }
        }

        ASSERT_TRUE(block.Fit(1000));
        const auto* aligned =
            static_cast<uint8_t*>(lxpic::AlignWithin(block.data(), 1000, 512, 256));
        ASSERT_NE(aligned, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
        const size_t before = size_t(aligned - first);
        EXPECT_LT(before, 256u);
        EXPECT_TRUE(Open(aligned, 512));
        if (LXTEST_ADDRESS_SANITIZER) {
            EXPECT_EQ(before == 0, !Poisoned(first));
            EXPECT_TRUE(Poisoned(aligned + 512));
            EXPECT_TRUE(Poisoned(first + 999));
        }
        EXPECT_EQ(lxpic::AlignWithin(nullptr, 1000, 10, 16), nullptr);
        EXPECT_EQ(lxpic::AlignWithin(block.data(), 1000, 1001, 16), nullptr);
        // The next hand-out opens the slack again.
        ASSERT_TRUE(block.Fit(1000));
        EXPECT_TRUE(Open(first, 1000));
    });
}

// A mapping a block gives back waits for the next block of its thread,
// pages and content kept (a fresh mapping would be zero and fault in every
// page again), large ones too; it waits closed, and a block taken from it opens only the bytes
// asked for. One no block took during the next call, and all at the thread's end, go to the spares;
// between calls the thread stays within its bound.
TEST(ThreadBlock, MappingsGivenBackServeTheThreadsNextBlocks)
{
    const size_t big = 4 * kMiB + 2 * kMapBytesFrom;
    const size_t small = 2 * kMapBytesFrom;
    void* ended = nullptr;
    OnFreshThread(-1, [&] {
        for (const size_t bytes : {big, small}) {
            SCOPED_TRACE(bytes);
            const uint8_t* given = nullptr;
            {
                ThreadBytes block;
                ASSERT_TRUE(block.Fit(bytes));
                std::memset(block.data(), 7, bytes);
                given = block.as<uint8_t>();
            }
            EXPECT_GE(lxpic::ThreadCachedBytes(), bytes);
            if (LXTEST_ADDRESS_SANITIZER) {
                EXPECT_TRUE(Poisoned(given));
                EXPECT_TRUE(Poisoned(given + bytes - 1));
            }
            ThreadBytes again;
            ASSERT_TRUE(again.Fit(bytes - 100));
            ASSERT_EQ(again.as<uint8_t>(), given);
            EXPECT_EQ(given[0], 7);
            EXPECT_EQ(given[bytes - 101], 7);
            EXPECT_TRUE(Open(given, bytes - 100));
            if (LXTEST_ADDRESS_SANITIZER) {
                EXPECT_TRUE(Poisoned(given + bytes - 100));
            }
        }
        lxpic::ReleaseThreadKept();
        EXPECT_EQ(lxpic::ThreadCachedBytes(), 0u);

        // Given back during a call, untouched by the next one.
        {
            const ThreadBlock<Lines> call(10);
            ThreadBytes scratch;
            ASSERT_TRUE(scratch.Fit(small));
        }
        EXPECT_GE(lxpic::ThreadCachedBytes(), small);
        holdBlock<Lines>(10);
        EXPECT_EQ(lxpic::ThreadCachedBytes(), 0u);

        // A kept block near the bound leaves no room for waiting mappings.
        {
            const ThreadBlock<Table> kept(kThreadKeptBytes - small);
            ThreadBytes scratch;
            ASSERT_TRUE(scratch.Fit(4 * small));
        }
        EXPECT_LE(ThreadHeldBytes() + lxpic::ThreadCachedBytes(), kThreadKeptBytes);
        lxpic::ReleaseThreadKept();
        EXPECT_EQ(lxpic::ThreadCachedBytes(), 0u);

        ThreadBytes last;
        ASSERT_TRUE(last.Fit(3 * kMapBytesFrom));
        ended = last.data();
    });
    // The ended thread's waiting mapping serves the next thread.
    OnFreshThread(-1, [&] {
        ThreadBytes block;
        ASSERT_TRUE(block.Fit(3 * kMapBytesFrom));
        EXPECT_EQ(block.data(), ended);
    });
}

// Refused, a change leaves the block as it was; a refused Fit leaves it
// empty.
TEST(ThreadBlock, RefusedChangesLeaveTheBlockAsItWas)
{
    const struct {
        const char* change;
        size_t first;
        void (*refused)(ThreadBytes&);
    } cases[] = {
        {"small grown large", 3000, [](ThreadBytes& b) { EXPECT_FALSE(b.Grow(8 * kMiB)); }},
        {"large shrunk small", 8 * kMiB, [](ThreadBytes& b) { b.Shrink(3000); }},
        {"large grown larger", 8 * kMiB, [](ThreadBytes& b) { EXPECT_FALSE(b.Grow(9 * kMiB)); }},
        {"asked for large pages", 3000,
         [](ThreadBytes& b) { EXPECT_FALSE(b.Grow(3000, lxpic::Pages::large)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        OnFreshThread(1, [&] {
            ThreadBytes block;
            ASSERT_TRUE(block.Fit(c.first));
            fill(block);
            const size_t bytes = block.Bytes();
            c.refused(block);
            EXPECT_EQ(block.Bytes(), bytes);
            EXPECT_TRUE(holdsFill(block, bytes));
            EXPECT_EQ(ThreadHeldBytes(), block.Held());
            EXPECT_FALSE(block.Fit(9 * kMiB));
            EXPECT_EQ(block.data(), nullptr);
            EXPECT_EQ(ThreadHeldBytes(), 0u);
        });
    }
}

// Threads at once, each nesting holders of shared purposes with sizes that
// pass the bound now and then: every holder's block is its own, and a
// thread keeps at most the bound between its calls.
TEST(ThreadBlock, ThreadsUseTheirBlocksAtOnce)
{
    const auto run = [](unsigned seed) {
        std::mt19937 rng(seed);
        const auto mark = [](const ThreadBlock<Lines>& block, size_t bytes, uint8_t value) {
            uint8_t* p = block.as<uint8_t>();
            p[0] = p[bytes / 2] = p[bytes - 1] = value;
        };
        const auto marked = [](const ThreadBlock<Lines>& block, size_t bytes, uint8_t value) {
            const uint8_t* p = block.as<uint8_t>();
            return p[0] == value && p[bytes / 2] == value && p[bytes - 1] == value;
        };
        for (int i = 0; i < 200; ++i) {
            const size_t a = 1 + rng() % (kThreadKeptBytes / 3), b = 1 + rng() % 4096;
            const ThreadBlock<Lines> outer(a);
            ASSERT_NE(outer.as<void>(), nullptr);
            mark(outer, a, uint8_t(seed));
            {
                const ThreadBlock<Lines> inner(b);
                const ThreadBlock<Table> table(a);
                ASSERT_NE(inner.as<void>(), nullptr);
                ASSERT_NE(table.as<void>(), nullptr);
                mark(inner, b, uint8_t(seed + 1));
                EXPECT_TRUE(marked(outer, a, uint8_t(seed)));
            }
            EXPECT_TRUE(marked(outer, a, uint8_t(seed)));
        }
        EXPECT_LE(ThreadHeldBytes(), kThreadKeptBytes);
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(run, 11 * t + 3);
    for (std::thread& t : threads)
        t.join();
}

// --- Operations ---------------------------------------------------------------------

// An operation that keeps working memory on small inputs it makes itself:
// its status, and its output's bytes in out.
struct Operation {
    const char* name;
    int failure; // the status when memory is refused
    std::function<int(std::vector<uint8_t>& out)> run;
};

template <class Record> void append(std::vector<uint8_t>& out, const Record& r)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    out.insert(out.end(), p, p + sizeof(Record));
}

void append(std::vector<uint8_t>& out, const void* data, size_t bytes)
{
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + bytes);
}

// A 3 x 5 mask that none of the shape workers takes.
const SLxKernel& generalMask()
{
    static const SLxKernel kernel = [] {
        SLxKernel k{};
        k.uiNRows = 3;
        k.uiNCols = 5;
        k.uiCenterRow = 1;
        k.uiCenterCol = 3;
        const uint8_t mask[15] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 0};
        for (int e = 0; e < 15; ++e) {
            k.ubMask[e] = mask[e];
            k.iValues[e] = mask[e];
        }
        k.uiKind = 23;
        k.uiLast = 1;
        return k;
    }();
    return kernel;
}

// A mask of one element in two: a general mask that costs little on a
// large picture; with `full` the 1 x 1 square.
SLxKernel onePixelMask(bool full)
{
    SLxKernel k{};
    k.uiNRows = 1;
    k.uiNCols = full ? 1 : 2;
    k.ubMask[0] = 1;
    k.iValues[0] = 1;
    k.uiKind = 23;
    k.uiLast = 1;
    return k;
}

// A picture operation into a fresh destination of the source's format.
Operation pictureOperation(const char* name, int failure, uint32_t bits,
                           std::function<int(SLxPicBuf*, SLxPicBuf*)> op)
{
    return Operation{name, failure, [bits, op](std::vector<uint8_t>& out) {
                         TestPic src(61, 47, bits, 1), dst(61, 47, bits, 1);
                         src.fillPattern(3);
                         const int status = op(dst.p(), src.p());
                         out = dst.bytes();
                         const auto rest = src.bytes();
                         out.insert(out.end(), rest.begin(), rest.end());
                         return status;
                     }};
}

// A one-bit operation on noise with a few holes.
Operation binaryOperation(const char* name,
                          std::function<int(SLxBinPicBuf*, const SLxBinPicBuf*)> op)
{
    return Operation{name, -3, [op](std::vector<uint8_t>& out) {
                         std::mt19937 rng(8);
                         BinPicture src(75, 53), dst(75, 53);
                         src.randomise(rng, 0.6);
                         const int status = op(dst.get(), src.get());
                         append(out, dst->pData, dst->uiSize);
                         return status;
                     }};
}

const std::vector<Operation>& operations()
{
    static const std::vector<Operation> list = {
        pictureOperation(
            "Open", -3, 16,
            [](SLxPicBuf* d, SLxPicBuf* s) { return CLxPicBufAPI::Open(d, s, &generalMask(), 2); }),
        pictureOperation(
            "ErodeInPlace", -3, 8,
            [](SLxPicBuf*, SLxPicBuf* s) { return CLxPicBufAPI::Erode(s, s, &generalMask()); }),
        pictureOperation("DilateSquare", -3, 16,
                         [](SLxPicBuf* d, SLxPicBuf* s) {
                             return CLxPicBufAPI::Dilate(d, s, &CLxPicBufAPI::Square5);
                         }),
        pictureOperation("CloseSquareRows", -3, 8,
                         [](SLxPicBuf* d, SLxPicBuf* s) {
                             return CLxPicBufAPI::Close(d, s, &CLxPicBufAPI::Square3, 2);
                         }),
        pictureOperation("GradientSquareRows", -3, 16,
                         [](SLxPicBuf* d, SLxPicBuf* s) {
                             return CLxPicBufAPI::GradientMorpho(d, s, &CLxPicBufAPI::Square5);
                         }),
        pictureOperation("DetectPeaks", -3, 8,
                         [](SLxPicBuf* d, SLxPicBuf* s) {
                             return CLxPicBufAPI::DetectPeaks(d, s, &generalMask());
                         }),
        pictureOperation("SmoothOct4", -3, 16,
                         [](SLxPicBuf* d, SLxPicBuf* s) {
                             return CLxPicBufAPI::Smooth(d, s, &CLxPicBufAPI::Oct4);
                         }),
        pictureOperation("Median", -3, 8,
                         [](SLxPicBuf* d, SLxPicBuf* s) { return CLxPicBufAPI::Median(d, s); }),
        pictureOperation(
            "EdgesDetect", -3, 16,
            [](SLxPicBuf* d, SLxPicBuf* s) { return CLxPicBufAPI::EdgesDetect(d, s); }),
        pictureOperation(
            "SmoothSquare", -3, 8,
            [](SLxPicBuf* d, SLxPicBuf* s) { return CLxPicBufAPI::SmoothSquare(d, s, 6); }),
        pictureOperation("BackgroundSubtraction", -9, 16,
                         [](SLxPicBuf* d, SLxPicBuf* s) {
                             return CLxPicBufAPI::BackgroundSubtraction(d, s, 0.5, 0);
                         }),
        pictureOperation(
            "Hilbert", -3, 16,
            [](SLxPicBuf* d, SLxPicBuf* s) { return CLxPicBufAPI::Hilbert(d, s, 30.0); }),
        pictureOperation("FFTOfSamples", -3, 12,
                         [](SLxPicBuf* d, SLxPicBuf* s) {
                             SLxFloatPicBuf amplitude{}, phase{};
                             CLxFloatPicBufAPI::Reinit(&amplitude, 61, 47, 0, 1, true);
                             CLxFloatPicBufAPI::Reinit(&phase, 61, 47, 0, 1, true);
                             int status = CLxFloatPicBufAPI::FFT_Image(&amplitude, &phase, s);
                             if (status == 0)
                                 status = CLxFloatPicBufAPI::IFFT_Image(d, &amplitude, &phase);
                             CLxFloatPicBufAPI::Free(&amplitude);
                             CLxFloatPicBufAPI::Free(&phase);
                             return status;
                         }),
        pictureOperation("Paint", -3, 16,
                         [](SLxPicBuf* d, SLxPicBuf* s) {
                             CLxPicBufAPI::Copy(d, s);
                             const uint32_t key = *static_cast<uint16_t*>(d->pData);
                             return CLxPicMeasAPI::PaintUntil(d, 0, 0, key ^ 0x40, key ^ 1, 8);
                         }),
        pictureOperation("PackByTable", -3, 16,
                         [](SLxPicBuf* d, SLxPicBuf* s) {
                             const uint16_t value = *static_cast<uint16_t*>(s->pData);
                             return pack_1x16_to_bin(static_cast<uint8_t*>(d->pData), 0,
                                                     d->uiWidthBytes, s->pData, s->uiWidthBytes,
                                                     &value, 1, s->uiWidth,
                                                     s->uiWidth * s->uiHeight, 0);
                         }),
        Operation{"PlaneTransform", -3,
                  [](std::vector<uint8_t>& out) {
                      std::vector<float> re(64 * 32), im(64 * 32);
                      for (size_t i = 0; i < re.size(); ++i)
                          re[i] = float(i % 29), im[i] = float(i % 7);
                      const int status =
                          CLxFloatPicMemAPI::FFT_2Dx2pn2pm(re.data(), im.data(), 64, 32, 1);
                      append(out, re.data(), re.size() * sizeof(float));
                      return status;
                  }},
        Operation{"Labelling", -9,
                  [](std::vector<uint8_t>& out) {
                      TestPic src(61, 47, 8, 1);
                      src.fillPattern(5);
                      SLxRLEPicBuf rec{};
                      CLxRLEPicBufAPI::Init(&rec, 0, true);
                      const int status = CLxRLEPicBufAPI::ConvertPictureToRLE(&rec, src.p());
                      append(out, rec.uiObjectCount);
                      append(out, rec.pObjects, rec.uiObjectSize);
                      CLxRLEPicBufAPI::Free(&rec);
                      return status;
                  }},
        binaryOperation("FillHoles",
                        [](SLxBinPicBuf* d, const SLxBinPicBuf* s) {
                            return CLxBinPicBufAPI::FillHoles(d, s);
                        }),
        binaryOperation("ErodeSquareTwice",
                        [](SLxBinPicBuf* d, const SLxBinPicBuf* s) {
                            return CLxBinPicBufAPI::Erode3x3_Count(d, s, 2);
                        }),
        binaryOperation("ErodeOctagon",
                        [](SLxBinPicBuf* d, const SLxBinPicBuf* s) {
                            return CLxBinPicBufAPI::Erode5x5Oct_Count(d, s, 1);
                        }),
        binaryOperation("CloseOctagonTwice",
                        [](SLxBinPicBuf* d, const SLxBinPicBuf* s) {
                            return CLxBinPicBufAPI::Close5x5Oct_Count(d, s, 2);
                        }),
        binaryOperation("SquareContour",
                        [](SLxBinPicBuf* d, const SLxBinPicBuf* s) {
                            return CLxBinPicBufAPI::Contour(d, s, true, true);
                        }),
        binaryOperation("Pruning",
                        [](SLxBinPicBuf* d, const SLxBinPicBuf* s) {
                            return CLxBinPicBufAPI::Pruning(d, s, 3);
                        }),
        binaryOperation("Thinning",
                        [](SLxBinPicBuf* d, const SLxBinPicBuf* s) {
                            return CLxBinPicBufAPI::Thinning(d, s, 3, 0, 1, 0);
                        }),
        binaryOperation("ThinningExtended",
                        [](SLxBinPicBuf* d, const SLxBinPicBuf* s) {
                            return CLxBinPicBufAPI::Thinning(d, s, 17, 2, 4, 1);
                        }),
        binaryOperation("ZonesOfInfluence",
                        [](SLxBinPicBuf* d, const SLxBinPicBuf* s) {
                            return CLxBinPicBufAPI::CalculateZonesOfInfluence(d, s);
                        }),
    };
    return list;
}

// Each operation keeps its working memory as the thread's, within the
// bound, and finds it again on its next call.
TEST(ThreadWorkingMemory, OperationsKeepTheirMemoryAsTheThreads)
{
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        OnFreshThread(-1, [&] {
            std::vector<uint8_t> first, second;
            ASSERT_EQ(op.run(first), 0);
            const size_t held = ThreadHeldBytes();
            EXPECT_GT(held, 0u);
            EXPECT_LE(held, kThreadKeptBytes);
            ASSERT_EQ(op.run(second), 0);
            EXPECT_EQ(ThreadHeldBytes(), held);
            EXPECT_EQ(second, first);
        });
    }
}

// Refusing the first, second, ... allocation of working memory: the
// operation's failure status each time, until enough is granted and the
// output is the one made with all memory at hand.
TEST(ThreadWorkingMemory, RefusedMemoryGivesEachOperationsFailure)
{
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        std::vector<uint8_t> expected;
        OnFreshThread(-1, [&] { ASSERT_EQ(op.run(expected), 0); });
        bool done = false;
        for (int granted = 0; granted < 4096 && !done; ++granted)
            OnFreshThread(granted, [&] {
                std::vector<uint8_t> out;
                const int status = op.run(out);
                if (status == 0) {
                    EXPECT_GT(granted, 0) << "no working memory needed";
                    EXPECT_EQ(out, expected) << granted << " granted";
                    done = true;
                } else {
                    EXPECT_EQ(status, op.failure) << granted << " granted";
                }
            });
        EXPECT_TRUE(done);
    }
}

// In a fresh process: eight threads each label a 300 x 200 one-bit picture
// of noise forty times, smooth the run lengths and free the results, then
// end. Had the C library mapped the result areas (above its first mapping
// threshold), freeing one would have raised that threshold (a block a
// little smaller then comes from the heap) and the trimming threshold with
// it, so that every ended thread's arena keeps about twice the area in free
// pages. 0 when neither shows; else which did.
int LabellingLeavesTheHeapsThresholds()
{
    size_t area = 0;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t)
        threads.emplace_back([t, &area] {
            std::mt19937 rng(t);
            BinPicture bits(300, 200);
            for (int i = 0; i < 40; ++i) {
                bits.randomise(rng, 0.25);
                SLxRLEPicBuf painted{}, smoothed{};
                CLxRLEPicBufAPI::Init(&painted, 0, true);
                CLxRLEPicBufAPI::Init(&smoothed, 0, true);
                if (CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(&painted, bits.get()) == 0 &&
                    CLxRLEPicBufAPI::Smooth(&smoothed, &painted) == 0 && t == 0 && i == 0)
                    area = CLxAlloc::Size(painted.pObjects);
                CLxRLEPicBufAPI::Free(&smoothed);
                CLxRLEPicBufAPI::Free(&painted);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    if (area < 2 * kMapBytesFrom)
        return 2;
    // On a thread of its own, whose arena (an ended thread's) has no free
    // top that large unless its trimming threshold was raised.
    bool heapTookIt = false;
    std::thread([&] {
        const size_t mappedBefore = mallinfo2().hblks;
        // Written to, so that the compiler keeps the block.
        auto* probe = static_cast<volatile char*>(malloc(area - area / 4));
        if (probe)
            probe[0] = 1;
        heapTookIt = mallinfo2().hblks == mappedBefore;
        free(const_cast<char*>(probe));
    }).join();
    if (heapTookIt)
        return 3;
    // Each ended thread's arena keeps at most the trimming threshold, 128
    // KiB unless raised, above the padding of its top, 128 KiB too.
    if (mallinfo2().fordblks > 8 * 3 * kMapBytesFrom)
        return 4;
    return 0;
}

// A labelling's object area of 128 KiB or more is a mapping of the
// library's own: refused through the seam of working memory, and once
// freed waiting for the next such area among the spare mappings, so that
// the C library never frees a block it mapped for it.
TEST(ThreadWorkingMemory, ALabellingsLargeResultIsMappedApartFromTheHeap)
{
    OnFreshThread(-1, [] {
        std::mt19937 rng(1);
        BinPicture bits(300, 200);
        bits.randomise(rng, 0.25);
        SLxRLEPicBuf rec{};
        CLxRLEPicBufAPI::Init(&rec, 0, true);
        ASSERT_EQ(CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(&rec, bits.get()), 0);
        const size_t area = CLxAlloc::Size(rec.pObjects);
        ASSERT_GE(area, kMapBytesFrom);
        const size_t waiting = lxpic::SpareMappedBytes();
        CLxRLEPicBufAPI::Free(&rec);
        EXPECT_NE(lxpic::SpareMappedBytes(), waiting);
        EXPECT_GE(lxpic::SpareMappedBytes(), area);

        // The thread keeps the labeller's blocks: the area is all a warm
        // call asks for.
        CLxRLEPicBufAPI::Init(&rec, 0, true);
        lxpic::RefuseThreadBytesAfter(0);
        EXPECT_EQ(CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(&rec, bits.get()), -9);
        lxpic::RefuseThreadBytesAfter(-1);
        EXPECT_EQ(rec.uiObjectCount, 0u);
        EXPECT_EQ(CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(&rec, bits.get()), 0);
        EXPECT_EQ(CLxAlloc::Size(rec.pObjects), area);
        CLxRLEPicBufAPI::Free(&rec);
    });
    if (LXTEST_ADDRESS_SANITIZER)
        GTEST_SKIP() << "the address sanitizer's heap has no thresholds to raise";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(LabellingLeavesTheHeapsThresholds()), ::testing::ExitedWithCode(0), "");
}

// Bytes of the process in memory, freed memory given back first.
size_t residentBytes()
{
    if (__sanitizer_purge_allocator)
        __sanitizer_purge_allocator();
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Pictures of 69 MiB, above the bound: a thread that opened one, eroded it
// in place (through a copy), transformed, labelled and filled large
// pictures keeps at most the bound, and the process holds no large block
// for it.
TEST(ThreadWorkingMemory, AThreadThatRanLargeCallsKeepsAtMostTheBound)
{
    const uint32_t width = 4096, height = 8448;
    TestPic src(width, height, 16, 1), dst(width, height, 16, 1);
    ASSERT_GT(size_t(src->uiSize), kThreadKeptBytes);
    const SLxKernel square = onePixelMask(true), general = onePixelMask(false);
    const size_t before = residentBytes();
    std::thread([&] {
        ASSERT_EQ(CLxPicBufAPI::Open(dst.p(), src.p(), &square), 0);
        EXPECT_LE(ThreadHeldBytes(), kThreadKeptBytes);
        EXPECT_LT(residentBytes(), before + kThreadKeptBytes / 2);

        ASSERT_EQ(CLxPicBufAPI::Erode(src.p(), src.p(), &general), 0);
        EXPECT_LE(ThreadHeldBytes(), kThreadKeptBytes);

        TestPic picture(2048, 1024, 16, 1);
        picture.fillPattern();
        SLxFloatPicBuf amplitude{}, phase{};
        CLxFloatPicBufAPI::Reinit(&amplitude, 2048, 1024, 0, 1, true);
        CLxFloatPicBufAPI::Reinit(&phase, 2048, 1024, 0, 1, true);
        EXPECT_EQ(CLxFloatPicBufAPI::FFT_Image(&amplitude, &phase, picture.p()), 0);
        CLxFloatPicBufAPI::Free(&amplitude);
        CLxFloatPicBufAPI::Free(&phase);
        EXPECT_LE(ThreadHeldBytes(), kThreadKeptBytes);

        // Isolated pixels, 2^20 objects: the labeller's blocks, grown by
        // doubling past the bound, settle to the 38 MB asked for and are
        // kept in place of the transform's.
        TestPic dots(2048, 2048, 8, 1);
        for (uint32_t y = 0; y < 2048; ++y) {
            uint8_t* line = dots.at(0, y, 0);
            std::memset(line, 0, 2048);
            for (uint32_t x = 0; y % 2 == 0 && x < 2048; x += 2)
                line[x] = 255;
        }
        SLxRLEPicBuf rec{};
        CLxRLEPicBufAPI::Init(&rec, 0, true);
        EXPECT_EQ(CLxRLEPicBufAPI::ConvertPictureToRLE(&rec, dots.p()), 0);
        CLxRLEPicBufAPI::Free(&rec);
        EXPECT_LE(ThreadHeldBytes(), kThreadKeptBytes);
        EXPECT_GT(ThreadHeldBytes(), kThreadKeptBytes / 2);

        std::mt19937 rng(4);
        BinPicture holes(4096, 4096), filled(4096, 4096);
        auto* bytes = static_cast<uint8_t*>(holes->pData);
        for (uint32_t i = 0; i < holes->uiSize; ++i)
            bytes[i] = uint8_t(rng() | rng());
        EXPECT_EQ(CLxBinPicBufAPI::FillHoles(filled.get(), holes.get()), 0);
        EXPECT_LE(ThreadHeldBytes(), kThreadKeptBytes);
    }).join();
}

} // namespace
