/*
 * Registers the QX2 image format class and implements it. It gives fixed descriptor answers (ID,
 * description, extension, two compression presets, listed pixel formats), a bit-depth clamp of 8
 * to 16, and readers and writers over a file or a memory block made through the QX2 openers. When
 * the QX2 opener yields no reader, the format registered as "QXIM" is asked through the format
 * manager, unless AdjustAttributes last stored a negative compression parameter. Free functions at
 * the end open documents by path and give a reason for each refusal. They use two process-wide
 * format objects, one for readers and one for writers, each made on first use under one lock.
 */
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <string>

#include "gnr_system/rtti/LxCatalogSection.h"
#include "gnr_system/rtti/LxRTTI.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/common/LxImageFormatManager.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2InputOpener.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2OutputOpener.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2Signature.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxForkLocks.h"
#include "w32_system/LxPathLock.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"

LX_DEFINE_CONSTRUCTOR(CLxImageFormatQX2)

LX_DECLARE_CLASS(
    kQX2FormatClass,
    lx_catalog::ClassDecl("CLxImageFormatQX2").Interface("ILxImageFormat").Rank(1, "00.90.00.00"))

CLxClassInfo CLxImageFormatQX2::sm_classCLxImageFormatQX2("CLxImageFormatQX2", "ILxImageFormat",
                                                          nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr, nullptr, nullptr,
                                                          int(sizeof(CLxImageFormatQX2)),
                                                          &LX_ConstructorForCLxImageFormatQX2);

namespace
{

// Status codes of this file: kBadArgument for a null out-pointer or attribute block, kFail when no
// reader or writer could be made.
constexpr int kBadArgument = -4;
constexpr int kFail = -9;

// Presets reached through the descriptor by GetCompression: entry 0 stores frames uncompressed,
// entry 1 lossless with parameter 4.0.
constexpr SLxImageFormatPreset kPresets[] = {{u"None", LX_COMPRESSION_NONE, 0.0},
                                             {u"Lossless", LX_COMPRESSION_LOSSLESS, 4.0}};
static_assert(std::size(kPresets) == 2, "GetCompressionCount answers 2");

// Pixel-format codes listed in the descriptor, the list CheckPixelFormat tests against through
// CheckFormatPixelFormat.
constexpr uint32_t kPixelFormats[] = {0, 2, 4, 5, 8, 9, 11, 12, 13, 14, 19, 20, 22};

// Preset names are looked up in every catalog alike.
constexpr SLxImageFormatDescriptor kQX2Format = {"QXIMX",
                                                 u"QX2 Image File Format",
                                                 u".qx2",
                                                 kPresets,
                                                 uint32_t(std::size(kPresets)),
                                                 kPixelFormats,
                                                 uint32_t(std::size(kPixelFormats)),
                                                 nullptr};

// Serialises first creation in both format holders; the fork guard is tied to the same mutex under
// the QX2 formats' fork-lock id.
std::mutex g_formatsLock;
const CLxForkGuard g_formatsGuard(LX_FORK_QX2_FORMATS, &g_formatsLock);

// The openers' two format objects, made on first use, released at exit. A
// block refused then is asked for again at the next use: null meanwhile.
class CLxFormatHolder
{
  public:
    ~CLxFormatHolder()
    {
        if (m_pFormat)
            m_pFormat->Release();
    }
    CLxImageFormatQX2* Get()
    {
        // Both holders share g_formatsLock, so two threads arriving on first use never both create
        // a format object.
        std::lock_guard<std::mutex> lock(g_formatsLock);
        if (!m_pFormat)
            m_pFormat = new (__FILE__, __LINE__) CLxImageFormatQX2();
        return m_pFormat;
    }

  private:
    CLxImageFormatQX2* m_pFormat = nullptr;
};

// Readers and writers each have their own function-local holder, so the two format objects are
// distinct; each holder is built on its first call and destroyed at exit, releasing its format.
CLxImageFormatQX2* ReadersFormat()
{
    static CLxFormatHolder holder;
    return holder.Get();
}

CLxImageFormatQX2* WritersFormat()
{
    static CLxFormatHolder holder;
    return holder.Get();
}

} // namespace

CLxImageFormatQX2::CLxImageFormatQX2()
{
    // Zeroed: dCompressionParam 0.0 lets a failing open ask the manager.
}

CLxImageFormatQX2::~CLxImageFormatQX2() = default;

CLxClassInfo* CLxImageFormatQX2::GetCLxClassInfo()
{
    return &sm_classCLxImageFormatQX2;
}

// The descriptor answers all go through the shared helpers with kQX2Format, so these methods read
// no member state.
int CLxImageFormatQX2::GetID(CLxStringA& id)
{
    return GetFormatID(kQX2Format, id);
}

int CLxImageFormatQX2::GetDescription(CLxStringW& description)
{
    return GetFormatDescription(kQX2Format, description);
}

int CLxImageFormatQX2::GetExtensions(CLxStringW& extensions)
{
    return GetFormatExtensions(kQX2Format, extensions);
}

int CLxImageFormatQX2::GetCompression(uint32_t index, CLxStringW& name, uint32_t& type,
                                      double& parameter)
{
    return GetFormatCompression(kQX2Format, index, name, type, parameter);
}

int CLxImageFormatQX2::CheckPixelFormat(uint32_t pixelFormat)
{
    return CheckFormatPixelFormat(kQX2Format, pixelFormat);
}

// Only the bits per component are checked; width, height and component count are ignored.
int CLxImageFormatQX2::CheckBits(uint32_t, uint32_t, uint8_t bitsPerComponent, uint32_t)
{
    return CheckFormatBits(bitsPerComponent);
}

// Example: 12 bits stays 12, 4 becomes 8 and 32 becomes 16; a null pointer leaves nothing to
// adjust and still answers 0.
int CLxImageFormatQX2::AdjustBits(uint32_t*, uint32_t*, uint8_t* bitsPerComponent, uint32_t*)
{
    if (bitsPerComponent)
        *bitsPerComponent = std::clamp<uint8_t>(*bitsPerComponent, 8, 16);
    return 0;
}

int CLxImageFormatQX2::CheckAttributes(const SLxImageAttributes* attributes)
{
    if (!attributes)
        return kBadArgument;
    return CheckBits(0, 0, attributes->uiBpcInMemory, 0);
}

int CLxImageFormatQX2::AdjustAttributes(SLxImageAttributes* attributes)
{
    if (!attributes)
        return kBadArgument;
    // Stored as given, before the clamp, so m_adjusted.dCompressionParam later decides whether a
    // failing open falls back to the manager.
    m_adjusted = *attributes;
    return AdjustBits(&attributes->uiWidth, &attributes->uiHeight, &attributes->uiBpcInMemory,
                      &attributes->uiComp);
}

// Shared by the four writer entry points: a non-null fileName selects the file opener, else memory
// is written. A zero status without a writer also counts as failure; then *writer is nulled and
// kFail answered whatever the opener returned. On success the caller's reference is taken by the
// AddRef at the end.
int CLxImageFormatQX2::CreateOutput(const char16_t* fileName, CLxByteArray* memory, bool append,
                                    ILxOutputImageFile** writer)
{
    if (!writer)
        return kBadArgument;
    *writer = nullptr;
    const int rc = fileName ? LX_OpenQX2OutputFile(this, fileName, append, writer)
                            : LX_OpenQX2OutputMemory(this, memory, append, writer);
    if (rc != 0 || !*writer) {
        LX_TRACE(u"CLxImageFormatQX2::createOutputImageFile_low() : Error.");
        *writer = nullptr;
        return kFail;
    }
    (*writer)->AddRef();
    return 0;
}

int CLxImageFormatQX2::CreateOutputImageFile(CLxByteArray* memory, ILxOutputImageFile** writer)
{
    return CreateOutput(nullptr, memory, false, writer);
}

int CLxImageFormatQX2::CreateOutputImageFile(CLxStringW fileName, ILxOutputImageFile** writer)
{
    // Whether a document is there decides between adding to it and
    // replacing it: not knowing is no answer.
    const int access = LX_AccessFile(fileName.GetString(), 0);
    if (access == -3) {
        if (writer)
            *writer = nullptr;
        LX_TRACE(u"QX2 writer: %s not opened: not enough memory.", fileName.GetString());
        return -3;
    }
    // Example: LX_AccessFile answering 0 (the path exists) opens it for appending; any other
    // answer except -3 opens it for replacement.
    return CreateOutput(fileName.GetString(), nullptr, access == 0, writer);
}

// Appends always, whether or not anything is there yet.
int CLxImageFormatQX2::CreateOutputImageFileAppend(CLxByteArray* memory,
                                                   ILxOutputImageFile** writer)
{
    return CreateOutput(nullptr, memory, true, writer);
}

int CLxImageFormatQX2::CreateOutputImageFileAppend(CLxStringW fileName, ILxOutputImageFile** writer)
{
    return CreateOutput(fileName.GetString(), nullptr, true, writer);
}

// Asks the format manager for the format registered as "QXIM" and lets it open the same file or
// memory. It first hands that format attributes whose compression parameter is -1.5, which a
// format gating its fallback as this class does reads as "do not fall back", so no chain of
// fallbacks starts. Both manager objects are released through their class. The reader is returned
// without an AddRef here. *reader must already be null, since success is judged by it being set.
int CLxImageFormatQX2::FallBack(const char16_t* fileName, CLxByteArray* memory,
                                ILxInputImageFile** reader)
{
    ILxInterface* found = CLxRTTI::CreateAndQuery("CLxImageFormatManagerImpl",
                                                  "ILxImageFormatManager", "no file", unsigned(-1));
    if (!found)
        return kFail;
    ILxImageFormatManager* manager = static_cast<ILxImageFormatManager*>(found);
    ILxImageFormat* other = nullptr;
    if (manager->GetFormat(CLxStringA("QXIM"), &other) == 0 && other) {
        SLxImageAttributes guard{};
        guard.dCompressionParam = -1.5;
        other->AdjustAttributes(&guard);
        if (fileName)
            other->CreateInputImageFile(CLxStringW(fileName), reader);
        else
            other->CreateInputImageFile(memory, reader);
        other->GetClass()->Release();
    }
    manager->GetClass()->Release();
    return *reader ? 0 : kFail;
}

int CLxImageFormatQX2::CreateInputImageFile(CLxByteArray* memory, ILxInputImageFile** reader)
{
    if (!reader)
        return kBadArgument;
    *reader = nullptr;
    // ours records that the QX2 opener made the reader; only such a reader gets the AddRef below,
    // while a fallback reader is passed on as the other format returned it.
    bool ours = LX_OpenQX2InputMemory(this, memory, reader) == 0 && *reader;
    if (!ours && m_adjusted.dCompressionParam >= 0.0)
        FallBack(nullptr, memory, reader);
    if (!*reader) {
        LX_TRACE(u"CLxImageFormatQX2::CreateInputImageFile() : Error.");
        return kFail;
    }
    if (ours)
        (*reader)->AddRef();
    return 0;
}

int CLxImageFormatQX2::CreateInputImageFile(CLxStringW fileName, ILxInputImageFile** reader)
{
    if (!reader)
        return kBadArgument;
    *reader = nullptr;
    // Leftovers of an ended writer beside the path are tidied before the open, as in
    // LX_OpenQx2InputPath.
    LX_TidyPathForReader(fileName.GetString());
    bool ours = LX_OpenQX2InputFile(this, fileName.GetString(), reader) == 0 && *reader;
    if (!ours && m_adjusted.dCompressionParam >= 0.0)
        FallBack(fileName.GetString(), nullptr, reader);
    if (!*reader) {
        LX_TRACE(u"CLxImageFormatQX2::CreateInputImageFile() : Error.");
        return kFail;
    }
    if (ours)
        (*reader)->AddRef();
    return 0;
}

// Opens fileName with the shared readers' format; on failure it returns null, and why holds the
// reason in words.
ILxInputImageFile* LX_OpenQx2InputPath(const char16_t* fileName, std::string& why)
{
    // What a writer that ended left beside the path goes first: a path
    // that is only read again would keep it for good.
    LX_TidyPathForReader(fileName);
    // A non-empty answer refuses the path before any open is tried.
    why = LX_WhyNotDocumentFile(fileName);
    if (!why.empty())
        return nullptr;
    ILxInputImageFile* reader = nullptr;
    // A reader without its format object could not name its format.
    CLxImageFormatQX2* format = ReadersFormat();
    const int rc = format ? LX_OpenQX2InputFile(format, fileName, &reader) : -3;
    // A reader that was made is returned even when the opener's code is non-zero.
    if (reader)
        return reader;
    if (rc == -3) {
        why = "not enough memory";
        return nullptr;
    }
    // The opener's code does not tell which check failed, so the file is probed: 0 means no
    // signature chunk, 1 a signature with an unreadable map or records, and anything else that the
    // probe itself could not read, described from errno.
    switch (LX_IsQx2File(fileName)) {
    case 0:
        why = "it does not start with the QX2 signature chunk";
        break;
    case 1:
        why = "its chunk map or its records cannot be read (" + std::to_string(rc) + ")";
        break;
    default:
        why = std::string("it cannot be read (") + LX_ErrnoText(errno) + ")";
        break;
    }
    return nullptr;
}

// Catches bad_alloc thrown while the reason text is built, so it does not leave this function;
// every refusal is traced with its reason.
ILxInputImageFile* LX_CreateQx2InputFile(const char16_t* fileName)
{
    std::string why;
    ILxInputImageFile* reader = nullptr;
    try {
        reader = LX_OpenQx2InputPath(fileName, why);
    } catch (const std::bad_alloc&) {
        LX_TRACE(u"QX2 document %s not opened: not enough memory.", fileName ? fileName : u"");
        return nullptr;
    }
    if (!reader)
        LX_TRACE(u"QX2 document %s not opened: %hs.", fileName ? fileName : u"", why.c_str());
    return reader;
}

// The opener's status is not consulted: a null writer is the only sign of failure. No AddRef is
// taken here, unlike CreateOutput.
ILxOutputImageFile* LX_CreateQx2OutputFile(const char16_t* fileName, bool append)
{
    ILxOutputImageFile* writer = nullptr;
    CLxImageFormatQX2* format = WritersFormat();
    if (!format) {
        LX_TRACE(u"QX2 writer of %s not opened: not enough memory.", fileName ? fileName : u"");
        return nullptr;
    }
    LX_OpenQX2OutputFile(format, fileName, append, &writer);
    return writer;
}
