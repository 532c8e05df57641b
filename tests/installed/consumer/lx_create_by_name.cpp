// Makes the library's XML serializer by its class name. Exit 0 when made.
// With a folder, moves there first, once the library is loaded.
#include <unistd.h>

#include <cstdio>

#include "gnr_system/rtti/LxRTTI.h"

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && chdir(argv[1]) != 0))
        return 2;
    ILxInterface* object = CLxRTTI::Create("CLxSerializerXMLString");
    if (!object) {
        std::puts("not made");
        return 1;
    }
    CLxRTTI::Release(object);
    std::puts("made");
    return 0;
}
