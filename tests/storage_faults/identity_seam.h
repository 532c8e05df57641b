// A test-only seam under the file layer: the program defines statx and
// name_to_handle_at itself, so that a folder's files can show what a file
// system without birth times (ext3, NFS, ramfs) shows: no birth time, no
// file handle, and an inode number that a later file takes again.
#pragma once

#include <cstdint>
#include <string>

namespace lxfault
{

struct SIdentityView {
    bool noBirthTime = false;
    bool noHandle = false;  // name_to_handle_at fails with EOPNOTSUPP
    uint64_t sameInode = 0; // every file shows this inode number (0: its own)
};

// From now until ShowRealIdentity, files under folder (absolute, no
// trailing slash) show their identity as view says.
void ShowIdentity(const std::string& folder, const SIdentityView& view);
void ShowRealIdentity();

} // namespace lxfault
