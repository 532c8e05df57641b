// Weight functions and the contributor lists of the filtered stretch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gnr_picture/picmemAPI/LxStretchFilters.h"
#include "gnr_picture/picmemAPI/stretch/LxContributors.h"

using lxstretch::ContributorLists;
using lxstretch::ListShape;

namespace
{

// The tabled cases fit 1 - |t| for the triangle. For the B-spline they fit 0.75 - t² when |t| <
// 0.5, then (1.5 - |t|)² / 2 up to 1.5, and zero beyond.
TEST(StretchFilters, WeightsOfTheTriangleAndTheBSpline)
{
    struct Case {
        double (*f)(double);
        double t, weight;
    };
    const Case cases[] = {
        {filter_triangle, 0.0, 1.0},     {filter_triangle, 0.5, 0.5},
        {filter_triangle, -0.25, 0.75},  {filter_triangle, 1.0, 0.0},
        {filter_triangle, -3.0, 0.0},    {filter_bspline2, 0.0, 0.75},
        {filter_bspline2, 0.25, 0.6875}, {filter_bspline2, 0.5, 0.5},
        {filter_bspline2, -1.0, 0.125},  {filter_bspline2, 1.25, 0.03125},
        {filter_bspline2, 1.5, 0.0},     {filter_bspline2, -7.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.f(c.t), c.weight) << c.t;
}

ListShape wholeLine(uint32_t in, uint32_t out, double (*f)(double), uint32_t radius)
{
    // Builds lists for all out outputs, with taps held inside columns 0 to in - 1.
    return lxstretch::clampedShape(in, out, 0, out, 0.0, 0, int64_t(in) - 1, f, radius);
}

// A tap with the source column or line it reads.
struct Entry {
    int64_t index;
    uint32_t weight;
};

std::vector<Entry> listOf(const ContributorLists& lists, uint32_t i)
{
    std::vector<Entry> entries;
    // Turns each tap of list i into the column it reads and its weight.
    for (uint32_t t = 0; t < lists.count(i); ++t)
        entries.push_back({int64_t(lists.index(lists.taps(i)[t])), lists.taps(i)[t].weight});
    return entries;
}

std::string describe(const std::vector<Entry>& taps)
{
    std::string s;
    // Lists are compared as strings, so a mismatch prints every tap.
    for (const Entry& t : taps)
        s += "{" + std::to_string(t.index) + "," + std::to_string(t.weight) + "}";
    return s;
}

TEST(StretchContributors, TriangleAtScaleOneIsTheIdentity)
{
    const ContributorLists lists(wholeLine(9, 9, filter_triangle, 2));
    ASSERT_TRUE(lists.valid());
    // A weight of 65536 stands for 1.0 in these lists.
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(describe(listOf(lists, i)), "{" + std::to_string(i) + ",65536}");
}

TEST(StretchContributors, BSplineAtScaleOneSmoothsOneSixOne)
{
    const ContributorLists lists(wholeLine(6, 6, filter_bspline2, 3));
    ASSERT_TRUE(lists.valid());
    // 8192 : 49152 : 8192 is 0.125 : 0.75 : 0.125.
    EXPECT_EQ(describe(listOf(lists, 3)), "{2,8192}{3,49152}{4,8192}");
    // At the edges the outer tap is clamped onto the edge sample.
    EXPECT_EQ(describe(listOf(lists, 0)), "{0,8192}{0,49152}{1,8192}");
    EXPECT_EQ(describe(listOf(lists, 5)), "{4,8192}{5,49152}{5,8192}");
}

// The lists as the rule gives them, computed here tap by tap, taps held
// inside [lo, hi].
std::vector<Entry> expectedList(uint32_t in, uint32_t out, uint32_t i, double (*f)(double),
                                uint32_t radius, int64_t lo, int64_t hi)
{
    // When reducing, the support widens by the ratio and the filter is stretched by it and divided
    // by it. When enlarging, the filter is used as it is.
    const double scale = double(in) / out;
    const double support = out < in ? std::ceil(radius * scale) : radius;
    // Maps the output pixel's centre into source coordinates. For 10 to 3 the scale is 3.33, and
    // output 0 centres at 1.17.
    const double centre = (i + 0.5) * scale - 0.5;
    std::vector<Entry> taps;
    // Scans two columns beyond the support on each side and drops zero weights. A weight comes
    // from the unclamped distance and its column is clamped afterwards, so edge taps can repeat a
    // column.
    for (int64_t j = int64_t(std::floor(centre - support / 2 - 2));
         j <= int64_t(std::ceil(centre + support / 2 + 2)); ++j) {
        const double d = double(j) - centre;
        const double w = scale <= 1.0 ? f(d) : f(d / scale) / scale;
        if (w != 0.0)
            taps.push_back({std::min(std::max(j, lo), hi), uint32_t(int(w * 65536.0))});
    }
    // Rescales the truncated weights so they sum to 65536. What truncation loses goes to the
    // middle tap, taps.size() / 2.
    uint32_t sum = 0, scaled = 0;
    for (const Entry& t : taps)
        sum += t.weight;
    for (Entry& t : taps) {
        t.weight = uint32_t(uint64_t(t.weight) * 65536 / sum);
        scaled += t.weight;
    }
    taps[taps.size() / 2].weight += 65536 - scaled;
    return taps;
}

// Among them whole and half ratios, whose lists of one phase repeat along
// the line.
struct ScaleCase {
    uint32_t in, out;
    double (*f)(double);
    uint32_t radius;
};

const ScaleCase kScales[] = {
    {10, 3, filter_triangle, 2},   {10, 3, filter_bspline2, 3},    {3, 17, filter_triangle, 2},
    {3, 17, filter_bspline2, 3},   {16, 4, filter_triangle, 2},    {1000, 7, filter_bspline2, 3},
    {7, 6, filter_bspline2, 3},    {1, 5, filter_triangle, 2},     {5, 1, filter_bspline2, 3},
    {64, 16, filter_bspline2, 3},  {200, 100, filter_triangle, 2}, {96, 64, filter_bspline2, 3},
    {150, 50, filter_triangle, 2},
};

TEST(StretchContributors, EveryListSumsTo65536WithTheRemainderInTheMiddle)
{
    for (const ScaleCase& c : kScales) {
        const ContributorLists lists(wholeLine(c.in, c.out, c.f, c.radius));
        ASSERT_TRUE(lists.valid());
        for (uint32_t i = 0; i < c.out; ++i) {
            const std::vector<Entry> taps = listOf(lists, i);
            uint64_t sum = 0;
            for (const Entry& t : taps) {
                sum += t.weight;
                // Every tap must read a column inside the line.
                EXPECT_GE(t.index, 0);
                EXPECT_LT(t.index, int64_t(c.in));
            }
            EXPECT_EQ(sum, 65536u) << c.in << " to " << c.out << ", list " << i;
            EXPECT_EQ(describe(taps),
                      describe(expectedList(c.in, c.out, i, c.f, c.radius, 0, int64_t(c.in) - 1)))
                << c.in << " to " << c.out << ", list " << i;
        }
    }
}

// A window inside a wider line: taps beyond the window keep the columns
// they read, left of it negative.
TEST(StretchContributors, TapsHeldInsideTheLineAroundTheWindowKeepTheirColumns)
{
    for (const ScaleCase& c : kScales) {
        // lo and hi stand for a line reaching five columns left of the window and four columns
        // right of it.
        const int64_t lo = -5, hi = int64_t(c.in) + 4;
        const ContributorLists lists(
            lxstretch::clampedShape(c.in, c.out, 0, c.out, 0.0, lo, hi, c.f, c.radius));
        ASSERT_TRUE(lists.valid());
        for (uint32_t i = 0; i < c.out; ++i)
            EXPECT_EQ(describe(listOf(lists, i)),
                      describe(expectedList(c.in, c.out, i, c.f, c.radius, lo, hi)))
                << c.in << " to " << c.out << ", list " << i;
    }
}

TEST(StretchContributors, ReductionByFourStretchesTheTriangleOverEightTaps)
{
    const ContributorLists lists(wholeLine(64, 16, filter_triangle, 2));
    ASSERT_TRUE(lists.valid());
    // Centre of output 5: 21.5; taps 18 to 25 at distances 3.5 ... 3.5,
    // weights (1 - |d| / 4) / 4: 1/32, 3/32, 5/32, 7/32, 7/32, ...
    EXPECT_EQ(describe(listOf(lists, 5)),
              "{18,2048}{19,6144}{20,10240}{21,14336}{22,14336}{23,10240}{24,6144}{25,2048}");
}

// Weights below 1/65536 all truncate to 0: the list falls back to the tap
// nearest the centre.
double tinyEverywhere(double)
{
    return 1e-6;
}

TEST(StretchContributors, AZeroWeightSumTakesTheCentreTap)
{
    // At 10 to 4 the scale is 2.5. Output 0 centres at 0.75 and falls back to column 1; output 3
    // centres at 8.25 and falls back to column 8.
    const ContributorLists lists(wholeLine(10, 4, tinyEverywhere, 3));
    ASSERT_TRUE(lists.valid());
    for (uint32_t i = 0; i < 4; ++i) {
        const double centre = (i + 0.5) * 2.5 - 0.5;
        EXPECT_EQ(describe(listOf(lists, i)),
                  "{" + std::to_string(int64_t(std::floor(centre + 0.5))) + ",65536}");
    }
}

TEST(StretchContributors, TapsOutsideTheUseRangeAreNotConsidered)
{
    // Output 0..5 at scale 1 over source columns of which only 2..3 hold
    // data: columns without a tap there get an empty list.
    ListShape shape = wholeLine(6, 6, filter_bspline2, 3);
    shape.useLo = shape.clampLo = 2;
    shape.useHi = shape.clampHi = 3;
    shape.emptyWhenUnused = true;
    const ContributorLists lists(shape);
    ASSERT_TRUE(lists.valid());
    EXPECT_EQ(lists.count(0), 0u);
    // Output 1's taps read columns 0, 1 and 2. Only column 2 is in the use range, so it takes the
    // whole weight.
    EXPECT_EQ(describe(listOf(lists, 1)), "{2,65536}");
    // 49152 and 8192 sum to 57344. Rescaled to 65536 they truncate to 56173 and 9362, and the 1
    // left over goes to the middle tap, index 1 of two.
    EXPECT_EQ(describe(listOf(lists, 2)), "{2,56173}{3,9363}"); // 0.75 : 0.125, renormalised
    EXPECT_EQ(describe(listOf(lists, 4)), "{3,65536}");
    EXPECT_EQ(lists.count(5), 0u);
}

} // namespace
