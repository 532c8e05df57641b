// Folders: create, remove, the current folder and free space; file removal.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"

namespace
{

bool isDirectory(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// One folder; one that exists already (made meanwhile too) is success.
bool makeFolder(const char* path)
{
    return mkdir(path, 0777) == 0 || (errno == EEXIST && isDirectory(path));
}

// Every folder of the path that is missing, in order, then the path itself.
// The walk has no length limit: a cut path would name another folder. One
// copy is cut at each separator in turn, so that no block is asked for once
// a folder has been made.
bool makeFolders(const std::string& path)
{
    std::string prefix = path;
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        if (path[at - 1] == '/')
            continue;
        prefix[at] = '\0';
        struct stat st;
        const bool there = stat(prefix.c_str(), &st) == 0 || makeFolder(prefix.c_str());
        prefix[at] = '/';
        if (!there)
            return false;
    }
    return makeFolder(path.c_str());
}

int removeFile(const std::string& path, bool strict)
{
    // unlink needs no write permission on the file itself, so a read-only
    // file goes without changing its mode first.
    if (unlink(path.c_str()) == 0)
        return 0;
    if (!strict && (errno == ENOENT || errno == ENOTDIR))
        return 0;
    return LX_FILE_E_REMOVE;
}

// Closes the folder, also when a name's block is refused.
std::vector<std::string> listNames(DIR* dir)
{
    std::unique_ptr<DIR, int (*)(DIR*)> closing(dir, closedir);
    std::vector<std::string> names;
    while (const struct dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    return names;
}

int removeTree(const std::string& path)
{
    if (DIR* dir = opendir(path.c_str())) {
        // Listed first: removing entries while reading the folder may skip some.
        std::vector<std::string> names = listNames(dir);
        for (const std::string& name : names) {
            if (name[0] == '.')
                continue;
            std::string child = path + '/' + name;
            struct stat st;
            // lstat: a link to a folder is removed itself, never followed.
            bool folder = lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            int rc = folder ? removeTree(child) : removeFile(child, false);
            if (rc != 0)
                return rc;
        }
    }
    return rmdir(path.c_str()) == 0 ? 0 : LX_FILE_E_RMDIR;
}

} // namespace

int LX_CreateDirectory(const char16_t* path, bool recursive)
try {
    if (!path)
        return -4;
    if (!*path)
        return LX_FILE_E_MKDIR;
    std::string folder = LX_SystemPath(path);
    return (recursive ? makeFolders(folder) : makeFolder(folder.c_str())) ? 0 : LX_FILE_E_MKDIR;
} catch (const std::bad_alloc&) {
    return LX_RefusedStatus(LX_FILE_E_MKDIR);
}

int LX_RemoveDirectory(const char16_t* path)
try {
    if (!path)
        return -4;
    if (rmdir(LX_SystemPath(path).c_str()) != 0)
        return LX_FILE_E_RMDIR;
    return 0;
} catch (const std::bad_alloc&) {
    return LX_RefusedStatus(LX_FILE_E_RMDIR);
}

// A block refused inside stops the removal there, as a failing removal does.
int LX_RemoveDirectoryRecursively(const char16_t* path)
try {
    if (!path)
        return -4;
    if (!*path)
        return LX_FILE_E_RMDIR;
    return removeTree(LX_SystemPath(path));
} catch (const std::bad_alloc&) {
    return LX_RefusedStatus(LX_FILE_E_RMDIR);
}

int LX_RemoveFile(const char16_t* path, bool strict)
{
    if (!path)
        return -4;
    // Called on the way out of failures: a path that cannot be converted is
    // a file not removed, never an exception.
    try {
        return removeFile(LX_SystemPath(path), strict);
    } catch (const std::bad_alloc&) {
        return LX_RefusedStatus(LX_FILE_E_REMOVE);
    }
}

int LX_GetCurrentDirectory(char16_t* buffer, uint32_t size)
{
    if (!buffer || !size)
        return -4;
    char* folder = getcwd(nullptr, 0);
    if (!folder)
        return LX_FILE_E_GETCWD;
    int rc;
    try {
        rc = LX_CopyWholePath(LX_WidePath(folder), buffer, size);
    } catch (const std::bad_alloc&) {
        rc = LX_RefusedStatus(LX_FILE_E_GETCWD);
    }
    free(folder);
    return rc;
}

int LX_SetCurrentDirectory(const char16_t* path)
try {
    if (!path)
        return -4;
    if (chdir(LX_SystemPath(path).c_str()) != 0)
        return LX_FILE_E_SETCWD;
    return 0;
} catch (const std::bad_alloc&) {
    return LX_RefusedStatus(LX_FILE_E_SETCWD);
}

int LX_GetDiskSpaces(const char16_t* folder, uint64_t* available, uint64_t* total, uint64_t* free)
try {
    struct statvfs fs;
    std::string path = folder && *folder ? LX_SystemPath(folder) : std::string(".");
    if (statvfs(path.c_str(), &fs) != 0)
        return LX_FILE_E_DISKSPACE;
    if (available)
        *available = uint64_t(fs.f_bavail) * fs.f_frsize;
    if (total)
        *total = uint64_t(fs.f_blocks) * fs.f_frsize;
    if (free)
        *free = uint64_t(fs.f_bfree) * fs.f_frsize;
    return 0;
} catch (const std::bad_alloc&) {
    return LX_RefusedStatus(LX_FILE_E_DISKSPACE);
}
