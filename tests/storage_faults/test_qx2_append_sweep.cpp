// Custom data appended to a QX2 document, with every file call failed in
// turn (see storage_sweep.h): the document keeps everything it held at
// every point; the new items are there exactly when every call succeeded.
#include "sweep_documents.h"

using namespace lxsweep;

TEST(Qx2AppendFaultSweep, CustomDataAppended)
{
    ASSERT_TRUE(Start().ok);
    Sweep(InPlaceScenario("QX2 append", false));
}
