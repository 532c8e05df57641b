// The C library's allocator adapts as a program runs: freeing a block it
// had mapped raises the size below which it serves blocks from the heap, and
// the heap's top is given back when it grows past a threshold. A peer's
// temporaries then stay warm or fault in afresh depending on what our side
// happened to free before. Fixed settings, made before the first case, give
// both sides the same warm heap whatever the other did.
#include <malloc.h>

namespace
{

[[maybe_unused]] const bool kFixedAllocator = [] {
    constexpr int kMapAbove = 32 << 20; // the adaptive limit's own ceiling
    mallopt(M_MMAP_THRESHOLD, kMapAbove);
    mallopt(M_TRIM_THRESHOLD, 2 * kMapAbove);
    return true;
}();

} // namespace
