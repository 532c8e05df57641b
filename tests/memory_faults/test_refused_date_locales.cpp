// The public date calls in the C locale and in locales with their own
// names, marks and message catalogues, walked with each block refused in
// turn (refusal_walk.h). Each call answers a refusal as its header says (an
// empty text, a null parse with the date as it was, -3, a trace record)
// or gives the result of a run without refusals; none ends the process.
// Names of eight UTF-16 units or more ("Wednesday", "Mittwoch", "水曜日")
// once let std::bad_alloc out of the name calls, as did the AM/PM marks of
// a locale without them, whose empty strftime result asked for 32 KiB; the
// assertion reports of bad input (an unknown directive, 30 February) once
// let the C library abort inside its translated error text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "gnr_system/string/LxString.h"
#include "gnr_system/time/LxDateLocale.h"
#include "gnr_system/time/LxDateTime.h"
#include "refusal_locales.h"
#include "refusal_walk.h"
#include "test_support.h"
#include "w32_system/debugging/LxDebugOutput.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxTraceRecord.h"

namespace
{

using namespace lxblocks;
using DT = CLxDateTime;

// Reports and trace records go to the debugger output, where this sink
// counts them without asking for a block: an assertion report builds its
// whole text, the error's included, only for an outlet that listens.
struct SFixture {
    DT date;
    CLxStringW text, second;
    const char16_t* end = nullptr;
    std::u16string given;
    char16_t dateBuf[80] = {};
    char16_t timeBuf[80] = {};
    bool fits = true; // the parse fits without refusals
    uint64_t records = 0;
    uint64_t droppedBefore = 0;
    int sink = 0;

    explicit SFixture(const std::string& locale)
        : date(7, DT::Sep, 2005, 22, 11, 12), text(u"as it was"), second(u"as it was")
    {
        setenv("TZ", "Europe/Prague", 1);
        tzset();
        EXPECT_TRUE(UseLocale(locale)) << locale;
        DT::SetCountry(DT::Country_Unknown);
        sink = LX_AddDebugOutputSink([](const char16_t*, void* c) { ++*static_cast<uint64_t*>(c); },
                                     &records);
        LX_SetTraceOptions(LX_DIAG_DEBUGOUT);
        LX_SetFailifOptions(LX_DIAG_DEBUGOUT);
        droppedBefore = LX_DroppedRecords();
    }
    ~SFixture() { LX_RemoveDebugOutputSink(sink); }
    std::string Output() const
    {
        return std::to_string(date.GetValue()) + " " +
               (end ? std::to_string(end - given.c_str()) : std::string("null")) + " [" +
               U8(text.GetString()) + "] [" + U8(second.GetString()) + "] [" + U8(dateBuf) + "] [" +
               U8(timeBuf) + "]";
    }
};

// The call under the seam, its status as the walk judges it.
using Call = int (*)(SFixture&);

// A text that is empty where the call gives one was refused.
int Text(SFixture& f, const CLxStringW& text)
{
    if (text.IsEmpty())
        return -3;
    f.text = text;
    return 0;
}

// A parser's null where the text fits was a refusal.
int Parsed(SFixture& f, const char16_t* (DT::*parse)(const char16_t*))
{
    f.end = (f.date.*parse)(f.given.c_str());
    return f.end ? 0 : -3;
}

// The date's own text in the locale, made before the seam is armed.
void Given(SFixture& f, const char16_t* format)
{
    f.given = f.date.Format(format).GetString();
    EXPECT_FALSE(f.given.empty()) << U8(format);
}

struct SRow {
    const char* name;
    Call call;
    void (*prepare)(SFixture&) = nullptr;
    // A call that returns nothing: -3 when it wrote or dropped a record.
    bool reportsFailure = false;
};

const std::vector<SRow>& Rows()
{
    static const std::vector<SRow> rows = {
        {"weekday name", [](SFixture& f) { return Text(f, DT::GetWeekDayName(DT::Wed)); }},
        {"weekday short name",
         [](SFixture& f) { return Text(f, DT::GetWeekDayName(DT::Wed, DT::Name_Abbr)); }},
        {"month name", [](SFixture& f) { return Text(f, DT::GetMonthName(DT::Sep)); }},
        {"month short name",
         [](SFixture& f) { return Text(f, DT::GetMonthName(DT::Sep, DT::Name_Abbr)); }},
        {"am and pm marks",
         [](SFixture& f) {
             DT::GetAmPmStrings(&f.text, &f.second);
             return 0;
         },
         nullptr, true},
        {"format by the runtime",
         [](SFixture& f) { return Text(f, f.date.Format(u"%A %d %B %Y %H:%M:%S %Z %p %c")); }},
        {"format by the library",
         [](SFixture& f) {
             return Text(f, f.date.Format(u"%A %a %d %B %b %Y %H:%M:%S.%l %j %p %x %X %c"));
         }},
        {"format a substitute year",
         [](SFixture& f) { return Text(f, f.date.Format(u"%c | %x | %A %B")); },
         [](SFixture& f) { f.date = DT(7, DT::Sep, 1850, 22, 11, 12); }},
        // Reported, and the rest formatted.
        {"format an unknown directive",
         [](SFixture& f) { return Text(f, f.date.Format(u"%l %Q")); }},
        {"format date", [](SFixture& f) { return Text(f, f.date.FormatDate()); }},
        {"format time", [](SFixture& f) { return Text(f, f.date.FormatTime()); }},
        {"format date and time", [](SFixture& f) { return Text(f, f.date.FormatDateTime()); }},
        // ja_JP's names are not read as words ("9月" holds a digit): there the
        // parse gives null without refusals too.
        {"parse by a format",
         [](SFixture& f) {
             f.end = f.date.ParseFormat(f.given.c_str(), u"%A %d %B %Y %H:%M:%S");
             return f.end || !f.fits ? 0 : -3;
         },
         [](SFixture& f) {
             Given(f, u"%A %d %B %Y %H:%M:%S");
             DT copy = f.date;
             f.fits = copy.ParseFormat(f.given.c_str(), u"%A %d %B %Y %H:%M:%S") != nullptr;
         }},
        // Reported and refused in every trial: the date stays.
        {"parse 30 February",
         [](SFixture& f) {
             f.end = f.date.ParseFormat(f.given.c_str(), u"%d %m %Y");
             return 0;
         },
         [](SFixture& f) { f.given = u"30 02 2009"; }},
        {"parse a free date", [](SFixture& f) { return Parsed(f, &DT::ParseDate); },
         [](SFixture& f) { Given(f, u"%d %B %Y"); }},
        {"parse a time", [](SFixture& f) { return Parsed(f, &DT::ParseTime); },
         [](SFixture& f) { f.given = u"10:11:12"; }},
        {"parse rfc 822", [](SFixture& f) { return Parsed(f, &DT::ParseRfc822Date); },
         [](SFixture& f) { f.given = u"Tue, 1 Feb 2005 10:00 +0100"; }},
        {"locale date and time",
         [](SFixture& f) {
             const SLxSystemTime reading = {2005, 9, 3, 7, 22, 11, 12, 0};
             return LX_FormatLocaleDateTime(&reading, f.dateBuf, 80, f.timeBuf, 80);
         }},
        {"locale pictures",
         [](SFixture& f) { return LX_GetLocaleShortDateTimeFormat(f.dateBuf, 80, f.timeBuf, 80); }},
        {"locale formats",
         [](SFixture& f) { return LX_GetLocaleDateTimeFormat(f.dateBuf, 80, f.timeBuf, 80); }},
    };
    return rows;
}

struct SParam {
    std::string locale;
    size_t row;
};

std::vector<SParam> Params()
{
    std::vector<SParam> params;
    for (const char* locale : kWalkLocales)
        for (size_t row = 0; row < Rows().size(); ++row)
            params.push_back({locale, row});
    return params;
}

class RefusedDateLocales : public ::testing::TestWithParam<SParam>
{
};

TEST_P(RefusedDateLocales, AnswersTheRefusalOrGivesTheResult)
{
    const SParam p = GetParam();
    if (!HaveLocale(p.locale))
        GTEST_SKIP() << p.locale
                     << " is not installed (scripts/packages.sh, tests/make_locales.cmake)";
    const SRow row = Rows()[p.row];
    const std::string locale = p.locale;
    auto make = [row, locale] {
        auto f = std::make_shared<SFixture>(locale);
        if (row.prepare)
            row.prepare(*f);
        STrial trial{[f, row] { return row.call(*f); }, [f] { return f->Output(); }};
        if (row.reportsFailure)
            trial.reported = [f] {
                return f->records != 0 || LX_DroppedRecords() != f->droppedBefore;
            };
        return trial;
    };
    const std::string name = locale + " " + row.name;
    ExpectCleanWalk(SWalkCase(name.c_str(), make, {-3, -9}), 400);
}

std::string ParamName(const ::testing::TestParamInfo<SParam>& info)
{
    std::string name = info.param.locale;
    for (const char* c = Rows()[info.param.row].name; *c; ++c)
        if (isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Locales, RefusedDateLocales, ::testing::ValuesIn(Params()), ParamName);

} // namespace
