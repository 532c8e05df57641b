// One-bit pictures: logic, shifts and canvas, morphology with every element,
// hole filling, thinning, thickening, pruning, zones of influence.
#include "families.h"
#include "picbuf_records.h"

namespace ohash
{

using BB = CLxBinPicBufAPI;

namespace
{

const Size kBinSizes[] = {{1, 1}, {1, 10}, {17, 1}, {8, 8}, {13, 7}, {70, 33}};

} // namespace

void FamilyBinMorphology(Family& f)
{
    // One generator serves every case of this family, so the shapes each case gets depend on every
    // draw made before it: adding, removing or reordering a FillShapes call or a PicRec built from
    // rnd changes the inputs, and so the hashes, of all later cases.
    Random rnd(0x9001);
    using CountFn = int (*)(SLxBinPicBuf*, const SLxBinPicBuf*, uint32_t);
    using FlagFn = int (*)(SLxBinPicBuf*, const SLxBinPicBuf*, uint32_t, bool);
    // Operations taking a destination, a source and a count; each one is run below with the counts
    // 0, 1, 2 and 5, so the zero count and repeated passes are both covered.
    const std::pair<const char*, CountFn> counted[] = {
        {"Erode3x3", &BB::Erode3x3_Count},
        {"Dilate3x3", &BB::Dilate3x3_Count},
        {"Erode5x5Oct", &BB::Erode5x5Oct_Count},
        {"Dilate5x5Oct", &BB::Dilate5x5Oct_Count},
        {"Erode3x3Cross", &BB::Erode3x3Cross_Count},
        {"Dilate3x3Cross", &BB::Dilate3x3Cross_Count},
        {"LinErode_000", &BB::LinErode_000_Count},
        {"LinErode_045", &BB::LinErode_045_Count},
        {"LinErode_090", &BB::LinErode_090_Count},
        {"LinErode_135", &BB::LinErode_135_Count},
        {"LinDilate_000", &BB::LinDilate_000_Count},
        {"LinDilate_045", &BB::LinDilate_045_Count},
        {"LinDilate_090", &BB::LinDilate_090_Count},
        {"LinDilate_135", &BB::LinDilate_135_Count},
        {"Open3x3", &BB::Open3x3_Count},
        {"Close3x3", &BB::Close3x3_Count},
        {"Open2x2", &BB::Open2x2_Count},
        {"Close2x2", &BB::Close2x2_Count},
        {"Open4x4Oct", &BB::Open4x4Oct_Count},
        {"Close4x4Oct", &BB::Close4x4Oct_Count},
        {"Open5x5Oct", &BB::Open5x5Oct_Count},
        {"Close5x5Oct", &BB::Close5x5Oct_Count},
        {"Open3x3Cross", &BB::Open3x3Cross_Count},
        {"Close3x3Cross", &BB::Close3x3Cross_Count},
        {"LinOpen_000", &BB::LinOpen_000_Count},
        {"LinOpen_045", &BB::LinOpen_045_Count},
        {"LinOpen_090", &BB::LinOpen_090_Count},
        {"LinOpen_135", &BB::LinOpen_135_Count},
        {"LinClose_000", &BB::LinClose_000_Count},
        {"LinClose_045", &BB::LinClose_045_Count},
        {"LinClose_090", &BB::LinClose_090_Count},
        {"LinClose_135", &BB::LinClose_135_Count}};
    // Operations with a further bool; each is run with the counts 1 and 3 and both values of that
    // bool, giving four cases per operation and source.
    const std::pair<const char*, FlagFn> flagged[] = {{"Erode2x2", &BB::Erode2x2_Count},
                                                      {"Dilate2x2", &BB::Dilate2x2_Count},
                                                      {"Erode4x4Oct", &BB::Erode4x4Oct_Count},
                                                      {"Dilate4x4Oct", &BB::Dilate4x4Oct_Count},
                                                      {"Clean2x2", &BB::Clean2x2},
                                                      {"Clean3x3", &BB::Clean3x3},
                                                      {"Clean4x4Oct", &BB::Clean4x4Oct},
                                                      {"Clean5x5Oct", &BB::Clean5x5Oct}};
    // Six sizes, including one-pixel-wide and one-pixel-high pictures, each with the third BinRec
    // argument 0 and 3: twelve sources, each going through every case of the loop body.
    for (const Size& s : kBinSizes)
        for (uint32_t pad : {0u, 3u}) {
            BinRec src(s.w, s.h, pad);
            src.FillShapes(rnd, 16);
            // Appended to every case name, so a changed hash names the size and padding of the
            // source it came from.
            const std::string at = Fmt("%ux%u pad=%u", s.w, s.h, pad);
            for (const auto& op : counted)
                for (uint32_t count : {0u, 1u, 2u, 5u}) {
                    // The destination is built with a third argument different from the source's,
                    // and fresh for each count, so no result carries over into the next case.
                    BinRec dst(s.w, s.h, 1);
                    f.Case(Fmt("%s count=%u ", op.first, count) + at);
                    // The status is recorded before the pixels, so a call that starts failing
                    // changes the hash even if it leaves the destination as it was.
                    f.Status(op.second(&dst, &src, count));
                    dst.Hash(f);
                }
            for (const auto& op : flagged)
                for (uint32_t count : {1u, 3u})
                    for (bool flag : {true, false}) {
                        // Here the destination's third argument is 2, unlike the source's 0 or 3
                        // and the counted cases' 1.
                        BinRec dst(s.w, s.h, 2);
                        f.Case(Fmt("%s count=%u flag=%d ", op.first, count, flag) + at);
                        f.Status(op.second(&dst, &src, count, flag));
                        dst.Hash(f);
                    }
            // All four combinations of the two Contour flags, each into a new destination.
            for (bool inner : {true, false})
                for (bool square : {true, false}) {
                    BinRec dst(s.w, s.h, 0);
                    f.Case(Fmt("Contour inner=%d square=%d ", inner, square) + at);
                    f.Status(BB::Contour(&dst, &src, inner, square));
                    dst.Hash(f);
                }
            {
                // The same tmp picture serves both calls, so the second call starts with whatever
                // the first left in tmp.
                BinRec dst(s.w, s.h, 0), tmp(s.w, s.h, 0);
                f.Case("Erode3x3 tmp " + at);
                f.Status(BB::Erode3x3(&dst, &src, &tmp));
                dst.Hash(f);
                f.Case("Erode3x3 into source " + at);
                // A copy of the source is passed as both destination and source, which tests the
                // aliased call while src stays unchanged for the cases that follow.
                BinRec same(src);
                f.Status(BB::Erode3x3(&same, &same, &tmp));
                same.Hash(f);
            }
            {
                BinRec dst(s.w, s.h, 1);
                f.Case("FillHoles " + at);
                f.Status(BB::FillHoles(&dst, &src));
                dst.Hash(f);
                // The marker gets its own shapes from rnd, with the FillShapes argument 1, and the
                // dilation is conditioned on the source.
                BinRec marker(s.w, s.h, 0);
                marker.FillShapes(rnd, 1);
                BinRec cd(s.w, s.h, 0);
                f.Case("ConditionalDilate " + at);
                f.Status(BB::ConditionalDilate(&cd, &marker, &src));
                cd.Hash(f);
                BinRec sm(s.w, s.h, 0);
                f.Case("Smooth " + at);
                f.Status(BB::Smooth(&sm, &src));
                sm.Hash(f);
            }
            // Step 0 is included with 1, 10 and 45; the two bool arguments stay false in every
            // case.
            for (int step : {0, 1, 10, 45}) {
                BinRec dst(s.w, s.h, 0);
                f.Case(Fmt("ConvexHull step=%d ", step) + at);
                f.Status(BB::ConvexHull(&dst, &src, false, false, step));
                dst.Hash(f);
            }
            // Four metrics, two spur values and two extend values give sixteen cases; the fourth
            // argument stays 3 throughout.
            for (int metric : {3, 15, 16, 17})
                for (int spur : {1, 2})
                    for (int extend : {0, 1}) {
                        BinRec dst(s.w, s.h, 0);
                        f.Case(Fmt("Thinning metric=%d spur=%d extend=%d ", metric, spur, extend) +
                               at);
                        f.Status(BB::Thinning(&dst, &src, metric, spur, 3, extend));
                        dst.Hash(f);
                    }
            // The pass counts include -1 and 0; mask and seeds are drawn anew from rnd in every
            // iteration, so each of the eight cases works on different pictures.
            for (int passes : {-1, 0, 1, 4})
                for (bool useMask : {false, true}) {
                    BinRec mask(s.w, s.h, 0), dst(s.w, s.h, 0);
                    mask.FillShapes(rnd, 30);
                    BinRec seeds(s.w, s.h, 0);
                    seeds.FillShapes(rnd, 0);
                    f.Case(Fmt("Thickening passes=%d mask=%d ", passes, useMask) + at);
                    f.Status(BB::Thickening(&dst, &mask, &seeds, passes, useMask));
                    dst.Hash(f);
                }
            for (int steps : {-1, 0, 1, 3}) {
                BinRec thin(s.w, s.h, 0), dst(s.w, s.h, 0);
                // The thinning's status is not recorded; only its output matters here, as the
                // input of the pruning, and it is made with fixed arguments, unlike the thinning
                // cases above.
                BB::Thinning(&thin, &src, 17, 1, 1, 0);
                f.Case(Fmt("Pruning steps=%d ", steps) + at);
                f.Status(BB::Pruning(&dst, &thin, steps));
                dst.Hash(f);
            }
            {
                BinRec dst(s.w, s.h, 0);
                f.Case("CalculateZonesOfInfluence " + at);
                f.Status(BB::CalculateZonesOfInfluence(&dst, &src));
                dst.Hash(f);
            }
            // The pass counts go into a uint16_t, matching the argument type of UltimateErosion.
            for (uint16_t passes : {uint16_t(0), uint16_t(1), uint16_t(3)}) {
                PicRec map(s.w, s.h, 16, 1, 0, rnd), marks(s.w, s.h, 16, 1, 0, rnd);
                // The map holds the distance function of the source, computed with the argument 5;
                // its status is not recorded.
                CLxPicBufAPI::DistanceFunctionFromBinary(&map, &src, 5);
                f.Case(Fmt("UltimateErosion passes=%u ", passes) + at);
                f.Status(BB::UltimateErosion(&marks, &map, passes));
                marks.Hash(f);
                // The map is hashed after the call as well, so any change UltimateErosion makes to
                // its input shows up.
                map.Hash(f);
            }
            for (uint32_t border : {0u, 1u}) {
                // The wide picture is larger by the border on each side: with border 1 and a 13x7
                // source it is 15x9.
                PicRec wide(s.w + 2 * border, s.h + 2 * border, 16, 1, 0, rnd);
                f.Case(Fmt("Unpack1to16/Pack16NZto1DExpand border=%u ", border) + at);
                // Border 0 takes the plain Unpack1to16 with the value 777, and border 1 takes the
                // Expand form; both are followed by packing back into a picture of the source's
                // size.
                f.Status(border ? BB::Unpack1to16Expand(&wide, &src, border)
                                : BB::Unpack1to16(&wide, &src, 777));
                wide.Hash(f);
                BinRec back(s.w, s.h, 0);
                f.Status(BB::Pack16NZto1DExpand(&back, &wide, border));
                back.Hash(f);
            }
        }
    // A 9x9 picture and a 10x9 picture: their widths differ by one, and x = 9 in SetPixel is one
    // past the last column of a.
    BinRec a(9, 9, 0), b(10, 9, 0);
    // All five statuses are hashed under one case, and a's pixels afterwards show whether any of
    // the calls wrote into it.
    f.Case("refused");
    f.Status(BB::FillHoles(&a, &b));
    f.Status(BB::ConvexHull(&a, &a, false, false, 0));
    f.Status(BB::Thinning(&a, &b, 3, 1, 1, 0));
    f.Status(BB::SetPixel(&a, 9, 0, true));
    f.Status(BB::AddCircle(&a, 3, 4, 4));
    a.Hash(f);
}

void FamilyBinLogic(Family& f)
{
    // This family has its own seed, so its inputs do not depend on the draws of
    // FamilyBinMorphology.
    Random rnd(0x9002);
    for (const Size& s : kBinSizes) {
        BinRec a(s.w, s.h, 1), b(s.w, s.h, 2);
        a.FillShapes(rnd, 20);
        b.FillShapes(rnd, 20);
        const std::string at = Fmt("%ux%u", s.w, s.h);
        using Logic = void (*)(SLxBinPicBuf*, const SLxBinPicBuf*);
        // These calls return nothing, so only the pixels are hashed; d starts as a copy of a, so
        // operations that combine d with b see a's pixels.
        const std::pair<const char*, Logic> logic[] = {{"And", &BB::And},
                                                       {"Or", &BB::Or},
                                                       {"Xor", &BB::Xor},
                                                       {"Copy", &BB::Copy},
                                                       {"Copy_FitToDest", &BB::Copy_FitToDest},
                                                       {"FlipCopy", &BB::FlipCopy}};
        for (const auto& op : logic) {
            BinRec d(a);
            f.Case(std::string(op.first) + " " + at);
            op.second(&d, &b);
            d.Hash(f);
        }
        {
            // Complement from a into d, then again on d alone; IsEqual(d, a) and IsEmpty(d) after
            // the second complement are hashed as one byte each.
            BinRec d(s.w, s.h, 0);
            f.Case("Complement " + at);
            BB::Complement(&d, &a);
            d.Hash(f);
            BB::Complement(&d);
            d.Hash(f);
            f.Value(uint8_t(BB::IsEqual(&d, &a)));
            f.Value(uint8_t(BB::IsEmpty(&d)));
        }
        using Shift = int (*)(SLxBinPicBuf*, const SLxBinPicBuf*, CLxBinPicMemAPI::BinaryOp);
        // Each shift is run with the modes 0, 1, 2 and 7, cast from plain integers to BinaryOp; d
        // starts as a copy of b and the source is a.
        const std::pair<const char*, Shift> shifts[] = {{"ShiftLeft", &BB::ShiftLeft},
                                                        {"ShiftRight", &BB::ShiftRight},
                                                        {"ShiftUp", &BB::ShiftUp},
                                                        {"ShiftDown", &BB::ShiftDown}};
        for (const auto& op : shifts)
            for (int mode : {0, 1, 2, 7}) {
                BinRec d(b);
                f.Case(Fmt("%s op=%d ", op.first, mode) + at);
                f.Status(op.second(&d, &a, CLxBinPicMemAPI::BinaryOp(mode)));
                d.Hash(f);
            }
        {
            // One left shift and two right shifts on the same picture, with each status recorded.
            BinRec d(a);
            f.Case("Shift in place " + at);
            f.Status(BB::ShiftLeftInplace(&d));
            f.Status(BB::ShiftRightInplace(&d));
            f.Status(BB::ShiftRightInplace(&d));
            d.Hash(f);
        }
        // Seven flag values, including 6 and 96, the sums of 2 and 4 and of 32 and 64;
        // AdjustCanvas works on a copy of a, while ResizeCanvas copies a into a picture 9 wider
        // and 4 taller.
        for (uint32_t flags : {0u, 2u, 4u, 32u, 64u, 6u, 96u}) {
            BinRec d(a);
            f.Case(Fmt("AdjustCanvas flags=%u ", flags) + at);
            // The new height is s.h / 2 + 1: for heights 1, 10 and 33 that gives 1, 6 and 17.
            BB::AdjustCanvas(&d, s.w + 5, s.h / 2 + 1, flags);
            d.Hash(f);
            BinRec big(s.w + 9, s.h + 4, 0);
            f.Case(Fmt("ResizeCanvas flags=%u ", flags) + at);
            BB::ResizeCanvas(&big, &a, flags);
            big.Hash(f);
        }
        {
            BinRec d(b);
            f.Case("CopyRect " + at);
            // For 70x33 this copies the rectangle 23, 16, 36, 16 from a to column 0, row 11 of d;
            // for the 1x1 picture it is 0, 0, 1, 0, a rectangle of zero height.
            BB::CopyRect(s.w / 3, s.h / 2, s.w / 2 + 1, s.h / 2, &d, 0, s.h / 3, &a);
            d.Hash(f);
        }
        for (double angle : {0.0, 90.0, 33.0, 180.0})
            for (bool fit : {false, true}) {
                // The destination is 3 wider and 2 taller than the source, and built with the
                // third argument 1; the raw call receives the fields of both pictures directly.
                BinRec d(s.w + 3, s.h + 2, 1);
                f.Case(Fmt("Rotate a=%g fit=%d ", angle, fit) + at);
                f.Status(CLxBinPicMemAPI::Rotate(d.bin.pData, d.bin.uiWidth, d.bin.uiHeight,
                                                 d.bin.uiWidthBytes, a.bin.pData, a.bin.uiWidth,
                                                 a.bin.uiHeight, a.bin.uiWidthBytes, angle, fit));
                d.Hash(f);
            }
        {
            // The destination is 2w + 1 by h + 3, while the source rectangle is the whole of a
            // starting at 0, 0.
            BinRec d(s.w * 2 + 1, s.h + 3, 0);
            f.Case("Stretch " + at);
            f.Status(CLxBinPicMemAPI::Stretch(d.bin.pData, d.bin.uiWidthBytes, d.bin.uiWidth,
                                              d.bin.uiHeight, a.bin.pData, a.bin.uiWidthBytes,
                                              a.bin.uiHeight, 0, 0, a.bin.uiWidth, a.bin.uiHeight));
            d.Hash(f);
        }
        for (uint32_t bit : {0u, 3u, 9u}) {
            // The row stride is a's width in bytes plus 2, with 8 spare bytes at the end; the 0x5A
            // fill makes any byte the calls leave unwritten show in the hash.
            std::vector<uint8_t> dst(size_t(a.bin.uiWidthBytes + 2) * s.h + 8, 0x5A);
            f.Case(Fmt("raw Copy/Complement bit=%u ", bit) + at);
            // The four modes write one after another into the same buffer at the same bit offset,
            // then Complement works on the result; only the final buffer is hashed, after the five
            // statuses.
            for (int op : {0, 1, 2, 3})
                f.Status(CLxBinPicMemAPI::Copy(dst.data(), bit, a.bin.uiWidthBytes + 2, b.bin.pData,
                                               0, b.bin.uiWidthBytes, s.w, s.w * s.h,
                                               CLxBinPicMemAPI::BinaryOp(op)));
            f.Status(CLxBinPicMemAPI::Complement(dst.data(), bit, a.bin.uiWidthBytes + 2, s.w,
                                                 s.w * s.h));
            f.Vector(dst);
        }
    }
}

} // namespace ohash
