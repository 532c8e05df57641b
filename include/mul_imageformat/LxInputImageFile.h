// A reader of one document, whatever its format. "seq" is the 0-based
// sequence index of a frame. Out-records are filled by the reader; an item
// that the file lacks leaves its out-record as it was. No operation throws.
//
// Statuses, 0 for success (each operation's comment adds its own):
//   -4     a null buffer or name, a component past the frame's (QX2);
//   -13    an item the file lacks: no experiment, events, report objects,
//          binary layer, custom data of that name, calibration of that
//          frame; with QX2 also a frame past the last (GetImageData,
//          GetImageDataComponent);
//   -1501  a frame past the last (JPEG 2000, every per-frame operation);
//   -1514  a frame stored uncalibrated (JPEG 2000 GetCalibration; QX2
//          gives 0 with calibration 0.0);
//   -2     regions of a QX2 frame, and the Unsupported slots so marked;
//   -1506  an operation the format lacks (Unsupported7);
//   -9     a damaged or unreadable item; -3 out of memory.
// Both formats answer GetImageMetadata from what they store: QX2 version
// 2.1 keeps one record a file (the first one written) with each frame's
// own time (dTimeMSec -1.0 for a frame without one, never another frame's);
// JPEG 2000 and QX2 version 1.0 one record a frame. A new file of either
// format written without any gives the same defaults: positions 0.0, no
// time (-1.0), modality 0, uncalibrated, and one plane "Mono" of one component,
// one "Brightfield" of three, else one plane per component. A failing
// GetImageMetadata leaves the caller's record as it was.
#pragma once

#include <cstdint>

#include "gnr_system/string/LxStringFwd.h"

class CLxByteArray;
class CLxVariant;
class ILxImageFormat;
class ILxImageUnknownData;
struct SLxExperiment;
struct SLxExperimentRecord;
struct SLxImageAttributes;
struct SLxImageTextInfo;
struct SLxPictureMetadata;

class ILxInputImageFile
{
  public:
    // A new reader starts at 0 and is handed out after one AddRef; at 0 the
    // reader destroys itself.
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // The format that made the reader, with a reference for the caller.
    virtual ILxImageFormat* GetImageFormat() = 0;
    virtual int GetImageMetadata(uint32_t seq, SLxPictureMetadata& metadata, uint32_t reserved) = 0;
    virtual int GetExperiment(SLxExperiment& experiment, uint32_t reserved) = 0;
    virtual int GetEvents(SLxExperimentRecord& events, uint32_t reserved) = 0;
    virtual int Unsupported7(uint32_t) = 0; // -1506
    // The binary layer into `binary`, sized by the caller from the attributes.
    virtual int GetImageBinary(uint8_t* binary) = 0;
    virtual int GetImageInfo(uint32_t& width, uint32_t& height, uint32_t& bitsPerComponent,
                             uint32_t& components) = 0;
    virtual int CheckPixelFormat(uint32_t pixelFormat) = 0;
    virtual int GetImageAttributes(SLxImageAttributes& attributes) = 0;
    // The calibration stored for frame seq: QX2 stores it for the frames
    // it was set for (-13 for others; SetImageMetadata sets it for the
    // first record only), JPEG 2000 for every frame (-13 when none). A
    // frame stored uncalibrated (SetImageMetadata with bCalibrated false,
    // SetCalibration with valid false): QX2 gives 0 with calibration 0.0
    // and aspect 1.0 (0.0 is the sign), JPEG 2000 -1514 with the outputs
    // 0.0, 1.0 and an empty objective.
    virtual int GetCalibration(uint32_t seq, double& calibration, double& aspect,
                               CLxStringW& objective) = 0;
    virtual int GetAcqTime(double& time) = 0;
    virtual int GetReportObjectsSeq(uint32_t seq, CLxStringW& objects) = 0;
    virtual int GetReportObjects(CLxStringW& objects) = 0;
    virtual int GetTextInfo(SLxImageTextInfo& textInfo) = 0;
    virtual int Unsupported17(uint32_t) = 0; // -2
    // Fits (width, height) to the document's aspect unless keepSize; with a
    // null destination only fits. Else renders the preview frame in true
    // colour, 3 bytes a pixel, rows padded to 4 bytes.
    virtual int GetPreviewImage(uint32_t& width, uint32_t& height, uint8_t* destination,
                                bool keepSize, uint32_t reserved1, uint32_t reserved2) = 0;
    virtual int GetImageDataFirst(void* buffer, uint32_t extra1, uint32_t extra2) = 0;
    // Frame seq, decompressed, into the caller's frame buffer (uiWidthBytes
    // x uiHeight of the attributes). A frame past the last: -13 (QX2),
    // -1501 (JPEG 2000); -4 for a null buffer; -9 a damaged frame.
    virtual int GetImageData(uint32_t seq, void* buffer, uint32_t extra1, uint32_t extra2) = 0;
    // One tile of a frame scaled to width x height (JPEG 2000; QX2 -2).
    virtual int GetImageRegionFirst(uint32_t tileX, uint32_t tileY, uint32_t width, uint32_t height,
                                    void* buffer, uint32_t extra1, uint32_t extra2) = 0;
    virtual int GetImageRegion(uint32_t seq, uint32_t tileX, uint32_t tileY, uint32_t width,
                               uint32_t height, void* buffer, uint32_t extra1, uint32_t extra2) = 0;
    // The rectangle (x, y, width, height) of the frame scaled to
    // viewWidth x viewHeight (JPEG 2000; QX2 -2): the same pixels as that
    // rectangle of the whole view read at that size. Rows padded to 4
    // bytes, the padding zero. A rectangle reaching past the view's right
    // or bottom edge is written at the stride of the requested width, its
    // part outside the view zero; one starting outside the view (x at or
    // past viewWidth, y at or past viewHeight), a zero size or a null
    // buffer gives -4.
    virtual int GetImageRegionScaled(uint32_t seq, uint32_t viewWidth, uint32_t viewHeight,
                                     uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                     void* buffer, uint32_t extra1, uint32_t extra2) = 0;
    // The keeper of the items the reader did not understand, with a
    // reference for the caller.
    virtual int GetUnknownData(ILxImageUnknownData** keeper) = 0;
    virtual int Unsupported25(uint32_t, uint32_t) = 0; // -2
    // Component `component` of every pixel of frame seq into component 0 of
    // the destination, whose layout the last two values give. A frame past
    // the last: -13 (QX2), -1501 (JPEG 2000). A component past the frame's:
    // -4 (QX2); 0 with nothing written (JPEG 2000).
    virtual int GetImageDataComponent(uint32_t seq, uint32_t component, void* destination,
                                      uint32_t destinationWidthBytes,
                                      uint32_t destinationComponents) = 0;
    virtual int GetCustomData(const char16_t* name, CLxByteArray& data) = 0;
    virtual int GetCustomDataSeq(const char16_t* name, uint32_t seq, CLxByteArray& data) = 0;
    virtual int GetCustomDataVar(const char16_t* name, CLxVariant& data) = 0;
    virtual int GetCustomDataVarSeq(const char16_t* name, uint32_t seq, CLxVariant& data) = 0;
    virtual ~ILxInputImageFile() = default;
};
