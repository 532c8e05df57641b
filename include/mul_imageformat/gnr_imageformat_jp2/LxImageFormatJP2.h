// The JPEG 2000 file format: its format class, made by class name
// ("CLxImageFormatJP2") through the class registry, and the two factories
// that the document reader calls for JPEG 2000 files.
#pragma once

#include "gnr_system/LxInterface.h"
#include "mul_imageformat/LxImageFormat.h"
#include "mul_imageformat/common/LxImageFormatBase.h"
#include "w32_system/LxExport.h"

class ILxInputImageFile;
class ILxOutputImageFile;

class LX_EXPORT CLxImageFormatJP2 : public CLxImageFormatBase
{
  public:
    CLxImageFormatJP2() = default;
    ~CLxImageFormatJP2() override = default;

    CLxClassInfo* GetCLxClassInfo() override;

    int GetID(CLxStringA& id) override;
    int GetDescription(CLxStringW& description) override;
    int GetExtensions(CLxStringW& extensions) override;
    uint32_t GetCompressionCount() override { return 6; }
    int GetCompression(uint32_t index, CLxStringW& name, uint32_t& type,
                       double& parameter) override;
    int CheckPixelFormat(uint32_t pixelFormat) override;
    int CheckBits(uint32_t width, uint32_t height, uint8_t bitsPerComponent,
                  uint32_t components) override;
    int AdjustBits(uint32_t* width, uint32_t* height, uint8_t* bitsPerComponent,
                   uint32_t* components) override;
    int CheckAttributes(const SLxImageAttributes* attributes) override;
    // Bits to 8 or 16, the frame stride CalcWidthBytes(w, bits, comps, 4),
    // the compression held to what the writer stores.
    int AdjustAttributes(SLxImageAttributes* attributes) override;
    int CreateOutputImageFile(CLxByteArray* memory, ILxOutputImageFile** writer) override;
    int CreateOutputImageFile(CLxStringW fileName, ILxOutputImageFile** writer) override;
    // JPEG 2000 files are always written anew.
    int CreateOutputImageFileAppend(CLxByteArray* memory, ILxOutputImageFile** writer) override
    {
        return CreateOutputImageFile(memory, writer);
    }
    int CreateOutputImageFileAppend(CLxStringW fileName, ILxOutputImageFile** writer) override;
    int CreateInputImageFile(CLxByteArray* memory, ILxInputImageFile** reader) override;
    int CreateInputImageFile(CLxStringW fileName, ILxInputImageFile** reader) override;
    int GetMaxTileSize(uint32_t, uint32_t, uint32_t* width, uint32_t* height) override;

    static CLxClassInfo sm_classCLxImageFormatJP2;
};

extern "C" LX_EXPORT ILxInterface* LX_ConstructorForCLxImageFormatJP2(const char* file,
                                                                      unsigned line);

// A reader (writer) of the file, pointing to the factory's own format
// object; null on any failure. Nothing is thrown. A refused open leaves a
// trace record naming the path and the reason. The reader opens nothing
// that is not a regular file (a named pipe never makes it wait).
// Ownership: the object starts at reference count 0; take the first
// reference, and the last Release destroys it (closing a writer; call
// Close first to see its status):
//     ILxOutputImageFile* w = LX_CreateJp2OutputFile(u"cells.jp2");
//     w->AddRef();
//     ... w->Close();
//     w->Release();
LX_EXPORT ILxInputImageFile* LX_CreateJp2InputFile(const char16_t* path);
// The writer makes its file at the first frame, beside the path
// ("<name>.partial-XXXXXX", in a link's target's folder), and renames
// it over the path at a Close that succeeds (see ILxOutputImageFile::Close):
// a path that is no regular file, or one it may not write (or whose folder
// it may not), gives null now, with a log record.
// It writes new documents only: a first frame other than frame 0 gives
// -1500 with a log record (frames cannot be added to a JPEG 2000 file).
// SetImageData gives -1107 when the file cannot take a write (a full disk,
// an I/O error); the log names the call and cause.
LX_EXPORT ILxOutputImageFile* LX_CreateJp2OutputFile(const char16_t* path);
