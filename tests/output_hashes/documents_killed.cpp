// Documents whose writer ended before closing them, as a killed writer
// does: a QX2 and a JPEG 2000 document of a non-equidistant time loop with
// custom data, written in a child process that exits after some frames.
// They are read back through the format readers (experiment, custom data)
// and the public input document, and their files hashed after the reads
// (a repair may rewrite them).
#include <unistd.h>

#include "../child_process.h"
#include "document_files.h"
#include "families.h"
#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/LxByteArray.h"
#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "gnr_system/string/LxString.h"
#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"

namespace ohash
{

namespace
{

// Six by four pixels with one 8-bit component, so a frame is 24 bytes and its line is as many
// bytes as the width.
constexpr uint32_t kWidth = 6, kHeight = 4;
// The child stores custom data under these names and the reader asks for it by the same names, so
// both sides must use these constants.
const char16_t kVarName[] = u"OutputHashesVarV1_0";
const char16_t kBytesName[] = u"OutputHashesBytesV1_0";

// Periods of 3 and 2 time points, one flag an item (the last period's
// first item switched off when flagged).
SLxExperiment* NonEquidistantTime(bool flagged)
{
    SLxExperiment* level = nullptr;
    SLxExperiment::Alloc(&level);
    SLxExperiment::Init(*level, SLxExperiment::eEtNETime, true, 5, 2, 0);
    SLxExperiment::SLxExpNETimeLoop& ne = level->uLoopPars.sNETimeLoop;
    const uint32_t counts[2] = {3, 2};
    const double periods[2] = {100.0, 250.0};
    // Period p starts at p * 300 ms. The first period gives 0, 100 and 200 and the second 300 and
    // 550, the same times WriteAndExit gives frames 0 to 4.
    for (uint32_t p = 0; p < 2; ++p) {
        ne.pPeriod[p].uiCount = counts[p];
        ne.pPeriod[p].dPeriod = periods[p];
        ne.pPeriod[p].dStart = p * 300.0;
        ne.pPeriodValid[p] = 1;
    }
    // Items are numbered across both periods, so index 3 is the first item of the second period.
    // The pointer is checked before the write.
    if (flagged && level->pItemValid)
        level->pItemValid[3] = 0;
    return level;
}

// The child: writes `frames` frames and exits without closing.
[[noreturn]] void WriteAndExit(bool jp2, const std::string& path, uint32_t frames, bool flagged)
{
    const std::u16string wpath = Wide(path);
    ILxOutputImageFile* writer =
        jp2 ? LX_CreateJp2OutputFile(wpath.c_str()) : LX_CreateQx2OutputFile(wpath.c_str(), false);
    // Exit code 2 marks a writer that could not be created, and the parent hashes it through the
    // wait status.
    if (!writer)
        _exit(2);
    writer->AddRef();
    SLxImageAttributes attributes{};
    attributes.uiWidth = kWidth;
    attributes.uiWidthBytes = kWidth;
    attributes.uiHeight = kHeight;
    attributes.uiComp = 1;
    attributes.uiBpcInMemory = 8;
    attributes.uiBpcSignificant = 8;
    // Five sequences are declared whatever frames is, so with 1 or 4 frames the document stops
    // short of its declared length.
    attributes.uiSequenceCount = 5;
    attributes.eCompression = LX_COMPRESSION_LOSSLESS;
    writer->SetImageAttributes(attributes);
    SLxExperiment* experiment = NonEquidistantTime(flagged);
    writer->SetExperiment(*experiment, nullptr);
    writer->SetCustomDataVar(kVarName, CLxVariant(42, CLxStringW(u"answer")));
    const uint8_t bytes[5] = {1, 2, 3, 5, 8};
    writer->SetCustomData(kBytesName, bytes, sizeof bytes);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        SLxPictureMetadata md;
        md.SetToDefault();
        md.dTimeAbsolute = 2460000.25;
        // Frame times follow the two periods; for example, frame 4 gets 300 + 250 * 1 = 550 ms.
        md.dTimeMSec = frame < 3 ? 100.0 * frame : 300.0 + 250.0 * (frame - 3);
        std::vector<uint8_t> pixels(kWidth * kHeight);
        // Pixel i of frame k is k * 40 + i * 7 kept to eight bits, so every frame differs and a
        // frame read from the wrong place changes the hash.
        for (uint32_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(frame * 40 + i * 7);
        writer->SetImageMetadata(frame, md, 0);
        writer->SetImageData(frame, pixels.data(), nullptr, nullptr);
    }
    // _exit ends the process without running destructors or atexit handlers, so the writer is
    // never released or closed, as when a writer is killed.
    _exit(0);
}

void HashFormatReader(Family& f, bool jp2, const std::string& path)
{
    const std::u16string wpath = Wide(path);
    ILxInputImageFile* reader =
        jp2 ? LX_CreateJp2InputFile(wpath.c_str()) : LX_CreateQx2InputFile(wpath.c_str());
    // Whether the reader opened is hashed, so a refused document still gives its case a value.
    f.Value(uint8_t(reader != nullptr));
    if (!reader)
        return;
    reader->AddRef();
    // Zero-initialised so that a failed call still hashes the same bytes.
    SLxImageAttributes attributes{};
    f.Status(reader->GetImageAttributes(attributes));
    f.Value(attributes.uiSequenceCount);
    SLxExperiment experiment;
    const int status = reader->GetExperiment(experiment, 0);
    f.Status(status);
    // The experiment is hashed as the UTF-8 XML of its variant tree, and only when it was read.
    if (status == 0) {
        CLxVariant tree;
        f.Status(SLxExperiment::SaveToVariant(tree, experiment));
        CLxStringA xml;
        f.Status(CLxXMLAPI::VariantToXML_UTF8(xml, tree));
        f.Bytes(xml.GetString(), size_t(xml.GetLength()));
    }
    CLxVariant custom;
    f.Status(reader->GetCustomDataVar(kVarName, custom));
    CLxStringA xml;
    f.Status(CLxXMLAPI::VariantToXML_UTF8(xml, custom));
    f.Bytes(xml.GetString(), size_t(xml.GetLength()));
    CLxByteArray bytes;
    f.Status(reader->GetCustomData(kBytesName, bytes));
    f.Value(bytes.GetSize());
    if (bytes.GetSize())
        f.Bytes(bytes.GetData(), bytes.GetSize());
    // Index 5 is one past the five declared sequences, and with fewer frames written some earlier
    // indices are missing too, so the status of each of those reads is hashed.
    for (uint32_t seq = 0; seq < 6; ++seq) {
        // The 16 bytes past the frame, and any byte a read leaves alone, keep 0xCD, so a write
        // past the frame changes the hash.
        std::vector<uint8_t> pixels(kWidth * kHeight + 16, 0xCD);
        f.Status(reader->GetImageData(seq, pixels.data(), 0, 0));
        f.Vector(pixels);
    }
    reader->Release();
}

} // namespace

void FamilyKilledDocuments(Family& f)
{
    const std::string dir = MakeTemporaryFolder();
    if (dir.empty()) {
        f.Case("temporary folder");
        f.Status(-1);
        return;
    }
    for (bool jp2 : {false, true})
        for (bool flagged : {false, true})
            for (uint32_t frames : {1u, 4u, 5u}) {
                // Every case uses the same file name, and ClearFolder is called at the end of each
                // case before the next child writes this path.
                const std::string path = dir + (jp2 ? "/killed.jp2" : "/killed.qx2");
                f.Case(Fmt("%s flagged=%d frames=%u", jp2 ? "jp2" : "qx2", flagged, frames));
                const lxtest::SChildEnd child =
                    lxtest::RunInChild([&] { WriteAndExit(jp2, path, frames, flagged); });
                // The child's wait status is hashed, so an exit code of 2 or an abnormal end
                // changes the case.
                f.Value(int32_t(child.waitStatus));
                // The format reader runs both before and after the public input document because a
                // read may repair and rewrite the file. The file bytes are hashed only after all
                // three reads.
                HashFormatReader(f, jp2, path);
                HashDocument(f, path);
                HashFormatReader(f, jp2, path);
                f.Vector(FileBytesWithoutClock(path));
                ClearFolder(dir);
            }
    rmdir(dir.c_str());
}

} // namespace ohash
