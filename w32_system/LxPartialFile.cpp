#include "w32_system/LxPartialFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <vector>

#include "w32_system/LxFileInternal.h"
#include "w32_system/LxForkLocks.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

constexpr int kNameTries = 100;

std::mutex g_ownLock;
// Files made by LX_CreatePartialFile, not forgotten: for a copy, the file
// it is a copy of.
std::map<std::string, std::string> g_own;
const CLxForkGuard g_ownAcrossFork(LX_FORK_PARTIAL_FILES, &g_ownLock);

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kRandomLetters = 6;

// A copy's mark, naming the copy: a file named like a copy is a maker's
// own only with it.
constexpr char kCopyMark[] = "user.quelvix.copy";

// "<folder>/<name>.partial-" (or ".partial-copy-"), a name too long cut so
// that six letters more fit, with a hash of the whole name as its lock
// file has: two long names that share their start never share their
// temporaries' names, and the holder of one never takes the other's.
std::string PartialPrefix(const std::string& target, bool copy = false)
{
    const std::string tail = copy ? ".partial-copy-" : ".partial-";
    const size_t slash = target.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string name =
        LX_NameBeside(target.substr(start), "", (tail + std::string(kRandomLetters, 'x')).c_str());
    name.resize(name.size() - kRandomLetters);
    return target.substr(0, start) + name;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names (or, with name, the value) of path's extended attributes, as the
// system gives them; false with errno set when they cannot be read.
bool ReadAttributes(const std::string& path, const char* name, std::vector<char>& out)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size =
            name ? getxattr(path.c_str(), name, nullptr, 0) : listxattr(path.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        out.resize(size_t(size));
        if (size == 0)
            return true;
        const ssize_t got = name ? getxattr(path.c_str(), name, out.data(), out.size())
                                 : listxattr(path.c_str(), out.data(), out.size());
        if (got >= 0) {
            out.resize(size_t(got));
            return true;
        }
        if (errno != ERANGE)
            return false; // ERANGE: it grew meanwhile
    }
    return false;
}

// Copies every extended attribute of from (the access ACL among them) to
// fd; an ACL the new file took from its folder's default goes when from
// has none.
void KeepExtendedAttributes(const std::string& from, int fd, const std::string& path)
{
    std::vector<char> names;
    if (!ReadAttributes(from, nullptr, names)) {
        if (errno != ENOTSUP)
            LX_TRACE(u"%hs does not keep the extended attributes of %hs: listxattr: %hs.",
                     path.c_str(), from.c_str(), LX_ErrnoText(errno));
        return;
    }
    bool acl = false;
    for (size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const size_t length = strnlen(name, names.size() - at);
        at += length + 1;
        acl = acl || strcmp(name, kAccessAcl) == 0;
        if (strcmp(name, kCopyMark) == 0)
            continue; // a copy's own, never passed on
        std::vector<char> value;
        const bool kept = ReadAttributes(from, name, value) &&
                          fsetxattr(fd, name, value.data(), value.size(), 0) == 0;
        if (!kept)
            LX_TRACE(u"%hs does not keep the extended attribute %hs of %hs (%hs).", path.c_str(),
                     name, from.c_str(), LX_ErrnoText(errno));
    }
    if (!acl && fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
        LX_TRACE(u"%hs keeps an ACL its folder gave it, which %hs has not (%hs).", path.c_str(),
                 from.c_str(), LX_ErrnoText(errno));
}

std::string RandomLetters(std::mt19937& random)
{
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string out(kRandomLetters, 'x');
    for (char& c : out)
        c = kLetters[pick(random)];
    return out;
}

} // namespace

int LX_CreatePartialFile(const std::string& target, mode_t mode, std::string& partial, bool copy)
{
    int fd = -1;
    try {
        const std::string prefix = PartialPrefix(target, copy);
        std::random_device seed;
        std::mt19937 random(seed());
        struct stat old;
        const bool replacing = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
        for (int attempt = 0; attempt < kNameTries; ++attempt) {
            partial = prefix + RandomLetters(random);
            fd = LX_OpenFd(partial, O_WRONLY | O_CREAT | O_EXCL, replacing ? 0600 : mode);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                return fd;
            // Marked with its name before anything is in it: only a file
            // so marked, or an empty one, is a maker's left copy (where the
            // file system takes no mark, a left copy that holds bytes stays).
            if (copy) {
                const std::string name = BaseName(partial);
                fsetxattr(fd, kCopyMark, name.data(), name.size(), 0);
            }
            if (replacing && !LX_KeepFileAttributes(target, fd, partial)) {
                const int error = errno;
                close(fd);
                unlink(partial.c_str());
                errno = error;
                return -1;
            }
            // Held while it is written: a copy no one holds was left. The
            // path's lock keeps every other maker and remover away already,
            // so a file system without flock loses nothing here.
            if (copy)
                flock(fd, LOCK_EX | LOCK_NB);
            std::lock_guard<std::mutex> hold(g_ownLock);
            g_own.emplace(partial, copy ? target : std::string());
            return fd;
        }
    } catch (const std::bad_alloc&) {
        // A file made already goes: nobody would know to remove it.
        if (fd >= 0) {
            close(fd);
            unlink(partial.c_str());
        }
        lxmem::NoteRefusedBlock();
        errno = ENOMEM;
        return -1;
    }
    errno = EEXIST;
    return -1;
}

namespace
{

// Removes what a gone holder of target left, with a record either way.
void RemoveLeft(const std::string& target, const char* kind, const std::string& path,
                const char* why)
{
    if (unlink(path.c_str()) == 0)
        LX_TRACE(u"%hs: the %hs %hs, %hs, was removed.", target.c_str(), kind, path.c_str(), why);
    else
        LX_TRACE(u"%hs: the %hs %hs, %hs, could not be removed (%hs).", target.c_str(), kind,
                 path.c_str(), why, LX_ErrnoText(errno));
}

// path opened for reading when it is a regular file of this user (root's
// too: never another user's) that no one holds and that path still names,
// its flock held; -1 otherwise. O_NONBLOCK: a FIFO must not wait for a
// writer.
int OpenLeft(const std::string& path, struct stat& mine)
{
    const int fd = LX_OpenFd(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat named;
    if (fstat(fd, &mine) == 0 && S_ISREG(mine.st_mode) && mine.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
        return fd;
    close(fd);
    return -1;
}

// Whether the file open as fd bears a copy's mark naming it (path).
bool MarkedAsCopy(int fd, const std::string& path)
{
    // No block asked for: LX_ForgetPartialFile looks too.
    const size_t slash = path.find_last_of('/');
    const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    const size_t size = strlen(name);
    char mark[NAME_MAX + 1];
    const ssize_t got = fgetxattr(fd, kCopyMark, mark, sizeof mark);
    return got == ssize_t(size) && memcmp(mark, name, size) == 0;
}

// Removes folder/name when it is a copy no one holds, made as a copy (or
// empty: it holds nothing).
void RemoveIfLeft(const std::string& target, const std::string& path)
{
    if (LX_IsOwnPartialFile(path))
        return;
    struct stat mine;
    const int fd = OpenLeft(path, mine);
    if (fd < 0)
        return;
    if (mine.st_size == 0 || MarkedAsCopy(fd, path))
        RemoveLeft(target, "copy", path,
                   "left by a repair or an edit of it that ended before it finished");
    else
        LX_TRACE(
            u"%hs: the file %hs beside it is named like a copy of it but bears no copy's mark; it "
            u"stays.",
            target.c_str(), path.c_str());
    close(fd);
}

struct SCloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};

} // namespace

void LX_RemoveLeftCopies(const std::string& target)
{
    try {
        const std::string prefix = PartialPrefix(target, true);
        const size_t slash = prefix.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
        const std::string start = prefix.substr(slash == std::string::npos ? 0 : slash + 1);
        std::unique_ptr<DIR, SCloseDir> dir(opendir(folder.c_str()));
        if (!dir)
            return;
        std::vector<std::string> left;
        while (const dirent* entry = readdir(dir.get())) {
            const char* name = entry->d_name;
            if (strncmp(name, start.c_str(), start.size()) == 0 &&
                strlen(name) == start.size() + kRandomLetters &&
                strspn(name + start.size(), kLetters) == kRandomLetters)
                left.push_back(slash == std::string::npos ? name : folder + name);
        }
        dir.reset();
        for (const std::string& path : left)
            RemoveIfLeft(target, path);
    } catch (const std::bad_alloc&) {
        // Nothing depends on it: the next holder of the path looks again.
    }
}

namespace
{

constexpr char kSideSuffix[] = ".endmeta";

// Constant-initialised: the formats add theirs during start-up.
std::atomic<LxFramesHeldCheck> g_framesChecks[4];

ELxFramesHeld FramesHeld(int fd, const struct stat& st)
{
    if (st.st_size == 0)
        return ELxFramesHeld::eNone;
    for (auto& slot : g_framesChecks)
        if (const LxFramesHeldCheck check = slot.load()) {
            const ELxFramesHeld held = check(fd);
            if (held != ELxFramesHeld::eNotMine)
                return held;
        }
    return ELxFramesHeld::eSome; // no format tells: kept
}

// Removes a side file that was a left document's, or whose document is gone,
// when it is this user's and a writer's: empty, or begun by a writer's
// header (cut or whole). Anything else there is not surely a writer's.
void RemoveSideFile(const std::string& target, const std::string& side, const char* whose)
{
    static const char* const kHeaders[] = {"QXENDMETA1 ", "QXENDMETA2 "};
    const int fd = LX_OpenFd(side, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st, named;
    char head[11];
    const ssize_t got = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
                            ? pread(fd, head, sizeof head, 0)
                            : -1;
    close(fd);
    bool writers = got == 0;
    for (const char* header : kHeaders)
        writers = writers || (got > 0 && memcmp(head, header, size_t(got)) == 0);
    if (!writers) {
        if (got > 0)
            LX_TRACE(u"%hs: the file %hs, %hs, holds no writer's header; it stays.", target.c_str(),
                     side.c_str(), whose);
        return;
    }
    if (lstat(side.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino)
        return;
    RemoveLeft(target, "side file", side, whose);
}

void RemoveIfNoFrame(const std::string& target, const std::string& path)
{
    if (LX_IsOwnPartialFile(path))
        return;
    // Named before the file is opened: a refused block leaves nothing open.
    const std::string side = LX_PathBeside(path, "", kSideSuffix);
    struct stat mine;
    const int fd = OpenLeft(path, mine);
    if (fd < 0)
        return;
    if (FramesHeld(fd, mine) == ELxFramesHeld::eNone) {
        // The side file first: left alone, it would be beside no document.
        RemoveSideFile(target, side, "of a new document without a frame");
        RemoveLeft(target, "new document", path, "left without a frame by a writer that ended");
    }
    close(fd);
}

} // namespace

bool LX_AddFramesHeldCheck(LxFramesHeldCheck check)
{
    for (auto& slot : g_framesChecks) {
        LxFramesHeldCheck none = nullptr;
        if (slot.compare_exchange_strong(none, check) || none == check)
            return true;
    }
    return false;
}

void LX_RemoveLeftTemporaries(const std::string& target)
{
    try {
        const std::string prefix = PartialPrefix(target);
        const size_t slash = prefix.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
        const std::string start = prefix.substr(slash == std::string::npos ? 0 : slash + 1);
        const size_t nameLength = start.size() + kRandomLetters;
        const size_t sideLength = nameLength + sizeof kSideSuffix - 1;
        std::unique_ptr<DIR, SCloseDir> dir(opendir(folder.c_str()));
        if (!dir)
            return;
        std::vector<std::string> documents, sides;
        while (const dirent* entry = readdir(dir.get())) {
            const char* name = entry->d_name;
            const size_t length = strlen(name);
            if (strncmp(name, start.c_str(), start.size()) != 0 ||
                strspn(name + start.size(), kLetters) < kRandomLetters)
                continue;
            const std::string path = slash == std::string::npos ? name : folder + name;
            if (length == nameLength)
                documents.push_back(path);
            else if (length == sideLength && strcmp(name + nameLength, kSideSuffix) == 0)
                sides.push_back(path);
        }
        dir.reset();
        for (const std::string& path : documents)
            RemoveIfNoFrame(target, path);
        // A side file whose document is gone: its writer ended between the
        // removal of the document and its own.
        for (const std::string& side : sides) {
            struct stat st;
            const std::string document = side.substr(0, side.size() - (sizeof kSideSuffix - 1));
            if (lstat(document.c_str(), &st) != 0 && errno == ENOENT &&
                !LX_IsOwnPartialFile(document))
                RemoveSideFile(target, side, "beside no document");
        }
    } catch (const std::bad_alloc&) {
        // Nothing depends on it: the next holder of the path looks again.
    }
}

bool LX_KeepFileAttributes(const std::string& from, int fd, const std::string& path)
{
    struct stat old, now;
    if (stat(from.c_str(), &old) != 0 || fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Only the superuser gives a file away (and only a member sets a
        // group): a document that became this user's could lock its owner
        // out, so it is not replaced.
        LX_TRACE(u"%hs cannot be replaced by this user (uid %u): the new document cannot keep its "
                 u"owner and group %u:%u (fchown: %hs); the document stays as it was.",
                 from.c_str(), unsigned(geteuid()), unsigned(old.st_uid), unsigned(old.st_gid),
                 LX_ErrnoText(errno));
        errno = EPERM;
        return false;
    }
    KeepExtendedAttributes(from, fd, path);
    // Last: setting an ACL above changed the group's bits.
    if (fchmod(fd, old.st_mode & 0777) != 0) {
        const int error = errno;
        LX_TRACE(u"%hs cannot take the permissions of %hs: fchmod: %hs.", path.c_str(),
                 from.c_str(), LX_ErrnoText(error));
        errno = error;
        return false;
    }
    return true;
}

bool LX_IsCopyMark(const char* name)
{
    return strcmp(name, kCopyMark) == 0;
}

bool LX_IsOwnPartialFile(const std::string& path)
{
    std::lock_guard<std::mutex> hold(g_ownLock);
    return g_own.count(path) != 0;
}

void LX_ForgetPartialFile(const std::string& path)
{
    std::string target;
    {
        std::lock_guard<std::mutex> hold(g_ownLock);
        const auto found = g_own.find(path);
        if (found == g_own.end())
            return;
        target.swap(found->second);
        g_own.erase(found);
    }
    // A copy renamed over its document leaves no mark on it.
    if (target.empty())
        return;
    const int fd = LX_OpenFd(target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    if (MarkedAsCopy(fd, path))
        fremovexattr(fd, kCopyMark);
    close(fd);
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
    const std::string prefix = PartialPrefix(path);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        movedTo = prefix + RandomLetters(random);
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
                     path.c_str(), LX_ErrnoText(errno));
        return;
    }
    std::string movedTo;
    if (LX_MovePartialAside(path, fd, movedTo))
        LX_TRACE(u"%s %hs failed: the incomplete document was moved to %hs.", who, path.c_str(),
                 movedTo.c_str());
    else
        LX_TRACE(u"%s %hs failed; the incomplete document could not be moved aside (%hs).", who,
                 path.c_str(), LX_ErrnoText(errno));
}
