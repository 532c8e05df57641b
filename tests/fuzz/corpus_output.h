// Where a seed corpus maker writes its inputs, and how many it could not
// write (the maker's exit status).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace corpus
{

inline std::filesystem::path folder;
inline int failures = 0;

inline void Save(const std::string& name, const std::string& bytes)
{
    std::ofstream out(folder / name, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        ++failures;
}

} // namespace corpus
