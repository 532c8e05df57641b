// Picture memory: sample values, colours of single pixels and lines, focus,
// thresholds, colocalisation, profiles and noise.
#include <cmath>

#include "families.h"
#include "gnr_picture/LxProfileData.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"

namespace ohash
{

using API = CLxPicMemAPI;

void FamilyPicmemSampleValues(Family& f)
{
    // Each family seeds its own generator with a distinct constant, so changing the draws in one
    // family does not shift the inputs of another.
    Random rnd(0x7001);
    // The bit depths sit at and around the byte and word boundaries, and include 0 and values
    // above 32, so the limit helpers are recorded at their edges as well as at ordinary depths.
    for (uint32_t b : {0u, 1u, 7u, 8u, 9u, 12u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 40u}) {
        f.Case(Fmt("sample values b=%u", b));
        f.Value(API::CalcUintMax(b));
        f.Value(API::CalcIntMax(b));
        f.Value(API::CalcIntMin(b));
        f.Value(API::CalcDblMax(b));
        f.Value(API::CalcDecimalPrecision(b));
        for (int i = 0; i < 8; ++i) {
            // The same random word feeds both the integer-to-double conversion and, masked to its
            // low 16 bits, the bit-depth conversion below.
            const uint32_t v = uint32_t(rnd.Next());
            f.Value(API::CalcUintToDbl(v, b));
            // Unit() scaled by 300 and shifted by -20 gives doubles from -20 up to about 280, so
            // negative values and values above the 8-bit maximum of 255 are both converted.
            f.Value(API::CalcDblToUint(rnd.Unit() * 300.0 - 20.0, b));
            // The source depth is drawn below 40, so it also goes past 32 bits, while the target
            // depth is the loop's b.
            f.Value(API::CalcConvertBpc(uint32_t(rnd.Below(40)), v & 0xFFFF, b));
        }
        // A NaN input is recorded once per depth, apart from the random doubles.
        f.Value(API::CalcDblToUint(NAN, b));
    }
    f.Case("HSI single colours");
    for (int i = 0; i < 600; ++i) {
        uint8_t h = 0, s = 0, in = 0, r = 0, g = 0, bl = 0;
        const uint8_t x = uint8_t(rnd.Next()), y = uint8_t(rnd.Next()), z = uint8_t(rnd.Next());
        // Green is replaced by x when i is a multiple of 3, and blue when i is a multiple of 5, so
        // greys and two-equal-channel colours appear too; for example i=15 passes (x,x,x) and i=3
        // passes (x,x,z).
        API::ConvertColorRGB8toHSI8(&h, &s, &in, x, i % 3 ? y : x, i % 5 ? z : x);
        // The reverse conversion takes the same random triple as hue, saturation and intensity,
        // not the output of the call above, so each direction is tested on its own input.
        API::ConvertColorHSI8toRGB8(&r, &g, &bl, x, y, z);
        // Both results are packed into six bytes so that one record holds the whole round.
        const uint8_t out[6] = {h, s, in, r, g, bl};
        f.Bytes(out, 6);
    }
    for (uint32_t count : {1u, 7u, 64u, 333u}) {
        // Each picture is a single row of count pixels with three components, so the array
        // conversions see count triples.
        Pic p8(count, 1, 3, 8, 0, rnd), p16(count, 1, 3, 16, 0, rnd);
        std::vector<uint8_t> i8(count), s8(count), h8(count);
        std::vector<uint16_t> i16(count), s16(count), h16(count);
        f.Case(Fmt("ConvertRGBtoHSI n=%u", count));
        // The outputs come back in the order intensity, saturation, hue, matching the order of the
        // three vectors.
        API::ConvertRGB8toHSI8(i8.data(), s8.data(), h8.data(), p8.block.data(), count);
        API::ConvertRGB16toHSI16(i16.data(), s16.data(), h16.data(),
                                 reinterpret_cast<const uint16_t*>(p16.block.data()), count);
        f.Vector(i8);
        f.Vector(s8);
        f.Vector(h8);
        f.Vector(i16);
        f.Vector(s16);
        f.Vector(h16);
    }
}

void FamilyPicmemDrawPixels(Family& f)
{
    Random rnd(0x7002);
    for (uint32_t c : {1u, 2u, 3u})
        for (uint32_t b : {8u, 16u}) {
            // Besides one ordinary size, the set covers a single pixel, a single column and a
            // single row.
            const Size sizes[] = {{1, 1}, {1, 9}, {12, 1}, {23, 17}};
            for (const Size& s : sizes) {
                Pic p(s.w, s.h, c, b, 3, rnd);
                const std::string at = Fmt("c=%u b=%u %ux%u", c, b, s.w, s.h);
                f.Case("SetColor/GetColor " + at);
                for (int i = 0; i < 12; ++i) {
                    // Below keeps both coordinates inside the picture, so every SetColor and
                    // GetColor here addresses a real pixel.
                    const uint32_t x = rnd.Below(s.w), y = rnd.Below(s.h);
                    uint32_t color = 0;
                    // The colour is a full random 32-bit word, so the value read back shows how
                    // much of it survives at the current c and b.
                    f.Status(API::SetColor(p.Data(), x, y, c, b, p.pitch, uint32_t(rnd.Next())));
                    f.Status(API::GetColor(p.Data(), x, y, c, b, p.pitch, &color));
                    f.Value(color);
                }
                // A null output pointer is passed to record the status GetColor returns for it.
                f.Status(API::GetColor(p.Data(), 0, 0, c, b, p.pitch, nullptr));
                p.Hash(f);
                for (uint32_t conn : {4u, 8u}) {
                    // Each connectivity draws into a fresh picture, so its hash does not depend on
                    // the lines drawn for the other.
                    Pic q(s.w, s.h, c, b, 3, rnd);
                    f.Case(Fmt("Line conn=%u ", conn) + at);
                    for (int i = 0; i < 10; ++i) {
                        // Endpoints are drawn from -5 to size+4; for example, for w=1, Below(11)
                        // gives 0..10 and the result is -5..5, so many lines start or end outside
                        // the picture.
                        const int32_t x1 = int32_t(rnd.Below(s.w + 10)) - 5,
                                      y1 = int32_t(rnd.Below(s.h + 10)) - 5,
                                      x2 = int32_t(rnd.Below(s.w + 10)) - 5,
                                      y2 = int32_t(rnd.Below(s.h + 10)) - 5;
                        // Width is passed as s.w and the pixel count as s.w*s.h, together with the
                        // pitch.
                        f.Status(API::Line(q.Data(), c, b, q.pitch, s.w, s.w * s.h, x1, y1, x2, y2,
                                           conn, uint32_t(rnd.Next())));
                    }
                    q.Hash(f);
                }
            }
        }
}

void FamilyPicmemStatistics(Family& f)
{
    Random rnd(0x7003);
    for (uint32_t c : {1u, 2u, 3u, 4u})
        for (uint32_t b : {4u, 8u, 10u, 12u, 15u, 16u, 20u})
            for (const Size& s : kSizes) {
                const uint32_t count = s.w * s.h;
                Pic src(s.w, s.h, c, b, 1, rnd);
                const std::string at = Fmt("c=%u b=%u %ux%u", c, b, s.w, s.h);
                // comp runs from -1 through c, so -1 and the value c are also passed besides each
                // component index 0..c-1.
                for (int comp = -1; comp <= int(c); ++comp)
                    for (int crit = 0; crit < 3; ++crit)
                        for (uint32_t step : {1u, 2u, 0u}) {
                            // The result starts at -5 so that the hash shows whether the call
                            // wrote it.
                            double result = -5.0;
                            f.Case(Fmt("GetFocusCriterium comp=%d crit=%d step=%u ", comp, crit,
                                       step) +
                                   at);
                            f.Status(API::GetFocusCriterium(&result, comp, src.Data(), src.pitch, c,
                                                            b, step, step, s.w, count,
                                                            API::ELxFocusCriterium(crit)));
                            f.Value(result);
                        }
                // top is the largest sample for b bits, for example 255 for b=8; the branch keeps
                // the shift defined for b of 32 or more.
                const uint32_t top = b >= 32 ? 0xFFFFFFFF : (1u << b) - 1;
                for (bool inside : {true, false}) {
                    // The destination is one component wide and s.w*c samples across, so each
                    // source sample is thresholded on its own.
                    Pic d(s.w * c, s.h, 1, b, 2, rnd);
                    f.Case(Fmt("Threshold inside=%d ", inside) + at);
                    // For b=8 the band is 51 to 127 and the value written is 86 (top/3+1).
                    f.Status(API::Threshold(d.Data(), d.pitch, src.Data(), b, src.pitch, top / 5,
                                            top / 2, inside, top / 3 + 1, s.w * c, s.w * c * s.h));
                    d.Hash(f);
                    for (uint32_t db : {8u, 12u, 16u}) {
                        Pic d2(s.w * c, s.h, 1, db, 2, rnd);
                        f.Case(Fmt("Threshold db=%u inside=%d ", db, inside) + at);
                        // This overload also takes the destination depth db and always writes 77.
                        f.Status(API::Threshold(d2.Data(), db, d2.pitch, src.Data(), b, src.pitch,
                                                top / 4, top / 2, inside, 77, s.w * c,
                                                s.w * c * s.h));
                        d2.Hash(f);
                    }
                }
                // Circularity and colocalisation are only measured on one-component pictures.
                if (c == 1) {
                    for (bool bright : {true, false})
                        for (uint32_t distance : {1u, 2u}) {
                            f.Case(Fmt("ThresholdFromIntegralCircularity bright=%d d=%u ", bright,
                                       distance) +
                                   at);
                            f.Value(API::ThresholdFromIntegralCircularity(
                                src.Data(), b, distance, src.pitch, s.w, count, bright, 2.0, 0.01));
                        }
                    Pic other(s.w, s.h, 1, b, 2, rnd);
                    for (uint32_t step : {1u, 3u}) {
                        double v[9] = {};
                        f.Case(Fmt("Colocalization step=%u ", step) + at);
                        // width counts the samples walked, step apart.
                        const uint32_t walked = (s.w + step - 1) / step;
                        f.Status(API::Colocalization(src.Data(), src.pitch, other.Data(),
                                                     other.pitch, step, b, walked, walked * s.h,
                                                     top / 10, top / 20, v[0], v[1], v[2], v[3],
                                                     v[4], v[5], v[6], v[7], v[8]));
                        // The nine results are hashed as raw bytes.
                        f.Bytes(v, sizeof v);
                    }
                }
                for (uint32_t radius : {0u, 1u, 4u}) {
                    // The buffer is filled with 0xEE so any byte the call leaves alone stays
                    // visible in the hash.
                    std::vector<uint8_t> out(4096, 0xEE);
                    f.Case(Fmt("GetDataInCircle r=%u ", radius) + at);
                    f.Value(API::GetDataInCircle(out.data(), uint32_t(out.size()), src.Data(),
                                                 src.pitch, b, c, s.w, count, radius, s.w / 2,
                                                 s.h / 2));
                    // The second call gets only 16 bytes of room and a centre at x=s.w, one column
                    // past the last.
                    f.Value(API::GetDataInCircle(out.data(), 16, src.Data(), src.pitch, b, c, s.w,
                                                 count, radius, s.w, 0));
                    f.Vector(out);
                }
                for (uint32_t halfWidth : {0u, 2u}) {
                    SLxProfileData profile;
                    profile.uiComps = c;
                    profile.uiBpc = b;
                    profile.uiWidth = s.w;
                    profile.uiHeight = s.h;
                    profile.uiHalfWidth = halfWidth;
                    // The step stays at 0.0 when halfWidth is 0 and becomes 0.7 otherwise.
                    profile.dStep = halfWidth ? 0.7 : 0.0;
                    SLxProfileMetric metric;
                    f.Case(Fmt("GetProfileData hw=%u ", halfWidth) + at);
                    f.Status(API::GetProfileData(&profile, 0, s.w - 1, s.h - 1, 0, src.Data(),
                                                 src.pitch, c, b, s.w, count, &metric));
                    f.Value(profile.uiCount);
                    if (profile.uiCount) {
                        // Coordinates take 4 bytes per point; each sample takes 1 byte up to 8
                        // bits and 2 bytes above, with c samples per point.
                        f.Bytes(profile.puiX, profile.uiCount * 4);
                        f.Bytes(profile.puiY, profile.uiCount * 4);
                        if (profile.pData)
                            f.Bytes(profile.pData, size_t(profile.uiCount) * c * (b <= 8 ? 1 : 2));
                    }
                    f.Value(metric.uiCount);
                    if (metric.uiCount) {
                        f.Bytes(metric.pdX, metric.uiCount * 8);
                        f.Bytes(metric.pdY, metric.uiCount * 8);
                        f.Bytes(metric.pdDistance, metric.uiCount * 8);
                    }
                    // Both structures are released in every pass, after their contents have been
                    // hashed.
                    CLxProfileDataAPI::Free(&profile);
                    CLxProfileDataAPI::FreeMetrics(&metric);
                }
                for (uint32_t dc : {1u, 3u})
                    for (uint32_t comp : {0u, 2u}) {
                        // The fluorescence picture always has one component, while the destination
                        // has dc components.
                        Pic fluo(s.w, s.h, 1, b, 1, rnd), dst(s.w, s.h, dc, b, 1, rnd);
                        f.Case(Fmt("MixDicAndFluo dc=%u comp=%u ", dc, comp) + at);
                        f.Status(API::MixDicAndFluo(dst.Data(), dst.pitch, dc, b, src.Data(),
                                                    src.pitch, c, b, fluo.Data(), fluo.pitch, 1, b,
                                                    comp, 1.7, s.w, count));
                        dst.Hash(f);
                    }
            }
    for (uint32_t b : {8u, 12u, 16u, 20u})
        for (uint32_t c : {1u, 3u}) {
            const Size sizes[] = {{64, 64}, {101, 67}, {63, 80}};
            for (const Size& s : sizes) {
                Pic p(s.w, s.h, c, b, 1, rnd);
                // A smooth picture with noise.
                const uint32_t sb = SampleBytes(b);
                for (uint32_t y = 0; y < s.h; ++y)
                    for (uint32_t x = 0; x < s.w * c; ++x) {
                        // For example, x=10 and y=4 give (30+20)%200 = 50, then 10 plus noise of
                        // 0..19, so 60..79; above 8 bits the value is shifted left, for example
                        // ×16 for b=12.
                        uint32_t v = (x * 3 + y * 5) % 200 + rnd.Below(20) + 10;
                        if (b > 8)
                            v <<= (b - 8);
                        // Copies the first sb bytes of v into sample x of row y.
                        std::memcpy(p.Line(y) + size_t(x) * sb, &v, sb);
                    }
                f.Case(Fmt("GetNoiseEstimation c=%u b=%u %ux%u", c, b, s.w, s.h));
                f.Value(API::GetNoiseEstimation(p.Data(), c, b, p.pitch, s.w, s.h));
            }
        }
}

} // namespace ohash
