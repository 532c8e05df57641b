// Picture memory: mask-out, shading correction, blends, histograms and the
// ratio, calcium and FRET pictures.
#include "families.h"
#include "gnr_picture/lut/LxLutParam.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "lut_tables.h"

namespace ohash
{

using API = CLxPicMemAPI;

// Each component count, depth and size runs MaskOut on one picture. Then ApplyMultShading runs
// into a separate destination and in place on its source.
void FamilyPicmemMaskOut(Family& f)
{
    Random rnd(0x6001);
    // c = 0 is in the list. The pictures are built with cc components, but c itself is passed to
    // the calls.
    for (uint32_t c : {0u, 1u, 2u, 3u, 4u, 5u})
        for (uint32_t b : {1u, 5u, 8u, 9u, 16u, 17u, 32u})
            for (const Size& s : kSizes) {
                const uint32_t count = s.w * s.h;
                // cc turns a component count of 0 into 1, so a picture can still be built.
                const uint32_t cc = c ? c : 1;
                Pic p(s.w, s.h, cc, b, 3, rnd);
                f.Case(Fmt("MaskOut c=%u b=%u %ux%u", c, b, s.w, s.h));
                // The mask is a full 32-bit random draw.
                f.Status(API::MaskOut(p.Data(), p.pitch, uint32_t(rnd.Next()), c, b, s.w, count));
                p.Hash(f);
                Pic src(s.w, s.h, cc, b, 1, rnd), shading(s.w, s.h, cc, b, 2, rnd),
                    dst(s.w, s.h, cc, b, 1, rnd);
                // Some shading samples 0, and a component whose shading is all 0.
                if (count) {
                    // Only the first byte of the shading block is cleared, so for samples wider
                    // than a byte the rest of that sample keeps its random bytes.
                    shading.block[0] = 0;
                    // With more than one component, every pixel's component 1 is zeroed. For pixel
                    // x = 2 with cc = 3, the sample starts (2 * 3 + 1) = 7 samples into the line.
                    if (cc > 1)
                        for (uint32_t y = 0; y < s.h; ++y)
                            for (uint32_t x = 0; x < s.w; ++x)
                                std::memset(shading.Line(y) + (size_t(x) * cc + 1) * SampleBytes(b),
                                            0, SampleBytes(b));
                }
                f.Case(Fmt("ApplyMultShading c=%u b=%u %ux%u", c, b, s.w, s.h));
                // count is s.w * s.h, which is 0 for empty sizes. The zeroing block above is
                // skipped for those.
                f.Status(API::ApplyMultShading(dst.Data(), dst.pitch, src.Data(), src.pitch,
                                               shading.Data(), shading.pitch, c, b, s.w, count));
                dst.Hash(f);
                f.Case(Fmt("ApplyMultShading in place c=%u b=%u %ux%u", c, b, s.w, s.h));
                // Source and destination are the same buffer here, so src afterwards holds the
                // corrected picture, and that is what gets hashed.
                f.Status(API::ApplyMultShading(src.Data(), src.pitch, src.Data(), src.pitch,
                                               shading.Data(), shading.pitch, c, b, s.w, count));
                src.Hash(f);
            }
}

// Every size and opacity (0, 77, 255) runs four blend calls on 3-component 8-bit destinations:
// with a packed bit mask, with an unpacked mask, with an annotation picture (plain and refresh),
// and with an annotation through a table.
void FamilyPicmemBlend(Family& f)
{
    Random rnd(0x6002);
    for (const Size& s : kSizes)
        for (uint8_t opacity : {uint8_t(0), uint8_t(77), uint8_t(255)}) {
            // at holds the size and opacity text that each case name ends with.
            const std::string at = Fmt("%ux%u op=%u", s.w, s.h, opacity);
            // The colour is kept to its low 24 bits.
            const uint32_t color = uint32_t(rnd.Next()) & 0xFFFFFF;
            for (uint32_t startBit : {0u, 5u, 11u}) {
                Pic dst(s.w, s.h, 3, 8, 1, rnd);
                // Bytes per bit-mask row. The bits from startBit to startBit + w are rounded up to
                // whole bytes, plus one. For startBit = 5 and w = 7: (5 + 7 + 7) / 8 + 1 = 3.
                const uint32_t binWB = (startBit + s.w + 7) / 8 + 1;
                // The bit mask gets 8 spare bytes past its last row.
                std::vector<uint8_t> bin(size_t(binWB) * s.h + 8);
                for (auto& x : bin)
                    x = uint8_t(rnd.Next());
                f.Case(Fmt("BlendColorWithBinary start=%u ", startBit) + at);
                f.Status(API::BlendColorWithBinary(dst.Data(), dst.pitch, bin.data(), startBit,
                                                   binWB, s.w, s.h, color, opacity));
                dst.Hash(f);
            }
            // Mask depths from 1 to 24 bits, one component each.
            for (uint32_t mb : {1u, 8u, 12u, 16u, 24u}) {
                Pic dst(s.w, s.h, 3, 8, 1, rnd), mask(s.w, s.h, 1, mb, 2, rnd);
                f.Case(Fmt("BlendColorWithUnpackedBinary m=%u ", mb) + at);
                f.Status(API::BlendColorWithUnpackedBinary(dst.Data(), dst.pitch, mask.Data(), mb,
                                                           mask.pitch, s.w, s.h, color, opacity));
                dst.Hash(f);
            }
            Pic ann(s.w, s.h, 3, 8, 1, rnd);
            // key packs bytes 0, 1 and 2 of ann, the first pixel, with byte 0 lowest. Bytes 0x10,
            // 0x20, 0x30 give 0x302010.
            const uint32_t key =
                uint32_t(ann.block[0]) | uint32_t(ann.block[1]) << 8 | uint32_t(ann.block[2]) << 16;
            // refresh 0 calls BlendColorWithAnnotation and refresh 1 calls
            // BlendColorWithAnnotationRefresh, each with a fresh destination and the same ann and
            // key.
            for (int refresh = 0; refresh < 2; ++refresh) {
                Pic dst(s.w, s.h, 3, 8, 2, rnd);
                f.Case(Fmt("BlendColorWithAnnotation refresh=%d ", refresh) + at);
                if (refresh)
                    f.Status(API::BlendColorWithAnnotationRefresh(
                        dst.Data(), dst.pitch, ann.Data(), ann.pitch, s.w, s.h, key, opacity));
                else
                    f.Status(API::BlendColorWithAnnotation(dst.Data(), dst.pitch, ann.Data(),
                                                           ann.pitch, s.w, s.h, key, opacity));
                dst.Hash(f);
            }
            // Annotation depths 1 to 12, with one or three components.
            for (uint32_t ab : {1u, 4u, 8u, 12u})
                for (uint32_t ac : {1u, 3u}) {
                    Lut lut;
                    MakeLut(lut, 8, 1, 8, 3, rnd);
                    Pic a2(s.w, s.h, ac, ab, 1, rnd), dst(s.w, s.h, 3, 8, 1, rnd);
                    f.Case(Fmt("BlendColorWithAnnotationEx ab=%u ac=%u ", ab, ac) + at);
                    f.Status(API::BlendColorWithAnnotationEx(dst.Data(), dst.pitch, a2.Data(),
                                                             a2.pitch, ab, ac, s.w, s.h, 3, opacity,
                                                             ab == 4 ? nullptr : lut.Get()));
                    dst.Hash(f);
                }
        }
}

// Each component count, depth, size and binSize fills per-component histograms with GetHistogram,
// GetHistogramDiv, GetHistogramEx and GetHistogramUnderBinary. For depths up to 16 it adds a joint
// histogram of two components, passing each result buffer to f.
void FamilyPicmemHistogram(Family& f)
{
    Random rnd(0x6003);
    for (uint32_t c : {1u, 2u, 3u, 4u})
        for (uint32_t b : {1u, 6u, 8u, 10u, 12u, 16u, 20u, 32u})
            for (const Size& s : kSizes)
                for (uint32_t binSize : {4u, 8u, 2u}) {
                    const uint32_t count = s.w * s.h;
                    // hb caps the histogram depth: 8 for depths up to 8, 16 above 16, and the
                    // depth itself in between. b = 6 gives 8, b = 12 gives 12, b = 20 gives 16.
                    const uint32_t hb = b <= 8 ? 8 : b > 16 ? 16 : b;
                    // bins is 2^hb: 256, 4096 or 65536.
                    const size_t bins = size_t(1) << hb;
                    // Each plane is zero-filled and gives 8 bytes to every bin.
                    std::vector<std::vector<uint8_t>> planes(c, std::vector<uint8_t>(bins * 8, 0));
                    // hist holds one plane pointer per component, the form the histogram calls
                    // take.
                    std::vector<void*> hist(c);
                    for (uint32_t k = 0; k < c; ++k)
                        hist[k] = planes[k].data();
                    std::vector<uint8_t> intensity(bins * 8, 0);
                    Pic src(s.w, s.h, c, b, 1, rnd);
                    const std::string at = Fmt("c=%u b=%u %ux%u bin=%u", c, b, s.w, s.h, binSize);
                    f.Case("GetHistogram " + at);
                    f.Status(API::GetHistogram(hist.data(), binSize, src.Data(), src.pitch, c, b,
                                               s.w, count));
                    for (auto& p : planes)
                        f.Vector(p);
                    for (uint32_t histBits : {4u, 8u, 12u}) {
                        // The planes are cleared before each GetHistogramDiv, so each histBits
                        // starts from zero.
                        for (auto& p : planes)
                            std::fill(p.begin(), p.end(), 0);
                        f.Case(Fmt("GetHistogramDiv hb=%u ", histBits) + at);
                        // The call is skipped when 2^histBits exceeds bins, for example histBits
                        // 12 at depth 8 (256 bins). The planes are still recorded, all zero.
                        if ((size_t(1) << histBits) <= bins)
                            f.Status(API::GetHistogramDiv(hist.data(), binSize, histBits,
                                                          src.Data(), src.pitch, c, b, s.w, count));
                        for (auto& p : planes)
                            f.Vector(p);
                    }
                    // The argument after step is 3 - step, so step 1 gives 2 and step 2 gives 1.
                    // Step 0 gives 1.
                    for (uint32_t step : {1u, 2u, 0u}) {
                        f.Case(Fmt("GetHistogramEx step=%u ", step) + at);
                        // Neither the planes nor intensity are cleared before GetHistogramEx. They
                        // carry what the previous call left, and both calls within one step write
                        // into the same buffers.
                        f.Status(API::GetHistogramEx(hist.data(), intensity.data(), binSize,
                                                     src.Data(), src.pitch, c, b, step,
                                                     step ? 3 - step : 1, s.w, count));
                        for (auto& p : planes)
                            f.Vector(p);
                        f.Vector(intensity);
                        Pic mask(s.w, s.h, 1, 8, 1, rnd);
                        f.Case(Fmt("GetHistogramUnderBinary step=%u ", step) + at);
                        f.Status(API::GetHistogramUnderBinary(
                            hist.data(), intensity.data(), binSize, src.Data(), src.pitch, c, b,
                            mask.Data(), mask.pitch, step, 1, s.w, count));
                        for (auto& p : planes)
                            f.Vector(p);
                        f.Vector(intensity);
                    }
                    if (b <= 16) {
                        // The joint histogram has 2^(2b) bins up to 8 bits, for example 4096 at b
                        // = 6 and 65536 at b = 8. From 9 to 16 bits it has 65536.
                        const size_t bins2 = b <= 8 ? (size_t(1) << (2 * b)) : 65536;
                        std::vector<uint8_t> joint(bins2 * 8, 0);
                        // c1 is drawn with an upper bound one larger than c2's.
                        const uint32_t c1 = rnd.Below(c + 1), c2 = rnd.Below(c);
                        f.Case(Fmt("GetHistogram2DEx %u,%u ", c1, c2) + at);
                        f.Status(API::GetHistogram2DEx(joint.data(), binSize, src.Data(), src.pitch,
                                                       c, b, c1, c2, 1, 1, s.w, count));
                        f.Vector(joint);
                    }
                }
}

// Each component count, depth and size builds one source and runs RatioImage, CaImage, FRETImage
// in three modes and FRET_EffImage. MonoDetectLocalPeaks is added for single-component sources.
void FamilyPicmemRatio(Family& f)
{
    Random rnd(0x6004);
    for (uint32_t c : {1u, 2u, 3u, 4u})
        for (uint32_t b : {6u, 8u, 12u, 16u, 20u})
            for (const Size& s : kSizes) {
                const uint32_t count = s.w * s.h;
                Pic src(s.w, s.h, c, b, 1, rnd);
                const std::string at = Fmt("c=%u b=%u %ux%u", c, b, s.w, s.h);
                SLxRatioDesc desc;
                // Numerator and denominator component indices are drawn the same way as c1 and c2
                // in the histogram family. The offsets are drawn below 20.
                desc.uiNumer = uint8_t(rnd.Below(c + 1));
                desc.uiDenom = uint8_t(rnd.Below(c));
                desc.uiNumOffset = uint16_t(rnd.Below(20));
                desc.uiDenOffset = uint16_t(rnd.Below(20));
                desc.dMin = 0.2;
                desc.dMax = 3.5;
                // Ratio, calcium and efficiency pictures all go into this one 3-component 8-bit
                // dst.
                Pic dst(s.w, s.h, 3, 8, 1, rnd);
                f.Case(Fmt("RatioImage %u/%u ", desc.uiNumer, desc.uiDenom) + at);
                f.Status(API::RatioImage(dst.Data(), dst.pitch, src.Data(), c, b, src.pitch, s.w,
                                         count, &desc));
                dst.Hash(f);
                f.Case("CaImage " + at);
                // CaImage writes into the dst RatioImage just filled, so its output covers the
                // ratio picture.
                f.Status(API::CaImage(dst.Data(), dst.pitch, src.Data(), c, b, src.pitch, s.w,
                                      count, desc.uiNumer, desc.uiDenom, 3, 5, 224.0, 1.2, 1.0, 0.9,
                                      0.3, 6.0, 10.0, 2000.0));
                dst.Hash(f);
                const int32_t fret = int32_t(rnd.Below(c)), donor = int32_t(rnd.Below(c)),
                              acceptor = int32_t(rnd.Below(c + 1)) - (c == 4 ? 1 : 0);
                // Mode 0 passes no table. Mode 1 passes a table built from the depth capped at 16.
                // Mode 2 passes no table with the last flag set.
                for (int mode = 0; mode < 3; ++mode) {
                    Lut lut;
                    if (mode == 1)
                        MakeLut(lut, uint8_t(b > 16 ? 16 : b), 1, 8, 3, rnd);
                    // FRETImage writes a 3-component 16-bit picture, fresh for each mode.
                    Pic d16(s.w, s.h, 3, 16, 1, rnd);
                    f.Case(Fmt("FRETImage %d,%d,%d mode=%d ", fret, donor, acceptor, mode) + at);
                    f.Status(API::FRETImage(d16.Data(), d16.pitch, src.Data(), c, b, src.pitch, s.w,
                                            count, fret, donor, acceptor, 0, 2, 3, 1, 0, 0.3, 0.2,
                                            1.1, 0.05, mode == 1 ? lut.Get() : nullptr, mode == 2));
                    d16.Hash(f);
                }
                f.Case(Fmt("FRET_EffImage %d,%d,%d ", fret, donor, acceptor) + at);
                // FRET_EffImage reuses dst after CaImage.
                f.Status(API::FRET_EffImage(dst.Data(), dst.pitch, src.Data(), c, b, src.pitch, s.w,
                                            count, fret, donor, acceptor, 0, 1, 1, 1, 0, 0.3, 0.2,
                                            1.1, 0.05, 5.0, 60.0));
                dst.Hash(f);
                if (c == 1)
                    for (uint8_t levels : {uint8_t(1), uint8_t(3)}) {
                        Pic marks(s.w, s.h, 1, b, 1, rnd);
                        f.Case(Fmt("MonoDetectLocalPeaks levels=%u ", levels) + at);
                        f.Status(API::MonoDetectLocalPeaks(marks.Data(), marks.pitch, src.Data(), b,
                                                           src.pitch, s.w, count, 3, levels));
                        marks.Hash(f);
                    }
            }
}

} // namespace ohash
