// What a power loss during the repair of a killed JPEG 2000 writer's file
// leaves (see repair_crash_states.h): every state reads back as a clean
// open of the file reads it, metadata included.
#include "repair_crash_states.h"

using namespace lxsweep;

TEST(Jpeg2000RepairCrashStates, EveryStateReadsAsACleanOpen)
{
    ExpectRepairCrashStatesSound(true);
}
