// A copy written through CreateJp2OutputFile over an existing QX2 document
// from a source in the same folder, with every file call failed in turn,
// the reads of the source and of the old document included (see
// storage_sweep.h): the old document stays byte for byte, or the new one
// reads back exactly.
#include "sweep_documents.h"

using namespace lxsweep;

TEST(CopyReadingBesideFaultSweep, CopyFromASourceBeside)
{
    ASSERT_TRUE(Start().ok);
    Sweep(CopyScenario("copy over a QX2 document from a source beside it", EKind::eReplace,
                       "doc.qx2", &Start().oldQx2, true));
}
