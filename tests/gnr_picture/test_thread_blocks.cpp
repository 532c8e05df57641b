// The working memory a thread keeps between calls (LxThreadBlock.h): one
// block per purpose, nested holders apart, one bound over all purposes and
// the allocation seam.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "gnr_picture/LxThreadBlock.h"
#include "gnr_picture/thread_bytes_support.h"

namespace
{

using lxpic::kThreadKeptBytes;
using lxpic::ThreadBlock;
using lxpic::ThreadHeldBytes;
using lxpic::ThreadKept;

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
    size_t Bytes() const { return values.capacity() * sizeof(int); }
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
        holdBlock<A>(part);
        holdBlock<B>(part);
        EXPECT_EQ(ThreadHeldBytes(), 2 * part);
        holdBlock<C>(part); // past the bound: A, unused longest, goes
        EXPECT_EQ(ThreadHeldBytes(), 2 * part);
        holdBlock<B>(1); // kept: nothing allocated
        EXPECT_EQ(ThreadHeldBytes(), 2 * part);
        holdBlock<A>(1); // allocated anew
        EXPECT_EQ(ThreadHeldBytes(), 2 * part + 1);
        holdBlock<C>(1); // kept
        EXPECT_EQ(ThreadHeldBytes(), 2 * part + 1);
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

} // namespace
