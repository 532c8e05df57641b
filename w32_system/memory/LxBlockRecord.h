// The heap's record of its live blocks: a bit for each 16-byte place of the
// address space, set while a block of the heap starts there. Free, ReAlloc,
// Size and Valid decide from it alone whether a pointer is a live block, so
// that they read no memory the heap did not hand out: a freed block whose
// pages went back to the system, or a host's pointer at the start of its
// mapping, is told apart without touching it.
//
// Lock-free: a bit is set and cleared atomically, so that of two threads
// freeing one block at once exactly one frees it, and nothing is held across
// fork().
#pragma once

namespace lxmem
{

// Records a block just made; false when the record cannot grow (the system
// refused it a few MiB of address space) or the address lies outside the
// user address space. The block must be given back then.
bool RecordBlock(const void* block);
// Erases a block's record; true when it was recorded, which makes the caller
// the one that gives the block back.
bool EraseBlock(const void* block);
// Whether a live block starts at `block`.
bool IsRecorded(const void* block);

} // namespace lxmem
