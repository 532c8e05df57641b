// Copying, moving and replacing files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "w32_system/LxAsyncIO.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"

namespace
{

// Copying a file onto itself would empty it before the first byte is read.
bool namesSameFile(const struct stat& source, const std::string& target)
{
    // Same device and inode means the same file even when reached through another name or a link;
    // a target that cannot be stat'ed never counts as the same file.
    struct stat st;
    return stat(target.c_str(), &st) == 0 && st.st_dev == source.st_dev &&
           st.st_ino == source.st_ino;
}

// From both files' positions to the end of the source: in the kernel where
// the file systems allow it, else through a buffer.
bool copyContents(int in, int out)
{
    // Starts with copy_file_range and drops to read/write for the rest of the copy once the kernel
    // or file systems refuse it; EXDEV, for example, means the two files lie on different file
    // systems.
    bool inKernel = true;
    char buffer[65536];
    for (;;) {
        ssize_t n;
        if (inKernel) {
            // Null offsets make both descriptors' own positions advance, so the buffered path can
            // carry on where a kernel copy stopped; up to 1 GiB per call, and 0 at the end of the
            // source.
            n = copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EBADF)) {
                // A refused call returns -1 without moving either position, so the loop simply
                // retries the same span through the buffer.
                inKernel = false;
                continue;
            }
        } else {
            n = read(in, buffer, sizeof buffer);
            if (n > 0 && !LX_WriteAll(out, buffer, size_t(n)))
                return false;
        }
        // Interrupted calls are retried in either mode.
        if (n < 0 && errno == EINTR)
            continue;
        // 0 is the end of the source and counts as success; any other negative result ends the
        // copy as a failure.
        if (n <= 0)
            return n == 0;
    }
}

int copyNow(const std::string& source, const std::string& target, bool failIfExists)
{
    int in = LX_OpenFd(source, O_RDONLY);
    if (in < 0)
        return LX_FILE_E_COPY;
    struct stat st;
    // Only regular files are copied. With failIfExists the same-file check is not needed, because
    // O_EXCL refuses any existing target.
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) ||
        (!failIfExists && namesSameFile(st, target))) {
        close(in);
        return LX_FILE_E_COPY;
    }
    // The mode given to open is reduced by the umask and leaves an existing target's mode
    // unchanged, so fchmod later sets these bits exactly.
    mode_t mode = st.st_mode & 07777;
    int out = LX_OpenFd(target, O_WRONLY | O_CREAT | (failIfExists ? O_EXCL : O_TRUNC), mode);
    if (out < 0) {
        // errno is read before close can overwrite it.
        int rc = failIfExists && errno == EEXIST ? LX_FILE_E_EXISTS : LX_FILE_E_COPY;
        close(in);
        return rc;
    }
    // UTIME_OMIT leaves the target's access time as it is; only the modification time is taken
    // from the source.
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    bool ok = copyContents(in, out) && fchmod(out, mode) == 0 && futimens(out, times) == 0;
    close(in);
    // Write errors can first show up at close, so its result counts; out is closed even when the
    // copy already failed.
    ok = close(out) == 0 && ok;
    // A failed target is unlinked; with O_TRUNC its earlier contents were already gone by then.
    if (!ok)
        unlink(target.c_str());
    return ok ? 0 : LX_FILE_E_COPY;
}

// Opens both files through handles and queues them as one copy request. The return value only says
// whether the request was queued; the copy's outcome reaches the completion callback.
int copyInBackground(const char16_t* source, const char16_t* target, bool failIfExists,
                     const std::atomic<int>* keepGoing, LX_PFN_ASYNC_COPY completion,
                     uintptr_t userWord)
{
    const uint32_t share = LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE;
    // Converted before anything is opened: a refused block leaves no file open.
    const std::string targetPath = LX_SystemPath(target);
    LX_HFILE in, out;
    int rc = LX_OpenFile(source, LX_FILE_READ, share, LX_INVALID_HFILE, &in);
    if (rc != 0)
        return rc;
    struct stat st;
    if (fstat(int(in), &st) != 0 || (!failIfExists && namesSameFile(st, targetPath))) {
        LX_CloseFile(in);
        return LX_FILE_E_COPY;
    }
    uint32_t access = LX_FILE_WRITE | LX_FILE_CREATE;
    if (!failIfExists)
        access |= LX_FILE_ALWAYS;
    rc = LX_OpenFile(target, access, share, LX_INVALID_HFILE, &out);
    if (rc != 0) {
        LX_CloseFile(in);
        return rc;
    }
    SLxAsyncRequest request{};
    request.eKind = LX_ASYNC_COPY;
    request.hFile = in;
    request.hTarget = out;
    request.uiUserWord = userWord;
    request.pfnCopy = completion;
    request.pKeepGoing = keepGoing;
    // Once queued, the request holds both handles.
    rc = LX_SubmitAsyncRequest(request);
    // A request that was not queued leaves both files with us.
    if (rc != 0) {
        LX_CloseFile(in);
        LX_CloseFile(out);
    }
    return rc;
}

} // namespace

int LX_CopyFile(const char16_t* source, const char16_t* target, bool failIfExists,
                const std::atomic<int>* keepGoing, LX_PFN_ASYNC_COPY completion, uintptr_t userWord)
try {
    if (!source || !target)
        return -4;
    // Either a keepGoing flag or a callback makes the copy run in the background.
    if (keepGoing || completion)
        return copyInBackground(source, target, failIfExists, keepGoing, completion, userWord);
    return copyNow(LX_SystemPath(source), LX_SystemPath(target), failIfExists);
} catch (const std::bad_alloc&) {
    return LX_RefusedStatus(LX_FILE_E_COPY);
}

int LX_MoveFile(const char16_t* source, const char16_t* target, bool failIfExists,
                const std::atomic<int>* keepGoing, LX_PFN_ASYNC_COPY completion, uintptr_t userWord)
try {
    if (!source || !target)
        return -4;
    std::string from = LX_SystemPath(source), to = LX_SystemPath(target);
    int rc;
    if (failIfExists) {
        // RENAME_NOREPLACE refuses an existing target in the same step as the rename.
        rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        // File systems without the no-replace rename: check, then rename.
        if (rc != 0 && errno == EINVAL) {
            struct stat st;
            // lstat makes a dangling link at the target count as existing.
            if (lstat(to.c_str(), &st) == 0)
                return LX_FILE_E_MOVE;
            rc = rename(from.c_str(), to.c_str());
        }
    } else {
        rc = rename(from.c_str(), to.c_str());
    }
    if (rc == 0)
        return 0;
    // Across file systems rename gives EXDEV; the move then becomes a copy with the same options
    // and callback.
    if (errno == EXDEV)
        return LX_CopyFile(source, target, failIfExists, keepGoing, completion, userWord);
    // errno here comes from the last rename attempt.
    return errno == EBUSY ? LX_FILE_E_SHARING : LX_FILE_E_MOVE;
} catch (const std::bad_alloc&) {
    return LX_RefusedStatus(LX_FILE_E_MOVE);
}

int LX_ReplaceFile(const char16_t* replacement, const char16_t* target, const char16_t* backup,
                   const std::atomic<int>* keepGoing, LX_PFN_ASYNC_COPY completion,
                   uintptr_t userWord)
{
    if (!replacement || !target)
        return -4;
    // A null or empty backup means no backup. Otherwise the target is moved to it first, replacing
    // any earlier backup; if that fails, nothing has been moved.
    if (backup && *backup) {
        int rc = LX_MoveFile(target, backup, false, keepGoing, completion, userWord);
        if (rc != 0)
            return rc;
    }
    return LX_MoveFile(replacement, target, false, keepGoing, completion, userWord);
}
