// What a power loss leaves of the writing scenarios of the fault sweeps
// but the QX2 appends and the JPEG 2000 format's writer (see
// crash_states.h): the old complete document or the new complete one, and
// the new one once success was reported.
#include "crash_states.h"
#include "sweep_documents.h"

using namespace lxsweep;

TEST(WriterCrashStates, EveryStateIsTheOldOrTheNewDocument)
{
    ASSERT_TRUE(Start().ok);
    const SScenario scenarios[] = {
        CopyScenario("copy over a JPEG 2000 document", EKind::eReplace, "doc.jp2", &Start().oldJp2),
        CopyScenario("copy over a QX2 document", EKind::eReplace, "doc.qx2", &Start().oldQx2),
        CopyScenario("copy over a QX2 document from a source beside it", EKind::eReplace, "doc.qx2",
                     &Start().oldQx2, true),
        CopyScenario("copy to a new path", EKind::eNewPath, "doc.qx2", nullptr),
        InPlaceScenario("JPEG 2000 metadata edit", true),
        FormatWriterScenario("QX2 writer on a new path", false),
    };
    for (const SScenario& s : scenarios)
        ExpectCrashStatesSound(s);
}
