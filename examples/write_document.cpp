// Writes a new document: 3 time points x 5 Z planes x 2 channels of
// 40 x 30 pixels, 12 significant bits in 16. Usage: write_document PATH
// (a path ending in .jp2 gives JPEG 2000, any other QX2).
#include <cstdio>
#include <cstring>
#include <vector>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return std::fprintf(stderr, "usage: write_document PATH\n"), 2;
    const uint32_t times = 3, planes = 5, channels = 2, width = 40, height = 30;
    const CLxStringW path{CLxStringA(argv[1])}; // UTF-8 to UTF-16
    const size_t length = std::strlen(argv[1]);
    const bool jp2 = length > 4 && std::strcmp(argv[1] + length - 4, ".jp2") == 0;

    // The loops, outermost first: time, Z, channel. The tree owns its levels.
    SLxExperiment* time = nullptr;
    SLxExperiment::Alloc(&time);
    SLxExperiment::Init(*time, SLxExperiment::eEtTime, true, times, 0, 1);
    time->uLoopPars.sTimeLoop.dPeriod = 60000.0; // ms
    SLxExperiment::Alloc(&time->ppNextLevelEx[0]);
    SLxExperiment* z = time->ppNextLevelEx[0];
    SLxExperiment::Init(*z, SLxExperiment::eEtZStack, true, planes, 0, 1);
    // The home plane is the middle one, (planes - 1) / 2 = plane 2, at
    // dZHome; plane p lies at dZHome - (p - 2) x dZStep: 105.0, 102.5, 100.0,
    // 97.5 and 95.0.
    z->uLoopPars.sZStackLoop.dZHome = 100.0;
    z->uLoopPars.sZStackLoop.dZStep = 2.5;
    z->uLoopPars.sZStackLoop.dZLow = 95.0;
    z->uLoopPars.sZStackLoop.dZHigh = 105.0;
    SLxExperiment::Alloc(&z->ppNextLevelEx[0]);
    SLxExperiment* spect = z->ppNextLevelEx[0];
    SLxExperiment::Init(*spect, SLxExperiment::eEtSpect, true, channels, 0, 0);

    // One record of picture metadata: the channels as planes of one
    // component each, with a probe (emission wavelength) and a colour.
    SLxPictureMetadata md;
    md.SetToDefault();
    SLxPicturePlanes::Alloc(md.sPicturePlanes, channels);
    md.sPicturePlanes.uiCompCount = channels;
    const char16_t* names[channels] = {u"DAPI", u"GFP"};
    const uint32_t emission[channels] = {461, 510}, colors[channels] = {0xFF0000, 0x00FF00};
    for (uint32_t c = 0; c < channels; ++c) {
        SLxPicturePlaneDesc& plane = md.sPicturePlanes.sPlane[c];
        plane.uiCompCount = 1;
        plane.uiColor = colors[c]; // 0x00BBGGRR
        plane.sDescription = names[c];
        plane.pFluorescentProbe =
            CLxFluorescentProbe(CLxStringW(names[c]), colors[c], emission[c] - 60, emission[c]);
        SLxPicturePlaneDesc::Copy(spect->uLoopPars.sSpectLoop.pPlaneDesc[c], plane);
    }
    SLxPictureMetadata::SetCalibration(md, 0.325, 1.0, u"Plan Apo 20x", 1, 1, 1, 1);

    // The writers start at reference count 0: take the first reference.
    ILxOutputImageFile* writer = jp2 ? LX_CreateJp2OutputFile(path.GetString())
                                     : LX_CreateQx2OutputFile(path.GetString(), false);
    if (!writer)
        return SLxExperiment::FreeRecursive(time), std::fprintf(stderr, "cannot write\n"), 1;
    writer->AddRef();
    SLxImageAttributes a{};
    a.uiWidth = width;
    a.uiHeight = height;
    a.uiComp = channels; // a stored frame holds every channel
    a.uiWidthBytes = width * channels * 2;
    a.uiBpcInMemory = 16;
    a.uiBpcSignificant = 12;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    int status = writer->SetImageAttributes(a);
    if (status == 0)
        status = writer->SetExperiment(*time, nullptr);
    std::vector<uint16_t> frame(size_t(width) * height * channels); // channels interleaved
    for (uint32_t f = 0; status == 0 && f < times * planes; ++f) {
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = uint16_t((f * 300 + i) & 0xFFF);
        md.dTimeMSec = 60000.0 * (f / planes); // the frame's own time
        status = writer->SetImageMetadata(f, md, 0);
        if (status == 0)
            status = writer->SetImageData(f, frame.data(), nullptr, nullptr);
    }
    if (status == 0)
        status = writer->Close();
    writer->Release();
    SLxExperiment::FreeRecursive(time);
    if (status != 0)
        return std::fprintf(stderr, "writing failed: %d\n", status), 1;
    std::printf("wrote %u frames to %s\n", times * planes, argv[1]);
    return 0;
}
