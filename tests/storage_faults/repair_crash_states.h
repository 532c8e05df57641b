// The crash states of the repair an open makes of a killed writer's file
// (see crash_states.h). The files are those a writer of every frame leaves
// when it is killed before each call of its Close (the QX2 format's
// writer, or the document writer's Release over a JPEG 2000 document) or
// never closes; the document writer's temporary file and its side file
// then take the path, as a user reopening it would name them. Every state
// of a repair must read back as a clean open of that file reads it: the
// same images, pixels, times, positions and items.
#pragma once

#include "crash_states.h"
#include "sweep_documents.h"

namespace lxsweep
{

constexpr uint32_t kKilledWriterSeries = 5;

// Writes every frame of the killed series at doc.qx2 or doc.jp2 in folder
// (the JPEG 2000 one over the old document), then Close or Release when
// close is set.
inline int WriteToBeKilled(const fs::path& folder, bool jp2, bool close,
                           const std::function<void()>& arm)
{
    arm();
    if (!jp2)
        return WriteWithFormatWriter(folder / "doc.qx2", false, kKilledWriterSeries, kFrames,
                                     close ? EWriterEnd::eClose : EWriterEnd::eNone);
    SOpenDocument source(Start().source);
    IJp2OutputFile* out =
        source.p ? CreateJp2OutputFile(U16((folder / "doc.jp2").string().c_str()).c_str(), source.p)
                 : nullptr;
    bool ok = out && out->SetImageInfo(kWidth, kHeight, kBits);
    for (uint32_t seq = 0; ok && seq < kFrames; ++seq)
        ok = out->SetTime(seq, Time(kKilledWriterSeries, seq)) &&
             out->SetPosition(seq, kX, kY, kZ) &&
             out->WriteImage(seq, Frame(kKilledWriterSeries, seq).data());
    if (out && close)
        out->Release();
    return ok ? kAllOk : kCallFailed;
}

// The temporary file a killed writer left, and its side file, take the
// path (the side file as "<path>.endmeta").
inline void TakeThePath(const fs::path& folder, const std::string& target)
{
    for (const std::string& name : Names(folder)) {
        if (!IsPartialName(name, target))
            continue;
        const bool side = name.size() > 8 && name.compare(name.size() - 8, 8, ".endmeta") == 0;
        fs::rename(folder / name, side ? folder / (target + ".endmeta") : folder / target);
    }
}

// The distinct folders killed writers leave, each without its lock file.
inline std::vector<FolderBytes> KilledWriterFolders(bool jp2, const fs::path& work)
{
    const std::string target = jp2 ? "doc.jp2" : "doc.qx2";
    auto lay = [&](const std::string& name) {
        const fs::path folder = work / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (jp2)
            CopyInto(Start().oldJp2, folder / target);
        return folder;
    };
    const fs::path logs = work / "kill-logs";
    auto count = [&](bool close) {
        return RunInChild(lay("count"), logs, {lxfault::EMode::eCount, 0, 0},
                          [&](const fs::path& f, const std::function<void()>& arm) {
                              return WriteToBeKilled(f, jp2, close, arm);
                          });
    };
    const uint64_t beforeClose = count(false).calls;
    const SRun closed = count(true);
    const uint64_t all = closed.calls;
    const std::vector<std::string> kinds = CallKinds(closed.trace);
    // A kill before a call that changes nothing leaves what a kill before
    // the next one leaves; inside a run of writes, the first two and the
    // last stand for the run (as in the sweeps).
    const SModeCase& kill = *std::find_if(Modes().begin(), Modes().end(), [](const SModeCase& m) {
        return m.mode == lxfault::EMode::eKillBefore;
    });
    std::vector<FolderBytes> folders;
    // The last number: never closed.
    for (uint64_t n = beforeClose + 1; n <= all + 1; ++n) {
        if (n <= all && n <= kinds.size() && (!Tried(kill, kinds[n - 1]) || InsideRepeat(kinds, n)))
            continue;
        const fs::path folder = lay("killed");
        const bool close = n <= all;
        RunInChild(folder, logs,
                   {close ? lxfault::EMode::eKillBefore : lxfault::EMode::eCount, n, 0},
                   [&](const fs::path& f, const std::function<void()>& arm) {
                       return WriteToBeKilled(f, jp2, close, arm);
                   });
        TakeThePath(folder, target);
        FolderBytes files = ReadFolder(folder);
        files.erase("." + target + ".lock");
        if (files.count(target) &&
            std::find(folders.begin(), folders.end(), files) == folders.end())
            folders.push_back(files);
    }
    fs::remove_all(work / "count");
    fs::remove_all(work / "killed");
    return folders;
}

inline uint64_t Hash(const uint8_t* p, size_t n)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// What a reader gets of the document at path, as text: through the
// document reader every image's pixels, time and position, through the
// format's reader the frame count, every frame's time and the items.
inline std::string ReadBack(const fs::path& path, bool jp2)
{
    std::string out;
    {
        SOpenDocument d(path);
        if (!d.p)
            return "does not open";
        const uint32_t count = d.p->GetImageCount();
        out += std::to_string(count) + " images;";
        for (uint32_t seq = 0; seq < count; ++seq) {
            std::vector<uint8_t> pixels(size_t(kRowBytes) * kHeight);
            double t = 0, x = 0, y = 0, z = 0;
            const bool read = d.p->GetImage(seq, pixels.data());
            const bool timed = d.p->GetTime(seq, &t);
            const bool placed = d.p->GetPosition(seq, &x, &y, &z);
            char text[160];
            std::snprintf(text, sizeof text, " %u:%d/%016llx time %d/%g at %d/%g,%g,%g;", seq, read,
                          static_cast<unsigned long long>(Hash(pixels.data(), pixels.size())),
                          timed, t, placed, x, y, z);
            out += text;
        }
    }
    const std::u16string wide = U16(path.string().c_str());
    ILxInputImageFile* in =
        jp2 ? LX_CreateJp2InputFile(wide.c_str()) : LX_CreateQx2InputFile(wide.c_str());
    if (!in)
        return out + " the format's reader refuses it";
    in->AddRef();
    SLxImageAttributes a{};
    const int attributes = in->GetImageAttributes(a);
    out += " frames " + std::to_string(attributes) + "/" + std::to_string(a.uiSequenceCount);
    for (uint32_t f = 0; attributes == 0 && f < a.uiSequenceCount; ++f) {
        SLxPictureMetadata md;
        const int rc = in->GetImageMetadata(f, md, 0);
        out += " " + std::to_string(rc) + "/" + std::to_string(rc == 0 ? md.dTimeMSec : 0.0);
    }
    for (const char16_t* name : {kOldCustomName, kCustomName}) {
        CLxByteArray got;
        const int rc = in->GetCustomData(name, got);
        out += " item " + std::to_string(rc) + "/" +
               std::to_string(rc == 0 ? Hash(got.GetData(), got.GetSize()) : 0);
    }
    in->Release();
    return out;
}

// Opening the killed writer's file of folder i: every state reads back as
// a clean open of it.
inline SScenario RepairScenario(bool jp2, const FolderBytes& files, const std::string& cleanRead,
                                size_t i)
{
    SScenario s;
    s.name = std::string(jp2 ? "JPEG 2000" : "QX2") + " repair of killed writer's file " +
             std::to_string(i + 1);
    s.kind = EKind::eInPlace;
    s.target = jp2 ? "doc.jp2" : "doc.qx2";
    s.lay = [files](const fs::path& folder) { LayFolder(folder, files); };
    s.run = [target = s.target](const fs::path& folder, const std::function<void()>& arm) {
        arm();
        SOpenDocument d(folder / target);
        bool ok = d.p != nullptr;
        for (uint32_t seq = 0; ok && seq < d.p->GetImageCount(); ++seq) {
            std::vector<uint8_t> pixels(size_t(kRowBytes) * kHeight);
            double t = 0;
            d.p->GetTime(seq, &t);
            ok = d.p->GetImage(seq, pixels.data());
        }
        return ok ? kAllOk : kCallFailed;
    };
    s.compareNew = [jp2, cleanRead](const fs::path& path, ECheck) {
        const std::string got = ReadBack(path, jp2);
        return got == cleanRead ? std::string()
                                : "reads back as " + got + "\n      not as " + cleanRead;
    };
    s.compareOld = s.compareNew;
    return s;
}

// Every killed writer's file of the format, its repair's crash states.
inline void ExpectRepairCrashStatesSound(bool jp2)
{
    ASSERT_TRUE(Start().ok);
    ScopedTempDir work;
    const std::vector<FolderBytes> folders = KilledWriterFolders(jp2, work.path());
    ASSERT_FALSE(folders.empty());
    for (size_t i = 0; i < folders.size(); ++i) {
        const fs::path clean = work.path() / "clean";
        LayFolder(clean, folders[i]);
        const std::string cleanRead = ReadBack(clean / (jp2 ? "doc.jp2" : "doc.qx2"), jp2);
        ExpectCrashStatesSound(RepairScenario(jp2, folders[i], cleanRead, i));
    }
}

} // namespace lxsweep
