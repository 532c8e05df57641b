// The stored contrast and ratio settings: fractions, effective windows,
// comparisons and the variant form, also through the variant XML text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "gnr_picture/assert_capture.h"
#include "gnr_picture/lut/LxLutParam.h"
#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "gnr_system/variant/LxVariant.h"

namespace
{

// Collects the member names of v in index order and converts them with U8. Tests can then check a
// whole member order against one vector of strings.
std::vector<std::string> memberNames(const CLxVariant& v)
{
    std::vector<std::string> names;
    for (int i = 0; i < v.GetCount(); ++i)
        names.push_back(U8(v[i].GetName().GetString()));
    return names;
}

// Returns the name of the variant's run type. The tests compare it with "lx_uint32", "double" and
// "bool".
std::string runTypeOf(const CLxVariant& v)
{
    return v.GetRunType().GetName().GetString();
}

// A record with every field away from its default.
SLxLutParam changedParam()
{
    SLxLutParam p;
    p.uiGradient = 3;
    p.uiOutside = 2;
    p.uiMinSrc = 100;
    p.uiMaxSrc = 60000;
    p.dGammaSrc = 0.45;
    p.uiMinDst = 7;
    p.uiMaxDst = 65000;
    // Each component's values depend on c, so a shifted or swapped block shows up. For example,
    // block 9 gets uiMinSrc 9*11 = 99, which the variant test reads back.
    for (uint32_t c = 0; c < SLxLutParam::kComponents; ++c) {
        SLxCompLutParam& b = p.sCompLutParam[c];
        b.uiMinSrc = uint16_t(c * 11);
        b.uiMaxSrc = uint16_t(65535 - c * 13);
        b.dGammaSrc = 1.0 + c / 64.0;
        b.uiMinDst = uint16_t(c);
        b.uiMaxDst = uint16_t(65000 + c);
    }
    p.bColorOverExp = true;
    p.uiOverExpColor = 0x00FF00;
    return p;
}

// Compares every field exactly. CompareWith is not used here because it lets gammas differ by
// 0.0009, and a round trip must not.
void expectSameFields(const SLxLutParam& a, const SLxLutParam& b)
{
    EXPECT_EQ(a.uiGradient, b.uiGradient);
    EXPECT_EQ(a.uiOutside, b.uiOutside);
    EXPECT_EQ(a.uiMinSrc, b.uiMinSrc);
    EXPECT_EQ(a.uiMaxSrc, b.uiMaxSrc);
    EXPECT_EQ(a.dGammaSrc, b.dGammaSrc);
    EXPECT_EQ(a.uiMinDst, b.uiMinDst);
    EXPECT_EQ(a.uiMaxDst, b.uiMaxDst);
    for (uint32_t c = 0; c < SLxLutParam::kComponents; ++c) {
        // Names the component in each failure message from this loop.
        SCOPED_TRACE(c);
        EXPECT_EQ(a.sCompLutParam[c].uiMinSrc, b.sCompLutParam[c].uiMinSrc);
        EXPECT_EQ(a.sCompLutParam[c].uiMaxSrc, b.sCompLutParam[c].uiMaxSrc);
        EXPECT_EQ(a.sCompLutParam[c].dGammaSrc, b.sCompLutParam[c].dGammaSrc);
        EXPECT_EQ(a.sCompLutParam[c].uiMinDst, b.sCompLutParam[c].uiMinDst);
        EXPECT_EQ(a.sCompLutParam[c].uiMaxDst, b.sCompLutParam[c].uiMaxDst);
    }
    EXPECT_EQ(a.bColorOverExp, b.bColorOverExp);
    EXPECT_EQ(a.uiOverExpColor, b.uiOverExpColor);
}

// ---- Fractions and sample values ----------------------------------------------

TEST(LutParam, FractionsInSixteenBitFixedPoint)
{
    SLxLutParam p;
    // 0.5 * 65535 = 32767.5 is stored as 32767, so the fraction reads back just under one half.
    p.SetMinSrcDbl(0.5);
    EXPECT_EQ(p.uiMinSrc, 32767);
    EXPECT_DOUBLE_EQ(p.GetMinSrcDbl(), 32767 / 65535.0);
    EXPECT_EQ(p.GetMinSrc(8), 127u); // trunc(127.498 + 0.5)
    EXPECT_EQ(p.GetMaxSrc(8), 255u);
    EXPECT_EQ(p.GetMaxSrc(16), 65535u);
    EXPECT_EQ(p.GetMaxDst(12), 4095u);
    // 0.25 * 65535 = 16383.75 is stored as 16383. At 8 bits this gives 16383/65535*255 = 63.75,
    // and adding 0.5 and truncating gives 64. The global destination window here is still at its
    // defaults.
    p.SetCompMaxDstDbl(5, 0.25);
    EXPECT_EQ(p.sCompLutParam[5].uiMaxDst, 16383);
    EXPECT_EQ(p.GetCompMaxDst(5, 8), 64u);
}

TEST(LutParam, FractionsOutsideTheRangeStopAtItsEnds)
{
    // Wrapping in 16 bits would turn 1.5 into 0.5 and -0.25 into 0.75.
    const struct {
        double v;
        uint16_t stored;
    } cases[] = {{1.5, 65535},
                 {1.0, 65535},
                 {-0.25, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {1e300, 65535}};
    // Each case goes through a global setter and a component setter, so both must clamp the same
    // way. NaN ends at 0 and 1e300 at 65535.
    for (const auto& c : cases) {
        SLxLutParam p;
        p.SetMaxSrcDbl(c.v);
        p.SetCompMinDstDbl(0, c.v);
        EXPECT_EQ(p.uiMaxSrc, c.stored) << c.v;
        EXPECT_EQ(p.sCompLutParam[0].uiMinDst, c.stored) << c.v;
    }
}

TEST(LutParam, ComponentWindowIsPlacedInsideTheGlobalWindow)
{
    // The global source window is 0.25..0.75, which is 0.5 wide. Component 2's window of 0.5..1.0
    // maps to 0.25+0.5*0.5 = 0.5 and 0.25+1.0*0.5 = 0.75.
    SLxLutParam p;
    p.SetMinSrcDbl(0.25);
    p.SetMaxSrcDbl(0.75);
    p.SetCompMinSrcDbl(2, 0.5);
    p.SetCompMaxSrcDbl(2, 1.0);
    // The gammas multiply: 2.0 * 0.5 gives component 2 an effective gamma of 1.0.
    p.SetGammaSrc(2.0);
    p.SetCompGammaSrc(2, 0.5);
    EXPECT_NEAR(p.GetMinSrcDbl(2), 0.5, 1e-4);
    EXPECT_NEAR(p.GetMaxSrcDbl(2), 0.75, 1e-4);
    // At 8 bits, 0.5*255 = 127.5 gives 127 and 0.75*255 = 191.25 gives 191.
    EXPECT_EQ(p.GetMinSrc(2, 8), 127u);
    EXPECT_EQ(p.GetMaxSrc(2, 8), 191u);
    EXPECT_DOUBLE_EQ(p.GetGammaSrc(2), 1.0);
    // Component 3 keeps the whole global window.
    EXPECT_NEAR(p.GetMinSrcDbl(3), 0.25, 1e-4);
    EXPECT_NEAR(p.GetMaxSrcDbl(3), 0.75, 1e-4);

    p.SetMinDstDbl(0.0);
    p.SetMaxDstDbl(0.5);
    p.SetCompMaxDstDbl(1, 0.5);
    // A global destination window of 0..0.5 and a component maximum of 0.5 give 0.25.
    EXPECT_NEAR(p.GetMaxDstDbl(1), 0.25, 1e-4);
}

TEST(LutParam, ComponentIndexesBeyondTheBlocksAreReported)
{
    // Four out-of-range calls are made below, two setters and two getters. Each one must report
    // the failed condition once, which gives the count of 4.
    AssertCapture capture;
    SLxLutParam p = changedParam();
    const SLxLutParam before = p;
    p.SetCompMinSrcDbl(64, 0.5);
    p.SetCompGammaSrc(1000, 3.0);
    // An index past the 64 blocks makes the getters answer with default block values: 255 at 8
    // bits and a gamma of 1.0.
    EXPECT_EQ(p.GetCompMaxSrc(64, 8), 255u); // a default block
    EXPECT_DOUBLE_EQ(p.GetCompGammaSrc(64), 1.0);
    // The setters with bad indexes leave the record unchanged.
    EXPECT_TRUE(p.CompareWith(before));
    EXPECT_EQ(capture.count("c < SLxLutParam::kComponents"), 4);
}

// ---- Unit record and comparison ---------------------------------------------------

TEST(LutParam, UnitRecordToleratesTinyGammaChanges)
{
    SLxLutParam p;
    EXPECT_TRUE(p.IsUnit());
    p.dGammaSrc = 1.0005;
    EXPECT_TRUE(p.IsUnit());
    p.dGammaSrc = 1.01;
    EXPECT_FALSE(p.IsUnit());
    p.dGammaSrc = 1.0;
    p.sCompLutParam[63].dGammaSrc = 0.99;
    EXPECT_FALSE(p.IsUnit());
}

TEST(LutParam, UnitRecordIgnoresOutsideAndTheOverExposureColour)
{
    // Each case starts from a default record and changes a single field. Only uiOutside and
    // uiOverExpColor leave the record unit.
    const struct {
        const char* field;
        void (*change)(SLxLutParam&);
        bool unit;
    } cases[] = {
        {"uiOutside", [](SLxLutParam& p) { p.uiOutside = 1; }, true},
        {"uiOverExpColor", [](SLxLutParam& p) { p.uiOverExpColor = 0; }, true},
        {"uiGradient", [](SLxLutParam& p) { p.uiGradient = 1; }, false},
        {"bColorOverExp", [](SLxLutParam& p) { p.bColorOverExp = true; }, false},
        {"uiMaxDst", [](SLxLutParam& p) { p.uiMaxDst = 65534; }, false},
        {"a17 uiMinSrc", [](SLxLutParam& p) { p.sCompLutParam[17].uiMinSrc = 1; }, false},
    };
    for (const auto& c : cases) {
        SLxLutParam p;
        c.change(p);
        EXPECT_EQ(p.IsUnit(), c.unit) << c.field;
    }
}

TEST(LutParam, SetUnitKeepsOutside)
{
    // changedParam sets uiOutside to 2 and uiOverExpColor to 0x00FF00. SetUnit keeps the first and
    // puts the colour back to 255.
    SLxLutParam p = changedParam();
    p.SetUnit();
    EXPECT_TRUE(p.IsUnit());
    EXPECT_EQ(p.uiOutside, 2u);
    EXPECT_EQ(p.uiOverExpColor, 255u);
}

TEST(LutParam, CompareWithLooksAtEveryField)
{
    const SLxLutParam a = changedParam();
    SLxLutParam b = a;
    EXPECT_TRUE(a.CompareWith(b));
    // Gamma changes of 0.0009, in a block and globally, are within CompareWith's tolerance.
    b.sCompLutParam[40].dGammaSrc += 0.0009;
    b.dGammaSrc += 0.0009;
    EXPECT_TRUE(a.CompareWith(b));
    // Unlike IsUnit, CompareWith also counts uiOutside and uiOverExpColor. The last block, 63, is
    // checked too.
    const struct {
        const char* field;
        void (*change)(SLxLutParam&);
    } cases[] = {
        {"uiOutside", [](SLxLutParam& p) { p.uiOutside++; }},
        {"uiOverExpColor", [](SLxLutParam& p) { p.uiOverExpColor++; }},
        {"bColorOverExp", [](SLxLutParam& p) { p.bColorOverExp = false; }},
        {"uiGradient", [](SLxLutParam& p) { p.uiGradient++; }},
        {"dGammaSrc", [](SLxLutParam& p) { p.dGammaSrc += 0.01; }},
        {"a63 uiMaxDst", [](SLxLutParam& p) { p.sCompLutParam[63].uiMaxDst++; }},
    };
    for (const auto& c : cases) {
        SLxLutParam changed = a;
        c.change(changed);
        EXPECT_FALSE(a.CompareWith(changed)) << c.field;
    }
}

// ---- Variants -------------------------------------------------------------------

TEST(LutParamVariant, MembersInTheirOrderWithTheirRunTypes)
{
    // The variant starts out holding a number. Saving keeps its name "contrast" but replaces its
    // content with the member list, and 0 means success.
    CLxVariant v(7, u"contrast");
    ASSERT_EQ(SLxLutParam::SaveToVariant(v, changedParam()), 0);
    EXPECT_EQ(U8(v.GetName().GetString()), "contrast");
    EXPECT_EQ(memberNames(v),
              (std::vector<std::string>{"uiGradient", "uiOutside", "uiMinSrc", "uiMaxSrc",
                                        "dGammaSrc", "uiMinDst", "uiMaxDst", "sCompLutParam",
                                        "bColorOverExp", "uiOverExpColor"}));
    EXPECT_EQ(runTypeOf(v[u"uiMinSrc"]), "lx_uint32");
    EXPECT_EQ(runTypeOf(v[u"dGammaSrc"]), "double");
    EXPECT_EQ(runTypeOf(v[u"bColorOverExp"]), "bool");
    EXPECT_EQ(runTypeOf(v[u"uiOverExpColor"]), "lx_uint32");
    EXPECT_EQ(v[u"uiMaxSrc"].GetLx_uint32(), 60000u);

    const CLxVariant& blocks = v[u"sCompLutParam"];
    ASSERT_EQ(blocks.GetCount(), 64);
    for (int c = 0; c < 64; ++c) {
        char name[16];
        // The blocks are named a00 to a63, with two digits and leading zeros.
        snprintf(name, sizeof name, "a%02i", c);
        ASSERT_EQ(U8(blocks[c].GetName().GetString()), name);
        ASSERT_EQ(memberNames(blocks[c]),
                  (std::vector<std::string>{"uiMinSrc", "uiMaxSrc", "dGammaSrc", "uiMinDst",
                                            "uiMaxDst"}));
    }
    // 9*11 = 99 from changedParam. This shows that block a09 holds component 9's values.
    EXPECT_EQ(blocks[9][u"uiMinSrc"].GetLx_uint32(), 99u);
    EXPECT_EQ(runTypeOf(blocks[9][u"dGammaSrc"]), "double");
}

TEST(LutParamVariant, TargetKeepsItsTypeChangeSetting)
{
    CLxVariant v(7, u"contrast"); // type change off after construction
    ASSERT_FALSE(v.IsEnabledTypeChange());
    ASSERT_EQ(SLxLutParam::SaveToVariant(v, SLxLutParam()), 0);
    EXPECT_FALSE(v.IsEnabledTypeChange());
    // A default record still saves all ten members, so fields at their defaults are written as
    // well.
    EXPECT_EQ(v.GetCount(), 10);

    // Saving again empties the list first.
    v.EnableTypeChange(true);
    ASSERT_EQ(SLxLutParam::SaveToVariant(v, SLxLutParam()), 0);
    EXPECT_TRUE(v.IsEnabledTypeChange());
    // After a second save there are still ten members, not twenty.
    EXPECT_EQ(v.GetCount(), 10);
}

TEST(LutParamVariant, RoundTripThroughTheVariantXmlText)
{
    const SLxLutParam saved = changedParam();
    CLxVariant v;
    // The same variant goes through the wide XML text and through the UTF-8 XML text.
    // Field-by-field equality shows that doubles such as 0.45 and 1+c/64 come back exactly.
    ASSERT_EQ(SLxLutParam::SaveToVariant(v, saved), 0);

    CLxStringW text;
    ASSERT_EQ(CLxXMLAPI::VariantToXMLDocument(text, v), 0);
    CLxVariant back;
    ASSERT_EQ(CLxXMLAPI::VariantFromXML(back, text), 0);
    SLxLutParam loaded;
    ASSERT_EQ(SLxLutParam::LoadFromVariant(loaded, back), 0);
    expectSameFields(loaded, saved);

    CLxStringA utf8;
    ASSERT_EQ(CLxXMLAPI::VariantToXMLDocument_UTF8(utf8, v), 0);
    CLxVariant back8;
    ASSERT_EQ(CLxXMLAPI::VariantFromXML_UTF8(back8, utf8), 0);
    SLxLutParam loaded8;
    ASSERT_EQ(SLxLutParam::LoadFromVariant(loaded8, back8), 0);
    expectSameFields(loaded8, saved);
}

TEST(LutParamVariant, MissingMembersLeaveTheirFields)
{
    const SLxLutParam before = changedParam();
    SLxLutParam p = before;
    // Loading from an empty variant returns 0 and changes no field.
    ASSERT_EQ(SLxLutParam::LoadFromVariant(p, CLxVariant()), 0);
    expectSameFields(p, before);

    // Only some members, one component block.
    CLxVariant v;
    v.Append(CLxVariant(12345u, u"uiMinDst"));
    CLxVariant blocks;
    blocks.SetName(u"sCompLutParam");
    CLxVariant a05;
    a05.SetName(u"a05");
    // The block is found by its name, a05, which maps to component 5. Its other four fields and
    // every other block keep their earlier values.
    a05.Append(CLxVariant(2.5, u"dGammaSrc"));
    blocks.Append(a05);
    v.Append(blocks);
    ASSERT_EQ(SLxLutParam::LoadFromVariant(p, v), 0);
    SLxLutParam expected = before;
    expected.uiMinDst = 12345;
    expected.sCompLutParam[5].dGammaSrc = 2.5;
    expectSameFields(p, expected);
}

TEST(LutParamVariant, WideValuesAreHeldAtTheFieldMaximum)
{
    CLxVariant v;
    // 70000 does not fit in 16 bits and is held at 65535. The int -1 also ends at 65535 rather
    // than 0.
    v.Append(CLxVariant(70000u, u"uiMinSrc"));
    v.Append(CLxVariant(-1, u"uiMaxSrc"));
    // A list where a value belongs is passed over.
    CLxVariant list;
    list.SetName(u"uiMinDst");
    list.Append(CLxVariant(1u, u"x"));
    v.Append(list);
    SLxLutParam p;
    // This value is preset so the test can show that the member holding a list is passed over and
    // the field keeps 9.
    p.uiMinDst = 9;
    ASSERT_EQ(SLxLutParam::LoadFromVariant(p, v), 0);
    EXPECT_EQ(p.uiMinSrc, 65535);
    EXPECT_EQ(p.uiMaxSrc, 65535);
    EXPECT_EQ(p.uiMinDst, 9);
}

TEST(RatioDesc, DefaultsAndVariantForm)
{
    SLxRatioDesc d;
    // By default the numerator and denominator are 0 and the ratio range is 0 to 2.
    EXPECT_EQ(d.uiNumer, 0);
    EXPECT_EQ(d.uiDenom, 0);
    EXPECT_EQ(d.dMin, 0.0);
    EXPECT_EQ(d.dMax, 2.0);

    d.uiNumer = 2;
    d.uiDenom = 1;
    d.uiNumOffset = 10;
    d.uiDenOffset = 20;
    d.dMin = 0.25;
    d.dMax = 4.5;
    CLxVariant v;
    ASSERT_EQ(SLxRatioDesc::SaveToVariant(v, d), 0);
    EXPECT_EQ(memberNames(v), (std::vector<std::string>{"uiNumer", "uiDenom", "uiNumOffset",
                                                        "uiDenOffset", "dMin", "dMax"}));
    EXPECT_EQ(runTypeOf(v[u"uiNumer"]), "lx_uint32");
    EXPECT_EQ(v[u"uiDenOffset"].GetLx_uint32(), 20u);
    EXPECT_EQ(runTypeOf(v[u"dMax"]), "double");

    SLxRatioDesc loaded;
    // The offset is preset to 5, yet it is 0 after loading, so loading clears the offsets even
    // though saving writes them.
    loaded.uiNumOffset = 5;
    ASSERT_EQ(SLxRatioDesc::LoadFromVariant(loaded, v), 0);
    EXPECT_EQ(loaded.uiNumer, 2);
    EXPECT_EQ(loaded.uiDenom, 1);
    EXPECT_EQ(loaded.dMin, 0.25);
    EXPECT_EQ(loaded.dMax, 4.5);
    // Offsets are never taken over.
    EXPECT_EQ(loaded.uiNumOffset, 0);
    EXPECT_EQ(loaded.uiDenOffset, 0);
}

TEST(RatioDesc, MissingMembersLeaveTheirFields)
{
    SLxRatioDesc d;
    d.uiNumer = 3;
    d.dMax = 9.0;
    CLxVariant v;
    // Only uiDenom is given, so uiNumer keeps 3 and dMax keeps 9.0. The 300 does not fit this
    // field.
    v.Append(CLxVariant(300u, u"uiDenom"));
    ASSERT_EQ(SLxRatioDesc::LoadFromVariant(d, v), 0);
    EXPECT_EQ(d.uiNumer, 3);
    EXPECT_EQ(d.uiDenom, 255); // held at the field's maximum
    EXPECT_EQ(d.dMax, 9.0);
}

} // namespace
