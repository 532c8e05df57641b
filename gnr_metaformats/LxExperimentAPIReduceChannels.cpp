// Reducing a tree to a subset of its channels, and removing spectral
// levels.
#include <vector>

#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxExperimentAPIInternal.h"

using namespace lx_experiment;

namespace
{

// Keeps the valid channels of a spectral level that the keep list holds,
// matched in order (the search never goes back), in keep-list order.
int ReduceSpect(SLxExperiment& spect, const SLxPicturePlanes& keep)
{
    const SLxExperiment::SLxExpSpectLoop& s = spect.uLoopPars.sSpectLoop;
    std::vector<SChannelSource> kept;
    uint32_t from = 0;
    // The loop ends once every keep entry has been passed or the channels run out. A level with no
    // plane descriptions keeps nothing, so SetChannels gets an empty list.
    for (uint32_t c = 0; s.pPlaneDesc && c < s.uiCount && from < keep.uiCount; ++c) {
        if (spect.pItemValid && !spect.pItemValid[c])
            continue;
        uint32_t k = from;
        // The search starts just after the last match. Example: keep [A,B] and channels [B,A,B].
        // Channel 0 (B) matches k=1, so from becomes 2 and the loop ends. Only B is kept.
        while (k < keep.uiCount && !SLxPicturePlaneDesc::IsEqual(keep.sPlane[k], s.pPlaneDesc[c]))
            ++k;
        if (k == keep.uiCount)
            continue;
        kept.push_back(ChannelOf(spect, c));
        from = k + 1;
    }
    return SetChannels(spect, kept, false);
}

int Reduce(SLxExperiment& level, const SLxPicturePlanes& keep)
{
    if (level.eType == SLxExperiment::eEtSpect)
        return ReduceSpect(level, keep);
    // A non-spectral level with no children at all is an error.
    if (ChildCount(level) == 0)
        return -9; // a branch without channels
    int status = 0;
    for (const SChildArray& array : ChildArrays(level)) {
        for (uint32_t i = 0; i < array.Count(); ++i) {
            SLxExperiment*& child = array.At(i);
            if (!child)
                continue;
            const int s = Reduce(*child, keep);
            // The first nonzero status is kept, but the remaining children are still reduced.
            status = status ? status : s;
            // A spectral level without channels goes.
            if (child->eType == SLxExperiment::eEtSpect && child->uLoopPars.uiCount == 0) {
                // child is a reference into the array, so nulling it marks the slot that
                // PackChildren then closes.
                SLxExperiment::FreeRecursive(child);
                child = nullptr;
            }
        }
        PackChildren(array);
    }
    return status;
}

} // namespace

int CLxExperimentAPI::ReduceLambdaExperiment(SLxExperiment* pRoot, uint32_t uiCompMask)
{
    if (!pRoot)
        return -4;
    SLxExperiment* superset = nullptr;
    // The keep list is picked by mask from the merged channels of every branch, so one mask
    // applies across the whole tree.
    int status = GetSupersetSpectExp(pRoot, &superset);
    if (status != 0 || !superset)
        return status;
    SLxPicturePlanes all, keep;
    status = SLxExperiment::ExtractValidPlanes(all, superset);
    SLxExperiment::FreeRecursive(superset);
    if (status == 0)
        status = SLxPicturePlanes::Alloc(keep, SLxPicturePlanes::MaskedPlaneCount(all, uiCompMask));
    if (status == 0) {
        // uiCount becomes the number of planes actually extracted into the block sized for the
        // masked count.
        keep.uiCount = SLxPicturePlanes::ExtractPlanes(keep, all, uiCompMask);
        status = Reduce(*pRoot, keep);
    }
    SLxPicturePlanes::Free(all);
    SLxPicturePlanes::Free(keep);
    return status;
}

int CLxExperimentAPI::RemoveLambdaExperiment(SLxExperiment* pExp)
{
    if (!pExp)
        return -4;
    for (const SChildArray& array : ChildArrays(*pExp)) {
        for (uint32_t i = 0; i < array.Count(); ++i) {
            SLxExperiment*& child = array.At(i);
            if (!child)
                continue;
            // A child that has children is only recursed into and stays, even if it ends up with
            // none. Only childless spectral children are freed.
            if (ChildCount(*child) != 0)
                RemoveLambdaExperiment(child);
            else if (child->eType == SLxExperiment::eEtSpect) {
                SLxExperiment::FreeRecursive(child);
                child = nullptr;
            }
        }
        PackChildren(array);
    }
    return 0;
}
