#include "mul_imageformat/gnr_imageformat_qx2/LxQX2OutputOpener.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "gnr_metaformats/LxExperiment.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/common/LxDocumentModel.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ChunkNames.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2InputOpener.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2OutputFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2XmlChunk.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxOutputReplacement.h"
#include "w32_system/LxPartialFile.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"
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

// What a file added to already holds: the frames its experiment covers,
// its stored frames and the loops that place them.
struct SStoredShape {
    uint64_t experimentFrames = 0;
    uint32_t storedFrames = 0;
    std::unique_ptr<SLxExperiment, void (*)(SLxExperiment*)> experiment{
        nullptr, SLxExperiment::FreeRecursive};
};

// What bounds the frames to add, or why it cannot be known: a file without
// attributes or experiment has none, one whose items do not read refuses
// the append rather than taking frames past them.
const char16_t* ReadShape(ILxInputImageFile* reader, SStoredShape& shape)
{
    SLxImageAttributes attributes{};
    const int read = reader->GetImageAttributes(attributes);
    if (read == 0)
        shape.storedFrames = attributes.uiSequenceCount;
    else if (read != -13)
        return u"its attributes could not be read";
    SLxExperiment* experiment = nullptr;
    if (SLxExperiment::Alloc(&experiment) != 0)
        return u"not enough memory";
    shape.experiment.reset(experiment);
    const int loops = reader->GetExperiment(*experiment, 0);
    if (loops == -13)
        shape.experiment.reset();
    else if (loops != 0)
        return u"its experiment could not be read";
    else
        shape.experimentFrames = LX_LoopFrames(experiment);
    return nullptr;
}

int MakeWriter(ILxImageFormat* format, const CLxStringW& fileName,
               std::unique_ptr<CLxFileChunker> chunker, int opened, const CLxStringA& version,
               bool madeFile, SStoredShape& shape, ILxOutputImageFile** writer)
{
    if (opened != 0 && opened != -13) {
        if (chunker->LastFailedCall())
            LX_TRACE(u"QX2 writer: %s not opened: %hs: %hs.", fileName.GetString(),
                     chunker->LastFailedCall(), LX_ErrnoText(chunker->LastFailedErrno()));
        return -9;
    }
    // Frames added have the shape of those stored: attributes that are
    // there but cannot be read refuse the append.
    SLxImageAttributes storedAttributes{};
    if (chunker->IsAdding()) {
        CLxByteArray bytes;
        CLxVariant v;
        CLxQX2Serializer serializer;
        int shaped = chunker->GetChunk(LxQX2Names::kAttributes, bytes);
        if (shaped == 0)
            shaped = serializer.Load(bytes, v);
        if (shaped != 0 && shaped != -13)
            return Refused(fileName, u"the attributes of its frames could not be read");
        if (shaped == 0)
            LX_QX2AttributesFromVariant(v, storedAttributes);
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
    if (!made->KeepStoredTimes(stored)) {
        // Nothing is written yet: the file stays as it was.
        made->Discard();
        delete made;
        return -3;
    }
    made->KeepStoredShape(shape.experimentFrames, shape.storedFrames);
    made->KeepStoredAttributes(storedAttributes);
    made->KeepStoredLoops(std::move(shape.experiment));
    if (madeFile)
        made->MadeItsFile();
    *writer = made;
    return 0;
}

int OpenFile(ILxImageFormat* format, const char16_t* fileName, bool append,
             SLxOutputReplacement& replacement, ILxOutputImageFile** writer)
{
    uint64_t size = 0;
    // Adding needs to know whether a document is there: a path that cannot
    // be opened for another reason than its absence is not taken as new.
    errno = 0;
    const int sized = append ? LX_GetFileSizeFromName(fileName, &size) : 0;
    const int error = errno;
    if (sized != 0 && error != ENOENT) {
        LX_TRACE(u"QX2 writer: %s not opened: adding needs the file, which could not be opened "
                 u"(%hs); the file stays as it was.",
                 fileName, error ? LX_ErrnoText(error) : "no error code");
        return -9;
    }
    const bool existing = append && sized == 0 && size > 0;
    SStoredShape shape;
    if (existing) {
        // The reader's repair brings an unfinished file back first; a file
        // it does not take is no QX2 file and is left alone.
        ILxInputImageFile* reader = nullptr;
        if (LX_OpenQX2InputFile(format, fileName, &reader) != 0)
            return Refused(CLxStringW(fileName), u"adding needs a QX2 file that reads");
        reader->AddRef();
        const char16_t* unread = ReadShape(reader, shape);
        reader->Release();
        if (unread)
            return Refused(CLxStringW(fileName), unread);
    }
    std::unique_ptr<CLxFileChunker> chunker(new (std::nothrow) CLxFileChunker());
    if (!chunker)
        return -3;
    // A new document is written beside its path and takes it at Close: an
    // old document there stays whole until then; so is one added to a path
    // that holds none. A temporary file another writer of this process made
    // is written as it is: that writer puts it in place.
    std::u16string temporary;
    if (!existing && !LX_IsOwnPartialFile(LX_SystemPath(fileName)) &&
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
    SStoredShape none;
    return MakeWriter(format, CLxStringW(), std::move(chunker), opened, version, false, none,
                      writer);
}
