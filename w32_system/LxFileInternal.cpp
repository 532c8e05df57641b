/*
 * Shared helpers for the file layer. They convert between UTF-16 caller paths and UTF-8 system
 * paths with '/' separators, copy text into caller buffers without splitting a surrogate pair, and
 * derive sibling names that stay within NAME_MAX. They also retry open and write on EINTR, read
 * file status with a birth time through statx, and convert file times to and from local calendar
 * fields for the years 1601 to 30827. LX_RefusedStatus is the common exit for refused allocations:
 * it records the refusal, sets errno to ENOMEM and hands back the caller's failure code.
 */
#include "w32_system/LxFileInternal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "w32_system/LxFileAPI.h"
#include "w32_system/LxStrHelpers.h"
#include "w32_system/LxUtf.h"
#include "w32_system/memory/LxAllocRefusals.h"
#include "w32_system/timer/LxLocalTime.h"

std::string LX_SystemPath(const char16_t* path)
{
    std::string out = LX_Utf16ToUtf8(path);
    // "a\b" becomes "a/b".
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

int LX_RefusedStatus(int failure)
{
    lxmem::NoteRefusedBlock();
    errno = ENOMEM;
    return failure;
}

std::u16string LX_WidePath(const std::string& systemPath)
{
    return LX_Utf8ToUtf16(systemPath.c_str(), ptrdiff_t(systemPath.size()));
}

int LX_FdOf(LX_HFILE handle)
{
    // Handle values outside the int range give -1, which every descriptor call refuses.
    return handle >= 0 && handle <= INT_MAX ? int(handle) : -1;
}

bool LX_CopyText(const std::u16string& text, char16_t* buffer, size_t size, bool* complete)
{
    if (!buffer || !size)
        return false;
    // Example: "abcdef" into size 4 copies "abc" and the terminator.
    size_t n = text.size() < size ? text.size() : size - 1;
    // A high surrogate at the cut is dropped, so half a pair is never written.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    text.copy(buffer, n);
    buffer[n] = 0;
    if (complete)
        *complete = n == text.size();
    return true;
}

int LX_CopyWholePath(const std::u16string& path, char16_t* buffer, size_t size)
{
    // Room for the terminator is needed: a path of 5 units needs size 6.
    if (path.size() >= size) {
        buffer[0] = 0;
        return LX_FILE_E_BUFFER_TOO_SMALL;
    }
    LX_CopyText(path, buffer, size);
    return 0;
}

std::string LX_CutUtf8(const std::string& text, size_t size)
{
    if (text.size() <= size)
        return text;
    // Steps back over continuation bytes so that no UTF-8 sequence is split.
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    return text.substr(0, size);
}

std::string LX_NameBeside(const std::string& name, const char* prefix, const char* suffix)
{
    const size_t around = strlen(prefix) + strlen(suffix);
    if (name.size() + around <= NAME_MAX)
        return prefix + name + suffix;
    // FNV-1a of the whole name keeps long names that share their start apart.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : name)
        hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    // 17 is '.' plus 16 hex digits, so the result never exceeds NAME_MAX bytes.
    return prefix + LX_CutUtf8(name, NAME_MAX - around - 17) + "." + hex + suffix;
}

std::string LX_PathBeside(const std::string& path, const char* prefix, const char* suffix)
{
    // npos + 1 wraps to 0.
    const size_t start = path.find_last_of('/') + 1; // 0 without a folder
    return path.substr(0, start) + LX_NameBeside(path.substr(start), prefix, suffix);
}

int LX_OpenFd(const std::string& systemPath, int flags, mode_t mode)
{
    int fd;
    // O_CLOEXEC keeps descriptors from leaking into spawned programs.
    do
        fd = open(systemPath.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool LX_SameOpenFile(int a, int b)
{
    struct stat first, second;
    return a >= 0 && b >= 0 && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool LX_WriteAll(int fd, const void* data, size_t count)
{
    auto p = static_cast<const char*>(data);
    while (count) {
        ssize_t n = write(fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, so the loop cannot spin.
        if (n <= 0)
            return false;
        p += n;
        count -= size_t(n);
    }
    return true;
}

bool LX_StatFile(int fd, const std::string& systemPath, SLxFileStatus* status)
{
    struct statx sx;
    // A valid descriptor stats the open file itself; otherwise the path is used, following links.
    int rc = fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx)
                     : statx(AT_FDCWD, systemPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx);
    if (rc != 0)
        return false;
    auto toTimespec = [](const struct statx_timestamp& t) {
        struct timespec ts;
        ts.tv_sec = t.tv_sec;
        ts.tv_nsec = long(t.tv_nsec);
        return ts;
    };
    status->ui64Size = sx.stx_size;
    status->tsLastAccess = toTimespec(sx.stx_atime);
    status->tsLastWrite = toTimespec(sx.stx_mtime);
    // Where the file system gives no birth time, the modification time stands in for it.
    status->tsCreation =
        (sx.stx_mask & STATX_BTIME) ? toTimespec(sx.stx_btime) : status->tsLastWrite;
    status->mode = sx.stx_mode;
    return true;
}

namespace
{

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int daysInMonth(int year, int month0)
{
    return kDays[month0] + (month0 == 1 && isLeapYear(year) ? 1 : 0);
}

// The years a file time can carry for this layer's callers.
constexpr int kFirstYear = 1601, kLastYear = 30827;

} // namespace

int LX_DayOfYear(int year, int month0, int day)
{
    int days = day - 1;
    for (int m = 0; m < month0 && m < 12; ++m)
        days += kDays[m];
    // A leap day counts only after February: 1 March 2024 gives 31 + 28 + 1 = 60.
    if (month0 > 1 && isLeapYear(year))
        ++days;
    return days;
}

bool LX_TimeToLocalTm(const struct timespec& time, struct tm* out)
{
    time_t seconds = time.tv_sec;
    struct tm local;
    if (!LX_LocalTm(seconds, local))
        return false;
    int year = local.tm_year + 1900;
    if (year < kFirstYear || year > kLastYear)
        return false;
    local.tm_yday = LX_DayOfYear(year, local.tm_mon, local.tm_mday);
    // -1 leaves daylight saving time undecided, as mktime expects.
    local.tm_isdst = -1;
    *out = local;
    return true;
}

bool LX_LocalTmToTime(const struct tm& local, struct timespec* out)
{
    int year = local.tm_year + 1900;
    // Every field must be in range, including the month's real length; mktime would otherwise
    // normalise 31 April to 1 May.
    if (year < kFirstYear || year > kLastYear || local.tm_mon < 0 || local.tm_mon > 11 ||
        local.tm_mday < 1 || local.tm_mday > daysInMonth(year, local.tm_mon) || local.tm_hour < 0 ||
        local.tm_hour > 23 || local.tm_min < 0 || local.tm_min > 59 || local.tm_sec < 0 ||
        local.tm_sec > 59)
        return false;
    struct tm copy = local;
    copy.tm_isdst = -1;
    time_t seconds = LX_MakeLocalTime(copy);
    // -1 is also one second before the epoch; only then do the fields agree.
    if (seconds == time_t(-1) && !(copy.tm_year == local.tm_year && copy.tm_mon == local.tm_mon &&
                                   copy.tm_mday == local.tm_mday && copy.tm_hour == local.tm_hour &&
                                   copy.tm_min == local.tm_min && copy.tm_sec == local.tm_sec))
        return false;
    out->tv_sec = seconds;
    // Only whole seconds come back.
    out->tv_nsec = 0;
    return true;
}
