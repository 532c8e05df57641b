// What a power loss leaves of the JPEG 2000 format's writer on a new path
// (see crash_states.h): no document, the new one, or an unfinished one that
// serves only right data; the new one once Close reported success.
#include "crash_states.h"
#include "sweep_documents.h"

using namespace lxsweep;

TEST(Jpeg2000WriterCrashStates, EveryStateIsNoneOrTheNewDocument)
{
    ASSERT_TRUE(Start().ok);
    ExpectCrashStatesSound(FormatWriterScenario("JPEG 2000 writer on a new path", true));
}
