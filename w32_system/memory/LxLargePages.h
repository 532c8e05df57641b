// Large pages for large blocks that are filled front to back: each fresh
// 4 KiB page costs a fault, and a first call that fills tens of megabytes
// spends more in those faults than in its work. Not for blocks read down
// their columns at power-of-two strides: physically contiguous pages map
// such columns onto few cache sets.
#pragma once

#include <cstddef>

namespace lxmem
{

// The whole 2 MiB pages inside [block, block + bytes) ask to be backed by
// large pages where the system grants them on request. Only a hint: when
// it is refused, the block stays as it is.
void AdviseLargePages(void* block, size_t bytes);

} // namespace lxmem
