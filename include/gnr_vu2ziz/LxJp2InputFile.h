// The SDK's input document: a multi-dimensional image document opened by
// path, its loops, and its images one by one.
//
// Images are numbered by sequence index. A stored frame of a spectral
// document holds several channels; each channel is an image of its own, so
// for a document of cc channels, frame = seq / cc and channel = seq % cc.
//
// Loop types: 1 time, 2 Z stack, 3 channel, 4 stage points, 0 other.
//
// Images come out in rows padded to a multiple of 4 bytes, as GetImageInfo
// reports them. Text is UTF-16; names are copied like wcsncpy: at most the
// given length, without a terminator when the name fills it.
//
// One object is used by one thread at a time; objects of different
// documents may be used on different threads.
#pragma once

#include <cstdint>

#include "w32_system/LxExport.h"

// Results: these operations give no status codes. A bool is true for
// success; false leaves the outputs as they were, for a seq not below
// GetImageCount(), a null output pointer, or a frame or its metadata that
// the file cannot give (a frame missing from a document cut short). Counts,
// types and sizes are 0 when there is no such loop.
//
// What reads back per frame: time and pixels are each frame's own; every
// other field comes from frame 0's record, except that a loop of stage
// points gives X and Y of the frame's point and a Z loop gives Z from the
// loop (its home position minus the plane's distance from the home plane
// times the step). A field the writer stored for another frame does not
// read back here (see IJp2OutputFile and ILxOutputImageFile).
class IJp2InputFile
{
  public:
    // The new count.
    virtual uint32_t AddRef() = 0;
    // The new count; 0 when the object was destroyed (its file closed).
    virtual uint32_t Release() = 0;
    // Images of the document: frames x channels of a spectral document.
    virtual uint32_t GetImageCount() = 0;
    virtual uint32_t GetLoopCount() = 0;
    // 1 time, 2 Z, 3 channel, 4 stage points; 0 other or no such loop.
    virtual uint32_t GetLoopType(uint32_t loop) = 0;
    // 0 when there is no such loop.
    virtual uint32_t GetLoopSize(uint32_t loop) = 0;
    // One coordinate per loop, in loop order (the array must hold
    // GetLoopCount() entries; the call cannot check it). The array is left
    // as it was. 0 is both image 0 and failure (a null array, a document
    // without loops, a coordinate past its loop's size): check each
    // coordinate against GetLoopSize before the call.
    virtual uint32_t GetSeqIndex(uint32_t* coordinates) = 0;
    // widthBytes: one row of the image as GetImage writes it, padded to a
    // multiple of 4 bytes. components: those of the image's channel.
    virtual bool GetImageInfo(uint32_t seq, uint32_t* width, uint32_t* widthBytes, uint32_t* height,
                              uint32_t* components, uint32_t* bits) = 0;
    // dst: allocate widthBytes x height of GetImageInfo(seq); the call cannot check it.
    // Writes exactly that many bytes; nothing on failure.
    virtual bool GetImage(uint32_t seq, void* dst) = 0;
    // Milliseconds since the start of the acquisition; each frame's own.
    // False, time untouched, for a frame whose time the file does not hold
    // (no record of the frame, or the unknown time -1.0).
    virtual bool GetTime(uint32_t seq, double* time) = 0;
    // X and Y: frame 0's, or the frame's point of a stage-point loop. Z:
    // frame 0's, or derived from the Z loop. What was written for other
    // frames does not read back.
    virtual bool GetPosition(uint32_t seq, double* x, double* y, double* z) = 0;
    // The channel's emission wavelength (of its probe, else of its filters)
    // in nm, its description and colour, from frame 0's record. False for a
    // channel that record lacks.
    virtual bool GetWavelength(uint32_t seq, double* wavelength, char16_t* name,
                               uint32_t nameLength, uint8_t* r, uint8_t* g, uint8_t* b) = 0;
    // Frame 0's calibration (length units per pixel) and aspect. An
    // uncalibrated record gives true with 0.0 and 0.0.
    virtual bool GetCalibration(uint32_t seq, double* calibration, double* aspect) = 0;
    // Frame 0's objective.
    virtual bool GetObjective(uint32_t seq, char16_t* name, uint32_t nameLength,
                              double* magnification, double* numericalAperture,
                              double* refractiveIndex) = 0;
    // The channel's modality from frame 0's record: 0 widefield
    // fluorescence, 1 brightfield, 2 laser-scanning confocal, 3
    // spinning-disk confocal, 4 swept-field confocal, 5 multi-photon. False
    // for a channel that record lacks.
    virtual bool GetModality(uint32_t seq, uint32_t* modality) = 0;

  protected:
    ~IJp2InputFile() = default;
};

// Opens the document at path (QX2 or JPEG 2000, whatever the extension);
// null when it opens as neither, for a null or empty path, or when its
// experiment is there but cannot be read (a file without one shows its
// frames over a loop of them). An experiment nested deeper than the
// readers read (a chain of more than 127 loops in QX2, 126 in JPEG 2000;
// no writer stores more than 126 now, earlier ones did) is left out alike
// in both formats, with a log record: the document shows its frames over a
// loop of them.
// Ownership: the object starts at reference count 1, the caller's;
// AddRef for each further holder, Release each, and the last Release
// closes the file:
//     IJp2InputFile* doc = CreateJp2InputFile(u"cells.qx2");
//     ...
//     doc->Release();
extern "C" LX_EXPORT IJp2InputFile* CreateJp2InputFile(const char16_t* path);
