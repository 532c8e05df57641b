/*
 * Sorts a file's first bytes into a JP2 file, a bare codestream or anything else. A null pointer,
 * or too few bytes for either test, gives eOther.
 */
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Signature.h"

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"

ELxJp2Head LX_Jp2HeadKind(const uint8_t* head, size_t size)
{
    if (!head)
        return ELxJp2Head::eOther;
    // LBox 12, "jP  " and the signature word.
    if (size >= LX_JP2_SIGNATURE_HEAD_SIZE && jp2_io::get_u32(head) == 12 &&
        jp2_io::get_u32(head + 4) == jp2_signature_4cc &&
        jp2_io::get_u32(head + 8) == jp2_signature_word)
        return ELxJp2Head::eJp2;
    // Four bytes are enough here, so a 4-byte head can still be told as a codestream, though not
    // as a JP2 file, which needs all 12 signature bytes.
    if (size >= 4 && head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51)
        return ELxJp2Head::eCodestream;
    return ELxJp2Head::eOther;
}
