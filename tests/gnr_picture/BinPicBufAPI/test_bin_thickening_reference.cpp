// Thickening against a plain reference on 16-bit working pictures: the
// chessboard distance of every background pixel from the distance
// function, each level's candidates listed in raster order, sweeps over
// the even list positions then the odd ones until one adds nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bin_test_support.h"
#include "gnr_picture/BinPicBufAPI/LxBinNeighbourTables.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"

namespace
{

using namespace lx_bin;
using API = CLxBinPicBufAPI;

// src and mask: 0/1 pixels, line after line (mask empty: none). Returns the
// result the same way.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& src, const std::vector<uint8_t>& mask,
                               int w, int h, int passes)
{
    const int W = w + 2, H = h + 2;
    const auto at = [W](int x, int y) { return size_t(y) * W + x; };
    std::vector<uint16_t> grow(size_t(W) * H, 0), dist(size_t(W) * H, 65535);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool on = src[size_t(y) * w + x] != 0;
            grow[at(x + 1, y + 1)] = on ? 65535 : 0;
            dist[at(x + 1, y + 1)] = on ? 0 : 65535;
        }
    SLxPicBuf d;
    CLxPicBufAPI::Init(&d);
    EXPECT_EQ(CLxPicBufAPI::Reinit(&d, uint32_t(W), uint32_t(H), uint32_t(W) * 2, 16, 1, true), 0);
    std::copy(dist.begin(), dist.end(), static_cast<uint16_t*>(d.pData));
    EXPECT_EQ(CLxPicBufAPI::DistanceFunction(&d, 3), 0);
    std::copy_n(static_cast<const uint16_t*>(d.pData), dist.size(), dist.begin());
    CLxPicBufAPI::Free(&d);
    if (!mask.empty())
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool in =
                    x > 0 && y > 0 && x <= w && y <= h && mask[size_t(y - 1) * w + x - 1] != 0;
                if (!in)
                    grow[at(x, y)] = dist[at(x, y)] = 0;
            }
    const int limit = passes < 0 ? 0 : passes == 0 ? 1000 : std::min(passes, 65534);
    const int offsets[8] = {-W, -W + 1, 1, W + 1, W, W - 1, -1, -W - 1};
    const uint8_t bits[8] = {kN, kNE, kE, kSE, kS, kSW, kW, kNW};
    for (int k = 1; k <= limit; ++k) {
        std::vector<size_t> list;
        for (int y = 1; y <= h; ++y)
            for (int x = 1; x <= w; ++x)
                if (dist[at(x, y)] == k)
                    list.push_back(at(x, y));
        bool any = false;
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t parity = 0; parity < 2; ++parity)
                for (size_t i = parity; i < list.size(); i += 2) {
                    const size_t p = list[i];
                    if (grow[p])
                        continue;
                    uint32_t code = 0;
                    for (int n = 0; n < 8; ++n)
                        code |= grow[p + offsets[n]] != 0 ? bits[n] : 0;
                    if (kAddable[code]) {
                        grow[p] = 65535;
                        changed = any = true;
                    }
                }
        }
        if (!any)
            break;
    }
    std::vector<uint8_t> out;
    for (int y = 1; y <= h; ++y)
        for (int x = 1; x <= w; ++x)
            out.push_back(grow[at(x, y)] != 0);
    return out;
}

// Blobs, scattered points or stripes one pixel apart: wide fronts, lone
// seeds and objects that must not join.
void Fill(BinPicture& pic, std::mt19937& rng, int kind)
{
    const uint32_t w = pic->uiWidth, h = pic->uiHeight;
    if (kind == 0)
        for (int k = 0; k < 1 + int(rng() % 6); ++k)
            API::AddCircle(pic.get(), 1 + rng() % 6, int(rng() % w), int(rng() % h));
    else if (kind == 1)
        for (uint32_t k = 0; k < 1 + (w * h) / 60; ++k)
            pic.set(rng() % w, rng() % h);
    else
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                pic.set(x, y, (x + y) % 4 == 0 && rng() % 8 != 0);
}

// Widths across word edges (63 to 66 and 127 to 130 framed pixels) and odd
// line lengths; every pass count class, with and without a mask.
TEST(BinThickeningReference, MatchesLevelByLevelSweeps)
{
    std::mt19937 rng(6363);
    const uint32_t widths[] = {1, 2, 7, 61, 62, 63, 64, 65, 125, 126, 127, 128, 150};
    for (int round = 0; round < 240; ++round) {
        const uint32_t w = widths[round % 13], h = 1 + rng() % 40;
        BinPicture src(w, h), dst(w, h, (w + 7) / 8 + rng() % 3), mask(w, h);
        dst.randomise(rng);
        Fill(src, rng, round % 3);
        const bool useMask = round % 4 == 3;
        std::vector<uint8_t> maskPixels;
        if (useMask) {
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    mask.set(x, y, rng() % 6 != 0);
            maskPixels = mask.pixels();
        }
        const int passes[] = {0, -1, 1, 2, 5, 65534, 70000};
        const int p = passes[rng() % 7];
        const std::vector<uint8_t> pixels = src.pixels();
        ASSERT_EQ(API::Thickening(dst.get(), mask.get(), src.get(), p, useMask), 0);
        ASSERT_EQ(dst.pixels(), Reference(pixels, maskPixels, int(w), int(h), p))
            << "round " << round << ", " << w << " x " << h << ", passes " << p << ", mask "
            << useMask;
        ASSERT_EQ(src.pixels(), pixels) << round;
    }
}

// Far from the edges and from one another: levels well past a word.
TEST(BinThickeningReference, LongLevelsOfAnOpenField)
{
    std::mt19937 rng(5);
    const uint32_t w = 333, h = 211;
    BinPicture src(w, h), dst(w, h);
    for (int k = 0; k < 12; ++k)
        API::AddCircle(src.get(), 1 + rng() % 9, int(rng() % w), int(rng() % h));
    const std::vector<uint8_t> pixels = src.pixels();
    for (const int p : {0, 40}) {
        ASSERT_EQ(API::Thickening(dst.get(), nullptr, src.get(), p, false), 0);
        EXPECT_EQ(dst.pixels(), Reference(pixels, {}, int(w), int(h), p)) << p;
    }
}

// Beyond 65534 pixels from the nearest object the distance stays 65534, so
// all such pixels make up the last level together.
TEST(BinThickeningReference, FarPixelsShareTheLastLevel)
{
    const uint32_t w = 70000;
    BinPicture src(w, 1), dst(w, 1);
    src.set(0, 0);
    const struct {
        int passes;
        uint32_t grown;
    } cases[] = {{0, 1001}, {65533, 65534}, {65534, w}, {90000, w}};
    for (const auto& c : cases) {
        ASSERT_EQ(API::Thickening(dst.get(), nullptr, src.get(), c.passes, false), 0);
        const std::vector<uint8_t> pixels = dst.pixels();
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 1), int64_t(c.grown)) << c.passes;
        EXPECT_EQ(pixels[c.grown - 1], 1) << c.passes;
    }
}

} // namespace
