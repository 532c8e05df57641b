// What a power loss leaves of the QX2 format writer's ending without a
// frame and of an append that the document's loops bound (see
// crash_states.h): the path holds what it held in every state.
#include "crash_states.h"
#include "sweep_documents.h"

using namespace lxsweep;

TEST(NoFrameEndingCrashStates, EveryStateIsWhatThePathHeld)
{
    ASSERT_TRUE(Start().ok);
    const SScenario scenarios[] = {
        NoFrameScenario("QX2 writer over a QX2 document, no frame", EKind::eReplace),
        NoFrameScenario("QX2 writer on a new path, no frame", EKind::eNewPath),
        NoFrameScenario("QX2 append, no frame", EKind::eInPlace),
        AppendPastLoopsScenario("QX2 append past the stored loops"),
    };
    for (const SScenario& s : scenarios)
        ExpectCrashStatesSound(s);
}
