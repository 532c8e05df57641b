// Grey erosion, dilation, opening and closing of picture buffers against
// per-pixel references at clamped coordinates.
#include <gtest/gtest.h>

#include <functional>

#include "filter_test_support.h"

using namespace filtertest;

namespace
{

// Fold callbacks for the reference. Each keeps the running minimum (minOf) or maximum (maxOf) of
// the accumulator and the sample, and the int32_t argument is unused here.
int64_t minOf(int64_t a, int64_t v, int32_t)
{
    return std::min(a, v);
}
int64_t maxOf(int64_t a, int64_t v, int32_t)
{
    return std::max(a, v);
}

// The single pass by definition: min (max) over the set elements.
std::unique_ptr<TestPic> reference(const TestPic& src, const SLxKernel& k, bool erode)
{
    // Each output sample is the fold of one component over the kernel placed at (x, y). Erosion
    // starts from INT64_MAX and dilation from INT64_MIN, so any covered sample replaces the start
    // value, and the result fits back into uint32_t.
    auto out = blankLike(src);
    const SLxPicBuf& r = src.rec();
    for (uint32_t y = 0; y < r.uiHeight; ++y)
        for (uint32_t x = 0; x < r.uiWidth; ++x)
            for (uint32_t c = 0; c < r.uiComps; ++c)
                out->set(x, y, c,
                         uint32_t(erode ? fold(src, k, x, y, c, INT64_MAX, minOf)
                                        : fold(src, k, x, y, c, INT64_MIN, maxOf)));
    return out;
}

struct NamedKernel {
    const char* name;
    const SLxKernel* kernel;
};

// Kernels shared by the single-pass test and the constant-picture test; the name only labels
// traces and failure messages.
const NamedKernel kKernels[] = {
    {"Square3", &CLxPicBufAPI::Square3},
    {"Square5", &CLxPicBufAPI::Square5},
    {"Cross3", &CLxPicBufAPI::Cross3},
    {"Lin_45", &CLxPicBufAPI::Lin_45},
    {"Oct4", &CLxPicBufAPI::Oct4},
    {"Square2", &CLxPicBufAPI::Square2},
    {"RegionalExtrema1", &CLxPicBufAPI::RegionalExtrema1},
};

TEST(PicBufMorph, SinglePassesMatchTheDefinition)
{
    // Every shared kernel at 8, 12 and 16 bits, eroded and dilated, on a 13 x 11 picture of two
    // components.
    for (uint32_t bits : {8u, 12u, 16u})
        for (const auto& nk : kKernels) {
            SCOPED_TRACE(std::string(nk.name) + " bits " + std::to_string(bits));
            auto src = patterned(13, 11, bits, 2, 3);
            for (bool erode : {true, false}) {
                auto dst = blankLike(*src);
                const int st = erode ? CLxPicBufAPI::Erode(dst->p(), src->p(), nk.kernel)
                                     : CLxPicBufAPI::Dilate(dst->p(), src->p(), nk.kernel);
                // ASSERT ends this kernel's checks on a non-zero status, so pixels of a refused
                // call are never compared.
                ASSERT_EQ(st, 0);
                expectSamePixels(*dst, *reference(*src, *nk.kernel, erode));
                // The destination's padding bytes must come through unwritten.
                EXPECT_TRUE(dst->paddingIntact());
            }
        }
}

TEST(PicBufMorph, OneDarkOrBrightPixelGrowsIntoAClippedSquare)
{
    // With px 0 the spot sits in the top-left corner, where the 3 x 3 square is clipped to columns
    // and rows 0..1. With px 4 it is interior and grows into the full block 3..5 on both axes.
    for (bool erode : {true, false})
        for (uint32_t px : {0u, 4u}) {
            TestPic src(9, 8, 8, 1, 4);
            // Erosion spreads the dark minimum (10 on 200) and dilation the bright maximum (200 on
            // 10), so in both cases it is the spot's value that grows.
            const uint32_t ground = erode ? 200 : 10, spot = erode ? 10 : 200;
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 9; ++x)
                    src.set(x, y, 0, ground);
            src.set(px, px, 0, spot);
            TestPic dst(9, 8, 8, 1, 4);
            ASSERT_EQ(erode ? CLxPicBufAPI::Erode(dst.p(), src.p(), &CLxPicBufAPI::Square3)
                            : CLxPicBufAPI::Dilate(dst.p(), src.p(), &CLxPicBufAPI::Square3),
                      0);
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 9; ++x) {
                    // Distance at most 1 from (px, px) on both axes. It is written as two signed
                    // differences per axis so the unsigned coordinates cannot wrap.
                    const bool near = int(x) - int(px) <= 1 && int(px) - int(x) <= 1 &&
                                      int(y) - int(px) <= 1 && int(px) - int(y) <= 1;
                    EXPECT_EQ(dst.get(x, y, 0), near ? spot : ground) << x << "," << y;
                }
        }
}

TEST(PicBufMorph, RepeatedSquaresEqualOneLargeClampedSquare)
{
    struct Case {
        uint32_t count, side;
    };
    // Square3 repeated n times must equal one square of side 2n + 1: 3 gives 7, 10 gives 21, 15
    // gives 31 and 2 gives 5. Even the 31-wide square is narrower than the 40 x 37 picture.
    for (const Case& cs : {Case{3, 7}, Case{10, 21}, Case{15, 31}, Case{2, 5}})
        for (uint32_t bits : {8u, 16u}) {
            SCOPED_TRACE("count " + std::to_string(cs.count) + " bits " + std::to_string(bits));
            auto src = patterned(40, 37, bits, 2, 7);
            auto big = squareKernel(cs.side);
            for (bool erode : {true, false}) {
                auto dst = blankLike(*src);
                ASSERT_EQ(erode ? CLxPicBufAPI::Erode(dst->p(), src->p(), &CLxPicBufAPI::Square3,
                                                      cs.count)
                                : CLxPicBufAPI::Dilate(dst->p(), src->p(), &CLxPicBufAPI::Square3,
                                                       cs.count),
                          0);
                // The reference folds the large square once with clamped coordinates, so the
                // border pixels check that repeated passes clamp the way a single big window does.
                expectSamePixels(*dst, *reference(*src, *big, erode));
            }
        }
}

// The clamped window of reach h around every pixel, by definition.
std::unique_ptr<TestPic> windowReference(const TestPic& src, int h, bool erode)
{
    auto out = blankLike(src);
    const SLxPicBuf& r = src.rec();
    const int w = int(r.uiWidth), ht = int(r.uiHeight);
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x)
            for (uint32_t c = 0; c < r.uiComps; ++c) {
                // Starts from the centre sample, which the clamped window always contains, so no
                // sentinel value is needed.
                uint32_t best = src.get(uint32_t(x), uint32_t(y), c);
                // The window is cut to the picture: at x = 1 with h = 3 and width 9 it spans
                // columns 0..4.
                for (int yy = std::max(y - h, 0); yy <= std::min(y + h, ht - 1); ++yy)
                    for (int xx = std::max(x - h, 0); xx <= std::min(x + h, w - 1); ++xx) {
                        const uint32_t v = src.get(uint32_t(xx), uint32_t(yy), c);
                        best = erode ? std::min(best, v) : std::max(best, v);
                    }
                out->set(uint32_t(x), uint32_t(y), c, best);
            }
    return out;
}

// Shapes whose lines end inside, at and just after a block of the column
// pass, the smallest the kernel fits, reaches beyond the picture.
TEST(PicBufMorph, RepeatedSquaresAtEveryShapeAndReach)
{
    struct Shape {
        uint32_t w, h, comps;
    };
    const Shape shapes[] = {{3, 3, 1},  {3, 9, 2},   {9, 3, 1},  {3, 40, 1},
                            {23, 7, 3}, {40, 37, 1}, {14, 15, 2}};
    for (const Shape& sh : shapes)
        for (uint32_t bits : {8u, 16u})
            for (uint32_t count : {2u, 3u, 4u, 7u, 11u, 15u, 20u}) {
                SCOPED_TRACE(std::to_string(sh.w) + "x" + std::to_string(sh.h) + " comps " +
                             std::to_string(sh.comps) + " bits " + std::to_string(bits) +
                             " count " + std::to_string(count));
                auto src = patterned(sh.w, sh.h, bits, sh.comps, count);
                // Square5 is used only for odd counts on pictures at least 5 x 5; every three-wide
                // or three-high shape and every even count uses Square3.
                const SLxKernel* k = sh.w >= 5 && sh.h >= 5 && count % 2 ? &CLxPicBufAPI::Square5
                                                                         : &CLxPicBufAPI::Square3;
                // The summed reach is the centre row times the count. A centre row of 1 with count
                // 20 reaches 20 pixels, more than most sides here, and windowReference clamps it
                // to the picture.
                const int reach = int(k->uiCenterRow * count);
                for (bool erode : {true, false}) {
                    auto dst = blankLike(*src);
                    ASSERT_EQ(erode ? CLxPicBufAPI::Erode(dst->p(), src->p(), k, count)
                                    : CLxPicBufAPI::Dilate(dst->p(), src->p(), k, count),
                              0);
                    expectSamePixels(*dst, *windowReference(*src, reach, erode));
                    EXPECT_TRUE(dst->paddingIntact());
                }
            }
}

// Passes of 21 x 21 do not fit a 16 x 16 picture; the summed reach still
// defines the result: every sample becomes the picture's extreme.
TEST(PicBufMorph, RepeatedSquareLargerThanThePictureGivesItsExtreme)
{
    auto src = patterned(16, 16, 8, 1, 5);
    // lo and hi start at the opposite 8-bit extremes, so the first sample replaces both.
    uint32_t lo = 255, hi = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            lo = std::min(lo, src->get(x, y, 0));
            hi = std::max(hi, src->get(x, y, 0));
        }
    auto dst = blankLike(*src);
    // Fifteen Square3 passes reach 15 pixels. The farthest pixels of a 16 x 16 picture, (0, 0) and
    // (15, 15), are 15 apart on each axis, so every window covers the whole picture.
    ASSERT_EQ(CLxPicBufAPI::Erode(dst->p(), src->p(), &CLxPicBufAPI::Square3, 15), 0);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(dst->get(x, y, 0), lo);
    // dst is reused, and every sample is checked again below, so anything left over from the
    // erosion would show.
    ASSERT_EQ(CLxPicBufAPI::Dilate(dst->p(), src->p(), &CLxPicBufAPI::Square3, 15), 0);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(dst->get(x, y, 0), hi);
}

TEST(PicBufMorph, OnePixelSquareCopies)
{
    auto one = squareKernel(1);
    auto src = patterned(7, 5, 12, 3, 1);
    auto dst = blankLike(*src);
    // A one-pixel square makes each pass the identity, so four erosions and an opening must both
    // reproduce the source.
    ASSERT_EQ(CLxPicBufAPI::Erode(dst->p(), src->p(), one.get(), 4), 0);
    expectSamePixels(*dst, *src);
    auto dst2 = blankLike(*src);
    ASSERT_EQ(CLxPicBufAPI::Open(dst2->p(), src->p(), one.get()), 0);
    expectSamePixels(*dst2, *src);
}

void mirrorCentre(SLxKernel& k)
{
    // Reflects the centre within the kernel. A 2 x 2 kernel centred at (0, 0) gets (1, 1), and a
    // centre at column 1 of four columns moves to column 2.
    k.uiCenterRow = k.uiNRows - k.uiCenterRow - 1;
    k.uiCenterCol = k.uiNCols - k.uiCenterCol - 1;
}

// Loops of single calls with the centres of the repetition: the first group
// mirrors after each pass, the second undoes the first in reverse order.
std::unique_ptr<TestPic> openCloseByPasses(const TestPic& src, const SLxKernel& kernel,
                                           uint32_t count, bool open)
{
    auto cur = blankLike(src);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros compile only in functions returning
    // void and this one returns the picture.
    EXPECT_EQ(CLxPicBufAPI::Copy(cur->p(), &src.rec()), 0);
    const auto pass = [&](bool erode, bool mirror) {
        // Each pass mirrors its own copy of the kernel, so the caller's kernel and later passes
        // are not affected.
        auto kk = std::make_unique<SLxKernel>(kernel);
        if (mirror)
            mirrorCentre(*kk);
        // A fresh destination per pass keeps source and destination apart; cur then takes the
        // result, and the previous picture is released.
        auto next = blankLike(src);
        EXPECT_EQ(erode ? CLxPicBufAPI::Erode(next->p(), cur->p(), kk.get())
                        : CLxPicBufAPI::Dilate(next->p(), cur->p(), kk.get()),
                  0);
        cur = std::move(next);
    };
    // The first group mirrors on odd i and the second on odd count + j. For count 3 that is plain,
    // mirrored, plain, then mirrored, plain, mirrored; for count 2 it is plain, mirrored, then
    // plain, mirrored.
    for (uint32_t i = 0; i < count; ++i)
        pass(open, i % 2 == 1);
    // The second group runs the opposite operation: dilations after the erosions of an opening,
    // and erosions after the dilations of a closing.
    for (uint32_t j = 0; j < count; ++j)
        pass(!open, (count + j) % 2 == 1);
    return cur;
}

TEST(PicBufMorph, OpenAndCloseUndoTheirPassesInReverse)
{
    auto corner2 = makeKernel(2, 2, 0, 0, {1, 1, 1, 1});
    auto lopsided = makeKernel(1, 4, 0, 1, {1, 1, 0, 1});
    // The two built kernels plus Cross3 and Square3, each with counts 1 to 3, for both Open and
    // Close.
    for (const SLxKernel* k :
         {corner2.get(), lopsided.get(), &CLxPicBufAPI::Cross3, &CLxPicBufAPI::Square3})
        for (uint32_t count : {1u, 2u, 3u})
            for (bool open : {true, false}) {
                SCOPED_TRACE("count " + std::to_string(count) + (open ? " open" : " close"));
                auto src = patterned(12, 10, 16, 1, 9);
                auto dst = blankLike(*src);
                ASSERT_EQ(open ? CLxPicBufAPI::Open(dst->p(), src->p(), k, count)
                               : CLxPicBufAPI::Close(dst->p(), src->p(), k, count),
                          0);
                expectSamePixels(*dst, *openCloseByPasses(*src, *k, count, open));
            }
}

// Squares of one sweep open, close and take the gradient a pair of rows at
// a time; each equals its erosion and dilation made whole, one after the
// other, at odd and even heights, reaches 1 to 4 and squares as large as
// the picture, in place too.
TEST(PicBufMorph, SquareOpenCloseAndGradientEqualTheirWholePasses)
{
    struct Case {
        uint32_t width, height, bits, comps;
        const SLxKernel* kernel;
        uint32_t count;
    };
    // Heights 9, 17, 3 and 21 are odd, and 10 and 12 are even. Square3 with count 4 spans 9 x 9,
    // the whole first picture.
    const Case cases[] = {
        {9, 9, 8, 1, &CLxPicBufAPI::Square3, 4},    {13, 10, 16, 3, &CLxPicBufAPI::Square5, 1},
        {40, 17, 16, 1, &CLxPicBufAPI::Square3, 1}, {7, 3, 8, 2, &CLxPicBufAPI::Square3, 1},
        {33, 12, 12, 1, &CLxPicBufAPI::Square5, 2}, {6, 21, 8, 1, &CLxPicBufAPI::Square3, 3},
    };
    using Op = int (*)(SLxPicBuf*, const SLxPicBuf*, const SLxKernel*, uint32_t);
    for (const Case& c : cases)
        for (const char* name : {"open", "close", "gradient"}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(c.width) + "x" +
                         std::to_string(c.height) + " count " + std::to_string(c.count));
            auto src = patterned(c.width, c.height, c.bits, c.comps, c.width + c.height);
            const std::string op = name;
            auto first = blankLike(*src), second = blankLike(*src), expected = blankLike(*src);
            // Opening and the gradient start with the erosion, and closing starts with the
            // dilation.
            const Op firstPass = op == "close" ? Op(CLxPicBufAPI::Dilate) : Op(CLxPicBufAPI::Erode);
            const Op secondPass =
                op == "close" ? Op(CLxPicBufAPI::Erode) : Op(CLxPicBufAPI::Dilate);
            ASSERT_EQ(firstPass(first->p(), src->p(), c.kernel, c.count), 0);
            if (op == "gradient") {
                // The gradient takes both passes from the source and subtracts the erosion from
                // the dilation. Open and close instead chain the second pass onto the first.
                ASSERT_EQ(secondPass(second->p(), src->p(), c.kernel, c.count), 0);
                ASSERT_EQ(CLxPicBufAPI::Substract(expected->p(), second->p(), first->p()), 0);
            } else {
                ASSERT_EQ(secondPass(expected->p(), first->p(), c.kernel, c.count), 0);
            }
            const Op whole = op == "open"    ? Op(CLxPicBufAPI::Open)
                             : op == "close" ? Op(CLxPicBufAPI::Close)
                                             : Op(CLxPicBufAPI::GradientMorpho);
            auto dst = blankLike(*src);
            ASSERT_EQ(whole(dst->p(), src->p(), c.kernel, c.count), 0);
            expectSamePixels(*dst, *expected);
            // The in-place run comes last because it overwrites src, from which expected was
            // built; src is made anew for each case and operation.
            ASSERT_EQ(whole(src->p(), src->p(), c.kernel, c.count), 0);
            expectSamePixels(*src, *expected);
        }
}

TEST(PicBufMorph, ConstantPictureStaysConstant)
{
    TestPic src(10, 9, 12, 2, 4);
    for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 0; x < 10; ++x)
            src.setPixel(x, y, {1234, 77});
    using Op = int (*)(SLxPicBuf*, const SLxPicBuf*, const SLxKernel*, uint32_t);
    // The minimum and maximum over a constant neighbourhood are the constant itself, so all four
    // operations must keep {1234, 77} at every pixel for every kernel. 1234 fits the 12-bit range
    // 0..4095.
    const Op ops[] = {CLxPicBufAPI::Erode, CLxPicBufAPI::Dilate, CLxPicBufAPI::Open,
                      CLxPicBufAPI::Close};
    for (const auto& nk : kKernels)
        for (Op op : ops) {
            TestPic dst(10, 9, 12, 2, 4);
            ASSERT_EQ(op(dst.p(), src.p(), nk.kernel, 2), 0) << nk.name;
            expectSamePixels(dst, src);
        }
}

TEST(PicBufMorph, InPlaceWorksFromACopy)
{
    auto src = patterned(11, 9, 8, 1, 2);
    // The reference is built before the call, since the in-place erosion overwrites src.
    auto expected = reference(*src, CLxPicBufAPI::Cross3, true);
    ASSERT_EQ(CLxPicBufAPI::Erode(src->p(), src->p(), &CLxPicBufAPI::Cross3), 0);
    expectSamePixels(*src, *expected);
    auto src2 = patterned(30, 30, 8, 1, 2);
    // Four Square3 passes equal one 9 x 9 square, hence squareKernel(9) for the reference.
    auto big = reference(*src2, *squareKernel(9), false);
    ASSERT_EQ(CLxPicBufAPI::Dilate(src2->p(), src2->p(), &CLxPicBufAPI::Square3, 4), 0);
    expectSamePixels(*src2, *big);
}

TEST(PicBufMorph, BadArgumentsLeaveTheDestinationUntouched)
{
    auto src = patterned(6, 5, 8, 1, 1);
    // A 7 x 7 kernel is wider than the 6 x 5 picture, which the two "too large" cases rely on.
    auto wide = squareKernel(7);
    // other has 16 bits against src's 8. Its case writes into other, not the checked destination,
    // so for it only the status is tested.
    TestPic other(6, 5, 16, 1, 4);
    struct Case {
        const char* what;
        int expected;
        std::function<int(SLxPicBuf*)> call;
    };
    const Case cases[] = {
        {"count 0", -9,
         [&](SLxPicBuf* d) {
             return CLxPicBufAPI::Erode(d, src->p(), &CLxPicBufAPI::Square3, 0u);
         }},
        {"no kernel", -9, [&](SLxPicBuf* d) { return CLxPicBufAPI::Dilate(d, src->p(), nullptr); }},
        {"no kernel, count", -9,
         [&](SLxPicBuf* d) { return CLxPicBufAPI::Erode(d, src->p(), nullptr, 2u); }},
        {"kernel too large", -9,
         [&](SLxPicBuf* d) { return CLxPicBufAPI::Erode(d, src->p(), wide.get(), 2u); }},
        {"open too large", -9,
         [&](SLxPicBuf* d) { return CLxPicBufAPI::Open(d, src->p(), wide.get()); }},
        {"close count 0", -9,
         [&](SLxPicBuf* d) { return CLxPicBufAPI::Close(d, src->p(), &CLxPicBufAPI::Cross3, 0u); }},
        {"other bits", -9,
         [&](SLxPicBuf*) {
             return CLxPicBufAPI::Erode(other.p(), src->p(), &CLxPicBufAPI::Square3);
         }},
    };
    for (const Case& c : cases) {
        auto dst = blankLike(*src);
        // Snapshot of the destination; each refused call must leave it byte for byte the same.
        const auto before = dst->bytes();
        EXPECT_EQ(c.call(dst->p()), c.expected) << c.what;
        EXPECT_EQ(dst->bytes(), before) << c.what;
    }
    // 20 bits per component is refused with -2 instead of -9, and must likewise leave the
    // destination untouched.
    TestPic deep(6, 5, 20, 1, 4), deepDst(6, 5, 20, 1, 4);
    deep.fillPattern(1);
    const auto before = deepDst.bytes();
    EXPECT_EQ(CLxPicBufAPI::Erode(deepDst.p(), deep.p(), &CLxPicBufAPI::Square3, 2), -2);
    EXPECT_EQ(deepDst.bytes(), before);
}

} // namespace
