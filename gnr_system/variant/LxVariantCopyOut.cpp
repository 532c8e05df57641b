/*
 * Copies value into out with the type change allowed only for the assignment, and reports a
 * refused block as -3.
 */
#include "gnr_system/variant/LxVariantCopyOut.h"

#include "w32_system/memory/LxAllocRefusals.h"

int LX_CopyVariantOut(CLxVariant& out, const CLxVariant& value)
{
    const uint64_t refused = lxmem::RefusedBlocks();
    const bool enabled = out.EnableTypeChange(true);
    out = value;
    out.EnableTypeChange(enabled);
    return lxmem::RefusedBlocks() != refused ? -3 : 0;
}
