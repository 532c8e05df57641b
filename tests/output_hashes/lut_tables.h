// Look-up tables for the cases, made by the library's own builders, and the
// hash of a table's entries whatever its layout.
#pragma once

#include <cstdint>

#include "gnr_picture/lut/LxLut.h"
#include "hash_core.h"

namespace ohash
{

// Owns an SLxLut and frees it.
struct Lut {
    SLxLut lut;
    Lut() = default;
    Lut(const Lut&) = delete;
    Lut& operator=(const Lut&) = delete;
    ~Lut() { SLxLut::Free(&lut); }
    SLxLut* operator&() { return &lut; }
    const SLxLut* Get() const { return &lut; }
};

// count tables from srcBits to dstBits of dstComps components: one table
// gets a different linear or gamma curve in each component, several tables
// colour ramps of pseudo-random colours (3 components). Every component
// shown. Returns the first builder status.
int MakeLut(Lut& out, uint8_t srcBits, uint8_t count, uint8_t dstBits, uint8_t dstComps,
            Random& rnd);

// Every entry 0 (allocated tables hold what the heap left).
void ClearLut(SLxLut& lut);

// Shape, mask, over-exposure colour and every entry.
void HashLut(Family& f, const SLxLut& lut);

} // namespace ohash
