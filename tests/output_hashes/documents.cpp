// Both document formats through the public document interface: a small QX2
// and a small JPEG 2000 document written with their frames' metadata, read
// through CreateJp2InputFile, copied with edits through CreateJp2OutputFile
// (JPEG 2000 where such a file is already at the path) and read again. The
// file bytes and everything read back are hashed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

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

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The file's bytes, or, where it holds the clock, its XML boxes without
// it: a JPEG 2000 copy of a document that lacks frames stores the time of
// the copy, as text, as the absolute time of the frames it lacks, which no
// two runs share (and whose length moves every box after it). The pixels of
// such a file are hashed as read back. Every frame written here has the
// absolute time kFixedTime.
const char kFixedTime[] = "2460000.25";

// Cuts every absolute time other than kFixedTime out of the text.
bool CutClock(std::vector<uint8_t>& bytes)
{
    static const std::string key = "dTimeAbsolute runtype=\"double\" value=\"";
    bool cut = false;
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), key.begin(), key.end())) != bytes.end();) {
        at += key.size();
        const auto end = std::find(at, bytes.end(), uint8_t('"'));
        if (std::string(at, end) != kFixedTime) {
            at = bytes.erase(at, end);
            cut = true;
        } else {
            at = end;
        }
    }
    return cut;
}

std::vector<uint8_t> FileBytesWithoutClock(const std::string& path)
{
    const std::vector<uint8_t> bytes = FileBytes(path);
    std::vector<uint8_t> cut = bytes;
    if (!CutClock(cut))
        return bytes;
    const std::string marker = "clock";
    std::vector<uint8_t> boxes(marker.begin(), marker.end());
    static const std::string type = "xml ";
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), type.begin(), type.end())) != bytes.end(); ++at) {
        if (at - bytes.begin() < 4)
            continue;
        const uint32_t length = uint32_t(at[-4]) << 24 | uint32_t(at[-3]) << 16 |
                                uint32_t(at[-2]) << 8 | uint32_t(at[-1]);
        if (length < 8 || length - 4 > size_t(bytes.end() - at))
            continue;
        std::vector<uint8_t> text(at + 4, at + (length - 4));
        CutClock(text);
        boxes.insert(boxes.end(), text.begin(), text.end());
    }
    return boxes;
}

void CopyFile(const std::string& from, const std::string& to)
{
    const std::vector<uint8_t> bytes = FileBytes(from);
    std::ofstream out(to, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A document to write: its loops, frame format and the metadata of frame t.
struct DocSpec {
    const char* name;
    bool jp2;
    uint32_t width, height, bits, significant, times, inner;
    bool spectral;    // inner loop: channels (else Z planes)
    uint32_t missing; // frames of the loops left unwritten at the end
};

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
    if (d.spectral) {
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
    const uint32_t frames = (d.spectral ? d.times : d.times * d.inner) - d.missing;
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

void HashDocument(Family& f, const std::string& path)
{
    const std::u16string wpath = Wide(path);
    IJp2InputFile* doc = CreateJp2InputFile(wpath.c_str());
    f.Value(uint8_t(doc != nullptr));
    if (!doc)
        return;
    const uint32_t images = doc->GetImageCount(), loops = doc->GetLoopCount();
    f.Value(images);
    f.Value(loops);
    std::vector<uint32_t> coords(loops + 1, 0);
    for (uint32_t l = 0; l <= loops; ++l) {
        f.Value(doc->GetLoopType(l));
        f.Value(doc->GetLoopSize(l));
        coords[l] = l + 1 < loops ? 1 : 0;
    }
    f.Value(doc->GetSeqIndex(coords.data()));
    for (uint32_t seq = 0; seq <= images; ++seq) {
        uint32_t w = 0, wb = 0, h = 0, c = 0, b = 0;
        const bool info = doc->GetImageInfo(seq, &w, &wb, &h, &c, &b);
        f.Value(uint8_t(info));
        const uint32_t values[5] = {w, wb, h, c, b};
        f.Bytes(values, sizeof values);
        std::vector<uint8_t> image(size_t(wb) * h + 16, 0xCD);
        f.Value(uint8_t(doc->GetImage(seq, image.data())));
        f.Vector(image);
        double t = -1, x = -1, y = -1, z = -1, wl = -1, cal = -1, aspect = -1, mag = -1, na = -1,
               ri = -1;
        char16_t name[64] = {}, objective[64] = {};
        uint8_t r = 1, g = 2, bl = 3;
        uint32_t modality = 99;
        f.Value(uint8_t(doc->GetTime(seq, &t)));
        f.Value(uint8_t(doc->GetPosition(seq, &x, &y, &z)));
        f.Value(uint8_t(doc->GetWavelength(seq, &wl, name, 63, &r, &g, &bl)));
        f.Value(uint8_t(doc->GetCalibration(seq, &cal, &aspect)));
        f.Value(uint8_t(doc->GetObjective(seq, objective, 63, &mag, &na, &ri)));
        f.Value(uint8_t(doc->GetModality(seq, &modality)));
        const double numbers[] = {t, x, y, z, wl, cal, aspect, mag, na, ri};
        f.Bytes(numbers, sizeof numbers);
        f.Text(name, 64);
        f.Text(objective, 64);
        const uint8_t rgb[3] = {r, g, bl};
        f.Bytes(rgb, 3);
        f.Value(modality);
    }
    f.Value(doc->Release());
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
            f.Value(uint8_t(in->GetImage(seq, padded.data())));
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

// Files of the folder left under a temporary name by a replace.
uint32_t PartialFiles(const std::string& dir)
{
    uint32_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            n += std::strstr(e->d_name, ".partial-") != nullptr;
        closedir(d);
    }
    return n;
}

// Removes the files of the folder.
void ClearFolder(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    for (const std::string& name : names)
        std::remove(name.c_str());
}

} // namespace

void FamilyDocuments(Family& f)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/output_hashes-XXXXXX";
    std::vector<char> dirName(pattern.begin(), pattern.end());
    dirName.push_back('\0');
    if (!mkdtemp(dirName.data())) {
        f.Case("temporary folder");
        f.Status(-1);
        return;
    }
    const std::string dir = dirName.data();
    const DocSpec specs[] = {{"qx2 spectral", false, 17, 9, 16, 12, 3, 2, true, 0},
                             {"qx2 z stack", false, 8, 5, 8, 8, 2, 3, false, 0},
                             {"qx2 spectral short", false, 9, 4, 16, 16, 4, 3, true, 1},
                             {"jp2 z stack", true, 13, 7, 8, 8, 2, 3, false, 0},
                             {"jp2 spectral", true, 11, 6, 16, 14, 2, 3, true, 0},
                             {"jp2 spectral short", true, 6, 5, 8, 8, 3, 2, true, 1}};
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
