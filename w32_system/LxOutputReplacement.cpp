#include "w32_system/LxOutputReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Through a descriptor of its own: the writer has closed the file. A file
// system that cannot flush the kind of file (EINVAL) has nothing to flush.
bool Flush(const std::string& path, bool folder)
{
    int fd = LX_OpenFd(path, folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0 && !folder && errno == EACCES)
        fd = LX_OpenFd(path, O_WRONLY); // a file its owner may only write
    if (fd < 0)
        return false;
    const bool flushed = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return flushed;
}

} // namespace

namespace
{

bool ResolveTarget(const std::string& system, std::string& target, bool& exists)
{
    if (char* resolved = realpath(system.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
        exists = true;
        return true;
    }
    if (errno != ENOENT)
        return false;
    // A dangling link names the file to make: the links are followed to
    // the first name that is missing, and that one is made.
    std::string name = system;
    for (int hop = 0;; ++hop) {
        struct stat st;
        if (lstat(name.c_str(), &st) != 0)
            break;
        if (!S_ISLNK(st.st_mode) || hop == 40) {
            errno = ELOOP;
            return false;
        }
        std::string link(size_t(st.st_size > 0 ? st.st_size : 4096), '\0');
        const ssize_t n = readlink(name.c_str(), &link[0], link.size());
        if (n <= 0) {
            errno = n == 0 ? ENOENT : errno;
            return false;
        }
        link.resize(size_t(n));
        name = link[0] == '/' ? link : FolderOf(name) + "/" + link;
    }
    if (errno != ENOENT)
        return false;
    const std::string folder = FolderOf(name);
    char* realFolder = realpath(folder.c_str(), nullptr);
    if (!realFolder)
        return false;
    const size_t slash = name.find_last_of('/');
    target = std::string(realFolder) + (std::strcmp(realFolder, "/") == 0 ? "" : "/") +
             (slash == std::string::npos ? name : name.substr(slash + 1));
    std::free(realFolder);
    return true;
}

bool BeginReplacement(const char16_t* path, SLxOutputReplacement& replacement,
                      std::u16string& writerPath, std::string& temporary)
{
    const std::string system = LX_SystemPath(path);
    // A link is followed: the rename stays within the target's folder and
    // the link goes on naming the new document; a dangling link's target is
    // made. The target is what every writer locks.
    std::string target;
    bool replacing = false;
    if (!LX_ResolveOutputTarget(system, target, replacing)) {
        if (errno == ENAMETOOLONG)
            LX_TRACE(u"Output document %s not written: its name is too long for its folder.", path);
        else
            LX_TRACE(u"Output document %s not written: its folder: %hs.", path,
                     LX_ErrnoText(errno));
        return false;
    }
    auto lock = std::make_shared<CLxPathLock>();
    if (const int error = lock->Acquire(target)) {
        LX_TRACE(u"Output document %s not written: %hs.", path, lock->Why(error).c_str());
        return false;
    }
    struct stat st = {};
    if (replacing && (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                      access(target.c_str(), W_OK) != 0)) {
        const char* why = S_ISDIR(st.st_mode)    ? LX_ErrnoText(EISDIR)
                          : !S_ISREG(st.st_mode) ? "not a regular file"
                                                 : LX_ErrnoText(errno);
        LX_TRACE(u"Output document %s not written: the file there cannot be written (%hs).", path,
                 why);
        return false;
    }
    // The new document takes the old file's permissions, owner, group,
    // extended attributes and ACL from the start. Its name reaches the
    // caller only once it is made: the caller removes what it names.
    std::string made;
    const int fd = LX_CreatePartialFile(target, 0666, made);
    if (fd < 0 && replacing && errno == EPERM) {
        LX_TRACE(u"Output document %s not written: it would not keep the owner and group %u:%u "
                 u"of the document there, which stays as it was.",
                 path, unsigned(st.st_uid), unsigned(st.st_gid));
        return false;
    }
    if (fd < 0) {
        LX_TRACE(
            u"Output document %s not written: no new file can be made in its folder %hs (%hs).",
            path, FolderOf(target).c_str(), LX_ErrnoText(errno));
        return false;
    }
    temporary.swap(made);
    close(fd);
    replacement.sTarget = target;
    replacement.sTemporary = temporary;
    replacement.sFolder = FolderOf(target);
    replacement.bReplacing = replacing;
    replacement.pLock = std::move(lock);
    writerPath = LX_WidePath(temporary);
    return true;
}

} // namespace

bool LX_ResolveOutputTarget(const std::string& system, std::string& target, bool& exists)
{
    exists = false;
    bool resolved = false;
    try {
        resolved = ResolveTarget(system, target, exists);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
    }
    // realpath's own block, or a string's.
    if (!resolved && errno == ENOMEM)
        lxmem::NoteRefusedBlock();
    return resolved;
}

bool LX_BeginOutputReplacement(const char16_t* path, SLxOutputReplacement& replacement,
                               std::u16string& writerPath)
{
    replacement = SLxOutputReplacement();
    if (!path)
        return false;
    std::string temporary;
    try {
        return BeginReplacement(path, replacement, writerPath, temporary);
    } catch (const std::bad_alloc&) {
        // A temporary file made already goes; the path's lock went with the
        // stack.
        if (!temporary.empty()) {
            unlink(temporary.c_str());
            LX_ForgetPartialFile(temporary);
        }
        replacement = SLxOutputReplacement();
        lxmem::NoteRefusedBlock();
        LX_TRACE(u"Output document %s not written: not enough memory.", path);
        return false;
    }
}

ELxReplaceResult LX_CommitOutputReplacement(const SLxOutputReplacement& replacement)
{
    // The writer flushed the new document through the descriptor that wrote
    // it, before its Close succeeded: the rename cannot reach the disk
    // before the data. (A flush through a new descriptor would not be told
    // of a write lost before it was opened.)
    if (!replacement.Active())
        return ELxReplaceResult::eNotReplaced;
    // The folder's name was formed at the start: after the rename, nothing
    // may fail but the flush of the folder entry, and nothing before it for
    // want of memory.
    if (rename(replacement.sTemporary.c_str(), replacement.sTarget.c_str()) != 0)
        return ELxReplaceResult::eNotReplaced;
    LX_ForgetPartialFile(replacement.sTemporary);
    return Flush(replacement.sFolder, true) ? ELxReplaceResult::eReplaced
                                            : ELxReplaceResult::eNotDurable;
}

bool LX_AbandonOutputReplacement(const SLxOutputReplacement& replacement)
{
    if (!replacement.Active())
        return true;
    bool removed = true;
    if (unlink(replacement.sTemporary.c_str()) != 0 && errno != ENOENT) {
        removed = false;
        // The next holder of the path removes it, as a killed writer's.
        if (replacement.pLock)
            replacement.pLock->KeepLockFile();
        LX_TRACE(u"The temporary file %hs beside %hs could not be removed (%hs); it is no "
                 u"document, and the path is as it was; the next writer of the path removes it.",
                 replacement.sTemporary.c_str(), replacement.sTarget.c_str(), LX_ErrnoText(errno));
    }
    LX_ForgetPartialFile(replacement.sTemporary);
    return removed;
}

void LX_KeepFailedReplacement(const SLxOutputReplacement& replacement, const char16_t* who,
                              int failure)
{
    if (!replacement.Active())
        return;
    const char* what = replacement.bReplacing ? "replaced" : "written";
    struct stat st;
    if (stat(replacement.sTemporary.c_str(), &st) == 0 && st.st_size == 0) {
        LX_AbandonOutputReplacement(replacement);
        LX_TRACE(u"%s %hs failed (%d): the document was not %hs; the path is as it was.", who,
                 replacement.sTarget.c_str(), failure, what);
        return;
    }
    LX_ForgetPartialFile(replacement.sTemporary);
    LX_TRACE(u"%s %hs failed: the incomplete document was left beside it, at %hs (%d); the "
             u"document was not %hs, the path is as it was.",
             who, replacement.sTarget.c_str(), replacement.sTemporary.c_str(), failure, what);
}
