// The restricted ICC profiles of JP2 files: an input-device profile with one
// tone curve per colour and, for three colours, the three colorants.
#include <algorithm>
#include <cmath>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Header.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"

namespace
{

constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kTagTable = 132;
constexpr uint32_t kTagEntry = 12;

} // namespace

// Fills uiSize, uiColours, uiTagCount, trcOffset and colorantOffset from bytes, or raises a JP2
// error. sample_curve, colorant and degenerate read the offsets it stores, so they need a parse
// that returned normally.
void SLxJP2IccProfile::parse()
{
    // Everything is bounded by the bytes held, even when the profile's own
    // size word claims more.
    if (bytes.size() < 4)
        LX_RaiseJp2Error("Embedded ICC profile for JP2 file does not have a complete header.");
    uiSize = jp2_io::get_u32(bytes.data());
    if (uiSize < kTagTable || bytes.size() < kTagTable)
        LX_RaiseJp2Error("Embedded ICC profile for JP2 file does not have a complete header.");
    // Every later range check uses the smaller of the profile's size word and the bytes held; e.g.
    // a size word of 2000 over 1500 bytes held bounds tags at 1500.
    const uint64_t bound = uiSize < bytes.size() ? uiSize : bytes.size();
    const uint8_t* p = bytes.data();
    if (jp2_io::get_u32(p + 12) != icc_input_device)
        LX_RaiseJp2Error("Embedded ICC profile for JP2 file must contain an input device profile "
                         "(as opposed to a display profile, output profile, link profile, etc.).");
    // Any colour space other than gray is taken as three colours.
    uiColours = jp2_io::get_u32(p + 16) == icc_gray_space ? 1 : 3;
    uiTagCount = jp2_io::get_u32(p + kHeaderSize);
    // Computed in 64 bits so a huge tag count cannot wrap; e.g. 10 tags need 132 + 120 = 252
    // bytes.
    if (kTagTable + uint64_t(uiTagCount) * kTagEntry > bound)
        LX_RaiseJp2Error("Embedded ICC profile for JP2 file appears to have been truncated!");
    // Offset 0 marks "not found" for the completeness checks after the loop.
    for (int i = 0; i < 3; ++i)
        trcOffset[i] = colorantOffset[i] = 0;

    for (uint32_t t = 0; t < uiTagCount; ++t) {
        const uint8_t* entry = p + kTagTable + size_t(t) * kTagEntry;
        const uint32_t sig = jp2_io::get_u32(entry);
        const uint32_t offset = jp2_io::get_u32(entry + 4);
        const uint32_t length = jp2_io::get_u32(entry + 8);
        // Gray and red curves share slot 0, and tags of any other signature are skipped. A
        // repeated tag overwrites the earlier one's offset.
        int curve = -1, colorant = -1;
        if (sig == icc_gray_trc || sig == icc_red_trc)
            curve = 0;
        else if (sig == icc_green_trc)
            curve = 1;
        else if (sig == icc_blue_trc)
            curve = 2;
        else if (sig == icc_red_colorant)
            colorant = 0;
        else if (sig == icc_green_colorant)
            colorant = 1;
        else if (sig == icc_blue_colorant)
            colorant = 2;
        else
            continue;
        // The 64-bit sum keeps offset + length from wrapping past the bound.
        const bool inside = uint64_t(offset) + length <= bound;
        if (curve >= 0) {
            // The 12 bytes are the type signature, a reserved word and the point count, all read
            // below.
            if (!inside || length < 12)
                LX_RaiseJp2Error("Illegal tag offset or length value supplied in the JP2 embedded "
                                 "icc profile.");
            if (jp2_io::get_u32(p + offset) != icc_curve_type)
                LX_RaiseJp2Error("Did not find a valid `curv' data type in the embedded ICC "
                                 "profile's tone reproduction curve tag.");
            const uint32_t points = jp2_io::get_u32(p + offset + 8);
            // Points are two bytes each after the 12-byte head; e.g. 256 points need 12 + 512 =
            // 524 bytes.
            if (12 + 2 * uint64_t(points) > length)
                LX_RaiseJp2Error("The `curv' data type used to represent an embedded ICC "
                                 "profile's tone reproduction curve appears to have been "
                                 "truncated.");
            trcOffset[curve] = offset;
        } else {
            // An XYZ tag needs an 8-byte head plus three 4-byte values.
            if (!inside || length < 20)
                LX_RaiseJp2Error("Illegal tag offset or length value supplied in JP2 embedded icc "
                                 "profile.");
            if (jp2_io::get_u32(p + offset) != icc_xyz_type)
                LX_RaiseJp2Error("Did not find a valid `XYZ ' data type in the embedded ICC "
                                 "profile's colorant description tag.");
            colorantOffset[colorant] = offset;
        }
    }
    // A gray profile needs only slot 0; colour needs all three curves and, below, all three
    // colorants.
    for (uint32_t c = 0; c < uiColours; ++c)
        if (trcOffset[c] == 0)
            LX_RaiseJp2Error("Embedded ICC profile for JP2 file does not contain a complete set of "
                             "tone reproduction curves!");
    if (uiColours == 3)
        for (int c = 0; c < 3; ++c)
            if (colorantOffset[c] == 0)
                LX_RaiseJp2Error("Embedded ICC profile for JP2 file does not contain a complete "
                                 "set of primary colorant specifications.");
}

void SLxJP2IccProfile::sample_curve(int colour, double (&curve)[1024]) const
{
    const uint8_t* tag = bytes.data() + trcOffset[colour];
    const uint32_t points = jp2_io::get_u32(tag + 8);
    // Point k is a big-endian 16-bit value after the 12-byte head.
    auto point = [tag](uint32_t k) { return double((tag[12 + 2 * k] << 8) | tag[13 + 2 * k]); };
    for (int i = 0; i < 1024; ++i) {
        const double x = i / 1023.0;
        // No points means the identity curve.
        if (points == 0) {
            curve[i] = x;
        } else if (points == 1) {
            // One point is a gamma in 8.8 fixed point; e.g. 563 / 256 ≈ 2.2.
            curve[i] = std::pow(x, point(0) / 256.0);
        } else {
            // Maps sample i onto the point index and interpolates linearly. With 4 points and i =
            // 1023, at = 3: k is clamped to 2, f = 1, giving point(3) exactly.
            const double at = i * double(points - 1) / 1023.0;
            uint32_t k = uint32_t(at);
            if (k >= points - 1)
                k = points - 2;
            const double f = at - k;
            // Results are scaled from 0..65535 to 0..1.
            curve[i] = (point(k) + f * (point(k + 1) - point(k))) / 65535.0;
        }
    }
}

void SLxJP2IccProfile::colorant(int colour, double (&xyz)[3]) const
{
    // XYZ values follow the 8-byte head as signed 15.16 fixed point; e.g. 0x00010000 gives 1.0.
    const uint8_t* tag = bytes.data() + colorantOffset[colour] + 8;
    for (int i = 0; i < 3; ++i)
        xyz[i] = int32_t(jp2_io::get_u32(tag + 4 * i)) / 65536.0;
}

// A reason text when a curve is flat or the colorant matrix is singular; null otherwise.
const char* SLxJP2IccProfile::degenerate() const
{
    double curve[1024];
    for (uint32_t c = 0; c < uiColours; ++c) {
        sample_curve(int(c), curve);
        const auto range = std::minmax_element(curve, curve + 1024);
        // Written as a negated comparison so that NaN also counts as flat.
        if (!(*range.second - *range.first > 1e-6))
            return "a tone curve of its ICC profile is flat";
    }
    if (uiColours != 3)
        return nullptr;
    double m[3][3];
    for (int c = 0; c < 3; ++c)
        colorant(c, m[c]);
    // Cofactor expansion along the first row, with one colorant per row.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Against the product of the colorants' lengths (the largest the
    // determinant can be): colorants that are zero or nearly in one plane
    // give every pixel nearly one colour.
    double scale = 1.0;
    for (int c = 0; c < 3; ++c)
        scale *= std::sqrt(m[c][0] * m[c][0] + m[c][1] * m[c][1] + m[c][2] * m[c][2]);
    // E.g. identity colorants give det 1 and scale 1, which passes; a zero colorant makes scale 0
    // and fails.
    if (!(std::fabs(det) > 1e-6 * scale) || !(scale > 0.0))
        return "the colorants of its ICC profile have no inverse";
    return nullptr;
}
