// Picture records: copies and canvas, flips, stretches, depths and colour
// spaces, constants and two-picture arithmetic, colour mixing, contrast
// and tone curves, background subtraction and general rotation.
#include <cmath>

#include "families.h"
#include "picbuf_records.h"

namespace ohash
{

using PB = CLxPicBufAPI;

namespace
{

// The sizes cover a single pixel, a single column, a single row, 9x6 and 70x19.
const Size kOpSizes[] = {{1, 1}, {1, 7}, {11, 1}, {9, 6}, {70, 19}};

} // namespace

void FamilyPicbufOperations(Family& f)
{
    // With a fixed seed, each run draws the same pictures, so two builds hash the same inputs.
    Random rnd(0x8004);
    // 5 depths times 3 component counts times 5 sizes gives 75 source pictures, each run through
    // every case below.
    for (uint32_t b : {4u, 8u, 12u, 16u, 24u})
        for (uint32_t c : {1u, 3u, 4u})
            for (const Size& s : kOpSizes) {
                const std::string at = Fmt("c=%u b=%u %ux%u", c, b, s.w, s.h);
                // other is a second picture of the same shape. It serves as the second operand of
                // the two-picture calls and as the base for CopyRect and And.
                PicRec src(s.w, s.h, b, c, 3, rnd), other(s.w, s.h, b, c, 1, rnd);
                {
                    // The destination is two columns wider and has a different component count (3
                    // for grey sources, 1 otherwise), so CopyComp meets shapes that do not match.
                    PicRec d(s.w + 2, s.h, b, c == 1 ? 3 : 1, 0, rnd);
                    f.Case("CopyComp " + at);
                    f.Status(PB::CopyComp(&d, &src));
                    d.Hash(f);
                    PicRec r(other);
                    f.Case("CopyRect " + at);
                    // For 9x6, the first call passes 3, 3, 5 and 3. The second passes the full
                    // width and one row more than the height.
                    f.Status(
                        PB::CopyRect(s.w / 3, s.h / 2, s.w / 2 + 1, (s.h + 1) / 2, &r, 0, 0, &src));
                    f.Status(PB::CopyRect(0, 0, s.w, s.h + 1, &r, 0, 0, &src));
                    r.Hash(f);
                    PicRec a(src);
                    // The four entries cover up to 4 components. 4000 exceeds the range of 4 and
                    // 8-bit samples.
                    const uint32_t color[4] = {10, 200, 4000, 77};
                    f.Case("AdjustCanvasRGB/FillWithColorRGB " + at);
                    // For 9x6, the canvas becomes 12x4. The fill then runs on the resized picture,
                    // and each state is hashed.
                    f.Status(PB::AdjustCanvasRGB(&a, s.w + 3, s.h / 2 + 1, 0, color));
                    a.Hash(f);
                    f.Status(PB::FillWithColorRGB(&a, color));
                    a.Hash(f);
                    PicRec fl(s.w, s.h, b, c, 0, rnd);
                    f.Case("FlipCopy " + at);
                    f.Status(PB::FlipCopy(&fl, &src));
                    fl.Hash(f);
                    // comp is complemented in place and comp2 from src, so IsEqual below compares
                    // the two routes.
                    PicRec comp(src), comp2(s.w, s.h, b, c, 1, rnd);
                    f.Case("Complement " + at);
                    f.Status(PB::Complement(&comp));
                    f.Status(PB::Complement(&comp2, &src));
                    comp.Hash(f);
                    comp2.Hash(f);
                    PicRec anded(other);
                    f.Status(PB::And(&anded, &src));
                    anded.Hash(f);
                    f.Value(uint8_t(PB::IsEqual(&comp.pic, &comp2.pic)));
                    f.Value(uint8_t(PB::IsPicMono(&src.pic)));
                }
                for (auto mode : {CLxPicMemAPI::eLxStretchNearest, CLxPicMemAPI::eLxStretchBSpline,
                                  CLxPicMemAPI::eLxStretchTriangle}) {
                    // For 9x6, d is 19x9 and r is 14x10, so StretchRect's 12x7 target area at (1,
                    // 2) fits inside r.
                    PicRec d(s.w * 2 + 1, s.h + 3, b, c, 2, rnd), r(s.w + 5, s.h + 4, b, c, 0, rnd);
                    f.Case(Fmt("Stretch/StretchRect mode=%d ", int(mode)) + at);
                    f.Status(PB::Stretch(&d, &src, mode));
                    d.Hash(f);
                    f.Status(
                        PB::StretchRect(&r, 1, 2, s.w + 3, s.h + 1, &src, 0, 0, s.w, s.h, mode));
                    r.Hash(f);
                }
                for (uint32_t nb : {1u, 8u, 10u, 16u, 32u, 40u}) {
                    // Each target depth starts from a new copy of src, so the conversions never
                    // build on one another.
                    PicRec d(src);
                    f.Case(Fmt("ChangeBitDepth %u ", nb) + at);
                    f.Status(PB::ChangeBitDepth(&d, nb));
                    d.Hash(f);
                }
                for (uint32_t nb : {8u, 12u})
                    for (uint32_t nc : {1u, 3u}) {
                        PicRec d(src);
                        f.Case(Fmt("ConvertBpcAndComp %u/%u ", nb, nc) + at);
                        f.Status(PB::ConvertBpcAndComp(&d, nb, nc));
                        d.Hash(f);
                    }
                {
                    // d converts in place and d2 from src. g is written by ColorToGray and then
                    // overwritten by ColorToGrayBitmap, and it is hashed after each call.
                    PicRec d(src), d2(s.w, s.h, b, c, 0, rnd), g(s.w, s.h, b, 1, 0, rnd);
                    f.Case("ConvertBGRtoRGB/ColorToGray " + at);
                    f.Status(PB::ConvertBGRtoRGB(&d));
                    f.Status(PB::ConvertBGRtoRGB(&d2, &src));
                    d.Hash(f);
                    d2.Hash(f);
                    f.Status(PB::ColorToGray(&g, &src));
                    g.Hash(f);
                    f.Status(PB::ColorToGrayBitmap(&g, &src));
                    g.Hash(f);
                }
                // The colour-space cases run only for three-component sources, with 8 and 12-bit
                // destinations.
                if (c == 3) {
                    using Space = int (*)(SLxPicBuf*, const SLxPicBuf*);
                    const std::pair<const char*, Space> spaces[] = {
                        {"ConvertIHStoRGB", &PB::ConvertIHStoRGB},
                        {"ConvertRGBtoIHS", &PB::ConvertRGBtoIHS},
                        {"ConvertYCrCbtoRGB", &PB::ConvertYCrCbtoRGB},
                        {"ConvertRGBtoYCrCb", &PB::ConvertRGBtoYCrCb},
                        {"ConvertXYZtoRGB", &PB::ConvertXYZtoRGB},
                        {"ConvertRGBtoXYZ", &PB::ConvertRGBtoXYZ},
                        {"SubtractMinRGB", &PB::SubtractMinRGB}};
                    for (const auto& sp : spaces)
                        for (uint32_t db : {8u, 12u}) {
                            PicRec d(s.w, s.h, db, 3, 1, rnd);
                            f.Case(Fmt("%s db=%u ", sp.first, db) + at);
                            f.Status(sp.second(&d, &src));
                            d.Hash(f);
                        }
                    PicRec d(s.w, s.h, b, 3, 1, rnd);
                    // d is reused by every call that follows. Each hash therefore reflects the
                    // latest call's writes on top of whatever earlier calls left.
                    f.Case("colour mixing " + at);
                    f.Status(PB::MixComponents(&d, &src, 80, 10, 10, 5, 90, 5, 0, 20, 70));
                    d.Hash(f);
                    for (int32_t mode : {0, 1, 2, 3}) {
                        f.Status(PB::AdjustColorsRGB(&d, &src, 256, 30, 0, 10, 200, 40, 0, 0, 300,
                                                     mode));
                        d.Hash(f);
                    }
                    f.Status(PB::DivideComponents(&d, &src, 2, 0, 0.5, 3.0));
                    d.Hash(f);
                    f.Status(
                        PB::ComponentContrast(&d, &src, 10, 20, 30, 200, 180, 250, 1.0, 1.0, 1.0));
                    d.Hash(f);
                    f.Status(
                        PB::ComponentContrast(&d, &src, 10, 20, 30, 200, 180, 250, 0.7, 1.0, 1.4));
                    d.Hash(f);
                    f.Status(PB::WhiteBalance(&d, &src, 240, 230, 220, 5, 10, 8, 1, 0, 1.1));
                    d.Hash(f);
                    f.Status(PB::Saturation(&d, &src, 35));
                    d.Hash(f);
                    f.Status(PB::Hue(&d, &src, 100));
                    d.Hash(f);
                }
                // For 12 bits, top is 4095. Since b is at most 24 here, the 32-bit branch is never
                // taken.
                const uint32_t top = b >= 32 ? 0xFFFFFFFFu : (1u << b) - 1;
                for (int32_t mode : {0, 1, 2, 3, 4, 5, 6}) {
                    PicRec d(s.w, s.h, b, c, 1, rnd);
                    f.Case(Fmt("Contrast mode=%d ", mode) + at);
                    // For 8 bits, the limits passed are 31 and 204 (255 - 51).
                    f.Status(PB::Contrast(&d, &src, mode, int32_t(top / 8), int32_t(top - top / 5),
                                          0.8));
                    d.Hash(f);
                }
                {
                    std::vector<uint32_t> lows(c), highs(c);
                    std::vector<double> gammas(c);
                    for (uint32_t k = 0; k < c; ++k) {
                        // For 8 bits and 3 components, the lows are 51, 42 and 36, the highs 219,
                        // 224 and 227, and the gammas 0.6, 0.9 and 1.2.
                        lows[k] = top / (5 + k);
                        highs[k] = top - top / (7 + k);
                        gammas[k] = 0.6 + 0.3 * k;
                    }
                    PicRec d(s.w, s.h, b, c, 1, rnd), d2(src);
                    f.Case("ComponentContrast arrays " + at);
                    f.Status(
                        PB::ComponentContrast(&d, &src, lows.data(), highs.data(), gammas.data()));
                    d.Hash(f);
                    // Both autocontrast calls read src and write d2, and d2 is hashed after each.
                    f.Status(PB::Autocontrast(&d2, &src, 0.01, 0.02, 7));
                    d2.Hash(f);
                    f.Status(PB::AutocontrastPerComp(&d2, &src, 0.05, 0.0, 5));
                    d2.Hash(f);
                    // Four entries are enough for up to 4 components. The second call writes into
                    // the same arrays after the first, and both statuses are hashed.
                    unsigned lo[4] = {}, hi[4] = {};
                    f.Status(PB::FindLowHighInHistogram(&src.pic, lo, hi, 0.1, 0.1));
                    f.Status(PB::FindLowHighAbsInHistogram(&src.pic, lo, hi, 3, 3));
                    f.Bytes(lo, sizeof lo);
                    f.Bytes(hi, sizeof hi);
                }
                {
                    std::vector<uint32_t> uvals(c);
                    std::vector<int32_t> ivals(c);
                    std::vector<double> mul(c), div(c);
                    for (uint32_t k = 0; k < c; ++k) {
                        // These draws use the full 32-bit range regardless of depth, so the
                        // assigned constants and the min and max constants can exceed the sample
                        // range.
                        uvals[k] = uint32_t(rnd.Next());
                        // For 8 bits, this is rnd.Below(128) minus 63, so the offsets lie around
                        // zero.
                        ivals[k] = int32_t(rnd.Below(top / 2 + 1)) - int32_t(top / 4);
                        mul[k] = rnd.Unit() * 2;
                        div[k] = 0.3 + rnd.Unit() * 3;
                    }
                    PicRec d(s.w, s.h, b, c, 1, rnd), a(src);
                    f.Case("constants " + at);
                    f.Status(PB::AssignConst(&a, uvals.data()));
                    a.Hash(f);
                    f.Status(PB::AddConst(&d, &src, ivals.data()));
                    d.Hash(f);
                    f.Status(PB::AddConstRotate(&d, &src, ivals.data()));
                    d.Hash(f);
                    f.Status(PB::SubConst(&d, &src, ivals.data()));
                    d.Hash(f);
                    f.Status(PB::MinConst(&d, &src, uvals.data()));
                    d.Hash(f);
                    f.Status(PB::MaxConst(&d, &src, uvals.data()));
                    d.Hash(f);
                    f.Status(PB::MultConst(&d, &src, mul.data()));
                    d.Hash(f);
                    f.Status(PB::DivConst(&d, &src, div.data()));
                    d.Hash(f);
                }
                {
                    using Two = int (*)(SLxPicBuf*, const SLxPicBuf*, const SLxPicBuf*);
                    const std::pair<const char*, Two> twos[] = {{"MinComp", &PB::MinComp},
                                                                {"MaxComp", &PB::MaxComp},
                                                                {"AbsDif", &PB::AbsDif},
                                                                {"Addition", &PB::Addition},
                                                                {"Substract", &PB::Substract}};
                    // db runs through 8 and then b, so 8-bit sources test the same destination
                    // depth twice.
                    for (uint32_t db : {8u, b}) {
                        for (const auto& t : twos) {
                            PicRec d(s.w, s.h, db, c, 1, rnd);
                            f.Case(Fmt("%s db=%u ", t.first, db) + at);
                            f.Status(t.second(&d, &src, &other));
                            d.Hash(f);
                        }
                        // The two 8-bit single-component pictures act as masks for the masked
                        // forms of AbsDif and WeightedAddition.
                        PicRec d(s.w, s.h, db, c, 1, rnd), maskA(s.w, s.h, 8, 1, 0, rnd),
                            maskB(s.w, s.h, 8, 1, 0, rnd);
                        f.Case(Fmt("Subtract/WeightedAddition db=%u ", db) + at);
                        f.Status(PB::Subtract(&d, &src, &other, 1));
                        d.Hash(f);
                        f.Status(PB::AbsDif(&d, &src, &maskA.pic, &other, &maskB.pic));
                        d.Hash(f);
                        f.Status(PB::WeightedAddition(&d, &src, &other, 30));
                        d.Hash(f);
                        f.Status(
                            PB::WeightedAddition(&d, &src, &maskA.pic, &other, &maskB.pic, 70));
                        d.Hash(f);
                    }
                    PicRec d(s.w, s.h, b, c, 1, rnd), mask(s.w, s.h, b, c, 0, rnd);
                    f.Case("ShadMult/MergeImagesByMask/ImageComponents/Shift " + at);
                    f.Status(PB::ShadMult(&d, &src, &other));
                    d.Hash(f);
                    f.Status(PB::MergeImagesByMask(&d, &src, &mask));
                    d.Hash(f);
                    f.Status(PB::ImageComponents(&d, &src, &other, 2, 9, 0));
                    d.Hash(f);
                    PicRec sh(src);
                    // The second shift of (-40, 50) uses 50, which exceeds every width except 70
                    // and every height.
                    f.Status(PB::Shift(&sh, 3, -2));
                    sh.Hash(f);
                    f.Status(PB::Shift(&sh, -40, 50));
                    sh.Hash(f);
                }
                {
                    PicRec d(s.w, s.h, b, c, 1, rnd);
                    f.Case("BackgroundSubtraction " + at);
                    // The same d receives both background subtractions and then the Unpack output,
                    // with a hash after each call.
                    f.Status(PB::BackgroundSubtraction(&d, &src, 0.3, 0));
                    d.Hash(f);
                    f.Status(PB::BackgroundSubtraction(&d, &src, 5.0, 1));
                    d.Hash(f);
                    // The binary picture is overwritten by Threshold and then by Pack. It then
                    // drives CombineViaBinary.
                    BinRec bin(s.w, s.h, 0);
                    bin.FillShapes(rnd, 20);
                    f.Case("Unpack/Threshold/Pack " + at);
                    f.Status(PB::Unpack(&d.pic, &bin.bin, 0x0102030405060708ull));
                    d.Hash(f);
                    f.Status(PB::Threshold(&bin.bin, &src.pic, 0x10, 0x7FFF7F7F));
                    bin.Hash(f);
                    f.Status(PB::Pack(&bin.bin, &src.pic, 3));
                    bin.Hash(f);
                    f.Status(PB::CombineViaBinary(&d, &src, &other, &bin.bin, 0));
                    d.Hash(f);
                }
                {
                    PicRec seq[3] = {PicRec(src), PicRec(other), PicRec(src)};
                    // snr starts at -1, so a call that does not set it hashes a fixed value.
                    double snr = -1;
                    f.Case("CalcSeqSNR/AvgDifferenceInDecibels " + at);
                    f.Status(PB::CalcSeqSNR(&seq[0].pic, 2, snr));
                    f.Value(snr);
                    // This result is hashed as a plain value, with no status.
                    f.Value(PB::AvgDifferenceInDecibels(&src.pic, &other.pic));
                }
            }
    // General rotation, 8 and 16 bits, the sizes of the vector runs and tiles.
    const Size rotSizes[] = {{1, 1}, {5, 3}, {37, 11}, {150, 70}};
    // The angles cover 0 and 360, a right angle, negative values, values past 180 and NaN. These
    // run for every depth, component count and size.
    for (uint32_t b : {8u, 12u, 16u, 4u})
        for (uint32_t c : {1u, 3u, 4u})
            for (const Size& s : rotSizes)
                for (double angle : {0.0, 360.0, 17.0, 90.0, -123.4, 200.0, 301.0, double(NAN)}) {
                    const std::string at = Fmt("c=%u b=%u %ux%u a=%g", c, b, s.w, s.h, angle);
                    PicRec src(s.w, s.h, b, c, 3, rnd);
                    // The destination is 9 columns wider and 4 rows taller than the source.
                    PicRec dst(s.w + 9, s.h + 4, b, c, 1, rnd);
                    std::vector<SLxIPoint> left(dst.pic.uiHeight), right(dst.pic.uiHeight);
                    // lines starts at -1, so if the call does not set it, the loop below hashes no
                    // points.
                    int lines = -1;
                    f.Case("RotateGeneral_LIN " + at);
                    // The two points are offset by fractions of a pixel from the picture centres.
                    // For 5x3, they are (5.75, 3.0) and (2.5, 1.0).
                    f.Status(PB::RotateGeneral_LIN(&dst, &src,
                                                   SLxDPoint{s.w / 2.0 + 3.25, s.h / 2.0 + 1.5},
                                                   SLxDPoint{s.w / 2.0, s.h / 2.0 - 0.5}, angle,
                                                   left.data(), right.data(), &lines));
                    f.Value(int32_t(lines));
                    for (int i = 0; i < lines; ++i) {
                        f.Value(left[i]);
                        f.Value(right[i]);
                    }
                    dst.Hash(f);
                    // d2 has the same size as src, so the plain rotation fits its output to the
                    // source shape.
                    PicRec d2(s.w, s.h, b, c, 0, rnd);
                    f.Case("RotateBuf_LIN " + at);
                    f.Status(PB::RotateBuf_LIN(&d2, &src, angle));
                    d2.Hash(f);
                    // The in-place rotation works on a copy, so the next angle starts from a new
                    // source.
                    PicRec in(src);
                    f.Case("RotateBuf_LIN in place " + at);
                    f.Status(PB::RotateBuf_LIN(&in, &in, angle));
                    in.Hash(f);
                }
}

} // namespace ohash
