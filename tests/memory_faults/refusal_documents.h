// The contents of a finished document as the refusal walks compare them.
#pragma once

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "gnr_system/string/LxString.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "test_support.h"

namespace lxblocks
{

// Every chunk of a finished document, name and bytes, in name order; empty
// when the file does not open as chunks.
inline std::string Chunks(const std::u16string& file)
{
    CLxFileChunker reader;
    CLxStringA version;
    if (reader.Open(file.c_str(), true, false, version) != 0)
        return {};
    std::set<std::string> chunks;
    CLxStringA name;
    int rc = reader.GetNextChunkName(name, nullptr);
    while (rc == 0) {
        CLxByteArray data;
        if (reader.GetChunk(name, data) != 0)
            return {};
        chunks.insert(std::string(name.GetString()) + "=" +
                      std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize()));
        CLxStringA next;
        rc = reader.GetNextChunkName(next, name);
        name = next;
    }
    std::string all;
    for (const std::string& c : chunks)
        all += c + "\n";
    return all;
}

// A JPEG 2000 document's bytes: its boxes are laid out in a fixed order.
inline std::string FileBytes(const std::u16string& file)
{
    std::ifstream in(U8(file.c_str()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Contents(const std::u16string& file, bool jp2)
{
    return jp2 ? FileBytes(file) : Chunks(file);
}

} // namespace lxblocks
