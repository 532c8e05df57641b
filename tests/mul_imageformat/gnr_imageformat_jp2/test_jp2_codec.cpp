// The codec layer on its own: header facts, windows at reduce levels, and
// the library's errors as exceptions with its first message.
#include "jp2_test_support.h"

#include "jp2_document_writer.h"
#include "jp2_foreign_files.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"

using namespace jp2test;

namespace
{

struct Collect : jp2_block_sink {
    size_t blocks = 0;
    void Block(const std::vector<SLxJ2KPlane>&) override { ++blocks; }
};

} // namespace

TEST(Jp2Codec, HeaderFactsOfATiledCodestream)
{
    const jp2doc::Picture p = jp2doc::MakePicture(40, 30, 3, 12);
    jp2doc::EncodeOptions o;
    o.tileWidth = 16;
    o.tileHeight = 16;
    o.resolutions = 4;
    const std::vector<uint8_t> cs = jp2doc::Encode(p, o);
    ASSERT_FALSE(cs.empty());
    jp2_decoder d;
    d.Open(cs.data(), cs.size(), 1);
    const SLxJ2KHeader& h = d.Header();
    EXPECT_EQ(h.Width(), 40u);
    EXPECT_EQ(h.Height(), 30u);
    EXPECT_EQ(h.uiTilesAcross, 3u);
    EXPECT_EQ(h.uiTilesDown, 2u);
    EXPECT_TRUE(h.bMct);
    ASSERT_EQ(h.components.size(), 3u);
    EXPECT_EQ(h.components[2].iPrecision, 12);
    EXPECT_EQ(h.MaxReduce(), 3u);
    // A whole image arrives tile by tile.
    Collect sink;
    d.Decode(0, {0, 0, 40, 30}, sink);
    EXPECT_EQ(sink.blocks, 6u);
    // Windows round up at each halving, as the codec does.
    const SLxJ2KWindow w = LX_J2KComponentWindow(h, 0, {3, 3, 10, 10}, 1);
    EXPECT_EQ(w.uiX0, 2u);
    EXPECT_EQ(w.uiX1, 7u);
}

TEST(Jp2Codec, LibraryErrorsBecomeExceptions)
{
    const uint8_t junk[] = {0xFF, 0x4F, 0xFF, 0x51, 0, 2, 0, 0};
    jp2_decoder d;
    const std::string text = ErrorOf([&] { d.Open(junk, sizeof junk, 1); });
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), 255u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(Jp2Codec, ThreadCountFromTheEnvironment)
{
    const char* before = getenv("QUELVIX_THREADS");
    const std::string saved = before ? before : "";
    unsetenv("QUELVIX_THREADS");
    EXPECT_EQ(LX_J2KDecodeThreads(1000), 1);
    setenv("QUELVIX_THREADS", "3", 1);
    EXPECT_EQ(LX_J2KDecodeThreads(1000), 3);
    setenv("QUELVIX_THREADS", "1", 1);
    EXPECT_EQ(LX_J2KDecodeThreads(uint64_t(1) << 24), 1);
    if (before)
        setenv("QUELVIX_THREADS", saved.c_str(), 1);
    else
        unsetenv("QUELVIX_THREADS");
}

TEST(Jp2Codec, TileGridLargerThanTheCodestreamIsRefused)
{
    // A 9 x 6 tile grid in a codestream of a few hundred bytes, its SIZ
    // fields changed: refused before the library sets up any tile.
    const jp2doc::Picture p = jp2doc::MakePicture(9, 6, 1, 8);
    jp2doc::EncodeOptions o;
    o.tileWidth = 9;
    o.tileHeight = 6;
    o.resolutions = 2;
    const std::vector<uint8_t> encoded = jp2doc::Encode(p, o);
    ASSERT_GT(encoded.size(), 42u);
    struct Field {
        size_t at;
        uint32_t value;
    };
    const char* const tooMany = "More tiles than the codestream can hold.";
    const struct {
        const char* name;
        std::vector<Field> fields;
        std::vector<uint8_t> beforeSiz; // bytes put between SOC and SIZ
        const char* error;
    } cases[] = {
        {"height stretched to 43692 tiles", {{12, 262150}}, {}, tooMany},
        // One tile to unsigned arithmetic, 58490 to the library's signed one.
        {"width and tile width past 2^31", {{8, 0xFF5A0004u}, {24, 0xFFFFFF46u}}, {}, tooMany},
        // The library finds the SIZ marker past another one.
        {"a marker before SIZ",
         {{12, 262150}},
         {0xFF, 0x0F, 0, 0, 0, 0, 0, 0},
         "The codestream's SIZ marker does not follow SOC."},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> cs = encoded;
        for (const Field& f : c.fields)
            for (int i = 0; i < 4; ++i)
                cs[f.at + i] = uint8_t(f.value >> (24 - 8 * i));
        cs.insert(cs.begin() + 2, c.beforeSiz.begin(), c.beforeSiz.end());
        jp2_decoder d;
        EXPECT_EQ(ErrorOf([&] { d.Open(cs.data(), cs.size(), 1); }), c.error) << c.name;
    }
}

// One component of four tiles with the colour transform switched on: the
// library skips the transform with an error-level notice and goes on. The
// notice is no failure; a later failure (bytes cut in the third tile-part)
// is told by its own reason. Bytes after the last tile are no tile's (a
// last tile-part of length 0 takes the padding in): the decoding stops
// there, as the library's own decoding of a whole image.
TEST(Jp2Codec, NoticesAndBytesAfterTheLastTileAreNoFailure)
{
    const jp2doc::Picture p = jp2doc::MakePicture(23, 19, 1, 8);
    jp2doc::EncodeOptions o;
    o.tileWidth = 12;
    o.tileHeight = 10;
    o.resolutions = 2;
    const std::vector<uint8_t> cs = jp2foreign::WithIllegalTransform(jp2doc::Encode(p, o));
    const std::vector<size_t> parts = jp2foreign::TileParts(cs);
    ASSERT_EQ(parts.size(), 4u);
    // The last tile-part of length 0 and bytes after the end marker.
    std::vector<uint8_t> padded = jp2foreign::LastPartOpen(cs);
    padded.insert(padded.end(), {0, 0, 0, 0, 0});
    for (const std::vector<uint8_t>& whole : {cs, padded}) {
        jp2_decoder d;
        d.Open(whole.data(), whole.size(), 1);
        Collect sink;
        EXPECT_EQ(ErrorOf([&] { d.Decode(0, {0, 0, 23, 19}, sink); }), "");
        EXPECT_EQ(sink.blocks, 4u);
    }
    const std::vector<uint8_t> cut(cs.begin(), cs.begin() + long(parts[2] + 20));
    jp2_decoder d;
    d.Open(cut.data(), cut.size(), 1);
    Collect sink;
    const std::string text = ErrorOf([&] { d.Decode(0, {0, 0, 23, 19}, sink); });
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("Skip the MCT step"), std::string::npos) << text;
}
