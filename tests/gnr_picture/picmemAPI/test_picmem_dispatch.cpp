// The dispatchers: empty windows, formats without a kernel, table checks, and
// the member each format reaches.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "gnr_picture/lut/LxLut.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"

namespace
{

using API = CLxPicMemAPI;

// --- width or count 0 ------------------------------------------------------------

struct EmptyCall {
    // Shown in each failure message so a failing case can be told apart in the loop.
    const char* name;
    // Receives the window width and the pixel count of the window; every entry passes 0 for one of
    // them.
    std::function<int(uint32_t width, uint32_t count)> call;
};

// Null pictures and tables: an empty window must not look at them.
const EmptyCall kEmptyCalls[] = {
    {"Compare",
     [](uint32_t w, uint32_t n) { return API::Compare(nullptr, 0, nullptr, 0, 3, 8, w, n); }},
    {"Copy", [](uint32_t w, uint32_t n) { return API::Copy(nullptr, 0, nullptr, 0, 3, 8, w, n); }},
    {"Set", [](uint32_t w, uint32_t n) { return API::Set(nullptr, 0, 1, 3, 8, w, n); }},
    {"BlendTwoBuffers",
     [](uint32_t w, uint32_t n) {
         // The blend table is null as well, so a 0 result also shows the table is never read for
         // an empty window.
         return API::BlendTwoBuffers(nullptr, 0, nullptr, 0, nullptr, 3, 8, w, n);
     }},
    {"CopyMask",
     [](uint32_t w, uint32_t n) {
         // Mask bits of 99 and a null mask would be refused in a non-empty window; the test
         // expects 0 here, so the emptiness check has to come before the format and pointer
         // checks.
         return API::CopyMask(nullptr, 0, nullptr, 0, 3, 8, nullptr, 99, 0, w, n, 1, true);
     }},
    {"SetValue",
     [](uint32_t w, uint32_t n) { return API::SetValue(nullptr, 3, 8, 0, nullptr, w, n); }},
    {"ChangeValue",
     [](uint32_t w, uint32_t n) {
         return API::ChangeValue(nullptr, 3, 8, 0, nullptr, nullptr, w, n);
     }},
    {"ConvertBitDepthViaShifts",
     [](uint32_t w, uint32_t n) {
         // A destination depth of 99 bits has no member, so only the empty-window rule can produce
         // the expected 0.
         return API::ConvertBitDepthViaShifts(nullptr, 99, 0, nullptr, 8, 0, 3, w, n);
     }},
    {"ChangeBitDepth",
     [](uint32_t w, uint32_t n) {
         return API::ChangeBitDepth(nullptr, 99, 0, nullptr, 8, 0, 3, w, n);
     }},
    {"ConvertBitDepthViaLuts",
     [](uint32_t w, uint32_t n) {
         // A null table converting 8 to 12 bits would answer -4 in a real window.
         return API::ConvertBitDepthViaLuts(nullptr, 8, 0, nullptr, 12, 0, nullptr, 3, w, n);
     }},
    {"ConvertBitDepthViaLinFunc",
     [](uint32_t w, uint32_t n) {
         // The linear coefficients are null too, which a real window refuses with -4.
         return API::ConvertBitDepthViaLinFunc(nullptr, 16, 0, nullptr, 20, 0, nullptr, 3, w, n);
     }},
    {"CollapseComponents",
     [](uint32_t w, uint32_t n) {
         // Zero components is refused with -4 when the window has pixels.
         return API::CollapseComponents(nullptr, 0, nullptr, 0, 0, nullptr, 8, w, n);
     }},
    {"ExpandComponent",
     [](uint32_t w, uint32_t n) {
         // Zero pitches go with the null pictures; nothing is addressed, so their values do not
         // matter.
         return API::ExpandComponent(nullptr, 3, 0, nullptr, 0, 8, w, n);
     }},
    {"CollapseRGBAtoRGB",
     [](uint32_t w, uint32_t n) {
         return API::CollapseRGBAtoRGB(nullptr, 0, nullptr, 0, 8, w, n);
     }},
    {"ExpandRGBtoRGBA",
     [](uint32_t w, uint32_t n) {
         return API::ExpandRGBtoRGBA(nullptr, 0, nullptr, 0, 255, 8, w, n);
     }},
    {"CopyComponent",
     [](uint32_t w, uint32_t n) {
         // Component 5 of a one-component pixel lies past both pixels, a -4 case in a real window.
         return API::CopyComponent(nullptr, 1, 0, 5, nullptr, 1, 0, 5, 8, w, n);
     }},
    {"ExtractComponent",
     [](uint32_t w, uint32_t n) {
         return API::ExtractComponent(nullptr, 0, nullptr, 3, 0, 2, 16, w, n);
     }},
    {"StoreComponent",
     [](uint32_t w, uint32_t n) {
         return API::StoreComponent(nullptr, 3, 0, 2, nullptr, 0, 16, w, n);
     }},
    {"CopyComponentMask",
     [](uint32_t w, uint32_t n) {
         // Both component indexes are 0 and the mask is null at 8 bits.
         return API::CopyComponentMask(nullptr, 3, 0, 0, nullptr, 3, 0, 0, 8, nullptr, 0, 8, w, n,
                                       1, true);
     }},
    {"ConvertComponentViaShifts",
     [](uint32_t w, uint32_t n) {
         return API::ConvertComponentViaShifts(nullptr, 3, 8, 0, 0, nullptr, 3, 12, 0, 0, w, n);
     }},
    {"SetComponentValue",
     [](uint32_t w, uint32_t n) { return API::SetComponentValue(nullptr, 3, 8, 0, 0, 1, w, n); }},
    {"CompareComponent",
     [](uint32_t w, uint32_t n) {
         return API::CompareComponent(nullptr, 3, 0, 0, nullptr, 3, 0, 0, 8, w, n);
     }},
    {"ExtractComponentViaLuts",
     [](uint32_t w, uint32_t n) {
         // A null 12-to-8 table with matching component counts would still be refused with -4.
         return API::ExtractComponentViaLuts(nullptr, 3, 8, 0, nullptr, 3, 12, 0, 0, nullptr, w, n);
     }},
    {"FlipVert",
     [](uint32_t w, uint32_t n) { return API::FlipVert(nullptr, 0, nullptr, 0, w, n); }},
    {"FlipVertInPlace", [](uint32_t w, uint32_t n) { return API::FlipVert(nullptr, 0, w, n); }},
    {"FlipHor",
     [](uint32_t w, uint32_t n) { return API::FlipHor(nullptr, nullptr, 8, 3, 0, w, n); }},
    {"FlipVertExtractComp",
     [](uint32_t w, uint32_t n) {
         // Here the component index comes first, before the destination pointer.
         return API::FlipVertExtractComp(0, nullptr, 0, nullptr, 0, 3, 8, w, n);
     }},
    {"ExpandBits",
     [](uint32_t w, uint32_t n) { return API::ExpandBits(nullptr, 4, 0, nullptr, 8, 0, 1, w, n); }},
    {"CollapseBits",
     [](uint32_t w, uint32_t n) {
         // 16 to 8 bits is a narrowing, the direction that CollapseBits accepts.
         return API::CollapseBits(nullptr, 16, 0, nullptr, 8, 0, 1, w, n);
     }},
};

// For each entry, a width of 0 and then a count of 0 must each return 0 while every pointer is
// null.
TEST(PicMemDispatch, AnEmptyWindowIsSuccessWithoutLookingAtTheRest)
{
    for (const EmptyCall& c : kEmptyCalls) {
        // A width of 0 with 100 pixels.
        EXPECT_EQ(c.call(0, 100), 0) << c.name << " width 0";
        // A width of 100 with no pixels.
        EXPECT_EQ(c.call(100, 0), 0) << c.name << " count 0";
    }
}

// --- refused formats and arguments -----------------------------------------------

constexpr uint8_t kMarker = 0xA5;

// A call that must be refused with its expected code and must leave the destination as it was.
struct RefusedCall {
    const char* name;
    // -2 where the bit depth or format has no member, -4 where an argument such as a table,
    // coefficients or a component index does not fit.
    int expected;
    // Works on two 64-byte pictures of marker bytes.
    std::function<int(uint8_t* dst, uint8_t* src)> call;
};

// One 12-to-8 colour table shared by the cases that need one, so it is built only once.
SLxLut* colourTable12to8()
{
    // Static, so every lambda gets the same table and the test can free it after the loop.
    static SLxLut lut;
    // The table is allocated only when it has no storage yet, which is the first call.
    if (!lut.pTable)
        SLxLut::AllocColor(&lut, 12, 8);
    return &lut;
}

// Each call works on a window 2 pixels wide with 4 pixels, so 2 lines, at pitches of 8 bytes or
// fewer; that stays inside the 64-byte pictures.
const RefusedCall kRefusedCalls[] = {
    {"Copy of 0 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::Copy(d, 8, s, 8, 1, 0, 2, 4); }},
    {"Set of 65 bits", -2, [](uint8_t* d, uint8_t*) { return API::Set(d, 8, 1, 1, 65, 2, 4); }},
    {"BlendTwoBuffers without a table", -4,
     [](uint8_t* d, uint8_t* s) { return API::BlendTwoBuffers(d, 8, s, 8, nullptr, 1, 8, 2, 4); }},
    {"CopyMask with 24-bit masks", -4,
     [](uint8_t* d, uint8_t* s) {
         // The source is passed again as a 24-bit mask. CopyMask answers -4 for this, while
         // CopyComponentMask answers -2 for the same mask depth.
         return API::CopyMask(d, 8, s, 8, 1, 8, s, 24, 8, 2, 4, 0, true);
     }},
    {"SetValue of 24 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::SetValue(d, 1, 24, 8, s, 2, 4); }},
    {"SetValue without a value", -4,
     [](uint8_t* d, uint8_t*) { return API::SetValue(d, 1, 8, 8, nullptr, 2, 4); }},
    {"ChangeValue of 32 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::ChangeValue(d, 1, 32, 8, s, s, 2, 4); }},
    {"ConvertBitDepthViaShifts 8 to 32", -2,
     [](uint8_t* d, uint8_t* s) {
         // 32-bit destinations have no shift member.
         return API::ConvertBitDepthViaShifts(d, 32, 8, s, 8, 8, 1, 2, 4);
     }},
    {"ConvertBitDepthViaShifts 7 to 12", -2,
     [](uint8_t* d, uint8_t* s) {
         // A 7-bit source is refused even though the widening to 12 bits would fit.
         return API::ConvertBitDepthViaShifts(d, 12, 8, s, 7, 8, 1, 2, 4);
     }},
    {"ChangeBitDepth to 40", -2,
     [](uint8_t* d, uint8_t* s) { return API::ChangeBitDepth(d, 40, 8, s, 8, 8, 1, 2, 4); }},
    {"ChangeBitDepth from 33", -2,
     [](uint8_t* d, uint8_t* s) { return API::ChangeBitDepth(d, 16, 8, s, 33, 8, 1, 2, 4); }},
    {"ConvertBitDepthViaLuts at equal depths through a table of other bits", -4,
     [](uint8_t* d, uint8_t* s) {
         // Both sides are 12 bits, but the table maps 12 to 8, so its output depth does not match
         // the destination.
         return API::ConvertBitDepthViaLuts(d, 12, 8, s, 12, 8, colourTable12to8(), 3, 2, 4);
     }},
    {"ConvertBitDepthViaLuts without a table", -4,
     [](uint8_t* d, uint8_t* s) {
         // A null table for 12 to 8 bits.
         return API::ConvertBitDepthViaLuts(d, 8, 8, s, 12, 8, nullptr, 3, 2, 4);
     }},
    {"ConvertBitDepthViaLuts from other bits", -4,
     [](uint8_t* d, uint8_t* s) {
         // The source is 14 bits but the table is indexed by 12-bit values.
         return API::ConvertBitDepthViaLuts(d, 8, 8, s, 14, 8, colourTable12to8(), 3, 2, 4);
     }},
    {"ConvertBitDepthViaLuts with another component count", -4,
     [](uint8_t* d, uint8_t* s) {
         // Four components do not match the colour table, which is refused even though the depths
         // match.
         return API::ConvertBitDepthViaLuts(d, 8, 8, s, 12, 8, colourTable12to8(), 4, 2, 4);
     }},
    {"ConvertBitDepthViaLuts of one component through a colour table", -4,
     [](uint8_t* d, uint8_t* s) {
         // A single component cannot go through a colour table.
         return API::ConvertBitDepthViaLuts(d, 8, 8, s, 12, 8, colourTable12to8(), 1, 2, 4);
     }},
    {"ConvertBitDepthViaLinFunc from 16 bits", -2,
     [](uint8_t* d, uint8_t* s) {
         // The coefficients are valid, so the refusal comes only from the 16-bit source.
         const uint64_t p[4] = {1, 0, 1, 0};
         // A 16-bit source to 8 bits is refused with -2.
         return API::ConvertBitDepthViaLinFunc(d, 8, 8, s, 16, 8, p, 1, 2, 4);
     }},
    {"ConvertBitDepthViaLinFunc to 20 bits", -2,
     [](uint8_t* d, uint8_t* s) {
         const uint64_t p[4] = {1, 0, 1, 0};
         // 24 to 20 bits: the 20-bit destination is the depth with no member.
         return API::ConvertBitDepthViaLinFunc(d, 20, 8, s, 24, 8, p, 1, 2, 4);
     }},
    {"ConvertBitDepthViaLinFunc without coefficients", -4,
     [](uint8_t* d, uint8_t* s) {
         // A null coefficient array is -4, even in this smaller 1 by 2 window.
         return API::ConvertBitDepthViaLinFunc(d, 16, 8, s, 24, 8, nullptr, 1, 1, 2);
     }},
    {"CollapseComponents of 24 bits", -2,
     [](uint8_t* d, uint8_t* s) {
         // The weights are null and the depth is 24 bits, so -2 comes from the depth.
         return API::CollapseComponents(d, 8, s, 3, 8, nullptr, 24, 2, 4);
     }},
    {"CollapseComponents of no components", -4,
     [](uint8_t* d, uint8_t* s) {
         // Zero source components is an argument error, -4, and not a format error.
         return API::CollapseComponents(d, 8, s, 0, 8, nullptr, 8, 2, 4);
     }},
    // 1 to 7 bits have no member: nothing is processed as bytes.
    {"CollapseComponents of 7 bits", -2,
     [](uint8_t* d, uint8_t* s) {
         return API::CollapseComponents(d, 8, s, 3, 8, nullptr, 7, 2, 4);
     }},
    {"CollapseComponents of 1 component of 1 bit", -2,
     [](uint8_t* d, uint8_t* s) {
         // Even a single 1-bit component has no member.
         return API::CollapseComponents(d, 8, s, 1, 8, nullptr, 1, 2, 4);
     }},
    {"ExpandComponent of 4 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::ExpandComponent(d, 3, 8, s, 8, 4, 2, 4); }},
    {"ExtractComponent of 6 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::ExtractComponent(d, 8, s, 3, 8, 1, 6, 2, 4); }},
    {"Stretch of 7 bits", -2,
     [](uint8_t* d, uint8_t* s) {
         // Stretch takes the destination geometry first and the source geometry after the source
         // pointer; 7 bits has no member for either filter.
         return API::Stretch(d, 1, 8, 7, 2, 2, s, 8, 4, 0, 0, 2, 4, API::eLxStretchBSpline);
     }},
    {"StretchDisplay of 1 bit", -2,
     [](uint8_t* d, uint8_t* s) {
         // A 1-bit source with the nearest-pixel mode.
         return API::StretchDisplay(d, 2, 2, 1, 8, 1, 4, 4, 0, 0, s, 2, 2, 8,
                                    API::eLxStretchNearest);
     }},
    {"ExpandComponent of 32 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::ExpandComponent(d, 3, 8, s, 8, 32, 2, 4); }},
    {"CollapseRGBAtoRGB of 0 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::CollapseRGBAtoRGB(d, 8, s, 8, 0, 2, 4); }},
    {"ExpandRGBtoRGBA of 20 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::ExpandRGBtoRGBA(d, 8, s, 8, 1, 20, 2, 4); }},
    {"CopyComponent of 24 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::CopyComponent(d, 1, 8, 0, s, 1, 8, 0, 24, 2, 4); }},
    {"CopyComponent past the source pixel", -4,
     [](uint8_t* d, uint8_t* s) { return API::CopyComponent(d, 1, 8, 0, s, 3, 8, 3, 8, 2, 4); }},
    {"StoreComponent past the destination pixel", -4,
     [](uint8_t* d, uint8_t* s) { return API::StoreComponent(d, 3, 8, 3, s, 8, 8, 2, 4); }},
    {"CopyComponentMask with 24-bit masks", -2,
     [](uint8_t* d, uint8_t* s) {
         // The same 24-bit mask depth that CopyMask answers with -4 gets -2 here.
         return API::CopyComponentMask(d, 1, 8, 0, s, 1, 8, 0, 8, s, 8, 24, 2, 4, 0, true);
     }},
    {"ConvertComponentViaShifts 8 to 20", -2,
     [](uint8_t* d, uint8_t* s) {
         // Widening a component from 8 to 20 bits has no shift member.
         return API::ConvertComponentViaShifts(d, 1, 20, 8, 0, s, 1, 8, 8, 0, 2, 4);
     }},
    {"SetComponentValue past the pixel", -4,
     [](uint8_t* d, uint8_t*) { return API::SetComponentValue(d, 2, 8, 8, 2, 1, 2, 4); }},
    {"ExtractComponentViaLuts to 12 bits", -4,
     [](uint8_t* d, uint8_t* s) {
         // The destination is 12 bits but the table outputs 8 bits.
         return API::ExtractComponentViaLuts(d, 3, 12, 8, s, 1, 12, 8, 0, colourTable12to8(), 2, 4);
     }},
    {"ExtractComponentViaLuts without a table", -4,
     [](uint8_t* d, uint8_t* s) {
         // A null table with a 3-component destination.
         return API::ExtractComponentViaLuts(d, 3, 8, 8, s, 1, 12, 8, 0, nullptr, 2, 4);
     }},
    {"ExtractComponentViaLuts into another component count", -4,
     [](uint8_t* d, uint8_t* s) {
         // Two destination components do not match the three the colour table produces.
         return API::ExtractComponentViaLuts(d, 2, 8, 8, s, 1, 12, 8, 0, colourTable12to8(), 2, 4);
     }},
    {"FlipHor of 0 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::FlipHor(d, s, 0, 1, 8, 2, 2); }},
    {"FlipVertExtractComp of 24 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::FlipVertExtractComp(0, d, 8, s, 8, 1, 24, 2, 4); }},
    {"ExpandBits to fewer bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::ExpandBits(d, 8, 8, s, 16, 8, 1, 2, 4); }},
    {"ExpandBits to 40 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::ExpandBits(d, 40, 8, s, 16, 8, 1, 2, 4); }},
    {"CollapseBits to more bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::CollapseBits(d, 16, 8, s, 8, 8, 1, 2, 4); }},
    {"CollapseBits from 33 bits", -2,
     [](uint8_t* d, uint8_t* s) { return API::CollapseBits(d, 16, 8, s, 33, 8, 1, 2, 4); }},
};

// For each entry, the call must return its expected code and leave the 64 destination bytes at
// kMarker, which shows the refusal happens before any write.
TEST(PicMemDispatch, FormatsWithoutAKernelAndBadArgumentsTouchNothing)
{
    for (const RefusedCall& c : kRefusedCalls) {
        // Fresh pictures for each case, so a write by one case cannot hide a write by another.
        std::vector<uint8_t> dst(64, kMarker), src(64, kMarker);
        EXPECT_EQ(c.call(dst.data(), src.data()), c.expected) << c.name;
        // Only the destination is checked; the source is read-only in every call.
        EXPECT_EQ(dst, std::vector<uint8_t>(64, kMarker)) << c.name;
    }
    // Releases the shared colour table once all cases have run.
    SLxLut::Free(colourTable12to8());
}

// The comparisons return their comparison result and report a refusal only through the status,
// leaving the result 0.
TEST(PicMemDispatch, ComparisonsReportRefusalsThroughTheStatus)
{
    // The pictures differ only in the last byte, 4 against 5.
    const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 5};
    // Starts at 99, so the assertions show that the status is written every time.
    int status = 99;
    // One line of four 1-byte pixels. The pictures differ, so the result is -1 and the status is
    // 0.
    EXPECT_EQ(API::Compare(a, 4, b, 4, 1, 8, 4, 4, &status), -1);
    EXPECT_EQ(status, 0);
    // At 0 bits the call is refused: the result stays 0 and the -2 goes into the status.
    EXPECT_EQ(API::Compare(a, 4, b, 4, 1, 0, 4, 4, &status), 0);
    EXPECT_EQ(status, -2);
    // The component form compares component 0 of one-component pixels and finds the same
    // difference.
    EXPECT_EQ(API::CompareComponent(a, 1, 4, 0, b, 1, 4, 0, 8, 4, 4, &status), -1);
    EXPECT_EQ(status, 0);
    // 24-bit components have no member, so the status gets -2.
    EXPECT_EQ(API::CompareComponent(a, 1, 4, 0, b, 1, 4, 0, 24, 1, 1, &status), 0);
    EXPECT_EQ(status, -2);
    // Component index 1 of a one-component pixel is past the pixel, so the status gets -4.
    EXPECT_EQ(API::CompareComponent(a, 1, 4, 1, b, 1, 4, 0, 8, 4, 4, &status), 0);
    EXPECT_EQ(status, -4);
}

// Two lines of a single 3-byte pixel at a pitch of 4. Only the fourth byte of each line differs (9
// against 7), and it lies outside the window.
TEST(PicMemDispatch, CompareIgnoresThePadding)
{
    const uint8_t a[8] = {1, 2, 3, 9, 4, 5, 6, 9}, b[8] = {1, 2, 3, 7, 4, 5, 6, 7};
    // Returns 0 because only the pixel bytes are compared.
    EXPECT_EQ(API::Compare(a, 4, b, 4, 3, 8, 1, 2), 0);
}

// --- the document reader's planes --------------------------------------------------

// A B,G,R frame whose samples tell their position.
template <class T> std::vector<T> frame(uint32_t width, uint32_t height)
{
    // Interleaved B,G,R: component c of pixel (x, y) sits at index (y*width + x)*3 + c.
    std::vector<T> f(size_t(width) * height * 3);
    // Each sample is x*7 + y*13 + c*1000, cut down to T. For example, red of (1, 2) is 2033 in a
    // uint16_t and 2033 mod 256 = 241 in a uint8_t.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                f[(size_t(y) * width + x) * 3 + c] = T(x * 7 + y * 13 + c * 1000);
    // For 640 by 480, the red samples reach 639*7 + 479*13 + 2000 = 12700 in 16-bit storage. That
    // is above 4095, so the 12-bit checks below need the whole 16-bit word moved.
    return f;
}

// Runs extract, store and copy of a component over a whole 640 by 480 frame, with samples of type
// T declared as the given bit depth.
template <class T> void extractAndStoreTheRedPlane(uint32_t bits)
{
    // A width not divisible by common vector lengths, with enough pixels for any vector loop.
    const uint32_t w = 640, h = 480;
    const std::vector<T> bgr = frame<T>(w, h);
    std::vector<T> red(size_t(w) * h);
    // Component 2 of a 3-component frame; pitches are in bytes, and the count covers every pixel,
    // so all 480 lines are handled.
    ASSERT_EQ(API::ExtractComponent(red.data(), w * sizeof(T), bgr.data(), 3, w * 3 * sizeof(T), 2,
                                    bits, w, w * h),
              0);
    // Each red sample must equal the frame value for c = 2.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(red[size_t(y) * w + x], T(x * 7 + y * 13 + 2000)) << x << "," << y;

    // Back into a frame whose other components stay.
    std::vector<T> out(bgr.size(), T(0x5A5A));
    // Writes the plane back as component 2 into a frame where every sample starts at T(0x5A5A),
    // which is 0x5A in a uint8_t.
    ASSERT_EQ(API::StoreComponent(out.data(), 3, w * 3 * sizeof(T), 2, red.data(), w * sizeof(T),
                                  bits, w, w * h),
              0);
    // Only the indexes with i % 3 == 2 may change; blue and green must keep the fill value.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i % 3 == 2 ? bgr[i] : T(0x5A5A)) << i;

    // Green of one frame into blue of another.
    ASSERT_EQ(API::CopyComponent(out.data(), 3, w * 3 * sizeof(T), 0, bgr.data(), 3,
                                 w * 3 * sizeof(T), 1, bits, w, w * h),
              0);
    // Each blue sample of the result must now hold the green sample of the same pixel in the
    // original frame.
    for (size_t i = 0; i < out.size(); i += 3)
        ASSERT_EQ(out[i], bgr[i + 1]) << i;
}

TEST(PicMemDispatch, ExtractStoreAndCopyTheComponentsOf16BitFrames)
{
    // 12 significant bits in 16-bit storage.
    extractAndStoreTheRedPlane<uint16_t>(12);
}

TEST(PicMemDispatch, ExtractStoreAndCopyTheComponentsOf8BitFrames)
{
    // 8 bits in 1-byte storage.
    extractAndStoreTheRedPlane<uint8_t>(8);
}

// Component 1 of a 5 by 3 frame of 16-bit samples goes into a plane whose first line is the last
// source line.
TEST(PicMemDispatch, FlipVertExtractCompTakesTheLinesBottomUp)
{
    const std::vector<uint16_t> bgr = frame<uint16_t>(5, 3);
    std::vector<uint16_t> plane(15);
    // The pitches are 10 = 5*2 bytes for the plane and 30 = 5*3*2 bytes for the frame; the count
    // of 15 gives 3 lines.
    ASSERT_EQ(API::FlipVertExtractComp(1, plane.data(), 10, bgr.data(), 30, 3, 16, 5, 15), 0);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(plane[y * 5 + x], bgr[((2 - y) * 5 + x) * 3 + 1]);
}

// --- member choice ---------------------------------------------------------------

TEST(PicMemDispatch, ShiftConversionsPickTheirMember)
{
    // 0x1234 (4660) does not fit in 12 bits, so it shows whether the equal-depth copy masks
    // anything.
    const uint16_t in[2] = {4095, 0x1234};
    uint16_t out[2] = {};
    // 12 to 12 bits is a plain copy.
    ASSERT_EQ(API::ConvertBitDepthViaShifts(out, 12, 4, in, 12, 4, 1, 2, 2), 0);
    // The copy kept every bit.
    EXPECT_EQ(out[1], 0x1234);
    // Widening 12 to 16 bits shifts left by 4: 4095 becomes 65520.
    ASSERT_EQ(API::ConvertBitDepthViaShifts(out, 16, 4, in, 12, 4, 1, 2, 2), 0);
    EXPECT_EQ(out[0], 65520);
    uint8_t low[2] = {};
    // Narrowing 12 to 8 bits shifts right by 4: 4095 becomes 255.
    ASSERT_EQ(API::ConvertBitDepthViaShifts(low, 8, 2, in, 12, 4, 1, 2, 2), 0);
    EXPECT_EQ(low[0], 255);
    // A component from 12 to 14 bits goes through the 16-to-16 member.
    ASSERT_EQ(API::ConvertComponentViaShifts(out, 1, 14, 2, 0, in, 2, 12, 4, 0, 1, 1), 0);
    // A shift left by 2 turns 4095 into 16380.
    EXPECT_EQ(out[0], 16380);
}

// CollapseBits limits values to the narrower range, and the widenings keep values as they are,
// without shifting them.
TEST(PicMemDispatch, StorageWidthChangesKeepOrLimitValues)
{
    const uint16_t wide[3] = {300, 200, 7};
    uint8_t narrow[3] = {};
    // One line of three pixels, 16-bit storage into 8 bits.
    ASSERT_EQ(API::CollapseBits(narrow, 8, 3, wide, 16, 6, 1, 3, 3), 0);
    // 300 is limited to 255, while 200 and 7 fit and are kept.
    EXPECT_EQ(std::vector<uint8_t>(narrow, narrow + 3), (std::vector<uint8_t>{255, 200, 7}));
    // At 3 bits the largest value is 7, so 300, 200 and 7 all become 7.
    ASSERT_EQ(API::CollapseBits(narrow, 3, 3, wide, 12, 6, 1, 3, 3), 0);
    EXPECT_EQ(std::vector<uint8_t>(narrow, narrow + 3), (std::vector<uint8_t>{7, 7, 7}));
    uint16_t back[3] = {};
    ASSERT_EQ(API::ExpandBits(back, 16, 6, narrow, 8, 3, 1, 3, 3), 0);
    // Widening 8 to 16 bits keeps 7 as 7, with no shift.
    EXPECT_EQ(back[0], 7);
    const uint8_t two = 200;
    uint32_t widest = 0;
    // 24 bits is stored in a 4-byte word; the pitch of 4 holds one pixel.
    ASSERT_EQ(API::ExpandBits(&widest, 24, 4, &two, 8, 1, 1, 1, 1), 0);
    EXPECT_EQ(widest, 200u);
    // ChangeBitDepth from 8 to 16 bits keeps 200 as it is, unlike the shift conversion, which
    // would give 200 << 8.
    ASSERT_EQ(API::ChangeBitDepth(back, 16, 6, &two, 8, 1, 1, 1, 1), 0);
    EXPECT_EQ(back[0], 200);
}

// The conversions between component counts each go to their own member, checked through the values
// they produce.
TEST(PicMemDispatch, ComponentCountConversionsPickTheirMember)
{
    const uint8_t gray[2] = {10, 20};
    uint8_t four[8] = {};
    // Four components take the member for any count: no zero alpha.
    ASSERT_EQ(API::ExpandComponent(four, 4, 8, gray, 2, 8, 2, 2), 0);
    EXPECT_EQ(std::vector<uint8_t>(four, four + 8),
              (std::vector<uint8_t>{10, 10, 10, 10, 20, 20, 20, 20}));
    uint8_t three[6] = {};
    // Drops the fourth component; pixel 1's last RGB byte is 20.
    ASSERT_EQ(API::CollapseRGBAtoRGB(three, 6, four, 8, 8, 2, 2), 0);
    EXPECT_EQ(three[5], 20);
    // An alpha of 0x1FF comes out as 0xFF at 8 bits.
    ASSERT_EQ(API::ExpandRGBtoRGBA(four, 8, three, 6, 0x1FF, 8, 2, 2), 0);
    EXPECT_EQ(four[7], 0xFF);
    uint8_t back[2] = {};
    // The weights pick component 2 only.
    const double redOnly[4] = {0, 0, 1, 0};
    // Pixel 1 now holds {20, 20, 20, 0xFF}, so the weighted collapse gives 20.
    ASSERT_EQ(API::CollapseComponents(back, 2, four, 4, 8, redOnly, 8, 2, 2), 0);
    EXPECT_EQ(back[1], 20);
    // A single source component with null weights copies the value: 10.
    ASSERT_EQ(API::CollapseComponents(back, 2, gray, 1, 2, nullptr, 8, 2, 2), 0);
    EXPECT_EQ(back[0], 10);
}

// Between equal depths, ConvertBitDepthViaLuts must give exactly what ApplyLuts gives with the
// same table.
TEST(PicMemDispatch, ConvertBitDepthViaLutsAtEqualDepthsAppliesTheTable)
{
    SLxLut lut;
    // A single 8-to-8 table whose storage is a flat array of 256 bytes.
    ASSERT_EQ(SLxLut::AllocSingle(&lut, 8, 8), 0);
    auto* table = static_cast<uint8_t*>(lut.pTable);
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(255 - i);
    const uint8_t src[6] = {0, 1, 2, 200, 254, 255};
    uint8_t viaConvert[6] = {}, viaApply[6] = {};
    // One line of six 1-byte pixels.
    EXPECT_EQ(API::ConvertBitDepthViaLuts(viaConvert, 8, 6, src, 8, 6, &lut, 1, 6, 6), 0);
    EXPECT_EQ(API::ApplyLuts(viaApply, 6, src, 6, &lut, 1, 8, 6, 6), 0);
    EXPECT_EQ(std::vector<uint8_t>(viaConvert, viaConvert + 6),
              std::vector<uint8_t>(viaApply, viaApply + 6));
    // 200 maps to 255 - 200 = 55.
    EXPECT_EQ(viaConvert[3], 55);
    // The table is freed by hand because SLxLut has no destructor shown here.
    SLxLut::Free(&lut);
}

} // namespace
