// Walking the calls of both writers with each block refused in turn
// (refusal_walk.h): every call fails with -3 having stored nothing, or
// stores its item whole. A QX2 writer refused the block of a name once
// stored the item under "!" or "CustomData|!" and reported success. A JPEG
// 2000 frame whose block OpenJPEG was refused once failed with -9.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentRecord.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_metaformats/LxValueRecords.h"
#include "gnr_system/string/LxString.h"
#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "refusal_documents.h"
#include "refusal_walk.h"
#include "test_support.h"

namespace
{

using namespace lxblocks;

using WriteCall = std::function<int(ILxOutputImageFile&)>;

constexpr uint32_t kWidth = 16, kHeight = 8;

const char* DocumentName(bool jp2)
{
    return jp2 ? "items.jp2" : "items.qx2";
}

// A new document with frame 0 of two, its writer open.
ILxOutputImageFile* StartDocument(const std::u16string& file, bool jp2)
{
    ILxOutputImageFile* w =
        jp2 ? LX_CreateJp2OutputFile(file.c_str()) : LX_CreateQx2OutputFile(file.c_str(), false);
    if (!w)
        return nullptr;
    w->AddRef();
    SLxImageAttributes a{};
    a.uiWidth = kWidth;
    a.uiWidthBytes = kWidth;
    a.uiHeight = kHeight;
    a.uiComp = 1;
    a.uiBpcInMemory = 8;
    a.uiBpcSignificant = 8;
    a.uiSequenceCount = 2;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    // Frame 0's record is set at a fixed instant: a writer that makes one
    // itself stamps it with the present time, which differs between trials.
    SLxPictureMetadata md;
    md.SetToDefault();
    md.dTimeAbsolute = 2461000.5;
    const std::vector<uint8_t> frame(kWidth * kHeight, 0x3C);
    if (w->SetImageAttributes(a) != 0 || w->SetImageMetadata(0, md, 0) != 0 ||
        w->SetImageData(0, frame.data(), nullptr, nullptr) != 0) {
        w->Release();
        return nullptr;
    }
    return w;
}

// The document the walk starts from, closed without the call.
std::string ContentsWithout(bool jp2)
{
    ScopedTempDir dir;
    const std::u16string file = dir.u16(DocumentName(jp2));
    ILxOutputImageFile* w = StartDocument(file, jp2);
    if (!w)
        return "no writer";
    const int closed = w->Close();
    w->Release();
    return closed == 0 ? Contents(file, jp2) : "not closed";
}

// The call on the started document under the seam. Its output, once the
// document is closed: its contents, or nothing when they are those of the
// document without the call (a failure that stored nothing) or when Close
// failed (no document delivered).
STrial WriteItem(const WriteCall& write, const std::string& without, bool jp2)
{
    struct S {
        ScopedTempDir dir;
        std::u16string file;
        ILxOutputImageFile* writer = nullptr;
        bool called = false;
        ~S()
        {
            if (writer)
                writer->Release();
        }
    };
    auto s = std::make_shared<S>();
    s->file = s->dir.u16(DocumentName(jp2));
    s->writer = StartDocument(s->file, jp2);
    EXPECT_NE(s->writer, nullptr);
    auto call = [s, write] {
        s->called = true;
        return s->writer ? write(*s->writer) : -1;
    };
    auto output = [s, without, jp2] {
        if (!s->called || !s->writer)
            return std::string();
        const int closed = s->writer->Close();
        s->writer->Release();
        s->writer = nullptr;
        if (closed != 0) // a failed document leaves the path
            return std::filesystem::exists(U8(s->file.c_str())) ? std::string("a file at the path")
                                                                : std::string();
        const std::string contents = Contents(s->file, jp2);
        return contents == without ? std::string() : contents;
    };
    return STrial{call, output};
}

// Each case makes its call with its arguments built before the seam.
using MakeWrite = WriteCall (*)();

SWalkCase Write(const char* name, MakeWrite make, bool jp2, std::vector<int> failures)
{
    return SWalkCase(
        name,
        [make, jp2] {
            static const std::string without[2] = {ContentsWithout(false), ContentsWithout(true)};
            return WriteItem(make(), without[jp2], jp2);
        },
        std::move(failures));
}

const char16_t kName[] = u"Stimulus";
const uint8_t kBytes[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

struct SCall {
    const char* name;
    MakeWrite make;
    // A call that keeps an item fails only for want of memory; Close may
    // fail otherwise too (its file calls are not refused blocks).
    std::vector<int> failures = {-3};
};

const SCall kCalls[] = {
    {"frame",
     [] {
         auto frame = std::make_shared<std::vector<uint8_t>>(kWidth * kHeight, 0x5A);
         return WriteCall([frame](ILxOutputImageFile& w) {
             return w.SetImageData(1, frame->data(), nullptr, nullptr);
         });
     }},
    {"calibration",
     [] {
         const CLxStringW objective(u"Apo 40x");
         return WriteCall([objective](ILxOutputImageFile& w) {
             return w.SetCalibration(1, 0.1625, 1.25, true, objective);
         });
     }},
    {"frame report objects",
     [] {
         const CLxStringW objects(u"objects of frame 1");
         return WriteCall(
             [objects](ILxOutputImageFile& w) { return w.SetReportObjectsSeq(1, objects); });
     }},
    {"frame metadata",
     [] {
         auto md = std::make_shared<SLxPictureMetadata>();
         md->dCalibration = 0.25;
         md->bCalibrated = true;
         md->dTimeMSec = 125.0;
         return WriteCall([md](ILxOutputImageFile& w) { return w.SetImageMetadata(1, *md, 0); });
     }},
    {"custom bytes",
     [] {
         return WriteCall(
             [](ILxOutputImageFile& w) { return w.SetCustomData(kName, kBytes, sizeof kBytes); });
     }},
    {"frame custom bytes",
     [] {
         return WriteCall([](ILxOutputImageFile& w) {
             return w.SetCustomDataSeq(kName, 1, kBytes, sizeof kBytes);
         });
     }},
    {"custom value",
     [] {
         const CLxVariant value(2.5, CLxStringW(u"dValue"));
         return WriteCall(
             [value](ILxOutputImageFile& w) { return w.SetCustomDataVar(kName, value); });
     }},
    {"frame custom value",
     [] {
         const CLxVariant value(3.5, CLxStringW(u"dValue"));
         return WriteCall(
             [value](ILxOutputImageFile& w) { return w.SetCustomDataVarSeq(kName, 1, value); });
     }},
    {"events",
     [] {
         auto events = std::shared_ptr<SLxExperimentRecord>(new SLxExperimentRecord,
                                                            [](SLxExperimentRecord* r) {
                                                                SLxExperimentRecord::Free(*r);
                                                                delete r;
                                                            });
         events->wsNotes = u"Notes of the acquisition";
         for (uint32_t i = 0; i < 3; ++i) {
             SLxExperimentEvent e;
             e.dTime = 1000.0 * (i + 1);
             e.eMeaning = i + 1;
             e.wsDescription = u"A user's mark";
             SLxExperimentRecord::AddEvent(*events, e);
         }
         return WriteCall([events](ILxOutputImageFile& w) { return w.SetEvents(*events, 0); });
     }},
    {"texts",
     [] {
         auto texts = std::make_shared<SLxImageTextInfo>();
         for (int i = 0; i < SLxImageTextInfo::eTextCount; i += 3)
             texts->wsText[i].Format(u"free text %i of the document", i);
         return WriteCall([texts](ILxOutputImageFile& w) { return w.SetTextInfo(*texts); });
     }},
    {"report objects",
     [] {
         const CLxStringW objects(u"<ReportObjects n=\"2\"/>");
         return WriteCall([objects](ILxOutputImageFile& w) { return w.SetReportObjects(objects); });
     }},
    {"acquisition time",
     [] { return WriteCall([](ILxOutputImageFile& w) { return w.SetAcqTime(4321.25); }); }},
    {"binary layer",
     [] {
         // One bit a pixel, rows of whole 32-bit words.
         auto binary =
             std::make_shared<std::vector<uint8_t>>((kWidth + 31) / 32 * 4 * kHeight, 0xA5);
         return WriteCall(
             [binary](ILxOutputImageFile& w) { return w.SetImageBinary(binary->data()); });
     }},
    {"experiment",
     [] {
         SLxExperiment* time = nullptr;
         SLxExperiment::Alloc(&time);
         SLxExperiment::Init(*time, SLxExperiment::eEtTime, true, 2, 0, 0);
         time->uLoopPars.sTimeLoop.dPeriod = 1500.0;
         auto experiment = std::shared_ptr<SLxExperiment>(time, SLxExperiment::FreeRecursive);
         return WriteCall(
             [experiment](ILxOutputImageFile& w) { return w.SetExperiment(*experiment, nullptr); });
     }},
    {"discarded frame",
     [] { return WriteCall([](ILxOutputImageFile& w) { return w.DiscardLastFrames(1); }); }},
    {"close", [] { return WriteCall([](ILxOutputImageFile& w) { return w.Close(); }); }, {}},
};

// Every call on both writers, named "<format> <call>".
std::vector<SWalkCase> WriterCalls()
{
    static std::vector<std::string> names;
    std::vector<SWalkCase> cases;
    names.reserve(2 * std::size(kCalls));
    for (bool jp2 : {false, true})
        for (const SCall& c : kCalls) {
            names.push_back(std::string(jp2 ? "jp2 " : "qx2 ") + c.name);
            cases.push_back(Write(names.back().c_str(), c.make, jp2, c.failures));
        }
    return cases;
}

// The smallest of OpenJPEG's blocks that its walk refuses.
constexpr size_t kOpenJpegLargeBlock = 1024;

class RefusedWriterCalls : public ::testing::TestWithParam<SWalkCase>
{
};

TEST_P(RefusedWriterCalls, FailStoringNothingOrStoreTheItem)
{
    ASSERT_TRUE(Spare("libopenjp2"));
    ExpectCleanWalk(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Calls, RefusedWriterCalls, ::testing::ValuesIn(WriterCalls()), CaseName);

// OpenJPEG's own blocks, refused where they are large enough that it
// survives it (its small ones are out of reach: it may crash on them): the
// frame fails for want of memory, -3, not as a damaged write would.
TEST(RefusedWriterCallsInOpenJpeg, FrameFailsForWantOfMemory)
{
    ASSERT_TRUE(Spare("libopenjp2", kOpenJpegLargeBlock));
    ExpectCleanWalk(Write("jp2 frame, OpenJPEG's large blocks", kCalls[0].make, true, {-3}));
}

} // namespace
