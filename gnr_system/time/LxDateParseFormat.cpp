// Parsing by directives (ParseFormat, see LxDateTime.h for the directives)
// and by the locale's formats.
#include <climits>
#include <initializer_list>

#include "gnr_system/time/LxDateLocale.h"
#include "gnr_system/time/LxDateTimeInternal.h"
#include "w32_system/LxStrHelpers.h"

using namespace lx_time;

namespace
{
// Holds the fields read so far, each with a flag saying the text gave it. month is 0-based, and
// hour is already reduced to 0..11 when hour12 is set. ParseFormat takes every unread field from a
// default date.
struct SFields {
    int year = 0, month = 0, day = 0, yday = 0, hour = 0, minute = 0, second = 0;
    bool haveYear = false, haveMonth = false, haveDay = false, haveYDay = false;
    bool haveHour = false, haveMinute = false, haveSecond = false;
    bool hour12 = false, pm = false;
};

bool IsSpace(char16_t c)
{
    // Matches the space and the control characters from tab through carriage return.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Letters of names: ASCII letters and anything from U+00C0 up but the
// general punctuation block and the ideographic space.
bool IsWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           (c >= 0xC0 && !(c >= 0x2000 && c <= 0x206F) && c != 0x3000);
}

// Walks the text while Scan walks the format: m_pos moves only over text that matched, and
// Alternatives winds it back after a failed try.
class CScanner
{
  public:
    explicit CScanner(const char16_t* text) : m_pos(text) {}
    const char16_t* Position() const { return m_pos; }

    // Reads the text by the format into f; false when it does not fit.
    bool Scan(const char16_t* format, SFields& f, int depth)
    {
        for (const char16_t* p = format; *p; ++p) {
            // One whitespace character in the format matches any run of whitespace in the text,
            // including none.
            if (IsSpace(*p)) {
                while (IsSpace(*m_pos))
                    ++m_pos;
                continue;
            }
            if (*p != u'%') {
                if (*m_pos != *p)
                    return false;
                ++m_pos;
                continue;
            }
            int width = 0;
            // Width digits after '%' cap the digits read, so "%2d" reads at most two; the width
            // stops growing once it reaches 1000.
            for (++p; IsDigit(*p); ++p)
                width = width < 1000 ? width * 10 + (*p - u'0') : width;
            if (!Directive(*p, width, f, depth))
                return false;
        }
        return true;
    }

  private:
    bool Directive(char16_t directive, int width, SFields& f, int depth)
    {
        int n = 0;
        switch (directive) {
        // The format ended right after '%' or after its width.
        case 0:
            LX_TIME_REPORT("format continues after '%'", "unexpected format end");
            return false;
        case u'a':
        case u'A':
            // Weekday names are checked but not stored, so the date comes only from the other
            // fields.
            return ReadWeekDay(directive == u'a' ? CLxDateTime::Name_Abbr : CLxDateTime::Name_Full);
        case u'b':
        case u'B':
            if (!ReadMonth(directive == u'b' ? CLxDateTime::Name_Abbr : CLxDateTime::Name_Full,
                           f.month))
                return false;
            f.haveMonth = true;
            return true;
        case u'c':
            return Alternatives({u"%a %b %d %H:%M:%S %Y", u"%x %X", u"%X %x"}, f, depth);
        case u'd':
            // The assignment inside && sets the flag only after a successful read, and it yields
            // true.
            return ReadNumber(width, 1, 31, f.day) && (f.haveDay = true);
        case u'H':
            // Clearing hour12 keeps a later %p from adding 12 to a 24-hour reading.
            f.hour12 = false;
            return ReadNumber(width, 0, 23, f.hour) && (f.haveHour = true);
        case u'I':
            if (!ReadNumber(width, 1, 12, n))
                return false;
            // 12 becomes 0, so "12 AM" gives hour 0, and "12 PM" gives 12 once ParseFormat adds 12
            // for pm.
            f.hour = n % 12;
            f.hour12 = f.haveHour = true;
            return true;
        case u'j':
            return ReadNumber(width, 1, 366, f.yday) && (f.haveYDay = true);
        case u'm':
            if (!ReadNumber(width, 1, 12, n))
                return false;
            f.month = n - 1;
            return f.haveMonth = true;
        case u'M':
            return ReadNumber(width, 0, 59, f.minute) && (f.haveMinute = true);
        case u'p':
            return ReadAmPm(f.pm);
        case u'R':
            return Alternatives({u"%H:%M"}, f, depth);
        case u'r':
            return Alternatives({u"%I:%M:%S %p"}, f, depth);
        case u'S':
            return ReadNumber(width, 0, 61, f.second) && (f.haveSecond = true);
        case u'T':
            return Alternatives({u"%H:%M:%S"}, f, depth);
        case u'w':
            // The weekday number is read and then dropped.
            return ReadNumber(width, 0, 6, n);
        case u'X':
            return Alternatives({u"%T", u"%r"}, f, depth);
        case u'x': {
            // Day-first countries, the West European ones and Russia, try d/m/y first, and the
            // others try m/d/y first; the other order is the fallback. In a day-first country
            // "03/04/21" reads as 3 April 2021.
            const CLxDateTime::Country country = CLxDateTime::GetCountry();
            const bool dayFirst = CLxDateTime::IsWestEuropeanCountry(country) ||
                                  country == CLxDateTime::Country_Russia;
            return dayFirst ? Alternatives({u"%d/%m/%y", u"%m/%d/%y"}, f, depth)
                            : Alternatives({u"%m/%d/%y", u"%d/%m/%y"}, f, depth);
        }
        case u'y':
            if (!ReadNumber(width, 0, 99, n))
                return false;
            // Two-digit years pivot at 30: 30 gives 2030, and 31 gives 1931.
            f.year = n <= 30 ? 2000 + n : 1900 + n;
            return f.haveYear = true;
        case u'Y':
            // Without a width, %Y takes the whole run of digits, so "20241" reads as year 20241.
            return ReadNumber(width, 0, INT_MAX, f.year) && (f.haveYear = true);
        case u'%':
            if (*m_pos != u'%')
                return false;
            ++m_pos;
            return true;
        default:
            // Any other directive makes the whole format fail.
            return false;
        }
    }

    // The first format that fits, read into f; nothing changes when none
    // does.
    bool Alternatives(std::initializer_list<const char16_t*> formats, SFields& f, int depth)
    {
        // The formats here are fixed and nest at most three deep.
        if (depth > 4)
            return false;
        // Each try works on a copy of f from the same start, so fields written by a failed try
        // never reach f.
        for (const char16_t* format : formats) {
            SFields trial = f;
            const char16_t* start = m_pos;
            if (Scan(format, trial, depth + 1)) {
                f = trial;
                return true;
            }
            m_pos = start;
        }
        return false;
    }

    // A run of digits (at least one, at most width when width > 0) within
    // min ... max.
    bool ReadNumber(int width, int64_t min, int64_t max, int& out)
    {
        // Digits past INT_MAX still move p but no longer grow value, which then fails any max up
        // to INT_MAX; "%2d" over "123" reads 12 and leaves "3".
        const char16_t* p = m_pos;
        int64_t value = 0;
        while (IsDigit(*p) && (width == 0 || p - m_pos < width)) {
            if (value <= INT_MAX)
                value = value * 10 + (*p - u'0');
            ++p;
        }
        // A failed read leaves m_pos where it was.
        if (p == m_pos || value < min || value > max)
            return false;
        out = int(value);
        m_pos = p;
        return true;
    }

    // ReadWord does not move m_pos; its callers advance only when the word matches.
    CLxStringW ReadWord()
    {
        const char16_t* p = m_pos;
        while (IsWordChar(*p))
            ++p;
        CLxStringW word;
        word.AddChars(m_pos, int(p - m_pos));
        return word;
    }

    bool ReadMonth(CLxDateTime::NameFlags flags, int& month)
    {
        const CLxStringW word = ReadWord();
        // The whole word must equal a name, ignoring case, so "Janu" matches neither "Jan" nor
        // "January"; an empty word fails at once.
        for (int m = 0; m < 12 && !word.IsEmpty(); ++m)
            if (LX_wcsicmp(word, CLxDateTime::GetMonthName(CLxDateTime::Month(m), flags)) == 0) {
                month = m;
                m_pos += word.GetLength();
                return true;
            }
        return false;
    }

    bool ReadWeekDay(CLxDateTime::NameFlags flags)
    {
        const CLxStringW word = ReadWord();
        for (int d = 0; d < 7 && !word.IsEmpty(); ++d)
            if (LX_wcsicmp(word, CLxDateTime::GetWeekDayName(CLxDateTime::WeekDay(d), flags)) ==
                0) {
                m_pos += word.GetLength();
                return true;
            }
        return false;
    }

    // The marks may hold dots ("a.m."), so they are matched as prefixes that
    // end a word.
    bool ReadAmPm(bool& pm)
    {
        // The locale's marks are read on each call; when they cannot be read, both stay empty and
        // no mark matches.
        CLxStringW marks[2];
        CLxDateTime::GetAmPmStrings(&marks[0], &marks[1]);
        for (int i = 0; i < 2; ++i) {
            const int n = marks[i].GetLength();
            // The mark "PM" matches "pm," but not "pmx"; an empty mark is skipped.
            if (n > 0 && LX_wcsnicmp(m_pos, marks[i], size_t(n)) == 0 && !IsWordChar(m_pos[n])) {
                pm = i == 1;
                m_pos += n;
                return true;
            }
        }
        return false;
    }

    // Points at the next unread character of the text.
    const char16_t* m_pos;
};
} // namespace

// Returns the position after the last character read, so text may remain after it. Unread date
// fields come from dateDef, or from today at midnight when dateDef is not valid.
const char16_t* CLxDateTime::ParseFormat(const char16_t* date, const char16_t* format,
                                         const CLxDateTime& dateDef)
{
    return lx_time::WholeParse(m_value, [&]() -> const char16_t* {
        if (!date || !format) {
            LX_TIME_REPORT("date==NULL || format==NULL",
                           "NULL pointer in CLxDateTime::ParseFormat()");
            return nullptr;
        }
        SFields f;
        CScanner scanner(date);
        if (!scanner.Scan(format, f, 0))
            return nullptr;

        Tm def;
        if (dateDef.IsValid()) {
            def = dateDef.GetTm();
        } else {
            // Uses today's local date with the clock set to 00:00:00.000.
            const struct tm now = GetTmNow();
            def = Tm(now, Local);
            def.hour = def.min = def.sec = def.msec = 0;
        }
        const int year = f.haveYear ? f.year : def.year;
        int month = f.haveMonth ? f.month : def.mon;
        int day = f.haveDay ? f.day : def.mday;
        // A day that was read is checked against the month and year in use, which may be defaults:
        // "%d" reading 31 with April as the default month fails.
        if (f.haveDay) {
            if (day > GetNumberOfDays(Month(month), year)) {
                LX_TIME_REPORT("day <= GetNumberOfDays(month, year)",
                               "bad month day in CLxDateTime::ParseFormat");
                return nullptr;
            }
        } else if (f.haveYDay && !f.haveMonth) {
            if (f.yday > GetNumberOfDays(year)) {
                LX_TIME_REPORT("yday <= GetNumberOfDays(year)",
                               "bad year day in CLxDateTime::ParseFormat");
                return nullptr;
            }
            const uint16_t* before = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
            // Finds the month whose running total of days reaches yday: in a common year, yday 32
            // stops at month 1, since before[2] is 59, giving 1 February (32 - 31).
            for (month = 0; month < Dec && before[month + 1] < f.yday; ++month) {
            }
            day = f.yday - before[month];
        }
        // pm adds 12 only to a 12-hour reading, so a 12-hour reading without %p counts as morning.
        const int hour = f.haveHour ? f.hour + (f.hour12 && f.pm ? 12 : 0) : def.hour;
        int64_t value = 0;
        // Milliseconds always come from the default, which is 0 when today is used.
        if (LocalToValue(day, Month(month), year, hour, f.haveMinute ? f.minute : def.min,
                         f.haveSecond ? f.second : def.sec, def.msec, value) != SetFault::None)
            return nullptr;
        // m_value changes only after the whole value was built.
        m_value = value;
        return scanner.Position();
    });
}

const char16_t* CLxDateTime::ParseLocaleDate(const char16_t* date)
{
    return lx_time::WholeParse(m_value, [&]() -> const char16_t* {
        if (!date) {
            LX_TIME_REPORT("date==NULL", "NULL pointer in CLxDateTime::Parse");
            return nullptr;
        }
        char16_t format[64];
        // Only the date buffer is given, so only a date pattern such as "%d.%m.%Y" is built; any
        // nonzero status fails the parse.
        if (LX_GetLocaleDateTimeFormat(format, 64, nullptr, 0) != 0)
            return nullptr;
        // A default CLxDateTime goes in as dateDef, so unread fields come from it or, if it is not
        // valid, from today.
        return ParseFormat(date, format, CLxDateTime());
    });
}

namespace
{
// Parses a time by the locale's time format, then by that format without
// its seconds (the %S and the one separator character before it).
const char16_t* ParseLocaleTimeOn(CLxDateTime& dt, const char16_t* time, const CLxDateTime& dateDef)
{
    char16_t format[64];
    if (LX_GetLocaleDateTimeFormat(nullptr, 0, format, 64) != 0)
        return nullptr;
    if (const char16_t* end = dt.ParseFormat(time, format, dateDef))
        return end;
    CLxStringW shorter(format);
    // seconds < 1 covers both a pattern without %S and one that starts with it, which has no
    // separator before it to remove.
    const int seconds = shorter.Find(u"%S");
    if (seconds < 1)
        return nullptr;
    // Removes the separator together with "%S", so "%I:%M:%S %p" becomes "%I:%M %p".
    shorter.Delete(seconds - 1, 3);
    return dt.ParseFormat(time, shorter, dateDef);
}
} // namespace

const char16_t* CLxDateTime::ParseLocaleTime(const char16_t* time)
{
    return lx_time::WholeParse(m_value, [&]() -> const char16_t* {
        if (!time) {
            LX_TIME_REPORT("time==NULL", "NULL pointer in CLxDateTime::Parse");
            return nullptr;
        }
        return ParseLocaleTimeOn(*this, time, CLxDateTime());
    });
}

const char16_t* CLxDateTime::ParseDateTime(const char16_t* datetime)
{
    return lx_time::WholeParse(m_value, [&]() -> const char16_t* {
        if (!datetime) {
            LX_TIME_REPORT("date==NULL", "NULL pointer in CLxDateTime::Parse");
            return nullptr;
        }
        // A text that holds no locale date is read as a time alone.
        const char16_t* end = ParseLocaleDate(datetime);
        if (!end)
            return ParseLocaleTime(datetime);
        const char16_t* rest = end;
        // Skips the spaces and control characters between the date and the time.
        while (*rest && *rest < 33)
            ++rest;
        // The time belongs to the date just read; without one the date stands.
        const CLxDateTime date = *this;
        // The saved date is the default, so a time read here keeps the date just read.
        if (const char16_t* timeEnd = ParseLocaleTimeOn(*this, rest, date))
            return timeEnd;
        *this = date;
        // When no time follows, the end of the date is returned.
        return end;
    });
}
