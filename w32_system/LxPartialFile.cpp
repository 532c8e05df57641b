#include "w32_system/LxPartialFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

#include "w32_system/LxFileInternal.h"
#include "w32_system/LxForkLocks.h"
#include "w32_system/debugging/LxDiag.h"

namespace
{

constexpr int kNameTries = 100;

std::mutex g_ownLock;
std::set<std::string> g_own; // files made by LX_CreatePartialFile, not forgotten
const CLxForkGuard g_ownAcrossFork(LX_FORK_PARTIAL_FILES, &g_ownLock);

// "<folder>/<stem>.partial-" and "<extension>" of target.
void PartialParts(const std::string& target, std::string& prefix, std::string& extension)
{
    const size_t slash = target.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = target.substr(start);
    const size_t dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    extension = hasExtension ? name.substr(dot) : std::string();
    prefix = target.substr(0, start) + (hasExtension ? name.substr(0, dot) : name) + ".partial-";
}

std::string RandomLetters(std::mt19937& random)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string out(6, 'x');
    for (char& c : out)
        c = kLetters[pick(random)];
    return out;
}

} // namespace

int LX_CreatePartialFile(const std::string& target, mode_t mode, std::string& partial)
{
    std::string prefix, extension;
    PartialParts(target, prefix, extension);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        partial = prefix + RandomLetters(random) + extension;
        const int fd = LX_OpenFd(partial, O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            std::lock_guard<std::mutex> hold(g_ownLock);
            g_own.insert(partial);
        }
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool LX_IsOwnPartialFile(const std::string& path)
{
    std::lock_guard<std::mutex> hold(g_ownLock);
    return g_own.count(path) != 0;
}

void LX_ForgetPartialFile(const std::string& path)
{
    std::lock_guard<std::mutex> hold(g_ownLock);
    g_own.erase(path);
}

bool LX_MovePartialAside(const std::string& path, int fd, std::string& movedTo)
{
    struct stat mine, named;
    if (fstat(fd, &mine) != 0 || lstat(path.c_str(), &named) != 0)
        return false;
    if (mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
        errno = ESTALE;
        return false;
    }
    std::string prefix, extension;
    PartialParts(path, prefix, extension);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        movedTo = prefix + RandomLetters(random) + extension;
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, movedTo.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        // A file system without the flag: the random name is checked first.
        struct stat taken;
        if (errno == EINVAL && lstat(movedTo.c_str(), &taken) != 0 && errno == ENOENT)
            return rename(path.c_str(), movedTo.c_str()) == 0;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void LX_SetAsideFailedDocument(const std::string& path, int fd, const char16_t* who)
{
    // A temporary document of this process is beside its path already.
    if (LX_IsOwnPartialFile(path))
        return;
    struct stat mine, named;
    if (fstat(fd, &mine) != 0 || lstat(path.c_str(), &named) != 0 || mine.st_dev != named.st_dev ||
        mine.st_ino != named.st_ino)
        return; // the path names another file by now: not ours to move
    if (mine.st_size == 0) {
        if (unlink(path.c_str()) == 0)
            LX_TRACE(u"%s %hs failed: the empty file was removed.", who, path.c_str());
        else
            LX_TRACE(u"%s %hs failed; the empty file could not be removed (%hs).", who,
                     path.c_str(), strerror(errno));
        return;
    }
    std::string movedTo;
    if (LX_MovePartialAside(path, fd, movedTo))
        LX_TRACE(u"%s %hs failed: the incomplete document was moved to %hs.", who, path.c_str(),
                 movedTo.c_str());
    else
        LX_TRACE(u"%s %hs failed; the incomplete document could not be moved aside (%hs).", who,
                 path.c_str(), strerror(errno));
}
