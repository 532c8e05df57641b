// Picture memory: rotations and stretches.
#include <cmath>

#include "families.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"

namespace ohash
{

using API = CLxPicMemAPI;

// Each component count, depth, size and angle gets RotateGetDestSize, then Rotate into four
// destinations. For angles other than NaN it also runs RotateMatrix in two modes. After the loops
// come one overlapping Rotate and RotateAndClip on a piece of a larger picture.
void FamilyPicmemRotate(Family& f)
{
    Random rnd(0x5001);
    // The angles include a negative one, one past a full turn (450), non-right angles and NaN.
    const double angles[] = {0.0, 90.0, 180.0, 270.0, -90.0, 30.0, 45.0, 137.5, 450.0, NAN};
    // The sizes include single-row and single-column pictures.
    const Size sizes[] = {{1, 1}, {1, 7}, {9, 1}, {7, 5}, {16, 9}, {37, 21}};
    for (uint32_t c : {1u, 2u, 3u, 4u})
        for (uint32_t b : {0u, 8u, 12u, 16u, 32u, 64u, 65u})
            for (const Size& s : sizes)
                for (double angle : angles) {
                    // dw and dh start at 0, so their recorded values are 0 wherever the call
                    // leaves them alone.
                    uint32_t dw = 0, dh = 0;
                    f.Case(Fmt("RotateGetDestSize %ux%u a=%g", s.w, s.h, angle));
                    f.Status(API::RotateGetDestSize(&dw, &dh, s.w, s.h, angle));
                    f.Value(dw);
                    f.Value(dh);
                    Pic src(s.w, s.h, c, b, 1, rnd);
                    Pic bg(1, 1, c, b, 0, rnd);
                    for (int variant = 0; variant < 4; ++variant) {
                        // Destination: the turned size, the source's, one larger.
                        const uint32_t w = variant == 0   ? (dw ? dw : 1)
                                           : variant == 3 ? s.w + 3
                                                          : s.w;
                        const uint32_t h = variant == 0   ? (dh ? dh : 1)
                                           : variant == 3 ? s.h + 2
                                                          : s.h;
                        // Only variant 2 sets fit. Odd variants use nearest sampling, even ones
                        // triangle.
                        const bool fit = variant == 2;
                        const auto mode =
                            (variant & 1) ? API::eLxStretchNearest : API::eLxStretchTriangle;
                        Pic dst(w, h, c, b, 2, rnd);
                        f.Case(Fmt("Rotate c=%u b=%u %ux%u -> %ux%u a=%g fit=%d mode=%d", c, b, s.w,
                                   s.h, w, h, angle, fit, int(mode)));
                        f.Status(API::Rotate(dst.Data(), dst.pitch, w, w * h, src.Data(), src.pitch,
                                             s.w, s.w * s.h, c, b, angle,
                                             variant == 1 ? nullptr : bg.Data(), mode, fit));
                        dst.Hash(f);
                    }
                    // NaN angles skip RotateMatrix, whose matrix is built from cos and sin of the
                    // angle.
                    if (std::isnan(angle))
                        continue;
                    // Degrees to radians: 90 becomes about 1.5708.
                    const double r = angle * 3.14159265358979 / 180.0;
                    Pic dst(s.w + 2, s.h + 1, c, b, 1, rnd);
                    for (auto mode : {API::eLxStretchNearest, API::eLxStretchBSpline}) {
                        f.Case(Fmt("RotateMatrix c=%u b=%u %ux%u a=%g mode=%d", c, b, s.w, s.h,
                                   angle, int(mode)));
                        f.Status(API::RotateMatrix(dst.Data(), dst.pitch, dst.width, dst.Count(),
                                                   src.Data(), src.pitch, s.w, s.w * s.h, c, b,
                                                   std::cos(r) * 0.9, std::sin(r), -std::sin(r),
                                                   std::cos(r) * 1.1, 0.5, -0.25, bg.Data(), mode));
                        dst.Hash(f);
                    }
                }
    // Overlapping pictures.
    {
        // One 8x8 picture serves as both destination and source.
        Pic p(8, 8, 1, 8, 0, rnd);
        f.Case("Rotate overlapping");
        f.Status(API::Rotate(p.Data(), p.pitch, 8, 64, p.Data(), p.pitch, 8, 64, 1, 8, 30.0,
                             nullptr, API::eLxStretchNearest, false));
        p.Hash(f);
    }
    // A piece of a larger 3-byte picture.
    for (double angle : {0.0, 12.0, 90.0, 200.0})
        for (auto mode : {API::eLxStretchNearest, API::eLxStretchTriangle})
            for (int masked = 0; masked < 2; ++masked) {
                Pic src(40, 30, 3, 8, 1, rnd), dst(25, 20, 3, 8, 1, rnd),
                    mask(25, 20, 3, 8, 1, rnd);
                // mask takes dst's pitch and block size, so both have the same layout.
                mask.pitch = dst.pitch;
                mask.block.resize(dst.block.size());
                f.Case(Fmt("RotateAndClip a=%g mode=%d mask=%d", angle, int(mode), masked));
                const uint8_t* piece = src.Line(5) + 4 * 3;
                // Two overloads: the masked one also writes mask, which is hashed after dst.
                if (masked)
                    f.Status(API::RotateAndClip(dst.Data(), mask.Data(), dst.pitch, 25, 20, 25, 20,
                                                piece, src.pitch, 0, 0, 30, 22, 0, 0, angle, 4, 6,
                                                5, 3, 1.5, -2.0, mode));
                else
                    f.Status(API::RotateAndClip(dst.Data(), dst.pitch, 0, 20, 25, 20, piece,
                                                src.pitch, 0, 0, 30, 22, 0, 0, angle, 4, 6, 5, 3,
                                                1.5, -2.0, mode));
                dst.Hash(f);
                if (masked)
                    mask.Hash(f);
            }
}

// Each component count, depth, source window, target size and mode runs Stretch from a window in a
// padded source, StretchDisplay into a tile, and StretchDisplayEx over that same tile. Then come
// three refused calls and one large area-average reduction.
void FamilyPicmemStretch(Family& f)
{
    Random rnd(0x5002);
    const API::ELxPicStretchMode modes[] = {API::eLxStretchNearest, API::eLxStretchBSpline,
                                            API::eLxStretchTriangle, API::eLxStretchAreaAverage,
                                            API::ELxPicStretchMode(9)};
    const Size sizes[] = {{1, 1}, {1, 5}, {7, 1}, {9, 7}, {23, 11}};
    const Size targets[] = {{1, 1}, {3, 2}, {9, 7}, {17, 13}, {40, 5}};
    for (uint32_t c : {0u, 1u, 3u, 4u})
        for (uint32_t b : {4u, 8u, 12u, 16u, 32u})
            for (const Size& s : sizes)
                for (const Size& t : targets)
                    for (auto mode : modes) {
                        // As elsewhere, c = 0 is passed to the calls while the pictures get one
                        // component.
                        const uint32_t cc = c ? c : 1;
                        // The source is 3 columns and 2 rows larger, so a window of s.w by s.h at
                        // pixel (2, 1) stays inside it: 2 + s.w is at most s.w + 3.
                        Pic src(s.w + 3, s.h + 2, cc, b, 1, rnd), dst(t.w, t.h, cc, b, 1, rnd);
                        const std::string at = Fmt("c=%u b=%u %ux%u -> %ux%u mode=%d", c, b, s.w,
                                                   s.h, t.w, t.h, int(mode));
                        f.Case("Stretch " + at);
                        // src points at the window, pixel (2, 1) of the picture.
                        f.Status(API::Stretch(dst.Data(), c, dst.pitch, b, t.w, t.h,
                                              src.Line(1) + 2 * cc * SampleBytes(b), src.pitch,
                                              src.height, 2, 1, s.w, s.h, mode));
                        dst.Hash(f);
                        // A tile of the display of the whole source.
                        Pic tile(t.w, t.h, cc, b, 2, rnd);
                        // The display is 2 * t.w + 1 by 2 * t.h, and the tile sits at (t.w / 2,
                        // t.h / 3). For t = 17x13 the display is 35x26 and the tile is at (8, 4).
                        const uint32_t dispW = t.w * 2 + 1, dispH = t.h * 2;
                        f.Case("StretchDisplay " + at);
                        f.Status(API::StretchDisplay(tile.Data(), t.w, t.h, c, tile.pitch, b, dispW,
                                                     dispH, t.w / 2, t.h / 3, src.Data(), src.width,
                                                     src.height, src.pitch, mode));
                        tile.Hash(f);
                        Pic bg(1, 1, cc, b, 0, rnd);
                        f.Case("StretchDisplayEx " + at);
                        // StretchDisplayEx writes into the tile StretchDisplay just filled. Its
                        // window starts at pixel (1, 1) of the source, and it takes a background
                        // pixel.
                        f.Status(API::StretchDisplayEx(
                            tile.Data(), t.w, t.h, c, tile.pitch, b, dispW, dispH, 1, 1,
                            src.Line(1) + SampleBytes(b) * cc, 1, 1, s.w, s.h, src.width,
                            src.height, src.pitch, mode, bg.Data()));
                        tile.Hash(f);
                    }
    // Refusals: a window outside its picture, empty sources.
    Pic src(9, 7, 1, 8, 1, rnd), dst(5, 5, 1, 8, 1, rnd);
    f.Case("Stretch refused");
    // The window starts at column 10 of a 9-wide source.
    f.Status(API::Stretch(dst.Data(), 1, dst.pitch, 8, 5, 5, src.Data(), src.pitch, 7, 10, 0, 3, 3,
                          API::eLxStretchNearest));
    // The window has width 0.
    f.Status(API::Stretch(dst.Data(), 1, dst.pitch, 8, 5, 5, src.Data(), src.pitch, 7, 0, 0, 0, 3,
                          API::eLxStretchNearest));
    // The source is given a width and height of 0.
    f.Status(API::StretchDisplayEx(dst.Data(), 5, 5, 1, dst.pitch, 8, 10, 10, 0, 0, src.Data(), 0,
                                   0, 9, 7, 9, 7, src.pitch, API::eLxStretchNearest, nullptr));
    // dst is hashed once, after all three refused calls.
    dst.Hash(f);
    // Area averaging of a large one-component picture reduced three times.
    for (uint32_t b : {8u, 16u}) {
        // 1200x840 down to 400x280 is a reduction by 3 on each axis.
        Pic big(1200, 840, 1, b, 0, rnd), small(400, 280, 1, b, 0, rnd);
        f.Case(Fmt("Stretch area average b=%u", b));
        f.Status(API::Stretch(small.Data(), 1, small.pitch, b, 400, 280, big.Data(), big.pitch, 840,
                              0, 0, 1200, 840, API::eLxStretchAreaAverage));
        small.Hash(f);
    }
}

} // namespace ohash
