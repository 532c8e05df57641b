// The JPEG 2000 reader over documents written by our container target
// around OpenJPEG codestreams: frames, virtual components, records read
// lazily, scaled regions, and the repair of files a writer left behind.
#include "jp2_test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

#include "gnr_metaformats/LxExperimentRecord.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "jp2_document_writer.h"
#include "jp2_foreign_files.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2RegionDecompressor.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2ScaledRegion.h"

using namespace jp2test;

namespace
{

// The frame as the reader stores it, made from the picture's samples:
// frame f of a document is the picture shifted by f (WriteDocument).
std::vector<uint8_t> Expected(const jp2doc::Picture& p, uint32_t frame, uint32_t virtualComponents)
{
    const uint32_t comps = virtualComponents ? virtualComponents : p.components;
    const uint32_t bits = p.precision <= 8 ? 8 : 16;
    const uint32_t stride = CLxPicBufAPI::CalcWidthBytes(p.width, bits, comps, 4);
    std::vector<uint8_t> out(size_t(stride) * p.height, 0);
    const int32_t top = (1 << p.precision) - 1;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            for (uint32_t c = 0; c < comps; ++c) {
                int32_t v;
                uint32_t sample;
                if (virtualComponents) {
                    v = (const_cast<jp2doc::Picture&>(p).at(c % p.components, x, y) +
                         int32_t(frame * 3 + c)) &
                        top;
                    sample = c;
                } else {
                    v = (const_cast<jp2doc::Picture&>(p).at(c, x, y) + int32_t(frame * 3)) & top;
                    sample = comps - 1 - c; // R, G, B stored B, G, R
                }
                uint8_t* at =
                    out.data() + size_t(y) * stride + (size_t(x) * comps + sample) * (bits / 8);
                if (bits == 8)
                    *at = uint8_t(v);
                else {
                    at[0] = uint8_t(v);
                    at[1] = uint8_t(v >> 8);
                }
            }
    return out;
}

std::vector<uint8_t> Frame(CLxJP2InputFile& r, uint32_t seq, int* status = nullptr)
{
    SLxImageAttributes a{};
    r.GetImageAttributes(a);
    std::vector<uint8_t> out(size_t(a.uiWidthBytes) * a.uiHeight, 0);
    const int s = r.GetImageData(seq, out.data(), 0, 0);
    if (status)
        *status = s;
    return out;
}

} // namespace

TEST(Jp2Reader, FramesOfADocumentReadBack)
{
    ScopedTempDir dir;
    struct Case {
        uint32_t comps;
        int precision;
        uint32_t tile;
    } cases[] = {{1, 8, 0}, {3, 8, 0}, {1, 12, 0}, {1, 16, 16}, {3, 12, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.comps << "x" << c.precision << " tile " << c.tile);
        const jp2doc::Picture p = jp2doc::MakePicture(37, 23, c.comps, c.precision);
        jp2doc::DocumentOptions o;
        o.encode.resolutions = 3;
        o.encode.tileWidth = o.encode.tileHeight = c.tile;
        const std::u16string path = dir.u16("doc.jp2");
        ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), p, o));
        Reader r = Open(path);
        SLxImageAttributes a{};
        ASSERT_EQ(r->GetImageAttributes(a), 0);
        EXPECT_EQ(a.uiWidth, 37u);
        EXPECT_EQ(a.uiHeight, 23u);
        EXPECT_EQ(a.uiComp, c.comps);
        EXPECT_EQ(a.uiBpcInMemory, c.precision <= 8 ? 8 : 16);
        EXPECT_EQ(a.uiBpcSignificant, c.precision);
        EXPECT_EQ(a.uiSequenceCount, 3u);
        EXPECT_EQ(a.uiWidthBytes, CLxPicBufAPI::CalcWidthBytes(37, a.uiBpcInMemory, c.comps, 4));
        for (uint32_t f = 0; f < 3; ++f)
            EXPECT_EQ(Frame(*r, f), Expected(p, f, 0)) << "frame " << f;
        int status = 0;
        Frame(*r, 3, &status);
        EXPECT_EQ(status, -1501);
    }
}

TEST(Jp2Reader, VirtualComponentsSpanCodestreams)
{
    ScopedTempDir dir;
    const jp2doc::Picture p = jp2doc::MakePicture(9, 7, 3, 8);
    for (uint32_t frames : {4u, 5u}) {
        jp2doc::DocumentOptions o;
        o.frames = frames;
        o.virtualComponents = 3;
        o.encode.resolutions = 2;
        const std::u16string path = dir.u16("virtual.jp2");
        ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), p, o));
        Reader r = Open(path);
        SLxImageAttributes a{};
        r->GetImageAttributes(a);
        EXPECT_EQ(a.uiSequenceCount, frames); // 12 codestreams give 4 frames, 15 give 5
        EXPECT_EQ(a.uiComp, 3u);
        EXPECT_EQ(a.uiVirtualComponents, 3u);
        EXPECT_EQ(Frame(*r, frames - 1), Expected(p, frames - 1, 3));
        int status = 0;
        Frame(*r, frames, &status);
        EXPECT_EQ(status, -1501);
        if (frames == 5) {
            // Frame 4, component 2 is codestream 14.
            std::vector<uint8_t> plane(12 * 7, 0);
            ASSERT_EQ(r->GetImageDataComponent(4, 2, plane.data(), 12, 1), 0);
            const std::vector<uint8_t> all = Expected(p, 4, 3);
            const uint32_t stride = CLxPicBufAPI::CalcWidthBytes(9, 8, 3, 4);
            for (uint32_t y = 0; y < 7; ++y)
                for (uint32_t x = 0; x < 9; ++x)
                    ASSERT_EQ(plane[y * 12 + x], all[y * stride + x * 3 + 2]);
            EXPECT_EQ(r->GetImageDataComponent(4, 3, plane.data(), 12, 1), 0);
        }
    }
}

TEST(Jp2Reader, FrameRecordsAreReadOnceInFileOrder)
{
    ScopedTempDir dir;
    jp2doc::DocumentOptions o;
    o.frames = 6;
    o.encode.resolutions = 1;
    const std::u16string path = dir.u16("records.jp2");
    ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), jp2doc::MakePicture(4, 4, 1, 8), o));
    Reader r = Open(path);
    EXPECT_EQ(r->GetBoxesReadCount(), 0u);
    SLxPictureMetadata md;
    ASSERT_EQ(r->GetImageMetadata(5, md, 0), 0);
    EXPECT_DOUBLE_EQ(md.dTimeMSec, 600.0);
    EXPECT_DOUBLE_EQ(md.dCalibration, 5.5);
    EXPECT_TRUE(md.bCalibrated);
    // VIMD 0..5 and VCAL 0..5, each once.
    EXPECT_EQ(r->GetBoxesReadCount(), 12u);
    ASSERT_EQ(r->GetImageMetadata(2, md, 0), 0);
    EXPECT_DOUBLE_EQ(md.dTimeMSec, 300.0);
    EXPECT_EQ(r->GetBoxesReadCount(), 12u);
    EXPECT_EQ(r->GetImageMetadata(6, md, 0), -1501);

    double cal = 0, aspect = 0;
    CLxStringW objective;
    ASSERT_EQ(r->GetCalibration(1, cal, aspect, objective), 0);
    EXPECT_DOUBLE_EQ(cal, 1.5);
    EXPECT_DOUBLE_EQ(aspect, 1.25);
    EXPECT_TRUE(objective == u"Obj 10x");
    EXPECT_EQ(r->GetCalibration(6, cal, aspect, objective), -1501);

    SLxImageTextInfo info;
    ASSERT_EQ(r->GetTextInfo(info), 0);
    EXPECT_TRUE(info.wsText[0] == u"Title 1");
    EXPECT_TRUE(info.wsText[13] == u"Last");
    SLxExperimentRecord events;
    EXPECT_EQ(r->GetEvents(events, 0), 0);
    SLxExperimentRecord::Free(events);
    CLxStringW objects;
    ASSERT_EQ(r->GetReportObjects(objects), 0);
    EXPECT_TRUE(objects == u"<ReportObjects version=\"1.0\"><o id=\"1\"/></ReportObjects>");
    ASSERT_EQ(r->GetReportObjectsSeq(1, objects), 0);
    EXPECT_TRUE(objects == u"<o id=\"2\"/>");
    EXPECT_EQ(r->GetReportObjectsSeq(0, objects), -13);
    EXPECT_EQ(r->GetReportObjectsSeq(6, objects), -1501);

    CLxVariant v;
    ASSERT_EQ(r->GetCustomDataVar(u"Answer", v), 0);
    EXPECT_EQ(v.GetLx_int32(), 42);
    ASSERT_EQ(r->GetCustomDataVarSeq(u"Step", 1, v), 0);
    EXPECT_DOUBLE_EQ(v.GetDouble(), 7.5);
    EXPECT_EQ(r->GetCustomDataVarSeq(u"Step", 0, v), -13);
    EXPECT_EQ(r->GetCustomDataVar(u"", v), -4);
    EXPECT_EQ(r->GetCustomDataVar(nullptr, v), -4);
    CLxByteArray blob;
    ASSERT_EQ(r->GetCustomData(u"Blob", blob), 0);
    EXPECT_EQ(blob.GetSize(), 5u);
    EXPECT_EQ(r->GetCustomData(u"None", blob), -13);
    uint8_t layer[3] = {};
    ASSERT_EQ(r->GetImageBinary(layer), 0);
    EXPECT_EQ(layer[2], 3);
}

TEST(Jp2Reader, EightBitRuleOfFixedPointSamples)
{
    EXPECT_EQ(LX_Jp2FixedTo8(-4096), 0);
    EXPECT_EQ(LX_Jp2FixedTo8(0), 128);
    EXPECT_EQ(LX_Jp2FixedTo8(4095), 255);
    EXPECT_EQ(LX_Jp2FixedTo8(-100000), 0);
    EXPECT_EQ(LX_Jp2FixedTo8(100000), 255);
    // 8-bit samples map to themselves.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(LX_Jp2FixedTo8((v - 128) * 32), v);
}

TEST(Jp2Reader, ShallowCodestreamsScaleToEightBits)
{
    ScopedTempDir dir;
    jp2doc::Picture p = jp2doc::MakePicture(16, 1, 1, 4);
    for (uint32_t x = 0; x < 16; ++x)
        p.at(0, x, 0) = int32_t(x);
    jp2doc::DocumentOptions o;
    o.frames = 1;
    o.ownBoxes = false;
    o.encode.resolutions = 1;
    const std::u16string path = dir.u16("four.jp2");
    ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), p, o));
    Reader r = Open(path);
    uint32_t w, h, bits, comps;
    r->GetImageInfo(w, h, bits, comps);
    EXPECT_EQ(bits, 8u);
    const std::vector<uint8_t> frame = Frame(*r, 0);
    for (uint32_t x = 0; x < 16; ++x)
        EXPECT_EQ(frame[x], x * 16) << x;
}

// The level samples of a view rectangle are those the whole view shows
// there (the level shown by nearest neighbour at the level's size scaled as
// W x H scales the halved size), and the full-resolution area decodes to
// exactly them, from the image's origin.
TEST(Jp2Reader, ScaledRegionArithmetic)
{
    struct Case {
        uint32_t Wf, X0, W, x, w; // one direction; the other is the same
        uint32_t reduce, level, disp, xl, wl, fx, fw;
    };
    const Case cases[] = {
        // Halved once, scale 1024 / 700: samples 147 .. 438.
        {2048, 0, 700, 100, 200, 1, 1024, 700, 147, 292, 294, 584},
        // A view larger than the frame decodes the full size.
        {100, 0, 300, 0, 300, 0, 100, 300, 0, 100, 0, 100},
        // 23 at 12: full size, scale 23 / 12; the rectangle from 1 starts
        // at the sample the whole view shows at 1, not one further.
        {23, 0, 12, 1, 10, 0, 23, 12, 2, 19, 2, 19},
        // Halved once from origin 2: the level has 12 samples from 1, the
        // view shows 11 of them one to one.
        {23, 2, 11, 3, 2, 1, 12, 12, 3, 2, 6, 4},
        {23, 2, 11, 0, 11, 1, 12, 12, 0, 11, 0, 22},
        // From origin 1 the level has 11 samples; the last reaches the end.
        {23, 1, 11, 10, 1, 1, 11, 11, 10, 1, 21, 2},
        // Halved once from origin 2, at a view not a level size: the last
        // sample covers one reference position.
        {23, 2, 8, 7, 1, 1, 12, 8, 11, 1, 22, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Wf) + " from " + std::to_string(c.X0) + " at " +
                     std::to_string(c.W) + ": " + std::to_string(c.x) + " + " +
                     std::to_string(c.w));
        SLxJP2ScaledRegion r;
        ASSERT_TRUE(LX_Jp2ScaledRegion(c.Wf, c.Wf, c.X0, c.X0, 5, c.W, c.W, c.x, c.x, c.w, c.w, r));
        EXPECT_EQ(r.uiReduce, c.reduce);
        EXPECT_EQ(std::vector<uint32_t>({r.uiLevelW, r.uiDispW, r.xl, r.wl, r.uiX, r.uiWidth}),
                  std::vector<uint32_t>({c.level, c.disp, c.xl, c.wl, c.fx, c.fw}));
        EXPECT_EQ(std::vector<uint32_t>({r.uiLevelH, r.uiDispH, r.yl, r.hl, r.uiY, r.uiHeight}),
                  std::vector<uint32_t>({c.level, c.disp, c.xl, c.wl, c.fx, c.fw}));
    }
    SLxJP2ScaledRegion r;
    EXPECT_FALSE(LX_Jp2ScaledRegion(100, 80, 0, 0, 5, 300, 90, 300, 0, 1, 1, r));
    EXPECT_FALSE(LX_Jp2ScaledRegion(100, 80, 0, 0, 5, 300, 90, 0, 0, 0, 1, r));
    EXPECT_FALSE(LX_Jp2ScaledRegion(100, 80, UINT32_MAX - 50, 0, 5, 300, 90, 0, 0, 1, 1, r));
}

TEST(Jp2Reader, ScaledViewsAtLevelSizesAreTheReducedFrame)
{
    ScopedTempDir dir;
    const jp2doc::Picture p = jp2doc::MakePicture(64, 48, 1, 8);
    jp2doc::DocumentOptions o;
    o.frames = 1;
    o.ownBoxes = false;
    o.encode.resolutions = 4;
    const std::u16string path = dir.u16("levels.jp2");
    std::vector<std::vector<uint8_t>> codestreams;
    ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), p, o, &codestreams));
    Reader r = Open(path);
    // The view at level 1 (32 x 24), straight from the codec, against the
    // codestream decoded by OpenJPEG at the same reduction.
    std::vector<uint8_t> view(32 * 24, 0);
    ASSERT_EQ(r->GetImageRegionScaled(0, 32, 24, 0, 0, 32, 24, view.data(), 0, 0), 0);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t dp;
    opj_set_default_decoder_parameters(&dp);
    dp.cp_reduce = 1;
    opj_setup_decoder(codec, &dp);
    FILE* f = fmemopen(codestreams[0].data(), codestreams[0].size(), "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    const std::filesystem::path cs = dir.path() / "c.j2k";
    WriteFile(cs, codestreams[0]);
    opj_stream_t* stream = opj_stream_create_default_file_stream(cs.c_str(), OPJ_TRUE);
    opj_image_t* image = nullptr;
    ASSERT_TRUE(opj_read_header(stream, codec, &image));
    ASSERT_TRUE(opj_decode(codec, stream, image));
    ASSERT_EQ(image->comps[0].w, 32u);
    for (uint32_t i = 0; i < 32 * 24; ++i)
        ASSERT_EQ(view[(i / 32) * 32 + i % 32], uint8_t(image->comps[0].data[i])) << i;
    opj_image_destroy(image);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    // Any other view is decoded at the next larger level and scaled.
    std::vector<uint8_t> odd(CLxPicBufAPI::CalcWidthBytes(20, 8, 1, 4) * 15, 0);
    EXPECT_EQ(r->GetImageRegionScaled(0, 40, 30, 10, 5, 20, 15, odd.data(), 0, 0), 0);
    EXPECT_EQ(r->GetImageRegionScaled(1, 40, 30, 10, 5, 20, 15, odd.data(), 0, 0), -1501);
    // A tile region and the preview.
    std::vector<uint8_t> tile(CLxPicBufAPI::CalcWidthBytes(16, 8, 1, 4) * 12, 0);
    EXPECT_EQ(r->GetImageRegion(0, 0, 0, 16, 12, tile.data(), 0, 0), 0);
    uint32_t pw = 50, ph = 50;
    EXPECT_EQ(r->GetPreviewImage(pw, ph, nullptr, false, 0, 0), 0);
    EXPECT_EQ(pw, 50u);
    EXPECT_EQ(ph, 37u);
    std::vector<uint8_t> preview(((pw * 3 + 3) & ~3u) * ph, 0);
    EXPECT_EQ(r->GetPreviewImage(pw, ph, preview.data(), false, 0, 0), 0);
}

// A rectangle of a scaled view is the same rectangle of the whole view read
// at that size, at views between the levels' sizes and beyond the frame,
// from image origins that make a level one sample wider than the halved
// size, with tiles, sub-sampled chroma and virtual components.
TEST(Jp2Reader, ScaledRegionsAreCutsOfTheWholeView)
{
    struct Case {
        const char* name;
        uint32_t width, height, comps;
        int precision;
        uint32_t x0, y0, sub, tile, virtualComponents;
    };
    const Case cases[] = {
        {"grey", 45, 37, 1, 8, 0, 0, 1, 0, 0},
        {"grey_origin", 45, 37, 1, 8, 3, 2, 1, 0, 0},
        {"grey_12_tiles", 45, 37, 1, 12, 1, 6, 1, 16, 0},
        {"rgb_origin", 30, 22, 3, 8, 2, 1, 1, 0, 0},
        {"rgb_420_origin", 31, 23, 3, 8, 1, 3, 2, 0, 0},
        {"virtual_16", 29, 21, 1, 16, 2, 2, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        jp2doc::Picture p = jp2doc::MakePicture(c.width, c.height, c.comps, c.precision, 5);
        p.x0 = c.x0;
        p.y0 = c.y0;
        if (c.sub > 1)
            p.sub = {{1, 1}, {c.sub, c.sub}, {c.sub, c.sub}};
        jp2doc::DocumentOptions o;
        o.frames = 1;
        o.ownBoxes = c.virtualComponents != 0;
        o.virtualComponents = c.virtualComponents;
        o.encode.resolutions = 4;
        o.encode.tileWidth = o.encode.tileHeight = c.tile;
        const std::u16string path = dir.u16("v.jp2");
        ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), p, o));
        Reader r = Open(path);
        SLxImageAttributes a{};
        ASSERT_EQ(r->GetImageAttributes(a), 0);
        const uint32_t comps = c.virtualComponents ? c.virtualComponents : c.comps;
        const uint32_t bits = a.uiBpcInMemory, pixel = comps * bits / 8;
        const uint32_t views[][2] = {{c.width / 2, c.height / 2},
                                     {(c.width + 1) / 3, (c.height + 1) / 3},
                                     {c.width * 2 / 3, c.height * 3 / 4},
                                     {c.width / 5, c.height / 5},
                                     {c.width + 6, c.height + 1}};
        for (const auto& view : views) {
            const uint32_t W = view[0], H = view[1];
            const uint32_t wb = CLxPicBufAPI::CalcWidthBytes(W, bits, comps, 4);
            std::vector<uint8_t> whole(size_t(wb) * H, 0xA7);
            ASSERT_EQ(r->GetImageRegionScaled(0, W, H, 0, 0, W, H, whole.data(), 0, 0), 0);
            const uint32_t rects[][4] = {{1, 1, W - 2, H - 2}, {W / 3, H / 2, W / 2, H / 3},
                                         {W - 1, H - 1, 1, 1}, {W / 2, 0, 1, H},
                                         {0, H / 3, W, 2},     {W - 3, 2, 3, H - 2}};
            for (const auto& rc : rects) {
                const uint32_t x = rc[0], y = rc[1], w = rc[2], h = rc[3];
                SCOPED_TRACE("view " + std::to_string(W) + "x" + std::to_string(H) + ": " +
                             std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) +
                             "x" + std::to_string(h));
                const uint32_t stride = CLxPicBufAPI::CalcWidthBytes(w, bits, comps, 4);
                std::vector<uint8_t> part(size_t(stride) * h, 0xA7);
                ASSERT_EQ(r->GetImageRegionScaled(0, W, H, x, y, w, h, part.data(), 0, 0), 0);
                std::vector<uint8_t> cut(part.size(), 0);
                for (uint32_t row = 0; row < h; ++row)
                    memcpy(&cut[size_t(row) * stride],
                           &whole[size_t(y + row) * wb + size_t(x) * pixel], size_t(w) * pixel);
                EXPECT_EQ(part, cut);
            }
        }
    }
}

TEST(Jp2Reader, PlainFilesGetDefaultMetadata)
{
    ScopedTempDir dir;
    const jp2doc::Picture p = jp2doc::MakePicture(5, 4, 3, 8);
    const std::vector<uint8_t> cs = jp2doc::Encode(p, {});
    const std::u16string path = dir.u16("plain.jp2");
    ASSERT_TRUE(jp2doc::WriteJp2(path.c_str(), p, {cs}, nullptr, 2.5));
    const Bytes before = ReadFile(dir.path() / "plain.jp2");
    Reader r = Open(path);
    SLxPictureMetadata md;
    ASSERT_EQ(r->GetImageMetadata(0, md, 0), 0);
    EXPECT_EQ(md.sPicturePlanes.uiCount, 1u);
    EXPECT_EQ(md.sPicturePlanes.uiCompCount, 3u);
    EXPECT_TRUE(md.bCalibrated);
    EXPECT_NEAR(md.dCalibration, 2.5, 1e-3);
    double cal, aspect;
    CLxStringW objective;
    EXPECT_EQ(r->GetCalibration(0, cal, aspect, objective), 0);
    CLxVariant v;
    EXPECT_EQ(r->GetCustomDataVar(u"x", v), -13);
    SLxExperimentRecord events;
    EXPECT_EQ(r->GetEvents(events, 0), -13);
    EXPECT_EQ(Frame(*r, 0), Expected(p, 0, 0));
    r.reset();
    // One codestream without a map: the file stays as it was.
    EXPECT_EQ(ReadFile(dir.path() / "plain.jp2"), before);
}

TEST(Jp2Reader, BadInputIsInvalidFile)
{
    ScopedTempDir dir;
    WriteFile(dir.path() / "text.jp2", Bytes{'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(ErrorOf([&] { Open(dir.u16("text.jp2")); }),
              "Invalid file: the file is too short for a JP2 file");
    EXPECT_EQ(ErrorOf([&] { Open(dir.u16("missing.jp2")); }),
              "Invalid file: the file does not exist");
    // A container whose codestream is not one.
    WriteFile(dir.path() / "stand_in.jp2", GreyFile({Codestream(0)}));
    EXPECT_NE(ErrorOf([&] { Open(dir.u16("stand_in.jp2")); }), "");
    // An empty side file is none of the file's: the file opens, and the
    // side file stays.
    const jp2doc::Picture p = jp2doc::MakePicture(4, 4, 1, 8);
    ASSERT_TRUE(jp2doc::WriteJp2(dir.u16("ok.jp2").c_str(), p, {jp2doc::Encode(p, {})}));
    WriteFile(dir.path() / "ok.jp2.endmeta", Bytes{});
    EXPECT_EQ(ErrorOf([&] { Open(dir.u16("ok.jp2")); }), "");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "ok.jp2.endmeta"));
}

TEST(Jp2Reader, CodestreamsDeeperThanSixteenBitsAreRefused)
{
    ScopedTempDir dir;
    jp2doc::Picture p = jp2doc::MakePicture(6, 5, 1, 20);
    ASSERT_TRUE(jp2doc::WriteJp2(dir.u16("deep.jp2").c_str(), p, {jp2doc::Encode(p, {})}));
    EXPECT_EQ(ErrorOf([&] { Open(dir.u16("deep.jp2")); }),
              "Samples of more than 16 bits are not read.");
}

TEST(Jp2Reader, FramesThatDifferFromTheFirstAreRefused)
{
    ScopedTempDir dir;
    const jp2doc::Picture a = jp2doc::MakePicture(6, 5, 1, 8), b = jp2doc::MakePicture(7, 5, 1, 8);
    ASSERT_TRUE(jp2doc::WriteJp2(dir.u16("mixed.jp2").c_str(), a,
                                 {jp2doc::Encode(a, {}), jp2doc::Encode(b, {})}));
    chmod((dir.path() / "mixed.jp2").c_str(), 0444);
    Reader r = Open(dir.u16("mixed.jp2"));
    int status = 0;
    Frame(*r, 0, &status);
    EXPECT_EQ(status, 0);
    Frame(*r, 1, &status);
    EXPECT_EQ(status, -9);
}

TEST(Jp2Reader, ThreadCountDoesNotChangeTheSamples)
{
    ScopedTempDir dir;
    const jp2doc::Picture p = jp2doc::MakePicture(64, 40, 3, 12);
    jp2doc::DocumentOptions o;
    o.frames = 1;
    o.ownBoxes = false;
    o.encode.tileWidth = o.encode.tileHeight = 32;
    o.encode.resolutions = 3;
    const std::u16string path = dir.u16("threads.jp2");
    ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), p, o));
    Reader r = Open(path);
    const char* before = getenv("QUELVIX_THREADS");
    const std::string saved = before ? before : "";
    setenv("QUELVIX_THREADS", "1", 1);
    const std::vector<uint8_t> one = Frame(*r, 0);
    setenv("QUELVIX_THREADS", "4", 1);
    EXPECT_EQ(Frame(*r, 0), one);
    if (before)
        setenv("QUELVIX_THREADS", saved.c_str(), 1);
    else
        unsetenv("QUELVIX_THREADS");
    EXPECT_EQ(one, Expected(p, 0, 0));
}

// A fresh reader's first decoding of codestream 0 takes the decoder that
// read its header at the open (the library sets up every tile there), and
// gives what a later decoding with a decoder of its own gives: a whole
// frame or a region first, another frame first, a codestream whose last
// tile-part runs to padding (its decoder must end at the end marker),
// several threads (no decoder kept), and a document in memory.
TEST(Jp2Reader, FirstDecodingTakesTheOpensDecoder)
{
    ScopedTempDir dir;
    const jp2doc::Picture p = jp2doc::MakePicture(45, 37, 1, 8, 3);
    jp2doc::EncodeOptions e;
    e.resolutions = 3;
    e.tileWidth = e.tileHeight = 16;
    const Bytes cs = jp2doc::Encode(p, e);
    const std::vector<Bytes> header = {jp2foreign::Ihdr(37, 45, 1, 7),
                                       jp2foreign::ColrEnumerated(17)};
    enum class First { frame, region, secondFrame };
    const struct {
        const char* name;
        bool map;            // our writer's document, with or without a box map
        size_t padding;      // else a plain file, last tile-part open, then zeros
        const char* threads; // QUELVIX_THREADS
        First first;
        bool kept;
    } cases[] = {
        {"map, frame", true, 0, "1", First::frame, true},
        {"map, region", true, 0, "1", First::region, true},
        {"map, frame 1 first", true, 0, "1", First::secondFrame, true},
        {"no map, region", false, 0, "1", First::region, true},
        {"plain, open last part, padding", false, 5, "1", First::frame, true},
        {"plain, open last part, padding, region", false, 5, "1", First::region, true},
        {"map, four threads", true, 0, "4", First::region, false},
    };
    const char* before = getenv("QUELVIX_THREADS");
    const std::string saved = before ? before : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("QUELVIX_THREADS", c.threads, 1);
        const std::u16string path = dir.u16("first.jp2");
        if (c.padding) {
            WriteFile(dir.path() / "first.jp2",
                      jp2foreign::Padded(header, jp2foreign::LastPartOpen(cs), 1, c.padding));
        } else {
            jp2doc::DocumentOptions o;
            o.frames = 2;
            o.map = o.ownBoxes = c.map;
            o.encode = e;
            ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), p, o));
        }
        Reader reference = Open(path);
        ASSERT_TRUE(reference);
        Frame(*reference, 0);
        const std::vector<uint8_t> frame = Frame(*reference, 0);
        SLxImageAttributes a{};
        ASSERT_EQ(reference->GetImageAttributes(a), 0);
        const uint32_t x = 13, y = 9, w = 20, h = 17, stride = (w + 3) & ~3u;
        std::vector<uint8_t> cut(size_t(stride) * h, 0);
        for (uint32_t row = 0; row < h; ++row)
            memcpy(&cut[size_t(row) * stride], &frame[size_t(y + row) * a.uiWidthBytes + x], w);

        Reader r = Open(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->KeepsOpenedDecoder(), c.kept);
        int status = -1;
        if (c.first == First::region) {
            std::vector<uint8_t> part(cut.size(), 0xA7);
            status = r->GetImageRegionScaled(0, 45, 37, x, y, w, h, part.data(), 0, 0);
            EXPECT_EQ(part, cut);
        } else {
            if (c.first == First::secondFrame) {
                EXPECT_EQ(Frame(*r, 1), Frame(*reference, 1));
                EXPECT_EQ(r->KeepsOpenedDecoder(), c.kept);
            }
            EXPECT_EQ(Frame(*r, 0, &status), frame);
        }
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(r->KeepsOpenedDecoder());
        EXPECT_EQ(Frame(*r, 0), frame);
    }

    // A codestream past the library's first read (1 MiB) in a document with
    // a box map, walked at its first decoding: the decoder reads on from
    // where its source stood before the walk.
    {
        setenv("QUELVIX_THREADS", "1", 1);
        const jp2doc::Picture large = jp2doc::MakePicture(2048, 1200, 1, 8, 5);
        jp2doc::DocumentOptions o;
        o.frames = 1;
        o.encode.resolutions = 2;
        o.encode.tileWidth = o.encode.tileHeight = 256;
        std::vector<std::vector<uint8_t>> codestreams;
        const std::u16string path = dir.u16("large.jp2");
        ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), large, o, &codestreams));
        ASSERT_GT(codestreams.at(0).size(), size_t(1) << 20);
        const uint32_t x = 1900, y = 1100, w = 100, h = 90;
        std::vector<uint8_t> first(size_t(w) * h, 0xA7), again(first.size(), 0x5C);
        Reader r = Open(path);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->KeepsOpenedDecoder());
        EXPECT_EQ(r->GetImageRegionScaled(0, 2048, 1200, x, y, w, h, first.data(), 0, 0), 0);
        EXPECT_EQ(r->GetImageRegionScaled(0, 2048, 1200, x, y, w, h, again.data(), 0, 0), 0);
        EXPECT_EQ(first, again);
    }
    if (before)
        setenv("QUELVIX_THREADS", saved.c_str(), 1);
    else
        unsetenv("QUELVIX_THREADS");

    // In memory: the bytes of the plain file.
    const Bytes file = jp2foreign::Padded(header, cs, 1, 0);
    CLxByteArray bytes;
    ASSERT_EQ(bytes.SetData(file.data(), uint32_t(file.size()), eLxByteArrayOpFromStart,
                            eLxByteArrayAllocExact),
              0);
    auto* memory = new CLxJP2InputFile(nullptr, &bytes);
    memory->AddRef();
    EXPECT_EQ(memory->KeepsOpenedDecoder(), LX_J2KDecodeThreads(45 * 37) == 1);
    const std::vector<uint8_t> first = Frame(*memory, 0);
    EXPECT_FALSE(memory->KeepsOpenedDecoder());
    EXPECT_EQ(first, Frame(*memory, 0));
    memory->Release();
}

// The decoders kept from opens hold at most their bound across readers: a
// program that opens many files of many tiles for their metadata keeps
// what the bound holds, not a decoder per file. A newer open makes the
// oldest go; a reader whose decoder went decodes as any later decoding
// does, and closing a reader gives its decoder back.
TEST(Jp2Reader, DecodersKeptFromOpensStayWithinTheirBound)
{
    ScopedTempDir dir;
    const char* before = getenv("QUELVIX_THREADS");
    const std::string saved = before ? before : "";
    setenv("QUELVIX_THREADS", "1", 1);
    // 4,096 tiles of 8 x 8: the library holds about 40 MiB for them.
    const jp2doc::Picture p = jp2doc::MakePicture(512, 512, 1, 8, 11);
    jp2doc::DocumentOptions o;
    o.frames = 1;
    o.encode.resolutions = 3;
    o.encode.tileWidth = o.encode.tileHeight = 8;
    const std::u16string path = dir.u16("tiles.jp2");
    ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), p, o));
    const uint64_t each = CLxJP2InputFile::OpenedDecoderBytes(4096, 1);
    ASSERT_LE(each, CLxJP2InputFile::kKeptDecoderBytes);
    ASSERT_GT(2 * each, CLxJP2InputFile::kKeptDecoderBytes);

    const uint32_t x = 100, y = 300, w = 41, h = 23, stride = 44;
    std::vector<uint8_t> cut(size_t(stride) * h, 0);
    {
        Reader reference = Open(path);
        ASSERT_TRUE(reference);
        ASSERT_EQ(reference->GetImageRegionScaled(0, 512, 512, x, y, w, h, cut.data(), 0, 0), 0);
    }
    std::vector<Reader> readers;
    for (int i = 0; i < 4; ++i) {
        readers.push_back(Open(path));
        ASSERT_TRUE(readers.back());
        EXPECT_LE(CLxJP2InputFile::KeptDecoderBytes(), CLxJP2InputFile::kKeptDecoderBytes);
        EXPECT_TRUE(readers.back()->KeepsOpenedDecoder());
        for (size_t older = 0; older + 1 < readers.size(); ++older)
            EXPECT_FALSE(readers[older]->KeepsOpenedDecoder()) << older;
    }
    for (size_t i = 0; i < readers.size(); ++i) {
        std::vector<uint8_t> part(cut.size(), 0xA7);
        EXPECT_EQ(readers[i]->GetImageRegionScaled(0, 512, 512, x, y, w, h, part.data(), 0, 0), 0);
        EXPECT_EQ(part, cut) << i;
    }
    readers.push_back(Open(path));
    ASSERT_TRUE(readers.back());
    EXPECT_TRUE(readers.back()->KeepsOpenedDecoder());
    readers.pop_back();
    EXPECT_EQ(CLxJP2InputFile::KeptDecoderBytes(), 0u);
    if (before)
        setenv("QUELVIX_THREADS", saved.c_str(), 1);
    else
        unsetenv("QUELVIX_THREADS");
}

// An open that fails after its first codestream was read keeps no decoder:
// no destructor runs for it, and a reader made later at its address took
// the decoder of bytes that were gone.
TEST(Jp2Reader, FailedOpensKeepNoDecoder)
{
    ScopedTempDir dir;
    const char* before = getenv("QUELVIX_THREADS");
    const std::string saved = before ? before : "";
    setenv("QUELVIX_THREADS", "1", 1);
    // Two frame components over one codestream: no whole frame.
    const jp2doc::Picture p = jp2doc::MakePicture(6, 4, 1, 8);
    const std::u16string path = dir.u16("half.jp2");
    SLxJP2PositionsInfo* list = LX_NewJp2PositionsInfo();
    ASSERT_TRUE(jp2doc::WriteJp2(path.c_str(), p, {jp2doc::Encode(p, {})}, list));
    ASSERT_EQ(jp2doc::AppendOwn(path.c_str(),
                                {jp2doc::Xml(jp2_own_artt, LX_Jp2TextAdvancedAttributes(8, 2))},
                                list, true),
              0);
    LX_FreeJp2PositionsInfo(list);
    const Bytes file = ReadFile(dir.path() / "half.jp2");
    CLxByteArray bytes;
    ASSERT_EQ(bytes.SetData(file.data(), uint32_t(file.size()), eLxByteArrayOpFromStart,
                            eLxByteArrayAllocExact),
              0);
    ASSERT_EQ(CLxJP2InputFile::KeptDecoderBytes(), 0u);
    EXPECT_THROW(new CLxJP2InputFile(nullptr, &bytes), CLxJP2ErrorException);
    EXPECT_EQ(CLxJP2InputFile::KeptDecoderBytes(), 0u);
    EXPECT_THROW(new CLxJP2InputFile(nullptr, path.c_str()), CLxJP2ErrorException);
    EXPECT_EQ(CLxJP2InputFile::KeptDecoderBytes(), 0u);
    if (before)
        setenv("QUELVIX_THREADS", saved.c_str(), 1);
    else
        unsetenv("QUELVIX_THREADS");
}

TEST(Jp2Reader, AttributesFoundLateDoNotChangeTheFrames)
{
    // A box whose map code says text information but whose text is the
    // advanced attributes: read after the open, it must not change the
    // frame layout that callers sized their buffers by.
    ScopedTempDir dir;
    const jp2doc::Picture p = jp2doc::MakePicture(6, 4, 1, 8);
    const std::u16string path = dir.u16("late.jp2");
    SLxJP2PositionsInfo* list = LX_NewJp2PositionsInfo();
    ASSERT_TRUE(
        jp2doc::WriteJp2(path.c_str(), p, {jp2doc::Encode(p, {}), jp2doc::Encode(p, {})}, list));
    ASSERT_EQ(jp2doc::AppendOwn(path.c_str(),
                                {jp2doc::Xml(jp2_own_tinf, LX_Jp2TextAdvancedAttributes(8, 2))},
                                list, true),
              0);
    LX_FreeJp2PositionsInfo(list);
    Reader r = Open(path);
    SLxImageAttributes before{};
    r->GetImageAttributes(before);
    SLxImageTextInfo info;
    EXPECT_EQ(r->GetTextInfo(info), -13);
    SLxImageAttributes after{};
    r->GetImageAttributes(after);
    EXPECT_EQ(after.uiComp, before.uiComp);
    EXPECT_EQ(after.uiSequenceCount, 2u);
    EXPECT_EQ(Frame(*r, 1), Expected(p, 0, 0));
}

TEST(Jp2Reader, MapOutOfFileOrderEndsTheBoxWalk)
{
    // Two "uuid" boxes whose map entries run backwards past an "xml " entry:
    // the walk reads each box once and ends.
    ScopedTempDir dir;
    const Bytes a = Box("uuid", Bytes(20, 1)), b = Box("uuid", Bytes(20, 2));
    WriteFile(dir.path() / "m.bin", Cat({a, b}));
    SLxJP2PositionsInfo* map = LX_NewJp2PositionsInfo();
    jp2_add_position(map, jp2_uuid_4cc, jp2_own_uunk, 0);
    jp2_add_position(map, jp2_xml_4cc, jp2_own_xunk, 1000);
    jp2_add_position(map, jp2_uuid_4cc, jp2_own_uunk, a.size());
    CLxJP2UUIDStream uuid;
    ASSERT_TRUE(uuid.OpenRead(dir.u16("m.bin").c_str(), map, 0));
    int boxes = 1;
    while (uuid.Next() && boxes < 10)
        ++boxes;
    EXPECT_EQ(boxes, 2); // each box once, then the end
    uuid.Close();
    LX_FreeJp2PositionsInfo(map);
}

TEST(Jp2Reader, TruncatedCodestreamIsAnErrorNotAFrame)
{
    // Strict decoding: a codestream cut inside its tile data (followed by a
    // whole one, so that the file is not taken for a stopped writer's) opens
    // but its frame is -9, the library's text traced. A file whose only
    // codestream lacks its end is no document.
    ScopedTempDir dir;
    const jp2doc::Picture p = jp2doc::MakePicture(32, 24, 1, 8);
    const std::vector<uint8_t> whole = jp2doc::Encode(p, {});
    std::vector<uint8_t> cut = whole;
    cut.resize(cut.size() * 2 / 3);
    ASSERT_TRUE(jp2doc::WriteJp2(dir.u16("cut.jp2").c_str(), p, {cut, whole}));
    chmod((dir.path() / "cut.jp2").c_str(), 0444);
    Reader r = Open(dir.u16("cut.jp2"));
    int status = 0;
    Frame(*r, 0, &status);
    EXPECT_EQ(status, -9);
    Frame(*r, 1, &status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(jp2doc::WriteJp2(dir.u16("only.jp2").c_str(), p, {cut}));
    EXPECT_EQ(ErrorOf([&] { Open(dir.u16("only.jp2")); }),
              "Invalid file: its codestream lacks its end marker (EOC): the file is cut");
}
