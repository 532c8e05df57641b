// The QX2 format's writer on a new path, with every file call failed in
// turn (see storage_sweep.h): a failure is reported and what the path holds
// serves only right frames, or the document reads back exactly.
#include "sweep_documents.h"

using namespace lxsweep;

TEST(Qx2WriterFaultSweep, Qx2WriterOnANewPath)
{
    ASSERT_TRUE(Start().ok);
    Sweep(FormatWriterScenario("QX2 writer on a new path", false), kKnownFailures);
}
