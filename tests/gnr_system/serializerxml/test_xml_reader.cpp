// The reader's rules: what each element becomes, XML from other hands, and
// bad texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gnr_system/serializerxml/xml_test_support.h"
#include "gnr_system/string/LxStrStorage.h"
#include "w32_system/LxUtf.h"

namespace
{

// Adds nothing of its own to VariantTest.
class XmlReader : public VariantTest
{
};

// Text of the structure report that a wrong root element or version must produce in
// BadTextsGiveMinus9.
const char* const kStructureReport = "Error: structure of the data inside XML not valid";

// Upper-case VARIANT and VERSION are accepted and make no report.
TEST_F(XmlReader, RootAndVersionIgnoreCase)
{
    CLxVariant v =
        ReadA("<VARIANT VERSION=\"1.0\"><n runtype=\"lx_int32\" value=\"5\"/></VARIANT>");
    EXPECT_EQ(RunTypeOf(v), "lx_int32");
    EXPECT_EQ(NameOf(v), "n");
    EXPECT_EQ(v.GetLx_int32(), 5);
    expectNoReport();
}

// Attribute names match regardless of case, so RUNTYPE and Value still give an lx_int64 of -7.
TEST_F(XmlReader, AttributeNamesIgnoreCase)
{
    CLxVariant v = ReadA(Doc8("<n RUNTYPE=\"lx_int64\" Value=\"-7\"/>"));
    EXPECT_EQ(RunTypeOf(v), "lx_int64");
    EXPECT_EQ(v.GetLx_int64(), -7);
}

// Without a runtype an element becomes a CLxStringW holding its value attribute. With no value
// either, as with e, it becomes an empty string.
TEST_F(XmlReader, MissingRunTypeReadsAsString)
{
    CLxVariant root = ReadA(Doc8("<t value=\"abc\"/>"));
    EXPECT_EQ(RunTypeOf(root), "CLxStringW");
    EXPECT_EQ(TextOf(root), "abc");

    CLxVariant list = ReadA(Doc8("<l runtype=\"CLxListVariant\"><m value=\"x\"/><e/></l>"));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(RunTypeOf(list[0]), "CLxStringW");
    EXPECT_EQ(TextOf(list[0]), "x");
    EXPECT_EQ(RunTypeOf(list[1]), "CLxStringW");
    EXPECT_EQ(TextOf(list[1]), "");
}

// An unknown runtype yields a null variant that keeps the element's name, both at the root and
// inside a list, with no report.
TEST_F(XmlReader, UnknownRunTypeReadsAsNull)
{
    CLxVariant root = ReadA(Doc8("<u runtype=\"unknown\" value=\"\"/>"));
    EXPECT_TRUE(root.IsNull());
    EXPECT_EQ(NameOf(root), "u");

    CLxVariant list = ReadA(Doc8("<l runtype=\"CLxListVariant\"><u runtype=\"unknown\"/></l>"));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(list[0].IsNull());
    EXPECT_EQ(NameOf(list[0]), "u");
    expectNoReport();
}

// An unregistered record-style runtype reads as a CLxListVariant holding its children by name, and
// the same happens at each nested level.
TEST_F(XmlReader, UnregisteredRunTypeReadsAsPlainListWithItsMembers)
{
    CLxVariant v = ReadA(Doc8("<r runtype=\"RLxNobodyRegisteredThis\"><a runtype=\"lx_int32\" "
                              "value=\"1\"/><b runtype=\"RLxNorThis\"><c value=\"z\"/></b></r>"));
    EXPECT_EQ(RunTypeOf(v), "CLxListVariant");
    ASSERT_EQ(v.GetCount(), 2);
    EXPECT_EQ(v[u"a"].GetLx_int32(), 1);
    EXPECT_EQ(RunTypeOf(v[u"b"]), "CLxListVariant");
    EXPECT_EQ(TextOf(v[u"b"][u"c"]), "z");
    expectNoReport();
}

TEST_F(XmlReader, RecordFillsItsMembersAndDropsUnknownOnes)
{
    // TestRecordType is called before reading so the RLxXmlTestRecord run type is known.
    TestRecordType();
    CLxVariant v = ReadA(Doc8("<rec runtype=\"RLxXmlTestRecord\">"
                              "<extra runtype=\"CLxListVariant\"><deep runtype=\"lx_int32\" "
                              "value=\"3\"/></extra>"
                              "<wsLabel runtype=\"CLxStringW\" value=\"set\"/>"
                              "<junk runtype=\"lx_int32\" value=\"9\"/></rec>"));
    EXPECT_EQ(RunTypeOf(v), "RLxXmlTestRecord");
    // Only the record's two members survive: extra and junk are dropped, and Search finds nothing
    // of extra's nested deep.
    ASSERT_EQ(v.GetCount(), 2);
    EXPECT_EQ(v[u"uiCount"].GetLx_uint32(), 7u); // absent from the text: the default
    EXPECT_EQ(TextOf(v[u"wsLabel"]), "set");
    EXPECT_EQ(v.Search(u"deep"), nullptr);
    expectNoReport();
}

TEST_F(XmlReader, RecordMemberKeepsItsRunType)
{
    TestRecordType();
    // The record's member is "lx_uint32": the text's run type does not change it.
    CLxVariant v = ReadA(Doc8("<rec runtype=\"RLxXmlTestRecord\"><uiCount runtype=\"CLxStringW\" "
                              "value=\"4294967295\"/></rec>"));
    // The record's member type wins over the text's CLxStringW, so the value text parses as the
    // largest lx_uint32.
    EXPECT_EQ(RunTypeOf(v[u"uiCount"]), "lx_uint32");
    EXPECT_EQ(v[u"uiCount"].GetLx_uint32(), 4294967295u);
}

// The second top-level element is ignored.
TEST_F(XmlReader, OnlyTheFirstElementCounts)
{
    CLxVariant v = ReadA(Doc8("<a runtype=\"lx_int32\" value=\"1\"/><b runtype=\"lx_int32\" "
                              "value=\"2\"/>"));
    EXPECT_EQ(NameOf(v), "a");
    EXPECT_EQ(v.GetLx_int32(), 1);
}

TEST_F(XmlReader, EmptyVariantLeavesTheTargetAlone)
{
    CLxVariant out(42, u"keep");
    // A document with no element returns 0 and leaves the target's name and value untouched.
    EXPECT_EQ(CLxXMLAPI::VariantFromXML_UTF8(out, CLxStringA(Doc8("").c_str())), 0);
    EXPECT_EQ(NameOf(out), "keep");
    EXPECT_EQ(out.GetLx_int32(), 42);
}

// Reading a string into a double target changes its run type whatever the type-change flag says.
// The flag comes back as it was after both the good read and the truncated -9 one.
TEST_F(XmlReader, TargetKeepsItsTypeChangeSetting)
{
    for (bool enabled : {false, true}) {
        CLxVariant out(1.5, u"x");
        out.EnableTypeChange(enabled);
        EXPECT_EQ(CLxXMLAPI::VariantFromXML_UTF8(
                      out, CLxStringA(Doc8("<s runtype=\"CLxStringW\" value=\"t\"/>").c_str())),
                  0);
        EXPECT_EQ(RunTypeOf(out), "CLxStringW");
        EXPECT_EQ(out.IsEnabledTypeChange(), enabled);
        EXPECT_EQ(CLxXMLAPI::VariantFromXML_UTF8(out, CLxStringA("<variant version=\"1.0\"><a")),
                  -9);
        EXPECT_EQ(out.IsEnabledTypeChange(), enabled);
    }
    expectNoReport();
}

TEST_F(XmlReader, PlainListWithDefaultMembersUpdatesThemByName)
{
    // A record whose member is a plain list with default members: the text's
    // members update those by name, new names are appended.
    CLxVariant x(1, u"x");
    CLxVariant defaults = ListOf(u"lMembers", {x});
    CLxVariant end;
    // The struct's default lMembers list holds x; the text then updates x to 5 and appends y.
    ASSERT_EQ(CLxVariant::RegisterRunType(
                  CLxVariant::CreateStruct(u"RLxXmlTestWithList", &defaults, &end)),
              0);
    CLxVariant v = ReadA(Doc8("<r runtype=\"RLxXmlTestWithList\"><lMembers "
                              "runtype=\"CLxListVariant\"><x runtype=\"lx_int32\" value=\"5\"/>"
                              "<y runtype=\"lx_int32\" value=\"6\"/></lMembers></r>"));
    const CLxVariant& list = v[u"lMembers"];
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[u"x"].GetLx_int32(), 5);
    EXPECT_EQ(list[u"y"].GetLx_int32(), 6);
}

TEST_F(XmlReader, ControlCharacterEscapeIsUndoneForStringsOnly)
{
    CLxVariant v = ReadA(Doc8("<s runtype=\"CLxStringW\" value=\"a\xF3\xB0\x80\x87&#x0009;b\"/>"));
    // The escaped control character in the value comes back as U+0007, and the tab character
    // reference stays a tab.
    EXPECT_EQ(Units(v.GetCLxStringW()), u"a\u0007\tb");
}

// The same tree as written by other tools: attribute order, white space,
// comments, quotes, character references, encodings and byte orders.
TEST_F(XmlReader, XmlFromOtherHandsReadsIntoTheSameTree)
{
    TestRecordType();
    CLxVariant expected =
        ListOf(u"root", {CLxVariant(-5, u"n"), CLxVariant(u"a<b\t\u00E9\U0001F600", u"s"),
                         CLxVariant(CLxListVariant(), u"e")});
    // Append returns the appended record, so its uiCount is set in place to 3.
    expected.Append(CLxVariant(TestRecordType(), u"rec"))[u"uiCount"] = 3u;

    // The text has a byte-order mark, single quotes, spaces around =, comments, an explicit end
    // tag and character references, including one above the BMP.
    const std::string pretty =
        "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"
        "<!-- written by hand -->\n"
        "<variant   version = '1.0' >\n"
        "  <root runtype=\"CLxListVariant\">\n"
        "    <n value=\"-5\" runtype=\"lx_int32\" />\n"
        "    <s value='a&lt;b&#9;&#xE9;&#x1F600;' runtype='CLxStringW'/>\n"
        "    <e runtype=\"CLxListVariant\"/>\n"
        "    <rec runtype=\"RLxXmlTestRecord\"><uiCount value=\"3\" runtype=\"lx_uint32\">"
        "</uiCount><!-- c --></rec>\n"
        "  </root>\n"
        "</variant>\n";
    CLxVariant fromUtf8 = ReadA(pretty);
    EXPECT_TRUE(fromUtf8 == expected) << DumpOf(fromUtf8);
    EXPECT_EQ(NameOf(fromUtf8), "root");

    // The same text in UTF-16, little-endian without a byte-order mark and
    // big-endian with one.
    std::u16string little = LX_Utf8ToUtf16(pretty.substr(3).c_str());
    // substr(3) drops the three-byte UTF-8 mark, so this UTF-16 text has none and must be read
    // without it.
    EXPECT_TRUE(ReadW16(little) == expected);
    std::u16string big = u"\uFEFF" + little;
    // Swapping the two bytes of each unit, mark included, leaves the big-endian form in memory.
    for (char16_t& u : big)
        u = char16_t((u >> 8) | (u << 8));
    EXPECT_TRUE(ReadW16(big) == expected);
    expectNoReport();
}

TEST_F(XmlReader, XmllintReformattedOutputReadsBack)
{
    // Skipped when xmllint is not installed.
    SKIP_WITHOUT_XMLLINT();
    CLxVariant tree = ListOf(u"root", {CLxVariant(u"x\"y&z\r\n", u"s"), CLxVariant(2.5, u"d"),
                                       ListOf(u"inner", {CLxVariant(true, u"b")})});
    ScopedTempDir dir;
    const std::string in = (dir.path() / "in.xml").string();
    std::ofstream(in, std::ios::binary) << BytesOf(DocumentA(tree));
    for (const char* options : {"--format", "--format --encode UTF-16", "--c14n"}) {
        SCOPED_TRACE(options);
        const std::string out = (dir.path() / "out.xml").string();
        // The file paths are quoted for the shell; a nonzero system status fails the case.
        const std::string command =
            std::string("/usr/bin/xmllint ") + options + " '" + in + "' > '" + out + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        std::ifstream file(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        // UTF-16 output is handed over as char16_t units, half the byte count.
        const bool utf16 = std::string(options).find("UTF-16") != std::string::npos;
        int status;
        const CLxVariant back =
            utf16 ? ReadW16(std::u16string(reinterpret_cast<const char16_t*>(bytes.data()),
                                           bytes.size() / 2),
                            &status)
                  : ReadA(bytes, &status);
        EXPECT_EQ(status, 0) << bytes;
        EXPECT_TRUE(back == tree) << DumpOf(back);
    }
}

// Bad texts: a status code, no crash, and a target that still works.
struct SBadCase {
    const char* what;
    std::string text;
    // False means the failure came early enough that name and value stay as they were.
    bool nulled;   // the target is null afterwards (else untouched)
    // True for texts whose root element or version is wrong; only these report.
    bool reported; // the structure report is made
};

TEST_F(XmlReader, BadTextsGiveMinus9)
{
    const std::string good = Doc8("<l runtype=\"CLxListVariant\"><a runtype=\"lx_int32\" "
                                  "value=\"1\"/></l>");
    const std::vector<SBadCase> cases = {
        {"empty text", "", false, false},
        {"no XML at all", "hello", false, false},
        {"truncated", good.substr(0, good.size() - 5), true, false},
        {"wrong root", "<variants version=\"1.0\"><a value=\"1\"/></variants>", true, true},
        {"wrong version", "<variant version=\"2.0\"><a value=\"1\"/></variant>", true, true},
        {"no version", "<variant><a value=\"1\"/></variant>", true, true},
        {"invalid UTF-8", Doc8("<a value=\"\xFF\"/>"), true, false},
        {"mismatched tags", Doc8("<a runtype=\"CLxListVariant\"></b>"), true, false},
        {"junk after the document", good + "<x/>", true, false},
        {"undefined entity", Doc8("<a value=\"&nope;\"/>"), true, false},
    };
    for (const SBadCase& c : cases) {
        SCOPED_TRACE(c.what);
        CLxVariant out(17, u"target");
        EXPECT_EQ(CLxXMLAPI::VariantFromXML_UTF8(out, c.text.data(), c.text.size()), -9);
        if (c.nulled) {
            EXPECT_TRUE(out.IsNull());
        } else {
            EXPECT_EQ(out.GetLx_int32(), 17);
            EXPECT_EQ(NameOf(out), "target");
        }
        // Whatever the failure, the target ends with type change disabled.
        EXPECT_FALSE(out.IsEnabledTypeChange());
        if (c.reported)
            EXPECT_EQ(report(), (SReport{"true", kStructureReport}));
        else
            expectNoReport();
        // Still usable: a good text reads into it.
        EXPECT_EQ(CLxXMLAPI::VariantFromXML_UTF8(out, good.data(), good.size()), 0);
        // After the good read the target holds the list, so member a is found.
        EXPECT_EQ(out[u"a"].GetLx_int32(), 1);
    }
}

TEST_F(XmlReader, EveryTruncationFails)
{
    const std::string good =
        Doc8("<l runtype=\"CLxListVariant\"><a runtype=\"lx_int32\" value=\"1\"/>"
             "<s runtype=\"CLxStringW\" value=\"\xC3\xA9\"/></l>");
    // The UTF-16 copy also contains the two-byte é, so UTF-8 cuts fall inside it while UTF-16 cuts
    // count whole units.
    const CLxStringW goodW = LX_Utf8ToUtf16(good.c_str()).c_str();
    for (size_t n = 0; n < good.size(); ++n) {
        CLxVariant out;
        ASSERT_EQ(CLxXMLAPI::VariantFromXML_UTF8(out, good.data(), n), -9) << n;
    }
    for (int n = 0; n < goodW.GetLength(); ++n) {
        CLxVariant out;
        ASSERT_EQ(CLxXMLAPI::VariantFromXML(out, goodW.GetString(), size_t(n)), -9) << n;
    }
    // An odd byte count leaves half a UTF-16 unit.
    CLxVariant out;
    // The UTF-16 text handed over as bytes, one short, so the last unit is half there.
    EXPECT_EQ(CLxXMLAPI::VariantFromXML_UTF8(out, reinterpret_cast<const char*>(goodW.GetString()),
                                             size_t(goodW.GetLength()) * 2 - 1),
              -9);
    expectNoReport();
}

// Lone high and low surrogates, U+FFFF and U+0001 are each refused with -9.
TEST_F(XmlReader, InvalidUtf16Fails)
{
    const std::u16string head =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><variant version=\"1.0\"><s value=\"";
    for (const std::u16string& bad :
         {std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)),
          std::u16string(u"\uFFFF"), std::u16string(u"\u0001")}) {
        int status;
        ReadW16(head + bad + u"\"/></variant>", &status);
        EXPECT_EQ(status, -9);
    }
    // UTF-8 bytes handed to the UTF-16 reader are no UTF-16.
    const std::string utf8 = Doc8("<s value=\"x\"/>");
    int status;
    // The UTF-8 bytes reinterpreted two at a time as char16_t units.
    ReadW16(std::u16string(reinterpret_cast<const char16_t*>(utf8.data()), utf8.size() / 2),
            &status);
    EXPECT_EQ(status, -9);
}

TEST_F(XmlReader, NestingIsBounded)
{
    const auto nested = [](int levels) {
        std::string body;
        for (int i = 0; i < levels; ++i)
            body += "<l runtype=\"CLxListVariant\">";
        for (int i = 0; i < levels; ++i)
            body += "</l>";
        return Doc8(body);
    };
    CLxVariant out;
    // Nesting exactly LX_VARIANT_XML_MAX_DEPTH lists deep reads with status 0 and no report.
    const std::string deepest = nested(LX_VARIANT_XML_MAX_DEPTH);
    EXPECT_EQ(CLxXMLAPI::VariantFromXML_UTF8(out, deepest.data(), deepest.size()), 0);
    expectNoReport();

    for (int levels : {LX_VARIANT_XML_MAX_DEPTH + 1, 100000}) {
        SCOPED_TRACE(levels);
        CLxVariant target(1, u"t");
        const std::string text = nested(levels);
        EXPECT_EQ(CLxXMLAPI::VariantFromXML_UTF8(target, text.data(), text.size()), -9);
        // One level too deep or 100000 levels deep fails with -9 and nulls the target.
        EXPECT_TRUE(target.IsNull());
        // Hostile input fails no assertion: a trace record says why, in a
        // release build as in a debug one.
        bool traced = false;
        for (const std::string& output : outputs()) {
            EXPECT_EQ(std::string::npos, output.find("Debug Assertion Failed")) << output;
            // The trace text names 256 elements as the depth limit.
            traced = traced || output.find("Variant XML not read: it nests deeper than 256 "
                                           "elements.") != std::string::npos;
        }
        EXPECT_TRUE(traced);
    }
}

TEST_F(XmlReader, EntityExpansionIsRefused)
{
    // The "billion laughs": expat's amplification limit stops it.
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE variant [<!ENTITY a0 \"xxxxxxxxxx\">";
    // Each entity repeats the one before it ten times, so a0's 10 characters grow to 10^10
    // characters in a9.
    for (int i = 1; i < 10; ++i) {
        const std::string prev = "&a" + std::to_string(i - 1) + ";";
        std::string body;
        for (int k = 0; k < 10; ++k)
            body += prev;
        text += "<!ENTITY a" + std::to_string(i) + " \"" + body + "\">";
    }
    text += "]><variant version=\"1.0\"><s value=\"&a9;\"/></variant>";
    CLxVariant out;
    EXPECT_EQ(CLxXMLAPI::VariantFromXML_UTF8(out, text.data(), text.size()), -9);
}

// Variants drop a string they cannot store: a read whose storage is
// refused anywhere fails with -3 instead of giving a tree without it.
TEST_F(XmlReader, RefusedStorageFailsTheRead)
{
    // Two strings long enough to need storage, one in a nested list, so refusal can strike at
    // several points.
    const std::string text =
        Doc8("<r runtype=\"RLxNobodyRegisteredThis\"><a value=\"a string longer than sixteen\"/>"
             "<b runtype=\"lx_int32\" value=\"7\"/><c runtype=\"CLxListVariant\"><d value=\"one "
             "more string that needs its own storage\"/></c></r>");
    const std::string whole = DumpOf(ReadA(text));
    int refused = 0;
    // LX_StrStorageFailAfter(n) is raised until a read succeeds. Every earlier n must give -3, and
    // the first success must match the unrestricted dump.
    for (int n = 0; n < 1000; ++n) {
        int status = 0;
        LX_StrStorageFailAfter(n);
        const CLxVariant got = ReadA(text, &status);
        // The limit is lifted before any assertion can stop the test, so later tests run with
        // storage working.
        LX_StrStorageFailAfter(-1);
        if (status == 0) {
            EXPECT_EQ(DumpOf(got), whole) << n;
            break;
        }
        ASSERT_EQ(status, -3) << n;
        ++refused;
    }
    // At least one refused read shows the reads really depend on string storage.
    EXPECT_GT(refused, 0);
}

TEST_F(XmlReader, NullTextIsEmpty)
{
    CLxVariant out(3, u"t");
    // A null text of length 0 gives -9 from both entry points and leaves the target's value 3 as
    // it was.
    EXPECT_EQ(CLxXMLAPI::VariantFromXML_UTF8(out, nullptr, 0), -9);
    EXPECT_EQ(CLxXMLAPI::VariantFromXML(out, nullptr, 0), -9);
    EXPECT_EQ(out.GetLx_int32(), 3);
}

} // namespace
