/*
 * Gives format classes the shared parts of ILxImageFormat: interface lookup, thumbnails and file
 * operations passed straight to shared routines, and answers about a format read from its
 * SLxImageFormatDescriptor. The descriptor holds the id, texts, compression presets and accepted
 * pixel formats, and these methods only read it.
 */
#include "mul_imageformat/common/LxImageFormatBase.h"

#include <algorithm>

#include "gnr_system/intl/LxLocale.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/common/LxThumbnail.h"
#include "w32_system/LxFileAPI.h"

ILxInterface* CLxImageFormatBase::QueryInterface(const char* interfaceName)
{
    // Only this one interface name is answered; any other name gives nullptr.
    if (LX_IsInterfaceName(interfaceName, "ILxImageFormat"))
        return AddRefAndReturn(static_cast<ILxImageFormat*>(this));
    return nullptr;
}

int CLxImageFormatBase::MakeThumbnail(void* dst, uint32_t dstW, uint32_t dstH, uint32_t dstStride,
                                      uint32_t W, uint32_t H, uint32_t X0, uint32_t Y0,
                                      const void* src, uint32_t srcW, uint32_t srcH,
                                      uint32_t srcStride, uint32_t components, uint32_t bits,
                                      uint32_t FW, uint32_t FH)
{
    // The :: prefix calls the free routine of the same name instead of this method itself.
    return ::MakeThumbnail(dst, dstW, dstH, dstStride, W, H, X0, Y0, src, srcW, srcH, srcStride,
                           components, bits, FW, FH);
}

int CLxImageFormatBase::CopyFile(const char16_t* source, const char16_t* target, bool failIfExists,
                                 const std::atomic<int>* keepGoing, LX_PFN_ASYNC_COPY completion,
                                 uintptr_t userWord)
{
    // The cancel flag, completion callback and user word reach the file API's copy unchanged.
    return LX_CopyFile(source, target, failIfExists, keepGoing, completion, userWord);
}

int CLxImageFormatBase::MoveFile(const char16_t* source, const char16_t* target, bool failIfExists,
                                 const std::atomic<int>* keepGoing, LX_PFN_ASYNC_COPY completion,
                                 uintptr_t userWord)
{
    return LX_MoveFile(source, target, failIfExists, keepGoing, completion, userWord);
}

int CLxImageFormatBase::RemoveFile(const char16_t* fileName, bool strict)
{
    return LX_RemoveFile(fileName, strict);
}

int CLxImageFormatBase::GetFileSize(const char16_t* fileName, uint64_t* size)
{
    return LX_GetFileSizeFromName(fileName, size);
}

int CLxImageFormatBase::GetFormatID(const SLxImageFormatDescriptor& format, CLxStringA& id)
{
    id = format.id;
    return 0;
}

int CLxImageFormatBase::GetFormatDescription(const SLxImageFormatDescriptor& format,
                                             CLxStringW& description)
{
    description = format.description;
    return 0;
}

int CLxImageFormatBase::GetFormatExtensions(const SLxImageFormatDescriptor& format,
                                            CLxStringW& extensions)
{
    extensions = format.extensions;
    return 0;
}

int CLxImageFormatBase::GetFormatCompression(const SLxImageFormatDescriptor& format, uint32_t index,
                                             CLxStringW& name, uint32_t& type, double& parameter)
{
    // Presets number from 0 to presetCount - 1. An index at or past the count gives -4 and leaves
    // name, type and parameter as they were.
    if (index >= format.presetCount)
        return -4;
    const SLxImageFormatPreset& preset = format.presets[index];
    // A lookup of a non-empty name gives a text; the name stands in should
    // it ever not.
    const char16_t* translated = LX_GetTranslation(preset.name, format.translationDomain);
    name = translated ? translated : preset.name;
    type = preset.type;
    parameter = preset.parameter;
    return 0;
}

int CLxImageFormatBase::CheckFormatPixelFormat(const SLxImageFormatDescriptor& format,
                                               uint32_t pixelFormat)
{
    // A pixel format passes only when it appears in the descriptor's list; an unlisted one gives
    // -1506.
    const uint32_t* end = format.pixelFormats + format.pixelFormatCount;
    return std::find(format.pixelFormats, end, pixelFormat) != end ? 0 : -1506;
}

int CLxImageFormatBase::CheckFormatBits(uint8_t bitsPerComponent)
{
    // Only 8 to 16 bits per component pass, so 7 or 17 give -1506, the same code as an unlisted
    // pixel format.
    return bitsPerComponent >= 8 && bitsPerComponent <= 16 ? 0 : -1506;
}
