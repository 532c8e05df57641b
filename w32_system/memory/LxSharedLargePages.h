// Room for blocks of 16 or 64 KiB up to 1 MiB, carved out of large pages
// that such blocks share. Fresh, a block of this size costs a fault every
// 4 KiB (4 to 256 of them); the shared pages cost one fault each, and room
// given back is taken again without any. The pages are locked while room is
// taken or given back, so room may be given back on any thread.
#pragma once

#include <cstddef>

#include "w32_system/memory/LxLargePages.h"

namespace lxmem
{

// The smallest output worth a share of a large page: an output may be
// held for long, and its room is rounded up to 16 KiB units.
inline constexpr size_t kSharedPagesFrom = size_t(64) << 10;
// Working memory, which lives for a call or within a thread's bound, shares
// from one unit: four faults of 4 KiB cost about what a whole large page
// costs where faults are dear, and the page is then shared by the call's
// other blocks.
inline constexpr size_t kSharedWorkingFrom = size_t(16) << 10;

// Room of at least `bytes` bytes (at most a large page) in a large page, its
// start aligned to 16 KiB; null when no memory can be had. Only the bytes
// asked for may be used.
void* TakeSharedRoom(size_t bytes);

// Widens or narrows the room where it lies, to `bytes` bytes (at least one,
// at most a large page); false, and the room unchanged, when the room after
// it is taken.
bool ResizeSharedRoom(void* room, size_t bytes);

// Room from TakeSharedRoom, given back.
void GiveSharedRoom(void* room);

// Gives the shared pages that hold no room back to the system; a few are
// otherwise kept for the next blocks.
void ReleaseSharedPages();

} // namespace lxmem
