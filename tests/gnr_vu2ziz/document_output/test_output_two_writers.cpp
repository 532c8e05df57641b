// Two writers of one path, in two processes and in one: a writer holds its
// path from its first byte to its last (a copy's rename included). Every
// other writer is refused, touching nothing, with a log record naming the
// path and the cause, and the holder's document comes out whole. A killed
// holder leaves nothing that refuses the next writer. So too between two
// users, one of whom may write the document but not make files in its
// folder.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "gnr_vu2ziz/output_test_support.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace lxtest_vu2ziz;

namespace
{

constexpr uint32_t kFrames = 6;
constexpr uint32_t kSide = 16;

// A document copied through the document writer (10 images, 16 bits) and
// another one, given to the writers that should be refused.
constexpr const char* kCopied = "zxy.qx2";
constexpr const char* kOther = "odd101x8.qx2";

// The holders: a format writer part-way through its frames, or a copy
// part-way through its images, over an existing document or onto a new path.
enum class EHolder { Jp2Writer, Qx2Writer, CopyOverFile, CopyToNewPath };

struct SHolderCase {
    const char* name;
    EHolder holder;
    const char* file;     // the path's name
    const char* existing; // the document at the path first, or null
};

const SHolderCase kHolders[] = {
    {"JPEG 2000 format writer", EHolder::Jp2Writer, "held.jp2", nullptr},
    {"QX2 format writer", EHolder::Qx2Writer, "held.qx2", nullptr},
    {"copy over a document", EHolder::CopyOverFile, "held.qx2", "rgb.qx2"},
    {"copy to a new path", EHolder::CopyToNewPath, "held.qx2", nullptr},
};

SLxImageAttributes PlainAttributes()
{
    SLxImageAttributes a{};
    a.uiWidth = a.uiHeight = kSide;
    a.uiComp = 1;
    a.uiBpcInMemory = a.uiBpcSignificant = 8;
    a.uiWidthBytes = kSide;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    return a;
}

std::vector<uint8_t> PlainFrame(uint32_t f)
{
    return std::vector<uint8_t>(size_t(kSide) * kSide, uint8_t(10 * f + 1));
}

// Frames [from, to) of the plain document; 0 or the first failure.
int WritePlainFrames(ILxOutputImageFile* w, uint32_t from, uint32_t to)
{
    int status = from == 0 ? w->SetImageAttributes(PlainAttributes()) : 0;
    for (uint32_t f = from; status == 0 && f < to; ++f)
        status = w->SetImageData(f, PlainFrame(f).data(), nullptr, nullptr);
    return status;
}

// Images [from, to) of source into out; false at the first refusal.
bool CopyRange(IJp2InputFile* source, IJp2OutputFile* out, uint32_t from, uint32_t to)
{
    uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
    if (from == 0 &&
        (!source->GetImageInfo(0, &w, &wb, &h, &comps, &bits) || !out->SetImageInfo(w, h, bits)))
        return false;
    for (uint32_t seq = from; seq < to; ++seq) {
        if (!source->GetImageInfo(seq, &w, &wb, &h, &comps, &bits))
            return false;
        std::vector<uint8_t> image(size_t(wb) * h);
        if (!source->GetImage(seq, image.data()) ||
            !out->WriteImage(seq, Unpadded(image, wb, h, (bits + 7) / 8 * comps * w).data()))
            return false;
    }
    return true;
}

// Starts a child that takes path as holder: it writes the first half,
// reports 'h', waits for a word of the test's, writes the rest, closes and
// reports '1' when every call succeeded, else '0'.
lxtest::ChildProcess StartHolder(EHolder holder, const std::string& path)
{
    return lxtest::ChildProcess([holder, path](lxtest::ChildSide side) {
        const auto report = [&](char c) {
            if (!side.Report(&c, 1))
                _exit(3);
        };
        bool ok = false;
        const std::u16string wide = U16(path.c_str());
        if (holder == EHolder::Jp2Writer || holder == EHolder::Qx2Writer) {
            ILxOutputImageFile* w = holder == EHolder::Jp2Writer
                                        ? LX_CreateJp2OutputFile(wide.c_str())
                                        : LX_CreateQx2OutputFile(wide.c_str(), false);
            if (!w)
                _exit(2);
            w->AddRef();
            ok = WritePlainFrames(w, 0, kFrames / 2) == 0;
            report('h');
            side.AwaitTest();
            ok = WritePlainFrames(w, kFrames / 2, kFrames) == 0 && ok;
            ok = w->Close() == 0 && ok;
            w->Release();
        } else {
            Document source = OpenFixture(kCopied);
            IJp2OutputFile* out = source ? CreateJp2OutputFile(wide.c_str(), source.p) : nullptr;
            if (!out)
                _exit(2);
            const uint32_t images = source->GetImageCount();
            ok = CopyRange(source.p, out, 0, images / 2);
            report('h');
            side.AwaitTest();
            ok = CopyRange(source.p, out, images / 2, images) && ok;
            out->Release();
        }
        report(ok ? '1' : '0');
        _exit(0);
    });
}

// The holder's first report: 'h' once it holds the path, 0 when it did not
// report.
char HolderHolds(lxtest::ChildProcess& child)
{
    return child.AwaitReport(1) ? child.Report()[0] : 0;
}

// Lets the child finish; its last report, or 0 when it failed or died.
char FinishChild(lxtest::ChildProcess& child)
{
    const bool sent = child.Send('g');
    const lxtest::SChildEnd end = child.Finish();
    return sent && end.Passed() && end.report.size() == 2 ? end.report[1] : 0;
}

// Every writer that would write or replace path is refused and leaves a
// record naming it; nothing of the folder changes.
void ExpectEveryOtherWriterRefused(const std::filesystem::path& dir, const std::string& path)
{
    const std::vector<std::string> before = FolderNames(dir);
    const std::vector<uint8_t> bytes = FileBytes(path);
    const std::u16string wide = U16(path.c_str());
    LogSandbox log;
    {
        SCOPED_TRACE("CreateJp2OutputFile");
        Document other = OpenFixture(kOther);
        ASSERT_TRUE(other);
        IJp2OutputFile* out = CreateJp2OutputFile(wide.c_str(), other.p);
        EXPECT_EQ(nullptr, out);
        if (out)
            out->Release();
    }
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "QX2 format writer, adding" : "QX2 format writer");
        ILxOutputImageFile* w = LX_CreateQx2OutputFile(wide.c_str(), append);
        EXPECT_EQ(nullptr, w);
        if (w) {
            w->AddRef();
            w->Abort();
            w->Release();
        }
    }
    {
        // The JPEG 2000 writer opens its file at the first frame.
        SCOPED_TRACE("JPEG 2000 format writer");
        ILxOutputImageFile* w = LX_CreateJp2OutputFile(wide.c_str());
        ASSERT_NE(nullptr, w);
        w->AddRef();
        EXPECT_NE(0, WritePlainFrames(w, 0, 1));
        EXPECT_NE(0, w->Close());
        w->Release();
    }
    EXPECT_EQ(before, FolderNames(dir));
    EXPECT_EQ(bytes, FileBytes(path));
    const std::string logText = log.logText();
    // One record per refused writer at least, each naming the path and why.
    const std::string name = std::filesystem::path(path).filename().string();
    const std::vector<std::string> records =
        LogSandbox::linesWith(logText, "another writer holds it");
    EXPECT_GE(records.size(), 4u) << logText;
    for (const std::string& r : records)
        EXPECT_NE(std::string::npos, r.find(name)) << r;
}

// What the holder wrote reads back whole at the path.
void ExpectHoldersDocument(EHolder holder, const std::string& path)
{
    if (holder == EHolder::Jp2Writer || holder == EHolder::Qx2Writer) {
        const std::u16string wide = U16(path.c_str());
        ILxInputImageFile* in = holder == EHolder::Jp2Writer ? LX_CreateJp2InputFile(wide.c_str())
                                                             : LX_CreateQx2InputFile(wide.c_str());
        ASSERT_NE(nullptr, in);
        in->AddRef();
        SLxImageAttributes a{};
        EXPECT_EQ(0, in->GetImageAttributes(a));
        EXPECT_EQ(kFrames, a.uiSequenceCount);
        for (uint32_t f = 0; f < kFrames; ++f) {
            std::vector<uint8_t> image(size_t(kSide) * kSide);
            EXPECT_EQ(0, in->GetImageData(f, image.data(), 0, 0)) << "frame " << f;
            EXPECT_EQ(PlainFrame(f), image) << "frame " << f;
        }
        in->Release();
        return;
    }
    Document written(path);
    ASSERT_TRUE(written);
    Document source = OpenFixture(kCopied);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->GetImageCount(), written->GetImageCount());
    ExpectSameImages(source.p, written.p, source->GetImageCount());
}

TEST(OutputTwoWriters, APathHeldByAWriterOfAnotherProcessRefusesEveryOtherWriter)
{
    for (const SHolderCase& c : kHolders) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        const std::string path = (dir.path() / c.file).string();
        if (c.existing)
            CopyFile(DocumentPath(c.existing), path);
        lxtest::ChildProcess child = StartHolder(c.holder, path);
        ASSERT_TRUE(child.Started());
        ASSERT_EQ('h', HolderHolds(child));
        ExpectEveryOtherWriterRefused(dir.path(), path);
        EXPECT_EQ('1', FinishChild(child));
        // No lock file and no temporary file stays.
        EXPECT_EQ(std::vector<std::string>{c.file}, FolderNames(dir.path()));
        ExpectHoldersDocument(c.holder, path);
    }
}

// Another user, who may write the document at the path but make no file in
// its folder (which takes no lock file from them): the superuser's folder,
// the document theirs.
constexpr uid_t kOtherUser = 1001;

bool BecomeOtherUser()
{
    return setgroups(0, nullptr) == 0 && setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0;
}

// A folder only the superuser makes files in, with a QX2 document of the
// first half of the plain frames at path that the other user may write.
bool FolderOfAnotherUsersDocument(const SharedTempDir& dir, const std::string& path)
{
    ILxOutputImageFile* w = LX_CreateQx2OutputFile(U16(path.c_str()).c_str(), false);
    if (!w)
        return false;
    w->AddRef();
    const bool written = WritePlainFrames(w, 0, kFrames / 2) == 0 && w->Close() == 0;
    w->Release();
    return written && !dir.path().empty() && chown(path.c_str(), kOtherUser, kOtherUser) == 0 &&
           chmod(path.c_str(), 0644) == 0;
}

TEST(OutputTwoWriters, AWriterUnderTheFilesFlockAloneExcludesEveryOther)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a second user needs the superuser to start it";
    SharedTempDir dir;
    const std::string path = (dir.path() / "held.qx2").string();
    ASSERT_TRUE(FolderOfAnotherUsersDocument(dir, path));
    // The other user adds the second half of the frames, holding the path
    // by the document's flock alone, and waits half-way.
    lxtest::ChildProcess child([path](lxtest::ChildSide side) {
        const auto report = [&](char c) {
            if (!side.Report(&c, 1))
                _exit(3);
        };
        if (!BecomeOtherUser())
            _exit(4);
        ILxOutputImageFile* w = LX_CreateQx2OutputFile(U16(path.c_str()).c_str(), true);
        if (!w)
            _exit(2);
        w->AddRef();
        bool ok = w->SetImageAttributes(PlainAttributes()) == 0;
        ok = ok &&
             w->SetImageData(kFrames / 2, PlainFrame(kFrames / 2).data(), nullptr, nullptr) == 0;
        report('h');
        side.AwaitTest();
        for (uint32_t f = kFrames / 2 + 1; ok && f < kFrames; ++f)
            ok = w->SetImageData(f, PlainFrame(f).data(), nullptr, nullptr) == 0;
        ok = w->Close() == 0 && ok;
        w->Release();
        report(ok ? '1' : '0');
        return 0;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ('h', HolderHolds(child));
    // The superuser, who may make files there, is refused as every writer.
    ExpectEveryOtherWriterRefused(dir.path(), path);
    EXPECT_EQ('1', FinishChild(child));
    EXPECT_EQ(std::vector<std::string>{"held.qx2"}, FolderNames(dir.path()));
    ExpectHoldersDocument(EHolder::Qx2Writer, path);
}

TEST(OutputTwoWriters, AUserWhoMakesNoLockFileIsRefusedByAHolderOfTheLockFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a second user needs the superuser to start it";
    SharedTempDir dir;
    const std::string path = (dir.path() / "held.qx2").string();
    ASSERT_TRUE(FolderOfAnotherUsersDocument(dir, path));
    // The superuser copies a document over it, half-way, with a umask that
    // leaves its lock file to itself: the other user cannot open it either.
    Document source = OpenFixture(kCopied);
    ASSERT_TRUE(source);
    const mode_t mask = umask(077);
    IJp2OutputFile* out = CreateJp2OutputFile(U16(path.c_str()).c_str(), source.p);
    umask(mask);
    ASSERT_NE(nullptr, out);
    const uint32_t images = source->GetImageCount();
    EXPECT_TRUE(CopyRange(source.p, out, 0, images / 2));
    const std::vector<uint8_t> before = FileBytes(path);
    // The other user's format writers of the path: each refused ('r'),
    // where one that opened would have its frames renamed over.
    const lxtest::SChildEnd other = lxtest::RunInChild([path](lxtest::ChildSide side) {
        if (!BecomeOtherUser())
            return 4;
        const std::u16string wide = U16(path.c_str());
        for (const bool append : {true, false}) {
            ILxOutputImageFile* w = LX_CreateQx2OutputFile(wide.c_str(), append);
            side.Report(w ? "o" : "r");
            if (w) {
                w->AddRef();
                w->Abort();
                w->Release();
            }
        }
        ILxOutputImageFile* w = LX_CreateJp2OutputFile(wide.c_str());
        if (!w)
            return 2;
        w->AddRef();
        side.Report(WritePlainFrames(w, 0, 1) != 0 ? "r" : "o");
        w->Abort();
        w->Release();
        return 0;
    });
    EXPECT_TRUE(other.Passed()) << other.Describe();
    EXPECT_EQ("rrr", other.report);
    EXPECT_EQ(before, FileBytes(path));
    EXPECT_TRUE(CopyRange(source.p, out, images / 2, images));
    out->Release();
    EXPECT_EQ(std::vector<std::string>{"held.qx2"}, FolderNames(dir.path()));
    ExpectHoldersDocument(EHolder::CopyOverFile, path);
}

TEST(OutputTwoWriters, TwoCopiesToOneNewPathOneIsRefused)
{
    ScopedTempDir dir;
    const std::string path = (dir.path() / "new.qx2").string();
    const std::u16string wide = U16(path.c_str());
    Document source = OpenFixture(kCopied), other = OpenFixture(kOther);
    ASSERT_TRUE(source);
    ASSERT_TRUE(other);
    IJp2OutputFile* first = CreateJp2OutputFile(wide.c_str(), source.p);
    ASSERT_NE(nullptr, first);
    IJp2OutputFile* second = CreateJp2OutputFile(wide.c_str(), other.p);
    EXPECT_EQ(nullptr, second);
    if (second)
        second->Release();
    EXPECT_TRUE(CopyImages(source.p, first));
    first->Release();
    EXPECT_EQ(std::vector<std::string>{"new.qx2"}, FolderNames(dir.path()));
    ExpectHoldersDocument(EHolder::CopyToNewPath, path);
}

TEST(OutputTwoWriters, AKilledHolderLeavesNothingThatRefusesTheNextWriter)
{
    for (const SHolderCase& c : kHolders) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        const std::string path = (dir.path() / c.file).string();
        if (c.existing)
            CopyFile(DocumentPath(c.existing), path);
        lxtest::ChildProcess child = StartHolder(c.holder, path);
        ASSERT_TRUE(child.Started());
        ASSERT_EQ('h', HolderHolds(child));
        child.Kill();

        Document source = OpenFixture(kCopied);
        ASSERT_TRUE(source);
        IJp2OutputFile* out = CreateJp2OutputFile(U16(path.c_str()).c_str(), source.p);
        ASSERT_NE(nullptr, out);
        EXPECT_TRUE(CopyImages(source.p, out));
        out->Release();
        Document copy(path);
        ASSERT_TRUE(copy);
        ExpectSameImages(source.p, copy.p, source->GetImageCount());
        // The killed copy's temporary file may stay; a lock file does not.
        for (const std::string& name : FolderNames(dir.path()))
            EXPECT_TRUE(name == c.file || name.find(".partial-") != std::string::npos) << name;
    }
}

TEST(OutputTwoWriters, AWriterFinishesThroughItsOwnFileNotThePath)
{
    // A program that takes no lock renames another document over the path
    // while a format writer is half-way: the writer's frames and closing
    // metadata go to its own file, never into the document now at the path,
    // and its Close puts its own document there whole.
    const struct {
        const char* name;
        EHolder holder;
        const char* file;
        const char* renamedOver;
    } cases[] = {
        {"JPEG 2000", EHolder::Jp2Writer, "held.jp2", "rgb.jp2"},
        {"QX2", EHolder::Qx2Writer, "held.qx2", "rgb.qx2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        const std::string path = (dir.path() / c.file).string();
        const std::u16string wide = U16(path.c_str());
        ILxOutputImageFile* w = c.holder == EHolder::Jp2Writer
                                    ? LX_CreateJp2OutputFile(wide.c_str())
                                    : LX_CreateQx2OutputFile(wide.c_str(), false);
        ASSERT_NE(nullptr, w);
        w->AddRef();
        EXPECT_EQ(0, WritePlainFrames(w, 0, kFrames / 2));
        const std::string other = (dir.path() / "other").string();
        CopyFile(DocumentPath(c.renamedOver), other);
        const std::string kept = (dir.path() / "kept").string();
        std::filesystem::create_hard_link(other, kept);
        std::filesystem::rename(other, path);
        EXPECT_EQ(0, WritePlainFrames(w, kFrames / 2, kFrames));
        EXPECT_EQ(0, w->Close());
        w->Release();
        EXPECT_EQ(FileBytes(DocumentPath(c.renamedOver)), FileBytes(kept));
        Document written(path);
        ASSERT_TRUE(written);
        EXPECT_EQ(kFrames, written->GetImageCount());
    }
}

} // namespace
