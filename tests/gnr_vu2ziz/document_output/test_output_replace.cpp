// Writing an output document over an existing file: the file stays as it
// was until the new document is complete, whether the writer writes no
// frame, all of them, or is killed on the way. The new document keeps the
// old one's owner, group, permissions, extended attributes and ACL; names
// up to the longest a folder takes are written; a killed writer's file is
// not listed among the documents.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "gnr_vu2ziz/output_test_support.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace lxtest_vu2ziz;

namespace
{

// Writes the first `images` images of source into output.
bool WriteImages(IJp2InputFile* source, IJp2OutputFile* output, uint32_t images)
{
    uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
    if (!source->GetImageInfo(0, &w, &wb, &h, &comps, &bits) || !output->SetImageInfo(w, h, bits))
        return false;
    for (uint32_t seq = 0; seq < images; ++seq) {
        std::vector<uint8_t> image(size_t(wb) * h);
        if (!source->GetImageInfo(seq, &w, &wb, &h, &comps, &bits) ||
            !source->GetImage(seq, image.data()) ||
            !output->WriteImage(seq, Unpadded(image, wb, h, (bits + 7) / 8 * comps * w).data()))
            return false;
    }
    return true;
}

struct SReplaceCase {
    const char* existing; // the test document copied to the path first
    const char* target;   // the path's name
    bool jp2;             // the format the path keeps
};

const SReplaceCase kReplaceCases[] = {
    {"spectral.qx2", "out.qx2", false},
    {"spectral.jp2", "out.jp2", true},
};

bool IsJp2(const std::vector<uint8_t>& bytes)
{
    return bytes.size() > 8 && bytes[4] == 0x6A && bytes[5] == 0x50;
}

TEST(OutputReplace, FileAtThePathStaysUntilAFrameIsWritten)
{
    for (const SReplaceCase& c : kReplaceCases)
        for (const bool writeFrames : {false, true}) {
            SCOPED_TRACE(std::string(c.existing) + (writeFrames ? " frames" : " no frame"));
            ScopedTempDir dir;
            const std::string path = (dir.path() / c.target).string();
            CopyFile(DocumentPath(c.existing), path);
            // Wider than the usual umask leaves: the new document keeps them.
            const auto mode = std::filesystem::perms(0666);
            std::filesystem::permissions(path, mode);
            const std::vector<uint8_t> old = FileBytes(path);
            Document source = OpenFixture("zxy.qx2");
            ASSERT_TRUE(source);
            IJp2OutputFile* out = CreateJp2OutputFile(U16(path.c_str()).c_str(), source.p);
            ASSERT_NE(nullptr, out);
            if (writeFrames) {
                ASSERT_TRUE(WriteImages(source.p, out, source->GetImageCount()));
            }
            // Nothing of the new document reaches the path before Release.
            EXPECT_EQ(old, FileBytes(path));
            out->Release();
            EXPECT_EQ(std::vector<std::string>{c.target}, FolderNames(dir.path()));
            if (!writeFrames) {
                EXPECT_EQ(old, FileBytes(path));
                continue;
            }
            EXPECT_EQ(c.jp2, IsJp2(FileBytes(path)));
            EXPECT_EQ(mode, std::filesystem::status(path).permissions());
            Document copy(path);
            ASSERT_TRUE(copy);
            EXPECT_EQ(source->GetImageCount(), copy->GetImageCount());
            EXPECT_EQ(source->GetLoopCount(), copy->GetLoopCount());
            ExpectSameImages(source.p, copy.p, source->GetImageCount());
        }
}

TEST(OutputReplace, LinkGoesOnNamingTheNewDocument)
{
    ScopedTempDir dir;
    const std::filesystem::path real = dir.path() / "real.qx2";
    const std::filesystem::path link = dir.path() / "link.qx2";
    CopyFile(DocumentPath("spectral.qx2"), real.string());
    std::filesystem::create_symlink(real.filename(), link);
    Document source = OpenFixture("zxy.qx2");
    ASSERT_TRUE(source);
    IJp2OutputFile* out = CreateJp2OutputFile(U16(link.string().c_str()).c_str(), source.p);
    ASSERT_NE(nullptr, out);
    ASSERT_TRUE(WriteImages(source.p, out, source->GetImageCount()));
    out->Release();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ((std::vector<std::string>{"link.qx2", "real.qx2"}), FolderNames(dir.path()));
    Document copy(link.string());
    ASSERT_TRUE(copy);
    ExpectSameImages(source.p, copy.p, source->GetImageCount());
}

// A child process writes 4 frames over the file and is killed, or exits,
// before it releases the output.
TEST(OutputReplace, KilledWriterLeavesTheFileAndItsFramesUnderTheTemporaryName)
{
    constexpr uint32_t kFrames = 4;
    for (const SReplaceCase& c : kReplaceCases)
        for (const bool killed : {true, false}) {
            SCOPED_TRACE(std::string(c.existing) + (killed ? " killed" : " exited"));
            ScopedTempDir dir;
            const std::string path = (dir.path() / c.target).string();
            CopyFile(DocumentPath(c.existing), path);
            const std::vector<uint8_t> old = FileBytes(path);
            const lxtest::SChildEnd child = lxtest::RunInChild([&] {
                Document source = OpenFixture("zxy.qx2");
                IJp2OutputFile* out =
                    source ? CreateJp2OutputFile(U16(path.c_str()).c_str(), source.p) : nullptr;
                if (!out || !WriteImages(source.p, out, kFrames))
                    _exit(1);
                if (killed)
                    kill(getpid(), SIGKILL);
                _exit(2);
            });
            if (killed) {
                ASSERT_EQ(SIGKILL, child.Signal()) << "child " << child.Describe();
            } else {
                ASSERT_EQ(2, child.ExitCode()) << "child " << child.Describe();
            }
            EXPECT_EQ(old, FileBytes(path));
            // The path's lock file stays behind, held by no one (the next
            // writer takes and removes it).
            std::vector<std::string> names = FolderNames(dir.path());
            const std::string lockFile = "." + std::string(c.target) + ".lock";
            ASSERT_EQ(1, std::count(names.begin(), names.end(), lockFile));
            names.erase(std::find(names.begin(), names.end(), lockFile));
            // A JPEG 2000 writer's side file beside its temporary file, with
            // the records it was given.
            const auto side = std::find_if(names.begin(), names.end(), [](const std::string& n) {
                return std::filesystem::path(n).extension() == ".endmeta";
            });
            EXPECT_EQ(c.jp2, side != names.end());
            if (side != names.end())
                names.erase(side);
            ASSERT_EQ(2u, names.size());
            const std::string partial = names[0] == c.target ? names[1] : names[0];
            EXPECT_EQ(0u, partial.find(std::string(c.target) + ".partial-")) << partial;
            EXPECT_EQ(std::string(c.target).size() + 15, partial.size()) << partial;
            EXPECT_EQ(c.jp2, IsJp2(FileBytes((dir.path() / partial).string())));
            Document source = OpenFixture("zxy.qx2");
            Document reopened((dir.path() / partial).string());
            ASSERT_TRUE(reopened);
            ExpectSameImages(source.p, reopened.p, kFrames);
        }
}

// Sets custom data through the JPEG 2000 format's writer and closes it
// without a frame: the metadata edit, made on a copy renamed over path.
bool EditJp2Metadata(const std::string& path)
{
    ILxOutputImageFile* out = LX_CreateJp2OutputFile(U16(path.c_str()).c_str());
    if (!out)
        return false;
    out->AddRef();
    const uint8_t custom[] = {1, 2, 3};
    const bool ok = out->SetCustomData(u"edited", custom, sizeof custom) == 0;
    const bool closed = out->Close() == 0;
    out->Release();
    return ok && closed;
}

// Copies the images of zxy.qx2 over path.
bool CopyOver(const std::string& path)
{
    Document source = OpenFixture("zxy.qx2");
    IJp2OutputFile* out =
        source ? CreateJp2OutputFile(U16(path.c_str()).c_str(), source.p) : nullptr;
    if (!out)
        return false;
    const bool copied = CopyImages(source.p, out);
    out->Release();
    return copied;
}

// One frame over path through the format's own writer, closed.
bool WriteOneFrame(const std::string& path, bool jp2)
{
    const std::u16string wide = U16(path.c_str());
    ILxOutputImageFile* w =
        jp2 ? LX_CreateJp2OutputFile(wide.c_str()) : LX_CreateQx2OutputFile(wide.c_str(), false);
    if (!w)
        return false;
    w->AddRef();
    SLxImageAttributes a{};
    a.uiWidth = a.uiHeight = a.uiWidthBytes = 16;
    a.uiComp = 1;
    a.uiBpcInMemory = a.uiBpcSignificant = 8;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    const std::vector<uint8_t> frame(256, 7);
    bool ok =
        w->SetImageAttributes(a) == 0 && w->SetImageData(0, frame.data(), nullptr, nullptr) == 0;
    ok = w->Close() == 0 && ok;
    w->Release();
    return ok;
}

bool Qx2WriterOver(const std::string& path)
{
    return WriteOneFrame(path, false);
}

bool Jp2WriterOver(const std::string& path)
{
    return WriteOneFrame(path, true);
}

struct SKeepCase {
    const char* name;
    const char* existing;
    const char* target;
    bool (*write)(const std::string& path);
};

// Every writer that replaces a document.
const SKeepCase kKeepCases[] = {
    {"copy over a QX2 document", "spectral.qx2", "out.qx2", CopyOver},
    {"copy over a JPEG 2000 document", "spectral.jp2", "out.jp2", CopyOver},
    {"QX2 format writer", "spectral.qx2", "out.qx2", Qx2WriterOver},
    {"JPEG 2000 format writer", "spectral.jp2", "out.jp2", Jp2WriterOver},
    {"JPEG 2000 metadata edit", "spectral.jp2", "out.jp2", EditJp2Metadata},
};

// The access ACL as the kernel keeps it in system.posix_acl_access: version
// 2, then (tag, permissions, id) little-endian: the owner rw-, user named
// r-- (or as given), the group r--, the mask as the named user, others
// none (mode 0640, or 0660 for a named user rw-).
std::vector<uint8_t> AccessAcl(uint32_t named, uint16_t namedPermissions = 4)
{
    std::vector<uint8_t> acl = {2, 0, 0, 0};
    const auto entry = [&](uint16_t tag, uint16_t permissions, uint32_t id) {
        for (int i = 0; i < 2; ++i)
            acl.push_back(uint8_t(tag >> (8 * i)));
        for (int i = 0; i < 2; ++i)
            acl.push_back(uint8_t(permissions >> (8 * i)));
        for (int i = 0; i < 4; ++i)
            acl.push_back(uint8_t(id >> (8 * i)));
    };
    entry(0x01, 6, UINT32_MAX);                // ACL_USER_OBJ
    entry(0x02, namedPermissions, named);      // ACL_USER
    entry(0x04, 4, UINT32_MAX);                // ACL_GROUP_OBJ
    entry(0x10, namedPermissions, UINT32_MAX); // ACL_MASK
    entry(0x20, 0, UINT32_MAX);                // ACL_OTHER
    return acl;
}

std::string Attribute(const std::string& path, const char* name)
{
    char value[256];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none: ") + strerror(errno) + ")" : std::string(value, size_t(n));
}

TEST(OutputReplace, TheNewDocumentKeepsOwnerGroupPermissionsAttributesAndAcl)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a document to another owner needs the superuser";
    for (const SKeepCase& c : kKeepCases) {
        SCOPED_TRACE(c.name);
        // Open to the user the ACL names.
        SharedTempDir dir;
        ASSERT_FALSE(dir.path().empty());
        const std::string path = (dir.path() / c.target).string();
        CopyFile(DocumentPath(c.existing), path);
        ASSERT_EQ(0, chown(path.c_str(), 1000, 1000));
        ASSERT_EQ(0, chmod(path.c_str(), 0640));
        const char note[] = "kept";
        if (setxattr(path.c_str(), "user.note", note, sizeof note - 1, 0) != 0)
            GTEST_SKIP() << "the file system of " << dir.path()
                         << " takes no extended attributes: " << strerror(errno);
        const std::vector<uint8_t> acl = AccessAcl(1001);
        if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "the file system of " << dir.path()
                         << " takes no POSIX ACL: " << strerror(errno);
        const std::string aclBefore = Attribute(path, "system.posix_acl_access");
        struct stat before = {};
        ASSERT_EQ(0, stat(path.c_str(), &before));

        ASSERT_TRUE(c.write(path));
        struct stat after = {};
        ASSERT_EQ(0, stat(path.c_str(), &after));
        EXPECT_NE(before.st_ino, after.st_ino) << "the document was not replaced";
        EXPECT_EQ(1000u, after.st_uid);
        EXPECT_EQ(1000u, after.st_gid);
        EXPECT_EQ(0640u, after.st_mode & 07777);
        EXPECT_EQ("kept", Attribute(path, "user.note"));
        EXPECT_EQ(aclBefore, Attribute(path, "system.posix_acl_access"));
        // The user the ACL names still reads the document.
        const lxtest::SChildEnd reader = lxtest::RunInChild([&path] {
            if (setgroups(0, nullptr) != 0 || setgid(1001) != 0 || setuid(1001) != 0)
                return 4;
            return access(path.c_str(), R_OK) == 0 && access(path.c_str(), W_OK) != 0 ? 0 : 1;
        });
        EXPECT_TRUE(reader.Passed()) << reader.Describe();
    }
}

// A user who may write another user's document, through its group or an
// ACL entry, cannot give the new file to that owner: the document would
// become the writer's and could lock its owner out. Every writer that
// replaces a document is refused with a record naming the owner and group,
// and leaves the document, its owner and its folder as they were.
TEST(OutputReplace, AnotherUsersDocumentIsNotTakenOverByAWriterWhoMayWriteIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a second user needs the superuser to start it";
    constexpr uid_t kOwner = 1000, kWriter = 65534;
    const struct {
        const char* name;
        mode_t mode;
        gid_t group;
        bool acl; // an ACL entry lets the writer write
    } kAccess[] = {
        {"group-writable", 0660, kWriter, false},
        {"writable through an ACL entry", 0600, kOwner, true},
    };
    for (const auto& way : kAccess)
        for (const SKeepCase& c : kKeepCases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            // A folder where the writer may make its temporary file.
            SharedTempDir dir, logs;
            ASSERT_FALSE(dir.path().empty() || logs.path().empty());
            ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
            ASSERT_EQ(0, chmod(logs.path().c_str(), 0777));
            const std::string path = (dir.path() / c.target).string();
            CopyFile(DocumentPath(c.existing), path);
            ASSERT_EQ(0, chown(path.c_str(), kOwner, way.group));
            ASSERT_EQ(0, chmod(path.c_str(), way.mode));
            if (way.acl) {
                const std::vector<uint8_t> acl = AccessAcl(kWriter, 6);
                if (setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) !=
                    0)
                    GTEST_SKIP() << "the file system of " << dir.path()
                                 << " takes no POSIX ACL: " << strerror(errno);
            }
            const std::vector<uint8_t> bytes = FileBytes(path);
            struct stat before = {};
            ASSERT_EQ(0, stat(path.c_str(), &before));

            const lxtest::SChildEnd writer = lxtest::RunInChild([&] {
                CLxLogFile::CloseLog();
                setenv("XDG_DATA_HOME", logs.path().c_str(), 1);
                if (setgroups(0, nullptr) != 0 || setgid(kWriter) != 0 || setuid(kWriter) != 0)
                    return 4;
                if (access(path.c_str(), W_OK) != 0)
                    return 5;
                const bool written = c.write(path);
                CLxLogFile::CloseLog();
                return written ? 1 : 0;
            });
            EXPECT_TRUE(writer.Passed()) << "the replace was not refused: " << writer.Describe();
            struct stat after = {};
            ASSERT_EQ(0, stat(path.c_str(), &after));
            EXPECT_EQ(before.st_ino, after.st_ino);
            EXPECT_EQ(kOwner, after.st_uid);
            EXPECT_EQ(way.group, after.st_gid);
            EXPECT_EQ(before.st_mode, after.st_mode);
            EXPECT_EQ(bytes, FileBytes(path));
            EXPECT_EQ(std::vector<std::string>{c.target}, FolderNames(dir.path()));
            const std::string log = U8(LogSandbox::readUtf16(logs.path() / "Veltmarshoptronica" /
                                                             "TORVEL5.30" / "lxapp.log")
                                           .c_str());
            const std::string owner = std::to_string(kOwner) + ":" + std::to_string(way.group);
            EXPECT_FALSE(
                LogSandbox::linesWith(log, "cannot keep its owner and group " + owner).empty())
                << log;
            // The owner still reads and writes it.
            const lxtest::SChildEnd owns = lxtest::RunInChild([&path, &way] {
                if (setgroups(0, nullptr) != 0 || setgid(way.group) != 0 || setuid(kOwner) != 0)
                    return 4;
                return access(path.c_str(), R_OK | W_OK) == 0 ? 0 : 1;
            });
            EXPECT_TRUE(owns.Passed()) << owns.Describe();
        }
}

// Names of every length a folder takes, up to 255 bytes (some of several
// bytes a letter), for a new path, over a document and for the edit: the
// names beside them (temporary file, lock file) are cut to fit.
TEST(OutputReplace, NamesUpToTheLongestAFolderTakesAreWritten)
{
    const struct {
        const char* name;
        size_t length; // of the name, extension included
        const char* letter;
    } kLengths[] = {
        {"short", 8, "a"}, {"fits beside", 240, "a"},
        {"244", 244, "a"}, {"249", 249, "a"},
        {"250", 250, "a"}, {"254", 254, "a"},
        {"255", 255, "a"}, {"255 in letters of two bytes", 255, "\xc3\xa9"},
    };
    for (const auto& l : kLengths)
        for (const SKeepCase& c : kKeepCases) {
            const std::string extension = std::filesystem::path(c.target).extension().string();
            std::string name;
            while (name.size() + extension.size() + std::string(l.letter).size() <= l.length)
                name += l.letter;
            name.append(l.length - extension.size() - name.size(), 'b');
            name += extension;
            ASSERT_EQ(l.length, name.size());
            SCOPED_TRACE(std::string(l.name) + ", " + c.name);
            ScopedTempDir dir;
            const std::string path = (dir.path() / name).string();
            if (c.write == CopyOver) {
                ScopedTempDir fresh;
                EXPECT_TRUE(CopyOver((fresh.path() / name).string())) << "a new path";
                EXPECT_EQ(std::vector<std::string>{name}, FolderNames(fresh.path()));
            }
            CopyFile(DocumentPath(c.existing), path);
            const std::vector<uint8_t> before = FileBytes(path);
            EXPECT_TRUE(c.write(path));
            EXPECT_EQ(std::vector<std::string>{name}, FolderNames(dir.path()));
            EXPECT_NE(before, FileBytes(path));
            Document written(path);
            EXPECT_TRUE(written);
        }
}

// Writers killed half-way over a document leave their temporary files
// beside it; a listing of documents finds the document alone, and each
// temporary file still opens by its name with the frames it completed.
TEST(OutputReplace, AKilledWritersFileIsNotListedAsADocument)
{
    for (const SReplaceCase& c : kReplaceCases) {
        SCOPED_TRACE(c.target);
        ScopedTempDir dir;
        const std::string path = (dir.path() / c.target).string();
        CopyFile(DocumentPath(c.existing), path);
        constexpr int kKills = 3;
        for (int k = 0; k < kKills; ++k) {
            const lxtest::SChildEnd child = lxtest::RunInChild([&] {
                Document source = OpenFixture("zxy.qx2");
                IJp2OutputFile* out =
                    source ? CreateJp2OutputFile(U16(path.c_str()).c_str(), source.p) : nullptr;
                if (!out || !WriteImages(source.p, out, 3))
                    _exit(1);
                kill(getpid(), SIGKILL);
                _exit(2);
            });
            ASSERT_EQ(SIGKILL, child.Signal()) << "child " << child.Describe();
        }
        const std::string extension = std::filesystem::path(c.target).extension().string();
        const std::u16string pattern = U16((dir.path() / ("*" + extension)).string().c_str());
        std::vector<std::string> listed;
        SLxFindData record = {};
        LX_HFIND find = nullptr;
        if (LX_FindFileFirst(pattern.c_str(), &find, &record) == 0) {
            do
                listed.push_back(std::string(U8(record.wsFileName)));
            while (LX_FindFileNext(find, &record) == 0);
            LX_FindFileClose(find);
        }
        EXPECT_EQ(std::vector<std::string>{c.target}, listed);
        int partials = 0;
        for (const std::string& name : FolderNames(dir.path())) {
            if (name.find(".partial-") == std::string::npos ||
                std::filesystem::path(name).extension() == ".endmeta")
                continue;
            ++partials;
            Document source = OpenFixture("zxy.qx2");
            Document reopened((dir.path() / name).string());
            ASSERT_TRUE(reopened) << name;
            ExpectSameImages(source.p, reopened.p, 3);
        }
        EXPECT_EQ(kKills, partials);
    }
}

} // namespace
