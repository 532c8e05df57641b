// What a file is as a JPEG 2000 file, told by its first bytes: a JP2 file
// begins with the signature box, a bare codestream with its SOC and SIZ
// markers. The one test of the in-place edits and of the document writer
// choosing the format of what a path holds.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ELxJp2Head { eOther, eJp2, eCodestream };

// The bytes of a file's start that the test reads.
constexpr size_t LX_JP2_SIGNATURE_HEAD_SIZE = 12;

// What the first size bytes of a file begin with.
ELxJp2Head LX_Jp2HeadKind(const uint8_t* head, size_t size);
