// The next holder of a path removes only what a killed writer or repair of
// that very path left, and only its own user's: never another user's files
// (the superuser's hold included), a file named like a temporary or a copy
// that no maker made, a side file without a writer's header, nor a live
// writer's temporary of another path whose long name shares the start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"
#include "w32_system/LxOutputReplacement.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/LxPathLock.h"
#include "w32_system/LxUtf.h"

namespace
{

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 1001;

bool Exists(const fs::path& p)
{
    return fs::exists(fs::symlink_status(p));
}

bool Make(const fs::path& p, const std::string& bytes, uid_t owner)
{
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
                    (owner == geteuid() || fchown(fd, owner, owner) == 0);
    close(fd);
    return ok;
}

// A folder every user may write, in /tmp (the tests' own TMPDIR may be
// closed to other users), removed at the end of the scope.
struct SSharedFolder {
    std::string made = "/tmp/owners-XXXXXX";
    SSharedFolder()
    {
        if (!mkdtemp(made.data()) || chmod(made.c_str(), 0777) != 0)
            made.clear();
    }
    ~SSharedFolder()
    {
        std::error_code ec;
        if (!made.empty())
            fs::remove_all(made, ec);
    }
    fs::path path() const { return made; }
};

// Runs work as user (the superuser stays itself) in a child; its exit code.
template <class Work> int AsUser(uid_t user, Work&& work)
{
    const lxtest::SChildEnd end = lxtest::RunInChild([&] {
        if (user != geteuid() &&
            (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0))
            return 90;
        return work();
    });
    return end.ExitCode();
}

// A name of length bytes sharing its first 240 with every other of that
// length: 'n's, then last, then the extension.
std::string LongName(size_t length, char last)
{
    std::string name(length - 4, 'n');
    name.back() = last;
    return name + ".jp2";
}

// A writer of B made its temporary (closed, empty, as it is until the
// writer's first write) while it holds B; a killed holder of A left A's lock
// file. The holder that takes A over leaves B's temporary alone, and B's
// document, replaced, keeps its mode.
TEST(LeftFilesOwners, LongNamesSharingAStartKeepTheirTemporariesApart)
{
    ScopedTempDir dir;
    const fs::path a = dir.path() / LongName(250, 'a');
    const fs::path b = dir.path() / LongName(250, 'b');
    ASSERT_TRUE(Make(b, "old document", geteuid()));
    ASSERT_EQ(0, chmod(b.c_str(), 0640));
    ASSERT_TRUE(Make(dir.path() / LX_LockFileName(a.filename().string()), "", geteuid()));
    // Started first: B's temporary is no file of that process.
    lxtest::ChildProcess holderOfA([&](lxtest::ChildSide side) {
        if (!side.AwaitTest())
            return 9;
        CLxPathLock lock;
        return lock.Acquire(a.string());
    });
    SLxOutputReplacement replacement;
    std::u16string writerPath;
    ASSERT_TRUE(
        LX_BeginOutputReplacement(LX_Utf8ToUtf16(b.c_str()).c_str(), replacement, writerPath));
    ASSERT_TRUE(holderOfA.Send('g'));
    EXPECT_EQ(0, holderOfA.Finish().ExitCode());
    EXPECT_TRUE(Exists(replacement.sTemporary)) << "a live writer's temporary of another path";
    ASSERT_EQ(ELxReplaceResult::eReplaced, LX_CommitOutputReplacement(replacement));
    struct stat st;
    ASSERT_EQ(0, stat(b.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 0777);
}

// Who made a planted file beside a.jp2, and what it holds.
enum class EMaker {
    eHolder, // the user who takes the path over
    eOther,  // another user
};

struct SPlanted {
    const char* name;
    EMaker maker;
    const char* bytes;
    bool removed;
};

const char kHeader[] = "QXENDMETA1 0000000000000058 0000000000000000 00000000\n<texts>";

const SPlanted kPlanted[] = {
    // Another user's, whatever they hold.
    {"a.jp2.partial-AB12ch", EMaker::eOther, "", false},
    {"a.jp2.partial-AB12cm.endmeta", EMaker::eOther, "7 bytes", false},
    {"a.jp2.partial-AB12cn.endmeta", EMaker::eOther, kHeader, false},
    {"a.jp2.partial-copy-AB12cv", EMaker::eOther, "a whole document", false},
    // The holder's own, not a maker's.
    {"a.jp2.partial-AB12co.endmeta", EMaker::eHolder, "7 bytes", false},
    {"a.jp2.partial-copy-AB12cw", EMaker::eHolder, "a whole document", false},
    // The holder's own, a killed writer's: empty, or a side file beside no
    // document with its header, whole or cut.
    {"a.jp2.partial-AB12cx", EMaker::eHolder, "", true},
    {"a.jp2.partial-AB12cp.endmeta", EMaker::eHolder, kHeader, true},
    {"a.jp2.partial-AB12cq.endmeta", EMaker::eHolder, "QXENDM", true},
};

// A killed repair of a.jp2 left its copy (made as one) and the path's lock
// file; files of both users are beside the path. The holder (the superuser
// or another user) that takes the path over removes only what its own
// killed makers left.
TEST(LeftFilesOwners, TheNextHolderRemovesOnlyItsUsersKilledMakersFiles)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a second user needs the superuser to start it";
    for (const uid_t holder : {uid_t(0), kOtherUser}) {
        SCOPED_TRACE(holder ? "another user holds" : "the superuser holds");
        const uid_t other = holder ? 0 : kOtherUser;
        SSharedFolder dir;
        ASSERT_FALSE(dir.made.empty());
        const fs::path doc = dir.path() / "a.jp2";
        ASSERT_TRUE(Make(doc, "document", holder));
        for (const SPlanted& p : kPlanted)
            ASSERT_TRUE(
                Make(dir.path() / p.name, p.bytes, p.maker == EMaker::eHolder ? holder : other))
                << p.name;
        // The repair, killed holding the path with its copy.
        std::string copy;
        ASSERT_EQ(0, AsUser(holder, [&] {
                      auto* lock = new CLxPathLock();
                      if (const int error = lock->Acquire(doc.string()))
                          return error;
                      std::string made;
                      const int fd = LX_CreatePartialFile(doc.string(), 0644, made, true);
                      if (fd < 0 || write(fd, "copy", 4) != 4)
                          return 2;
                      _exit(0); // nothing let go
                  }));
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind("a.jp2.partial-copy-", 0) == 0 &&
                entry.path().filename() != "a.jp2.partial-copy-AB12cv" &&
                entry.path().filename() != "a.jp2.partial-copy-AB12cw")
                copy = entry.path().string();
        ASSERT_FALSE(copy.empty());
        char mark[256];
        const bool marked = getxattr(copy.c_str(), "user.quelvix.copy", mark, sizeof mark) > 0;
        ASSERT_TRUE(Exists(dir.path() / ".a.jp2.lock"));
        EXPECT_EQ(0, AsUser(holder, [&] {
                      CLxPathLock lock;
                      return lock.Acquire(doc.string());
                  }));
        for (const SPlanted& p : kPlanted)
            EXPECT_EQ(!p.removed, Exists(dir.path() / p.name)) << p.name;
        // Where the file system keeps no mark, a left copy stays.
        EXPECT_EQ(!marked, Exists(copy)) << "the killed repair's copy";
        EXPECT_TRUE(Exists(doc));
        EXPECT_FALSE(Exists(dir.path() / ".a.jp2.lock"));
    }
}

// A copy renamed over its document leaves no mark on it, and a document's
// mark is not passed on to the next copy.
TEST(LeftFilesOwners, ACopyRenamedIntoPlaceLeavesNoMark)
{
    ScopedTempDir dir;
    const fs::path doc = dir.path() / "a.jp2";
    ASSERT_TRUE(Make(doc, "document", geteuid()));
    CLxPathLock lock;
    ASSERT_EQ(0, lock.Acquire(doc.string()));
    std::string copy;
    const int fd = LX_CreatePartialFile(doc.string(), 0644, copy, true);
    ASSERT_LE(0, fd);
    close(fd);
    char mark[256];
    if (getxattr(copy.c_str(), "user.quelvix.copy", mark, sizeof mark) <= 0)
        GTEST_SKIP() << "this file system keeps no extended attribute";
    ASSERT_EQ(0, rename(copy.c_str(), doc.c_str()));
    LX_ForgetPartialFile(copy);
    EXPECT_GT(0, getxattr(doc.c_str(), "user.quelvix.copy", mark, sizeof mark));
}

} // namespace
