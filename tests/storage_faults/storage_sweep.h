// The sweep of the storage-fault tests: a scenario runs once to count its
// file calls, then once per call N and per way of failing it, each run in a
// child process over a fresh folder. The scenario goes on after a failed
// call, as a caller that ignores a status would. The parent then judges
// what the run left behind by what a reader gets: a reported success means
// the complete new document at the path, every frame's pixels and time; a
// reported failure leaves the old document (byte for byte where nothing was
// written or it was replaced as a whole, no document at a new path); no
// reader gets wrong pixels or another frame's time; nothing crashes or
// hangs. A file is read by the reader of the format its signature names.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "fault_seam.h"
#include "fixtures/documents/document_writers.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/LxByteArray.h"
#include "gnr_system/variant/LxVariant.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"
#include "gnr_vu2ziz/LxJp2OutputFile.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "test_support.h"
#include "w32_system/debugging/LxLogFile.h"

namespace lxsweep
{

namespace fs = std::filesystem;

constexpr uint32_t kWidth = 16, kHeight = 12, kBits = 12;
constexpr uint32_t kRowBytes = kWidth * 2; // a multiple of 4: no padding
constexpr double kX = 100.25, kY = -20.5, kZ = 3.75;
const char16_t kCustomName[] = u"faults";
const char16_t kOldCustomName[] = u"before";
const char16_t kVarName[] = u"faultsVar";

// The file's bytes in one read (a byte-wise copy costs most of a judgement
// in the unoptimised test build); empty when there is no file.
inline std::vector<uint8_t> Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<uint8_t> bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

inline std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Frame f of a series: 12-bit samples that differ from frame to frame.
inline std::vector<uint8_t> Frame(uint32_t series, uint32_t f)
{
    std::vector<uint8_t> bytes(size_t(kRowBytes) * kHeight);
    uint32_t state = 2166136261u ^ (series * 7919u + f * 104729u);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        state = state * 1664525u + 1013904223u;
        const uint16_t v = uint16_t((state >> 16) & 0x0FFF);
        bytes[i] = uint8_t(v);
        bytes[i + 1] = uint8_t(v >> 8);
    }
    return bytes;
}

// Never 0: a time of 0 is what a frame without metadata reads back.
inline double Time(uint32_t series, uint32_t f)
{
    return 1000.0 * series + 250.5 * (f + 1);
}

inline std::vector<uint8_t> CustomBytes(uint32_t series)
{
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13 + series);
    return bytes;
}

enum class EFormat { eQx2, eJp2 };

// The format a file's first bytes name; empty when neither.
inline std::string FormatOf(const fs::path& path, EFormat* format)
{
    std::ifstream in(path, std::ios::binary);
    uint8_t head[48] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    static const uint8_t jp2[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                    0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    static const uint8_t qx2Magic[4] = {0xDA, 0xCE, 0xBE, 0x0A};
    if (in.gcount() >= 12 && std::memcmp(head, jp2, sizeof jp2) == 0) {
        *format = EFormat::eJp2;
        return "JPEG 2000";
    }
    if (in.gcount() >= 48 && std::memcmp(head, qx2Magic, 4) == 0 &&
        std::memcmp(head + 16, "QX2 FILE SIGNATURE CHUNK NAME01!", 32) == 0) {
        *format = EFormat::eQx2;
        return "QX2";
    }
    return {};
}

// How much of a document is compared.
enum class ECheck {
    eExact,  // every frame, time, position and item as expected
    eServed, // what is served is right (pixels, times that are there, items)
    eKeeps,  // every expected frame and item is there and right; more frames
             // may follow (what a writer adding to a document left)
    ePixels, // the pixels served are right (a documented incomplete file)
};

// What a document must read back as.
struct SExpected {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<double> times;
    bool timed = true;      // the times are there to compare
    bool positions = false; // kX, kY, kZ on every frame
    std::map<std::u16string, std::vector<uint8_t>> custom;
    bool var = false; // kVarName holds the int 42
    EFormat format = EFormat::eQx2;
};

inline SExpected Series(uint32_t series, uint32_t frames)
{
    SExpected e;
    for (uint32_t f = 0; f < frames; ++f) {
        e.frames.push_back(Frame(series, f));
        e.times.push_back(Time(series, f));
    }
    return e;
}

// What a scenario's calls reported: every call succeeded; a call failed and
// the last status (Close) did not; the last status failed or nothing was
// made to write with.
constexpr int kAllOk = 1, kCallFailed = 0, kFinalFailed = 2;

inline int Outcome(bool calls, bool final)
{
    return !final ? kFinalFailed : calls ? kAllOk : kCallFailed;
}

inline SLxImageAttributes SweepAttributes(uint32_t frames)
{
    SLxImageAttributes a{};
    a.uiWidth = kWidth;
    a.uiHeight = kHeight;
    a.uiComp = 1;
    a.uiBpcInMemory = 16;
    a.uiBpcSignificant = kBits;
    a.uiWidthBytes = kRowBytes;
    a.uiSequenceCount = frames;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    a.dCompressionParam = 6.0;
    return a;
}

// Frames from .. to - 1 of the series with their times and the fixed
// position; every call is made, whatever the earlier ones gave.
inline bool WriteFrames(ILxOutputImageFile* out, bool jp2, uint32_t series, uint32_t from,
                        uint32_t to)
{
    const lxtest_documents::SDocument d{"sweep", "", jp2, kWidth, kHeight, 1, kBits, to, {0, 0, 0}};
    SLxPictureMetadata md = lxtest_documents::PlainMetadata(d, 0);
    md.dXPos = kX;
    md.dYPos = kY;
    md.dZPos = kZ;
    bool ok = true;
    for (uint32_t f = from; f < to; ++f) {
        md.dTimeMSec = Time(series, f);
        ok = out->SetImageMetadata(f, md, 0) == 0 && ok;
        ok = out->SetImageData(f, Frame(series, f).data(), nullptr, nullptr) == 0 && ok;
    }
    return ok;
}

// How a writer's caller ends: Close then Release, Release alone (the
// writer closes itself; no status), or nothing, as if killed.
enum class EWriterEnd { eClose, eRelease, eNone };

// The format's writer on path, held, given the attributes of points frames
// and a time loop of as many points; ok says whether both calls succeeded.
// Null when no writer was made.
inline ILxOutputImageFile* OpenTimeLoopWriter(const fs::path& path, bool jp2, uint32_t points,
                                              bool& ok)
{
    using namespace lxtest_documents;
    const std::u16string wide = U16(path.string().c_str());
    ILxOutputImageFile* out =
        jp2 ? LX_CreateJp2OutputFile(wide.c_str()) : LX_CreateQx2OutputFile(wide.c_str(), false);
    if (!out)
        return nullptr;
    out->AddRef();
    ok = out->SetImageAttributes(SweepAttributes(points)) == 0;
    ExperimentOwner time = Level(SLxExperiment::eEtTime, points, 0);
    ok = out->SetExperiment(*time, nullptr) == 0 && ok;
    return out;
}

// The format's writer on path: attributes, a time loop, every frame of the
// series with its time and the fixed position, custom data, Close; every
// call is made, as by a caller that does not stop at a failed one.
inline int WriteWithFormatWriter(const fs::path& path, bool jp2, uint32_t series, uint32_t frames,
                                 EWriterEnd end = EWriterEnd::eClose)
{
    bool ok = false;
    ILxOutputImageFile* out = OpenTimeLoopWriter(path, jp2, frames, ok);
    if (!out)
        return kFinalFailed;
    ok = WriteFrames(out, jp2, series, 0, frames) && ok;
    const std::vector<uint8_t> custom = CustomBytes(series);
    ok = out->SetCustomData(series ? kCustomName : kOldCustomName, custom.data(),
                            uint32_t(custom.size())) == 0 &&
         ok;
    if (end == EWriterEnd::eNone) {
        // A writer that stops here, as if killed: nothing closes the file.
        return Outcome(ok, true);
    }
    if (end == EWriterEnd::eRelease) {
        out->Release();
        return Outcome(ok, true);
    }
    const bool closed = out->Close() == 0;
    out->Release();
    return Outcome(ok, closed);
}

// Frames from .. to - 1 of the series added to the QX2 document at path,
// with the experiment and attributes of the longer series.
inline int AppendFrames(const fs::path& path, uint32_t series, uint32_t from, uint32_t to)
{
    using namespace lxtest_documents;
    ILxOutputImageFile* out = LX_CreateQx2OutputFile(U16(path.string().c_str()).c_str(), true);
    if (!out)
        return kFinalFailed;
    out->AddRef();
    bool ok = out->SetImageAttributes(SweepAttributes(to)) == 0;
    ExperimentOwner time = Level(SLxExperiment::eEtTime, to, 0);
    ok = out->SetExperiment(*time, nullptr) == 0 && ok;
    ok = WriteFrames(out, false, series, from, to) && ok;
    const bool closed = out->Close() == 0;
    out->Release();
    return Outcome(ok, closed);
}

inline SExpected FormatWriterExpected(uint32_t series, uint32_t frames)
{
    SExpected e = Series(series, frames);
    e.positions = true;
    e.custom[series ? kCustomName : kOldCustomName] = CustomBytes(series);
    return e;
}

// Sets custom data on an existing document through the format's writer,
// appending (QX2) or editing the metadata in place (JPEG 2000).
inline int AddCustomData(const fs::path& path, bool jp2, uint32_t series)
{
    const std::u16string wide = U16(path.string().c_str());
    ILxOutputImageFile* out =
        jp2 ? LX_CreateJp2OutputFile(wide.c_str()) : LX_CreateQx2OutputFile(wide.c_str(), true);
    if (!out)
        return kFinalFailed;
    out->AddRef();
    const std::vector<uint8_t> custom = CustomBytes(series);
    bool ok = out->SetCustomData(kCustomName, custom.data(), uint32_t(custom.size())) == 0;
    ok = out->SetCustomDataVar(kVarName, CLxVariant(42, CLxStringW(kVarName))) == 0 && ok;
    const bool closed = out->Close() == 0;
    out->Release();
    return Outcome(ok, closed);
}

// An input document of the library.
struct SOpenDocument {
    explicit SOpenDocument(const fs::path& path)
        : p(CreateJp2InputFile(U16(path.string().c_str()).c_str()))
    {
    }
    ~SOpenDocument()
    {
        if (p)
            p->Release();
    }
    SOpenDocument(const SOpenDocument&) = delete;
    SOpenDocument& operator=(const SOpenDocument&) = delete;
    IJp2InputFile* p = nullptr;
};

// A series copied through CreateJp2OutputFile from source: every image with
// its time and the fixed position, every call made whatever the earlier
// ones gave. Release has no status: kAllOk or kCallFailed, kFinalFailed
// when there was no writer.
inline int CopyThroughDocument(IJp2InputFile* source, const fs::path& path, uint32_t series)
{
    IJp2OutputFile* out = CreateJp2OutputFile(U16(path.string().c_str()).c_str(), source);
    if (!out)
        return kFinalFailed;
    bool ok = out->SetImageInfo(kWidth, kHeight, kBits);
    for (uint32_t seq = 0; seq < source->GetImageCount(); ++seq) {
        ok = out->SetTime(seq, Time(series, seq)) && ok;
        ok = out->SetPosition(seq, kX, kY, kZ) && ok;
        ok = out->WriteImage(seq, Frame(series, seq).data()) && ok;
    }
    out->Release();
    return Outcome(ok, true);
}

// A file of another format, or of none, where e's format is expected;
// empty when the signature is e's.
inline std::string WrongFormat(const fs::path& path, const SExpected& e)
{
    EFormat format = EFormat::eQx2;
    const std::string name = FormatOf(path, &format);
    const char* expected = e.format == EFormat::eJp2 ? "JPEG 2000" : "QX2";
    if (name.empty())
        return std::string("not a ") + expected + " file";
    if (format != e.format)
        return "a " + name + " file, not " + expected;
    return {};
}

// Differences between the document at path and e, read through the reader
// of e's format (custom data included); empty when it reads back as check
// asks. A file of another format is never read by the other reader.
inline std::string CompareFormat(const fs::path& path, const SExpected& e,
                                 ECheck check = ECheck::eExact)
{
    const bool served = check == ECheck::eServed || check == ECheck::ePixels;
    if (!fs::exists(path))
        return served ? "" : "no file";
    if (const std::string wrong = WrongFormat(path, e); !wrong.empty())
        return served && wrong.rfind("not a", 0) == 0 ? "" : wrong;
    const std::u16string wide = U16(path.string().c_str());
    ILxInputImageFile* in = e.format == EFormat::eJp2 ? LX_CreateJp2InputFile(wide.c_str())
                                                      : LX_CreateQx2InputFile(wide.c_str());
    if (!in)
        return served ? "" : "does not open";
    in->AddRef();
    std::string why;
    SLxImageAttributes a{};
    if (in->GetImageAttributes(a) != 0) {
        if (!served)
            why = "no attributes";
    } else if (a.uiWidth != kWidth || a.uiHeight != kHeight || a.uiWidthBytes != kRowBytes) {
        why = "attributes " + std::to_string(a.uiWidth) + "x" + std::to_string(a.uiHeight);
    } else if ((check == ECheck::eExact && a.uiSequenceCount != e.frames.size()) ||
               (check == ECheck::eKeeps && a.uiSequenceCount < e.frames.size())) {
        why = std::to_string(a.uiSequenceCount) + " frames, not " + std::to_string(e.frames.size());
    }
    for (uint32_t f = 0; why.empty() && f < a.uiSequenceCount; ++f) {
        // Frames past the expected ones of a kept document are judged by
        // the caller's served check.
        if (check == ECheck::eKeeps && f >= e.frames.size())
            break;
        std::vector<uint8_t> got(size_t(kRowBytes) * kHeight);
        const int rc = in->GetImageData(f, got.data(), 0, 0);
        if (rc != 0) {
            if (!served)
                why = "frame " + std::to_string(f) + " unreadable (" + std::to_string(rc) + ")";
            continue;
        }
        if (f >= e.frames.size() || got != e.frames[f]) {
            why = "frame " + std::to_string(f) + " served with wrong pixels";
            break;
        }
        if (check == ECheck::ePixels)
            continue;
        SLxPictureMetadata md;
        if (in->GetImageMetadata(f, md, 0) != 0) {
            if (!served)
                why = "frame " + std::to_string(f) + " has no metadata";
            continue;
        }
        // Served only: a frame without its time (0 or -1) is not served wrong.
        if ((served && md.dTimeMSec <= 0) || !e.timed)
            continue;
        if (md.dTimeMSec != e.times[f])
            why = "frame " + std::to_string(f) + " time " + std::to_string(md.dTimeMSec) +
                  ", not " + std::to_string(e.times[f]);
        else if (e.positions && (md.dXPos != kX || md.dYPos != kY || md.dZPos != kZ))
            why = "frame " + std::to_string(f) + " position lost";
    }
    for (const auto& c : e.custom) {
        if (!why.empty() || check == ECheck::ePixels)
            break;
        CLxByteArray got;
        const int rc = in->GetCustomData(c.first.c_str(), got);
        if (rc != 0) {
            if (!served)
                why =
                    "custom data " + U8(c.first.c_str()) + " missing (" + std::to_string(rc) + ")";
        } else if (std::vector<uint8_t>(got.GetData(), got.GetData() + got.GetSize()) != c.second) {
            why = "custom data " + U8(c.first.c_str()) + " differs";
        }
    }
    if (why.empty() && e.var && check != ECheck::ePixels) {
        CLxVariant v;
        const int rc = in->GetCustomDataVar(kVarName, v);
        if (rc != 0 && !served)
            why = "custom variant missing (" + std::to_string(rc) + ")";
        else if (rc == 0 && !(v == 42))
            why = "custom variant differs";
    }
    in->Release();
    return why;
}

// Differences between the document at path and e through IJp2InputFile
// (after the signature check). With incomplete, a frame whose record the
// file lacks may have the default position (-1 on every axis).
inline std::string CompareDocument(const fs::path& path, const SExpected& e,
                                   ECheck check = ECheck::eExact, bool incomplete = false)
{
    const bool served = check == ECheck::eServed || check == ECheck::ePixels;
    if (!fs::exists(path))
        return served ? "" : "no file";
    if (const std::string wrong = WrongFormat(path, e); !wrong.empty())
        return served && wrong.rfind("not a", 0) == 0 ? "" : wrong;
    SOpenDocument d(path);
    if (!d.p)
        return served ? "" : "does not open";
    const uint32_t count = d.p->GetImageCount();
    if ((check == ECheck::eExact && count != e.frames.size()) ||
        (check == ECheck::eKeeps && count < e.frames.size()))
        return std::to_string(count) + " images, not " + std::to_string(e.frames.size());
    for (uint32_t seq = 0; seq < count; ++seq) {
        if (check == ECheck::eKeeps && seq >= e.frames.size())
            break;
        uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
        std::vector<uint8_t> got(size_t(kRowBytes) * kHeight);
        if (!d.p->GetImageInfo(seq, &w, &wb, &h, &comps, &bits) || w != kWidth || h != kHeight ||
            wb != kRowBytes || !d.p->GetImage(seq, got.data())) {
            if (served)
                continue;
            return "image " + std::to_string(seq) + " unreadable";
        }
        if (seq >= e.frames.size() || got != e.frames[seq])
            return "image " + std::to_string(seq) + " served with wrong pixels";
        if (check == ECheck::ePixels)
            continue;
        double t = 0, x = 0, y = 0, z = 0;
        const bool timed = d.p->GetTime(seq, &t);
        if ((served && (!timed || t <= 0)) || !e.timed)
            continue;
        if (!timed || t != e.times[seq])
            return "image " + std::to_string(seq) + " time " + std::to_string(t) + ", not " +
                   std::to_string(e.times[seq]);
        const bool placed = d.p->GetPosition(seq, &x, &y, &z);
        const bool unplaced = !placed || (incomplete && x == -1.0 && y == -1.0 && z == -1.0);
        if (e.positions && !(served && unplaced) && (!placed || x != kX || y != kY || z != kZ))
            return "image " + std::to_string(seq) + " position " + std::to_string(x) + ", " +
                   std::to_string(y) + ", " + std::to_string(z) + (placed ? "" : " (not read)");
    }
    return {};
}

// What a child reported of its run.
struct SRun {
    bool crashed = false;     // ended by a signal the plan did not send, or exit code != 0
    bool killed = false;      // ended by the plan's kill
    bool allOk = false;       // every call of the scenario succeeded
    bool finalFailed = false; // its last status failed, or nothing was made
    bool fired = false;       // the plan failed a call
    uint64_t calls = 0;
    std::string trace;
    std::string log;  // the log file's text
    std::string note; // what the scenario said
};

inline std::string LogText(const fs::path& home)
{
    const std::vector<uint8_t> bytes =
        Bytes(home / "Veltmarshoptronica" / "TORVEL5.30" / "lxapp.log");
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += char16_t(bytes[i] | bytes[i + 1] << 8);
    return U8(text.c_str());
}

// What a child's scenario says of a failure, reported with the run.
inline std::string& ChildNote()
{
    static std::string note;
    return note;
}

// Runs scenario(folder, arm) in a child, which calls arm() once its set-up
// (outside the folder) is done; the seam then follows plan in folder.
// The scenario returns kAllOk, kCallFailed or kFinalFailed (true and false
// for kAllOk and kCallFailed).
using Scenario = std::function<int(const fs::path&, const std::function<void()>&)>;

inline SRun RunInChild(const fs::path& folder, const fs::path& logHome, const lxfault::SPlan& plan,
                       const Scenario& scenario)
{
    SRun run;
    CLxLogFile::CloseLog();
    // A run that hangs is ended after a minute and reported.
    lxtest::SChildEnd child = lxtest::RunInChild(
        [&](lxtest::ChildSide side) {
            setenv("XDG_DATA_HOME", logHome.c_str(), 1);
            const int outcome = scenario(folder, [&] { lxfault::Arm(folder.string(), plan); });
            const uint64_t calls = lxfault::Disarm();
            CLxLogFile::CloseLog();
            side.Report(std::to_string(outcome % 10) + (lxfault::Fired() ? "1" : "0") + " " +
                        std::to_string(calls) + " " + lxfault::Trace() + "\n" + ChildNote());
            _exit(0);
        },
        std::chrono::seconds(60));
    std::string& report = child.report;
    if (!child.fault.empty()) {
        run.crashed = true;
        run.trace = child.fault;
    } else if (child.hung) {
        run.crashed = true;
        run.trace = "hung";
    } else if (child.Signal()) {
        run.killed = plan.mode == lxfault::EMode::eKillBefore && child.Signal() == SIGKILL;
        run.crashed = !run.killed;
        if (run.crashed)
            run.trace = "ended by signal " + std::to_string(child.Signal());
    } else if (child.ExitCode() != 0 || report.size() < 3) {
        run.crashed = true;
        run.trace = "exit " + std::to_string(child.ExitCode());
    } else {
        run.allOk = report[0] == '1';
        run.finalFailed = report[0] == '2';
        run.fired = report[1] == '1';
        const size_t space = report.find(' ', 3);
        run.calls = std::stoull(report.substr(3, space - 3));
        const size_t line = report.find('\n');
        run.note = line == std::string::npos ? "" : report.substr(line + 1);
        report = report.substr(0, line);
        run.trace = space == std::string::npos ? "" : report.substr(space + 1);
    }
    run.log = LogText(logHome);
    return run;
}

enum class EKind {
    eReplace, // a document written over an existing one, through a temporary file
    eNewPath, // a document written where there was none
    eInPlace, // an existing document changed where it is
};

// One scenario of the sweep.
struct SScenario {
    std::string name;
    EKind kind;
    std::string target; // the document's file name in the folder
    // The writer's last call has no status (the document writer's
    // Release): a document that did not take its place is told by the
    // ".partial-" file left beside the path.
    bool partialTells = false;
    // Of a run of more than three consecutive calls of one kind (the
    // writes of a codestream, the reads of a walk), which all take one code
    // path, only the first two and the last are failed: the sweep of a
    // JPEG 2000 document then keeps every kind of call and every change of
    // kind, in a few minutes.
    bool sampleRepeats = false;
    // The run's documented outcome leaves the path as it was (a writer that
    // stores no frame): compareNew reads the old document's content, and a
    // failure may leave it changed in bytes only.
    bool changesNothing = false;
    // Other files laid out in the folder, which the run only reads.
    std::vector<std::string> others;
    // Lays out the folder before the run (in the parent).
    std::function<void(const fs::path&)> lay;
    Scenario run;
    // The differences of the document at the path from the new one.
    std::function<std::string(const fs::path&, ECheck)> compareNew;
    // For in-place changes: the differences from the old document's content.
    std::function<std::string(const fs::path&, ECheck)> compareOld;
};

// The ways of failing call N, each with the kinds of call it is tried on
// (the names of lxfault::Trace). A full disk fails writes and flushes; any
// call may fail with EIO. Every write from N on is tried from each write.
// A kill before a call that changes nothing on the disk (a read, a flush,
// a close) leaves what a kill before the next call that does leaves.
struct SModeCase {
    const char* name;
    lxfault::EMode mode;
    int error;
    std::vector<std::string> kinds; // empty: every kind
};

// What network and shared file systems add: a full quota, a close that
// reports the lost write, renames refused for reasons of their own, and a
// file system that turns read-only. A failed fsync or close loses the
// unflushed data (see fault_seam.h).
inline const std::vector<SModeCase>& Modes()
{
    static const std::vector<SModeCase> modes = {
        // A write that fails once takes the same way whatever its errno:
        // EIO stands for them all; a full disk fails every write from one.
        {"ENOSPC once", lxfault::EMode::eFailOnce, ENOSPC, {"fsync", "fallocate"}},
        // A quota reported where a network file system reports it.
        {"EDQUOT once", lxfault::EMode::eFailOnce, EDQUOT, {"close", "rename"}},
        {"EIO once", lxfault::EMode::eFailOnce, EIO, {}},
        {"EACCES once", lxfault::EMode::eFailOnce, EACCES, {"rename"}},
        {"EXDEV once", lxfault::EMode::eFailOnce, EXDEV, {"rename"}},
        {"EPERM once", lxfault::EMode::eFailOnce, EPERM, {"rename"}},
        {"writes fail from",
         lxfault::EMode::eFailWritesFrom,
         ENOSPC,
         {"write", "fsync", "fallocate"}},
        // From the calls after which a writer's way differs.
        {"read-only from", lxfault::EMode::eReadOnlyFrom, EROFS, {"open", "fsync", "rename"}},
        {"killed before",
         lxfault::EMode::eKillBefore,
         0,
         {"open", "write", "ftruncate", "rename", "unlink", "fchmod", "fallocate"}},
    };
    return modes;
}

// The kind of each call of a trace, in order.
inline std::vector<std::string> CallKinds(const std::string& trace)
{
    std::vector<std::string> kinds;
    size_t at = 0;
    while (at < trace.size()) {
        const size_t colon = trace.find(':', at);
        const size_t end = std::min(trace.find(' ', at), trace.size());
        if (colon == std::string::npos || colon > end)
            break;
        kinds.push_back(trace.substr(colon + 1, end - colon - 1));
        at = end + 1;
    }
    return kinds;
}

inline bool Tried(const SModeCase& m, const std::string& kind)
{
    return m.kinds.empty() || std::find(m.kinds.begin(), m.kinds.end(), kind) != m.kinds.end();
}

// Whether call n (from 1) is inside a run of consecutive calls of its kind
// and neither among the run's first two nor its last (see sampleRepeats).
inline bool InsideRepeat(const std::vector<std::string>& kinds, uint64_t n)
{
    const size_t i = size_t(n - 1);
    size_t first = i, last = i;
    while (first > 0 && kinds[first - 1] == kinds[i])
        --first;
    while (last + 1 < kinds.size() && kinds[last + 1] == kinds[i])
        ++last;
    return last - first + 1 > 3 && i >= first + 2 && i != last;
}

// A problem the sweep found and the tests accept for now: scenario, mode
// and problem text as the report writes them ("" matches any).
struct SKnownFailure {
    const char* scenario;
    const char* mode;
    const char* problem;
};

struct SSweepTotals {
    uint64_t runs = 0;
    uint64_t points = 0;
    std::chrono::steady_clock::duration time{};
};

inline SSweepTotals& Totals()
{
    static SSweepTotals totals;
    return totals;
}

// Adds a sweep's figures to the totals, expects no problems (listing them)
// and prints its known failures and its counts.
inline void Tally(const std::string& name, uint64_t calls, uint64_t runs,
                  std::chrono::steady_clock::time_point start,
                  const std::vector<std::string>& problems,
                  const std::vector<std::string>& accepted = {})
{
    Totals().runs += runs;
    Totals().points += calls;
    Totals().time += std::chrono::steady_clock::now() - start;
    std::string list;
    for (const std::string& p : problems)
        list += "  " + p + "\n";
    EXPECT_TRUE(problems.empty()) << name << ": " << problems.size() << " of " << runs
                                  << " runs went wrong:\n"
                                  << list;
    if (!accepted.empty())
        std::printf("%s: %zu known failures of %llu runs\n", name.c_str(), accepted.size(),
                    static_cast<unsigned long long>(runs));
    std::printf("%s: %llu calls, %llu runs\n", name.c_str(), static_cast<unsigned long long>(calls),
                static_cast<unsigned long long>(runs));
}

// Whether a call of the trace that changes the disk (a write, a cut, an
// allocation, a mode change, a rename, a removal) succeeded.
inline bool Changed(const std::string& trace)
{
    size_t at = 0;
    while (at < trace.size()) {
        const size_t end = std::min(trace.find(' ', at), trace.size());
        const std::string call = trace.substr(at, end - at);
        const size_t colon = call.find(':');
        const std::string kind = colon == std::string::npos ? "" : call.substr(colon + 1);
        for (const char* changing :
             {"write", "ftruncate", "fallocate", "fchmod", "rename", "unlink"})
            if (kind == changing)
                return true;
        at = end + 1;
    }
    return false;
}

// What is wrong with what the run left in folder; empty when nothing is.
inline std::string Judge(const SScenario& s, const fs::path& folder, const SRun& run,
                         const std::vector<uint8_t>& old)
{
    if (run.crashed)
        return "crashed: " + run.trace;
    const fs::path target = folder / s.target;
    std::vector<fs::path> partials;
    const std::vector<std::string> names = Names(folder);
    for (const std::string& name : names) {
        // The JPEG 2000 writer's side file, with what it keeps of a document
        // that did not close, or one the log names as left.
        const std::string side = ".endmeta";
        if (name.size() > side.size() &&
            name.compare(name.size() - side.size(), side.size(), side) == 0 &&
            (std::count(names.begin(), names.end(), name.substr(0, name.size() - side.size())) ||
             run.log.find(name + " is left") != std::string::npos))
            continue;
        if (name == s.target || std::find(s.others.begin(), s.others.end(), name) != s.others.end())
            continue;
        // The path's lock file, which a killed writer leaves unheld.
        if (name == "." + s.target + ".lock" && fs::file_size(folder / name) == 0)
            continue;
        // The copy of a killed edit or repair, which the next holder of the
        // path removes, or one the log names as not removed.
        if (name.rfind(s.target + ".partial-copy-", 0) == 0 &&
            (run.killed || run.log.find(name) != std::string::npos))
            continue;
        // A document written beside its path, under a temporary name.
        const bool partial =
            name.rfind(s.target + ".partial-", 0) == 0 && name.size() == s.target.size() + 15;
        if (!partial)
            return "left " + name;
        partials.push_back(folder / name);
    }
    if (partials.size() > 1)
        return "left " + std::to_string(partials.size()) + " partial files";
    // A temporary file is documented as incomplete: only its pixels count.
    for (const fs::path& p : partials) {
        const std::string served = s.compareNew(p, ECheck::ePixels);
        if (!served.empty())
            return "the partial file serves wrong pixels: " + served;
    }
    const bool exists = fs::exists(target);
    const bool unchanged = s.kind == EKind::eNewPath ? !exists : exists && Bytes(target) == old;
    const std::string asNew = exists ? s.compareNew(target, ECheck::eExact) : "no file";

    // A kill: the old document, the new one, or a killed writer's file that
    // keeps the old content and serves only right data.
    if (run.killed) {
        if (unchanged || asNew.empty())
            return {};
        if (s.kind == EKind::eReplace)
            return "the document is neither the old one nor the new one: " + asNew;
        if (!exists)
            return "the document is gone";
        if (s.kind == EKind::eInPlace) {
            const std::string kept = s.compareOld(target, ECheck::eKeeps);
            if (!kept.empty())
                return "the document lost old content: " + kept;
        }
        const std::string served = s.compareNew(target, ECheck::eServed);
        return served.empty() ? "" : "the document serves wrong data: " + served;
    }

    // A reported success is the complete new document at the path (where
    // the last call has no status, the partial file beside an untouched path
    // tells the failure).
    if (run.allOk) {
        if (s.changesNothing && unchanged) {
            // A temporary file that could not be removed is named in the log.
            for (const fs::path& p : partials)
                if (run.log.find(p.string()) == std::string::npos)
                    return "a partial file beside the path, not in the log";
            return {};
        }
        if (asNew.empty())
            return partials.empty() ? "" : "a partial file beside the new document";
        if (s.partialTells && unchanged && partials.size() == 1)
            return {};
        if (!run.fired)
            return "no fault, yet not the new document: " + asNew;
        return std::string("every call succeeded, yet ") +
               (unchanged ? "the path does not hold the new document"
                          : "the path holds another document: " + asNew);
    }

    // A reported failure: said in the log, naming the file; the old
    // document stays (byte for byte when nothing was written or it was
    // replaced as a whole; no document at a new path).
    if (!run.fired)
        return "a call failed without a fault";
    if (run.log.find(folder.string() + "/") == std::string::npos)
        return "a failure without a log record naming the file";
    if (!Changed(run.trace) && !unchanged)
        return "a failure before anything was written, yet the path changed";
    if (unchanged)
        return {};
    if (s.changesNothing)
        return asNew.empty() ? "" : "the path does not hold what it held: " + asNew;
    switch (s.kind) {
    case EKind::eReplace:
        if (!exists)
            return "the document is gone";
        if (asNew.empty())
            return "a failure was reported, yet the new document took the old one's place";
        return "the document is neither the old one nor the new one: " + asNew;
    case EKind::eNewPath: {
        // A failed output leaves nothing that looks like a document; a
        // writer whose Close succeeded after a failed frame keeps the rest.
        // A file system that turned read-only refuses to move the failed
        // file away as well: it stays, and must serve only right data.
        const bool setAsideRefused = run.trace.find(":rename!") != std::string::npos ||
                                     run.trace.find(":unlink!") != std::string::npos;
        if ((s.partialTells || run.finalFailed) && !setAsideRefused)
            return std::string("a failed output left a file at the path") +
                   (asNew.empty() ? " (the new document)" : "");
        const std::string served = s.compareNew(target, ECheck::eServed);
        return served.empty() ? "" : "the incomplete document serves wrong data: " + served;
    }
    case EKind::eInPlace: {
        if (!exists)
            return "the document is gone";
        if (asNew.empty())
            return "a failure was reported, yet the change was stored";
        const std::string kept = s.compareOld(target, ECheck::eKeeps);
        if (!kept.empty())
            return "the document lost old content: " + kept;
        const std::string served = s.compareNew(target, ECheck::eServed);
        return served.empty() ? "" : "the document serves wrong data: " + served;
    }
    }
    return {};
}

// The empty folder "run" in work, laid out by lay when given: each run of a
// test starts from it.
inline fs::path FreshRunFolder(const fs::path& work,
                               const std::function<void(const fs::path&)>& lay = {})
{
    const fs::path folder = work / "run";
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (lay)
        lay(folder);
    return folder;
}

// Counts the scenario's calls, then runs it for every call N and every mode;
// expects every run to be judged sound except the known failures.
inline void Sweep(const SScenario& s, const std::vector<SKnownFailure>& known = {})
{
    const auto start = std::chrono::steady_clock::now();
    ScopedTempDir work;
    const fs::path logs = work.path() / "logs";
    fs::create_directories(logs);
    uint64_t runs = 0;
    auto fresh = [&](const std::string& name) {
        const fs::path folder = work.path() / name;
        fs::create_directories(folder);
        s.lay(folder);
        return folder;
    };
    // The old document of the folder, for the byte comparisons.
    const fs::path probe = fresh("probe");
    const std::vector<uint8_t> old =
        fs::exists(probe / s.target) ? Bytes(probe / s.target) : std::vector<uint8_t>();
    const SRun counted = RunInChild(probe, logs / "probe", {lxfault::EMode::eCount, 0, 0}, s.run);
    ++runs;
    ASSERT_FALSE(counted.crashed) << s.name << ": " << counted.trace;
    ASSERT_TRUE(counted.allOk) << s.name << " fails without a fault";
    ASSERT_EQ("", s.compareNew(probe / s.target, ECheck::eExact)) << s.name << " without a fault";
    ASSERT_GT(counted.calls, 0u);
    const std::vector<std::string> kinds = CallKinds(counted.trace);
    ASSERT_EQ(counted.calls, kinds.size());
    std::vector<std::string> problems, accepted;
    for (const SModeCase& m : Modes()) {
        for (uint64_t n = 1; n <= counted.calls; ++n) {
            if (!Tried(m, kinds[n - 1]) || (s.sampleRepeats && InsideRepeat(kinds, n)))
                continue;
            const std::string runName =
                std::string(m.name) + " " + std::to_string(n) + " (" + kinds[n - 1] + ")";
            const fs::path folder = fresh("run");
            const fs::path logHome = logs / std::to_string(runs);
            const SRun run = RunInChild(folder, logHome, {m.mode, n, m.error}, s.run);
            ++runs;
            const std::string why = Judge(s, folder, run, old);
            if (!why.empty()) {
                bool isKnown = false;
                for (const SKnownFailure& k : known)
                    isKnown = isKnown || ((!*k.scenario || s.name == k.scenario) &&
                                          (!*k.mode || std::string(m.name) == k.mode) &&
                                          why.find(k.problem) != std::string::npos);
                (isKnown ? accepted : problems)
                    .push_back(runName + ": " + why +
                               (run.trace.empty() ? "" : "\n    calls: " + run.trace));
            }
            std::error_code ec;
            fs::remove_all(folder, ec);
            fs::remove_all(logHome, ec);
        }
    }
    Tally(s.name, counted.calls, runs, start, problems, accepted);
}

} // namespace lxsweep
