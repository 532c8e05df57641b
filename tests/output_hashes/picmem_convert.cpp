// Picture memory: bit depths, component counts and single components.
#include "families.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "lut_tables.h"

namespace ohash
{

using API = CLxPicMemAPI;

// A picture at each source depth is converted to each destination depth by four conversion
// functions, each into its own new destination. The linear-function conversion runs only for
// destination depths 4, 8, 12 and 16. The destination depths include 0 and 33 and the source
// depths include 40, so out-of-range depths are exercised as well.
void FamilyPicmemDepths(Family& f)
{
    Random rnd(0x2001);
    const uint32_t compsList[] = {1, 3, 4, 6};
    const uint32_t srcBitsList[] = {1, 5, 8, 10, 12, 16, 20, 24, 31, 32, 40};
    const uint32_t dstBitsList[] = {0, 1, 4, 8, 9, 12, 16, 17, 24, 32, 33};
    for (uint32_t c : compsList)
        for (uint32_t sb : srcBitsList)
            for (uint32_t db : dstBitsList)
                for (const Size& s : kSmallSizes) {
                    // One source is shared by all conversions of this shape, so their hashes can
                    // be compared against the same input.
                    Pic src(s.w, s.h, c, sb, 3, rnd);
                    const uint32_t count = s.w * s.h;
                    Pic d1(s.w, s.h, c, db, 1, rnd);
                    f.Case(Fmt("ConvertBitDepthViaShifts c=%u %u->%u %ux%u", c, sb, db, s.w, s.h));
                    f.Status(API::ConvertBitDepthViaShifts(d1.Data(), db, d1.pitch, src.Data(), sb,
                                                           src.pitch, c, s.w, count));
                    d1.Hash(f);
                    Pic d2(s.w, s.h, c, db, 2, rnd);
                    f.Case(Fmt("ChangeBitDepth c=%u %u->%u %ux%u", c, sb, db, s.w, s.h));
                    f.Status(API::ChangeBitDepth(d2.Data(), db, d2.pitch, src.Data(), sb, src.pitch,
                                                 c, s.w, count));
                    d2.Hash(f);
                    Pic d3(s.w, s.h, c, db, 0, rnd);
                    f.Case(Fmt("ExpandBits c=%u %u->%u %ux%u", c, sb, db, s.w, s.h));
                    f.Status(API::ExpandBits(d3.Data(), db, d3.pitch, src.Data(), sb, src.pitch, c,
                                             s.w, count));
                    d3.Hash(f);
                    Pic d4(s.w, s.h, c, db, 3, rnd);
                    f.Case(Fmt("CollapseBits c=%u %u->%u %ux%u", c, sb, db, s.w, s.h));
                    f.Status(API::CollapseBits(d4.Data(), db, d4.pitch, src.Data(), sb, src.pitch,
                                               c, s.w, count));
                    d4.Hash(f);
                    if (db == 8 || db == 12 || db == 16 || db == 4) {
                        // Four coefficients per component, filled in groups of four for each k.
                        std::vector<uint64_t> coeffs(size_t(c) * 4);
                        for (uint32_t k = 0; k < c; ++k) {
                            coeffs[4 * k] = 1 + rnd.Below(7);
                            coeffs[4 * k + 1] = rnd.Below(1000);
                            // For 24-bit sources the first component's third coefficient is zero,
                            // while the others are drawn as 1 + rnd.Below(4096).
                            coeffs[4 * k + 2] = (sb == 24 && k == 0) ? 0 : 1 + rnd.Below(4096);
                            coeffs[4 * k + 3] = rnd.Below(100);
                        }
                        Pic d5(s.w, s.h, c, db, 1, rnd);
                        f.Case(Fmt("ConvertBitDepthViaLinFunc c=%u %u->%u %ux%u", c, sb, db, s.w,
                                   s.h));
                        f.Status(API::ConvertBitDepthViaLinFunc(
                            d5.Data(), db, d5.pitch, src.Data(), sb, src.pitch,
                            sb == 31 ? nullptr : coeffs.data(), c, s.w, count));
                        d5.Hash(f);
                    }
                }
}

void FamilyPicmemComponentCounts(Family& f)
{
    Random rnd(0x2002);
    const uint32_t bitsList[] = {1, 7, 8, 9, 12, 16, 20, 32};
    for (uint32_t b : bitsList)
        for (uint32_t c : {0u, 1u, 2u, 3u, 4u, 5u, 7u})
            for (const Size& s : kSizes) {
                const uint32_t count = s.w * s.h;
                // c can be 0, so the pictures are built with one component while the API receives
                // the raw c.
                Pic src(s.w, s.h, c ? c : 1, b, 2, rnd);
                // w = 0 passes null weights and w = 1 passes eight weights scaled from rnd.Unit()
                // by 0.5. Eight covers the largest c tried, which is 7.
                for (int w = 0; w < 2; ++w) {
                    std::vector<double> weights(8);
                    for (auto& x : weights)
                        x = rnd.Unit() * 0.5;
                    Pic gray(s.w, s.h, 1, b, 1, rnd);
                    f.Case(Fmt("CollapseComponents c=%u b=%u %ux%u weights=%d", c, b, s.w, s.h, w));
                    f.Status(API::CollapseComponents(gray.Data(), gray.pitch, src.Data(), c,
                                                     src.pitch, w ? weights.data() : nullptr, b,
                                                     s.w, count));
                    gray.Hash(f);
                }
                // ExpandComponent copies a one-component picture into c components, writing into a
                // separate destination.
                Pic one(s.w, s.h, 1, b, 3, rnd);
                Pic many(s.w, s.h, c ? c : 1, b, 1, rnd);
                f.Case(Fmt("ExpandComponent c=%u b=%u %ux%u", c, b, s.w, s.h));
                f.Status(API::ExpandComponent(many.Data(), c, many.pitch, one.Data(), one.pitch, b,
                                              s.w, count));
                many.Hash(f);
                // The RGB and RGBA conversions do not depend on c, so they run for both c = 3 and
                // c = 4 with different random pictures.
                if (c == 3 || c == 4) {
                    Pic rgba(s.w, s.h, 4, b, 1, rnd), rgb(s.w, s.h, 3, b, 2, rnd);
                    f.Case(Fmt("CollapseRGBAtoRGB b=%u %ux%u", b, s.w, s.h));
                    f.Status(API::CollapseRGBAtoRGB(rgb.Data(), rgb.pitch, rgba.Data(), rgba.pitch,
                                                    b, s.w, count));
                    rgb.Hash(f);
                    Pic rgba2(s.w, s.h, 4, b, 0, rnd);
                    f.Case(Fmt("ExpandRGBtoRGBA b=%u %ux%u", b, s.w, s.h));
                    f.Status(API::ExpandRGBtoRGBA(rgba2.Data(), rgba2.pitch, rgb.Data(), rgb.pitch,
                                                  0xA5A55A5Au, b, s.w, count));
                    rgba2.Hash(f);
                }
            }
}

void FamilyPicmemComponents(Family& f)
{
    Random rnd(0x2003);
    const uint32_t bitsList[] = {1, 8, 10, 16, 32};
    for (uint32_t b : bitsList)
        for (uint32_t sc : {1u, 3u, 4u})
            for (uint32_t dc : {1u, 3u, 5u})
                for (const Size& s : kSmallSizes) {
                    const uint32_t count = s.w * s.h;
                    Pic src(s.w, s.h, sc, b, 1, rnd);
                    // The indices are drawn from sc + 1 and dc + 1 values rather than sc and dc,
                    // so out-of-range component indices are tried too.
                    const uint32_t srcComp = rnd.Below(sc + 1), dstComp = rnd.Below(dc + 1);
                    const std::string at =
                        Fmt("sc=%u/%u dc=%u/%u b=%u %ux%u", srcComp, sc, dstComp, dc, b, s.w, s.h);
                    // d1 carries over through the copy, store, masked-copy and set cases below, so
                    // each of those hashes holds the effect of all the earlier ones.
                    Pic d1(s.w, s.h, dc, b, 2, rnd);
                    f.Case("CopyComponent " + at);
                    f.Status(API::CopyComponent(d1.Data(), dc, d1.pitch, dstComp, src.Data(), sc,
                                                src.pitch, srcComp, b, s.w, count));
                    d1.Hash(f);
                    Pic d2(s.w, s.h, 1, b, 3, rnd);
                    f.Case("ExtractComponent " + at);
                    f.Status(API::ExtractComponent(d2.Data(), d2.pitch, src.Data(), sc, src.pitch,
                                                   srcComp, b, s.w, count));
                    d2.Hash(f);
                    // The component just extracted into d2 is stored back into d1, after
                    // CopyComponent has already written to it.
                    f.Case("StoreComponent " + at);
                    f.Status(API::StoreComponent(d1.Data(), dc, d1.pitch, dstComp, d2.Data(),
                                                 d2.pitch, b, s.w, count));
                    d1.Hash(f);
                    // Mask depths of 8, 16, 3 and 24 bits are each tried with both values of the
                    // in flag.
                    for (uint32_t mb : {8u, 16u, 3u, 24u}) {
                        Pic mask(s.w, s.h, 1, mb, 1, rnd);
                        for (bool in : {true, false}) {
                            f.Case(Fmt("CopyComponentMask m=%u in=%d ", mb, in) + at);
                            f.Status(API::CopyComponentMask(
                                d1.Data(), dc, d1.pitch, dstComp, src.Data(), sc, src.pitch,
                                srcComp, b, mask.Data(), mask.pitch, mb, s.w, count, 1, in));
                            d1.Hash(f);
                        }
                    }
                    for (uint32_t db : {8u, 12u, 16u, 4u}) {
                        Pic d3(s.w, s.h, dc, db, 1, rnd);
                        f.Case(Fmt("ConvertComponentViaShifts db=%u ", db) + at);
                        f.Status(API::ConvertComponentViaShifts(d3.Data(), dc, db, d3.pitch,
                                                                dstComp, src.Data(), sc, b,
                                                                src.pitch, srcComp, s.w, count));
                        d3.Hash(f);
                    }
                    f.Case("SetComponentValue " + at);
                    f.Status(API::SetComponentValue(d1.Data(), dc, b, d1.pitch, dstComp,
                                                    uint32_t(rnd.Next()), s.w, count));
                    d1.Hash(f);
                    Pic other = src;
                    // Flipping one bit in the first pitch bytes sometimes makes other differ from
                    // src. The index can fall on line padding, where a compare of the pixels may
                    // still find a match.
                    if (count && rnd.Below(2))
                        other.block[rnd.Below(other.pitch)] ^= 1;
                    other.LimitSamples();
                    // status starts at 5, so a call that leaves it unwritten is recorded as 5.
                    int status = 5;
                    f.Case("CompareComponent " + at);
                    f.Status(API::CompareComponent(src.Data(), sc, src.pitch, srcComp, other.Data(),
                                                   sc, other.pitch, srcComp, b, s.w, count,
                                                   &status));
                    f.Status(status);
                }
}

} // namespace ohash
