// A seam for tests: every block the heap hands out, seen as it is made.
#pragma once

#include <cstddef>

namespace lxmem
{

// Called with every block CLxAlloc makes or moves (Alloc, ReAlloc), its
// exact size, on the allocating thread, and with every block shown to it by
// ShowBlock. For tests only: a test that writes
// past the block's end proves the sanitizer sees the block.
using BlockWatch = void (*)(void* block, size_t size);

// Sets the process's watch (null: none).
void WatchBlocks(BlockWatch watch);

// Shows the watch a block handed out again without being made: memory a
// thread kept, or an aligned area inside a block, and the bytes the caller
// may use of it.
void ShowBlock(void* block, size_t size);

} // namespace lxmem
