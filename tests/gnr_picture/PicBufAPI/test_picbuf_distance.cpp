// Chamfer distance maps against hand-worked cases and a brute-force
// chessboard reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "gnr_picture/kernel_paths.h"
#include "picbuf_test_support.h"

using picbuftest::TestPic;

namespace
{

// w x h objects (value 1) with background at the given pixels.
std::unique_ptr<TestPic>
objects(uint32_t w, uint32_t h, std::vector<std::pair<uint32_t, uint32_t>> bg, uint32_t padding = 4)
{
    // Every pixel is set to 1 first, so only the listed pixels end up as background (0); the
    // padding argument lets tests compare lines of different length.
    auto p = std::make_unique<TestPic>(w, h, 16, 1, padding);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            p->set(x, y, 0, 1);
    for (auto [x, y] : bg)
        p->set(x, y, 0, 0);
    return p;
}

// Metric codes looped over by the tests below; weightOf gives 7, 0 and any other code not in 3, 5,
// 15, 16 the 7x7 float mask.
const uint32_t kMetrics[] = {3, 5, 15, 16, 7, 0};

// Without any background pixel, every object pixel must keep 65534 under each metric, and nothing
// may be written into the padding.
TEST(PicBufDistance, NoBackgroundGivesTheBound)
{
    for (uint32_t metric : kMetrics) {
        auto p = objects(6, 5, {});
        ASSERT_EQ(CLxPicBufAPI::DistanceFunction(p->p(), metric), 0);
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 6; ++x)
                ASSERT_EQ(p->get(x, y, 0), 65534u) << metric;
        EXPECT_TRUE(p->paddingIntact());
    }
}

TEST(PicBufDistance, OneBackgroundPixelInFiveByFive)
{
    struct Case {
        uint32_t metric, bx, by, x, y, expected;
    };
    // Worked examples: metric 3 from (0,0) to (2,2) is max(2,2) = 2. Metric 15 from (2,2) to (4,4)
    // is two diagonal steps of 1.4142, that is 2.83, rounding to 3. Metric 16 to (4,3) is one
    // (1,2) step of 2.236, rounding to 2. Metric 5 from (0,0) to (2,1) is one step of weight 2.
    const Case cases[] = {
        {3, 0, 0, 2, 2, 2},  {3, 2, 2, 0, 0, 2},  {3, 2, 2, 4, 3, 2},  {15, 2, 2, 3, 3, 1},
        {15, 2, 2, 4, 4, 3}, {15, 2, 2, 2, 3, 1}, {5, 0, 0, 2, 1, 2},  {5, 2, 2, 4, 3, 2},
        {5, 2, 2, 3, 3, 1},  {16, 2, 2, 4, 3, 2}, {16, 2, 2, 4, 4, 3},
    };
    for (const Case& c : cases) {
        auto p = objects(5, 5, {{c.bx, c.by}});
        ASSERT_EQ(CLxPicBufAPI::DistanceFunction(p->p(), c.metric), 0);
        EXPECT_EQ(p->get(c.x, c.y, 0), c.expected)
            << "metric " << c.metric << " at " << c.x << "," << c.y;
        // The background pixel itself must stay at 0.
        EXPECT_EQ(p->get(c.bx, c.by, 0), 0u);
    }
}

TEST(PicBufDistance, ChessboardMatchesBruteForce)
{
    for (uint32_t w : {1u, 2u, 7u, 16u})
        for (uint32_t h : {1u, 3u, 9u}) {
            std::vector<std::pair<uint32_t, uint32_t>> bg;
            // Every 11th pixel in raster order is background, for example i = 11 in a 7-wide
            // picture gives (4,1). Because i = 0 is always included, (0,0) is background in every
            // shape.
            for (uint32_t i = 0; i < w * h; i += 11)
                bg.push_back({i % w, i / w});
            auto p = objects(w, h, bg);
            ASSERT_EQ(CLxPicBufAPI::DistanceFunction(p->p(), 3), 0);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    // The 65534 start never survives, since bg always holds (0,0); each pixel gets
                    // its Chebyshev distance to the nearest background pixel.
                    uint32_t best = 65534;
                    for (auto [bx, by] : bg)
                        best = std::min<uint32_t>(
                            best, std::max(std::abs(int(bx) - int(x)), std::abs(int(by) - int(y))));
                    ASSERT_EQ(p->get(x, y, 0), best) << w << "x" << h << " at " << x << "," << y;
                }
        }
}

// The weight of offset (dy, dx) in the mask of metric, 0 where it is left
// out; single precision for the float masks.
float weightOf(uint32_t metric, int dy, int dx)
{
    // Only the sorted absolute offsets matter, so (dy,dx) and (dx,dy), and all four sign variants,
    // get the same weight.
    const int a = std::min(std::abs(dy), std::abs(dx)), b = std::max(std::abs(dy), std::abs(dx));
    // Mask radius: 1 (3x3) for metrics 3 and 15, 2 (5x5) for 5 and 16, and 3 (7x7) for every other
    // code.
    const int r = metric == 3 || metric == 15 ? 1 : metric == 5 || metric == 16 ? 2 : 3;
    // b == 0 drops the centre; b > r drops offsets outside the mask.
    if (b > r || b == 0)
        return 0.f;
    if (metric == 3)
        return 1.f;
    // Metric 5 weighs the eight neighbours 1, the two-step straight and knight offsets 2, and
    // leaves the (2,2) corners out.
    if (metric == 5)
        return b == 1 ? 1.f : a == 2 ? 0.f : 2.f;
    // One table serves all float masks. Metric 15 only reaches entries up to index 1, metric 16 up
    // to 2, and the rest up to 3; for example, offset (1,2) weighs 2.236.
    const float table[4][4] = {{0.f, 1.f, 2.f, 3.f},
                               {1.f, 1.4142f, 2.236f, 3.1622777f},
                               {2.f, 2.236f, 2.8284f, 3.6055512f},
                               {3.f, 3.1622777f, 3.6055512f, 4.2426405f}};
    return table[a][b];
}

// The two sweeps pixel by pixel, every neighbour read at clamped
// coordinates, object pixels starting unreached.
template <class A> std::vector<uint32_t> sweepsByDefinition(const TestPic& pic, uint32_t metric)
{
    const int w = int(pic.rec().uiWidth), h = int(pic.rec().uiHeight);
    std::vector<A> v(size_t(w) * h);
    // Every nonzero (object) pixel starts at 65534 whatever its value, and background starts at 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[size_t(y) * w + x] = pic.get(uint32_t(x), uint32_t(y), 0) ? A(65534) : A(0);
    // The first pass runs in raster order, the second from the last pixel back to the first.
    for (bool backward : {false, true})
        for (int i = 0; i < w * h; ++i) {
            const int at = backward ? w * h - 1 - i : i, y = at / w, x = at % w;
            // Background pixels are never updated and stay 0.
            if (v[size_t(at)] == 0)
                continue;
            // The forward pass may start from 65534 because every object pixel still holds it. The
            // backward pass starts from the forward result, so it can only lower it.
            A best = backward ? v[size_t(at)] : A(65534);
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    // The forward pass reads offsets above the pixel, or to its left on the same
                    // line. The backward pass reads the other half. The centre is excluded because
                    // its weight is 0.
                    const bool forwardHalf = dy < 0 || (dy == 0 && dx < 0);
                    const float wt = weightOf(metric, dy, dx);
                    if (wt == 0.f || forwardHalf == backward)
                        continue;
                    // Clamping folds offsets that fall outside onto the edge. On the top line, a
                    // forward offset such as (-1,+1) lands to the right on the same line, where
                    // background already holds 0: this is how (1,0) beside background at (2,0)
                    // gets 1 in the forward pass.
                    const int ny = std::clamp(y + dy, 0, h - 1), nx = std::clamp(x + dx, 0, w - 1);
                    // With A = uint32_t, A(wt) would cut fractions, but only metrics 3 and 5,
                    // whose weights are whole numbers, are run that way.
                    best = std::min(best, A(v[size_t(ny) * w + nx] + A(wt)));
                }
            v[size_t(at)] = best;
        }
    std::vector<uint32_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = uint32_t(v[i] + (std::is_same_v<A, float> ? A(0.5f) : A(0)));
    return out;
}

// Lines of any length, with the plain and the AVX2 line loops: the same
// distances as the sweeps pixel by pixel, bit for bit.
using PicBufDistancePaths = lxtest::KernelPathTest;

TEST_P(PicBufDistancePaths, SweepsMatchThePixelByPixelDefinition)
{
    struct Shape {
        uint32_t w, h;
    };
    const Shape shapes[] = {{1, 1}, {1, 12}, {12, 1},  {5, 5},  {6, 7},
                            {7, 9}, {8, 3},  {37, 29}, {64, 11}};
    for (uint32_t metric : {3u, 5u, 15u, 16u, 7u})
        for (const Shape& sh : shapes) {
            SCOPED_TRACE("metric " + std::to_string(metric) + " " + std::to_string(sh.w) + "x" +
                         std::to_string(sh.h));
            std::vector<std::pair<uint32_t, uint32_t>> bg;
            // A linear congruential step seeded from the shape. A pixel becomes background when
            // the top five bits of the state are zero, about one pixel in 32.
            uint32_t state = sh.w * 31 + sh.h;
            for (uint32_t i = 0; i < sh.w * sh.h; ++i) {
                state = state * 1664525u + 1013904223u;
                if (state >> 27 == 0)
                    bg.push_back({i % sh.w, i / sh.w});
            }
            // If no pixel was drawn, one background pixel is added, except in pictures of 3 pixels
            // or fewer, which stay all object and must come back 65534.
            if (bg.empty() && sh.w * sh.h > 3)
                bg.push_back({sh.w / 2, sh.h / 3});
            auto p = objects(sh.w, sh.h, bg);
            // The reference starts every nonzero pixel at 65534, so a 65535 object must give the
            // same distances as a 1.
            p->set(sh.w - 1, sh.h - 1, 0, 65535); // any object value
            // Metrics 3 and 5 are checked in integer arithmetic, the others in single-precision
            // float.
            const std::vector<uint32_t> want = metric == 3 || metric == 5
                                                   ? sweepsByDefinition<uint32_t>(*p, metric)
                                                   : sweepsByDefinition<float>(*p, metric);
            ASSERT_EQ(CLxPicBufAPI::DistanceFunction(p->p(), metric), 0);
            for (uint32_t y = 0; y < sh.h; ++y)
                for (uint32_t x = 0; x < sh.w; ++x)
                    ASSERT_EQ(p->get(x, y, 0), want[size_t(y) * sh.w + x]) << x << "," << y;
            EXPECT_TRUE(p->paddingIntact());
        }
}

// Instantiates the parameterised test once for each kernel path.
LXTEST_KERNEL_PATHS(PicBufDistancePaths);

// The same background in a 7-wide picture, once with 4 padding and once with none, must give
// identical distances under every metric.
TEST(PicBufDistance, OddWidthEqualsEvenLineLength)
{
    for (uint32_t metric : kMetrics) {
        auto padded = objects(7, 6, {{1, 2}, {5, 5}}, 4);
        auto tight = objects(7, 6, {{1, 2}, {5, 5}}, 0);
        ASSERT_EQ(CLxPicBufAPI::DistanceFunction(padded->p(), metric), 0);
        ASSERT_EQ(CLxPicBufAPI::DistanceFunction(tight->p(), metric), 0);
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < 7; ++x)
                ASSERT_EQ(padded->get(x, y, 0), tight->get(x, y, 0)) << metric;
        EXPECT_TRUE(padded->paddingIntact());
    }
}

// (3,0) is reached from the background at (2,0) on its left, (1,0) from it on its right, and (0,0)
// from (1,0) in the corner. Each must get 1 on the top line under every metric.
TEST(PicBufDistance, FirstLineTakesBothPasses)
{
    for (uint32_t metric : kMetrics) {
        auto p = objects(6, 4, {{2, 0}});
        ASSERT_EQ(CLxPicBufAPI::DistanceFunction(p->p(), metric), 0);
        EXPECT_EQ(p->get(3, 0, 0), 1u) << metric; // forward, background at the left
        EXPECT_EQ(p->get(1, 0, 0), 1u) << metric; // backward, background at the right
        auto corner = objects(6, 4, {{1, 0}});
        ASSERT_EQ(CLxPicBufAPI::DistanceFunction(corner->p(), metric), 0);
        EXPECT_EQ(corner->get(0, 0, 0), 1u) << metric;
    }
}

TEST(PicBufDistance, HighObjectValuesDoNotWrap)
{
    // A 65535 object value must not wrap. The chessboard distance from (0,0) to (3,0) is 3.
    auto p = objects(4, 1, {{0, 0}});
    p->set(3, 0, 0, 65535);
    ASSERT_EQ(CLxPicBufAPI::DistanceFunction(p->p(), 3), 0);
    EXPECT_EQ(p->get(3, 0, 0), 3u);
}

TEST(PicBufDistance, WrongPicturesAreRefused)
{
    // 8-bit pictures, two-component pictures and a null picture are each refused with -9.
    TestPic eight(5, 5, 8, 1, 4), twoComps(5, 5, 16, 2, 4);
    EXPECT_EQ(CLxPicBufAPI::DistanceFunction(eight.p(), 3), -9);
    EXPECT_EQ(CLxPicBufAPI::DistanceFunction(twoComps.p(), 3), -9);
    EXPECT_EQ(CLxPicBufAPI::DistanceFunction(nullptr, 3), -9);
}

TEST(PicBufDistance, FromBinary)
{
    auto p = objects(9, 4, {});
    const auto before = p->bytes();
    std::vector<uint8_t> bits(2 * 5, 0xFF);
    // A 5-line binary picture against the 4-line target is refused with -9, and the target bytes
    // stay as they were; so does the null-data case.
    SLxBinPicBuf other{9, 5, 2, 10, bits.data()};
    EXPECT_EQ(CLxPicBufAPI::DistanceFunctionFromBinary(p->p(), &other, 3), -9);
    EXPECT_EQ(p->bytes(), before);
    SLxBinPicBuf noData{9, 4, 2, 8, nullptr};
    EXPECT_EQ(CLxPicBufAPI::DistanceFunctionFromBinary(p->p(), &noData, 3), -9);
    EXPECT_EQ(p->bytes(), before);

    // All bits set means no background, so every pixel stays 65534 (metric 5).
    std::vector<uint8_t> plane(2 * 4, 0xFF);
    SLxBinPicBuf bin{9, 4, 2, 8, plane.data()};
    ASSERT_EQ(CLxPicBufAPI::DistanceFunctionFromBinary(p->p(), &bin, 5), 0);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 9; ++x)
            ASSERT_EQ(p->get(x, y, 0), 65534u);

    plane[2 * 2] = 0xFF & ~0x08; // pixel (4, 2) clear: the only background
    ASSERT_EQ(CLxPicBufAPI::DistanceFunctionFromBinary(p->p(), &bin, 3), 0);
    // The chessboard distance from (4,2): for example, (0,0) gives max(4,2) = 4.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 9; ++x)
            ASSERT_EQ(p->get(x, y, 0),
                      uint32_t(std::max(std::abs(int(x) - 4), std::abs(int(y) - 2))));
}

} // namespace
