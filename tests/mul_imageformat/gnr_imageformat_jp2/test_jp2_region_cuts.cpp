// A rectangle of a view read through the reader's region path is that
// rectangle of the whole view read at the same size, or refused with a
// record. The library's own area decoding goes wrong on public codestreams
// whose packet headers are packed in the main header (p1_05, g1_colr) and,
// by one, on 9/7 samples near the edge of an area (_00042, and small
// code-blocks make it common); the fixtures are those and opj_compress
// codestreams, every one-row and one-column rectangle, corners and
// rectangles crossing the view's edges, at full and reduced view sizes;
// and a public file whose tiles have more tile-parts than they declare.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "jp2_test_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Header.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2CodecInternal.h"
#include "test_support.h"
#include "w32_system/LxUtf.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace jp2test;

namespace
{

const uint8_t kPattern = 0xA7;

using Maker = std::function<bool(const std::filesystem::path& dir, const std::filesystem::path&)>;

Maker Public(const char* name)
{
    return [=](const std::filesystem::path&, const std::filesystem::path& out) {
        return WrapCodestream(ReadFile(std::filesystem::path(LXTEST_PUBLIC_CODESTREAMS) / name),
                              out);
    };
}

// A public JP2 file as it is.
Maker PublicFile(const char* name)
{
    return [=](const std::filesystem::path&, const std::filesystem::path& out) {
        WriteFile(out, ReadFile(std::filesystem::path(LXTEST_PUBLIC_CODESTREAMS) / name));
        return true;
    };
}

// opj_compress over a 12-bit grey (or three-component) image of hashed
// samples: far from smooth, so that many coefficients of every sub-band
// matter near any rectangle.
Maker Compressed(uint32_t w, uint32_t h, uint32_t comps, std::string options)
{
    return [=](const std::filesystem::path& dir, const std::filesystem::path& out) {
        std::string head = std::string(comps == 3 ? "P6\n" : "P5\n") + std::to_string(w) + " " +
                           std::to_string(h) + "\n4095\n";
        Bytes pnm(head.begin(), head.end());
        for (uint32_t i = 0; i < w * h * comps; ++i) {
            const uint32_t v = ((i * 2654435761u) >> 13) & 4095;
            pnm.push_back(uint8_t(v >> 8));
            pnm.push_back(uint8_t(v));
        }
        const auto in = dir / (comps == 3 ? "in.ppm" : "in.pgm"), cs = dir / "cs.j2k";
        WriteFile(in, pnm);
        return RunQuiet("opj_compress -i " + in.string() + " -o " + cs.string() + " " + options) ==
                   0 &&
               WrapCodestream(ReadFile(cs), out);
    };
}

struct RegionCase {
    const char* name;
    Maker make;
    // Every rectangle equals the cut of the whole view, or every one is
    // refused with a record.
    bool refused;
    // Empty: every `step`-th one-row and one-column rectangle at every
    // view size; else these rows and columns at full size only (a large
    // frame).
    std::vector<uint32_t> rows, cols;
    uint32_t step = 1;
};

// clang-format off
const RegionCase kCases[] = {
    // 512 x 512 at origin (17,12), tiles of 37 x 37, 8 levels, precincts,
    // SOP/EPH, packet headers packed in the main header.
    // A rectangle here costs about half the frame (every tile before
    // it), so every 7th line: each offset into a tile comes up.
    {"p1_05", Public("p1_05.j2k"), false, {}, {}, 7},
    // Two tiles, packet headers packed in the main header: the lower tile
    // alone fails.
    {"g1_colr", Public("g1_colr.j2c"), false, {}, {}},
    // 1920 x 1080 12-bit 9/7, code-blocks of 32 x 32: these lines came out
    // off by one.
    {"dci_00042", Public("_00042.j2k"), false, {0, 468, 556, 1079}, {0, 936, 1112, 1919}},
    // 9/7 with code-blocks of 4 x 4, wider than the wavelet's reach over
    // its levels, narrower in height; small tiles with an origin.
    {"small_blocks_97", Compressed(300, 150, 1, "-I -n 5 -b 4,4"), false, {}, {}},
    {"small_blocks_97_tiles", Compressed(90, 70, 3, "-I -n 3 -b 4,4 -d 5,3 -t 32,24 -SOP -EPH"),
     false, {}, {}},
    // Tiles wider than the reach with an origin: grown areas across tile
    // edges.
    {"grown_across_tiles", Compressed(230, 170, 1, "-I -n 3 -b 4,4 -d 5,3 -t 100,80"), false, {},
     {}},
    // HTJ2K code-blocks, decoded by the program apart where the library
    // may stop the process on damaged ones.
    {"htj2k", Public("byte_causal.jhc"), false, {}, {}},
    // Tiles of six tile-parts, interleaved, whose headers declare five.
    {"issue206", PublicFile("issue206_image-000.jp2"), false, {}, {}, 3},
};
// clang-format on

class Jp2RegionCuts : public testing::TestWithParam<RegionCase>
{
};

struct Rect {
    uint32_t x, y, w, h;
};

// The rectangles read at a view of W x H.
std::vector<Rect> Rects(const RegionCase& c, uint32_t W, uint32_t H, bool full)
{
    std::vector<Rect> out;
    if (c.rows.empty() && c.cols.empty()) {
        for (uint32_t y = 0; y < H; y += c.step)
            out.push_back({0, y, W, 1});
        for (uint32_t x = 0; x < W; x += c.step)
            out.push_back({x, 0, 1, H});
    } else if (full) {
        for (uint32_t y : c.rows)
            out.push_back({0, y, W, 1});
        for (uint32_t x : c.cols)
            out.push_back({x, 0, 1, H});
    }
    // The corners, and rectangles reaching past the right and bottom edges.
    const uint32_t s = std::min({3u, W, H});
    for (const Rect r :
         {Rect{0, 0, s, s}, Rect{W - s, 0, s, s}, Rect{0, H - s, s, s}, Rect{W - s, H - s, s, s},
          Rect{W - s, H - s, s + 4, s + 3}, Rect{W / 2, H - 1, W, 5}, Rect{W - 1, H / 3, 7, H}})
        out.push_back(r);
    return out;
}

} // namespace

TEST_P(Jp2RegionCuts, EqualTheWholeViewOrAreRefused)
{
    if (!HaveTool("opj_compress"))
        LXTEST_SKIP_WITHOUT_TOOL() << "needs libopenjp2-tools";
    const RegionCase& c = GetParam();
    const bool refused = c.refused && jp2_library_aborts_on_damaged_ht();
    ScopedTempDir dir;
    const std::string file = std::string(c.name) + ".jp2";
    ASSERT_TRUE(c.make(dir.path(), dir.path() / file));
    LogSandbox log;
    Reader r = Open(dir.u16(file));
    SLxImageAttributes a{};
    ASSERT_EQ(r->GetImageAttributes(a), 0);
    const uint32_t bits = a.uiBpcInMemory, pixel = bits / 8 * a.uiComp;
    const uint32_t Wf = a.uiWidth, Hf = a.uiHeight;
    std::vector<std::pair<uint32_t, uint32_t>> views = {{Wf, Hf}};
    if (c.rows.empty() && c.cols.empty())
        views.insert(views.end(), {{(Wf + 1) / 2, (Hf + 1) / 2}, {Wf / 4, Hf / 4}});
    size_t wrong = 0, refusals = 0, reads = 0;
    for (const auto& [W, H] : views) {
        const uint32_t wb = CLxPicBufAPI::CalcWidthBytes(W, bits, a.uiComp, 4);
        std::vector<uint8_t> whole(size_t(wb) * H, kPattern);
        const int status = W == Wf && H == Hf
                               ? r->GetImageData(0, whole.data(), 0, 0)
                               : r->GetImageRegionScaled(0, W, H, 0, 0, W, H, whole.data(), 0, 0);
        if (refused) {
            EXPECT_NE(status, 0);
            ++refusals;
        } else {
            ASSERT_EQ(status, 0) << W << "x" << H;
        }
        for (const Rect& rc : Rects(c, W, H, W == Wf && H == Hf)) {
            const uint32_t stride = CLxPicBufAPI::CalcWidthBytes(rc.w, bits, a.uiComp, 4);
            std::vector<uint8_t> part(size_t(stride) * rc.h, kPattern);
            const int got =
                r->GetImageRegionScaled(0, W, H, rc.x, rc.y, rc.w, rc.h, part.data(), 0, 0);
            ++reads;
            const std::string where = "view " + std::to_string(W) + "x" + std::to_string(H) + ": " +
                                      std::to_string(rc.x) + "," + std::to_string(rc.y) + " " +
                                      std::to_string(rc.w) + "x" + std::to_string(rc.h);
            if ((got != 0) != refused && wrong++ < 5)
                ADD_FAILURE() << where << (got ? " refused with " + std::to_string(got) : " read");
            if (got != 0) {
                ++refusals;
                continue;
            }
            // The part inside the view, at the stride of the requested
            // width; the rest zero.
            std::vector<uint8_t> expected(part.size(), 0);
            const uint32_t inside = std::min(rc.w, W - rc.x) * pixel;
            for (uint32_t y = 0; y < rc.h && rc.y + y < H; ++y)
                std::copy_n(&whole[size_t(rc.y + y) * wb + size_t(rc.x) * pixel], inside,
                            &expected[size_t(y) * stride]);
            if (part != expected && !refused && wrong++ < 5)
                ADD_FAILURE() << where << " differs from the whole view";
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << reads << " rectangles";
    // Each refusal is a record naming the file and why.
    size_t records = 0;
    for (const std::string& line : LogSandbox::linesWith(log.logText(), file))
        records += line.find("not read: ") != std::string::npos;
    EXPECT_EQ(records, refusals);
    EXPECT_TRUE(!refused || refusals > 0);
}

INSTANTIATE_TEST_SUITE_P(Codestreams, Jp2RegionCuts, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RegionCase>& info) {
                             return std::string(info.param.name);
                         });
