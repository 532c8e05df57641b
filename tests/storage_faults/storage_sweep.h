// The sweep of the storage-fault tests: a scenario runs once to count its
// file calls, then once per call N and per way of failing it, each run in a
// child process over a fresh folder. The parent then judges what the run
// left behind: either a call reported a failure and the old document is
// there (byte for byte where it was replaced as a whole), or every call
// succeeded and the new document reads back exactly.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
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

inline std::vector<uint8_t> Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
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

// What a document must read back as.
struct SExpected {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<double> times;
    bool timed = true;      // the times are there to compare
    bool positions = false; // kX, kY, kZ on every frame
    std::map<std::u16string, std::vector<uint8_t>> custom;
    bool var = false; // kVarName holds the int 42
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

// The format's writer on path: attributes, a time loop, every frame of the
// series with its time and the fixed position, custom data; false at the
// first call that fails (Close included).
inline bool WriteWithFormatWriter(const fs::path& path, bool jp2, uint32_t series, uint32_t frames,
                                  bool close = true)
{
    using namespace lxtest_documents;
    const std::u16string wide = U16(path.string().c_str());
    ILxOutputImageFile* out =
        jp2 ? LX_CreateJp2OutputFile(wide.c_str()) : LX_CreateQx2OutputFile(wide.c_str(), false);
    if (!out)
        return false;
    out->AddRef();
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
    bool ok = out->SetImageAttributes(a) == 0;
    ExperimentOwner time = Level(SLxExperiment::eEtTime, frames, 0);
    ok = ok && out->SetExperiment(*time, nullptr) == 0;
    const lxtest_documents::SDocument d{"sweep", "",    jp2,    kWidth,   kHeight,
                                        1,       kBits, frames, {0, 0, 0}};
    SLxPictureMetadata md = PlainMetadata(d, 0);
    md.dXPos = kX;
    md.dYPos = kY;
    md.dZPos = kZ;
    for (uint32_t f = 0; f < frames && ok; ++f) {
        md.dTimeMSec = Time(series, f);
        ok = out->SetImageMetadata(f, md, 0) == 0 &&
             out->SetImageData(f, Frame(series, f).data(), nullptr, nullptr) == 0;
    }
    const std::vector<uint8_t> custom = CustomBytes(series);
    ok = ok && out->SetCustomData(series ? kCustomName : kOldCustomName, custom.data(),
                                  uint32_t(custom.size())) == 0;
    if (!close) {
        // A writer that stops here, as if killed: nothing closes the file.
        return ok;
    }
    ok = out->Close() == 0 && ok;
    out->Release();
    return ok;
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
inline bool AddCustomData(const fs::path& path, bool jp2, uint32_t series)
{
    const std::u16string wide = U16(path.string().c_str());
    ILxOutputImageFile* out =
        jp2 ? LX_CreateJp2OutputFile(wide.c_str()) : LX_CreateQx2OutputFile(wide.c_str(), true);
    if (!out)
        return false;
    out->AddRef();
    const std::vector<uint8_t> custom = CustomBytes(series);
    bool ok = out->SetCustomData(kCustomName, custom.data(), uint32_t(custom.size())) == 0 &&
              out->SetCustomDataVar(kVarName, CLxVariant(42, CLxStringW(kVarName))) == 0;
    ok = out->Close() == 0 && ok;
    out->Release();
    return ok;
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
// its time and the fixed position; false at the first call that fails.
inline bool CopyThroughDocument(IJp2InputFile* source, const fs::path& path, uint32_t series)
{
    IJp2OutputFile* out = CreateJp2OutputFile(U16(path.string().c_str()).c_str(), source);
    if (!out)
        return false;
    bool ok = out->SetImageInfo(kWidth, kHeight, kBits);
    for (uint32_t seq = 0; ok && seq < source->GetImageCount(); ++seq)
        ok = out->SetTime(seq, Time(series, seq)) && out->SetPosition(seq, kX, kY, kZ) &&
             out->WriteImage(seq, Frame(series, seq).data());
    out->Release();
    return ok;
}

// Differences between the document at path and e, read through the format
// readers (custom data included); empty when it reads back exactly. With
// servedOnly, frames and times that cannot be read are no difference, and
// extra frames are not: only what is served must be right.
inline std::string CompareFormat(const fs::path& path, const SExpected& e, bool servedOnly = false)
{
    const std::u16string wide = U16(path.string().c_str());
    ILxInputImageFile* in = LX_CreateQx2InputFile(wide.c_str());
    if (!in)
        in = LX_CreateJp2InputFile(wide.c_str());
    if (!in)
        return servedOnly ? "" : "does not open";
    in->AddRef();
    std::string why;
    SLxImageAttributes a{};
    if (in->GetImageAttributes(a) != 0) {
        if (!servedOnly)
            why = "no attributes";
    } else if (a.uiWidth != kWidth || a.uiHeight != kHeight || a.uiWidthBytes != kRowBytes) {
        why = "attributes " + std::to_string(a.uiWidth) + "x" + std::to_string(a.uiHeight);
    } else if (!servedOnly && a.uiSequenceCount != e.frames.size()) {
        why = std::to_string(a.uiSequenceCount) + " frames, not " + std::to_string(e.frames.size());
    }
    for (uint32_t f = 0; why.empty() && f < a.uiSequenceCount; ++f) {
        std::vector<uint8_t> got(size_t(kRowBytes) * kHeight);
        const int rc = in->GetImageData(f, got.data(), 0, 0);
        if (rc != 0) {
            if (!servedOnly)
                why = "frame " + std::to_string(f) + " unreadable (" + std::to_string(rc) + ")";
            continue;
        }
        if (f >= e.frames.size() || got != e.frames[f]) {
            why = "frame " + std::to_string(f) + " served with wrong pixels";
            break;
        }
        SLxPictureMetadata md;
        if (in->GetImageMetadata(f, md, 0) != 0) {
            if (!servedOnly)
                why = "frame " + std::to_string(f) + " has no metadata";
            continue;
        }
        // Served only: a frame without its metadata (time 0) is not served wrong.
        if ((servedOnly && md.dTimeMSec <= 0) || !e.timed)
            continue;
        if (md.dTimeMSec != e.times[f])
            why = "frame " + std::to_string(f) + " time " + std::to_string(md.dTimeMSec) +
                  ", not " + std::to_string(e.times[f]);
        else if (e.positions && (md.dXPos != kX || md.dYPos != kY || md.dZPos != kZ))
            why = "frame " + std::to_string(f) + " position lost";
    }
    for (const auto& c : e.custom) {
        if (!why.empty())
            break;
        CLxByteArray got;
        const int rc = in->GetCustomData(c.first.c_str(), got);
        if (rc != 0) {
            if (!servedOnly)
                why =
                    "custom data " + U8(c.first.c_str()) + " missing (" + std::to_string(rc) + ")";
        } else if (std::vector<uint8_t>(got.GetData(), got.GetData() + got.GetSize()) != c.second) {
            why = "custom data " + U8(c.first.c_str()) + " differs";
        }
    }
    if (why.empty() && e.var) {
        CLxVariant v;
        const int rc = in->GetCustomDataVar(kVarName, v);
        if (rc != 0 && !servedOnly)
            why = "custom variant missing (" + std::to_string(rc) + ")";
        else if (rc == 0 && !(v == 42))
            why = "custom variant differs";
    }
    in->Release();
    return why;
}

// Differences between the document at path and e through IJp2InputFile.
// With incomplete, a frame whose record the file lacks may have the default
// position (-1 on every axis).
inline std::string CompareDocument(const fs::path& path, const SExpected& e,
                                   bool servedOnly = false, bool incomplete = false)
{
    SOpenDocument d(path);
    if (!d.p)
        return servedOnly ? "" : "does not open";
    const uint32_t count = d.p->GetImageCount();
    if (!servedOnly && count != e.frames.size())
        return std::to_string(count) + " images, not " + std::to_string(e.frames.size());
    for (uint32_t seq = 0; seq < count; ++seq) {
        uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
        std::vector<uint8_t> got(size_t(kRowBytes) * kHeight);
        if (!d.p->GetImageInfo(seq, &w, &wb, &h, &comps, &bits) || w != kWidth || h != kHeight ||
            wb != kRowBytes || !d.p->GetImage(seq, got.data())) {
            if (servedOnly)
                continue;
            return "image " + std::to_string(seq) + " unreadable";
        }
        if (seq >= e.frames.size() || got != e.frames[seq])
            return "image " + std::to_string(seq) + " served with wrong pixels";
        double t = 0, x = 0, y = 0, z = 0;
        const bool timed = d.p->GetTime(seq, &t);
        if ((servedOnly && (!timed || t <= 0)) || !e.timed)
            continue;
        if (!timed || t != e.times[seq])
            return "image " + std::to_string(seq) + " time " + std::to_string(t);
        const bool placed = d.p->GetPosition(seq, &x, &y, &z);
        const bool unplaced = !placed || (incomplete && x == -1.0 && y == -1.0 && z == -1.0);
        if (e.positions && !(servedOnly && unplaced) && (!placed || x != kX || y != kY || z != kZ))
            return "image " + std::to_string(seq) + " position " + std::to_string(x) + ", " +
                   std::to_string(y) + ", " + std::to_string(z) + (placed ? "" : " (not read)");
    }
    return {};
}

// What a child reported of its run.
struct SRun {
    bool crashed = false; // ended by a signal the plan did not send, or exit code != 0
    bool killed = false;  // ended by the plan's kill
    bool allOk = false;   // every call of the scenario succeeded
    bool fired = false;   // the plan failed a call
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
inline SRun
RunInChild(const fs::path& folder, const fs::path& logHome, const lxfault::SPlan& plan,
           const std::function<bool(const fs::path&, const std::function<void()>&)>& scenario)
{
    SRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        run.crashed = true;
        run.trace = "pipe failed";
        return run;
    }
    CLxLogFile::CloseLog();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        setenv("XDG_DATA_HOME", logHome.c_str(), 1);
        const bool ok = scenario(folder, [&] { lxfault::Arm(folder.string(), plan); });
        const uint64_t calls = lxfault::Disarm();
        CLxLogFile::CloseLog();
        std::string report = std::string(ok ? "1" : "0") + (lxfault::Fired() ? "1" : "0") + " " +
                             std::to_string(calls) + " " + lxfault::Trace() + "\n" + ChildNote();
        const char* p = report.data();
        size_t left = report.size();
        while (left) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[4096];
    // A run that hangs is ended after a minute and reported.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool hung = false;
    while (true) {
        struct pollfd ready = {fds[0], POLLIN, 0};
        if (poll(&ready, 1, 1000) == 0) {
            if (std::chrono::steady_clock::now() < deadline)
                continue;
            hung = true;
            kill(child, SIGKILL);
            break;
        }
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        report.append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (hung) {
        run.crashed = true;
        run.trace = "hung";
    } else if (WIFSIGNALED(status)) {
        run.killed = plan.mode == lxfault::EMode::eKillBefore && WTERMSIG(status) == SIGKILL;
        run.crashed = !run.killed;
        if (run.crashed)
            run.trace = "ended by signal " + std::to_string(WTERMSIG(status));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.size() < 3) {
        run.crashed = true;
        run.trace = "exit " + std::to_string(WEXITSTATUS(status));
    } else {
        run.allOk = report[0] == '1';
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
    // Lays out the folder before the run (in the parent).
    std::function<void(const fs::path&)> lay;
    std::function<bool(const fs::path&, const std::function<void()>&)> run;
    // The differences of the document at the path from the new one, and
    // (servedOnly) whether what it serves is wrong.
    std::function<std::string(const fs::path&, bool servedOnly)> compareNew;
    // For in-place changes: the differences from the old document's content.
    std::function<std::string(const fs::path&, bool servedOnly)> compareOld;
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

inline const std::vector<SModeCase>& Modes()
{
    static const std::vector<SModeCase> modes = {
        {"ENOSPC once", lxfault::EMode::eFailOnce, ENOSPC, {"write", "fsync", "fallocate"}},
        {"EIO once", lxfault::EMode::eFailOnce, EIO, {}},
        {"writes fail from",
         lxfault::EMode::eFailWritesFrom,
         ENOSPC,
         {"write", "fsync", "fallocate"}},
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

// What is wrong with what the run left in folder; empty when nothing is.
inline std::string Judge(const SScenario& s, const fs::path& folder, const SRun& run,
                         const std::vector<uint8_t>& old)
{
    if (run.crashed)
        return "crashed: " + run.trace;
    const fs::path target = folder / s.target;
    const std::string stem = fs::path(s.target).stem().string();
    const std::string extension = fs::path(s.target).extension().string();
    std::vector<fs::path> partials;
    const std::vector<std::string> names = Names(folder);
    for (const std::string& name : names) {
        // The JPEG 2000 writer's side file, with what it keeps of a document
        // that did not close.
        const std::string side = ".endmeta";
        if (name.size() > side.size() &&
            name.compare(name.size() - side.size(), side.size(), side) == 0 &&
            std::count(names.begin(), names.end(), name.substr(0, name.size() - side.size())))
            continue;
        if (name == s.target)
            continue;
        const bool partial =
            s.kind != EKind::eNewPath && name.rfind(stem + ".partial-", 0) == 0 &&
            name.size() == stem.size() + 15 + extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
        if (!partial)
            return "left " + name;
        partials.push_back(folder / name);
    }
    if (partials.size() > 1)
        return "left " + std::to_string(partials.size()) + " partial files";
    const bool exists = fs::exists(target);
    const bool reported = !run.allOk;
    const bool unchanged = s.kind != EKind::eNewPath && exists && Bytes(target) == old;
    std::string why;
    if (!unchanged && exists) {
        const std::string asNew = s.compareNew(target, false);
        if (asNew.empty()) {
            if (!partials.empty())
                return "a partial file beside the new document";
            return {};
        }
        if (s.kind == EKind::eReplace)
            return "the document is neither the old one nor the new one: " + asNew;
        if (s.kind == EKind::eInPlace) {
            const std::string asOld = s.compareOld(target, false);
            if (!asOld.empty())
                return "the document lost old content: " + asOld;
            const std::string served = s.compareNew(target, true);
            if (!served.empty())
                return "the document serves wrong data: " + served;
        } else {
            const std::string served = s.compareNew(target, true);
            if (!served.empty())
                return "the incomplete document serves wrong data: " + served;
        }
    } else if (!exists && s.kind != EKind::eNewPath) {
        return "the document is gone";
    }
    for (const fs::path& p : partials) {
        const std::string served = s.compareNew(p, true);
        if (!served.empty())
            return "the partial file serves wrong data: " + served;
    }
    // The new document is not there: the failure must have been reported
    // (a caller's call false, or, where no call can say it, a log record).
    if (run.killed)
        return {};
    if (!run.fired)
        return "no fault, yet no new document";
    if (!reported && run.log.find((folder / stem).string()) == std::string::npos)
        return "failure reported by no call and no log record";
    return why;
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
    ASSERT_EQ("", s.compareNew(probe / s.target, false)) << s.name << " without a fault";
    ASSERT_GT(counted.calls, 0u);
    const std::vector<std::string> kinds = CallKinds(counted.trace);
    ASSERT_EQ(counted.calls, kinds.size());
    std::vector<std::string> problems, accepted;
    for (const SModeCase& m : Modes()) {
        for (uint64_t n = 1; n <= counted.calls; ++n) {
            if (!Tried(m, kinds[n - 1]))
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
