// The changes made to an existing document where it is, with every file
// call failed in turn or the process killed before it: custom data appended
// to a QX2 document, and the JPEG 2000 metadata edit (the format's writer
// over the document, Close without frames). The document keeps everything
// it held at every point; the new items are there exactly when every call
// succeeded.
#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

SScenario InPlaceScenario(const std::string& name, bool jp2)
{
    SScenario s;
    s.name = name;
    s.kind = EKind::eInPlace;
    s.target = jp2 ? "doc.jp2" : "doc.qx2";
    s.lay = [jp2, target = s.target](const fs::path& folder) {
        CopyInto(jp2 ? Start().oldJp2 : Start().oldQx2, folder / target);
    };
    s.run = [jp2, target = s.target](const fs::path& folder, const std::function<void()>& arm) {
        arm();
        return AddCustomData(folder / target, jp2, 4);
    };
    s.compareNew = [](const fs::path& path, bool servedOnly) {
        SExpected e = FormatWriterExpected(kOldSeries, kOldFrames);
        e.custom[kCustomName] = CustomBytes(4);
        e.var = true;
        return CompareFormat(path, e, servedOnly);
    };
    s.compareOld = [](const fs::path& path, bool servedOnly) {
        return CompareFormat(path, FormatWriterExpected(kOldSeries, kOldFrames), servedOnly);
    };
    return s;
}

} // namespace

TEST(InPlaceFaultSweep, Qx2Append)
{
    ASSERT_TRUE(Start().ok);
    Sweep(InPlaceScenario("QX2 append", false));
}

TEST(InPlaceFaultSweep, Jpeg2000MetadataEdit)
{
    ASSERT_TRUE(Start().ok);
    Sweep(InPlaceScenario("JPEG 2000 metadata edit", true));
}
