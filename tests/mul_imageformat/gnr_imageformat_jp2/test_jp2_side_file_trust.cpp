// A side file is taken only into the killed writer's file it was written
// for, and only within what that file holds: stray side files beside other
// files change nothing, and damaged ones of a killed writer never hide a
// complete codestream, show an image without one, or put a text into the
// repaired file that does not read whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "jp2_document_writer.h"
#include "jp2_test_support.h"
#include "jp2_writer_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SideFile.h"
#include "test_support.h"
#include "w32_system/debugging/log_sandbox.h"

namespace
{

namespace fs = std::filesystem;
using namespace jp2test;

// Each frame is 16 by 8 pixels, and three frames are written. kTimes holds one time per frame,
// indexed by frame number, so WriteRecords and KillWriter must never be asked for more than
// kFrames frames.
constexpr uint32_t kW = 16, kH = 8, kFrames = 3;
const double kTimes[kFrames] = {0.5, 1000.5, 2000.5};

// What a reader shows of a document, one line per item, for comparing two
// opens and for the checks below.
struct Shown {
    uint32_t frames = 0;
    uint32_t components = 0;
    uint32_t bits = 0;
    std::vector<std::string> times;    // "-" where the file holds no record
    std::vector<std::string> channels; // frame f's first plane
    std::string calibration;
    std::string loops;
    // Builds one line from every field so that two opens can be compared with a single string
    // equality, for example "3 frames, 1 components, 8 bits; times 0.5000 1000.5000 2000.5000;
    // ...". Channel names are cut to 40 characters here but stay whole in the channels field.
    std::string Text() const
    {
        std::string t = std::to_string(frames) + " frames, " + std::to_string(components) +
                        " components, " + std::to_string(bits) + " bits; times";
        for (const std::string& s : times)
            t += " " + s;
        t += "; channels";
        for (const std::string& s : channels)
            t += " " + s.substr(0, 40);
        return t + "; calibration " + calibration + "; loops " + loops;
    }
};

// Prints with four decimals so that written and shown times compare as text: 1000.5 becomes
// "1000.5000", and a value that differs only past the fourth decimal prints the same.
std::string Number(double v)
{
    char text[64];
    snprintf(text, sizeof text, "%.4f", v);
    return text;
}

// Gives an empty Shown, with zero frames and no lines, when the attributes cannot be read.
// Otherwise it fills one time and one channel per frame, then the calibration of frame 0 and the
// experiment's loops, so every reader call the checks care about ends up in the text.
Shown Show(CLxJP2InputFile& r)
{
    Shown s;
    SLxImageAttributes a{};
    if (r.GetImageAttributes(a) != 0)
        return s;
    s.frames = a.uiSequenceCount;
    s.components = a.uiComp;
    s.bits = a.uiBpcSignificant;
    // At most eight frames are listed, so a reader that shows an absurd frame count still gives a
    // short line.
    for (uint32_t f = 0; f < s.frames && f < 8; ++f) {
        SLxPictureMetadata md;
        const int status = r.GetImageMetadata(f, md, 0);
        // A frame gets "error N" when its metadata call fails, "-" when the reader holds no record
        // for it, and the time otherwise. That lets Check tell a missing record apart from a wrong
        // value.
        s.times.push_back(status != 0               ? "error " + std::to_string(status)
                          : r.HoldsImageMetadata(f) ? Number(md.dTimeMSec)
                                                    : "-");
        // The channel is left empty when the call failed or the frame has no planes, because
        // sPlane[0] is read only when uiCount is nonzero.
        s.channels.push_back(status == 0 && md.sPicturePlanes.uiCount
                                 ? U8(md.sPicturePlanes.sPlane[0].sDescription.GetString())
                                 : "");
    }
    double calibration = 0, aspect = 0;
    CLxStringW objective;
    const int status = r.GetCalibration(0, calibration, aspect, objective);
    // The status goes first, so a calibration the reader could not give still shows up as text,
    // for example "0 0.2500/1.0000" for the written values.
    s.calibration = std::to_string(status) + " " + Number(calibration) + "/" + Number(aspect);
    SLxExperiment* e = nullptr;
    // When Alloc fails, loops stays empty and the text shows "loops " with nothing after it.
    // FreeRecursive releases whatever GetExperiment filled in.
    if (SLxExperiment::Alloc(&e) == 0) {
        const int got = r.GetExperiment(*e, 0);
        // The text is "type T of N", with N from GetAllImagesCount. For the written time loop of
        // three this is "type 1 of 3".
        s.loops = got != 0 ? "status " + std::to_string(got)
                           : "type " + std::to_string(e->eType) + " of " +
                                 std::to_string(CLxExperimentAPI::GetAllImagesCount(e));
        SLxExperiment::FreeRecursive(e);
    }
    return s;
}

// The writer's frame f (one 8-bit component).
Bytes WrittenFrame(uint32_t f)
{
    // Check decodes each frame and compares it with this call's result, so the writer and the
    // check must pass the same frame index.
    return jp2writer::Frame(kW, kH, 1, 8, 40 + f);
}

// Writes the document's frames and records: times, channel "Cells",
// calibration 0.25, a time loop of kFrames. Close only when asked.
bool WriteRecords(ILxOutputImageFile* w, uint32_t frames)
{
    // The time loop is declared with kFrames entries even when fewer frames are written. The
    // one-frame test therefore still carries a loop of three in its records.
    SLxExperiment* time = nullptr;
    if (SLxExperiment::Alloc(&time) != 0 ||
        SLxExperiment::Init(*time, SLxExperiment::eEtTime, true, kFrames, 0, 0) != 0)
        return false;
    time->uLoopPars.sTimeLoop.dPeriod = 1000.0;
    // Attributes and the experiment are set once before any frame. The experiment is freed right
    // after SetExperiment returns.
    bool ok = w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)) == 0 &&
              w->SetExperiment(*time, nullptr) == 0;
    SLxExperiment::FreeRecursive(time);
    // The loop stops at the first failed call, because ok short-circuits every later call. The
    // caller learns only that something failed, not which call it was.
    for (uint32_t f = 0; ok && f < frames; ++f) {
        SLxPictureMetadata md;
        md.dTimeMSec = kTimes[f];
        // Each frame gets a single plane named "Cells", calibration 0.25 with aspect 1.0, and
        // objective "x20". These are the values the expected texts of the tests hold.
        ok = SLxPicturePlanes::MakeMono(md.sPicturePlanes) == 0;
        if (ok)
            md.sPicturePlanes.sPlane[0].sDescription = CLxStringW(u"Cells");
        ok = ok && w->SetImageData(f, WrittenFrame(f).data(), nullptr, nullptr) == 0 &&
             w->SetImageMetadata(f, md, 0) == 0 &&
             w->SetCalibration(f, 0.25, 1.0, true, CLxStringW(u"x20")) == 0;
    }
    return ok;
}

// A writer of a new document at path killed before Close: its temporary
// and side file, read back.
struct Killed {
    // file and side are the bytes of the killed writer's temporary file and of its side file. ok
    // is set only when both were read and neither is empty.
    Bytes file, side;
    bool ok = false;
};

// The child writes its records and then sends SIGKILL to itself, so Close never runs and both
// files stay as they were mid-write. If writing fails, the child exits with status 1 and no
// signal, which leaves ok false. The parent reads both files into memory and removes them, so the
// shared folder is empty for the next caller.
Killed KillWriter(const fs::path& folder, uint32_t frames)
{
    Killed k;
    const fs::path path = folder / "doc.jp2";
    const lxtest::SChildEnd end = lxtest::RunInChild([&] {
        ILxOutputImageFile* w = LX_CreateJp2OutputFile(U16(path.c_str()).c_str());
        if (!w || !WriteRecords(w, frames))
            _exit(1);
        kill(getpid(), SIGKILL);
        _exit(2);
    });
    // Any ending other than SIGKILL means the records were not all written, so no files are read.
    if (end.Signal() != SIGKILL)
        return k;
    const fs::path temporary = BeingWritten(path);
    // When BeingWritten returns the document path itself, no temporary file was found, and nothing
    // is read.
    if (temporary == path)
        return k;
    k.file = ReadFile(temporary);
    k.side = ReadFile(temporary.string() + ".endmeta");
    // Both files are removed from disk even when ok ends up false, so a failed kill leaves no
    // files behind for other tests.
    k.ok = !k.file.empty() && !k.side.empty();
    fs::remove(temporary);
    fs::remove(temporary.string() + ".endmeta");
    return k;
}

std::unique_ptr<CLxJP2InputFile> OpenReader(const fs::path& p)
{
    // The tests wrap this call in ASSERT_NO_THROW wherever a damaged side file is present, so a
    // failed open is reported as a test failure rather than ending the run.
    return std::make_unique<CLxJP2InputFile>(nullptr, U16(p.c_str()).c_str());
}

// ---- Stray side files

enum class Stray {
    Random,
    OwnFrameRecord,
    AttributesOnly,
    OtherRun,
    CutHeader,
    Empty,
    HeaderOnly,
    Fifo,
    DeviceLink,
    NullLink,
    Folder,
    Socket,
    LinkLoop
};

struct SStrayCase {
    const char* name;
    Stray kind;
};

const SStrayCase kStrays[] = {
    {"4 KiB of random bytes", Stray::Random},
    {"the document's own record of frame 1", Stray::OwnFrameRecord},
    {"only the attributes text", Stray::AttributesOnly},
    {"another run's side file", Stray::OtherRun},
    {"another run's side file cut inside its header", Stray::CutHeader},
    {"an empty file", Stray::Empty},
    {"a header naming no file", Stray::HeaderOnly},
    {"a FIFO", Stray::Fifo},
    {"a link to /dev/zero", Stray::DeviceLink},
    {"a link to /dev/null", Stray::NullLink},
    {"a folder", Stray::Folder},
    {"a socket", Stray::Socket},
    {"a link to itself", Stray::LinkLoop},
};

class Jp2StraySideFile : public ::testing::Test
{
  protected:
    // One killed writer per suite, made before its first test. Its bytes are shared through other
    // by every stray kind that copies from them.
    static void SetUpTestSuite() { other = new Killed(KillWriter(Folder().path(), kFrames)); }
    static void TearDownTestSuite()
    {
        delete other;
        other = nullptr;
    }
    // The folder is a function-local static, so it lives until the program ends. KillWriter
    // removes its files, so the folder stays empty.
    static ScopedTempDir& Folder()
    {
        static ScopedTempDir folder;
        return folder;
    }

    // Places the stray side file beside p; false when the kind cannot be
    // made here.
    bool Place(const fs::path& p, Stray kind)
    {
        const std::string side = p.string() + ".endmeta";
        // A fixed seed makes the 4 KiB of random bytes the same on every run, so a failure can be
        // repeated.
        std::mt19937 rng(7);
        switch (kind) {
        case Stray::Random: {
            Bytes b(4096);
            for (uint8_t& c : b)
                c = uint8_t(rng());
            WriteFile(side, b);
            return true;
        }
        case Stray::OwnFrameRecord:
        case Stray::AttributesOnly: {
            // The texts of the killed writer's side file, without a header
            // (as an older writer wrote them) and with one naming its file.
            const std::string texts(other->side.begin() + long(kJp2SideFileHeaderSize),
                                    other->side.end());
            // Frame records carry their index as _SEQUENCE_INDEX, and the attributes text has its
            // own element. The chosen key selects one text, and the case returns false when the
            // killed writer's side file does not hold it.
            const std::string key = kind == Stray::OwnFrameRecord ? "_SEQUENCE_INDEX=\"1\""
                                                                  : "<AdvancedImageAttributes>";
            const size_t at = texts.find(key);
            if (at == std::string::npos)
                return false;
            // The text runs from the comment that opens it, found backwards from the key, through
            // its zero byte inclusive, since end + 1 - start counts that byte.
            const size_t start = texts.rfind("<!--", at);
            const size_t end = texts.find('\0', at);
            const std::string text = texts.substr(start, end + 1 - start);
            WriteFile(side, Bytes(text.begin(), text.end()));
            return true;
        }
        case Stray::OtherRun:
            WriteFile(side, other->side);
            return true;
        case Stray::CutHeader:
            // Only the first 30 bytes of the other run's side file are written. The case's name
            // places that cut inside the header.
            WriteFile(side, Bytes(other->side.begin(), other->side.begin() + 30));
            return true;
        case Stray::Empty:
            WriteFile(side, Bytes{});
            return true;
        case Stray::HeaderOnly: {
            // This is the same header the side-file-making tests use, with no text after it.
            const std::string header = LX_Jp2SideFileHeader(-1);
            WriteFile(side, Bytes(header.begin(), header.end()));
            return true;
        }
        case Stray::Fifo:
            // Opening a FIFO for reading without O_NONBLOCK waits for a writer. The two opens in
            // the test below finishing shows the reader did not wait on this entry.
            return mkfifo(side.c_str(), 0600) == 0;
        case Stray::DeviceLink:
            return symlink("/dev/zero", side.c_str()) == 0;
        case Stray::NullLink:
            return symlink("/dev/null", side.c_str()) == 0;
        case Stray::Folder:
            return fs::create_directory(side);
        case Stray::Socket: {
            // Binding creates the socket's entry in the folder, and that entry stays after the
            // socket is closed. A path longer than sun_path can hold cannot be bound, so the case
            // returns false.
            const int s = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            if (s < 0 || side.size() >= sizeof a.sun_path)
                return false;
            // The copy includes the terminating zero. The size check above keeps it inside
            // sun_path.
            memcpy(a.sun_path, side.c_str(), side.size() + 1);
            const bool bound = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(s);
            return bound;
        }
        case Stray::LinkLoop:
            // A link that names itself fails with ELOOP on any open that follows links.
            return symlink(side.c_str(), side.c_str()) == 0;
        }
        return false;
    }

    static Killed* other;
};

Killed* Jp2StraySideFile::other = nullptr;

// Beside a closed document of ours and a file of another program, every
// kind of stray side file: the document reads its own records, is never
// rewritten, opens, and the side file stays as it was; the log says why it
// was left aside.
TEST_F(Jp2StraySideFile, IsLeftAsideAndChangesNothing)
{
    // Three kinds copy from the killed writer's side file, so the whole test needs that writer to
    // have been killed as planned.
    ASSERT_TRUE(other->ok);
    ScopedTempDir dir;
    const fs::path ours = dir.path() / "ours.jp2";
    {
        // This document is written and closed normally, so it is complete and has no side file of
        // its own.
        ILxOutputImageFile* w = LX_CreateJp2OutputFile(U16(ours.c_str()).c_str());
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(WriteRecords(w, kFrames));
        ASSERT_EQ(w->Close(), 0);
        w->Release();
    }
    // The outside file is written without this writer's own boxes. Its reader text is only
    // compared with itself, because no expected text is known for it.
    const fs::path outside = dir.path() / "outside.jp2";
    jp2doc::DocumentOptions o;
    o.ownBoxes = false;
    ASSERT_TRUE(
        jp2doc::WriteDocument(U16(outside.c_str()).c_str(), jp2doc::MakePicture(kW, kH, 1, 8), o));
    for (const fs::path& doc : {ours, outside}) {
        const Bytes bytes = ReadFile(doc);
        // The bytes and the reader's text are taken before any stray entry is placed, and they are
        // the baseline every stray kind is compared against.
        const std::string alone = Show(*OpenReader(doc)).Text();
        if (doc == ours) {
            EXPECT_EQ(alone, "3 frames, 1 components, 8 bits; times 0.5000 1000.5000 2000.5000; "
                             "channels Cells Cells Cells; calibration 0 0.2500/1.0000; loops "
                             "type 1 of 3");
        }
        for (const SStrayCase& c : kStrays) {
            SCOPED_TRACE(doc.filename().string() + " beside " + c.name);
            const fs::path side = doc.string() + ".endmeta";
            // remove_all, because the previous kind may have left a folder, which remove alone
            // cannot delete when it is not empty.
            fs::remove_all(side);
            ASSERT_TRUE(Place(doc, c.kind));
            struct stat before;
            // lstat looks at a link itself rather than its target, so the mode check below also
            // notices a link replaced by a file.
            ASSERT_EQ(lstat(side.c_str(), &before), 0);
            // Only a regular file is read back. Reading a FIFO could block, and a link to
            // /dev/zero would never end.
            const Bytes sideBytes = S_ISREG(before.st_mode) ? ReadFile(side) : Bytes();
            LogSandbox log;
            // Two opens in turn: the second shows that the first neither took the stray entry in
            // nor changed anything it would read.
            for (int open = 0; open < 2; ++open) {
                std::unique_ptr<CLxJP2InputFile> r;
                ASSERT_NO_THROW(r = OpenReader(doc));
                EXPECT_FALSE(r->WasRepairedInPlace());
                EXPECT_EQ(Show(*r).Text(), alone);
            }
            EXPECT_TRUE(ReadFile(doc) == bytes) << "the document was rewritten";
            struct stat after;
            ASSERT_EQ(lstat(side.c_str(), &after), 0) << "the side file was removed";
            // The same mode means the entry is still of the same kind, with the same permissions.
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (S_ISREG(before.st_mode)) {
                EXPECT_TRUE(ReadFile(side) == sideBytes);
            }
            const std::string text = log.logText();
            EXPECT_FALSE(LogSandbox::linesWith(text, "left aside").empty()) << text;
            fs::remove_all(side);
        }
    }
}

// ---- The check of a side file's texts

// Namespace well-formedness, as XML parsers with namespaces (expat under
// jpylyzer) take it: the verdicts are theirs.
TEST(Jp2SideFileText, OnlyNamespaceWellFormedXmlPasses)
{
    // Each pair is a text and the verdict under XML namespace rules. For example, a name may hold
    // at most one colon, a local name cannot start with a digit or a hyphen, a prefix cannot be
    // bound to an empty name, and a declaration reaches only its own element and the elements
    // inside it. Two attributes with the same local name and the same namespace name are
    // duplicates even under different prefixes, and the character reference case is resolved
    // before that comparison.
    const struct {
        const char* text;
        bool wellFormed;
    } cases[] = {
        {"<a x:value=\"1\"/>", false},
        {"<a :untype=\"1\"/>", false},
        {"<a untype:=\"1\"/>", false},
        {"<a:b xmlns:a=\"u\"/>", true},
        {"<a:b:c xmlns:a=\"u\"/>", false},
        {"<:a/>", false},
        {"<a:/>", false},
        {"<xmlns:a/>", false},
        {"<a xmlns:p=\"\"/>", false},
        {"<a xmlns=\"\"/>", true},
        {"<a xml:lang=\"en\"/>", true},
        {"<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:x=\"1\"/>", true},
        {"<a xmlns:xml=\"u\"/>", false},
        {"<a xmlns:xmlns=\"u\"/>", false},
        {"<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>", false},
        {"<a xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>", false},
        {"<a xmlns=\"http://www.w3.org/2000/xmlns/\"/>", false},
        {"<a xmlns=\"http://www.w3.org/XML/1998/namespace\"/>", false},
        {"<a xmlns:p=\"u\" xmlns:q=\"u\" p:x=\"1\" q:x=\"2\"/>", false},
        {"<a xmlns:p=\"&#117;\" p:x=\"1\" xmlns:q=\"u\" q:x=\"2\"/>", false},
        {"<a xmlns:p=\"u\" xmlns:q=\"v\" p:x=\"1\" q:x=\"2\" x=\"3\"/>", true},
        {"<a xmlns:p=\"u\" p:1x=\"1\"/>", false},
        {"<a xmlns:p=\"u\" p:-x=\"1\"/>", false},
        {"<a xmlns:p=\"u\" p:x.y=\"1\"/>", true},
        {"<a xmlns:p=\"u\"><p:b/></a>", true},
        {"<a><p:b xmlns:p=\"u\"/><p:c/></a>", false},
        {"<a xmlns:p=\"u\"><b xmlns:p=\"v\"><p:c/></b><p:d/></a>", true},
        {"<a><?p:q x?></a>", false},
        {"<?xml version=\"1.0\"?><a/>", true},
    };
    // The length is passed explicitly, so the check reads exactly the text's bytes and needs no
    // terminating zero.
    for (const auto& c : cases)
        EXPECT_EQ(LX_Jp2TextWellFormed(reinterpret_cast<const uint8_t*>(c.text), strlen(c.text)),
                  c.wellFormed)
            << c.text;
}

// ---- Damaged side files beside a killed writer's file

// The side file's texts: [start, end) of each, its zero byte at end.
std::vector<std::pair<size_t, size_t>> Texts(const Bytes& side)
{
    // Texts start after the header and each one ends at its zero byte. Bytes after the last zero
    // byte form no entry. For example, a header of H bytes followed by "A\0BC\0" gives (H, H+1)
    // and (H+2, H+4).
    std::vector<std::pair<size_t, size_t>> texts;
    size_t start = kJp2SideFileHeaderSize;
    for (size_t i = start; i < side.size(); ++i)
        if (side[i] == 0) {
            texts.emplace_back(start, i);
            start = i + 1;
        }
    return texts;
}

// The side file with `from` replaced by `to` in its texts.
Bytes Replaced(const Bytes& side, const std::string& from, const std::string& to)
{
    std::string s(side.begin(), side.end());
    // The search starts after the header, so the header is never changed. It resumes past the
    // inserted text, so a replacement that contains from is not matched again. Every occurrence in
    // the texts is replaced.
    for (size_t at = s.find(from, kJp2SideFileHeaderSize); at != std::string::npos;
         at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return Bytes(s.begin(), s.end());
}

// Frame 2's picture metadata text with its index given as `index`.
Bytes FrameIndexAs(const Bytes& side, const std::string& index)
{
    // rfind takes the last occurrence, which is the last record written for frame 2. When the key
    // is missing, the result is empty Bytes, which ValuesAreBoundedByTheCodestreams rejects with
    // its empty-side assertion.
    std::string s(side.begin(), side.end());
    const std::string key = "<MetadataSeq _SEQUENCE_INDEX=\"2\"";
    const size_t at = s.rfind(key);
    if (at == std::string::npos)
        return Bytes();
    s.replace(at, key.size(), "<MetadataSeq _SEQUENCE_INDEX=\"" + index + "\"");
    return Bytes(s.begin(), s.end());
}

// A frame record appended whose inner text is `inner`, for frame 0.
Bytes WithFrameText(const Bytes& side, const std::string& inner)
{
    // The new text goes after every existing one, with the generator comment in front and its own
    // zero byte at the end. Frame 0 then has a second record that a reader meets after the first.
    Bytes b = side;
    const std::string text = std::string(jp2_generator_comment) +
                             "<MetadataSeq _SEQUENCE_INDEX=\"0\">" + inner + "</MetadataSeq>";
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}

struct SDamage {
    std::string name;
    Bytes side;
};

class Jp2DamagedSideFile : public ::testing::Test
{
  protected:
    // Like the stray suite, this suite has a single killed writer. Every case below damages a copy
    // of its side file and never the shared bytes.
    static void SetUpTestSuite() { killed = new Killed(KillWriter(Folder().path(), kFrames)); }
    static void TearDownTestSuite()
    {
        delete killed;
        killed = nullptr;
    }
    static ScopedTempDir& Folder()
    {
        static ScopedTempDir folder;
        return folder;
    }

    // The killed writer's file at p with the side file's texts.
    static void Leave(const fs::path& p, const Bytes& side)
    {
        // Both files are removed first, so each case starts from the killed writer's own bytes,
        // whatever the previous case's repair left at p.
        fs::remove(p);
        fs::remove(p.string() + ".endmeta");
        WriteFile(p, killed->file);
        WriteSideFileFor(p, side);
    }

    // The channel of a frame without records: the killed writer's file
    // opened without its side file.
    static const std::string& PlainChannel()
    {
        // The lambda runs once, on the first call. It opens the killed file in a folder of its own
        // with no side file beside it, so the channel shown is the one a frame has without
        // records. It must only be called after killed is set.
        static std::string channel = [] {
            ScopedTempDir plain;
            WriteFile(plain.path() / "plain.jp2", killed->file);
            return Show(*OpenReader(plain.path() / "plain.jp2")).channels.at(0);
        }();
        return channel;
    }

    // Every case's invariants; the text the first open showed.
    void Check(const SDamage& d, const fs::path& p)
    {
        // Each case is judged only by properties every outcome must have, never by an exact text,
        // because a damaged text may be taken in or left out.
        SCOPED_TRACE(d.name);
        Leave(p, d.side);
        std::string first;
        {
            std::unique_ptr<CLxJP2InputFile> r;
            ASSERT_NO_THROW(r = OpenReader(p));
            const Shown s = Show(*r);
            first = s.Text();
            // Every complete codestream a frame, no frame without one.
            ASSERT_EQ(s.frames, kFrames) << first;
            EXPECT_EQ(s.components, 1u) << first;
            EXPECT_LE(s.bits, 8u) << first;
            for (uint32_t f = 0; f < kFrames; ++f) {
                Bytes got(WrittenFrame(f).size());
                ASSERT_EQ(r->GetImageData(f, got.data(), 0, 0), 0) << "frame " << f;
                EXPECT_TRUE(got == WrittenFrame(f)) << "frame " << f;
                // No time or name the side file does not hold for that frame.
                EXPECT_TRUE(s.times[f] == "-" || s.times[f] == Number(kTimes[f]) ||
                            s.times[f].rfind("error", 0) == 0)
                    << "frame " << f << ": " << first;
                // find_first_not_of also finds nothing in an empty string, so an empty channel
                // passes here too, as do names made only of x.
                EXPECT_TRUE(s.channels[f] == "Cells" || s.channels[f] == PlainChannel() ||
                            s.channels[f].find_first_not_of('x') == std::string::npos)
                    << "frame " << f << ": " << first;
            }
            // The loop is either the written time loop of three or status -13. No other loop may
            // appear.
            EXPECT_TRUE(s.loops == "type 1 of 3" || s.loops == "status -13") << first;
            // Every case must be repaired in place, even one whose texts are all left out, so the
            // file is always rewritten on its first open.
            EXPECT_TRUE(r->WasRepairedInPlace()) << first;
        }
        EXPECT_FALSE(fs::exists(p.string() + ".endmeta"));
        const Bytes repaired = ReadFile(p);
        // The repaired file must end in its box map and hold exactly one jp2c box per written
        // frame.
        const auto boxes = jp2writer::TopBoxes(repaired);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().first, "uuid") << "the repaired file ends in its box map";
        EXPECT_EQ(jp2writer::Count(boxes, "jp2c"), kFrames);
        for (const auto& b : boxes) {
            if (b.first != "xml ")
                continue;
            // A box's first four bytes are its length, big-endian, and that length counts the 8
            // bytes of length and type. For example, 0x00000030 gives 48 bytes, of which 40 are
            // text.
            const uint64_t length =
                (uint64_t(repaired[b.second]) << 24) | (uint64_t(repaired[b.second + 1]) << 16) |
                (uint64_t(repaired[b.second + 2]) << 8) | repaired[b.second + 3];
            EXPECT_TRUE(LX_Jp2TextWellFormed(repaired.data() + b.second + 8, size_t(length - 8)))
                << "an XML box at " << b.second << " is not well-formed";
        }
        // The first open showed what the repaired file holds.
        std::unique_ptr<CLxJP2InputFile> again = OpenReader(p);
        EXPECT_FALSE(again->WasRepairedInPlace()) << "the repaired file has no box map";
        EXPECT_EQ(Show(*again).Text(), first);
    }

    static Killed* killed;
};

Killed* Jp2DamagedSideFile::killed = nullptr;

// The control case: an undamaged side file gives every record back, and the repair removes it.
TEST_F(Jp2DamagedSideFile, WholeSideFileGivesEveryRecord)
{
    ASSERT_TRUE(killed->ok);
    ScopedTempDir dir;
    const fs::path p = dir.path() / "case.jp2";
    Leave(p, killed->side);
    EXPECT_EQ(Show(*OpenReader(p)).Text(),
              "3 frames, 1 components, 8 bits; times 0.5000 1000.5000 2000.5000; channels Cells "
              "Cells Cells; calibration 0 0.2500/1.0000; loops type 1 of 3");
    EXPECT_FALSE(fs::exists(p.string() + ".endmeta"));
}

// Cut at every text boundary, just before each text's zero byte and inside
// each text.
TEST_F(Jp2DamagedSideFile, CutAnywhereKeepsTheFramesAndTheFileValid)
{
    ASSERT_TRUE(killed->ok);
    ScopedTempDir dir;
    const fs::path p = dir.path() / "case.jp2";
    const Bytes& side = killed->side;
    // Four cuts per text: at its start, at its middle, just before its zero byte, and just after
    // it. For a text at (100, 140) the cuts fall at 100, 120, 140 and 141, and only the last
    // leaves that text whole.
    for (const auto& t : Texts(side))
        for (const size_t cut :
             {t.first, t.first + (t.second - t.first) / 2, t.second, t.second + 1}) {
            Check({"cut at " + std::to_string(cut), Bytes(side.begin(), side.begin() + long(cut))},
                  p);
            // Each case reuses p, so after a fatal failure the remaining cases would run on a
            // broken state, and the test stops instead.
            if (HasFatalFailure())
                return;
        }
}

// One byte flipped, at positions spread over the texts: made invalid UTF-8
// or another character, the text is left out or read whole.
TEST_F(Jp2DamagedSideFile, FlippedBytesNeverReachTheFileUnread)
{
    ASSERT_TRUE(killed->ok);
    ScopedTempDir dir;
    const fs::path p = dir.path() / "case.jp2";
    const Bytes& side = killed->side;
    const size_t span = side.size() - kJp2SideFileHeaderSize;
    std::string repaired;
    size_t files = 0;
    for (size_t k = 0; k < 48; ++k) {
        // The 48 positions are spread evenly over the texts, and since k stays below 48, at stays
        // inside the side file. With a span of 4800 bytes, one byte in every 100 is flipped.
        const size_t at = kJp2SideFileHeaderSize + k * span / 48;
        // 0x80 turns an ASCII byte into a byte that cannot start a UTF-8 sequence. 0x01 changes
        // one character into another.
        for (const uint8_t flip : {uint8_t(0x80), uint8_t(0x01)}) {
            Bytes b = side;
            b[at] ^= flip;
            Check({"byte " + std::to_string(at) + " ^ " + std::to_string(flip), b}, p);
            if (HasFatalFailure())
                return;
            // Each repaired file is kept under its own name, so one jpylyzer run can check all 96
            // files.
            const fs::path kept = dir.path() / ("repaired_" + std::to_string(files++) + ".jp2");
            fs::copy_file(p, kept);
            repaired += " " + kept.string();
        }
    }
    // Valid JP2 to an outside tool too.
    if (HaveTool("jpylyzer")) {
        const std::string report = CaptureOutput("jpylyzer" + repaired + " 2>/dev/null");
        size_t valid = 0;
        for (size_t at = report.find("<isValid format=\"jp2\">True</isValid>");
             at != std::string::npos;
             at = report.find("<isValid format=\"jp2\">True</isValid>", at + 1))
            ++valid;
        EXPECT_EQ(valid, files) << report.substr(0, 4000);
    }
}

// Values and indices out of what the codestreams hold.
TEST_F(Jp2DamagedSideFile, ValuesAreBoundedByTheCodestreams)
{
    ASSERT_TRUE(killed->ok);
    ScopedTempDir dir;
    const fs::path p = dir.path() / "case.jp2";
    const Bytes& side = killed->side;
    std::vector<SDamage> cases;
    // These strings must match the writer's own text for one 8-bit component exactly. Otherwise
    // Replaced changes nothing, and the assertion below stops the case.
    const std::string virt = "<VirtualComponents runtype=\"lx_uint32\" value=\"1\"/>";
    const std::string bits = "<SignificantBits runtype=\"lx_uint32\" value=\"8\"/>";
    // (3: see ThreeVirtualComponentsOverOneComponentCodestreamsAreLeftOut.)
    for (const char* v : {"2", "0", "4097"})
        cases.push_back({std::string("virtual components ") + v,
                         Replaced(side, virt,
                                  "<VirtualComponents runtype=\"lx_uint32\" value=\"" +
                                      std::string(v) + "\"/>")});
    for (const char* v : {"12", "16", "0"})
        cases.push_back({std::string("significant bits ") + v,
                         Replaced(side, bits,
                                  "<SignificantBits runtype=\"lx_uint32\" value=\"" +
                                      std::string(v) + "\"/>")});
    // Indices that are not plain decimal numbers inside the frame range: empty, a letter,
    // negative, hex, 2^32 (one past the largest uint32), a trailing space, a leading zero, an
    // exponent, and frames 3 and 7, both past the last frame, which is 2.
    for (const char* index : {"", "a", "-1", "0x1", "4294967296", "1 ", "01", "1e0", "3", "7"})
        cases.push_back({std::string("index \"") + index + "\"", FrameIndexAs(side, index)});
    cases.push_back(
        {"experiment type 100", Replaced(side, "<eType runtype=\"lx_uint32\" value=\"1\"/>",
                                         "<eType runtype=\"lx_uint32\" value=\"100\"/>")});
    cases.push_back(
        {"a time loop of 1", Replaced(side, "<uiCount runtype=\"lx_uint32\" value=\"3\"/>",
                                      "<uiCount runtype=\"lx_uint32\" value=\"1\"/>")});
    // 4294967295 is the largest uint32, a loop count far beyond the three codestreams.
    cases.push_back({"a time loop of 4294967295",
                     Replaced(side, "<uiCount runtype=\"lx_uint32\" value=\"3\"/>",
                              "<uiCount runtype=\"lx_uint32\" value=\"4294967295\"/>")});
    cases.push_back(
        {"no new-form experiment", Replaced(side, "<Metadata_V1.2 ", "<Metadata_V0.0 ")});
    // The old-form calibration, whole and cut inside, taken last.
    const std::string calibration =
        std::string(jp2_generator_comment) +
        "\r\n<Calibration _DOCTYPE=\"CalibrationDocument\" "
        "_VERSION=\"1.000000\"><CalibrationValues "
        "Calibration_11=\"0.500000\" Calibration_12=\"0\" Calibration_21=\"0\" "
        "Calibration_22=\"0.500000\"/></Calibration>";
    for (const size_t cut :
         {calibration.size(), calibration.size() - 20, calibration.size() - 70}) {
        Bytes b = side;
        b.insert(b.end(), calibration.begin(), calibration.begin() + long(cut));
        b.push_back(0);
        cases.push_back({"old-form calibration of " + std::to_string(cut) + " bytes", b});
    }
    for (SDamage& c : cases) {
        // These asserts stop a case whose key was not found, because such a case would test
        // nothing.
        ASSERT_FALSE(c.side.empty()) << c.name;
        ASSERT_FALSE(c.side == side) << c.name << ": the case changed nothing";
        Check(c, p);
        if (HasFatalFailure())
            return;
    }
}

// Large counts and huge or deep texts: bounded reading, nothing unread kept.
TEST_F(Jp2DamagedSideFile, LargeAndDeepTextsAreBounded)
{
    ASSERT_TRUE(killed->ok);
    ScopedTempDir dir;
    const fs::path p = dir.path() / "case.jp2";
    const Bytes& side = killed->side;
    std::string deep;
    // 100000 repetitions of "<a>" make a 300000-byte text of unclosed elements. Adding the
    // matching closing tags turns it into a text 100000 levels deep.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    std::string many;
    Bytes records = side;
    // Calibration records for frames 3 through 20002. That is 20000 records for frames the file
    // does not hold.
    for (uint32_t f = 3; f < 20003; ++f) {
        const std::string text = std::string(jp2_generator_comment) +
                                 "<CalibrationSeq _SEQUENCE_INDEX=\"" + std::to_string(f) +
                                 "\"><variant/></CalibrationSeq>";
        records.insert(records.end(), text.begin(), text.end());
        records.push_back(0);
    }
    const std::vector<SDamage> cases = {
        {"an 8 MB element name", WithFrameText(side, "<" + std::string(8 << 20, 'x') + "/>")},
        {"100000 open elements", WithFrameText(side, deep)},
        {"100000 nested elements", WithFrameText(
                                       side, deep +
                                                 [] {
                                                     std::string close;
                                                     for (int i = 0; i < 100000; ++i)
                                                         close += "</a>";
                                                     return close;
                                                 }())},
        {"20000 records of frames the file does not hold", records},
        {"a text without its zero byte",
         [&] {
             Bytes b = side;
             const std::string text = std::string(jp2_generator_comment) + "<TextInfo ";
             b.insert(b.end(), text.begin(), text.end());
             return b;
         }()},
    };
    for (const SDamage& c : cases) {
        Check(c, p);
        if (HasFatalFailure())
            return;
    }
}

// A side file larger than its writer can have written for the file's
// codestreams is not read: the file opens with its frames, stays as it is,
// and the log says why.
TEST_F(Jp2DamagedSideFile, ASideFileBeyondItsBoundIsNotRead)
{
    ASSERT_TRUE(killed->ok);
    ScopedTempDir dir;
    const fs::path p = dir.path() / "case.jp2";
    Leave(p, killed->side);
    const fs::path side = p.string() + ".endmeta";
    // One byte over the bound for three frames. resize_file pads the file with zero bytes.
    fs::resize_file(side, LX_Jp2SideFileBound(kFrames) + 1);
    LogSandbox log;
    {
        std::unique_ptr<CLxJP2InputFile> r;
        ASSERT_NO_THROW(r = OpenReader(p));
        // The reader does not repair, the killed file stays byte for byte as written, and the side
        // file keeps its size, so nothing was taken from it or removed.
        EXPECT_FALSE(r->WasRepairedInPlace());
        EXPECT_EQ(Show(*r).frames, kFrames);
    }
    EXPECT_TRUE(ReadFile(p) == killed->file);
    EXPECT_EQ(fs::file_size(side), LX_Jp2SideFileBound(kFrames) + 1);
    EXPECT_FALSE(LogSandbox::linesWith(log.logText(), "it is not read").empty()) << log.logText();
}

// Records whose names are not namespace-well-formed (an attribute of a
// prefix no element declares, or of an empty prefix) are left out: other
// programs refuse the file they would be copied into.
TEST_F(Jp2DamagedSideFile, TextsNotNamespaceWellFormedAreLeftOut)
{
    ASSERT_TRUE(killed->ok);
    ScopedTempDir dir;
    const fs::path p = dir.path() / "case.jp2";
    const Bytes& side = killed->side;
    const std::string time = "<dTimeMSec runtype=\"double\" value=";
    const std::vector<SDamage> cases = {
        {"an attribute x:value",
         Replaced(side, time, "<dTimeMSec runtype=\"double\" x:value=\"1\" value=")},
        {"an attribute :untype",
         Replaced(side, time, "<dTimeMSec runtype=\"double\" :untype=\"1\" value=")},
        {"an element of an undeclared prefix", Replaced(side, "<dTimeMSec ", "<p:dTimeMSec ")},
        {"a prefix declared empty",
         Replaced(side, time, "<dTimeMSec xmlns:p=\"\" runtype=\"double\" value=")},
        {"two attributes of one namespace and name",
         Replaced(side, time,
                  "<dTimeMSec xmlns:p=\"u\" xmlns:q=\"u\" p:a=\"1\" q:a=\"2\" "
                  "runtype=\"double\" value=")},
    };
    std::string repaired;
    for (const SDamage& c : cases) {
        ASSERT_FALSE(c.side == side) << c.name << ": the case changed nothing";
        Check(c, p);
        if (HasFatalFailure())
            return;
        // Each case's repaired file is kept under a name built from its position in cases, so that
        // jpylyzer can check all of them after the loop.
        const fs::path kept =
            dir.path() / ("repaired_" + std::to_string(&c - cases.data()) + ".jp2");
        fs::copy_file(p, kept);
        repaired += " " + kept.string();
    }
    // Without jpylyzer, the test is marked skipped, but only after every case has passed Check.
    if (!HaveTool("jpylyzer"))
        LXTEST_SKIP_WITHOUT_TOOL() << "jpylyzer is not installed";
    const std::string report = CaptureOutput("jpylyzer" + repaired + " 2>/dev/null");
    size_t valid = 0;
    for (size_t at = report.find("<isValid format=\"jp2\">True</isValid>"); at != std::string::npos;
         at = report.find("<isValid format=\"jp2\">True</isValid>", at + 1))
        ++valid;
    EXPECT_EQ(valid, cases.size()) << report.substr(0, 4000);
}

// Three virtual components over codestreams of one component each: our
// writer stores three components as one codestream of three, so a side file
// saying this is damaged, and the frames stay the three codestreams.
TEST_F(Jp2DamagedSideFile, ThreeVirtualComponentsOverOneComponentCodestreamsAreLeftOut)
{
    ASSERT_TRUE(killed->ok);
    ScopedTempDir dir;
    const std::string virt = "<VirtualComponents runtype=\"lx_uint32\" value=\"1\"/>";
    // The writer's one-component text is changed to three virtual components, while each
    // codestream still holds a single component.
    const Bytes side =
        Replaced(killed->side, virt, "<VirtualComponents runtype=\"lx_uint32\" value=\"3\"/>");
    ASSERT_FALSE(side == killed->side);
    Check({"virtual components 3", side}, dir.path() / "case.jp2");
}

// A killed writer's file of one frame is repaired by its first open, and
// its side file goes.
TEST(Jp2SideFileOneFrame, TheFirstOpenTakesTheSideFileIn)
{
    ScopedTempDir dir;
    // Only frame 0 is written, but the time loop the writer declares still has kFrames entries.
    const Killed k = KillWriter(dir.path(), 1);
    ASSERT_TRUE(k.ok);
    const fs::path p = dir.path() / "one.jp2";
    WriteFile(p, k.file);
    WriteSideFileFor(p, k.side);
    {
        std::unique_ptr<CLxJP2InputFile> r = OpenReader(p);
        EXPECT_TRUE(r->WasRepairedInPlace());
        // Only the written frame's time shows, before and after the repair.
        EXPECT_EQ(Show(*r).times, std::vector<std::string>{"0.5000"});
    }
    EXPECT_FALSE(fs::exists(p.string() + ".endmeta"));
    std::unique_ptr<CLxJP2InputFile> again = OpenReader(p);
    EXPECT_FALSE(again->WasRepairedInPlace());
    EXPECT_EQ(Show(*again).times, std::vector<std::string>{"0.5000"});
}

} // namespace

namespace
{

// The side file follows its file through a rename of both, never into a
// copy: the copy opens with its frames and no records, and is not written.
TEST(Jp2SideFileIdentity, FollowsItsFileThroughARenameNotIntoACopy)
{
    ScopedTempDir dir;
    const fs::path path = dir.path() / "doc.jp2";
    // The child is killed as in KillWriter, but its files are left where they were written, so
    // they can be copied and renamed.
    const lxtest::SChildEnd end = lxtest::RunInChild([&] {
        ILxOutputImageFile* w = LX_CreateJp2OutputFile(U16(path.c_str()).c_str());
        if (!w || !WriteRecords(w, kFrames))
            _exit(1);
        kill(getpid(), SIGKILL);
        _exit(2);
    });
    ASSERT_EQ(end.Signal(), SIGKILL) << end.Describe();
    const fs::path temporary = BeingWritten(path);
    ASSERT_NE(temporary, path);
    const fs::path copy = dir.path() / "copy.jp2";
    // The copy is made before the rename, from the same bytes. Both the file and its side file are
    // copied, so only the file's identity differs from the renamed pair.
    fs::copy_file(temporary, copy);
    fs::copy_file(temporary.string() + ".endmeta", copy.string() + ".endmeta");
    const fs::path renamed = dir.path() / "renamed.jp2";
    fs::rename(temporary, renamed);
    fs::rename(temporary.string() + ".endmeta", renamed.string() + ".endmeta");

    const Bytes copied = ReadFile(copy);
    {
        std::unique_ptr<CLxJP2InputFile> r = OpenReader(copy);
        EXPECT_FALSE(r->WasRepairedInPlace());
        // The copy shows no record for any frame, its bytes stay as they were, and its copied side
        // file is left in place.
        EXPECT_EQ(Show(*r).times, std::vector<std::string>(kFrames, "-"));
    }
    EXPECT_TRUE(ReadFile(copy) == copied);
    EXPECT_TRUE(fs::exists(copy.string() + ".endmeta"));
    {
        std::unique_ptr<CLxJP2InputFile> r = OpenReader(renamed);
        // The renamed file is repaired with every time, and its side file is removed.
        EXPECT_TRUE(r->WasRepairedInPlace());
        EXPECT_EQ(Show(*r).times, (std::vector<std::string>{"0.5000", "1000.5000", "2000.5000"}));
    }
    EXPECT_FALSE(fs::exists(renamed.string() + ".endmeta"));
}

} // namespace
