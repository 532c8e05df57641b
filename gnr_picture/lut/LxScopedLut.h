// A table record owned by one scope, for code that builds a table for one
// call and must not leak it on an early return.
#pragma once

#include "gnr_picture/lut/LxLut.h"

namespace lxlut
{

// Starts empty; whatever table it holds is released with SLxLut::Free when
// the scope ends, on every path.
class ScopedLut
{
  public:
    ScopedLut() = default;
    ~ScopedLut() { SLxLut::Free(&m_lut); }
    ScopedLut(const ScopedLut&) = delete;
    ScopedLut& operator=(const ScopedLut&) = delete;
    SLxLut* get() { return &m_lut; }

  private:
    SLxLut m_lut;
};

} // namespace lxlut
