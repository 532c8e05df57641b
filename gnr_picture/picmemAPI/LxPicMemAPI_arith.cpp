// Dispatchers of the arithmetic kernels: two pictures, constants and the
// statistics.
#include "gnr_picture/picmemAPI/LxArithKernels.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemDispatch.h"

using namespace lxpic;

namespace
{

// The elementwise rule: exactly 8 bits the byte members, 9 to 16 the 16-bit
// ones, 17 to 32 the 32-bit ones (5x32 for 5 components where the family
// has it); no member for any other depth.
uint32_t elementBytes(uint32_t bits)
{
    // Only the 17 to 32 range is decided here; every other depth is left to memberBytes.
    return bits >= 17 && bits <= 32 ? 4 : memberBytes(bits);
}

using ZipKernel = int (*)(void*, uint32_t, const void*, uint32_t, const void*, uint32_t, uint32_t,
                          uint32_t, uint32_t, uint32_t);
using SubAddKernel = int (*)(void*, uint32_t, const void*, uint32_t, const void*, uint32_t,
                             const int32_t*, uint32_t, uint32_t, uint32_t, uint32_t);
using TranspKernel = int (*)(void*, uint32_t, double, const void*, uint32_t, double, const void*,
                             uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
using PixelConstKernel = int (*)(void*, uint32_t, const void*, uint32_t, const void*, uint32_t,
                                 uint32_t, uint32_t, uint32_t);
using IntConstKernel = int (*)(void*, uint32_t, const void*, uint32_t, const int32_t*, uint32_t,
                               uint32_t, uint32_t, uint32_t);
using DoubleConstKernel = int (*)(void*, uint32_t, const void*, uint32_t, const double*, uint32_t,
                                  uint32_t, uint32_t, uint32_t);
using PowKernel = int (*)(void*, uint32_t, const void*, uint32_t, const double*, const double*,
                          const double*, uint32_t, uint32_t, uint32_t, uint32_t);

// One depth's row of a family, its 1, 3, 4 and N-component members in that order, e.g. LX_ROW(max,
// 8) gives {max_1x8, max_3x8, max_4x8, max_Nx8}.
#define LX_ROW(family, depth)                                                                      \
    {                                                                                              \
        family##_1x##depth, family##_3x##depth, family##_4x##depth, family##_Nx##depth             \
    }
// The 8-bit row first, then the 16-bit one; families given only these two list no 32-bit members.
#define LX_MEMBERS_8_16(family) LX_ROW(family, 8), LX_ROW(family, 16)

// Addition has a 32-bit row where only the N-component and 5-component slots are filled, so 1, 3
// or 4 components at 17 to 32 bits find no fixed-component member; subtraction below matches it.
const Members<ZipKernel> kAdd{LX_MEMBERS_8_16(addandclip),
                              {nullptr, nullptr, nullptr, addandclip_Nx32, addandclip_5x32}};
const Members<ZipKernel> kSub{LX_MEMBERS_8_16(subandclip),
                              {nullptr, nullptr, nullptr, subandclip_Nx32, subandclip_5x32}};
// Maximum and minimum of two pictures exist for 8 and 16-bit members only.
const Members<ZipKernel> kMax{LX_MEMBERS_8_16(max)};
const Members<ZipKernel> kMin{LX_MEMBERS_8_16(min)};
// Subtract-then-add with integer constants, one per component as passed to the kernel.
const Members<SubAddKernel> kSubAdd{LX_MEMBERS_8_16(subaddconstandclip)};
// Weighted sum of two pictures; the weights reach the kernel unchecked.
const Members<TranspKernel> kTransp{LX_MEMBERS_8_16(addtranspandclip)};
// These take the constant as an untyped pointer passed as given.
const Members<PixelConstKernel> kMaxConst{LX_MEMBERS_8_16(maxconstandclip)};
const Members<PixelConstKernel> kMinConst{LX_MEMBERS_8_16(minconstandclip)};
// Integer-constant families share one kernel type; the rotating variant uses the same constants as
// the clipping ones.
const Members<IntConstKernel> kAddConst{LX_MEMBERS_8_16(addconstandclip)};
const Members<IntConstKernel> kAddRotate{LX_MEMBERS_8_16(addconstrotate)};
const Members<IntConstKernel> kSubConst{LX_MEMBERS_8_16(subconstandclip)};
// Multiplication and division take double constants.
const Members<DoubleConstKernel> kMulConst{LX_MEMBERS_8_16(mulconstandclip)};
// Division alone among the constant families has a 32-bit member, N-component only, with no
// 5-component slot listed.
const Members<DoubleConstKernel> kDivConst{LX_MEMBERS_8_16(divconstandclip),
                                           {nullptr, nullptr, nullptr, divconstandclip_Nx32}};
// Add, multiply and power constants come as three separate arrays.
const Members<PowKernel> kPowConst{LX_MEMBERS_8_16(addmulpowconstandclip)};

#undef LX_MEMBERS_8_16
#undef LX_ROW

// Checks run in a fixed order: an empty window gives 0, no member for the components and depth
// gives -2, and a null picture gives -4, so an unsupported depth with null pointers reports -2.
int zip(const Members<ZipKernel>& family, void* dst, uint32_t dstWB, const void* src1,
        uint32_t src1WB, const void* src2, uint32_t src2WB, uint32_t comps, uint32_t bits,
        uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    // The member comes from the component count and the element width, e.g. 12 bits selects a
    // 16-bit member.
    const ZipKernel kernel = choose(family, comps, elementBytes(bits));
    if (!kernel)
        return -2;
    if (!dst || !src1 || !src2)
        return -4;
    return kernel(dst, dstWB, src1, src1WB, src2, src2WB, comps, bits, width, count);
}

// Same order of checks as zip, with the constant pointer also required; C must be the constant
// type the family's kernels take (int32_t, double or void).
template <class K, class C>
int withConstant(const Members<K>& family, void* dst, uint32_t dstWB, const void* src,
                 uint32_t srcWB, const C* constant, uint32_t comps, uint32_t bits, uint32_t width,
                 uint32_t count)
{
    // An empty window returns 0 even with null pointers or an unsupported depth.
    if (emptyWindow(width, count))
        return 0;
    const K kernel = choose(family, comps, elementBytes(bits));
    if (!kernel)
        return -2;
    if (!dst || !src || !constant)
        return -4;
    return kernel(dst, dstWB, src, srcWB, constant, comps, bits, width, count);
}

// The statistics' rule: bits up to 8 are bytes, 9 to 16 words; 1 and 3
// components have members of their own.
uint32_t statisticsBytes(uint32_t bits)
{
    // Statistics depths above 16 map to 0, a width with no row.
    return bits <= 8 ? 1 : bits <= 16 ? 2 : 0;
}

// Correlation and averaging list no 4-component member; Members is given two kernel types because
// the N-component member's signature differs from the fixed-component ones.
const Members<decltype(&linar_correlation_1x8), decltype(&linar_correlation_Nx8)> kCorrelation{
    {linar_correlation_1x8, linar_correlation_3x8, nullptr, linar_correlation_Nx8},
    {linar_correlation_1x16, linar_correlation_3x16, nullptr, linar_correlation_Nx16}};
const Members<decltype(&average_update_1x8), decltype(&average_update_Nx8)> kAverage{
    {average_update_1x8, average_update_3x8, nullptr, average_update_Nx8},
    {average_update_1x16, average_update_3x16, nullptr, average_update_Nx16}};

} // namespace

int CLxPicMemAPI::AddAndClip(void* dst, uint32_t dstWB, const void* src1, uint32_t src1WB,
                             const void* src2, uint32_t src2WB, uint32_t comps, uint32_t bits,
                             uint32_t width, uint32_t count)
{
    return zip(kAdd, dst, dstWB, src1, src1WB, src2, src2WB, comps, bits, width, count);
}

int CLxPicMemAPI::SubAndClip(void* dst, uint32_t dstWB, const void* src1, uint32_t src1WB,
                             const void* src2, uint32_t src2WB, uint32_t comps, uint32_t bits,
                             uint32_t width, uint32_t count)
{
    return zip(kSub, dst, dstWB, src1, src1WB, src2, src2WB, comps, bits, width, count);
}

int CLxPicMemAPI::Max(void* dst, uint32_t dstWB, const void* src1, uint32_t src1WB,
                      const void* src2, uint32_t src2WB, uint32_t comps, uint32_t bits,
                      uint32_t width, uint32_t count)
{
    return zip(kMax, dst, dstWB, src1, src1WB, src2, src2WB, comps, bits, width, count);
}

int CLxPicMemAPI::Min(void* dst, uint32_t dstWB, const void* src1, uint32_t src1WB,
                      const void* src2, uint32_t src2WB, uint32_t comps, uint32_t bits,
                      uint32_t width, uint32_t count)
{
    return zip(kMin, dst, dstWB, src1, src1WB, src2, src2WB, comps, bits, width, count);
}

// The constants pointer is required here as well as both pictures, after the member check.
int CLxPicMemAPI::SubAddConstAndClip(void* dst, uint32_t dstWB, const void* src1, uint32_t src1WB,
                                     const void* src2, uint32_t src2WB, const int32_t* constants,
                                     uint32_t comps, uint32_t bits, uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    const SubAddKernel kernel = choose(kSubAdd, comps, elementBytes(bits));
    if (!kernel)
        return -2;
    if (!dst || !src1 || !src2 || !constants)
        return -4;
    return kernel(dst, dstWB, src1, src1WB, src2, src2WB, constants, comps, bits, width, count);
}

// Weights go to the kernel as given; only the window, member and pointers are checked here.
int CLxPicMemAPI::AddTranspAndClip(void* dst, uint32_t dstWB, double weight1, const void* src1,
                                   uint32_t src1WB, double weight2, const void* src2,
                                   uint32_t src2WB, uint32_t comps, uint32_t bits, uint32_t width,
                                   uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    const TranspKernel kernel = choose(kTransp, comps, elementBytes(bits));
    if (!kernel)
        return -2;
    if (!dst || !src1 || !src2)
        return -4;
    return kernel(dst, dstWB, weight1, src1, src1WB, weight2, src2, src2WB, comps, bits, width,
                  count);
}

int CLxPicMemAPI::MaxConstAndClip(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                  const void* constant, uint32_t comps, uint32_t bits,
                                  uint32_t width, uint32_t count)
{
    return withConstant(kMaxConst, dst, dstWB, src, srcWB, constant, comps, bits, width, count);
}

int CLxPicMemAPI::MinConstAndClip(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                  const void* constant, uint32_t comps, uint32_t bits,
                                  uint32_t width, uint32_t count)
{
    return withConstant(kMinConst, dst, dstWB, src, srcWB, constant, comps, bits, width, count);
}

int CLxPicMemAPI::AddConstAndClip(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                  const int32_t* constants, uint32_t comps, uint32_t bits,
                                  uint32_t width, uint32_t count)
{
    return withConstant(kAddConst, dst, dstWB, src, srcWB, constants, comps, bits, width, count);
}

int CLxPicMemAPI::SubConstAndClip(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                  const int32_t* constants, uint32_t comps, uint32_t bits,
                                  uint32_t width, uint32_t count)
{
    return withConstant(kSubConst, dst, dstWB, src, srcWB, constants, comps, bits, width, count);
}

int CLxPicMemAPI::AddConstRotate(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                 const int32_t* constants, uint32_t comps, uint32_t bits,
                                 uint32_t width, uint32_t count)
{
    return withConstant(kAddRotate, dst, dstWB, src, srcWB, constants, comps, bits, width, count);
}

int CLxPicMemAPI::MulConstAndClip(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                  const double* constants, uint32_t comps, uint32_t bits,
                                  uint32_t width, uint32_t count)
{
    return withConstant(kMulConst, dst, dstWB, src, srcWB, constants, comps, bits, width, count);
}

// Divisors are passed on without a check for zero here.
int CLxPicMemAPI::DivConstAndClip(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                  const double* divisors, uint32_t comps, uint32_t bits,
                                  uint32_t width, uint32_t count)
{
    return withConstant(kDivConst, dst, dstWB, src, srcWB, divisors, comps, bits, width, count);
}

// All three constant arrays must be present, or the call fails with -4 once a member exists.
int CLxPicMemAPI::AddMulPowConstAndClip(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                        const double* add, const double* mul, const double* pow,
                                        uint32_t comps, uint32_t bits, uint32_t width,
                                        uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    const PowKernel kernel = choose(kPowConst, comps, elementBytes(bits));
    if (!kernel)
        return -2;
    if (!dst || !src || !add || !mul || !pow)
        return -4;
    return kernel(dst, dstWB, src, srcWB, add, mul, pow, comps, bits, width, count);
}

// The result is handed to the kernel by address, and this dispatcher makes no empty-window or null
// check of its own.
int CLxPicMemAPI::LinearCorrelation(const void* src1, uint32_t src1WB, const void* src2,
                                    uint32_t src2WB, uint32_t comps, uint32_t bits, uint32_t width,
                                    uint32_t count, double& result)
{
    // callMember supplies the extra arguments n..., which the lambda places between the strides
    // and the window, so fixed-component and N-component members with different signatures share
    // one call.
    return callMember(kCorrelation, comps, statisticsBytes(bits), [&](auto kernel, auto... n) {
        return kernel(src1, src1WB, src2, src2WB, n..., width, count, &result);
    });
}

int CLxPicMemAPI::AverageUpdate(void* avg, uint32_t avgWB, void* avgWeights, uint32_t avgWeightsWB,
                                const void* src, uint32_t srcWB, const void* srcWeights,
                                uint32_t srcWeightsWB, uint32_t comps, uint32_t bits,
                                uint32_t width, uint32_t count)
{
    // Unlike LinearCorrelation, an empty window returns 0 before any member is chosen.
    if (emptyWindow(width, count))
        return 0;
    // The average and its weights are updated in place from the source and its weights, each with
    // its own stride.
    return callMember(kAverage, comps, statisticsBytes(bits), [&](auto kernel, auto... n) {
        return kernel(avg, avgWB, avgWeights, avgWeightsWB, src, srcWB, srcWeights, srcWeightsWB,
                      n..., width, count);
    });
}
