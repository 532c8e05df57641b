// Frames added to a QX2 document where it is, with every file call failed
// in turn (see storage_sweep.h), its own reads of the document included:
// the old frames keep their pixels and times at every point; a reported
// success means every old and new frame with its time.
#include "sweep_documents.h"

using namespace lxsweep;

TEST(Qx2AppendFramesFaultSweep, FramesAppended)
{
    ASSERT_TRUE(Start().ok);
    Sweep(AppendFramesScenario("QX2 frames appended"));
}
