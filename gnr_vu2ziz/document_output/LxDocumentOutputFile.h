// The SDK's output document over one format writer, shaped as its source
// input document. CJp2OutputFile takes its name from the exported factory;
// it writes QX2 and JPEG 2000 documents alike.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_vu2ziz/LxJp2OutputFile.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/common/LxWriterModel.h"
#include "w32_system/LxOutputReplacement.h"

class CJp2InputFile;
class ILxOutputImageFile;

class CJp2OutputFile final : public IJp2OutputFile
{
  public:
    // Takes one reference on the writer (made with count 0) and on the
    // source. The writer writes the replacement's temporary file, which
    // Release puts at the path once a frame is in it and removes otherwise.
    // After a failure to store anything the writer was given, or to close,
    // the temporary file stays as it is beside the path (the old file, or
    // none), and the log says so.
    CJp2OutputFile(ILxOutputImageFile* writer, CJp2InputFile* source,
                   SLxOutputReplacement replacement = SLxOutputReplacement());
    virtual ~CJp2OutputFile();
    CJp2OutputFile(const CJp2OutputFile&) = delete;
    CJp2OutputFile& operator=(const CJp2OutputFile&) = delete;

    // The record as SetImageInfo made it (unpadded rows); the writer is
    // given the same with padded rows.
    const SLxImageAttributes& Attributes() const { return m_attributes; }

    uint32_t Release() override;
    uint32_t GetImageCount() override;
    uint32_t GetSeqIndex(uint32_t* coordinates) override;
    bool SetImageInfo(uint32_t width, uint32_t height, uint32_t bits) override;
    bool WriteImage(uint32_t seq, const void* buffer) override;
    bool SetTime(uint32_t seq, double time) override;
    bool SetPosition(uint32_t seq, double x, double y, double z) override;
    bool SetWavelength(uint32_t seq, double wavelength, const char16_t* name, uint8_t r, uint8_t g,
                       uint8_t b) override;
    bool SetCalibration(uint32_t seq, double calibration, double aspect) override;
    bool SetObjective(uint32_t seq, const char16_t* name, double magnification,
                      double numericalAperture, double refractiveIndex) override;
    bool SetModality(uint32_t seq, uint32_t modality) override;

  private:
    uint32_t Channels() const;
    // The metadata record holds frame f (edits of another frame dropped):
    // as its last write carried it, or else as the source has it (the
    // defaults, marked unread, when the source's could not be read).
    void Prepare(uint32_t f);
    // Reads the source's record of the prepared frame if it was not read
    // yet, the edits set since carried over; false when it still cannot be.
    bool ReadPrepared();
    // The prepared frame's record and edits, set aside while another frame
    // is tried, and put back when the call is refused.
    struct SPrepared {
        SLxPictureMetadata metadata;
        uint32_t frame; // UINT32_MAX: none was prepared
        bool read;
        uint32_t edits;
    };
    SPrepared SetPreparedAside();
    void PutPreparedBack(SPrepared& aside);
    // The plane of seq, its frame's record prepared; null, and the record
    // prepared before kept, when the record has no such plane.
    SLxPicturePlaneDesc* PlaneOf(uint32_t seq);
    // Unpadded caller rows into the writer's padded ones.
    int WriteFrame(uint32_t f, const uint8_t* rows, uint64_t rowBytes);
    // Notes frame f as the writer took it; the status unchanged.
    int Written(uint32_t f, int status);
    // Notes the first failure to store; the status unchanged.
    int Stored(int status);
    // The closed document at its path, or the log record of why not.
    void PutInPlace(int closed);
    // What became of an image: refused (nothing changed for other frames),
    // taken, or taken dropping the incomplete frame of another (WriteImage
    // reports false).
    enum class ETaken { eRefused, eTaken, eTakenDropping };
    // Image seq of frame f, its record prepared.
    ETaken TakeImage(uint32_t seq, uint32_t f, const uint8_t* buffer);
    ETaken WriteChannel(uint32_t seq, uint32_t f, const uint8_t* buffer);

    ILxOutputImageFile* m_writer;
    CJp2InputFile* m_source;
    SLxImageAttributes m_attributes{};
    bool m_bInfoSet = false;
    uint64_t m_qwWriterRow = 0; // padded to 4
    SLxPictureMetadata m_metadata;
    uint32_t m_uiPrepared = UINT32_MAX;
    bool m_bPreparedRead = true;        // m_metadata is no stand-in for the source's
    uint32_t m_uiEdits = 0;             // the setters' fields (kEdit*) changed in it
    SLxPicBuf m_work{};                 // a frame being gathered channel by channel
    uint32_t m_uiGathered = UINT32_MAX; // the frame in m_work, none
    std::vector<bool> m_arrived;        // its channels given so far
    uint32_t m_uiMissing = 0;
    std::vector<uint8_t> m_padded; // one frame in the writer's rows
    SLxOutputReplacement m_replacement;
    // Frames given and written: Release finishes a document only with one.
    CLxWriterModel m_model{u"Output document", ELxWriterRoad::eNew};
    // The record each written frame was written with, for a write again.
    std::map<uint32_t, SLxPictureMetadata> m_writtenMetadata;
    int m_iStoreFailure = 0; // the first writer status that stored nothing
};
