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
        ok = WriteWithFormatWriter(source, false, kSourceSeries, kFrames) == kAllOk &&
             WriteWithFormatWriter(oldQx2, false, kOldSeries, kOldFrames) == kAllOk &&
             WriteWithFormatWriter(oldJp2, true, kOldSeries, kOldFrames) == kAllOk;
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
// its times and a position on every image. The format is what the path
// holds (QX2 where it holds nothing). With sourceBeside the source lies in
// the folder and opens once the seam is armed, so the copy's reads of it
// fail too.
inline SScenario CopyScenario(const std::string& name, EKind kind, const std::string& target,
                              const fs::path* old, bool sourceBeside = false)
{
    SScenario s;
    s.name = name;
    s.kind = kind;
    s.target = target;
    s.partialTells = true;
    if (sourceBeside)
        s.others.push_back("source.qx2");
    s.lay = [target, old, sourceBeside](const fs::path& folder) {
        if (old)
            CopyInto(*old, folder / target);
        if (sourceBeside)
            CopyInto(Start().source, folder / "source.qx2");
    };
    s.run = [target, sourceBeside](const fs::path& folder, const std::function<void()>& arm) {
        if (sourceBeside)
            arm();
        SOpenDocument source(sourceBeside ? folder / "source.qx2" : Start().source);
        if (!source.p)
            return kFinalFailed;
        if (!sourceBeside)
            arm();
        return CopyThroughDocument(source.p, folder / target, 2);
    };
    const bool jp2 = fs::path(target).extension() == ".jp2" && old;
    s.sampleRepeats = jp2;
    s.compareNew = [jp2](const fs::path& path, ECheck check) {
        SExpected e = Series(2, kFrames);
        e.positions = true;
        e.format = jp2 ? EFormat::eJp2 : EFormat::eQx2;
        return CompareDocument(path, e, check, check != ECheck::eExact);
    };
    return s;
}

inline SScenario FormatWriterScenario(const std::string& name, bool jp2)
{
    SScenario s;
    s.name = name;
    s.kind = EKind::eNewPath;
    s.target = jp2 ? "doc.jp2" : "doc.qx2";
    s.sampleRepeats = jp2;
    s.lay = [](const fs::path&) {};
    s.run = [jp2, target = s.target](const fs::path& folder, const std::function<void()>& arm) {
        arm();
        return WriteWithFormatWriter(folder / target, jp2, 3, kFrames);
    };
    s.compareNew = [jp2](const fs::path& path, ECheck check) {
        SExpected e = FormatWriterExpected(3, kFrames);
        e.format = jp2 ? EFormat::eJp2 : EFormat::eQx2;
        return CompareFormat(path, e, check);
    };
    return s;
}

inline SExpected OldDocument(bool jp2)
{
    SExpected e = FormatWriterExpected(kOldSeries, kOldFrames);
    e.format = jp2 ? EFormat::eJp2 : EFormat::eQx2;
    return e;
}

// The old JPEG 2000 document without its last box, the box map, as a
// writer killed inside Close leaves it: every open repairs it.
inline std::vector<uint8_t> Jp2KilledInsideClose()
{
    std::vector<uint8_t> bytes = Bytes(Start().oldJp2);
    size_t last = 0;
    for (size_t p = 0; p + 8 <= bytes.size();) {
        const uint32_t length = uint32_t(bytes[p]) << 24 | uint32_t(bytes[p + 1]) << 16 |
                                uint32_t(bytes[p + 2]) << 8 | bytes[p + 3];
        if (length < 8)
            break;
        last = p;
        p += length;
    }
    bytes.resize(last);
    return bytes;
}

// Custom data added to an existing document: appended to a QX2 document
// where it is, or the JPEG 2000 metadata edit (the format's writer over the
// document, Close without frames), which replaces the document by an
// edited copy.
inline SScenario InPlaceScenario(const std::string& name, bool jp2)
{
    SScenario s;
    s.name = name;
    s.kind = jp2 ? EKind::eReplace : EKind::eInPlace;
    s.target = jp2 ? "doc.jp2" : "doc.qx2";
    s.sampleRepeats = jp2;
    s.lay = [jp2, target = s.target](const fs::path& folder) {
        CopyInto(jp2 ? Start().oldJp2 : Start().oldQx2, folder / target);
    };
    s.run = [jp2, target = s.target](const fs::path& folder, const std::function<void()>& arm) {
        arm();
        return AddCustomData(folder / target, jp2, 4);
    };
    s.compareNew = [jp2](const fs::path& path, ECheck check) {
        SExpected e = OldDocument(jp2);
        e.custom[kCustomName] = CustomBytes(4);
        e.var = true;
        return CompareFormat(path, e, check);
    };
    s.compareOld = [jp2](const fs::path& path, ECheck check) {
        return CompareFormat(path, OldDocument(jp2), check);
    };
    return s;
}

// Frames added to a QX2 document where it is: the old document's three
// frames go on with three more of the same series, each with its time;
// read through the format's reader and the document alike.
inline SScenario AppendFramesScenario(const std::string& name)
{
    SScenario s;
    s.name = name;
    s.kind = EKind::eInPlace;
    s.target = "doc.qx2";
    s.lay = [](const fs::path& folder) { CopyInto(Start().oldQx2, folder / "doc.qx2"); };
    s.run = [](const fs::path& folder, const std::function<void()>& arm) {
        arm();
        return AppendFrames(folder / "doc.qx2", kOldSeries, kOldFrames, kFrames);
    };
    auto both = [](const fs::path& path, const SExpected& e, ECheck check) {
        std::string why = CompareFormat(path, e, check);
        if (why.empty())
            why = CompareDocument(path, e, check, check != ECheck::eExact);
        return why;
    };
    s.compareNew = [both](const fs::path& path, ECheck check) {
        return both(path, FormatWriterExpected(kOldSeries, kFrames), check);
    };
    s.compareOld = [both](const fs::path& path, ECheck check) {
        return both(path, OldDocument(false), check);
    };
    return s;
}

// The QX2 format writer given everything but a frame: attributes that
// declare the series' frames, their time loop and custom data. Its Close
// makes no document (-9) over a document (replace) or at a new path;
// adding to a document (in place), it is an edit that would show frames
// the document lacks (-4). The path holds what it held.
inline SScenario NoFrameScenario(const std::string& name, EKind kind)
{
    SScenario s;
    s.name = name;
    s.kind = kind;
    s.target = "doc.qx2";
    s.changesNothing = true;
    s.lay = [kind](const fs::path& folder) {
        if (kind != EKind::eNewPath)
            CopyInto(Start().oldQx2, folder / "doc.qx2");
    };
    s.run = [kind](const fs::path& folder, const std::function<void()>& arm) {
        using namespace lxtest_documents;
        arm();
        const std::u16string wide = U16((folder / "doc.qx2").string().c_str());
        ILxOutputImageFile* out = LX_CreateQx2OutputFile(wide.c_str(), kind == EKind::eInPlace);
        if (!out)
            return kFinalFailed;
        out->AddRef();
        bool ok = out->SetImageAttributes(SweepAttributes(kFrames)) == 0;
        ExperimentOwner time = Level(SLxExperiment::eEtTime, kFrames, 0);
        ok = out->SetExperiment(*time, nullptr) == 0 && ok;
        const std::vector<uint8_t> custom = CustomBytes(4);
        ok = out->SetCustomData(kCustomName, custom.data(), uint32_t(custom.size())) == 0 && ok;
        const bool refused = out->Close() == (kind == EKind::eInPlace ? -4 : -9);
        out->Release();
        return Outcome(ok, refused);
    };
    s.compareNew = [kind](const fs::path& path, ECheck check) -> std::string {
        if (kind != EKind::eNewPath)
            return CompareFormat(path, OldDocument(false), check);
        // Nothing at the path, and nothing to serve beside it.
        return check == ECheck::ePixels || !fs::exists(path) ? "" : "a file at the path";
    };
    s.compareOld = [](const fs::path& path, ECheck check) {
        return CompareFormat(path, OldDocument(false), check);
    };
    return s;
}

// Frames added to a QX2 document without loops that cover them: the
// document's own loops bound them, so each is refused (-4) and Close adds
// nothing (-9). An append that cannot read those loops, or the file's head
// before them, must fail rather than take the frames.
inline SScenario AppendPastLoopsScenario(const std::string& name)
{
    SScenario s;
    s.name = name;
    s.kind = EKind::eInPlace;
    s.target = "doc.qx2";
    s.changesNothing = true;
    s.lay = [](const fs::path& folder) { CopyInto(Start().oldQx2, folder / "doc.qx2"); };
    s.run = [](const fs::path& folder, const std::function<void()>& arm) {
        arm();
        const std::u16string wide = U16((folder / "doc.qx2").string().c_str());
        ILxOutputImageFile* out = LX_CreateQx2OutputFile(wide.c_str(), true);
        if (!out)
            return kFinalFailed;
        out->AddRef();
        bool ok = out->SetImageAttributes(SweepAttributes(kFrames)) == 0;
        for (uint32_t f = kOldFrames; f < kFrames; ++f)
            ok = out->SetImageData(f, Frame(4, f).data(), nullptr, nullptr) == -4 && ok;
        const bool refused = out->Close() == -9;
        out->Release();
        return Outcome(ok, refused);
    };
    s.compareNew = [](const fs::path& path, ECheck check) {
        return CompareFormat(path, OldDocument(false), check);
    };
    s.compareOld = s.compareNew;
    return s;
}

} // namespace lxsweep
