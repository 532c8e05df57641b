// The writer of JPEG 2000 documents: one "jp2c" box per frame (or per
// virtual component of a frame whose component count is neither 1 nor 3),
// then at Close the own metadata boxes and, for more than one codestream or
// custom data, the box map.
//
// Frame buffers are interleaved, rows the attributes' uiWidthBytes apart
// (CalcWidthBytes(width, bits in memory, components, 4), the one stride of
// the reader, when it is 0); tiles always have rows padded to 4 bytes.
// Memory sample N - 1 - c becomes codestream component c. No operation
// throws.
//
// A frame that could not be stored (a write failed, the codec failed) ends
// the document: the file is cut back to the frames stored before it, every
// later frame is refused with the same status, and Close writes the
// metadata of the frames kept (when their last box is whole) and then
// fails with that status. Each failure leaves a log record with the path.
// The frames go to a temporary file beside the path, "<name>.partial-
// XXXXXX", which a Close that succeeds renames over the path; a Close that
// fails leaves it there (removed when empty) and the path as it was, and
// Abort removes it. (The document writer's temporary file is written as it
// is: that writer puts it in place.)
// Close flushes the file to the disk through the writer's own descriptor
// before it lets go of it (and the folder of a file the writer made), a
// failed flush or close being a failed write. After a Close that failed,
// only another Close tries again: the destruction does not, so a reported
// failure stays what happened.
//
// A writer that wrote no frame closes into the existing file: its own and
// foreign boxes stay unless set again. The path is locked against other
// writers and the file held with an exclusive flock from its opening to the
// end of Close or Abort, and the file written through the writer's own
// descriptor to the end. After Close or Abort the writer takes nothing.
// Made by a format whose id is "QXIM", the writer also appends each
// record's text to its side file "<file>.endmeta" (LX_Jp2SidePath) as it
// is set; any other writer of a new document does the same beside its
// temporary file, from the first frame on, so that a killed writer's
// "<name>.partial-XXXXXX" opens with the times, channels and loops it was
// given. Close and Abort remove the side file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/LxByteArray.h"
#include "gnr_system/LxRefCount.h"
#include "gnr_system/string/LxString.h"
#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/common/LxWriterModel.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2WriteLock.h"
#include "w32_system/LxOutputReplacement.h"
#include "w32_system/memory/LxAllocRefusals.h"

class ILxImageUnknownData;
class jp2_file_target;
class jp2_encoder;
class jp2_byte_sink;
struct SLxJ2KEncodeSettings;

class CLxJP2OutputFile : public ILxOutputImageFile
{
  public:
    CLxJP2OutputFile(ILxImageFormat* format, const CLxStringW& path);
    CLxJP2OutputFile(ILxImageFormat* format, CLxByteArray* target);
    ~CLxJP2OutputFile() override;

    uint32_t AddRef() override;
    uint32_t Release() override;
    int Close() override;
    int Abort() override;
    int DiscardLastFrames(uint32_t count) override;
    ILxImageFormat* GetImageFormat() override;
    int SetImageMetadata(uint32_t seq, const SLxPictureMetadata& metadata,
                         uint32_t reserved) override;
    int SetExperiment(const SLxExperiment& experiment, const CLxVariant* foreignItems) override;
    int SetEvents(const SLxExperimentRecord& events, uint32_t reserved) override;
    int Unsupported10(uint32_t) override { return -1506; }
    int SetImageBinary(const uint8_t* binary) override;
    int SetImageAttributes(const SLxImageAttributes& attributes) override;
    int SetCalibration(uint32_t seq, double calibration, double aspect, bool valid,
                       const CLxStringW& objective) override;
    int SetAcqTime(double time) override;
    int SetReportObjectsSeq(uint32_t seq, const CLxStringW& objects) override;
    int SetReportObjects(const CLxStringW& objects) override;
    int SetTextInfo(const SLxImageTextInfo& textInfo) override;
    int Unsupported18(uint32_t) override { return -2; }
    int SetImageDataFirst(const void* buffer, LX_PFN_PROGRESS progress, void* context) override
    {
        return SetImageData(0, buffer, progress, context);
    }
    int SetImageData(uint32_t seq, const void* buffer, LX_PFN_PROGRESS progress,
                     void* context) override;
    int SetImageTileFirst(int32_t tileX, int32_t tileY, const void* buffer,
                          LX_PFN_PROGRESS progress, void* context) override
    {
        return SetImageTile(0, tileX, tileY, buffer, progress, context);
    }
    int SetImageTile(uint32_t seq, int32_t tileX, int32_t tileY, const void* buffer,
                     LX_PFN_PROGRESS progress, void* context) override;
    int SetUnknownData(ILxImageUnknownData* keeper) override;
    int SetCustomData(const char16_t* name, const void* data, uint32_t size) override;
    int SetCustomDataSeq(const char16_t* name, uint32_t seq, const void* data,
                         uint32_t size) override;
    int SetCustomDataVar(const char16_t* name, const CLxVariant& data) override;
    int SetCustomDataVarSeq(const char16_t* name, uint32_t seq, const CLxVariant& data) override;
    int CreateInputFile(uint32_t seq, ILxInputImageFile** reader, uintptr_t extra) override;

    // Rate rules shared with the format class: types 0 and 2 get 0.0, any
    // other becomes 1 with the rate held in [0.000001, 1.0].
    static void AdjustCompression(int32_t& type, double& parameter);
    // The frame buffer stride of these attributes.
    static uint32_t FrameStride(const SLxImageAttributes& attributes);

    const SLxImageAttributes& Attributes() const { return m_attributes; }
    uint32_t VirtualComponents() const { return m_virtualComponents; }

  private:
    const char16_t* Where() const;
    // Where the frame about to be written begins: cut back to on failure,
    // and kept as the frame's place for DiscardLastFrames.
    void MarkFrameStart();
    // The file this writer made goes (the memory is emptied), as Abort
    // leaves the path; true when it could not be removed (a log record).
    bool RemoveWrittenFile();
    // The frame in hand failed with status: cut it off, refuse what follows.
    int FrameFailed(const char16_t* call, uint32_t seq, int status, const char* text);
    // A file this writer made whose document failed leaves the path (moved
    // beside it, or removed when empty).
    void SetAside(int status);
    // Refuses a call made after Close or Abort (a log record); true then.
    bool Ended(const char16_t* call) const;
    // Whether the file's last codestream box has its length (it is whole).
    bool LastBoxWhole() const;
    bool ValidAttributes() const;
    // A frame call without a buffer or valid attributes: -4, with a record
    // of which.
    int FrameRefused(const char16_t* call, uint32_t seq, const void* buffer) const;
    // A frame out of order: -1503, with a record.
    int OutOfOrder(const char16_t* call, uint32_t seq) const;
    SLxJ2KEncodeSettings Settings(uint32_t components) const;
    int Sequence(uint32_t seq, bool tile);
    // -4 with a log record when the experiment set holds no image of frame
    // seq, else 0.
    int PastExperiment(uint32_t seq, const char16_t* call) const;
    void StartCodestream(uint32_t components);
    void NextCodestream(uint32_t components);
    int Encode(const uint8_t* buffer, size_t pitch, LX_PFN_PROGRESS progress, void* context,
               bool wholeFrame);
    bool TilesRemain() const;
    // The own boxes after the codestreams, into file (the writer's own
    // descriptor), or by path when it is invalid (a copy being edited).
    // A failed read of the file is noted in readError (may be null).
    int WriteMetadata(LX_HFILE file, jp2_read_error* readError);
    // Close but for noting a failure that the destruction must not retry.
    int CloseOnce();
    // document: the path whose copy is merged, for the log records.
    int MergeFile(jp2_read_error& readError, const char16_t* document);
    // MergeFile and WriteMetadata on a copy of the file that then replaces
    // it: the old document or the edited one at every point.
    int EditThroughCopy();
    // -4 with a log record when the experiment set counts other frames
    // than the document being edited holds (after MergeFile), else 0.
    int LoopsFitFrames() const;
    // One text at the end of the side file, in side-file mode. The text is
    // formed only then, and left out when forming it was refused a block:
    // Close writes every text again.
    template <class MakeText> void AppendSideText(MakeText make) const
    {
        if (m_sidePath.IsEmpty())
            return;
        const uint64_t refused = lxmem::RefusedBlocks();
        try {
            const CLxStringA text = make();
            if (lxmem::RefusedBlocks() == refused)
                AppendSideTextFormed(text);
        } catch (const std::bad_alloc&) {
        }
    }
    void AppendSideTextFormed(const CLxStringA& text) const;
    void AppendSideTextsFormed(const std::vector<CLxStringA>& texts) const;
    // The side file's header: the identity of the file this writer writes.
    std::string SideFileHeader() const;
    // In side-file mode, once the first frame has made or opened the file:
    // the side file's header names it.
    void NameFileInSideFile() const;
    // A new document's temporary file gets a side file of its own when its
    // first frame makes it, with every text set so far: a killed writer's
    // file then opens with its metadata.
    void StartTemporarySideFile();
    // Close and Abort remove the side file, also when they fail.
    void DropSideFile();
    // The side file removed, unless the path names another file by now,
    // and let go.
    void ForgetSideFile() const;
    // A side file a killed writer left beside the document: its records
    // are taken into the document (by a repairing open) first.
    void TakeInLeftSideFile(const CLxStringW& side) const;
    CLxStringA FrameMetadataText(uint32_t seq) const;
    // A setter refused a block: nothing of it kept (a log record); -3.
    int NoMemory(const char16_t* call) const;
    // form() builds what a setter keeps, apart, and gives its status; -3
    // (NoMemory) when it was refused a block on the way.
    template <class Form> int Formed(const char16_t* call, Form form) const;
    // The experiment's box texts, current and old form (empty when the
    // tree is no simple chain).
    static int ExperimentTexts(const SLxExperiment& experiment, const CLxVariant* unknown,
                               CLxStringA& text, CLxStringA& textOld);

    // Where an own box goes in the tail that Close writes: boxes are written
    // in slot order (rank, then name, then frame index).
    struct Slot {
        int rank;
        CLxStringW name;
        uint32_t index;
        bool operator<(const Slot& o) const
        {
            if (rank != o.rank)
                return rank < o.rank;
            if (name != o.name)
                return name < o.name;
            return index < o.index;
        }
    };
    struct OwnBox {
        uint32_t type, code;
        std::vector<uint8_t> bytes;
    };
    void AddForeignItems(std::map<Slot, OwnBox>& tail) const;
    // Every own box Close writes, in order.
    std::map<Slot, OwnBox> BuildTail() const;
    static Slot SlotOf(uint32_t code, uint32_t index = 0, const CLxStringW& name = CLxStringW());

    CLxRefCount m_refs{0};
    ILxImageFormat* m_format = nullptr;
    CLxStringW m_path;
    CLxStringW m_sidePath;     // set in side-file mode, or at a new document's first frame
    mutable int m_sideFd = -1; // the side file, flocked from its making to its removal
    // Its system path and identity, kept from its making until it is
    // removed: its removal asks for no block, and a removal that failed is
    // tried again at the next end without the file held.
    mutable std::string m_sideSystemPath;
    mutable dev_t m_sideDevice = 0;
    mutable ino_t m_sideInode = 0;
    CLxByteArray* m_memory = nullptr;
    SLxImageAttributes m_attributes{};
    uint32_t m_virtualComponents = 1;
    uint32_t m_currentSequenceIdx = 0;
    bool m_clean = true;
    bool m_closeFailed = false; // the last Close reported a failure
    bool m_newFile = false;     // nothing was at the path when the writer was made
    std::unique_ptr<jp2_file_target> m_target;
    std::unique_ptr<jp2_encoder> m_encoder;
    std::unique_ptr<jp2_byte_sink> m_sink;
    uint32_t m_codestreams = 0;   // codestream boxes begun in the target
    bool m_frameStarted = false;  // the current frame has codestream bytes
    bool m_resume = false;        // frames were cut off: the next goes on at the cut
    bool m_wroteFile = false;     // this writer made the file (Abort removes only that)
    int m_failure = 0;            // a frame that was not stored; the document ends before it
    bool m_tailAllowed = true;    // after a failure: the kept frames take the metadata tail
    uint64_t m_frameStart = 0;    // offset (or memory size) where the current frame began
    uint32_t m_frameMapCount = 0; // box map entries before it
    // Where each frame held begins (the one being written included): its
    // first box's offset, or ~0 when it is not known, and the map entries
    // before it.
    struct FrameStart {
        uint64_t offset;
        uint32_t mapCount;
    };
    std::vector<FrameStart> m_frameStarts;
    SLxJP2PositionsInfo* m_map = nullptr;
    jp2_write_lock m_lock; // from opening the file to the end of Close or Abort
    // A new document is written beside its path (from the first frame) and
    // renamed over it by the Close that succeeds; m_filePath is the file
    // written, the temporary one or (for a temporary file another writer
    // puts in place) the path.
    SLxOutputReplacement m_replacement;
    CLxStringW m_filePath;
    // What the writer was given and may take: every setter asks it first.
    CLxWriterModel m_model{u"JPEG 2000", ELxWriterRoad::eNewOrEdit};
    bool m_ended = false; // Close finished (or gave up) or Abort: later Closes return
    int m_endStatus = 0;  // what the call that ended it returned

    // Metadata kept until Close.
    struct Calibration {
        bool set = false;
        double calibration = 0.0, aspect = 1.0;
        bool valid = false;
        CLxStringW objective;
    };
    std::vector<Calibration> m_calibrations;
    bool m_reportObjectsSet = false;
    CLxStringW m_reportObjects;
    std::map<uint32_t, CLxStringW> m_reportObjectsSeq;
    bool m_experimentSet = false;
    CLxStringA m_experiment, m_experimentOld; // box texts, built when set
    bool m_eventsSet = false;
    CLxStringA m_events;
    std::map<uint32_t, SLxPictureMetadata> m_pictureMetadata;
    bool m_textInfoSet = false;
    CLxStringW m_textInfo[14];
    std::vector<uint8_t> m_binaryLayer;
    std::map<CLxStringW, CLxStringA> m_customVariant; // box texts, built when set
    std::map<std::pair<CLxStringW, uint32_t>, CLxStringA> m_customVariantSeq;
    std::map<CLxStringW, std::vector<uint8_t>> m_customBinary;
    std::map<std::pair<CLxStringW, uint32_t>, std::vector<uint8_t>> m_customBinarySeq;
    // Boxes of the file being re-closed, written back unless set again.
    std::map<Slot, OwnBox> m_kept;
    ILxImageUnknownData* m_unknown = nullptr; // foreign boxes to copy, one reference
};
