// A copy written through CreateJp2OutputFile to a new path, with every
// file call failed in turn (see storage_sweep.h): a failure is reported and
// what the path holds serves only right frames, or the copy reads back
// exactly.
#include "sweep_documents.h"

using namespace lxsweep;

TEST(CopyToNewPathFaultSweep, CopyToANewPath)
{
    ASSERT_TRUE(Start().ok);
    Sweep(CopyScenario("copy to a new path", EKind::eNewPath, "doc.qx2", nullptr), kKnownFailures);
}
