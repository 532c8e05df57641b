// The base of the QX2 and JPEG 2000 format classes. What the two formats
// answer the same way (the interface they give, thumbnails, and the file
// calls, which are the file API's) the base answers. Where they answer
// alike but for a few values (identifier, description, extensions,
// compression presets, storable pixel formats), a descriptor of the format
// gives the values; their depth, attribute and file rules each format class
// answers itself.
//
// The base holds no data, so the format classes keep their size. The class
// is not exported: each format class keeps its own members, exported under
// its name, and answers from them through the helpers here with its
// descriptor. The members the base answers for both are exported one by
// one, so that a call the compiler makes directly, knowing the object's
// class, links as the format class's own member did.
#pragma once

#include <atomic>
#include <cstdint>

#include "gnr_system/LxInterface.h"
#include "gnr_system/string/LxStringFwd.h"
#include "mul_imageformat/LxImageFormat.h"
#include "w32_system/LxExport.h"

// A compression preset: its name before translation, its eCompression and
// its dCompressionParam.
struct SLxImageFormatPreset {
    const char16_t* name;
    uint32_t type;
    double parameter;
};

// The values in which the formats differ where their code is the same.
struct SLxImageFormatDescriptor {
    const char* id;                      // GetID
    const char16_t* description;         // GetDescription
    const char16_t* extensions;          // GetExtensions: with their dot, joined by ';'
    const SLxImageFormatPreset* presets; // GetCompression, by index
    uint32_t presetCount;
    const uint32_t* pixelFormats; // CheckPixelFormat: the ones the format stores
    uint32_t pixelFormatCount;
    // The catalog asked first for the preset names' translations; null asks
    // every catalog alike.
    const char* translationDomain;
};

class CLxImageFormatBase : public ILxImageFormat, public CLxClass
{
  public:
    CLxClass* GetClass() override { return this; }
    int GetOptions() override { return 0; }
    int Unsupported6(uint32_t, uint32_t) override { return -1506; }
    int Unsupported7(uint32_t) override { return -1506; }
    int Unsupported8(uint32_t) override { return -1506; }
    int Unsupported20(uint32_t, uint32_t, uint32_t) override { return -2; }

    // Answers only "ILxImageFormat" (with one more reference).
    LX_EXPORT ILxInterface* QueryInterface(const char* interfaceName) override;
    // The thumbnail routine of mul_imageformat/common/LxThumbnail.h.
    LX_EXPORT int MakeThumbnail(void* dst, uint32_t dstW, uint32_t dstH, uint32_t dstStride,
                                uint32_t W, uint32_t H, uint32_t X0, uint32_t Y0, const void* src,
                                uint32_t srcW, uint32_t srcH, uint32_t srcStride,
                                uint32_t components, uint32_t bits, uint32_t FW,
                                uint32_t FH) override;
    // LX_CopyFile, LX_MoveFile, LX_RemoveFile and LX_GetFileSizeFromName.
    LX_EXPORT int CopyFile(const char16_t* source, const char16_t* target, bool failIfExists,
                           const std::atomic<int>* keepGoing, LX_PFN_ASYNC_COPY completion,
                           uintptr_t userWord) override;
    LX_EXPORT int MoveFile(const char16_t* source, const char16_t* target, bool failIfExists,
                           const std::atomic<int>* keepGoing, LX_PFN_ASYNC_COPY completion,
                           uintptr_t userWord) override;
    LX_EXPORT int RemoveFile(const char16_t* fileName, bool strict) override;
    LX_EXPORT int GetFileSize(const char16_t* fileName, uint64_t* size) override;

  protected:
    // For the format classes' own members of the same purpose; not exported.
    // The descriptor's identifier, description and extensions; 0.
    static int GetFormatID(const SLxImageFormatDescriptor& format, CLxStringA& id);
    static int GetFormatDescription(const SLxImageFormatDescriptor& format,
                                    CLxStringW& description);
    static int GetFormatExtensions(const SLxImageFormatDescriptor& format, CLxStringW& extensions);
    // The preset at index with its name translated; -4 past the last.
    static int GetFormatCompression(const SLxImageFormatDescriptor& format, uint32_t index,
                                    CLxStringW& name, uint32_t& type, double& parameter);
    // 0 for a pixel format the descriptor lists, else -1506.
    static int CheckFormatPixelFormat(const SLxImageFormatDescriptor& format, uint32_t pixelFormat);
    // 0 for 8 to 16 bits a component, else -1506.
    static int CheckFormatBits(uint8_t bitsPerComponent);
};
