// The reads both input document targets make of one image: the image into
// a buffer of the size GetImageInfo reports (a guard byte after it must
// stay), then each metadata getter.
#pragma once

#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gnr_vu2ziz/LxJp2InputFile.h"

namespace document_reads
{

inline void Check(bool condition)
{
    if (!condition)
        abort();
}

// The image buffer, kept from run to run: a fresh block of up to megabytes
// for every image cost more in page faults than the read. Only its first
// `bytes` bytes and a guard byte are addressable, so the address sanitizer
// still catches a write past the image.
inline uint8_t* ImageBuffer(size_t bytes)
{
    static std::vector<uint8_t> kept;
    if (kept.size() < bytes + 1) {
        ASAN_UNPOISON_MEMORY_REGION(kept.data(), kept.size());
        kept.resize(bytes + 1);
    }
    ASAN_UNPOISON_MEMORY_REGION(kept.data(), bytes + 1);
    ASAN_POISON_MEMORY_REGION(kept.data() + bytes + 1, kept.size() - bytes - 1);
    // Only the byte past the image is a guard: ASan poisons the rest.
    kept[bytes] = 0xA5;
    return kept.data();
}

// Images larger than maxImage bytes are not read.
inline void ReadImage(IJp2InputFile* doc, uint32_t seq, uint64_t maxImage)
{
    uint32_t width = 0, widthBytes = 0, height = 0, components = 0, bits = 0;
    if (!doc->GetImageInfo(seq, &width, &widthBytes, &height, &components, &bits))
        return;
    const uint64_t bytes = uint64_t(widthBytes) * height;
    if (bytes == 0 || bytes > maxImage)
        return;
    uint8_t* image = ImageBuffer(size_t(bytes));
    doc->GetImage(seq, image);
    Check(image[bytes] == 0xA5);

    double t, x, y, z, w, cal, aspect, mag, na, ri;
    char16_t name[16];
    uint8_t r, g, b;
    uint32_t modality;
    doc->GetTime(seq, &t);
    doc->GetPosition(seq, &x, &y, &z);
    doc->GetWavelength(seq, &w, name, 16, &r, &g, &b);
    doc->GetCalibration(seq, &cal, &aspect);
    doc->GetObjective(seq, name, 16, &mag, &na, &ri);
    doc->GetModality(seq, &modality);
}

} // namespace document_reads
