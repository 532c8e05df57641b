#include "gnr_vu2ziz/document_output/LxOutputReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "w32_system/LxFileInternal.h"

namespace
{

constexpr int kNameTries = 100;

std::string RandomLetters(std::mt19937& random)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string out(6, 'x');
    for (char& c : out)
        c = kLetters[pick(random)];
    return out;
}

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
    // A link is replaced through its target: the rename must stay within
    // the target's folder, and the link goes on naming the new document.
    char* resolved = realpath(LX_SystemPath(path).c_str(), nullptr);
    if (!resolved)
        return false;
    const std::string target(resolved);
    std::free(resolved);
    struct stat st = {};
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(target.c_str(), W_OK) != 0)
        return false;

    const size_t slash = target.find_last_of('/');
    const std::string name = target.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = stem.size() == name.size() ? std::string() : name.substr(dot);
    const std::string prefix = target.substr(0, slash + 1) + stem + ".partial-";

    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const std::string temporary = prefix + RandomLetters(random) + extension;
        const int fd =
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // The umask may have narrowed the mode: the new document keeps the
        // old file's.
        const bool moded = fchmod(fd, st.st_mode & 0777) == 0;
        close(fd);
        if (!moded) {
            unlink(temporary.c_str());
            return false;
        }
        replacement.sTarget = target;
        replacement.sTemporary = temporary;
        writerPath = LX_WidePath(temporary);
        return true;
    }
    return false;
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
    return Flush(FolderOf(replacement.sTarget), true) ? ELxReplaceResult::eReplaced
                                                      : ELxReplaceResult::eNotDurable;
}

void LX_AbandonOutputReplacement(const SLxOutputReplacement& replacement)
{
    if (replacement.Active())
        unlink(replacement.sTemporary.c_str());
}

bool LX_FlushOutputDocument(const std::string& systemPath)
{
    return Flush(systemPath, false) && Flush(FolderOf(systemPath), true);
}
