// Reads a document (QX2 or JPEG 2000): its loops, then every image with its
// time, position and channel. Usage: read_document PATH
#include <cstdio>
#include <vector>

#include "gnr_system/string/LxString.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return std::fprintf(stderr, "usage: read_document PATH\n"), 2;
    const CLxStringW path{CLxStringA(argv[1])};                // UTF-8 to UTF-16
    IJp2InputFile* doc = CreateJp2InputFile(path.GetString()); // one reference
    if (!doc)
        return std::fprintf(stderr, "not a document: %s\n", argv[1]), 1;

    // Loop types: 1 time, 2 Z, 3 channel, 4 stage points, 0 other.
    const uint32_t loops = doc->GetLoopCount();
    std::printf("%u images in %u loops:", doc->GetImageCount(), loops);
    for (uint32_t l = 0; l < loops; ++l)
        std::printf(" type %u x %u", doc->GetLoopType(l), doc->GetLoopSize(l));
    std::printf("\n");

    // Images are numbered by sequence index. GetSeqIndex turns one
    // coordinate per loop into it; it answers 0 also on failure, so check
    // each coordinate against GetLoopSize first.
    int status = 0;
    for (uint32_t seq = 0; seq < doc->GetImageCount(); ++seq) {
        uint32_t width, widthBytes, height, components, bits;
        if (!doc->GetImageInfo(seq, &width, &widthBytes, &height, &components, &bits))
            return doc->Release(), 1;
        // Exactly widthBytes x height bytes: rows padded to 4 bytes.
        std::vector<uint8_t> pixels(size_t(widthBytes) * height);
        double time = 0, x = 0, y = 0, z = 0, wavelength = 0;
        char16_t name[64] = {};
        uint8_t r, g, b;
        if (!doc->GetImage(seq, pixels.data()) || !doc->GetTime(seq, &time) ||
            !doc->GetPosition(seq, &x, &y, &z) ||
            !doc->GetWavelength(seq, &wavelength, name, 63, &r, &g, &b)) {
            std::fprintf(stderr, "image %u cannot be read\n", seq);
            status = 1;
            continue;
        }
        uint64_t sum = 0; // of the samples of the first row
        for (uint32_t i = 0; i < width * components; ++i)
            sum += bits > 8 ? pixels[2 * i] | pixels[2 * i + 1] << 8 : pixels[i];
        std::printf("image %u: %ux%u, %u bits, %.0f ms, z %.2f, %s %.0f nm, row 0 sum %llu\n", seq,
                    width, height, bits, time, z, CLxStringA(CLxStringW(name)).GetString(),
                    wavelength, static_cast<unsigned long long>(sum));
    }
    doc->Release(); // the last reference closes the file
    return status;
}
