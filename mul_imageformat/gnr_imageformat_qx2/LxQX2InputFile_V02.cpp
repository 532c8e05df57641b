#include <cmath>
#include <cstring>

#include "gnr_metaformats/LxPictureMetadataMove.h"
#include "mul_imageformat/common/LxDefaultPictureMetadata.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxChunkLayout.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ChunkNames.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ExperimentLink.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2InputFile.h"
#include "w32_system/memory/LxAllocRefusals.h"

using namespace LxQX2Names;

namespace
{

constexpr double kMSecPerDay = 86400000.0;
constexpr int kNotFound = -13;

// The names through which a writer once refreshed its reader; a reader
// refuses them from anyone else.
bool IsWritersName(const char16_t* name)
{
    static const char16_t* const kNames[] = {u"HACK_SET_m_uiTotalSeqCount",
                                             u"HACK_SET_m_fileChunker"};
    for (const char16_t* known : kNames) {
        const char16_t* a = name;
        const char16_t* b = known;
        while (*a && *a == *b)
            ++a, ++b;
        if (*a == *b)
            return true;
    }
    return false;
}

} // namespace

CLxQX2InputFile_V02::CLxQX2InputFile_V02(ILxImageFormat* format, const CLxStringW& fileName,
                                         const CLxFileChunker& chunker)
    : CLxQX2InputFile(format, fileName, chunker, false), m_times(1024)
{
}

int CLxQX2InputFile_V02::Create(ILxImageFormat* format, const CLxStringW& fileName,
                                const CLxFileChunker& chunker, ILxInputImageFile** reader)
{
    return MakeRepaired<CLxQX2InputFile_V02>(format, fileName, chunker, reader);
}

int CLxQX2InputFile_V02::CreateFromWriter(ILxImageFormat* format, const CLxStringW& fileName,
                                          const CLxFileChunker& writerChunker,
                                          const CLxByteArray& times, CLxQX2InputFile_V02** reader)
{
    const int rc = Make(format, fileName, writerChunker, reader);
    if (rc != 0)
        return rc;
    (*reader)->m_times = times;
    int taken = (*reader)->m_times.GetSize() == times.GetSize() ? 0 : -3;
    if (taken == 0)
        taken = (*reader)->TakeWritersState();
    if (taken != 0) {
        delete *reader;
        *reader = nullptr;
    }
    return taken;
}

int CLxQX2InputFile_V02::RefreshFromWriter(uint32_t frameCount, const CLxByteArray& times,
                                           const CLxFileChunker& writerChunker)
{
    const int rc = m_chunker.CopyMapFrom(&writerChunker);
    if (rc != 0)
        return rc;
    m_bFromWriter = true;
    m_frameCount = frameCount;
    m_times = times;
    if (m_times.GetSize() != times.GetSize())
        return -3;
    // Repaired anew from the stored loops: a copy cut to fewer frames, or
    // left out, would hide frames added since.
    if (m_pExperiment) {
        m_pExperiment.reset();
        RepairExperimentCopy();
    }
    return 0;
}

const CLxByteArray& CLxQX2InputFile_V02::Times(int* status)
{
    *status = 0;
    if (m_times.GetSize() > 0)
        return m_times;
    if (!m_bFileTimesRead) {
        const int rc = ReadChunk(kTimeCache, m_fileTimes);
        if (rc != 0)
            m_fileTimes.SetSize(0);
        // A cache that is there but could not be read is asked for again;
        // meanwhile no frame gets another's time.
        if (rc != 0 && rc != -13) {
            *status = rc;
            return m_fileTimes;
        }
        // A writer's reader asks again: the cache is written at Close.
        m_bFileTimesRead = !m_bFromWriter;
    }
    return m_fileTimes;
}

int CLxQX2InputFile_V02::GetImageMetadata(uint32_t seq, SLxPictureMetadata& metadata, uint32_t)
{
    // Records are copied through calls that drop the planes or spectra they
    // cannot store: a block refused anywhere fails the call.
    const uint64_t refused = lxmem::RefusedBlocks();
    if (!m_bMetadataLoaded) {
        // The one stored record, whatever index its first writer gave it.
        bool found = false;
        uint32_t first = 0, index = 0;
        CLxStringA name;
        int rc = m_chunker.GetNextChunkName(name, nullptr);
        while (rc == 0) {
            if (ParseIndexed(name, kMetadataPrefix, &index) && (!found || index < first)) {
                first = index;
                found = true;
            }
            CLxStringA next;
            rc = m_chunker.GetNextChunkName(next, name);
            name = next;
        }
        if (rc != kNotFound)
            return rc;
        rc = found ? ReadMetadata(Indexed(kMetadataPrefix, first), m_metadata)
                   : DefaultMetadata(m_metadata);
        if (rc != 0)
            return rc;
        if (lxmem::RefusedBlocks() != refused)
            return -3;
        m_metadataSeq = found ? first : UINT32_MAX;
        m_bMetadataLoaded = true;
    }
    SLxPictureMetadata md = m_metadata;
    int status = 0;
    const CLxByteArray& times = Times(&status);
    if (status != 0)
        return status;
    // A frame's time is its entry in the cache; past the cache (a document
    // written with each frame's metadata after its data has none) it is the
    // stored record's time only for the frame whose record that is: for any
    // other it is another frame's.
    double entry = -1.0;
    if (seq < times.GetSize() / 8) {
        const uint64_t bits = LxChunkLayout::ReadLE64(times.GetData() + size_t(seq) * 8);
        memcpy(&entry, &bits, sizeof entry);
        if (!std::isfinite(entry))
            entry = -1.0;
    } else if (seq == m_metadataSeq) {
        entry = m_metadata.dTimeMSec;
    }
    // The frame's day is the stored day moved by the distance between the
    // two acquisition times; an unknown time keeps the stored day.
    if (entry != -1.0) {
        const double stored = m_metadata.dTimeMSec < 0.0 ? 0.0 : m_metadata.dTimeMSec;
        if (m_metadata.dTimeAbsolute >= 0.0)
            md.dTimeAbsolute = m_metadata.dTimeAbsolute + (entry - stored) / kMSecPerDay;
    }
    md.dTimeMSec = entry;
    if (lxmem::RefusedBlocks() != refused)
        return -3;
    LX_MovePictureMetadata(metadata, md);
    return 0;
}

int CLxQX2InputFile_V02::DefaultMetadata(SLxPictureMetadata& metadata)
{
    SLxImageAttributes attributes;
    const int rc = GetImageAttributes(attributes);
    if (rc != 0)
        return rc;
    LX_DefaultPictureMetadata(metadata, attributes.uiComp, true);
    // An uncalibrated frame is stored with calibration 0.0.
    double calibration = 0.0, aspect = 1.0;
    CLxStringW objective;
    if (GetCalibration(0, calibration, aspect, objective) == 0 && calibration > 0.0) {
        metadata.dCalibration = calibration;
        metadata.dAspect = aspect;
        metadata.wsObjectiveName = objective;
        metadata.bCalibrated = true;
    }
    return 0;
}

int CLxQX2InputFile_V02::GetCustomDataSeq(const char16_t* name, uint32_t seq, CLxByteArray& data)
{
    if (name && IsWritersName(name))
        return -4;
    return CLxQX2InputFile::GetCustomDataSeq(name, seq, data);
}
