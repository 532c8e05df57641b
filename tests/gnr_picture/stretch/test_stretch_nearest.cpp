// Nearest-neighbour stretch: every member against the rule
// floor((x + 0.5) x scale) with its clamps, the display tiles and the valid
// rectangle of StretchDisplayEx.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "gnr_picture/LxThreadBlock.h"
#include "gnr_picture/kernel_paths.h"
#include "gnr_picture/picmemAPI/LxStretchKernels.h"
#include "stretch_test_support.h"

using namespace stretchtest;

namespace
{

// Nearest-neighbour index of output position i: the centre of pixel i is mapped into source space
// and floored, then limited to last. Halving 4 to 2 gives floor(0.5 x 2) = 1 and floor(1.5 x 2) =
// 3, the odd columns. With last = 1, an index of 3 comes back as 1. The result is relative to
// whatever origin the caller adds.
uint32_t nearestIndex(uint64_t i, uint32_t srcSize, uint32_t dstSize, uint64_t last)
{
    // The product and division are done in double, so the fraction survives until the floor. The
    // clamp is applied in 64 bits before narrowing.
    return uint32_t(std::min<uint64_t>(
        uint64_t(std::floor((double(i) + 0.5) * double(srcSize) / dstSize)), last));
}

// The three kernels of one format; comps is what the N member is given.
struct Members {
    const char* name;
    // For the fixed members 1x8, 3x8, 1x16 and 3x16, comps matches the count in the name; bytes is
    // the sample width, 1 or 2.
    Format format;
    LxStretchFn* stretch;
    // Draws a tile of a virtual display-size picture from a whole source.
    LxStretchDisplayFn* display;
    // As display, but the source holds only a valid rectangle of the picture, and other pixels
    // take a background value.
    LxStretchDisplayExFn* displayEx;
};

// The N kernels appear under several component counts, so one generic member is checked at 1, 3
// and 5 samples per pixel for bytes and at 2 and 5 for words. The name becomes the suffix of each
// instantiated test.
const Members kMembers[] = {
    {"1x8", {1, 1}, stretch_1x8, stretchdisplay_1x8, stretchdisplayex_1x8},
    {"3x8", {3, 1}, stretch_3x8, stretchdisplay_3x8, stretchdisplayex_3x8},
    {"N1x8", {1, 1}, stretch_Nx8, stretchdisplay_Nx8, stretchdisplayex_Nx8},
    {"N3x8", {3, 1}, stretch_Nx8, stretchdisplay_Nx8, stretchdisplayex_Nx8},
    {"N5x8", {5, 1}, stretch_Nx8, stretchdisplay_Nx8, stretchdisplayex_Nx8},
    {"1x16", {1, 2}, stretch_1x16, stretchdisplay_1x16, stretchdisplayex_1x16},
    {"3x16", {3, 2}, stretch_3x16, stretchdisplay_3x16, stretchdisplayex_3x16},
    {"N2x16", {2, 2}, stretch_Nx16, stretchdisplay_Nx16, stretchdisplayex_Nx16},
    {"N5x16", {5, 2}, stretch_Nx16, stretchdisplay_Nx16, stretchdisplayex_Nx16},
};

// A source window and the destination size.
struct WindowCase {
    // NearestMembers bounds columns by the pitch in pixels rather than picW, while NearestStrided
    // bounds them by picW; picH bounds the lines in both.
    uint32_t picW, picH; // the whole source picture
    // Window origin and size inside the picture; srcY + srcH may exceed picH.
    uint32_t srcX, srcY, srcW, srcH;
    uint32_t dstW, dstH;
};

const WindowCase kWindows[] = {
    {1, 1, 0, 0, 1, 1, 1, 1},     // one pixel
    {1, 1, 0, 0, 1, 1, 5, 3},     // one pixel everywhere
    {2, 2, 0, 0, 2, 2, 4, 4},     // doubling
    {9, 7, 2, 1, 5, 4, 13, 9},    // enlarging a window
    {9, 7, 2, 1, 5, 4, 2, 3},     // reducing a window
    {16, 12, 0, 0, 16, 12, 7, 5}, // odd reduction
    {9, 7, 3, 4, 5, 6, 7, 11},    // window reaching below the picture: lines clamped
};

class NearestMembers : public ::testing::TestWithParam<Members>
{
};

TEST_P(NearestMembers, StretchFollowsTheRuleWithItsClamps)
{
    const Members& m = GetParam();
    for (const WindowCase& w : kWindows) {
        Picture src(m.format.comps, m.format.bytes, w.picW, w.picH);
        // The seed mixes picture width and destination width, so each window case gets different
        // samples.
        src.fillRandom(w.picW * 31 + w.dstW);
        Picture dst(m.format.comps, m.format.bytes, w.dstW, w.dstH);
        // The kernel receives a pointer already at the window origin, together with picH, srcX and
        // srcY, which it needs to clamp lines to the picture and columns to the line; 0 is
        // success.
        ASSERT_EQ(m.stretch(dst.data(), m.format.comps, dst.pitch(), w.dstW, w.dstH,
                            src.at(w.srcX, w.srcY), src.pitch(), w.picH, w.srcX, w.srcY, w.srcW,
                            w.srcH),
                  0);
        // Pixels per line as the pitch defines it. The column bound counts from here rather than
        // from picW, so a column clamp stops at the end of the pitch.
        const uint32_t lineWidth = src.pitch() / m.format.bytes / m.format.comps;
        Picture expected(m.format.comps, m.format.bytes, w.dstW, w.dstH);
        expected.forEach([&](uint32_t x, uint32_t y, uint32_t c) {
            // nearestIndex works relative to the window, so its bound is the last line column
            // minus srcX, and the window origin is added afterwards.
            const uint32_t sx = w.srcX + nearestIndex(x, w.srcW, w.dstW, lineWidth - w.srcX - 1);
            const uint32_t sy = w.srcY + nearestIndex(y, w.srcH, w.dstH, w.picH - w.srcY - 1);
            expected.put(x, y, c, src.get(sx, sy, c));
        });
        EXPECT_EQ(dst.differenceFrom(expected), "") << w.picW << "x" << w.picH << " to " << w.dstW;
        // The row padding of dst must come through untouched as well.
        EXPECT_EQ(dst.paddingDamage(), "");
    }
}

// Tiles of a virtual picture; the tile may reach beyond it.
struct TileCase {
    // srcW x srcH is the real source, dispW x dispH the size it is stretched to, and the win
    // fields the tile cut from that stretched picture; winX + winW may exceed dispW.
    uint32_t srcW, srcH, dispW, dispH, winX, winY, winW, winH;
};

// Last case: display columns 7..12 of a 10-wide display over a 5-wide source. x = 5 gives
// floor(12.5 x 5 / 10) = 6, clamped to srcW - 1 = 4.
const TileCase kTiles[] = {
    {4, 3, 4, 3, 0, 0, 4, 3},   // the whole picture at its size
    {5, 4, 17, 13, 3, 2, 6, 5}, // enlarged
    {11, 9, 4, 3, 1, 1, 3, 2},  // reduced
    {5, 4, 10, 8, 7, 5, 6, 6},  // reaching past the right and bottom edges
};

TEST_P(NearestMembers, DisplayTilesFollowTheRule)
{
    const Members& m = GetParam();
    for (const TileCase& t : kTiles) {
        Picture src(m.format.comps, m.format.bytes, t.srcW, t.srcH);
        src.fillRandom(t.dispW);
        Picture dst(m.format.comps, m.format.bytes, t.winW, t.winH);
        ASSERT_EQ(m.display(dst.data(), t.winW, t.winH, m.format.comps, dst.pitch(), t.dispW,
                            t.dispH, t.winX, t.winY, src.data(), t.srcW, t.srcH, src.pitch()),
                  0);
        Picture expected(m.format.comps, m.format.bytes, t.winW, t.winH);
        expected.forEach([&](uint32_t x, uint32_t y, uint32_t c) {
            // Indices come from the absolute display coordinate winX + x, not x, so a tile holds
            // the same pixels as the same place in a whole stretch. In the enlarged case, x = 0 at
            // winX 3 gives floor(3.5 x 5 / 17) = 1.
            expected.put(x, y, c,
                         src.get(nearestIndex(t.winX + x, t.srcW, t.dispW, t.srcW - 1),
                                 nearestIndex(t.winY + y, t.srcH, t.dispH, t.srcH - 1), c));
        });
        EXPECT_EQ(dst.differenceFrom(expected), "") << "tile at " << t.winX << "," << t.winY;
        EXPECT_EQ(dst.paddingDamage(), "");
    }
}

// The valid data is a picture of its own, exactly as large as the
// rectangle: a read outside it is a heap overflow under the sanitizer.
TEST_P(NearestMembers, DisplayExShowsTheBackgroundOutsideTheValidRectangle)
{
    const Members& m = GetParam();
    const uint32_t srcW = 12, srcH = 10;
    const uint32_t validLeft = 3, validTop = 2, validWidth = 5, validHeight = 4;
    // The valid pixels live in their own validWidth x validHeight picture, indexed from the
    // rectangle's top-left rather than from the virtual picture's origin.
    Picture valid(m.format.comps, m.format.bytes, validWidth, validHeight, 0);
    valid.fillRandom(7);
    // Copying pitch x validHeight bytes into a vector of exactly that size puts the end of the
    // allocation right after the last valid byte, so an overread leaves the heap block.
    std::vector<uint8_t> validExact(valid.data(), valid.data() + valid.pitch() * validHeight);
    // Ten bytes cover the widest format here, five components of two bytes. Every byte differs, so
    // a background taken from the wrong component offset shows up.
    uint8_t background[10];
    for (uint32_t i = 0; i < sizeof background; ++i)
        background[i] = uint8_t(0xE0 + i);

    // Tiles that straddle the valid columns on both sides, in several scales.
    const TileCase tiles[] = {
        {srcW, srcH, srcW, srcH, 0, 0, srcW, srcH},
        {srcW, srcH, 2 * srcW, 2 * srcH, 4, 3, 15, 11},
        {srcW, srcH, 7, 6, 0, 0, 7, 6},
        {srcW, srcH, 3 * srcW, srcH, 11, 0, 20, srcH},
    };
    for (const TileCase& t : tiles) {
        Picture dst(m.format.comps, m.format.bytes, t.winW, t.winH);
        // The kernel receives the valid data pointer, the rectangle's place in the virtual srcW x
        // srcH picture, the valid data's own pitch and the background. The virtual picture has no
        // pixel memory of its own.
        ASSERT_EQ(m.displayEx(dst.data(), t.winW, t.winH, m.format.comps, dst.pitch(), t.dispW,
                              t.dispH, t.winX, t.winY, validExact.data(), validLeft, validTop,
                              validWidth, validHeight, srcW, srcH, valid.pitch(), background),
                  0);
        Picture expected(m.format.comps, m.format.bytes, t.winW, t.winH);
        expected.forEach([&](uint32_t x, uint32_t y, uint32_t c) {
            // Virtual source column and line, found exactly as in the display test.
            const uint32_t s = nearestIndex(t.winX + x, srcW, t.dispW, srcW - 1);
            const uint32_t r = nearestIndex(t.winY + y, srcH, t.dispH, srcH - 1);
            const bool inside = s >= validLeft && s < validLeft + validWidth && r >= validTop &&
                                r < validTop + validHeight;
            uint32_t bg = 0;
            // Component c's background sample starts at c x bytes in the background array.
            std::memcpy(&bg, background + c * m.format.bytes, m.format.bytes);
            // Valid data is read at the pixel's offset inside the rectangle.
            expected.put(x, y, c, inside ? valid.get(s - validLeft, r - validTop, c) : bg);
        });
        EXPECT_EQ(dst.differenceFrom(expected), "") << "tile at " << t.winX << "," << t.winY;
        EXPECT_EQ(dst.paddingDamage(), "");
    }
}

// Test names carry the member's name, such as N3x8, instead of an index.
INSTANTIATE_TEST_SUITE_P(Stretch, NearestMembers, ::testing::ValuesIn(kMembers),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines of one-sample pixels wide enough for the strided gathers of
// reductions by 2 and 4, with the vector paths and with the baseline alone:
// windows, ratios near 4 whose columns are strided only in part, and columns
// clamped to the line. Words take every 16-bit value: a gather that lost the
// top bit or saturated would show.
using NearestStrided = lxtest::KernelPathTest;

TEST_P(NearestStrided, WideReductionsFollowTheRule)
{
    // Nearly 4 maps 1001 to 250, so x = 0 reads column floor(0.5 x 4.004) = 2 and x = 249 reads
    // floor(249.5 x 1001 / 250) = 998. The window from 100, 400 wide over a 300-column line,
    // clamps from x = 50 on: floor(50.5 x 4) = 202 becomes 300 - 100 - 1 = 199, column 299. The
    // window from 44 ends exactly at column 299.
    const WindowCase cases[] = {
        {512, 9, 0, 0, 512, 9, 128, 2},   // by 4
        {512, 9, 0, 0, 512, 9, 256, 5},   // by 2
        {700, 9, 37, 1, 600, 8, 150, 2},  // a window by 4
        {1001, 5, 0, 0, 1001, 5, 250, 5}, // nearly 4
        {515, 5, 0, 0, 515, 5, 256, 3},   // nearly 2
        {300, 5, 100, 0, 400, 5, 100, 2}, // a window reaching past the line
        {300, 5, 44, 0, 256, 5, 64, 2},   // a window ending with the line
        {300, 5, 43, 0, 256, 5, 128, 2},  // the same by 2, one column short
    };
    // Only one-sample formats are used; the N members are called with one component, as the lines
    // hold one sample per pixel.
    const struct {
        LxStretchFn* member;
        uint32_t bytes;
    } members[] = {{stretch_1x8, 1}, {stretch_Nx8, 1}, {stretch_1x16, 2}, {stretch_Nx16, 2}};
    for (const auto& [member, bytes] : members) {
        for (const WindowCase& w : cases) {
            Picture src(1, bytes, w.picW, w.picH, 0);
            std::mt19937 rng(w.picW + w.dstW);
            src.forEach([&](uint32_t x, uint32_t y, uint32_t c) { src.put(x, y, c, rng()); });
            Picture dst(1, bytes, w.dstW, w.dstH);
            ASSERT_EQ(member(dst.data(), 1, dst.pitch(), w.dstW, w.dstH, src.at(w.srcX, w.srcY),
                             src.pitch(), w.picH, w.srcX, w.srcY, w.srcW, w.srcH),
                      0);
            Picture expected(1, bytes, w.dstW, w.dstH);
            expected.forEach([&](uint32_t x, uint32_t y, uint32_t) {
                // Here columns are bounded by picW, where the first test used the pitch in pixels.
                const uint32_t sx = w.srcX + nearestIndex(x, w.srcW, w.dstW, w.picW - w.srcX - 1);
                const uint32_t sy = w.srcY + nearestIndex(y, w.srcH, w.dstH, w.picH - w.srcY - 1);
                expected.put(x, y, 0, src.get(sx, sy));
            });
            EXPECT_EQ(dst.differenceFrom(expected), "")
                << bytes << " bytes, " << w.picW << " from " << w.srcX << " to " << w.dstW;
            EXPECT_EQ(dst.paddingDamage(), "");
        }
    }
    // A window ending with the last line of a picture without padding: the
    // gathers read no byte past it.
    for (uint32_t dstW : {64u, 128u}) {
        std::vector<uint8_t> src(300 * 4);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 7 + i / 300);
        std::vector<uint8_t> dst(dstW);
        ASSERT_EQ(stretch_1x8(dst.data(), 1, dstW, dstW, 1, src.data() + 3 * 300 + 44, 300, 4, 44,
                              3, 256, 1),
                  0);
        for (uint32_t x = 0; x < dstW; ++x)
            ASSERT_EQ(dst[x], src[3 * 300 + 44 + nearestIndex(x, 256, dstW, 255)]) << x;
        // Same geometry in 16-bit words: the source pitch is 600 bytes, or 300 words per line, and
        // the destination pitch is 2 x dstW bytes.
        std::vector<uint16_t> words(300 * 4), wordsOut(dstW);
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = uint16_t(i * 401 + i / 300);
        ASSERT_EQ(stretch_1x16(wordsOut.data(), 1, 2 * dstW, dstW, 1, words.data() + 3 * 300 + 44,
                               600, 4, 44, 3, 256, 1),
                  0);
        for (uint32_t x = 0; x < dstW; ++x)
            ASSERT_EQ(wordsOut[x], words[3 * 300 + 44 + nearestIndex(x, 256, dstW, 255)]) << x;
    }
    // Display tiles at the same ratios (by 4, by 2 from column 16, and nearly 4) through the
    // one-component display members.
    const TileCase tiles[] = {
        {512, 8, 128, 2, 0, 0, 128, 2},
        {512, 8, 256, 4, 16, 1, 200, 3},
        {1001, 8, 250, 2, 3, 0, 240, 2},
    };
    const struct {
        LxStretchDisplayFn* member;
        uint32_t bytes;
    } displays[] = {{stretchdisplay_1x8, 1}, {stretchdisplay_1x16, 2}};
    for (const auto& [member, bytes] : displays)
        for (const TileCase& t : tiles) {
            Picture src(1, bytes, t.srcW, t.srcH, 0);
            std::mt19937 rng(t.dispW);
            src.forEach([&](uint32_t x, uint32_t y, uint32_t c) { src.put(x, y, c, rng()); });
            Picture dst(1, bytes, t.winW, t.winH);
            ASSERT_EQ(member(dst.data(), t.winW, t.winH, 1, dst.pitch(), t.dispW, t.dispH, t.winX,
                             t.winY, src.data(), t.srcW, t.srcH, src.pitch()),
                      0);
            Picture expected(1, bytes, t.winW, t.winH);
            expected.forEach([&](uint32_t x, uint32_t y, uint32_t) {
                expected.put(x, y, 0,
                             src.get(nearestIndex(t.winX + x, t.srcW, t.dispW, t.srcW - 1),
                                     nearestIndex(t.winY + y, t.srcH, t.dispH, t.srcH - 1)));
            });
            EXPECT_EQ(dst.differenceFrom(expected), "") << "tile of " << t.srcW << " at " << t.winX;
        }
}

LXTEST_KERNEL_PATHS(NearestStrided);

// Known answers of the rule, through the operation.
TEST(StretchNearest, DoublingRepeatsEachPixelInABlock)
{
    // 2 x 2 bytes to 4 x 4: output column 1 reads floor(1.5 x 2 / 4) = 0 and column 2 reads
    // floor(2.5 / 2) = 1, so each source pixel becomes a 2 x 2 block.
    const uint8_t src[4] = {1, 2, 3, 4};
    uint8_t dst[16];
    ASSERT_EQ(CLxPicMemAPI::Stretch(dst, 1, 4, 8, 4, 4, src, 2, 2, 0, 0, 2, 2, Mode(1)), 0);
    const uint8_t expected[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 16), std::vector<uint8_t>(expected, expected + 16));
}

TEST(StretchNearest, HalvingTakesTheOddColumns)
{
    const uint8_t src[4] = {10, 11, 12, 13};
    uint8_t dst[2] = {0, 0};
    ASSERT_EQ(CLxPicMemAPI::Stretch(dst, 1, 2, 8, 2, 1, src, 4, 1, 0, 0, 4, 1, Mode(1)), 0);
    EXPECT_EQ(dst[0], 11);
    EXPECT_EQ(dst[1], 13);
}

TEST(StretchNearest, ColumnsAreClampedToTheSourceLine)
{
    // A window wider than its line (pitch 3 pixels, window 6 wide from
    // column 1): the columns past the line repeat its last pixel.
    const uint8_t src[3] = {1, 2, 3};
    uint8_t dst[6];
    // Scale is 1, so x maps to x, and the bound is 3 - 1 - 1 = 1. Outputs read window columns 0,
    // 1, 1, 1, 1, 1, that is source columns 1 and 2.
    ASSERT_EQ(stretch_1x8(dst, 1, 6, 6, 1, src + 1, 3, 1, 1, 0, 6, 1), 0);
    const uint8_t expected[6] = {2, 3, 3, 3, 3, 3};
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 6), std::vector<uint8_t>(expected, expected + 6));
}

TEST(StretchNearest, ModesOutsideOneToFourAreNearest)
{
    Picture src(3, 1, 7, 5);
    src.fillRandom(3);
    Picture nearest(3, 1, 11, 4);
    // One Mode(1) result serves as the reference for every out-of-range mode.
    ASSERT_EQ(CLxPicMemAPI::Stretch(nearest.data(), 3, nearest.pitch(), 8, 11, 4, src.data(),
                                    src.pitch(), 5, 0, 0, 7, 5, Mode(1)),
              0);
    // Zero, negative and large modes all take the nearest path rather than being refused.
    for (int mode : {0, 5, -1, 1000}) {
        Picture dst(3, 1, 11, 4);
        ASSERT_EQ(CLxPicMemAPI::Stretch(dst.data(), 3, dst.pitch(), 8, 11, 4, src.data(),
                                        src.pitch(), 5, 0, 0, 7, 5, Mode(mode)),
                  0);
        EXPECT_EQ(dst.differenceFrom(nearest), "") << "mode " << mode;
    }
}

TEST(StretchNearest, WholeTileEqualsStretchAndDisplayMode4IsNearest)
{
    // Two-byte samples, with depth 12 passed as bits below.
    Picture src(1, 2, 9, 6);
    src.fillRandom(9);
    Picture whole(1, 2, 20, 14);
    ASSERT_EQ(CLxPicMemAPI::Stretch(whole.data(), 1, whole.pitch(), 12, 20, 14, src.data(),
                                    src.pitch(), 6, 0, 0, 9, 6, Mode(1)),
              0);
    for (int mode : {1, 4}) {
        Picture tile(1, 2, 20, 14);
        // A 20 x 14 display with a full tile at (0, 0) is the whole stretch; mode 4 must give the
        // nearest output here too.
        ASSERT_EQ(CLxPicMemAPI::StretchDisplay(tile.data(), 20, 14, 1, tile.pitch(), 12, 20, 14, 0,
                                               0, src.data(), 9, 6, src.pitch(), Mode(mode)),
                  0);
        EXPECT_EQ(tile.differenceFrom(whole), "") << "mode " << mode;
    }
}

TEST(StretchNearest, DisplayExLinesOutsideTheValidLinesAreBackground)
{
    const uint8_t valid[2] = {7, 8}; // one line, columns 0 and 1, at line 1
    const uint8_t background = 99;
    uint8_t dst[3 * 2];
    ASSERT_EQ(CLxPicMemAPI::StretchDisplayEx(dst, 2, 3, 1, 2, 8, 2, 3, 0, 0, valid, 0, 1, 2, 1, 2,
                                             3, 2, Mode(1), &background),
              0);
    const uint8_t expected[6] = {99, 99, 7, 8, 99, 99};
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 6), std::vector<uint8_t>(expected, expected + 6));
}

// Refusals: nothing is written.
TEST(StretchNearest, BadArgumentsAreRefusedWithoutWriting)
{
    Picture src(1, 1, 4, 4);
    src.fillRandom(1);
    const uint8_t bg = 0;
    // Each case pairs the expected code with a call; a lambda without captures converts to the
    // function pointer.
    struct Case {
        const char* what;
        int expected;
        int (*call)(Picture& dst, const Picture& src, const uint8_t* bg);
    };
    const Case cases[] = {
        {"depth 17", -2,
         [](Picture& d, const Picture& s, const uint8_t*) {
             // Depths outside what the members serve give -2, here 17 through Stretch and 0
             // through StretchDisplay.
             return CLxPicMemAPI::Stretch(d.data(), 1, d.pitch(), 17, 4, 4, s.data(), s.pitch(), 4,
                                          0, 0, 4, 4, Mode(1));
         }},
        {"depth 0", -2,
         [](Picture& d, const Picture& s, const uint8_t*) {
             return CLxPicMemAPI::StretchDisplay(d.data(), 4, 4, 1, d.pitch(), 0, 4, 4, 0, 0,
                                                 s.data(), 4, 4, s.pitch(), Mode(1));
         }},
        {"no components", -9,
         [](Picture& d, const Picture& s, const uint8_t*) {
             // Zero components is -9 even under filtered Mode(2).
             return CLxPicMemAPI::Stretch(d.data(), 0, d.pitch(), 8, 4, 4, s.data(), s.pitch(), 4,
                                          0, 0, 4, 4, Mode(2));
         }},
        {"empty source window", -9,
         [](Picture& d, const Picture& s, const uint8_t*) {
             return CLxPicMemAPI::Stretch(d.data(), 1, d.pitch(), 8, 4, 4, s.data(), s.pitch(), 4,
                                          0, 0, 0, 4, Mode(1));
         }},
        {"window below the picture", -9,
         [](Picture& d, const Picture& s, const uint8_t*) {
             return CLxPicMemAPI::Stretch(d.data(), 1, d.pitch(), 8, 4, 4, s.data(), s.pitch(), 4,
                                          0, 4, 4, 4, Mode(3));
         }},
        {"window right of the line", -9,
         [](Picture& d, const Picture& s, const uint8_t*) {
             // Column 7 lies beyond the 4-pixel line; this case calls the raw member.
             return stretch_1x8(d.data(), 1, d.pitch(), 4, 4, s.data(), s.pitch(), 4, 7, 0, 4, 4);
         }},
        {"display width 0", -9,
         [](Picture& d, const Picture& s, const uint8_t*) {
             return CLxPicMemAPI::StretchDisplay(d.data(), 4, 4, 1, d.pitch(), 8, 0, 4, 0, 0,
                                                 s.data(), 4, 4, s.pitch(), Mode(1));
         }},
        {"display height 0", -9,
         [](Picture& d, const Picture& s, const uint8_t* b) {
             // A zero display height is -9 through StretchDisplayEx, here with a valid background
             // supplied.
             return CLxPicMemAPI::StretchDisplayEx(d.data(), 4, 4, 1, d.pitch(), 8, 4, 0, 0, 0,
                                                   s.data(), 0, 0, 4, 4, 4, 4, s.pitch(), Mode(3),
                                                   b);
         }},
        {"no background", -4,
         [](Picture& d, const Picture& s, const uint8_t*) {
             // A null background is -4 when everything else is well formed.
             return CLxPicMemAPI::StretchDisplayEx(d.data(), 4, 4, 1, d.pitch(), 8, 4, 4, 0, 0,
                                                   s.data(), 0, 0, 4, 4, 4, 4, s.pitch(), Mode(1),
                                                   nullptr);
         }},
    };
    for (const Case& c : cases) {
        // A fresh destination per case, so one case's writes cannot hide another's.
        Picture dst(1, 1, 4, 4);
        EXPECT_EQ(c.call(dst, src, &bg), c.expected) << c.what;
        // Every pixel must still equal kMarker after a refusal, so the refusal happens before any
        // write.
        dst.forEach(
            [&](uint32_t x, uint32_t y, uint32_t) { ASSERT_EQ(dst.get(x, y), kMarker) << c.what; });
    }
}

TEST(StretchNearest, EmptyDestinationsWriteNothing)
{
    uint8_t src[4] = {1, 2, 3, 4};
    uint8_t dst[4] = {kMarker, kMarker, kMarker, kMarker};
    // Zero height with a depth no member serves: the empty window wins.
    EXPECT_EQ(CLxPicMemAPI::Stretch(dst, 1, 4, 99, 4, 0, src, 4, 1, 0, 0, 4, 1, Mode(1)), 0);
    // Zero width likewise succeeds without writing, under a filtered mode.
    EXPECT_EQ(CLxPicMemAPI::Stretch(dst, 1, 4, 8, 0, 1, src, 4, 1, 0, 0, 4, 1, Mode(2)), 0);
    // A zero-height tile returns 0 even though the display size is 0 x 0, and a zero display width
    // alone is refused with -9.
    EXPECT_EQ(CLxPicMemAPI::StretchDisplay(dst, 4, 0, 1, 4, 8, 0, 0, 0, 0, src, 4, 1, 4, Mode(1)),
              0);
    // A zero-width tile returns 0 even with no background, which alone is refused with -4.
    EXPECT_EQ(CLxPicMemAPI::StretchDisplayEx(dst, 0, 1, 1, 4, 8, 4, 1, 0, 0, src, 0, 0, 4, 1, 4, 1,
                                             4, Mode(3), nullptr),
              0);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), std::vector<uint8_t>(4, kMarker));
}

TEST(StretchNearest, FailedColumnTableReturnsMinus3)
{
    uint8_t src[4] = {1, 2, 3, 4};
    uint8_t dst[4] = {kMarker, kMarker, kMarker, kMarker};
    // Thread-block byte allocation is refused from the first byte, so the column table cannot be
    // built, and the raw member must return -3 without writing.
    lxpic::RefuseThreadBytesAfter(0);
    EXPECT_EQ(stretch_1x8(dst, 1, 4, 4, 1, src, 4, 1, 0, 0, 4, 1), -3);
    lxpic::RefuseThreadBytesAfter(0);
    // The refusal is set again before the display member is called.
    EXPECT_EQ(stretchdisplay_1x8(dst, 4, 1, 1, 4, 4, 1, 0, 0, src, 4, 1, 4), -3);
    lxpic::RefuseThreadBytesAfter(-1);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), std::vector<uint8_t>(4, kMarker));
}

} // namespace
