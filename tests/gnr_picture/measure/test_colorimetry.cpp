// Colorimetry of single colours: the measured record of known colours,
// the dark branch of the lightness, display colours, the conversions' round
// trips, the dominant-wavelength search and the generated 10-degree table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "gnr_picture/LxPicMeasAPI.h"

namespace
{

using API = CLxPicMeasAPI;

// Converts full-scale RGB 255, 255, 255 to Y, x and y. The first test pins the result at x ≈
// 0.3127, y ≈ 0.3290 and Y = 1. The tests below use it as the reference white.
SLxColorCIExy WhitePoint()
{
    SLxColorCIExy white;
    API::RGB2Yxy(255, 255, 255, &white.Y, &white.x, &white.y);
    return white;
}

// The CIE 1931 table as the parallel arrays of SLxCMF.
struct Cie1931Columns {
    // Each column is copied from one column of the rows of g_ColorMatchingFunction_CIE2deg:
    // wavelength from column 0, then x, y and z from columns 1 to 3.
    std::vector<double> nm, x, y, z;
    Cie1931Columns()
    {
        const SLxColorMatchingFunction& cmf = g_ColorMatchingFunction_CIE2deg;
        for (uint32_t i = 0; i < cmf.uiRows; ++i) {
            nm.push_back(cmf.pRows[i][0]);
            x.push_back(cmf.pRows[i][1]);
            y.push_back(cmf.pRows[i][2]);
            z.push_back(cmf.pRows[i][3]);
        }
    }
    // The returned SLxCMF points into these vectors. The object must outlive the table and must
    // not grow afterwards, since a reallocation would leave the pointers dangling. rows may be
    // smaller than the number of rows copied.
    SLxCMF Table(int rows) const { return {nm.data(), x.data(), y.data(), z.data(), rows}; }
};

TEST(Colorimetry, MeasuredRecordOfKnownColours)
{
    const SLxColorCIExy white = WhitePoint();
    ASSERT_NEAR(white.x, 0.3127, 1e-4);
    ASSERT_NEAR(white.y, 0.3290, 1e-4);
    ASSERT_NEAR(white.Y, 1.0, 1e-12);
    struct Case {
        double r, g, b;
        double wavelength; // -1: none found
        bool grey;         // chromaticity of the white point, purity 0
    };
    // The cases are greys at several levels, then the three primaries and yellow with their
    // expected dominant wavelengths in nm. Magenta comes last and is expected to find no
    // wavelength.
    const Case cases[] = {
        {255, 255, 255, -1, true}, {128, 128, 128, -1, true}, {17, 17, 17, -1, true},
        {1, 1, 1, -1, true},       {255, 0, 0, 614, false},   {0, 255, 0, 542, false},
        {0, 0, 255, 457, false},   {255, 255, 0, 565, false}, {255, 0, 255, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r << ", " << c.g << ", " << c.b);
        SLxColorimetryData d;
        ASSERT_EQ(API::Measure_Colorimetry(c.r, c.g, c.b, &d), 1);
        // Y is the luminance-weighted sum of the means divided by 255. The three weights add up to
        // exactly 1.000000, so grey 128 gives 128 / 255 ≈ 0.50196.
        EXPECT_NEAR(d.Y, (0.212671 * c.r + 0.715160 * c.g + 0.072169 * c.b) / 255, 1e-15);
        // The comparison is exact, so the wavelength is reported as a whole number of nanometres.
        EXPECT_EQ(d.wavelength, c.wavelength);
        if (c.grey) {
            EXPECT_NEAR(d.x, white.x, 1e-12);
            EXPECT_NEAR(d.y, white.y, 1e-12);
            EXPECT_NEAR(d.a, 0, 1e-9);
            EXPECT_NEAR(d.b, 0, 1e-9);
            EXPECT_EQ(d.purity, 0);
        } else if (c.wavelength < 0) {
            EXPECT_EQ(d.purity, -1);
        } else {
            EXPECT_GT(d.purity, 0);
            EXPECT_LE(d.purity, 1);
        }
        // Even grey 1 has a positive lightness. Its Y of 1 / 255 ≈ 0.0039 lies below 0.008856, so
        // L = 903.3 × 0.0039 ≈ 3.54.
        EXPECT_NE(d.L, 0);
    }
    SLxColorimetryData white255;
    API::Measure_Colorimetry(255, 255, 255, &white255);
    // For white, Y / Yn = 1, so L = 116 × 1 − 16 = 100.
    EXPECT_NEAR(white255.L, 100, 1e-9);

    SLxColorimetryData red;
    API::Measure_Colorimetry(255, 0, 0, &red);
    EXPECT_NEAR(red.x, 0.64, 1e-4);
    EXPECT_NEAR(red.y, 0.33, 1e-4);
    // u' and v' of the unrounded colour, as XYZ2CIEuv gives them.
    EXPECT_NEAR(red.u, 4 * 0.412453 / (0.412453 + 15 * 0.212671 + 3 * 0.019334), 1e-12);
    // The denominator X + 15Y + 3Z ≈ 3.6605. That gives u' ≈ 1.6498 / 3.6605 ≈ 0.4507 and v' ≈
    // 1.9140 / 3.6605 ≈ 0.5229.
    EXPECT_NEAR(red.v, 9 * 0.212671 / (0.412453 + 15 * 0.212671 + 3 * 0.019334), 1e-12);
}

// Black still returns 1. L, the chromaticities and Y are 0, while a, b, purity and wavelength are
// set to -1.
TEST(Colorimetry, BlackGivesZerosAndTheFailureValues)
{
    SLxColorimetryData d;
    ASSERT_EQ(API::Measure_Colorimetry(0, 0, 0, &d), 1);
    const double expected[10] = {0, 0, 0, 0, 0, 0, -1, -1, -1, -1};
    // The order of this array matches the order of expected, so "value i" in a failure message
    // names the field.
    const double got[10] = {d.Y, d.x, d.y, d.u, d.v, d.L, d.a, d.b, d.purity, d.wavelength};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(got[i], expected[i]) << "value " << i;
}

// 100.9, 50.9, 20.9 gives exactly the same Y, x and y as 100, 50, 20, so those values come from
// the integer parts. L is larger, so the lightness uses the unrounded means.
TEST(Colorimetry, ChromaticityFromIntegerPartsLightnessFromTheMean)
{
    SLxColorimetryData mean, whole;
    API::Measure_Colorimetry(100.9, 50.9, 20.9, &mean);
    API::Measure_Colorimetry(100, 50, 20, &whole);
    EXPECT_EQ(mean.Y, whole.Y);
    EXPECT_EQ(mean.x, whole.x);
    EXPECT_EQ(mean.y, whole.y);
    EXPECT_GT(mean.L, whole.L);
    EXPECT_GT(mean.u, 0);
}

TEST(Colorimetry, OutOfRangeMeansDoNotBreakTheCall)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN, huge values of either sign and a negative mean all still return 1. Only a null output
    // record makes the call return 0.
    const double cases[][3] = {{nan, 0, 0}, {1e300, 0, 0}, {-1e300, 5, 5}, {-3, 0, 0}};
    for (const auto& c : cases) {
        SLxColorimetryData d;
        EXPECT_EQ(API::Measure_Colorimetry(c[0], c[1], c[2], &d), 1);
    }
    EXPECT_EQ(API::Measure_Colorimetry(1, 2, 3, nullptr), 0);
}

TEST(Colorimetry, DarkColoursTakeTheLinearLightness)
{
    const SLxColorCIExy white = WhitePoint();
    // Y / Yn = 2 / 255 is below the threshold.
    SLxColorimetryData d;
    API::Measure_Colorimetry(2, 2, 2, &d);
    // This is the linear branch: 903.3 × 2 / 255 ≈ 7.085.
    EXPECT_NEAR(d.L, 903.3 * 2 / 255, 1e-9);

    // The record's own Y is 0 here; each conversion below is given its luminance explicitly as
    // c.Y.
    const SLxColorCIExy color = {0.25, 0.3, 0};
    struct Case {
        double Y;
        double L;
        double tolerance;
    };
    // The cases straddle the threshold 0.008856. At the threshold itself the linear branch holds:
    // 903.3 × 0.008856 ≈ 7.9996. Just above it, 116 × cbrt(0.008856) − 16 ≈ 8.000 applies, so the
    // two branches meet within 1e-3.
    const Case cases[] = {
        {0.004, 903.3 * 0.004, 1e-12},
        {0.008856, 903.3 * 0.008856, 1e-12},
        {0.008856 * (1 + 1e-9), 8.0, 1e-3}, // the other branch meets it at about 8
        {0.2, 116 * std::cbrt(0.2) - 16, 1e-12},
    };
    for (const Case& c : cases) {
        SLxColorCIELuv luv;
        SLxColorCIELab lab;
        // Luv and Lab must choose the same branch for the same Y.
        ASSERT_EQ(API::CIExy2CIELuv(&color, c.Y, &luv, &white, 1.0), 1);
        ASSERT_EQ(API::CIExy2CIELab(&color, c.Y, &lab, &white, 1.0), 1);
        EXPECT_NEAR(luv.L, c.L, c.tolerance) << c.Y;
        EXPECT_NEAR(lab.L, c.L, c.tolerance) << c.Y;
    }
    EXPECT_NEAR(903.3 * 0.008856, 8.0, 1e-3);
    // f is linear up to and including 0.008856: 7.787 × 0.008856 + 16 / 116 ≈ 0.206893. Just
    // above, it switches to the cube root, and cbrt(0.008857) ≈ 0.206901, so the jump stays below
    // 1e-4.
    EXPECT_NEAR(API::CIExy2CIELab_f(0.008856), 7.787 * 0.008856 + 16.0 / 116, 1e-15);
    EXPECT_NEAR(API::CIExy2CIELab_f(0.008857), std::cbrt(0.008857), 1e-15);
    EXPECT_NEAR(API::CIExy2CIELab_f(0.008856), API::CIExy2CIELab_f(0.008857), 1e-4);
}

TEST(Colorimetry, LuvAndLabOfTheWhiteItselfAreNeutral)
{
    const SLxColorCIExy white = WhitePoint();
    SLxColorCIELuv luv;
    SLxColorCIELab lab;
    ASSERT_EQ(API::CIExy2CIELuv(&white, 0.5, &luv, &white, 1.0), 1);
    ASSERT_EQ(API::CIExy2CIELab(&white, 0.5, &lab, &white, 1.0), 1);
    // With Y = 0.5 against a white of Y = 1, L = 116 × cbrt(0.5) − 16 ≈ 76.07. The chroma C is 0
    // because the colour is the white.
    EXPECT_NEAR(luv.L, 116 * std::cbrt(0.5) - 16, 1e-12);
    EXPECT_NEAR(luv.C, 0, 1e-12);
    EXPECT_NEAR(lab.C, 0, 1e-12);
    // A negative luminance takes the colour record's own (white.Y = 1).
    ASSERT_EQ(API::CIExy2CIELuv(&white, -1, &luv, &white, 1.0), 1);
    // -1 selects white.Y = 1 as the luminance, so Y / Yn = 1 and L = 100.
    EXPECT_NEAR(luv.L, 100, 1e-9);
    // Without light L* is 0 and so is the saturation, not 0 / 0.
    const SLxColorCIExy green = {0.3, 0.6, 0};
    ASSERT_EQ(API::CIExy2CIELuv(&green, 0, &luv, &white, 1.0), 1);
    EXPECT_EQ(luv.L, 0);
    EXPECT_EQ(luv.s, 0);
}

// x = 0 or y = 0 in the colour, a white given a zero luminance, or a white with y = 0 all make
// both conversions return 0.
TEST(Colorimetry, ChromaticityZeroIsTheFailureSentinel)
{
    const SLxColorCIExy white = WhitePoint();
    const SLxColorCIExy noX = {0, 0.3, 0.5}, noY = {0.3, 0, 0.5};
    // A white without light or with y = 0 is no white to compare with.
    const SLxColorCIExy darkWhite = {0.3127, 0.329, 0}, flatWhite = {0.3127, 0, 1};
    struct Case {
        const SLxColorCIExy* color;
        const SLxColorCIExy* white;
        double whiteY;
    };
    const Case cases[] = {
        {&noX, &white, 1}, {&noY, &white, 1}, {&white, &darkWhite, 0}, {&white, &flatWhite, 1}};
    for (const Case& c : cases) {
        // The records are filled with 7 beforehand so the test proves that each field is
        // overwritten on failure: L, C, h and s become 0, and u, v, a and b become -1.
        SLxColorCIELuv luv = {7, 7, 7, 7, 7, 7};
        SLxColorCIELab lab = {7, 7, 7, 7, 7};
        EXPECT_EQ(API::CIExy2CIELuv(c.color, 0.5, &luv, c.white, c.whiteY), 0);
        EXPECT_EQ(API::CIExy2CIELab(c.color, 0.5, &lab, c.white, c.whiteY), 0);
        EXPECT_EQ(luv.L, 0);
        EXPECT_EQ(luv.u, -1);
        EXPECT_EQ(luv.v, -1);
        EXPECT_EQ(luv.C, 0);
        EXPECT_EQ(luv.h, 0);
        EXPECT_EQ(luv.s, 0);
        EXPECT_EQ(lab.L, 0);
        EXPECT_EQ(lab.a, -1);
        EXPECT_EQ(lab.b, -1);
        EXPECT_EQ(lab.C, 0);
        EXPECT_EQ(lab.h, 0);
    }
}

TEST(Colorimetry, DisplayColourScalesTheStrongestComponentTo255)
{
    struct Case {
        double r, g, b; // 0 to 255, through RGB2XYZ
        uint32_t color;
    };
    // The packing puts R in the low byte, G in the middle byte and B in the high byte. The
    // strongest component is scaled to 255, so grey 10 gives 0xFFFFFF. For 100, 60, 0, red becomes
    // 0xFF and green becomes 60 / 100 × 255 = 153 = 0x99.
    const Case cases[] = {
        {255, 0, 0, 0x0000FF},  {0, 255, 0, 0x00FF00},
        {0, 0, 255, 0xFF0000},  {255, 255, 255, 0xFFFFFF},
        {10, 10, 10, 0xFFFFFF}, {100, 60, 0, 0x0099FF},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SLxColRGB rgb = {c.r, c.g, c.b};
        SLxColorXYZ xyz;
        ASSERT_EQ(API::RGB2XYZ(&xyz, &rgb), 1);
        EXPECT_EQ(API::XYZ2CompRGB(&xyz), c.color) << c.r << ", " << c.g << ", " << c.b;
    }
    // Negative components become 0.
    const SLxColorXYZ cyanBeyondTheGamut = {0.1, 0.5, 0.6};
    SLxColRGB linear;
    API::XYZ2RGB(&linear, &cyanBeyondTheGamut);
    // This guards the premise that this XYZ really has a negative linear red.
    ASSERT_LT(linear.R, 0);
    // The low byte, which holds red, is cleared to 0.
    EXPECT_EQ(API::XYZ2CompRGB(&cyanBeyondTheGamut) & 0xFF, 0u);
    // No positive component: nothing to scale, black (not the low bits of
    // negative quotients).
    const SLxColorXYZ negative = {-1, -1, -1};
    EXPECT_EQ(API::XYZ2CompRGB(&negative), 0u);
    // A null record gives 0.
    EXPECT_EQ(API::XYZ2CompRGB(nullptr), 0u);
}

// RGB2XYZ takes 0 to 255, while XYZ2RGB returns linear 0 to 1, hence the division by 255. The two
// matrices are given to about six places, so the round trip is held to 1e-5.
TEST(Colorimetry, XyzAndRgbMatricesAreInverse)
{
    const SLxColRGB cases[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {12, 200, 77}};
    for (const SLxColRGB& in : cases) {
        SLxColorXYZ xyz;
        SLxColRGB back;
        API::RGB2XYZ(&xyz, &in);
        ASSERT_EQ(API::XYZ2RGB(&back, &xyz), 1);
        EXPECT_NEAR(back.R, in.R / 255, 1e-5);
        EXPECT_NEAR(back.G, in.G / 255, 1e-5);
        EXPECT_NEAR(back.B, in.B / 255, 1e-5);
    }
}

TEST(Colorimetry, XyWithANegativeLuminanceTakesTheRecordsOwn)
{
    const SLxColorCIExy in = {0.3, 0.4, 0.5};
    SLxColorXYZ out;
    ASSERT_EQ(API::CIExy2XYZ(&out, &in, -1), 1);
    // X = x / y × Y = 0.3 / 0.4 × 0.5 = 0.375, and Z = (1 − x − y) / y × Y = 0.375. With Y = 2 the
    // same ratios give 1.5, 2 and 1.5.
    EXPECT_DOUBLE_EQ(out.X, 0.375);
    EXPECT_DOUBLE_EQ(out.Y, 0.5);
    EXPECT_DOUBLE_EQ(out.Z, 0.375);
    ASSERT_EQ(API::CIExy2XYZ(&out, &in, 2), 1);
    EXPECT_DOUBLE_EQ(out.X, 1.5);
    EXPECT_DOUBLE_EQ(out.Y, 2);
    EXPECT_DOUBLE_EQ(out.Z, 1.5);
    // y = 0 has no X or Z: a failure, out unchanged.
    const SLxColorCIExy flat = {0.3, 0, 0.5};
    out = {9, 9, 9};
    EXPECT_EQ(API::CIExy2XYZ(&out, &flat, 1), 0);
    // Nothing is written on failure; X keeps its 9.
    EXPECT_EQ(out.X, 9);
}

TEST(Colorimetry, ChromaticityRoundTrips)
{
    const SLxColorXYZ cases[] = {
        {0.412453, 0.212671, 0.019334}, {0.95, 1.0, 1.09}, {0.2, 0.6, 0.05}, {0.01, 0.02, 0.3}};
    for (const SLxColorXYZ& xyz : cases) {
        SLxColorCIEuv uv;
        SLxColorXYZ back;
        ASSERT_EQ(API::XYZ2CIEuv(&uv, &xyz), 1);
        ASSERT_EQ(API::CIEuv2XYZ(&uv, &back), 1);
        EXPECT_NEAR(back.X, xyz.X, 1e-12);
        // Y passes through the u'v' record exactly, so here it is compared for equality rather
        // than within a tolerance.
        EXPECT_EQ(back.Y, xyz.Y);
        EXPECT_NEAR(back.Z, xyz.Z, 1e-12);
        SLxColorCIEuv again;
        API::XYZ2CIEuv(&again, &back);
        EXPECT_NEAR(again.u, uv.u, 1e-12);
        EXPECT_NEAR(again.v, uv.v, 1e-12);
        EXPECT_EQ(again.Y, uv.Y);

        SLxColorCIExy xy;
        ASSERT_EQ(API::XYZ2CIExy(&xy, &xyz), 1);
        // -1 takes the Y that XYZ2CIExy stored in the xy record, so X and Z come back.
        ASSERT_EQ(API::CIExy2XYZ(&back, &xy, -1), 1);
        EXPECT_NEAR(back.X, xyz.X, 1e-12);
        EXPECT_NEAR(back.Z, xyz.Z, 1e-12);
    }
    // No light: 0 rather than 0 / 0.
    const SLxColorXYZ black = {0, 0, 0};
    SLxColorCIExy xy;
    SLxColorCIEuv uv;
    API::XYZ2CIExy(&xy, &black);
    API::XYZ2CIEuv(&uv, &black);
    EXPECT_EQ(xy.x, 0);
    EXPECT_EQ(xy.y, 0);
    EXPECT_EQ(uv.u, 0);
    EXPECT_EQ(uv.v, 0);
    // v' = 0 has no way back.
    const SLxColorCIEuv flat = {1, 0.2, 0};
    SLxColorXYZ out = {9, 9, 9};
    EXPECT_EQ(API::CIEuv2XYZ(&flat, &out), 0);
    // Nothing is written on failure, so Y keeps its 9.
    EXPECT_EQ(out.Y, 9);
}

// Each conversion returns 0 when any of its record pointers is null. The table argument of
// CIExy2DWLandEP may be null; passing null for it is the success case used elsewhere.
TEST(Colorimetry, NullRecordsFail)
{
    SLxColorXYZ xyz = {0.2, 0.3, 0.4};
    SLxColRGB rgb = {1, 2, 3};
    SLxColorCIExy xy = {0.3, 0.3, 1};
    SLxColorCIEuv uv = {1, 0.2, 0.4};
    SLxColorCIELuv luv;
    SLxColorCIELab lab;
    double a, b, c;
    EXPECT_EQ(API::RGB2Yxy(1, 2, 3, nullptr, &b, &c), 0);
    EXPECT_EQ(API::RGB2Yxy(1, 2, 3, &a, nullptr, &c), 0);
    EXPECT_EQ(API::RGB2Yxy(1, 2, 3, &a, &b, nullptr), 0);
    EXPECT_EQ(API::RGB2XYZ(nullptr, &rgb), 0);
    EXPECT_EQ(API::RGB2XYZ(&xyz, nullptr), 0);
    EXPECT_EQ(API::XYZ2RGB(nullptr, &xyz), 0);
    EXPECT_EQ(API::XYZ2RGB(&rgb, nullptr), 0);
    EXPECT_EQ(API::XYZ2CIExy(nullptr, &xyz), 0);
    EXPECT_EQ(API::XYZ2CIExy(&xy, nullptr), 0);
    EXPECT_EQ(API::CIExy2XYZ(nullptr, &xy, 1), 0);
    EXPECT_EQ(API::CIExy2XYZ(&xyz, nullptr, 1), 0);
    EXPECT_EQ(API::XYZ2CIEuv(nullptr, &xyz), 0);
    EXPECT_EQ(API::XYZ2CIEuv(&uv, nullptr), 0);
    EXPECT_EQ(API::CIEuv2XYZ(nullptr, &xyz), 0);
    EXPECT_EQ(API::CIEuv2XYZ(&uv, nullptr), 0);
    EXPECT_EQ(API::CIExy2CIELuv(nullptr, 1, &luv, &xy, 1), 0);
    EXPECT_EQ(API::CIExy2CIELuv(&xy, 1, nullptr, &xy, 1), 0);
    EXPECT_EQ(API::CIExy2CIELuv(&xy, 1, &luv, nullptr, 1), 0);
    EXPECT_EQ(API::CIExy2CIELab(nullptr, 1, &lab, &xy, 1), 0);
    EXPECT_EQ(API::CIExy2CIELab(&xy, 1, nullptr, &xy, 1), 0);
    EXPECT_EQ(API::CIExy2CIELab(&xy, 1, &lab, nullptr, 1), 0);
    EXPECT_EQ(API::CIExy2DWLandEP(nullptr, &b, &xy, nullptr, &xy), 0);
    EXPECT_EQ(API::CIExy2DWLandEP(&a, nullptr, &xy, nullptr, &xy), 0);
    EXPECT_EQ(API::CIExy2DWLandEP(&a, &b, nullptr, nullptr, &xy), 0);
    EXPECT_EQ(API::CIExy2DWLandEP(&a, &b, &xy, nullptr, nullptr), 0);
    // The angle function reports a null table or a null white as NaN, not as a status.
    EXPECT_TRUE(std::isnan(API::CMFXYZIndex2Angle(nullptr, 0, &xy)));
    SLxCMF table = {API::CMF_Wavelength, API::CMF_X, API::CMF_Y, API::CMF_Z, API::CMF_Length};
    EXPECT_TRUE(std::isnan(API::CMFXYZIndex2Angle(&table, 0, nullptr)));
}

TEST(DominantWavelength, SearchOnTheLocus)
{
    const SLxColorCIExy white = WhitePoint();
    const SLxCMF table10 = {API::CMF_Wavelength, API::CMF_X, API::CMF_Y, API::CMF_Z,
                            API::CMF_Length};
    // Each locus point lies in its own direction: the search finds its row,
    // at purity 1, and colours half-way towards it at purity 1/2.
    for (int row : {40, 100, 150, 200, 250, 300, 330}) {
        // Row r of the API table lies at 360 + r nm, as the wavelength checks below confirm.
        SLxColorXYZ xyz = {API::CMF_X[row], API::CMF_Y[row], API::CMF_Z[row]};
        SLxColorCIExy locus, halfway;
        API::XYZ2CIExy(&locus, &xyz);
        // The midpoint between the locus point and the white should give an excitation purity of
        // exactly one half.
        halfway = {(locus.x + white.x) / 2, (locus.y + white.y) / 2, 1};
        double nm = 0, purity = 0;
        ASSERT_EQ(API::CIExy2DWLandEP(&nm, &purity, &locus, &table10, &white), 1) << row;
        EXPECT_EQ(nm, 360 + row);
        EXPECT_NEAR(purity, 1, 1e-12);
        // A null table gives the same rows as table10, so null selects the API's 10-degree table.
        ASSERT_EQ(API::CIExy2DWLandEP(&nm, &purity, &halfway, nullptr, &white), 1) << row;
        EXPECT_EQ(nm, 360 + row);
        EXPECT_NEAR(purity, 0.5, 1e-9);
        // The angle is atan2 of the negated x step and the y step, both taken from the white
        // towards the locus point.
        EXPECT_NEAR(API::CMFXYZIndex2Angle(&table10, row, &white),
                    std::atan2(white.x - locus.x, locus.y - white.y), 1e-15);
    }
}

TEST(DominantWavelength, DeepRedsAgainstChangingWhites)
{
    // Between 701 and 830 nm the locus turns back; the reds before the turn
    // are found against each white in turn, not against the previous one's
    // turning rows.
    const SLxColorCIExy d65 = WhitePoint(), equalEnergy = {1.0 / 3, 1.0 / 3, 1};
    // Rows 300, 330 and 340 are 660, 690 and 700 nm. The whites run D65, then equal energy, then
    // D65 again. The repeat checks that D65 gives the same result after a different white has been
    // used.
    for (const SLxColorCIExy& white : {d65, equalEnergy, d65}) {
        for (int row : {300, 330, 340}) {
            SLxColorXYZ xyz = {API::CMF_X[row], API::CMF_Y[row], API::CMF_Z[row]};
            SLxColorCIExy locus;
            API::XYZ2CIExy(&locus, &xyz);
            double nm = 0, purity = 0;
            ASSERT_EQ(API::CIExy2DWLandEP(&nm, &purity, &locus, nullptr, &white), 1)
                << white.x << " " << row;
            EXPECT_EQ(nm, 360 + row);
            EXPECT_NEAR(purity, 1, 1e-12);
        }
    }
}

TEST(DominantWavelength, TablesAndFailures)
{
    const SLxColorCIExy white = WhitePoint();
    const Cie1931Columns cie1931;
    // table2 points into cie1931, which must stay in scope for as long as the table is used.
    const SLxCMF table2 = cie1931.Table(471);
    // Pure green through the 2-degree table: its locus passes the green's
    // direction between 549 and 550 nm (542 nm on the 10-degree one).
    SLxColorCIExy green;
    API::RGB2Yxy(0, 255, 0, &green.Y, &green.x, &green.y);
    double nm = 0, purity = 0;
    ASSERT_EQ(API::CIExy2DWLandEP(&nm, &purity, &green, &table2, &white), 1);
    EXPECT_EQ(nm, 549);

    // Two rows: the nearer one in direction, once the colour lies in their
    // wedge.
    const SLxCMF two = {table2.pWavelength + 100, table2.pX + 100, table2.pY + 100, table2.pZ + 100,
                        2};
    // Row 0 of the sub-table is row 100 of the 2-degree table. Each row's own locus point maps
    // back to 460 or 461 nm, so that table also starts at 360 nm.
    for (int row : {0, 1}) {
        SLxColorXYZ xyz = {two.pX[row], two.pY[row], two.pZ[row]};
        SLxColorCIExy locus;
        API::XYZ2CIExy(&locus, &xyz);
        ASSERT_EQ(API::CIExy2DWLandEP(&nm, &purity, &locus, &two, &white), 1);
        EXPECT_EQ(nm, 460 + row);
    }

    struct Case {
        const char* name;
        SLxColorCIExy color;
        SLxCMF table;
        double nm, purity;
    };
    // One table has zero rows and the other has a null z column; both must fail without being
    // read.
    const SLxCMF empty = {table2.pWavelength, table2.pX, table2.pY, table2.pZ, 0};
    const SLxCMF noZ = {table2.pWavelength, table2.pX, table2.pY, nullptr, 471};
    // Every failure writes -1 as the wavelength. Purity is -1 in all cases except a colour a hair
    // from the white, which gets purity 0.
    const Case cases[] = {
        {"x = 0", {0, 0.3, 1}, table2, -1, -1},
        {"y = 0", {0.3, 0, 1}, table2, -1, -1},
        {"white", {white.x + 1e-9, white.y - 1e-9, 1}, table2, -1, 0},
        {"purple line", {0.35, 0.15, 1}, table2, -1, -1},
        {"empty table", {0.6, 0.3, 1}, empty, -1, -1},
        {"table without z", {0.6, 0.3, 1}, noZ, -1, -1},
        {"outside two rows", green, two, -1, -1},
    };
    for (const Case& c : cases) {
        // Both outputs are set to 7 first, so the test sees them overwritten.
        nm = purity = 7;
        EXPECT_EQ(API::CIExy2DWLandEP(&nm, &purity, &c.color, &c.table, &white), 0) << c.name;
        EXPECT_EQ(nm, c.nm) << c.name;
        EXPECT_EQ(purity, c.purity) << c.name;
    }
    // -1, 471 (one past the last row) and 1000 all lie outside the table and give NaN.
    for (int row : {-1, 471, 1000})
        EXPECT_TRUE(std::isnan(API::CMFXYZIndex2Angle(&table2, row, &white))) << row;
}

TEST(ColorMatchingTable, TenDegreeTableEqualsThePublishedRows)
{
    // LXTEST_CIE1964_CSV is the file path the build supplies. The test fails at once if that file
    // is missing.
    std::ifstream csv(LXTEST_CIE1964_CSV);
    ASSERT_TRUE(csv.is_open()) << "no published table at " << LXTEST_CIE1964_CSV;
    ASSERT_EQ(API::CMF_Length, 471);
    std::string line;
    std::getline(csv, line);
    ASSERT_EQ(line, "nm,x,y,z");
    int row = 0;
    // Reading stops at end of file or at the first empty line. The ASSERT_LT check stops the test
    // before a 472nd row would be read past the arrays.
    while (std::getline(csv, line) && !line.empty()) {
        ASSERT_LT(row, 471);
        std::istringstream fields(line);
        std::string field[4];
        // A row with fewer commas leaves its later fields empty, and strtod reads an empty field
        // as 0.
        for (std::string& f : field)
            std::getline(fields, f, ',');
        // The comparison is exact, so each literal in the table must parse to the same double as
        // the text in the CSV.
        EXPECT_EQ(API::CMF_Wavelength[row], std::strtod(field[0].c_str(), nullptr)) << row;
        EXPECT_EQ(API::CMF_X[row], std::strtod(field[1].c_str(), nullptr)) << row;
        EXPECT_EQ(API::CMF_Y[row], std::strtod(field[2].c_str(), nullptr)) << row;
        EXPECT_EQ(API::CMF_Z[row], std::strtod(field[3].c_str(), nullptr)) << row;
        ++row;
    }
    // Exactly 471 rows must be present; a shorter file fails here.
    EXPECT_EQ(row, 471);
}

} // namespace
