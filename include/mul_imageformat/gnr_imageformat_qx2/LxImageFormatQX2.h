// The QX2 container's format class, registered as "CLxImageFormatQX2", and
// the two openers through which the document reader opens every document
// first: they read the file's version text and make the reader or writer
// of that version ("Ver1.0": the version 1.0 ones, any other: 2.1).
#pragma once

#include <cstdint>

#include "gnr_system/LxInterface.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxImageFormat.h"
#include "mul_imageformat/common/LxImageFormatBase.h"
#include "w32_system/LxExport.h"

class LX_EXPORT CLxImageFormatQX2 : public CLxImageFormatBase
{
  public:
    CLxImageFormatQX2();
    ~CLxImageFormatQX2() override;

    CLxClassInfo* GetCLxClassInfo() override;

    int GetID(CLxStringA& id) override;
    int GetDescription(CLxStringW& description) override;
    int GetExtensions(CLxStringW& extensions) override;
    uint32_t GetCompressionCount() override { return 2; }
    int GetCompression(uint32_t index, CLxStringW& name, uint32_t& type,
                       double& parameter) override;
    int CheckPixelFormat(uint32_t pixelFormat) override;
    int CheckBits(uint32_t width, uint32_t height, uint8_t bitsPerComponent,
                  uint32_t components) override;
    int AdjustBits(uint32_t* width, uint32_t* height, uint8_t* bitsPerComponent,
                   uint32_t* components) override;
    int CheckAttributes(const SLxImageAttributes* attributes) override;
    // Keeps a copy of the record as given: a negative dCompressionParam
    // stops CreateInputImageFile from asking the format manager.
    int AdjustAttributes(SLxImageAttributes* attributes) override;
    int CreateOutputImageFile(CLxByteArray* memory, ILxOutputImageFile** writer) override;
    // Adds to the file when it exists, else creates it.
    int CreateOutputImageFile(CLxStringW fileName, ILxOutputImageFile** writer) override;
    int CreateOutputImageFileAppend(CLxByteArray* memory, ILxOutputImageFile** writer) override;
    int CreateOutputImageFileAppend(CLxStringW fileName, ILxOutputImageFile** writer) override;
    int CreateInputImageFile(CLxByteArray* memory, ILxInputImageFile** reader) override;
    int CreateInputImageFile(CLxStringW fileName, ILxInputImageFile** reader) override;
    int GetMaxTileSize(uint32_t, uint32_t, uint32_t*, uint32_t*) override { return -1506; }

    static CLxClassInfo sm_classCLxImageFormatQX2;

  private:
    int CreateOutput(const char16_t* fileName, CLxByteArray* memory, bool append,
                     ILxOutputImageFile** writer);
    int FallBack(const char16_t* fileName, CLxByteArray* memory, ILxInputImageFile** reader);

    SLxImageAttributes m_adjusted{};
};

extern "C" LX_EXPORT ILxInterface* LX_ConstructorForCLxImageFormatQX2(const char* file,
                                                                      unsigned line);

// Ownership of both factories' objects: they start at reference count 0;
// take the first reference, and the last Release destroys the object:
//     ILxInputImageFile* r = LX_CreateQx2InputFile(u"cells.qx2");
//     r->AddRef();
//     ...
//     r->Release();
// A writer's last Release closes it; call Close first to see its status.

// A reader of the file, or null when it is no QX2 file or cannot be opened;
// a refusal leaves a trace record naming the file and the cause. Nothing
// that is not a regular file is opened (a named pipe never makes it wait).
LX_EXPORT ILxInputImageFile* LX_CreateQx2InputFile(const char16_t* fileName);
// A writer of the file, new or adding to it, or null: the file cannot be
// opened, another writer holds it, or (adding) it is a file of another
// kind or one whose attributes or experiment cannot be read, which stays
// untouched (a log record says why). A new document goes to a temporary file
// beside the path ("<name>.partial-XXXXXX", in a link's target's
// folder) and takes the path at a Close that succeeds (see
// ILxOutputImageFile::Close): the folder must take new files.
// Adding (append true to an existing document): the writer keeps none of
// the file's attributes, so SetImageAttributes comes first again (frame
// data before it: -4 with a log record), with the stored frames' shape
// (another is refused, -4 with a log record; see
// ILxOutputImageFile::SetImageAttributes), and so is a uiSequenceCount
// below the frames stored; frames go on from the stored count
// (GetImageAttributes' uiSequenceCount of a reader: the frames the
// document holds), and a stored frame's data, record or calibration is
// refused (-4 with a log record); and the file's
// experiment still bounds the frames: SetExperiment with loops that cover
// the new frames, or they are refused (-4 with a log record). The loops
// may only grow the outermost loop: loops that show a stored frame at
// another place are refused (-4 with a log record). A writer given frames
// that stores none adds nothing (Close -9 with a log record); one given no
// frame changes the document's items, but not the frame count its loops
// show (Close -4 with a log record, nothing changed).
LX_EXPORT ILxOutputImageFile* LX_CreateQx2OutputFile(const char16_t* fileName, bool append);
