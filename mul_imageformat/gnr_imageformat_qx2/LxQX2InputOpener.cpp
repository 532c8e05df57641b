/*
 * Opens a QX2 reader over a file path or a caller's memory block. Each public entry checks its
 * arguments and clears the reader pointer, then OpenReader opens the chunk layer from the block or
 * the file and hands its result and version text to MakeReader. Running out of memory gives -3 and
 * a null reader.
 */
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2InputOpener.h"

#include <cstring>
#include <new>

#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2InputFile.h"

namespace
{

int MakeReader(ILxImageFormat* format, const CLxStringW& fileName, CLxFileChunker& chunker,
               int opened, const CLxStringA& version, ILxInputImageFile** reader)
{
    // Open codes other than 0 and -13 return with no reader; -13 still goes on to make one.
    if (opened != 0 && opened != -13)
        return opened;
    // Only the exact text "Ver1.0" picks the version 1 reader; any other text, empty included,
    // picks version 2.
    return strcmp(version, "Ver1.0") == 0
               ? CLxQX2InputFile_V01::Create(format, fileName, chunker, reader)
               : CLxQX2InputFile_V02::Create(format, fileName, chunker, reader);
}

// From the file when there is no block. The chunk map and its names are
// standard containers: a refused block is -3 and no reader.
int OpenReader(ILxImageFormat* format, const char16_t* fileName, CLxByteArray* block,
               ILxInputImageFile** reader)
{
    try {
        CLxFileChunker chunker;
        CLxStringA version;
        const int opened = block ? chunker.OpenMemory(block, true, false, version)
                                 : chunker.Open(fileName, true, false, version);
        const int rc = MakeReader(format, block ? CLxStringW() : CLxStringW(fileName), chunker,
                                  opened, version, reader);
        // Runs after the reader is made, whether or not making it failed.
        chunker.Finalize();
        return rc;
    } catch (const std::bad_alloc&) {
        // A reader made before the failure is taken to a count of 1 and released, so none is
        // handed back.
        if (*reader) {
            (*reader)->AddRef();
            (*reader)->Release();
            *reader = nullptr;
        }
        return -3;
    }
}

} // namespace

int LX_OpenQX2InputFile(ILxImageFormat* format, const char16_t* fileName,
                        ILxInputImageFile** reader)
{
    if (!reader)
        return -4;
    *reader = nullptr;
    if (!fileName)
        return -4;
    return OpenReader(format, fileName, nullptr, reader);
}

int LX_OpenQX2InputMemory(ILxImageFormat* format, CLxByteArray* block, ILxInputImageFile** reader)
{
    if (!reader)
        return -4;
    *reader = nullptr;
    if (!block)
        return -4;
    return OpenReader(format, nullptr, block, reader);
}
