/*
 * Tells a QX2 document from its first 48 bytes: the parsed header must have the magic, a 32-byte
 * name and the signature data length, followed by the signature name. The file variant opens the
 * path sharing read and write, reads once, then closes it.
 */
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2Signature.h"

#include <cerrno>
#include <cstring>

#include "mul_imageformat/gnr_imageformat_qx2/LxChunkLayout.h"
#include "w32_system/LxFileAPI.h"

using namespace LxChunkLayout;

// Stops the build if the chunk header's size changes without the head size.
static_assert(LX_QX2_SIGNATURE_HEAD_SIZE == kHeaderSize + 32, "the header and the name");

bool LX_IsQx2SignatureHead(const uint8_t* head, size_t size)
{
    if (!head || size < LX_QX2_SIGNATURE_HEAD_SIZE)
        return false;
    const SLxChunkHeader h = ParseHeader(head);
    return h.uiMagic == kMagic && h.uiNameLength == 32 && h.qwDataLength == kSignatureDataSize &&
           memcmp(head + kHeaderSize, kSignatureName, 32) == 0;
}

int LX_IsQx2File(const char16_t* path)
{
    LX_HFILE file = LX_INVALID_HFILE;
    if (!path || LX_OpenFile(path, LX_FILE_READ, LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE,
                             LX_INVALID_HFILE, &file) != 0)
        return -1;
    uint8_t head[LX_QX2_SIGNATURE_HEAD_SIZE];
    uint32_t got = 0;
    const int rc = LX_ReadFile(file, head, sizeof head, &got, nullptr);
    // Closing may set errno, so the read's errno is put back for the caller.
    const int error = errno;
    LX_CloseFile(file);
    errno = error;
    if (rc != 0)
        return -1;
    // A short read leaves got under 48, so the head test fails and 0 is returned.
    return LX_IsQx2SignatureHead(head, got) ? 1 : 0;
}
