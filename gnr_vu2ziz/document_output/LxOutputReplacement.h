// An output document written over an existing file: the new document goes
// to a temporary file beside it and takes the file's place only when it is
// complete, so the old file is never damaged by a writer that stops early.
#pragma once

#include <string>

struct SLxOutputReplacement {
    // The file replaced, links resolved; for a new document, the path it
    // is written at (system paths both).
    std::string sTarget;
    std::string sTemporary; // where the new document is written meanwhile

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

// Makes a new, empty temporary file for replacing the file at path: in the
// folder of the file (a link's target), named "<stem>.partial-XXXXXX<ext>",
// with the file's permissions. Its path for a writer goes to writerPath.
// False when the file cannot be written or the folder takes no new file.
bool LX_BeginOutputReplacement(const char16_t* path, SLxOutputReplacement& replacement,
                               std::u16string& writerPath);
// The temporary file, flushed and closed by its writer, takes the target's
// place; the folder is flushed after the rename.
ELxReplaceResult LX_CommitOutputReplacement(const SLxOutputReplacement& replacement);
// Removes the temporary file; the target stays as it was.
void LX_AbandonOutputReplacement(const SLxOutputReplacement& replacement);
// Flushes a closed document's data and its folder's entry of it to the disk.
// False when either cannot be flushed.
bool LX_FlushOutputDocument(const std::string& systemPath);
