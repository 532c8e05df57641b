// Document files for the document families: names, bytes, the temporary
// folder, and the hash of everything the public input document reads back.
#pragma once

#include <string>
#include <vector>

#include "hash_core.h"

namespace ohash
{

// ASCII path as UTF-16.
std::u16string Wide(const std::string& s);
std::vector<uint8_t> FileBytes(const std::string& path);
void CopyFile(const std::string& from, const std::string& to);

// The absolute time every frame written here has.
extern const char kFixedTime[];

// The file's bytes, or, where it holds the clock, its XML boxes without it.
std::vector<uint8_t> FileBytesWithoutClock(const std::string& path);

// A new folder under $TMPDIR (else /tmp), or "" when none can be made.
std::string MakeTemporaryFolder();
// Files of the folder left under a temporary name by a replace.
uint32_t PartialFiles(const std::string& dir);
// Removes the files of the folder.
void ClearFolder(const std::string& dir);

// Opens the document through CreateJp2InputFile and hashes its loops and,
// for every image and one past the last, its information, pixels and
// metadata with the answer of every call.
void HashDocument(Family& f, const std::string& path);

} // namespace ohash
