// Reading the class catalogue again with each block refused in turn
// (refusal_walk.h). Its lists drop what they cannot store: a read that lost
// entries once reported success and left the process without those classes.
#include <gtest/gtest.h>

#include <string>

#include "gnr_system/rtti/LxRTTI.h"
#include "gnr_system/rtti/LxRttiRecords.h"
#include "gnr_system/variant/LxVariant.h"
#include "refusal_walk.h"

namespace
{

using namespace lxblocks;

// Every class of the catalogue, as a later search finds them.
std::string Classes()
{
    CLxVariant all;
    if (CLxRTTI::FindClassImpl(all, nullptr, nullptr, nullptr) != 0)
        return "none";
    std::string names;
    for (int i = 0; i < all.GetCount(); ++i)
        names += CLxStringA(all[i][eLxRttiEntryClass].GetName()).GetString() + std::string(1, ';');
    return names;
}

TEST(RefusedClassCatalogue, ReadFailsOrIsWhole)
{
    ExpectCleanWalk(SWalkCase("class catalogue", [] {
        // Read once before the seam: the trial reads it again.
        Classes();
        return STrial{[] { return CLxRTTI::UpdateCatalog(); }, Classes};
    }));
}

} // namespace
