// Both document formats through the public document interface: a small QX2
// and a small JPEG 2000 document written with their frames' metadata, read
// through CreateJp2InputFile, copied with edits through CreateJp2OutputFile
// (JPEG 2000 where such a file is already at the path) and read again. The
// file bytes and everything read back are hashed.
#include <cstdio>
#include <fstream>
#include <string>

#include "../file_size_limit.h"
#include "document_files.h"
#include "families.h"
#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxFluorescentProbe.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"
#include "gnr_vu2ziz/LxJp2OutputFile.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"

namespace ohash
{

namespace
{

// A document to write: its loops, frame format and the metadata of frame t.
struct DocSpec {
    const char* name;
    bool jp2;
    uint32_t width, height, bits, significant, times, inner;
    bool spectral;    // inner loop: channels (else Z planes)
    uint32_t missing; // frames of the loops left unwritten at the end
    // Time, then 2 stage points whose branches acquire channels 0 and 1 and
    // channel 2 (inner 3): every frame stores the 3 channels.
    bool branches = false;
};

// Frames the loops count.
uint32_t LoopFrames(const DocSpec& d)
{
    return d.branches ? d.times * 2 : d.spectral ? d.times : d.times * d.inner;
}

// A spectral level of the channels first .. first + count - 1.
SLxExperiment* Channels(const SLxPictureMetadata& md, uint32_t first, uint32_t count)
{
    SLxExperiment* level = nullptr;
    SLxExperiment::Alloc(&level);
    SLxExperiment::Init(*level, SLxExperiment::eEtSpect, true, count, 0, 0);
    for (uint32_t c = 0; c < count; ++c)
        SLxPicturePlaneDesc::Copy(level->uLoopPars.sSpectLoop.pPlaneDesc[c],
                                  md.sPicturePlanes.sPlane[first + c]);
    return level;
}

const uint32_t kColors[3] = {0xFF0000, 0x00FF00, 0x0000FF};
const char16_t* const kNames[3] = {u"DAPI", u"GFP", u"mCherry"};

SLxPictureMetadata FrameMetadata(const DocSpec& d, uint32_t frame)
{
    SLxPictureMetadata md;
    md.SetToDefault();
    md.dTimeAbsolute = std::atof(kFixedTime);
    md.dTimeMSec = 1500.0 * frame + 0.5;
    md.dXPos = 10.0 + frame;
    md.dYPos = -20.0 + 0.25 * frame;
    md.dZPos = 3.0 * frame;
    SLxPictureMetadata::SetCalibration(md, 0.1625, 1.0, u"Plan Apo 40x", 1.0, 1.0, 1.0, 1.0);
    md.dObjectiveMag = 40.0;
    md.dObjectiveNA = 0.95;
    md.dRefractIndex1 = 1.0;
    const uint32_t channels = d.spectral ? d.inner : 1;
    SLxPicturePlanes::Alloc(md.sPicturePlanes, channels);
    md.sPicturePlanes.uiCompCount = channels;
    for (uint32_t c = 0; c < channels; ++c) {
        SLxPicturePlaneDesc& plane = md.sPicturePlanes.sPlane[c];
        plane.uiCompCount = 1;
        plane.uiColor = kColors[c % 3];
        plane.sDescription = kNames[c % 3];
        plane.pFluorescentProbe = CLxFluorescentProbe(CLxStringW(kNames[c % 3]), kColors[c % 3],
                                                      400 + 50 * c, 460 + 60 * c);
    }
    return md;
}

SLxExperiment* MakeExperiment(const DocSpec& d, const SLxPictureMetadata& md)
{
    SLxExperiment* time = nullptr;
    SLxExperiment::Alloc(&time);
    SLxExperiment::Init(*time, SLxExperiment::eEtTime, true, d.times, 0, 1);
    time->uLoopPars.sTimeLoop.dPeriod = 1500.0;
    SLxExperiment::Alloc(&time->ppNextLevelEx[0]);
    SLxExperiment* inner = time->ppNextLevelEx[0];
    if (d.branches) {
        SLxExperiment::Init(*inner, SLxExperiment::eEtXYPos, true, 2, 0, 2);
        inner->ppNextLevelEx[0] = Channels(md, 0, 2);
        inner->ppNextLevelEx[1] = Channels(md, 2, 1);
    } else if (d.spectral) {
        SLxExperiment::Init(*inner, SLxExperiment::eEtSpect, true, d.inner, 0, 0);
        for (uint32_t c = 0; c < d.inner; ++c)
            SLxPicturePlaneDesc::Copy(inner->uLoopPars.sSpectLoop.pPlaneDesc[c],
                                      md.sPicturePlanes.sPlane[c]);
    } else {
        SLxExperiment::Init(*inner, SLxExperiment::eEtZStack, true, d.inner, 0, 0);
        inner->uLoopPars.sZStackLoop.dZStep = 0.5;
        inner->uLoopPars.sZStackLoop.dZLow = 1.0;
        inner->uLoopPars.sZStackLoop.dZHigh = 1.0 + 0.5 * (d.inner - 1);
    }
    return time;
}

// Frame f of the document: samples of d.significant bits, all channels of a
// spectral frame interleaved.
std::vector<uint8_t> FrameSamples(const DocSpec& d, uint32_t frame, uint32_t comps)
{
    const uint32_t sb = d.bits > 8 ? 2 : 1;
    std::vector<uint8_t> bytes(size_t(d.width) * d.height * comps * sb);
    Random rnd(0xD00 + frame);
    const uint32_t mask = (1u << d.significant) - 1;
    for (size_t i = 0; i < bytes.size() / sb; ++i) {
        const uint32_t v = uint32_t((i * 37 + frame * 101 + rnd.Below(64)) & mask);
        std::memcpy(&bytes[i * sb], &v, sb);
    }
    return bytes;
}

int WriteSource(const DocSpec& d, const std::string& path, Family& f)
{
    const std::u16string wpath = Wide(path);
    ILxOutputImageFile* writer = d.jp2 ? LX_CreateJp2OutputFile(wpath.c_str())
                                       : LX_CreateQx2OutputFile(wpath.c_str(), false);
    f.Value(uint8_t(writer != nullptr));
    if (!writer)
        return -9;
    writer->AddRef();
    const uint32_t comps = d.spectral ? d.inner : 1;
    const uint32_t frames = LoopFrames(d) - d.missing;
    SLxImageAttributes attributes{};
    attributes.uiWidth = d.width;
    attributes.uiWidthBytes = d.width * comps * (d.bits > 8 ? 2 : 1);
    attributes.uiHeight = d.height;
    attributes.uiComp = comps;
    attributes.uiBpcInMemory = uint8_t(d.bits);
    attributes.uiBpcSignificant = uint8_t(d.significant);
    attributes.uiSequenceCount = frames;
    attributes.eCompression = LX_COMPRESSION_LOSSLESS;
    attributes.dCompressionParam = 6.0;
    int status = writer->SetImageAttributes(attributes);
    f.Status(status);
    SLxPictureMetadata md0 = FrameMetadata(d, 0);
    SLxExperiment* experiment = MakeExperiment(d, md0);
    f.Status(writer->SetExperiment(*experiment, nullptr));
    for (uint32_t frame = 0; frame < frames && status == 0; ++frame) {
        SLxPictureMetadata md = FrameMetadata(d, frame);
        f.Status(writer->SetImageMetadata(frame, md, 0));
        status =
            writer->SetImageData(frame, FrameSamples(d, frame, comps).data(), nullptr, nullptr);
        f.Status(status);
    }
    f.Status(writer->Close());
    writer->Release();
    SLxExperiment::FreeRecursive(experiment);
    return status;
}

// Copies every image of the document at from into a new document at to,
// changing the metadata of frame 1, and hashes what each call answered.
// With drop, the last image of frame 1 is left out: the frame is dropped
// when frame 2 starts.
void CopyDocument(Family& f, const std::string& from, const std::string& to, bool drop)
{
    const std::u16string wfrom = Wide(from), wto = Wide(to);
    IJp2InputFile* in = CreateJp2InputFile(wfrom.c_str());
    f.Value(uint8_t(in != nullptr));
    if (!in)
        return;
    IJp2OutputFile* out = CreateJp2OutputFile(wto.c_str(), in);
    f.Value(uint8_t(out != nullptr));
    f.Value(uint8_t(CreateJp2OutputFile(wfrom.c_str(), in) != nullptr));
    if (out) {
        uint32_t w = 0, wb = 0, h = 0, c = 0, b = 0;
        in->GetImageInfo(0, &w, &wb, &h, &c, &b);
        std::vector<uint8_t> dummy(size_t(wb) * h + 16);
        f.Value(uint8_t(out->WriteImage(0, dummy.data())));
        f.Value(uint8_t(out->SetImageInfo(w, h, b)));
        f.Value(out->GetImageCount());
        uint32_t coords[4] = {1, 0, 0, 0};
        f.Value(out->GetSeqIndex(coords));
        const uint32_t count = in->GetImageCount();
        uint32_t loopSize = in->GetLoopCount() > 1 ? in->GetLoopSize(in->GetLoopCount() - 1) : 1;
        for (uint32_t seq = 0; seq < count; ++seq) {
            in->GetImageInfo(seq, &w, &wb, &h, &c, &b);
            std::vector<uint8_t> padded(size_t(wb) * h);
            // An image the source cannot give is not written.
            const bool read = in->GetImage(seq, padded.data());
            f.Value(uint8_t(read));
            if (!read)
                continue;
            const uint32_t rowBytes = (b + 7) / 8 * c * w;
            std::vector<uint8_t> rows(size_t(rowBytes) * h);
            for (uint32_t y = 0; y < h; ++y)
                std::memcpy(&rows[size_t(y) * rowBytes], &padded[size_t(y) * wb], rowBytes);
            if (seq / loopSize == 1) {
                f.Value(uint8_t(out->SetTime(seq, 4321.5)));
                f.Value(uint8_t(out->SetPosition(seq, 1.5, 2.5, 3.5)));
                f.Value(uint8_t(out->SetWavelength(seq, 525.0, u"Alexa 488", 10, 200, 30)));
                f.Value(uint8_t(out->SetCalibration(seq, 0.325, 1.25)));
                f.Value(uint8_t(out->SetObjective(seq, u"Plan Fluor 20x", 20.0, 0.75, 1.0)));
                f.Value(uint8_t(out->SetModality(seq, 2)));
            }
            if (drop && seq == 2 * loopSize - 1)
                continue;
            f.Value(uint8_t(out->WriteImage(seq, rows.data())));
        }
        f.Value(uint8_t(out->WriteImage(count, dummy.data())));
        f.Value(out->Release());
    }
    in->Release();
}

} // namespace

void FamilyDocuments(Family& f)
{
    const std::string dir = MakeTemporaryFolder();
    if (dir.empty()) {
        f.Case("temporary folder");
        f.Status(-1);
        return;
    }
    const DocSpec specs[] = {{"qx2 spectral", false, 17, 9, 16, 12, 3, 2, true, 0},
                             {"qx2 z stack", false, 8, 5, 8, 8, 2, 3, false, 0},
                             {"qx2 spectral short", false, 9, 4, 16, 16, 4, 3, true, 1},
                             {"jp2 z stack", true, 13, 7, 8, 8, 2, 3, false, 0},
                             {"jp2 spectral", true, 11, 6, 16, 14, 2, 3, true, 0},
                             {"jp2 spectral short", true, 6, 5, 8, 8, 3, 2, true, 1},
                             {"qx2 branches", false, 7, 4, 16, 12, 3, 3, true, 0, true},
                             {"qx2 branches short", false, 7, 4, 16, 12, 3, 3, true, 3, true},
                             {"qx2 branches one frame", false, 5, 3, 8, 8, 2, 3, true, 3, true},
                             {"jp2 branches short", true, 7, 4, 8, 8, 3, 3, true, 4, true}};
    std::vector<std::string> made;
    for (const DocSpec& d : specs) {
        const std::string path = dir + "/" + (d.jp2 ? "source.jp2" : "source.qx2");
        const std::string copyQx2 = dir + "/copy.qx2", copyJp2 = dir + "/copy.jp2";
        f.Case(Fmt("write %s", d.name));
        f.Status(WriteSource(d, path, f));
        f.Vector(FileBytesWithoutClock(path));
        f.Case(Fmt("read %s", d.name));
        HashDocument(f, path);
        f.Case(Fmt("copy %s to QX2", d.name));
        CopyDocument(f, path, copyQx2, false);
        f.Vector(FileBytesWithoutClock(copyQx2));
        HashDocument(f, copyQx2);
        // Over an existing file, a frame dropped on the way.
        f.Case(Fmt("copy %s over a file, a frame dropped", d.name));
        CopyDocument(f, path, copyQx2, true);
        f.Vector(FileBytesWithoutClock(copyQx2));
        HashDocument(f, copyQx2);
        f.Value(PartialFiles(dir));
        if (d.jp2) {
            // A JPEG 2000 file at the path makes the copy JPEG 2000.
            CopyFile(path, copyJp2);
            f.Case(Fmt("copy %s to JPEG 2000", d.name));
            CopyDocument(f, path, copyJp2, false);
            f.Vector(FileBytesWithoutClock(copyJp2));
            HashDocument(f, copyJp2);
        }
        ClearFolder(dir);
    }
    // A copy over an existing file whose storage is refused part of the way
    // (a file-size limit of half the source's size): the old file stays.
    for (const DocSpec& d : specs)
        if (!d.missing) {
            const std::string path = dir + "/" + (d.jp2 ? "source.jp2" : "source.qx2");
            const std::string target = dir + (d.jp2 ? "/target.jp2" : "/target.qx2");
            f.Case(Fmt("copy %s over a file, storage refused", d.name));
            f.Status(WriteSource(d, path, f));
            // The older file: a document of the format (another format's
            // file would be refused).
            CopyFile(path, target);
            const std::vector<uint8_t> before = FileBytes(target);
            {
                lxtest::FileSizeLimit limit;
                limit.Set(FileBytes(path).size() / 2);
                CopyDocument(f, path, target, false);
            }
            f.Value(uint8_t(FileBytes(target) == before));
            f.Vector(FileBytesWithoutClock(target));
            f.Value(PartialFiles(dir));
            ClearFolder(dir);
        }
    f.Case("refused");
    const std::string text = dir + "/not-a-document.qx2";
    {
        std::ofstream out(text);
        out << "plain text, not a document\n";
    }
    HashDocument(f, text);
    HashDocument(f, dir + "/missing.qx2");
    f.Value(uint8_t(CreateJp2OutputFile(nullptr, nullptr) != nullptr));
    ClearFolder(dir);
    rmdir(dir.c_str());
}

} // namespace ohash
