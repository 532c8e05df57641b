// Missing pointers: every operation of the raw-memory layer answers -4 for
// a null picture, table, mask or output, before it touches any of the
// others; a window without a whole line touches nothing, whichever pointer
// is missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gnr_picture/lut/LxLut.h"
#include "gnr_picture/lut/LxLutParam.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"

namespace
{

using API = CLxPicMemAPI;

// Every call works on windows of kWidth x kLines pixels (count kCount) in
// pictures of kPitch-byte lines, wide enough for 4 components of 32 bits.
constexpr uint32_t kWidth = 4;
// kCount 12 gives 3 lines of 4 pixels, and a.lines() gives 3.
constexpr uint32_t kLines = 3;
constexpr uint32_t kCount = kWidth * kLines;
// 4 pixels * 4 components * 4 bytes = 64 bytes.
constexpr uint32_t kPitch = 64;
// Much larger than a 3-line picture at kPitch (192 bytes), so the outputs and the second histogram
// array, 1024 bytes in, also fit.
constexpr size_t kBufferBytes = 4096;
// The largest number of pointer arguments any case tests, reached by AddMulPowConstAndClip.
constexpr size_t kSlots = 5;
// Low enough to be a valid sample of every depth the calls use (12 bits
// included), a valid palette index and an in-range histogram bin.
constexpr uint8_t kMarker = 0x0A;

// The shape of the table a case passes (lutCount 0: none).
struct LutShape {
    // Passed to SLxLut::Alloc in this order: source bits, table count, destination bits,
    // destination components.
    uint8_t srcBits, lutCount, dstBits, dstComps;
    // Copied into the table's uiCompMask after allocation.
    uint64_t compMask;
};

// What a case's call sees: its pointer arguments by position, one of them
// null.
struct Args {
    // One distinct marker-filled buffer per argument position.
    uint8_t* buffers[kSlots];
    // The argument position that is null, or kNoneNull when none is.
    size_t nullSlot;
    // The case's table, or null when it has none.
    const SLxLut* table;
    // Pixels in the window; a.lines() derives the line count from it for calls that take lines.
    uint32_t count;

    // The picture buffer of argument i, or null.
    uint8_t* operator[](size_t i) const { return i == nullSlot ? nullptr : buffers[i]; }
    // p, or null for the argument under test: for tables, values and
    // outputs that are not pictures.
    template <class T> T* pick(size_t i, T* p) const { return i == nullSlot ? nullptr : p; }
    // The table, or null when it is the argument under test.
    const SLxLut* lut(size_t i) const { return pick(i, table); }
    // 12 / 4 = 3 lines. With a count of kWidth - 1 = 3, this gives 0 lines.
    uint32_t lines() const { return count / kWidth; }
};

// One call under test with the names of its pointer arguments; each named position is made null
// once.
struct NullCase {
    const char* name;
    // The pointer arguments by position; each is null once.
    std::vector<const char*> pointers;
    // The table built for the case, passed through Args::table.
    LutShape lut;
    // A plain function pointer; the lambdas in the table capture nothing, so they convert to it.
    int (*call)(const Args&);
};

// A table count of 0, so CaseTable allocates nothing.
constexpr LutShape kNoLut{0, 0, 0, 0, 0};
// 8 to 8 bits, one table of colour rows.
constexpr LutShape kColour8{8, 1, 8, 3, 1};

// The comparisons answer through their status; the result must then be 0.
int statusOfCompare(int result, int status)
{
    // Maps a non-zero result, such as -1 for differing pictures, to 1000 + result. That value can
    // never equal 0 or -4, so only a status with a result of 0 can pass.
    return result == 0 ? status : 1000 + result;
}

// 256*256 bytes: a table entry for each pair of 8-bit values.
const uint8_t kBlendTable[256 * 256] = {};
const uint64_t kLinParams[4] = {1, 0, 1, 0};
const int32_t kIntConst[3] = {1, 2, 3};
const double kDoubleConst[3] = {1.0, 2.0, 3.0};

// The operations of the raw-memory layer, grouped by kind, each with the pointer positions it
// checks.
const NullCase kCases[] = {
    // --- copy, compare and fill
    {"Compare", {"a", "b"}, kNoLut,
     [](const Args& a) {
         int status = 99;
         // Both pictures are all kMarker, so with every pointer present the comparison finds them
         // equal and the mapped answer is the status, 0.
         const int r = API::Compare(a[0], kPitch, a[1], kPitch, 3, 8, kWidth, a.count, &status);
         return statusOfCompare(r, status);
     }},
    {"Copy", {"dst", "src"}, kNoLut,
     [](const Args& a) { return API::Copy(a[0], kPitch, a[1], kPitch, 3, 8, kWidth, a.count); }},
    {"Set", {"dst"}, kNoLut,
     [](const Args& a) { return API::Set(a[0], kPitch, 7, 3, 8, kWidth, a.count); }},
    {"BlendTwoBuffers", {"dst", "src", "table"}, kNoLut,
     [](const Args& a) {
         // The blend table is a constant, so pick nulls it when position 2 is under test.
         return API::BlendTwoBuffers(a[0], kPitch, a[1], kPitch, a.pick(2, kBlendTable), 3, 8,
                                     kWidth, a.count);
     }},
    {"CopyMask 8-bit mask", {"dst", "src", "mask"}, kNoLut,
     [](const Args& a) {
         // The mask value is kMarker, the same as every mask byte.
         return API::CopyMask(a[0], kPitch, a[1], kPitch, 3, 8, a[2], 8, kPitch, kWidth, a.count,
                              kMarker, true);
     }},
    {"CopyMask 16-bit mask, 3 x 8 bits", {"dst", "src", "mask"}, kNoLut,
     [](const Args& a) {
         // 0x0A0A is the value of a 16-bit mask word made of two marker bytes.
         return API::CopyMask(a[0], kPitch, a[1], kPitch, 3, 8, a[2], 16, kPitch, kWidth, a.count,
                              0x0A0A, false);
     }},
    {"CopyMask 16-bit mask", {"dst", "src", "mask"}, kNoLut,
     [](const Args& a) {
         return API::CopyMask(a[0], kPitch, a[1], kPitch, 1, 16, a[2], 16, kPitch, kWidth, a.count,
                              0x0A0A, true);
     }},
    {"SetValue", {"dst", "value"}, kNoLut,
     [](const Args& a) { return API::SetValue(a[0], 3, 8, kPitch, a[1], kWidth, a.count); }},
    {"ChangeValue", {"dst", "new", "old"}, kNoLut,
     [](const Args& a) {
         // Position 1 holds the new value and position 2 the old one.
         return API::ChangeValue(a[0], 3, 8, kPitch, a[1], a[2], kWidth, a.count);
     }},

    // --- bit depth and component count
    {"ConvertBitDepthViaShifts 8 to 12", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // The depth pairs cover widening, narrowing, a change within 16-bit storage and equal
         // depths, so each conversion's pointer check is reached.
         return API::ConvertBitDepthViaShifts(a[0], 12, kPitch, a[1], 8, kPitch, 3, kWidth,
                                              a.count);
     }},
    {"ConvertBitDepthViaShifts 12 to 8", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::ConvertBitDepthViaShifts(a[0], 8, kPitch, a[1], 12, kPitch, 3, kWidth,
                                              a.count);
     }},
    {"ConvertBitDepthViaShifts 12 to 14", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::ConvertBitDepthViaShifts(a[0], 14, kPitch, a[1], 12, kPitch, 3, kWidth,
                                              a.count);
     }},
    {"ConvertBitDepthViaShifts 12 to 12", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::ConvertBitDepthViaShifts(a[0], 12, kPitch, a[1], 12, kPitch, 3, kWidth,
                                              a.count);
     }},
    {"ChangeBitDepth 12 to 8", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::ChangeBitDepth(a[0], 8, kPitch, a[1], 12, kPitch, 3, kWidth, a.count);
     }},
    {"ChangeBitDepth 8 to 20", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // Two components widened into 20 bits.
         return API::ChangeBitDepth(a[0], 20, kPitch, a[1], 8, kPitch, 2, kWidth, a.count);
     }},
    {"ConvertBitDepthViaLuts 12 to 8", {"dst", "src", "lut"}, {12, 1, 8, 3, 7},
     [](const Args& a) {
         // A 12-bit source with one table to 3 components of 8 bits, with a component mask of 7.
         return API::ConvertBitDepthViaLuts(a[0], 8, kPitch, a[1], 12, kPitch, a.lut(2), 3, kWidth,
                                            a.count);
     }},
    {"ConvertBitDepthViaLuts 8 to 8", {"dst", "src"}, kColour8,
     [](const Args& a) {
         // The table is passed every time and is not an argument under test; only dst and src are
         // made null.
         return API::ConvertBitDepthViaLuts(a[0], 8, kPitch, a[1], 8, kPitch, a.table, 3, kWidth,
                                            a.count);
     }},
    {"ConvertBitDepthViaLinFunc", {"dst", "src", "coefficients"}, kNoLut,
     [](const Args& a) {
         // The coefficient array is the third pointer under test.
         return API::ConvertBitDepthViaLinFunc(a[0], 16, kPitch, a[1], 20, kPitch,
                                               a.pick(2, kLinParams), 1, kWidth, a.count);
     }},
    {"CollapseComponents", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::CollapseComponents(a[0], kPitch, a[1], 3, kPitch, nullptr, 8, kWidth,
                                        a.count);
     }},
    {"CollapseComponents weighted", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // With kDoubleConst as weights and 12-bit samples, this reaches a different path from the
         // unweighted collapse.
         return API::CollapseComponents(a[0], kPitch, a[1], 3, kPitch, kDoubleConst, 12, kWidth,
                                        a.count);
     }},
    {"CollapseComponents of one component", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // A single source component.
         return API::CollapseComponents(a[0], kPitch, a[1], 1, kPitch, nullptr, 8, kWidth,
                                        a.count);
     }},
    {"ExpandComponent", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::ExpandComponent(a[0], 3, kPitch, a[1], kPitch, 12, kWidth, a.count);
     }},
    {"ExpandComponent to one component", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // A single destination component.
         return API::ExpandComponent(a[0], 1, kPitch, a[1], kPitch, 8, kWidth, a.count);
     }},
    {"CollapseRGBAtoRGB", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::CollapseRGBAtoRGB(a[0], kPitch, a[1], kPitch, 8, kWidth, a.count);
     }},
    {"ExpandRGBtoRGBA", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // Alpha 255 at 16 bits.
         return API::ExpandRGBtoRGBA(a[0], kPitch, a[1], kPitch, 255, 16, kWidth, a.count);
     }},

    // --- components
    {"CopyComponent", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // Component 2 of the source into component 1 of the destination.
         return API::CopyComponent(a[0], 3, kPitch, 1, a[1], 3, kPitch, 2, 8, kWidth, a.count);
     }},
    {"ExtractComponent", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::ExtractComponent(a[0], kPitch, a[1], 3, kPitch, 2, 12, kWidth, a.count);
     }},
    {"StoreComponent", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::StoreComponent(a[0], 3, kPitch, 2, a[1], kPitch, 8, kWidth, a.count);
     }},
    {"CopyComponentMask", {"dst", "src", "mask"}, kNoLut,
     [](const Args& a) {
         // Component 1 into component 0, masked by an 8-bit mask whose bytes all equal the kMarker
         // mask value.
         return API::CopyComponentMask(a[0], 3, kPitch, 0, a[1], 3, kPitch, 1, 8, a[2], kPitch, 8,
                                       kWidth, a.count, kMarker, true);
     }},
    {"ConvertComponentViaShifts 12 to 8", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::ConvertComponentViaShifts(a[0], 3, 8, kPitch, 0, a[1], 3, 12, kPitch, 1,
                                               kWidth, a.count);
     }},
    {"ConvertComponentViaShifts 8 to 8", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // Equal depths, against the 12-to-8 narrowing above.
         return API::ConvertComponentViaShifts(a[0], 3, 8, kPitch, 0, a[1], 3, 8, kPitch, 1,
                                               kWidth, a.count);
     }},
    {"SetComponentValue", {"dst"}, kNoLut,
     [](const Args& a) {
         // Writes 9 into component 1 of 16-bit pixels; only the destination is a pointer.
         return API::SetComponentValue(a[0], 3, 16, kPitch, 1, 9, kWidth, a.count);
     }},
    {"CompareComponent", {"a", "b"}, kNoLut,
     [](const Args& a) {
         int status = 99;
         // Component 0 against component 2 of marker-filled pixels, which are equal, so the status
         // is 0 when every pointer is present.
         const int r = API::CompareComponent(a[0], 3, kPitch, 0, a[1], 3, kPitch, 2, 8, kWidth,
                                             a.count, &status);
         return statusOfCompare(r, status);
     }},
    {"ExtractComponentViaLuts", {"dst", "src", "lut"}, {12, 1, 8, 3, 7},
     [](const Args& a) {
         // The table is the third pointer under test, in the same shape as for
         // ConvertBitDepthViaLuts.
         return API::ExtractComponentViaLuts(a[0], 3, 8, kPitch, a[1], 3, 12, kPitch, 1, a.lut(2),
                                             kWidth, a.count);
     }},

    // --- look-up tables and sums (ApplyLuts answers -2 without a table)
    {"ApplyLuts flat", {"dst", "src"}, {8, 1, 8, 1, 1},
     [](const Args& a) {
         // A one-table, one-component shape, which CaseTable fills as a flat array.
         return API::ApplyLuts(a[0], kPitch, a[1], kPitch, a.table, 3, 8, kWidth, a.count);
     }},
    {"ApplyLuts rows", {"dst", "src"}, kColour8,
     [](const Args& a) {
         // The colour-row shape, one row of 3 entries for each source value.
         return API::ApplyLuts(a[0], kPitch, a[1], kPitch, a.table, 3, 8, kWidth, a.count);
     }},
    {"SumValues", {"sums", "src"}, kNoLut,
     [](const Args& a) {
         // The sums output is buffer 0 seen as uint64_t.
         return API::SumValues(a.pick(0, reinterpret_cast<uint64_t*>(a.buffers[0])), a[1], 3, 12,
                               kPitch, kWidth, a.count);
     }},

    // --- flips and storage width
    {"FlipVert", {"dst", "src"}, kNoLut,
     [](const Args& a) { return API::FlipVert(a[0], kPitch, a[1], kPitch, kWidth, a.count); }},
    {"FlipVert in place", {"data"}, kNoLut,
     [](const Args& a) { return API::FlipVert(a[0], kPitch, kWidth, a.count); }},
    {"FlipHor", {"dst", "src"}, kNoLut,
     [](const Args& a) { return API::FlipHor(a[0], a[1], 8, 1, kPitch, kWidth, a.lines()); }},
    {"FlipHor of 3-byte pixels", {"dst", "src"}, kNoLut,
     [](const Args& a) { return API::FlipHor(a[0], a[1], 8, 3, kPitch, kWidth, a.lines()); }},
    {"FlipVertExtractComp", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // Extracts component 1.
         return API::FlipVertExtractComp(1, a[0], kPitch, a[1], kPitch, 3, 8, kWidth, a.count);
     }},
    {"ExpandBits", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::ExpandBits(a[0], 16, kPitch, a[1], 8, kPitch, 3, kWidth, a.count);
     }},
    {"CollapseBits", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::CollapseBits(a[0], 8, kPitch, a[1], 12, kPitch, 3, kWidth, a.count);
     }},

    // --- stretch
    {"Stretch nearest", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // The destination line count comes from a.lines(), so a count below the width gives an
         // empty destination.
         return API::Stretch(a[0], 1, kPitch, 8, kWidth, a.lines(), a[1], kPitch, kLines, 0, 0,
                             kWidth, kLines, API::eLxStretchNearest);
     }},
    {"Stretch filtered", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::Stretch(a[0], 1, kPitch, 8, kWidth, a.lines(), a[1], kPitch, kLines, 0, 0,
                             kWidth, kLines, API::eLxStretchBSpline);
     }},
    {"StretchDisplay", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // StretchDisplay lists the destination geometry first and the source geometry after the
         // source pointer.
         return API::StretchDisplay(a[0], kWidth, a.lines(), 1, kPitch, 8, kWidth, kLines, 0, 0,
                                    a[1], kWidth, kLines, kPitch, API::eLxStretchNearest);
     }},
    {"StretchDisplay filtered", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::StretchDisplay(a[0], kWidth, a.lines(), 1, kPitch, 8, kWidth, kLines, 0, 0,
                                    a[1], kWidth, kLines, kPitch, API::eLxStretchTriangle);
     }},
    {"StretchDisplayEx", {"dst", "src", "background"}, kNoLut,
     [](const Args& a) {
         // The background picture is the third pointer.
         return API::StretchDisplayEx(a[0], kWidth, a.lines(), 1, kPitch, 8, kWidth, kLines, 0, 0,
                                      a[1], 0, 0, 2, 2, kWidth, kLines, kPitch,
                                      API::eLxStretchNearest, a[2]);
     }},
    {"StretchDisplayEx filtered", {"dst", "src", "background"}, kNoLut,
     [](const Args& a) {
         return API::StretchDisplayEx(a[0], kWidth, a.lines(), 1, kPitch, 8, kWidth, kLines, 0, 0,
                                      a[1], 0, 0, 2, 2, kWidth, kLines, kPitch,
                                      API::eLxStretchBSpline, a[2]);
     }},

    // --- mask-out, shading, sample values
    {"MaskOut", {"dst"}, kNoLut,
     [](const Args& a) { return API::MaskOut(a[0], kPitch, 0xF0, 3, 8, kWidth, a.count); }},
    {"ApplyMultShading", {"dst", "src", "shading"}, kNoLut,
     [](const Args& a) {
         // The shading picture is the third pointer.
         return API::ApplyMultShading(a[0], kPitch, a[1], kPitch, a[2], kPitch, 3, 8, kWidth,
                                      a.count);
     }},
    {"SetColor", {"data"}, kNoLut,
     [](const Args& a) { return API::SetColor(a[0], 1, 1, 3, 8, kPitch, 0x123456); }},
    {"GetColor", {"data", "color"}, kNoLut,
     [](const Args& a) {
         // The colour output is buffer 1 seen as uint32_t.
         return API::GetColor(a[0], 1, 1, 3, 8, kPitch,
                              a.pick(1, reinterpret_cast<uint32_t*>(a.buffers[1])));
     }},
    {"Line", {"data"}, kNoLut,
     [](const Args& a) {
         return API::Line(a[0], 3, 8, kPitch, kWidth, a.count, 0, 0, 3, 2, 8, 0x123456);
     }},

    // --- mapping to colour, pixel values, blends and display
    {"MapValueToComponents", {"dst", "src", "lut"}, kColour8,
     [](const Args& a) {
         // An 8-bit single value is mapped through the colour rows into 3 components.
         return API::MapValueToComponents(a[0], 3, 8, kPitch, a[1], 8, kPitch, a.lut(2), kWidth,
                                          a.count);
     }},
    {"MapComponentsMToN", {"dst", "src", "lut"}, {8, 2, 8, 3, 3},
     [](const Args& a) {
         // Two source components through two tables into 3 components: the shape with a table per
         // component.
         return API::MapComponentsMToN(a[0], 3, 8, kPitch, a[1], 2, 8, kPitch, a.lut(2), kWidth,
                                       a.count);
     }},
    {"MapComponentsIterNToN", {"dst", "src", "lut"}, kColour8,
     [](const Args& a) {
         return API::MapComponentsIterNToN(a[0], 3, 8, kPitch, a[1], 1, 8, kPitch, a.lut(2),
                                           kWidth, a.count);
     }},
    {"ConvertPixelToComponents", {"components", "pixel"}, kNoLut,
     [](const Args& a) {
         // Works on one pixel with no window, so a count below the width cannot make this call
         // empty.
         return API::ConvertPixelToComponents(a.pick(0, reinterpret_cast<uint32_t*>(a.buffers[0])),
                                              a[1], 3, 8);
     }},
    {"ConvertComponentsToPixelRGB", {"pixel", "components"}, kNoLut,
     [](const Args& a) {
         return API::ConvertComponentsToPixelRGB(
             a[0], a.pick(1, reinterpret_cast<const uint32_t*>(a.buffers[1])), 3, 16);
     }},
    {"BlendColorWithBinary", {"dst", "binary"}, kNoLut,
     [](const Args& a) {
         // Uses lines and not the count.
         return API::BlendColorWithBinary(a[0], kPitch, a[1], 3, kPitch, kWidth, a.lines(),
                                          0x123456, 128);
     }},
    {"BlendColorWithUnpackedBinary", {"dst", "mask"}, kNoLut,
     [](const Args& a) {
         return API::BlendColorWithUnpackedBinary(a[0], kPitch, a[1], 12, kPitch, kWidth,
                                                  a.lines(), 0x123456, 128);
     }},
    {"BlendColorWithAnnotation", {"dst", "annotation"}, kNoLut,
     [](const Args& a) {
         return API::BlendColorWithAnnotation(a[0], kPitch, a[1], kPitch, kWidth, a.lines(), 0,
                                              128);
     }},
    {"BlendColorWithAnnotationRefresh", {"dst", "annotation"}, kNoLut,
     [](const Args& a) {
         return API::BlendColorWithAnnotationRefresh(a[0], kPitch, a[1], kPitch, kWidth, a.lines(),
                                                     0, 0);
     }},
    {"BlendColorWithAnnotationEx", {"dst", "annotation", "lut"}, kColour8,
     [](const Args& a) {
         // An 8-bit annotation with one component through the colour table in position 2.
         return API::BlendColorWithAnnotationEx(a[0], kPitch, a[1], kPitch, 8, 1, kWidth,
                                                a.lines(), 0, 128, a.lut(2));
     }},
    // The table is optional here: without it the picture is shown as it is.
    {"ConvertToTrueColor without a table, 1 x 8 bits", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // dst and src are the only pointers, because the table may be null.
         return API::ConvertToTrueColor(a[0], kPitch, a[1], 1, 8, kPitch, kWidth, a.count, nullptr);
     }},
    {"ConvertToTrueColor without a table, 1 x 12 bits", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::ConvertToTrueColor(a[0], kPitch, a[1], 1, 12, kPitch, kWidth, a.count,
                                        nullptr);
     }},
    {"ConvertToTrueColor without a table, 3 x 8 bits", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::ConvertToTrueColor(a[0], kPitch, a[1], 3, 8, kPitch, kWidth, a.count, nullptr);
     }},
    {"ConvertToTrueColor without a table, 3 x 12 bits", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::ConvertToTrueColor(a[0], kPitch, a[1], 3, 12, kPitch, kWidth, a.count,
                                        nullptr);
     }},
    {"ConvertToTrueColor, no component shown", {"dst", "src"}, {8, 1, 8, 3, 0},
     [](const Args& a) {
         // Component mask 0 leaves no component shown.
         return API::ConvertToTrueColor(a[0], kPitch, a[1], 1, 8, kPitch, kWidth, a.count,
                                        a.table);
     }},
    {"ConvertToTrueColor, one component shown", {"dst", "src"}, {12, 1, 8, 3, 2},
     [](const Args& a) {
         // Component mask 2 shows one component.
         return API::ConvertToTrueColor(a[0], kPitch, a[1], 3, 12, kPitch, kWidth, a.count,
                                        a.table);
     }},
    {"ConvertToTrueColor, one table a component", {"dst", "src"}, {8, 2, 8, 3, 3},
     [](const Args& a) {
         // Two tables, one per source component.
         return API::ConvertToTrueColor(a[0], kPitch, a[1], 2, 8, kPitch, kWidth, a.count,
                                        a.table);
     }},
    {"ConvertToTrueColor, 1 x 8 bits through a table", {"dst", "src"}, kColour8,
     [](const Args& a) {
         return API::ConvertToTrueColor(a[0], kPitch, a[1], 1, 8, kPitch, kWidth, a.count,
                                        a.table);
     }},
    {"ConvertToTrueColor, 3 x 8 bits through a table", {"dst", "src"}, {8, 1, 8, 3, 7},
     [](const Args& a) {
         return API::ConvertToTrueColor(a[0], kPitch, a[1], 3, 8, kPitch, kWidth, a.count,
                                        a.table);
     }},
    {"ConvertToTrueColor, 3 x 12 bits through a table", {"dst", "src"}, {12, 1, 8, 3, 7},
     [](const Args& a) {
         return API::ConvertToTrueColor(a[0], kPitch, a[1], 3, 12, kPitch, kWidth, a.count,
                                        a.table);
     }},

    // --- rotation, histograms, ratio imaging
    {"RotateGetDestSize", {"width", "height"}, kNoLut,
     [](const Args& a) {
         // Both outputs are pointers; the sizes are written into buffers 0 and 1.
         return API::RotateGetDestSize(a.pick(0, reinterpret_cast<uint32_t*>(a.buffers[0])),
                                       a.pick(1, reinterpret_cast<uint32_t*>(a.buffers[1])),
                                       kWidth, kLines, 30.0);
     }},
    {"Rotate", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // The rotation takes a null last pointer and false; only the pictures are tested.
         return API::Rotate(a[0], kPitch, kWidth, a.count, a[1], kPitch, kWidth, a.count, 1, 8,
                            30.0, nullptr, API::eLxStretchNearest, false);
     }},
    {"RotateMatrix", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::RotateMatrix(a[0], kPitch, kWidth, a.count, a[1], kPitch, kWidth, a.count, 1,
                                  8, 1, 0, 0, 1, 0, 0, nullptr, API::eLxStretchBSpline);
     }},
    {"RotateAndClip", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::RotateAndClip(a[0], kPitch, 0, a.lines(), kWidth, kLines, a[1], kPitch, 0, 0,
                                   kWidth, kLines, 0, 0, 10.0, 0, 0, 0, 0, 0.0, 0.0,
                                   API::eLxStretchNearest);
     }},
    {"RotateAndClip with a mask", {"dst", "mask", "src"}, kNoLut,
     [](const Args& a) {
         // Position 1 is the mask and the source moves to position 2.
         return API::RotateAndClip(a[0], a[1], kPitch, kWidth, a.lines(), kWidth, kLines, a[2],
                                   kPitch, 0, 0, kWidth, kLines, 0, 0, 10.0, 0, 0, 0, 0, 0.0, 0.0,
                                   API::eLxStretchBSpline);
     }},
    {"GetHistogram", {"bins", "src"}, kNoLut,
     [](const Args& a) {
         // The array of bin pointers is what gets nulled; its element always points into buffer 0.
         void* bins[1] = {a.buffers[0]};
         return API::GetHistogram(a.pick(0, bins), 4, a[1], kPitch, 1, 8, kWidth, a.count);
     }},
    {"GetHistogramDiv", {"bins", "src"}, kNoLut,
     [](const Args& a) {
         void* bins[1] = {a.buffers[0]};
         return API::GetHistogramDiv(a.pick(0, bins), 4, 8, a[1], kPitch, 1, 12, kWidth, a.count);
     }},
    {"GetHistogramEx", {"bins", "intensity", "src"}, kNoLut,
     [](const Args& a) {
         // Two bin arrays share buffer 0, the second starting 1024 bytes in, within the 4096
         // bytes.
         void* bins[2] = {a.buffers[0], a.buffers[0] + 1024};
         return API::GetHistogramEx(a.pick(0, bins), a[1], 4, a[2], kPitch, 2, 8, 1, 1, kWidth,
                                    a.count);
     }},
    {"GetHistogramUnderBinary", {"bins", "intensity", "src", "mask"}, kNoLut,
     [](const Args& a) {
         void* bins[2] = {a.buffers[0], a.buffers[0] + 1024};
         return API::GetHistogramUnderBinary(a.pick(0, bins), a[1], 4, a[2], kPitch, 2, 8, a[3],
                                             kPitch, 1, 1, kWidth, a.count);
     }},
    {"GetHistogram2DEx", {"bins", "src"}, kNoLut,
     [](const Args& a) {
         return API::GetHistogram2DEx(a[0], 4, a[1], kPitch, 2, 4, 0, 1, 1, 1, kWidth, a.count);
     }},
    {"RatioImage", {"dst", "src", "desc"}, kNoLut,
     [](const Args& a) {
         // Only uiDenom is set, to 1; the descriptor pointer is the third argument under test.
         SLxRatioDesc desc;
         desc.uiDenom = 1;
         return API::RatioImage(a[0], kPitch, a[1], 2, 8, kPitch, kWidth, a.count,
                                a.pick(2, &desc));
     }},
    {"CaImage", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // Two 12-bit components with scalar parameters; only the pictures are pointers.
         return API::CaImage(a[0], kPitch, a[1], 2, 12, kPitch, kWidth, a.count, 0, 1, 0, 0, 1.0,
                             1.0, 1.0, 1.0, 0.0, 2.0, 0.1, 10.0);
     }},
    // The table is optional: without it the picture is grey.
    {"FRETImage", {"dst", "src"}, kColour8,
     [](const Args& a) {
         // Three components with kColour8 passed as the optional table, which is never nulled.
         return API::FRETImage(a[0], kPitch, a[1], 3, 8, kPitch, kWidth, a.count, 0, 1, 2, 0, 0, 0,
                               0, 0, 0.1, 0.1, 0.1, 0.1, a.table, false);
     }},
    {"FRET_EffImage", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::FRET_EffImage(a[0], kPitch, a[1], 3, 16, kPitch, kWidth, a.count, 0, 1, 2, 0,
                                   0, 0, 0, 0, 0.1, 0.1, 0.1, 0.1, 0.0, 100.0);
     }},
    {"MonoDetectLocalPeaks", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::MonoDetectLocalPeaks(a[0], kPitch, a[1], 8, kPitch, kWidth, a.count, 1, 2);
     }},

    // --- arithmetic, statistics and one-bit planes
    {"AddAndClip", {"dst", "src1", "src2"}, kNoLut,
     [](const Args& a) {
         return API::AddAndClip(a[0], kPitch, a[1], kPitch, a[2], kPitch, 3, 8, kWidth, a.count);
     }},
    {"SubAddConstAndClip", {"dst", "src1", "src2", "constants"}, kNoLut,
     [](const Args& a) {
         // The integer constants are the fourth pointer under test.
         return API::SubAddConstAndClip(a[0], kPitch, a[1], kPitch, a[2], kPitch,
                                        a.pick(3, kIntConst), 3, 8, kWidth, a.count);
     }},
    {"AddTranspAndClip", {"dst", "src1", "src2"}, kNoLut,
     [](const Args& a) {
         return API::AddTranspAndClip(a[0], kPitch, 0.5, a[1], kPitch, 0.5, a[2], kPitch, 3, 8,
                                      kWidth, a.count);
     }},
    {"MaxConstAndClip", {"dst", "src", "constant"}, kNoLut,
     [](const Args& a) {
         // The constant is passed as a picture buffer.
         return API::MaxConstAndClip(a[0], kPitch, a[1], kPitch, a[2], 3, 8, kWidth, a.count);
     }},
    {"AddConstAndClip", {"dst", "src", "constants"}, kNoLut,
     [](const Args& a) {
         return API::AddConstAndClip(a[0], kPitch, a[1], kPitch, a.pick(2, kIntConst), 3, 8, kWidth,
                                     a.count);
     }},
    {"DivConstAndClip", {"dst", "src", "divisors"}, kNoLut,
     [](const Args& a) {
         return API::DivConstAndClip(a[0], kPitch, a[1], kPitch, a.pick(2, kDoubleConst), 3, 8,
                                     kWidth, a.count);
     }},
    {"AddMulPowConstAndClip", {"dst", "src", "add", "mul", "pow"}, kNoLut,
     [](const Args& a) {
         // Three constant arrays, each nulled in turn, for five pointer positions in all.
         return API::AddMulPowConstAndClip(a[0], kPitch, a[1], kPitch, a.pick(2, kDoubleConst),
                                           a.pick(3, kDoubleConst), a.pick(4, kDoubleConst), 3, 8,
                                           kWidth, a.count);
     }},
    {"LinearCorrelation", {"src1", "src2"}, kNoLut,
     [](const Args& a) {
         double r = 0.0;
         // The correlation is returned by reference, so the only pointers are the two pictures.
         return API::LinearCorrelation(a[0], kPitch, a[1], kPitch, 3, 8, kWidth, a.count, r);
     }},
    {"AverageUpdate", {"avg", "avgWeights", "src", "srcWeights"}, kNoLut,
     [](const Args& a) {
         // Four pictures, each at its own position.
         return API::AverageUpdate(a[0], kPitch, a[1], kPitch, a[2], kPitch, a[3], kPitch, 1, 8,
                                   kWidth, a.count);
     }},
    {"UnpackFromBinary", {"dst", "value", "plane"}, kNoLut,
     [](const Args& a) {
         // The overload that takes the value as a pointer, at position 1.
         return API::UnpackFromBinary(a[0], 3, 8, a[1], kPitch, a[2], 0, kPitch, kWidth, a.count,
                                      0);
     }},
    {"UnpackFromBinary of a value", {"dst", "plane"}, kNoLut,
     [](const Args& a) {
         // The overload that takes the value as an integer, leaving two pointers.
         return API::UnpackFromBinary(a[0], 3, 8, uint64_t(0x010203), kPitch, a[1], 0, kPitch,
                                      kWidth, a.count, 0);
     }},
    {"PackToBinary", {"plane", "src", "value"}, kNoLut,
     [](const Args& a) {
         return API::PackToBinary(a[0], 0, kPitch, a[1], 3, 8, kPitch, a[2], 0, kWidth, a.count,
                                  0);
     }},
    {"ThresholdToBinary", {"plane", "src", "low", "high"}, kNoLut,
     [](const Args& a) {
         // The low and high bounds are pictures at positions 2 and 3.
         return API::ThresholdToBinary(a[0], 0, kPitch, a[1], 3, 8, kPitch, a[2], a[3], true,
                                       kWidth, a.count, 0);
     }},

    // --- focus, value thresholds and periphery measures
    {"GetFocusCriterium", {"result", "pixels"}, kNoLut,
     [](const Args& a) {
         // The result is buffer 0 seen as double.
         return API::GetFocusCriterium(a.pick(0, reinterpret_cast<double*>(a.buffers[0])), 0, a[1],
                                       kPitch, 1, 8, 1, 1, kWidth, a.count,
                                       API::eLxFocusGradientRms);
     }},
    {"Threshold", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         return API::Threshold(a[0], kPitch, a[1], 8, kPitch, 0, 100, true, 1, kWidth, a.count);
     }},
    {"Threshold 8 to 16 bits", {"dst", "src"}, kNoLut,
     [](const Args& a) {
         // The overload with a 16-bit destination.
         return API::Threshold(a[0], 16, kPitch, a[1], 8, kPitch, 0, 100, true, 1, kWidth,
                               a.count);
     }},
    {"Colocalization", {"src1", "src2"}, kNoLut,
     [](const Args& a) {
         double d[9];
         // The nine results are returned by reference into d.
         return API::Colocalization(a[0], kPitch, a[1], kPitch, 1, 8, kWidth, a.count, 0, 0, d[0],
                                    d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8]);
     }},
    {"MixDicAndFluo", {"dst", "src1", "src2"}, kNoLut,
     [](const Args& a) {
         // Three pictures, each one component of 8 bits.
         return API::MixDicAndFluo(a[0], kPitch, 1, 8, a[1], kPitch, 1, 8, a[2], kPitch, 1, 8, 0,
                                   1.0, kWidth, a.count);
     }},
};

// The case's table, built to its shape and filled with small entries.
struct CaseTable {
    // The table built for a case, filled so that every entry is 3 in each byte.
    SLxLut lut;
    explicit CaseTable(const LutShape& shape)
    {
        // kNoLut and the other shapes with a table count of 0 build nothing.
        if (shape.lutCount == 0)
            return;
        // EXPECT and not ASSERT, because gtest does not allow fatal assertions in a constructor.
        EXPECT_EQ(SLxLut::Alloc(&lut, shape.srcBits, shape.lutCount, shape.dstBits, shape.dstComps),
                  0);
        lut.uiCompMask = shape.compMask;
        // Entries up to 8 bits take one byte, wider entries two.
        const size_t entryBytes = shape.dstBits <= 8 ? 1 : 2;
        // One row per source value: 256 rows for 8 bits, 4096 for 12.
        const size_t rows = size_t(1) << shape.srcBits;
        for (uint32_t c = 0; c < shape.lutCount; ++c)
            for (size_t v = 0; v < rows; ++v) {
                uint8_t* row;
                // Three layouts: one table with one component is a flat array of entries, one
                // table with several components is an array of row pointers, and several tables
                // are an array of such arrays, one per table.
                if (shape.lutCount == 1 && shape.dstComps == 1)
                    row = static_cast<uint8_t*>(lut.pTable) + v * entryBytes;
                else if (shape.lutCount == 1)
                    row = static_cast<uint8_t**>(lut.pTable)[v];
                else
                    row = static_cast<uint8_t***>(lut.pTable)[c][v];
                // Each byte becomes 3, so a 2-byte entry is 0x0303 = 771.
                std::memset(row, 3, entryBytes * shape.dstComps);
            }
    }
    // Called for every shape, including those where nothing was allocated.
    ~CaseTable() { SLxLut::Free(&lut); }
    // A shape without a table gives null, which the cases then pass on.
    const SLxLut* get() const { return lut.pTable ? &lut : nullptr; }
};

// Fresh marker buffers for one call, so each call is judged only on its own writes.
struct Buffers {
    std::vector<uint8_t> bytes[kSlots];
    Buffers()
    {
        for (auto& b : bytes)
            b.assign(kBufferBytes, kMarker);
    }
    // Every position gets its own buffer; the null position is applied later through operator[]
    // and pick.
    Args args(size_t nullSlot, const SLxLut* table, uint32_t count)
    {
        Args a{{}, nullSlot, table, count};
        for (size_t i = 0; i < kSlots; ++i)
            a.buffers[i] = bytes[i].data();
        return a;
    }
    // True when no byte of any buffer differs from kMarker, whether the buffer was an input or an
    // output.
    bool untouched() const
    {
        for (const auto& b : bytes)
            if (b != std::vector<uint8_t>(kBufferBytes, kMarker))
                return false;
        return true;
    }
};

// No position below kSlots equals it, so nothing is nulled.
constexpr size_t kNoneNull = kSlots;

} // namespace

// For each case, the call with every pointer must return 0, and then each named position made null
// must return -4 with all five buffers unchanged.
TEST(PicMemNullPointers, AMissingPointerIsMinus4BeforeAnythingIsTouched)
{
    for (const NullCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Built once per case and shared by the full run and every null run.
        const CaseTable table(c.lut);
        {
            // With every pointer the call reaches its operation, so the -4
            // below can only come from the missing pointer.
            Buffers buffers;
            // An ASSERT here stops the whole test, because later results would mean nothing if the
            // call cannot run with every pointer.
            ASSERT_EQ(c.call(buffers.args(kNoneNull, table.get(), kCount)), 0);
        }
        // Only the positions the case names are nulled; the others keep their buffers.
        for (size_t slot = 0; slot < c.pointers.size(); ++slot) {
            SCOPED_TRACE(c.pointers[slot]);
            Buffers buffers;
            // The same window as the full run, so the -4 can come only from the missing pointer.
            EXPECT_EQ(c.call(buffers.args(slot, table.get(), kCount)), -4);
            // Shows that the pointer check comes before any write, including writes to the outputs
            // that are present.
            EXPECT_TRUE(buffers.untouched());
        }
    }
}

// A count of kWidth - 1 = 3 pixels, so a.lines() is 0 for the calls that take lines as well.
TEST(PicMemNullPointers, WithoutAWholeLineAMissingPointerTouchesNothing)
{
    // count below the width: no line to work on. The call answers as it
    // does with every pointer (those that check their pointers first: -4).
    for (const NullCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const CaseTable table(c.lut);
        Buffers all;
        // The answer with every pointer present is the baseline for the null runs.
        const int answer = c.call(all.args(kNoneNull, table.get(), kWidth - 1));
        for (size_t slot = 0; slot < c.pointers.size(); ++slot) {
            SCOPED_TRACE(c.pointers[slot]);
            Buffers buffers;
            const int r = c.call(buffers.args(slot, table.get(), kWidth - 1));
            // The call may check its pointers before the empty window or after it, so either its
            // baseline answer or -4 passes.
            EXPECT_TRUE(r == answer || r == -4) << r;
            // Whatever it answers, nothing may be written.
            EXPECT_TRUE(buffers.untouched());
        }
    }
}
