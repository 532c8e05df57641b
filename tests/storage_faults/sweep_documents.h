// The documents the storage-fault scenarios start from, written once per
// test program into a folder of their own: the series a copy takes its
// shape from, and an old QX2 and JPEG 2000 document that the scenarios
// replace or change.
#pragma once

#include "storage_sweep.h"

namespace lxsweep
{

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

} // namespace lxsweep
