// The JPEG 2000 format's writer on a new path, with every file call failed
// in turn (see storage_sweep.h): a failure is reported and what the path
// holds serves only right frames, or the document reads back exactly.
#include "sweep_documents.h"

using namespace lxsweep;

TEST(Jpeg2000WriterFaultSweep, Jpeg2000WriterOnANewPath)
{
    ASSERT_TRUE(Start().ok);
    Sweep(FormatWriterScenario("JPEG 2000 writer on a new path", true));
}
