// Frames whose chroma is sub-sampled, marked sYCC or sRGB: every pixel of
// the whole frame as worked out from OpenJPEG's own decoding, with one tile
// (converted a row at a time) and with tiles (gathered first), and regions
// as cuts of the frame. The sYCC row against std::lround on every sample
// value the reader can give it.
#include <gtest/gtest.h>

#include <openjpeg.h>

#include <cmath>
#include <string>
#include <vector>

#include "jp2_subsampled_frames.h"
#include "jp2_test_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2RegionDecompressor.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SyccRow.h"
#include "test_support.h"

using namespace jp2test;

namespace
{

struct SubsampledCase {
    const char* name;
    uint32_t width, height, dx, dy;
    int bits;
    bool sycc;
    uint32_t tile; // 0: one tile
};

// clang-format off
const SubsampledCase kCases[] = {
    {"sycc_420_8",          37, 23, 2, 2,  8, true,   0},
    {"sycc_422_8",          37, 23, 2, 1,  8, true,   0},
    {"sycc_440_12",         37, 23, 1, 2, 12, true,   0},
    {"sycc_333_8",          41, 29, 3, 3,  8, true,   0},
    {"sycc_444_16",         19, 17, 1, 1, 16, true,   0},
    {"sycc_420_8_tiles",    61, 45, 2, 2,  8, true,  16},
    {"sycc_333_12_tiles",   61, 45, 3, 3, 12, true,  24},
    {"srgb_420_8",          37, 23, 2, 2,  8, false,  0},
    {"srgb_422_12",         37, 23, 2, 1, 12, false,  0},
    {"srgb_420_16_tiles",   61, 45, 2, 2, 16, false, 16},
    {"one_pixel_sycc",       1,  1, 2, 2,  8, true,   0},
};
// clang-format on

class Jp2SubsampledPixels : public testing::TestWithParam<SubsampledCase>
{
  protected:
    void SetUp() override
    {
        const SubsampledCase& c = GetParam();
        picture = jp2doc::MakePicture(c.width, c.height, 3, c.bits, 11);
        picture.sub = {{1, 1}, {c.dx, c.dy}, {c.dx, c.dy}};
        jp2doc::EncodeOptions o;
        o.resolutions = 3;
        o.tileWidth = o.tileHeight = c.tile;
        const std::vector<uint8_t> cs = jp2doc::Encode(picture, o);
        ASSERT_FALSE(cs.empty());
        WriteFile(dir.path() / "cs.j2k", cs);
        ASSERT_TRUE(jp2doc::WriteJp2As(dir.u16("f.jp2").c_str(), picture, cs,
                                       c.sycc ? eJp2sYCC : eJp2sRGB));
        image = jp2doc::DecodeFile((dir.path() / "cs.j2k").string());
        ASSERT_NE(image, nullptr);
        reader = Open(dir.u16("f.jp2"));
        ASSERT_EQ(reader->GetImageAttributes(attributes), 0);
    }
    void TearDown() override { opj_image_destroy(image); }

    ScopedTempDir dir;
    jp2doc::Picture picture;
    opj_image_t* image = nullptr;
    Reader reader;
    SLxImageAttributes attributes{};
};

TEST_P(Jp2SubsampledPixels, FrameIsTheSamplesConverted)
{
    const SubsampledCase& c = GetParam();
    ASSERT_EQ(attributes.uiComp, 3u);
    ASSERT_EQ(attributes.uiBpcInMemory, c.bits > 8 ? 16u : 8u);
    std::vector<uint8_t> frame(size_t(attributes.uiWidthBytes) * attributes.uiHeight, 0xA7);
    ASSERT_EQ(reader->GetImageData(0, frame.data(), 0, 0), 0);
    const std::vector<uint8_t> expected =
        jp2doc::ExpectedColourFrame(image, c.sycc, attributes.uiWidthBytes);
    size_t wrong = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        wrong += frame[i] != expected[i];
    EXPECT_EQ(wrong, 0u) << "of " << frame.size() << " bytes";
}

TEST_P(Jp2SubsampledPixels, RegionsAreCutsOfTheFrame)
{
    const uint32_t W = attributes.uiWidth, H = attributes.uiHeight;
    const uint32_t pixel = 3 * attributes.uiBpcInMemory / 8;
    std::vector<uint8_t> frame(size_t(attributes.uiWidthBytes) * H, 0xA7);
    ASSERT_EQ(reader->GetImageData(0, frame.data(), 0, 0), 0);
    const uint32_t rects[][4] = {{W / 3, H / 2, W / 2 + 1, H / 3 + 1},
                                 {W - 1, H - 1, 1, 1},
                                 {1, 3 % H, std::max(W, 3u) - 2, 1}};
    for (const auto& r : rects) {
        const uint32_t x = std::min(r[0], W - 1), y = std::min(r[1], H - 1);
        const uint32_t w = std::min(std::max(r[2], 1u), W - x);
        const uint32_t h = std::min(std::max(r[3], 1u), H - y);
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                     std::to_string(h));
        const uint32_t stride = (w * pixel + 3) & ~3u;
        std::vector<uint8_t> part(size_t(stride) * h, 0xA7);
        ASSERT_EQ(reader->GetImageRegionScaled(0, W, H, x, y, w, h, part.data(), 0, 0), 0);
        for (uint32_t row = 0; row < h; ++row)
            EXPECT_EQ(0, memcmp(part.data() + size_t(row) * stride,
                                frame.data() + size_t(y + row) * attributes.uiWidthBytes +
                                    size_t(x) * pixel,
                                size_t(w) * pixel))
                << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Jp2SubsampledPixels, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SubsampledCase>& i) {
                             return std::string(i.param.name);
                         });

// Every Cb and Cr the reader gives (13 fraction bits: -4096 to 4095, and
// the ends of 16 bits) against luma values across the range: the row gives
// what std::lround gives, ties and all.
TEST(Jp2SyccRow, RoundsAsLround)
{
    std::vector<int16_t> chroma;
    for (int v = -4096; v <= 4095; ++v)
        chroma.push_back(int16_t(v));
    for (int v : {-32768, -32767, -20000, -4097, 4096, 20001, 32766, 32767})
        chroma.push_back(int16_t(v));
    const size_t n = chroma.size();
    std::vector<int16_t> luma(n), reversed(chroma.rbegin(), chroma.rend());
    std::vector<int32_t> r(n), g(n), b(n);
    size_t wrong = 0;
    for (int Y = -32768; Y <= 32767; Y += Y >= -4200 && Y <= 4200 ? 13 : 4001) {
        std::fill(luma.begin(), luma.end(), int16_t(Y));
        for (const std::vector<int16_t>* cr : {&chroma, &reversed}) {
            LX_Jp2SyccRow(luma.data(), chroma.data(), cr->data(), r.data(), g.data(), b.data(), n);
            for (size_t i = 0; i < n; ++i) {
                const double y = Y, u = chroma[i], v = (*cr)[i];
                wrong += r[i] != std::lround(y + 1.402 * v);
                wrong += g[i] != std::lround(y - 0.344136 * u - 0.714136 * v);
                wrong += b[i] != std::lround(y + 1.772 * u);
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// Cb and Cr pairs across and past the 13 fraction bits, the primes'
// steps mixing them.
struct ChromaPairs {
    std::vector<int16_t> cb, cr;
};

ChromaPairs ChromaGrid()
{
    ChromaPairs pairs;
    for (int u = -4200; u <= 4200; u += 61)
        for (int v = -4200; v <= 4200; v += 67) {
            pairs.cb.push_back(int16_t(u));
            pairs.cr.push_back(int16_t(v));
        }
    return pairs;
}

// The one-pass row to 8-bit B, G, R bytes gives the colours of the row
// above, each turned into a byte, for every chroma pair and luma across the
// range (odd lengths reach each clone's tail).
TEST(Jp2SyccRow, BytesAreTheRowsColoursInBgrOrder)
{
    const auto [cb, cr] = ChromaGrid();
    size_t wrong = 0;
    for (size_t n : {cb.size(), size_t(1), size_t(7), size_t(33)}) {
        std::vector<int16_t> luma(n);
        std::vector<int32_t> r(n), g(n), b(n);
        std::vector<uint8_t> bgr(3 * n + 1, 0xA5);
        for (int Y = -4700; Y <= 4700; Y += 97) {
            std::fill(luma.begin(), luma.end(), int16_t(Y));
            LX_Jp2SyccRow(luma.data(), cb.data(), cr.data(), r.data(), g.data(), b.data(), n);
            LX_Jp2SyccRowTo8(luma.data(), cb.data(), cr.data(), bgr.data(), n);
            for (size_t i = 0; i < n; ++i) {
                wrong += bgr[3 * i] != LX_Jp2FixedTo8(b[i]);
                wrong += bgr[3 * i + 1] != LX_Jp2FixedTo8(g[i]);
                wrong += bgr[3 * i + 2] != LX_Jp2FixedTo8(r[i]);
            }
            wrong += bgr[3 * n] != 0xA5;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// The one-pass row to 16-bit B, G, R samples gives the colours of the row
// above, each turned into an unsigned sample of the depth, for depths on
// either side of the 13 fraction bits, every chroma pair and luma across
// the range (odd lengths reach each clone's tail).
TEST(Jp2SyccRow, SixteenBitSamplesAreTheRowsColoursInBgrOrder)
{
    const auto [cb, cr] = ChromaGrid();
    size_t wrong = 0;
    for (int bits : {9, 12, 13, 16})
        for (size_t n : {cb.size(), size_t(1), size_t(7), size_t(33)}) {
            std::vector<int16_t> luma(n);
            std::vector<int32_t> r(n), g(n), b(n);
            std::vector<uint16_t> bgr(3 * n + 1, 0xA5A5);
            for (int Y = -4700; Y <= 4700; Y += 97) {
                std::fill(luma.begin(), luma.end(), int16_t(Y));
                LX_Jp2SyccRow(luma.data(), cb.data(), cr.data(), r.data(), g.data(), b.data(), n);
                LX_Jp2SyccRowTo16(luma.data(), cb.data(), cr.data(), bgr.data(), n, bits);
                for (size_t i = 0; i < n; ++i) {
                    wrong += bgr[3 * i] != LX_Jp2FixedToUnsigned(b[i], bits);
                    wrong += bgr[3 * i + 1] != LX_Jp2FixedToUnsigned(g[i], bits);
                    wrong += bgr[3 * i + 2] != LX_Jp2FixedToUnsigned(r[i], bits);
                }
                wrong += bgr[3 * n] != 0xA5A5;
            }
        }
    EXPECT_EQ(wrong, 0u);
}

// The unsigned sample of a depth from 13 fraction bits: rounded half up,
// offset by half the range, held to it.
TEST(Jp2SyccRow, FixedToUnsignedRoundsOffsetsAndHolds)
{
    const struct {
        int32_t fixed;
        int bits;
        uint16_t sample;
    } cases[] = {
        {0, 12, 2048},     {1, 12, 2049},   {-1, 12, 2048}, {4095, 12, 4095}, {4096, 12, 4095},
        {-4096, 12, 0},    {-5000, 12, 0},  {0, 8, 128},    {15, 8, 128},     {16, 8, 129},
        {-17, 8, 127},     {-16, 8, 128},   {4095, 8, 255}, {0, 13, 4096},    {-4096, 13, 0},
        {4095, 13, 8191},  {0, 16, 32768},  {1, 16, 32776}, {-4096, 16, 0},   {4095, 16, 65528},
        {5000, 16, 65535}, {-1, 16, 32760}, {0, 1, 1},      {-2049, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LX_Jp2FixedToUnsigned(c.fixed, c.bits), c.sample)
            << c.fixed << " to " << c.bits << " bits";
}

} // namespace
