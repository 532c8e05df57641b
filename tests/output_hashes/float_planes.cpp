// Float planes given by pointer: copies, components, complex layouts,
// conversions from and to samples, tone maps, arithmetic, statistics, pads.
#include "families.h"
#include "gnr_picture/FloatPicBufAPI/LxFloatPicMemAPI.h"

namespace ohash
{

using FM = CLxFloatPicMemAPI;

namespace
{

// Returns n + 16 floats, the 16 being slack past what a call should touch. Each value is (u * 2 -
// 0.5) * scale for u in [0, 1), so values lie in [-0.5, 1.5) * scale. With zeros set, every fifth
// value is 0.
std::vector<float> Plane(size_t n, Random& rnd, float scale, bool zeros)
{
    std::vector<float> v(n + 16);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = zeros && i % 5 == 0 ? 0.0f : float(rnd.Unit() * 2.0 - 0.5) * scale;
    return v;
}

} // namespace

void FamilyFloatPlanes(Family& f)
{
    Random rnd(0xA005);
    // Component counts 1 to 4 against every size in kSizes give 24 blocks of cases.
    for (uint32_t c : {1u, 2u, 3u, 4u})
        for (const Size& s : kSizes) {
            const uint32_t count = s.w * s.h, n = count * c;
            const std::string at = Fmt("c=%u %ux%u", c, s.w, s.h);
            // wb is the tight line length in bytes of floats, and wbPad adds 12 bytes, three
            // floats. For c = 3 and 7x5, wb = 84 and wbPad = 96, and each plane holds 24 * 5 + 16
            // = 136 floats.
            const uint32_t wb = s.w * c * 4, wbPad = wb + 12;
            std::vector<float> a = Plane(size_t(wbPad / 4) * s.h, rnd, 300.0f, true),
                               b = Plane(size_t(wbPad / 4) * s.h, rnd, 20.0f, true);
            // d is never reset between cases, so each case also hashes what earlier calls left in
            // it, and the order of calls is part of the result.
            std::vector<float> d = Plane(size_t(wbPad / 4) * s.h, rnd, 1.0f, false);
            f.Case("Copy " + at);
            f.Status(FM::Copy(d.data(), wbPad, a.data(), wb, c, s.w, count));
            f.Vector(d);
            f.Case("FlipCross " + at);
            f.Status(FM::FlipCross(d.data(), a.data(), c, wb, s.w, s.h));
            f.Vector(d);
            f.Case("Collapse2Intesity " + at);
            f.Status(FM::Collapse2Intesity(d.data(), a.data(), c, s.w, count));
            f.Vector(d);
            // comp runs up to c, one past the last component, so an out-of-range component is
            // called too.
            for (uint32_t comp = 0; comp <= c; ++comp) {
                f.Case(Fmt("ExtractComponent/CopyComponent/SetComponentValue comp=%u ", comp) + at);
                f.Status(
                    FM::ExtractComponent(d.data(), s.w * 4, a.data(), c, wb, comp, s.w, count));
                f.Vector(d);
                // The other component index is (comp + 1) mod (c + 1). For c = 1, comp 0 pairs
                // with 1 and comp 1 with 0.
                f.Status(FM::CopyComponent(d.data(), c, wbPad, (comp + 1) % (c + 1), a.data(), c,
                                           wb, comp, s.w, count));
                f.Vector(d);
                f.Status(FM::SetComponentValue(d.data(), c, wbPad, comp, 7.25f, s.w, count));
                f.Vector(d);
            }
            // Four values, enough for the largest c.
            const float values[4] = {1.5f, -2.0f, 3.25f, 0.0f};
            f.Case("SetValue " + at);
            f.Status(FM::SetValue(d.data(), c, wbPad, values, s.w, count));
            f.Vector(d);
            for (auto mode : {CLxPicMemAPI::eLxStretchNearest, CLxPicMemAPI::eLxStretchBSpline,
                              CLxPicMemAPI::eLxStretchTriangle}) {
                // The target is (2w + 3) by (h + 2) pixels at a tight pitch, filled with -1 so
                // untouched samples show. The source window is the whole of a.
                std::vector<float> big(size_t(s.w * 2 + 3) * c * (s.h + 2), -1.0f);
                f.Case(Fmt("Stretch mode=%d ", int(mode)) + at);
                f.Status(FM::Stretch(big.data(), c, (s.w * 2 + 3) * c * 4, s.w * 2 + 3, s.h + 2,
                                     a.data(), wb, s.h, 0, 0, s.w, s.h, mode));
                f.Vector(big);
            }
            std::vector<float> re = Plane(n, rnd, 1, false), im = Plane(n, rnd, 1, false);
            f.Case("complex layouts " + at);
            f.Status(FM::RealnImag_to_AmpnPhase(re.data(), im.data(), a.data(), b.data(), c, s.w,
                                                count));
            f.Vector(re);
            f.Vector(im);
            // re2 and im2 start as copies, so any bytes the call leaves alone are fixed and hashed
            // alike.
            std::vector<float> re2 = re, im2 = im;
            f.Status(FM::AmpnPhase_to_RealnImag(re2.data(), im2.data(), re.data(), im.data(), c,
                                                s.w, count));
            f.Vector(re2);
            f.Vector(im2);
            // Sample depths of 8 to 20 bits and 1, 3 or 4 components are crossed with the float
            // count c, so mismatched counts are covered. At 20 bits a sample takes 4 bytes.
            for (uint32_t bits : {8u, 12u, 16u, 20u})
                for (uint32_t sc : {1u, 3u, 4u}) {
                    // Source samples get two samples of line padding, and outputs get one.
                    Pic samples(s.w, s.h, sc, bits, 2, rnd);
                    std::vector<float> first = Plane(n, rnd, 1, false),
                                       second = Plane(n, rnd, 1, false);
                    const std::string sat = Fmt("bits=%u sc=%u ", bits, sc) + at;
                    f.Case("ExtractRGBtoFloatAP/RI " + sat);
                    f.Status(FM::ExtractRGBtoFloatAP(first.data(), second.data(), c, wb,
                                                     samples.Data(), samples.pitch, bits, sc, s.w,
                                                     count));
                    f.Vector(first);
                    f.Vector(second);
                    f.Status(FM::ExtractRGBtoFloatRI(first.data(), second.data(), c, wb,
                                                     samples.Data(), samples.pitch, bits, sc, s.w,
                                                     count));
                    f.Vector(first);
                    f.Vector(second);
                    Pic out(s.w, s.h, sc, bits, 1, rnd);
                    f.Case("ExtractFloatAPtoRGB/RItoRGB " + sat);
                    f.Status(FM::ExtractFloatAPtoRGB(out.Data(), sc, out.pitch, bits, a.data(),
                                                     b.data(), c, wb, s.w, count));
                    out.Hash(f);
                    f.Status(FM::ExtractFloatRItoRGB(out.Data(), sc, out.pitch, bits, a.data(),
                                                     b.data(), c, wb, s.w, count));
                    out.Hash(f);
                }
            // One random byte per pixel plus 8 spare.
            std::vector<uint8_t> mask(count + 8);
            for (auto& m : mask)
                m = uint8_t(rnd.Next());
            f.Case("MaskFloatWithGray " + at);
            f.Status(FM::MaskFloatWithGray(d.data(), c, a.data(), c, mask.data(), s.w, count, 200));
            f.Vector(d);
            // A source count of c + 1 against c for the destination. Only the status of this call
            // is hashed.
            f.Status(
                FM::MaskFloatWithGray(d.data(), c, a.data(), c + 1, mask.data(), s.w, count, 200));
            // The depths include 1, and 17, just past 16, where samples take 4 bytes. These
            // pictures have no line padding.
            for (uint32_t bits : {1u, 8u, 12u, 16u, 17u}) {
                Pic out1(s.w, s.h, c, bits, 0, rnd), out2(s.w, s.h, c, bits, 0, rnd);
                f.Case(Fmt("tone maps bits=%u ", bits) + at);
                f.Status(FM::Map_Tumblin(out1.Data(), bits, a.data(), s.w, s.h, c));
                f.Status(FM::MapParam_Tumblin(out2.Data(), bits, a.data(), s.w, s.h, c, 40));
                out1.Hash(f);
                out2.Hash(f);
                f.Status(FM::Map_Drago(out1.Data(), bits, a.data(), s.w, s.h, c));
                f.Status(FM::MapParam_Drago(out2.Data(), bits, a.data(), s.w, s.h, c, 40));
                out1.Hash(f);
                out2.Hash(f);
            }
            using Arith = int (*)(float*, const float*, const float*, uint32_t, uint32_t, uint32_t);
            const std::pair<const char*, Arith> ops[] = {
                {"AddFloatnFloat", &FM::AddFloatnFloat},
                {"SubFloatnFloat", &FM::SubFloatnFloat},
                {"MultiFloatnFloat", &FM::MultiFloatnFloat},
                {"DivFloatnFloat", &FM::DivFloatnFloat}};
            for (const auto& op : ops) {
                f.Case(std::string(op.first) + " " + at);
                f.Status(op.second(d.data(), a.data(), b.data(), c, s.w, count));
                f.Vector(d);
            }
            // e starts as a copy of a, and each call works on the previous result. The zeros in a
            // stay zero under the -1.75 factor, so zeros and negative values both reach Logarithm.
            std::vector<float> e = a;
            f.Case("MultiplybyFloat/Logarithm/Inversion " + at);
            f.Status(FM::MultiplybyFloat(e.data(), -1.75f, s.w, s.h, c));
            f.Vector(e);
            f.Status(FM::Logarithm(e.data(), s.w, s.h, c));
            f.Vector(e);
            f.Status(FM::Inversion(e.data(), s.w, s.h, c));
            f.Vector(e);
            // out starts at -9 per component and is reused by each statistic, being hashed after
            // each one.
            std::vector<float> out(c, -9.0f), mean(c, 0.0f);
            f.Case("statistics " + at);
            f.Status(FM::MinComp(out.data(), a.data(), s.w, s.h, c));
            f.Vector(out);
            f.Status(FM::MaxComp(out.data(), a.data(), s.w, s.h, c));
            f.Vector(out);
            // The mean goes into its own buffer before DeviationComp, which is passed it.
            f.Status(FM::MeanComp(mean.data(), a.data(), s.w, s.h, c));
            f.Vector(mean);
            f.Status(FM::MedianComp(out.data(), a.data(), s.w, s.h, c));
            f.Vector(out);
            f.Status(FM::DeviationComp(out.data(), mean.data(), a.data(), s.w, s.h, c));
            f.Vector(out);
            // Offsets of -3 to 2 and -1 to 1 move the window partly outside a. The destination is
            // two columns and one line larger and is filled with 5.
            for (int32_t x : {-3, 0, 2})
                for (int32_t y : {-1, 0, 1}) {
                    std::vector<float> cut(size_t(s.w + 2) * (s.h + 1) * c, 5.0f);
                    f.Case(Fmt("CutImage %d,%d ", x, y) + at);
                    f.Status(
                        FM::CutImage(cut.data(), s.w + 2, s.h + 1, a.data(), s.w, s.h, x, y, c));
                    f.Vector(cut);
                }
            // The pads are the same size, a larger size and half the width; for w = 1 the half
            // width is 0.
            for (const Size& pad : {Size{s.w, s.h}, Size{s.w + 3, s.h + 5}, Size{s.w / 2, s.h}}) {
                // Each pad has four spare floats past its pixels, filled with 5 like the rest.
                std::vector<float> z(size_t(pad.w) * pad.h * c + 4, 5.0f), t = z;
                f.Case(Fmt("ZeroPad/TilePad %ux%u ", pad.w, pad.h) + at);
                f.Status(FM::ZeroPad(z.data(), pad.w, pad.h, a.data(), s.w, s.h, c));
                f.Status(FM::TilePad(t.data(), pad.w, pad.h, a.data(), s.w, s.h, c));
                f.Vector(z);
                f.Vector(t);
            }
        }
    f.Case("Powerof2");
    // Zero, small powers and their neighbours, 1000, and 2^31, the largest power of two in 32
    // bits.
    for (uint32_t n : {0u, 1u, 2u, 3u, 64u, 65u, 1000u, 1u << 31}) {
        uint32_t e = 0, p = 0;
        f.Value(uint8_t(FM::Powerof2(n, &e, &p)));
        f.Value(e);
        f.Value(p);
    }
}

} // namespace ohash
