// Vertical and horizontal flips, in place and between two pictures.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "gnr_picture/kernel_paths.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"

namespace
{

using API = CLxPicMemAPI;

// Bytes 0, 1, 2, ... so every moved byte shows where it came from.
std::vector<uint8_t> counting(size_t n)
{
    // Up to 256 bytes the values are unique; longer buffers wrap because uint8_t counts modulo
    // 256.
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t(0));
    return v;
}

// A line count and the two pitches in bytes.
struct FlipVertCase {
    uint32_t lines;
    uint32_t dstWB, srcWB;
};

// FlipVert copies min(dstWB, srcWB) bytes of each line in reverse line order; the rest of each
// destination line and anything after the picture stay 0xEE.
TEST(PicMemFlip, FlipVertCopiesTheSmallerPitchBottomUp)
{
    // Equal pitches, a wider source and a wider destination.
    const FlipVertCase cases[] = {{1, 6, 6}, {4, 6, 8}, {5, 9, 7}};
    for (const FlipVertCase& c : cases) {
        const std::vector<uint8_t> src = counting(size_t(c.srcWB) * c.lines);
        // Four bytes past the last line catch writes beyond the picture.
        std::vector<uint8_t> dst(size_t(c.dstWB) * c.lines + 4, 0xEE);
        // A width of 3 with a count of 3 * lines gives the line count; the bytes moved follow the
        // pitches, not the width.
        ASSERT_EQ(API::FlipVert(dst.data(), c.dstWB, src.data(), c.srcWB, 3, 3 * c.lines), 0);
        const uint32_t bytes = std::min(c.dstWB, c.srcWB);
        for (uint32_t i = 0; i < c.lines; ++i)
            for (uint32_t b = 0; b < c.dstWB; ++b)
                ASSERT_EQ(dst[i * c.dstWB + b],
                          b < bytes ? src[(c.lines - 1 - i) * c.srcWB + b] : 0xEE)
                    << c.lines << " lines, line " << i << " byte " << b;
        // The guard byte after the picture is unchanged.
        EXPECT_EQ(dst.back(), 0xEE);
    }
}

// An in-place flip swaps line i with line lines - 1 - i; the middle line of an odd count stays
// where it is.
TEST(PicMemFlip, FlipVertInPlaceExchangesLines)
{
    for (uint32_t lines : {1u, 2u, 5u, 6u}) {
        const std::vector<uint8_t> before = counting(size_t(lines) * 7);
        std::vector<uint8_t> data = before;
        // Line pitch 7, width 2.
        ASSERT_EQ(API::FlipVert(data.data(), 7, 2, 2 * lines), 0);
        for (uint32_t i = 0; i < lines; ++i)
            for (uint32_t b = 0; b < 7; ++b)
                ASSERT_EQ(data[i * 7 + b], before[(lines - 1 - i) * 7 + b]) << lines;
        // The same memory given twice flips in place too.
        ASSERT_EQ(API::FlipVert(data.data(), 7, data.data(), 7, 2, 2 * lines), 0);
        // Flipping a second time restores the original lines.
        EXPECT_EQ(data, before);
    }
}

struct FlipHorCase {
    const char* name;
    uint32_t bits, comps, width;
};

void checkFlipHor(const FlipHorCase& c)
{
    // Samples are stored in 1, 2 or 4 bytes. For example, 12-bit BGR is 2*3 = 6 bytes per pixel,
    // and a 24-bit word is 4 bytes.
    const uint32_t pixelBytes = (c.bits <= 8 ? 1 : c.bits <= 16 ? 2 : 4) * c.comps;
    // Three padding bytes per line, which the flip must not move.
    const uint32_t pitch = c.width * pixelBytes + 3, lines = 2;
    const std::vector<uint8_t> src = counting(size_t(pitch) * lines);
    auto expectMirrored = [&](const std::vector<uint8_t>& dst, const char* how) {
        for (uint32_t y = 0; y < lines; ++y) {
            for (uint32_t x = 0; x < c.width; ++x)
                for (uint32_t b = 0; b < pixelBytes; ++b)
                    ASSERT_EQ(dst[y * pitch + x * pixelBytes + b],
                              src[y * pitch + (c.width - 1 - x) * pixelBytes + b])
                        << c.name << " " << how << " line " << y << " pixel " << x;
            // The padding must hold the bytes that were there before the flip.
            for (uint32_t b = c.width * pixelBytes; b < pitch; ++b)
                ASSERT_EQ(dst[y * pitch + b], src[y * pitch + b]) << c.name << " padding";
        }
    };
    // Starts as a copy of the source, so padding left untouched matches the source.
    std::vector<uint8_t> dst = src;
    // The last argument is a line count, not a pixel count.
    ASSERT_EQ(API::FlipHor(dst.data(), src.data(), c.bits, c.comps, pitch, c.width, lines), 0);
    expectMirrored(dst, "copied");
    std::vector<uint8_t> inPlace = src;
    // The same buffer as source and destination mirrors each line in place.
    ASSERT_EQ(API::FlipHor(inPlace.data(), inPlace.data(), c.bits, c.comps, pitch, c.width, lines),
              0);
    expectMirrored(inPlace, "in place");
}

using PicMemFlipPaths = lxtest::KernelPathTest;

// Runs on each path the axis names, with short lines and long odd-length lines that leave a tail
// after the vector loops.
TEST_P(PicMemFlipPaths, FlipHorMovesWholePixels)
{
    const FlipHorCase cases[] = {
        {"gray 8", 8, 1, 5},
        {"BGR 8", 8, 3, 4},
        {"BGR 12", 12, 3, 3},
        {"24-bit words", 24, 1, 5},
        {"2 x 32", 32, 2, 2},
        {"one pixel", 16, 4, 1},
        // Lines long enough for the vector loops, odd so that a tail remains.
        {"gray 8 long", 8, 1, 77},
        {"gray 16 long", 16, 1, 53},
        {"BGR 8 long", 8, 3, 67},
        {"2 x 16 long", 16, 2, 33},
        {"BGR 16 long", 16, 3, 21},
        {"5 x 8 long", 8, 5, 19},
    };
    for (const FlipHorCase& c : cases)
        checkFlipHor(c);
}

// Creates the AVX2 and plain-loop instances of the case.
LXTEST_KERNEL_PATHS(PicMemFlipPaths);

} // namespace
