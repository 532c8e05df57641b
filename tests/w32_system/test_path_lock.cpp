// The names a writer makes beside a document (its lock file, its temporary
// file) fit the longest name a folder takes, whatever the document's name,
// and stay apart for two documents; the path's lock holds the file at the
// path too, so a writer holding only that file's flock excludes it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/LxPathLock.h"

namespace
{

// A name of length bytes: 'a's ending in last, then the extension.
std::string NameOf(size_t length, char last)
{
    std::string name(length - 4, 'a');
    name.back() = last;
    return name + ".qx2";
}

TEST(PathLock, NamesBesideADocumentFitEveryNameLength)
{
    ScopedTempDir dir;
    for (const size_t length : {5, 100, 240, 241, 244, 249, 250, 251, 254, 255}) {
        SCOPED_TRACE("name of " + std::to_string(length) + " bytes");
        const std::string first = (dir.path() / NameOf(length, 'x')).string();
        const std::string second = (dir.path() / NameOf(length, 'y')).string();
        const std::string lockName = LX_LockFileName(NameOf(length, 'x'));
        EXPECT_LE(lockName.size(), size_t(NAME_MAX));
        EXPECT_NE(lockName, LX_LockFileName(NameOf(length, 'y')));
        // Both paths held at once: their lock files are apart.
        CLxPathLock a, b;
        const int heldA = a.Acquire(first), heldB = b.Acquire(second);
        ASSERT_EQ(0, heldA) << a.Why(heldA);
        ASSERT_EQ(0, heldB) << b.Why(heldB);
        EXPECT_EQ((dir.path() / lockName).string(), a.LockFile());
        EXPECT_NE(a.LockFile(), b.LockFile());
        for (const bool copy : {false, true}) {
            std::string partial;
            const int fd = LX_CreatePartialFile(first, 0666, partial, copy);
            ASSERT_LE(0, fd) << strerror(errno);
            close(fd);
            const std::string partialName = partial.substr(partial.find_last_of('/') + 1);
            EXPECT_LE(partialName.size(), size_t(NAME_MAX));
            // Not listed as a document: it does not end in the extension.
            EXPECT_NE(".qx2", partialName.substr(partialName.size() - 4));
            unlink(partial.c_str());
            LX_ForgetPartialFile(partial);
        }
    }
}

TEST(PathLock, AWriterHoldingTheFilesFlockAloneExcludesTheLock)
{
    ScopedTempDir dir;
    const std::string path = (dir.path() / "doc.qx2").string();
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_LE(0, file);
    // As a writer in a folder that takes no lock file holds it.
    ASSERT_EQ(0, flock(file, LOCK_EX | LOCK_NB));
    CLxPathLock lock;
    const int error = lock.Acquire(path);
    EXPECT_EQ(EWOULDBLOCK, error);
    EXPECT_EQ("another writer holds it", lock.Why(error));
    EXPECT_FALSE(lock.Held());
    // Refused, it leaves no lock file.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".doc.qx2.lock"));
    flock(file, LOCK_UN);
    // Held, it holds the file's flock: that writer would be refused.
    ASSERT_EQ(0, lock.Acquire(path));
    EXPECT_TRUE(lock.Covers(file));
    EXPECT_NE(0, flock(file, LOCK_EX | LOCK_NB));
    lock.Release();
    EXPECT_EQ(0, flock(file, LOCK_EX | LOCK_NB));
    close(file);
}

// What holders that ended left beside a path goes when the next one takes
// it: their copies (marked as made), their new documents without a frame
// with their side files, writers' side files beside no document, and their
// lock file; nothing else.
TEST(PathLock, TheNextHolderRemovesOnlyCopiesNoOneHolds)
{
    namespace fs = std::filesystem;
    ScopedTempDir dir;
    const fs::path doc = dir.path() / "d.jp2";
    auto make = [&](const std::string& name, const char* bytes = "") {
        const int fd = open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_EQ(ssize_t(strlen(bytes)), write(fd, bytes, strlen(bytes)));
        close(fd);
    };
    make("d.jp2");
    make(".d.jp2.lock"); // a killed holder's
    make("other");
    enum EKind { eFile, eLink, eFolder };
    struct SCase {
        const char* name;
        EKind kind;
        bool removed;
        const char* bytes = ""; // of a file
    };
    const SCase cases[] = {
        {"d.jp2.partial-copy-aaaaaa", eFile, true, "copied"},      // marked below, as made
        {"d.jp2.partial-copy-nnnnnn", eFile, false, "a document"}, // no maker's: not marked
        {"d.jp2.partial-copy-bbbbbb", eFile, false}, // held below, as a live maker holds it
        // A new document no format tells the frames of: kept.
        {"d.jp2.partial-cccccc", eFile, false, "frames?"},
        {"e.jp2.partial-copy-dddddd", eFile, false}, // another document's
        {"d.jp2.partial-copy-eeeeee", eLink, false},
        {"d.jp2.partial-copy-ffffff", eFolder, false},
        {"d.jp2.partial-copy-gggggggg", eFile, false},
        {"d.jp2.partial-copy-ab-cde", eFile, false},
        // A new document without a frame and its side file.
        {"d.jp2.partial-hhhhhh", eFile, true},
        {"d.jp2.partial-hhhhhh.endmeta", eFile, true, "QXENDMETA1 texts"},
        {"d.jp2.partial-cccccc.endmeta", eFile, false, "texts"},
        // Beside no document.
        {"d.jp2.partial-iiiiii.endmeta", eFile, true, "QXENDMETA1 texts"},
        {"d.jp2.partial-mmmmmm.endmeta", eFile, false, "texts"}, // no writer's header
        {"e.jp2.partial-jjjjjj", eFile, false},
        {"d.jp2.partial-kkkkkk", eLink, false},
        {"d.jp2.partial-llllll.endmeta", eLink, false},
    };
    for (const SCase& c : cases) {
        if (c.kind == eFile)
            make(c.name, c.bytes);
        else if (c.kind == eLink)
            fs::create_symlink(dir.path() / "other", dir.path() / c.name);
        else
            fs::create_directory(dir.path() / c.name);
    }
    const std::string marked = "d.jp2.partial-copy-aaaaaa";
    if (setxattr((dir.path() / marked).c_str(), "user.quelvix.copy", marked.data(), marked.size(),
                 0) != 0)
        GTEST_SKIP() << "this file system keeps no extended attribute";
    const int held = open((dir.path() / "d.jp2.partial-copy-bbbbbb").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_LE(0, held);
    ASSERT_EQ(0, flock(held, LOCK_EX | LOCK_NB));
    // A copy of this process, made while it held the path.
    std::string own;
    {
        CLxPathLock maker;
        ASSERT_EQ(0, maker.Acquire(doc.string()));
        const int fd = LX_CreatePartialFile(doc.string(), 0644, own, true);
        ASSERT_LE(0, fd);
        close(fd);
    }
    CLxPathLock lock;
    ASSERT_EQ(0, lock.Acquire(doc.string()));
    for (const SCase& c : cases)
        EXPECT_EQ(!c.removed, fs::exists(fs::symlink_status(dir.path() / c.name))) << c.name;
    EXPECT_TRUE(fs::exists(own)) << "a copy its maker has not let go of";
    EXPECT_TRUE(fs::exists(dir.path() / "other"));
    lock.Release();
    EXPECT_FALSE(fs::exists(dir.path() / ".d.jp2.lock"));
    close(held);
    unlink(own.c_str());
    LX_ForgetPartialFile(own);
}

// A reader's open of a path removes what a holder left beside it only
// where that holder left the lock file and no one holds it: never while a
// writer lives, never without a lock file (it makes none), never a file
// whose frames no check tells.
TEST(PathLock, AReaderRemovesWhatAHolderLeftOnlyWhenNoOneHoldsThePath)
{
    namespace fs = std::filesystem;
    ScopedTempDir dir;
    const fs::path doc = dir.path() / "d.qx2";
    auto make = [&](const std::string& name, const char* bytes) {
        const int fd = open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_EQ(ssize_t(strlen(bytes)), write(fd, bytes, strlen(bytes)));
        close(fd);
    };
    make("d.qx2", "a document");
    make("d.qx2.partial-aaaaaa", "");        // a new document without a frame
    make("d.qx2.partial-bbbbbb", "frames?"); // one no check tells the frames of
    const fs::path frameless = dir.path() / "d.qx2.partial-aaaaaa";
    const fs::path lockFile = dir.path() / ".d.qx2.lock";

    LX_TidyPathForReader(doc.string());
    EXPECT_TRUE(fs::exists(frameless)) << "no lock file: no holder left anything";
    EXPECT_FALSE(fs::exists(lockFile)) << "a reader makes no lock file";
    {
        CLxPathLock writer;
        ASSERT_EQ(0, writer.Acquire(doc.string()));
        LX_TidyPathForReader(doc.string());
        EXPECT_TRUE(fs::exists(frameless)) << "a live writer's";
        EXPECT_TRUE(fs::exists(lockFile));
        writer.KeepLockFile(); // as a writer that could not remove its file
    }
    ASSERT_TRUE(fs::exists(lockFile));
    LX_TidyPathForReader(doc.string());
    EXPECT_FALSE(fs::exists(frameless));
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_TRUE(fs::exists(dir.path() / "d.qx2.partial-bbbbbb"));
    EXPECT_TRUE(fs::exists(doc));
}

// Eight processes take and let go of one path at once, none of them
// killed; half are a user who may write the document but make no file in
// its folder. After every round the folder holds the document alone: a
// lock file that one process has made and not locked yet is never taken by
// another as one left behind (that user could not remove it when done).
// QUELVIX_SOAK=n runs n times the rounds.
TEST(PathLock, RacingHoldersOfTwoUsersLeaveNoLockFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a second user needs the superuser to start it";
    constexpr uid_t kOtherUser = 1001;
    constexpr int kProcesses = 8, kTakes = 200;
    const char* soak = std::getenv("QUELVIX_SOAK");
    const int rounds = 20 * (soak && std::atoi(soak) > 0 ? std::atoi(soak) : 1);
    // The superuser's folder, which the other user may only read.
    std::string folder = "/tmp/race-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder.data()));
    ASSERT_EQ(0, chmod(folder.c_str(), 0755));
    const std::string doc = folder + "/doc.qx2";
    const int made = open(doc.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_LE(0, made);
    close(made);
    ASSERT_EQ(0, chown(doc.c_str(), kOtherUser, kOtherUser));
    int leftIn = 0;
    for (int round = 0; round < rounds && !leftIn; ++round) {
        int start[2];
        ASSERT_EQ(0, pipe(start));
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t child = fork();
            if (child == 0) {
                close(start[1]);
                if (p % 2 && (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 ||
                              setuid(kOtherUser) != 0))
                    _exit(2);
                char go;
                if (read(start[0], &go, 1) != 0)
                    _exit(3);
                for (int take = 0; take < kTakes; ++take) {
                    CLxPathLock lock;
                    if (lock.Acquire(doc) == 0)
                        lock.Release();
                }
                _exit(0);
            }
            ASSERT_LT(0, child);
            children.push_back(child);
        }
        close(start[0]);
        close(start[1]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(child, waitpid(child, &status, 0));
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        if (std::filesystem::exists(folder + "/.doc.qx2.lock"))
            leftIn = round + 1;
    }
    EXPECT_EQ(0, leftIn) << "a lock file stayed after round " << leftIn << " of " << rounds;
    std::filesystem::remove_all(folder);
}

} // namespace
