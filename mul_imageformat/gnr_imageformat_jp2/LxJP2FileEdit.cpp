/*
 * Opens a JP2 file for in-place edits and checks its first 20 bytes; open_checked closes the
 * handle again when the check fails, so a caller holds either a checked handle at position 0 or
 * none.
 */
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2FileEdit.h"

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Signature.h"
#include "w32_system/LxFileAPI.h"

namespace jp2_edit
{

int open_checked(const char16_t* path, LX_HFILE& file, jp2_read_error* readError)
{
    file = LX_INVALID_HFILE;
    if (!path ||
        LX_OpenFile(path, LX_FILE_READ | LX_FILE_WRITE, LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE,
                    LX_INVALID_HFILE, &file) != 0) {
        file = LX_INVALID_HFILE;
        return -1;
    }
    // Returning -9 rather than -1 tells the caller that the file opened but is not a JP2 file.
    if (check_head(file, readError) != 0) {
        LX_CloseFile(file);
        file = LX_INVALID_HFILE;
        return -9;
    }
    return 0;
}

int check_head(LX_HFILE file, jp2_read_error* readError)
{
    // "jP  " of 12 bytes with its word, then a "ftyp" box.
    uint8_t head[20];
    // The closing seek leaves the position at 0, where callers begin walking the boxes.
    if (!jp2_io::seek(file, nullptr, 0) ||
        jp2_io::read(file, nullptr, head, sizeof head, readError) != sizeof head ||
        LX_Jp2HeadKind(head, sizeof head) != ELxJp2Head::eJp2 ||
        jp2_io::get_u32(head + 16) != jp2_file_type_4cc || !jp2_io::seek(file, nullptr, 0))
        return -9;
    return 0;
}

} // namespace jp2_edit
