// Construction, assignment, concatenation, access, capacities and copying
// out; conversions between the two kinds.
#include <algorithm>
#include <iterator>

#include "string_test_support.h"

template <class S> class StringBasics : public ::testing::Test
{
};
// Each test runs once for every string kind in LxStringKinds. XCHAR is the kind's own character
// type and YCHAR is the other kind's.
TYPED_TEST_SUITE(StringBasics, LxStringKinds, LxStringKindNames);

TYPED_TEST(StringBasics, DefaultStringIsEmptyTerminatedAndShared)
{
    using S = TypeParam;
    S a, b;
    EXPECT_EQ(a.GetLength(), 0);
    EXPECT_TRUE(a.IsEmpty());
    // 15 is the smallest capacity. All capacities have the form 2^k - 1, as
    // CapacitiesGrowByDoublingAndNeverShrink checks.
    EXPECT_EQ(a.GetBufferLength(), 15);
    ASSERT_NE(a.GetString(), nullptr);
    EXPECT_EQ(a.GetString()[0], 0);
    // No storage of its own: every empty string shares one buffer.
    EXPECT_EQ(LxStringInspector::Buffer(a), LxStringInspector::Buffer(b));
    EXPECT_EQ(LxStringInspector::Buffer(a), S::Buffer::SharedEmpty());
    // A reservation of zero, or a negative one, allocates nothing either.
    EXPECT_EQ(LxStringInspector::Buffer(S(0)), S::Buffer::SharedEmpty());
    EXPECT_EQ(LxStringInspector::Buffer(S(-3)), S::Buffer::SharedEmpty());
}

TYPED_TEST(StringBasics, Construction)
{
    using S = TypeParam;
    using C = typename S::XCHAR;
    using T = Txt<S>;
    EXPECT_EQ(Utf8(S(T("abc"))), "abc");
    // A reservation only sets the starting capacity: the whole text is taken.
    S reserved(T("abcdef"), 2);
    EXPECT_EQ(Utf8(reserved), "abcdef");
    EXPECT_EQ(Utf8(S(T("abc"), 100)), "abc");
    // A reservation is rounded up to the next capacity of the form 2^k - 1, so 100 gives 127.
    EXPECT_EQ(S(T("abc"), 100).GetBufferLength(), 127);
    // OtherTxt gives the text as the other kind, which is converted; é and € must survive the
    // conversion.
    EXPECT_EQ(Utf8(S(OtherTxt<S>("h\xC3\xA9llo \xE2\x82\xAC"))), "h\xC3\xA9llo \xE2\x82\xAC");
    // A null pointer of either character type gives an empty string.
    EXPECT_TRUE(S(static_cast<const C*>(nullptr)).IsEmpty());
    EXPECT_TRUE(S(static_cast<const typename S::YCHAR*>(nullptr)).IsEmpty());

    S original = Make<S>("abc");
    S copy(original);
    // A copy shares the original's storage, so both return the same pointer.
    EXPECT_EQ(copy.GetString(), original.GetString());
    EXPECT_EQ(Utf8(copy), "abc");
}

TYPED_TEST(StringBasics, Assignment)
{
    using S = TypeParam;
    using C = typename S::XCHAR;
    using Y = typename S::YCHAR;
    using T = Txt<S>;
    S s = Make<S>("abc");
    S t;
    t = s;
    EXPECT_EQ(t.GetString(), s.GetString());
    const S& itself = t;
    // Self-assignment through a reference must keep the text.
    t = itself;
    EXPECT_EQ(Utf8(t), "abc");

    s = T("xyz");
    EXPECT_EQ(Utf8(s), "xyz");
    s = s.GetString(); // its own text: nothing happens
    EXPECT_EQ(Utf8(s), "xyz");
    // The source lies inside s's own storage, one character in, and the result must be its tail.
    s = s.GetString() + 1; // a part of its own text
    EXPECT_EQ(Utf8(s), "yz");
    s = static_cast<const C*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    s = OtherTxt<S>("\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(Utf8(s), "\xC3\xA9t\xC3\xA9");
    s = C('q');
    EXPECT_EQ(Utf8(s), "q");
    // Assigning the character 0 gives an empty string, not a one-character one.
    s = C(0);
    EXPECT_TRUE(s.IsEmpty());
    // A character of the other kind is converted.
    s = Y('r');
    EXPECT_EQ(Utf8(s), "r");
}

TYPED_TEST(StringBasics, Concatenation)
{
    using S = TypeParam;
    using C = typename S::XCHAR;
    using Y = typename S::YCHAR;
    using T = Txt<S>;
    S s;
    s.AddChars(T("abc"), 5); // beyond the text: the whole text
    EXPECT_EQ(Utf8(s), "abc");
    // A count of 0 adds nothing. A null pointer adds nothing even with -1, which elsewhere means
    // the whole text.
    s.AddChars(T("abc"), 0);
    s.AddChars(static_cast<const C*>(nullptr), -1);
    EXPECT_EQ(Utf8(s), "abc");
    // A count below the text's length takes only that many characters: xy of xyz.
    s.AddChars(T("xyz"), 2);
    EXPECT_EQ(Utf8(s), "abcxy");
    // n bounds the read: the array needs no terminator.
    const C unterminated[3] = {C('1'), C('2'), C('3')};
    s.AddChars(unterminated, 3);
    EXPECT_EQ(Utf8(s), "abcxy123");

    s = T("ab");
    // Appending the string to itself doubles the text.
    s.AddString(s); // itself
    EXPECT_EQ(Utf8(s), "abab");
    // Each Add returns the string, so calls chain; OtherTxt texts and Y characters are converted.
    s.AddString(T("c")).AddString(OtherTxt<S>("d")).AddChar(C('e')).AddChar(Y('f'));
    EXPECT_EQ(Utf8(s), "ababcdef");
    // AddChar of 0 adds nothing, so the length stays 8.
    s.AddChar(C(0));
    EXPECT_EQ(s.GetLength(), 8);
    s += S(T("1"));
    s += T("2");
    s += OtherTxt<S>("3");
    s += C('4');
    s += Y('5');
    EXPECT_EQ(Utf8(s), "ababcdef12345");

    s = T("x");
    s.AddChars(s.GetString(), -1);
    EXPECT_EQ(Utf8(s), "xx");
    // Appending its own text while the storage must grow.
    s = T("0123456789abcde"); // capacity 15, full
    // The source starts inside s, whose 15 units are full. s must grow to 31 to hold the 15 + 5 =
    // 20 characters, and the appended text must still be abcde.
    s.AddChars(s.GetString() + 10, -1);
    EXPECT_EQ(Utf8(s), "0123456789abcdeabcde");

    s.Empty();
    s.AddInt(-42).AddChar(C(' ')).AddInt(7);
    EXPECT_EQ(Utf8(s), "-42 7");
    s.Empty();
    // The second argument counts decimals: 1.5 with 2 gives 1.50.
    s.AddDouble(1.5, 2);
    EXPECT_EQ(Utf8(s), "1.50");
    s.Empty();
    // 0 decimals turns 2.0 into 2, -0.125 with 1 decimal gives -0.1, and a negative count falls
    // back to six decimals, giving 1.500000.
    s.AddDouble(2.0, 0).AddChar(C('|')).AddDouble(-0.125, 1).AddChar(C('|')).AddDouble(1.5, -1);
    EXPECT_EQ(Utf8(s), "2|-0.1|1.500000");
}

TYPED_TEST(StringBasics, PlusOperators)
{
    using S = TypeParam;
    using C = typename S::XCHAR;
    using T = Txt<S>;
    const S a = Make<S>("ab"), b = Make<S>("cd");
    EXPECT_EQ(Utf8(a + b), "abcd");
    EXPECT_EQ(Utf8(a + T("x")), "abx");
    EXPECT_EQ(Utf8(T("x") + a), "xab");
    EXPECT_EQ(Utf8(a + C('!')), "ab!");
    EXPECT_EQ(Utf8(C('!') + a), "!ab");
    // Adding the character 0 adds nothing.
    EXPECT_EQ(Utf8(a + C(0)), "ab");
    EXPECT_EQ(Utf8(S() + S()), "");
    // The sum of two short strings has the smallest capacity, 15.
    EXPECT_EQ((a + b).GetBufferLength(), 15);
    // The operators leave their operands unchanged.
    EXPECT_EQ(Utf8(a), "ab");
}

TYPED_TEST(StringBasics, Access)
{
    using S = TypeParam;
    using C = typename S::XCHAR;
    const S s = Make<S>("abc");
    EXPECT_EQ(s.GetAt(0), C('a'));
    EXPECT_EQ(s[2], C('c'));
    // Indexes out of range, whether past the end or negative, give 0.
    EXPECT_EQ(s.GetAt(3), C(0));
    EXPECT_EQ(s.GetAt(-1), C(0));
    EXPECT_EQ(s.GetLastChar(), C('c'));
    EXPECT_EQ(S().GetLastChar(), C(0));
    // The implicit conversion yields the same pointer as GetString.
    const C* text = s;
    EXPECT_EQ(text, s.GetString());
}

TYPED_TEST(StringBasics, CapacitiesGrowByDoublingAndNeverShrink)
{
    using S = TypeParam;
    using C = typename S::XCHAR;
    using T = Txt<S>;
    S s;
    s.AddString(T("0123456789abcdef")); // 16 characters
    // 16 characters exceed 15, so the capacity goes to 31.
    EXPECT_EQ(s.GetBufferLength(), 31);
    EXPECT_EQ(S(100).GetBufferLength(), 127);
    EXPECT_EQ(S(15).GetBufferLength(), 15);
    // A reservation n gets the smallest 2^k - 1 not below n: 15 stays 15, and 16 becomes 31.
    EXPECT_EQ(S(16).GetBufferLength(), 31);
    S p;
    // Preallocate returns 0 and reserves room without adding any text.
    EXPECT_EQ(p.Preallocate(100), 0);
    EXPECT_EQ(p.GetBufferLength(), 127);
    EXPECT_TRUE(p.IsEmpty());

    S grown;
    int last = grown.GetBufferLength();
    for (int i = 0; i < 1000; ++i) {
        grown.AddChar(C('a' + i % 26));
        int capacity = grown.GetBufferLength();
        ASSERT_GE(capacity, grown.GetLength());
        // capacity + 1 is a power of two exactly when it shares no bit with capacity, as in 31 + 1
        // = 32 and 32 & 31 = 0.
        ASSERT_EQ((capacity + 1) & capacity, 0) << capacity; // 2^k - 1
        ASSERT_GE(capacity, last);
        last = capacity;
    }
    // 1000 characters need 1023, the smallest 2^k - 1 at or above 1000.
    EXPECT_EQ(last, 1023);
    // Truncating, deleting, emptying, reassigning, formatting and a smaller Preallocate all keep
    // the capacity at 1023.
    grown.TruncateAt(1);
    EXPECT_EQ(grown.GetBufferLength(), 1023);
    grown.Delete(0, 1);
    EXPECT_EQ(grown.GetBufferLength(), 1023);
    grown = T("abc");
    grown.Empty();
    EXPECT_EQ(grown.GetBufferLength(), 1023);
    grown.Format(T("%d"), 5);
    EXPECT_EQ(grown.GetBufferLength(), 1023);
    EXPECT_EQ(grown.Preallocate(10), 0);
    EXPECT_EQ(grown.GetBufferLength(), 1023);
    // Only Reset brings the capacity back to 15, and it gives the string a buffer of its own
    // rather than the shared empty one.
    grown.Reset();
    EXPECT_EQ(grown.GetBufferLength(), 15);
    EXPECT_TRUE(grown.IsEmpty());
    EXPECT_NE(LxStringInspector::Buffer(grown), S::Buffer::SharedEmpty());
}

TYPED_TEST(StringBasics, ReservedStringDoesNotMoveWithinItsReservation)
{
    using S = TypeParam;
    using C = typename S::XCHAR;
    S s(100);
    s.AddChar(C('x'));
    // The pointer is taken after the first character. A reservation of 100 means 127 units, so the
    // 99 further characters fit and the pointer must not change.
    const C* storage = s.GetString();
    for (int i = 1; i < 100; ++i)
        s.AddChar(C('x'));
    EXPECT_EQ(s.GetString(), storage);
    EXPECT_EQ(s.GetLength(), 100);
}

TYPED_TEST(StringBasics, CopyOutOwnKind)
{
    using S = TypeParam;
    using C = typename S::XCHAR;
    const S s = Make<S>("abcdef");
    C dst[8];
    auto copy = [&](int size) {
        // dst is filled with # first, so a call that writes nothing can be told apart from one
        // that writes only a terminator.
        std::fill(std::begin(dst), std::end(dst), C('#'));
        if constexpr (std::is_same<C, char>::value)
            return s.CopyToBufferA(dst, size);
        else
            return s.CopyToBufferW(dst, size);
    };
    // The size counts the terminator, so 4 units hold 3 characters and the 0. The return value is
    // the number of characters copied.
    EXPECT_EQ(copy(4), 3);
    EXPECT_EQ(std::basic_string<C>(dst), TextOf<C>("abc"));
    EXPECT_EQ(copy(7), 6);
    EXPECT_EQ(std::basic_string<C>(dst), TextOf<C>("abcdef"));
    // More room than needed still copies just the 6 characters.
    EXPECT_EQ(copy(8), 6);
    // Size 1 holds only the terminator. A size of 0 or below writes nothing at all, leaving #.
    EXPECT_EQ(copy(1), 0);
    EXPECT_EQ(dst[0], C(0));
    EXPECT_EQ(copy(0), 0);
    EXPECT_EQ(dst[0], C('#'));
    EXPECT_EQ(copy(-5), 0);
    EXPECT_EQ(dst[0], C('#'));
}

TEST(StringConversion, CopyOutConvertsAndNeverCutsACharacter)
{
    const CLxStringW wide(u"a\u00E9\U0001F600");
    char narrow[16];
    // The return value counts bytes: a (1) + é (2) + the emoji (4) = 7.
    EXPECT_EQ(wide.CopyToBufferA(narrow, 16), 7);
    EXPECT_STREQ(narrow, "a\xC3\xA9\xF0\x9F\x98\x80");
    // Room for 2 bytes: the two-byte e-acute would be cut, so it stays out.
    EXPECT_EQ(wide.CopyToBufferA(narrow, 3), 1);
    EXPECT_STREQ(narrow, "a");
    // 6 bytes leave room for 5. a and é take 3, and the 4-byte emoji would need 7, so it stays
    // out.
    EXPECT_EQ(wide.CopyToBufferA(narrow, 6), 3);
    EXPECT_STREQ(narrow, "a\xC3\xA9");
    // A null destination copies nothing.
    EXPECT_EQ(wide.CopyToBufferA(nullptr, 6), 0);

    const CLxStringA utf8("a\xF0\x9F\x98\x80"
                          "b");
    char16_t units[8];
    // a, the emoji's surrogate pair and b make 4 units.
    EXPECT_EQ(utf8.CopyToBufferW(units, 8), 4);
    EXPECT_EQ(std::u16string(units), u"a\U0001F600b");
    EXPECT_EQ(utf8.CopyToBufferW(units, 3), 1); // never half a surrogate pair
    EXPECT_EQ(std::u16string(units), u"a");
    // The narrow string's own bytes are cut at whole characters as well.
    char bytes[4];
    // With 3 bytes of room, a fits but the 4-byte emoji does not.
    EXPECT_EQ(utf8.CopyToBufferA(bytes, 4), 1);
    EXPECT_STREQ(bytes, "a");
}

TEST(StringConversion, InvalidInputBecomesReplacementCharacter)
{
    // 0xFF is never part of valid UTF-8, so it becomes U+FFFD.
    CLxStringW wide("a\xFF"
                    "b");
    EXPECT_EQ(std::u16string(wide.GetString()), u"a\uFFFDb");
    // A lone high surrogate becomes U+FFFD, which is EF BF BD in UTF-8.
    CLxStringA narrow(u"x\xD800y");
    EXPECT_STREQ(narrow.GetString(), "x\xEF\xBF\xBDy");
    CLxStringW w;
    // A narrow character added alone is converted alone, and 0xC3 without its second byte is
    // incomplete.
    w.AddChar('\xC3'); // half of a UTF-8 character
    EXPECT_EQ(std::u16string(w.GetString()), u"\uFFFD");
    CLxStringA a;
    // A wide character added to a narrow string becomes its UTF-8 bytes.
    a.AddChar(u'\u00E9');
    EXPECT_STREQ(a.GetString(), "\xC3\xA9");
    // Equals compares across the two kinds.
    EXPECT_TRUE(a.Equals(u"\u00E9"));
    EXPECT_TRUE(w.Equals("\xEF\xBF\xBD"));
}

TEST(StringCase, WideUsesUnicodeNarrowOnlyAscii)
{
    CLxStringW w(u"\u00C9COLE \u0391");
    w.MakeLower();
    EXPECT_EQ(std::u16string(w.GetString()), u"\u00E9cole \u03B1");
    // FindNoCase matches the upper-case Alpha against the lowered one at index 6, after é, c, o,
    // l, e and the space.
    EXPECT_EQ(w.FindNoCase(u'\u0391'), 6);
    EXPECT_EQ(w.CompareNoCase(u"\u00C9COLE \u0391"), 0);

    CLxStringA a("\xC3\x89"
                 "COLE");
    // Only ASCII letters change in a narrow string; the two bytes of É stay as they are.
    a.MakeLower();
    EXPECT_STREQ(a.GetString(), "\xC3\x89"
                                "cole");
    a.MakeUpper();
    EXPECT_STREQ(a.GetString(), "\xC3\x89"
                                "COLE");
    // That is why the narrow comparison without case still tells É from é.
    EXPECT_NE(a.CompareNoCase("\xC3\xA9"
                              "cole"),
              0);
}
