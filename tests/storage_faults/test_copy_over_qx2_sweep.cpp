// A copy written through CreateJp2OutputFile over an existing QX2
// document, with every file call failed in turn (see storage_sweep.h): the
// old document stays byte for byte, with at most the incomplete copy under
// its temporary name, or the new one reads back exactly.
#include "sweep_documents.h"

using namespace lxsweep;

TEST(CopyOverQx2FaultSweep, CopyOverAnExistingQx2Document)
{
    ASSERT_TRUE(Start().ok);
    Sweep(CopyScenario("copy over a QX2 document", EKind::eReplace, "doc.qx2", &Start().oldQx2),
          kKnownFailures);
}
