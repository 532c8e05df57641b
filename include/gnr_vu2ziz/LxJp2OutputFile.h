// The SDK's output document: a new file that copies the shape of an open
// input document. Give the image size and depth, then write the source's
// images one by one, each with its frame's metadata, which the setters may
// change first; Release writes the source's loops and closes the file.
//
// Images are numbered as in the source: for a source of cc channels,
// frame = seq / cc and channel = seq % cc. With cc > 1 the channels of a
// frame come in any order; the frame is written when the last one missing
// arrives (earlier ones report true and write nothing yet; a channel given
// again replaces the one before). A frame never takes channels of another:
// a channel of another frame while one is incomplete drops the incomplete
// frame, nothing of it written, and reports false; that channel starts its
// own frame.
//
// Row layouts differ on the two sides: IJp2InputFile::GetImage gives rows
// padded to a multiple of 4 bytes, while WriteImage takes unpadded rows of
// sample bytes x components x width (sample bytes: 1 up to 8 bits, 2 up to
// 16). Convert rows when the two differ (odd widths).
//
// The metadata of one frame is prepared at a time: setters for a frame
// come before its WriteImage, and a setter or WriteImage taken for another
// frame drops edits not yet written. A WriteImage refused (any false but
// that of a channel that drops an incomplete frame), a SetWavelength or a
// SetModality refused, changes nothing for other frames: their edits stay
// pending (a frame refused at its last channel goes whole, its earlier
// channels with it). A frame written
// again (QX2 takes frames in any order; JPEG 2000 frame 0 first and then
// each next one, another giving false) carries the edits its earlier write
// carried, whatever came between, and those set for it after the last
// call for another frame: edits of a frame followed by a setter or image
// of another frame are dropped, as for a frame not written yet.
// SetWavelength gives the channel a probe of that emission and name; the
// channel's description and colour, which GetWavelength reports, stay as
// they were.
//
// The contract as one table (C: the copying output, any format). Every
// call of IJp2OutputFile has its rows (a test checks that each is named
// here).
//
//  road call and state                         result      effect
//  C    Release                                0           writes the source's loops and closes the
//                                                          format writer: with a frame written the
//                                                          document takes the path, else the path
//                                                          is as it was; the output is destroyed
//                                                          (see Release)
//  C    GetImageCount, GetSeqIndex             as the      nothing
//                                              source's
//  C    SetImageInfo of a 0 size or depth, a   false       nothing: the images go on with the info
//       depth over 16 bits, rows too long for              set before
//       32 bits, or another size or depth than
//       the images written
//  C    SetImageInfo otherwise                 true        every image after it has this size and
//                                                          depth; channels gathered of an
//                                                          incomplete frame are dropped
//  C    WriteImage before a SetImageInfo that  false       nothing; edits pending stay
//       succeeded, of a null buffer or a seq
//       past the source's images
//  C    WriteImage of a channel of another     false       the incomplete frame is dropped, nothing
//       frame while one is incomplete                      of it written; the channel starts its
//                                                          own frame
//  C    WriteImage of a frame out of the       false       nothing (a frame refused at its last
//       format's order (JPEG 2000: frame 0                 channel goes whole); edits pending for
//       first, then each next one)                         another frame stay
//  C    WriteImage of a frame whose record the false       nothing written; the edits set for the
//       source cannot give                                 frame stay, a later write reads the
//                                                          record again
//  C    WriteImage that the file cannot store  false       the document lacks it: Release leaves
//                                                          the new document beside the path
//  C    WriteImage otherwise                   true        the image; a frame is written with its
//                                                          last channel and its record: the
//                                                          source's, or for a frame written again
//                                                          (QX2) the one its earlier write carried,
//                                                          with the edits set for it since the last
//                                                          call for another frame (edits set before
//                                                          another frame's call are dropped)
//  C    SetTime, SetPosition, SetCalibration,  true        prepares the frame's record (dropping
//       SetObjective                                       edits pending for another frame) and
//                                                          sets the field for its next write
//  C    SetWavelength, SetModality of a        false       nothing; edits pending stay
//       channel the frame's record lacks
//  C    SetWavelength, SetModality otherwise   true        as SetTime, for the channel's probe or
//                                                          modality
//
// Text is UTF-16. The output is used by one thread at a time, together
// with its source.
#pragma once

#include <cstdint>

#include "w32_system/LxExport.h"

class IJp2InputFile;

// Results: these operations give no status codes; a bool is true for
// success. What each field reads back through IJp2InputFile once written:
// time and pixels per frame; position, calibration, objective, channel
// names, wavelengths and modalities as frame 0 holds them (a Z loop or a
// loop of stage points gives Z or X and Y from the loop). QX2 keeps one
// record of picture metadata per file, JPEG 2000 one per frame, but both
// read back the same way here.
class IJp2OutputFile
{
  public:
    // Closes the file and destroys the output (there is no AddRef); always
    // 0, also when the document could not be completed. Then the log file
    // has a record naming the paths, and a file that was at the path stays
    // with the new document beside it as "<name>.partial-XXXXXX"
    // (see CreateJp2OutputFile); a new path holds what was stored.
    virtual uint32_t Release() = 0;
    // As the source's.
    virtual uint32_t GetImageCount() = 0;
    // As the source's, 0 also on failure (see IJp2InputFile::GetSeqIndex).
    virtual uint32_t GetSeqIndex(uint32_t* coordinates) = 0;
    // Width, height and significant bits (1 to 16) of every image. False
    // for a 0 or a depth over 16 bits, rows too long for 32 bits, or a
    // writer that refuses the attributes (after an image was written, a
    // size or depth other than its; a log record says so): nothing changes
    // then, and the images go on with the info set before.
    virtual bool SetImageInfo(uint32_t width, uint32_t height, uint32_t bits) = 0;
    // Rows of sample bytes x components x width, unpadded. False before a
    // successful SetImageInfo, for a null buffer or a seq past the source's
    // images (nothing written then), a channel of another frame while one
    // is incomplete (the incomplete frame is dropped), a frame out of the
    // order the format takes (JPEG 2000: frame 0 first, then each next one;
    // a log record says so), a frame whose record could not be read from
    // the source (a log record says so; a later write reads it again, the
    // edits set for the frame kept), or a frame the file could not store.
    virtual bool WriteImage(uint32_t seq, const void* buffer) = 0;
    // Milliseconds. Always true; reads back per frame.
    virtual bool SetTime(uint32_t seq, double time) = 0;
    // Always true. Stored with the frame's record, but reads back only from
    // frame 0 (X, Y and Z), and X/Y or Z not at all where a loop of stage
    // points or a Z loop gives them.
    virtual bool SetPosition(uint32_t seq, double x, double y, double z) = 0;
    // The channel's probe: that emission (whole nm), name and colour; its
    // description and colour, which GetWavelength reports, stay. False when
    // the frame has no such channel (nothing changes). Reads back from frame
    // 0 only.
    virtual bool SetWavelength(uint32_t seq, double wavelength, const char16_t* name, uint8_t r,
                               uint8_t g, uint8_t b) = 0;
    // Always true. Changes the calibration and aspect but not whether the
    // record counts as calibrated: a copy of an uncalibrated source reads
    // back 0.0 and 0.0; of a calibrated one, frame 0's values.
    virtual bool SetCalibration(uint32_t seq, double calibration, double aspect) = 0;
    // Always true; reads back from frame 0 only.
    virtual bool SetObjective(uint32_t seq, const char16_t* name, double magnification,
                              double numericalAperture, double refractiveIndex) = 0;
    // The values of IJp2InputFile::GetModality. False when the frame has no
    // such channel (nothing changes). Reads back from frame 0 only.
    virtual bool SetModality(uint32_t seq, uint32_t modality) = 0;

  protected:
    ~IJp2OutputFile() = default;
};

// A new document at path shaped as source (an input document of this
// library), which it keeps a reference on. The format is chosen by what is
// at the path, never by its extension: QX2 when nothing (or an empty file
// or a QX2 file) is there, JPEG 2000 only when a JPEG 2000 file (or bare
// codestream) is already there. CreateJp2OutputFile(u"copy.jp2", doc)
// therefore writes QX2 unless copy.jp2 already holds JPEG 2000; to write a
// new JPEG 2000 document use LX_CreateJp2OutputFile (README, "Write a new
// document"). Null for a null path or source, the source's own file, a
// path holding a file of neither format or one that cannot be written
// (left untouched), or a folder that cannot be written.
//
// Ownership: the caller holds the only reference; Release (no AddRef)
// writes the loops, closes and destroys it, and gives up its reference on
// the source, which the caller releases on its own:
//     IJp2OutputFile* out = CreateJp2OutputFile(u"copy.qx2", doc);
//     ...
//     out->Release();
//     doc->Release();
//
// A file already at the path stays as it is until Release: the document is
// written beside it (in a link's target's folder) as
// "<name>.partial-XXXXXX" and renamed over it at Release once a
// frame was written; without a frame it is removed, and so is a new file at
// a path that got no frame. The format writer that cannot be opened makes
// this null (no other format is tried). When the writer is
// killed or the document does not close, the old file stays and the new
// document keeps its temporary name, opening with the frames it holds.
extern "C" LX_EXPORT IJp2OutputFile* CreateJp2OutputFile(const char16_t* path,
                                                         IJp2InputFile* source);
