// Levels of the experiment tree: set-up, copies and release.
#include <cstring>
#include <new>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentBuffers.h"
#include "gnr_metaformats/LxExperimentMove.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAlloc.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

// Builds, copies, moves and releases levels of the experiment tree. Each SLxExperiment level holds
// a loop record in a union chosen by eType, plus an array of child level pointers. Init fills the
// record through InitRecord and Uninit empties it through UninitRecord; both switch on eType, so
// eType must match what the union holds whenever either runs. Copy gives the destination its own
// buffers but shares children and sub-loop levels by pointer, and CopyRecursive then replaces
// those pointers with deep duplicates. The destructor deletes the children it points at, so Free
// detaches them first.
typedef SLxExperiment E;

// ---- Buffers. Numbers and pointers come from the heap as plain blocks;
// texts and channels as arrays of constructed objects.

using lx_meta::FreeNumbers;
using lx_meta::FreeTexts;
using lx_meta::NewNumbers;
using lx_meta::NewTexts;

// A copy of n elements of src; null for none. ok turns false when memory
// was refused.
template <class T> T* CopyNumbers(const T* src, uint32_t n, bool& ok)
{
    // A null source or a zero count yields null without clearing ok, so an empty array never
    // counts as a refusal.
    if (!src || n == 0)
        return nullptr;
    T* copy = NewNumbers<T>(n);
    if (!copy) {
        ok = false;
        return nullptr;
    }
    // Elements are copied bytewise, so T must be plain data; a pointer array copied this way
    // shares the levels it points at.
    std::memcpy(copy, src, size_t(n) * sizeof(T));
    return copy;
}

// Works like CopyNumbers, but the texts are assigned one by one into newly constructed strings
// instead of being copied bytewise.
CLxStringW* CopyTexts(const CLxStringW* src, uint32_t n, bool& ok)
{
    if (!src || n == 0)
        return nullptr;
    CLxStringW* copy = NewTexts(n);
    if (!copy) {
        ok = false;
        return nullptr;
    }
    for (uint32_t i = 0; i < n; ++i)
        copy[i] = src[i];
    return copy;
}

// Mirrors Alloc's placement new: it runs the destructor in place, then returns the block to
// CLxAlloc. The destructor deletes this level's children, so the deletion recurses down the tree.
void DeleteLevel(SLxExperiment* level)
{
    if (!level)
        return;
    level->~SLxExperiment();
    CLxAlloc::Free(level);
}

// The sub-loop definitions: their pointer arrays always, the levels in them
// only when the level owns them.
void FreeSubLoops(E::SLxExpNETimeLoop& ne, bool ownsLevels)
{
    if (!ne.pSubLoops)
        return;
    for (uint32_t p = 0; p < ne.uiPeriodCount; ++p) {
        E::SLxSubLoopsDefinition& def = ne.pSubLoops[p];
        // The levels are deleted only when owned. Otherwise only the pointer array is released,
        // and the levels it pointed at stay alive.
        if (ownsLevels && def.ppNextLevelEx) {
            for (uint32_t i = 0; i < def.uiNextLevelCount; ++i)
                DeleteLevel(def.ppNextLevelEx[i]);
        }
        FreeNumbers(def.ppNextLevelEx);
        def.uiNextLevelCount = 0;
    }
    // pSubLoops holds constructed definitions, so it is released with DeleteArray rather than
    // FreeNumbers.
    lx_meta::DeleteArray(ne.pSubLoops);
    ne.pSubLoops = nullptr;
}

// ---- Loop records, one function per job, switched on the type.

bool InitRecord(E& exp, uint32_t count, uint32_t periods)
{
    E::ULxLoopPars& u = exp.uLoopPars;
    // Sizes each array of the selected record to count elements (periods for NE-time). Returns
    // false when any needed array came back null; arrays that did arrive stay set, so Uninit can
    // still free them.
    switch (uint32_t(exp.eType)) {
    case E::eEtTime:
    case E::eEtPolar:
    // Type value 9, like time and polar, keeps only its count here.
    case 9:
        u.uiCount = count;
        return true;
    case E::eEtXYPos: {
        E::SLxExpXYPosLoop& r = u.sXYPosLoop;
        r.uiCount = count;
        r.dPosX = NewNumbers<double>(count);
        r.dPosY = NewNumbers<double>(count);
        r.dPosZ = NewNumbers<double>(count);
        r.dPFSOffset = NewNumbers<double>(count);
        r.pPosName = NewTexts(count);
        E::SLxExpAutoFocus::SetToNull(r.sAutoFocusBeforeCapture);
        // A zero count succeeds whatever the allocations returned; otherwise all five arrays must
        // exist.
        return count == 0 || (r.dPosX && r.dPosY && r.dPosZ && r.dPFSOffset && r.pPosName);
    }
    case E::eEtXYDiscr: {
        E::SLxExpXYDiscrLoop& r = u.sXYDiscrLoop;
        r.uiCount = count;
        r.uiRow = NewNumbers<uint32_t>(count);
        r.uiCol = NewNumbers<uint32_t>(count);
        r.dPosZ = NewNumbers<double>(count);
        r.bUseZ = false;
        return count == 0 || (r.uiRow && r.uiCol && r.dPosZ);
    }
    case E::eEtZStack: {
        E::SLxExpZStackLoop& r = u.sZStackLoop;
        r.uiCount = count;
        r.dZLow = r.dZLowPFSOffset = r.dZHigh = r.dZHighPFSOffset = r.dZHome = 0.0;
        r.dZStep = -1.0;
        r.bAbsolute = r.bTriggeredPiezo = r.bZInverted = false;
        r.iType = 0;
        r.dReferencePosition = 0.0;
        // Only the first character of each fixed buffer is cleared, which leaves each one an empty
        // string.
        r.sZDevice[0] = r.sCommandBeforeCapture[0] = r.sCommandAfterCapture[0] = 0;
        return true;
    }
    case E::eEtSpect: {
        E::SLxExpSpectLoop& r = u.sSpectLoop;
        r.uiCount = count;
        SLxPicturePlaneDesc::AllocArray(r.pPlaneDesc, count);
        r.pAutoFocus = NewNumbers<E::SLxExpAutoFocus>(count);
        r.szCommandBeforeCapture = NewTexts(count);
        r.szCommandAfterCapture = NewTexts(count);
        return count == 0 || (r.pPlaneDesc && r.pAutoFocus && r.szCommandBeforeCapture &&
                              r.szCommandAfterCapture);
    }
    case E::eEtCustom: {
        E::SLxExpCustomLoop& r = u.sCustomLoop;
        r.uiCount = count;
        // The custom record holds a single description regardless of count, so only that one
        // allocation decides the result.
        r.wsDescription = NewTexts(1);
        return r.wsDescription != nullptr;
    }
    case E::eEtNETime: {
        E::SLxExpNETimeLoop& r = u.sNETimeLoop;
        r.uiCount = count;
        r.uiPeriodCount = periods;
        // Sub-loop definitions are not created here, so FreeSubLoops finds nothing to release for
        // a freshly initialised record.
        r.pSubLoops = nullptr;
        E::SLxExpAutoFocus::SetToNull(r.sAutoFocusBeforePeriod);
        E::SLxExpAutoFocus::SetToNull(r.sAutoFocusBeforeCapture);
        r.pPeriod = NewNumbers<E::SLxExpTimeLoop>(periods);
        r.szCommandBeforePeriod = NewTexts(periods);
        r.szCommandAfterPeriod = NewTexts(periods);
        r.pPeriodValid = NewNumbers<uint8_t>(periods);
        // Every period starts marked valid: with periods = 3 the flags are 1, 1, 1.
        if (r.pPeriodValid)
            std::memset(r.pPeriodValid, 1, periods);
        return periods == 0 ||
               (r.pPeriod && r.szCommandBeforePeriod && r.szCommandAfterPeriod && r.pPeriodValid);
    }
    // The remaining types hold no buffers, so there is nothing to allocate.
    default:
        return true;
    }
}

void UninitRecord(E& exp)
{
    E::ULxLoopPars& u = exp.uLoopPars;
    switch (exp.eType) {
    case E::eEtXYPos: {
        E::SLxExpXYPosLoop& r = u.sXYPosLoop;
        FreeNumbers(r.dPosX);
        FreeNumbers(r.dPosY);
        FreeNumbers(r.dPosZ);
        FreeNumbers(r.dPFSOffset);
        FreeTexts(r.pPosName);
        break;
    }
    case E::eEtXYDiscr: {
        E::SLxExpXYDiscrLoop& r = u.sXYDiscrLoop;
        FreeNumbers(r.uiRow);
        FreeNumbers(r.uiCol);
        FreeNumbers(r.dPosZ);
        break;
    }
    case E::eEtSpect: {
        E::SLxExpSpectLoop& r = u.sSpectLoop;
        SLxPicturePlaneDesc::FreeArray(r.pPlaneDesc);
        r.pPlaneDesc = nullptr;
        FreeNumbers(r.pAutoFocus);
        FreeTexts(r.szCommandBeforeCapture);
        FreeTexts(r.szCommandAfterCapture);
        break;
    }
    case E::eEtCustom:
        FreeTexts(u.sCustomLoop.wsDescription);
        break;
    case E::eEtNETime: {
        E::SLxExpNETimeLoop& r = u.sNETimeLoop;
        // Sub-loop levels are deleted only when bOwnsSubLoopLevels is set, which CopyRecursive
        // does after deep-copying them; levels shared with another tree survive.
        FreeSubLoops(r, exp.bOwnsSubLoopLevels);
        FreeNumbers(r.pPeriod);
        FreeTexts(r.szCommandBeforePeriod);
        FreeTexts(r.szCommandAfterPeriod);
        FreeNumbers(r.pPeriodValid);
        r.uiPeriodCount = 0;
        break;
    }
    default:
        break;
    }
    // The flag is cleared together with the record, so it never outlives the sub-loops it refers
    // to.
    exp.bOwnsSubLoopLevels = false;
    if (exp.eType != E::eEtUnknown)
        u.uiCount = 0;
}

// Copies the loop record of src into dst (whose type is already src's).
// False when memory was refused.
bool CopyRecord(E& dst, const E& src)
{
    // Types without buffers are copied by plain assignment; buffered types get fresh arrays. Each
    // copy helper clears ok when memory is refused, yet the remaining fields are still filled in.
    // A partial record is therefore left in place for Copy to uninitialise.
    E::ULxLoopPars& d = dst.uLoopPars;
    const E::ULxLoopPars& s = src.uLoopPars;
    bool ok = true;
    switch (uint32_t(src.eType)) {
    case E::eEtTime:
        d.sTimeLoop = s.sTimeLoop;
        break;
    case E::eEtZStack:
        d.sZStackLoop = s.sZStackLoop;
        break;
    case E::eEtPolar:
        d.sPolarLoop = s.sPolarLoop;
        break;
    // Type value 9 carries only its count.
    case 9:
        d.uiCount = s.uiCount;
        break;
    case E::eEtXYPos: {
        E::SLxExpXYPosLoop& r = d.sXYPosLoop;
        const E::SLxExpXYPosLoop& f = s.sXYPosLoop;
        r.uiCount = f.uiCount;
        r.dPosX = CopyNumbers(f.dPosX, f.uiCount, ok);
        r.dPosY = CopyNumbers(f.dPosY, f.uiCount, ok);
        r.dPosZ = CopyNumbers(f.dPosZ, f.uiCount, ok);
        r.dPFSOffset = CopyNumbers(f.dPFSOffset, f.uiCount, ok);
        r.pPosName = CopyTexts(f.pPosName, f.uiCount, ok);
        r.bUseZ = f.bUseZ;
        r.bRelativeXY = f.bRelativeXY;
        r.sAutoFocusBeforeCapture = f.sAutoFocusBeforeCapture;
        break;
    }
    case E::eEtXYDiscr: {
        E::SLxExpXYDiscrLoop& r = d.sXYDiscrLoop;
        const E::SLxExpXYDiscrLoop& f = s.sXYDiscrLoop;
        r.uiCount = f.uiCount;
        r.uiRow = CopyNumbers(f.uiRow, f.uiCount, ok);
        r.uiCol = CopyNumbers(f.uiCol, f.uiCount, ok);
        r.dPosZ = CopyNumbers(f.dPosZ, f.uiCount, ok);
        r.bUseZ = f.bUseZ;
        break;
    }
    case E::eEtSpect: {
        E::SLxExpSpectLoop& r = d.sSpectLoop;
        const E::SLxExpSpectLoop& f = s.sSpectLoop;
        r.uiCount = f.uiCount;
        r.pPlaneDesc = nullptr;
        if (f.pPlaneDesc && f.uiCount) {
            // AllocArray returning 0 means success; only then are the plane descriptions copied
            // element by element.
            if (SLxPicturePlaneDesc::AllocArray(r.pPlaneDesc, f.uiCount) == 0)
                SLxPicturePlaneDesc::CopyArray(r.pPlaneDesc, f.pPlaneDesc, f.uiCount);
            else
                ok = false;
        }
        r.pAutoFocus = CopyNumbers(f.pAutoFocus, f.uiCount, ok);
        r.szCommandBeforeCapture = CopyTexts(f.szCommandBeforeCapture, f.uiCount, ok);
        r.szCommandAfterCapture = CopyTexts(f.szCommandAfterCapture, f.uiCount, ok);
        break;
    }
    case E::eEtCustom: {
        d.sCustomLoop.uiCount = s.sCustomLoop.uiCount;
        // The description is allocated even when the source has none, so the copy holds a
        // default-constructed text instead of null.
        d.sCustomLoop.wsDescription = NewTexts(1);
        if (!d.sCustomLoop.wsDescription)
            ok = false;
        else if (s.sCustomLoop.wsDescription)
            *d.sCustomLoop.wsDescription = *s.sCustomLoop.wsDescription;
        break;
    }
    case E::eEtNETime: {
        E::SLxExpNETimeLoop& r = d.sNETimeLoop;
        const E::SLxExpNETimeLoop& f = s.sNETimeLoop;
        r.uiCount = f.uiCount;
        r.uiPeriodCount = f.uiPeriodCount;
        r.sAutoFocusBeforePeriod = f.sAutoFocusBeforePeriod;
        r.sAutoFocusBeforeCapture = f.sAutoFocusBeforeCapture;
        r.pSubLoops = nullptr;
        if (f.pSubLoops && f.uiPeriodCount) {
            r.pSubLoops = lx_meta::NewArray<E::SLxSubLoopsDefinition>(f.uiPeriodCount);
            if (!r.pSubLoops) {
                ok = false;
            } else {
                // Shared levels: each period gets its own pointer array.
                for (uint32_t p = 0; p < f.uiPeriodCount; ++p) {
                    const E::SLxSubLoopsDefinition& from = f.pSubLoops[p];
                    E::SLxSubLoopsDefinition& to = r.pSubLoops[p];
                    to.ppNextLevelEx = CopyNumbers(from.ppNextLevelEx, from.uiNextLevelCount, ok);
                    // A refused or empty pointer array leaves the count at 0, so each period's
                    // count always matches its array.
                    to.uiNextLevelCount = to.ppNextLevelEx ? from.uiNextLevelCount : 0;
                }
            }
        }
        // The period arrays are sized by uiPeriodCount, not uiCount.
        r.pPeriod = CopyNumbers(f.pPeriod, f.uiPeriodCount, ok);
        r.szCommandBeforePeriod = CopyTexts(f.szCommandBeforePeriod, f.uiPeriodCount, ok);
        r.szCommandAfterPeriod = CopyTexts(f.szCommandAfterPeriod, f.uiPeriodCount, ok);
        r.pPeriodValid = CopyNumbers(f.pPeriodValid, f.uiPeriodCount, ok);
        break;
    }
    default:
        break;
    }
    return ok;
}

// The level's texts, autofocus, switches and repeat count: everything but
// its buffers, type and children. Cannot fail (the texts share buffers).
void CopySettings(E& dst, const E& src)
{
    dst.sAutoFocusBeforeLoop = src.sAutoFocusBeforeLoop;
    dst.bControlShutter = src.bControlShutter;
    dst.bControlLight = src.bControlLight;
    dst.bUsePFS = src.bUsePFS;
    dst.uiRepeatCount = src.uiRepeatCount;
    dst.wsApplicationDesc = src.wsApplicationDesc;
    dst.wsUserDesc = src.wsUserDesc;
    dst.aMeasProbesBase64 = src.aMeasProbesBase64;
    dst.wsCommandBeforeLoop = src.wsCommandBeforeLoop;
    dst.wsCommandBeforeCapture = src.wsCommandBeforeCapture;
    dst.wsCommandAfterCapture = src.wsCommandAfterCapture;
    dst.wsCommandAfterLoop = src.wsCommandAfterLoop;
}

// Replaces dst's child slots by copies of src's pointers (shared children).
bool CopyChildPointers(E& dst, const E& src)
{
    bool ok = true;
    // The old pointer array is released without deleting the levels it pointed at.
    CLxAlloc::Free(dst.ppNextLevelEx);
    dst.ppNextLevelEx = CopyNumbers(src.ppNextLevelEx, src.uiNextLevelCount, ok);
    // On refusal the count drops to 0, which keeps it in line with the null array.
    dst.uiNextLevelCount = dst.ppNextLevelEx ? src.uiNextLevelCount : 0;
    return ok;
}

} // namespace

// ---- Autofocus

void SLxExperiment::SLxExpAutoFocus::SetToNull(SLxExpAutoFocus& af)
{
    // Zeroes the type and every numeric field, giving an autofocus that compares equal to any
    // other nulled one.
    af.eType = 0;
    af.dStep = af.dRange = af.dPrecision = af.dSpeed = 0.0;
    af.dCoeff_0 = af.dCoeff_1 = af.dCoeff_2 = af.dCoeff_3 = 0.0;
}

bool SLxExperiment::SLxExpAutoFocus::IsEqual(const SLxExpAutoFocus& a, const SLxExpAutoFocus& b)
{
    // Every field is compared with exact ==, so two settings that both hold a NaN coefficient
    // never compare equal.
    return a.eType == b.eType && a.dStep == b.dStep && a.dRange == b.dRange &&
           a.dPrecision == b.dPrecision && a.dSpeed == b.dSpeed && a.dCoeff_0 == b.dCoeff_0 &&
           a.dCoeff_1 == b.dCoeff_1 && a.dCoeff_2 == b.dCoeff_2 && a.dCoeff_3 == b.dCoeff_3;
}

// ---- Life of a level

SLxExperiment::SLxExperiment()
    : eType(eEtUnknown), pItemValid(nullptr), bControlShutter(true), bControlLight(false),
      bUsePFS(false), pLargeImage(nullptr), ppNextLevelEx(nullptr), uiNextLevelCount(0),
      uiRepeatCount(0), bOwnsSubLoopLevels(false)
{
    // The union is zeroed bytewise, so whichever variant eType later selects starts with null
    // pointers and zero counts.
    std::memset(static_cast<void*>(&uLoopPars), 0, sizeof uLoopPars);
    SLxExpAutoFocus::SetToNull(sAutoFocusBeforeLoop);
}

SLxExperiment::~SLxExperiment()
{
    // Children are deleted before Uninit frees the array that holds them; sub-loop levels are
    // deleted inside Uninit only when owned.
    if (ppNextLevelEx) {
        for (uint32_t i = 0; i < uiNextLevelCount; ++i)
            DeleteLevel(ppNextLevelEx[i]);
    }
    Uninit(*this);
    CLxAlloc::Free(pLargeImage);
    pLargeImage = nullptr;
}

// Returns -4 for a null out pointer, and -3 (with *ppExp null) when the block is refused.
// Otherwise returns 0 with a default-constructed level placed in a CLxAlloc block. Such a level
// must be released through Free or FreeRecursive, never with delete.
int SLxExperiment::Alloc(SLxExperiment** ppExp)
{
    if (!ppExp)
        return -4;
    void* block = CLxAlloc::Alloc(0, sizeof(SLxExperiment));
    *ppExp = block ? new (block) SLxExperiment() : nullptr;
    return *ppExp ? 0 : -3;
}

void SLxExperiment::Free(SLxExperiment* pExp)
{
    if (!pExp)
        return;
    // Detach the children so the destructor leaves them alone.
    FreeNumbers(pExp->ppNextLevelEx);
    pExp->uiNextLevelCount = 0;
    DeleteLevel(pExp);
}

// Deletes the level and, through its destructor, every child under it.
void SLxExperiment::FreeRecursive(SLxExperiment* pExp)
{
    DeleteLevel(pExp);
}

// Resets autofocus, type and ownership, then allocates the child array and the record. The repeat
// count starts at 1.
int SLxExperiment::Init(SLxExperiment& exp, ELxExperimentType type, bool bItemValid,
                        uint32_t uiCount, uint32_t uiPeriodCount, uint32_t uiNextLevelCount)
{
    SLxExpAutoFocus::SetToNull(exp.sAutoFocusBeforeLoop);
    exp.eType = type;
    exp.pItemValid = nullptr;
    exp.bOwnsSubLoopLevels = false;
    exp.ppNextLevelEx = NewNumbers<SLxExperiment*>(uiNextLevelCount);
    // A refused child array leaves the count at 0, and the check that follows reports that
    // mismatch as a failure.
    exp.uiNextLevelCount = exp.ppNextLevelEx ? uiNextLevelCount : 0;
    exp.uiRepeatCount = 1;
    bool ok = InitRecord(exp, uiCount, uiPeriodCount) && exp.uiNextLevelCount == uiNextLevelCount;
    // Item flags are made only when the record succeeded, flags were asked for and the count is
    // nonzero; each item starts valid.
    if (ok && bItemValid && uiCount != 0) {
        exp.pItemValid = NewNumbers<uint8_t>(uiCount);
        if (exp.pItemValid)
            std::memset(exp.pItemValid, 1, uiCount);
        ok = exp.pItemValid != nullptr;
    }
    // Any failure releases everything allocated so far, leaves the level as eEtUnknown and returns
    // -3.
    if (!ok) {
        Uninit(exp);
        return -3;
    }
    return 0;
}

// Frees the record, the item flags and the child pointer array, but never deletes the child levels
// themselves.
void SLxExperiment::Uninit(SLxExperiment& exp)
{
    UninitRecord(exp);
    FreeNumbers(exp.pItemValid);
    FreeNumbers(exp.ppNextLevelEx);
    exp.uiNextLevelCount = 0;
    exp.eType = eEtUnknown;
}

SLxExperiment& SLxExperiment::Copy(SLxExperiment& dst, const SLxExperiment& src)
{
    if (&dst == &src)
        return dst;
    // Buffers the destination still holds are its own: release them rather
    // than lose them.
    UninitRecord(dst);
    FreeNumbers(dst.pItemValid);
    CopySettings(dst, src);
    // An existing large-image block in the destination is reused; it is allocated only when
    // missing.
    if (src.pLargeImage) {
        if (!dst.pLargeImage)
            dst.pLargeImage = NewNumbers<SLxLIDesc>(1);
        if (dst.pLargeImage)
            *dst.pLargeImage = *src.pLargeImage;
    } else {
        FreeNumbers(dst.pLargeImage);
    }
    bool ok = true;
    // Item flags are copied using the source's count.
    dst.pItemValid = CopyNumbers(src.pItemValid, src.uLoopPars.uiCount, ok);
    ok = CopyChildPointers(dst, src) && ok;
    // A copy never owns the sub-loop levels it shares.
    dst.bOwnsSubLoopLevels = false;

    // Types above 9 are treated as unknown: the destination keeps the settings and child pointers
    // but gets no loop record and no item flags.
    if (uint32_t(src.eType) > 9) {
        FreeNumbers(dst.pItemValid);
        dst.eType = eEtUnknown;
        LX_DIAG_ASSERT_TEXT(u"aSrc.eType != eEtUnknown", u"Unknown experiment type");
        return dst;
    }
    dst.eType = src.eType;
    // The union is zeroed so that fields CopyRecord does not set start null instead of holding the
    // destination's previous values.
    std::memset(static_cast<void*>(&dst.uLoopPars), 0, sizeof dst.uLoopPars);
    ok = CopyRecord(dst, src) && ok;
    if (!ok) {
        // Counts and arrays must agree: without memory nothing of the loop
        // is kept.
        Uninit(dst);
    }
    return dst;
}

// Hands every buffer of src over to dst without copying, after releasing dst's own record, flags,
// child array and large image.
void LX_MoveExperimentLevel(SLxExperiment& dst, SLxExperiment& src)
{
    if (&dst == &src)
        return;
    UninitRecord(dst);
    FreeNumbers(dst.pItemValid);
    FreeNumbers(dst.ppNextLevelEx);
    FreeNumbers(dst.pLargeImage);
    CopySettings(dst, src);
    dst.eType = src.eType;
    // The union is assigned bitwise, so dst takes over the arrays src pointed at.
    dst.uLoopPars = src.uLoopPars;
    dst.pItemValid = src.pItemValid;
    dst.pLargeImage = src.pLargeImage;
    dst.ppNextLevelEx = src.ppNextLevelEx;
    dst.uiNextLevelCount = src.uiNextLevelCount;
    dst.bOwnsSubLoopLevels = src.bOwnsSubLoopLevels;
    // src gives up every buffer: it is left as a new level.
    src.eType = SLxExperiment::eEtUnknown;
    std::memset(static_cast<void*>(&src.uLoopPars), 0, sizeof src.uLoopPars);
    src.pItemValid = nullptr;
    src.pLargeImage = nullptr;
    src.ppNextLevelEx = nullptr;
    src.uiNextLevelCount = 0;
    src.bOwnsSubLoopLevels = false;
}

// Returns -4 for a null out pointer and -3 when the new level is refused. A recursive duplicate
// returns CopyRecursive's result.
int SLxExperiment::Duplicate(SLxExperiment** ppDst, const SLxExperiment& src, bool bRecursive)
{
    if (!ppDst)
        return -4;
    if (Alloc(ppDst) != 0)
        return -3;
    if (bRecursive)
        return CopyRecursive(*ppDst, src, true);
    // Copy's result is not checked here, and the new level shares src's children by pointer.
    Copy(**ppDst, src);
    return 0;
}

// Returns -4 for a null destination, and 0 when the destination is the source itself.
int SLxExperiment::CopyRecursive(SLxExperiment* pDst, const SLxExperiment& src, bool bRecursive)
{
    if (!pDst)
        return -4;
    if (pDst == &src)
        return 0;
    // Copy leaves out the loop or the large image it cannot store.
    const uint64_t refused = lxmem::RefusedBlocks();
    Copy(*pDst, src);
    if (!bRecursive) {
        // Without recursion the copy gets no children at all, rather than sharing src's.
        FreeNumbers(pDst->ppNextLevelEx);
        pDst->uiNextLevelCount = 0;
        return lxmem::RefusedBlocks() != refused ? -3 : 0;
    }
    int result = lxmem::RefusedBlocks() != refused ? -3 : 0;
    // The copied slots point at src's children: replace each by a deep copy.
    for (uint32_t i = 0; pDst->ppNextLevelEx && i < pDst->uiNextLevelCount; ++i) {
        const SLxExperiment* child = src.ppNextLevelEx[i];
        // Each slot is cleared first, so a refused allocation leaves it null instead of still
        // pointing at src's child.
        pDst->ppNextLevelEx[i] = nullptr;
        if (child && Duplicate(&pDst->ppNextLevelEx[i], *child, true) != 0)
            result = -3;
    }
    // The NE-time sub-loop levels are deep-copied in the same way. The ownership flag is then set,
    // so Uninit deletes them along with the record.
    if (pDst->eType == eEtNETime && pDst->uLoopPars.sNETimeLoop.pSubLoops) {
        SLxExpNETimeLoop& ne = pDst->uLoopPars.sNETimeLoop;
        for (uint32_t p = 0; p < ne.uiPeriodCount; ++p) {
            SLxSubLoopsDefinition& def = ne.pSubLoops[p];
            const SLxSubLoopsDefinition& from = src.uLoopPars.sNETimeLoop.pSubLoops[p];
            for (uint32_t i = 0; def.ppNextLevelEx && i < def.uiNextLevelCount; ++i) {
                def.ppNextLevelEx[i] = nullptr;
                if (from.ppNextLevelEx[i] &&
                    Duplicate(&def.ppNextLevelEx[i], *from.ppNextLevelEx[i], true) != 0)
                    result = -3;
            }
        }
        pDst->bOwnsSubLoopLevels = true;
    }
    return result;
}

// Returns -4 unless pExp is a spectral level. An absent flag array counts every item as valid. For
// example, flags 1, 0, 1, 1 give three planes, and uiCompCount is the sum of their component
// counts.
int SLxExperiment::ExtractValidPlanes(SLxPicturePlanes& planes, const SLxExperiment* pExp)
{
    if (!pExp || pExp->eType != eEtSpect)
        return -4;
    const SLxExpSpectLoop& spect = pExp->uLoopPars.sSpectLoop;
    const auto valid = [&](uint32_t i) { return !pExp->pItemValid || pExp->pItemValid[i] != 0; };
    uint32_t count = 0;
    for (uint32_t i = 0; i < spect.uiCount; ++i)
        count += valid(i) ? 1 : 0;
    if (pExp->pItemValid && count == 0)
        LX_DIAG_ASSERT_TEXT(u"uiValidCount == NULL", nullptr);
    // Without plane descriptions the result is an empty plane set.
    if (!spect.pPlaneDesc)
        count = 0;
    if (SLxPicturePlanes::Alloc(planes, count) != 0)
        return -3;
    planes.uiCompCount = 0;
    uint32_t out = 0;
    // Copying stops once count planes are filled, so the output never exceeds what was allocated.
    for (uint32_t i = 0; i < spect.uiCount && out < count; ++i) {
        if (!valid(i))
            continue;
        SLxPicturePlaneDesc::Copy(planes.sPlane[out++], spect.pPlaneDesc[i]);
        planes.uiCompCount += spect.pPlaneDesc[i].uiCompCount;
    }
    return 0;
}
