// What a writer takes is what the document shows: every frame given under
// the loops, each channel of it an image, whatever the loops, the frames'
// components and the order of the records and attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_metaformats/LxPicturePlanes.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "writer_model.h"
#include "writer_test_files.h"

using lxwriters::EFormat;

namespace
{

constexpr uint32_t kWidth = 4, kHeight = 2;

SLxImageAttributes AttributesOf(uint32_t comps)
{
    SLxImageAttributes a = lxwriters::Attributes(kWidth);
    a.uiHeight = kHeight;
    a.uiComp = comps;
    a.uiWidthBytes = kWidth * comps;
    return a;
}

// Sample of frame f's component c at pixel p: each different.
uint8_t Sample(uint32_t f, uint32_t c, uint32_t p)
{
    return uint8_t(f * 40 + c * 9 + p + 1);
}

std::vector<uint8_t> FrameOf(uint32_t f, uint32_t comps)
{
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * comps);
    for (uint32_t p = 0; p < kWidth * kHeight; ++p)
        for (uint32_t c = 0; c < comps; ++c)
            bytes[p * comps + c] = Sample(f, c, p);
    return bytes;
}

// Components first .. first + count - 1 of frame f, interleaved.
std::vector<uint8_t> ComponentsOf(uint32_t f, uint32_t first, uint32_t count)
{
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * count);
    for (uint32_t p = 0; p < kWidth * kHeight; ++p)
        for (uint32_t c = 0; c < count; ++c)
            bytes[p * count + c] = Sample(f, first + c, p);
    return bytes;
}

// Frame f's record: its time, and a plane per channel (frames of 3
// components are one colour plane).
void RecordOf(SLxPictureMetadata& md, uint32_t f, uint32_t comps)
{
    md.dTimeMSec = 10.0 * f;
    const uint32_t planes = comps == 3 ? 1 : comps;
    SLxPicturePlanes::Alloc(md.sPicturePlanes, planes);
    for (uint32_t p = 0; p < planes; ++p)
        md.sPicturePlanes.sPlane[p].uiCompCount = comps / planes;
    md.sPicturePlanes.uiCompCount = comps;
}

struct SDoc {
    IJp2InputFile* p = nullptr;
    explicit SDoc(const std::filesystem::path& path)
        : p(CreateJp2InputFile(U16(path.c_str()).c_str()))
    {
    }
    ~SDoc()
    {
        if (p)
            p->Release();
    }
};

const char* FormatName(EFormat f)
{
    return f == EFormat::Qx2 ? "QX2" : "JPEG 2000";
}

// Frames of 1 to 4 components under loops with and without a channel level
// show every frame given, each channel an image: frame seq / channels,
// channel seq mod channels. Frames of 3 components are one colour channel.
TEST(DocumentModel, FramesOfSeveralChannelsWithoutAChannelLevelShowEveryFrame)
{
    struct SCase {
        std::vector<lxmodel::SLoop> loops;
        uint32_t comps;
        uint32_t channels; // images per frame
    };
    const SCase cases[] = {
        {{{1, 4}}, 1, 1},         {{{1, 4}}, 2, 2},
        {{{1, 4}}, 3, 1},         {{{1, 4}}, 4, 4},
        {{{1, 2}, {2, 2}}, 2, 2}, {{{1, 2}, {2, 2}}, 4, 4},
        {{{1, 4}, {3, 2}}, 2, 2}, {{{1, 2}, {2, 2}, {3, 4}}, 4, 4},
    };
    ScopedTempDir dir;
    int n = 0;
    for (const EFormat format : {EFormat::Qx2, EFormat::Jp2}) {
        for (const SCase& c : cases) {
            std::string label = std::string(FormatName(format)) + ", loops";
            for (const lxmodel::SLoop& l : c.loops)
                label += " " + std::to_string(l.type) + ":" + std::to_string(l.count);
            label += ", " + std::to_string(c.comps) + " components";
            SCOPED_TRACE(label);
            const auto path = dir.path() / ("doc" + std::to_string(n++) +
                                            (format == EFormat::Qx2 ? ".qx2" : ".jp2"));
            ILxOutputImageFile* w = lxwriters::NewWriter(format, path);
            ASSERT_NE(nullptr, w);
            SLxExperiment* loops = lxmodel::Tree(c.loops);
            EXPECT_EQ(0, w->SetImageAttributes(AttributesOf(c.comps)));
            EXPECT_EQ(0, w->SetExperiment(*loops, nullptr));
            SLxExperiment::FreeRecursive(loops);
            const uint32_t frames = 4;
            for (uint32_t f = 0; f < frames; ++f) {
                SLxPictureMetadata md;
                RecordOf(md, f, c.comps);
                EXPECT_EQ(0, w->SetImageMetadata(f, md, 0)) << f;
                const std::vector<uint8_t> frame = FrameOf(f, c.comps);
                EXPECT_EQ(0, w->SetImageData(f, frame.data(), nullptr, nullptr)) << f;
            }
            EXPECT_EQ(0, w->Close());
            w->Release();

            SDoc doc(path);
            ASSERT_NE(nullptr, doc.p);
            EXPECT_EQ(frames * c.channels, doc.p->GetImageCount());
            const uint32_t perImage = c.channels == 1 ? c.comps : 1;
            for (uint32_t i = 0; i < frames * c.channels; ++i) {
                const uint32_t f = i / c.channels, channel = i % c.channels;
                uint32_t width = 0, widthBytes = 0, height = 0, comps = 0, bits = 0;
                if (!doc.p->GetImageInfo(i, &width, &widthBytes, &height, &comps, &bits)) {
                    ADD_FAILURE() << "image " << i << " has no info";
                    continue;
                }
                EXPECT_EQ(perImage, comps) << i;
                std::vector<uint8_t> image(size_t(widthBytes) * height + 16, 0xEE);
                EXPECT_TRUE(doc.p->GetImage(i, image.data())) << i;
                image.resize(size_t(kWidth) * kHeight * perImage);
                EXPECT_EQ(ComponentsOf(f, channel * perImage, perImage), image) << i;
                double t = -1.0;
                EXPECT_TRUE(doc.p->GetTime(i, &t)) << i;
                EXPECT_EQ(10.0 * f, t) << i;
            }
            // A place of the loops gives its frame's first channel, or the
            // channel a channel level names.
            const uint32_t levels = doc.p->GetLoopCount();
            if (levels != c.loops.size()) {
                ADD_FAILURE() << levels << " loops";
                continue;
            }
            std::vector<uint32_t> at(levels, 0);
            at[0] = 1;
            if (c.loops.back().type == 3)
                at[levels - 1] = c.channels - 1;
            const uint32_t frame =
                c.loops.size() > 1 && c.loops[1].type == 2 ? c.loops[1].count : 1;
            const uint32_t channel = c.loops.back().type == 3 ? c.channels - 1 : 0;
            EXPECT_EQ(frame * c.channels + channel, doc.p->GetSeqIndex(at.data()));
        }
    }
}

// A record of planes for 2 components, then one of 1 plane, then the
// attributes of frames of 1 component: the record the document keeps
// describes the frames written, and no image shows a channel they lack.
TEST(DocumentModel, TheStoredRecordAgreesWithTheAttributesOfTheFrames)
{
    struct SCase {
        const char* label;
        uint32_t timeLoop;    // 0: no loops
        uint32_t written;     // the one frame written
        uint32_t recordFrame; // the frame the records are given for
    } const cases[] = {{"one frame", 0, 0, 0},
                       {"frame 3 of a time loop of 4", 4, 3, 0},
                       {"records of frame 3, under a time loop of 4", 4, 3, 3}};
    ScopedTempDir dir;
    int n = 0;
    for (const EFormat format : {EFormat::Qx2, EFormat::Jp2}) {
        for (const auto& c : cases) {
            // JPEG 2000 takes frames in order only.
            if (format == EFormat::Jp2 && c.written != 0)
                continue;
            SCOPED_TRACE(std::string(FormatName(format)) + ", " + c.label);
            const auto path = dir.path() / ("rec" + std::to_string(n++) +
                                            (format == EFormat::Qx2 ? ".qx2" : ".jp2"));
            ILxOutputImageFile* w = lxwriters::NewWriter(format, path);
            ASSERT_NE(nullptr, w);
            if (c.timeLoop) {
                SLxExperiment* loops = lxmodel::Tree({{1, c.timeLoop}});
                EXPECT_EQ(0, w->SetExperiment(*loops, nullptr));
                SLxExperiment::FreeRecursive(loops);
            }
            SLxPictureMetadata two;
            two.dTimeMSec = 5.0;
            SLxPicturePlanes::Alloc(two.sPicturePlanes, 2);
            two.sPicturePlanes.sPlane[0].uiCompCount = 1;
            two.sPicturePlanes.sPlane[1].uiCompCount = 1;
            two.sPicturePlanes.uiCompCount = 2;
            EXPECT_EQ(0, w->SetImageMetadata(c.recordFrame, two, 0));
            SLxPictureMetadata one;
            one.dTimeMSec = 5.0;
            SLxPicturePlanes::Alloc(one.sPicturePlanes, 1);
            one.sPicturePlanes.sPlane[0].uiCompCount = 1;
            one.sPicturePlanes.uiCompCount = 1;
            EXPECT_EQ(0, w->SetImageMetadata(c.recordFrame, one, 0));
            EXPECT_EQ(0, w->SetImageAttributes(AttributesOf(1)));
            const std::vector<uint8_t> frame = FrameOf(c.written, 1);
            EXPECT_EQ(0, w->SetImageData(c.written, frame.data(), nullptr, nullptr));
            EXPECT_EQ(0, w->Close());
            w->Release();

            SDoc doc(path);
            ASSERT_NE(nullptr, doc.p);
            const uint32_t images = c.timeLoop ? c.timeLoop : 1;
            EXPECT_EQ(images, doc.p->GetImageCount());
            uint32_t width = 0, widthBytes = 0, height = 0, comps = 0, bits = 0;
            if (!doc.p->GetImageInfo(c.written, &width, &widthBytes, &height, &comps, &bits)) {
                ADD_FAILURE() << "the frame written has no image";
                continue;
            }
            EXPECT_EQ(1u, comps);
            EXPECT_EQ(kWidth, width);
            std::vector<uint8_t> image(size_t(widthBytes) * height + 16, 0xEE);
            EXPECT_TRUE(doc.p->GetImage(c.written, image.data()));
            image.resize(frame.size());
            EXPECT_EQ(frame, image);
            if (c.recordFrame == c.written) {
                double t = -1.0;
                EXPECT_TRUE(doc.p->GetTime(c.written, &t));
                EXPECT_EQ(5.0, t);
            }
        }
    }
}

} // namespace
