// The process-wide log file: UTF-16LE text without a byte-order mark in the
// per-user folder "<XDG data home>/Veltmarshoptronica/TORVEL5.30/", named
// "lxapp.log", or "lxappdetail.log" when that file exists (detail mode).
// Only a regular file there is written to: anything else (a named pipe, a
// device) is refused with a note on the debugger output.
// A file over 1 MiB when it is opened, or over 2 MiB before the next record
// is written to it, is moved aside as "<name>.1" (replacing the older one) and
// a new file begun: the newest megabyte of records is always kept. Several
// processes may write one log: each record is one append, whole or (a full
// disk) taken back, made under a shared flock on "<name>.lock" beside it,
// and a full log is moved aside once, under that lock held exclusively. A
// process waits at most a second for another's hold on the lock (one that
// was stopped), then writes without it or leaves the log where it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "w32_system/LxExport.h"
#include "w32_system/LxMutexCS.h"
#include "w32_system/LxTypes.h"

class LX_EXPORT CLxLogFile
{
  public:
    // 0; -4 null text; -9 no log file or level below the detail level; -3
    // a block the record or the opening of the log needed was refused (the
    // record is dropped and counted); otherwise the status of the write
    // (-1003, the record then absent).
    // Level -1 reaches only the detail log. A record longer than 8,192 units
    // with its time is cut and ends in "...\r\n".
    static int Log(const char16_t* text, int level);
    // True when the open log is the detail log.
    static bool Detail();
    // Closes the file; the next use opens it again. Always 0.
    static int CloseLog();
    // Switches logging on or off for the process. Always 0.
    static int EnableLog(bool enable);
    // Full path of the open log file, or null.
    static const char16_t* GetLogFilename();

  private:
    CLxLogFile();
    ~CLxLogFile();
    static CLxLogFile* getInstance();
    void open();

    int append(const char16_t* units, size_t count, uint64_t bound);
    bool reopen(const char16_t* path);
    bool lock(int operation, const char* movedAside = nullptr);
    void unlock();

    LX_HFILE m_file = LX_INVALID_HFILE;
    bool m_open = false;
    pthread_mutexCS_t m_classLock = nullptr;
    int m_detailLevel = 0;
    char16_t m_fileName[1024] = {};
    // The lock file beside the log, opened by the process m_pid (a child
    // opens its own, and its own log description), and the monotonic time
    // in ns before which the lock is only tried, after a wait ran out.
    int m_lockFd = -1;
    int m_pid = 0;
    int64_t m_waitsFrom = 0;
};

// Log(text, 0), with its statuses.
LX_EXPORT int LX_Log(const char16_t* text);
