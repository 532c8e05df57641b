// statx and name_to_handle_at of the C library, defined by the test
// program: for a file of the folder shown, what the view hides is taken
// out before the caller sees it.
#include "identity_seam.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace
{

std::atomic<bool> g_shown{false};
char g_folder[PATH_MAX];
size_t g_folderLength = 0;
lxfault::SIdentityView g_view;

template <class F> F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Whether the file that dir and path (or dir alone, with AT_EMPTY_PATH)
// name is under the folder shown.
bool Shown(int dir, const char* path, int flags)
{
    if (!g_shown.load())
        return false;
    char where[PATH_MAX + 1];
    if ((flags & AT_EMPTY_PATH) && path && !*path) {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
        const ssize_t n = readlink(link, where, PATH_MAX);
        if (n <= 0)
            return false;
        where[n] = 0;
    } else if (path && path[0] == '/') {
        snprintf(where, sizeof where, "%s", path);
    } else {
        return false;
    }
    return strncmp(where, g_folder, g_folderLength) == 0 && where[g_folderLength] == '/';
}

} // namespace

namespace lxfault
{

void ShowIdentity(const std::string& folder, const SIdentityView& view)
{
    g_shown = false;
    snprintf(g_folder, sizeof g_folder, "%s", folder.c_str());
    g_folderLength = strlen(g_folder);
    g_view = view;
    g_shown = true;
}

void ShowRealIdentity()
{
    g_shown = false;
}

} // namespace lxfault

extern "C" {

int statx(int dir, const char* path, int flags, unsigned mask, struct statx* out)
{
    using Fn = int (*)(int, const char*, int, unsigned, struct statx*);
    static const Fn next = Next<Fn>("statx");
    const int rc = next(dir, path, flags, mask, out);
    if (rc == 0 && Shown(dir, path, flags)) {
        if (g_view.noBirthTime) {
            out->stx_mask &= ~unsigned(STATX_BTIME);
            out->stx_btime = {};
        }
        if (g_view.sameInode)
            out->stx_ino = g_view.sameInode;
    }
    return rc;
}

int name_to_handle_at(int dir, const char* path, struct file_handle* handle, int* mount,
                      int flags) __THROW
{
    using Fn = int (*)(int, const char*, struct file_handle*, int*, int);
    static const Fn next = Next<Fn>("name_to_handle_at");
    if (g_view.noHandle && Shown(dir, path, flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next(dir, path, handle, mount, flags);
}

} // extern "C"
