// Shared by the in-place edits of a JP2 file: the file opened for reading
// and writing, checked to begin with the signature and "ftyp" boxes.
#pragma once

#include <cstdint>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "w32_system/LxTypes.h"

namespace jp2_edit
{

// 0 with the handle; -1 when the file cannot be opened for reading and
// writing; -9 (closed again, untouched) when it does not begin with the
// signature box and a "ftyp" box. A failed read is noted in readError (may
// be null).
int open_checked(const char16_t* path, LX_HFILE& file, jp2_read_error* readError);
// The same check of a file open for reading and writing: 0 (the position
// back at 0) or -9.
int check_head(LX_HFILE file, jp2_read_error* readError);

} // namespace jp2_edit
