// The base of the QX2 and JPEG 2000 format classes. Where the two formats
// answer alike but for a few values (identifier, description, extensions,
// compression presets, storable pixel formats), a descriptor of the format
// gives the values; their depth, attribute and file rules each format class
// answers itself.
//
// The base holds no data, so the format classes keep their size, and it is
// not exported: each format class keeps its own members, exported under its
// name, and answers from them through the helpers here with its descriptor.
#pragma once

#include <cstdint>

#include "gnr_system/LxInterface.h"
#include "gnr_system/string/LxStringFwd.h"
#include "mul_imageformat/LxImageFormat.h"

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

  protected:
    // For the format classes' own members of the same purpose; not exported.

    // "ILxImageFormat" with one more reference; any other name null.
    ILxInterface* QueryFormatInterface(const char* interfaceName);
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
