#include "w32_system/LxPathLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "w32_system/LxFileInternal.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

// How often a lock file removed by its holder between our open and our
// flock, or a file renamed over the path meanwhile, is looked up again
// before giving up.
constexpr int kTries = 64;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The lock file of path: beside the file a link names, so that every name
// of one document shares one lock; a new path's folder resolved alike.
bool LockFileOf(const std::string& path, std::string& lockFile, std::string& resolved)
{
    if (char* real = realpath(path.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    } else {
        const size_t slash = path.find_last_of('/');
        char* realFolder = realpath(FolderOf(path).c_str(), nullptr);
        if (!realFolder)
            return false;
        resolved = std::string(realFolder) + "/" +
                   (slash == std::string::npos ? path : path.substr(slash + 1));
        std::free(realFolder);
    }
    const size_t slash = resolved.find_last_of('/');
    lockFile = resolved.substr(0, slash + 1) + LX_LockFileName(resolved.substr(slash + 1));
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int FlockRetrying(int fd, int operation)
{
    int rc;
    do
        rc = flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// No lock file can be made in the folder, though it exists.
bool FolderTakesNoFile(int error)
{
    return error == EACCES || error == EROFS || error == EPERM;
}

// A new lock file, locked before its name appears: made unnamed in its
// folder, locked, then linked to its name. A process that found it unlocked
// would take it for a killed holder's and hold it in place of its maker,
// and a user who may not write the folder could not remove it after.
// 0 when held; EEXIST when one is there already; -1 when the file system
// makes no unnamed file (or the link fails otherwise): the caller makes it
// by name. Another errno when its flock failed (noted in failedAtFlock).
int MakeLockedLockFile(const std::string& lockFile, int& held, bool& failedAtFlock)
{
    const int fd = LX_OpenFd(FolderOf(lockFile), O_TMPFILE | O_RDWR, 0666);
    if (fd < 0)
        return -1;
    if (FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        failedAtFlock = true;
        return error;
    }
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, lockFile.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        held = fd;
        return 0;
    }
    const int error = errno;
    close(fd);
    return error == EEXIST ? EEXIST : -1;
}

} // namespace

std::string LX_LockFileName(const std::string& name)
{
    return LX_NameBeside(name, ".", ".lock");
}

int CLxPathLock::TakeLockFile(const std::string& lockFile)
{
    m_failedOn = lockFile;
    m_failedOnLock = true;
    m_failedAtFlock = false;
    m_tookLeftLockFile = false;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        // Made here or found (a killed holder's, or one held now). Read-only
        // is enough for flock: a lock file another user made can be held by
        // every user who may write the folder.
        bool made = true;
        int fd = -1;
        const int locked = MakeLockedLockFile(lockFile, fd, m_failedAtFlock);
        if (locked == 0) {
            // Named before it is held: Release removes the file it names.
            std::string name;
            try {
                name = lockFile;
            } catch (const std::bad_alloc&) {
                unlink(lockFile.c_str());
                close(fd);
                throw;
            }
            m_lockFile.swap(name);
            m_fd = fd;
            return 0;
        }
        if (locked > 0 && locked != EEXIST)
            return locked;
        if (locked == EEXIST)
            errno = EEXIST;
        else
            fd = LX_OpenFd(lockFile, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = LX_OpenFd(lockFile, O_RDONLY | O_NOFOLLOW);
            if (fd < 0 && errno == ENOENT)
                continue; // its holder let go meanwhile
        }
        if (fd < 0)
            return errno;
        if (FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            // A file system that takes no flock keeps no lock file of ours.
            struct stat mine, named;
            if (made && error != EWOULDBLOCK && fstat(fd, &mine) == 0 &&
                lstat(lockFile.c_str(), &named) == 0 && SameFile(mine, named))
                unlink(lockFile.c_str());
            m_failedAtFlock = error != EWOULDBLOCK;
            close(fd);
            return error;
        }
        // A holder that let go removed the file after our open: the lock
        // taken is on a name no one will look up again.
        struct stat mine, named;
        if (fstat(fd, &mine) == 0 && lstat(lockFile.c_str(), &named) == 0 &&
            SameFile(mine, named)) {
            // Named before it is held: Release removes the file it names.
            std::string name;
            try {
                name = lockFile;
            } catch (const std::bad_alloc&) {
                if (made)
                    unlink(lockFile.c_str());
                close(fd);
                throw;
            }
            m_lockFile.swap(name);
            m_fd = fd;
            m_tookLeftLockFile = !made;
            return 0;
        }
        close(fd);
    }
    return EWOULDBLOCK;
}

int CLxPathLock::TakeFile(const std::string& systemPath)
{
    m_failedOn = systemPath;
    m_failedOnLock = false;
    m_failedAtFlock = false;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        // O_NONBLOCK: a FIFO at the path must not wait for a writer.
        int fd = LX_OpenFd(systemPath, O_RDONLY | O_NONBLOCK);
        if (fd < 0 && errno == EACCES)
            fd = LX_OpenFd(systemPath, O_WRONLY | O_NONBLOCK); // a file one may only write
        if (fd < 0)
            return errno;
        struct stat mine;
        if (fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
            // No document to hold: its writer refuses it with the cause.
            close(fd);
            return 0;
        }
        if (FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            m_failedAtFlock = error != EWOULDBLOCK;
            close(fd);
            return error;
        }
        // Another file renamed over the path before the flock: the lock
        // taken is on a file the path no longer names.
        struct stat named;
        if (stat(systemPath.c_str(), &named) == 0 && SameFile(mine, named)) {
            m_fileFd = fd;
            return 0;
        }
        close(fd);
    }
    return EWOULDBLOCK;
}

int CLxPathLock::Acquire(const std::string& systemPath)
{
    if (Held())
        return 0;
    int error = ENOMEM;
    try {
        error = Take(systemPath);
    } catch (const std::bad_alloc&) {
        Release();
    }
    // realpath's own block, or a name's: the caller tells it from the others.
    if (error == ENOMEM)
        lxmem::NoteRefusedBlock();
    return error;
}

int CLxPathLock::Take(const std::string& systemPath)
{
    // A temporary document this process made beside a path it holds: that
    // lock covers it, and a lock file of its own would outlive a crash.
    if (LX_IsOwnPartialFile(systemPath))
        return 0;
    // A path whose folder cannot be resolved: its folder is the cause.
    m_failedOn = systemPath;
    m_failedOnLock = true;
    m_failedAtFlock = false;
    std::string lockFile, resolved;
    errno = ENOENT;
    if (systemPath.empty() || !LockFileOf(systemPath, lockFile, resolved))
        return errno;
    const int locked = TakeLockFile(lockFile);
    if (locked != 0 && !FolderTakesNoFile(locked))
        return locked;
    const int fileLocked = TakeFile(systemPath);
    // Held: both, the lock file alone (a new path, which only holders of the
    // lock file make, or no regular file), or the file's flock alone.
    if ((fileLocked == 0 && (locked == 0 || m_fileFd >= 0)) ||
        (fileLocked == ENOENT && locked == 0)) {
        TidyUp(resolved);
        return 0;
    }
    int error = fileLocked;
    if (fileLocked == 0 || fileLocked == ENOENT) {
        error = locked;
        m_failedOn = lockFile;
        m_failedOnLock = true;
        m_failedAtFlock = false;
    }
    Release();
    return error;
}

void CLxPathLock::TidyUp(const std::string& target)
{
    // Every maker of a copy or a new document beside the path holds its
    // lock file, and removes or renames its file before the lock file: such
    // files are left only where a lock file was, so the folder is searched
    // only then, not at every hold.
    if (m_fd < 0 || !m_tookLeftLockFile)
        return;
    LX_TRACE(u"%hs: its lock file %hs was left by a writer or repair that ended while it "
             u"held it, or could not remove it; it is taken over and removed when this hold "
             u"ends.",
             target.c_str(), m_lockFile.c_str());
    LX_RemoveLeftCopies(target);
    LX_RemoveLeftTemporaries(target);
}

bool CLxPathLock::TakeLeftLockFile(const std::string& lockFile)
{
    const int fd = LX_OpenFd(lockFile, O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat mine, named;
    // Held: a writer lives. Gone or replaced meanwhile: its holder let go.
    if (FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &mine) != 0 ||
        lstat(lockFile.c_str(), &named) != 0 || !SameFile(mine, named)) {
        close(fd);
        return false;
    }
    // Held before it is named: Release closes it even when the name is
    // refused, and removes only a file it names.
    m_fd = fd;
    m_lockFile = lockFile;
    m_tookLeftLockFile = true;
    return true;
}

void LX_TidyPathForReader(const std::string& systemPath)
{
    try {
        if (systemPath.empty() || LX_IsOwnPartialFile(systemPath))
            return;
        std::string lockFile, resolved;
        if (!LockFileOf(systemPath, lockFile, resolved))
            return;
        struct stat named;
        if (lstat(lockFile.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
            return;
        // Nothing could be removed from a folder this user may not write.
        if (access(FolderOf(lockFile).c_str(), W_OK) != 0)
            return;
        // Every maker of a file beside the path holds the lock file while
        // it lives: holding it, no one is writing there.
        CLxPathLock lock;
        if (!lock.TakeLeftLockFile(lockFile))
            return;
        // Left for the next holder unless the tidy ran whole.
        lock.m_keepLockFile = true;
        lock.TidyUp(resolved);
        lock.m_keepLockFile = false;
    } catch (const std::bad_alloc&) {
        // Nothing depends on it: the next writer of the path looks again.
    }
}

void LX_TidyPathForReader(const char16_t* path)
{
    if (!path || !*path)
        return;
    std::string system;
    try {
        system = LX_SystemPath(path);
    } catch (const std::bad_alloc&) {
        return;
    }
    LX_TidyPathForReader(system);
}

void CLxPathLock::Release()
{
    if (m_fd >= 0) {
        // Removed while held, so no one takes a lock on a file about to go.
        struct stat mine, named;
        if (!m_keepLockFile && fstat(m_fd, &mine) == 0 && lstat(m_lockFile.c_str(), &named) == 0 &&
            SameFile(mine, named))
            unlink(m_lockFile.c_str());
        close(m_fd);
        m_fd = -1;
        m_lockFile.clear();
    }
    m_keepLockFile = false;
    if (m_fileFd >= 0) {
        close(m_fileFd);
        m_fileFd = -1;
    }
}

bool CLxPathLock::Covers(int fd) const
{
    struct stat mine, theirs;
    return m_fileFd >= 0 && fd >= 0 && fstat(m_fileFd, &mine) == 0 && fstat(fd, &theirs) == 0 &&
           SameFile(mine, theirs);
}

std::string CLxPathLock::Why(int error) const
{
    if (error == EWOULDBLOCK)
        return "another writer holds it";
    const std::string cause = std::string(" (") + LX_ErrnoText(error) + ")";
    if (m_failedAtFlock)
        return "its file system takes no lock: flock of " + m_failedOn + " failed" + cause;
    if (error == ENAMETOOLONG)
        return "its name is too long for its folder" + cause;
    if (!m_failedOnLock)
        return "opening it failed" + cause;
    const std::string folder = FolderOf(m_failedOn);
    if (error == ENOENT || error == ENOTDIR)
        return "its folder " + folder + " does not exist" + cause;
    if (FolderTakesNoFile(error) || error == ENOSPC || error == EDQUOT)
        return "its folder " + folder + " takes no new file" + cause;
    return "its lock file " + m_failedOn + " cannot be made" + cause;
}

const char* LX_PathLockFailure(int error)
{
    return error == EWOULDBLOCK ? "another writer holds it" : LX_ErrnoText(error);
}

bool LX_PathLockUnavailable(int error)
{
    return error == EACCES || error == EROFS || error == EPERM || error == ENAMETOOLONG;
}
