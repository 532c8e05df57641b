// The C library's local-time calls, made by the library only through here.
//
// glibc converts times under one lock of its own (tzset_lock), and syslog
// under another, that a forked child does not get back: a fork while a
// thread of the library was inside such a call would leave the lock taken
// in the child for good. Each call below holds a lock of ours that the fork
// handlers take, so no fork finds a thread of the library inside one.
#pragma once

#include <cstddef>
#include <ctime>

// The zone (TZ) is read once, before the first local conversion.

// localtime_r; false when the runtime refuses.
bool LX_LocalTm(time_t t, struct tm& out);
// gmtime_r; false when the runtime refuses.
bool LX_UtcTm(time_t t, struct tm& out);
// mktime of `local` itself (normalised as mktime does); its result, with
// errno as mktime left it from 0 (so that -1 with errno 0 is the instant
// one second before 1970).
time_t LX_MakeLocalTime(struct tm& local);
// The local standard offset, seconds west of UTC (glibc's `timezone`).
long LX_StdOffsetWest();
// strftime.
size_t LX_Strftime(char* out, size_t size, const char* format, const struct tm& tm);
// syslog of one text at that priority, the log opened first with that
// identity (once).
void LX_SysLog(const char* identity, int priority, const char* text);
