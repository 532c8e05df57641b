/*
 * Reads a path's device and inode with stat; a null path or a failed stat returns an identity not
 * marked known, and folder tells whether the path is a directory.
 */
#include "gnr_vu2ziz/meta_inputfile/LxFileIdentity.h"

#include <sys/stat.h>

#include "w32_system/LxFileInternal.h"

SLxFileIdentity LX_FileIdentity(const char16_t* path, bool* folder)
{
    SLxFileIdentity identity;
    // Cleared first, so folder reads false on the early return too.
    if (folder)
        *folder = false;
    struct stat st {
    };
    if (!path || stat(LX_SystemPath(path).c_str(), &st) != 0)
        return identity;
    identity.qwDevice = uint64_t(st.st_dev);
    identity.qwInode = uint64_t(st.st_ino);
    identity.bKnown = true;
    if (folder)
        *folder = S_ISDIR(st.st_mode);
    return identity;
}
