// A user's program: geometry from the headers' templates and a class made by
// name in the library. Prints "ran" and exits 0 when both worked.
#include <cstdio>

#include "gnr_system/geometry/LxGeometry.h"
#include "gnr_system/rtti/LxRTTI.h"

int main()
{
    const CLxRectBase<double> exact(0.5, 0.5, 3.75, 2.25);
    const CLxRectBase<int> truncated(exact);
    if (truncated.Width() != 3 || truncated.Height() != 2)
        return 1;
    ILxInterface* object = CLxRTTI::Create("CLxSerializerXMLString");
    if (!object)
        return 1;
    CLxRTTI::Release(object);
    std::printf("ran (__cplusplus %ld)\n", long(__cplusplus));
    return 0;
}
