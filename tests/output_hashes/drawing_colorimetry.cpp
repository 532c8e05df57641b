// Line, circle and ellipse walks, and colorimetry.
#include <cmath>

#include "families.h"
#include "gnr_picture/LxColorimetry.h"
#include "gnr_picture/LxLineDrawing.h"
#include "gnr_picture/LxPicMeasAPI.h"

namespace ohash
{

using Draw = CLxLineDrawingAPI;

namespace
{

// Records every pixel; stops after limit pixels when limit is not 0.
struct Walk {
    // x and y alternate, so pixel k sits at indices 2k and 2k + 1.
    std::vector<int32_t> points;
    size_t limit = 0;
    // Matches the callback the drawing calls take, with the Walk passed as the context. Returning
    // false asks the walk to stop.
    static bool Add(int x, int y, void* context)
    {
        auto* w = static_cast<Walk*>(context);
        w->points.push_back(x);
        w->points.push_back(y);
        // With limit 5, the fifth pixel makes points.size() / 2 equal 5, so Add records it and
        // then returns false. With limit 0 it returns true every time.
        return w->limit == 0 || w->points.size() / 2 < w->limit;
    }
};

} // namespace

void FamilyLineDrawing(Family& f)
{
    Random rnd(0xC001);
    for (bool four : {false, true}) {
        for (int i = 0; i < 400; ++i) {
            // The first 200 lines stay within [-20, 19] and the rest reach [-3000, 2999], so both
            // short and long lines are walked.
            const int span = i < 200 ? 20 : 3000;
            const int x0 = int(rnd.Below(2 * span)) - span, y0 = int(rnd.Below(2 * span)) - span;
            // Every 17th line is vertical and every 13th horizontal. For i = 0 both hold, so that
            // line is a single point.
            const int x1 = i % 17 == 0 ? x0 : int(rnd.Below(2 * span)) - span;
            const int y1 = i % 13 == 0 ? y0 : int(rnd.Below(2 * span)) - span;
            Walk w;
            // Every 11th line is cut after five pixels, covering a walk stopped by its callback.
            w.limit = i % 11 == 0 ? 5 : 0;
            f.Case(Fmt("Line four=%d (%d,%d)-(%d,%d) limit=%zu", four, x0, y0, x1, y1, w.limit));
            f.Value(uint8_t(Draw::Line(x0, y0, x1, y1, four, &Walk::Add, &w)));
            f.Vector(w.points);
        }
        // The radii include a negative value and zero as well as large radii with many pixels.
        for (int radius : {-3, 0, 1, 2, 3, 7, 50, 333, 2000}) {
            Walk w;
            f.Case(Fmt("Circle four=%d r=%d", four, radius));
            f.Value(uint8_t(Draw::Circle(5, -7, radius, four, &Walk::Add, &w)));
            f.Vector(w.points);
            // first runs from -1 to 3 and count goes up to 5, more than the four quadrants.
            for (int first = -1; first < 4; ++first)
                for (int count : {1, 2, 5}) {
                    Walk q;
                    f.Case(Fmt("CircleQuadrant four=%d r=%d first=%d count=%d", four, radius, first,
                               count));
                    f.Value(uint8_t(
                        Draw::CircleQuadrant(0, 0, radius, first, count, four, &Walk::Add, &q)));
                    f.Vector(q.points);
                }
        }
        // The pairs include a zero on either axis, equal radii and very flat shapes.
        const int radii[][2] = {{0, 5}, {5, 0}, {1, 1}, {3, 9}, {20, 4}, {150, 149}, {700, 30}};
        for (const auto& r : radii) {
            Walk w;
            f.Case(Fmt("Ellipse four=%d r=%d,%d", four, r[0], r[1]));
            f.Value(uint8_t(Draw::Ellipse(-4, 9, r[0], r[1], four, &Walk::Add, &w)));
            f.Vector(w.points);
            for (int first = 0; first < 4; ++first) {
                Walk q;
                // Only quadrant 2 is cut, after seven pixels.
                q.limit = first == 2 ? 7 : 0;
                f.Case(Fmt("EllipseQuadrant four=%d r=%d,%d first=%d", four, r[0], r[1], first));
                f.Value(uint8_t(
                    Draw::EllipseQuadrant(1, 2, r[0], r[1], first, 2, four, &Walk::Add, &q)));
                f.Vector(q.points);
            }
        }
        f.Case(Fmt("refused four=%d", four));
        // These calls pass a null callback, a radius of (1 << 20) + 1 or a null context. Only
        // their return values are hashed.
        f.Value(uint8_t(Draw::Line(0, 0, 5, 5, four, nullptr, nullptr)));
        f.Value(uint8_t(Draw::Circle(0, 0, (1 << 20) + 1, four, &Walk::Add, nullptr)));
        f.Value(uint8_t(Draw::Ellipse(0, 0, 4, (1 << 20) + 1, four, &Walk::Add, nullptr)));
    }
}

void FamilyColorimetry(Family& f)
{
    Random rnd(0xC002);
    using Meas = CLxPicMeasAPI;
    for (int i = 0; i < 300; ++i) {
        double rgb[3];
        // The first ten colours are greys 0, 25, ..., 225. Later ones are whole numbers in [0,
        // 255], with a random fraction added when i is a multiple of 3.
        for (double& v : rgb)
            v = i < 10 ? double(i * 25)
                       : std::floor(rnd.Unit() * 256.0) + (i % 3 ? 0.0 : rnd.Unit());
        // Every seventh colour is forced to grey from its red channel.
        if (i % 7 == 0)
            rgb[1] = rgb[2] = rgb[0];
        SLxColorimetryData data{};
        f.Case(Fmt("Measure_Colorimetry %g,%g,%g", rgb[0], rgb[1], rgb[2]));
        f.Status(Meas::Measure_Colorimetry(rgb[0], rgb[1], rgb[2], &data));
        f.Value(data);
        double Y = 0, x = 0, y = 0;
        // RGB2Yxy takes ints, so any fractional channels are truncated for this call.
        f.Status(Meas::RGB2Yxy(int(rgb[0]), int(rgb[1]), int(rgb[2]), &Y, &x, &y));
        f.Value(Y);
        f.Value(x);
        f.Value(y);
        const SLxColRGB in{rgb[0], rgb[1], rgb[2]};
        SLxColorXYZ xyz{};
        f.Status(Meas::RGB2XYZ(&xyz, &in));
        f.Value(xyz);
        SLxColRGB back{};
        f.Status(Meas::XYZ2RGB(&back, &xyz));
        f.Value(back);
        f.Value(Meas::XYZ2CompRGB(&xyz));
        SLxColorCIExy cxy{};
        f.Status(Meas::XYZ2CIExy(&cxy, &xyz));
        f.Value(cxy);
        SLxColorXYZ xyz2{};
        // The third argument alternates between 0.5 for even i and -1.0 for odd i.
        f.Status(Meas::CIExy2XYZ(&xyz2, &cxy, i % 2 ? -1.0 : 0.5));
        f.Value(xyz2);
        SLxColorCIEuv uv{};
        f.Status(Meas::XYZ2CIEuv(&uv, &xyz));
        f.Value(uv);
        SLxColorXYZ xyz3{};
        f.Status(Meas::CIEuv2XYZ(&uv, &xyz3));
        f.Value(xyz3);
        const SLxColorCIExy white{0.3127, 0.3290, 1.0};
        SLxColorCIELuv luv{};
        SLxColorCIELab lab{};
        f.Status(Meas::CIExy2CIELuv(&cxy, -1.0, &luv, &white, 1.0));
        f.Value(luv);
        f.Status(Meas::CIExy2CIELab(&cxy, 0.4, &lab, &white, 1.0));
        f.Value(lab);
        double wl = 0, purity = 0;
        f.Status(Meas::CIExy2DWLandEP(&wl, &purity, &cxy, nullptr, &white));
        f.Value(wl);
        f.Value(purity);
        // The argument lies in [0, 0.02) and is drawn after the colour's own draws, so it shifts
        // the stream for the next i.
        f.Value(Meas::CIExy2CIELab_f(rnd.Unit() * 0.02));
    }
    // The constant tables are hashed as raw bytes, so a change to any entry changes this case.
    f.Case("tables");
    f.Value(Meas::CMF_Length);
    f.Bytes(Meas::CMF_Wavelength, sizeof Meas::CMF_Wavelength);
    f.Bytes(Meas::CMF_X, sizeof Meas::CMF_X);
    f.Bytes(Meas::CMF_Y, sizeof Meas::CMF_Y);
    f.Bytes(Meas::CMF_Z, sizeof Meas::CMF_Z);
    f.Value(g_ColorMatchingFunction_CIE2deg.uiRows);
    // Each row is counted as 32 bytes.
    f.Bytes(g_ColorMatchingFunction_CIE2deg.pRows,
            size_t(g_ColorMatchingFunction_CIE2deg.uiRows) * 32);
    const SLxCMF cmf{Meas::CMF_Wavelength, Meas::CMF_X, Meas::CMF_Y, Meas::CMF_Z, Meas::CMF_Length};
    const SLxColorCIExy white{0.3127, 0.3290, 1.0};
    for (int index : {-1, 0, 100, 470, 471})
        f.Value(Meas::CMFXYZIndex2Angle(&cmf, index, &white));
    f.Case("wavelength colours");
    // About 244 wavelengths from 0 to about 899 nm in steps of 3.7, reaching both below and above
    // the visible range.
    for (double nm = 0.0; nm < 900.0; nm += 3.7) {
        uint32_t c1 = 0, c2 = 0;
        f.Status(LX_RGBFromWavelength(&c1, nm));
        f.Status(LX_sRGBFromWavelength(&c2, nm));
        f.Value(c1);
        f.Value(c2);
    }
    uint32_t unused = 0;
    // A null output, then a NaN wavelength. unused is hashed to show whether the NaN call wrote to
    // it.
    f.Status(LX_RGBFromWavelength(nullptr, 500));
    f.Status(LX_sRGBFromWavelength(&unused, NAN));
    f.Value(unused);
    for (uint32_t n : {0u, 5u, 6u, 7u, 64u, 256u}) {
        // The table has one entry more than n and is filled with 0xDEAD, so a write at index n
        // shows in the hash. With n = 0, only that extra entry exists.
        std::vector<uint32_t> table(n + 1, 0xDEAD);
        f.Case(Fmt("LX_RGBRainbowColorTable n=%u", n));
        f.Status(LX_RGBRainbowColorTable(table.data(), n));
        f.Vector(table);
    }
}

} // namespace ohash
