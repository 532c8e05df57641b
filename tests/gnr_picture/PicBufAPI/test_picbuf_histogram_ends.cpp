// Histogram ends of picture buffers: by fraction, by count and by frequency.
#include <gtest/gtest.h>

#include "picbuf_test_support.h"

using picbuftest::TestPic;

namespace
{

using API = CLxPicBufAPI;

TEST(PicBufHistogramEnds, FractionsAndCounts)
{
    TestPic pic(10, 1, 8, 1);
    for (uint32_t x = 0; x < 10; ++x)
        pic.set(x, 0, 0, 20 + 10 * x); // 20 .. 110
    unsigned low = 7, high = 7;
    ASSERT_EQ(API::FindLowHighInHistogram(pic.p(), &low, &high, 0.1, 0.1), 0);
    EXPECT_EQ(low, 30u); // the running sum passes 1 at the second value
    EXPECT_EQ(high, 100u);
    ASSERT_EQ(API::FindLowHighAbsInHistogram(pic.p(), &low, &high, 3, 1), 0);
    EXPECT_EQ(low, 40u);
    EXPECT_EQ(high, 110u);
    ASSERT_EQ(API::FindLowHighFreqAbsInHistogram(pic.p(), &low, nullptr, 1, 1), 0);
    EXPECT_EQ(low, 20u);
    EXPECT_EQ(API::FindLowHighInHistogram(pic.p(), nullptr, nullptr, 0.1, 0.1), -4);
    EXPECT_EQ(API::FindLowHighAbsInHistogram(nullptr, &low, &high, 1, 1), -4);
}

// 32-bit pictures are counted in 2^16 bins: highs come back with their low
// 16 bits set.
TEST(PicBufHistogramEnds, DeepPicturesEndInTheFullRange)
{
    TestPic pic(3, 1, 32, 2);
    pic.setPixel(0, 0, {0x00010000, 0x12345678});
    pic.setPixel(1, 0, {0x00020000, 0xFFFF0000});
    pic.setPixel(2, 0, {0x7FFF0001, 0x00000005});
    unsigned low[2], high[2];
    ASSERT_EQ(API::FindLowHighAbsInHistogram(pic.p(), low, high, 1, 1), 0);
    EXPECT_EQ(low[0], 0x00010000u);
    EXPECT_EQ(high[0], 0x7FFFFFFFu);
    EXPECT_EQ(low[1], 0x00000000u);
    EXPECT_EQ(high[1], 0xFFFFFFFFu);
    ASSERT_EQ(API::FindLowHighFreqAbsInHistogram(pic.p(), low, high, 1, 1), 0);
    EXPECT_EQ(high[1] & 0xFFFF, 0xFFFFu);
    // The fraction form has no 32-bit histogram.
    EXPECT_EQ(API::FindLowHighInHistogram(pic.p(), low, high, 0.1, 0.1), -2);
}

} // namespace
