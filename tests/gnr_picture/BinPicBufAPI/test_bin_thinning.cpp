// Thinning, thickening and the framed 16-bit conversions on small
// hand-checked pictures.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bin_test_support.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/thread_bytes_support.h"

namespace
{

using API = CLxBinPicBufAPI;
// Sets the half-open rectangle x0 <= x < x1, y0 <= y < y1.
void FillRect(BinPicture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            p.set(x, y);
}

// ---- Conversions ---------------------------------------------------------------

class Picture16
{
  public:
    // Owns a 16-bit SLxPicBuf for the life of the object. at() steps by uiWidthBytes, so any line
    // padding is skipped.
    Picture16(uint32_t w, uint32_t h)
    {
        CLxPicBufAPI::Init(&pic);
        CLxPicBufAPI::Reinit(&pic, w, h, 0, 16, 1, true);
    }
    ~Picture16() { CLxPicBufAPI::Free(&pic); }
    uint16_t at(uint32_t x, uint32_t y) const
    {
        return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(pic.pData) +
                                                 size_t(y) * pic.uiWidthBytes)[x];
    }
    SLxPicBuf pic;
};

// Expand must give 65535 for each set source pixel inside the border and 0 in the border. Pack
// must read the inner part back exactly. Widths 1 to 33 start or end inside a byte.
TEST(BinFramedConversions, ExpandThenPackRoundTrips)
{
    std::mt19937 rng(40);
    for (uint32_t border : {0u, 1u, 3u})
        for (uint32_t width : {1u, 7u, 13u, 33u}) {
            SCOPED_TRACE(std::to_string(border) + " " + std::to_string(width));
            BinPicture src(width, 5), back(width, 5);
            src.randomise(rng);
            Picture16 work(width + 2 * border, 5 + 2 * border);
            ASSERT_EQ(API::Unpack1to16Expand(&work.pic, src.get(), border), 0);
            for (uint32_t y = 0; y < 5 + 2 * border; ++y)
                for (uint32_t x = 0; x < width + 2 * border; ++x) {
                    const bool inside =
                        x >= border && y >= border && x < width + border && y < 5 + border;
                    EXPECT_EQ(work.at(x, y), inside && src.at(x - border, y - border) ? 65535 : 0);
                }
            ASSERT_EQ(API::Pack16NZto1DExpand(back.get(), &work.pic, border), 0);
            EXPECT_EQ(back.pixels(), src.pixels());
        }
}

TEST(BinFramedConversions, UnpackTakesTheValue)
{
    BinPicture src(3, 1);
    Draw(src, {"#.#"});
    Picture16 work(3, 1);
    // Only 7 reaches the pixels: the value is stored as its low 16 bits.
    ASSERT_EQ(API::Unpack1to16(&work.pic, src.get(), 0x10007), 0);
    EXPECT_EQ(work.at(0, 0), 7);
    EXPECT_EQ(work.at(1, 0), 0);
    EXPECT_EQ(work.at(2, 0), 7);
}

TEST(BinFramedConversions, RefusesPicturesThatDoNotFit)
{
    BinPicture bin(10, 6);
    // A 10 x 6 picture with border 1 needs 12 x 8. An 11 x 7 work picture, an 8-bit one and a null
    // source are each refused with -9, while the exact size passes.
    Picture16 small(11, 7), exact(12, 8);
    SLxPicBuf eight;
    CLxPicBufAPI::Init(&eight);
    CLxPicBufAPI::Reinit(&eight, 12, 8, 0, 8, 1, true);
    EXPECT_EQ(API::Unpack1to16Expand(&small.pic, bin.get(), 1), -9);
    EXPECT_EQ(API::Pack16NZto1DExpand(bin.get(), &small.pic, 1), -9);
    EXPECT_EQ(API::Unpack1to16Expand(&eight, bin.get(), 1), -9);
    EXPECT_EQ(API::Unpack1to16(&small.pic, nullptr, 1), -9);
    EXPECT_EQ(API::Unpack1to16Expand(&exact.pic, bin.get(), 1), 0);
    EXPECT_EQ(API::Pack16NZto1DExpand(bin.get(), &exact.pic, 1), 0);
    CLxPicBufAPI::Free(&eight);
}

// ---- Thinning ---------------------------------------------------------------------

Rows Thin(const Rows& rows, int metric, int extend, int length = 5, int spurMode = 0)
{
    // The call takes metric, spurMode, length, extend, an order that differs from Thin's own
    // parameters.
    BinPicture src(uint32_t(rows[0].size()), uint32_t(rows.size())),
        dst(uint32_t(rows[0].size()), uint32_t(rows.size()));
    Draw(src, rows);
    EXPECT_EQ(API::Thinning(dst.get(), src.get(), metric, spurMode, length, extend), 0);
    EXPECT_EQ(Read(src), rows); // the source is never written
    return Read(dst);
}

TEST(BinThinning, RectangleThinsToItsMiddleLineAndExtendsToTheShortSides)
{
    BinPicture src(70, 17);
    // Rows 3 to 13 and columns 5 to 64. Without extend the middle line stops short of both short
    // sides; with extend it reaches columns 5 and 64.
    FillRect(src, 5, 3, 65, 14); // 60 x 11, middle line y = 8
    const Rows rect = Read(src);
    for (int extend : {0, 1}) {
        SCOPED_TRACE(extend);
        const Rows out = Thin(rect, 17, extend);
        for (uint32_t y = 0; y < 17; ++y) {
            if (y != 8) {
                EXPECT_EQ(out[y], std::string(70, '.'));
            }
        }
        const size_t first = out[8].find('#'), last = out[8].rfind('#');
        EXPECT_EQ(out[8].substr(first, last - first + 1), std::string(last - first + 1, '#'));
        if (extend) {
            EXPECT_EQ(first, 5u);
            EXPECT_EQ(last, 64u);
        } else {
            EXPECT_GT(first, 5u);
            EXPECT_LT(last, 64u);
        }
    }
}

TEST(BinThinning, TwoPixelObjectStaysWithOrWithoutExtend)
{
    const Rows pair = {".....", "..##.", "....."};
    const Rows diagonal = {".....", ".#...", "..#..", "....."};
    for (int extend : {0, 1}) {
        EXPECT_EQ(Thin(pair, 3, extend), pair);
        EXPECT_EQ(Thin(diagonal, 17, extend), diagonal);
    }
}

TEST(BinThinning, SinglePointSkeletonGrowsTwoOppositeStrokesToTheBorder)
{
    // An ellipse 13 wide and 7 high peels to at most two points; with
    // extend its skeleton spans it along the long axis.
    BinPicture src(20, 20);
    // On row 9, (x - 9)^2 < 40 gives x = 3 to 15, 13 pixels. At x = 9, 3(y - 9)^2 < 40 gives y = 6
    // to 12, 7 pixels.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if ((x - 9) * (x - 9) + 3 * (y - 9) * (y - 9) < 40)
                src.set(x, y);
    const Rows ellipse = Read(src);
    const Rows plain = Thin(ellipse, 17, 0);
    EXPECT_LE(std::count(plain[9].begin(), plain[9].end(), '#'), 2);
    const Rows out = Thin(ellipse, 17, 1);
    for (uint32_t y = 0; y < 20; ++y) {
        if (y != 9) {
            EXPECT_EQ(out[y], std::string(20, '.')) << y;
        }
    }
    // The stroke covers the ellipse's whole middle line, x = 3 ... 15.
    EXPECT_EQ(out[9], ellipse[9]);

    // A 7 x 7 square peels to its centre; the strokes run to two opposite
    // sides.
    BinPicture square(9, 9);
    // Columns and rows 1 to 7, centre (4, 4). The expected strokes run up and down column 4 to
    // rows 1 and 7.
    FillRect(square, 1, 1, 8, 8);
    const Rows sq = Thin(Read(square), 3, 1);
    EXPECT_EQ(sq, (Rows{".........", "....#....", "....#....", "....#....", "....#....",
                        "....#....", "....#....", "....#....", "........."}));
}

TEST(BinThinning, OtherMetricsThinWithMetric17)
{
    std::mt19937 rng(7);
    BinPicture src(48, 40);
    for (int k = 0; k < 6; ++k) {
        const int cx = 6 + int(rng() % 36), cy = 6 + int(rng() % 28), r = 3 + int(rng() % 5);
        API::AddCircle(src.get(), uint32_t(r), cx, cy);
    }
    FillRect(src, 2, 30, 40, 36);
    const Rows rows = Read(src);
    const Rows want = Thin(rows, 17, 1);
    // Metrics 5, 0, 99 and -3 must give exactly what metric 17 gives.
    for (int metric : {5, 0, 99, -3})
        EXPECT_EQ(Thin(rows, metric, 1), want) << metric;
    // The four metrics of their own give one-pixel-wide lines.
    for (int metric : {3, 15, 16, 17}) {
        const Rows out = Thin(rows, metric, 0);
        // A 2 x 2 block of set pixels would mean a line two pixels wide somewhere.
        for (size_t y = 0; y + 1 < out.size(); ++y)
            for (size_t x = 0; x + 1 < out[y].size(); ++x)
                EXPECT_FALSE(out[y][x] == '#' && out[y][x + 1] == '#' && out[y + 1][x] == '#' &&
                             out[y + 1][x + 1] == '#')
                    << metric << " at " << x << "," << y;
    }
}

TEST(BinThinning, ClosedLinesStay)
{
    // A one-pixel-wide closed line has no ends and nothing to peel.
    const Rows octagon = {"..........", "...####...", "..#....#..", ".#......#.",
                          ".#......#.", "..#....#..", "...####...", ".........."};
    EXPECT_EQ(Thin(octagon, 17, 0), octagon);
    EXPECT_EQ(Thin(octagon, 3, 1), octagon);
    // A thick ring keeps one closed loop and no hole filled.
    BinPicture ring(24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const int r2 = (x - 11) * (x - 11) + (y - 11) * (y - 11);
            // The ring keeps pixels with 16 <= r^2 < 64. FillHoles on the thinned result adding
            // more than 20 pixels, including the centre, shows the loop still closes.
            if (r2 < 64 && r2 >= 16)
                ring.set(x, y);
        }
    const Rows out = Thin(Read(ring), 17, 0);
    BinPicture thin(24, 24), filled(24, 24);
    Draw(thin, out);
    ASSERT_EQ(API::FillHoles(filled.get(), thin.get()), 0);
    EXPECT_GT(CountSet(filled), CountSet(thin) + 20); // it still encloses the hole
    EXPECT_TRUE(filled.at(11, 11));
    EXPECT_FALSE(thin.at(11, 11));
}

TEST(BinThinning, OpenOnePixelLineIsEatenToALonePair)
{
    // The peeling keeps the line; spur removal eats any number of steps at
    // distance 1, so only a lone pair is left (and extend adds nothing to
    // ends at distance 1).
    Rows line = {"....................", "...############.....", "...................."};
    // Twelve pixels in one row; after spur removal with extend only two remain.
    const Rows out = Thin(line, 3, 1);
    int n = 0;
    for (const auto& r : out)
        n += int(std::count(r.begin(), r.end(), '#'));
    EXPECT_EQ(n, 2);
}

TEST(BinThinning, RefusesDestinationsOfAnotherSize)
{
    BinPicture src(10, 10), dst(10, 11);
    FillRect(src, 2, 2, 8, 8);
    std::memset(dst->pData, 0x5A, dst->uiSize);
    // The destination is one line taller than the source. Each operation returns -9, and every
    // destination byte must still read 0x5A, so none writes before refusing. A null destination is
    // refused too.
    EXPECT_EQ(API::Thinning(dst.get(), src.get(), 3, 0, 1, 1), -9);
    EXPECT_EQ(API::Thickening(dst.get(), nullptr, src.get(), 0, false), -9);
    EXPECT_EQ(API::Pruning(dst.get(), src.get(), 1), -9);
    EXPECT_EQ(API::CalculateZonesOfInfluence(dst.get(), src.get()), -9);
    for (uint32_t i = 0; i < dst->uiSize; ++i)
        ASSERT_EQ(static_cast<uint8_t*>(dst->pData)[i], 0x5A);
    EXPECT_EQ(API::Thinning(nullptr, src.get(), 3, 0, 1, 1), -9);
}

TEST(BinThinning, ExtensionLengthBelowOneCountsAsOne)
{
    BinPicture src(70, 17);
    FillRect(src, 5, 3, 65, 14);
    const Rows rect = Read(src);
    // Lengths 0 and -7 must give exactly what length 1 gives.
    EXPECT_EQ(Thin(rect, 17, 1, 0), Thin(rect, 17, 1, 1));
    EXPECT_EQ(Thin(rect, 17, 1, -7), Thin(rect, 17, 1, 1));
}

// ---- Thickening -------------------------------------------------------------------

Rows Thicken(const Rows& rows, int passes, const Rows* mask = nullptr)
{
    const uint32_t w = uint32_t(rows[0].size()), h = uint32_t(rows.size());
    BinPicture src(w, h), dst(w, h), m(w, h);
    Draw(src, rows);
    if (mask)
        Draw(m, *mask);
    // m is always passed, but it is used only when a mask was given.
    EXPECT_EQ(API::Thickening(dst.get(), m.get(), src.get(), passes, mask != nullptr), 0);
    EXPECT_EQ(Read(src), rows);
    return Read(dst);
}

// The thread keeps thinning's pictures and lists between calls: whatever a
// larger, denser call left in them must not reach the next call's result.
TEST(BinThinning, WhatAPreviousCallLeftDoesNotChangeTheResult)
{
    struct Case {
        uint32_t width, height;
        double density;
        int metric, spurMode, length, extend;
    };
    const Case cases[] = {
        {97, 61, 0.7, 3, 0, 1, 0},
        {40, 90, 0.5, 17, 2, 4, 1},
        {64, 64, 0.85, 15, 1, 2, 1},
        {5, 3, 1.0, 16, 0, 1, 1},
    };
    const auto thin = [](const Case& c, uint32_t seed) {
        std::mt19937 rng(seed);
        BinPicture src(c.width, c.height), dst(c.width, c.height);
        src.randomise(rng, c.density);
        EXPECT_EQ(API::Thinning(dst.get(), src.get(), c.metric, c.spurMode, c.length, c.extend), 0);
        return dst.pixels();
    };
    std::vector<std::vector<uint8_t>> alone;
    for (const Case& c : cases)
        OnFreshThread(-1, [&] { alone.push_back(thin(c, c.width)); });
    // One thread runs a larger, denser picture first, then every case. Each result must equal its
    // lone result.
    OnFreshThread(-1, [&] {
        thin({230, 170, 0.9, 17, 2, 6, 1}, 1);
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(thin(cases[i], cases[i].width), alone[i]);
        }
    });
}

TEST(BinThickening, GrowsOneChessboardLevelAPass)
{
    const Rows one = {".......", ".......", ".......", "...#...", ".......", ".......", "......."};
    // Pass 1 grows the pixel to its 3 x 3 chessboard ring, and pass 2 to 5 x 5.
    EXPECT_EQ(Thicken(one, 1),
              (Rows{".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}));
    EXPECT_EQ(Thicken(one, 2),
              (Rows{".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}));
    // Pass count 0: up to 1000 levels, the whole picture here.
    EXPECT_EQ(Thicken(one, 0), Rows(7, "#######"));
}

TEST(BinThickening, NeverJoinsTwoObjects)
{
    const Rows two = {"..........", ".###.###..", ".###.###..", "..........", ".........."};
    // The blocks sit in columns 1 to 3 and 5 to 7. Thickening fills everything except column 4,
    // which keeps them apart.
    const Rows out = Thicken(two, 0);
    for (const std::string& r : out)
        EXPECT_EQ(r, "####.#####");
    // Two pixels apart: one line of separation stays between them.
    const Rows apart = {"..........", "..#...#...", ".........."};
    BinPicture result(10, 3);
    Draw(result, Thicken(apart, 0));
    BinPicture filled(10, 3);
    // Pixels at x = 2 and x = 6 fill fewer than all 30 pixels, so a separating line stays. Both
    // seeds stay set on every row.
    EXPECT_LT(CountSet(result), 30);
    for (uint32_t y = 0; y < 3; ++y)
        EXPECT_TRUE(result.at(2, y) && result.at(6, y));
}

TEST(BinThickening, NegativePassCountGivesTheSourceCutToTheMask)
{
    const Rows src = {"##....", "##..##", "....##"};
    const Rows mask = {"######", "###...", "######"};
    EXPECT_EQ(Thicken(src, -1), src);
    // With -1 passes nothing grows: row 1, "##..##" under mask "###...", keeps only "##....".
    EXPECT_EQ(Thicken(src, -1, &mask), (Rows{"##....", "##....", "....##"}));
}

TEST(BinThickening, MaskBoundsTheGrowth)
{
    const Rows src = {"........", "...#....", "........"};
    const Rows mask = {"..####..", "..####..", "..####.."};
    EXPECT_EQ(Thicken(src, 0, &mask), mask);
    // A use mask without pixels is refused.
    BinPicture s(8, 3), d(8, 3);
    // Asking for the mask with no mask picture returns -9.
    EXPECT_EQ(API::Thickening(d.get(), nullptr, s.get(), 0, true), -9);
}

TEST(BinThickening, ReadOnlySourceIsNeverWritten)
{
    const long page = sysconf(_SC_PAGESIZE);
    void* block =
        mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    // The source lies in a page that mprotect makes read-only, so any write to it would fault.
    SLxBinPicBuf src{32, 16, 4, 64, block};
    auto* bytes = static_cast<uint8_t*>(block);
    // Two pixels are set in each of rows 5 and 6. Two passes grow them over x = 9 to 14 and y = 3
    // to 8, so (9, 3) and (14, 8) are corners and (8, 5) lies outside.
    bytes[5 * 4 + 1] = 0x18;
    bytes[6 * 4 + 1] = 0x18;
    ASSERT_EQ(mprotect(block, size_t(page), PROT_READ), 0);
    BinPicture dst(32, 16);
    EXPECT_EQ(API::Thickening(&dst.pic, nullptr, &src, 2, false), 0);
    EXPECT_TRUE(dst.at(9, 3) && dst.at(14, 8));
    EXPECT_FALSE(dst.at(8, 5));
    munmap(block, size_t(page));
}

} // namespace
