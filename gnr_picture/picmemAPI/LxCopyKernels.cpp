/*
 * Exported copy, compare, fill, blend and masked-copy entry points, each handing its arguments to
 * a line or pixel template from LxCopyKernelsT.h. Only copy adds something of its own: a streaming
 * threshold of half the last-level cache size, measured once per process and passed on every call.
 * The masked copies are cloned per type M and per in or out sense, and their exported forms turn
 * comps and bits into bytes per pixel before calling them. Return values come back from the
 * templates unchanged.
 */
#include "gnr_picture/picmemAPI/LxCopyKernels.h"

#include "gnr_picture/picmemAPI/LxCopyKernelsT.h"

#include <unistd.h>

#include <cstdio>

using namespace lxpic;

namespace
{

// The kernel's figure for the last-level cache first: under some hypervisors
// glibc's cpuid reading (sysconf) reports several times the real size.
size_t queryLastLevelCacheBytes()
{
    // Reads cpu0's index3 cache size from sysfs, which is written with a K suffix; a file holding
    // 16384K gives 16,777,216 bytes. A missing file, an unparsed value or 0 falls through to
    // sysconf.
    if (FILE* f = std::fopen("/sys/devices/system/cpu/cpu0/cache/index3/size", "r")) {
        unsigned long kib = 0;
        const bool read = std::fscanf(f, "%luK", &kib) == 1;
        std::fclose(f);
        if (read && kib > 0)
            return size_t(kib) * 1024;
    }
    // sysconf can report 0 or -1 for an unknown size; then 8 MiB, or 8,388,608 bytes, is assumed.
    const long bytes = sysconf(_SC_LEVEL3_CACHE_SIZE);
    return bytes > 0 ? size_t(bytes) : size_t(8) << 20;
}

// A copy reads its source and writes its destination through the cache;
// once the two together no longer fit, the destination lines are evicted
// before anyone reads them, and streaming them past the cache is faster.
size_t copyStreamThreshold()
{
    // A function-local static, so the query runs only on the first copy, and C++ runs that
    // initialisation once even with several threads. A 32 MiB cache gives 16 MiB.
    static const size_t bytes = queryLastLevelCacheBytes() / 2;
    return bytes;
}

} // namespace

// compare, set and blend_two pass their arguments through unchanged; only copy adds the cache
// threshold.
int compare(const void* p1, uint32_t wb1, const void* p2, uint32_t wb2, uint32_t comps,
            uint32_t bits, uint32_t width, uint32_t pixelCount)
{
    return compareLines(p1, wb1, p2, wb2, comps, bits, width, pixelCount);
}

int copy(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, uint32_t comps, uint32_t bits,
         uint32_t width, uint32_t pixelCount)
{
    // The threshold comes from the cached static on every call, so no file is opened after the
    // first.
    return copyLines(dst, dstWB, src, srcWB, comps, bits, width, pixelCount, copyStreamThreshold());
}

int set(void* dst, uint32_t dstWB, uint32_t value, uint32_t comps, uint32_t bits, uint32_t width,
        uint32_t pixelCount)
{
    return setLines(dst, dstWB, value, comps, bits, width, pixelCount);
}

int blend_two(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, const uint8_t* table,
              uint32_t comps, uint32_t bits, uint32_t width, uint32_t pixelCount)
{
    return blendLines(dst, dstWB, src, srcWB, table, comps, bits, width, pixelCount);
}

namespace
{

// The masked copies, built for AVX2 and the baseline.
#define LX_COPYMASK_CLONES(name, M, In)                                                            \
    LX_KERNEL_CLONES int name(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,          \
                              size_t pixelBytes, const void* mask, uint32_t maskWB,                \
                              uint32_t width, uint32_t pixelCount, uint32_t value)                 \
    {                                                                                              \
        return copyMasked<M, In>(dst, dstWB, src, srcWB, pixelBytes, mask, maskWB, width,          \
                                 pixelCount, value);                                               \
    }

// The 8 or 16 in the name picks M, and In or Out picks true or false for the second template
// argument.
LX_COPYMASK_CLONES(copyMasked8In, uint8_t, true)
LX_COPYMASK_CLONES(copyMasked8Out, uint8_t, false)
LX_COPYMASK_CLONES(copyMasked16In, uint16_t, true)
LX_COPYMASK_CLONES(copyMasked16Out, uint16_t, false)
#undef LX_COPYMASK_CLONES

} // namespace

int copymask_8_in(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, uint32_t comps,
                  uint32_t bits, const void* mask, uint32_t maskWB, uint32_t width,
                  uint32_t pixelCount, uint32_t value)
{
    // pixelBytes is sampleBytes(bits) times comps. The template receives only this byte count, not
    // comps or bits.
    return copyMasked8In(dst, dstWB, src, srcWB, size_t(sampleBytes(bits)) * comps, mask, maskWB,
                         width, pixelCount, value);
}

int copymask_8_out(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, uint32_t comps,
                   uint32_t bits, const void* mask, uint32_t maskWB, uint32_t width,
                   uint32_t pixelCount, uint32_t value)
{
    return copyMasked8Out(dst, dstWB, src, srcWB, size_t(sampleBytes(bits)) * comps, mask, maskWB,
                          width, pixelCount, value);
}

int copymask_16_in(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, uint32_t comps,
                   uint32_t bits, const void* mask, uint32_t maskWB, uint32_t width,
                   uint32_t pixelCount, uint32_t value)
{
    return copyMasked16In(dst, dstWB, src, srcWB, size_t(sampleBytes(bits)) * comps, mask, maskWB,
                          width, pixelCount, value);
}

int copymask_16_out(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, uint32_t comps,
                    uint32_t bits, const void* mask, uint32_t maskWB, uint32_t width,
                    uint32_t pixelCount, uint32_t value)
{
    return copyMasked16Out(dst, dstWB, src, srcWB, size_t(sampleBytes(bits)) * comps, mask, maskWB,
                           width, pixelCount, value);
}

int copymask_16_3x8_in(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, const void* mask,
                       uint32_t maskWB, uint32_t width, uint32_t pixelCount, uint32_t value)
{
    // Pixels are fixed at 3 bytes on the 16 path, and comps and bits are not taken at all.
    return copyMasked16In(dst, dstWB, src, srcWB, 3, mask, maskWB, width, pixelCount, value);
}

int copymask_16_3x8_out(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                        const void* mask, uint32_t maskWB, uint32_t width, uint32_t pixelCount,
                        uint32_t value)
{
    // The out counterpart of the member above, with the same fixed 3 bytes per pixel.
    return copyMasked16Out(dst, dstWB, src, srcWB, 3, mask, maskWB, width, pixelCount, value);
}

// Here comps comes before dstWB, unlike in the other entry points.
int set_Nx8(void* dst, uint32_t comps, uint32_t dstWB, const void* value, uint32_t width,
            uint32_t pixelCount)
{
    return setPixels<uint8_t>(dst, comps, dstWB, value, width, pixelCount);
}

int set_Nx16(void* dst, uint32_t comps, uint32_t dstWB, const void* value, uint32_t width,
             uint32_t pixelCount)
{
    return setPixels<uint16_t>(dst, comps, dstWB, value, width, pixelCount);
}

// Same argument order as set_Nx8, with newValue passed before oldValue.
int change_Nx8(void* dst, uint32_t comps, uint32_t dstWB, const void* newValue,
               const void* oldValue, uint32_t width, uint32_t pixelCount)
{
    return changePixels<uint8_t>(dst, comps, dstWB, newValue, oldValue, width, pixelCount);
}

int change_Nx16(void* dst, uint32_t comps, uint32_t dstWB, const void* newValue,
                const void* oldValue, uint32_t width, uint32_t pixelCount)
{
    return changePixels<uint16_t>(dst, comps, dstWB, newValue, oldValue, width, pixelCount);
}
