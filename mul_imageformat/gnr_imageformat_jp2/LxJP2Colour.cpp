/*
 * Holds the colour space of a JP2 file, set once by init or by the first colr box, and writes it
 * back in save. For an ICC profile, build_tables runs on the first conversion and samples the
 * profile's tone curves and colorants into fixed-point tables. The convert functions use those
 * tables to replace signed samples in place with sRGB-encoded values. A profile judged degenerate
 * is dropped and the samples are treated as sRGB or sLUM.
 */
#include <cmath>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Header.h"

namespace
{

// The sRGB encoding of a linear value in [0, 1].
double EncodeSrgb(double x)
{
    // Below the threshold t the curve is a straight line; above it, the power-1/2.4 form.
    const double t = std::pow(0.08937034529451593, 2.4);
    if (x > t)
        return 1.055 * std::pow(x, 1 / 2.4) - 0.055;
    return x * 0.055 / (1.4 * t);
}

// XYZ to linear sRGB, rows red, green, blue.
const double kXyzToRgb[3][3] = {
    {3.1337, -1.6173, -0.4907},
    {-0.9785, 1.9162, 0.0334},
    {0.0720, -0.2290, 1.4056},
};

// Maps a signed sample to a table row: (s + 4096) >> 3, so -4096 gives 0, 0 gives 512 and 4088
// gives 1023; values outside the range are clamped.
int ToneIndex(int sample)
{
    const int i = (sample + 4096) >> 3;
    return i < 0 ? 0 : (i > 1023 ? 1023 : i);
}

// floor() held to what an int64 can carry, for hostile colorants.
int64_t FloorClamped(double v)
{
    const double limit = 1e12; // three products stay inside int64
    v = std::floor(v);
    if (!(v > -limit)) // also NaN
        return v != v ? 0 : int64_t(-limit);
    return v < limit ? int64_t(v) : int64_t(limit);
}

} // namespace

// grey maps a row straight to an output sample. tone holds linear values scaled to 0..32767.
// matrix holds fixed-point weights scaled near 2^13. encode maps a 12-bit linear index to an
// output sample.
struct jp2_colour::Tables {
    int16_t grey[1024];
    int16_t tone[3][1024];
    int64_t matrix[3][3];
    int16_t encode[4096];
};

jp2_colour::jp2_colour() = default;
jp2_colour::~jp2_colour() = default;

// m_colours is 0 only before setup, so a second init or a colr box after init is refused or
// ignored.
void jp2_colour::init(ELxJP2ColourSpace space)
{
    if (m_colours != 0)
        LX_RaiseJp2Error("JP2 colour information may be initialized only once!");
    m_space = space;
    m_colours = space == eJp2sLUM || space == eJp2IccLum ? 1 : 3;
}

// Only the first colr box counts; later ones are skipped. meth 1 carries an enumerated space, meth
// 2 an ICC profile.
void jp2_colour::read(jp2_box_reader& box)
{
    if (m_colours != 0) {
        box.close();
        return;
    }
    uint8_t meth = 0, prec = 0, approx = 0;
    if (!box.read_u8(meth) || !box.read_u8(prec) || !box.read_u8(approx) ||
        (meth != 1 && meth != 2))
        LX_RaiseJp2Error("Malformed colour specification (colr) box found in JP2 file.  "
                         "Insufficient or illegal fields found in box.");
    if (meth == 1) {
        uint32_t cs = 0;
        const bool ok = box.read_u32(cs);
        if (ok && cs == jp2_enum_srgb) {
            m_space = eJp2sRGB;
            m_colours = 3;
        } else if (ok && cs == jp2_enum_slum) {
            m_space = eJp2sLUM;
            m_colours = 1;
        } else if (ok && (cs == jp2_enum_sycc || cs == jp2_enum_sycc_alias)) {
            m_space = eJp2sYCC;
            m_colours = 3;
        } else {
            LX_RaiseJp2Error("Illegal enumerated colour space found in JP2 colour specification "
                             "(colr) box.  Allowed values are 16, 17 and 18, corresponding to "
                             "sRGB, sLUM and sYCC, respectively.");
        }
        if (!box.close())
            LX_RaiseJp2Error("Malformed colour specification (colr) box found in JP2 file.  The "
                             "box appears to be too large.");
        return;
    }
    // The profile is the rest of the box; only bytes that exist are taken.
    const uint64_t length = box.open_ended ? box.available() : box.remaining();
    // The read call takes an int32 length, so longer profiles are refused.
    if (length > box.available() || length > 0x7FFFFFFF)
        LX_RaiseJp2Error("JP2 file terminated unexpectedly inside the colour specification (colr) "
                         "box.");
    auto icc = std::make_unique<SLxJP2IccProfile>();
    icc->bytes.resize(size_t(length));
    if (length && box.read(icc->bytes.data(), int32_t(length)) != int32_t(length))
        LX_RaiseJp2Error("JP2 file terminated unexpectedly inside the colour specification (colr) "
                         "box.");
    icc->parse();
    m_colours = int(icc->uiColours);
    m_skipped = icc->degenerate();
    if (m_skipped) {
        // As other readers do: the samples as they are, without the profile.
        m_space = m_colours == 1 ? eJp2sLUM : eJp2sRGB;
        m_tables.reset();
        box.close();
        return;
    }
    m_space = m_colours == 1 ? eJp2IccLum : eJp2IccRgb;
    m_icc = std::move(icc);
    // Tables from any earlier profile are dropped and rebuilt from this one on the next
    // conversion.
    m_tables.reset();
    box.close();
}

void jp2_colour::finalize()
{
    if (m_colours == 0)
        LX_RaiseJp2Error("No JP2 file colour information available!");
}

// Precedence and approximation are both written as 0; a non-ICC space is written as its enumerated
// code, with sRGB as the fallback.
void jp2_colour::save(jp2_box_writer& jp2h) const
{
    jp2_box_writer colr;
    colr.box_type = jp2_colour_4cc;
    colr.parent = &jp2h;
    if (is_icc() && m_icc) {
        colr.write_u8(2);
        colr.write_u8(0);
        colr.write_u8(0);
        colr.write(m_icc->bytes.data(), uint32_t(m_icc->bytes.size()));
    } else {
        colr.write_u8(1);
        colr.write_u8(0);
        colr.write_u8(0);
        colr.write_u32(m_space == eJp2sLUM   ? jp2_enum_slum
                       : m_space == eJp2sYCC ? jp2_enum_sycc
                                             : jp2_enum_srgb);
    }
    colr.close();
}

// Grey outputs are the sRGB encoding minus 0.5, scaled by 8192, so they land near -4096..4095, the
// same range ToneIndex expects.
void jp2_colour::build_tables()
{
    auto t = std::make_unique<Tables>();
    double curve[1024];
    if (m_colours == 1) {
        m_icc->sample_curve(0, curve);
        for (int i = 0; i < 1024; ++i)
            t->grey[i] = int16_t(std::floor((EncodeSrgb(curve[i]) - 0.5) * 8192));
    } else {
        double colorants[3][3]; // [colour][X, Y, Z]
        for (int c = 0; c < 3; ++c) {
            m_icc->sample_curve(c, curve);
            for (int i = 0; i < 1024; ++i)
                t->tone[c][i] = int16_t(std::floor(curve[i] * 32767 + 0.5));
            m_icc->colorant(c, colorants[c]);
        }
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double m = 0;
                for (int k = 0; k < 3; ++k)
                    m += kXyzToRgb[r][k] * colorants[c][k];
                // The matrix scale (about 2^13) times the tone scale (2^15) gives 2^28, and the
                // shift by 16 brings that to 0..4095. White with a row weight of 1 gives about
                // 4096, which is clamped to 4095.
                t->matrix[r][c] = FloorClamped(m * 8192.25 + 0.5);
            }
        for (int i = 0; i < 4096; ++i)
            t->encode[i] = int16_t(std::floor((EncodeSrgb(i / 4095.0) - 0.5) * 8192));
    }
    m_tables = std::move(t);
}

// A no-op unless the space is ICC luminance with a profile.
void jp2_colour::convert_icc_to_srgb(int16_t* grey, uint32_t count)
{
    if (m_space != eJp2IccLum || !m_icc || !grey)
        return;
    if (!m_tables)
        build_tables();
    for (uint32_t i = 0; i < count; ++i)
        grey[i] = m_tables->grey[ToneIndex(grey[i])];
}

void jp2_colour::convert_icc_to_srgb(int16_t* red, int16_t* green, int16_t* blue, uint32_t count)
{
    if (m_space != eJp2IccRgb || !m_icc || !red || !green || !blue)
        return;
    if (!m_tables)
        build_tables();
    const Tables& t = *m_tables;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t v[3] = {t.tone[0][ToneIndex(red[i])], t.tone[1][ToneIndex(green[i])],
                              t.tone[2][ToneIndex(blue[i])]};
        int16_t* out[3] = {red + i, green + i, blue + i};
        int16_t result[3];
        for (int r = 0; r < 3; ++r) {
            int64_t sum = t.matrix[r][0] * v[0] + t.matrix[r][1] * v[1] + t.matrix[r][2] * v[2];
            // Adding 0x8000 rounds to nearest before the shift.
            int64_t idx = (sum + 0x8000) >> 16;
            idx = idx < 0 ? 0 : (idx > 4095 ? 4095 : idx);
            result[r] = t.encode[idx];
        }
        for (int r = 0; r < 3; ++r)
            *out[r] = result[r];
    }
}
