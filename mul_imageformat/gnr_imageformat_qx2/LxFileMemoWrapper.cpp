#include "mul_imageformat/gnr_imageformat_qx2/LxFileMemoWrapper.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "gnr_system/LxRefCount.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxOutputReplacement.h"
#include "w32_system/LxPathLock.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

constexpr int kFail = -9;
constexpr int kNoMemory = -3;
constexpr int kBadArgument = -4;
constexpr uint64_t kMemoryLimit = 0xffffffffu;

int flockRetrying(int fd, int operation)
{
    int rc;
    do
        rc = flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

int truncateRetrying(int fd, uint64_t size)
{
    int rc;
    do
        rc = ftruncate(fd, off_t(size));
    while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

// One open descriptor, shared by the copies of a wrapper; a writer's copy
// and that of the reader it made may be released on different threads.
struct CLxFileMemoWrapper::SLxSharedFile {
    SLxSharedFile(int file, bool lock, bool made) : fd(file), refs(1), locked(lock), created(made)
    {
    }
    int fd;
    CLxRefCount refs;
    bool locked;
    bool created;                      // the open made the file: its folder entry is new
    std::unique_ptr<CLxPathLock> path; // a writer's hold on the path, kept with the flock
};

CLxFileMemoWrapper::CLxFileMemoWrapper()
    : m_bFile(false), m_pShared(nullptr), m_pMemory(nullptr), m_qwPosition(0), m_bReadOnly(false)
{
}

CLxFileMemoWrapper::CLxFileMemoWrapper(const CLxFileMemoWrapper& other)
    : m_bFile(other.m_bFile), m_wsFileName(other.m_wsFileName), m_pShared(other.m_pShared),
      m_pMemory(other.m_pMemory), m_qwPosition(other.m_qwPosition), m_bReadOnly(other.m_bReadOnly)
{
    if (m_pShared)
        m_pShared->refs.Increment();
}

CLxFileMemoWrapper& CLxFileMemoWrapper::operator=(const CLxFileMemoWrapper& other)
{
    CLxFileMemoWrapper copy(other);
    Swap(copy);
    return *this;
}

CLxFileMemoWrapper::~CLxFileMemoWrapper()
{
    Release();
}

void CLxFileMemoWrapper::Swap(CLxFileMemoWrapper& other)
{
    std::swap(m_bFile, other.m_bFile);
    std::swap(m_wsFileName, other.m_wsFileName);
    std::swap(m_pShared, other.m_pShared);
    std::swap(m_pMemory, other.m_pMemory);
    std::swap(m_qwPosition, other.m_qwPosition);
    std::swap(m_bReadOnly, other.m_bReadOnly);
}

void CLxFileMemoWrapper::Release()
{
    uint32_t left = 0;
    if (m_pShared && m_pShared->refs.Decrement(&left) && left == 0) {
        if (m_pShared->locked)
            flockRetrying(m_pShared->fd, LOCK_UN);
        close(m_pShared->fd);
        delete m_pShared;
    }
    m_pShared = nullptr;
    m_pMemory = nullptr;
    m_bFile = false;
    m_qwPosition = 0;
    m_bReadOnly = false;
}

int CLxFileMemoWrapper::OpenFile(const char16_t* path, ELxFileMemoOpen mode)
{
    if (!path)
        return kBadArgument;
    if (IsOpen())
        return kFail;
    // A name refused its block would leave a file without a name: a repair
    // in place could not find it again.
    const uint64_t refused = lxmem::RefusedBlocks();
    const CLxStringW name(path);
    if (lxmem::RefusedBlocks() != refused)
        return kNoMemory;
    const std::string systemPath = LX_SystemPath(path);
    // A writer holds the path first (its lock file and the flock of the
    // file there), so that no other writer of this library writes it or
    // renames another file over it meanwhile. A folder that takes no lock
    // file and holds no file at the path takes no new name either: the open
    // below fails there with its cause. Repairing in place (read-write) is
    // a reader's work and needs only the file's lock.
    std::unique_ptr<CLxPathLock> pathLock;
    if (mode == eLxFileMemoCreate || mode == eLxFileMemoAppend) {
        pathLock = std::make_unique<CLxPathLock>();
        // Every writer locks a link's target, a dangling link's too.
        std::string target;
        bool exists = false;
        const int error = pathLock->Acquire(
            LX_ResolveOutputTarget(systemPath, target, exists) ? target : systemPath);
        if (error != 0 && !LX_PathLockUnavailable(error)) {
            LX_TRACE(u"Writing %s refused: %hs.", path, pathLock->Why(error).c_str());
            return kFail;
        }
    }
    struct stat before;
    const bool created = mode != eLxFileMemoRead && mode != eLxFileMemoReadWrite &&
                         lstat(systemPath.c_str(), &before) != 0 && errno == ENOENT;
    int flags = O_RDONLY;
    if (mode == eLxFileMemoCreate || mode == eLxFileMemoAppend)
        flags = O_RDWR | O_CREAT;
    else if (mode == eLxFileMemoReadWrite)
        flags = O_RDWR;
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused
    // below with everything else that is no regular file.
    // A reader's attempt to repair in place (read-write) fails quietly: it
    // reads the file as it is instead.
    const bool quiet = mode == eLxFileMemoReadWrite;
    const char16_t* purpose = mode == eLxFileMemoRead ? u"reading" : u"writing";
    const int fd = LX_OpenFd(systemPath, flags | O_NONBLOCK);
    if (fd < 0) {
        if (!quiet)
            LX_TRACE(u"Opening %s for %s failed: open: %hs.", path, purpose, LX_ErrnoText(errno));
        return kFail;
    }
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const char* why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        if (!quiet)
            LX_TRACE(u"Opening %s for %s failed: %hs.", path, purpose,
                     st.st_mode ? why : LX_ErrnoText(errno));
        close(fd);
        return kFail;
    }
    const bool writing = mode != eLxFileMemoRead;
    // Emptying waits for the lock: a held file is never cut by a second
    // writer. The path's lock may hold this file's flock already, which a
    // second one on this descriptor would conflict with.
    const bool covered = pathLock && pathLock->Covers(fd);
    if (writing && !covered && flockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
        if (mode != eLxFileMemoReadWrite)
            LX_TRACE(u"Writing %s refused: %hs.", path,
                     errno == EWOULDBLOCK ? "another writer holds it"
                                          : ("its file system takes no lock (flock: " +
                                             std::string(LX_ErrnoText(errno)) + ")")
                                                .c_str());
        // A file this open made goes again: nothing is left at a new path.
        if (created)
            unlink(systemPath.c_str());
        close(fd);
        return kFail;
    }
    if (mode == eLxFileMemoCreate && truncateRetrying(fd, 0) != 0) {
        LX_TRACE(u"Writing %s refused: emptying it failed: ftruncate: %hs.", path,
                 LX_ErrnoText(errno));
        // A file this open made goes again: nothing is left at a new path.
        if (created)
            unlink(systemPath.c_str());
        close(fd);
        return kFail;
    }
    m_pShared = new (std::nothrow) SLxSharedFile(fd, writing && !covered, created);
    if (!m_pShared) {
        lxmem::NoteRefusedBlock();
        if (created)
            unlink(systemPath.c_str());
        close(fd);
        return kNoMemory;
    }
    if (pathLock && pathLock->Held())
        m_pShared->path = std::move(pathLock);
    m_bFile = true;
    // Shares the buffer: takes no block.
    m_wsFileName = name;
    m_qwPosition = 0;
    m_bReadOnly = !writing;
    return 0;
}

int CLxFileMemoWrapper::OpenMemory(CLxByteArray* block, bool readOnly)
{
    if (!block)
        return kBadArgument;
    if (IsOpen())
        return kFail;
    m_bFile = false;
    m_pMemory = block;
    m_qwPosition = 0;
    m_bReadOnly = readOnly;
    return 0;
}

int CLxFileMemoWrapper::Read(void* buffer, uint32_t count, uint32_t* read)
{
    if (!buffer || !count || !read)
        return kBadArgument;
    *read = 0;
    if (!IsOpen())
        return kFail;
    if (!m_bFile) {
        const uint64_t size = m_pMemory->GetSize();
        const uint64_t n = m_qwPosition < size ? std::min<uint64_t>(count, size - m_qwPosition) : 0;
        if (n)
            memcpy(buffer, m_pMemory->GetData() + m_qwPosition, size_t(n));
        m_qwPosition += n;
        *read = uint32_t(n);
        return 0;
    }
    auto p = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = pread(m_pShared->fd, p + done, count - done, off_t(m_qwPosition + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            LX_TRACE(u"Reading %s at offset %llu failed: pread: %hs.", m_wsFileName.GetString(),
                     static_cast<unsigned long long>(m_qwPosition + done), LX_ErrnoText(errno));
            *read = done;
            m_qwPosition += done;
            return kFail;
        }
        if (n == 0)
            break;
        done += uint32_t(n);
    }
    *read = done;
    m_qwPosition += done;
    return 0;
}

int CLxFileMemoWrapper::Write(const void* buffer, uint32_t count, uint32_t* written)
{
    if (written)
        *written = 0;
    if (!count)
        return 0;
    if (!buffer)
        return kBadArgument;
    if (!IsOpen() || m_bReadOnly)
        return kFail;
    if (!m_bFile) {
        const uint64_t end = m_qwPosition + count;
        if (end > kMemoryLimit)
            return kBadArgument;
        const uint32_t size = m_pMemory->GetSize();
        if (end > m_pMemory->GetAllocated() &&
            m_pMemory->SetData(nullptr, uint32_t(end - size), eLxByteArrayOpAppend,
                               eLxByteArrayAllocIncrement) != 0)
            return kFail;
        memcpy(m_pMemory->GetData(size) + m_qwPosition, buffer, count);
        if (end > size)
            m_pMemory->SetSize(uint32_t(end));
        m_qwPosition = end;
        if (written)
            *written = count;
        return 0;
    }
    auto p = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(m_pShared->fd, p + done, count - done, off_t(m_qwPosition + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += uint32_t(n);
    }
    m_qwPosition += done;
    if (written)
        *written = done;
    return done == count ? 0 : kFail;
}

int CLxFileMemoWrapper::SeekFile(int64_t distance, int origin)
{
    if (!IsOpen())
        return kFail;
    if (!m_bFile)
        return SeekMemory(distance, origin);
    uint64_t base;
    if (origin == 0)
        base = 0;
    else if (origin == 1)
        base = m_qwPosition;
    else if (origin == 2) {
        if (GetSize(&base) != 0)
            return kFail;
    } else
        return kFail;
    // Targets below 0 or past the signed 64-bit range are refused.
    if (distance < 0 ? uint64_t(-(distance + 1)) + 1 > base
                     : uint64_t(distance) > uint64_t(INT64_MAX) - base)
        return kFail;
    m_qwPosition =
        distance < 0 ? base - (uint64_t(-(distance + 1)) + 1) : base + uint64_t(distance);
    return 0;
}

int CLxFileMemoWrapper::SeekMemory(int64_t distance, int origin)
{
    const uint64_t size = m_pMemory->GetSize();
    if (origin == 0) {
        if (distance >= 0 && uint64_t(distance) > kMemoryLimit) {
            LX_DIAG_ASSERT_TEXT(
                u"qwPosition > 0xffffffffui64",
                u"CLxFileMemoWrapper::SeekFile() : Error, 'to memory' doesn't support 64bits.");
            return kBadArgument;
        }
        if (distance < 0 || uint64_t(distance) > size) {
            LX_DIAG_ASSERT_TEXT(u"qwPosition > uiSize",
                                u"CLxFileMemoWrapper::SeekFile() : Error, position out of memory.");
            return kFail;
        }
        m_qwPosition = uint64_t(distance);
        return 0;
    }
    if (origin == 1) {
        int64_t target;
        if (__builtin_add_overflow(int64_t(m_qwPosition), distance, &target))
            target = distance > 0 ? INT64_MAX : INT64_MIN;
        if (target > int64_t(kMemoryLimit)) {
            LX_DIAG_ASSERT_TEXT(
                u"uiCurrent + qwPosition > 0xffffffffui64",
                u"CLxFileMemoWrapper::SeekFile() : Error, 'to memory' doesn't support 64bits.");
            return kBadArgument;
        }
        if (target < 0 || uint64_t(target) > size) {
            LX_DIAG_ASSERT_TEXT(u"uiCurrent + qwPosition > uiSize",
                                u"CLxFileMemoWrapper::SeekFile() : Error, position out of memory.");
            return kFail;
        }
        m_qwPosition = uint64_t(target);
        return 0;
    }
    if (origin == 2) {
        // From the end only backwards: 0 down to -size.
        if (distance > 0 || uint64_t(-(distance + 1)) + 1 > size) {
            LX_DIAG_ASSERT_TEXT(u"qwPosition > uiSize",
                                u"CLxFileMemoWrapper::SeekFile() : Error, position out of memory.");
            return kFail;
        }
        m_qwPosition = size - (distance == 0 ? 0 : uint64_t(-(distance + 1)) + 1);
        return 0;
    }
    LX_DIAG_ASSERT_TEXT(u"origin > 2", u"CLxFileMemoWrapper::SeekFile() : Error, unknown origin.");
    return kFail;
}

int CLxFileMemoWrapper::GetPosition(uint64_t* position) const
{
    if (!position)
        return kBadArgument;
    *position = m_qwPosition;
    return IsOpen() ? 0 : kFail;
}

int CLxFileMemoWrapper::GetSize(uint64_t* size) const
{
    if (!size)
        return kBadArgument;
    *size = 0;
    if (!IsOpen())
        return kFail;
    if (!m_bFile) {
        *size = m_pMemory->GetSize();
        return 0;
    }
    struct stat st;
    if (fstat(m_pShared->fd, &st) != 0)
        return kFail;
    *size = uint64_t(st.st_size);
    return 0;
}

uint64_t CLxFileMemoWrapper::NextData(uint64_t from) const
{
    if (!m_bFile || !m_pShared || from > uint64_t(INT64_MAX))
        return from;
    const off_t data = lseek(m_pShared->fd, off_t(from), SEEK_DATA);
    if (data >= 0)
        return uint64_t(data);
    // ENXIO: nothing but a hole up to the end.
    return errno == ENXIO ? UINT64_MAX : from;
}

int CLxFileMemoWrapper::SetEndOfFile()
{
    if (!IsOpen() || m_bReadOnly)
        return kFail;
    if (m_bFile)
        return truncateRetrying(m_pShared->fd, m_qwPosition) == 0 ? 0 : kFail;
    if (m_qwPosition > kMemoryLimit)
        return kBadArgument;
    const uint32_t size = m_pMemory->GetSize();
    const uint32_t end = uint32_t(m_qwPosition);
    if (end > size) {
        if (end > m_pMemory->GetAllocated() &&
            m_pMemory->SetData(nullptr, end - size, eLxByteArrayOpAppend,
                               eLxByteArrayAllocIncrement) != 0)
            return kFail;
        memset(m_pMemory->GetData(size) + size, 0, end - size);
    }
    m_pMemory->SetSize(end);
    return 0;
}

int CLxFileMemoWrapper::Reserve(uint64_t size)
{
    if (!IsOpen() || m_bReadOnly)
        return kFail;
    if (!m_bFile || size == 0)
        return 0;
    if (size > uint64_t(INT64_MAX))
        return kBadArgument;
    int rc;
    do
        rc = fallocate(m_pShared->fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : kFail;
}

int CLxFileMemoWrapper::Descriptor() const
{
    return m_bFile && m_pShared ? m_pShared->fd : -1;
}

int CLxFileMemoWrapper::CloseFile()
{
    if (!IsOpen())
        return kFail;
    Release();
    return 0;
}

const char* CLxFileMemoWrapper::SyncFileAndFolder(int& error)
{
    // On the descriptor that wrote: one opened later is not told of a
    // write the system lost before.
    int rc;
    do
        rc = fsync(m_pShared->fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINVAL) {
        error = errno;
        return "fsync";
    }
    const char* failed = nullptr;
    if (m_pShared->created && !LX_FlushFolderOf(LX_SystemPath(m_wsFileName), &failed))
        error = errno;
    return failed;
}

int CLxFileMemoWrapper::FlushAndCloseFile(const char** failedCall)
{
    if (failedCall)
        *failedCall = nullptr;
    if (!IsOpen())
        return kFail;
    if (!m_bFile) {
        Release();
        return 0;
    }
    int error = 0;
    const char* failed = SyncFileAndFolder(error);
    m_pShared->created = false;
    // A reader made by the writer may hold the file on.
    Unlock();
    uint32_t left = 0;
    if (m_pShared->refs.Decrement(&left) && left == 0) {
        // Linux releases the descriptor even when close is interrupted.
        if (close(m_pShared->fd) != 0 && errno != EINTR && !failed) {
            failed = "close";
            error = errno;
        }
        delete m_pShared;
    }
    m_pShared = nullptr;
    Release();
    if (failedCall)
        *failedCall = failed;
    errno = error;
    return failed ? kFail : 0;
}

int CLxFileMemoWrapper::FlushFile(const char** failedCall)
{
    if (failedCall)
        *failedCall = nullptr;
    if (!IsOpen())
        return kFail;
    if (!m_bFile)
        return 0;
    int error = 0;
    const char* failed = SyncFileAndFolder(error);
    if (!failed)
        m_pShared->created = false;
    // A network file system may report a lost write only at a close. It
    // flushes at the close of any descriptor of the open file, so a
    // duplicate is closed and checked: the descriptor stays as it is for
    // the readers made from this writer, which may read on other threads.
    const int copy = failed ? -1 : fcntl(m_pShared->fd, F_DUPFD_CLOEXEC, 0);
    if (!failed && copy < 0) {
        failed = "fcntl";
        error = errno;
    }
    if (!failed && close(copy) != 0 && errno != EINTR) {
        failed = "close";
        error = errno;
    }
    if (failedCall)
        *failedCall = failed;
    errno = error;
    return failed ? kFail : 0;
}

void CLxFileMemoWrapper::RemoveIfCreated()
{
    if (!m_bFile || !m_pShared || !m_pShared->created)
        return;
    // Only the file this wrapper made, while it still holds the path.
    struct stat mine, named;
    const std::string path = LX_SystemPath(m_wsFileName);
    if (fstat(m_pShared->fd, &mine) == 0 && lstat(path.c_str(), &named) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
        unlink(path.c_str());
    m_pShared->created = false;
}

void CLxFileMemoWrapper::Unlock()
{
    if (m_pShared && m_pShared->locked)
        flockRetrying(m_pShared->fd, LOCK_UN);
    if (m_pShared) {
        m_pShared->locked = false;
        m_pShared->path.reset();
    }
}
