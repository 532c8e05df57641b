// A seam for tests: every block the heap hands out, seen as it is made.
#pragma once

#include <cstddef>

namespace lxmem
{

// Called with every block CLxAlloc makes or moves (Alloc, ReAlloc), its
// exact size, on the allocating thread. For tests only: a test that writes
// past the block's end proves the sanitizer sees the block.
using BlockWatch = void (*)(void* block, size_t size);

// Sets the process's watch (null: none).
void WatchBlocks(BlockWatch watch);

} // namespace lxmem
