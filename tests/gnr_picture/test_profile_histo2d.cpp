// Profile records over GetProfileData and the joint histogram record.
#include <gtest/gtest.h>

#include <vector>

#include "PicBufAPI/picbuf_test_support.h"
#include "gnr_picture/LxHisto2D.h"
#include "gnr_picture/LxProfileData.h"
#include "test_support.h"
#include "w32_system/debugging/debug_output_capture.h"
#include "w32_system/memory/LxAlloc.h"

using picbuftest::TestPic;

namespace
{

// Copies only the geometry and format of a picture buffer into the descriptor that the Reinit
// calls take; the pixel pointer is left behind.
SLxPicBufDesc descOf(const SLxPicBuf& p)
{
    return SLxPicBufDesc{p.uiWidth, p.uiHeight, p.uiWidthBytes, p.uiBpc, p.uiComps, p.uiSize};
}

// Ties one profile record and its metrics to a scope: Init runs on construction, and both Free
// calls run on destruction, so a test that stops at a failed ASSERT still releases them. The
// metric starts zeroed, so FreeMetrics also runs on one that was never filled.
struct Profile {
    SLxProfileData d;
    SLxProfileMetric metric{};
    Profile() { CLxProfileDataAPI::Init(&d); }
    ~Profile()
    {
        CLxProfileDataAPI::Free(&d);
        CLxProfileDataAPI::FreeMetrics(&metric);
    }
};

TEST(ProfileData, HorizontalLineHasElevenPointsOnItsRow)
{
    TestPic pic(16, 12, 8, 1);
    pic.fillPattern();
    Profile p;
    const SLxPicBufDesc desc = descOf(pic.rec());
    ASSERT_EQ(CLxProfileDataAPI::Reinit(&p.d, &desc), 0);
    EXPECT_EQ(p.d.uiWidth, 16u);
    EXPECT_EQ(p.d.uiComps, 1u);
    // Both ends of the line count, so x runs from 0 to 10 on row 5, giving 11 points. Because the
    // line starts at x = 0, each point's distance along it equals its x.
    ASSERT_EQ(CLxProfileDataAPI::CalculateEx(&p.d, pic.p(), 0, 10, 5, 5, &p.metric), 0);
    ASSERT_EQ(p.d.uiCount, 11u);
    ASSERT_EQ(p.metric.uiCount, 11u);
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(p.d.puiX[i], i);
        EXPECT_EQ(p.d.puiY[i], 5u);
        EXPECT_EQ(static_cast<uint8_t*>(p.d.pData)[i], pic.get(i, 5, 0));
        EXPECT_DOUBLE_EQ(p.metric.pdDistance[i], p.metric.pdX[i]);
    }
}

TEST(ProfileData, HalfWidthOneAveragesAcrossTheLine)
{
    // Two 16-bit components per pixel. The profile stores them interleaved per point, which is why
    // the samples are read as s[x * 2 + c].
    TestPic pic(8, 6, 16, 2);
    pic.fillPattern(3);
    Profile p;
    const SLxPicBufDesc desc = descOf(pic.rec());
    ASSERT_EQ(CLxProfileDataAPI::Reinit(&p.d, &desc), 0);
    // Set directly after Reinit and before Calculate, so it only affects the calculations that
    // follow.
    p.d.uiHalfWidth = 1;
    // Along row 0: the row above is outside, so two rows count.
    ASSERT_EQ(CLxProfileDataAPI::Calculate(&p.d, pic.p(), 0, 7, 0, 0), 0);
    ASSERT_EQ(p.d.uiCount, 8u);
    const auto* s = static_cast<const uint16_t*>(p.d.pData);
    for (uint32_t x = 0; x < 8; ++x)
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_EQ(s[x * 2 + c], (pic.get(x, 0, c) + pic.get(x, 1, c)) / 2) << x;
    // Along row 3: three rows.
    ASSERT_EQ(CLxProfileDataAPI::Calculate(&p.d, pic.p(), 0, 7, 3, 3), 0);
    // Read again after the second Calculate, because a Calculate releases what the record held and
    // the old pData may be gone.
    s = static_cast<const uint16_t*>(p.d.pData);
    for (uint32_t x = 0; x < 8; ++x)
        EXPECT_EQ(s[x * 2], (pic.get(x, 2, 0) + pic.get(x, 3, 0) + pic.get(x, 4, 0)) / 3) << x;
}

// Reinit and every Calculate release what the record held: ASan reports
// any block lost over a thousand rounds.
TEST(ProfileData, RepeatedCalculationsLeakNothing)
{
    TestPic pic(32, 32, 8, 3);
    pic.fillPattern();
    Profile p;
    const SLxPicBufDesc desc = descOf(pic.rec());
    // Reinit runs again every 100 rounds on a filled record. Calculate walks row round % 32, and
    // CalculateEx walks a line whose y runs from 30 down to 1, so points, data and metrics are
    // reallocated each round.
    for (int round = 0; round < 1000; ++round) {
        if (round % 100 == 0) {
            ASSERT_EQ(CLxProfileDataAPI::Reinit(&p.d, &desc), 0);
        }
        ASSERT_EQ(CLxProfileDataAPI::Calculate(&p.d, pic.p(), 0, 31, 0, uint32_t(round % 32)), 0);
        ASSERT_EQ(CLxProfileDataAPI::CalculateEx(&p.d, pic.p(), 3, 20, 30, 1, &p.metric), 0);
    }
    EXPECT_GT(p.d.uiCount, 0u);
}

TEST(ProfileData, BadInput)
{
    Profile p;
    const SLxPicBufDesc desc{4, 4, 4, 8, 1, 16};
    // A missing record or descriptor gives -9 from Reinit. A missing record in Calculate gives -2.
    EXPECT_EQ(CLxProfileDataAPI::Reinit(nullptr, &desc), -9);
    EXPECT_EQ(CLxProfileDataAPI::Reinit(&p.d, nullptr), -9);
    EXPECT_EQ(CLxProfileDataAPI::Calculate(nullptr, nullptr, 0, 1, 0, 1), -2);
    // No picture: the points alone.
    ASSERT_EQ(CLxProfileDataAPI::Reinit(&p.d, &desc), 0);
    // With no picture, Calculate still lists the points, x = 0..3 on row 0, and leaves pData null.
    EXPECT_EQ(CLxProfileDataAPI::Calculate(&p.d, nullptr, 0, 3, 0, 0), 0);
    EXPECT_EQ(p.d.uiCount, 4u);
    EXPECT_EQ(p.d.pData, nullptr);
    // Both Free calls accept null.
    CLxProfileDataAPI::Free(nullptr);
    CLxProfileDataAPI::FreeMetrics(nullptr);
}

// Scope holder for one histogram record: Init on construction, Free on destruction.
struct Histo2D {
    SLxHisto2D h;
    Histo2D() { CLxHisto2DAPI::Init(&h); }
    ~Histo2D() { CLxHisto2DAPI::Free(&h); }
};

TEST(Histo2D, SizesPerBits)
{
    // GetSize is 2^bits up to 8 bits and stays at 256 beyond that. For example, 4 bits gives 16
    // and 12 bits gives 256.
    const uint32_t cases[][2] = {{1, 2}, {4, 16}, {7, 128}, {8, 256}, {12, 256}, {16, 256}};
    for (const auto& c : cases)
        EXPECT_EQ(CLxHisto2DAPI::GetSize(c[0]), c[1]) << c[0];
}

TEST(Histo2D, TwelveBitsCountTheTopEightBits)
{
    // Each bin pairs the top eight bits of component A with those of component B. For 12 bits that
    // is value >> 4: 4095 -> 255, 16 -> 1, 15 -> 0, 4080 -> 255. Five of the six pixels land in
    // (255, 1) and the changed pixel lands in (0, 255).
    TestPic pic(3, 2, 12, 2);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            pic.setPixel(x, y, {4095, 16});
    pic.setPixel(2, 1, {15, 4080});
    Histo2D h;
    const SLxPicBufDesc desc = descOf(pic.rec());
    ASSERT_EQ(CLxHisto2DAPI::Reinit32(&h.h, &desc), 0);
    ASSERT_EQ(CLxHisto2DAPI::Calculate(&h.h, pic.p(), 0, 1, true), 0);
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, 255, 1), 5u);
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, 0, 255), 1u);
    // Counting again adds unless reset.
    ASSERT_EQ(CLxHisto2DAPI::Calculate(&h.h, pic.p(), 0, 1, false), 0);
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, 255, 1), 10u);
    // Components swapped with reset set: the five pixels now land in (1, 255), and the ten counts
    // in (255, 1) are cleared.
    ASSERT_EQ(CLxHisto2DAPI::Calculate(&h.h, pic.p(), 1, 0, true), 0);
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, 1, 255), 5u);
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, 255, 1), 0u);
}

TEST(Histo2D, AreaModes)
{
    TestPic pic(6, 5, 8, 3);
    pic.fillPattern();
    Histo2D h;
    const SLxPicBufDesc desc = descOf(pic.rec());
    ASSERT_EQ(CLxHisto2DAPI::Reinit64(&h.h, &desc), 0);
    // Area mode 1 counts only the rectangle x 2..4, y 1..4, which is 12 pixels. The bin index
    // takes its first coordinate from component 2 and its second from component 0.
    h.h.uiAreaMode = 1;
    h.h.uiAreaX = 2;
    h.h.uiAreaY = 1;
    h.h.uiAreaWidth = 3;
    h.h.uiAreaHeight = 4;
    ASSERT_EQ(CLxHisto2DAPI::Calculate(&h.h, pic.p(), 2, 0, true), 0);
    std::vector<uint64_t> expected(256 * 256, 0);
    for (uint32_t y = 1; y < 5; ++y)
        for (uint32_t x = 2; x < 5; ++x)
            ++expected[pic.get(x, y, 2) * 256 + pic.get(x, y, 0)];
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b)
            ASSERT_EQ(CLxHisto2DAPI::GetValue(&h.h, a, b), expected[a * 256 + b]);
    // The rectangle stays the caller's when the record is prepared again.
    EXPECT_EQ(h.h.uiAreaWidth, 3u);
    // A rectangle reaching past the picture counts nothing.
    h.h.uiAreaWidth = 5;
    // From x = 2, a width of 5 reaches x = 6 in a picture 6 wide, so -4 is returned.
    ASSERT_EQ(CLxHisto2DAPI::Calculate(&h.h, pic.p(), 2, 0, true), -4);
    // Every bin reads zero here, although twelve pixels were counted before this call with reset
    // set.
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b)
            ASSERT_EQ(CLxHisto2DAPI::GetValue(&h.h, a, b), 0u);
    // Other modes count nothing.
    h.h.uiAreaMode = 2;
    // Mode 2 succeeds, yet even pixel (0, 0) is not counted.
    ASSERT_EQ(CLxHisto2DAPI::Calculate(&h.h, pic.p(), 2, 0, true), 0);
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, pic.get(0, 0, 2), pic.get(0, 0, 0)), 0u);
}

// A call that counts nothing says why: its status and a log record, and the
// bins stay as they were.
TEST(Histo2D, CalculateThatCountsNothingFails)
{
    struct Case {
        const char* name;
        // A bin size of 4 prepares the record with Reinit32, 8 with Reinit64.
        uint32_t binSize; // 0: a record never prepared
        uint32_t bits, comps;
        unsigned compA, compB;
        uint32_t areaMode, areaX, areaY, areaWidth, areaHeight;
        bool pixels;
        int status;
    };
    const Case cases[] = {
        {"counts", 4, 8, 2, 0, 1, 0, 0, 0, 0, 0, true, 0},
        {"other area mode", 4, 8, 2, 0, 1, 2, 0, 0, 0, 0, true, 0},
        {"component A past the pixel", 4, 8, 2, 2, 0, 0, 0, 0, 0, 0, true, -4},
        {"component B past the pixel", 8, 12, 2, 0, 2, 0, 0, 0, 0, 0, true, -4},
        {"record never prepared", 0, 8, 2, 0, 1, 0, 0, 0, 0, 0, true, -4},
        {"picture without pixels", 4, 8, 2, 0, 1, 0, 0, 0, 0, 0, false, -4},
        {"area past the right edge", 4, 8, 2, 0, 1, 1, 2, 0, 3, 2, true, -4},
        {"empty area", 4, 8, 2, 0, 1, 1, 1, 1, 0, 2, true, -4},
        {"bits above 16", 4, 17, 1, 0, 0, 0, 0, 0, 0, 0, true, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPic pic(4, 4, c.bits, c.comps);
        pic.fillPattern();
        SLxPicBuf rec = pic.rec();
        if (!c.pixels)
            rec.pData = nullptr;
        Histo2D h;
        if (c.binSize) {
            // The record is always prepared for an 8-bit, two-component picture, whatever picture
            // is then counted. A 17-bit picture is therefore caught by Calculate itself, with -2.
            const SLxPicBufDesc eight{4, 4, 8, 8, 2, 32};
            ASSERT_EQ(c.binSize == 4 ? CLxHisto2DAPI::Reinit32(&h.h, &eight)
                                     : CLxHisto2DAPI::Reinit64(&h.h, &eight),
                      0);
        }
        h.h.uiAreaMode = c.areaMode;
        h.h.uiAreaX = c.areaX;
        h.h.uiAreaY = c.areaY;
        h.h.uiAreaWidth = c.areaWidth;
        h.h.uiAreaHeight = c.areaHeight;
        // Collects the debug output written during the Calculate call. Each failing case must
        // leave exactly one text naming CLxHisto2DAPI::Calculate, and a success must leave none.
        DebugOutputCapture capture;
        EXPECT_EQ(CLxHisto2DAPI::Calculate(&h.h, &rec, c.compA, c.compB, true), c.status);
        size_t reports = 0;
        for (const std::u16string& text : capture.texts())
            reports += U8(text.c_str()).find("CLxHisto2DAPI::Calculate") != std::string::npos;
        EXPECT_EQ(reports, c.status == 0 ? 0u : 1u);
        // Only in whole-picture mode is pixel (0, 0) sure to fall in the counted area.
        if (c.status == 0 && c.areaMode == 0) {
            EXPECT_GT(CLxHisto2DAPI::GetValue(&h.h, pic.get(0, 0, 0), pic.get(0, 0, 1)), 0u);
        }
        // A record that was never prepared has no bins to read. For the others, all
        // GetSize(uiBits) squared bins must still be zero after the failure.
        if (c.status != 0 && h.h.pBins) {
            const uint32_t size = CLxHisto2DAPI::GetSize(h.h.uiBits);
            for (uint32_t a = 0; a < size; ++a)
                for (uint32_t b = 0; b < size; ++b)
                    ASSERT_EQ(CLxHisto2DAPI::GetValue(&h.h, a, b), 0u);
        }
    }
}

TEST(Histo2D, ReinitKeepsCountsForTheSameFormatAndSwitchesBinSize)
{
    TestPic pic(4, 4, 8, 2);
    pic.fillPattern();
    Histo2D h;
    SLxPicBufDesc desc = descOf(pic.rec());
    ASSERT_EQ(CLxHisto2DAPI::Reinit32(&h.h, &desc), 0);
    ASSERT_EQ(CLxHisto2DAPI::Calculate(&h.h, pic.p(), 0, 1, true), 0);
    const uint64_t counted = CLxHisto2DAPI::GetValue(&h.h, pic.get(0, 0, 0), pic.get(0, 0, 1));
    ASSERT_GT(counted, 0u);
    // Another size of the same format: the counts stay, the sizes follow.
    desc.uiWidth = 9;
    desc.uiHeight = 7;
    // Same depth and component count but a new size: the bins and counts are kept. The width and
    // the area follow the descriptor, so the area height becomes 7.
    ASSERT_EQ(CLxHisto2DAPI::Reinit32(&h.h, &desc), 0);
    EXPECT_EQ(h.h.uiWidth, 9u);
    EXPECT_EQ(h.h.uiAreaHeight, 7u);
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, pic.get(0, 0, 0), pic.get(0, 0, 1)), counted);
    // Changing from 4-byte to 8-byte bins gives uiBinSize 8 and bins that read zero. Counting
    // again restores the same count.
    ASSERT_EQ(CLxHisto2DAPI::Reinit64(&h.h, &desc), 0);
    EXPECT_EQ(h.h.uiBinSize, 8u);
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, pic.get(0, 0, 0), pic.get(0, 0, 1)), 0u);
    ASSERT_EQ(CLxHisto2DAPI::Calculate(&h.h, pic.p(), 0, 1, true), 0);
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, pic.get(0, 0, 0), pic.get(0, 0, 1)), counted);
    // Another depth: fresh bins of the new size.
    desc.uiBpc = 4;
    // A new depth brings new bins: 4 bits gives 16 x 16 bins of 8 bytes, 2048 bytes in all.
    ASSERT_EQ(CLxHisto2DAPI::Reinit64(&h.h, &desc), 0);
    EXPECT_EQ(CLxAlloc::Size(h.h.pBins), 16u * 16u * 8u);
}

TEST(Histo2D, CopyIsIndependent)
{
    TestPic pic(5, 3, 10, 3);
    pic.fillPattern();
    Histo2D a, b;
    const SLxPicBufDesc desc = descOf(pic.rec());
    ASSERT_EQ(CLxHisto2DAPI::Reinit64(&a.h, &desc), 0);
    ASSERT_EQ(CLxHisto2DAPI::Calculate(&a.h, pic.p(), 1, 2, true), 0);
    // Copy gives b bins of its own. Resetting a afterwards leaves b's counts unchanged.
    ASSERT_EQ(CLxHisto2DAPI::Copy(&b.h, &a.h), 0);
    EXPECT_NE(b.h.pBins, a.h.pBins);
    EXPECT_EQ(b.h.uiBits, 10u);
    // For 10-bit values the top eight bits are value >> 2. For example, 1023 -> 255.
    const uint32_t va = pic.get(0, 0, 1) >> 2, vb = pic.get(0, 0, 2) >> 2;
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&b.h, va, vb), CLxHisto2DAPI::GetValue(&a.h, va, vb));
    CLxHisto2DAPI::ResetToZero(&a.h);
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&a.h, va, vb), 0u);
    EXPECT_GT(CLxHisto2DAPI::GetValue(&b.h, va, vb), 0u);
}

TEST(Histo2D, BadInput)
{
    Histo2D h;
    const SLxPicBufDesc eight{4, 4, 4, 8, 1, 16}, none{4, 4, 4, 0, 1, 16}, deep{4, 4, 8, 17, 1, 64};
    // Reinit reports a null record or descriptor as -4, and a depth of 0 or 17 bits as -2. Neither
    // depth leaves bins behind.
    EXPECT_EQ(CLxHisto2DAPI::Reinit32(nullptr, &eight), -4);
    EXPECT_EQ(CLxHisto2DAPI::Reinit32(&h.h, nullptr), -4);
    EXPECT_EQ(CLxHisto2DAPI::Reinit32(&h.h, &none), -2);
    EXPECT_EQ(CLxHisto2DAPI::Reinit64(&h.h, &deep), -2);
    EXPECT_EQ(h.h.pBins, nullptr);
    // GetValue returns its error status cast to uint64_t: -4 for a null record or an index of 256
    // or more, and -9 for a record without bins or with a bin size other than 4 or 8.
    EXPECT_EQ(CLxHisto2DAPI::GetValue(nullptr, 0, 0), uint64_t(int64_t(-4)));
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, 0, 0), uint64_t(int64_t(-9)));
    ASSERT_EQ(CLxHisto2DAPI::Reinit32(&h.h, &eight), 0);
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, 256, 0), uint64_t(int64_t(-4)));
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, 0, 256), uint64_t(int64_t(-4)));
    h.h.uiBinSize = 2;
    EXPECT_EQ(CLxHisto2DAPI::GetValue(&h.h, 0, 0), uint64_t(int64_t(-9)));
    h.h.uiBinSize = 4;
    TestPic pic(4, 4, 8, 1);
    // An 8-bit picture as the binary mask gives -2.
    EXPECT_EQ(CLxHisto2DAPI::CalculateUnderBinary(&h.h, pic.p(), 0, 0, pic.p(), true), -2);
    EXPECT_EQ(CLxHisto2DAPI::Calculate(nullptr, pic.p(), 0, 0, true), -4);
    EXPECT_EQ(CLxHisto2DAPI::Calculate(&h.h, nullptr, 0, 0, true), -4);
    Histo2D empty;
    // Copying from a record that has no bins gives -4, as does a null destination.
    EXPECT_EQ(CLxHisto2DAPI::Copy(&empty.h, &empty.h), -4);
    EXPECT_EQ(CLxHisto2DAPI::Copy(nullptr, &h.h), -4);
}

} // namespace
