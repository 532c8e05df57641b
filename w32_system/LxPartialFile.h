// Files beside a document named "<name>.partial-XXXXXX" (cells.qx2 gives
// cells.qx2.partial-k3Zq9A; a name too long for that is cut): where a
// document is written until it is complete and renamed into place, and
// where a document that failed is moved so that its path holds none. They
// do not end in the document's extension, so a listing of documents does
// not take them for documents; the readers tell the format by the file's
// signature, so each still opens by its name.
//
// A copy of a document that a repair or an edit changes before it is
// renamed over the document is named "<name>.partial-copy-XXXXXX": it is
// never the only copy of anything, so when its maker ended before the
// rename, the next holder of the path's lock removes it. A new document's
// own file is kept where its writer left it when it holds frames: a killed
// or failed writer's frames are there and nowhere else; one without a frame
// goes as a copy does.
#pragma once

#include <sys/types.h>

#include <string>

// Creates a new, empty file beside target (a system path) for writing and
// returns its descriptor, its path in partial; -1 with errno set when the
// folder takes no new file, or when the owner and group (EPERM) or the
// permissions of the file at target cannot be kept (a log record names the
// file then; nothing is left beside it). A new path's file gets mode (as
// the umask leaves it); a file at target passes on its permissions, and
// its owner, group, extended attributes and ACL (LX_KeepFileAttributes) so
// that the new document, once renamed over it, keeps them. The caller holds target's
// lock (CLxPathLock), which covers the new file until LX_ForgetPartialFile:
// a writer of this process on it takes no lock of its own.
// With copy, the file is named as a copy and flocked through fd until it is
// closed.
int LX_CreatePartialFile(const std::string& target, mode_t mode, std::string& partial,
                         bool copy = false);
// Removes the copies beside target (a system path, links resolved) that no
// one holds: their repair or edit ended without removing them. The caller
// holds target's lock file, which every maker of a copy holds while it
// lives. Only regular files of this user (root's too: never another
// user's) named as target's copies are removed, each with a log record;
// links are not followed. A copy is its maker's only when empty or marked
// as made (an extended attribute naming it, which LX_CreatePartialFile sets
// and LX_ForgetPartialFile takes off the document it was renamed to): a
// file only named like one stays, and so does a left copy where the file
// system keeps no extended attribute.
void LX_RemoveLeftCopies(const std::string& target);
// What a format's check tells of a file: not of its format, or whether a
// reader of it would show a frame.
enum class ELxFramesHeld { eNotMine, eNone, eSome };
// A format's check of a new document's file open as fd for reading: never
// eNone for a file whose frames would read (a read that fails, or anything
// it cannot tell, is eSome). Each format adds its own once, at start-up.
using LxFramesHeldCheck = ELxFramesHeld (*)(int fd);
bool LX_AddFramesHeldCheck(LxFramesHeldCheck check);
// Removes what the writers of new documents at target (a system path, links
// resolved) left when they ended: their files that hold no frame (an empty
// one, or one a format's check says so of) with their side files
// ("<file>.endmeta"), and side files whose file is gone; a log record each.
// A file that holds frames stays: they are there and nowhere else. The
// caller holds target's lock file, which every such writer holds while it
// lives. Only this user's regular files (root's too: never another user's)
// of those names go, and a side file only when empty or begun by a
// writer's header; links are not followed.
void LX_RemoveLeftTemporaries(const std::string& target);
// Gives the file open as fd (at path) the owner, group, extended attributes
// and POSIX ACL of the file from, then from's permissions. False (errno
// set) with a log record when the owner and group (EPERM: only the
// superuser gives a file to another user) or the permissions cannot be
// set; an extended attribute that cannot be kept has a record of its own.
bool LX_KeepFileAttributes(const std::string& from, int fd, const std::string& path);
// Whether name is the extended attribute that marks a copy as made by
// LX_CreatePartialFile (naming it): a copy's own, never passed on to
// another file.
bool LX_IsCopyMark(const char* name);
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
