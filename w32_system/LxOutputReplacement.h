// An output document: the new document goes to a temporary file beside its
// path and takes the path only when it is complete, so an old file there is
// never damaged and a new path never holds an incomplete document. The
// path stays locked against every other writer from the start to the end of
// the rename.
#pragma once

#include <memory>
#include <string>

#include "w32_system/LxPathLock.h"

struct SLxOutputReplacement {
    // The path written, links resolved (system path): the file replaced,
    // or where a new document goes.
    std::string sTarget;
    std::string sTemporary;             // where the new document is written meanwhile
    std::string sFolder;                // the target's, flushed after the rename
    bool bReplacing = false;            // a file is at the target
    std::shared_ptr<CLxPathLock> pLock; // the target's, held until the last copy goes

    bool Active() const { return !sTemporary.empty(); }
};

// What LX_CommitOutputReplacement did.
enum class ELxReplaceResult {
    eReplaced,   // the new document is at the target, flushed, and so is the folder
    eNotDurable, // renamed, but the folder could not be flushed: after a power
                 // loss the target may name the old file again
    eNotReplaced // the new document could not be renamed: both
                 // files stay as they were
};

// The file a writer of system (a system path) writes: links followed to
// their target, also a dangling link's (the file it names, made by the
// writer), in a folder resolved of links. exists: a file is there. False,
// errno set, when no folder takes it (or the links loop).
bool LX_ResolveOutputTarget(const std::string& system, std::string& target, bool& exists);

// Locks path and makes a new, empty temporary file for the document at it:
// in the folder of the file (a link's target), named
// "<name>.partial-XXXXXX" (LX_CreatePartialFile), with the file's
// permissions, owner, group, extended attributes and ACL (for a new path
// the permissions the umask leaves). Its path for a writer goes to
// writerPath. False, with a log record naming path and cause, when another
// writer holds the path, the file there cannot be written or the folder
// takes no new file.
bool LX_BeginOutputReplacement(const char16_t* path, SLxOutputReplacement& replacement,
                               std::u16string& writerPath);
// The temporary file, flushed and closed by its writer, takes the target's
// place; the folder is flushed after the rename.
ELxReplaceResult LX_CommitOutputReplacement(const SLxOutputReplacement& replacement);
// Removes the temporary file; the target stays as it was. False, with a
// log record naming it, when the file stays.
bool LX_AbandonOutputReplacement(const SLxOutputReplacement& replacement);
// A writer that failed (who, in its own words, and its status): the target
// stays as it was; an empty temporary file is removed, any other stays
// beside the target, where it opens with what was stored. One log record
// names the target, the status and the temporary file kept.
void LX_KeepFailedReplacement(const SLxOutputReplacement& replacement, const char16_t* who,
                              int failure);
