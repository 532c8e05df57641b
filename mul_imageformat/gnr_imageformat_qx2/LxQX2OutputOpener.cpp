#include "mul_imageformat/gnr_imageformat_qx2/LxQX2OutputOpener.h"

#include <cstring>
#include <memory>
#include <new>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ChunkNames.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2InputOpener.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2OutputFile.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxOutputReplacement.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

constexpr char kNewVersion[] = "Ver2.1";

// A writer that does not open: the record names the file and why (a failed
// open or read of the file has its own record from the layer below).
int Refused(const CLxStringW& fileName, const char16_t* why)
{
    LX_TRACE(u"QX2 writer: %s not opened: %s; the file stays as it was.", fileName.GetString(),
             why);
    return -9;
}

// What a file added to already holds: the frames its experiment covers and
// its stored frames.
struct SStoredShape {
    uint64_t experimentFrames = 0;
    uint32_t storedFrames = 0;
};

SStoredShape ShapeOf(ILxInputImageFile* reader)
{
    SStoredShape shape;
    SLxImageAttributes attributes{};
    if (reader->GetImageAttributes(attributes) == 0)
        shape.storedFrames = attributes.uiSequenceCount;
    SLxExperiment experiment;
    if (reader->GetExperiment(experiment, 0) == 0)
        shape.experimentFrames = CLxExperimentAPI::GetAllImagesCount(&experiment);
    return shape;
}

int MakeWriter(ILxImageFormat* format, const CLxStringW& fileName,
               std::unique_ptr<CLxFileChunker> chunker, int opened, const CLxStringA& version,
               bool madeFile, const SStoredShape& shape, ILxOutputImageFile** writer)
{
    if (opened != 0 && opened != -13) {
        if (chunker->LastFailedCall())
            LX_TRACE(u"QX2 writer: %s not opened: %hs: %hs.", fileName.GetString(),
                     chunker->LastFailedCall(), strerror(chunker->LastFailedErrno()));
        return -9;
    }
    // The times of the frames already stored go on with the file: a cache
    // that is there but cannot be read refuses the append rather than
    // writing a cache without them.
    const bool version1 = strcmp(version, "Ver1.0") == 0;
    CLxByteArray stored;
    const int read = version1 ? -13 : chunker->GetChunk(LxQX2Names::kTimeCache, stored);
    if (read != 0 && read != -13)
        return Refused(fileName, u"its frames' time cache could not be read");
    CLxQX2OutputFile* made =
        version1 ? static_cast<CLxQX2OutputFile*>(new (std::nothrow) CLxQX2OutputFile_V01(
                       format, fileName, std::move(chunker)))
                 : new (std::nothrow) CLxQX2OutputFile_V02(format, fileName, std::move(chunker));
    if (!made)
        return -3;
    made->KeepStoredTimes(stored);
    made->KeepStoredShape(shape.experimentFrames, shape.storedFrames);
    if (madeFile)
        made->MadeItsFile();
    *writer = made;
    return 0;
}

} // namespace

namespace
{

int OpenFile(ILxImageFormat* format, const char16_t* fileName, bool append,
             SLxOutputReplacement& replacement, ILxOutputImageFile** writer)
{
    uint64_t size = 0;
    const bool existing = append && LX_GetFileSizeFromName(fileName, &size) == 0 && size > 0;
    SStoredShape shape;
    if (existing) {
        // The reader's repair brings an unfinished file back first; a file
        // it does not take is no QX2 file and is left alone.
        ILxInputImageFile* reader = nullptr;
        if (LX_OpenQX2InputFile(format, fileName, &reader) != 0)
            return Refused(CLxStringW(fileName), u"adding needs a QX2 file that reads");
        reader->AddRef();
        shape = ShapeOf(reader);
        reader->Release();
    }
    std::unique_ptr<CLxFileChunker> chunker(new (std::nothrow) CLxFileChunker());
    if (!chunker)
        return -3;
    // A new document is written beside its path and takes it at Close: an
    // old document there stays whole until then. A temporary file another
    // writer of this process made is written as it is: that writer puts it
    // in place.
    std::u16string temporary;
    if (!append && !LX_IsOwnPartialFile(LX_SystemPath(fileName)) &&
        !LX_BeginOutputReplacement(fileName, replacement, temporary))
        return Refused(CLxStringW(fileName), u"no new document can be written there");
    CLxStringA version(kNewVersion);
    const int opened =
        chunker->Open(replacement.Active() ? temporary.c_str() : fileName, false, append, version);
    const int made = MakeWriter(format, CLxStringW(fileName), std::move(chunker), opened, version,
                                !existing && !replacement.Active(), shape, writer);
    if (made == 0 && replacement.Active())
        static_cast<CLxQX2OutputFile*>(*writer)->TakeReplacement(std::move(replacement));
    return made;
}

} // namespace

int LX_OpenQX2OutputFile(ILxImageFormat* format, const char16_t* fileName, bool append,
                         ILxOutputImageFile** writer)
{
    if (!writer)
        return -4;
    *writer = nullptr;
    if (!fileName)
        return -4;
    if (!*fileName) {
        LX_TRACE(u"QX2 writer not opened: no path was given.");
        return -4;
    }
    // A refused block fails the open whole: no writer, and no temporary
    // file left beside the path.
    const uint64_t refused = lxmem::RefusedBlocks();
    SLxOutputReplacement replacement;
    int made = -3;
    try {
        made = OpenFile(format, fileName, append, replacement, writer);
    } catch (const std::bad_alloc&) {
        // Thrown before a writer is made: the chunker and the path's lock
        // went with the stack.
    }
    if (made == 0)
        return 0;
    LX_AbandonOutputReplacement(replacement);
    if (made == -3 || lxmem::RefusedBlocks() != refused) {
        LX_TRACE(u"QX2 writer: %s not opened: not enough memory; the file stays as it was.",
                 fileName);
        return -3;
    }
    return made;
}

int LX_OpenQX2OutputMemory(ILxImageFormat* format, CLxByteArray* block, bool append,
                           ILxOutputImageFile** writer)
{
    if (!writer)
        return -4;
    *writer = nullptr;
    if (!block)
        return -4;
    std::unique_ptr<CLxFileChunker> chunker(new (std::nothrow) CLxFileChunker());
    if (!chunker)
        return -3;
    CLxStringA version(kNewVersion);
    const int opened = chunker->OpenMemory(block, false, append, version);
    return MakeWriter(format, CLxStringW(), std::move(chunker), opened, version, false,
                      SStoredShape(), writer);
}
