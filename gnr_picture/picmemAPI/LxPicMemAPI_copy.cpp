// Dispatchers of the copy, compare and fill kernels.
#include "gnr_picture/picmemAPI/LxCopyKernels.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemDispatch.h"

using namespace lxpic;

namespace
{

// Any component count, by sample bytes.
const Members<decltype(&set_Nx8)> kSetValue{{nullptr, nullptr, nullptr, set_Nx8},
                                            {nullptr, nullptr, nullptr, set_Nx16}};
// As in kSetValue, only the any-count column is filled. Every comps value therefore uses
// change_Nx8 or change_Nx16, chosen by sample bytes.
const Members<decltype(&change_Nx8)> kChangeValue{{nullptr, nullptr, nullptr, change_Nx8},
                                                  {nullptr, nullptr, nullptr, change_Nx16}};

} // namespace

// Argument faults are reported through *status while the function returns 0. A caller must read
// status to tell a failed check from a compare result of 0.
int CLxPicMemAPI::Compare(const void* a, uint32_t aWB, const void* b, uint32_t bWB, uint32_t comps,
                          uint32_t bits, uint32_t width, uint32_t count, int* status)
{
    // An empty window returns before status is written, so *status keeps whatever the caller put
    // there.
    if (emptyWindow(width, count))
        return 0;
    if (status)
        *status = 0;
    if (sampleBytes(bits) == 0) {
        if (status)
            *status = -2;
        return 0;
    }
    if (lacksPointer(lineCount(width, count), {a, b})) {
        if (status)
            *status = -4;
        return 0;
    }
    // On this path status stays 0, and compare's own result is returned.
    return compare(a, aWB, b, bWB, comps, bits, width, count);
}

// Any component count is copied, with the storage width taken from bits.
int CLxPicMemAPI::Copy(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, uint32_t comps,
                       uint32_t bits, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    if (sampleBytes(bits) == 0)
        return -2;
    if (lacksPointer(lineCount(width, count), {dst, src}))
        return -4;
    return copy(dst, dstWB, src, srcWB, comps, bits, width, count);
}

int CLxPicMemAPI::Set(void* dst, uint32_t dstWB, uint8_t value, uint32_t comps, uint32_t bits,
                      uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    if (sampleBytes(bits) == 0)
        return -2;
    // Only the destination is checked, since Set reads no source buffer.
    if (lacksPointer(lineCount(width, count), {dst}))
        return -4;
    return set(dst, dstWB, value, comps, bits, width, count);
}

int CLxPicMemAPI::BlendTwoBuffers(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                  const uint8_t* table, uint32_t comps, uint32_t bits,
                                  uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    if (sampleBytes(bits) == 0)
        return -2;
    // A null table is reported as -4, the same code as a null buffer.
    if (!table || lacksPointer(lineCount(width, count), {dst, src}))
        return -4;
    return blend_two(dst, dstWB, src, srcWB, table, comps, bits, width, count);
}

// Mask depths up to 8 bits use the 8-bit members, and 9 to 16 bits use the 16-bit members. The in
// flag chooses between the _in and _out member of each pair.
int CLxPicMemAPI::CopyMask(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                           uint32_t comps, uint32_t bits, const void* mask, uint32_t maskBits,
                           uint32_t maskWB, uint32_t width, uint32_t count, uint32_t value, bool in)
{
    if (emptyWindow(width, count))
        return 0;
    if (sampleBytes(bits) == 0)
        return -2;
    if (lacksPointer(lineCount(width, count), {dst, src, mask}))
        return -4;
    // For example, maskBits 1 reaches case 8, maskBits 12 reaches case 16, and maskBits 24 maps to
    // 0 and falls to the default.
    switch (maskBits <= 8 ? 8 : maskBits <= 16 ? 16 : 0) {
    case 8:
        return in ? copymask_8_in(dst, dstWB, src, srcWB, comps, bits, mask, maskWB, width, count,
                                  value)
                  : copymask_8_out(dst, dstWB, src, srcWB, comps, bits, mask, maskWB, width, count,
                                   value);
    case 16:
        // The 3 x 8-bit picture under a 16-bit mask has a member of its own.
        if (comps == 3 && sampleBytes(bits) == 1)
            return in ? copymask_16_3x8_in(dst, dstWB, src, srcWB, mask, maskWB, width, count,
                                           value)
                      : copymask_16_3x8_out(dst, dstWB, src, srcWB, mask, maskWB, width, count,
                                            value);
        return in ? copymask_16_in(dst, dstWB, src, srcWB, comps, bits, mask, maskWB, width, count,
                                   value)
                  : copymask_16_out(dst, dstWB, src, srcWB, comps, bits, mask, maskWB, width, count,
                                    value);
    // Masks deeper than 16 bits return -4 rather than -2, and only after the pointers have passed.
    default:
        return -4;
    }
}

// value points to the pixel written across the window.
int CLxPicMemAPI::SetValue(void* dst, uint32_t comps, uint32_t bits, uint32_t dstWB,
                           const void* value, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    // A null value is checked before the depth, so it reports -4 even when the depth is
    // unsupported.
    if (!value)
        return -4;
    const uint32_t bytes = sampleBytes(bits);
    if (!hasMember(kSetValue, comps, bytes))
        return -2;
    if (lacksPointer(lineCount(width, count), {dst}))
        return -4;
    return callMember(kSetValue, comps, bytes,
                      [&](auto kernel) { return kernel(dst, comps, dstWB, value, width, count); });
}

int CLxPicMemAPI::ChangeValue(void* dst, uint32_t comps, uint32_t bits, uint32_t dstWB,
                              const void* newPixel, const void* oldPixel, uint32_t width,
                              uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    // Both pixel pointers are checked before the depth and the window pointers.
    if (!newPixel || !oldPixel)
        return -4;
    const uint32_t bytes = sampleBytes(bits);
    if (!hasMember(kChangeValue, comps, bytes))
        return -2;
    if (lacksPointer(lineCount(width, count), {dst}))
        return -4;
    return callMember(kChangeValue, comps, bytes, [&](auto kernel) {
        return kernel(dst, comps, dstWB, newPixel, oldPixel, width, count);
    });
}
