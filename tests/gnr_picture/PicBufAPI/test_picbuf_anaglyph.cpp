// The anaglyph of picture buffers: refused arguments and sources larger
// than the destination.
#include <gtest/gtest.h>

#include <vector>

#include "picbuf_test_support.h"

using picbuftest::TestPic;

namespace
{

using API = CLxPicBufAPI;

// Each call breaks one rule at a time and must return -9: a layer count of 0 or below, a source
// narrower than the destination, a depth picture that is too short, has 16 bits or has two
// components, and a one-component destination.
TEST(PicBufAnaglyph, RefusedArgumentsWriteNothing)
{
    // Both 8- and 16-bit colour pictures are tried, while the accepted depth picture stays at 8
    // bits with one component.
    for (const uint32_t bits : {8u, 16u}) {
        TestPic dst(6, 4, bits, 3), src(6, 4, bits, 3), depth(6, 4, 8, 1);
        TestPic small(5, 4, bits, 3), smallDepth(6, 3, 8, 1), deepDepth(6, 4, 16, 1),
            grey(6, 4, bits, 1), twoDepth(6, 4, 8, 2);
        dst.fillPattern();
        src.fillPattern(1);
        // The destination bytes are kept here and compared after all the refused calls, which
        // shows that none of them wrote anything.
        const std::vector<uint8_t> before = dst.bytes();
        // Holds the fixed flags, colours and last argument so that each check varies only the
        // pictures and the layer count.
        const auto call = [&](SLxPicBuf* d, SLxPicBuf* s, SLxPicBuf* z, int32_t layers) {
            return API::CreateAnaglyph(d, s, z, layers, false, true, false, 0xFF0000, 0x00FFFF, 4);
        };
        EXPECT_EQ(call(dst.p(), src.p(), depth.p(), 0), -9);
        EXPECT_EQ(call(dst.p(), src.p(), depth.p(), -3), -9);
        EXPECT_EQ(call(dst.p(), small.p(), depth.p(), 2), -9);
        EXPECT_EQ(call(dst.p(), src.p(), smallDepth.p(), 2), -9);
        EXPECT_EQ(call(dst.p(), src.p(), deepDepth.p(), 2), -9);
        EXPECT_EQ(call(dst.p(), src.p(), twoDepth.p(), 2), -9);
        EXPECT_EQ(call(grey.p(), src.p(), depth.p(), 2), -9);
        EXPECT_EQ(dst.bytes(), before) << bits;
    }
}

// A source and depth picture larger than the destination are read at the
// destination's positions.
TEST(PicBufAnaglyph, LargerSourcesAreReadInTheirTopLeft)
{
    for (const uint32_t bits : {8u, 16u}) {
        TestPic dst(6, 4, bits, 3), ref(6, 4, bits, 3), src(9, 7, bits, 3), depth(8, 5, 8, 1);
        TestPic srcCut(6, 4, bits, 3), depthCut(6, 4, 8, 1);
        src.fillPattern(2);
        // Depth values cycle 0, 1, 2 along the diagonals, so all three layers occur; for example,
        // (2, 0) gets (2 + 0) % 3 = 2.
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                depth.set(x, y, 0, (x + y) % 3);
        // The 6 by 4 copies are what the larger pictures should be read as, and the run on them is
        // the reference the full-size run must equal byte for byte.
        API::Copy(srcCut.p(), src.p());
        API::Copy(depthCut.p(), depth.p());
        ASSERT_EQ(API::CreateAnaglyph(dst.p(), src.p(), depth.p(), 3, false, true, true, 0xFF0000,
                                      0x0000FF, 6),
                  0);
        ASSERT_EQ(API::CreateAnaglyph(ref.p(), srcCut.p(), depthCut.p(), 3, false, true, true,
                                      0xFF0000, 0x0000FF, 6),
                  0);
        EXPECT_EQ(dst.bytes(), ref.bytes()) << bits;
        // Layer 2 (the anchor) draws without shift: a pixel of depth 2
        // shows its own blue.
        EXPECT_EQ(dst.get(2, 0, 0), src.get(2, 0, 0));
    }
}

} // namespace
