// Contributor lists of the filtered stretch: for every output position of a
// pass, the source taps and their 16.16 weights, summing to exactly 65536.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gnr_picture/LxWorkArray.h"
#include "gnr_picture/picmemAPI/LxStretchKernels.h"

namespace lxstretch
{

using lxpic::WorkArray;

constexpr uint32_t kUnitWeight = 65536;

// 8 bytes, so that the lists of a call fault in half the pages: a tap keeps
// its index less the lowest one the clamp allows, which fits 32 bits as any
// picture's width and height do.
struct Tap {
    uint32_t offset; // source column or line, after the clamp, less clampLo
    uint32_t weight;
};

// One pass's geometry. Positions are source samples; tap j lies at j, the
// centre of output position p at (p + 0.5) x inSize / outSize - 0.5 -
// centreShift.
struct ListShape {
    uint32_t inSize;
    uint32_t outSize;   // of the whole (virtual) output
    uint32_t first;     // first output position built
    uint32_t count;     // positions built
    double centreShift; // origin of the tap indexes in source samples
    int64_t clampLo;    // taps are held inside [clampLo, clampHi]
    int64_t clampHi;
    int64_t useLo; // only taps inside [useLo, useHi] count at all
    int64_t useHi;
    bool emptyWhenUnused; // no tap inside the use range: an empty list
                          // rather than the centre tap
    LxStretchWeightFn filter;
    uint32_t radius;
};

// A pass over all taps, held inside [clampLo, clampHi].
ListShape clampedShape(uint32_t inSize, uint32_t outSize, uint32_t first, uint32_t count,
                       double centreShift, int64_t clampLo, int64_t clampHi,
                       LxStretchWeightFn filter, uint32_t radius);

// The lists of one pass, built at construction; valid() is false when the
// memory was refused. The lists lie one after the other: the room for the
// longest list at every position is taken, but only the pages of the taps
// are touched, which a first call pays for in page faults.
class ContributorLists
{
  public:
    explicit ContributorLists(const ListShape& shape);

    bool valid() const { return bool(m_taps) && bool(m_starts); }
    // List of output position shape.first + i.
    const Tap* taps(uint32_t i) const { return m_taps.data() + m_starts[i]; }
    uint32_t count(uint32_t i) const { return m_starts[i + 1] - m_starts[i]; }
    // The source column or line of a tap.
    ptrdiff_t index(const Tap& tap) const { return ptrdiff_t(m_lowest + int64_t(tap.offset)); }

  private:
    int64_t m_lowest; // the shape's clampLo
    size_t m_room;
    WorkArray<Tap> m_taps;
    WorkArray<uint32_t> m_starts; // list i is taps [m_starts[i], m_starts[i + 1])
};

// Taps of the support (in source samples) that a reduction by inSize /
// outSize stretches the filter over: the filter width itself when enlarging.
uint64_t filterSupport(uint32_t inSize, uint32_t outSize, uint32_t radius);

} // namespace lxstretch
