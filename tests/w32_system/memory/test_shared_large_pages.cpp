#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "w32_system/memory/LxSharedLargePages.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define LXTEST_ADDRESS_SANITIZER 1
#else
#define LXTEST_ADDRESS_SANITIZER 0
#endif

namespace
{

constexpr size_t kKiB = 1024, kUnit = 16 * kKiB;

struct Room {
    uint8_t* at;
    size_t bytes;
};

Room take(size_t bytes)
{
    return {static_cast<uint8_t*>(lxmem::TakeSharedRoom(bytes)), bytes};
}

bool holds(const Room& r, uint8_t mark)
{
    return std::all_of(r.at, r.at + r.bytes, [mark](uint8_t b) { return b == mark; });
}

// Rooms of every size class, more than two pages of them: each lies on a
// unit's boundary in a page that asks for large pages, no two overlap, and
// each keeps what was written into it while the others are written.
TEST(SharedLargePages, RoomsNeitherOverlapNorLoseTheirBytes)
{
    const size_t sizes[] = {64 * kKiB, 100 * kKiB, 5 * kUnit + 1, 300 * kKiB,
                            lxmem::kLargePagesFrom + 16};
    std::vector<Room> rooms;
    for (int round = 0; round < 3; ++round)
        for (const size_t bytes : sizes) {
            rooms.push_back(take(bytes));
            ASSERT_NE(rooms.back().at, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(rooms.back().at) % kUnit, 0u);
        }
    for (size_t i = 0; i < rooms.size(); ++i)
        memset(rooms[i].at, int(i + 1), rooms[i].bytes);
    for (size_t i = 0; i < rooms.size(); ++i) {
        EXPECT_TRUE(holds(rooms[i], uint8_t(i + 1))) << "room " << i;
        for (size_t j = i + 1; j < rooms.size(); ++j)
            EXPECT_TRUE(rooms[i].at + rooms[i].bytes <= rooms[j].at ||
                        rooms[j].at + rooms[j].bytes <= rooms[i].at)
                << "rooms " << i << " and " << j;
    }
    if (lxtest::LargePagesOnRequest()) {
        for (const Room& r : rooms)
            EXPECT_NE(lxtest::MappingAt(reinterpret_cast<uintptr_t>(r.at)).flags.find(" hg "),
                      std::string::npos);
    }
    for (const Room& r : rooms)
        lxmem::GiveSharedRoom(r.at);
}

// Room given back is the first taken again; a room widens into free units
// after it, not over a neighbour, and narrows to free its tail.
TEST(SharedLargePages, RoomIsTakenAgainAndResizedWhereItLies)
{
    lxmem::ReleaseSharedPages();
    const Room a = take(256 * kKiB), b = take(256 * kKiB);
    ASSERT_NE(a.at, nullptr);
    ASSERT_NE(b.at, nullptr);
    lxmem::GiveSharedRoom(a.at);
    const Room c = take(200 * kKiB);
    EXPECT_EQ(c.at, a.at);

    const Room d = take(100 * kKiB), e = take(64 * kKiB);
    ASSERT_EQ(e.at, d.at + 7 * kUnit); // 100 KiB take seven units
    memset(d.at, 0x3C, d.bytes);
    EXPECT_TRUE(lxmem::ResizeSharedRoom(d.at, 7 * kUnit));
    EXPECT_FALSE(lxmem::ResizeSharedRoom(d.at, 7 * kUnit + 1));
    lxmem::GiveSharedRoom(e.at);
    EXPECT_TRUE(lxmem::ResizeSharedRoom(d.at, 12 * kUnit));
    EXPECT_TRUE(holds(d, 0x3C));
    EXPECT_TRUE(lxmem::ResizeSharedRoom(d.at, 20 * kKiB));
    const Room f = take(64 * kKiB);
    EXPECT_EQ(f.at, d.at + 2 * kUnit);
    EXPECT_TRUE(holds({d.at, 20 * kKiB}, 0x3C));
    for (const Room& r : {b, c, d, f})
        lxmem::GiveSharedRoom(r.at);
}

TEST(SharedLargePages, RefusesWhatItCannotHold)
{
    EXPECT_EQ(lxmem::TakeSharedRoom(0), nullptr);
    EXPECT_EQ(lxmem::TakeSharedRoom(lxmem::kLargePageBytes + 1), nullptr);
    EXPECT_FALSE(lxmem::ResizeSharedRoom(nullptr, 64 * kKiB));
    const Room r = take(64 * kKiB);
    ASSERT_NE(r.at, nullptr);
    EXPECT_FALSE(lxmem::ResizeSharedRoom(r.at, 0));
    EXPECT_FALSE(lxmem::ResizeSharedRoom(r.at, lxmem::kLargePageBytes + 1));
    // Pointers no page holds are left alone.
    alignas(16) unsigned char outside[64] = {};
    EXPECT_FALSE(lxmem::ResizeSharedRoom(outside, 64 * kKiB));
    lxmem::GiveSharedRoom(outside);
    lxmem::GiveSharedRoom(nullptr);
    lxmem::GiveSharedRoom(r.at);
}

#if LXTEST_ADDRESS_SANITIZER
// Only the bytes asked for are the caller's: the sanitizer sees a reach past
// them, into room given back, or past a narrowed room.
TEST(SharedLargePages, TheSanitizerSeesReachesPastTheBytesAskedFor)
{
    const Room r = take(100 * kKiB + 3);
    ASSERT_NE(r.at, nullptr);
    EXPECT_FALSE(__asan_address_is_poisoned(r.at + r.bytes - 1));
    EXPECT_TRUE(__asan_address_is_poisoned(r.at + r.bytes));
    ASSERT_TRUE(lxmem::ResizeSharedRoom(r.at, 70 * kKiB));
    EXPECT_FALSE(__asan_address_is_poisoned(r.at + 70 * kKiB - 1));
    EXPECT_TRUE(__asan_address_is_poisoned(r.at + 70 * kKiB));
    lxmem::GiveSharedRoom(r.at);
    EXPECT_TRUE(__asan_address_is_poisoned(r.at));
}
#endif

// Threads take, resize and give back rooms at once, and give back rooms
// another thread took: no room ever holds another's bytes.
TEST(SharedLargePages, ThreadsShareThePagesSafely)
{
    constexpr int kThreads = 4;
    std::vector<Room> handed(kThreads * 8);
    for (size_t i = 0; i < handed.size(); ++i) {
        handed[i] = take(64 * kKiB + i * kKiB);
        ASSERT_NE(handed[i].at, nullptr);
    }
    int wrong[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong, &handed] {
            for (int k = 0; k < 8; ++k)
                lxmem::GiveSharedRoom(handed[size_t(t * 8 + k)].at);
            const uint8_t mark = uint8_t(0x40 + t);
            std::vector<Room> mine;
            for (int i = 0; i < 600; ++i) {
                Room r = take(64 * kKiB + size_t((i * 37 + t * 11) % 900) * kKiB);
                if (!r.at) {
                    ++wrong[t];
                    continue;
                }
                memset(r.at, mark, r.bytes);
                if (i % 3 == 0 && lxmem::ResizeSharedRoom(r.at, r.bytes / 2))
                    r.bytes /= 2;
                mine.push_back(r);
                if (mine.size() > 4) {
                    wrong[t] += !holds(mine.front(), mark);
                    lxmem::GiveSharedRoom(mine.front().at);
                    mine.erase(mine.begin());
                }
            }
            for (const Room& r : mine) {
                wrong[t] += !holds(r, mark);
                lxmem::GiveSharedRoom(r.at);
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    lxmem::ReleaseSharedPages();
}

} // namespace
