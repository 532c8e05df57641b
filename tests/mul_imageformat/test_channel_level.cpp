// A channel level names the frames' channels, each at least one of their
// components. One naming more channels than the frames hold components was
// taken with 0 by both writers, and the document showed each frame again as
// a channel it lacks. The writers now refuse the call that makes the two
// disagree, whichever comes second, and keep what they took; a file stored
// so before opens with every frame, its loops left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gnr_imageformat_qx2/qx2_document_writer.h"
#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_metaformats/LxPicturePlanes.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"
#include "gnr_vu2ziz/LxJp2OutputFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "w32_system/debugging/log_sandbox.h"
#include "writer_model.h"
#include "writer_test_files.h"

using lxwriters::EFormat;

namespace
{

constexpr uint32_t kWidth = 4, kHeight = 2, kTimes = 2;

SLxImageAttributes AttributesOf(uint32_t comps)
{
    SLxImageAttributes a = lxwriters::Attributes(kWidth);
    a.uiHeight = kHeight;
    a.uiComp = comps;
    a.uiWidthBytes = kWidth * comps;
    return a;
}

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

std::vector<uint8_t> ComponentsOf(uint32_t f, uint32_t first, uint32_t count)
{
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * count);
    for (uint32_t p = 0; p < kWidth * kHeight; ++p)
        for (uint32_t c = 0; c < count; ++c)
            bytes[p * count + c] = Sample(f, first + c, p);
    return bytes;
}

// Channel ch's first component and count when comps are split into
// channels: one each, the last taking the rest.
uint32_t FirstOf(uint32_t ch)
{
    return ch;
}
// 0: the frames lack channel ch.
uint32_t CountOf(uint32_t ch, uint32_t channels, uint32_t comps)
{
    return ch >= comps ? 0 : ch + 1 < channels ? 1 : comps - ch;
}

// Frame f's record: its time, and a plane per channel.
void RecordOf(SLxPictureMetadata& md, uint32_t f, uint32_t channels, uint32_t comps)
{
    md.dTimeMSec = 10.0 * f;
    SLxPicturePlanes::Alloc(md.sPicturePlanes, channels);
    for (uint32_t ch = 0; ch < channels; ++ch)
        md.sPicturePlanes.sPlane[ch].uiCompCount = CountOf(ch, channels, comps);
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

// The document at path shows frames 0 .. frames - 1 of comps components as
// channels images each, channel ch being CountOf(ch) components.
void ExpectImages(const std::filesystem::path& path, uint32_t frames, uint32_t channels,
                  uint32_t comps)
{
    SDoc doc(path);
    ASSERT_NE(nullptr, doc.p);
    ASSERT_EQ(frames * channels, doc.p->GetImageCount());
    for (uint32_t i = 0; i < frames * channels; ++i) {
        const uint32_t f = i / channels, ch = i % channels;
        const uint32_t count = CountOf(ch, channels, comps);
        if (count == 0) {
            ADD_FAILURE() << "image " << i << " shows a channel its frame lacks";
            continue;
        }
        uint32_t width = 0, widthBytes = 0, height = 0, got = 0, bits = 0;
        ASSERT_TRUE(doc.p->GetImageInfo(i, &width, &widthBytes, &height, &got, &bits)) << i;
        EXPECT_EQ(count, got) << i;
        std::vector<uint8_t> image(size_t(widthBytes) * height + 16, 0xEE);
        ASSERT_TRUE(doc.p->GetImage(i, image.data())) << i;
        image.resize(size_t(kWidth) * kHeight * count);
        EXPECT_EQ(ComponentsOf(f, FirstOf(ch), count), image) << "image " << i;
    }
}

bool Logged(const std::string& log, const std::string& path)
{
    for (const std::string& line : LogSandbox::linesWith(log, path))
        if (line.find("channel level") != std::string::npos &&
            line.find("refused") != std::string::npos)
            return true;
    return false;
}

} // namespace

// Frames of 1 to 4 components under a time loop over a channel level of 1
// to 5 channels, the experiment before the attributes and after: more
// channels than components are refused (-4 and a record) at the second of
// the two calls, and the writer goes on with what it took before; as many
// channels as components or fewer are taken, and the document shows each
// frame's channels once.
TEST(ChannelLevel, MoreChannelsThanComponentsAreRefusedByTheSecondCall)
{
    ScopedTempDir dir;
    int n = 0;
    for (const EFormat format : {EFormat::Qx2, EFormat::Jp2}) {
        for (const bool loopsFirst : {true, false}) {
            for (uint32_t comps = 1; comps <= 4; ++comps) {
                for (uint32_t channels = 1; channels <= 5; ++channels) {
                    const bool fits = channels <= comps;
                    SCOPED_TRACE(std::string(FormatName(format)) +
                                 (loopsFirst ? ", experiment first, " : ", attributes first, ") +
                                 std::to_string(comps) + " components, " +
                                 std::to_string(channels) + " channels");
                    const auto path = dir.path() / ("doc" + std::to_string(n++) +
                                                    (format == EFormat::Qx2 ? ".qx2" : ".jp2"));
                    LogSandbox log;
                    ILxOutputImageFile* w = lxwriters::NewWriter(format, path);
                    ASSERT_NE(nullptr, w);
                    SLxExperiment* loops = lxmodel::Tree({{1, kTimes}, {3, channels}});
                    int attributes = 0, experiment = 0;
                    if (loopsFirst) {
                        experiment = w->SetExperiment(*loops, nullptr);
                        attributes = w->SetImageAttributes(AttributesOf(comps));
                        EXPECT_EQ(0, experiment);
                        EXPECT_EQ(fits ? 0 : -4, attributes);
                    } else {
                        attributes = w->SetImageAttributes(AttributesOf(comps));
                        experiment = w->SetExperiment(*loops, nullptr);
                        EXPECT_EQ(0, attributes);
                        EXPECT_EQ(fits ? 0 : -4, experiment);
                    }
                    SLxExperiment::FreeRecursive(loops);
                    // The refused call changed nothing: the loops taken stay
                    // and take frames of as many components as channels;
                    // the attributes taken stay and take frames without
                    // loops.
                    uint32_t frameComps = comps, shown = channels;
                    if (attributes != 0) {
                        frameComps = channels;
                        EXPECT_EQ(0, w->SetImageAttributes(AttributesOf(frameComps)));
                    } else if (experiment != 0) {
                        shown = comps;
                    }
                    for (uint32_t f = 0; f < kTimes; ++f) {
                        SLxPictureMetadata md;
                        RecordOf(md, f, shown, frameComps);
                        EXPECT_EQ(0, w->SetImageMetadata(f, md, 0)) << f;
                        const std::vector<uint8_t> frame = FrameOf(f, frameComps);
                        EXPECT_EQ(0, w->SetImageData(f, frame.data(), nullptr, nullptr)) << f;
                    }
                    EXPECT_EQ(0, w->Close());
                    w->Release();
                    const std::string text = log.logText();
                    EXPECT_EQ(!fits, Logged(text, path.filename().string())) << text;
                    ExpectImages(path, kTimes, shown, frameComps);
                }
            }
        }
    }
}

// Adding to a QX2 document of frames of 1 component, and editing a JPEG
// 2000 one (Close without frames): a channel level of 2 is refused, the
// document as it was.
TEST(ChannelLevel, AnAdditionOrAnEditCannotNameMoreChannelsThanTheDocumentsComponents)
{
    ScopedTempDir dir;
    for (const EFormat format : {EFormat::Qx2, EFormat::Jp2}) {
        SCOPED_TRACE(FormatName(format));
        const auto path = dir.path() / (format == EFormat::Qx2 ? "doc.qx2" : "doc.jp2");
        {
            ILxOutputImageFile* w = lxwriters::NewWriter(format, path);
            ASSERT_NE(nullptr, w);
            EXPECT_EQ(0, w->SetImageAttributes(AttributesOf(1)));
            for (uint32_t f = 0; f < kTimes; ++f) {
                const std::vector<uint8_t> frame = FrameOf(f, 1);
                EXPECT_EQ(0, w->SetImageData(f, frame.data(), nullptr, nullptr));
            }
            EXPECT_EQ(0, w->Close());
            w->Release();
        }
        const std::vector<uint8_t> before = lxwriters::Bytes(path);
        LogSandbox log;
        ILxOutputImageFile* w = lxwriters::NewWriter(format, path, format == EFormat::Qx2);
        ASSERT_NE(nullptr, w);
        SLxExperiment* loops = lxmodel::Tree({{1, kTimes}, {3, 2}});
        const int set = w->SetExperiment(*loops, nullptr);
        SLxExperiment::FreeRecursive(loops);
        const int closed = w->Close();
        w->Release();
        // QX2 knows the document's components at the call, JPEG 2000 at
        // the edit.
        if (format == EFormat::Qx2) {
            EXPECT_EQ(-4, set);
            EXPECT_EQ(0, closed);
        } else {
            EXPECT_EQ(0, set);
            EXPECT_EQ(-4, closed);
            EXPECT_EQ(before, lxwriters::Bytes(path));
        }
        const std::string text = log.logText();
        EXPECT_TRUE(Logged(text, path.filename().string())) << text;
        ExpectImages(path, kTimes, 1, 1);
    }
}

// A QX2 file whose writer stored a channel level of 2 over frames of 1
// component (built chunk by chunk, as writers before this check stored
// it): it opens with each frame once, the loops left out and a record
// saying so, and a copy of it through the output document holds them all.
TEST(ChannelLevel, AFileStoredWithMoreChannelsThanComponentsShowsEveryFrameOnce)
{
    for (const uint32_t held : {2u, 4u}) {
        SCOPED_TRACE(std::to_string(held) + " frames");
        const qx2test::SDocShape s{"Ver2.1", kWidth, kHeight, 1, 8, false, 0};
        chunktest::ChunkStore store(chunktest::eOnFile, "stored.qx2");
        {
            qx2test::DocumentWriter w(store, s);
            ASSERT_EQ(0, w.Opened());
            ASSERT_EQ(0, w.Attributes(held));
            SLxExperiment* loops = lxmodel::Tree({{1, held}, {3, 2}});
            CLxVariant v;
            ASSERT_EQ(0, SLxExperiment::SaveToVariant(v, *loops));
            SLxExperiment::FreeRecursive(loops);
            ASSERT_EQ(0, w.Chunk("ImageMetadata!", qx2test::Xml(v)));
            for (uint32_t f = 0; f < held; ++f)
                ASSERT_EQ(0, w.Frame(f, 10.0 * f));
            ASSERT_EQ(0, w.Finish());
        }
        LogSandbox log;
        SDoc doc(store.Path());
        ASSERT_NE(nullptr, doc.p);
        ASSERT_EQ(held, doc.p->GetImageCount());
        for (uint32_t f = 0; f < held; ++f) {
            uint32_t width = 0, widthBytes = 0, height = 0, comps = 0, bits = 0;
            ASSERT_TRUE(doc.p->GetImageInfo(f, &width, &widthBytes, &height, &comps, &bits));
            EXPECT_EQ(1u, comps);
            std::vector<uint8_t> image(size_t(widthBytes) * height + 16, 0xEE);
            ASSERT_TRUE(doc.p->GetImage(f, image.data()));
            std::vector<uint8_t> expected(size_t(kWidth) * kHeight);
            const std::string raw = qx2test::ExpectedFrame(s, f);
            expected.assign(raw.begin(), raw.end());
            image.resize(expected.size());
            EXPECT_EQ(expected, image) << "frame " << f;
        }
        const std::string text = log.logText();
        EXPECT_FALSE(LogSandbox::linesWith(text, "experiment is left out").empty()) << text;

        ScopedTempDir out;
        const auto copyPath = out.path() / "copy.qx2";
        IJp2OutputFile* copy = CreateJp2OutputFile(U16(copyPath.c_str()).c_str(), doc.p);
        ASSERT_NE(nullptr, copy);
        EXPECT_TRUE(copy->SetImageInfo(kWidth, kHeight, 8));
        for (uint32_t f = 0; f < held; ++f) {
            const std::string raw = qx2test::ExpectedFrame(s, f);
            EXPECT_TRUE(copy->WriteImage(f, raw.data())) << f;
        }
        copy->Release();
        SDoc copied(copyPath);
        ASSERT_NE(nullptr, copied.p);
        ASSERT_EQ(held, copied.p->GetImageCount());
        for (uint32_t f = 0; f < held; ++f) {
            std::vector<uint8_t> image(size_t(kWidth) * kHeight + 16, 0xEE);
            ASSERT_TRUE(copied.p->GetImage(f, image.data()));
            const std::string raw = qx2test::ExpectedFrame(s, f);
            image.resize(raw.size());
            EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.end()), image) << "copied frame " << f;
        }
    }
}
