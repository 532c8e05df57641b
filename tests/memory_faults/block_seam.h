// The test seam of the refusal walks: the program defines the allocation
// calls of the C library and C++'s operator new itself (block_seam.cpp), so
// every block the library objects linked into it ask for is counted on the
// thread that armed the seam, and one of them refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lxblocks
{

// Counts the blocks the calling thread asks for from now on (malloc,
// calloc, realloc to a new size, the aligned calls, operator new) and
// refuses the refuse-th of them, counting from 1; 0 refuses none. Other
// threads are neither counted nor refused.
void Arm(uint64_t refuse);
// Stops counting; the blocks asked for since Arm.
uint64_t Disarm();
// Whether the armed block was refused, and its size.
bool Fired();
size_t RefusedSize();
// Blocks that the loaded library whose file name holds `name` asks for
// itself are neither counted nor refused (a library whose own failures are
// not ours to test), those of refuseFrom bytes or more excepted; false when
// no such library is loaded.
bool Spare(const char* name, size_t refuseFrom = SIZE_MAX);

} // namespace lxblocks
