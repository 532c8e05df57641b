// Text forms of a date: month and weekday names, Format with its two roads,
// and the locale's date and time.
#include <algorithm>

#include "gnr_system/time/LxDateLocale.h"
#include "gnr_system/time/LxDateTimeInternal.h"
#include "w32_system/LxFormat.h"
#include "w32_system/LxWideCrt.h"

using namespace lx_time;

namespace
{
CLxStringW RuntimeName(const char* format, const struct tm& t)
{
    // A refused block gives an empty name, as a formatter's empty text.
    CLxStringW name;
    if (Strftime(format, t, name) == -9)
        LX_TIME_REPORT("strftime() != 0", "strftime() failed");
    return name;
}

// A number by a printf pattern for int ("%02d", "%5d", ...).
void AppendNumber(CLxStringW& out, const char16_t* pattern, int64_t value)
{
    char16_t text[64];
    // Patterns come from the caller's format; a bad one gives nothing.
    if (LX_snwprintf(text, 64, pattern, int(value)) > 0)
        out += text;
}

bool IsPatternChar(char16_t c)
{
    return c == u'-' || c == u'+' || c == u' ' || (c >= u'0' && c <= u'9');
}

// The longest run of flags and width digits taken after '%'.
constexpr int kMaxPatternRun = 16;
} // namespace

// The unsigned cast lets one check turn away both negative and too-large month values; either is
// reported and gives an empty name.
CLxStringW CLxDateTime::GetMonthName(Month month, NameFlags flags)
{
    if (unsigned(month) >= 12) {
        LX_TIME_REPORT("month != Inv_Month", "invalid month");
        return CLxStringW();
    }
    // A fixed day in 1976 (tm_year counts from 1900) with only the month changed; strftime's %b
    // and %B take the name from tm_mon.
    struct tm t = {};
    t.tm_mday = 1;
    t.tm_mon = month;
    t.tm_year = 76;
    return RuntimeName(flags == Name_Abbr ? "%b" : "%B", t);
}

CLxStringW CLxDateTime::GetWeekDayName(WeekDay wday, NameFlags flags)
{
    if (unsigned(wday) >= 7) {
        LX_TIME_REPORT("wday != Inv_WeekDay", "invalid weekday");
        return CLxStringW();
    }
    // 28 November 1999 was a Sunday.
    struct tm t = {};
    // strftime's %a and %A read tm_wday, so it carries the weekday, and tm_mday moves along from
    // Sunday 28 November to match it.
    t.tm_mday = 28 + wday;
    t.tm_mon = Nov;
    t.tm_year = 99;
    t.tm_wday = wday;
    return RuntimeName(flags == Name_Abbr ? "%a" : "%A", t);
}

void CLxDateTime::GetAmPmStrings(CLxStringW* am, CLxStringW* pm)
{
    // A locale without AM/PM marks gives empty texts, which is no fault.
    // Both or neither: the second refused leaves the first as it was.
    struct tm t = {};
    CLxStringW marks[2];
    // The zeroed struct tm has tm_hour 0, so the AM mark is read at midnight; a null am skips this
    // reading with status 0.
    int rc = am ? Strftime("%p", t, marks[0]) : 0;
    // 13:00 lies past noon, so the same %p directive now gives the PM mark.
    t.tm_hour = 13;
    if (rc == 0 && pm)
        rc = Strftime("%p", t, marks[1]);
    if (rc != 0) {
        LX_TRACE(u"AM/PM marks not read (%d): not enough memory.", rc);
        return;
    }
    if (am)
        *am = marks[0];
    if (pm)
        *pm = marks[1];
}

// The runtime's road handles seconds in [0, kStdRangeEnd) when the format has no "%l"; everything
// else, including a fixed-zone time shifted before 1970, takes the library's road, which expands
// each directive from GetTm(tz). A null format or an invalid value gives empty text.
CLxStringW CLxDateTime::Format(const char16_t* format, const TimeZone& tz) const
{
    return lx_time::WholeText([&]() -> CLxStringW {
        if (!format) {
            LX_TIME_REPORT("format==NULL", "NULL format in CLxDateTime::Format");
            return CLxStringW();
        }
        if (ReportIfInvalid())
            return CLxStringW();

        // The runtime's road: it formats the whole text.
        const int64_t seconds = FloorDiv(m_value, 1000);
        // struct tm has no milliseconds, so any "%l" in the format sends the whole text to the
        // library road, even one that follows "%%".
        if (seconds >= 0 && seconds < kStdRangeEnd && !lx_wcsstr(format, u"%l")) {
            struct tm t = {};
            bool converted = true;
            if (tz.IsLocal()) {
                if (!LocalTm(time_t(seconds), t)) {
                    LX_TIME_REPORT("localtime() != NULL", "localtime() failed");
                    return CLxStringW();
                }
            } else if (seconds + tz.GetOffset() >= 0) {
                if (!UtcTm(time_t(seconds + tz.GetOffset()), t)) {
                    LX_TIME_REPORT("gmtime() != NULL", "gmtime() failed");
                    return CLxStringW();
                }
            } else {
                // A shifted time before 1970 cannot go through UtcTm, so it falls through to the
                // library road.
                converted = false;
            }
            if (converted) {
                CLxStringW out;
                Strftime(format, t, out);
                return out;
            }
        }

        // The library's own road.
        const Tm tm = GetTm(tz);
        // A month outside 0..11 gives empty text before any name lookup or number uses it.
        if (unsigned(tm.mon) >= 12)
            return CLxStringW();
        // DST is asked only for a local zone inside the runtime's range, and only an IsDST()
        // result of exactly 1 counts as daylight time.
        const bool isDst = tz.IsLocal() && IsInStdRange() && IsDST() == 1;
        // runtime feeds the %c, %x, %X, %p and %Z pieces, which the locale writes itself.
        const struct tm runtime = TmForRuntime(tm, tz, isDst);
        CLxStringW out, piece;
        for (const char16_t* p = format; *p; ++p) {
            if (*p != u'%') {
                out += *p;
                continue;
            }
            // An optional run of flags and width digits becomes the pattern of
            // the numbers.
            const char16_t* run = ++p;
            // The run stops after 16 characters; a longer run leaves a pattern character in *p,
            // which the switch then reports as unknown and copies out.
            while (IsPatternChar(*p) && p - run < kMaxPatternRun)
                ++p;
            // custom holds '%', up to kMaxPatternRun run characters, 'd' and the terminator, so 19
            // units always suffice; "%-4m" builds "%-4d" for the month.
            char16_t custom[kMaxPatternRun + 3] = u"%";
            const bool haveRun = p > run;
            if (haveRun) {
                std::copy(run, p, custom + 1);
                custom[p - run + 1] = u'd';
                custom[p - run + 2] = 0;
            }
            auto number = [&](int64_t value, const char16_t* defaultPattern) {
                AppendNumber(out, haveRun ? custom : defaultPattern, value);
            };
            auto runtimeText = [&](const char* directive) {
                if (Strftime(directive, runtime, piece) == 0)
                    out += piece;
            };
            switch (*p) {
            case u'a':
                out += GetWeekDayName(tm.GetWeekDay(), Name_Abbr);
                break;
            case u'A':
                out += GetWeekDayName(tm.GetWeekDay(), Name_Full);
                break;
            case u'b':
                out += GetMonthName(tm.mon, Name_Abbr);
                break;
            case u'B':
                out += GetMonthName(tm.mon, Name_Full);
                break;
            // The runtime formats any year itself, so the real year goes in.
            case u'c':
                runtimeText("%c");
                break;
            case u'x':
                runtimeText("%x");
                break;
            case u'X':
                runtimeText("%X");
                break;
            case u'p':
                runtimeText("%p");
                break;
            case u'Z':
                runtimeText("%Z");
                break;
            case u'd':
                number(tm.mday, u"%02d");
                break;
            case u'H':
                number(tm.hour, u"%02d");
                break;
            case u'I':
                // Hour 0 and hour 12 both show 12; hour 13 shows 1.
                number(tm.hour % 12 == 0 ? 12 : tm.hour % 12, u"%02d");
                break;
            case u'j':
                number(tm.yday, u"%03d");
                break;
            case u'l':
                number(tm.msec, u"%03d");
                break;
            case u'm':
                number(tm.mon + 1, u"%02d");
                break;
            case u'M':
                number(tm.min, u"%02d");
                break;
            case u'S':
                number(tm.sec, u"%02d");
                break;
            case u'U':
                number(WeekOfYear(tm, Sunday_First), u"%02d");
                break;
            // A single digit, as strftime writes it.
            case u'w':
                number(tm.GetWeekDay(), u"%d");
                break;
            case u'W':
                number(WeekOfYear(tm, Monday_First), u"%02d");
                break;
            case u'y':
                // FloorMod keeps two digits even for years before year 0: year -5 gives 95, and
                // 2024 gives 24.
                number(FloorMod(tm.year, 100), u"%02d");
                break;
            case u'Y':
                number(tm.year, u"%04d");
                break;
            case u'%':
                out += u'%';
                break;
            // The format ended after '%' or after its run; returning here keeps the loop's ++p
            // from stepping past the terminator.
            case 0:
                LX_TIME_REPORT("known directive", "unknown format specificator");
                return out;
            default:
                LX_TIME_REPORT("known directive", "unknown format specificator");
                // An unknown directive is written out as its bare letter, without its '%'.
                out += *p;
                break;
            }
        }
        return out;
    });
}

// The locale's date and time are joined by two spaces. A value on 1 January 9999 shows only its
// time, and one at exactly 00:00:00 shows only its date.
CLxStringW CLxDateTime::FormatDateTime(const TimeZone& tz) const
{
    return lx_time::WholeText([&]() -> CLxStringW {
        const Tm tm = GetTm(tz);
        if (!tm.IsValid())
            return CLxStringW();
        const bool timeOnly = tm.year == 9999 && tm.mon == Jan && tm.mday == 1;
        const bool dateOnly = !timeOnly && tm.hour == 0 && tm.min == 0 && tm.sec == 0;

        constexpr int kLen = 80;
        char16_t date[kLen] = u"", time[kLen] = u"";
        // SLxSystemTime holds the year in 16 bits, so only years 1..65535 reach the locale
        // formatter; every other year takes the fallback below.
        if (tm.year >= 1 && tm.year <= 0xFFFF) {
            // Months are 1-based here, so tm.mon 0 becomes 1, and milliseconds are dropped.
            const SLxSystemTime st = {uint16_t(tm.year),
                                      uint16_t(tm.mon + 1),
                                      uint16_t(tm.GetWeekDay()),
                                      tm.mday,
                                      tm.hour,
                                      tm.min,
                                      tm.sec,
                                      0};
            // A null buffer tells LX_FormatLocaleDateTime to skip that part, so a time-only or
            // date-only value fills just one buffer.
            if (LX_FormatLocaleDateTime(&st, timeOnly ? nullptr : date, kLen,
                                        dateOnly ? nullptr : time, kLen) == 0) {
                if (timeOnly)
                    return CLxStringW(time);
                if (dateOnly)
                    return CLxStringW(date);
                return CLxStringW(date) + u"  " + time;
            }
        }
        // The locale could not format it: the same parts by Format.
        char16_t datePattern[kLen] = u"", timePattern[kLen] = u"";
        // The fallback formats the locale's field patterns, such as "%d.%m.%Y", through Format,
        // whose library road writes any year by "%04d".
        LX_GetLocaleDateTimeFormat(datePattern, kLen, timePattern, kLen);
        if (timeOnly)
            return Format(timePattern, tz);
        if (dateOnly)
            return Format(datePattern, tz);
        return Format(datePattern, tz) + u"  " + Format(timePattern, tz);
    });
}
