#include "mul_imageformat/gnr_imageformat_jp2/LxJP2WriteLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "w32_system/LxFileInternal.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"

bool jp2_write_lock::acquire(const CLxStringW& path, bool create)
{
    release();
    m_why.clear();
    if (path.IsEmpty()) {
        m_why = "no path";
        return false;
    }
    const std::string system = LX_SystemPath(path.GetString());
    // A folder that takes no lock file and holds no file at the path takes
    // no new name either: the open below fails there with its cause.
    const int locked = m_path.Acquire(system);
    if (locked != 0 && !LX_PathLockUnavailable(locked)) {
        m_why = m_path.Why(locked);
        return false;
    }
    // Made here or there before: a refusal removes only a file it made.
    bool made = false;
    int fd = LX_OpenFd(system, O_RDWR);
    if (fd < 0 && errno == ENOENT && create) {
        fd = LX_OpenFd(system, O_RDWR | O_CREAT | O_EXCL, 0666);
        made = fd >= 0;
    }
    if (fd < 0) {
        m_why = LX_ErrnoText(errno);
        m_path.Release();
        return false;
    }
    // The path's lock holds this file's flock already; a second one, on
    // this descriptor, would conflict with it.
    if (!m_path.Covers(fd)) {
        int rc;
        do
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            // Undone before the reason is formed, which may be refused a
            // block.
            const int error = errno;
            if (made)
                ::unlink(system.c_str());
            ::close(fd);
            m_path.Release();
            m_why = error == EWOULDBLOCK ? "another writer holds it"
                                         : std::string("its file system takes no lock (flock: ") +
                                               LX_ErrnoText(error) + ")";
            return false;
        }
    }
    m_fd = fd;
    return true;
}

void jp2_write_lock::release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
    m_path.Release();
}

bool jp2_write_lock::flush(const CLxStringW& path)
{
    const char* failed = nullptr;
    int rc;
    do
        rc = ::fsync(m_fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINVAL)
        failed = "fsync";
    // The descriptor that wrote is closed and checked (a network file
    // system reports a lost write there); a duplicate keeps the file and its
    // flock, which belongs to the file description they share.
    const int keep = failed ? -1 : fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (!failed && keep < 0)
        failed = "fcntl";
    if (!failed) {
        if (::close(m_fd) != 0 && errno != EINTR)
            failed = "close";
        m_fd = keep;
    }
    if (!failed)
        return true;
    const int error = errno;
    // The path only names the file in the record: refused the memory to
    // convert it, the record goes without it.
    std::string system;
    try {
        system = LX_SystemPath(path.GetString());
    } catch (const std::bad_alloc&) {
    }
    LX_TRACE(u"Writing %hs failed: %hs: %hs; what was written may be lost.", system.c_str(), failed,
             LX_ErrnoText(error));
    return false;
}
