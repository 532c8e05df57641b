// Dispatchers of the one-bit kernels: unpack, pack and threshold.
#include "gnr_picture/picmemAPI/LxBinaryKernels.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemDispatch.h"

using namespace lxpic;

namespace
{

// The members of 8 bits exactly and of 9 to 16 bits (memberBytes).
const Members<decltype(&unpack_bin_to_1x8), decltype(&unpack_bin_to_Nx8)> kUnpack{
    {unpack_bin_to_1x8, unpack_bin_to_3x8, unpack_bin_to_4x8, unpack_bin_to_Nx8},
    {unpack_bin_to_1x16, unpack_bin_to_3x16, unpack_bin_to_4x16, unpack_bin_to_Nx16}};
// Laid out like kUnpack, one row per sample size and one entry per component form; the last entry
// of each row has its own function type, which is why Members takes two types.
const Members<decltype(&pack_1x8_to_bin), decltype(&pack_Nx8_to_bin)> kPack{
    {pack_1x8_to_bin, pack_3x8_to_bin, pack_4x8_to_bin, pack_Nx8_to_bin},
    {pack_1x16_to_bin, pack_3x16_to_bin, pack_4x16_to_bin, pack_Nx16_to_bin}};
const Members<decltype(&threshold_1x8_to_bin), decltype(&threshold_Nx8_to_bin)> kThreshold{
    {threshold_1x8_to_bin, threshold_3x8_to_bin, threshold_4x8_to_bin, threshold_Nx8_to_bin},
    {threshold_1x16_to_bin, threshold_3x16_to_bin, threshold_4x16_to_bin, threshold_Nx16_to_bin}};

// Whether comps samples of the format fit the 64-bit value forms.
bool fitsValue(uint32_t comps, uint32_t bits)
{
    // An 8-bit depth counts 8 bits per sample and any other depth counts 16, so 4 components of 16
    // bits use exactly 64 and fit, while 5 would need 80 and fail. The product is taken in 64 bits
    // so a huge comps cannot wrap round to a small value.
    return uint64_t(comps) * (bits == 8 ? 8 : 16) <= 64;
}

} // namespace

// Checks the format and the value size, then hands the address of the local value to the pointer
// overload. The kernel therefore reads the samples from the bytes of the uint64_t as they lie in
// memory.
int CLxPicMemAPI::UnpackFromBinary(void* dst, uint32_t comps, uint32_t bits, uint64_t value,
                                   uint32_t dstWB, const uint8_t* plane, uint32_t startBit,
                                   uint32_t planeWB, uint32_t width, uint32_t count, uint32_t mode)
{
    // An empty window succeeds before any other check, so null pointers or an unknown format are
    // not reported when there is nothing to do.
    if (emptyWindow(width, count))
        return 0;
    // The format is checked before the value size, so an unsupported format reports -2 even when
    // it would also be too large.
    if (!hasMember(kUnpack, comps, memberBytes(bits)))
        return -2;
    if (!fitsValue(comps, bits))
        return -4;
    // The address of value stays valid for the whole call because the pointer overload returns
    // before this frame ends.
    return UnpackFromBinary(dst, comps, bits, static_cast<const void*>(&value), dstWB, plane,
                            startBit, planeWB, width, count, mode);
}

int CLxPicMemAPI::UnpackFromBinary(void* dst, uint32_t comps, uint32_t bits, const void* value,
                                   uint32_t dstWB, const uint8_t* plane, uint32_t startBit,
                                   uint32_t planeWB, uint32_t width, uint32_t count, uint32_t mode)
{
    if (emptyWindow(width, count))
        return 0;
    const uint32_t bytes = memberBytes(bits);
    if (!hasMember(kUnpack, comps, bytes))
        return -2;
    // Pointers are checked only after the format, so a bad format gives -2 even when the pointers
    // are null.
    if (!dst || !value || !plane)
        return -4;
    // The plane is moved forward by whole bytes and the kernel gets only the bit offset inside the
    // first byte. For example, startBit 13 moves plane on by 1 byte and passes b = 5.
    plane += startBit / 8;
    const uint32_t b = startBit % 8;
    // callMember picks the entry by comps and sample bytes. n... carries any extra arguments that
    // entry's signature takes, and they are inserted right after the sample pointer.
    return callMember(kUnpack, comps, bytes, [&](auto kernel, auto... n) {
        return kernel(dst, n..., value, dstWB, plane, b, planeWB, width, count, mode);
    });
}

// Same order of checks as the value form of UnpackFromBinary. compareMode and combineMode are
// passed to the kernel unchanged.
int CLxPicMemAPI::PackToBinary(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                               uint32_t comps, uint32_t bits, uint32_t srcWB, uint64_t value,
                               uint32_t compareMode, uint32_t width, uint32_t count,
                               uint32_t combineMode)
{
    if (emptyWindow(width, count))
        return 0;
    if (!hasMember(kPack, comps, memberBytes(bits)))
        return -2;
    if (!fitsValue(comps, bits))
        return -4;
    return PackToBinary(plane, startBit, planeWB, src, comps, bits, srcWB,
                        static_cast<const void*>(&value), compareMode, width, count, combineMode);
}

int CLxPicMemAPI::PackToBinary(uint8_t* plane, uint32_t startBit, uint32_t planeWB, const void* src,
                               uint32_t comps, uint32_t bits, uint32_t srcWB, const void* value,
                               uint32_t compareMode, uint32_t width, uint32_t count,
                               uint32_t combineMode)
{
    if (emptyWindow(width, count))
        return 0;
    const uint32_t bytes = memberBytes(bits);
    if (!hasMember(kPack, comps, bytes))
        return -2;
    if (!plane || !src || !value)
        return -4;
    plane += startBit / 8;
    const uint32_t b = startBit % 8;
    // The same bit split as in unpacking: the kernels write from bit b of the first plane byte.
    return callMember(kPack, comps, bytes, [&](auto kernel, auto... n) {
        return kernel(plane, b, planeWB, src, n..., srcWB, value, compareMode, width, count,
                      combineMode);
    });
}

int CLxPicMemAPI::ThresholdToBinary(uint8_t* plane, uint32_t startBit, uint32_t planeWB,
                                    const void* src, uint32_t comps, uint32_t bits, uint32_t srcWB,
                                    uint64_t low, uint64_t high, bool inside, uint32_t width,
                                    uint32_t count, uint32_t combineMode)
{
    if (emptyWindow(width, count))
        return 0;
    if (!hasMember(kThreshold, comps, memberBytes(bits)))
        return -2;
    // Only one check covers both bounds, and it is enough because low and high share comps and
    // bits.
    if (!fitsValue(comps, bits))
        return -4;
    return ThresholdToBinary(plane, startBit, planeWB, src, comps, bits, srcWB,
                             static_cast<const void*>(&low), static_cast<const void*>(&high),
                             inside, width, count, combineMode);
}

int CLxPicMemAPI::ThresholdToBinary(uint8_t* plane, uint32_t startBit, uint32_t planeWB,
                                    const void* src, uint32_t comps, uint32_t bits, uint32_t srcWB,
                                    const void* low, const void* high, bool inside, uint32_t width,
                                    uint32_t count, uint32_t combineMode)
{
    if (emptyWindow(width, count))
        return 0;
    const uint32_t bytes = memberBytes(bits);
    if (!hasMember(kThreshold, comps, bytes))
        return -2;
    // Both bounds are required, even though the kernel may compare against only one of them
    // depending on inside.
    if (!plane || !src || !low || !high)
        return -4;
    plane += startBit / 8;
    const uint32_t b = startBit % 8;
    return callMember(kThreshold, comps, bytes, [&](auto kernel, auto... n) {
        return kernel(plane, b, planeWB, src, n..., srcWB, low, high, inside, width, count,
                      combineMode);
    });
}
