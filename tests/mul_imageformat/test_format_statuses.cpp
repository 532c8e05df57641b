// The statuses the reader and writer interfaces document, for both formats
// on one small document of three frames: a frame past the last, a null
// buffer, a missing item, a frame out of order. The two formats differ in
// their codes; a caller tells "not there" from "damaged" by them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gnr_metaformats/LxExperimentRecord.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/LxByteArray.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "test_support.h"

namespace
{

constexpr uint32_t kWidth = 8, kHeight = 4, kFrames = 3;
// Past every frame written, also past the one QX2 takes out of order.
constexpr uint32_t kPast = 100;

SLxImageAttributes Attributes()
{
    SLxImageAttributes a{};
    a.uiWidth = kWidth;
    a.uiHeight = kHeight;
    a.uiComp = 1;
    a.uiWidthBytes = kWidth;
    a.uiBpcInMemory = 8;
    a.uiBpcSignificant = 8;
    return a;
}

// Three frames, each with its own record: frame f at x = 10 + f, time
// 1000 f ms. Frame data before the attributes is refused first.
void WriteDocument(bool jp2, const std::u16string& path, int* beforeAttributes, int* skipping)
{
    ILxOutputImageFile* w =
        jp2 ? LX_CreateJp2OutputFile(path.c_str()) : LX_CreateQx2OutputFile(path.c_str(), false);
    ASSERT_NE(nullptr, w);
    w->AddRef();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight, 7);
    *beforeAttributes = w->SetImageData(0, pixels.data(), nullptr, nullptr);
    ASSERT_EQ(0, w->SetImageAttributes(Attributes()));
    for (uint32_t f = 0; f < kFrames; ++f) {
        SLxPictureMetadata md;
        md.SetToDefault();
        SLxPicturePlanes::MakeMono(md.sPicturePlanes);
        md.dTimeMSec = 1000.0 * f;
        md.dXPos = 10.0 + f;
        EXPECT_EQ(0, w->SetImageMetadata(f, md, 0)) << f;
        ASSERT_EQ(0, w->SetImageData(f, pixels.data(), nullptr, nullptr)) << f;
    }
    EXPECT_EQ(-4, w->SetImageData(kFrames, nullptr, nullptr, nullptr));
    *skipping = w->SetImageData(kFrames + 2, pixels.data(), nullptr, nullptr);
    EXPECT_EQ(0, w->Close());
    w->Release();
}

struct SFormat {
    const char* name;
    bool jp2;
};

TEST(FormatStatuses, DocumentedCodesOfBothFormats)
{
    ScopedTempDir dir;
    for (const SFormat& format : {SFormat{"qx2", false}, SFormat{"jp2", true}}) {
        SCOPED_TRACE(format.name);
        const std::u16string path =
            CLxStringW(CLxStringA((dir.path() / (std::string("d.") + format.name)).c_str()))
                .GetString();
        int beforeAttributes = 0, skipping = 0;
        WriteDocument(format.jp2, path, &beforeAttributes, &skipping);
        EXPECT_EQ(-4, beforeAttributes);
        // QX2 takes frames in any order; JPEG 2000 only the current or next.
        EXPECT_EQ(format.jp2 ? -1503 : 0, skipping);

        ILxInputImageFile* r =
            format.jp2 ? LX_CreateJp2InputFile(path.c_str()) : LX_CreateQx2InputFile(path.c_str());
        ASSERT_NE(nullptr, r);
        r->AddRef();
        std::vector<uint8_t> buffer(size_t(kWidth) * kHeight);
        CLxByteArray data;
        SLxExperimentRecord events;
        CLxStringW text;
        const int pastTheLast = format.jp2 ? -1501 : -13;
        const struct {
            const char* call;
            std::function<int()> run;
            int status;
        } cases[] = {
            {"GetImageData, last frame", [&] { return r->GetImageData(2, buffer.data(), 0, 0); },
             0},
            {"GetImageData, past the last",
             [&] { return r->GetImageData(kPast, buffer.data(), 0, 0); }, pastTheLast},
            {"GetImageData, null buffer", [&] { return r->GetImageData(0, nullptr, 0, 0); }, -4},
            {"GetImageDataComponent, past the last",
             [&] { return r->GetImageDataComponent(kPast, 0, buffer.data(), kWidth, 1); },
             pastTheLast},
            {"GetImageRegion",
             [&] { return r->GetImageRegion(0, 0, 0, 4, 4, buffer.data(), 0, 0); },
             format.jp2 ? 0 : -2},
            {"GetCustomData, no such name", [&] { return r->GetCustomData(u"absent", data); }, -13},
            {"GetCustomData, null name", [&] { return r->GetCustomData(nullptr, data); }, -4},
            {"GetEvents, none stored", [&] { return r->GetEvents(events, 0); }, -13},
            {"GetReportObjects, none stored", [&] { return r->GetReportObjects(text); }, -13},
            {"Unsupported7", [&] { return r->Unsupported7(0); }, -1506},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.status, c.run()) << c.call;

        // One record a file (QX2) or a frame (JPEG 2000); times per frame.
        for (uint32_t f = 0; f < kFrames; ++f) {
            SLxPictureMetadata md;
            ASSERT_EQ(0, r->GetImageMetadata(f, md, 0)) << f;
            EXPECT_EQ(1000.0 * f, md.dTimeMSec) << f;
            EXPECT_EQ(format.jp2 ? 10.0 + f : 10.0, md.dXPos) << f;
        }
        r->Release();
    }
}

} // namespace
