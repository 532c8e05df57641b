// A writer of one document, whatever its format. SetImageAttributes comes
// before frame data and the binary layer; Close ends the document.
//
// Statuses, 0 for success: -4 a bad argument (a null buffer or name, frame
// data before the attributes, a row stride shorter than a row, a frame the
// experiment set holds no image of, an experiment that would hide frames
// already stored or, adding to a QX2 document, move them, attributes of
// another shape than the frames stored, picture metadata whose planes are
// not the frame's components, a channel level naming more channels than
// the frames' components); -2 tiles of a QX2 file, and every tile of
// a JPEG 2000 frame of 2, 4 or more components (stored one codestream a
// component: write it whole; a Close with no frame stored then gives -9,
// the log saying so); -1506 an operation the format lacks; JPEG 2000 frame
// order: -1500 a first frame other than 0, -1503 a frame other than the
// next one (the current one again too, once whole; QX2 takes frames in any
// order), -1504 a tile
// out of order, -1505 a new frame while tiles are missing; -3 out of
// memory; any other code (-9, JPEG 2000's -1107, the file API's -1000 to
// -1031): the file could not store what it was given, and the document
// lacks it. Each refusal and failure leaves a log record naming the file.
//
// The contract as one table. Roads: N a new document (a path holding
// nothing, also for a QX2 writer with append, or a document the writer
// replaces at Close); E a JPEG 2000 writer whose path holds a JPEG 2000
// document (N once given a frame; given none, Close edits that document's
// items); A a QX2 writer adding to a document (LX_CreateQx2OutputFile with
// append), which holds H frames.
// A refusal (non-zero status) changes nothing and leaves one log record
// naming the file and why. "Stored": frames this writer stored and holds.
// Every call of the interface has its rows (a test checks that each is
// named here).
//
//  road call and state                         status      effect
//  any  a setter, frame, tile,                 -9          nothing
//       DiscardLastFrames or Abort call after
//       Close or Abort
//  any  AddRef                                 the count   one reference more (a writer is made
//                                                          with none)
//  any  Release                                the count   the last one without Close or Abort
//                                              left        before it: as Close
//  any  GetImageFormat                         the format  a reference on the format's class; null
//                                                          for a writer made without one
//  any  Unsupported10                          -1506       nothing, in any state, without a record:
//                                                          an operation no format has
//  any  Unsupported18                          -2          as Unsupported10
//  any  SetImageAttributes: a size, component  -4
//       count or depth of 0, a depth over 16
//       bits
//  any  SetImageAttributes of another shape    -4
//       than the frames stored (A: the H
//       frames)
//  A    SetImageAttributes with                -4
//       uiSequenceCount below H
//  any  SetImageAttributes of fewer            -4          a channel is at least one component:
//       components than the channel level of               the document would show a frame again
//       the experiment set names channels                  as a channel it lacks
//  any  SetImageAttributes otherwise           0           replaces the earlier ones (the stored
//                                                          layout stays); uiSequenceCount is a
//                                                          plan: the document shows the frames it
//                                                          holds
//  any  SetExperiment with a loop of 0 points, -4
//       at any level
//  any  SetExperiment nesting deeper than the  -4          a chain of 126 loops is taken, of 127
//       readers of both formats read                       refused; readers leave out a deeper one
//  any  SetExperiment counting fewer images    -4
//       than the frames stored (A: H and those
//       added); uiSequenceCount does not count
//  A    SetExperiment showing one of the H     -4          only the outermost loop may grow
//       frames at another place
//  any  SetExperiment whose channel level      -4          as SetImageAttributes of fewer
//       names more channels than the frames'               components (E: known at Close)
//       components (the attributes set; A: the
//       H frames')
//  any  SetExperiment otherwise                0           the loops bound every later frame
//  any  SetImageData, SetImageDataFirst,       -4          a frame or tile call: the frame counts
//       SetImageTile, SetImageTileFirst,                   as given
//       SetImageMetadata, SetCalibration of a
//       frame at or past the loops' images
//  A    SetImageData, SetImageTile,            -4          adding never changes a stored frame; a
//       SetImageMetadata, SetCalibration of a              frame or tile call: the frame counts as
//       frame below H                                      given
//  any  SetImageMetadata whose planes are not  -4
//       the frame's components
//  any  SetImageMetadata otherwise             0           QX2 2.1 keeps the first record and each
//                                                          frame's time (one given after the
//                                                          frame's data is kept for the frame given
//                                                          again); JPEG 2000 a record of any frame,
//                                                          stored at Close (one of a frame never
//                                                          written reads nowhere)
//  any  SetCalibration otherwise               0           frame seq's calibration, as
//                                                          GetCalibration reads it back
//  any  SetImageDataFirst, SetImageTileFirst               as SetImageData, SetImageTile of frame 0
//  any  SetImageData, SetImageTile: a null     -4          the frame counts as given
//       buffer, no attributes, a stride
//       shorter than a row
//  N E  JPEG 2000 SetImageData, SetImageTile:  -1500 -1503 the frame counts as given
//       a first frame other than 0; a frame
//       other than the next one (the current
//       one again too, once whole)
//  N E  JPEG 2000 SetImageTile other than the  -1504
//       frame's next tile, in raster order
//  N E  JPEG 2000 SetImageData, SetImageTile   -1505
//       of a new frame while tiles of the
//       current one are missing
//  N E  JPEG 2000 SetImageTile of a frame of   -2          the frame counts as given; write it
//       2, 4 or more components                            whole
//  N E  JPEG 2000 SetImageData, SetImageTile   that status the document ends before that frame;
//       after a frame that could not be stored             Close fails with its status
//  N A  QX2 SetImageTile, SetImageTileFirst    -2          nothing: QX2 stores frames whole
//  N A  QX2 SetImageData of a frame in any     0           a frame given again replaces it; the
//       order, or again (A: from H on)                     document shows up to the highest frame
//                                                          stored, one skipped reading -13
//  N E  JPEG 2000 SetImageData, SetImageTile   0           the frame is stored whole, or with its
//       otherwise                                          last tile (Close encodes missing tiles
//                                                          from zero samples)
//  any  a frame stored without a record of its             its time is not held: GetTime is false
//       own
//  N A  QX2 DiscardLastFrames                  0           nothing: every frame given stays
//  N E  JPEG 2000 DiscardLastFrames(0)         0           nothing
//  N E  JPEG 2000 DiscardLastFrames of more    -4          nothing
//       frames than the writer holds (any
//       count but 0 with none held)
//  N E  JPEG 2000 DiscardLastFrames after a    that status nothing
//       frame that could not be stored
//  N E  JPEG 2000 DiscardLastFrames whose cut  -9          the document is not stored: Close -9,
//       the file refuses                                   the path as it was
//  N E  JPEG 2000 DiscardLastFrames otherwise  0           the last count frames held go (one of
//                                                          missing tiles too); the next frame is
//                                                          the first one discarded; records set
//                                                          stay. Left with none, the writer holds
//                                                          no frame: frame 0 starts anew, and Close
//                                                          is that of frames given and none stored
//  any  SetImageBinary(null), or before the    -4
//       attributes
//  any  SetUnknownData(null), or of a keeper   -4
//       from a reader of another format
//  any  SetCustomData, SetCustomDataSeq        -4
//       without a name or bytes;
//       SetCustomDataVar, SetCustomDataVarSeq
//       without a name (QX2 also: a name with
//       '!', a name or frame index a chunk
//       cannot hold)
//  any  SetEvents, SetTextInfo,                0           stored with the document (E A with no
//       SetReportObjects, SetReportObjectsSeq,             frame given: edited into it);
//       SetAcqTime, SetImageBinary,                        SetUnknownData: the keeper's foreign
//       SetUnknownData, SetCustomData,                     items are copied at Close
//       SetCustomDataSeq, SetCustomDataVar,
//       SetCustomDataVarSeq otherwise
//  any  CreateInputFile with no place for the  -4
//       reader (null)
//  any  CreateInputFile otherwise, the writer  0 (-9: no   a reader (one reference) of the frames
//       open                                   reader      stored and the records set so far (JPEG
//                                              could be    2000 before its first frame: of the
//                                              made)       document at the path; into memory: -9
//                                                          until Close)
//  any  Close with frames stored               0           the document is finished and in place
//                                                          (another status: it could not be stored)
//  any  Close with frames given and none       -9          the path as it was (A: what was set is
//       stored (all refused; JPEG 2000: all                taken back)
//       discarded)
//  N    Close with no frame given              -9          the path as it was, whatever
//                                                          uiSequenceCount declares
//  E A  Close with no frame given              0           the document's items are edited, its
//                                                          frames stay
//  E A  Close with no frame given, loops set   -4          the document as it was
//       that count other images than the
//       document holds, or whose channel level
//       names more channels than its frames'
//       components
//  any  Close again, or after Abort                        returns what the call that ended the
//                                                          writer returned (a Close that could not
//                                                          write the metadata of frames stored is
//                                                          tried again)
//  N E  Abort                                  0           the new document goes, the path as it
//                                                          was (-9 when the file made cannot be
//                                                          removed); a QX2 writer of the copying
//                                                          writer's temporary file closes it and
//                                                          leaves it to that writer
//  A    Abort with frames stored               as Close    the frames stored stay, as Close keeps
//                                                          them
//  A    Abort with no frame stored             0           what was set is taken back
//
// Reading, GetImageAttributes' uiSequenceCount is the frame count the
// document states: for a document of these writers the frames it holds
// (the highest frame stored + 1); adding goes on from it.
#pragma once

#include <cstdint>

#include "gnr_system/string/LxStringFwd.h"

class CLxVariant;
class ILxImageFormat;
class ILxImageUnknownData;
class ILxInputImageFile;
struct SLxExperiment;
struct SLxExperimentRecord;
struct SLxImageAttributes;
struct SLxImageTextInfo;
struct SLxPictureMetadata;

// Progress of an encoding: the fraction done (0 to 1) and the caller's
// context; returns true to cancel.
typedef bool (*LX_PFN_PROGRESS)(double fraction, void* context);

class ILxOutputImageFile
{
  public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // Writes what is pending and finishes the document. A new document
    // (a QX2 writer not adding, any JPEG 2000 writer's frames) is written
    // beside its path and renamed over it here, flushed with its folder:
    // until a Close returns 0 the path holds what it held (an old document
    // byte for byte, or no file). A writer that stored no frame makes no
    // document and changes none: -9, with a log record, and the path as it
    // was, in both formats, whatever uiSequenceCount declares and also
    // after frames that were all refused (a QX2 writer adding to a document
    // takes back what it set). Only a writer given no frame at all edits
    // the document at its path instead: a JPEG 2000 writer whose path holds
    // a JPEG 2000 document, and a QX2 writer adding to a document (0; one
    // given nothing changes nothing). An edit whose experiment counts other
    // frames than the document holds is refused (-4 with a log record, the
    // document as it was). After a Close the
    // writer takes nothing more (-9 with a log
    // record); a later Close writes nothing and returns what the Close that
    // ended the writer returned: 0 after a success. (A Close that could not
    // write the metadata of stored frames leaves the writer open, and the
    // next Close tries again.) Adding to a QX2 document writes in place.
    virtual int Close() = 0;
    // Ends the writer without finishing the document: a new document's
    // temporary file is removed and the path stays as it was (0, or -9 when
    // it could not be removed; a QX2 writer of the copying writer's
    // temporary file closes it, and that writer removes it). QX2 adding to a
    // document keeps the frames stored so far, as Close keeps them, and
    // returns what that Close returns; one that stored none takes back what
    // it set (0). JPEG 2000 also removes its ".endmeta" side file and
    // forgets the metadata set so far. The writer then takes nothing more
    // (-9), and Close returns what Abort returned.
    virtual int Abort() = 0;
    // The last count frames this writer holds go. JPEG 2000 cuts them from
    // the file; the next frame is the first one discarded (frame 0 when
    // none is left, and a writer left with none makes no document: Close
    // -9, the path as it was). A count past the frames held (any count but
    // 0 with none held) is refused with -4 and a log record; after a frame
    // that could not be stored, that frame's status. QX2 keeps every frame
    // given: 0, nothing changes.
    virtual int DiscardLastFrames(uint32_t count) = 0;
    virtual ILxImageFormat* GetImageFormat() = 0;
    // The picture metadata of frame seq, and its calibration. QX2 (version
    // 2.1, every new file) stores one record a file: the first call stores
    // it (with its calibration); later calls store only their frame's time
    // and still return 0, except that one describing other components than
    // the stored record takes its place (keeping the first's time), so that
    // the record stored describes the frames written. JPEG 2000 and QX2 files of version 1.0 store
    // every frame's record. Either way IJp2InputFile reads back only frame
    // 0's record (and each frame's time). Planes (sPicturePlanes) describe
    // the frame's components: a list with planes whose uiCompCount do not
    // add up to the attributes' uiComp (or to the list's own uiCompCount),
    // or with a plane of none, is refused with -4 and a log record, and
    // nothing is stored; a list without planes is taken. Given before the
    // attributes, the planes bound them: SetImageAttributes of another
    // component count is then refused (-4). A JPEG 2000 edit (Close
    // without frames) checks them against the document's components. A QX2
    // frame's time is that of its record given before its data; one given
    // again after the data leaves it. Adding to a QX2 document, a record (or
    // SetCalibration) of one of its stored frames is refused (-4 with a log
    // record): adding never changes a stored frame. JPEG 2000 takes a record
    // of any frame the loops cover, written or to come, and stores it at
    // Close.
    virtual int SetImageMetadata(uint32_t seq, const SLxPictureMetadata& metadata,
                                 uint32_t reserved) = 0;
    // foreignItems: JPEG 2000 takes it as a CLxVariant* list of foreign
    // experiment items ("vUnknownData", may be null); QX2 ignores it.
    // The loops bound the frames: once set, a frame index at or past the
    // frames they place (LX_LoopFrames, LxDocumentModel.h; each frame shows
    // every channel as an image, with a channel level or without) is refused by
    // SetImageMetadata, SetImageData and SetImageTile with -4 and a log
    // record, since no image of the document would show it; loops that
    // count fewer frames than are already stored are refused the same way,
    // and so are, adding to a QX2 document, loops that show one of its
    // frames at another place: only the outermost loop may grow. A loop of
    // 0 points, at any level, is refused (-4 with a log record): it shows
    // no image. A declared uiSequenceCount does not count here.
    // A channel level naming more channels than the frames have components
    // (the attributes set; adding to a QX2 document, its frames') is
    // refused the same way, and so are attributes of fewer components than
    // the channel level of loops set: each channel is at least one
    // component, and the document would show a frame again as a channel it
    // lacks. A JPEG 2000 edit (Close without frames) checks it against the
    // document's components.
    // A writer without loops takes any frame index.
    virtual int SetExperiment(const SLxExperiment& experiment, const CLxVariant* foreignItems) = 0;
    virtual int SetEvents(const SLxExperimentRecord& events, uint32_t reserved) = 0;
    virtual int Unsupported10(uint32_t) = 0; // -1506
    virtual int SetImageBinary(const uint8_t* binary) = 0;
    // Before any frame, a later call replaces an earlier one. Once frames
    // are stored, by this writer or (QX2 adding) in the document added to,
    // the attributes must give the stored frames' shape: the same width,
    // height, uiComp, bytes per sample and uiBpcSignificant (QX2 also the
    // same storage, zlib or none). Another shape is refused with -4 and a
    // log record naming both, and changes nothing; the same shape is
    // taken (a new row stride of the caller's buffers, compression), the
    // stored frames' layout staying (QX2 rows, JPEG 2000 tiles). A JPEG
    // 2000 writer whose Close edits a document (no frame) refuses there
    // attributes of another shape than the document's: -4, the document
    // as it was. A size, component count or depth of 0, or a depth over
    // 16 bits: -4. uiSequenceCount is a plan, never an image count: the
    // document shows the frames it holds. Adding to a QX2 document of H
    // frames, a uiSequenceCount below H is refused (-4 with a log record,
    // nothing changed); 0 or H and above are taken.
    virtual int SetImageAttributes(const SLxImageAttributes& attributes) = 0;
    // The calibration of frame seq, as GetCalibration of a reader reads it
    // back; the picture metadata (and so IJp2InputFile) keeps its own copy.
    virtual int SetCalibration(uint32_t seq, double calibration, double aspect, bool valid,
                               const CLxStringW& objective) = 0;
    virtual int SetAcqTime(double time) = 0;
    virtual int SetReportObjectsSeq(uint32_t seq, const CLxStringW& objects) = 0;
    virtual int SetReportObjects(const CLxStringW& objects) = 0;
    virtual int SetTextInfo(const SLxImageTextInfo& textInfo) = 0;
    virtual int Unsupported18(uint32_t) = 0; // -2
    // One frame, rows at the attributes' uiWidthBytes (see SLxImageAttributes).
    virtual int SetImageDataFirst(const void* buffer, LX_PFN_PROGRESS progress, void* context) = 0;
    virtual int SetImageData(uint32_t seq, const void* buffer, LX_PFN_PROGRESS progress,
                             void* context) = 0;
    // Tiles in raster order (JPEG 2000; QX2 -2), rows padded to 4 bytes.
    virtual int SetImageTileFirst(int32_t tileX, int32_t tileY, const void* buffer,
                                  LX_PFN_PROGRESS progress, void* context) = 0;
    virtual int SetImageTile(uint32_t seq, int32_t tileX, int32_t tileY, const void* buffer,
                             LX_PFN_PROGRESS progress, void* context) = 0;
    // The foreign items to copy into the new file; the keeper must come from
    // a reader of the same format.
    virtual int SetUnknownData(ILxImageUnknownData* keeper) = 0;
    virtual int SetCustomData(const char16_t* name, const void* data, uint32_t size) = 0;
    virtual int SetCustomDataSeq(const char16_t* name, uint32_t seq, const void* data,
                                 uint32_t size) = 0;
    virtual int SetCustomDataVar(const char16_t* name, const CLxVariant& data) = 0;
    virtual int SetCustomDataVarSeq(const char16_t* name, uint32_t seq, const CLxVariant& data) = 0;
    // A reader over the file being written, sharing its open file and map.
    virtual int CreateInputFile(uint32_t seq, ILxInputImageFile** reader, uintptr_t extra) = 0;
    virtual ~ILxOutputImageFile() = default;
};
