// The writer: the documents to the byte in both encodings, and xmllint's
// verdict on everything it writes.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "gnr_system/serializerxml/xml_test_support.h"
#include "gnr_system/string/LxStrStorage.h"

namespace
{

// Adds nothing of its own to VariantTest.
class XmlWriter : public VariantTest
{
};

// root (list): n = 5, s = "a<b", e = empty list, b = true, d = 0.1
CLxVariant SmallTree()
{
    // The order of these five members is the order of the elements in the expected documents
    // below. The empty list e is there to show that an empty list is written with an opening and a
    // closing tag, never self-closed.
    return ListOf(u"root", {CLxVariant(5, u"n"), CLxVariant(u"a<b", u"s"),
                            CLxVariant(CLxListVariant(), u"e"), CLxVariant(true, u"b"),
                            CLxVariant(0.1, u"d")});
}

TEST_F(XmlWriter, SmallTreeUtf16ToTheByte)
{
    const CLxStringW text = DocumentW(SmallTree());
    // The UTF-16 writer gives doubles 15 fixed decimals, so 0.1 becomes 0.100000000000000, while
    // the UTF-8 writer below writes 0.1. Both turn the < in s into the reference &#x003C;.
    EXPECT_EQ(Units(text),
              u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><variant version=\"1.0\">"
              u"<root runtype=\"CLxListVariant\"><n runtype=\"lx_int32\" value=\"5\"/>"
              u"<s runtype=\"CLxStringW\" value=\"a&#x003C;b\"/>"
              u"<e runtype=\"CLxListVariant\"></e><b runtype=\"bool\" value=\"true\"/>"
              u"<d runtype=\"double\" value=\"0.100000000000000\"/></root></variant>");
    // Stored little-endian, the byte-order mark first.
    EXPECT_EQ(BytesOf(text).substr(0, 4), std::string("\xFF\xFE<\0", 4));
    expectNoReport();
}

TEST_F(XmlWriter, SmallTreeUtf8ToTheByte)
{
    // Unlike the UTF-16 form, the bytes start directly with the declaration, with no byte-order
    // mark.
    EXPECT_EQ(BytesOf(DocumentA(SmallTree())),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><variant version=\"1.0\">"
              "<root runtype=\"CLxListVariant\"><n runtype=\"lx_int32\" value=\"5\"/>"
              "<s runtype=\"CLxStringW\" value=\"a&#x003C;b\"/>"
              "<e runtype=\"CLxListVariant\"></e><b runtype=\"bool\" value=\"true\"/>"
              "<d runtype=\"double\" value=\"0.1\"/></root></variant>");
    expectNoReport();
}

TEST_F(XmlWriter, ElementAloneIsAppended)
{
    CLxStringW w(u"x");
    // The element writers return 0 on success and append one bare element to whatever the string
    // already holds. They add no declaration and no variant wrapper, so the leading x stays in
    // front.
    EXPECT_EQ(CLxXMLAPI::VariantToXML(w, CLxVariant(-3, u"i")), 0);
    EXPECT_EQ(Units(w), u"x<i runtype=\"lx_int32\" value=\"-3\"/>");
    CLxStringA a("x");
    EXPECT_EQ(CLxXMLAPI::VariantToXML_UTF8(a, CLxVariant(CLxListVariant(), u"l")), 0);
    EXPECT_EQ(BytesOf(a), "x<l runtype=\"CLxListVariant\"></l>");
}

// One value element per case: the variant and its exact value text in both
// encodings.
struct SValueCase {
    const char* what;
    CLxVariant value;
    // The text between the quotes of value="..." from the UTF-16 writer, compared unit by unit.
    std::u16string utf16;
    // The same text from the UTF-8 writer, as raw bytes. Doubles may differ between the two
    // encodings, as with 1.5 against 1.500000000000000.
    std::string utf8;
};

// Each case is written alone in both encodings by ValueTexts, and again inside whole documents by
// the xmllint test and the refused-storage test, so a new case is covered by all three.
std::vector<SValueCase> ValueCases()
{
    const unsigned char abc[] = {'a', 'b', 'c'};
    // Reserved characters become four-hex-digit references: upper-case for < " &, lower-case for
    // CR, LF and tab. A control such as U+0007 moves to U+F0007, with high surrogate 0xD800 +
    // (0xE0007 >> 10) = 0xDB80 and low surrogate 0xDC00 + 0x007 = 0xDC07, or F3 B0 80 87 in UTF-8.
    // Lone surrogates and U+FFFE become U+FFFD.
    return {
        {"every escaped character, > and ' kept", CLxVariant(u"<\"&\r\n\t>'", u"v"),
         u"&#x003C;&#x0022;&#x0026;&#x000d;&#x000a;&#x0009;>'",
         "&#x003C;&#x0022;&#x0026;&#x000d;&#x000a;&#x0009;>'"},
        {"an ampersand before # is escaped too", CLxVariant(u"&#x41;", u"v"), u"&#x0026;#x41;",
         "&#x0026;#x41;"},
        {"a control character becomes U+F0000 + code", CLxVariant(u"a\u0007b", u"v"),
         u"a\xDB80\xDC07"
         u"b",
         "a\xF3\xB0\x80\x87"
         "b"},
        {"non-BMP text keeps its pair, 4 bytes in UTF-8", CLxVariant(u"\U0001F600", u"v"),
         u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"a lone surrogate cannot travel",
         CLxVariant(u"a\xD800"
                    u"b\xDC00",
                    u"v"),
         u"a\uFFFD"
         u"b\uFFFD",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {"U+FFFE is no XML character", CLxVariant(u"\uFFFE", u"v"), u"\uFFFD", "\xEF\xBF\xBD"},
        {"bytes as Base64", CLxVariant(CLxByteArray(abc, 3, 1024), u"v"), u"YWJj", "YWJj"},
        {"an empty byte array", CLxVariant(CLxByteArray(), u"v"), u"", ""},
        {"a null variant", CLxVariant(), u"", ""},
        {"lx_uint32 max", CLxVariant(4294967295u, u"v"), u"4294967295", "4294967295"},
        {"lx_int64 min", CLxVariant(std::numeric_limits<lx_int64>::min(), u"v"),
         u"-9223372036854775808", "-9223372036854775808"},
        {"lx_uint64 max", CLxVariant(std::numeric_limits<lx_uint64>::max(), u"v"),
         u"18446744073709551615", "18446744073709551615"},
        {"false", CLxVariant(false, u"v"), u"false", "false"},
        {"voidPtr in lower-case hex", CLxVariant(reinterpret_cast<void*>(0xBEEF), u"v"), u"beef",
         "beef"},
        {"a double %.15f cannot carry", CLxVariant(1e-20, u"v"), u"1e-20", "1e-20"},
        {"a double with 17 digits", CLxVariant(0.1 + 0.2, u"v"), u"0.30000000000000004",
         "0.30000000000000004"},
        {"1.5", CLxVariant(1.5, u"v"), u"1.500000000000000", "1.5"},
        {"NaN", CLxVariant(std::nan(""), u"v"), u"nan", "nan"},
        {"-inf", CLxVariant(-HUGE_VAL, u"v"), u"-inf", "-inf"},
    };
}

// The value="..." part of a one-element text.
template <class S> S ValueOf(const S& element, const S& head)
{
    // The result starts right after the first value=" and ends at the last quote of the element.
    // That quote closes the value because the writer escapes every quote inside it as &#x0022;,
    // and value is the last attribute of a one-element text.
    const size_t at = element.find(head) + head.size();
    return element.substr(at, element.rfind(typename S::value_type('"')) - at);
}

TEST_F(XmlWriter, ValueTexts)
{
    for (const SValueCase& c : ValueCases()) {
        SCOPED_TRACE(c.what);
        CLxStringW w;
        CLxXMLAPI::VariantToXML(w, c.value);
        EXPECT_EQ(ValueOf(Units(w), std::u16string(u"value=\"")), c.utf16);
        CLxStringA a;
        CLxXMLAPI::VariantToXML_UTF8(a, c.value);
        EXPECT_EQ(ValueOf(BytesOf(a), std::string("value=\"")), c.utf8);
    }
}

TEST_F(XmlWriter, RecordKeepsItsRunTypeName)
{
    // The record's element carries its own run-type name, RLxXmlTestRecord, rather than
    // CLxListVariant, and its members follow in order as children.
    CLxVariant record(TestRecordType(), u"rec");
    EXPECT_EQ(BytesOf(DocumentA(record)),
              Doc8("<rec runtype=\"RLxXmlTestRecord\"><uiCount runtype=\"lx_uint32\" value=\"7\"/>"
                   "<wsLabel runtype=\"CLxStringW\" value=\"none\"/></rec>"));
}

TEST_F(XmlWriter, NumbersIgnoreTheLocale)
{
    CLxStringA a;
    CLxStringW w;
    {
        // Both writes happen while the decimal-comma locale is in force, yet the checks after the
        // block still expect a decimal point.
        ScopedCommaLocale comma;
        if (!comma.active())
            LXTEST_SKIP_WITHOUT_TOOL() << "no locale with a decimal comma (localedef, locales)";
        CLxXMLAPI::VariantToXML_UTF8(a, CLxVariant(0.25, u"d"));
        CLxXMLAPI::VariantToXML(w, CLxVariant(0.25, u"d"));
    }
    EXPECT_EQ(BytesOf(a), "<d runtype=\"double\" value=\"0.25\"/>");
    EXPECT_EQ(Units(w), u"<d runtype=\"double\" value=\"0.250000000000000\"/>");
}

// Every document the writer makes is well-formed XML to an outside parser.
TEST_F(XmlWriter, XmllintAcceptsEveryDocument)
{
    SKIP_WITHOUT_XMLLINT();
    std::vector<std::string> documents;
    CLxVariant all(CLxListVariant(), u"all");
    for (const SValueCase& c : ValueCases()) {
        // Each case is first written alone as a whole document in both encodings, and then all
        // cases are collected together into one list.
        documents.push_back(BytesOf(DocumentW(c.value)));
        documents.push_back(BytesOf(DocumentA(c.value)));
        all.Append(c.value);
    }
    CLxStringW controls;
    // Units 1 to 0x1F go into one value, so tab, LF and CR (which are escaped) and every other
    // control (moved to U+F0000 + code) are all present.
    for (char16_t c = 1; c < 0x20; ++c)
        controls += c;
    all.Append(CLxVariant(controls, u"controls"));
    all.Append(CLxVariant(TestRecordType(), u"rec"));
    all.Append(CLxVariant(CLxListVariant(), u"empty"));
    // A null variant written as a whole document is checked as well.
    for (const CLxVariant& tree : {SmallTree(), all, CLxVariant()}) {
        documents.push_back(BytesOf(DocumentW(tree)));
        documents.push_back(BytesOf(DocumentA(tree)));
    }
    // XmllintComplaints gives an empty string when xmllint accepts every document.
    EXPECT_EQ(XmllintComplaints(documents), "");
}

// Every string storage request the writer makes is refused in turn: the
// writer either delivers the whole text or says -3 and leaves the caller's
// text as it was, never a document with a part missing.
TEST_F(XmlWriter, RefusedStorageGivesMinusThreeAndLeavesTheTextAlone)
{
    // SmallTree with every value case appended to it.
    CLxVariant tree = SmallTree();
    for (const SValueCase& c : ValueCases())
        tree.Append(c.value);
    struct SWriter {
        const char* name;
        std::function<int(CLxStringW&, CLxStringA&)> write;
        bool utf8;
        bool appends; // to the text it is given, else replaces it
    };
    // The document writers replace the text they are given, while the element writers append to
    // it, as ElementAloneIsAppended shows.
    const SWriter writers[] = {
        {"document",
         [&](CLxStringW& w, CLxStringA&) { return CLxXMLAPI::VariantToXMLDocument(w, tree); },
         false, false},
        {"UTF-8 document",
         [&](CLxStringW&, CLxStringA& a) { return CLxXMLAPI::VariantToXMLDocument_UTF8(a, tree); },
         true, false},
        {"element", [&](CLxStringW& w, CLxStringA&) { return CLxXMLAPI::VariantToXML(w, tree); },
         false, true},
        {"UTF-8 element",
         [&](CLxStringW&, CLxStringA& a) { return CLxXMLAPI::VariantToXML_UTF8(a, tree); }, true,
         true},
    };
    for (const SWriter& writer : writers) {
        SCOPED_TRACE(writer.name);
        CLxStringW whole;
        CLxStringA wholeA;
        // An unhindered run gives the reference text that the later successful run must equal.
        ASSERT_EQ(writer.write(whole, wholeA), 0);
        // This is what the caller's text holds before each call: kept as UTF-8 bytes, or as the
        // little-endian UTF-16 bytes that BytesOf gives for a wide string.
        const std::string kept = writer.utf8 ? "kept" : std::string("k\0e\0p\0t\0", 8);
        // Element writers leave kept in front of the text; document writers drop it.
        const std::string expected =
            (writer.appends ? kept : "") + (writer.utf8 ? BytesOf(wholeA) : BytesOf(whole));
        int refused = 0;
        // Each pass moves the refused request one further along. The first pass that returns 0
        // must give the whole reference text; every earlier pass must give -3 and leave the text
        // untouched. The count of 100000 only bounds the loop.
        for (int n = 0; n < 100000; ++n) {
            CLxStringW w(u"kept");
            CLxStringA a("kept");
            LX_StrStorageFailAfter(n);
            const int status = writer.write(w, a);
            // Refusals are switched off before the result is read, so only the writer's own
            // requests meet them.
            LX_StrStorageFailAfter(-1);
            const std::string got = writer.utf8 ? BytesOf(a) : BytesOf(w);
            if (status == 0) {
                EXPECT_EQ(got, expected) << n;
                break;
            }
            ASSERT_EQ(status, -3) << n;
            ASSERT_EQ(got, kept) << n;
            ++refused;
        }
        // At least one pass must have been refused, otherwise nothing was tested.
        EXPECT_GT(refused, 0);
        bool logged = false;
        // Some text captured by outputs() must carry the writer's message about the whole text.
        for (const std::string& text : outputs())
            logged = logged || text.find("no memory for the whole text") != std::string::npos;
        EXPECT_TRUE(logged);
    }
}

} // namespace
