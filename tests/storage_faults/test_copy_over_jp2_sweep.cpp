// A copy written through CreateJp2OutputFile over an existing JPEG 2000
// document, with every file call failed in turn (see storage_sweep.h): the
// old document stays byte for byte, with at most the incomplete copy under
// its temporary name, or the new one reads back exactly.
#include "sweep_documents.h"

using namespace lxsweep;

TEST(CopyOverJpeg2000FaultSweep, CopyOverAnExistingJpeg2000Document)
{
    ASSERT_TRUE(Start().ok);
    Sweep(CopyScenario("copy over a JPEG 2000 document", EKind::eReplace, "doc.jp2",
                       &Start().oldJp2));
}
