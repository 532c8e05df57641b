// The reader of JPEG 2000 documents: standard JP2 files with this system's
// own metadata boxes and box map after the codestreams, or plain JP2 files
// of any other program.
//
// Opening reads the box map (or walks the boxes), the codestream headers,
// the advanced attributes, the side file and the custom binary data; every
// other record is found and parsed on its first request and kept. A file
// left by a writer that stopped (side file, open-ended or cut last
// codestream) is repaired on open where it may be written; otherwise it is
// read as repaired in memory only.
//
// A reader of a path opens the file once and reads that open file for its
// whole life, whatever later happens to the path (a new document renamed
// over it, its removal). Frames are decoded with positioned reads, so that
// several threads may decode frames of one such reader at once (the
// decoding operations); everything else, and a reader of a memory block,
// is used by one thread at a time.
//
// Frame f is codestream f, or codestreams f x V .. f x V + V - 1 when the
// document has V virtual components. Frame buffers are interleaved, rows
// CalcWidthBytes(width, bits in memory, components, 4) apart (the padding
// written as zeros); the three colours of a colour frame go to memory in
// B, G, R order, every other frame's channels (and virtual components) in
// their own order. No operation throws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_metaformats/LxValueRecords.h"
#include "gnr_system/LxByteArray.h"
#include "gnr_system/LxRefCount.h"
#include "gnr_system/string/LxString.h"
#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2LazyRecord.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"
#include "w32_system/memory/LxAllocRefusals.h"

class CLxJP2UnknownData;
struct SLxJP2OwnBox;
struct SLxJP2OwnText;

// A codestream's source and the decoder that has read its main header over
// it (nothing decoded yet); length is the codestream's length the decoder
// was given.
struct SLxJP2OpenedCodestream {
    jp2_file_source source;
    jp2_decoder decoder;
    uint64_t length = 0;
};

// One frame's calibration.
struct SLxJP2Calibration {
    double dCalibration = 0.0;
    double dAspect = 1.0;
    bool bValid = false;
    CLxStringW wsObjective;
};

// One parsed picture metadata record.
struct SLxJP2FrameMetadata {
    SLxPictureMetadata metadata;
    CLxVariant variant;
};

class CLxJP2InputFile : public ILxInputImageFile
{
  public:
    // Opens the file; throws CLxJP2ErrorException ("Invalid file: " and why,
    // -9) when it is not a readable JPEG 2000 document. The format may be
    // null.
    CLxJP2InputFile(ILxImageFormat* format, const char16_t* path);
    // A document held in the caller's bytes, which must outlive the reader:
    // no box map, side file or UUID boxes.
    CLxJP2InputFile(ILxImageFormat* format, CLxByteArray* bytes);
    // The frames a writer has written so far, its records given as the own
    // boxes its Close would write. Throws as above.
    CLxJP2InputFile(ILxImageFormat* format, const char16_t* path,
                    const std::vector<SLxJP2OwnBox>& writerBoxes);
    ~CLxJP2InputFile() override;

    uint32_t AddRef() override;
    uint32_t Release() override;
    ILxImageFormat* GetImageFormat() override;
    int GetImageMetadata(uint32_t seq, SLxPictureMetadata& metadata, uint32_t reserved) override;
    // Whether the file holds a picture-metadata record of frame seq, as the
    // last GetImageMetadata of it found: the defaults of a frame without
    // one hold no time of it.
    bool HoldsImageMetadata(uint32_t seq) const
    {
        return seq < m_metadata.size() && m_metadata[seq].HasText();
    }
    int GetExperiment(SLxExperiment& experiment, uint32_t reserved) override;
    int GetEvents(SLxExperimentRecord& events, uint32_t reserved) override;
    int Unsupported7(uint32_t) override { return -1506; }
    int GetImageBinary(uint8_t* binary) override;
    int GetImageInfo(uint32_t& width, uint32_t& height, uint32_t& bitsPerComponent,
                     uint32_t& components) override;
    int CheckPixelFormat(uint32_t pixelFormat) override;
    int GetImageAttributes(SLxImageAttributes& attributes) override;
    int GetCalibration(uint32_t seq, double& calibration, double& aspect,
                       CLxStringW& objective) override;
    int GetAcqTime(double& time) override;
    int GetReportObjectsSeq(uint32_t seq, CLxStringW& objects) override;
    int GetReportObjects(CLxStringW& objects) override;
    int GetTextInfo(SLxImageTextInfo& textInfo) override;
    int Unsupported17(uint32_t) override { return -2; }
    int GetPreviewImage(uint32_t& width, uint32_t& height, uint8_t* destination, bool keepSize,
                        uint32_t reserved1, uint32_t reserved2) override;
    int GetImageDataFirst(void* buffer, uint32_t extra1, uint32_t extra2) override;
    int GetImageData(uint32_t seq, void* buffer, uint32_t extra1, uint32_t extra2) override;
    int GetImageRegionFirst(uint32_t tileX, uint32_t tileY, uint32_t width, uint32_t height,
                            void* buffer, uint32_t extra1, uint32_t extra2) override;
    int GetImageRegion(uint32_t seq, uint32_t tileX, uint32_t tileY, uint32_t width,
                       uint32_t height, void* buffer, uint32_t extra1, uint32_t extra2) override;
    int GetImageRegionScaled(uint32_t seq, uint32_t viewWidth, uint32_t viewHeight, uint32_t x,
                             uint32_t y, uint32_t width, uint32_t height, void* buffer,
                             uint32_t extra1, uint32_t extra2) override;
    int GetUnknownData(ILxImageUnknownData** keeper) override;
    int Unsupported25(uint32_t, uint32_t) override { return -2; }
    int GetImageDataComponent(uint32_t seq, uint32_t component, void* destination,
                              uint32_t destinationWidthBytes,
                              uint32_t destinationComponents) override;
    int GetCustomData(const char16_t* name, CLxByteArray& data) override;
    int GetCustomDataSeq(const char16_t* name, uint32_t seq, CLxByteArray& data) override;
    int GetCustomDataVar(const char16_t* name, CLxVariant& data) override;
    int GetCustomDataVarSeq(const char16_t* name, uint32_t seq, CLxVariant& data) override;

    // For tests: the number of own XML boxes read after the open.
    uint32_t GetBoxesReadCount() const { return m_boxesRead; }
    // Whether the open repaired the file in place.
    bool WasRepairedInPlace() const { return m_repairedInPlace; }
    // For tests: whether the decoder that read codestream 0's header at the
    // open waits for that codestream's first decoding.
    bool KeepsOpenedDecoder();
    // The most that the decoders kept from opens hold across all readers,
    // by the library's own reading of a header: about 9 KB a tile and 1.1 KB
    // a tile and component.
    static constexpr uint64_t kKeptDecoderBytes = uint64_t(64) << 20;
    static uint64_t OpenedDecoderBytes(uint64_t tiles, uint32_t components);
    // For tests: the bytes the kept decoders of all readers are counted.
    static uint64_t KeptDecoderBytes();

  private:
    struct CustomVar {
        ELxJP2RecordState eState = eJp2RecordNotLookedUp;
        std::string sText;  // the whole own box text, written back as it is
        size_t uiInner = 0; // its variant XML
        size_t uiInnerSize = 0;
        CLxVariant variant;
    };

    // Opening.
    void OpenPath();
    void OpenBytes();
    void ReadCodestreamFacts(jp2_file_source& source, jp2_decoder& decoder);
    // Keeps the decoder that read codestream 0's header at the open for
    // the first decoding of that codestream, where it is the decoder that
    // decoding would open: the library's reading of the header sets up
    // every tile, which in a file of thousands of tiles costs as much as a
    // small region's decoding. The decoders kept across all readers hold
    // at most kKeptDecoderBytes: a newer one makes the oldest go.
    void KeepOpened(std::unique_ptr<SLxJP2OpenedCodestream> opened);
    // What KeepOpened keeps, counted as `bytes` against the bound.
    void StoreOpened(std::unique_ptr<SLxJP2OpenedCodestream> opened, uint64_t bytes);
    // Gives back the decoder kept for this reader, if any.
    void DropOpened();
    // The readers of the opening note a failed read of the file in
    // readError: what they found may then be wrong.
    uint32_t CountCodestreamsByWalking(bool& lastIncomplete, jp2_read_error& readError);
    void ReadAllXmlBoxes(jp2_read_error& readError);
    // The side file, open for reading, or -1; absent: there is none.
    int OpenSideFile(bool& absent);
    // Whether the path names the file the reader opened.
    bool PathNamesOpenFile() const;
    // Takes the side file open as fd unless a writer at work holds it;
    // true when its texts were taken.
    bool ReadSideFile(int fd, jp2_read_error& readError);
    void ReadUuidBoxes(jp2_read_error& readError);
    void ReadUuidContents(const uint8_t* id, std::vector<uint8_t>& data);
    // Keeps a custom data variant text (of the code; of either kind when
    // the code is 0) unless its name and frame have one; false when the
    // text is none.
    bool KeepCustomVarText(uint32_t code, const uint8_t* text, size_t size);
    void FinishFrameCount();
    // refused: the refused-block count before the records were read.
    void RepairOrRecord(bool sideFile, uint64_t refused);
    // Writes the repaired form of the reader's file, its first
    // keepCodestreams codestreams and its metadata, to `to` (opened for
    // writing, empty) and makes its box map; false with why otherwise.
    bool WriteRepairedCopy(uint32_t keepCodestreams, LX_HFILE to, SLxJP2PositionsInfo*& newMap,
                           std::string& why);
    bool RepairExperimentRecord();
    // The AIM1 text to write back (repaired when it was).
    std::string ExperimentTextForRewrite() const;

    // Records.
    void ReadRecord(const uint8_t* text, size_t size);
    // A failed read of the file is noted in readError (may be null).
    bool ReadXmlBoxAt(int entry, jp2_read_error* readError);
    // Reads the one record box of the code once: 0, or -3 / -9 when the
    // read failed (the box is looked up again next time).
    int LookUp(uint32_t code, ELxJP2RecordState& state);
    bool FindFrameRecord(uint32_t code, uint32_t seq, jp2_read_error* readError);
    template <class T> void Grow(std::vector<CLxJP2LazyRecord<T>>& v, uint32_t index);
    int CalibrationOf(uint32_t seq, SLxJP2Calibration& out);
    int FindCustomVar(uint32_t code, const char16_t* name, uint32_t seq, CustomVar*& found);

    // Pixels.
    int DecodeFrame(uint32_t seq, void* buffer, uint32_t stride, uint32_t reduce,
                    const SLxJ2KArea& area, uint32_t outWidth, uint32_t outHeight);
    bool OpenCodestream(jp2_file_source& source, uint32_t index);
    // What the walk over codestream `index` found, from the open or an
    // earlier decoding, or walked now and kept: the walk over the headers
    // of a file of many tiles costs as much as a small region's decoding.
    SLxJ2KCodestreamWalk KnownWalk(jp2_file_source& source, uint32_t index);
    // The decoder kept from the open for codestream `index`, once; null
    // for any other codestream or after it was taken.
    std::unique_ptr<SLxJP2OpenedCodestream> TakeOpened(uint32_t index);
    uint32_t RowBytes(uint32_t width) const;
    uint32_t PreviewFrame();

    // Counted before the members below are made: a record made without
    // its name (a refused block) would be written back damaged.
    uint64_t m_refusedAtStart = lxmem::RefusedBlocks();
    CLxRefCount m_refs{0};
    ILxImageFormat* m_format = nullptr;
    CLxStringW m_path;
    jp2_read_file m_file; // everything the reader of a path reads
    CLxByteArray* m_bytes = nullptr;

    uint32_t m_frameCount = 0;
    uint32_t m_codestreamCount = 0;
    SLxImageAttributes m_attributes{};
    uint32_t m_codestreamComponents = 0;
    uint32_t m_codestreamDepth = 16;     // the deepest channel's bits
    uint32_t m_minLevels = 0;            // wavelet levels of codestream 0
    uint32_t m_gridX0 = 0, m_gridY0 = 0; // image origin of codestream 0
    bool m_colourFrame = false;          // three colour channels, nothing else
    SLxJP2PositionsInfo* m_map = nullptr;
    bool m_sideFileUsed = false;
    bool m_sideFileUnread = false;  // there, but it did not open
    bool m_readingSideFile = false; // its texts are being taken
    // The side file set the experiment without its old form: the
    // document's old form would contradict it.
    bool m_experimentOldWithdrawn = false;
    bool m_opening = true; // the advanced attributes may still be read
    bool m_repairedInPlace = false;
    bool m_ownBoxesFound = false; // own xml or uuid boxes, found without a map
    uint32_t m_boxesRead = 0;
    std::mutex m_walkLock; // held only to look up or add an answer
    std::map<uint32_t, SLxJ2KCodestreamWalk> m_walks;

    CLxJP2LazyRecord<CLxVariant> m_experiment;    // AIM1
    CLxJP2LazyRecord<CLxVariant> m_experimentOld; // AIMD
    CLxJP2LazyRecord<int> m_events;               // IEVE
    CLxJP2LazyRecord<SLxImageTextInfo> m_textInfo;
    CLxJP2LazyRecord<int> m_reportObjects; // SROB
    std::vector<CLxJP2LazyRecord<SLxJP2Calibration>> m_calibrations;
    std::vector<CLxJP2LazyRecord<SLxJP2FrameMetadata>> m_metadata;
    std::vector<CLxJP2LazyRecord<int>> m_frameReports; // VROB
    int m_searchCalibration = 0;
    int m_searchMetadata = 0;
    int m_searchCustom = 0;
    int m_searchCustomSeq = 0;
    bool m_calibrationFromHeader = false;
    SLxJP2Calibration m_headerCalibration;
    std::string m_arttText;
    std::string m_acalText;
    // The old form's box, looked up for frame 0 only when the file holds no
    // record of frame 0's own.
    ELxJP2RecordState m_acalState = eJp2RecordNotLookedUp;

    std::map<CLxStringW, CLxByteArray> m_binary;
    std::map<std::pair<CLxStringW, uint32_t>, CLxByteArray> m_binarySeq;
    std::vector<uint8_t> m_imageBinary;
    bool m_haveImageBinary = false;
    std::map<CLxStringW, CustomVar> m_customVars;
    std::map<std::pair<CLxStringW, uint32_t>, CustomVar> m_customVarsSeq;

    CLxJP2UnknownData* m_unknown = nullptr;
};

// LX_CreateJp2InputFile without its trace record: null with the reason in
// why, for a caller that records the refusal itself.
ILxInputImageFile* LX_OpenJp2InputFile(const char16_t* path, std::string& why);
