// The format writer of a new output document: what the path already holds
// decides it, so that an existing file of another kind is never emptied.
#pragma once

#include "gnr_vu2ziz/meta_inputfile/LxFileIdentity.h"
#include "w32_system/LxOutputReplacement.h"

class ILxOutputImageFile;

// A writer for path (count 0), or null: a null or empty path, the source's
// own file, a folder, a file of neither format (left untouched), a folder
// that cannot be written, a file there that cannot, a path another writer
// holds, a writer of the chosen format that cannot be opened (with a log
// record; the temporary file it began is removed). A JPEG 2000 file at the
// path gets the JPEG 2000 writer, anything else QX2. The writer writes a
// temporary file that replacement names, to take the path once the
// document is complete; replacement holds the path's lock until then.
ILxOutputImageFile* LX_OpenOutputWriter(const char16_t* path, const SLxFileIdentity& source,
                                        SLxOutputReplacement& replacement);
