// What a power loss during a QX2 append leaves (see crash_states.h): the
// document as it was or with everything added, never a file that lost its
// map or its old frames; after a reported success, everything added.
#include "crash_states.h"
#include "sweep_documents.h"

using namespace lxsweep;

TEST(Qx2AppendCrashStates, EveryStateIsTheOldOrTheNewDocument)
{
    ASSERT_TRUE(Start().ok);
    for (const SScenario& s :
         {InPlaceScenario("QX2 append", false), AppendFramesScenario("QX2 frames appended")})
        ExpectCrashStatesSound(s);
}
