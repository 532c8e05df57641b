// Local-time formatting and parsing walked with each block refused in turn
// (refusal_walk.h): a formatting call answers -3 with its buffers empty, or
// an empty text; a parser answers null with the date as it was; whatever
// succeeds gives the result of a run without refusals. The locale's date and
// time once ended the process in most trials (the runtime's strftime, the
// conversion of its text).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gnr_system/string/LxString.h"
#include "gnr_system/time/LxDateLocale.h"
#include "gnr_system/time/LxDateTime.h"
#include "gnr_system/time/LxDateTimeInternal.h"
#include "refusal_walk.h"
#include "test_support.h"
#include "w32_system/debugging/LxDiag.h"

namespace
{

using namespace lxblocks;
using DT = CLxDateTime;

// A zone with daylight saving and a locale whose time has a 12-hour clock:
// the parsers take their longer roads.
struct SFixture {
    DT date;
    CLxStringW text;
    const char16_t* end = nullptr;
    const char16_t* given = nullptr;
    char16_t dateBuf[80] = {};
    char16_t timeBuf[80] = {};

    explicit SFixture(const DT& given) : date(given)
    {
        setenv("TZ", "Europe/Prague", 1);
        tzset();
        DT::SetCountry(DT::Country_Unknown);
        lx_time::SetLocaleFormatsOverride("%d.%m.%Y", "%I:%M:%S %p", "%I:%M:%S %p");
        // Reports of bad input go nowhere: the walk is about the call.
        LX_SetTraceOptions(32);
        LX_SetFailifOptions(32);
    }
    std::string Output() const
    {
        return std::to_string(date.GetValue()) + " " +
               (end ? std::to_string(end - given) : std::string("null")) + " [" +
               U8(text.GetString()) + "] [" + U8(dateBuf) + "] [" + U8(timeBuf) + "]";
    }
};

using Call = int (*)(SFixture&);

const DT kDate(3, DT::Feb, 2001, 4, 5, 6);

SWalkCase Row(const char* name, Call call, const DT& date = kDate)
{
    auto make = [call, date] {
        auto f = std::make_shared<SFixture>(date);
        return STrial{[f, call] { return call(*f); }, [f] { return f->Output(); }};
    };
    return SWalkCase(name, make, {-3});
}

// A text that is empty where a valid date gives one was refused.
int Formatted(SFixture& f, const CLxStringW& text)
{
    f.text = text;
    return text.IsEmpty() ? -3 : 0;
}

// A parser's null where the text fits was a refusal.
int Parsed(SFixture& f, const char16_t* text, const char16_t* (DT::*parse)(const char16_t*))
{
    f.given = text;
    f.end = (f.date.*parse)(text);
    return f.end ? 0 : -3;
}

const SLxSystemTime kReading = {2026, 12, 3, 16, 21, 7, 9, 0};

std::vector<SWalkCase> Rows()
{
    return {
        Row("locale date and time",
            [](SFixture& f) {
                return LX_FormatLocaleDateTime(&kReading, f.dateBuf, 80, f.timeBuf, 80);
            }),
        Row("locale time only",
            [](SFixture& f) {
                return LX_FormatLocaleDateTime(&kReading, nullptr, 0, f.timeBuf, 80);
            }),
        Row("locale pictures",
            [](SFixture& f) {
                return LX_GetLocaleShortDateTimeFormat(f.dateBuf, 80, f.timeBuf, 80);
            }),
        Row("locale picture for people",
            [](SFixture& f) { return LX_GetLocaleUserDateTimeFormat(f.dateBuf, 80); }),
        Row("format by the runtime",
            [](SFixture& f) { return Formatted(f, f.date.Format(u"%A %d %B %Y %H:%M:%S %Z")); }),
        Row("format by the library",
            [](SFixture& f) {
                return Formatted(f, f.date.Format(u"%A %d %B %Y %H:%M:%S.%l %j %p %x %X"));
            }),
        Row(
            "format a substitute year",
            [](SFixture& f) { return Formatted(f, f.date.Format(u"%c | %x")); },
            DT(3, DT::Feb, 1850, 4, 5, 6)),
        Row("format date and time",
            [](SFixture& f) { return Formatted(f, f.date.FormatDateTime()); }),
        Row("parse by a format",
            [](SFixture& f) {
                f.given = u"Tuesday 07 August 2009 10:11:12 PM";
                f.end = f.date.ParseFormat(f.given, u"%A %d %B %Y %I:%M:%S %p");
                return f.end ? 0 : -3;
            }),
        Row("parse rfc 822",
            [](SFixture& f) {
                return Parsed(f, u"Tue, 1 Feb 2005 10:00 +0100", &DT::ParseRfc822Date);
            }),
        Row("parse a free date",
            [](SFixture& f) { return Parsed(f, u"Tuesday, 1 February 2005", &DT::ParseDate); }),
        Row("parse a time", [](SFixture& f) { return Parsed(f, u"10:11 PM", &DT::ParseTime); }),
        Row("parse a locale date",
            [](SFixture& f) { return Parsed(f, u"07.08.2009", &DT::ParseLocaleDate); }),
        Row("parse a locale time without seconds",
            [](SFixture& f) { return Parsed(f, u"10:11 PM", &DT::ParseLocaleTime); }),
        Row("parse a locale date and time",
            [](SFixture& f) { return Parsed(f, u"07.08.2009 10:11:12 PM", &DT::ParseDateTime); }),
    };
}

class RefusedLocalTime : public ::testing::TestWithParam<SWalkCase>
{
};

// Every block of each call: none asks for many.
constexpr uint64_t kEveryBlock = 1000;

TEST_P(RefusedLocalTime, FailsWithItsStatusOrGivesTheResult)
{
    ExpectCleanWalk(GetParam(), kEveryBlock);
}

INSTANTIATE_TEST_SUITE_P(Dates, RefusedLocalTime, ::testing::ValuesIn(Rows()), CaseName);

} // namespace
