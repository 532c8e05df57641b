// Whether a file is a QX2 document, told by its first bytes: the header and
// name of the signature chunk. The one test of the format's reader, of the
// document writer choosing the format of what a path holds, and of the
// document reader saying why it refused a file.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of a file's start that the test reads.
constexpr size_t LX_QX2_SIGNATURE_HEAD_SIZE = 48;

// True when the first size bytes of a file begin with the signature
// chunk's header (magic, name length 32, data length 64) and name.
bool LX_IsQx2SignatureHead(const uint8_t* head, size_t size);
// The same for the file at path, read through the file API: 1 a QX2
// document, 0 not one (a shorter file too), -1 when the file cannot be
// opened or read (errno says why).
int LX_IsQx2File(const char16_t* path);
