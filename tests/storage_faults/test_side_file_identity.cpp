// A JPEG 2000 side file is taken only into the very file its writer wrote,
// also where the file system keeps no birth time and a new document takes
// the inode number of a removed one at once: an in-place writer killed
// beside a document, then a new document at the path, never shows the
// killed writer's records. Where nothing tells the file from a later one,
// the side file is not taken and the document stays as it is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "identity_seam.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/jp2_writer_support.h"
#include "mul_imageformat/gnr_imageformat_qx2/qx2_format_double.h"
#include "test_support.h"
#include "w32_system/debugging/log_sandbox.h"

namespace
{

namespace fs = std::filesystem;
using jp2test::Bytes;
using jp2test::ReadFile;

constexpr uint32_t kW = 16, kH = 8, kFrames = 3;

// A document's records: frame f's time is first + 1000 f.
struct SRecords {
    double first;
    const char16_t* channel;
};
const SRecords kDocument = {70000.5, u"Two"};
const SRecords kKilled = {0.5, u"Doc"};

bool WriteFrames(ILxOutputImageFile* w, uint32_t frames, const SRecords& r)
{
    SLxExperiment* time = nullptr;
    if (SLxExperiment::Alloc(&time) != 0 ||
        SLxExperiment::Init(*time, SLxExperiment::eEtTime, true, kFrames, 0, 0) != 0)
        return false;
    time->uLoopPars.sTimeLoop.dPeriod = 1000.0;
    bool ok = w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)) == 0 &&
              w->SetExperiment(*time, nullptr) == 0;
    SLxExperiment::FreeRecursive(time);
    for (uint32_t f = 0; ok && f < frames; ++f) {
        SLxPictureMetadata md;
        md.dTimeMSec = r.first + 1000.0 * f;
        ok = SLxPicturePlanes::MakeMono(md.sPicturePlanes) == 0;
        if (ok)
            md.sPicturePlanes.sPlane[0].sDescription = CLxStringW(r.channel);
        ok = ok &&
             w->SetImageData(f, jp2writer::Frame(kW, kH, 1, 8, 40 + f).data(), nullptr, nullptr) ==
                 0 &&
             w->SetImageMetadata(f, md, 0) == 0;
    }
    return ok;
}

// A closed document of kFrames frames at path, by the ordinary writer.
bool WriteDocument(const fs::path& path)
{
    ILxOutputImageFile* w = LX_CreateJp2OutputFile(U16(path.c_str()).c_str());
    if (!w)
        return false;
    const bool ok = WriteFrames(w, kFrames, kDocument) && w->Close() == 0;
    w->Release();
    return ok;
}

// A writer in side-file mode over path, killed after two of its frames:
// the document at the path holds them, its side file their records.
bool KillInPlaceWriter(const fs::path& path)
{
    const lxtest::SChildEnd end = lxtest::RunInChild([&] {
        static qx2test::FormatDouble qxim("QXIM");
        auto* w = new CLxJP2OutputFile(&qxim, CLxStringW(U16(path.c_str()).c_str()));
        w->AddRef();
        if (!WriteFrames(w, 2, kKilled))
            _exit(1);
        kill(getpid(), SIGKILL);
        _exit(2);
    });
    return end.Signal() == SIGKILL && fs::exists(path.string() + ".endmeta");
}

// What an open shows: each frame's time ("-" without a record) and channel.
std::string Show(const fs::path& path)
{
    CLxJP2InputFile* r = new CLxJP2InputFile(nullptr, U16(path.c_str()).c_str());
    r->AddRef();
    std::string shown;
    SLxImageAttributes a{};
    if (r->GetImageAttributes(a) == 0) {
        for (uint32_t f = 0; f < a.uiSequenceCount; ++f) {
            SLxPictureMetadata md;
            char time[64] = "-";
            const bool got = r->GetImageMetadata(f, md, 0) == 0;
            if (got && r->HoldsImageMetadata(f))
                snprintf(time, sizeof time, "%.1f", md.dTimeMSec);
            shown += std::string(f ? "; " : "") + time;
            if (got && md.sPicturePlanes.uiCount)
                shown += " " + U8(md.sPicturePlanes.sPlane[0].sDescription.GetString());
        }
    }
    r->Release();
    return shown;
}

const std::string kDocumentShown = "70000.5 Two; 71000.5 Two; 72000.5 Two";

ino_t InodeOf(const fs::path& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// ---- Through the seam: a file system that shows no birth time

struct SSeamCase {
    const char* name;
    lxfault::SIdentityView view;
    bool newDocument; // the document removed and a new one written at the path
    bool taken;       // the killed writer's records shown
};

constexpr uint64_t kInode = 88;

const SSeamCase kSeamCases[] = {
    {"no birth time, a handle: a new document at the same inode",
     {true, false, kInode},
     true,
     false},
    {"no birth time, no handle: a new document at the same inode",
     {true, true, kInode},
     true,
     false},
    {"a birth time: a new document at the same inode", {false, false, kInode}, true, false},
    {"no birth time, a handle: the killed writer's own file", {true, false, kInode}, false, true},
    {"a birth time: the killed writer's own file", {false, false, 0}, false, true},
    {"no birth time, no handle: the killed writer's own file, left as it is",
     {true, true, kInode},
     false,
     false},
};

TEST(SideFileIdentity, InodeReusedWithoutBirthTimeNeverTakesAnOldSideFile)
{
    for (const SSeamCase& c : kSeamCases) {
        SCOPED_TRACE(c.name);
        LogSandbox log;
        ScopedTempDir dir;
        const fs::path path = dir.path() / "d.jp2";
        ASSERT_TRUE(WriteDocument(path));
        lxfault::ShowIdentity(dir.path().string(), c.view);
        ASSERT_TRUE(KillInPlaceWriter(path));
        if (c.newDocument) {
            fs::remove(path);
            ASSERT_TRUE(WriteDocument(path));
        }
        const Bytes before = ReadFile(path);
        const std::string shown = Show(path);
        lxfault::ShowRealIdentity();
        if (c.taken) {
            EXPECT_EQ(shown.rfind("0.5 Doc; 1000.5 Doc", 0), 0u) << shown;
        } else {
            EXPECT_EQ(shown.find("Doc"), std::string::npos) << shown;
            EXPECT_TRUE(ReadFile(path) == before) << "the document was rewritten";
            EXPECT_TRUE(fs::exists(path.string() + ".endmeta"));
            if (c.newDocument) {
                EXPECT_EQ(shown, kDocumentShown);
            }
        }
    }
}

// ---- On file systems without birth times, mounted here where allowed

// A file system mounted in a folder of its own until the end of the scope.
class ScopedMount
{
  public:
    // "ext4-128": a small ext4 image with 128-byte inodes (no birth time,
    // a handle); "ramfs" (neither).
    explicit ScopedMount(const std::string& kind)
    {
        m_point = m_dir.path() / "mnt";
        fs::create_directory(m_point);
        if (kind == "ramfs") {
            m_mounted = mount("none", m_point.c_str(), "ramfs", 0, nullptr) == 0;
            return;
        }
        const fs::path image = m_dir.path() / "small.img";
        const std::string make = "truncate -s 32M '" + image.string() +
                                 "' && mkfs.ext4 -q -F -I 128 '" + image.string() +
                                 "' >/dev/null 2>&1 && mount -o loop '" + image.string() + "' '" +
                                 m_point.string() + "' >/dev/null 2>&1";
        m_mounted = geteuid() == 0 && std::system(make.c_str()) == 0;
    }
    ~ScopedMount()
    {
        if (m_mounted)
            umount2(m_point.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    const fs::path& Point() const { return m_point; }

  private:
    ScopedTempDir m_dir;
    fs::path m_point;
    bool m_mounted = false;
};

TEST(SideFileIdentity, SmallInodeExt4NewDocumentAtAReusedInodeKeepsItsRecords)
{
    ScopedMount mounted("ext4-128");
    if (!mounted.Mounted())
        GTEST_SKIP() << "no small-inode ext4 can be mounted here";
    LogSandbox log;
    const fs::path path = mounted.Point() / "d.jp2";
    ASSERT_TRUE(WriteDocument(path));
    ASSERT_TRUE(KillInPlaceWriter(path));
    const ino_t killed = InodeOf(path);
    // Removed, and written anew until the path's file takes that inode.
    bool reused = false;
    for (int attempt = 0; attempt < 8 && !reused; ++attempt) {
        fs::remove(path);
        ASSERT_TRUE(WriteDocument(path));
        reused = InodeOf(path) == killed;
    }
    ASSERT_TRUE(reused) << "the file system gave inode " << killed << " to no new document";
    const Bytes before = ReadFile(path);
    EXPECT_EQ(Show(path), kDocumentShown);
    EXPECT_TRUE(ReadFile(path) == before) << "the document was rewritten";
}

TEST(SideFileIdentity, SmallInodeExt4KilledWritersOwnFileIsRepaired)
{
    ScopedMount mounted("ext4-128");
    if (!mounted.Mounted())
        GTEST_SKIP() << "no small-inode ext4 can be mounted here";
    LogSandbox log;
    const fs::path path = mounted.Point() / "d.jp2";
    ASSERT_TRUE(WriteDocument(path));
    ASSERT_TRUE(KillInPlaceWriter(path));
    const std::string shown = Show(path);
    EXPECT_EQ(shown.rfind("0.5 Doc; 1000.5 Doc", 0), 0u) << shown;
    EXPECT_FALSE(fs::exists(path.string() + ".endmeta"));
}

TEST(SideFileIdentity, RamfsSideFileWhoseFileCannotBeToldIsNotTaken)
{
    ScopedMount mounted("ramfs");
    if (!mounted.Mounted())
        GTEST_SKIP() << "no ramfs can be mounted here";
    LogSandbox log;
    const fs::path path = mounted.Point() / "d.jp2";
    ASSERT_TRUE(WriteDocument(path));
    ASSERT_TRUE(KillInPlaceWriter(path));
    const Bytes before = ReadFile(path);
    const std::string shown = Show(path);
    EXPECT_EQ(shown.find("Doc"), std::string::npos) << shown;
    EXPECT_TRUE(ReadFile(path) == before) << "the document was rewritten";
    EXPECT_TRUE(fs::exists(path.string() + ".endmeta"));
}

} // namespace
