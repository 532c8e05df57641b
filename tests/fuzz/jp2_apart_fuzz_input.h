// The input of fuzz_jp2_apart, shared by the target and its corpus maker.
// Its first byte chooses the path:
//   even: the host's reply reader. Then the expected components (a count
//     byte, 1 to 3, and for each its window's x0, y0, width and height, one
//     byte each, and a byte of precision minus one, its top bit the sign),
//     then the reply;
//   odd: the high-throughput path, the rest a codestream decoded whole at
//     the reduce level byte / 2 % 4 (apart where its blocks ask for it).
#pragma once

#include <cstdint>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Apart.h"

namespace apart_fuzz
{

using Bytes = std::vector<uint8_t>;

struct SComponent {
    uint8_t x0, y0, width, height;
    int precision; // 1 to 32
    bool isSigned;
};

// The expected components of a reply input; false when the bytes end first.
inline bool ReadExpected(const uint8_t*& data, size_t& size,
                         std::vector<jp2_apart::SExpected>& expected)
{
    if (size < 1)
        return false;
    const size_t count = size_t(data[0] % 3) + 1;
    if (size < 1 + 5 * count)
        return false;
    expected.assign(count, {});
    for (size_t c = 0; c < count; ++c) {
        const uint8_t* p = data + 1 + 5 * c;
        jp2_apart::SExpected& e = expected[c];
        e.window = {p[0], p[1], uint32_t(p[0]) + p[2], uint32_t(p[1]) + p[3]};
        e.iPrecision = (p[4] & 0x1F) + 1;
        e.bSigned = (p[4] & 0x80) != 0;
        e.uiBytes = jp2_apart::BytesPerSample(e.iPrecision);
    }
    data += 1 + 5 * count;
    size -= 1 + 5 * count;
    return true;
}

inline void Word(Bytes& b, uint32_t v)
{
    for (int s = 0; s < 32; s += 8)
        b.push_back(uint8_t(v >> s));
}

// A reply input: the components, then a reply of samples `fill`.
inline Bytes ReplyInput(const std::vector<SComponent>& comps, uint8_t fill)
{
    Bytes b = {0, uint8_t(comps.size() - 1)};
    for (const SComponent& c : comps)
        b.insert(b.end(), {c.x0, c.y0, c.width, c.height,
                           uint8_t((c.precision - 1) | (c.isSigned ? 0x80 : 0))});
    b.insert(b.end(), jp2_apart::kMagic, jp2_apart::kMagic + 4);
    Word(b, jp2_apart::kSamples);
    Word(b, uint32_t(comps.size()));
    for (const SComponent& c : comps) {
        for (uint32_t v :
             {uint32_t(c.x0), uint32_t(c.y0), uint32_t(c.x0) + c.width, uint32_t(c.y0) + c.height})
            Word(b, v);
        const uint32_t bytes = jp2_apart::BytesPerSample(c.precision);
        Word(b, bytes);
        Word(b, c.isSigned ? 1 : 0);
        for (size_t i = 0; i < size_t(c.width) * c.height; ++i)
            for (uint32_t k = 0; k < bytes; ++k)
                b.push_back(k == 0 ? fill : 0);
    }
    return b;
}

// A refusal input with the text.
inline Bytes RefusalInput(const char* text, uint32_t length)
{
    Bytes b = {2, 0, 0, 0, 1, 1, 7};
    b.insert(b.end(), jp2_apart::kMagic, jp2_apart::kMagic + 4);
    Word(b, jp2_apart::kRefusal);
    Word(b, length);
    for (uint32_t i = 0; i < length && text[i]; ++i)
        b.push_back(uint8_t(text[i]));
    return b;
}

} // namespace apart_fuzz
