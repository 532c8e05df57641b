// Run-length forms of the one-bit picture operations: each must equal the
// one-bit operation on the laid-out picture, labelled afresh.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "../BinPicBufAPI/bin_test_support.h"
#include "../measure/grey_picture.h"
#include "rle_test_support.h"

namespace
{

using Rows = std::vector<std::string>;
using API = CLxRLEPicBufAPI;
using Bin = CLxBinPicBufAPI;

// Builds a grey picture from the rows and converts it to a painted or non-painted record. An
// ASSERT inside a void helper returns only from this helper, so a failed conversion records a
// fatal failure while the calling test runs on.
void Load(SLxRLEPicBuf* rec, const Rows& rows, bool painted)
{
    GreyPicture pic(rows);
    if (painted)
        ASSERT_EQ(API::ConvertPicBufToPaintedRLE(rec, pic.get()), 0);
    else
        ASSERT_EQ(API::ConvertPicBufToNonPaintedRLE(rec, pic.get()), 0);
}

// Each pixel is '#' when rng() % 5 is 0, 1 or 2 and '.' when it is 3 or 4, so about three in five
// pixels are set. Each call uses w*h numbers from the seeded generator. Adding or reordering a
// call therefore changes every picture drawn after it.
Rows RandomRows(std::mt19937& rng, uint32_t w, uint32_t h)
{
    // Every row starts as w dots. The loop below overwrites each character, so the fill only fixes
    // the size.
    Rows rows(h, std::string(w, '.'));
    for (auto& row : rows)
        for (char& c : row)
            c = rng() % 5 < 3 ? '#' : '.';
    return rows;
}

// Sizes the one-bit picture to the record's width and height before the conversion. The one-bit
// picture then takes its size from the record, whatever it held before.
void LayOut(BinPicture& bin, const SLxRLEPicBuf* rec)
{
    // On a failed Reinit, only LayOut returns; the caller goes on with the fatal failure recorded.
    ASSERT_EQ(Bin::Reinit(bin.get(), rec->uiWidth, rec->uiHeight, 0, true), 0);
    ASSERT_EQ(API::ConvertRLEToBinPicBuf(bin.get(), rec), 0);
}

using RLEOp = std::function<int(SLxRLEPicBuf*, const SLxRLEPicBuf*)>;
using BinOp = std::function<int(SLxBinPicBuf*, const SLxBinPicBuf*)>;

// Pairs a run-length call with its one-bit counterpart under one name. The name is printed by
// SCOPED_TRACE when the two disagree.
struct PassCase {
    const char* name;
    RLEOp rle;
    BinOp bin;
};

// A work picture for the calls that need one.
struct Work {
    // r1 and r2 are work pictures for the run-length calls that take one or two of them. b1 and b2
    // are their one-bit counterparts. All are 23 by 17, the size the first test draws.
    RLEPicture r1{true}, r2{true};
    BinPicture b1{23, 17}, b2{23, 17};
    // The mask of ConditionalDilate, in both kinds.
    RLEPicture mask{true};
    // bmask holds the same pixels as mask, so ConditionalDilate gets the same mask in both kinds.
    BinPicture bmask{23, 17};
    // mask must be loaded before LayOut, because LayOut reads mask's width and height. The mask
    // has its own seed, 31, so it does not depend on the test's generator or on the order of the
    // cases.
    Work()
    {
        API::Reinit(r1.get(), 23, 17);
        API::Reinit(r2.get(), 23, 17);
        std::mt19937 rng(31);
        Load(mask.get(), RandomRows(rng, 23, 17), true);
        LayOut(bmask, mask.get());
    }
};

// Members whose extra arguments are the same for both kinds of picture.
// clang-format off
#define LX_SAME_ARGS(name, ...)                                                                   \
    PassCase{#name " " #__VA_ARGS__,                                                              \
             [](auto d, auto s) { return API::name(d, s, __VA_ARGS__); },                         \
             [](auto d, auto s) { return Bin::name(d, s, __VA_ARGS__); }}
// clang-format on

std::vector<PassCase> Cases(Work& w)
{
    // These lambdas capture the Work by reference and fetch its pictures at call time. The case
    // lambdas copy these lambdas with [=], so every case still reaches w, and w must outlive the
    // returned vector. The test keeps `work` alive for the whole loop. The Inplace rows ignore
    // their source argument and act on the destination alone.
    auto rt = [&]() { return w.r1.get(); };
    auto rt2 = [&]() { return w.r2.get(); };
    auto bt = [&]() { return w.b1.get(); };
    auto bt2 = [&]() { return w.b2.get(); };
    // Each row calls the same member on both kinds with matching extra arguments. Work pictures
    // come from rt/rt2 on one side and bt/bt2 on the other, and the shift modes are named in each
    // class's own enum.
    return {
        {"Erode3x3", [=](auto d, auto s) { return API::Erode3x3(d, s, rt()); },
         [=](auto d, auto s) { return Bin::Erode3x3(d, s, bt()); }},
        {"Dilate3x3", [=](auto d, auto s) { return API::Dilate3x3(d, s, rt()); },
         [=](auto d, auto s) { return Bin::Dilate3x3(d, s, bt()); }},
        {"LinErode_045", [=](auto d, auto s) { return API::LinErode_045(d, s, rt()); },
         [=](auto d, auto s) { return Bin::LinErode_045(d, s, bt()); }},
        {"Erode2x2", [=](auto d, auto s) { return API::Erode2x2(d, s, rt(), true); },
         [=](auto d, auto s) { return Bin::Erode2x2(d, s, bt(), true); }},
        {"Dilate4x4Oct",
         [=](auto d, auto s) { return API::Dilate4x4Oct(d, s, rt(), rt2(), false); },
         [=](auto d, auto s) { return Bin::Dilate4x4Oct(d, s, bt(), bt2(), false); }},
        {"Erode5x5Oct", [=](auto d, auto s) { return API::Erode5x5Oct(d, s, rt(), rt2()); },
         [=](auto d, auto s) { return Bin::Erode5x5Oct(d, s, bt(), bt2()); }},
        {"Erode3x3_Count", [](auto d, auto s) { return API::Erode3x3_Count(d, s, 1); },
         [](auto d, auto s) { return Bin::Erode3x3_Count(d, s, 1); }},
        {"Dilate2x2_Count", [](auto d, auto s) { return API::Dilate2x2_Count(d, s, 2, true); },
         [](auto d, auto s) { return Bin::Dilate2x2_Count(d, s, 2, true); }},
        {"Open3x3_Count", [](auto d, auto s) { return API::Open3x3_Count(d, s, 1); },
         [](auto d, auto s) { return Bin::Open3x3_Count(d, s, 1); }},
        {"Close5x5Oct_Count", [](auto d, auto s) { return API::Close5x5Oct_Count(d, s, 1); },
         [](auto d, auto s) { return Bin::Close5x5Oct_Count(d, s, 1); }},
        {"LinClose_135_Count", [](auto d, auto s) { return API::LinClose_135_Count(d, s, 2); },
         [](auto d, auto s) { return Bin::LinClose_135_Count(d, s, 2); }},
        {"ShiftUp Or", [](auto d, auto s) { return API::ShiftUp(d, s, API::eBinOr); },
         [](auto d, auto s) { return Bin::ShiftUp(d, s, CLxBinPicMemAPI::eBinOr); }},
        {"ShiftLeft Replace", [](auto d, auto s) { return API::ShiftLeft(d, s, API::eBinReplace); },
         [](auto d, auto s) { return Bin::ShiftLeft(d, s, CLxBinPicMemAPI::eBinReplace); }},
        {"Smooth", [](auto d, auto s) { return API::Smooth(d, s); },
         [](auto d, auto s) { return Bin::Smooth(d, s); }},
        {"FillHoles", [](auto d, auto s) { return API::FillHoles(d, s); },
         [](auto d, auto s) { return Bin::FillHoles(d, s); }},
        {"Contour", [](auto d, auto s) { return API::Contour(d, s, true, false); },
         [](auto d, auto s) { return Bin::Contour(d, s, true, false); }},
        {"ConvexHull", [](auto d, auto s) { return API::ConvexHull(d, s, false, false, 5); },
         [](auto d, auto s) { return Bin::ConvexHull(d, s, false, false, 5); }},
        {"Clean3x3", [](auto d, auto s) { return API::Clean3x3(d, s, 1, true); },
         [](auto d, auto s) { return Bin::Clean3x3(d, s, 1, true); }},
        {"Thinning", [](auto d, auto s) { return API::Thinning(d, s, 17, 2, 3, 0); },
         [](auto d, auto s) { return Bin::Thinning(d, s, 17, 2, 3, 0); }},
        {"Pruning", [](auto d, auto s) { return API::Pruning(d, s, 2); },
         [](auto d, auto s) { return Bin::Pruning(d, s, 2); }},
        {"CalculateZonesOfInfluence",
         [](auto d, auto s) { return API::CalculateZonesOfInfluence(d, s); },
         [](auto d, auto s) { return Bin::CalculateZonesOfInfluence(d, s); }},
        // The members not above: each a one-line instantiation of the same
        // adapter, so one row each checks its binding.
        {"ConditionalDilate",
         [&w](auto d, auto s) { return API::ConditionalDilate(d, s, w.mask.get()); },
         [&w](auto d, auto s) { return Bin::ConditionalDilate(d, s, w.bmask.get()); }},
        {"ShiftRight And", [](auto d, auto s) { return API::ShiftRight(d, s, API::eBinAnd); },
         [](auto d, auto s) { return Bin::ShiftRight(d, s, CLxBinPicMemAPI::eBinAnd); }},
        {"ShiftDown Or", [](auto d, auto s) { return API::ShiftDown(d, s, API::eBinOr); },
         [](auto d, auto s) { return Bin::ShiftDown(d, s, CLxBinPicMemAPI::eBinOr); }},
        {"ShiftRightInplace", [](auto d, auto) { return API::ShiftRightInplace(d); },
         [](auto d, auto) { return Bin::ShiftRightInplace(d); }},
        {"ShiftLeftInplace", [](auto d, auto) { return API::ShiftLeftInplace(d); },
         [](auto d, auto) { return Bin::ShiftLeftInplace(d); }},
        {"Erode3x3Cross", [=](auto d, auto s) { return API::Erode3x3Cross(d, s, rt()); },
         [=](auto d, auto s) { return Bin::Erode3x3Cross(d, s, bt()); }},
        {"Dilate3x3Cross", [=](auto d, auto s) { return API::Dilate3x3Cross(d, s, rt()); },
         [=](auto d, auto s) { return Bin::Dilate3x3Cross(d, s, bt()); }},
        {"LinErode_000", [=](auto d, auto s) { return API::LinErode_000(d, s, rt()); },
         [=](auto d, auto s) { return Bin::LinErode_000(d, s, bt()); }},
        {"LinErode_090", [=](auto d, auto s) { return API::LinErode_090(d, s, rt()); },
         [=](auto d, auto s) { return Bin::LinErode_090(d, s, bt()); }},
        {"LinErode_135", [=](auto d, auto s) { return API::LinErode_135(d, s, rt()); },
         [=](auto d, auto s) { return Bin::LinErode_135(d, s, bt()); }},
        {"LinDilate_000", [=](auto d, auto s) { return API::LinDilate_000(d, s, rt()); },
         [=](auto d, auto s) { return Bin::LinDilate_000(d, s, bt()); }},
        {"LinDilate_045", [=](auto d, auto s) { return API::LinDilate_045(d, s, rt()); },
         [=](auto d, auto s) { return Bin::LinDilate_045(d, s, bt()); }},
        {"LinDilate_090", [=](auto d, auto s) { return API::LinDilate_090(d, s, rt()); },
         [=](auto d, auto s) { return Bin::LinDilate_090(d, s, bt()); }},
        {"LinDilate_135", [=](auto d, auto s) { return API::LinDilate_135(d, s, rt()); },
         [=](auto d, auto s) { return Bin::LinDilate_135(d, s, bt()); }},
        {"Dilate2x2", [=](auto d, auto s) { return API::Dilate2x2(d, s, rt(), false); },
         [=](auto d, auto s) { return Bin::Dilate2x2(d, s, bt(), false); }},
        {"Erode4x4Oct", [=](auto d, auto s) { return API::Erode4x4Oct(d, s, rt(), rt2(), true); },
         [=](auto d, auto s) { return Bin::Erode4x4Oct(d, s, bt(), bt2(), true); }},
        {"Dilate5x5Oct", [=](auto d, auto s) { return API::Dilate5x5Oct(d, s, rt(), rt2()); },
         [=](auto d, auto s) { return Bin::Dilate5x5Oct(d, s, bt(), bt2()); }},
        LX_SAME_ARGS(Dilate3x3_Count, 2),
        LX_SAME_ARGS(Erode3x3Cross_Count, 1),
        LX_SAME_ARGS(Dilate3x3Cross_Count, 2),
        LX_SAME_ARGS(Erode5x5Oct_Count, 1),
        LX_SAME_ARGS(Dilate5x5Oct_Count, 1),
        LX_SAME_ARGS(Erode2x2_Count, 1, false),
        LX_SAME_ARGS(Erode4x4Oct_Count, 1, true),
        LX_SAME_ARGS(Dilate4x4Oct_Count, 2, false),
        LX_SAME_ARGS(Close3x3_Count, 1),
        LX_SAME_ARGS(Open3x3Cross_Count, 1),
        LX_SAME_ARGS(Close3x3Cross_Count, 2),
        LX_SAME_ARGS(Open2x2_Count, 1),
        LX_SAME_ARGS(Close2x2_Count, 1),
        LX_SAME_ARGS(Open4x4Oct_Count, 1),
        LX_SAME_ARGS(Close4x4Oct_Count, 1),
        LX_SAME_ARGS(Open5x5Oct_Count, 1),
        LX_SAME_ARGS(LinErode_000_Count, 2),
        LX_SAME_ARGS(LinErode_045_Count, 1),
        LX_SAME_ARGS(LinErode_090_Count, 2),
        LX_SAME_ARGS(LinErode_135_Count, 1),
        LX_SAME_ARGS(LinDilate_000_Count, 1),
        LX_SAME_ARGS(LinDilate_045_Count, 2),
        LX_SAME_ARGS(LinDilate_090_Count, 1),
        LX_SAME_ARGS(LinDilate_135_Count, 2),
        LX_SAME_ARGS(LinOpen_000_Count, 2),
        LX_SAME_ARGS(LinOpen_045_Count, 1),
        LX_SAME_ARGS(LinOpen_090_Count, 2),
        LX_SAME_ARGS(LinOpen_135_Count, 1),
        LX_SAME_ARGS(LinClose_000_Count, 1),
        LX_SAME_ARGS(LinClose_045_Count, 2),
        LX_SAME_ARGS(LinClose_090_Count, 1),
        LX_SAME_ARGS(Clean2x2, 1, false),
        LX_SAME_ARGS(Clean4x4Oct, 2, true),
        LX_SAME_ARGS(Clean5x5Oct, 1, false),
    };
}

// For every case and both source forms, runs the one-bit operation on laid-out copies. It then
// converts that result to a painted record and requires the run-length call to give the same
// status and an equal record.
TEST(RLEPassThrough, EveryMemberEqualsItsOneBitOperationLabelledAfresh)
{
    // Fixed seed, so a failing case draws the same pictures on every run.
    std::mt19937 rng(9);
    // Constructed once and shared by all cases, so the work pictures keep whatever earlier cases
    // left in them.
    Work work;
    for (const PassCase& c : Cases(work))
        for (bool painted : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (painted ? " painted" : " plain"));
            // rows becomes the source and before becomes the destination's prior content. Both
            // kinds of destination start from the same pixels, so whatever an operation keeps of
            // the old destination is compared too.
            Rows rows = RandomRows(rng, 23, 17), before = RandomRows(rng, 23, 17);
            // The source takes the loop's form. The destination and the expected record are always
            // painted.
            RLEPicture src(painted), dest(true), want(true);
            Load(src.get(), rows, painted);
            Load(dest.get(), before, true);
            BinPicture bsrc, bdest;
            // The one-bit pictures are laid out from the records, not from the rows, so both sides
            // start from exactly the record's pixels.
            LayOut(bsrc, src.get());
            LayOut(bdest, dest.get());
            // The one-bit call runs first, and its status becomes the status the run-length call
            // must match.
            int binStatus = c.bin(bdest.get(), bsrc.get());
            EXPECT_EQ(binStatus, 0);
            // The expected record is the one-bit result converted anew to painted form. The
            // run-length result must match that labelling, not the source's.
            ASSERT_EQ(API::ConvertBinPicBufToPaintedRLE(want.get(), bdest.get()), 0);
            EXPECT_EQ(c.rle(dest.get(), src.get()), binStatus);
            // Compares the run-length result with the expected record through IsEqual.
            EXPECT_TRUE(API::IsEqual(dest.get(), want.get()));
        }
}

// The want record: the binary result in the given form.
void Expect(const SLxRLEPicBuf* got, BinPicture& bin, bool painted)
{
    // The expected record takes the requested form, which lets a caller check that a result came
    // back painted or in the source's form.
    RLEPicture want(painted);
    // The conversion is chosen by form, so the same one-bit result can be checked against either
    // kind of record.
    ASSERT_EQ(painted ? API::ConvertBinPicBufToPaintedRLE(want.get(), bin.get())
                      : API::ConvertBinPicBufToNonPaintedRLE(want.get(), bin.get()),
              0);
    EXPECT_TRUE(API::IsEqual(got, want.get()));
}

// Checks members whose signatures differ from the pass-through pattern. Each block compares
// against the one-bit call on laid-out copies and then checks the result's form through Expect.
TEST(RLEPassThrough, MembersOfOtherShapesEqualTheirOneBitOperations)
{
    std::mt19937 rng(12);
    // 19 by 13 differs from the first test's 23 by 17, so sizes are not fixed by Work.
    const uint32_t w = 19, h = 13;
    for (bool painted : {false, true}) {
        SCOPED_TRACE(painted ? "painted" : "plain");
        // The source and the mask take the loop's form, so each block runs once with plain inputs
        // and once with painted inputs.
        RLEPicture src(painted), mask(painted);
        Load(src.get(), RandomRows(rng, w, h), painted);
        Load(mask.get(), RandomRows(rng, w, h), painted);
        BinPicture bsrc, bmask;
        LayOut(bsrc, src.get());
        LayOut(bmask, mask.get());
        {
            // The destination starts with random content in both kinds. The one-bit status is the
            // one the run-length call must return.
            SCOPED_TRACE("Thickening");
            RLEPicture d(true);
            Load(d.get(), RandomRows(rng, w, h), true);
            BinPicture bd;
            LayOut(bd, d.get());
            const int status = Bin::Thickening(bd.get(), bmask.get(), bsrc.get(), 2, true);
            EXPECT_EQ(API::Thickening(d.get(), mask.get(), src.get(), 2, true), status);
            // Checked in painted form whatever form the inputs had.
            Expect(d.get(), bd, true);
        }
        {
            // Copies are used so src and mask stay unchanged for the later blocks.
            SCOPED_TRACE("And_FillDestAndSource");
            RLEPicture a(painted), b(painted);
            ASSERT_EQ(API::Copy(a.get(), src.get()), 0);
            ASSERT_EQ(API::Copy(b.get(), mask.get()), 0);
            BinPicture ba, bb;
            LayOut(ba, a.get());
            LayOut(bb, b.get());
            // After the call, ba holds the one-bit result that both run-length records are
            // compared against below.
            Bin::And_FillDestAndSource(ba.get(), bb.get());
            API::And_FillDestAndSource(a.get(), b.get());
            Expect(a.get(), ba, true);
            // b is checked against ba too: the run-length call must leave both records holding the
            // same picture, in painted form.
            Expect(b.get(), ba, true);
        }
        {
            // The destination is in the other form and is larger (31 by 22). The result must still
            // equal the one-bit fit and take the source's form.
            SCOPED_TRACE("Copy_FitToDest");
            RLEPicture d(!painted);
            Load(d.get(), RandomRows(rng, 31, 22), !painted);
            BinPicture bd;
            LayOut(bd, d.get());
            Bin::Copy_FitToDest(bd.get(), bsrc.get());
            API::Copy_FitToDest(d.get(), src.get());
            // Rules out passing because both sides came out empty.
            EXPECT_FALSE(API::IsEmpty(d.get()));
            Expect(d.get(), bd, painted);
        }
        {
            // The one-bit side calls the memory-level routine directly, with raw data, explicit
            // sizes and row strides. The destination is 25 by 21 and the source is w by h.
            SCOPED_TRACE("RotateMatrix");
            RLEPicture d(!painted);
            Load(d.get(), RandomRows(rng, 25, 21), !painted);
            BinPicture bd(25, 21); // the destination is cleared first
            const double m[6] = {0.8, -0.6, 3.0, 0.6, 0.8, -2.0};
            const int status = CLxBinPicMemAPI::RotateMatrix(bd->pData, 25, 21, bd->uiWidthBytes,
                                                             bsrc->pData, w, h, bsrc->uiWidthBytes,
                                                             m[0], m[1], m[2], m[3], m[4], m[5]);
            EXPECT_EQ(API::RotateMatrix(d.get(), src.get(), m[0], m[1], m[2], m[3], m[4], m[5]),
                      status);
            // The destination keeps its own width rather than taking the source's 19.
            EXPECT_EQ(d->uiWidth, 25u);
            EXPECT_FALSE(API::IsEmpty(d.get()));
            // The result takes the source's form, not the destination's prior form.
            Expect(d.get(), bd, painted);
        }
        {
            // Both unpackings get the same value, 1234, and must return the same status and give
            // identical pixels.
            SCOPED_TRACE("Unpack1to16, Unpack1to16Expand");
            GreyPicture ours(w, h, 16), theirs(w, h, 16);
            EXPECT_EQ(API::Unpack1to16(&ours.pic, src.get(), 1234),
                      Bin::Unpack1to16(&theirs.pic, bsrc.get(), 1234));
            EXPECT_EQ(ours.pixels(), theirs.pixels());
            // The wide pictures are four larger in each direction, two on each side, matching the
            // expand argument 2.
            GreyPicture wide(w + 4, h + 4, 16), wideTheirs(w + 4, h + 4, 16);
            EXPECT_EQ(API::Unpack1to16Expand(&wide.pic, src.get(), 2),
                      Bin::Unpack1to16Expand(&wideTheirs.pic, bsrc.get(), 2));
            EXPECT_EQ(wide.pixels(), wideTheirs.pixels());
            // With expansion 2, source pixel (5, 5) lands at (7, 7). It must be non-zero exactly
            // when the one-bit source pixel is set.
            EXPECT_EQ(wide.at(2 + 5, 2 + 5) != 0, bsrc.at(5, 5));
        }
        {
            SCOPED_TRACE("Pack16NZto1DExpand");
            // The grey input is two pixels wider and taller than the w by h destination. Both
            // calls get the expand argument 1.
            GreyPicture grey(RandomRows(rng, w + 2, h + 2), 16);
            RLEPicture d(painted);
            Load(d.get(), RandomRows(rng, w, h), painted);
            BinPicture bd;
            LayOut(bd, d.get());
            const int status = Bin::Pack16NZto1DExpand(bd.get(), &grey.pic, 1);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(API::Pack16NZto1DExpand(d.get(), &grey.pic, 1), status);
            // Checked in painted form whatever form the destination had before.
            Expect(d.get(), bd, true);
        }
    }
    // UltimateErosion works on plain pictures and is handed straight on.
    const Rows rows = RandomRows(rng, w, h);
    // Two grey pictures are built from the same rows, so each call reads its own input.
    GreyPicture a(rows, 16), b(rows, 16), outA(w, h, 16), outB(w, h, 16);
    EXPECT_EQ(API::UltimateErosion(&outA.pic, &a.pic, 3),
              Bin::UltimateErosion(&outB.pic, &b.pic, 3));
    EXPECT_EQ(outA.pixels(), outB.pixels());
}

// A plain work picture handed to Erode3x3 must come back painted.
TEST(RLEPassThrough, WorkPicturesComeBackPainted)
{
    RLEPicture src(false), dest(true), tmp(false);
    Load(src.get(), {"####", "####", "####"}, false);
    // The work picture is sized to the 4 by 3 source before use.
    ASSERT_EQ(API::Reinit(tmp.get(), 4, 3), 0);
    ASSERT_EQ(API::Erode3x3(dest.get(), src.get(), tmp.get()), 0);
    EXPECT_TRUE(tmp->bPainted);
}

// Two objects added with IDs 7 and 9 come out of Erode3x3_Count renumbered 1 and 2. Each result
// object has status and fill colour 0 and one run.
TEST(RLEPassThrough, ObjectsAreNumberedAfresh)
{
    RLEPicture src(true), dest(true);
    auto a = MakeObject(7, {{1, 1, 3}, {2, 1, 3}, {3, 1, 3}}, 0, 0x40);
    auto b = MakeObject(9, {{1, 6, 3}, {2, 6, 3}, {3, 6, 3}}, 0, 0x40);
    // Reinit before adding objects so the record has its 10 by 5 size.
    ASSERT_EQ(API::Reinit(src.get(), 10, 5), 0);
    ASSERT_EQ(API::AddObjectKeepID(src.get(), AsObject(a), nullptr), 0);
    ASSERT_EQ(API::AddObjectKeepID(src.get(), AsObject(b), nullptr), 0);
    ASSERT_EQ(API::Erode3x3_Count(dest.get(), src.get(), 1), 0);
    EXPECT_EQ(IdsOf(dest.get()), (std::vector<uint32_t>{1, 2}));
    for (const SLxRLEObject* o : ObjectsOf(dest.get())) {
        EXPECT_EQ(Header(o).uiStatus, 0u);
        EXPECT_EQ(Header(o).uiFillColor, 0u);
        EXPECT_EQ(RunsOf(o).size(), 1u);
    }
}

// Memset(true) fills the record without changing its form. The plain 4 by 3 record becomes three
// runs, one per row, each starting at 0 with length 4. The painted one becomes one object.
TEST(RLEPassThrough, MemsetKeepsTheForm)
{
    RLEPicture plain(false), painted(true);
    Load(plain.get(), {"#...", "....", ".#.#"}, false);
    Load(painted.get(), {"#...", "....", ".#.#"}, true);
    API::Memset(plain.get(), true);
    API::Memset(painted.get(), true);
    EXPECT_FALSE(plain->bPainted);
    ASSERT_EQ(plain->uiRunCount, 3u);
    for (uint32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(plain->pRuns[y].uiXStart, 0u);
        EXPECT_EQ(plain->pRuns[y].uiXLength, 4u);
    }
    EXPECT_TRUE(painted->bPainted);
    EXPECT_EQ(painted->uiObjectCount, 1u);
}

// Rotating by 0.0 into a plain 9 by 7 destination keeps the destination's size but takes the
// painted form of the source. The 2 by 2 block comes out as one object.
TEST(RLEPassThrough, RotateKeepsTheDestinationSizeAndTakesTheSourceForm)
{
    RLEPicture src(true), dest(false);
    Load(src.get(), {"##....", "##....", "......"}, true);
    ASSERT_EQ(API::Reinit(dest.get(), 9, 7), 0);
    ASSERT_EQ(API::Rotate(dest.get(), src.get(), 0.0, false), 0);
    EXPECT_TRUE(dest->bPainted);
    EXPECT_EQ(dest->uiWidth, 9u);
    EXPECT_EQ(dest->uiHeight, 7u);
    EXPECT_EQ(dest->uiObjectCount, 1u);
}

// The destination starts empty and in the other form. The result must equal the row-reversed
// picture in the source's form, so the "#.." of row 0 ends up in row 3.
TEST(RLEPassThrough, FlipCopyVertIntoAnEmptyDestination)
{
    for (bool painted : {false, true}) {
        RLEPicture src(painted), dest(!painted), want(painted);
        Load(src.get(), {"#..", ".#.", "..#", "..."}, painted);
        Load(want.get(), {"...", "..#", ".#.", "#.."}, painted);
        API::FlipCopyVert(dest.get(), src.get());
        EXPECT_TRUE(API::IsEqual(dest.get(), want.get())) << painted;
    }
}

// Each row is reversed in place of the rows: "##..." becomes "...##" and ".#..#" becomes "#..#.".
TEST(RLEPassThrough, FlipCopyHorzIntoAnEmptyDestination)
{
    for (bool painted : {false, true}) {
        RLEPicture src(painted), dest(!painted), want(painted);
        Load(src.get(), {"##...", ".#..#", "....."}, painted);
        Load(want.get(), {"...##", "#..#.", "....."}, painted);
        API::FlipCopyHorz(dest.get(), src.get());
        EXPECT_TRUE(API::IsEqual(dest.get(), want.get())) << painted;
    }
}

// x = 5 equals the width, y = 2 equals the height and x = -1 is negative. Each returns -4 and
// leaves the record equal to its copy.
TEST(RLEPassThrough, SetPixelOutsideLeavesThePictureUntouched)
{
    RLEPicture pic(true), before(true);
    auto a = MakeObject(7, {{0, 1, 2}}, 0, 0x40);
    ASSERT_EQ(API::Reinit(pic.get(), 5, 2), 0);
    ASSERT_EQ(API::AddObjectKeepID(pic.get(), AsObject(a), nullptr), 0);
    ASSERT_EQ(API::Copy(before.get(), pic.get()), 0);
    for (auto [x, y] : {std::pair<int, int>{5, 0}, {0, 2}, {-1, 0}}) {
        EXPECT_EQ(API::SetPixel(pic.get(), x, y, true), -4);
        EXPECT_TRUE(API::IsEqual(pic.get(), before.get()));
    }
    // A pixel inside the picture is set, and afterwards the IDs are 1 and 2, so the object added
    // with ID 7 is renumbered.
    EXPECT_EQ(API::SetPixel(pic.get(), 4, 1, true), 0);
    EXPECT_EQ(IdsOf(pic.get()), (std::vector<uint32_t>{1, 2}));
}

// Or and Xor with a 3 by 1 picture against a 4 by 2 one leave a unchanged. Or_FillDestAndSource
// with an equal-sized b leaves both records equal.
TEST(RLEPassThrough, LogicNeedsEqualSizes)
{
    RLEPicture a(true), b(true), small(true), before(true);
    Load(a.get(), {"##..", "...."}, true);
    Load(b.get(), {"....", "...#"}, true);
    Load(small.get(), {"###"}, true);
    ASSERT_EQ(API::Copy(before.get(), a.get()), 0);
    API::Or(a.get(), small.get());
    API::Xor(a.get(), small.get());
    EXPECT_TRUE(API::IsEqual(a.get(), before.get()));
    API::Or_FillDestAndSource(a.get(), b.get());
    // The union has "##" at the left of row 0 and a lone pixel at the right of row 1. These do not
    // touch, so there are two objects.
    EXPECT_EQ(a->uiObjectCount, 2u);
    EXPECT_TRUE(API::IsEqual(a.get(), b.get()));
}

// The 2 by 2 block at x 3 to 4 is moved by (1, 1) to x 4 to 5 and y 1 to 2, so only (4, 1) stays
// inside the 5 by 2 record. The complement therefore sets every pixel but that one.
TEST(RLEPassThrough, RunsOutsideTheRecordAreClipped)
{
    RLEPicture src(true), dest(true), want(true);
    Load(src.get(), {"...##", "...##"}, true);
    ASSERT_EQ(API::MoveObjects(src.get(), 1, 1), 0);
    API::Complement(dest.get(), src.get());
    Load(want.get(), {"#####", "####."}, true);
    EXPECT_TRUE(API::IsEqual(dest.get(), want.get()));
}

// Operations with a null picture return non-zero, and SetPixel returns -4. The void calls Memset
// and Complement only have to return.
TEST(RLEPassThrough, NullPicturesAreRefused)
{
    RLEPicture pic(true);
    Load(pic.get(), {"##"}, true);
    EXPECT_NE(API::Erode3x3(nullptr, pic.get(), nullptr), 0);
    EXPECT_NE(API::Dilate3x3_Count(pic.get(), nullptr, 1), 0);
    EXPECT_EQ(API::SetPixel(nullptr, 0, 0, true), -4);
    API::Memset(nullptr, true);
    API::Complement(nullptr);
    EXPECT_NE(API::Rotate(nullptr, pic.get(), 1.0, false), 0);
}

// A call whose result replaces a record holding the same objects writes
// them into that record's object area, as labelling in place does: a
// fresh area for a large picture costs more in page faults than the
// labelling itself. Of a call's written pictures the last one lends its
// area (the work picture of Erode3x3); the result is what a record that
// held the source gets from one call.
TEST(RLEPassThrough, ResultsReplacingARecordWriteIntoItsObjectArea)
{
    // A fixed seed gives one 23 by 17 picture used for every case below.
    std::mt19937 rng(41);
    const Rows rows = RandomRows(rng, 23, 17);
    RLEPicture src(true), scratch(true);
    Load(src.get(), rows, true);
    GreyPicture grey(rows);
    BinPicture bin;
    LayOut(bin, src.get());
    // Each case writes into the record it is handed, as destination or, for Erode3x3, as the work
    // picture.
    const struct {
        const char* name;
        std::function<void(SLxRLEPicBuf*)> into;
    } cases[] = {
        {"ConvertBinPicBufToPaintedRLE",
         [&](SLxRLEPicBuf* d) { EXPECT_EQ(API::ConvertBinPicBufToPaintedRLE(d, bin.get()), 0); }},
        {"ConvertPicBufToPaintedRLE",
         [&](SLxRLEPicBuf* d) { EXPECT_EQ(API::ConvertPicBufToPaintedRLE(d, grey.get()), 0); }},
        {"ConvertPicBufToPaintedRLE of a value",
         [&](SLxRLEPicBuf* d) {
             EXPECT_EQ(API::ConvertPicBufToPaintedRLE(d, grey.get(), 255), 0);
         }},
        {"SetPixel", [](SLxRLEPicBuf* d) { EXPECT_EQ(API::SetPixel(d, 4, 4, true), 0); }},
        {"Smooth", [&](SLxRLEPicBuf* d) { EXPECT_EQ(API::Smooth(d, src.get()), 0); }},
        {"Erode3x3 work",
         [&](SLxRLEPicBuf* d) { EXPECT_EQ(API::Erode3x3(scratch.get(), src.get(), d), 0); }},
        {"Memset", [](SLxRLEPicBuf* d) { API::Memset(d, true); }},
        {"Rotate", [&](SLxRLEPicBuf* d) { EXPECT_EQ(API::Rotate(d, src.get(), 30.0, false), 0); }},
        {"FlipCopyHorz", [&](SLxRLEPicBuf* d) { API::FlipCopyHorz(d, src.get()); }},
    };
    // d receives the call twice and want once, both starting as copies of src. d must keep the
    // object area it held after the first call, and its result must equal the single call's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RLEPicture d(true), want(true);
        ASSERT_EQ(API::Copy(d.get(), src.get()), 0);
        ASSERT_EQ(API::Copy(want.get(), src.get()), 0);
        c.into(want.get());
        c.into(d.get());
        // The area is taken after the first call, because that call may still replace the area the
        // copy made.
        const uint8_t* area = d->pObjects;
        ASSERT_NE(area, nullptr);
        c.into(d.get());
        EXPECT_EQ(d->pObjects, area);
        EXPECT_TRUE(API::IsEqual(d.get(), want.get()));
    }
}

} // namespace

namespace
{

// Reads a record back as rows of '#' and '.' by converting it to grey with value 255 and testing
// each pixel for non-zero.
Rows PixelsOfRecord(const SLxRLEPicBuf* rec)
{
    GreyPicture pic(rec->uiWidth, rec->uiHeight);
    // EXPECT rather than ASSERT because the function returns a value, which ASSERT cannot do in
    // gtest.
    EXPECT_EQ(API::ConvertRLEToPicBuf(pic.get(), rec, 255), 0);
    Rows rows(rec->uiHeight, std::string(rec->uiWidth, '.'));
    for (uint32_t y = 0; y < rec->uiHeight; ++y)
        for (uint32_t x = 0; x < rec->uiWidth; ++x)
            rows[y][x] = pic.at(x, y) ? '#' : '.';
    return rows;
}

// Canvas calls keep the destination's form. ResizeCanvas puts the 2 by 2 source at the top left of
// the 4 by 3 plain destination and clears the rest. AdjustCanvas pads a 2 by 2 picture to 3 by 3.
TEST(RLEPassThrough, CanvasOperationsKeepTheirPicturesForm)
{
    RLEPicture src(true), dst(false), pic(false);
    Load(src.get(), {"##", "#."}, true);
    Load(dst.get(), {"####", "####", "####"}, false);
    API::ResizeCanvas(dst.get(), src.get(), 0);
    EXPECT_FALSE(dst->bPainted);
    EXPECT_EQ(PixelsOfRecord(dst.get()), (Rows{"##..", "#...", "...."}));

    Load(pic.get(), {"#.", ".#"}, false);
    API::AdjustCanvas(pic.get(), 3, 3, 0);
    EXPECT_FALSE(pic->bPainted);
    EXPECT_EQ(PixelsOfRecord(pic.get()), (Rows{"#..", ".#.", "..."}));

    // Copies the 2 by 2 source to (2, 1) of dst. Rows 1 and 2 at columns 2 and 3 become "##" and
    // "#.", giving "#.##" and "..#.".
    API::CopyRect(2, 1, 2, 2, dst.get(), 0, 0, src.get());
    EXPECT_EQ(PixelsOfRecord(dst.get()), (Rows{"##..", "#.##", "..#."}));
}

} // namespace
