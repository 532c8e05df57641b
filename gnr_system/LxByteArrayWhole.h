// Handing bytes to a caller whole or not at all: the array's assignment
// keeps what fits when its storage is refused.
#pragma once

#include "gnr_system/LxByteArray.h"

// dst = src, its current offset 0. -3, dst as it was, when dst's storage
// could not grow.
int LX_CopyBytesWhole(CLxByteArray& dst, const CLxByteArray& src);
