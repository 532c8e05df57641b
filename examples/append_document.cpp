// Adds 3 time points to a QX2 document that write_document made (16-bit
// samples, time the outermost loop). Usage: append_document PATH
#include <cstdio>
#include <vector>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return std::fprintf(stderr, "usage: append_document PATH\n"), 2;
    const uint32_t added = 3;
    const CLxStringW path{CLxStringA(argv[1])}; // UTF-8 to UTF-16

    // What the document holds: its attributes (frame count included), its
    // loops and the picture metadata of its frames.
    ILxInputImageFile* reader = LX_CreateQx2InputFile(path.GetString());
    if (!reader)
        return std::fprintf(stderr, "not a QX2 document: %s\n", argv[1]), 1;
    reader->AddRef();
    SLxImageAttributes a{};
    SLxExperiment stored;
    SLxPictureMetadata md;
    int status = reader->GetImageAttributes(a);
    if (status == 0)
        status = reader->GetExperiment(stored, 0);
    if (status == 0)
        status = reader->GetImageMetadata(0, md, 0);
    reader->Release();
    if (status != 0 || stored.eType != SLxExperiment::eEtTime || a.uiBpcInMemory != 16)
        return std::fprintf(stderr, "not a document of write_document's kind: %d\n", status), 1;

    // The frames stored are uiSequenceCount as read: the frames the document
    // holds, where adding goes on (a count given to a writer is only a plan).
    // The frames of one time point come from the loops below it; the stored
    // frames must fill whole time points.
    const uint32_t before = stored.uLoopPars.sTimeLoop.uiCount;
    const uint32_t frames = a.uiSequenceCount;
    const uint32_t perTime = before ? CLxExperimentAPI::GetAllImagesCount(&stored) / before : 0;
    if (perTime == 0 || frames != before * perTime)
        return std::fprintf(stderr, "%u frames do not fill %u time points\n", frames, before), 1;

    // The loops again with `added` more time points: the new frames must be
    // covered, or the writer refuses them (-4; no image would show them).
    SLxExperiment* grown = nullptr;
    SLxExperiment::Alloc(&grown);
    SLxExperiment::Init(*grown, SLxExperiment::eEtTime, true, before + added, 0, 1);
    grown->uLoopPars.sTimeLoop.dPeriod = stored.uLoopPars.sTimeLoop.dPeriod;
    grown->ppNextLevelEx[0] = stored.ppNextLevelEx[0]; // the levels below move over
    stored.ppNextLevelEx[0] = nullptr;

    // Appending: the attributes again (the writer keeps none of the file's),
    // the grown loops, then frames from the next index on.
    ILxOutputImageFile* writer = LX_CreateQx2OutputFile(path.GetString(), true);
    if (!writer)
        return SLxExperiment::FreeRecursive(grown), std::fprintf(stderr, "cannot append\n"), 1;
    writer->AddRef();
    status = writer->SetImageAttributes(a);
    if (status == 0)
        status = writer->SetExperiment(*grown, nullptr);
    // Samples of 16 bits (as write_document's), in rows of uiWidthBytes.
    std::vector<uint16_t> frame(size_t(a.uiWidthBytes) / 2 * a.uiHeight);
    for (uint32_t f = frames; status == 0 && f < frames + added * perTime; ++f) {
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = uint16_t((f * 300 + i) & 0xFFF);
        md.dTimeMSec = grown->uLoopPars.sTimeLoop.dPeriod * (f / perTime);
        status = writer->SetImageMetadata(f, md, 0);
        if (status == 0)
            status = writer->SetImageData(f, frame.data(), nullptr, nullptr);
    }
    if (status == 0)
        status = writer->Close();
    writer->Release();
    SLxExperiment::FreeRecursive(grown);
    if (status != 0)
        return std::fprintf(stderr, "appending failed: %d\n", status), 1;
    std::printf("added %u frames to %s\n", added * perTime, argv[1]);
    return 0;
}
