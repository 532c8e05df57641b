#include "mul_imageformat/common/LxImageFormatBase.h"

#include <algorithm>

#include "gnr_system/intl/LxLocale.h"
#include "gnr_system/string/LxString.h"

ILxInterface* CLxImageFormatBase::QueryFormatInterface(const char* interfaceName)
{
    if (LX_IsInterfaceName(interfaceName, "ILxImageFormat"))
        return AddRefAndReturn(static_cast<ILxImageFormat*>(this));
    return nullptr;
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
    const uint32_t* end = format.pixelFormats + format.pixelFormatCount;
    return std::find(format.pixelFormats, end, pixelFormat) != end ? 0 : -1506;
}

int CLxImageFormatBase::CheckFormatBits(uint8_t bitsPerComponent)
{
    return bitsPerComponent >= 8 && bitsPerComponent <= 16 ? 0 : -1506;
}
