#include "w32_system/LxOutputReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "w32_system/LxFileInternal.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/debugging/LxDiag.h"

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

bool LX_BeginOutputReplacement(const char16_t* path, SLxOutputReplacement& replacement,
                               std::u16string& writerPath)
{
    replacement = SLxOutputReplacement();
    if (!path)
        return false;
    const std::string system = LX_SystemPath(path);
    auto lock = std::make_shared<CLxPathLock>();
    if (const int error = lock->Acquire(system)) {
        LX_TRACE(u"Output document %s not written: locking it failed (%hs).", path,
                 LX_PathLockFailure(error));
        return false;
    }
    // A link is replaced through its target: the rename must stay within
    // the target's folder, and the link goes on naming the new document.
    // A new path is written in its folder, links resolved alike.
    std::string target;
    struct stat st = {};
    bool replacing = false;
    if (char* resolved = realpath(system.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
        if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            access(target.c_str(), W_OK) != 0) {
            LX_TRACE(u"Output document %s not written: the file there cannot be written.", path);
            return false;
        }
        replacing = true;
    } else {
        const std::string folder = FolderOf(system);
        char* realFolder = realpath(folder.c_str(), nullptr);
        if (!realFolder) {
            LX_TRACE(u"Output document %s not written: its folder: %hs.", path, strerror(errno));
            return false;
        }
        const size_t slash = system.find_last_of('/');
        target = std::string(realFolder) + "/" +
                 (slash == std::string::npos ? system : system.substr(slash + 1));
        std::free(realFolder);
    }
    std::string temporary;
    const int fd = LX_CreatePartialFile(target, replacing ? st.st_mode & 0777 : 0666, temporary);
    if (fd < 0) {
        LX_TRACE(u"Output document %s not written: no file can be made beside it (%hs).", path,
                 strerror(errno));
        return false;
    }
    // The umask may have narrowed the mode: the new document keeps the old
    // file's.
    const bool moded = !replacing || fchmod(fd, st.st_mode & 0777) == 0;
    close(fd);
    if (!moded) {
        LX_TRACE(u"Output document %s not written: fchmod of %hs failed (%hs).", path,
                 temporary.c_str(), strerror(errno));
        unlink(temporary.c_str());
        return false;
    }
    replacement.sTarget = target;
    replacement.sTemporary = temporary;
    replacement.bReplacing = replacing;
    replacement.pLock = std::move(lock);
    writerPath = LX_WidePath(temporary);
    return true;
}

ELxReplaceResult LX_CommitOutputReplacement(const SLxOutputReplacement& replacement)
{
    // The writer flushed the new document through the descriptor that wrote
    // it, before its Close succeeded: the rename cannot reach the disk
    // before the data. (A flush through a new descriptor would not be told
    // of a write lost before it was opened.)
    if (!replacement.Active() ||
        rename(replacement.sTemporary.c_str(), replacement.sTarget.c_str()) != 0)
        return ELxReplaceResult::eNotReplaced;
    LX_ForgetPartialFile(replacement.sTemporary);
    return Flush(FolderOf(replacement.sTarget), true) ? ELxReplaceResult::eReplaced
                                                      : ELxReplaceResult::eNotDurable;
}

void LX_AbandonOutputReplacement(const SLxOutputReplacement& replacement)
{
    if (replacement.Active()) {
        unlink(replacement.sTemporary.c_str());
        LX_ForgetPartialFile(replacement.sTemporary);
    }
}
