// Files beside a document named "<stem>.partial-XXXXXX<extension>": where a
// document is written until it is complete and renamed into place, and
// where a document that failed is moved so that its path holds none.
#pragma once

#include <sys/types.h>

#include <string>

// Creates a new, empty file beside target (a system path) with mode, for
// writing, and returns its descriptor, its path in partial; -1 with errno
// set when the folder takes no new file. The caller holds target's lock
// (CLxPathLock), which covers the new file until LX_ForgetPartialFile: a
// writer of this process on it takes no lock of its own.
int LX_CreatePartialFile(const std::string& target, mode_t mode, std::string& partial);
// Whether path is a file that LX_CreatePartialFile made and that is not
// forgotten yet.
bool LX_IsOwnPartialFile(const std::string& path);
void LX_ForgetPartialFile(const std::string& path);

// Moves the file open as fd away from path to a new partial name beside it,
// replacing nothing; false (errno set) when path no longer names that file
// or the rename fails.
bool LX_MovePartialAside(const std::string& path, int fd, std::string& movedTo);

// A writer that made (created or emptied) the file at path and failed: the
// file, open as fd, leaves the path, so that nothing there looks like a
// document. An empty file is removed, any other moved to a new partial name
// beside it, where it opens with what was stored. One log record names the
// path, what became of the file and who (the writer's own words) failed.
void LX_SetAsideFailedDocument(const std::string& path, int fd, const char16_t* who);
