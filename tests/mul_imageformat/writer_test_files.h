// What the writer tables share: square frames of noise, each format's writer
// of a path, and what a path and its folder hold.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "test_support.h"

namespace lxwriters
{

enum class EFormat { Qx2, Jp2 };

// Frames of side x side samples of 8 bits, lossless; declared is
// uiSequenceCount.
inline SLxImageAttributes Attributes(uint32_t side, uint32_t declared = 0)
{
    SLxImageAttributes a{};
    a.uiWidth = a.uiHeight = side;
    a.uiComp = 1;
    a.uiBpcInMemory = a.uiBpcSignificant = 8;
    a.uiWidthBytes = side;
    a.uiSequenceCount = declared;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    return a;
}

// Noise, different for every series and frame, that does not compress.
inline std::vector<uint8_t> Frame(uint32_t side, uint32_t series, uint32_t f)
{
    std::vector<uint8_t> bytes(size_t(side) * side);
    uint32_t state = 2654435761u * (series * 31 + f + 1);
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    return bytes;
}

// The format's writer of path, with a reference taken; append: a QX2
// writer adding to the document.
inline ILxOutputImageFile* NewWriter(EFormat format, const std::filesystem::path& path,
                                     bool append = false)
{
    ILxOutputImageFile* w = format == EFormat::Qx2
                                ? LX_CreateQx2OutputFile(U16(path.c_str()).c_str(), append)
                                : LX_CreateJp2OutputFile(U16(path.c_str()).c_str());
    if (w)
        w->AddRef();
    return w;
}

inline std::vector<uint8_t> Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The folder's entries by name, sorted.
inline std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace lxwriters
