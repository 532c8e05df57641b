// Autocontrast of picture buffers: the tables from the histogram ends, the
// stretch they make and applying tables by format.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gnr_picture/lut/LxLut.h"
#include "picbuf_test_support.h"

using picbuftest::TestPic;

namespace
{

using API = CLxPicBufAPI;
using Pixel = std::vector<uint32_t>;

// The table holds bytes when the destination has 8 bits or fewer and 16-bit entries otherwise.
uint32_t entry(const SLxLut& lut, uint32_t i)
{
    return lut.uiDstBits <= 8 ? static_cast<const uint8_t*>(lut.pTable)[i]
                              : static_cast<const uint16_t*>(lut.pTable)[i];
}

// A ramp of 50 .. 200 over 151 pixels, in every component.
void fillRamp(TestPic& pic)
{
    // Only row 0 is filled; with a width of 151 the samples run from 50 to 200.
    for (uint32_t x = 0; x < pic->uiWidth; ++x)
        for (uint32_t c = 0; c < pic->uiComps; ++c)
            pic.set(x, 0, c, 50 + x);
}

TEST(PicBufAutocontrast, SingleTableFromTheEnds)
{
    TestPic pic(151, 1, 8, 1);
    fillRamp(pic);
    SLxLut lut;
    // With these small fractions the ends are the ramp's own 50 and 200, and the table maps them
    // linearly to 0 and 255, so 125 gives 75 x 255 / 150 = 127.5, truncated to 127.
    ASSERT_EQ(API::AllocAutocontrastLut(&lut, pic.p(), 0.001, 0.001, 1, false, nullptr), 0);
    EXPECT_EQ(lut.uiSrcBits, 8);
    EXPECT_EQ(lut.uiDstBits, 8);
    EXPECT_EQ(entry(lut, 50), 0u);
    EXPECT_EQ(entry(lut, 125), 127u);
    EXPECT_EQ(entry(lut, 200), 255u);
    SLxLut::Free(&lut);
    // Fractions of 0: the whole range, the identity.
    ASSERT_EQ(API::AllocAutocontrastLut(&lut, pic.p(), 0, -1, 1, false, nullptr), 0);
    EXPECT_EQ(entry(lut, 77), 77u);
    SLxLut::Free(&lut);
    // To display from 12 bits.
    TestPic deep(151, 1, 12, 1);
    fillRamp(deep);
    // The true argument asks for a table into 8 bits, so a 12-bit source still maps its top end to
    // 255.
    ASSERT_EQ(API::AllocAutocontrastLut(&lut, deep.p(), 0.001, 0.001, 1, true, nullptr), 0);
    EXPECT_EQ(lut.uiSrcBits, 12);
    EXPECT_EQ(lut.uiDstBits, 8);
    EXPECT_EQ(entry(lut, 200), 255u);
    SLxLut::Free(&lut);
}

TEST(PicBufAutocontrast, ColouredDisplayTables)
{
    TestPic pic(151, 1, 8, 2);
    fillRamp(pic);
    const uint32_t colours[2] = {0x000000FF, 0x0000FF00}; // red, green
    SLxLut lut;
    // With three destination components and one colour per source component there is one table per
    // component, two here.
    ASSERT_EQ(API::AllocAutocontrastLut(&lut, pic.p(), 0.001, 0.001, 3, true, colours), 0);
    EXPECT_EQ(lut.uiLutCount, 2);
    EXPECT_EQ(lut.uiDstComps, 3);
    // Each component's table has one row per level holding three bytes; red lands in byte 2 and
    // green in byte 1, as the checks show.
    const auto rows = static_cast<uint8_t* const* const*>(lut.pTable);
    EXPECT_EQ(rows[0][200][2], 255); // red of component 0 at the high end
    EXPECT_EQ(rows[0][200][1], 0);
    EXPECT_EQ(rows[1][200][1], 255);
    EXPECT_EQ(rows[1][50][1], 0);
    SLxLut::Free(&lut);
}

TEST(PicBufAutocontrast, PerComponentTables)
{
    TestPic pic(151, 1, 8, 3);
    fillRamp(pic);
    // Component 1 is replaced with 100 to 175, so its ends differ from those of the other
    // components.
    for (uint32_t x = 0; x < 151; ++x)
        pic.set(x, 0, 1, 100 + x / 2); // 100 .. 175
    SLxLut lut;
    // Mask 0x3 covers components 0 and 1, so each of them is stretched between its own ends.
    ASSERT_EQ(API::AllocAutocontrastLutPerComp(&lut, pic.p(), 0.001, 0.001, 0x3, false, nullptr),
              0);
    // The per-component table is indexed by level first, then by component.
    const auto rows = static_cast<uint8_t* const*>(lut.pTable);
    EXPECT_EQ(rows[200][0], 255);
    EXPECT_EQ(rows[175][1], 255);
    EXPECT_EQ(rows[100][1], 0);
    EXPECT_EQ(rows[77][2], 77); // outside the mask: the identity
    SLxLut::Free(&lut);
}

TEST(PicBufAutocontrast, AutocontrastStretchesAndRefusesFlatPictures)
{
    TestPic src(151, 1, 8, 1), dst(151, 1, 8, 1);
    fillRamp(src);
    API::Copy(dst.p(), src.p());
    ASSERT_EQ(API::Autocontrast(dst.p(), src.p(), 0.001, 0.001, 1), 0);
    EXPECT_EQ(dst.get(0, 0, 0), 0u);
    EXPECT_EQ(dst.get(150, 0, 0), 255u);
    // Run in place on the stretched result, the top sample stays at 255.
    ASSERT_EQ(API::AutocontrastPerComp(dst.p(), dst.p(), 0.001, 0.001, 1), 0);
    EXPECT_EQ(dst.get(150, 0, 0), 255u);

    TestPic flat(5, 2, 8, 1);
    // A picture in which every sample is 9 has no range to stretch, so it is refused with -4 and
    // the output keeps its bytes.
    std::memset(flat->pData, 9, flat->uiSize);
    TestPic out(5, 2, 8, 1);
    out.fillPattern();
    const std::vector<uint8_t> before = out.bytes();
    EXPECT_EQ(API::Autocontrast(out.p(), flat.p(), 0.01, 0.01, 1), -4);
    EXPECT_EQ(out.bytes(), before);
    TestPic other(4, 2, 8, 1);
    // A destination of another size and a null destination are refused with the same -4.
    EXPECT_EQ(API::Autocontrast(other.p(), flat.p(), 0.01, 0.01, 1), -4);
    EXPECT_EQ(API::Autocontrast(nullptr, flat.p(), 0.01, 0.01, 1), -4);
    SLxLut lut;
    EXPECT_EQ(API::AllocAutocontrastLut(nullptr, flat.p(), 0.01, 0.01, 1, false, nullptr), -4);
    EXPECT_EQ(API::AllocAutocontrastLut(&lut, nullptr, 0.01, 0.01, 1, false, nullptr), -4);
}

TEST(PicBufAutocontrast, ApplyLutsChoosesByFormat)
{
    TestPic src(4, 2, 8, 1), grey(4, 2, 8, 1), colour(4, 2, 8, 3), wide(5, 2, 8, 1);
    src.fillPattern();
    SLxLut lut;
    // A single 8-to-8 table that inverts each level, 255 - i.
    ASSERT_EQ(SLxLut::AllocSingle(&lut, 8, 8), 0);
    for (uint32_t i = 0; i < 256; ++i)
        static_cast<uint8_t*>(lut.pTable)[i] = uint8_t(255 - i);
    lut.uiCompMask = 1;
    ASSERT_EQ(API::ApplyLuts(grey.p(), src.p(), &lut), 0);
    EXPECT_EQ(grey.get(3, 1, 0), 255 - src.get(3, 1, 0));
    // A grey source into a three-component destination puts the same table value in every
    // component.
    ASSERT_EQ(API::ApplyLuts(colour.p(), src.p(), &lut), 0);
    EXPECT_EQ(colour.pixel(2, 1), Pixel(3, 255 - src.get(2, 1, 0)));
    // A destination of another width and a missing table return -4; two components into a 16-bit
    // destination return -2.
    EXPECT_EQ(API::ApplyLuts(wide.p(), src.p(), &lut), -4);
    EXPECT_EQ(API::ApplyLuts(grey.p(), src.p(), nullptr), -4);
    TestPic two(4, 2, 8, 2), deep(4, 2, 16, 2);
    EXPECT_EQ(API::ApplyLuts(deep.p(), two.p(), &lut), -2);
    SLxLut::Free(&lut);
}

} // namespace
