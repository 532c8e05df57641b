// UTF-16 <-> narrow text. The narrow code page of this library is UTF-8.
#include "w32_system/LxStrHelpers.h"
#include "w32_system/LxUtf.h"

namespace
{

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from UTF-8; malformed sequences (overlong, surrogate
// or out-of-range values, cut sequences) yield U+FFFD and consume one byte.
char32_t decodeUtf8(const unsigned char* s, size_t n, size_t* used)
{
    // Callers pass n of at least 1, so s[0] is always in range; every path out of here consumes at
    // least one byte, so the caller's loop always moves forward.
    unsigned char b = s[0];
    *used = 1;
    if (b < 0x80)
        return b;
    int extra;
    char32_t cp, min;
    // The lead byte sets the count of continuation bytes and the smallest value that length may
    // hold; a smaller result, such as C0 80 decoding to 0, is overlong and rejected below.
    if ((b & 0xE0) == 0xC0) {
        extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    // A cut sequence, such as E2 82 at the end, becomes U+FFFD for E2, then another for the lone
    // 82.
    if (size_t(extra) >= n)
        return kReplacement;
    for (int i = 1; i <= extra; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    *used = size_t(extra) + 1;
    return cp;
}

// Decodes one code point from UTF-16; a lone surrogate yields U+FFFD.
char32_t decodeUtf16(const char16_t* s, size_t n, size_t* used)
{
    char16_t c = s[0];
    *used = 1;
    if (c < 0xD800 || c > 0xDFFF)
        return c;
    // A high surrogate needs a low one next. For example, D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (c <= 0xDBFF && n > 1 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
        *used = 2;
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[1] - 0xDC00);
    }
    return kReplacement;
}

template <class Sink> void utf16ToUtf8(const char16_t* s, size_t n, Sink&& put)
{
    for (size_t i = 0; i < n;) {
        size_t used;
        char32_t cp = decodeUtf16(s + i, n - i, &used);
        i += used;
        if (cp < 0x80) {
            put(char(cp));
        } else if (cp < 0x800) {
            put(char(0xC0 | (cp >> 6)));
            put(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            put(char(0xE0 | (cp >> 12)));
            put(char(0x80 | ((cp >> 6) & 0x3F)));
            put(char(0x80 | (cp & 0x3F)));
        } else {
            put(char(0xF0 | (cp >> 18)));
            put(char(0x80 | ((cp >> 12) & 0x3F)));
            put(char(0x80 | ((cp >> 6) & 0x3F)));
            put(char(0x80 | (cp & 0x3F)));
        }
    }
}

template <class Sink> void utf8ToUtf16(const char* text, size_t n, Sink&& put)
{
    auto s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n;) {
        size_t used;
        char32_t cp = decodeUtf8(s + i, n - i, &used);
        i += used;
        // The reverse of decodeUtf16. For example, 0x1F600 - 0x10000 = 0xF600 splits into 0xD800 +
        // 0x3D and 0xDC00 + 0x200.
        if (cp < 0x10000) {
            put(char16_t(cp));
        } else {
            put(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            put(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
}

// Shared shape of the two exported conversions: count, or write when the
// buffer is large enough; the terminator is included for length -1.
template <class In, class Out, class Convert>
int convertCounted(const In* text, int length, Out* buffer, int bufferSize, Convert convert)
{
    // Bad arguments return 0, the same result as a conversion that does not fit.
    if (!text || length < -1 || bufferSize < 0 || (bufferSize > 0 && !buffer))
        return 0;
    bool terminated = length == -1;
    size_t n = 0;
    if (terminated)
        while (text[n])
            ++n;
    else
        n = size_t(length);
    // The first pass only counts output units, and the second writes them. Both passes run the
    // same conversion, so the second writes exactly `needed` units.
    size_t needed = terminated ? 1 : 0;
    convert(text, n, [&](Out) { ++needed; });
    if (needed > size_t(INT32_MAX))
        return 0;
    // A bufferSize of 0 asks only for the size. For length -1 that size counts the terminator.
    if (bufferSize == 0)
        return int(needed);
    // A buffer that is too small is left untouched, and the call returns 0.
    if (needed > size_t(bufferSize))
        return 0;
    size_t at = 0;
    convert(text, n, [&](Out c) { buffer[at++] = c; });
    // Only a length of -1 adds a terminator. With an explicit length, zeros inside the text are
    // converted like any other unit.
    if (terminated)
        buffer[at++] = 0;
    return int(at);
}

} // namespace

int LX_WChar2Char(const char16_t* text, int length, char* buffer, int bufferSize)
{
    return convertCounted(text, length, buffer, bufferSize,
                          [](const char16_t* s, size_t n, auto&& put) { utf16ToUtf8(s, n, put); });
}

int LX_Char2WChar(const char* text, int length, char16_t* buffer, int bufferSize)
{
    return convertCounted(text, length, buffer, bufferSize,
                          [](const char* s, size_t n, auto&& put) { utf8ToUtf16(s, n, put); });
}

std::string LX_Utf16ToUtf8(const char16_t* text, ptrdiff_t length)
{
    std::string out;
    if (!text)
        return out;
    // A negative length means the text ends at its first zero.
    size_t n = length < 0 ? lx_wcslen(text) : size_t(length);
    // Each UTF-16 unit yields at least one byte, so n is a lower bound on the output.
    out.reserve(n);
    utf16ToUtf8(text, n, [&](char c) { out.push_back(c); });
    return out;
}

std::u16string LX_Utf8ToUtf16(const char* text, ptrdiff_t length)
{
    std::u16string out;
    if (!text)
        return out;
    size_t n = length < 0 ? std::char_traits<char>::length(text) : size_t(length);
    // Each UTF-8 byte yields at most one UTF-16 unit, so n is an upper bound here.
    out.reserve(n);
    utf8ToUtf16(text, n, [&](char16_t c) { out.push_back(c); });
    return out;
}
