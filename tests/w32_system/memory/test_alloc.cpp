#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "w32_system/memory/LxAlloc.h"
#include "w32_system/memory/LxLargePages.h"

namespace
{

bool allBytesAre(const void* block, size_t size, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != value)
            return false;
    }
    return true;
}

TEST(LxAllocNull, ZeroSizesAndOverflowGiveNull)
{
    EXPECT_EQ(CLxAlloc::Alloc(LX_HEAP_ZERO_MEMORY, 0), nullptr);
    EXPECT_EQ(CLxAlloc::Alloc(0, 0), nullptr);
    EXPECT_EQ(CLxAlloc::ReAlloc(nullptr, 0, 0), nullptr);
    // Size plus the block header must not wrap into a tiny allocation.
    EXPECT_EQ(CLxAlloc::Alloc(0, SIZE_MAX), nullptr);
    EXPECT_EQ(CLxAlloc::Alloc(0, SIZE_MAX - 8), nullptr);
}

TEST(LxAllocNull, NullBlockQueries)
{
    EXPECT_FALSE(CLxAlloc::Valid(nullptr));
    EXPECT_EQ(CLxAlloc::Size(nullptr), 0u);
    CLxAlloc::Free(nullptr);
}

TEST(LxAlloc, BlocksKeepTheirExactSizeAndAlignment)
{
    for (size_t size :
         {size_t(1), size_t(15), size_t(16), size_t(17), size_t(4096), size_t(1) << 20}) {
        SCOPED_TRACE(size);
        void* block = CLxAlloc::Alloc(0, size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(CLxAlloc::Valid(block));
        EXPECT_EQ(CLxAlloc::Size(block), size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        memset(block, 0x5A, size);
        CLxAlloc::Free(block);
    }
}

TEST(LxAlloc, ZeroFlagGivesZeroedMemory)
{
    // Dirty the C runtime's free lists first so a recycled block shows.
    void* dirty = CLxAlloc::Alloc(0, 256);
    ASSERT_NE(dirty, nullptr);
    memset(dirty, 0xCD, 256);
    CLxAlloc::Free(dirty);

    void* block = CLxAlloc::Alloc(LX_HEAP_ZERO_MEMORY, 256);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allBytesAre(block, 256, 0));
    CLxAlloc::Free(block);
}

struct ReAllocCase {
    size_t oldSize;
    size_t newSize;
    uint32_t flags;
};

class LxAllocReAlloc : public ::testing::TestWithParam<ReAllocCase>
{
};

TEST_P(LxAllocReAlloc, KeepsContentsAndZeroesOnlyTheNewTail)
{
    const ReAllocCase c = GetParam();
    void* block = CLxAlloc::Alloc(0, c.oldSize);
    ASSERT_NE(block, nullptr);
    memset(block, 0xAB, c.oldSize);

    void* resized = CLxAlloc::ReAlloc(block, c.newSize, c.flags);
    ASSERT_NE(resized, nullptr);
    EXPECT_TRUE(CLxAlloc::Valid(resized));
    EXPECT_EQ(CLxAlloc::Size(resized), c.newSize);
    const size_t kept = std::min(c.oldSize, c.newSize);
    EXPECT_TRUE(allBytesAre(resized, kept, 0xAB));
    if ((c.flags & LX_HEAP_ZERO_MEMORY) && c.newSize > c.oldSize) {
        EXPECT_TRUE(allBytesAre(static_cast<char*>(resized) + kept, c.newSize - kept, 0));
    }
    CLxAlloc::Free(resized);
}

INSTANTIATE_TEST_SUITE_P(LxAlloc, LxAllocReAlloc,
                         ::testing::Values(ReAllocCase{16, 100, LX_HEAP_ZERO_MEMORY},
                                           ReAllocCase{7, 1 << 20, LX_HEAP_ZERO_MEMORY},
                                           ReAllocCase{100, 16, LX_HEAP_ZERO_MEMORY},
                                           ReAllocCase{64, 64, LX_HEAP_ZERO_MEMORY},
                                           ReAllocCase{16, 100, 0}, ReAllocCase{100, 3, 0}));

TEST(LxAlloc, ReAllocOfNullAllocatesWithTheFlags)
{
    void* block = CLxAlloc::ReAlloc(nullptr, 48, LX_HEAP_ZERO_MEMORY);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(CLxAlloc::Size(block), 48u);
    EXPECT_TRUE(allBytesAre(block, 48, 0));
    CLxAlloc::Free(block);
}

TEST(LxAlloc, ReAllocToZeroFreesTheBlock)
{
    // The leak checker of the sanitizer build would report the block if it
    // stayed allocated.
    void* block = CLxAlloc::Alloc(0, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(CLxAlloc::ReAlloc(block, 0, 0), nullptr);
}

TEST(LxAlloc, RefusedReAllocKeepsTheOldBlock)
{
    void* block = CLxAlloc::Alloc(0, 32);
    ASSERT_NE(block, nullptr);
    memset(block, 0x11, 32);
    EXPECT_EQ(CLxAlloc::ReAlloc(block, SIZE_MAX - 4, 0), nullptr);
    EXPECT_TRUE(CLxAlloc::Valid(block));
    EXPECT_EQ(CLxAlloc::Size(block), 32u);
    EXPECT_TRUE(allBytesAre(block, 32, 0x11));
    CLxAlloc::Free(block);
}

TEST(LxAlloc, FreeAndSetNull)
{
    CLxAlloc::FreeAndSetNull(nullptr);
    void* empty = nullptr;
    CLxAlloc::FreeAndSetNull(&empty);
    EXPECT_EQ(empty, nullptr);

    void* block = CLxAlloc::Alloc(0, 10);
    ASSERT_NE(block, nullptr);
    CLxAlloc::FreeAndSetNull(&block);
    EXPECT_EQ(block, nullptr);
}

TEST(LxAlloc, ForeignPointersAreNotValid)
{
    alignas(16) unsigned char buffer[64] = {};
    EXPECT_FALSE(CLxAlloc::Valid(buffer + 16));
    EXPECT_EQ(CLxAlloc::Size(buffer + 16), 0u);
    EXPECT_FALSE(CLxAlloc::Valid(buffer + 17)); // misaligned

    void* block = CLxAlloc::Alloc(LX_HEAP_ZERO_MEMORY, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(CLxAlloc::Valid(static_cast<char*>(block) + 16)); // inside a block
    CLxAlloc::Free(block);
}

TEST(LxAlloc, ForeignPointersAreRefusedByFreeAndReAlloc)
{
    alignas(16) unsigned char buffer[64] = {};
    CLxAlloc::Free(buffer + 16);
    EXPECT_EQ(CLxAlloc::ReAlloc(buffer + 16, 8, 0), nullptr);
    EXPECT_TRUE(allBytesAre(buffer, sizeof buffer, 0));
}

#if !LXTEST_ADDRESS_SANITIZER
// Reading a freed block's header is what this checks, which the address
// sanitizer rightly forbids.
TEST(LxAlloc, FreedBlockIsNotValidAndASecondFreeIsRefused)
{
    void* block = CLxAlloc::Alloc(0, 64);
    ASSERT_NE(block, nullptr);
    CLxAlloc::Free(block);
    EXPECT_FALSE(CLxAlloc::Valid(block));
    CLxAlloc::Free(block);
}
#endif

// Threads allocating, growing, shrinking and freeing at once: every block
// comes zeroed at its exact size, a resize keeps what the thread wrote and
// zeroes only what it adds, and no thread sees another's bytes.
TEST(LxAlloc, ConcurrentUseFromSeveralThreads)
{
    constexpr int kThreads = 4;
    int wrong[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            const unsigned char mark = static_cast<unsigned char>(0xA0 + t);
            for (int i = 0; i < 2000; ++i) {
                const size_t size = size_t(1 + (i * 7 + t) % 300);
                const size_t resized = size_t(1 + (i * 13) % 700);
                void* block = CLxAlloc::Alloc(LX_HEAP_ZERO_MEMORY, size);
                if (!block || CLxAlloc::Size(block) != size || !allBytesAre(block, size, 0)) {
                    ++wrong[t];
                    CLxAlloc::Free(block);
                    continue;
                }
                std::memset(block, mark, size);
                block = CLxAlloc::ReAlloc(block, resized, LX_HEAP_ZERO_MEMORY);
                const size_t kept = std::min(size, resized);
                if (!block || CLxAlloc::Size(block) != resized || !allBytesAre(block, kept, mark) ||
                    !allBytesAre(static_cast<char*>(block) + kept, resized - kept, 0))
                    ++wrong[t];
                CLxAlloc::FreeAndSetNull(&block);
                if (block)
                    ++wrong[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// The whole 2 MiB pages of an advised block ask for large pages ("hg"),
// however the block was made; the pages around it are left alone.
TEST(LxAllocSystem, AdvisedBlocksAskForLargePages)
{
    if (!lxtest::LargePagesOnRequest())
        GTEST_SKIP() << "no large pages on request here";
    constexpr size_t kBytes = size_t(16) << 20, kLarge = size_t(2) << 20;
    const struct {
        const char* how;
        void* (*make)();
    } ways[] = {
        {"Alloc", [] { return CLxAlloc::Alloc(0, kBytes); }},
        {"zeroed Alloc", [] { return CLxAlloc::Alloc(LX_HEAP_ZERO_MEMORY, kBytes); }},
        {"ReAlloc", [] { return CLxAlloc::ReAlloc(CLxAlloc::Alloc(0, 64), kBytes, 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        void* block = way.make();
        ASSERT_NE(block, nullptr);
        const uintptr_t inside = (reinterpret_cast<uintptr_t>(block) + 2 * kLarge) & ~(kLarge - 1);
        lxmem::AdviseLargePages(block, kBytes);
        EXPECT_NE(lxtest::MappingAt(inside).flags.find(" hg "), std::string::npos);
        CLxAlloc::Free(block);
    }
    lxmem::AdviseLargePages(nullptr, kBytes);
}

// A mapping of large pages starts on a large page's boundary, holds whole
// pages, all of them writable, and asks for large pages; sizes it cannot
// hold give null.
TEST(LxAllocSystem, MappedLargePagesAreWholeAlignedPages)
{
    constexpr size_t kLarge = lxmem::kLargePageBytes;
    for (const size_t bytes : {size_t(1), kLarge, 3 * kLarge / 2}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(lxmem::MapLargePages(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLarge, 0u);
        const size_t whole = lxmem::WholeLargePages(bytes);
        memset(block, 0x6D, whole);
        EXPECT_TRUE(allBytesAre(block, whole, 0x6D));
        if (lxtest::LargePagesOnRequest()) {
            EXPECT_NE(lxtest::MappingAt(reinterpret_cast<uintptr_t>(block)).flags.find(" hg "),
                      std::string::npos);
        }
        lxmem::UnmapLargePages(block, bytes);
    }
    EXPECT_EQ(lxmem::MapLargePages(0), nullptr);
    EXPECT_EQ(lxmem::MapLargePages(SIZE_MAX), nullptr);
    lxmem::UnmapLargePages(nullptr, kLarge);
}

// Output blocks of a megabyte and more are whole large pages on a large
// page's boundary; from 64 KiB they share large pages (16 KiB units), below
// that they are ordinary blocks. Working blocks share from one unit. Either way they are blocks of
// the heap: measured, grown, shrunk and freed by CLxAlloc, with their contents kept and only new
// tails zeroed. Growth within the rounded pages or units keeps the block where it is.
TEST(LxAllocOutputs, LargeBlocksLieOnLargePagesAndStayHeapBlocks)
{
    constexpr size_t kKiB = 1024, kMiB = size_t(1) << 20, kLarge = lxmem::kLargePageBytes;
    enum Where { heap, shared, whole };
    enum Moves { stays, moves, either };
    const struct {
        const char* how;
        size_t oldSize, newSize; // oldSize 0: AllocOnLargePages
        uint32_t flags;
        Where where;
        Moves moved;
        bool working = false; // AllocWorkingOnLargePages
    } cases[] = {
        {"small", 0, 64 * kKiB - 1, LX_HEAP_ZERO_MEMORY, heap, either},
        {"working, small", 0, 16 * kKiB - 1, LX_HEAP_ZERO_MEMORY, heap, either, true},
        {"working, one unit", 0, 16 * kKiB, LX_HEAP_ZERO_MEMORY, shared, either, true},
        {"working, below the outputs' sharing", 0, 64 * kKiB - 1, 0, shared, either, true},
        {"working, 1 MiB", 0, kMiB, 0, whole, either, true},
        {"shared, zeroed", 0, 64 * kKiB, LX_HEAP_ZERO_MEMORY, shared, either},
        {"shared, largest", 0, kMiB - 1, 0, shared, either},
        {"1 MiB zeroed", 0, kMiB, LX_HEAP_ZERO_MEMORY, whole, either},
        {"5 MiB", 0, 5 * kMiB, 0, whole, either},
        {"small grown shared, zeroed", 64, 300 * kKiB, LX_HEAP_ZERO_MEMORY, shared, moves},
        {"shared grown within its units", 100 * kKiB, 110 * kKiB, LX_HEAP_ZERO_MEMORY, shared,
         stays},
        {"shared narrowed", 500 * kKiB, 70 * kKiB, 0, shared, stays},
        {"shared shrunk small", 300 * kKiB, 100, LX_HEAP_ZERO_MEMORY, shared, stays},
        {"shared grown large, zeroed", 300 * kKiB, 3 * kMiB, LX_HEAP_ZERO_MEMORY, whole, moves},
        {"small grown large, zeroed", 64, 3 * kMiB, LX_HEAP_ZERO_MEMORY, whole, moves},
        {"grown within its pages", 3 * kMiB / 2, 2 * kMiB - 16, LX_HEAP_ZERO_MEMORY, whole, stays},
        {"grown past its pages", 3 * kMiB / 2, 5 * kMiB, 0, whole, moves},
        {"shrunk within its pages", 3 * kMiB, 2 * kMiB, 0, whole, stays},
        {"shrunk small", 3 * kMiB, 100, LX_HEAP_ZERO_MEMORY, heap, either},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        void* block = nullptr;
        if (c.oldSize) {
            void* old = lxmem::AllocOnLargePages(0, c.oldSize);
            ASSERT_NE(old, nullptr);
            memset(old, 0xAB, c.oldSize);
            block = lxmem::ReAllocOnLargePages(old, c.newSize, c.flags);
            ASSERT_NE(block, nullptr);
            if (c.moved != either) {
                EXPECT_EQ(block == old, c.moved == stays);
            }
        } else {
            block = c.working ? lxmem::AllocWorkingOnLargePages(c.flags, c.newSize)
                              : lxmem::AllocOnLargePages(c.flags, c.newSize);
            ASSERT_NE(block, nullptr);
        }
        EXPECT_TRUE(CLxAlloc::Valid(block));
        EXPECT_EQ(CLxAlloc::Size(block), c.newSize);
        const size_t kept = std::min(c.oldSize, c.newSize);
        EXPECT_TRUE(allBytesAre(block, kept, 0xAB));
        if (c.flags & LX_HEAP_ZERO_MEMORY) {
            EXPECT_TRUE(allBytesAre(static_cast<char*>(block) + kept, c.newSize - kept, 0));
        }
        const uintptr_t start = reinterpret_cast<uintptr_t>(block) - 16;
        if (c.where != heap) {
            EXPECT_EQ(start % (c.where == whole ? kLarge : 16 * kKiB), 0u);
            if (lxtest::LargePagesOnRequest()) {
                EXPECT_NE(lxtest::MappingAt(start).flags.find(" hg "), std::string::npos);
            }
        }
        // The heap's own resizing takes it like any other block, where it
        // lies and beyond.
        memset(block, 0x5C, c.newSize);
        block = CLxAlloc::ReAlloc(block, c.newSize + 1, LX_HEAP_ZERO_MEMORY);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(allBytesAre(block, c.newSize, 0x5C));
        EXPECT_TRUE(allBytesAre(static_cast<char*>(block) + c.newSize, 1, 0));
        void* resized = CLxAlloc::ReAlloc(block, c.newSize + 4 * kMiB, LX_HEAP_ZERO_MEMORY);
        ASSERT_NE(resized, nullptr);
        EXPECT_TRUE(allBytesAre(resized, c.newSize, 0x5C));
        EXPECT_TRUE(allBytesAre(static_cast<char*>(resized) + c.newSize + 1, 4 * kMiB - 1, 0));
        CLxAlloc::Free(resized);
    }
}

TEST(LxAllocOutputs, NullSizesAndForeignBlocksAsTheHeap)
{
    EXPECT_EQ(lxmem::AllocOnLargePages(0, 0), nullptr);
    EXPECT_EQ(lxmem::AllocOnLargePages(0, SIZE_MAX), nullptr);
    EXPECT_EQ(lxmem::ReAllocOnLargePages(nullptr, 0, 0), nullptr);
    void* block = lxmem::AllocOnLargePages(0, size_t(3) << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(lxmem::ReAllocOnLargePages(block, SIZE_MAX, 0), nullptr);
    EXPECT_EQ(CLxAlloc::Size(block), size_t(3) << 20);
    EXPECT_EQ(lxmem::ReAllocOnLargePages(block, 0, 0), nullptr); // freed
    alignas(16) unsigned char buffer[64] = {};
    EXPECT_EQ(lxmem::ReAllocOnLargePages(buffer + 16, size_t(3) << 20, 0), nullptr);
    EXPECT_TRUE(allBytesAre(buffer, sizeof buffer, 0));
}

TEST(LxAllocSystem, LargestFreeAddressRangeIsLarge)
{
    // A 64-bit process has terabytes of unmapped address space.
    EXPECT_GT(CLxAlloc::GetLargestVirtualContiguousBlock(), size_t(1) << 32);
}

TEST(LxAllocSystem, FixedAnswers)
{
    EXPECT_NE(CLxAlloc::CheckAllMemory(), 0);
    EXPECT_FALSE(CLxAlloc::IsBadPtr(nullptr, 10));
    EXPECT_EQ(CLxAlloc::CheckLeakBegin(), 0);
    EXPECT_EQ(CLxAlloc::CheckLeakEnd(), 0);
    EXPECT_FALSE(LX_IsDebug());
    EXPECT_EQ(CLxAlloc::pMemoryStats, nullptr);
    EXPECT_EQ(CLxAlloc::uiMemoryStats, 0u);
    CLxAlloc::Compact();
}

} // namespace
