// The seed fill without a callback reads rows 64 samples a word. It must
// paint what the span-by-span fill (taken when a callback is given) paints
// and count as many pixels: regions at the word edges x = 63, 64 and 65,
// single pixels, holes in holes, the picture's borders, widths that are no
// multiple of 64, and spare samples past the rows that hold the old value
// and must never be reached.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gnr_picture/LxPicMeasAPI.h"
#include "grey_picture.h"

namespace
{

void CountSpan(unsigned, unsigned, unsigned length, void* user)
{
    *static_cast<uint64_t*>(user) += length;
}

// A width x height picture whose lines hold spare samples more, all of them
// set to spareValue.
struct Padded {
    Padded(uint32_t width, uint32_t height, uint32_t spare, uint32_t bits, uint32_t spareValue)
        : grey(width + spare, height, bits)
    {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width + spare; ++x)
                grey.set(x, y, spareValue);
        grey.pic.uiWidth = width;
    }
    GreyPicture grey;
};

// Fills a copy of samples both ways and compares pictures, spare samples
// and counts.
void ExpectSameFill(uint32_t width, uint32_t height, uint32_t bits,
                    const std::vector<uint32_t>& samples, uint32_t x, uint32_t y, uint32_t key,
                    uint32_t newValue, unsigned connectivity)
{
    const uint32_t spare = 70;
    Padded words(width, height, spare, bits, key), spans(width, height, spare, bits, key);
    for (uint32_t j = 0; j < height; ++j)
        for (uint32_t i = 0; i < width; ++i) {
            words.grey.set(i, j, samples[size_t(j) * width + i]);
            spans.grey.set(i, j, samples[size_t(j) * width + i]);
        }
    uint64_t painted = 0, counted = 0;
    ASSERT_EQ(0,
              CLxPicMeasAPI::Paint(words.grey.get(), x, y, key, newValue, connectivity, painted));
    ASSERT_EQ(0, CLxPicMeasAPI::Paint(spans.grey.get(), x, y, key, newValue, connectivity,
                                      CountSpan, &counted));
    EXPECT_EQ(counted, painted);
    for (uint32_t j = 0; j < height; ++j) {
        for (uint32_t i = 0; i < width; ++i)
            ASSERT_EQ(spans.grey.at(i, j), words.grey.at(i, j)) << "pixel " << i << ", " << j;
        for (uint32_t i = width; i < width + spare; ++i)
            ASSERT_EQ(key, words.grey.at(i, j)) << "spare sample " << i << ", " << j;
    }
}

struct Rect {
    uint32_t left, top, right, bottom, value; // inclusive
};

TEST(SeedFillWords, ShapesAtWordEdgesAsTheSpanFill)
{
    // Key 7 on a background of 0 unless a rectangle says otherwise.
    struct Case {
        const char* what;
        uint32_t width, height;
        std::vector<Rect> rects;
        uint32_t x, y;
    } cases[] = {
        {"run ending at 63", 130, 3, {{0, 1, 63, 1, 7}}, 10, 1},
        {"run starting at 64", 130, 3, {{64, 1, 129, 1, 7}}, 100, 1},
        {"run from 65 across two words", 200, 3, {{65, 1, 192, 1, 7}}, 192, 1},
        {"single pixel at 63", 128, 3, {{63, 1, 63, 1, 7}}, 63, 1},
        {"single pixel at 64", 128, 3, {{64, 1, 64, 1, 7}}, 64, 1},
        {"single pixel at 65", 66, 1, {{65, 0, 65, 0, 7}}, 65, 0},
        {"one pixel picture", 1, 1, {{0, 0, 0, 0, 7}}, 0, 0},
        {"diagonal pair across 63 and 64", 130, 4, {{60, 1, 63, 1, 7}, {64, 2, 70, 2, 7}}, 60, 1},
        {"stretch below crossing the word edge",
         200,
         3,
         {{0, 0, 199, 0, 7}, {50, 1, 140, 1, 7}, {130, 2, 199, 2, 7}},
         0,
         0},
        {"stretch below over a whole word",
         200,
         3,
         {{0, 0, 199, 0, 7}, {10, 1, 190, 1, 7}, {0, 2, 5, 2, 7}, {128, 2, 128, 2, 7}},
         199,
         0},
        {"comb teeth at 63, 64, 65 and 127",
         130,
         5,
         {{0, 0, 129, 0, 7},
          {63, 1, 63, 4, 7},
          {65, 1, 65, 4, 7},
          {127, 1, 127, 4, 7},
          {64, 4, 64, 4, 7}},
         129,
         0},
        {"holes in holes",
         150,
         40,
         {{0, 0, 149, 39, 7},
          {10, 5, 139, 34, 0},
          {20, 10, 129, 29, 7},
          {50, 15, 99, 24, 0},
          {60, 18, 90, 21, 7}},
         0,
         0},
        {"inner ring of holes in holes",
         150,
         40,
         {{0, 0, 149, 39, 0}, {20, 10, 129, 29, 7}, {50, 15, 99, 24, 0}, {60, 18, 90, 21, 7}},
         20,
         10},
        {"whole picture 64 wide", 64, 5, {{0, 0, 63, 4, 7}}, 31, 2},
        {"whole picture 65 wide", 65, 5, {{0, 0, 64, 4, 7}}, 64, 4},
        {"whole picture 127 wide", 127, 3, {{0, 0, 126, 2, 7}}, 0, 2},
        {"whole picture 1 wide", 1, 9, {{0, 0, 0, 8, 7}}, 0, 8},
        {"borders only", 131, 20, {{0, 0, 130, 19, 7}, {1, 1, 129, 18, 0}}, 130, 19},
    };
    for (const Case& c : cases)
        for (const uint32_t bits : {8u, 16u})
            for (const unsigned connectivity : {4u, 8u}) {
                SCOPED_TRACE(::testing::Message() << c.what << ", " << bits << " bits, "
                                                  << connectivity << " neighbours");
                std::vector<uint32_t> samples(size_t(c.width) * c.height, 0);
                for (const Rect& r : c.rects)
                    for (uint32_t y = r.top; y <= r.bottom; ++y)
                        for (uint32_t x = r.left; x <= r.right; ++x)
                            samples[size_t(y) * c.width + x] = r.value;
                ExpectSameFill(c.width, c.height, bits, samples, c.x, c.y, 7, 3, connectivity);
            }
}

// Random discs and rectangles of the key on wide pictures, with speckle
// that joins and splits them.
TEST(SeedFillWords, RandomRegionsAsTheSpanFill)
{
    std::mt19937 rng(6464);
    for (int trial = 0; trial < 200; ++trial) {
        const uint32_t bits = trial % 2 ? 16 : 8;
        const uint32_t width = 1 + rng() % 300, height = 1 + rng() % 60;
        const uint32_t key = bits == 8 ? 255 : 65535;
        std::vector<uint32_t> samples(size_t(width) * height, 0);
        const int shapes = 1 + int(rng() % 12);
        for (int s = 0; s < shapes; ++s) {
            const int cx = int(rng() % width), cy = int(rng() % height);
            const int r = 1 + int(rng() % 40);
            const uint32_t value = s % 4 == 3 ? 0 : key;
            for (int y = cy - r; y <= cy + r; ++y)
                for (int x = cx - r; x <= cx + r; ++x)
                    if (x >= 0 && y >= 0 && x < int(width) && y < int(height) &&
                        (s % 2 || (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r))
                        samples[size_t(y) * width + uint32_t(x)] = value;
        }
        for (uint32_t& v : samples)
            if (rng() % 16 == 0)
                v = v == key ? 1 : key;
        const uint32_t x = rng() % width, y = rng() % height;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << width << " x " << height
                                          << ", " << bits << " bits");
        ExpectSameFill(width, height, bits, samples, x, y, samples[size_t(y) * width + x], 2,
                       trial % 3 ? 8 : 4);
    }
}

} // namespace
