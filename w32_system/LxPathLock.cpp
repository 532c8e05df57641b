#include "w32_system/LxPathLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "w32_system/LxFileInternal.h"
#include "w32_system/LxPartialFile.h"

namespace
{

// How often a lock file removed by its holder between our open and our
// flock is looked up again before giving up.
constexpr int kTries = 64;

// The lock file of path: beside the file a link names, so that every name
// of one document shares one lock; a new path's folder resolved alike.
bool LockFileOf(const std::string& path, std::string& lockFile)
{
    std::string resolved;
    if (char* real = realpath(path.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    } else {
        const size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
        char* realFolder = realpath(folder.c_str(), nullptr);
        if (!realFolder)
            return false;
        resolved = std::string(realFolder) + "/" +
                   (slash == std::string::npos ? path : path.substr(slash + 1));
        std::free(realFolder);
    }
    const size_t slash = resolved.find_last_of('/');
    lockFile = resolved.substr(0, slash + 1) + "." + resolved.substr(slash + 1) + ".lock";
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

int CLxPathLock::Acquire(const std::string& systemPath)
{
    if (Held())
        return 0;
    // A temporary document this process made beside a path it holds: that
    // lock covers it, and a lock file of its own would outlive a crash.
    if (LX_IsOwnPartialFile(systemPath))
        return 0;
    std::string lockFile;
    errno = ENOENT;
    if (systemPath.empty() || !LockFileOf(systemPath, lockFile))
        return errno;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        // Read-only is enough for flock: a lock file another user made can
        // be held by every user who may write the folder.
        const int fd = LX_OpenFd(lockFile, O_RDONLY | O_CREAT | O_NOFOLLOW, 0666);
        if (fd < 0)
            return errno;
        int rc;
        do
            rc = flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            close(fd);
            return error;
        }
        // A holder that let go removed the file after our open: the lock
        // taken is on a name no one will look up again.
        struct stat mine, named;
        if (fstat(fd, &mine) == 0 && lstat(lockFile.c_str(), &named) == 0 &&
            SameFile(mine, named)) {
            m_fd = fd;
            m_lockFile = lockFile;
            return 0;
        }
        close(fd);
    }
    return EWOULDBLOCK;
}

void CLxPathLock::Release()
{
    if (m_fd < 0)
        return;
    // Removed while held, so no one takes a lock on a file about to go.
    struct stat mine, named;
    if (fstat(m_fd, &mine) == 0 && lstat(m_lockFile.c_str(), &named) == 0 && SameFile(mine, named))
        unlink(m_lockFile.c_str());
    close(m_fd);
    m_fd = -1;
    m_lockFile.clear();
}

const char* LX_PathLockFailure(int error)
{
    return error == EWOULDBLOCK ? "another writer holds it" : strerror(error);
}

bool LX_PathLockUnavailable(int error)
{
    return error == EACCES || error == EROFS || error == EPERM || error == ENAMETOOLONG;
}
