// What every neighbourhood operation of CLxPicBufAPI does before and around
// its worker: the argument and kernel checks, the choice by depth, a source
// apart from the destination, and the repetition of passes.
#pragma once

#include <cstdint>

#include "gnr_picture/LxThreadBlock.h"
#include "gnr_picture/PicBufAPI/LxFilterRegionsT.h"
#include "gnr_picture/PicBufAPI/LxKernel.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "w32_system/LxFunctionRef.h"

namespace lxfilter
{

// How the kernel must fit the source.
enum class KernelRule {
    none,     // no kernel
    fits,     // given, usable, rows and columns not above the source's
    sidesFit, // given, usable, each side of the centre not above the source
};

// The checks in order: Check option 2 (-9), the kernel (-9), 1 to 7 bits (0,
// nothing to do), bits above deepest (-2), each record's memory covering
// its lines (-9), an empty picture (0, nothing to do). True when the
// operation goes on; otherwise *status is its result.
bool FrameCheck(const SLxPicBuf* dst, const SLxPicBuf* src, const SLxKernel* kernel,
                KernelRule rule, uint32_t deepest, int* status);

// Whether the two records' memory overlaps.
bool ShareMemory(const SLxPicBuf* a, const SLxPicBuf* b);

// A picture of like's size and format with widthBytes a line, over `bytes`
// bytes of memory the thread keeps for Purpose (LxThreadBlock.h), so that
// large temporaries are not allocated and first touched on every call. The
// record does not own its memory (never Free it); get() is null without
// memory.
template <class Purpose> class KeptPicture
{
  public:
    KeptPicture(const SLxPicBuf& like, uint32_t widthBytes, uint64_t bytes)
        : m_block(size_t(bytes)), m_pic(like)
    {
        m_pic.uiWidthBytes = widthBytes;
        m_pic.uiSize = uint32_t(bytes);
        m_pic.pData = m_block.template as<uint8_t>();
    }
    // Laid out as like.
    explicit KeptPicture(const SLxPicBuf& like)
        : KeptPicture(like, like.uiWidthBytes, uint64_t(like.uiWidthBytes) * like.uiHeight)
    {
    }
    KeptPicture(const KeptPicture&) = delete;
    KeptPicture& operator=(const KeptPicture&) = delete;

    SLxPicBuf* get() { return m_pic.pData ? &m_pic : nullptr; }

  private:
    lxpic::ThreadBlock<Purpose> m_block;
    SLxPicBuf m_pic;
};

// Runs work with a source that does not share dst's memory: src itself, or
// a copy of it (with dst's bytes per line when samePitch). -3 when the copy
// cannot be had.
int WithDistinctSource(SLxPicBuf* dst, const SLxPicBuf* src, bool samePitch,
                       lxfunc::FunctionRef<int(const SLxPicBuf*)> work);

// Callables by reference: passing one allocates nothing, so nothing can
// throw out of the operations (LxFunctionRef.h).
using KernelPass = lxfunc::FunctionRef<int(SLxPicBuf*, const SLxPicBuf*, const SLxKernel*)>;

// count passes of pass in the repetition frame: count 0 and the checks of
// FrameCheck (kernel fitting) first; one pass straight from src into dst;
// more alternate between dst and one temporary picture of the source's
// geometry so that the last writes dst, each after the first with the
// kernel's centre mirrored on a copy. -3, dst untouched, without memory for
// the temporary; the first failing pass's status ends the run.
int RepeatPasses(SLxPicBuf* dst, const SLxPicBuf* src, const SLxKernel* kernel, uint32_t count,
                 KernelPass pass);

// The kernel's centre mirrored: rows - centre row - 1, columns - centre
// column - 1.
void ReflectKernelCentre(SLxKernel* kernel);

} // namespace lxfilter
