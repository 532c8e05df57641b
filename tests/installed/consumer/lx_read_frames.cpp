// Reads every image of a document. Prints "read N" and exits 0 when all N
// are read; exits 1 at the first that is not. With a folder after the
// document, moves there first, once the library is loaded.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "gnr_system/string/LxString.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    if (argc == 3 && chdir(argv[2]) != 0)
        return 2;
    IJp2InputFile* doc = CreateJp2InputFile(CLxStringW(CLxStringA(argv[1])).GetString());
    if (!doc)
        return std::puts("not opened"), 1;
    const uint32_t count = doc->GetImageCount();
    for (uint32_t seq = 0; seq < count; ++seq) {
        uint32_t width, widthBytes, height, components, bits;
        std::vector<uint8_t> pixels;
        if (doc->GetImageInfo(seq, &width, &widthBytes, &height, &components, &bits))
            pixels.resize(size_t(widthBytes) * height);
        if (pixels.empty() || !doc->GetImage(seq, pixels.data())) {
            std::printf("image %u not read\n", seq);
            doc->Release();
            return 1;
        }
    }
    doc->Release();
    std::printf("read %u\n", count);
    return 0;
}
