// Helpers of the writer tests: attributes, seeded frames, the top-level
// boxes of a written file and a writer held by one reference.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "jp2_test_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"

namespace jp2writer
{

using jp2test::Bytes;

// Fills only the fields the writer tests vary, leaving the rest zeroed. Memory and significant
// bits are both set to `bits`, and the virtual component count is set to `comps`. A `tile` of 0
// puts 0 into both tile width and height.
inline SLxImageAttributes Attributes(uint32_t w, uint32_t h, uint32_t comps, uint32_t bits,
                                     int32_t compression = 0, double rate = 0.0, uint32_t tile = 0)
{
    SLxImageAttributes a{};
    a.uiWidth = w;
    a.uiHeight = h;
    a.uiComp = comps;
    a.uiBpcInMemory = uint8_t(bits);
    a.uiBpcSignificant = uint8_t(bits);
    a.uiVirtualComponents = comps;
    a.uiTileWidth = a.uiTileHeight = tile;
    a.eCompression = compression;
    a.dCompressionParam = rate;
    return a;
}

inline uint32_t Stride(uint32_t w, uint32_t bits, uint32_t comps)
{
    // Bits are rounded up to whole bytes before being handed on in bits. For example, 12 bits
    // become 16 bits per sample and 8 stay 8.
    return CLxPicBufAPI::CalcWidthBytes(w, (bits + 7) / 8 * 8, comps, 4);
}

// A frame of varied samples (seeded), padding bytes zero.
inline Bytes Frame(uint32_t w, uint32_t h, uint32_t comps, uint32_t bits, uint32_t seed)
{
    const uint32_t stride = Stride(w, bits, comps), bytes = (bits + 7) / 8;
    Bytes f(size_t(stride) * h, 0);
    std::mt19937 rng(seed);
    // Every value is masked to the precision, so a 12-bit frame holds only 0..4095.
    const uint32_t most = (1u << bits) - 1;
    // The bytes past `w * comps` samples in each row are never written, so the row padding keeps
    // the zeros the vector was built with.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t i = 0; i < w * comps; ++i) {
            // Smooth with noise, so that rates have something to keep.
            const uint32_t v = (((y ^ i) + rng() % 16) * 37) & most;
            // Samples of a row are interleaved by component, one or two bytes each. Two-byte
            // samples are stored low byte first.
            uint8_t* p = f.data() + size_t(y) * stride + size_t(i) * bytes;
            p[0] = uint8_t(v);
            if (bytes == 2)
                p[1] = uint8_t(v >> 8);
        }
    return f;
}

// Counts the top-level boxes of a file by type.
inline std::vector<std::pair<std::string, uint64_t>> TopBoxes(const Bytes& b)
{
    std::vector<std::pair<std::string, uint64_t>> out;
    uint64_t at = 0;
    // Records each top-level box's type and offset rather than counting them. An LBox of 1 takes
    // the 64-bit XLBox at +8 with a 16-byte header, and an LBox of 0 runs the box to the end of
    // the bytes.
    while (at + 8 <= b.size()) {
        uint64_t len = jp2test::GetU32(b, size_t(at));
        const std::string type(reinterpret_cast<const char*>(&b[size_t(at) + 4]), 4);
        uint64_t header = 8;
        if (len == 1) {
            len = (uint64_t(jp2test::GetU32(b, size_t(at) + 8)) << 32) |
                  jp2test::GetU32(b, size_t(at) + 12);
            header = 16;
        } else if (len == 0)
            len = b.size() - at;
        out.push_back({type, at});
        // The box is still listed, but a length shorter than its header, such as 3, ends the walk
        // instead of stepping backwards or not at all.
        if (len < header)
            break;
        at += len;
    }
    return out;
}

inline size_t Count(const std::vector<std::pair<std::string, uint64_t>>& boxes, const char* type)
{
    size_t n = 0;
    for (const auto& b : boxes)
        n += b.first == type;
    return n;
}

// Holds the one reference taken by `AddRef` and gives it back in the destructor.
struct Writer {
    CLxJP2OutputFile* w;
    explicit Writer(const std::u16string& path)
        : w(new CLxJP2OutputFile(nullptr, CLxStringW(path.c_str())))
    {
        w->AddRef();
    }
    ~Writer() { w->Release(); }
    CLxJP2OutputFile* operator->() { return w; }
};

} // namespace jp2writer
