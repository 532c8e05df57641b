// Handing a variant to a caller's variant of any run type: the assignment
// gives no status, a refused block shows only in the count.
#pragma once

#include "gnr_system/variant/LxVariant.h"

// out = value, the type change allowed for it; -3 when a block was refused
// on the way (a caller's list may then hold part of value).
int LX_CopyVariantOut(CLxVariant& out, const CLxVariant& value);
