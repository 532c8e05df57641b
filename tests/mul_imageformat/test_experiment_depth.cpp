// Experiments near and past the depth the readers read, in both formats:
// a writer takes a chain of loops its readers read back and refuses a
// deeper one with a record; a document an earlier writer stored with a
// deeper experiment opens with its frames, the experiment left out alike
// in both formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gnr_imageformat_jp2/jp2_document_writer.h"
#include "gnr_imageformat_jp2/jp2_writer_support.h"
#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "gnr_system/string/LxString.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/common/LxExperimentDepth.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ChunkNames.h"
#include "test_support.h"
#include "w32_system/debugging/debug_output_capture.h"

namespace
{

namespace fs = std::filesystem;

constexpr uint32_t kW = 16, kH = 8, kFrames = 2;

using Loops = std::unique_ptr<SLxExperiment, void (*)(SLxExperiment*)>;

// A chain of levels time loops: the outermost of kFrames points, every
// other of one.
Loops Chain(uint32_t levels)
{
    Loops root(nullptr, SLxExperiment::FreeRecursive);
    SLxExperiment* inner = nullptr;
    for (uint32_t l = levels; l-- > 0;) {
        SLxExperiment* level = nullptr;
        SLxExperiment::Alloc(&level);
        SLxExperiment::Init(*level, SLxExperiment::eEtTime, true, l == 0 ? kFrames : 1, 0,
                            inner ? 1 : 0);
        if (inner)
            level->ppNextLevelEx[0] = inner;
        inner = level;
    }
    root.reset(inner);
    return root;
}

bool Recorded(DebugOutputCapture& debugger, const std::string& text)
{
    for (const std::u16string& t : debugger.texts())
        if (U8(t.c_str()).find(text) != std::string::npos)
            return true;
    return false;
}

struct SFormat {
    const char* name;
    bool jp2;
};
const SFormat kFormats[] = {{"qx2", false}, {"jp2", true}};

// What the document reader shows of path: its images and loops, or
// "does not open".
std::string Shown(const fs::path& path)
{
    IJp2InputFile* doc = CreateJp2InputFile(U16(path.c_str()).c_str());
    if (!doc)
        return "does not open";
    const std::string shown = std::to_string(doc->GetImageCount()) + " images, " +
                              std::to_string(doc->GetLoopCount()) + " loops";
    doc->Release();
    return shown;
}

std::string Images(uint32_t loops)
{
    return std::to_string(kFrames) + " images, " + std::to_string(loops) + " loops";
}

// A document without an experiment: the frames over a loop of them, and
// the channel loop.
const std::string kWithoutLoops = Images(2);

// Both writers take a chain as deep as their readers read back and refuse
// one level more (-4 with a record); the frames are kept either way.
TEST(ExperimentDepth, AWriterRefusesAnExperimentItsReadersWillNotRead)
{
    ScopedTempDir dir;
    DebugOutputCapture debugger;
    for (const SFormat& format : kFormats) {
        for (const uint32_t levels :
             {uint32_t(LX_EXPERIMENT_MAX_CHAIN) - 1, uint32_t(LX_EXPERIMENT_MAX_CHAIN),
              uint32_t(LX_EXPERIMENT_MAX_CHAIN) + 1, 1000u}) {
            SCOPED_TRACE(std::string(format.name) + ", " + std::to_string(levels) + " levels");
            const fs::path path =
                dir.path() / ("chain" + std::to_string(levels) + "." + format.name);
            const std::u16string wide = U16(path.c_str());
            ILxOutputImageFile* w = format.jp2 ? LX_CreateJp2OutputFile(wide.c_str())
                                               : LX_CreateQx2OutputFile(wide.c_str(), false);
            ASSERT_NE(nullptr, w);
            w->AddRef();
            ASSERT_EQ(0, w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)));
            debugger.clear();
            const bool taken = levels <= uint32_t(LX_EXPERIMENT_MAX_CHAIN);
            EXPECT_EQ(taken ? 0 : -4, w->SetExperiment(*Chain(levels), nullptr));
            EXPECT_EQ(!taken, Recorded(debugger, "SetExperiment refused: the experiment nests"));
            for (uint32_t f = 0; f < kFrames; ++f)
                EXPECT_EQ(0, w->SetImageData(f, jp2writer::Frame(kW, kH, 1, 8, f).data(), nullptr,
                                             nullptr));
            EXPECT_EQ(0, w->Close());
            w->Release();
            EXPECT_EQ(taken ? Images(levels) : kWithoutLoops, Shown(path));
        }
    }
}

// The experiment text of a chain as an earlier writer stored it.
std::string Qx2ExperimentText(uint32_t levels)
{
    CLxVariant v;
    v.EnableTypeChange(true);
    EXPECT_EQ(0, SLxExperiment::SaveToVariant(v, *Chain(levels)));
    CLxStringA text;
    EXPECT_EQ(0, CLxXMLAPI::VariantToXMLDocument_UTF8(text, v));
    return std::string(text.GetString(), size_t(text.GetLength()));
}

CLxStringA Jp2ExperimentText(uint32_t levels)
{
    CLxVariant current;
    LX_NormalizeJp2ExperimentVariant(current);
    CLxVariant* metadata = current.SearchFixedOneLevel(u"vMetadata");
    EXPECT_NE(nullptr, metadata);
    if (!metadata)
        return CLxStringA();
    EXPECT_EQ(0, SLxExperiment::SaveToVariant(*metadata, *Chain(levels)));
    metadata->SetName(CLxStringW(u"vMetadata"));
    return LX_Jp2TextExperiment(current);
}

// A QX2 document of kFrames frames whose experiment chunk holds a chain of
// levels, as the writers before the depth bound stored it.
void WriteQx2WithChain(const fs::path& path, uint32_t levels)
{
    ILxOutputImageFile* w = LX_CreateQx2OutputFile(U16(path.c_str()).c_str(), false);
    ASSERT_NE(nullptr, w);
    w->AddRef();
    ASSERT_EQ(0, w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)));
    ASSERT_EQ(0, w->SetExperiment(*Chain(1), nullptr));
    for (uint32_t f = 0; f < kFrames; ++f)
        ASSERT_EQ(0,
                  w->SetImageData(f, jp2writer::Frame(kW, kH, 1, 8, f).data(), nullptr, nullptr));
    ASSERT_EQ(0, w->Close());
    w->Release();
    const std::string text = Qx2ExperimentText(levels);
    CLxFileChunker chunker;
    CLxStringA version;
    ASSERT_EQ(0, chunker.Open(U16(path.c_str()).c_str(), false, true, version));
    ASSERT_EQ(0, chunker.WriteChunk(LxQX2Names::kExperiment, text.data(), uint32_t(text.size())));
    ASSERT_EQ(0, chunker.Finalize());
}

// The same in JPEG 2000: codestreams and the experiment box.
void WriteJp2WithChain(const fs::path& path, uint32_t levels)
{
    const jp2doc::Picture picture = jp2doc::MakePicture(kW, kH, 1, 8);
    std::vector<std::vector<uint8_t>> codestreams;
    for (uint32_t f = 0; f < kFrames; ++f)
        codestreams.push_back(jp2doc::Encode(picture));
    SLxJP2PositionsInfo* list = LX_NewJp2PositionsInfo();
    const std::u16string wide = U16(path.c_str());
    bool ok = jp2doc::WriteJp2(wide.c_str(), picture, codestreams, list);
    if (ok)
        ok = jp2doc::AppendOwn(wide.c_str(), {jp2doc::Xml(jp2_own_aim1, Jp2ExperimentText(levels))},
                               list, true) == 0;
    LX_FreeJp2PositionsInfo(list);
    ASSERT_TRUE(ok);
}

// Chains from just inside the bound to far past it, in documents the
// writers of earlier commits stored: one answer for both formats, the
// frames shown, the experiment left out with a record when it is too deep.
TEST(ExperimentDepth, DeepExperimentsStoredEarlierOpenWithTheirFrames)
{
    ScopedTempDir dir;
    DebugOutputCapture debugger;
    for (const SFormat& format : kFormats) {
        // (A chain of one level more reads back in QX2, not in JPEG 2000.)
        for (const uint32_t levels : {uint32_t(LX_EXPERIMENT_MAX_CHAIN), 128u, 130u, 1000u}) {
            SCOPED_TRACE(std::string(format.name) + ", " + std::to_string(levels) + " levels");
            const fs::path path = dir.path() / ("old" + std::to_string(levels) + "." + format.name);
            if (format.jp2)
                WriteJp2WithChain(path, levels);
            else
                WriteQx2WithChain(path, levels);
            if (HasFatalFailure())
                return;
            debugger.clear();
            const bool read = levels <= uint32_t(LX_EXPERIMENT_MAX_CHAIN);
            EXPECT_EQ(read ? Images(levels) : kWithoutLoops, Shown(path));
            EXPECT_EQ(!read, Recorded(debugger, "its experiment is left out: it nests deeper"));
            EXPECT_FALSE(Recorded(debugger, "Debug Assertion Failed"));

            const std::u16string wide = U16(path.c_str());
            ILxInputImageFile* r = format.jp2 ? LX_CreateJp2InputFile(wide.c_str())
                                              : LX_CreateQx2InputFile(wide.c_str());
            ASSERT_NE(nullptr, r);
            r->AddRef();
            SLxExperiment* e = nullptr;
            ASSERT_EQ(0, SLxExperiment::Alloc(&e));
            EXPECT_EQ(read ? 0 : -13, r->GetExperiment(*e, 0));
            if (read) {
                EXPECT_EQ(levels, CLxExperimentAPI::GetExperimentCount(e));
            }
            SLxExperiment::FreeRecursive(e);
            std::vector<uint8_t> frame(size_t(kW) * kH);
            for (uint32_t f = 0; f < kFrames; ++f)
                EXPECT_EQ(0, r->GetImageData(f, frame.data(), 0, 0)) << f;
            r->Release();
        }
    }
}

} // namespace
