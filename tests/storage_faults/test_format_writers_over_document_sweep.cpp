// The format writers over an existing document of their format, with every
// file call failed in turn (see storage_sweep.h): the old document stays
// byte for byte until Close succeeds, a reported success is the complete
// new document, and a failure is said in the log.
#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

SScenario OverDocumentScenario(const std::string& name, bool jp2)
{
    SScenario s = FormatWriterScenario(name, jp2);
    s.kind = EKind::eReplace;
    s.lay = [jp2, target = s.target](const fs::path& folder) {
        CopyInto(jp2 ? Start().oldJp2 : Start().oldQx2, folder / target);
    };
    s.compareOld = [jp2](const fs::path& path, ECheck check) {
        return CompareFormat(path, OldDocument(jp2), check);
    };
    return s;
}

} // namespace

TEST(FormatWritersOverDocumentFaultSweep, Qx2WriterOverAQx2Document)
{
    ASSERT_TRUE(Start().ok);
    Sweep(OverDocumentScenario("QX2 writer over a QX2 document", false), kKnownFailures);
}

TEST(FormatWritersOverDocumentFaultSweep, Jpeg2000WriterOverAJpeg2000Document)
{
    ASSERT_TRUE(Start().ok);
    Sweep(OverDocumentScenario("JPEG 2000 writer over a JPEG 2000 document", true), kKnownFailures);
}
