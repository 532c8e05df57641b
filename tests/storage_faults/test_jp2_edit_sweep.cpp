// The JPEG 2000 metadata edit (the format's writer over a document, custom
// data set, Close without frames), with every file call failed in turn or
// the process killed before it (see storage_sweep.h): the old document or
// the edited one at every point, never one without its metadata.
#include "sweep_documents.h"

using namespace lxsweep;

TEST(Jpeg2000EditFaultSweep, MetadataEdit)
{
    ASSERT_TRUE(Start().ok);
    Sweep(InPlaceScenario("JPEG 2000 metadata edit", true));
}
