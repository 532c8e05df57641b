// Every file call of every writing scenario failed in turn, once with
// ENOSPC, once with EIO, as the first of a full disk's failed writes, and
// as the point where the process is killed: a copy over an existing QX2 or
// JPEG 2000 document, a copy to a new path, each format's writer on a new
// path. No run may crash; either the failure is reported and the old
// document is there byte for byte (with at most the incomplete new document
// under its temporary name), or every call succeeded and the new document
// reads back exactly.
#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

// A copy of the source's shape through CreateJp2OutputFile: series 2 with
// its times and a position on every image.
SScenario CopyScenario(const std::string& name, EKind kind, const std::string& target,
                       const fs::path* old)
{
    SScenario s;
    s.name = name;
    s.kind = kind;
    s.target = target;
    s.lay = [target, old](const fs::path& folder) {
        if (old)
            CopyInto(*old, folder / target);
    };
    s.run = [target](const fs::path& folder, const std::function<void()>& arm) {
        SOpenDocument source(Start().source);
        if (!source.p)
            return false;
        arm();
        return CopyThroughDocument(source.p, folder / target, 2);
    };
    s.compareNew = [](const fs::path& path, bool servedOnly) {
        SExpected e = Series(2, kFrames);
        e.positions = true;
        return CompareDocument(path, e, servedOnly);
    };
    return s;
}

SScenario FormatWriterScenario(const std::string& name, bool jp2)
{
    SScenario s;
    s.name = name;
    s.kind = EKind::eNewPath;
    s.target = jp2 ? "doc.jp2" : "doc.qx2";
    s.lay = [](const fs::path&) {};
    s.run = [jp2, target = s.target](const fs::path& folder, const std::function<void()>& arm) {
        arm();
        return WriteWithFormatWriter(folder / target, jp2, 3, kFrames);
    };
    s.compareNew = [](const fs::path& path, bool servedOnly) {
        return CompareFormat(path, FormatWriterExpected(3, kFrames), servedOnly);
    };
    return s;
}

} // namespace

TEST(WriterFaultSweep, CopyOverAnExistingQx2Document)
{
    ASSERT_TRUE(Start().ok);
    Sweep(CopyScenario("copy over a QX2 document", EKind::eReplace, "doc.qx2", &Start().oldQx2));
}

TEST(WriterFaultSweep, CopyOverAnExistingJpeg2000Document)
{
    ASSERT_TRUE(Start().ok);
    Sweep(CopyScenario("copy over a JPEG 2000 document", EKind::eReplace, "doc.jp2",
                       &Start().oldJp2));
}

TEST(WriterFaultSweep, CopyToANewPath)
{
    ASSERT_TRUE(Start().ok);
    Sweep(CopyScenario("copy to a new path", EKind::eNewPath, "doc.qx2", nullptr));
}

TEST(WriterFaultSweep, Qx2WriterOnANewPath)
{
    ASSERT_TRUE(Start().ok);
    Sweep(FormatWriterScenario("QX2 writer on a new path", false));
}

TEST(WriterFaultSweep, Jpeg2000WriterOnANewPath)
{
    ASSERT_TRUE(Start().ok);
    Sweep(FormatWriterScenario("JPEG 2000 writer on a new path", true));
}
