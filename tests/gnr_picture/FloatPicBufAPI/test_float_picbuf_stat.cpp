// Rectangle copies, statistics records and tone mapping of float pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../assert_capture.h"
#include "float_pic_support.h"
#include "gnr_picture/FloatPicBufAPI/LxFloatPicBufAPI.h"

using floattest::Pic;

namespace
{

// Stat runs CLxImageStat::Init on construction and CLxImageStat::Free on destruction, so a
// record's arrays live exactly as long as the test's variable.
struct Stat : SLxImageStat {
    Stat() { CLxImageStat::Init(this); }
    ~Stat() { CLxImageStat::Free(this); }
};

} // namespace

TEST(FloatPicBufStat, CopyRectMovesBlocksInsideBothPictures)
{
    // src has 4x3 pixels of two components, which makes the 24 floats it fills with their own
    // indices; other has one component, so its format differs from src.
    Pic src(4, 3, 2), dst(5, 5, 2), other(4, 3, 1);
    for (uint32_t i = 0; i < 24; ++i)
        src.pData[i] = float(i);
    // The arguments are the destination corner, the block size, the destination, the source corner
    // and the source, so a 2x1 block at (1,2) of src lands at (3,4) of dst.
    ASSERT_EQ(CLxFloatPicBufAPI::CopyRect(3, 4, 2, 1, &dst, 1, 2, &src), 0);
    EXPECT_EQ(dst.at(3, 4, 0), src.at(1, 2, 0));
    EXPECT_EQ(dst.at(4, 4, 1), src.at(2, 2, 1));
    // The pixel just left of the block is expected to stay at zero.
    EXPECT_EQ(dst.at(2, 4, 0), 0.0f);
    // Destination x 4 plus width 2 runs past dst's width of 5, so the copy is refused with -4.
    EXPECT_EQ(CLxFloatPicBufAPI::CopyRect(4, 4, 2, 1, &dst, 0, 0, &src), -4);
    // Source corner (3,2) plus a 2x2 block runs past src's 4x3, again -4.
    EXPECT_EQ(CLxFloatPicBufAPI::CopyRect(0, 0, 2, 2, &dst, 3, 2, &src), -4);
    // The format mismatch must raise exactly one assertion message, counted through asserts,
    // besides returning -9.
    AssertCapture asserts;
    EXPECT_EQ(CLxFloatPicBufAPI::CopyRect(0, 0, 1, 1, &other, 0, 0, &src), -9);
    EXPECT_EQ(
        asserts.countMessage("CLxPicBufAPI::CopyRect, sour and dest must have the same format"), 1);
}

TEST(FloatPicBufStat, GetStatOfARectangle)
{
    Pic src(4, 4, 2);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            // Component 0 holds y * 4 + x, numbering the pixels 0 to 15 row by row; component 1
            // holds -x.
            src.at(x, y, 0) = float(y * 4 + x);
            src.at(x, y, 1) = -float(x);
        }
    Stat stat;
    // The rectangle spans (1,1) up to but not including (3,3), two components: pixels 5 = 1*4+1,
    // 6, 9 and 10.
    ASSERT_EQ(CLxImageStat::Reinit(&stat, 1, 1, 3, 3, 2), 0); // values 5 6 9 10
    ASSERT_EQ(CLxFloatPicBufAPI::GetStat(&stat, &src), 0);
    EXPECT_EQ(stat.pMin[0], 5);
    EXPECT_EQ(stat.pMax[0], 10);
    EXPECT_FLOAT_EQ(stat.pMean[0], 7.5f);
    EXPECT_EQ(stat.pMedian[0], 9); // sorted[n / 2]
    // The mean is 7.5; the squared deviations are 6.25 + 2.25 + 2.25 + 6.25 = 17, divided by n - 1
    // = 3.
    EXPECT_FLOAT_EQ(stat.pDeviation[0], std::sqrt(17.0f / 3.0f));
    // Component 1 over columns 1 and 2 gives -1 and -2.
    EXPECT_EQ(stat.pMin[1], -2);
    EXPECT_EQ(stat.pMax[1], -1);

    // A right edge of 5 passes the width of 4.
    ASSERT_EQ(CLxImageStat::Reinit(&stat, 1, 1, 5, 3, 2), 0);
    EXPECT_EQ(CLxFloatPicBufAPI::GetStat(&stat, &src), -4); // leaves the source
    ASSERT_EQ(CLxImageStat::Reinit(&stat, 0, 0, 2, 2, 1), 0);
    EXPECT_EQ(CLxFloatPicBufAPI::GetStat(&stat, &src), -4); // arrays too short
    // Zero components is refused with -3 and leaves the record without arrays.
    EXPECT_EQ(CLxImageStat::Reinit(&stat, 0, 0, 1, 1, 0), -3);
    EXPECT_EQ(stat.pMin, nullptr);
    EXPECT_EQ(CLxImageStat::Reinit(nullptr, 0, 0, 1, 1, 1), -9);
}

TEST(FloatPicBufStat, ToneMapsNeedMatchingPictures)
{
    Pic src(2, 2, 1);
    src.at(0, 0) = 1000.0f;
    src.at(1, 1) = 0.5f;
    std::vector<uint8_t> bytes(4, 7);
    SLxPicBuf dst{2, 2, 2, 8, 1, 4, bytes.data()};
    EXPECT_EQ(CLxFloatPicBufAPI::Map_Drago(&dst, &src), 0);
    // The brightest sample, 1000, maps to 255 and the next byte to 0.
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(CLxFloatPicBufAPI::MapParam_Tumblin(&dst, &src, 3), 0);
    SLxPicBuf deep{2, 2, 4, 17, 1, 16, bytes.data()};
    // Refilling with 7 makes any byte the next map writes show up.
    std::fill(bytes.begin(), bytes.end(), 7);
    EXPECT_EQ(CLxFloatPicBufAPI::Map_Tumblin(&deep, &src), 0); // depth refused inside, still 0
    // Every byte still holds 7, so nothing was written.
    EXPECT_EQ(bytes, std::vector<uint8_t>(4, 7));
    // wrong does not match src's size, so the map is refused with -9.
    SLxPicBuf wrong{2, 1, 2, 8, 1, 2, bytes.data()};
    EXPECT_EQ(CLxFloatPicBufAPI::Map_Drago(&wrong, &src), -9);
    EXPECT_EQ(CLxFloatPicBufAPI::MapParam_Drago(nullptr, &src, 0), -9);
}
