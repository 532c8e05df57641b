// Buffers of the wavelet code: malloc'd, released together at the end of a
// call unless handed over to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "w32_system/memory/LxLargePages.h"

namespace lxwavelet
{

// malloc of count elements of T (free releases it); null when the byte
// count overflows or the memory cannot be had. Planes are filled front to
// back as soon as they are made: from 1 MiB on they are whole 2 MiB pages
// on a 2 MiB boundary that ask for large pages, which spares a call a
// fault every 4 KiB.
template <class T> T* allocArray(size_t count)
{
    if (count == 0 || count > SIZE_MAX / sizeof(T))
        return nullptr;
    const size_t bytes = count * sizeof(T);
    return static_cast<T*>(bytes < lxmem::kLargePagesFrom ? std::malloc(bytes)
                                                          : lxmem::AllocWholeLargePages(bytes));
}

// Up to kMax buffers of one call; whatever is still owned is freed when the
// call ends.
class CWaveletScratch
{
  public:
    CWaveletScratch() = default;
    ~CWaveletScratch()
    {
        for (size_t i = 0; i < m_count; ++i)
            std::free(m_buffers[i]);
    }
    CWaveletScratch(const CWaveletScratch&) = delete;
    CWaveletScratch& operator=(const CWaveletScratch&) = delete;

    // A new buffer owned by this set, or null (then all later calls are
    // null as well, so one check at the end suffices).
    template <class T> T* take(size_t count)
    {
        if (m_failed || m_count == kMax)
            return fail<T>();
        T* p = allocArray<T>(count);
        if (!p)
            return fail<T>();
        m_buffers[m_count++] = p;
        return p;
    }
    bool failed() const { return m_failed; }
    // Gives up ownership of every buffer taken so far: they now belong to the
    // caller.
    void release() { m_count = 0; }

  private:
    template <class T> T* fail()
    {
        m_failed = true;
        return nullptr;
    }
    static constexpr size_t kMax = 16;
    void* m_buffers[kMax] = {};
    size_t m_count = 0;
    bool m_failed = false;
};

} // namespace lxwavelet
