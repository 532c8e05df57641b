// Large pages for the few blocks of several MiB that the library owns and
// fills front to back, where a fault every 4 KiB of a fresh block costs more
// than the work. Everything else is left to the C library, which has its own
// switch for hosts that want large pages everywhere.
#pragma once

#include <cstddef>

namespace lxmem
{

// Asks for large pages over the whole 2 MiB pages inside [block, block +
// bytes) when the block is at least kAdviseLargePagesFrom; a hint that
// changes nothing where the system refuses it. Not for blocks read down
// their columns at power-of-two strides, which contiguous pages would map
// onto few cache sets.
inline constexpr size_t kAdviseLargePagesFrom = size_t(4) << 20;
void AdviseLargePages(void* block, size_t bytes);

} // namespace lxmem
