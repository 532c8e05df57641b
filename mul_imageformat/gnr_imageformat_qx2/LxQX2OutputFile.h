// The QX2 writer: CLxQX2OutputFile_V02 writes every new file ("Ver2.1"),
// CLxQX2OutputFile_V01 adds to files of "Ver1.0". One writer with the
// version as its policy: version 1.0 stores picture metadata and
// calibration per frame, frame chunks without a time header, no time cache,
// no space reservation, and always recomputes the row size.
//
// Each setter writes its chunk at once; the attributes, the time cache and
// the kept foreign chunks are written at Close, which then writes the map.
// The chunk layer holds the file's write lock from open to Close. A new
// document is written beside its path and takes it at Close (see
// TakeReplacement); after Close or Abort the writer takes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_system/LxByteArray.h"
#include "gnr_system/LxRefCount.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/common/LxWriterModel.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2FrameEncoder.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2XmlChunk.h"
#include "w32_system/LxOutputReplacement.h"

// The disk space a version 2.1 writer reserves for frameCount frames of
// these attributes: their raw bytes rounded up to 4096, at least 40,960,000.
uint64_t LX_QX2ReservationSize(const SLxImageAttributes& attributes, uint64_t frameCount);

class CLxQX2OutputFile : public ILxOutputImageFile
{
  public:
    uint32_t AddRef() override;
    uint32_t Release() override;
    int Close() override;
    int Abort() override;
    // Frames stay as given: nothing is discarded (0; -9 after Close or Abort).
    int DiscardLastFrames(uint32_t) override { return Ended(u"DiscardLastFrames") ? -9 : 0; }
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
    int SetImageDataFirst(const void* buffer, LX_PFN_PROGRESS progress, void* context) override;
    int SetImageData(uint32_t seq, const void* buffer, LX_PFN_PROGRESS progress,
                     void* context) override;
    // Tiles: -2 with a log record (frames are stored whole).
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
    ~CLxQX2OutputFile() override;

    // Adding to a version 2.1 file: its stored time cache (read by the
    // opener) is kept as the start of this writer's, so Close does not drop
    // earlier frames' times. False when a block was refused: the writer is
    // then of no use, and Discard ends it.
    bool KeepStoredTimes(const CLxByteArray& stored);
    // Ends a writer that was never handed out without writing anything.
    void Discard() { m_model.NoteEnded(); }
    // Adding to a file: the frames its experiment covers and the frames it
    // holds. Frames past the experiment are refused until SetExperiment
    // covers them, and no experiment may hide the frames stored. After
    // KeepStoredTimes: a stored time past the frames held stays as stored,
    // but is no time of a frame added there.
    void KeepStoredShape(uint64_t experimentFrames, uint32_t storedFrames);
    // Adding to a file: the attributes its frames were stored with. The
    // frames added have their shape (SetImageAttributes refuses another)
    // and are stored in their layout.
    void KeepStoredAttributes(const SLxImageAttributes& stored);
    // Adding to a file: the loops that place its stored frames (null when
    // it has none). Loops set later may only grow the outermost loop.
    void KeepStoredLoops(std::unique_ptr<SLxExperiment, void (*)(SLxExperiment*)> loops);

    // The writer made its file (created or emptied it): when Close fails,
    // the file leaves the path (moved beside it as "<name>.partial-XXXXXX",
    // where it opens with what was stored), so nothing there looks like a
    // document. A file added to stays.
    void MadeItsFile() { m_bMadeFile = true; }
    // A new document written beside its path (the chunker is open on the
    // temporary file): Close with a frame stored renames it over the path;
    // Close without one, Abort and a failure leave the path as it was.
    void TakeReplacement(SLxOutputReplacement replacement)
    {
        m_replacement = std::move(replacement);
    }

    bool IsVersion1() const { return m_bVersion1; }
    // The disk space SetExperiment asked the chunk layer to reserve (0: none).
    uint64_t GetReservedSize() const { return m_qwReserved; }

  protected:
    // Takes over a chunker opened for writing.
    CLxQX2OutputFile(ILxImageFormat* format, const CLxStringW& fileName,
                     std::unique_ptr<CLxFileChunker> chunker, bool version1);

  private:
    int CloseOnce();
    // Puts the new document in place, or leaves the path as it was when
    // status is a failure; the status Close returns.
    int EndReplacement(int status);
    // Refuses a call made after Close or Abort (-9, with a log record).
    bool Ended(const char16_t* call) const;
    // -4 with a log record: a frame index or a name no chunk can hold.
    int FrameIndexRefused(const char16_t* call, uint32_t seq) const;
    int NameRefused(const char16_t* call, const char16_t* name) const;

    // Each write names the interface call it serves, for the log record of
    // its failure.
    int WriteAttributes(const char16_t* call);
    // refused: the heap's refusal count before v was built; a block refused
    // since fails the write (a variant drops what it cannot store).
    int WriteXml(const char16_t* call, const char* name, const CLxVariant& v, uint64_t refused);
    int WriteText(const char16_t* call, const char* name, const CLxStringW& text);
    int CustomName(int kind, const char16_t* name, uint32_t seq, CLxStringA& out);
    // SetCustomData and SetCustomDataSeq: their checks, records and write.
    int WriteCustomBytes(const char16_t* call, int kind, const char16_t* name, uint32_t seq,
                         const void* data, uint32_t size);
    // The keeper's chunks into the file: 0, or -3 when a block was refused
    // (a chunk may then be missing; its read and write failures are kept
    // for Close as any other).
    int WriteForeignChunks();
    // The chunk layer's status of writing chunk for call, unchanged. A
    // failure to store is logged with the path and kept for Close.
    int Stored(int status, const char16_t* call, const char* chunk);
    // -3 with a log record: call was refused a block and stored nothing
    // (the document stays whole).
    int NoMemory(const char16_t* call) const;
    // Stored, but a chunk write refused memory wrote nothing: it fails the
    // call, not the document.
    int StoredItem(int status, const char16_t* call, const char* chunk);
    const char16_t* Where() const;
    // -4 with a log record when experiment shows a frame the file held
    // before this writer at another place than its stored loops did; -3
    // (a log record) without the memory to compare.
    int MovesStoredFrames(const SLxExperiment& experiment) const;
    // Ends a writer that stored no frame with status: no document is made
    // or changed.
    int CloseWithoutFrame(int status);

    int SetFrameTime(uint32_t seq, double time, int state);
    // Room for frame seq's time, so that SetFrameTime cannot fail on it.
    int HoldFrameTime(uint32_t seq);
    int GetFrameTime(uint32_t seq, double* time);
    int MarkFrameWritten(uint32_t seq);
    // The time cache as stored: one little-endian double per frame.
    CLxByteArray TimesBytes() const;

    CLxRefCount m_refCount{0};
    ILxImageFormat* m_pFileFormat;
    CLxStringW m_fileName;
    std::unique_ptr<CLxFileChunker> m_fileChunker;
    CLxQX2Serializer m_serializer;
    ILxImageUnknownData* m_pUnknownData = nullptr;
    // What the writer was given and may take: every setter asks it first.
    CLxWriterModel m_model{u"QX2", ELxWriterRoad::eNew};
    int m_iClosed = 0; // what the Close or Abort that ended the writer returned
    SLxOutputReplacement m_replacement;
    bool m_bMadeFile = false;
    // The first write that did not store its chunk: the document lacks it,
    // and Close reports it.
    int m_iWriteFailure = 0;
    std::vector<double> m_times; // ms per sequence index, -1.0 unknown
    // 0 no time, 1 time set, 2 time set and frame written (or stored in the
    // file added to), 3 (kStoredPastFrames) a stored time past its frames.
    std::vector<uint8_t> m_states;
    // Times of records given after their frame's data, for that frame's
    // data given again.
    std::map<uint32_t, double> m_againTimes;
    SLxImageAttributes m_attributes{};
    // The stride of the caller's frame buffers, as declared: the attributes
    // chunk replaces m_attributes' with the stored one.
    uint32_t m_callerStride = 0;
    // Whether an attributes chunk precedes this writer's first frame.
    bool m_bAttributesAhead = false;
    bool m_bMetadataWritten = false;
    // Version 2's one record: the frame its name gives, that frame's time
    // and day, and the components it describes (0: none).
    uint32_t m_recordSeq = 0;
    double m_recordTime = 0.0;
    double m_recordDay = 0.0;
    uint32_t m_recordComponents = 0;
    // The attributes of the file added to, when it holds frames.
    bool m_bStoredAttributes = false;
    SLxImageAttributes m_storedAttributes{};
    // The components the picture metadata taken describes (0: none).
    uint32_t m_metadataComponents = 0;
    std::unique_ptr<SLxExperiment, void (*)(SLxExperiment*)> m_storedLoops{
        nullptr, SLxExperiment::FreeRecursive};
    bool m_bChunkStored = false; // a setter stored a chunk
    bool m_bFrameStored = false; // SetImageData stored a frame
    uint64_t m_qwReserved = 0;
    CLxQX2FrameEncoder m_encoder;
    const bool m_bVersion1;
};

class CLxQX2OutputFile_V02 : public CLxQX2OutputFile
{
  public:
    CLxQX2OutputFile_V02(ILxImageFormat* format, const CLxStringW& fileName,
                         std::unique_ptr<CLxFileChunker> chunker)
        : CLxQX2OutputFile(format, fileName, std::move(chunker), false)
    {
    }
};

class CLxQX2OutputFile_V01 : public CLxQX2OutputFile
{
  public:
    CLxQX2OutputFile_V01(ILxImageFormat* format, const CLxStringW& fileName,
                         std::unique_ptr<CLxFileChunker> chunker)
        : CLxQX2OutputFile(format, fileName, std::move(chunker), true)
    {
    }
};
