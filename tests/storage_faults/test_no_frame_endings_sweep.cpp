// The QX2 format writer's ending without a frame, and an append that the
// document's loops bound, with every file call failed in turn (see
// storage_sweep.h): the path holds what it held at every point, and a
// failure is said in the log.
#include "sweep_documents.h"

using namespace lxsweep;

TEST(NoFrameEndingFaultSweep, Qx2WriterOverADocument)
{
    ASSERT_TRUE(Start().ok);
    Sweep(NoFrameScenario("QX2 writer over a QX2 document, no frame", EKind::eReplace));
}

TEST(NoFrameEndingFaultSweep, Qx2WriterOnANewPath)
{
    ASSERT_TRUE(Start().ok);
    Sweep(NoFrameScenario("QX2 writer on a new path, no frame", EKind::eNewPath));
}

TEST(NoFrameEndingFaultSweep, Qx2AppendWithoutAFrame)
{
    ASSERT_TRUE(Start().ok);
    Sweep(NoFrameScenario("QX2 append, no frame", EKind::eInPlace));
}

TEST(NoFrameEndingFaultSweep, Qx2AppendPastTheStoredLoops)
{
    ASSERT_TRUE(Start().ok);
    Sweep(AppendPastLoopsScenario("QX2 append past the stored loops"));
}
