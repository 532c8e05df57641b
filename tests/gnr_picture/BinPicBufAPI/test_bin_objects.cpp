// Component operations on one-bit pictures: hole filling, reconstruction
// from a marker, cleaning by erosion and the 3 x 3 majority.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bin_test_support.h"
#include "gnr_picture/thread_bytes_support.h"

namespace
{

// Pairs a picture drawn from the rows with a destination of the same size; the width is taken from
// the first row's length and the height from the row count, so the rows must be non-empty and of
// one length.
struct Pictures {
    BinPicture src, dst;
    explicit Pictures(const Rows& rows)
        : src(uint32_t(rows[0].size()), uint32_t(rows.size())),
          dst(uint32_t(rows[0].size()), uint32_t(rows.size()))
    {
        // Only the source is drawn; the destination is left as it was constructed.
        Draw(src, rows);
    }
};

TEST(BinFillHoles, FillsOnlyWhatTheBorderCannotReach)
{
    // The diagonal case shows that diagonal contact does not let background out: the enclosed
    // clear pixels touch no border pixel through a side, while the corner pixel at (5, 4) stays
    // clear because it lies on the border itself.
    struct Case {
        const char* what;
        Rows in, out;
    } cases[] = {
        {"ring",
         {".....", ".###.", ".#.#.", ".###.", "....."},
         {".....", ".###.", ".###.", ".###.", "....."}},
        {"open to the rightmost column", {"#####", "#....", "#####"}, {"#####", "#....", "#####"}},
        {"joined to the border only diagonally",
         {"######", "#.####", "##..##", "######", "#####."},
         {"######", "######", "######", "######", "#####."}},
        {"hole inside a hole's island",
         {"#######", "#.....#", "#.###.#", "#.#.#.#", "#.###.#", "#.....#", "#######"},
         {"#######", "#######", "#######", "#######", "#######", "#######", "#######"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pictures p(c.in);
        // Status 0 is success; the source must come back unchanged.
        ASSERT_EQ(0, CLxBinPicBufAPI::FillHoles(p.dst.get(), p.src.get()));
        EXPECT_EQ(c.out, Read(p.dst));
        EXPECT_EQ(c.in, Read(p.src));
        // In place.
        ASSERT_EQ(0, CLxBinPicBufAPI::FillHoles(p.src.get(), p.src.get()));
        // Filling in place must give the same pixels as filling into a separate destination.
        EXPECT_EQ(c.out, Read(p.src));
    }
}

// The background reached from the border through 4 neighbours, pixel by
// pixel: what FillHoles must leave clear.
std::vector<uint8_t> ReachedFromBorder(BinPicture& src)
{
    const uint32_t w = src->uiWidth, h = src->uiHeight;
    // One byte per pixel, indexed y * w + x, with no line padding, so it can be compared pixel by
    // pixel with any stride.
    std::vector<uint8_t> reached(size_t(w) * h, 0);
    std::deque<std::pair<uint32_t, uint32_t>> todo;
    // A pixel is marked when it is queued, so each clear pixel enters the queue at most once.
    auto visit = [&](uint32_t x, uint32_t y) {
        if (!src.at(x, y) && !reached[size_t(y) * w + x]) {
            reached[size_t(y) * w + x] = 1;
            todo.emplace_back(x, y);
        }
    };
    // Seeds every clear pixel on the frame; with a width or height of 1, every pixel is on the
    // frame.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x + 1 == w || y + 1 == h)
                visit(x, y);
    while (!todo.empty()) {
        auto [x, y] = todo.front();
        todo.pop_front();
        // Only the four side neighbours are followed, so background joined through a corner alone
        // counts as enclosed.
        if (x > 0)
            visit(x - 1, y);
        if (x + 1 < w)
            visit(x + 1, y);
        if (y > 0)
            visit(x, y - 1);
        if (y + 1 < h)
            visit(x, y + 1);
    }
    return reached;
}

// Random pictures of widths around whole words, in padded lines whose
// padding holds random bits: the destination's padding stays as it was.
TEST(BinFillHoles, RandomPicturesMatchAFloodFromTheBorder)
{
    // A fixed seed makes every run draw the same pictures.
    std::mt19937 rng(5454);
    for (uint32_t w : {1u, 7u, 63u, 64u, 65u, 130u, 200u})
        for (uint32_t h : {1u, 2u, 9u, 70u})
            for (double density : {0.3, 0.5, 0.7}) {
                SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " at " +
                             std::to_string(density));
                // Bytes needed for the pixels of one line, e.g. w = 65 gives 9.
                const uint32_t lineBytes = (w + 7) / 8;
                // The extra 5 and 3 bytes give each picture padding past its last pixel, and the
                // two strides differ, so source and destination lines are laid out differently.
                BinPicture src(w, h, lineBytes + 5), dst(w, h, lineBytes + 3);
                src.randomise(rng, density);
                dst.randomise(rng);
                // Raw bytes of the destination, padding included, kept to check afterwards that
                // the padding bits were not touched.
                std::vector<uint8_t> before(static_cast<uint8_t*>(dst->pData),
                                            static_cast<uint8_t*>(dst->pData) + dst->uiSize);
                const std::vector<uint8_t> reached = ReachedFromBorder(src);
                ASSERT_EQ(0, CLxBinPicBufAPI::FillHoles(dst.get(), src.get()));
                for (uint32_t y = 0; y < h; ++y) {
                    for (uint32_t x = 0; x < w; ++x)
                        ASSERT_EQ(dst.at(x, y), !reached[size_t(y) * w + x]) << x << ", " << y;
                    // Bits are stored most significant first: pixel x is bit 7 - x % 8 of byte x /
                    // 8, e.g. x = 65 is bit 6 of byte 8.
                    for (uint32_t x = w; x < dst->uiWidthBytes * 8; ++x)
                        ASSERT_EQ(dst.at(x, y),
                                  (before[y * dst->uiWidthBytes + x / 8] >> (7 - x % 8)) & 1)
                            << "padding " << x << ", " << y;
                }
                // The in-place fill of the source must then reach the same pixels.
                std::vector<uint8_t> filled = dst.pixels();
                ASSERT_EQ(0, CLxBinPicBufAPI::FillHoles(src.get(), src.get()));
                EXPECT_EQ(filled, src.pixels());
            }
}

// A vertical serpentine entered at one corner, its last corridor closed: a
// flood that loses its spans must still wind through every corridor.
void DrawSerpentine(BinPicture& pic)
{
    const uint32_t w = pic->uiWidth, h = pic->uiHeight;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool frame = x == 0 || y == 0 || x + 1 == w || y + 1 == h;
            // Walls stand on the even columns from 2 up to w - 3; for w = 71 that is columns 2 to
            // 68.
            const bool wall = x % 2 == 0 && x >= 2 && x + 3 <= w;
            // Each wall has one gap, at row h - 2 when x / 2 is odd and at row 1 otherwise, so the
            // corridors on the odd columns link in a zigzag; a wall with x + 3 >= w gets no gap,
            // which closes the last corridor as a hole.
            const bool gap = x + 3 < w && y == ((x / 2) % 2 ? h - 2 : 1);
            // The frame is left open at (1, 0), the one border pixel the flood can start from.
            pic.set(x, y, (frame && !(x == 1 && y == 0)) || (wall && !gap));
        }
}

// The flood marks its way in the output's lines (or in a copy, when their
// stride has no room for whole words). Every refusal of its working memory
// gives either the filled picture, or -3 with the output whole as it was;
// in place, the source stays whole.
TEST(BinFillHoles, RefusedMemoryFillsOrLeavesTheOutput)
{
    struct Case {
        const char* what;
        // The destination stride is dstLineBytes; 11 and 9 are not multiples of 8 bytes, while 16
        // and 24 are.
        uint32_t width, height, dstLineBytes;
        bool serpentine;
    } cases[] = {
        {"random, copy of the marks", 70, 40, 11, false},
        {"random, marks in dst", 70, 40, 16, false},
        {"random, three words", 150, 30, 24, false},
        {"serpentine, marks in dst", 71, 40, 16, true},
        {"serpentine, copy of the marks", 71, 40, 9, true},
    };
    std::mt19937 rng(31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BinPicture src(c.width, c.height, 24), dst(c.width, c.height, c.dstLineBytes);
        if (c.serpentine)
            DrawSerpentine(src);
        else
            src.randomise(rng, 0.35);
        const std::vector<uint8_t> pixels = src.pixels();
        const std::vector<uint8_t> reached = ReachedFromBorder(src);
        // The expected output: every pixel the border flood did not reach.
        std::vector<uint8_t> filled(reached.size());
        for (size_t i = 0; i < reached.size(); ++i)
            filled[i] = !reached[i];
        bool refused = false, done = false;
        // The grant rises from 0 until one round has both calls succeed, giving up after 64.
        for (int granted = 0; !done && granted < 64; ++granted)
            OnFreshThread(granted, [&] {
                SCOPED_TRACE(std::to_string(granted) + " granted");
                // The destination is randomised each round, so an unchanged output after a refusal
                // shows the call wrote nothing.
                dst.randomise(rng);
                const std::vector<uint8_t> before(static_cast<uint8_t*>(dst->pData),
                                                  static_cast<uint8_t*>(dst->pData) + dst->uiSize);
                const int status = CLxBinPicBufAPI::FillHoles(dst.get(), src.get());
                const std::vector<uint8_t> after(static_cast<uint8_t*>(dst->pData),
                                                 static_cast<uint8_t*>(dst->pData) + dst->uiSize);
                // On success, the pixels must be the filled picture and every padding bit must
                // keep its random value.
                if (status == 0) {
                    EXPECT_EQ(dst.pixels(), filled);
                    for (uint32_t y = 0; y < dst->uiHeight; ++y)
                        for (uint32_t x = dst->uiWidth; x < dst->uiWidthBytes * 8; ++x)
                            ASSERT_EQ(dst.at(x, y),
                                      (before[y * dst->uiWidthBytes + x / 8] >> (7 - x % 8)) & 1)
                                << "padding " << x << ", " << y;
                } else {
                    refused = true;
                    // The only refusal accepted is -3, and then every byte of the destination,
                    // padding included, must equal the snapshot.
                    ASSERT_EQ(status, -3);
                    EXPECT_EQ(after, before);
                }
                const int inPlace = CLxBinPicBufAPI::FillHoles(src.get(), src.get());
                if (inPlace == 0) {
                    // The loop ends only when the separate and the in-place call both succeed in
                    // the same round.
                    done = status == 0;
                    EXPECT_EQ(src.pixels(), filled);
                    // Restores the source's original pixels so the next round fills the same
                    // picture again.
                    for (uint32_t y = 0; y < src->uiHeight; ++y)
                        for (uint32_t x = 0; x < src->uiWidth; ++x)
                            src.set(x, y, pixels[size_t(y) * src->uiWidth + x] != 0);
                } else {
                    refused = true;
                    ASSERT_EQ(inPlace, -3);
                    // A refused in-place call must leave the source's pixels as they were.
                    EXPECT_EQ(src.pixels(), pixels);
                }
            });
        // In place the marks always need a copy, which the first refusal
        // denies.
        EXPECT_TRUE(refused);
        // Shows that some grant below 64 lets both calls finish.
        EXPECT_TRUE(done);
    }
}

// Each thread floods in a working block of its own.
TEST(BinFillHoles, ThreadsFillAtOnce)
{
    std::mt19937 rng(78);
    BinPicture src[3] = {BinPicture(300, 200), BinPicture(130, 410), BinPicture(640, 90)};
    std::vector<uint8_t> want[3];
    // Reference results are made on one thread before any thread starts.
    for (int i = 0; i < 3; ++i) {
        src[i].randomise(rng, 0.4 + 0.1 * i);
        BinPicture dst(src[i]->uiWidth, src[i]->uiHeight);
        ASSERT_EQ(0, CLxBinPicBufAPI::FillHoles(dst.get(), src[i].get()));
        want[i] = dst.pixels();
    }
    int failures[3] = {};
    // Each thread writes only its own destination and its own failure slot; the sources are only
    // read.
    auto run = [&](int i) {
        BinPicture dst(src[i]->uiWidth, src[i]->uiHeight);
        for (int round = 0; round < 40; ++round)
            if (CLxBinPicBufAPI::FillHoles(dst.get(), src[i].get()) != 0 || dst.pixels() != want[i])
                ++failures[i];
    };
    std::thread a(run, 0), b(run, 1), c(run, 2);
    a.join();
    b.join();
    c.join();
    // The counts are read only after all three threads have joined.
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
    EXPECT_EQ(failures[2], 0);
}

TEST(BinConditionalDilate, KeepsComponentsTouchingTheMarker)
{
    const Rows mask = {"##...#", "#...#.", "...#..", "##....", "##..##"};
    BinPicture k(6, 5), m(6, 5), d(6, 5);
    Draw(k, mask);

    // An empty marker reaches nothing, so the result is empty.
    ASSERT_EQ(0, CLxBinPicBufAPI::ConditionalDilate(d.get(), m.get(), k.get()));
    EXPECT_EQ(Rows(5, "......"), Read(d));

    // With the mask as its own marker, every component is kept, giving the mask back.
    ASSERT_EQ(0, CLxBinPicBufAPI::ConditionalDilate(d.get(), k.get(), k.get()));
    EXPECT_EQ(mask, Read(d));

    // Marker pixel (3, 2) reaches the diagonal line; the marker is the
    // destination.
    Draw(m, {"......", "......", "...#..", "......", "......"});
    ASSERT_EQ(0, CLxBinPicBufAPI::ConditionalDilate(m.get(), m.get(), k.get()));
    // The three diagonal pixels form one component, so diagonal steps join set pixels here;
    // components the marker does not touch stay clear.
    EXPECT_EQ((Rows{".....#", "....#.", "...#..", "......", "......"}), Read(m));

    BinPicture other(5, 5);
    // A size mismatch, whether in the destination or in the marker, gives -9.
    EXPECT_EQ(-9, CLxBinPicBufAPI::ConditionalDilate(d.get(), other.get(), k.get()));
    EXPECT_EQ(-9, CLxBinPicBufAPI::ConditionalDilate(other.get(), k.get(), k.get()));
}

TEST(BinClean, RemovesObjectsTheErosionWipesOut)
{
    const Rows in = {"..........", ".###...##.", ".###...##.", ".###......", "..........",
                     "....#.....", "...###....", "....#.....", ".........."};
    Pictures p(in);
    // With one pass and true, the 3 x 3 block survives and is kept whole, while the 2 x 2 block
    // and the plus-shaped cross are removed.
    ASSERT_EQ(0, CLxBinPicBufAPI::Clean3x3(p.dst.get(), p.src.get(), 1, true));
    EXPECT_EQ((Rows{"..........", ".###......", ".###......", ".###......", "..........",
                    "..........", "..........", "..........", ".........."}),
              Read(p.dst));
    // The 2 x 2 erosion also keeps the 2 x 2 block, but the cross holds no 2 x 2 square and is
    // still removed.
    ASSERT_EQ(0, CLxBinPicBufAPI::Clean2x2(p.dst.get(), p.src.get(), 1, true));
    EXPECT_EQ((Rows{"..........", ".###...##.", ".###...##.", ".###......", "..........",
                    "..........", "..........", "..........", ".........."}),
              Read(p.dst));
    EXPECT_EQ(in, Read(p.src));
}

TEST(BinClean, HolesFilledAndSourceUntouched)
{
    const Rows in = {"##########", "#.######.#", "##########", "####...###",
                     "####...###", "####...###", "##########"};
    Pictures p(in);
    // With false the clear pixels are cleaned: the two one-pixel holes are filled, while the 3 x 3
    // hole survives the erosion and stays clear.
    ASSERT_EQ(0, CLxBinPicBufAPI::Clean3x3(p.dst.get(), p.src.get(), 1, false));
    EXPECT_EQ((Rows{"##########", "##########", "##########", "####...###", "####...###",
                    "####...###", "##########"}),
              Read(p.dst));
    EXPECT_EQ(in, Read(p.src));
}

TEST(BinClean, CountIsCappedByTheLongerSide)
{
    // A tall, narrow picture: a 4-wide bar needs 4 passes of the 2x2
    // erosion, more than width / 2 = 3; the cap at max(width, height) / 2
    // lets them run.
    BinPicture src(6, 40), dst(6, 40);
    for (uint32_t y = 5; y < 35; ++y)
        for (uint32_t x = 1; x < 5; ++x)
            src.set(x, y);
    ASSERT_EQ(0, CLxBinPicBufAPI::Clean2x2(dst.get(), src.get(), 3, true));
    // Three passes leave part of the 4-wide bar.
    EXPECT_FALSE(CLxBinPicBufAPI::IsEmpty(dst.get()));
    ASSERT_EQ(0, CLxBinPicBufAPI::Clean2x2(dst.get(), src.get(), 4, true));
    EXPECT_TRUE(CLxBinPicBufAPI::IsEmpty(dst.get()));
}

TEST(BinClean, UnequalSizesChangeNothing)
{
    // The widths differ (9 against 8); the set pixel at (1, 1) shows that each rejected call left
    // the destination alone.
    BinPicture src(8, 8), dst(9, 8);
    dst.set(1, 1);
    // All four clean variants take the same arguments, so one loop checks their size test.
    for (auto clean : {&CLxBinPicBufAPI::Clean2x2, &CLxBinPicBufAPI::Clean3x3,
                       &CLxBinPicBufAPI::Clean4x4Oct, &CLxBinPicBufAPI::Clean5x5Oct})
        EXPECT_EQ(-9, clean(dst.get(), src.get(), 1, false));
    EXPECT_EQ(-9, CLxBinPicBufAPI::FillHoles(dst.get(), src.get()));
    EXPECT_EQ(-9, CLxBinPicBufAPI::Smooth(dst.get(), src.get()));
    EXPECT_TRUE(dst.at(1, 1));
}

TEST(BinSmooth, MajorityOfThreeByThree)
{
    const Rows in = {"#......", ".......", "...#...", ".......", "..###..", "..#.#..", "..###.."};
    Pictures p(in);
    ASSERT_EQ(0, CLxBinPicBufAPI::Smooth(p.dst.get(), p.src.get()));
    // A pixel is set when at least 5 of the 9 pixels of its 3 x 3 block are set: the ring's corner
    // (2, 4) sees 3 and is cleared, its top middle (3, 4) sees 5 and stays, and its centre (3, 5)
    // sees 8 and is filled.
    EXPECT_EQ((Rows{".......", ".......", ".......", ".......", "...#...", "..###..", "..###.."}),
              Read(p.dst));
}

} // namespace
