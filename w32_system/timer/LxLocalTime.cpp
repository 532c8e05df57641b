// The C library's local-time calls under the library's own lock, which the
// fork handlers take.
#include "w32_system/timer/LxLocalTime.h"

#include <syslog.h>

#include <cerrno>
#include <mutex>

#include "w32_system/LxForkLocks.h"

namespace
{

std::mutex g_lock;
// The fork handlers take g_lock, so no child is forked while a thread is inside one of the calls
// below.
const CLxForkGuard g_lockAcrossFork(LX_FORK_LOCAL_TIME, &g_lock);
// Under g_lock.
bool g_zoneRead = false;
bool g_sysLogOpen = false;

// localtime_r sets no `timezone`: one tzset does.
void ReadZoneOnce()
{
    // tzset runs once, under g_lock, at the first of LX_LocalTm or LX_StdOffsetWest.
    if (!g_zoneRead)
        tzset();
    g_zoneRead = true;
}

} // namespace

bool LX_LocalTm(time_t t, struct tm& out)
{
    std::lock_guard<std::mutex> hold(g_lock);
    ReadZoneOnce();
    return localtime_r(&t, &out) != nullptr;
}

bool LX_UtcTm(time_t t, struct tm& out)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // A UTC conversion needs no zone, so the zone is not read here; the lock still keeps a fork
    // out of the call.
    return gmtime_r(&t, &out) != nullptr;
}

time_t LX_MakeLocalTime(struct tm& local)
{
    std::lock_guard<std::mutex> hold(g_lock);
    errno = 0;
    return mktime(&local);
}

long LX_StdOffsetWest()
{
    std::lock_guard<std::mutex> hold(g_lock);
    ReadZoneOnce();
    return timezone;
}

size_t LX_Strftime(char* out, size_t size, const char* format, const struct tm& tm)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return strftime(out, size, format, &tm);
}

void LX_SysLog(const char* identity, int priority, const char* text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // openlog runs once, with the first caller's identity; identities passed by later callers go
    // unused.
    if (!g_sysLogOpen)
        openlog(identity, LOG_PID, LOG_USER);
    g_sysLogOpen = true;
    syslog(priority, "%s", text);
}
