// The JPEG 2000 format class: presets, depth and attribute rules, and the
// readers and writers it makes.
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"

#include <iterator>
#include <new>

#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"
#include "w32_system/LxPathLock.h"
#include "w32_system/debugging/LxDiag.h"

LX_DEFINE_CONSTRUCTOR(CLxImageFormatJP2)

CLxClassInfo CLxImageFormatJP2::sm_classCLxImageFormatJP2("CLxImageFormatJP2", "ILxImageFormat",
                                                          nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr, nullptr, nullptr,
                                                          int(sizeof(CLxImageFormatJP2)),
                                                          &LX_ConstructorForCLxImageFormatJP2);

namespace
{

constexpr SLxImageFormatPreset kPresets[] = {{u"Lossless", 0, 1.0}, {u"Lowest", 1, 0.5},
                                             {u"Low", 1, 0.15},     {u"Medium", 1, 0.07},
                                             {u"High", 1, 0.04},    {u"Highest", 1, 0.02}};
// GetCompressionCount relies on this count of presets, so any change to the table trips this
// assertion.
static_assert(std::size(kPresets) == 6, "GetCompressionCount answers 6");

// The pixel formats CheckPixelFormat accepts, read through kJP2Format.
constexpr uint32_t kStorable[] = {0, 2, 4, 5, 6, 8, 9, 10, 12, 13, 19, 20, 22};

// Preset names are looked up first in the catalog closest to this file.
constexpr SLxImageFormatDescriptor kJP2Format = {"JPEG2000",
                                                 u"JPEG2000",
                                                 u".jp2;.j2k",
                                                 kPresets,
                                                 uint32_t(std::size(kPresets)),
                                                 kStorable,
                                                 uint32_t(std::size(kStorable)),
                                                 __FILE__};

} // namespace

CLxClassInfo* CLxImageFormatJP2::GetCLxClassInfo()
{
    return &sm_classCLxImageFormatJP2;
}

// These answers all come from kJP2Format through the shared format helpers, so editing the
// descriptor changes them together.
int CLxImageFormatJP2::GetID(CLxStringA& id)
{
    return GetFormatID(kJP2Format, id);
}

int CLxImageFormatJP2::GetDescription(CLxStringW& description)
{
    return GetFormatDescription(kJP2Format, description);
}

int CLxImageFormatJP2::GetExtensions(CLxStringW& extensions)
{
    return GetFormatExtensions(kJP2Format, extensions);
}

int CLxImageFormatJP2::GetCompression(uint32_t index, CLxStringW& name, uint32_t& type,
                                      double& parameter)
{
    return GetFormatCompression(kJP2Format, index, name, type, parameter);
}

int CLxImageFormatJP2::CheckPixelFormat(uint32_t pixelFormat)
{
    return CheckFormatPixelFormat(kJP2Format, pixelFormat);
}

int CLxImageFormatJP2::CheckBits(uint32_t, uint32_t, uint8_t bits, uint32_t)
{
    // Only the bits are checked; width, height and components are ignored.
    return CheckFormatBits(bits);
}

int CLxImageFormatJP2::AdjustBits(uint32_t*, uint32_t*, uint8_t* bits, uint32_t*)
{
    if (bits) {
        // Rounds up to a multiple of 8, capped at 16. For example, 1 gives 8, 12 gives 16, 20
        // would give 24 and becomes 16, and 0 stays 0.
        const uint32_t up = (uint32_t(*bits) + 7) / 8 * 8;
        *bits = uint8_t(up > 16 ? 16 : up);
    }
    return 0;
}

int CLxImageFormatJP2::CheckAttributes(const SLxImageAttributes* a)
{
    // Null attributes, or memory bits outside 8 to 16, answer -1506. For example, 12 passes
    // unrounded and 7 is refused.
    return a && a->uiBpcInMemory >= 8 && a->uiBpcInMemory <= 16 ? 0 : -1506;
}

int CLxImageFormatJP2::AdjustAttributes(SLxImageAttributes* a)
{
    if (!a)
        return -4;
    // Rounding comes first so that the stride below is computed from the stored sample size.
    AdjustBits(&a->uiWidth, &a->uiHeight, &a->uiBpcInMemory, &a->uiComp);
    // The stride the writer and the reader step by.
    a->uiWidthBytes = CLxJP2OutputFile::FrameStride(*a);
    CLxJP2OutputFile::AdjustCompression(a->eCompression, a->dCompressionParam);
    return 0;
}

int CLxImageFormatJP2::CreateOutputImageFile(CLxByteArray* memory, ILxOutputImageFile** writer)
{
    if (!writer)
        return -4;
    *writer = nullptr;
    auto* w = new (std::nothrow) CLxJP2OutputFile(this, memory);
    // A failed allocation answers -9. On success, AddRef hands the caller the one reference.
    if (!w)
        return -9;
    w->AddRef();
    *writer = w;
    return 0;
}

int CLxImageFormatJP2::CreateOutputImageFile(CLxStringW fileName, ILxOutputImageFile** writer)
{
    if (!writer)
        return -4;
    *writer = nullptr;
    // A refused check answers neither way.
    const int present = LX_AccessFile(fileName.GetString(), 0);
    // Writability is asked only of a file that is present. A path not present leaves writable at
    // 0, so a new file is accepted.
    const int writable = present == 0 ? LX_AccessFile(fileName.GetString(), 2) : 0;
    // A memory failure from either check answers -3 with a record.
    if (present == -3 || writable == -3) {
        LX_TRACE(u"JPEG 2000 writer: %s not opened: not enough memory.", fileName.GetString());
        return -3;
    }
    // A present file that is not writable answers -10 without a record.
    if (writable != 0)
        return -10;
    auto* w = new (std::nothrow) CLxJP2OutputFile(this, fileName);
    if (!w)
        return -9;
    w->AddRef();
    *writer = w;
    return 0;
}

int CLxImageFormatJP2::CreateOutputImageFileAppend(CLxStringW fileName, ILxOutputImageFile** writer)
{
    // Appending makes the same writer, with the same checks, as creating one.
    return CreateOutputImageFile(fileName, writer);
}

int CLxImageFormatJP2::CreateInputImageFile(CLxByteArray* memory, ILxInputImageFile** reader)
{
    if (!reader)
        return -4;
    // Errors from the reader's constructor, whether JPEG 2000 errors or memory, both answer -9
    // with a record.
    try {
        auto* r = new CLxJP2InputFile(this, memory);
        r->AddRef();
        *reader = r;
        return 0;
    } catch (const CLxJP2ErrorException& e) {
        LX_TRACE(u"JPEG 2000 document in memory not opened: %hs", e.GetText());
        return -9;
    } catch (const std::bad_alloc&) {
        LX_TRACE(u"JPEG 2000 document in memory not opened: not enough memory.");
        return -9;
    }
}

int CLxImageFormatJP2::CreateInputImageFile(CLxStringW fileName, ILxInputImageFile** reader)
{
    if (!reader)
        return -4;
    *reader = nullptr;
    // The path is tidied before it is checked for presence.
    LX_TidyPathForReader(fileName.GetString());
    const int present = LX_AccessFile(fileName.GetString(), 0);
    // The reason is chosen before opening: any answer other than -3 or 0 is reported as a missing
    // file.
    const char* why = present == -3 ? "not enough memory" : "the file does not exist";
    if (present == 0) {
        try {
            auto* r = new CLxJP2InputFile(this, fileName.GetString());
            r->AddRef();
            *reader = r;
            return 0;
        } catch (const CLxJP2ErrorException& e) {
            LX_TRACE(u"JPEG 2000 document %s not opened: %hs", fileName.GetString(), e.GetText());
            return -9;
        } catch (const std::bad_alloc&) {
            // A memory failure while opening falls through to the shared record with this reason.
            why = "not enough memory";
        }
    }
    LX_TRACE(u"JPEG 2000 document %s not opened: %hs", fileName.GetString(), why);
    return -9;
}

int CLxImageFormatJP2::GetMaxTileSize(uint32_t, uint32_t, uint32_t* width, uint32_t* height)
{
    // A fixed 2048 by 2048 tile whatever the image size; null outputs are skipped.
    if (width)
        *width = 2048;
    if (height)
        *height = 2048;
    return 0;
}
