// Dispatcher of the mask-out kernels.
#include "gnr_picture/picmemAPI/LxMaskOutKernels.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemDispatch.h"

using namespace lxpic;

namespace
{

// No 4-component member: four components take the N member, which receives the count.
const Members<decltype(&maskout_1x8), decltype(&maskout_Nx8)> kMaskOut{
    {maskout_1x8, maskout_3x8, nullptr, maskout_Nx8},
    {maskout_1x16, maskout_3x16, nullptr, maskout_Nx16}};

} // namespace

int CLxPicMemAPI::MaskOut(void* dst, uint32_t dstWB, uint32_t mask, uint32_t comps, uint32_t bits,
                          uint32_t width, uint32_t count)
{
    if (emptyWindow(width, count))
        return 0;
    const uint32_t bytes = bytesUpTo16(bits);
    // A format without a member answers -2 before dst is checked.
    if (!hasMember(kMaskOut, comps, bytes))
        return -2;
    if (comps == 0 || !dst)
        return -4;
    return callMember(kMaskOut, comps, bytes, [&](auto kernel, auto... n) {
        // n is empty for the 1- and 3-component members and holds comps for the N member.
        return kernel(dst, dstWB, mask, n..., width, count);
    });
}
