// The channels of every branch of a tree merged into one spectral level.
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxExperimentAPIInternal.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAlloc.h"

using namespace lx_experiment;

namespace lx_experiment
{

// Same fields as ChannelKey, so two channels equal here always produce the same key.
bool IsSameChannel(const SLxPicturePlaneDesc& a, const SLxPicturePlaneDesc& b)
{
    return a.uiColor == b.uiColor && a.sDescription == b.sDescription &&
           a.sOpticalConfigName == b.sOpticalConfigName;
}

CLxStringW ChannelKey(const SLxPicturePlaneDesc& plane)
{
    CLxStringW key;
    // The key joins description, optical configuration name and color as 8 hex digits.
    key.Format(u"%s::%s::%08x", plane.sDescription.GetString(),
               plane.sOpticalConfigName.GetString(), plane.uiColor);
    return key;
}

} // namespace lx_experiment

namespace
{

typedef SLxExperiment::SLxExpSpectLoop SpectLoop;

bool IsValid(const SLxExperiment& level, uint32_t i)
{
    return !level.pItemValid || level.pItemValid[i] != 0;
}

// Appends channels `added` of `from` to the spectral level `to`: planes,
// autofocus records, both commands and valid bytes grow together.
int AppendChannels(SLxExperiment& to, const SLxExperiment& from, const std::vector<uint32_t>& added)
{
    const uint32_t old = to.uLoopPars.sSpectLoop.uiCount;
    // Spectral counts are 32-bit, so a merged count above UINT32_MAX is refused before anything is
    // allocated.
    if (uint64_t(old) + added.size() > UINT32_MAX)
        return -3;
    std::vector<SChannelSource> channels;
    try {
        channels.reserve(old + added.size());
    } catch (const std::bad_alloc&) {
        return -3;
    }
    // Existing channels go first and new ones after them, so indices already in the result keep
    // their meaning.
    for (uint32_t i = 0; i < old; ++i)
        channels.push_back(ChannelOf(to, i));
    for (uint32_t i : added)
        channels.push_back(ChannelOf(from, i));
    return SetChannels(to, channels, true);
}

// Merges the channels of one branch's superset into the result. The search
// for a channel's match starts after the last match of the same key in this
// branch, so a key twice in one branch keeps two channels; each branch
// starts afresh, so a channel of many branches is kept once.
int MergeBranch(SLxExperiment& result, const SLxExperiment& branch)
{
    const SpectLoop& s = branch.uLoopPars.sSpectLoop;
    if (!s.pPlaneDesc)
        return 0;
    std::map<CLxStringW, uint32_t> searchStart;
    std::vector<uint32_t> added;
    for (uint32_t i = 0; i < s.uiCount; ++i) {
        const CLxStringW key = ChannelKey(s.pPlaneDesc[i]);
        const auto known = searchStart.find(key);
        const SpectLoop& r = result.uLoopPars.sSpectLoop;
        // Example: result [A,A] and branch [A,A,A]. i=0 matches j=0 and the start becomes 1. i=1
        // matches j=1 and the start becomes 2. i=2 searches from 2 and finds nothing, so it is
        // added. The result ends with three A channels.
        uint32_t j = known == searchStart.end() ? 0 : known->second;
        while (r.pPlaneDesc && j < r.uiCount && !IsSameChannel(r.pPlaneDesc[j], s.pPlaneDesc[i]))
            ++j;
        // A matched channel's flag is set only when it is valid in this branch and never cleared.
        // A channel valid in any branch therefore ends up valid.
        if (r.pPlaneDesc && j < r.uiCount) {
            searchStart[key] = j + 1;
            if (IsValid(branch, i) && result.pItemValid)
                result.pItemValid[j] = 1;
        } else {
            // The result grows only after the scan, so later channels with this key also find no
            // match and are added too.
            searchStart[key] = r.uiCount;
            added.push_back(i);
        }
    }
    for (uint32_t i : added) {
        if (i >= s.uiCount) {
            LX_DIAG_ASSERT_TEXT(u"*it >= pSubExp->uLoopPars.sSpectLoop.uiCount", nullptr);
            return 0;
        }
    }
    // All additions are appended in one call after the scan, so the scan always compares against
    // the result as it stood before this branch.
    return added.empty() ? 0 : AppendChannels(result, branch, added);
}

int Superset(const SLxExperiment& level, SLxExperiment*& result);

int MergeChildren(const SBranchSet& set, SLxExperiment*& result)
{
    for (uint32_t j = 0; j < set.uiCount; ++j) {
        if (!set.ppChildren[j])
            continue;
        SLxExperiment* branch = nullptr;
        // A branch whose superset fails or is empty is skipped and its status is dropped.
        if (Superset(*set.ppChildren[j], branch) != 0 || !branch)
            continue; // a branch that fails is passed over
        // The first usable branch becomes the result itself, with no merge and no copy.
        if (!result) {
            result = branch;
            continue;
        }
        const int status = MergeBranch(*result, *branch);
        // The branch is freed whether or not the merge succeeded.
        SLxExperiment::FreeRecursive(branch);
        if (status != 0)
            return status;
    }
    return 0;
}

int Superset(const SLxExperiment& level, SLxExperiment*& result)
{
    result = nullptr;
    if (level.eType == SLxExperiment::eEtSpect) {
        int status = SLxExperiment::Duplicate(&result, level, true);
        const uint32_t count = level.uLoopPars.sSpectLoop.uiCount;
        // The copy gets all-ones item flags when it has none, so MergeBranch always has a flag
        // byte per channel to set.
        if (status == 0 && !result->pItemValid && count) {
            result->pItemValid = static_cast<uint8_t*>(CLxAlloc::Alloc(0, count));
            if (result->pItemValid)
                std::memset(result->pItemValid, 1, count);
            else
                status = -3;
        }
        if (status != 0) {
            SLxExperiment::FreeRecursive(result);
            result = nullptr;
        }
        return status;
    }
    int status = 0;
    const SLxExperiment::SLxExpNETimeLoop& ne = level.uLoopPars.sNETimeLoop;
    // With sub-loop definitions, each period's children are merged into the same result in period
    // order, stopping at the first error.
    if (level.eType == SLxExperiment::eEtNETime && ne.pSubLoops) {
        for (uint32_t p = 0; p < ne.uiPeriodCount && status == 0; ++p)
            status = MergeChildren(PeriodChildren(level, p), result);
    } else {
        status = MergeChildren(OwnChildren(level), result);
    }
    // On error any partial result is freed, so the caller sees either a whole superset or null.
    if (status != 0) {
        SLxExperiment::FreeRecursive(result);
        result = nullptr;
    }
    return status;
}

} // namespace

int CLxExperimentAPI::GetSupersetSpectExp(const SLxExperiment* pRoot, SLxExperiment** ppSuperset)
{
    // The output is cleared before the argument check, so it is null on every failure.
    if (ppSuperset)
        *ppSuperset = nullptr;
    if (!pRoot || !ppSuperset)
        return -4;
    return Superset(*pRoot, *ppSuperset);
}
