// Unpacking, packing and thresholding one-bit planes: every member against a
// bit-by-bit reference over start bits 0 to 7 (and 11 through the
// dispatcher), widths 1 to 17 and every mode, with random plane bytes so
// that any bit changed outside the call shows; then the known cases.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gnr_picture/kernel_paths.h"
#include "gnr_picture/picmemAPI/LxBinaryKernels.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "kernel_test_support.h"

namespace
{

using API = CLxPicMemAPI;
using kerneltest::TestPicture;

constexpr uint32_t kLines = 2;
constexpr uint32_t kPlaneWB = 5; // 40 bits a line: start 11 + width 17 fits

bool bitAt(const std::vector<uint8_t>& plane, uint32_t y, uint32_t bit)
{
    return (plane[y * kPlaneWB + bit / 8] >> (7 - bit % 8)) & 1;
}

// Uses the same most-significant-first addressing as bitAt. The mask for bit 11 is 0x80 >> 3 =
// 0x10, which is the byte the start-bit-11 known case expects.
void setBit(std::vector<uint8_t>& plane, uint32_t y, uint32_t bit, bool on)
{
    uint8_t& byte = plane[y * kPlaneWB + bit / 8];
    const uint8_t mask = uint8_t(0x80 >> (bit % 8));
    byte = on ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

// A sample format: the number of components and the bit depth. Every depth other than 8 is stored
// in two bytes, so 12-bit samples take the same room as 16-bit ones.
struct Format {
    uint32_t comps, bits;
    uint32_t bytes() const { return bits == 8 ? 1 : 2; }
    // Whether a pixel fits the 64-bit value forms.
    bool fitsValue() const { return comps * bytes() <= 8; }
};

// Pixel sizes are 1 to 5 bytes at 8 bits, and 2, 4, 6, 8 and 10 bytes for the deeper formats. Only
// 5x12 (10 bytes) fails fitsValue, so it always takes the array forms of the calls.
const Format kFormats[] = {{1, 8},  {2, 8},  {3, 8},  {4, 8},  {5, 8},
                           {1, 12}, {2, 16}, {3, 12}, {4, 16}, {5, 12}};

// Starts 0 to 7 cover every bit offset within the first byte. Start 11 begins inside the second
// byte.
const uint32_t kStartBits[] = {0, 1, 2, 3, 4, 5, 6, 7, 11};

// Byte pictures take every start bit and width from 1 to 17; 16-bit ones,
// whose members build 64 KiB tables a call, a sample of them.
bool sampled(const Format& f, uint32_t startBit, uint32_t width)
{
    // For example, start 3 with width 8 is tested on 12- and 16-bit pictures, but start 3 with
    // width 5 is not, and start 1 is never tested for them.
    if (f.bits == 8)
        return true;
    return (startBit == 0 || startBit == 3 || startBit == 7 || startBit == 11) &&
           (width <= 3 || (width >= 7 && width <= 10) || width >= 15);
}

// Samples from a small set around the value, so that equal, greater and
// in-range pixels all occur.
void fillNear(TestPicture& pic, std::mt19937& rng, const std::vector<uint32_t>& centre)
{
    // One pixel in three copies the centre exactly. The others move each component by -2 to +2 on
    // its own. The centres are at least 20, so the unsigned sum never wraps below zero.
    for (uint32_t y = 0; y < pic.lines(); ++y)
        for (uint32_t x = 0; x < pic.width(); ++x) {
            // The choice is made once per pixel, so all components of a pixel can be equal to the
            // value together, which the equal compare needs.
            const bool same = rng() % 3 == 0;
            for (uint32_t c = 0; c < pic.comps(); ++c)
                pic.put(x, y, c, same ? centre[c] : centre[c] + rng() % 5 - 2);
        }
}

// Per-component samples as the value forms expect: an array of samples.
std::vector<uint8_t> asSamples(const std::vector<uint32_t>& v, uint32_t bytes)
{
    // Component c takes bytes c*bytes onward. Each copy takes the first `bytes` bytes of the
    // uint32_t, which hold its low bits on a little-endian host.
    std::vector<uint8_t> out(v.size() * bytes);
    for (size_t c = 0; c < v.size(); ++c)
        std::memcpy(out.data() + c * bytes, &v[c], bytes);
    return out;
}

uint64_t packed(const std::vector<uint32_t>& v, uint32_t bytes)
{
    // Component c goes to bit 8*bytes*c. For 3x8 with centres 20, 60, 100 this gives 0x643C14. The
    // loop stops before a shift of 64, so no shift runs past the word.
    uint64_t out = 0;
    for (size_t c = 0; c < v.size() && 8 * bytes * c < 64; ++c)
        out |= uint64_t(v[c]) << (8 * bytes * c);
    return out;
}

bool combine(bool old, bool decided, uint32_t mode)
{
    // Mode 0 replaces the old bit with the decision, mode 1 ORs them, and mode 2 ANDs them.
    return mode == 0 ? decided : mode == 1 ? (old || decided) : (old && decided);
}

std::vector<uint32_t> centreOf(const Format& f)
{
    std::vector<uint32_t> v;
    for (uint32_t c = 0; c < f.comps; ++c)
        v.push_back(f.bits == 8 ? 20 + 40 * c : 2000 + 300 * c);
    return v;
}

// The decision of PackToBinary for a pixel.
bool packDecision(const TestPicture& pic, uint32_t x, uint32_t y, const std::vector<uint32_t>& v,
                  uint32_t mode, const Format& f)
{
    // Not-equal on four components is the exception. Four 8-bit samples set the bit if any one of
    // them differs. Four 16-bit samples need a difference in component 0 or 1 and also in
    // component 2 or 3.
    if (f.comps == 4 && mode == 1) {
        const auto differs = [&](uint32_t c) { return pic.get(x, y, c) != v[c]; };
        if (f.bits == 8)
            return differs(0) || differs(1) || differs(2) || differs(3);
        return (differs(0) || differs(1)) && (differs(2) || differs(3));
    }
    // Otherwise every component must pass the compare. For not-equal this means every component
    // must differ, so 3 components with one equal give a clear bit.
    for (uint32_t c = 0; c < f.comps; ++c) {
        const uint32_t s = pic.get(x, y, c);
        const bool pass = mode == 0 ? s == v[c] : mode == 1 ? s != v[c] : s > v[c];
        if (!pass)
            return false;
    }
    return true;
}

TEST(PackToBinary, EveryMemberMatchesTheBitByBitReference)
{
    std::mt19937 rng(11);
    for (const Format& f : kFormats) {
        const std::vector<uint32_t> value = centreOf(f);
        // Compare 2 (greater) is tried only on one 8-bit component. The dispatch test expects -2
        // for greater on 3x8 and on 1x16.
        const uint32_t maxCompare = f.comps == 1 && f.bits == 8 ? 2 : 1;
        for (uint32_t startBit : kStartBits)
            for (uint32_t width = 1; width <= 17; ++width)
                if (sampled(f, startBit, width))
                    for (uint32_t compare = 0; compare <= maxCompare; ++compare)
                        for (uint32_t mode = 0; mode <= 2; ++mode) {
                            TestPicture src({f.comps, f.bytes()}, width, kLines, 1);
                            fillNear(src, rng, value);
                            // There are three spare bytes past the last line, and every byte is
                            // random. Any write outside the window, or any wrong bit inside a
                            // touched byte, then makes the whole-vector comparison fail.
                            std::vector<uint8_t> plane(kPlaneWB * kLines + 3);
                            for (uint8_t& b : plane)
                                b = uint8_t(rng());
                            // The reference is built from the plane as it was before the call, bit
                            // by bit, so it never depends on the order in which the kernel writes.
                            std::vector<uint8_t> expected = plane;
                            for (uint32_t y = 0; y < kLines; ++y)
                                for (uint32_t x = 0; x < width; ++x)
                                    setBit(expected, y, startBit + x,
                                           combine(bitAt(plane, y, startBit + x),
                                                   packDecision(src, x, y, value, compare, f),
                                                   mode));
                            // The value form is used only when the pixel fits 64 bits and startBit
                            // + width is odd. This parity alternates between the two overloads
                            // across the loops, so both forms see every start and width.
                            const int result =
                                f.fitsValue() && (width + startBit) % 2
                                    ? API::PackToBinary(plane.data(), startBit, kPlaneWB,
                                                        src.data(), f.comps, f.bits, src.pitch(),
                                                        packed(value, f.bytes()), compare, width,
                                                        width * kLines, mode)
                                    : API::PackToBinary(plane.data(), startBit, kPlaneWB,
                                                        src.data(), f.comps, f.bits, src.pitch(),
                                                        asSamples(value, f.bytes()).data(), compare,
                                                        width, width * kLines + width / 2, mode);
                            ASSERT_EQ(result, 0);
                            // This compares the whole plane, both lines and the spare bytes, not
                            // only the window bits.
                            ASSERT_EQ(plane, expected)
                                << f.comps << "x" << f.bits << " start " << startBit << " width "
                                << width << " compare " << compare << " mode " << mode;
                        }
    }
}

TEST(ThresholdToBinary, EveryMemberMatchesTheBitByBitReference)
{
    std::mt19937 rng(12);
    for (const Format& f : kFormats) {
        const std::vector<uint32_t> centre = centreOf(f);
        std::vector<uint32_t> low, high;
        for (uint32_t c = 0; c < f.comps; ++c) {
            // Low is centre - 1. The centres are at least 20, so this never wraps.
            low.push_back(centre[c] - 1);
            // Component 1 gets the range [centre - 1, centre] and the others get [centre - 1,
            // centre + 1]. For 3x8, component 1 has centre 60, so its range is 59..60, and samples
            // of 61 and 62 fall outside on one side only.
            high.push_back(centre[c] + (c == 1 ? 0 : 1));
        }
        for (uint32_t startBit : kStartBits)
            for (uint32_t width = 1; width <= 17; ++width)
                if (sampled(f, startBit, width))
                    for (bool inside : {true, false})
                        for (uint32_t mode = 0; mode <= 2; ++mode) {
                            TestPicture src({f.comps, f.bytes()}, width, kLines, 2);
                            fillNear(src, rng, centre);
                            std::vector<uint8_t> plane(kPlaneWB * kLines + 3);
                            for (uint8_t& b : plane)
                                b = uint8_t(rng());
                            std::vector<uint8_t> expected = plane;
                            for (uint32_t y = 0; y < kLines; ++y)
                                for (uint32_t x = 0; x < width; ++x) {
                                    // The decision ANDs over the components. Inside needs every
                                    // component within its range, and outside needs every
                                    // component outside its range, as the 5,5,5,55 known case
                                    // expects.
                                    bool decided = true;
                                    for (uint32_t c = 0; c < f.comps; ++c) {
                                        const uint32_t s = src.get(x, y, c);
                                        decided &= (low[c] <= s && s <= high[c]) == inside;
                                    }
                                    setBit(expected, y, startBit + x,
                                           combine(bitAt(plane, y, startBit + x), decided, mode));
                                }
                            // The same parity rule as the pack test picks between the 64-bit
                            // values and the sample arrays.
                            const bool valueForm = f.fitsValue() && (width + startBit) % 2 == 1;
                            // The arrays are kept in named vectors so that both pointers stay
                            // valid for the whole call.
                            const std::vector<uint8_t> lo = asSamples(low, f.bytes()),
                                                       hi = asSamples(high, f.bytes());
                            const int result =
                                valueForm
                                    ? API::ThresholdToBinary(plane.data(), startBit, kPlaneWB,
                                                             src.data(), f.comps, f.bits,
                                                             src.pitch(), packed(low, f.bytes()),
                                                             packed(high, f.bytes()), inside, width,
                                                             width * kLines, mode)
                                    : API::ThresholdToBinary(plane.data(), startBit, kPlaneWB,
                                                             src.data(), f.comps, f.bits,
                                                             src.pitch(), lo.data(), hi.data(),
                                                             inside, width, width * kLines, mode);
                            ASSERT_EQ(result, 0);
                            ASSERT_EQ(plane, expected)
                                << f.comps << "x" << f.bits << " start " << startBit << " width "
                                << width << " inside " << inside << " mode " << mode;
                        }
    }
}

TEST(UnpackFromBinary, EveryMemberMatchesTheBitByBitReference)
{
    std::mt19937 rng(13);
    for (const Format& f : kFormats) {
        const std::vector<uint32_t> value = centreOf(f);
        for (uint32_t startBit : kStartBits)
            for (uint32_t width = 1; width <= 17; ++width)
                for (uint32_t mode = 0; mode <= 2; ++mode) {
                    std::vector<uint8_t> plane(kPlaneWB * kLines + 3);
                    for (uint8_t& b : plane)
                        b = uint8_t(rng());
                    // The destination has one extra line below the window. Because the whole
                    // picture is compared, any write past the last plane line shows.
                    TestPicture dst({f.comps, f.bytes()}, width, kLines + 1, 1);
                    // Random old samples make modes 1 and 2 show whether the old value is kept,
                    // ORed, ANDed or cleared.
                    dst.fill(rng, f.bits);
                    TestPicture expected = dst;
                    for (uint32_t y = 0; y < kLines; ++y)
                        for (uint32_t x = 0; x < width; ++x) {
                            const bool set = bitAt(plane, y, startBit + x);
                            for (uint32_t c = 0; c < f.comps; ++c) {
                                const uint32_t old = dst.get(x, y, c);
                                // Mode 0 writes the value or 0. Mode 1 ORs the value into pixels
                                // with a set bit and leaves the others. Mode 2 ANDs the value into
                                // pixels with a set bit and zeroes the others.
                                const uint32_t v = mode == 0   ? (set ? value[c] : 0)
                                                   : mode == 1 ? (set ? old | value[c] : old)
                                                               : (set ? old & value[c] : 0);
                                expected.put(x, y, c, v);
                            }
                        }
                    // Unpacking only reads the plane, and the snapshot proves it byte for byte.
                    const std::vector<uint8_t> planeBefore = plane;
                    const int result =
                        f.fitsValue() && (width + startBit) % 2
                            ? API::UnpackFromBinary(dst.data(), f.comps, f.bits,
                                                    packed(value, f.bytes()), dst.pitch(),
                                                    plane.data(), startBit, kPlaneWB, width,
                                                    width * kLines + width - 1, mode)
                            : API::UnpackFromBinary(dst.data(), f.comps, f.bits,
                                                    asSamples(value, f.bytes()).data(), dst.pitch(),
                                                    plane.data(), startBit, kPlaneWB, width,
                                                    width * kLines, mode);
                    ASSERT_EQ(result, 0);
                    ASSERT_EQ(dst.bytes(), expected.bytes())
                        << f.comps << "x" << f.bits << " start " << startBit << " width " << width
                        << " mode " << mode;
                    // The random plane, spare bytes included, must come back unchanged.
                    ASSERT_EQ(plane, planeBefore);
                }
    }
}

// --- Known cases -------------------------------------------------------------------

TEST(OneBitExamples, StartBitsAndKeepMasks)
{
    // Start bit 11 through the dispatcher: byte 1, mask 0x10.
    uint8_t plane[3] = {0, 0, 0};
    const uint8_t one = 255;
    // The source pixel 255 equals the value 255 under compare 0, so mode 0 stores a 1 at bit 11.
    EXPECT_EQ(API::PackToBinary(plane, 11, 3, &one, 1, 8, 1, uint64_t(255), 0, 1, 1, 0), 0);
    // Byte 0 lies wholly before the start bit and must stay 0.
    EXPECT_EQ(plane[0], 0);
    EXPECT_EQ(plane[1], 0x10);
    uint8_t gray = 0;
    // The bit set above is read back from start 11. Mode 0 writes the value 77 into the single
    // gray pixel.
    EXPECT_EQ(API::UnpackFromBinary(&gray, 1, 8, uint64_t(77), 1, plane, 11, 3, 1, 1, 0), 0);
    EXPECT_EQ(gray, 77);

    // Store with start bit 3 and width 2 into a full byte: 0xE0 and 0x07 stay.
    uint8_t full = 0xFF;
    const uint8_t two[2] = {1, 0};
    // Neither 1 nor 0 equals the value 255, so bits 3 and 4 are cleared in mode 0. Then 0xFF &
    // ~0x18 = 0xE7, and the five other bits keep their 1s.
    EXPECT_EQ(pack_1x8_to_bin(&full, 3, 1, two, 2, &one, 0, 2, 2, 0), 0);
    EXPECT_EQ(full, 0xE7);
    // Store with start bit 6 and width 10: no third byte touched.
    uint8_t three[3] = {0, 0, 0x5A};
    const uint8_t ten[10] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // All ten pixels equal 255, so bits 6 to 15 are set. Byte 0 gets bits 6 and 7 (0x03), byte 1
    // is full, and byte 2, which starts at bit 16, keeps 0x5A.
    EXPECT_EQ(pack_1x8_to_bin(three, 6, 3, ten, 10, &one, 0, 10, 10, 0), 0);
    EXPECT_EQ(three[0], 0x03);
    EXPECT_EQ(three[1], 0xFF);
    EXPECT_EQ(three[2], 0x5A);
}

TEST(OneBitExamples, NotEqualDependsOnTheMember)
{
    uint8_t bit = 0;
    // 3 components, one equal to its value: clear.
    const uint8_t p3[3] = {1, 2, 3}, v3[3] = {9, 2, 9};
    // Component 1 is 2 in both the pixel and the value. Not every component differs, so the bit
    // stays clear.
    EXPECT_EQ(API::PackToBinary(&bit, 0, 1, p3, 3, 8, 3, v3, 1, 1, 1, 0), 0);
    EXPECT_EQ(bit, 0);
    // 4 components of 8 bits, only one differs: set.
    const uint8_t p4[4] = {1, 2, 3, 4}, v4[4] = {1, 2, 3, 5};
    // Only component 3 differs (4 against 5). For four 8-bit components that is enough, and bit 0
    // is 0x80.
    EXPECT_EQ(API::PackToBinary(&bit, 0, 1, p4, 4, 8, 4, v4, 1, 1, 1, 0), 0);
    EXPECT_EQ(bit, 0x80);
    // 4 components of 16 bits, only component 0 differs: clear.
    const uint16_t q4[4] = {1, 2, 3, 4}, w4[4] = {7, 2, 3, 4};
    // The pitch is 8 bytes for one 4x16 pixel. Component 0 differs, but neither 2 nor 3 does, so
    // the second pair fails and the bit is cleared back to 0.
    EXPECT_EQ(API::PackToBinary(&bit, 0, 1, q4, 4, 16, 8, w4, 1, 1, 1, 0), 0);
    EXPECT_EQ(bit, 0);
    // Greater on one byte component with value 100.
    uint8_t plane = 0;
    const uint8_t samples[3] = {100, 101, 255};
    // 100 is not greater than 100, but 101 and 255 are, so bits 1 and 2 are set: 0x40 | 0x20 =
    // 0x60.
    EXPECT_EQ(API::PackToBinary(&plane, 0, 1, samples, 1, 8, 3, uint64_t(100), 2, 3, 3, 0), 0);
    EXPECT_EQ(plane, 0x60);
}

TEST(OneBitExamples, ThresholdRanges)
{
    // Outside per component: 5,5,5,30 below every low bound; 5,5,5,55 not.
    const uint8_t lo[4] = {10, 10, 10, 50}, hi[4] = {20, 20, 20, 60};
    const uint8_t px[8] = {5, 5, 5, 30, 5, 5, 5, 55};
    uint8_t plane = 0;
    // Pixel 0 has every component below its low bound, so it is outside and sets 0x80. In pixel 1,
    // component 3 is 55, which lies in 50..60, so it is not outside and its bit is cleared.
    EXPECT_EQ(API::ThresholdToBinary(&plane, 0, 1, px, 4, 8, 8, lo, hi, false, 2, 2, 0), 0);
    EXPECT_EQ(plane, 0x80);
    // A 12-bit sample of 5000 lies outside 0..4095.
    const uint16_t deep[2] = {5000, 4095};
    // 5000 is compared as stored, not cut to 12 bits, so it is outside 0..4095 and sets bit 0.
    // 4095 is inside, so bit 1 is cleared.
    EXPECT_EQ(API::ThresholdToBinary(&plane, 0, 1, deep, 1, 12, 4, uint64_t(0), uint64_t(4095),
                                     false, 2, 2, 0),
              0);
    EXPECT_EQ(plane, 0x80);
    // Low above high: never inside, always outside.
    const uint8_t any[2] = {0, 255};
    // No sample can be at least 200 and at most 100. Inside therefore clears both bits, and the
    // outside call below sets both (0xC0).
    EXPECT_EQ(API::ThresholdToBinary(&plane, 0, 1, any, 1, 8, 2, uint64_t(200), uint64_t(100), true,
                                     2, 2, 0),
              0);
    EXPECT_EQ(plane, 0x00);
    EXPECT_EQ(API::ThresholdToBinary(&plane, 0, 1, any, 1, 8, 2, uint64_t(200), uint64_t(100),
                                     false, 2, 2, 0),
              0);
    EXPECT_EQ(plane, 0xC0);
}

TEST(OneBitExamples, UnpackValuesAreWrittenAsGiven)
{
    // A 12-bit picture takes 0xFFFF as it is.
    const uint8_t plane = 0x80;
    uint16_t deep[2] = {1, 1};
    // The pitch is 4 bytes for two 12-bit pixels. Pixel 0 has a set bit and gets 0xFFFF without
    // masking. Pixel 1 has a clear bit and gets 0 in mode 0.
    EXPECT_EQ(API::UnpackFromBinary(deep, 1, 12, uint64_t(0xFFFF), 4, &plane, 0, 1, 2, 2, 0), 0);
    EXPECT_EQ(deep[0], 0xFFFF);
    EXPECT_EQ(deep[1], 0);
    // 8 components of 8 bits fill the 64-bit value; the ninth does not fit.
    uint8_t wide[9] = {0};
    // Component c takes byte c of the value, so component 7 gets 8. The ninth byte of the buffer
    // is not part of the pixel.
    EXPECT_EQ(API::UnpackFromBinary(wide, 8, 8, 0x0807060504030201ull, 9, &plane, 0, 1, 1, 1, 0),
              0);
    EXPECT_EQ(wide[7], 8);
    // Nine 8-bit components, 5x12 (10 bytes) and 5x16 (10 bytes) do not fit the 64-bit value form.
    // Unpack, pack and threshold each return -4 for them.
    EXPECT_EQ(API::UnpackFromBinary(wide, 9, 8, uint64_t(1), 9, &plane, 0, 1, 1, 1, 0), -4);
    EXPECT_EQ(API::PackToBinary(wide, 0, 1, wide, 5, 12, 10, uint64_t(1), 0, 1, 1, 0), -4);
    EXPECT_EQ(API::ThresholdToBinary(wide, 0, 1, wide, 5, 16, 10, uint64_t(0), uint64_t(1), true, 1,
                                     1, 0),
              -4);
}

// Every one of the 256 plane bytes unpacked into single bytes in every mode,
// on whole bytes of a line and on the same bytes reached from start bit 3;
// with the AVX2 lines and with the baseline.
using OneBitExamplesPaths = lxtest::KernelPathTest;

TEST_P(OneBitExamplesPaths, EveryPlaneByteUnpacksIntoBytes)
{
    // 2048 one-byte pixels cover 256 plane bytes, and the plane has one more byte.
    constexpr uint32_t width = 8 * 256;
    std::vector<uint8_t> plane(width / 8 + 1);
    for (uint32_t i = 0; i < 256; ++i)
        plane[i] = uint8_t(i * 167 + 13); // every byte once, in a scattered order
    std::mt19937 rng(29);
    // From start bit 3, every pixel group reads its bits from two neighbouring plane bytes.
    for (uint32_t startBit : {0u, 3u})
        for (uint32_t mode = 0; mode <= 2; ++mode) {
            TestPicture dst({1, 1}, width, 1, 3);
            dst.fill(rng, 8);
            TestPicture expected = dst;
            // The window is width - startBit pixels, so it always ends at the last bit of plane
            // byte 255.
            for (uint32_t x = 0; x + startBit < width; ++x) {
                const uint32_t bit = startBit + x;
                const bool set = (plane[bit / 8] >> (7 - bit % 8)) & 1;
                const uint32_t old = dst.get(x, 0, 0);
                expected.put(x, 0, 0,
                             mode == 0   ? (set ? 0xA5 : 0)
                             : mode == 1 ? (set ? old | 0xA5 : old)
                                         : (set ? old & 0xA5 : 0));
            }
            // A single line is unpacked, with 0xA5 as the value. Its alternating bits make mode 1
            // OR and mode 2 AND differ from plain replacement.
            ASSERT_EQ(API::UnpackFromBinary(dst.data(), 1, 8, uint64_t(0xA5), dst.pitch(),
                                            plane.data(), startBit, 0, width - startBit,
                                            width - startBit, mode),
                      0);
            EXPECT_EQ(dst.bytes(), expected.bytes()) << "start " << startBit << " mode " << mode;
        }
}

// One byte component decided by each compare mode and by inside and outside
// ranges at the ends of the sample range, in every combine mode: every
// sample value decides as the plain comparison; with the AVX2 lines and
// with the baseline.
TEST_P(OneBitExamplesPaths, ByteDecisionsAtTheEndsOfTheRange)
{
    // Compare values 0 to 2 call PackToBinary, and 3 calls ThresholdToBinary with the range and
    // the inside flag.
    struct Decision {
        uint32_t compare; // 0..2 packs by comparison to lo, 3 thresholds
        uint32_t lo, hi;  // compare value, or the range
        bool inside;
    };
    std::vector<Decision> decisions;
    // The values at and next to both ends catch boundary errors. For example, greater-than 255
    // never holds, and equal to 0 holds only for sample 0.
    for (uint32_t value : {0u, 1u, 128u, 254u, 255u})
        for (uint32_t compare = 0; compare <= 2; ++compare)
            decisions.push_back({compare, value, 0, true});
    // The ranges are an ordinary range, the full range, an empty one with low above high, and a
    // single value.
    for (const auto& range : {std::pair{10u, 20u}, {0u, 255u}, {200u, 100u}, {255u, 255u}})
        for (bool inside : {true, false})
            decisions.push_back({3, range.first, range.second, inside});
    // There is one pixel per sample value, so each value 0 to 255 is decided exactly once per
    // call.
    std::vector<uint8_t> samples(256);
    for (uint32_t v = 0; v < 256; ++v)
        samples[v] = uint8_t(v);
    for (const Decision& d : decisions)
        for (uint32_t combineMode = 0; combineMode <= 2; ++combineMode)
            for (uint32_t startBit : {0u, 5u}) {
                // 256 bits from start 5 end at bit 260, in byte 32. The 0x5A fill makes any
                // touched bit outside the window show.
                std::vector<uint8_t> plane(33, 0x5A);
                std::vector<uint8_t> expected = plane;
                for (uint32_t v = 0; v < 256; ++v) {
                    const bool in = v >= d.lo && v <= d.hi;
                    const bool pass = d.compare == 0   ? v == d.lo
                                      : d.compare == 1 ? v != d.lo
                                      : d.compare == 2 ? v > d.lo
                                                       : in == d.inside;
                    // Sample v sits at pixel v, so its bit is startBit + v.
                    const uint32_t bit = startBit + v;
                    const uint8_t mask = uint8_t(0x80 >> (bit % 8));
                    const bool old = expected[bit / 8] & mask;
                    expected[bit / 8] = combine(old, pass, combineMode)
                                            ? uint8_t(expected[bit / 8] | mask)
                                            : uint8_t(expected[bit / 8] & ~mask);
                }
                const int status =
                    d.compare < 3
                        ? API::PackToBinary(plane.data(), startBit, 0, samples.data(), 1, 8, 256,
                                            uint64_t(d.lo), d.compare, 256, 256, combineMode)
                        : API::ThresholdToBinary(plane.data(), startBit, 0, samples.data(), 1, 8,
                                                 256, uint64_t(d.lo), uint64_t(d.hi), d.inside, 256,
                                                 256, combineMode);
                ASSERT_EQ(status, 0);
                EXPECT_EQ(plane, expected) << "compare " << d.compare << " " << d.lo << ".." << d.hi
                                           << (d.inside ? " inside" : " outside") << ", combine "
                                           << combineMode << ", start " << startBit;
            }
}

// Three byte components thresholded on lines long enough for the AVX2
// lines (32 pixels a step) and a tail, from several start bits, in every
// combine mode, inside and outside, with bounds at the ends of the sample
// range and empty ones; with the AVX2 lines and with the baseline.
TEST_P(OneBitExamplesPaths, ThreeByteRangesOnWideLines)
{
    struct Bounds {
        uint8_t lo[3], hi[3];
    };
    // The first set is ordinary ranges. The second ends at 255 and has the single value 255 for
    // component 2. The third has an empty component 0 (200..100), so inside never holds, and the
    // single value 7 for component 2.
    const Bounds bounds[] = {{{60, 0, 100}, {200, 255, 180}},
                             {{0, 128, 255}, {127, 255, 255}},
                             {{200, 0, 7}, {100, 255, 7}}};
    // 109 pixels make three 32-pixel steps and a 13-pixel tail. The pitch adds 5 padding bytes per
    // line. 16 bytes a line is 128 bits, enough for start 8 plus 109 pixels.
    constexpr uint32_t kWidth = 3 * 32 + 13, kRows = 3, kPitch = 3 * kWidth + 5, kWB = 16;
    std::mt19937 rng(31);
    // Half the samples at a bound or next to it, so that every test decides.
    const uint8_t nearBounds[] = {0, 1, 6, 7, 8, 59, 60, 99, 100, 127, 128, 200, 201, 254, 255};
    std::vector<uint8_t> src(kPitch * kRows);
    for (uint8_t& s : src)
        s = rng() % 2 ? uint8_t(rng()) : nearBounds[rng() % sizeof nearBounds];
    for (const Bounds& k : bounds)
        for (bool inside : {true, false})
            for (uint32_t mode = 0; mode <= 2; ++mode)
                for (uint32_t startBit : {0u, 3u, 8u}) {
                    std::vector<uint8_t> plane(kWB * kRows);
                    for (uint8_t& b : plane)
                        b = uint8_t(rng());
                    std::vector<uint8_t> expected = plane;
                    // Start 3 shortens the line to 106 pixels. Start 8 keeps all 109 and begins at
                    // the second plane byte.
                    const uint32_t width = kWidth - startBit % 8;
                    for (uint32_t y = 0; y < kRows; ++y)
                        for (uint32_t x = 0; x < width; ++x) {
                            bool decided = true;
                            for (uint32_t c = 0; c < 3; ++c) {
                                const uint8_t s = src[y * kPitch + 3 * x + c];
                                decided &= (k.lo[c] <= s && s <= k.hi[c]) == inside;
                            }
                            const uint32_t bit = startBit + x;
                            uint8_t& byte = expected[y * kWB + bit / 8];
                            const uint8_t mask = uint8_t(0x80 >> (bit % 8));
                            byte = combine(byte & mask, decided, mode) ? uint8_t(byte | mask)
                                                                       : uint8_t(byte & ~mask);
                        }
                    // Passing the bound arrays here selects the array form of ThresholdToBinary.
                    ASSERT_EQ(API::ThresholdToBinary(plane.data(), startBit, kWB, src.data(), 3, 8,
                                                     kPitch, k.lo, k.hi, inside, width,
                                                     width * kRows, mode),
                              0);
                    EXPECT_EQ(plane, expected) << (inside ? "inside" : "outside") << ", combine "
                                               << mode << ", start " << startBit;
                }
}

// This runs the parametrized tests above once per kernel path.
LXTEST_KERNEL_PATHS(OneBitExamplesPaths);

// Modes and formats without a member: -2, nothing written, also without a
// whole line for the kernels.
TEST(OneBitDispatch, RefusedModesAndFormats)
{
    // The 0x5A bytes and the pixel values are checked after every refused call, so any write would
    // show.
    uint8_t plane[2] = {0x5A, 0x5A};
    uint8_t pic[4] = {1, 2, 3, 4};
    const uint8_t value[4] = {1, 2, 3, 4};
    // Combine mode 3 is outside 0..2 and is refused with -2.
    EXPECT_EQ(API::UnpackFromBinary(pic, 1, 8, uint64_t(1), 4, plane, 0, 1, 4, 4, 3), -2);
    EXPECT_EQ(unpack_bin_to_1x8(pic, value, 4, plane, 0, 1, 4, 2, 3), -2);
    // Compare mode 3 is refused, and so is combine mode 3 on the next line.
    EXPECT_EQ(API::PackToBinary(plane, 0, 1, pic, 1, 8, 4, uint64_t(1), 3, 4, 4, 0), -2);
    EXPECT_EQ(API::PackToBinary(plane, 0, 1, pic, 1, 8, 4, uint64_t(1), 0, 4, 4, 3), -2);
    // Greater is refused for three 8-bit components and, on the next line, for one 16-bit
    // component.
    EXPECT_EQ(API::PackToBinary(plane, 0, 1, pic, 3, 8, 4, value, 2, 1, 1, 0), -2);
    EXPECT_EQ(API::PackToBinary(plane, 0, 1, pic, 1, 16, 4, value, 2, 1, 1, 0), -2);
    // Combine mode 5 is refused by the dispatcher, and the next line expects the same from the
    // threshold member called directly.
    EXPECT_EQ(
        API::ThresholdToBinary(plane, 0, 1, pic, 1, 8, 4, uint64_t(0), uint64_t(9), true, 4, 4, 5),
        -2);
    EXPECT_EQ(threshold_Nx8_to_bin(plane, 0, 1, pic, 2, 4, value, value, true, 4, 1, 5), -2);
    // Depths of 7 and 24 bits have no member, and the 2x7 unpack below is refused the same way.
    EXPECT_EQ(API::PackToBinary(plane, 0, 1, pic, 1, 7, 4, uint64_t(1), 0, 4, 4, 0), -2);
    EXPECT_EQ(
        API::ThresholdToBinary(plane, 0, 1, pic, 1, 24, 4, uint64_t(0), uint64_t(9), true, 4, 4, 0),
        -2);
    EXPECT_EQ(API::UnpackFromBinary(pic, 2, 7, uint64_t(1), 4, plane, 0, 1, 2, 2, 0), -2);
    // A null plane, or a null value pointer for the array form, gives -4 instead of -2.
    EXPECT_EQ(API::PackToBinary(nullptr, 0, 1, pic, 1, 8, 4, uint64_t(1), 0, 4, 4, 0), -4);
    EXPECT_EQ(API::UnpackFromBinary(pic, 1, 8, nullptr, 4, plane, 0, 1, 4, 4, 0), -4);
    EXPECT_EQ(plane[0], 0x5A);
    EXPECT_EQ(plane[1], 0x5A);
    EXPECT_EQ(pic[0], 1);
    EXPECT_EQ(pic[3], 4);
    // Empty windows first.
    EXPECT_EQ(API::PackToBinary(nullptr, 0, 0, nullptr, 1, 99, 0, uint64_t(0), 9, 0, 4, 9), 0);
}

} // namespace

namespace
{

// The result starts at 1, which no call in these tests returns, so a thread that never stored its
// result shows.
struct SmallStackRun {
    int result = 1;
    uint8_t plane = 0;
};

// The 4-component 16-bit tables (256 KiB) must not live on the caller's stack:
// a thread of 128 KiB of stack thresholds a picture.
void* thresholdOnSmallStack(void* arg)
{
    auto* run = static_cast<SmallStackRun*>(arg);
    // All four 16-bit samples lie in 0..9 and inside is asked for, so the one bit must be set
    // (0x80). The pitch is 8 bytes for one pixel.
    const uint16_t pixel[4] = {5, 6, 7, 8}, low[4] = {0, 0, 0, 0}, high[4] = {9, 9, 9, 9};
    run->result = CLxPicMemAPI::ThresholdToBinary(&run->plane, 0, 1, pixel, 4, 16, 8, low, high,
                                                  true, 1, 1, 0);
    return nullptr;
}

TEST(OneBitExamples, DecisionTablesStayOffTheStack)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // 128 KiB is smaller than the 256 KiB of tables, so keeping them on the stack would overflow
    // this thread's stack.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 128 * 1024), 0);
    SmallStackRun run;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, thresholdOnSmallStack, &run), 0);
    // Join before reading `run`, because the thread writes it through the pointer.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(run.result, 0);
    // Bit 0 is set only if the call finished and decided inside on all four components.
    EXPECT_EQ(run.plane, 0x80);
}

} // namespace
