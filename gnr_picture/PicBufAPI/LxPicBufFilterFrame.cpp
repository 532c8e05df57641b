// The checks, the distinct source and the repetition frame of the
// neighbourhood operations.
#include "gnr_picture/PicBufAPI/LxPicBufFilterFrame.h"

#include <cstring>

#include "gnr_picture/LxThreadBlock.h"
#include "gnr_picture/PicBufAPI/LxKernelOffsets.h"

namespace lxfilter
{

namespace
{

// The rule picks how much of the kernel is checked. none skips the kernel entirely, and fits needs
// its whole extent within the source. Any other rule checks the rows and columns on each side of
// the centre separately. For example, a 5x5 kernel centred at 2 on a 3x3 source fails fits (5 > 3)
// but passes the side check (2 <= 3 on every side).
bool kernelFits(const SLxKernel* k, const SLxPicBuf* src, KernelRule rule)
{
    if (rule == KernelRule::none)
        return true;
    if (!IsUsableKernel(k))
        return false;
    if (rule == KernelRule::fits)
        return k->uiNRows <= src->uiHeight && k->uiNCols <= src->uiWidth;
    return k->uiCenterRow <= src->uiHeight && k->uiNRows - k->uiCenterRow - 1 <= src->uiHeight &&
           k->uiCenterCol <= src->uiWidth && k->uiNCols - k->uiCenterCol - 1 <= src->uiWidth;
}

// The pitch must be a whole number of components, must hold one line of samples, and pitch times
// height must fit uiSize. The products are taken in 64 bits so they cannot wrap. For example,
// width 10 with 3 components of 2 bytes needs 60 bytes, so a pitch of 61 fails the modulo and a
// pitch of 58 is too short.
bool memoryCoversLines(const SLxPicBuf* p)
{
    const uint32_t bytes = CLxPicBufAPI::CalcCompSize(p->uiBpc);
    return p->pData && bytes && p->uiWidthBytes % bytes == 0 &&
           uint64_t(p->uiWidth) * p->uiComps * bytes <= p->uiWidthBytes &&
           uint64_t(p->uiWidthBytes) * p->uiHeight <= p->uiSize;
}

// The bytes of a picture like `like` with widthBytes a line (0: the
// default pitch), as Reinit lays it out; 0 where Reinit refuses it.
uint64_t pictureBytes(const SLxPicBuf& like, uint32_t* widthBytes)
{
    const uint64_t line =
        uint64_t(like.uiWidth) * like.uiComps * CLxPicBufAPI::CalcCompSize(like.uiBpc);
    if (*widthBytes == 0)
        *widthBytes = CLxPicBufAPI::CalcWidthBytes(like.uiWidth, like.uiBpc, like.uiComps, 4);
    const uint64_t size = uint64_t(*widthBytes) * like.uiHeight;
    // A pitch shorter than a line, a line of no bytes, or a total at or above 0x7FFFFFFF gives 0.
    return *widthBytes < line || line == 0 || size >= 0x7FFFFFFF ? 0 : size;
}

// The purposes of the thread's blocks (LxThreadBlock.h).
struct DistinctSourceCopy;
struct RepeatedPassesTemp;
struct RepeatedPassesKernel;

} // namespace

// *status is set before each group of checks, so a check that fails leaves the code its group
// reports.
bool FrameCheck(const SLxPicBuf* dst, const SLxPicBuf* src, const SLxKernel* kernel,
                KernelRule rule, uint32_t deepest, int* status)
{
    *status = -9;
    if (!CLxPicBufAPI::Check(dst, src, eLxCheckSizeBitsComps) || !kernelFits(kernel, src, rule))
        return false;
    *status = 0;
    // A source under 8 bits ends with status 0 before either record's memory is examined.
    if (src->uiBpc < 8)
        return false;
    *status = -2;
    if (src->uiBpc > deepest)
        return false;
    *status = -9;
    if (!memoryCoversLines(dst) || !memoryCoversLines(src))
        return false;
    *status = 0;
    return src->uiWidth != 0 && src->uiHeight != 0 && src->uiComps != 0;
}

// The two byte ranges are half-open. With a at 100 of size 50, b at 149 overlaps and b at 150 does
// not. A null pointer on either side counts as no overlap.
bool ShareMemory(const SLxPicBuf* a, const SLxPicBuf* b)
{
    const auto* a0 = static_cast<const uint8_t*>(a->pData);
    const auto* b0 = static_cast<const uint8_t*>(b->pData);
    return a0 && b0 && a0 < b0 + b->uiSize && b0 < a0 + a->uiSize;
}

int WithDistinctSource(SLxPicBuf* dst, const SLxPicBuf* src, bool samePitch,
                       lxfunc::FunctionRef<int(const SLxPicBuf*)> work)
{
    // The source is used in place when it is apart from dst and, where samePitch asks for it,
    // already has dst's pitch.
    if (!ShareMemory(dst, src) && (!samePitch || dst->uiWidthBytes == src->uiWidthBytes))
        return work(src);
    uint32_t widthBytes = samePitch ? dst->uiWidthBytes : src->uiWidthBytes;
    const uint64_t bytes = pictureBytes(*src, &widthBytes);
    if (bytes == 0)
        return -3;
    KeptPicture<DistinctSourceCopy> copy(*src, widthBytes, bytes);
    if (!copy.get())
        return -3;
    // A failed copy returns its own status without running work.
    const int status = CLxPicBufAPI::Copy(copy.get(), src);
    return status == 0 ? work(copy.get()) : status;
}

void ReflectKernelCentre(SLxKernel* kernel)
{
    // For example, 5 rows centred at 1 give a centre row of 3, and mirroring again restores 1.
    kernel->uiCenterRow = kernel->uiNRows - kernel->uiCenterRow - 1;
    kernel->uiCenterCol = kernel->uiNCols - kernel->uiCenterCol - 1;
}

int RepeatPasses(SLxPicBuf* dst, const SLxPicBuf* src, const SLxKernel* kernel, uint32_t count,
                 KernelPass pass)
{
    if (count == 0)
        return -9;
    int status = 0;
    if (!FrameCheck(dst, src, kernel, KernelRule::fits, 16, &status))
        return status;
    // A single pass uses the caller's kernel as given, with no temporary and no kernel copy.
    if (count == 1)
        return pass(dst, src, kernel);
    // The record is 50 KB: the copy whose centre moves lives in a block
    // the thread keeps.
    const lxpic::ThreadBlock<RepeatedPassesKernel> kept(sizeof(SLxKernel));
    // The mirrored centre is written to this thread-kept copy, so the caller's kernel is never
    // changed.
    SLxKernel* k = kept.as<SLxKernel>();
    if (!k)
        return -3;
    std::memcpy(static_cast<void*>(k), kernel, sizeof(SLxKernel));
    return WithDistinctSource(dst, src, false, [&](const SLxPicBuf* s) {
        uint32_t widthBytes = s->uiWidthBytes;
        const uint64_t bytes = pictureBytes(*s, &widthBytes);
        if (bytes == 0)
            return -3;
        KeptPicture<RepeatedPassesTemp> temp(*s, widthBytes, bytes);
        if (!temp.get())
            return -3;
        const SLxPicBuf* from = s;
        int result = 0;
        for (uint32_t i = 0; i < count && result == 0; ++i) {
            // The last pass (count - 1) writes dst, the one before it temp.
            SLxPicBuf* to = (count - i) % 2 == 1 ? dst : temp.get();
            if (i > 0)
                ReflectKernelCentre(k);
            result = pass(to, from, k);
            from = to;
        }
        return result;
    });
}

} // namespace lxfilter
