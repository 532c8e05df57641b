// Picture memory: tables (the builders, applying and converting through
// them), maps to colour, pixel values and true colour.
#include "families.h"
#include "gnr_picture/LxHisto.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "lut_tables.h"

namespace ohash
{

using API = CLxPicMemAPI;

// Each shape allocates tables and runs six builders over five curves and three comp values. Each
// result is hashed before and after SetOverExpColor. Then come histogram-based equalising tables,
// colour tables over a base table, a composed table and the predefined tables.
void FamilyLutBuilders(Family& f)
{
    Random rnd(0x3001);
    struct Shape {
        // Fields in SLxLut::Alloc's argument order: source bits, count, destination bits,
        // components.
        uint8_t src, count, dst, comps;
    };
    const Shape shapes[] = {{1, 1, 8, 1},  {8, 1, 8, 1},  {8, 1, 8, 3},   {8, 3, 8, 3},
                            {8, 1, 16, 1}, {12, 1, 8, 3}, {12, 1, 12, 1}, {10, 2, 8, 1},
                            {16, 1, 8, 1}, {4, 1, 20, 1}, {8, 4, 12, 3},  {6, 3, 8, 1}};
    for (const Shape& sh : shapes) {
        // n is 2^src: 256 for 8 bits, 4096 for 12.
        const int32_t n = 1 << sh.src;
        // d is the largest value of the destination depth, capped at 16 bits: 255 for 8 bits and
        // 65535 for 20.
        const int32_t d = (1 << (sh.dst > 16 ? 16 : sh.dst)) - 1;
        struct Curve {
            int32_t x1, y1, x2, y2;
        };
        // The curves are the full diagonal, a falling middle band, endpoints outside 0..n, equal x
        // ends, and a short segment near the origin. For an 8-bit source with an 8-bit
        // destination, the second curve is (64, 255)-(192, 0).
        const Curve curves[] = {{0, 0, n, d},
                                {n / 4, d, 3 * n / 4, 0},
                                {-5, 3, n + 9, d / 2},
                                {n / 2, 1, n / 2, d},
                                {3, 2, 9, d}};
        for (const Curve& cv : curves)
            for (uint8_t comp : {uint8_t(0), uint8_t(1), uint8_t(255)})
                for (int builder = 0; builder < 6; ++builder) {
                    Lut lut;
                    f.Case(Fmt("builder %d %u/%u/%u/%u comp=%u (%d,%d)-(%d,%d)", builder, sh.src,
                               sh.count, sh.dst, sh.comps, comp, cv.x1, cv.y1, cv.x2, cv.y2));
                    f.Status(SLxLut::Alloc(&lut, sh.src, sh.count, sh.dst, sh.comps));
                    // Entries a builder leaves alone read as 0.
                    ClearLut(lut.lut);
                    // The component mask is set to 5 (bits 0 and 2) after clearing.
                    lut.lut.uiCompMask = 5;
                    // gamma is 0.7 for builder 1 and 1.1 for builder 2, the only builders that use
                    // it.
                    const double gamma = 0.3 + 0.4 * builder;
                    int status = 0;
                    switch (builder) {
                    case 0:
                        status = SLxLut::CreateLinearTable(&lut, comp, cv.x1, cv.y1, cv.x2, cv.y2);
                        break;
                    case 1:
                        status =
                            SLxLut::CreateGammaTable(&lut, comp, cv.x1, cv.y1, cv.x2, cv.y2, gamma);
                        break;
                    case 2:
                        status = SLxLut::CreateGammaTable2(&lut, comp, cv.x1, cv.y1, cv.x2, cv.y2,
                                                           gamma);
                        break;
                    case 3:
                        status = SLxLut::CreateLogaritmicTable_1_1(&lut, comp, cv.x1, cv.y1, cv.x2,
                                                                   cv.y2);
                        break;
                    case 4:
                        status = SLxLut::CreateExpTable_1_1(&lut, comp, cv.x1, cv.y1, cv.x2, cv.y2);
                        break;
                    case 5: {
                        const uint32_t colors[4] = {0x123456, 0xFF00FF, 0x00FF80, 0x808080};
                        // CreateMultiColorTable reads sh.count colours, and no shape has a count
                        // above the array's 4. The single-colour case picks colors[comp % 4], so
                        // comp 255 takes the last colour.
                        status = sh.count > 1
                                     ? SLxLut::CreateMultiColorTable(&lut, colors, sh.count)
                                     : SLxLut::CreateColorTable(&lut, colors[comp % 4]);
                        break;
                    }
                    }
                    f.Status(status);
                    HashLut(f, lut.lut);
                    // The over-exposure colour is set after the builder, and the table is hashed a
                    // second time.
                    uint32_t red = 0x0000FF;
                    f.Status(SLxLut::SetOverExpColor(&lut, &red));
                    HashLut(f, lut.lut);
                }
    }
    // Equalising, colour tables over a base and composed tables.
    for (uint32_t bits : {8u, 10u, 12u}) {
        Pic pic(37, 11, 1, bits, 1, rnd);
        // Descriptor and buffer describe the same picture, with a byte size of pitch * height.
        SLxPicBufDesc desc{pic.width,     pic.height, pic.pitch,
                           uint8_t(bits), 1,          uint32_t(pic.pitch * pic.height)};
        SLxPicBuf buf{pic.width,     pic.height, pic.pitch,
                      uint8_t(bits), 1,          uint32_t(pic.pitch * pic.height),
                      pic.Data()};
        SLxHisto histo;
        CLxHistoAPI::Init(&histo);
        f.Case(Fmt("histogram b=%u", bits));
        f.Status(CLxHistoAPI::Reinit32(&histo, &desc));
        f.Status(CLxHistoAPI::Calculate(&histo, &buf, true));
        // 2^bits entries of 4 bytes, so 4096 bytes for 10 bits.
        f.Bytes(histo.pHisto, (size_t(1) << bits) * 4);
        unsigned lo[1] = {}, hi[1] = {};
        // Both calls write lo and hi, and only the values left after the second call are recorded.
        f.Status(CLxHistoAPI::GetLowHighFreqAbs(&histo, lo, hi, 2, 2));
        f.Status(CLxHistoAPI::GetLowHighAbs(&histo, lo, hi, 20, 20));
        f.Value(lo[0]);
        f.Value(hi[0]);
        for (uint8_t comps : {uint8_t(1), uint8_t(3)}) {
            Lut eq;
            f.Case(Fmt("CreateEqualizingTable_1_1 b=%u comps=%u", bits, comps));
            f.Status(SLxLut::Alloc(&eq, uint8_t(bits), 1, uint8_t(bits), comps));
            ClearLut(eq.lut);
            eq.lut.uiCompMask = 1;
            const int status = SLxLut::CreateEqualizingTable_1_1(&eq, 0, &histo);
            f.Status(status);
            HashLut(f, eq.lut);
        }
        // histo is freed only after the equalising tables that read it.
        CLxHistoAPI::Free(&histo);

        Lut base, color, multi, first, composed;
        f.Case(Fmt("CreateColorTableEx b=%u", bits));
        // base feeds both colour tables, and color then feeds the composed table, so these steps
        // stay in this order.
        f.Status(MakeLut(base, uint8_t(bits), 1, uint8_t(bits), 3, rnd));
        f.Status(SLxLut::Alloc(&color, uint8_t(bits), 1, 8, 3));
        ClearLut(color.lut);
        color.lut.uiCompMask = 7;
        f.Status(SLxLut::CreateColorTableEx(&color, 0x40C0FF, base.Get(), true, 0xFF00FF));
        HashLut(f, color.lut);
        f.Case(Fmt("CreateMultiColorTableEx b=%u", bits));
        const uint32_t colors[3] = {0x0000FF, 0x00FF00, 0xFF0000};
        f.Status(SLxLut::Alloc(&multi, uint8_t(bits), 3, 8, 3));
        ClearLut(multi.lut);
        multi.lut.uiCompMask = 7;
        f.Status(SLxLut::CreateMultiColorTableEx(&multi, colors, 3, base.Get(), true, 0xFFFFFF));
        HashLut(f, multi.lut);
        f.Case(Fmt("CreateComposedTable b=%u", bits));
        f.Status(MakeLut(first, uint8_t(bits), 1, uint8_t(bits), 1, rnd));
        f.Status(SLxLut::Alloc(&composed, uint8_t(bits), 1, 8, 3));
        ClearLut(composed.lut);
        // Unlike the other tables, the composed table's component mask is 0.
        composed.lut.uiCompMask = 0;
        f.Status(SLxLut::CreateComposedTable(&composed, color.Get(), first.Get()));
        HashLut(f, composed.lut);
    }
    f.Case("predefined");
    f.Status(SLxLut::InitPredefLuts());
    f.Value(SLxLut::GetPredefLutsCount());
    // id runs up to eLxPredefLutCount inclusive, one past the last index.
    for (uint32_t id = 0; id <= eLxPredefLutCount; ++id)
        for (uint8_t srcBits : {uint8_t(8), uint8_t(12)}) {
            Lut lut;
            f.Case(Fmt("CreatePredefLutEx id=%u src=%u", id, srcBits));
            // AllocColor's status is not recorded. Only CreatePredefLutEx's is.
            SLxLut::AllocColor(&lut, srcBits, 8);
            ClearLut(lut.lut);
            lut.lut.uiCompMask = 7;
            const int status = SLxLut::CreatePredefLutEx(&lut, ELxPredefLut(id));
            f.Status(status);
            HashLut(f, lut.lut);
        }
}

// Each depth, component count, table component count and small size runs ApplyLuts and SumValues.
// Then every depth pair runs ConvertBitDepthViaLuts and ExtractComponentViaLuts for three
// destination component counts.
void FamilyPicmemLuts(Family& f)
{
    Random rnd(0x3002);
    for (uint32_t b : {1u, 6u, 8u, 10u, 12u, 16u, 20u})
        for (uint32_t c : {1u, 2u, 3u, 4u})
            for (uint8_t lutComps : {uint8_t(1), uint8_t(3), uint8_t(4)})
                for (const Size& s : kSmallSizes) {
                    const uint32_t count = s.w * s.h;
                    // Table depth is capped at 16, so 20-bit pictures get a 16-bit table.
                    const uint8_t lb = uint8_t(b > 16 ? 16 : b);
                    Lut lut;
                    MakeLut(lut, lb, 1, lb, lutComps, rnd);
                    // The over-exposure colour is set only for the 3-component table on
                    // 3-component 8-bit pictures.
                    if (lutComps == 3 && c == 3 && b == 8) {
                        const uint32_t red = 0xFF;
                        SLxLut::SetOverExpColor(&lut, &red);
                    }
                    Pic src(s.w, s.h, c, b, 1, rnd), dst(s.w, s.h, c, b, 3, rnd);
                    f.Case(Fmt("ApplyLuts c=%u b=%u lut=%u %ux%u", c, b, lutComps, s.w, s.h));
                    f.Status(API::ApplyLuts(dst.Data(), dst.pitch, src.Data(), src.pitch, lut.Get(),
                                            c, b, s.w, count));
                    dst.Hash(f);
                    // Sums start at 11, not 0, so sums that are added to or left alone differ from
                    // freshly written ones.
                    std::vector<uint64_t> sums(c, 11);
                    f.Case(Fmt("SumValues c=%u b=%u %ux%u", c, b, s.w, s.h));
                    f.Status(API::SumValues(sums.data(), src.Data(), c, b, src.pitch, s.w, count));
                    f.Vector(sums);
                }
    // Between depths.
    struct Pair {
        uint32_t src, dst;
    };
    // The pairs cover equal depths, reductions, expansions and a 20-bit source, whose table uses
    // 16 bits.
    const Pair pairs[] = {{8, 8},   {12, 8},  {16, 8}, {8, 12}, {8, 16}, {12, 16},
                          {10, 12}, {16, 10}, {8, 4},  {4, 8},  {20, 8}};
    for (const Pair& p : pairs)
        for (uint32_t c : {1u, 3u, 4u})
            for (uint8_t lutComps : {uint8_t(1), uint8_t(3), uint8_t(4)})
                for (int overExp = 0; overExp < 2; ++overExp)
                    for (const Size& s : kSmallSizes) {
                        const uint32_t count = s.w * s.h;
                        Lut lut;
                        MakeLut(lut, uint8_t(p.src > 16 ? 16 : p.src), 1, uint8_t(p.dst), lutComps,
                                rnd);
                        if (overExp) {
                            const uint32_t green = 0xFF00;
                            SLxLut::SetOverExpColor(&lut, &green);
                        }
                        Pic src(s.w, s.h, c, p.src, 1, rnd), dst(s.w, s.h, c, p.dst, 1, rnd);
                        const std::string at = Fmt("c=%u %u->%u lut=%u over=%d %ux%u", c, p.src,
                                                   p.dst, lutComps, overExp, s.w, s.h);
                        f.Case("ConvertBitDepthViaLuts " + at);
                        f.Status(API::ConvertBitDepthViaLuts(dst.Data(), p.dst, dst.pitch,
                                                             src.Data(), p.src, src.pitch,
                                                             lut.Get(), c, s.w, count));
                        dst.Hash(f);
                        for (uint32_t dc : {1u, 3u, 4u}) {
                            // The component index is drawn with bound c + 1, as in the other
                            // families.
                            const uint32_t comp = rnd.Below(c + 1);
                            Pic d2(s.w, s.h, dc, p.dst, 2, rnd);
                            f.Case(Fmt("ExtractComponentViaLuts dc=%u comp=%u ", dc, comp) + at);
                            f.Status(API::ExtractComponentViaLuts(d2.Data(), dc, p.dst, d2.pitch,
                                                                  src.Data(), c, p.src, src.pitch,
                                                                  comp, lut.Get(), s.w, count));
                            d2.Hash(f);
                        }
                    }
}

// Every depth pair and size maps one-component pictures to 1, 3 or 4 components with
// MapValueToComponents. Then 1 to 7 source components are mapped to 3 with MapComponentsMToN and
// MapComponentsIterNToN. Last, single pixels are converted to component values and back.
void FamilyPicmemMaps(Family& f)
{
    Random rnd(0x3003);
    struct Pair {
        uint32_t src, dst;
    };
    const Pair pairs[] = {{8, 8}, {6, 8}, {12, 12}, {16, 16}, {12, 8}, {16, 8}, {8, 16}, {20, 8}};
    for (const Pair& p : pairs)
        for (uint32_t dc : {1u, 3u, 4u})
            for (const Size& s : kSizes) {
                const uint32_t count = s.w * s.h;
                const uint8_t lsrc = uint8_t(p.src > 16 ? 16 : p.src);
                Lut lut;
                // The table has as many components as the destination.
                MakeLut(lut, lsrc, 1, uint8_t(p.dst), uint8_t(dc), rnd);
                Pic src(s.w, s.h, 1, p.src, 1, rnd), dst(s.w, s.h, dc, p.dst, 1, rnd);
                f.Case(Fmt("MapValueToComponents dc=%u %u->%u %ux%u", dc, p.src, p.dst, s.w, s.h));
                f.Status(API::MapValueToComponents(dst.Data(), dc, p.dst, dst.pitch, src.Data(),
                                                   p.src, src.pitch, lut.Get(), s.w, count));
                dst.Hash(f);
            }
    for (const Pair& p : pairs)
        for (uint32_t sc : {1u, 2u, 3u, 4u, 5u, 6u, 7u})
            for (int overExp = 0; overExp < 2; ++overExp)
                for (const Size& s : kSizes) {
                    const uint32_t count = s.w * s.h;
                    const uint8_t lsrc = uint8_t(p.src > 16 ? 16 : p.src);
                    Lut lut;
                    // One table per source component, each with 3 destination components. Its mask
                    // is random with bit 0 forced on.
                    MakeLut(lut, lsrc, uint8_t(sc), uint8_t(p.dst), 3, rnd);
                    lut.lut.uiCompMask = rnd.Next() | 1;
                    if (overExp) {
                        const uint32_t white = 0xFFFFFF;
                        SLxLut::SetOverExpColor(&lut, &white);
                    }
                    Pic src(s.w, s.h, sc, p.src, 2, rnd), dst(s.w, s.h, 3, p.dst, 1, rnd);
                    const std::string at =
                        Fmt("sc=%u %u->%u over=%d %ux%u", sc, p.src, p.dst, overExp, s.w, s.h);
                    f.Case("MapComponentsMToN " + at);
                    f.Status(API::MapComponentsMToN(dst.Data(), 3, p.dst, dst.pitch, src.Data(), sc,
                                                    p.src, src.pitch, lut.Get(), s.w, count));
                    dst.Hash(f);
                    Lut one;
                    MakeLut(one, lsrc, 1, uint8_t(p.dst), 3, rnd);
                    Pic plane(s.w, s.h, 1, p.src, 1, rnd);
                    f.Case("MapComponentsIterNToN " + at);
                    // MapComponentsIterNToN writes into the dst that MapComponentsMToN just
                    // filled, from a separate one-component plane and table.
                    f.Status(API::MapComponentsIterNToN(dst.Data(), 3, p.dst, dst.pitch,
                                                        plane.Data(), 1, p.src, plane.pitch,
                                                        one.Get(), s.w, count));
                    dst.Hash(f);
                }
    // Pixel values.
    for (uint32_t b : {1u, 8u, 12u, 16u, 17u, 32u})
        for (uint32_t c : {0u, 1u, 2u, 3u, 4u, 5u}) {
            // A one-component pixel is built for c = 0, while c = 0 itself is passed.
            Pic px(1, 1, c ? c : 1, b, 0, rnd);
            // values holds 8 zeroed slots. The RGB call writes into the same array, so slots it
            // leaves alone keep the first call's output.
            uint32_t values[8] = {};
            f.Case(Fmt("ConvertPixelToComponents c=%u b=%u", c, b));
            f.Status(API::ConvertPixelToComponents(values, px.Data(), c, b));
            f.Bytes(values, sizeof values);
            f.Status(API::ConvertPixelToComponentsRGB(values, px.Data(), c, b));
            f.Bytes(values, sizeof values);
            uint32_t in[8];
            for (auto& v : in)
                v = uint32_t(rnd.Next());
            // out holds 64 bytes, enough for 8 components of 8 bytes each. It is shared by both
            // calls in the same way as values.
            uint8_t out[64] = {};
            f.Case(Fmt("ConvertComponentsToPixel c=%u b=%u", c, b));
            f.Status(API::ConvertComponentsToPixel(out, in, c, b));
            f.Bytes(out, sizeof out);
            f.Status(API::ConvertComponentsToPixelRGB(out, in, c, b));
            f.Bytes(out, sizeof out);
        }
}

// Every depth, component count, table kind and small size converts a picture to a 3-component
// 8-bit destination with ConvertToTrueColor.
void FamilyPicmemTrueColor(Family& f)
{
    Random rnd(0x3004);
    for (uint32_t b : {1u, 8u, 10u, 12u, 16u, 24u})
        for (uint32_t c : {1u, 2u, 3u, 4u})
            for (int table = 0; table < 5; ++table)
                for (const Size& s : kSmallSizes) {
                    const uint32_t count = s.w * s.h;
                    const uint8_t lsrc = uint8_t(b > 16 ? 16 : b);
                    Lut lut;
                    // 0 none; 1 one table of one source component; 2 one table of
                    // 3 components; 3 one table per component; 4 a table of 16
                    // destination bits (refused).
                    if (table == 1)
                        MakeLut(lut, lsrc, 1, 8, 3, rnd);
                    else if (table == 2)
                        MakeLut(lut, lsrc, 1, 8, 3, rnd);
                    else if (table == 3)
                        MakeLut(lut, lsrc, uint8_t(c), 8, 3, rnd);
                    else if (table == 4)
                        MakeLut(lut, lsrc, 1, 16, 3, rnd);
                    if (table)
                        lut.lut.uiCompMask = table == 1 ? 1 : table == 2 ? 7 : rnd.Next();
                    Pic src(s.w, s.h, c, b, 1, rnd), dst(s.w, s.h, 3, 8, 1, rnd);
                    f.Case(
                        Fmt("ConvertToTrueColor c=%u b=%u table=%d %ux%u", c, b, table, s.w, s.h));
                    f.Status(API::ConvertToTrueColor(dst.Data(), dst.pitch, src.Data(), c, b,
                                                     src.pitch, s.w, count,
                                                     table ? lut.Get() : nullptr));
                    dst.Hash(f);
                }
}

} // namespace ohash
