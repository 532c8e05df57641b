/*
 * Converts text between UTF-8, UTF-16 and the narrow and wide string classes, and reads a leading
 * decimal number from a string. Each conversion first builds its result in a standard string, then
 * hands it to Store, which writes the target only once the whole text fits. A false return can
 * mean either of two things: the input was ill-formed, in which case the target still gets the
 * replaced or truncated text, or storage was refused, in which case the target is unchanged. A
 * std::bad_alloc from the standard strings is caught and counted through lxmem::NoteRefusedBlock,
 * as a refused block.
 */
#include "gnr_system/string/LxStringUtils.h"

#include <climits>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <type_traits>

#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool IsLowSurrogate(char32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Expects a scalar value up to U+10FFFF that is not a surrogate; the callers only pass such
// values. For example, U+1F600 minus 0x10000 is 0xF600, which gives 0xD800|0x3D = 0xD83D and then
// 0xDC00|0x200 = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        cp -= 0x10000;
        out += char16_t(0xD800 | (cp >> 10));
        out += char16_t(0xDC00 | (cp & 0x3FF));
    }
}

// For example, U+00E9 takes the two-byte branch: 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) =
// 0xA9.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Replaces the string's text; false, the string as it was, when the storage
// was refused.
template <class C> bool Store(CLxStringT<C>& out, const C* text, size_t length)
{
    // The text is built in a temporary, so a refused AddChars leaves out untouched. A refusal is
    // detected as a length shorter than asked for.
    CLxStringT<C> stored;
    stored.AddChars(text, int(length));
    if (size_t(stored.GetLength()) != length)
        return false;
    out = stored;
    return true;
}

// Decodes at most maxBytes bytes (up to a zero byte). Ill-formed parts are
// replaced in the way Unicode recommends (one U+FFFD per maximal subpart), so
// that a damaged byte never swallows the well-formed character after it.
bool DecodeUtf8(const char* text, size_t maxBytes, CLxStringW& out)
try {
    std::u16string decoded;
    bool wellFormed = true;
    char32_t cp = 0;
    int needed = 0;                      // continuation bytes still expected
    unsigned lower = 0x80, upper = 0xBF; // range of the next continuation byte

    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // A null text or a zero first byte ends the loop at once, which yields an empty string and
    // true.
    for (size_t i = 0; p && i < maxBytes && p[i] != 0;) {
        unsigned b = p[i];
        if (needed == 0) {
            ++i;
            if (b < 0x80) {
                decoded += char16_t(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                needed = 2;
                cp = b & 0x0F;
                lower = b == 0xE0 ? 0xA0 : 0x80; // no overlong forms
                upper = b == 0xED ? 0x9F : 0xBF; // no encoded surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                needed = 3;
                cp = b & 0x07;
                lower = b == 0xF0 ? 0x90 : 0x80; // no overlong forms
                upper = b == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
            } else {
                decoded += char16_t(kReplacement);
                wellFormed = false;
            }
            continue;
        }
        // i is not advanced here. For example, E0 80 41: 80 is below the A0 bound, so one U+FFFD
        // is added, 80 is then re-read as a lead byte and gives a second U+FFFD, and 41 becomes
        // 'A'.
        if (b < lower || b > upper) {
            // The sequence ends here; this byte starts the next one.
            decoded += char16_t(kReplacement);
            wellFormed = false;
            needed = 0;
            lower = 0x80;
            upper = 0xBF;
            continue;
        }
        ++i;
        lower = 0x80;
        upper = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        if (--needed == 0)
            AppendUtf16(decoded, cp);
    }
    // A sequence cut short by the zero byte or by maxBytes, such as E2 82, adds one final U+FFFD.
    if (needed != 0) {
        decoded += char16_t(kReplacement);
        wellFormed = false;
    }
    return Store(out, decoded.data(), decoded.size()) && wellFormed;
} catch (const std::bad_alloc&) {
    lxmem::NoteRefusedBlock();
    return false;
}

template <class C> bool IsAsciiSpace(C c)
{
    // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
    // return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The leading decimal number of text[0..n), as described in the header.
template <class T, class C> bool ParseNumber(const C* text, int n, T& value)
{
    int i = 0;
    while (i < n && IsAsciiSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (negative && !std::is_signed<T>::value)
        return false;

    // The magnitude may reach the limit of the negative side for int.
    const uint64_t limit =
        negative ? uint64_t(INT_MAX) + 1 : uint64_t(std::numeric_limits<T>::max());
    uint64_t magnitude = 0;
    int digits = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        magnitude = magnitude * 10 + unsigned(text[i] - '0');
        if (magnitude > limit)
            return false;
    }
    // A sign with no digits fails. Anything after the digits is ignored, so " 42abc" gives 42.
    if (digits == 0)
        return false;
    value = negative ? T(-int64_t(magnitude)) : T(magnitude);
    return true;
}

} // namespace

bool CLxStringUtils::WtoUTF8(const char16_t* text, CLxStringA& out)
try {
    std::string encoded;
    bool wellFormed = true;
    for (size_t i = 0; text && text[i] != 0; ++i) {
        char32_t u = text[i];
        // Reading text[i+1] stays in bounds, because a nonzero text[i] is followed at worst by the
        // terminator.
        if (IsHighSurrogate(u) && IsLowSurrogate(text[i + 1])) {
            // For example, D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
            u = kReplacement;
            wellFormed = false;
        }
        AppendUtf8(encoded, u);
    }
    return Store(out, encoded.data(), encoded.size()) && wellFormed;
} catch (const std::bad_alloc&) {
    lxmem::NoteRefusedBlock();
    return false;
}

bool CLxStringUtils::UTF8toW(const char* text, CLxStringW& out)
{
    return DecodeUtf8(text, SIZE_MAX, out);
}

bool CLxStringUtils::UTF8toWn(const char* text, CLxStringW& out, unsigned maxBytes)
{
    return DecodeUtf8(text, maxBytes, out);
}

// Works in two calls. With a null dst, len receives the count needed including the terminator.
// Otherwise len must be at least that count, and it is left unchanged after the copy.
bool CLxStringUtils::WtoUTF16(const char16_t* text, char16_t* dst, int& len)
{
    size_t length = 0;
    while (text && text[length] != 0)
        ++length;
    if (length >= size_t(INT_MAX))
        return false;
    const int needed = int(length) + 1;
    if (!dst) {
        len = needed;
        return true;
    }
    if (len < needed)
        return false;
    for (size_t i = 0; i < length; ++i)
        dst[i] = text[i];
    dst[length] = 0;
    return true;
}

bool CLxStringUtils::UTF16toW(const char16_t* text, int n, CLxStringW& out)
{
    out.Empty();
    // n == -1 means the text runs up to its terminator. A count of 0, or any count below -1, gives
    // an empty string and true.
    if (n == 0 || n < -1)
        return true;
    if (!text)
        return n == -1;

    const size_t end = n == -1 ? SIZE_MAX : size_t(n);
    size_t i = 0;
    bool wellFormed = true;
    // Stops at the first unpaired surrogate and stores only the prefix before it. For example,
    // {'a', 0xDC00, 'b'} stores "a" and returns false.
    while (i < end && text[i] != 0) {
        if (IsLowSurrogate(text[i])) {
            wellFormed = false;
            break;
        }
        if (IsHighSurrogate(text[i])) {
            if (i + 1 >= end || !IsLowSurrogate(text[i + 1])) {
                wellFormed = false;
                break;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    return Store(out, text, i) && wellFormed;
}

bool CLxStringUtils::ToNumber(const CLxStringW& text, unsigned& value)
{
    // Passing GetLength bounds parsing to the string's own length rather than relying on a
    // terminator.
    return ParseNumber(text.GetString(), text.GetLength(), value);
}

bool CLxStringUtils::ToNumber(const CLxStringW& text, int& value)
{
    return ParseNumber(text.GetString(), text.GetLength(), value);
}

bool CLxStringUtils::ToNumber(const CLxStringA& text, unsigned& value)
{
    return ParseNumber(text.GetString(), text.GetLength(), value);
}

bool CLxStringUtils::ToNumber(const CLxStringA& text, int& value)
{
    return ParseNumber(text.GetString(), text.GetLength(), value);
}

CLxStringA CLxStringUtils::GuessEncoding(const CLxStringW&)
{
    return CLxStringA();
}

CLxStringA CLxStringUtils::GuessEncoding(const void*, unsigned)
{
    return CLxStringA();
}

bool CLxStringUtils::Binary2Wide(const void*, unsigned, CLxStringW&, const char*)
{
    return false;
}

bool CLxStringUtils::Wide2Binary(const char16_t*, CLxStringA&, const char*)
{
    return false;
}
