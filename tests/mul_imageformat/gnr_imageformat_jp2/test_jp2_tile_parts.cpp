// Tiles with more tile-parts than their headers declare (TNsot one too
// low, as some writers leave it). OpenJPEG 2.5.1 and later take such a tile
// as complete after the declared count and decode it without the rest; the
// reader serves the library the count the codestream's walk found, so whole
// frames and rectangles read every tile-part. The suite runs these cases
// with the system's library and with a later one (the entries ending in
// _openjpeg_2.5.3, which set LXTEST_OPENJPEG_VERSION).
#include <gtest/gtest.h>

#include <openjpeg.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "jp2_test_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"
#include "test_support.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace jp2test;

namespace
{

const uint32_t kWidth = 256, kHeight = 200;

// Hashed 8-bit grey samples, coded losslessly in tiles of 64 x 50, one
// tile-part a resolution level (six).
Bytes GreySamples()
{
    Bytes out;
    for (uint32_t i = 0; i < kWidth * kHeight; ++i)
        out.push_back(uint8_t((i * 2654435761u) >> 13));
    return out;
}

Bytes Compressed(const std::filesystem::path& dir)
{
    const std::string head =
        "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    Bytes pgm(head.begin(), head.end());
    const Bytes samples = GreySamples();
    pgm.insert(pgm.end(), samples.begin(), samples.end());
    WriteFile(dir / "in.pgm", pgm);
    if (RunQuiet("opj_compress -i " + (dir / "in.pgm").string() + " -o " +
                 (dir / "cs.j2k").string() + " -t 64,50 -TP R") != 0)
        return {};
    return ReadFile(dir / "cs.j2k");
}

enum class Order { tiles, interleaved };

// The codestream with its tile-parts in tile order (as written) or every
// tile's first, then every tile's second, ...; each TNsot that is not 0 set
// by `count` from the tile's tile-parts.
template <class Count> Bytes Rearranged(const Bytes& cs, Order order, Count count)
{
    size_t at = 2;
    while (at + 4 <= cs.size() && !(cs[at] == 0xFF && cs[at + 1] == 0x90))
        at += 2 + size_t(cs[at + 2] << 8 | cs[at + 3]);
    Bytes out(cs.begin(), cs.begin() + ptrdiff_t(at));
    std::map<uint32_t, std::vector<Bytes>> tiles;
    while (at + 12 <= cs.size() && cs[at] == 0xFF && cs[at + 1] == 0x90) {
        const uint32_t psot = GetU32(cs, at + 6);
        tiles[uint32_t(cs[at + 4] << 8 | cs[at + 5])].emplace_back(
            cs.begin() + ptrdiff_t(at), cs.begin() + ptrdiff_t(at + psot));
        at += psot;
    }
    for (auto& [tile, parts] : tiles)
        for (Bytes& part : parts)
            if (part[11] != 0)
                part[11] = uint8_t(count(uint32_t(parts.size())));
    if (order == Order::tiles) {
        for (const auto& [tile, parts] : tiles)
            for (const Bytes& part : parts)
                out.insert(out.end(), part.begin(), part.end());
    } else {
        for (size_t k = 0; k < 256; ++k)
            for (const auto& [tile, parts] : tiles)
                if (k < parts.size())
                    out.insert(out.end(), parts[k].begin(), parts[k].end());
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

struct PartsCase {
    const char* name;
    Order order;
    uint32_t (*count)(uint32_t parts);
};

const PartsCase kCases[] = {
    // Under 2.5.3 the last tile lost its last tile-part, and the others
    // theirs or the frame (49,856 of 51,200 samples wrong).
    {"interleaved_one_too_few", Order::interleaved, [](uint32_t n) { return n - 1; }},
    {"tile_order_one_too_few", Order::tiles, [](uint32_t n) { return n - 1; }},
    // Counts left open: the library reads on to the end marker.
    {"interleaved_open_counts", Order::interleaved, [](uint32_t) { return 0u; }},
};

struct Rect {
    uint32_t x, y, w, h;
};

// Rectangles of full and reduced views: inside a tile, across four, the
// last tile, one row and one column.
const Rect kRects[] = {{0, 0, 10, 10},   {60, 45, 10, 10}, {250, 190, 6, 10},
                       {100, 0, 1, 200}, {0, 120, 256, 1}, {0, 0, 256, 200}};

class Jp2TileParts : public testing::TestWithParam<PartsCase>
{
};

// The view of W x H of the file, or the rectangle of it, as the reader
// delivers it; empty when refused.
Bytes ReadView(CLxJP2InputFile& r, uint32_t W, uint32_t H, const Rect& rc)
{
    const uint32_t stride = CLxPicBufAPI::CalcWidthBytes(rc.w, 8, 1, 4);
    Bytes out(size_t(stride) * rc.h, 0xA7);
    const int status =
        rc.w == kWidth && rc.h == kHeight && W == kWidth
            ? r.GetImageData(0, out.data(), 0, 0)
            : r.GetImageRegionScaled(0, W, H, rc.x, rc.y, rc.w, rc.h, out.data(), 0, 0);
    return status == 0 ? out : Bytes{};
}

} // namespace

// The entries of a later library load it in place of the one the build
// found; the others run with the one the build found.
TEST(Jp2TilePartsLibrary, IsTheVersionTheEntryAsks)
{
    const char* asked = std::getenv("LXTEST_OPENJPEG_VERSION");
    const std::string built = std::to_string(OPJ_VERSION_MAJOR) + "." +
                              std::to_string(OPJ_VERSION_MINOR) + "." +
                              std::to_string(OPJ_VERSION_BUILD);
    EXPECT_STREQ(opj_version(), asked ? asked : built.c_str());
}

TEST_P(Jp2TileParts, ReadEveryTilePart)
{
    if (!HaveTool("opj_compress"))
        LXTEST_SKIP_WITHOUT_TOOL() << "needs libopenjp2-tools";
    const PartsCase& c = GetParam();
    ScopedTempDir dir;
    const Bytes cs = Compressed(dir.path());
    ASSERT_FALSE(cs.empty());
    const std::string file = std::string(c.name) + ".jp2";
    ASSERT_TRUE(WrapCodestream(Rearranged(cs, c.order, c.count), dir.path() / file));
    ASSERT_TRUE(WrapCodestream(cs, dir.path() / "reference.jp2"));
    LogSandbox log;
    Reader r = Open(dir.u16(file));
    Reader reference = Open(dir.u16("reference.jp2"));
    EXPECT_EQ(ReadView(*r, kWidth, kHeight, {0, 0, kWidth, kHeight}), GreySamples());
    size_t wrong = 0;
    for (const auto& [W, H] : {std::pair{kWidth, kHeight}, std::pair{kWidth / 2, kHeight / 2}})
        for (const Rect& rc : kRects) {
            const Rect in{rc.x * W / kWidth, rc.y * H / kHeight, std::max(1u, rc.w * W / kWidth),
                          std::max(1u, rc.h * H / kHeight)};
            const Bytes got = ReadView(*r, W, H, in);
            const Bytes expected = ReadView(*reference, W, H, in);
            ASSERT_FALSE(expected.empty());
            if (got != expected && wrong++ < 5)
                ADD_FAILURE() << "view " << W << "x" << H << ": " << in.x << "," << in.y << " "
                              << in.w << "x" << in.h << (got.empty() ? " refused" : " differs");
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(LogSandbox::linesWith(log.logText(), file).empty());
}

INSTANTIATE_TEST_SUITE_P(Codestreams, Jp2TileParts, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PartsCase>& info) {
                             return std::string(info.param.name);
                         });

namespace
{

bool ReadBytesAt(void* user, uint64_t at, uint8_t* out, uint32_t n)
{
    const Bytes& b = *static_cast<const Bytes*>(user);
    if (at > b.size() || n > b.size() - at)
        return false;
    memcpy(out, b.data() + at, n);
    return true;
}

} // namespace

// The walk names every tile-part header of a tile whose count is too low,
// with the count there is, and no other.
TEST(Jp2TilePartsWalk, NamesTheHeadersThatCountTooFew)
{
    if (!HaveTool("opj_compress"))
        LXTEST_SKIP_WITHOUT_TOOL() << "needs libopenjp2-tools";
    ScopedTempDir dir;
    const Bytes cs = Compressed(dir.path());
    ASSERT_FALSE(cs.empty());
    for (const PartsCase& c : kCases) {
        Bytes bytes = Rearranged(cs, c.order, c.count);
        const bool tooFew = c.count(6) != 0;
        // One tile of sixteen keeps its count right.
        if (tooFew)
            for (size_t at = 0; at + 12 <= bytes.size(); ++at)
                if (bytes[at] == 0xFF && bytes[at + 1] == 0x90 && bytes[at + 2] == 0 &&
                    bytes[at + 3] == 10 && bytes[at + 4] == 0 && bytes[at + 5] == 7)
                    bytes[at + 11] = 6;
        const SLxJ2KCodestreamWalk walk = jp2_walk_codestream(ReadBytesAt, &bytes, bytes.size());
        ASSERT_EQ(walk.end, SLxJ2KCodestreamWalk::End::found) << c.name;
        ASSERT_EQ(walk.partCounts.size(), tooFew ? 15u * 6 : 0u) << c.name;
        uint64_t last = 0;
        for (const SLxJ2KPartCount& p : walk.partCounts) {
            EXPECT_TRUE(p.at + 12 <= bytes.size() && bytes[p.at] == 0xFF &&
                        bytes[p.at + 1] == 0x90 && bytes[p.at + 11] == 5)
                << c.name << " at " << p.at;
            EXPECT_NE(bytes[p.at + 5], 7) << c.name << " at " << p.at;
            EXPECT_EQ(p.parts, 6) << c.name;
            EXPECT_TRUE(last == 0 || p.at > last) << c.name;
            last = p.at;
        }
    }
}

// A public file of four tiles of six interleaved tile-parts declaring
// five: its frame as the library reads it with every tile-part (the hash of
// OpenJPEG 2.5.0's reading, which adds the missing count itself).
TEST(Jp2TilePartsPublic, Issue206ReadsWhole)
{
    ScopedTempDir dir;
    WriteFile(dir.path() / "f.jp2", ReadFile(std::filesystem::path(LXTEST_PUBLIC_CODESTREAMS) /
                                             "issue206_image-000.jp2"));
    LogSandbox log;
    Reader r = Open(dir.u16("f.jp2"));
    SLxImageAttributes a{};
    ASSERT_EQ(r->GetImageAttributes(a), 0);
    ASSERT_EQ(a.uiWidth, 431u);
    ASSERT_EQ(a.uiHeight, 326u);
    const uint32_t stride = CLxPicBufAPI::CalcWidthBytes(a.uiWidth, a.uiBpcInMemory, a.uiComp, 4);
    Bytes frame(size_t(stride) * a.uiHeight);
    ASSERT_EQ(r->GetImageData(0, frame.data(), 0, 0), 0);
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t b : frame)
        hash = (hash ^ b) * 1099511628211ull;
    EXPECT_EQ(hash, 901848759686735196ull);
}
