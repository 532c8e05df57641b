#include "gnr_system/LxByteArrayWhole.h"

int LX_CopyBytesWhole(CLxByteArray& dst, const CLxByteArray& src)
{
    if (&dst == &src)
        return 0;
    const uint32_t size = src.GetSize();
    if (size == 0) {
        dst.FreeData();
        return 0;
    }
    // Reserved first: growing keeps the old bytes when it is refused.
    if (dst.SetData(nullptr, size, eLxByteArrayOpFromStart, eLxByteArrayAllocExact) != 0)
        return -3;
    dst.SetData(src.GetData(), size, eLxByteArrayOpFromStart, eLxByteArrayAllocNever);
    dst.SetCurrentOffset(0);
    return 0;
}
