// Seed fill: bad input in its order, regions by connectivity, whole
// pictures, a stack that outgrows its first 512 spans, the span callback,
// PaintUntil and labelling every object.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "gnr_picture/LxPicMeasAPI.h"
#include "gnr_picture/thread_bytes_support.h"
#include "grey_picture.h"

namespace
{

// Each case must fail with the same status from both Paint and PaintUntil, zero the painted count
// and leave all nine zero samples untouched; -4 marks a bad position, value pair or connectivity,
// and -2 a picture layout the fill does not take.
TEST(SeedFill, BadInputGivesStatusAndLeavesPictureAlone)
{
    struct Case {
        const char* what;
        unsigned x, y, oldValue, newValue, connectivity, bits, comps;
        int status;
    } cases[] = {
        {"x outside", 3, 0, 0, 1, 4, 8, 1, -4},
        {"y outside", 0, 3, 0, 1, 4, 8, 1, -4},
        {"equal values", 0, 0, 5, 5, 8, 8, 1, -4},
        {"equal after the 8-bit cut", 0, 0, 0, 256, 8, 8, 1, -4},
        {"equal after the 16-bit cut", 0, 0, 1, 65537, 8, 16, 1, -4},
        {"connectivity 6", 0, 0, 0, 1, 6, 8, 1, -4},
        {"three components", 0, 0, 0, 1, 4, 8, 3, -2},
        {"32 bits", 0, 0, 0, 1, 4, 32, 1, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SLxPicBuf pic;
        CLxPicBufAPI::Init(&pic);
        ASSERT_EQ(0, CLxPicBufAPI::Reinit(&pic, 3, 3, 0, c.bits, c.comps, true));
        // Starting the count at 99 shows that a failing call resets it rather than leaving it
        // alone.
        uint64_t painted = 99;
        EXPECT_EQ(c.status, CLxPicMeasAPI::Paint(&pic, c.x, c.y, c.oldValue, c.newValue,
                                                 c.connectivity, painted));
        EXPECT_EQ(0u, painted);
        painted = 99;
        // Adding 7 to both values keeps every case's verdict; the cut cases stay equal, since 263
        // & 0xFF = 7 and 65544 & 0xFFFF = 8.
        EXPECT_EQ(c.status, CLxPicMeasAPI::PaintUntil(&pic, c.x, c.y, c.oldValue + 7,
                                                      c.newValue + 7, c.connectivity, painted));
        EXPECT_EQ(0u, painted);
        // The samples are read as raw bytes, so the check covers both 8- and 16-bit pictures and
        // every component.
        const uint8_t* bytes = static_cast<const uint8_t*>(pic.pData);
        for (uint32_t i = 0; i < pic.uiSize; ++i)
            ASSERT_EQ(0, bytes[i]);
        CLxPicBufAPI::Free(&pic);
    }
    uint64_t painted = 5;
    // A null picture gives its own status, -9, and still zeroes the count.
    EXPECT_EQ(-9, CLxPicMeasAPI::Paint(nullptr, 0, 0, 0, 1, 4, painted));
    EXPECT_EQ(0u, painted);

    GreyPicture noLines(3, 3);
    // With a row pitch of zero the fill does nothing and reports success, without touching the
    // buffer.
    noLines.pic.uiWidthBytes = 0;
    EXPECT_EQ(0, CLxPicMeasAPI::Paint(noLines.get(), 0, 0, 0, 1, 4));
}

TEST(SeedFill, SeedOffTheOldValuePaintsNothing)
{
    // The seed holds a marked sample, not the old value 0, so the call succeeds without painting.
    GreyPicture p({"..#", ".##"});
    const auto before = p.pixels();
    uint64_t painted = 7;
    EXPECT_EQ(0, CLxPicMeasAPI::Paint(p.get(), 2, 0, 0, 9, 8, painted));
    EXPECT_EQ(0u, painted);
    EXPECT_EQ(before, p.pixels());
}

TEST(SeedFill, ConnectivityDecidesDiagonalTouch)
{
    // Two squares touching at one corner, at both sample widths.
    const std::vector<std::string> rows = {"##...", "##...", "..##.", "..##.", "....."};
    for (uint32_t bits : {8u, 16u})
        for (auto [connectivity, expected] : {std::pair<unsigned, uint64_t>{4, 4}, {8, 8}}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << connectivity);
            GreyPicture p(rows, bits);
            // The value '#' marks in the picture depends on the sample width, so it serves as the
            // old value here.
            const uint32_t full = bits == 8 ? 255 : 65535;
            uint64_t painted = 0;
            ASSERT_EQ(0, CLxPicMeasAPI::Paint(p.get(), 0, 0, full, 3, connectivity, painted));
            EXPECT_EQ(expected, painted);
            EXPECT_EQ(3u, p.at(1, 1));
            // The lower square's corner is painted only when diagonal neighbours count.
            EXPECT_EQ(connectivity == 8 ? 3u : full, p.at(2, 2));
            EXPECT_EQ(0u, p.at(4, 4));
        }
}

TEST(SeedFill, WholePictureReachesEveryRowsEnds)
{
    for (uint32_t bits : {8u, 16u})
        for (unsigned connectivity : {4u, 8u}) {
            GreyPicture p(37, 11, bits);
            uint64_t painted = 0;
            ASSERT_EQ(0, CLxPicMeasAPI::Paint(p.get(), 20, 5, 0, 1000, connectivity, painted));
            EXPECT_EQ(37u * 11u, painted);
            // At 8 bits only the low byte of 1000 is stored, 1000 & 0xFF = 232.
            const uint32_t expected = bits == 8 ? (1000 & 0xFF) : 1000;
            for (uint32_t y = 0; y < 11; ++y) {
                EXPECT_EQ(expected, p.at(0, y));
                EXPECT_EQ(expected, p.at(36, y));
            }
            EXPECT_EQ(std::vector<uint32_t>(37 * 11, expected), p.pixels());
        }
}

TEST(SeedFill, CombOfTwoThousandTeethGrowsTheSpanStack)
{
    const uint32_t teeth = 2000, width = teeth * 2, height = 6;
    GreyPicture p(width, height, 16);
    for (uint32_t x = 0; x < width; ++x) {
        p.set(x, height - 1, 7);
        if (x % 2 == 0)
            for (uint32_t y = 0; y + 1 < height; ++y)
                p.set(x, y, 7);
    }
    uint64_t painted = 0;
    ASSERT_EQ(0, CLxPicMeasAPI::Paint(p.get(), 1, height - 1, 7, 8, 4, painted));
    // The bar contributes 4000 pixels and each of the 2000 teeth 5 more, 14000 in all.
    EXPECT_EQ(uint64_t(width) + uint64_t(teeth) * (height - 1), painted);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            ASSERT_EQ((y + 1 == height || x % 2 == 0) ? 8u : 0u, p.at(x, y)) << x << "," << y;
}

// Collects the spans the fill reports through its callback, and checks at each report that the
// span's pixels still hold the old value.
struct SpanLog {
    GreyPicture* picture;
    unsigned oldValue;
    std::vector<std::tuple<unsigned, unsigned, unsigned>> spans;
    bool sawOnlyOldValues = true;
    static void Record(unsigned x, unsigned y, unsigned length, void* user)
    {
        auto* log = static_cast<SpanLog*>(user);
        log->spans.emplace_back(x, y, length);
        for (unsigned i = 0; i < length; ++i)
            if (log->picture->at(x + i, y) != log->oldValue)
                log->sawOnlyOldValues = false;
    }
};

TEST(SeedFill, CallbackSeesEveryPixelOnceBeforeItIsPainted)
{
    GreyPicture p({"..#....", ".###.#.", "..#.##.", "#...#..", "##.##.."});
    // Old value 255 is the sample the picture gives '#'.
    SpanLog log{&p, 255, {}, true};
    ASSERT_EQ(0, CLxPicMeasAPI::Paint(p.get(), 2, 0, 255, 4, 8, SpanLog::Record, &log));
    EXPECT_TRUE(log.sawOnlyOldValues);
    std::set<std::pair<unsigned, unsigned>> seen;
    // A pixel reported in two spans fails the set insert.
    for (auto [x, y, length] : log.spans)
        for (unsigned i = 0; i < length; ++i)
            EXPECT_TRUE(seen.insert({x + i, y}).second) << "twice: " << x + i << "," << y;
    // The 8-connected object holds all marked pixels but the lower left three.
    std::set<std::pair<unsigned, unsigned>> painted;
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            if (p.at(x, y) == 4)
                painted.insert({x, y});
    // The reported spans cover exactly the pixels that end up painted.
    EXPECT_EQ(painted, seen);
    EXPECT_EQ(11u, seen.size());
    // One of the three lower left pixels, reached by no diagonal step, keeps its value.
    EXPECT_EQ(255u, p.at(0, 3));
}

TEST(SeedFill, PaintUntilFillsUpToTheBoundary)
{
    // A ring of 9 around mixed values; the value outside stays.
    GreyPicture p({"1111111", "1999991", "1923491", "1945291", "1999991", "1111111"});
    uint64_t painted = 0;
    // PaintUntil paints every pixel it reaches that is not the boundary value 9, whatever it
    // holds, so all six inner samples (2, 3, 4, 4, 5, 2) become 7.
    ASSERT_EQ(0, CLxPicMeasAPI::PaintUntil(p.get(), 2, 2, 9, 7, 8, painted));
    EXPECT_EQ(6u, painted);
    for (uint32_t y = 2; y <= 3; ++y)
        for (uint32_t x = 2; x <= 4; ++x)
            EXPECT_EQ(7u, p.at(x, y));
    // The ring is closed even for diagonal steps, so the fill stays inside it.
    EXPECT_EQ(9u, p.at(1, 1));
    EXPECT_EQ(1u, p.at(0, 0));

    // A seed on the boundary or already holding the new value paints nothing.
    const auto before = p.pixels();
    EXPECT_EQ(0, CLxPicMeasAPI::PaintUntil(p.get(), 1, 1, 9, 3, 8, painted));
    EXPECT_EQ(0u, painted);
    // After the first fill the seed holds 7, the new value, so nothing is painted, and the count
    // is still reset.
    EXPECT_EQ(0, CLxPicMeasAPI::PaintUntil(p.get(), 2, 2, 9, 7, 4, painted));
    EXPECT_EQ(0u, painted);
    EXPECT_EQ(before, p.pixels());
}

TEST(SeedFill, FillStartedFromACallbackWorks)
{
    // The inner fill must not reuse the outer fill's pending spans.
    struct Nested {
        GreyPicture* other;
        // Status 1 means the inner fill has not run yet, so it runs only on the first reported
        // span.
        int status = 1;
        static void Run(unsigned, unsigned, unsigned, void* user)
        {
            auto* n = static_cast<Nested*>(user);
            if (n->status == 1)
                n->status = CLxPicMeasAPI::Paint(n->other->get(), 0, 0, 0, 5, 4);
        }
    };
    GreyPicture outer(600, 3), other(700, 4);
    // Marked even columns split row 1 into 300 single-pixel gaps, which the outer fill paints as
    // separate spans.
    for (uint32_t x = 0; x < 600; x += 2)
        outer.set(x, 1, 1);
    Nested nested{&other};
    uint64_t painted = 0;
    ASSERT_EQ(0, CLxPicMeasAPI::Paint(outer.get(), 1, 0, 0, 9, 4, Nested::Run, &nested));
    EXPECT_EQ(0, nested.status);
    EXPECT_EQ(std::vector<uint32_t>(700 * 4, 5), other.pixels());
    // Each marked pixel in row 1 is now cut off from the others by painted 9s, so a fill from one
    // of them paints exactly that pixel.
    ASSERT_EQ(0, CLxPicMeasAPI::Paint(outer.get(), 0, 1, 1, 2, 4, painted));
    EXPECT_EQ(1u, painted);
    // The outer fill still reached every gap after the nested fill ran inside its callback.
    for (uint32_t x = 1; x < 600; x += 2)
        EXPECT_EQ(9u, outer.at(x, 1));
}

TEST(SeedFill, PaintAllObjectsLabelsInRasterOrder)
{
    const std::vector<std::string> rows = {"#..#.", ".#.#.", "....#", "##..."};
    GreyPicture eight(rows, 16);
    ASSERT_EQ(0, CLxPicMeasAPI::PaintAllObjects(eight.get(), 8));
    // Labels go to objects in the order their first pixel appears in a row-by-row scan: with 8
    // neighbours, (0,0) and (1,1) share label 1, and the column at x = 3 joins (4,2) as label 2.
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 0, 2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 2, 3, 3, 0, 0, 0}),
              eight.pixels());
    GreyPicture four(rows, 16);
    ASSERT_EQ(0, CLxPicMeasAPI::PaintAllObjects(four.get(), 4));
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 0, 2, 0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 4, 5, 5, 0, 0, 0}),
              four.pixels());

    GreyPicture empty(4, 4, 16);
    EXPECT_EQ(0, CLxPicMeasAPI::PaintAllObjects(empty.get(), 8));
    // Connectivity 5 is refused with -4, a null picture with -9, and an 8-bit picture with -2.
    EXPECT_EQ(-4, CLxPicMeasAPI::PaintAllObjects(GreyPicture(rows, 16).get(), 5));
    EXPECT_EQ(-9, CLxPicMeasAPI::PaintAllObjects(nullptr, 8));
    GreyPicture bytes(rows, 8);
    EXPECT_EQ(-2, CLxPicMeasAPI::PaintAllObjects(bytes.get(), 8));
}

// The fills' memory is held before the first label is written: with only
// that one block granted every picture is labelled as without refusals,
// and without it the picture stays as it was. Pictures whose fills hold
// many stretches at once: random, a comb whose bar touches 700 teeth, and
// stripes joined at alternate ends.
TEST(SeedFill, PaintAllObjectsHoldsItsMemoryBeforeLabelling)
{
    struct Case {
        const char* what;
        uint32_t width, height;
        int shape; // 0 random, 1 comb, 2 stripes
    } cases[] = {
        {"random", 300, 200, 0},
        {"comb", 1500, 40, 1},
        {"stripes", 200, 301, 2},
    };
    for (const Case& c : cases)
        for (unsigned connectivity : {4u, 8u}) {
            SCOPED_TRACE(std::string(c.what) + ", connectivity " + std::to_string(connectivity));
            GreyPicture pic(c.width, c.height, 16);
            // A fixed seed makes every run build the same pictures.
            uint64_t seed = 99;
            for (uint32_t y = 0; y < c.height; ++y)
                for (uint32_t x = 0; x < c.width; ++x) {
                    // One step of a 64-bit linear congruential generator, wrapping modulo 2^64.
                    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                    // For random pictures the top four bits below 7 mark about 7 pixels in 16;
                    // stripes fill the even rows and join each pair of neighbouring stripes by one
                    // pixel at alternating ends: y = 1 at the right, y = 3 at the left.
                    const bool set = c.shape == 0 ? (seed >> 60) < 7
                                     : c.shape == 1
                                         ? y + 1 == c.height || x % 2 == 0
                                         : y % 2 == 0 || x == ((y / 2) % 2 ? 0 : c.width - 1);
                    // Background samples are seed >> 59, at most 31, so only marked pixels carry
                    // 65535.
                    pic.set(x, y, set ? 65535 : uint32_t(seed >> 59));
                }
            const std::vector<uint32_t> before = pic.pixels();
            // The reference copy is labelled first, as a normal call with no limit on its memory.
            GreyPicture want(c.width, c.height, 16);
            for (uint32_t y = 0; y < c.height; ++y)
                for (uint32_t x = 0; x < c.width; ++x)
                    want.set(x, y, pic.at(x, y));
            ASSERT_EQ(0, CLxPicMeasAPI::PaintAllObjects(want.get(), connectivity));
            for (int granted : {0, 1})
                OnFreshThread(granted, [&] {
                    const int status = CLxPicMeasAPI::PaintAllObjects(pic.get(), connectivity);
                    if (granted == 0) {
                        // Refused memory gives -3 and the picture keeps every sample it had.
                        EXPECT_EQ(-3, status);
                        EXPECT_EQ(before, pic.pixels());
                    } else {
                        EXPECT_EQ(0, status);
                        EXPECT_EQ(want.pixels(), pic.pixels());
                    }
                });
        }
}

TEST(SeedFill, PaintAllObjectsPastTheLastLabelKeepsTheMarker)
{
    // 65,535 lone pixels: labels 1 to 65,534, the last one stays 65535.
    const uint32_t width = 2 * 256, height = 2 * 256;
    GreyPicture p(width, height, 16);
    uint32_t objects = 0;
    for (uint32_t y = 0; y < height; y += 2)
        for (uint32_t x = 0; x < width && objects < 65535; x += 2, ++objects)
            p.set(x, y, 65535);
    // Only 65534 labels fit below the marker value, so the 65535th object cannot be labelled and
    // the call returns -4.
    EXPECT_EQ(-4, CLxPicMeasAPI::PaintAllObjects(p.get(), 8));
    EXPECT_EQ(1u, p.at(0, 0));
    // Object 65533, counted from 0, lies at x = 2 * (65533 % 256) = 506, y = 2 * (65533 / 256) =
    // 510.
    EXPECT_EQ(65534u, p.at(506, 510));
    EXPECT_EQ(65535u, p.at(508, 510));
    EXPECT_EQ(0u, p.at(510, 510));
}

} // namespace
