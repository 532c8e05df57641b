// The printf engine: one template over the output's character type. Numbers
// are made as ASCII in a scratch buffer (std::to_chars, so the process locale
// never matters) and then widened into the output.
#include "w32_system/LxFormat.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "w32_system/LxStrHelpers.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

// Length modifiers as written; their meaning depends on the conversion.
enum class Size { None, Char, Short, Long, LongLong, Int32, Int64, Ptr, LongDouble, Wide };

// One parsed conversion specification. Flags come first in any order and repeats are allowed.
// width is 0 when none is given. precision stays -1 when no '.' appears; a bare '.' with no digits
// after it makes it 0.
struct Conversion {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    size_t width = 0;
    int precision = -1; // -1: none given
    Size size = Size::None;
    char conv = 0;
};

// A double's exact decimal expansion has at most 1074 fractional and 767
// significant digits, and 13 hex digits after the point; asking for more only
// adds zeros, which are emitted by count instead of being formatted.
constexpr int kMaxFixedDecimals = 1100;
constexpr int kMaxSignificant = 800;
constexpr int kMaxHexDigits = 13;
constexpr size_t kScratchSize = 1600; // DBL_MAX in fixed form with kMaxFixedDecimals

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Units of the one code point that starts an input piece: the converters then
// see whole sequences (a malformed sequence still reads as U+FFFD per byte).
size_t pieceLength(const char* s, size_t left)
{
    // The lead byte gives the sequence length. A byte that cannot lead (a stray continuation byte,
    // or 0xF8 and up) counts as a piece of one unit. For "\xE2\x82\xAC", lead 0xE2 gives extra 2,
    // so n = 3.
    unsigned char lead = static_cast<unsigned char>(s[0]);
    size_t extra = lead < 0x80             ? 0
                   : (lead & 0xE0) == 0xC0 ? 1
                   : (lead & 0xF0) == 0xE0 ? 2
                   : (lead & 0xF8) == 0xF0 ? 3
                                           : 0;
    size_t n = 1;
    // The loop stops at the first byte that is not a continuation byte, or at the end of the
    // input. A cut sequence therefore stays short and never swallows the next character.
    while (n <= extra && n < left && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        ++n;
    return n;
}
size_t pieceLength(const char16_t* s, size_t left)
{
    // Only a high surrogate directly followed by a low one is taken as a pair. A lone surrogate is
    // a piece of one unit.
    return left > 1 && isHighSurrogate(s[0]) && isLowSurrogate(s[1]) ? 2 : 1;
}

// One input piece (at most 4 units) never yields more than 4 output units.
int convertPiece(const char* s, size_t n, char16_t* out)
{
    return LX_Char2WChar(s, int(n), out, 4);
}
int convertPiece(const char16_t* s, size_t n, char* out)
{
    return LX_WChar2Char(s, int(n), out, 4);
}

// Units of the output code point that starts with c, so a precision never
// leaves half a character behind.
size_t codePointUnits(char16_t c)
{
    return isHighSurrogate(c) ? 2 : 1;
}
size_t codePointUnits(char c)
{
    unsigned char lead = static_cast<unsigned char>(c);
    // The byte is read as a UTF-8 lead, such as 0xE2 giving 3. A continuation or ASCII byte counts
    // as 1.
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Text of the other kind in the output's kind. length is the input's length
// in units, or SIZE_MAX for zero-terminated text; at most maxOut units come
// out. Input is read only as far as the output needs it.
template <class Out, class In>
std::basic_string<Out> convertText(const In* s, size_t length, size_t maxOut)
{
    std::basic_string<Out> out;
    bool terminated = length == SIZE_MAX;
    // With SIZE_MAX as length, the loop ends at the terminator. Otherwise it ends after length
    // units, or once maxOut units are out.
    for (size_t i = 0; out.size() < maxOut && (terminated ? s[i] != 0 : i < length);) {
        size_t n = pieceLength(s + i, terminated ? SIZE_MAX : length - i);
        Out piece[4];
        int made = convertPiece(s + i, n, piece);
        for (int k = 0; k < made;) {
            size_t units = codePointUnits(piece[k]);
            // A code point that would pass maxOut is dropped whole, and the text ends there. With
            // maxOut 3, a following 2-unit code point after 2 units already out is left out.
            if (out.size() + units > maxOut)
                return out;
            out.append(piece + k, units);
            k += int(units);
        }
        i += n;
    }
    return out;
}

// The output buffer: keeps size - 1 units and counts the whole length.
template <class Ch> class Sink
{
  public:
    // A null buffer or a size of 0 makes m_size 0. Every unit is then only counted, which gives
    // the length a buffer would need.
    Sink(Ch* buffer, size_t size) : m_buffer(size ? buffer : nullptr), m_size(buffer ? size : 0) {}

    void put(Ch c)
    {
        // Stores only while one unit is left for the terminator. With size 4 and "hello", "hel" is
        // stored and m_length ends at 5.
        if (m_length + 1 < m_size)
            m_buffer[m_length] = c;
        ++m_length;
    }
    void fill(Ch c, size_t n)
    {
        // Writes as many units as fit, then counts the rest in one step, so a huge width costs no
        // loop per unit.
        for (; n && m_length + 1 < m_size; --n)
            m_buffer[m_length++] = c;
        m_length += n;
    }
    void write(const Ch* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            put(s[i]);
    }
    void writeAscii(std::string_view s)
    {
        for (char c : s)
            put(Ch(c));
    }
    size_t length() const { return m_length; }
    void terminate()
    {
        if (m_size)
            m_buffer[m_length < m_size ? m_length : m_size - 1] = 0;
    }
    void clear()
    {
        // Used on failure: the caller sees an empty text and no partial output.
        if (m_size)
            m_buffer[0] = 0;
    }

  private:
    Ch* m_buffer;
    size_t m_size;
    size_t m_length = 0;
};

template <class Ch> bool isDigit(Ch c)
{
    return c >= Ch('0') && c <= Ch('9');
}

template <class Ch> bool isAscii(Ch c)
{
    return c > 0 && static_cast<unsigned>(c) < 0x80;
}

// Decimal digits into an int; false when the value does not fit.
template <class Ch> bool readCount(const Ch*& p, int& value)
{
    long long v = 0;
    for (; isDigit(*p); ++p) {
        // v is checked after every digit, so it never passes INT_MAX by more than one step.
        // "2147483648" fails, and "2147483647" fits.
        v = v * 10 + (*p - Ch('0'));
        if (v > INT_MAX)
            return false;
    }
    value = int(v);
    return true;
}

void toUpperAscii(char* s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (s[i] >= 'a' && s[i] <= 'z')
            s[i] = char(s[i] - 'a' + 'A');
}

// Bits of an integer argument for a length modifier; 0 when not allowed.
int integerBits(Size size)
{
    switch (size) {
    case Size::None:
    // The Windows runtime's long is 32 bits, so %ld and %lu read an int-sized argument, never a
    // 64-bit long.
    case Size::Long: // 32-bit, as in the Windows runtime
    case Size::Int32:
        return 32;
    case Size::Char:
        return 8;
    case Size::Short:
        return 16;
    case Size::LongLong:
    case Size::Int64:
        return 64;
    case Size::Ptr:
        return int(sizeof(void*) * CHAR_BIT);
    // Wide and LongDouble have no integer meaning: the conversion, and so the whole call, fails.
    default:
        return 0;
    }
}

template <class Ch> class Formatter
{
  public:
    Formatter(Ch* buffer, size_t size, va_list args) : m_out(buffer, size)
    {
        va_copy(m_args, args);
    }
    ~Formatter() { va_end(m_args); }
    Formatter(const Formatter&) = delete;
    Formatter& operator=(const Formatter&) = delete;

    int run(const Ch* format)
    {
        // Text outside conversions is copied unit by unit. The first malformed or unknown
        // conversion clears the output and makes the result -1.
        for (const Ch* p = format; *p;) {
            if (*p != Ch('%')) {
                m_out.put(*p++);
                continue;
            }
            ++p;
            Conversion conv;
            if (!parse(p, conv) || !convert(conv)) {
                m_out.clear();
                return -1;
            }
        }
        // The full length is counted even past the buffer, as snprintf counts it. A length that
        // does not fit the int result is a failure.
        if (m_out.length() > size_t(INT_MAX)) {
            m_out.clear();
            return -1;
        }
        m_out.terminate();
        return int(m_out.length());
    }

  private:
    using Other = std::conditional_t<std::is_same_v<Ch, char>, char16_t, char>;

    bool parse(const Ch*& p, Conversion& conv)
    {
        for (;; ++p) {
            // Flags are read until the first unit that is not a flag. A repeated flag changes
            // nothing.
            if (*p == Ch('-'))
                conv.left = true;
            else if (*p == Ch('+'))
                conv.plus = true;
            else if (*p == Ch(' '))
                conv.space = true;
            else if (*p == Ch('#'))
                conv.alt = true;
            else if (*p == Ch('0'))
                conv.zero = true;
            else
                break;
        }
        if (*p == Ch('*')) {
            ++p;
            int width = va_arg(m_args, int);
            // A negative width from '*' means left alignment, as in C. INT_MIN has no positive
            // counterpart, so it fails.
            if (width < 0) {
                if (width == INT_MIN)
                    return false;
                conv.left = true;
                width = -width;
            }
            conv.width = size_t(width);
        } else {
            int width;
            if (!readCount(p, width))
                return false;
            conv.width = size_t(width);
        }
        if (*p == Ch('.')) {
            ++p;
            if (*p == Ch('*')) {
                ++p;
                int precision = va_arg(m_args, int);
                // A negative precision from '*' counts as no precision at all.
                conv.precision = precision < 0 ? -1 : precision;
            } else if (!readCount(p, conv.precision)) {
                return false;
            }
        }
        conv.size = parseSize(p);
        // The conversion unit must be ASCII and non-zero. A format that ends right after '%' or
        // its modifiers fails here.
        if (!isAscii(*p))
            return false;
        conv.conv = char(*p++);
        return true;
    }

    static Size parseSize(const Ch*& p)
    {
        auto next = [&](char a, char b = 0, char c = 0) {
            // p[1] and p[2] are read only after the earlier units matched. A check therefore never
            // reads past the terminator.
            if (p[0] != Ch(a) || (b && p[1] != Ch(b)) || (b && c && p[2] != Ch(c)))
                return false;
            p += b ? (c ? 3 : 2) : 1;
            return true;
        };
        // Longer modifiers are tried before their prefixes: "hh" before "h", "ll" before "l", and
        // "I64" and "I32" before a bare "I".
        if (next('h', 'h'))
            return Size::Char;
        if (next('h'))
            return Size::Short;
        if (next('l', 'l'))
            return Size::LongLong;
        if (next('l'))
            return Size::Long;
        if (next('I', '6', '4') || next('j'))
            return Size::Int64;
        if (next('I', '3', '2'))
            return Size::Int32;
        if (next('I') || next('z') || next('t'))
            return Size::Ptr;
        if (next('L'))
            return Size::LongDouble;
        if (next('w'))
            return Size::Wide;
        return Size::None;
    }

    bool convert(const Conversion& conv)
    {
        switch (conv.conv) {
        case 'd':
        case 'i':
            return integer(conv, true);
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            return integer(conv, false);
        case 'c':
        case 'C':
        case 's':
        case 'S':
            return text(conv);
        case 'p':
            pointer(conv);
            return true;
        case 'n':
            // Never written through: a format must not be able to store.
            (void)va_arg(m_args, void*);
            return true;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return floating(conv);
        case '%':
            // Flags, width and precision given between the two '%' are parsed but have no effect
            // on the output.
            m_out.put(Ch('%'));
            return true;
        default:
            return false;
        }
    }

    // prefix (sign, "0x"), width zeros when allowed, leadZeros, body,
    // trailZeros, suffix (exponent), all padded to the width.
    void emitNumber(const Conversion& conv, std::string_view prefix, size_t leadZeros,
                    std::string_view body, size_t trailZeros, std::string_view suffix,
                    bool zeroPadAllowed)
    {
        size_t total = prefix.size() + leadZeros + body.size() + trailZeros + suffix.size();
        // For example, %+06d with 42 gives prefix "+" and body "42", so total 3 and pad 3. With
        // the zero flag the zeros go after the sign, giving "+00042".
        size_t pad = conv.width > total ? conv.width - total : 0;
        // Zero padding gives way to '-'. Integers allow it only without a precision, and inf, nan
        // and pointers never allow it.
        bool zeroPad = conv.zero && !conv.left && zeroPadAllowed;
        if (!conv.left && !zeroPad)
            m_out.fill(Ch(' '), pad);
        m_out.writeAscii(prefix);
        if (zeroPad)
            m_out.fill(Ch('0'), pad);
        m_out.fill(Ch('0'), leadZeros);
        m_out.writeAscii(body);
        m_out.fill(Ch('0'), trailZeros);
        m_out.writeAscii(suffix);
        if (conv.left)
            m_out.fill(Ch(' '), pad);
    }

    void emitText(const Conversion& conv, const Ch* s, size_t n)
    {
        size_t pad = conv.width > n ? conv.width - n : 0;
        if (!conv.left)
            m_out.fill(Ch(' '), pad);
        m_out.write(s, n);
        if (conv.left)
            m_out.fill(Ch(' '), pad);
    }

    bool integer(const Conversion& conv, bool isSigned)
    {
        int bits = integerBits(conv.size);
        if (!bits)
            return false;
        // Arguments of 32 bits or fewer arrive promoted to int, and wider ones as long long. The
        // narrowing below then keeps only the bits of the modifier.
        uint64_t raw = bits <= 32 ? uint64_t(unsigned(va_arg(m_args, int)))
                                  : uint64_t(va_arg(m_args, long long));
        bool negative = false;
        if (isSigned) {
            // The value is sign-extended from its own width: %hhd with 200 prints -56.
            int64_t v = bits == 8    ? int8_t(raw)
                        : bits == 16 ? int16_t(raw)
                        : bits == 32 ? int32_t(raw)
                                     : int64_t(raw);
            negative = v < 0;
            // Negating in unsigned arithmetic keeps the magnitude of INT64_MIN, which has no
            // positive int64_t.
            raw = negative ? 0 - uint64_t(v) : uint64_t(v);
        } else if (bits < 64) {
            // Unsigned values are masked to their width: %hu with -1 prints 65535.
            raw &= (uint64_t(1) << bits) - 1;
        }

        unsigned base = conv.conv == 'o' ? 8 : (conv.conv == 'x' || conv.conv == 'X') ? 16 : 10;
        const char* digitSet = conv.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        // 24 places hold the longest case, 22 octal digits of a 64-bit value. Digits are filled
        // from the end backwards.
        char digits[24];
        size_t n = 0;
        // A zero value with precision 0 has no digits at all (C99).
        if (raw != 0 || conv.precision != 0)
            for (uint64_t v = raw; n == 0 || v; v /= base)
                digits[sizeof digits - ++n] = digitSet[v % base];
        size_t precision = conv.precision < 0 ? 1 : size_t(conv.precision);
        size_t leadZeros = precision > n ? precision - n : 0;
        // '#' with octal makes sure the text starts with 0. A precision that already adds zeros,
        // or a zero value, needs none more.
        if (conv.conv == 'o' && conv.alt && leadZeros == 0 &&
            (n == 0 || digits[sizeof digits - n] != '0'))
            leadZeros = 1;

        char prefix[2];
        size_t prefixLength = 0;
        if (negative)
            prefix[prefixLength++] = '-';
        else if (isSigned && conv.plus)
            prefix[prefixLength++] = '+';
        else if (isSigned && conv.space)
            prefix[prefixLength++] = ' ';
        // "0x" or "0X" comes only before a non-zero value, so %#x of 0 prints "0".
        if (base == 16 && conv.alt && raw != 0) {
            prefix[prefixLength++] = '0';
            prefix[prefixLength++] = conv.conv;
        }
        emitNumber(conv, {prefix, prefixLength}, leadZeros, {digits + sizeof digits - n, n}, 0, {},
                   conv.precision < 0);
        return true;
    }

    // The Windows runtime's form: all the pointer's hex digits, upper case.
    void pointer(const Conversion& conv)
    {
        // Every nibble is printed, so a 64-bit pointer always gives 16 digits: 0x1234 prints
        // "0000000000001234". Only '-' and the width are kept from the specification.
        uintptr_t v = uintptr_t(va_arg(m_args, void*));
        char digits[sizeof(void*) * 2];
        for (size_t i = sizeof digits; i-- > 0; v >>= 4)
            digits[i] = "0123456789ABCDEF"[v & 15];
        Conversion plain;
        plain.left = conv.left;
        plain.width = conv.width;
        emitNumber(plain, {}, 0, {digits, sizeof digits}, 0, {}, false);
    }

    bool text(const Conversion& conv)
    {
        bool own = conv.conv == 'c' || conv.conv == 's';
        bool narrow;
        switch (conv.size) {
        case Size::None:
            // Without a modifier, the lowercase conversions take the output's own kind of text and
            // the uppercase ones the other kind. In wide output %s is wide and %S narrow. 'h'
            // always means narrow, and 'l' or 'w' always means wide.
            narrow = std::is_same_v<Ch, char> == own;
            break;
        case Size::Short:
            narrow = true;
            break;
        case Size::Long:
        case Size::Wide:
            narrow = false;
            break;
        default:
            return false;
        }
        bool character = conv.conv == 'c' || conv.conv == 'C';
        if (narrow == std::is_same_v<Ch, char>)
            character ? ownChar(conv) : ownString(conv);
        else
            character ? otherChar(conv) : otherString(conv);
        return true;
    }

    void ownChar(const Conversion& conv)
    {
        // The promoted int is cut to one unit of the output's type.
        Ch c = Ch(va_arg(m_args, int));
        emitText(conv, &c, 1);
    }

    void otherChar(const Conversion& conv)
    {
        Other c = Other(va_arg(m_args, int));
        // A single unit of the other kind is converted alone. A byte or surrogate that is half of
        // a sequence therefore comes out as whatever the converter makes of it.
        std::basic_string<Ch> converted = convertText<Ch>(&c, 1, SIZE_MAX);
        emitText(conv, converted.data(), converted.size());
    }

    size_t maxUnits(const Conversion& conv) const
    {
        return conv.precision < 0 ? SIZE_MAX : size_t(conv.precision);
    }

    void ownString(const Conversion& conv)
    {
        const Ch* s = va_arg(m_args, const Ch*);
        if (!s)
            return nullString(conv);
        size_t n = 0;
        // With a precision, at most that many units are read, so the argument need not be
        // terminated within them.
        for (size_t max = maxUnits(conv); n < max && s[n];)
            ++n;
        emitText(conv, s, n);
    }

    void otherString(const Conversion& conv)
    {
        const Other* s = va_arg(m_args, const Other*);
        if (!s)
            return nullString(conv);
        // The precision bounds the converted units. Because convertText stops at whole code
        // points, the result may be shorter than the precision.
        std::basic_string<Ch> converted = convertText<Ch>(s, SIZE_MAX, maxUnits(conv));
        emitText(conv, converted.data(), converted.size());
    }

    void nullString(const Conversion& conv)
    {
        static const Ch kNull[] = {'(', 'n', 'u', 'l', 'l', ')'};
        size_t n = sizeof kNull / sizeof kNull[0];
        // "(null)" is cut by a precision smaller than its 6 units: %.3s of a null pointer gives
        // "(nu".
        emitText(conv, kNull,
                 conv.precision >= 0 && size_t(conv.precision) < n ? conv.precision : n);
    }

    // The digits of v >= 0 in the scratch buffer: returns their length.
    template <class... Format> size_t digitsOf(double v, Format... format)
    {
        auto result = std::to_chars(m_scratch, m_scratch + kScratchSize, v, format...);
        return size_t(result.ptr - m_scratch);
    }

    bool floating(const Conversion& conv)
    {
        double v;
        if (conv.size == Size::LongDouble)
            v = double(va_arg(m_args, long double));
        else if (conv.size == Size::None || conv.size == Size::Long)
            v = va_arg(m_args, double);
        else
            return false;

        // Setting bit 0x20 lowers an ASCII letter, so 'E' becomes 'e' and 'e' stays 'e'. upper
        // records whether the conversion letter was a capital.
        char kind = char(conv.conv | 0x20);
        bool upper = conv.conv != kind;
        char prefix[3];
        size_t prefixLength = 0;
        // signbit also catches -0.0 and a NaN with its sign bit set, so both print a '-'.
        if (std::signbit(v))
            prefix[prefixLength++] = '-';
        else if (conv.plus)
            prefix[prefixLength++] = '+';
        else if (conv.space)
            prefix[prefixLength++] = ' ';
        v = std::fabs(v);

        if (!std::isfinite(v)) {
            std::string_view name =
                std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
            // inf and nan ignore the precision and the zero flag, but still take the sign and the
            // width.
            emitNumber(conv, {prefix, prefixLength}, 0, name, 0, {}, false);
            return true;
        }

        size_t length = 0;   // digits in m_scratch
        size_t mantissa = 0; // where the exponent starts, length when none
        size_t trailZeros = 0;
        int precision = conv.precision < 0 ? 6 : conv.precision;
        switch (kind) {
        case 'f':
            length = fixed(v, precision, trailZeros);
            mantissa = length;
            break;
        case 'e':
            length = scientific(v, precision, trailZeros);
            mantissa = exponentStart(length);
            break;
        case 'g': {
            int significant = precision == 0 ? 1 : precision;
            // The scientific form with P significant digits is made first, so the exponent X is
            // the one after rounding. 9.9999996 with %g rounds to "1.00000e+01", giving X = 1, not
            // 0.
            length = scientific(v, significant - 1, trailZeros);
            mantissa = exponentStart(length);
            int exponent = exponentOf(mantissa, length);
            // For example, 123456.7 with P = 6 gives "1.23457e+05", so X = 5. That is below 6, so
            // the fixed form with 6 - 1 - 5 = 0 decimals is used: "123457".
            if (exponent < significant && exponent >= -4) {
                // 64 bits: the precision may be INT_MAX and the exponent -4.
                length = fixed(v, int64_t(significant) - 1 - exponent, trailZeros);
                mantissa = length;
            }
            if (!conv.alt) {
                // Without '#', zeros counted past the capped digits are dropped as well. A %.1000g
                // therefore prints no zeros beyond the digits themselves.
                trailZeros = 0;
                mantissa = removeTrailingZeros(mantissa, length);
            }
            break;
        }
        default: // 'a'
            // Without a precision, std::to_chars gives the shortest hex form that reads back as
            // the same value. Its text carries no "0x", which is added to the prefix below.
            if (conv.precision < 0) {
                length = digitsOf(v, std::chars_format::hex);
            } else {
                int digits = conv.precision < kMaxHexDigits ? conv.precision : kMaxHexDigits;
                trailZeros = size_t(conv.precision - digits);
                length = digitsOf(v, std::chars_format::hex, digits);
            }
            mantissa = length;
            // The hex form always has a 'p' exponent. The loop stops just after it, and the
            // decrement leaves mantissa at the 'p'.
            while (m_scratch[mantissa - 1] != 'p')
                --mantissa;
            --mantissa;
            prefix[prefixLength++] = '0';
            prefix[prefixLength++] = 'x';
            break;
        }
        // '#' keeps the decimal point even without decimals.
        std::string_view body(m_scratch, mantissa);
        if (conv.alt && body.find('.') == std::string_view::npos) {
            // The exponent is moved up one place to make room for the point: %#.0f of 3 gives
            // "3.", and %#.0e gives "3.e+00".
            std::char_traits<char>::move(m_scratch + mantissa + 1, m_scratch + mantissa,
                                         length - mantissa);
            m_scratch[mantissa++] = '.';
            ++length;
            body = std::string_view(m_scratch, mantissa);
        }
        if (upper) {
            toUpperAscii(prefix, prefixLength);
            // The whole scratch is raised at once, hex digits and the 'e' or 'p' of the exponent
            // included. The "x" of the prefix becomes "X".
            toUpperAscii(m_scratch, length);
        }
        // Zeros that were counted instead of formatted go between the mantissa and the exponent,
        // where they belong.
        emitNumber(conv, {prefix, prefixLength}, 0, body, trailZeros,
                   {m_scratch + mantissa, length - mantissa}, true);
        return true;
    }

    size_t fixed(double v, int64_t precision, size_t& trailZeros)
    {
        // Precision is 64 bits because %g can ask for INT_MAX - 1 + 4 decimals. With %.1200f of
        // 1.0, 1100 decimals are formatted and 100 zeros are counted.
        int digits = precision < kMaxFixedDecimals ? int(precision) : kMaxFixedDecimals;
        trailZeros = size_t(precision - digits);
        return digitsOf(v, std::chars_format::fixed, digits);
    }

    size_t scientific(double v, int64_t precision, size_t& trailZeros)
    {
        int digits = precision < kMaxSignificant ? int(precision) : kMaxSignificant;
        trailZeros = size_t(precision - digits);
        return digitsOf(v, std::chars_format::scientific, digits);
    }

    size_t exponentStart(size_t length) const
    {
        size_t at = 0;
        while (at < length && m_scratch[at] != 'e')
            ++at;
        return at;
    }

    // The exponent of a scientific form whose 'e' is at mantissa.
    int exponentOf(size_t mantissa, size_t length) const
    {
        int exponent = 0;
        // The exponent starts two places past the 'e', after its sign. std::to_chars writes the
        // sign always and at least two digits.
        for (size_t i = mantissa + 2; i < length; ++i)
            exponent = exponent * 10 + (m_scratch[i] - '0');
        return m_scratch[mantissa + 1] == '-' ? -exponent : exponent;
    }

    // Drops the zeros after the decimal point (and a bare point) from the
    // mantissa, moving the exponent up; returns the new mantissa length.
    size_t removeTrailingZeros(size_t mantissa, size_t& length)
    {
        std::string_view digits(m_scratch, mantissa);
        if (digits.find('.') == std::string_view::npos)
            return mantissa;
        size_t kept = mantissa;
        // The '.' found above stops this loop before it leaves the mantissa.
        while (m_scratch[kept - 1] == '0')
            --kept;
        if (m_scratch[kept - 1] == '.')
            --kept;
        // The exponent moves down over the dropped zeros: "1.50000e+00" becomes "1.5e+00", and
        // "2.000" becomes "2".
        std::char_traits<char>::move(m_scratch + kept, m_scratch + mantissa, length - mantissa);
        length -= mantissa - kept;
        return kept;
    }

    Sink<Ch> m_out;
    va_list m_args;
    // Every number is formatted into this buffer before being widened into the output. Its size
    // holds the longest digits the caps above allow.
    char m_scratch[kScratchSize];
};

template <class Ch> int formatInto(Ch* buffer, size_t size, const Ch* format, va_list args)
{
    if (!format) {
        // A null format is a failure, but a usable buffer still gets an empty text.
        if (buffer && size)
            buffer[0] = 0;
        return -1;
    }
    // Conversions between encodings are built in standard strings: without
    // memory for one the result is a failure, as a bad format's.
    try {
        // The Formatter works on its own copy of args, which it ends in its destructor. The
        // caller's list is left for the caller to end.
        Formatter<Ch> formatter(buffer, size, args);
        return formatter.run(format);
    } catch (const std::bad_alloc&) {
        if (buffer && size)
            buffer[0] = 0;
        // An allocation failure counts as a refusal and sets errno to ENOMEM. The caller then sees
        // -1 and an empty buffer, never an exception.
        lxmem::NoteRefusedBlock();
        errno = ENOMEM;
        return -1;
    }
}

} // namespace

int LX_vsnprintfA(char* buffer, size_t size, const char* format, va_list args)
{
    return formatInto(buffer, size, format, args);
}

int LX_vsnprintfW(char16_t* buffer, size_t size, const char16_t* format, va_list args)
{
    return formatInto(buffer, size, format, args);
}

int LX_snprintfA(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The list is started and ended here; LX_vsnprintfA only copies it.
    int result = LX_vsnprintfA(buffer, size, format, args);
    va_end(args);
    return result;
}

int LX_snwprintf(char16_t* buffer, size_t size, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = LX_vsnprintfW(buffer, size, format, args);
    va_end(args);
    return result;
}
