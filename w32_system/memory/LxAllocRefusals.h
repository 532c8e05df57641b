// The blocks the heap refused the calling thread, counted: code that builds
// through calls which drop what they cannot store (variants, lists) tells a
// complete result from one a refused block cut short.
#pragma once

#include <cstdint>

namespace lxmem
{

// Only ever grows; compare the values before and after the work.
uint64_t RefusedBlocks();
// Counts a block refused outside CLxAlloc (a standard container's) whose
// loss a call hides behind an answer such as "not found".
void NoteRefusedBlock();

} // namespace lxmem
