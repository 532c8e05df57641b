// Room for blocks of 64 KiB up to 1 MiB, carved out of large pages that
// such blocks share. Fresh, a block of this size costs a fault every 4 KiB
// (16 to 256 of them); the shared pages cost one fault each, and room given
// back is taken again without any. The pages are locked while room is
// taken or given back, so room may be given back on any thread.
#pragma once

#include <cstddef>

#include "w32_system/memory/LxLargePages.h"

namespace lxmem
{

// The smallest room worth a share of a large page.
inline constexpr size_t kSharedPagesFrom = size_t(64) << 10;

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
