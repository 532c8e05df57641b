// Convolution (unsigned and signed), the bits a convolution needs, the Sobel
// magnitude, relief and the Savitzky-Golay filter of picture buffers.
#include <cstring>

#include "gnr_picture/LxThreadBlock.h"
#include "gnr_picture/PicBufAPI/LxFilterWorkers.h"
#include "gnr_picture/PicBufAPI/LxGolayFilter.h"
#include "gnr_picture/PicBufAPI/LxPicBufFilterFrame.h"

using namespace lxfilter;

namespace
{

// The purpose of the thread's block (LxThreadBlock.h).
struct EdgeKernel;

// Runs one unsigned convolution pass. If FrameCheck rejects the call, its status is returned
// before any pixel is written. Any depth other than 8 bits takes the 16-bit workers.
int convolveOnce(SLxPicBuf* dst, const SLxPicBuf* src, const SLxKernel* kernel, int32_t divisor)
{
    int status = 0;
    if (!FrameCheck(dst, src, kernel, KernelRule::fits, 16, &status))
        return status;
    // This bound comes from src's bits per component and goes unchanged to both workers of either
    // depth.
    const uint32_t top = CLxPicMemAPI::CalcUintMax(src->uiBpc);
    // The workers read s, which WithDistinctSource supplies in place of src, so nothing inside the
    // lambda reads src directly.
    return WithDistinctSource(dst, src, false, [&](const SLxPicBuf* s) {
        if (s->uiBpc == 8) {
            // The interior worker runs first; if it returns a nonzero status, that status is
            // returned and the edge worker is skipped.
            const int st = ConvolveInterior_8(dst, s, kernel, divisor, top);
            return st != 0 ? st : Convolve_8(dst, s, kernel, divisor, top);
        }
        const int st = ConvolveInterior_16(dst, s, kernel, divisor, top);
        return st != 0 ? st : Convolve_16(dst, s, kernel, divisor, top);
    });
}

} // namespace

int CLxPicBufAPI::Convolution(SLxPicBuf* dst, const SLxPicBuf* src, const SLxKernel* kernel,
                              int32_t divisor)
{
    return convolveOnce(dst, src, kernel, divisor);
}

int CLxPicBufAPI::Convolution(SLxPicBuf* dst, const SLxPicBuf* src, const SLxKernel* kernel,
                              int32_t divisor, uint32_t count)
{
    // RepeatPasses drives the count passes. Each pass goes through convolveOnce, so every pass
    // repeats the same checks, and the lambda holds its own copy of divisor.
    return RepeatPasses(dst, src, kernel, count,
                        [divisor](SLxPicBuf* d, const SLxPicBuf* s, const SLxKernel* k) {
                            return convolveOnce(d, s, k, divisor);
                        });
}

int CLxPicBufAPI::ConvolutionEx(SLxPicBuf* dst, const SLxPicBuf* src, const SLxKernel* kernel,
                                int32_t divisor)
{
    int status = 0;
    if (!FrameCheck(dst, src, kernel, KernelRule::sidesFit, 32, &status))
        return status;
    const uint32_t bits = src->uiBpc;
    // bits is rounded up to a sample width of 8, 16 or 32. For example, 12 bits gives sampleBits
    // 16 and signFlip 1 << 15 = 32768, the top bit of that width.
    const uint32_t sampleBits = bits <= 8 ? 8 : bits <= 16 ? 16 : 32;
    const int32_t lowest = CLxPicMemAPI::CalcIntMin(bits), highest = CLxPicMemAPI::CalcIntMax(bits);
    const uint32_t signFlip = uint32_t(1) << (sampleBits - 1);
    // The two minima are subtracted in 64 bits before the result is narrowed to 32, so the
    // subtraction itself cannot overflow.
    const uint32_t shift = uint32_t(int64_t(lowest) - CLxPicMemAPI::CalcIntMin(sampleBits));
    // fits decides only whether the interior worker runs. When the kernel is taller or wider than
    // the picture, st stays 0 and the edge worker alone fills dst.
    const bool fits = kernel->uiNRows <= src->uiHeight && kernel->uiNCols <= src->uiWidth;
    return WithDistinctSource(dst, src, false, [&](const SLxPicBuf* s) {
        int st = 0;
        if (sampleBits == 8) {
            if (fits)
                st = ConvolveSignedInterior_8(dst, s, kernel, divisor, lowest, highest, signFlip,
                                              shift);
            return st != 0 ? st
                           : ConvolveSigned_8(dst, s, kernel, divisor, lowest, highest, signFlip,
                                              shift);
        }
        if (sampleBits == 16) {
            if (fits)
                st = ConvolveSignedInterior_16(dst, s, kernel, divisor, lowest, highest, signFlip,
                                               shift);
            return st != 0 ? st
                           : ConvolveSigned_16(dst, s, kernel, divisor, lowest, highest, signFlip,
                                               shift);
        }
        if (fits)
            st = ConvolveSigned_32A(dst, s, kernel, divisor, lowest, highest, signFlip, shift);
        return st != 0
                   ? st
                   : ConvolveSigned_32B(dst, s, kernel, divisor, lowest, highest, signFlip, shift);
    });
}

uint32_t CLxPicBufAPI::GetConvolReqBpc(const SLxKernel* kernel, uint32_t bits)
{
    // An unusable kernel yields uint32_t(-9), so callers must tell this apart from a real depth.
    if (!IsUsableKernel(kernel))
        return uint32_t(-9);
    // Positive and negative weights are summed apart, because either sign alone can reach its full
    // total. For a 3x3 kernel of all ones, positive is 9, which has 4 binary digits, so 8 bits
    // gives 12.
    uint64_t positive = 0, negative = 0;
    const uint32_t n = kernel->uiNRows * kernel->uiNCols;
    for (uint32_t e = 0; e < n; ++e) {
        const int64_t v = kernel->iValues[e];
        (v > 0 ? positive : negative) += uint64_t(v > 0 ? v : -v);
    }
    // An all-zero kernel leaves m at 0, adds no digits and returns bits unchanged.
    uint64_t m = positive > negative ? positive : negative;
    uint32_t digits = 0;
    for (; m; m >>= 1)
        ++digits;
    return bits + digits;
}

int CLxPicBufAPI::EdgesDetect(SLxPicBuf* dst, const SLxPicBuf* src)
{
    // A copy, so that a caller changing the record meanwhile changes nothing.
    const lxpic::ThreadBlock<EdgeKernel> block(sizeof(SLxKernel));
    // A null block means the storage could not be had, which is reported as -3.
    SLxKernel* kernel = block.as<SLxKernel>();
    if (!kernel)
        return -3;
    std::memcpy(static_cast<void*>(kernel), &CLxPicBufAPI::DetectEdge, sizeof(SLxKernel));
    int status = 0;
    if (!FrameCheck(dst, src, kernel, KernelRule::fits, 16, &status))
        return status;
    // This size test comes after FrameCheck, so a FrameCheck status takes precedence. A picture
    // under 3 pixels on either side returns -9.
    if (src->uiWidth < 3 || src->uiHeight < 3)
        return -9;
    const uint32_t top = CLxPicMemAPI::CalcUintMax(src->uiBpc);
    const SLxKernel* k = kernel;
    return WithDistinctSource(dst, src, false, [&](const SLxPicBuf* s) {
        if (s->uiBpc == 8) {
            const int st = EdgesDetectInterior_8(dst, s, k, top);
            return st != 0 ? st : EdgesDetect_8(dst, s, k, top);
        }
        const int st = EdgesDetectInterior_16(dst, s, k, top);
        return st != 0 ? st : EdgesDetect_16(dst, s, k, top);
    });
}

int CLxPicBufAPI::Relief(SLxPicBuf* dst, const SLxPicBuf* src, int32_t dx, int32_t dy)
{
    // The sizes, bits and components of dst and src must match before dx and dy are examined.
    if (!Check(dst, src, eLxCheckSizeBitsComps))
        return -9;
    // A shift the picture cannot hold would leave the combination reading
    // whatever dst held before.
    if (dx < 0 || dy < 0 || uint32_t(dx) >= src->uiWidth || uint32_t(dy) >= src->uiHeight)
        return -9;
    int status = 0;
    if (!FrameCheck(dst, src, nullptr, KernelRule::none, 16, &status))
        return status;
    return WithDistinctSource(dst, src, false, [&](const SLxPicBuf* s) {
        if (s->uiBpc == 8) {
            // The shift copy must come first, because the combine reads the shifted picture back
            // out of dst while it writes dst.
            ReliefShiftCopy_8(dst, s, uint32_t(dx), uint32_t(dy));
            return ReliefCombine_8(dst, dst, s);
        }
        ReliefShiftCopy_16(dst, s, uint32_t(dx), uint32_t(dy));
        return ReliefCombine_16(dst, dst, s);
    });
}

int CLxPicBufAPI::GolayFilter(SLxPicBuf* dst, const SLxPicBuf* src, int32_t size, int32_t mode)
{
    if (!Check(dst, src, eLxCheckSizeBitsComps))
        return -9;
    // Only modes 0 to 3 and depths of 8 to 16 bits pass; anything else returns -2, unlike the -9
    // of the size check. size is not checked here and goes to golay_filter as given.
    if (mode < 0 || mode > 3 || src->uiBpc < 8 || src->uiBpc > 16)
        return -2;
    int status = 0;
    if (!FrameCheck(dst, src, nullptr, KernelRule::none, 16, &status))
        return status;
    // The workers step both pictures by one pitch.
    return WithDistinctSource(dst, src, true, [&](const SLxPicBuf* s) {
        return lxpic::golay_filter(dst, s, size, mode);
    });
}
