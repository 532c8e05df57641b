// The documents the storage-fault scenarios start from, written once per
// test program into a folder of their own: the series a copy takes its
// shape from, and an old QX2 and JPEG 2000 document that the scenarios
// replace or change.
#pragma once

#include "storage_sweep.h"

namespace lxsweep
{

// Runs whose failure is understood and accepted: none.
const std::vector<SKnownFailure> kKnownFailures = {};

constexpr uint32_t kOldSeries = 0, kOldFrames = 3;
constexpr uint32_t kSourceSeries = 1, kFrames = 6;

struct SStartDocuments {
    ScopedTempDir folder;
    fs::path source, oldQx2, oldJp2;

    SStartDocuments()
    {
        source = folder.path() / "source.qx2";
        oldQx2 = folder.path() / "old.qx2";
        oldJp2 = folder.path() / "old.jp2";
        ok = WriteWithFormatWriter(source, false, kSourceSeries, kFrames) &&
             WriteWithFormatWriter(oldQx2, false, kOldSeries, kOldFrames) &&
             WriteWithFormatWriter(oldJp2, true, kOldSeries, kOldFrames);
    }
    bool ok = false;
};

inline const SStartDocuments& Start()
{
    static SStartDocuments documents;
    return documents;
}

inline void CopyInto(const fs::path& from, const fs::path& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// A copy of the source's shape through CreateJp2OutputFile: series 2 with
// its times and a position on every image.
inline SScenario CopyScenario(const std::string& name, EKind kind, const std::string& target,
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
        return CompareDocument(path, e, servedOnly, servedOnly);
    };
    return s;
}

inline SScenario FormatWriterScenario(const std::string& name, bool jp2)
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

// Custom data added to an existing document where it is: appended to a
// QX2 document, or the JPEG 2000 metadata edit (the format's writer over
// the document, Close without frames).
inline SScenario InPlaceScenario(const std::string& name, bool jp2)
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

} // namespace lxsweep
