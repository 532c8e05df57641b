// What the experiment a writer is given means for its frames, in both
// formats: a frame no image would show is refused with a record, an
// experiment that would hide stored frames is refused, a QX2 file is added
// to by an experiment that covers the new frames, and a document written
// without picture metadata opens with the same defaults in both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "test_support.h"
#include "w32_system/debugging/debug_output_capture.h"

namespace
{

constexpr uint32_t kWidth = 8, kHeight = 4;

SLxImageAttributes Attributes(uint32_t components)
{
    SLxImageAttributes a{};
    a.uiWidth = kWidth;
    a.uiHeight = kHeight;
    a.uiComp = components;
    a.uiWidthBytes = kWidth * components;
    a.uiBpcInMemory = 8;
    a.uiBpcSignificant = 8;
    return a;
}

// A time loop of count points; the caller frees it.
SLxExperiment* TimeLoop(uint32_t count)
{
    SLxExperiment* time = nullptr;
    SLxExperiment::Alloc(&time);
    SLxExperiment::Init(*time, SLxExperiment::eEtTime, true, count, 0, 1);
    return time;
}

std::string U8(const std::u16string& text)
{
    return CLxStringA(CLxStringW(text.c_str())).GetString();
}

bool Recorded(DebugOutputCapture& debugger, const std::string& a, const std::string& b)
{
    for (const std::u16string& t : debugger.texts())
        if (U8(t).find(a) != std::string::npos && U8(t).find(b) != std::string::npos)
            return true;
    return false;
}

struct SFormat {
    const char* name;
    bool jp2;
};
const SFormat kFormats[] = {{"qx2", false}, {"jp2", true}};

ILxOutputImageFile* NewWriter(bool jp2, const std::u16string& path, bool append = false)
{
    ILxOutputImageFile* w =
        jp2 ? LX_CreateJp2OutputFile(path.c_str()) : LX_CreateQx2OutputFile(path.c_str(), append);
    if (w)
        w->AddRef();
    return w;
}

ILxInputImageFile* NewReader(bool jp2, const std::u16string& path)
{
    ILxInputImageFile* r =
        jp2 ? LX_CreateJp2InputFile(path.c_str()) : LX_CreateQx2InputFile(path.c_str());
    if (r)
        r->AddRef();
    return r;
}

std::u16string PathIn(const ScopedTempDir& dir, const std::string& name)
{
    return CLxStringW(CLxStringA((dir.path() / name).c_str())).GetString();
}

// An experiment of 2 time points takes frames 0 and 1: frames 2 and 3 are
// refused with a record, and the document holds 2 frames.
TEST(WriterExperiment, FramesPastTheExperimentAreRefusedWithARecord)
{
    ScopedTempDir dir;
    DebugOutputCapture debugger;
    for (const SFormat& format : kFormats) {
        SCOPED_TRACE(format.name);
        const std::u16string path = PathIn(dir, std::string("past.") + format.name);
        ILxOutputImageFile* w = NewWriter(format.jp2, path);
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(0, w->SetImageAttributes(Attributes(1)));
        SLxExperiment* time = TimeLoop(2);
        ASSERT_EQ(0, w->SetExperiment(*time, nullptr));
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight, 9);
        SLxPictureMetadata md;
        md.SetToDefault();
        for (uint32_t f = 0; f < 4; ++f) {
            debugger.clear();
            const int want = f < 2 ? 0 : -4;
            EXPECT_EQ(want, w->SetImageMetadata(f, md, 0)) << f;
            EXPECT_EQ(want, w->SetImageData(f, pixels.data(), nullptr, nullptr)) << f;
            if (f >= 2) {
                EXPECT_TRUE(Recorded(debugger, U8(path), "the experiment covers 2 frames")) << f;
            }
        }
        // An experiment that would hide a frame already written.
        debugger.clear();
        SLxExperiment* one = TimeLoop(1);
        EXPECT_EQ(-4, w->SetExperiment(*one, nullptr));
        EXPECT_TRUE(Recorded(debugger, U8(path), "SetExperiment refused"));
        SLxExperiment::FreeRecursive(one);
        EXPECT_EQ(0, w->Close());
        w->Release();
        SLxExperiment::FreeRecursive(time);

        ILxInputImageFile* r = NewReader(format.jp2, path);
        ASSERT_NE(nullptr, r);
        SLxImageAttributes a{};
        ASSERT_EQ(0, r->GetImageAttributes(a));
        EXPECT_EQ(2u, a.uiSequenceCount);
        SLxExperiment stored;
        ASSERT_EQ(0, r->GetExperiment(stored, 0));
        EXPECT_EQ(2u, CLxExperimentAPI::GetAllImagesCount(&stored));
        r->Release();
    }
}

// The calibration of a frame no image shows is refused as its record is,
// in both formats (JPEG 2000 once took it with 0), and nothing of it is
// stored: the frames written read the calibration set for them.
TEST(WriterExperiment, CalibrationOfAFramePastTheExperimentIsRefused)
{
    ScopedTempDir dir;
    DebugOutputCapture debugger;
    for (const SFormat& format : kFormats) {
        SCOPED_TRACE(format.name);
        const std::u16string path = PathIn(dir, std::string("calibration.") + format.name);
        ILxOutputImageFile* w = NewWriter(format.jp2, path);
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(0, w->SetImageAttributes(Attributes(1)));
        SLxExperiment* time = TimeLoop(2);
        ASSERT_EQ(0, w->SetExperiment(*time, nullptr));
        SLxExperiment::FreeRecursive(time);
        ASSERT_EQ(0, w->SetCalibration(0, 0.25, 1.0, true, CLxStringW(u"Kept")));
        for (const uint32_t f : {2u, 3u, 1000u}) {
            debugger.clear();
            EXPECT_EQ(-4, w->SetCalibration(f, 0.5, 1.0, true, CLxStringW(u"Past"))) << f;
            EXPECT_TRUE(Recorded(debugger, U8(path), "the experiment covers 2 frames")) << f;
        }
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight, 9);
        ASSERT_EQ(0, w->SetImageData(0, pixels.data(), nullptr, nullptr));
        ASSERT_EQ(0, w->Close());
        w->Release();

        ILxInputImageFile* r = NewReader(format.jp2, path);
        ASSERT_NE(nullptr, r);
        double calibration = 0.0, aspect = 0.0;
        CLxStringW objective;
        ASSERT_EQ(0, r->GetCalibration(0, calibration, aspect, objective));
        EXPECT_EQ(0.25, calibration);
        r->Release();
    }
}

// Adding to a QX2 file: the attributes again, the next frame index, and an
// experiment that covers the new frames; each missing step is refused with
// a record. JPEG 2000 cannot add and says so.
TEST(WriterExperiment, AddingFramesToAFile)
{
    ScopedTempDir dir;
    DebugOutputCapture debugger;
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight, 3);
    for (const SFormat& format : kFormats) {
        SCOPED_TRACE(format.name);
        const std::u16string path = PathIn(dir, std::string("added.") + format.name);
        ILxOutputImageFile* w = NewWriter(format.jp2, path);
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(0, w->SetImageAttributes(Attributes(1)));
        SLxExperiment* first = TimeLoop(2);
        ASSERT_EQ(0, w->SetExperiment(*first, nullptr));
        SLxExperiment::FreeRecursive(first);
        for (uint32_t f = 0; f < 2; ++f)
            ASSERT_EQ(0, w->SetImageData(f, pixels.data(), nullptr, nullptr));
        ASSERT_EQ(0, w->Close());
        w->Release();

        w = NewWriter(format.jp2, path, true);
        ASSERT_NE(nullptr, w);
        debugger.clear();
        if (format.jp2) {
            ASSERT_EQ(0, w->SetImageAttributes(Attributes(1)));
            EXPECT_EQ(-1500, w->SetImageData(2, pixels.data(), nullptr, nullptr));
            EXPECT_TRUE(Recorded(debugger, U8(path), "cannot add frames to a file"));
            w->Release();
            continue;
        }
        EXPECT_EQ(-4, w->SetImageData(2, pixels.data(), nullptr, nullptr));
        EXPECT_TRUE(Recorded(debugger, U8(path), "no image attributes were set"));
        ASSERT_EQ(0, w->SetImageAttributes(Attributes(1)));
        debugger.clear();
        EXPECT_EQ(-4, w->SetImageData(2, pixels.data(), nullptr, nullptr));
        EXPECT_TRUE(Recorded(debugger, U8(path), "the experiment covers 2 frames"));
        SLxExperiment* grown = TimeLoop(4);
        ASSERT_EQ(0, w->SetExperiment(*grown, nullptr));
        SLxExperiment::FreeRecursive(grown);
        for (uint32_t f = 2; f < 4; ++f)
            EXPECT_EQ(0, w->SetImageData(f, pixels.data(), nullptr, nullptr)) << f;
        EXPECT_EQ(0, w->Close());
        w->Release();

        ILxInputImageFile* r = NewReader(format.jp2, path);
        ASSERT_NE(nullptr, r);
        SLxImageAttributes a{};
        ASSERT_EQ(0, r->GetImageAttributes(a));
        EXPECT_EQ(4u, a.uiSequenceCount);
        std::vector<uint8_t> frame(pixels.size());
        for (uint32_t f = 0; f < 4; ++f) {
            ASSERT_EQ(0, r->GetImageData(f, frame.data(), 0, 0)) << f;
            EXPECT_EQ(pixels, frame) << f;
        }
        r->Release();
    }
}

// No SetImageMetadata: the same default picture metadata from both
// formats, one channel "Mono" of one component or "Brightfield" of three,
// modality 0, positions 0.0, uncalibrated, no time (-1.0).
TEST(WriterExperiment, DocumentsWithoutPictureMetadataOpenWithTheSameDefaults)
{
    ScopedTempDir dir;
    for (const SFormat& format : kFormats) {
        for (const uint32_t components : {1u, 3u}) {
            SCOPED_TRACE(std::string(format.name) + " " + std::to_string(components));
            const std::u16string path =
                PathIn(dir, "plain" + std::to_string(components) + "." + format.name);
            ILxOutputImageFile* w = NewWriter(format.jp2, path);
            ASSERT_NE(nullptr, w);
            ASSERT_EQ(0, w->SetImageAttributes(Attributes(components)));
            std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * components, 5);
            for (uint32_t f = 0; f < 2; ++f)
                ASSERT_EQ(0, w->SetImageData(f, pixels.data(), nullptr, nullptr));
            ASSERT_EQ(0, w->Close());
            w->Release();

            ILxInputImageFile* r = NewReader(format.jp2, path);
            ASSERT_NE(nullptr, r);
            for (uint32_t f = 0; f < 2; ++f) {
                SLxPictureMetadata md;
                ASSERT_EQ(0, r->GetImageMetadata(f, md, 0)) << f;
                ASSERT_EQ(1u, md.sPicturePlanes.uiCount) << f;
                const SLxPicturePlaneDesc& plane = md.sPicturePlanes.sPlane[0];
                EXPECT_EQ(components, plane.uiCompCount);
                EXPECT_EQ(components == 3 ? u"Brightfield" : u"Mono",
                          std::u16string(plane.sDescription.GetString()));
                EXPECT_EQ(0, int(plane.eModality));
                EXPECT_EQ(0.0, md.dXPos);
                EXPECT_EQ(0.0, md.dYPos);
                EXPECT_EQ(0.0, md.dZPos);
                EXPECT_EQ(-1.0, md.dTimeMSec);
                EXPECT_FALSE(md.bCalibrated);
            }
            r->Release();
        }
    }
}

} // namespace
