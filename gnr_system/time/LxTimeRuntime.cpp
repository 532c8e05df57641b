// The C runtime's local-time services as the date code uses them: the local
// standard offset, broken-down conversions, mktime and strftime.
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "gnr_system/time/LxDateTimeInternal.h"
#include "w32_system/LxStrHelpers.h"
#include "w32_system/timer/LxLocalTime.h"

using namespace lx_time;

namespace
{
// strftime's result limit, in characters.
constexpr size_t kStrftimeChars = 8192;
constexpr int kRefused = -3;
constexpr int kTooLong = -9;
} // namespace

long lx_time::StdOffsetWest()
{
    return LX_StdOffsetWest();
}

bool lx_time::LocalTm(time_t t, struct tm& out)
{
    return LX_LocalTm(t, out);
}

bool lx_time::UtcTm(time_t t, struct tm& out)
{
    return LX_UtcTm(t, out);
}

bool lx_time::MakeTime(const struct tm& in, time_t& out)
{
    struct tm copy = in;
    // -1 is also a real instant (one second before 1970); errno tells.
    out = LX_MakeLocalTime(copy);
    return out != time_t(-1) || errno == 0;
}

int lx_time::Strftime(const char* format, const struct tm& tm, CLxStringW& out)
{
    const uint64_t refused = lxmem::RefusedBlocks();
    // A mark in front of the format makes every result at least one
    // character long, so that strftime's 0 means only "did not fit": an
    // empty result (%p where the locale has no AM/PM marks) is no reason to
    // ask for the full buffer.
    char markedSmall[128];
    std::unique_ptr<char[]> markedLarge;
    const size_t length = strlen(format);
    char* marked = markedSmall;
    if (length + 2 > sizeof markedSmall) {
        markedLarge.reset(new (std::nothrow) char[length + 2]);
        if (!markedLarge) {
            lxmem::NoteRefusedBlock();
            return kRefused;
        }
        marked = markedLarge.get();
    }
    marked[0] = '\x01';
    memcpy(marked + 1, format, length + 1);
    // Names and short forms fit a small buffer; a longer result gets the
    // full one: up to four bytes of UTF-8 per character.
    char small[256];
    const char* text = small;
    size_t n = LX_Strftime(small, sizeof small, marked, tm);
    std::unique_ptr<char[]> large;
    if (n == 0) {
        constexpr size_t kLarge = kStrftimeChars * 4 + 2;
        large.reset(new (std::nothrow) char[kLarge]);
        if (!large) {
            lxmem::NoteRefusedBlock();
            return kRefused;
        }
        n = LX_Strftime(large.get(), kLarge, marked, tm);
        if (n == 0)
            return kTooLong;
        text = large.get();
    }
    CLxStringW converted(text + 1);
    if (converted.GetLength() > int(kStrftimeChars))
        converted.TruncateAt(int(kStrftimeChars));
    if (lxmem::RefusedBlocks() != refused)
        return kRefused;
    // Shares the buffer: takes no block.
    out = converted;
    return 0;
}

int lx_time::Strftime(const char16_t* format, const struct tm& tm, CLxStringW& out)
{
    const uint64_t refused = lxmem::RefusedBlocks();
    const CLxStringA narrow(format);
    if (lxmem::RefusedBlocks() != refused)
        return kRefused;
    return Strftime(narrow.GetString(), tm, out);
}

struct tm lx_time::TmForRuntime(const CLxDateTime::Tm& tm, const CLxDateTime::TimeZone& tz,
                                bool isDst)
{
    struct tm t = {};
    t.tm_sec = tm.sec;
    t.tm_min = tm.min;
    t.tm_hour = tm.hour;
    t.tm_mday = tm.mday;
    t.tm_mon = tm.mon;
    t.tm_year = int(int64_t(tm.year) - 1900);
    t.tm_wday = tm.GetWeekDay();
    t.tm_yday =
        unsigned(tm.mon) < 12
            ? kDaysBeforeMonth[CLxDateTime::IsLeapYear(tm.year) ? 1 : 0][tm.mon] + tm.mday - 1
            : 0;
    t.tm_isdst = isDst ? 1 : 0;
    if (tz.IsLocal()) {
        const long west = StdOffsetWest();
        t.tm_gmtoff = -west + (isDst ? 3600 : 0);
        t.tm_zone = tzname[isDst ? 1 : 0];
    } else {
        t.tm_gmtoff = 0;
        t.tm_zone = "GMT";
    }
    return t;
}
