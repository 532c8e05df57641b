// What a power loss during the repair of a killed QX2 writer's file leaves
// (see repair_crash_states.h): every state reads back as a clean open of
// the file reads it.
#include "repair_crash_states.h"

using namespace lxsweep;

TEST(Qx2RepairCrashStates, EveryStateReadsAsACleanOpen)
{
    ExpectRepairCrashStatesSound(false);
}
