#include "gnr_vu2ziz/document_output/LxOutputWriter.h"

#include <unistd.h>

#include <string>

#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Signature.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2Signature.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/debugging/LxDiag.h"

namespace
{

enum class EKind { Empty, Qx2, Jp2, Other };

// The formats tell their files by the first bytes; a bare codestream is
// replaced by a JPEG 2000 document.
EKind KindOfFile(const char16_t* path)
{
    LX_HFILE file = LX_INVALID_HFILE;
    if (LX_OpenFile(path, LX_FILE_READ, LX_FILE_SHARE_READ, LX_INVALID_HFILE, &file) != 0)
        return EKind::Other;
    static_assert(LX_QX2_SIGNATURE_HEAD_SIZE >= LX_JP2_SIGNATURE_HEAD_SIZE, "one read for both");
    uint8_t head[LX_QX2_SIGNATURE_HEAD_SIZE] = {};
    uint32_t got = 0;
    const int rc = LX_ReadFile(file, head, sizeof head, &got, nullptr);
    LX_CloseFile(file);
    if (rc != 0)
        return EKind::Other;
    if (got == 0)
        return EKind::Empty;
    if (LX_Jp2HeadKind(head, got) != ELxJp2Head::eOther)
        return EKind::Jp2;
    if (LX_IsQx2SignatureHead(head, got))
        return EKind::Qx2;
    return EKind::Other;
}

// The folder a new file at path would be made in can be written.
bool FolderWritable(const char16_t* path)
{
    std::string system = LX_SystemPath(path);
    const size_t slash = system.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : system.substr(0, slash);
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

ILxOutputImageFile* LX_OpenOutputWriter(const char16_t* path, const SLxFileIdentity& source,
                                        SLxOutputReplacement& replacement)
{
    replacement = SLxOutputReplacement();
    if (!path || !*path)
        return nullptr;
    bool folder = false;
    const SLxFileIdentity target = LX_FileIdentity(path, &folder);
    if (!target.bKnown && !FolderWritable(path)) {
        LX_TRACE(u"Output document %s: its folder cannot be written.", path);
        return nullptr;
    }
    if (target.bKnown && (folder || target.SameAs(source))) {
        LX_TRACE(u"Output document %s not written: %hs.", path,
                 folder ? "it is a folder" : "it is the source document");
        return nullptr;
    }
    // The format is decided here, once, under the lock: what the path
    // holds then is what the document replaces.
    std::u16string temporary;
    if (!LX_BeginOutputReplacement(path, replacement, temporary))
        return nullptr;
    const EKind kind = replacement.bReplacing ? KindOfFile(path) : EKind::Empty;
    if (kind == EKind::Other) {
        LX_TRACE(u"Output document %s not written: the file there is no QX2 or JPEG 2000 "
                 u"document, or reading it failed.",
                 path);
        LX_AbandonOutputReplacement(replacement);
        replacement = SLxOutputReplacement();
        return nullptr;
    }
    const bool qx2 = kind != EKind::Jp2;
    ILxOutputImageFile* writer = qx2 ? LX_CreateQx2OutputFile(temporary.c_str(), false)
                                     : LX_CreateJp2OutputFile(temporary.c_str());
    if (!writer) {
        LX_TRACE(u"Output document %s: the %s writer could not create %s.", path,
                 qx2 ? u"QX2" : u"JPEG 2000", temporary.c_str());
        LX_AbandonOutputReplacement(replacement);
        replacement = SLxOutputReplacement();
    }
    return writer;
}
