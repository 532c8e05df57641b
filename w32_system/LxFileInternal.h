// Helpers shared by the files of the file layer: path conversion, handle
// checks, bounded text copies, status snapshots and time conversions.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "w32_system/LxTypes.h"

// UTF-16 path to the UTF-8 path the system takes, '\' turned into '/'.
std::string LX_SystemPath(const char16_t* path);
std::u16string LX_WidePath(const std::string& systemPath);

// What a public call of the layer gives when the heap refused it a block
// (std::bad_alloc caught at its entry): the refusal counted, errno ENOMEM
// and the call's own failure status, never an exception.
int LX_RefusedStatus(int failure);

// Why a path cannot be read as a document, or an empty text when it names
// a regular, readable, non-empty file. Never waits: a named pipe is opened
// without waiting for a writer, then refused.
std::string LX_WhyNotDocumentFile(const char16_t* path);

// The descriptor behind a handle, or -1 when it cannot be one.
int LX_FdOf(LX_HFILE handle);

// Copies text into a buffer of `size` units, cut to size - 1 (never between
// the two halves of a surrogate pair) and terminated; *complete (may be null)
// tells whether all of it fitted. False when buffer is null or size is 0.
bool LX_CopyText(const std::u16string& text, char16_t* buffer, size_t size,
                 bool* complete = nullptr);

// Copies a whole path into a buffer of `size` units: 0, or -1102 when it
// does not fit, the buffer then holding an empty text (a cut path could name
// another, existing folder).
int LX_CopyWholePath(const std::u16string& path, char16_t* buffer, size_t size);

// text cut to at most size bytes, never inside a UTF-8 sequence: the start
// of a file name that has to fit beside others.
std::string LX_CutUtf8(const std::string& text, size_t size);

// The name of a file beside a document named name (no folder): prefix,
// name, suffix, within the longest name a folder takes. A name too long
// for that is cut and ends in a hash of the whole name before the suffix
// (".<name>.lock" of a long name is ".<start>.<hash>.lock"), so that long
// names sharing their start stay apart.
std::string LX_NameBeside(const std::string& name, const char* prefix, const char* suffix);
// The same beside a path (its folder kept).
std::string LX_PathBeside(const std::string& path, const char* prefix, const char* suffix);

// open() with O_CLOEXEC that retries EINTR; -1 with errno set on failure.
int LX_OpenFd(const std::string& systemPath, int flags, mode_t mode = 0666);
// Whether two descriptors are open on one file (device and inode): a file
// opened again by its path may be another one, renamed over the path since.
bool LX_SameOpenFile(int a, int b);

// Writes all count bytes, going on after short writes and interruptions.
// False when a write fails.
bool LX_WriteAll(int fd, const void* data, size_t count);

// Flushes a descriptor that was written to the disk, then closes it (also
// when the flush failed): a network file system may report a lost write
// only at fsync or close. False when either fails, with errno and *failedCall
// (may be null) saying which; then, with a path (UTF-8), one log record
// names it, the call and the reason. A file system that cannot flush the
// kind of file (EINVAL) has nothing to flush.
bool LX_FlushCloseFd(int fd, const char* path, const char** failedCall = nullptr);
// The same for a handle of the file layer, whose queued background
// transfers are cancelled first (as LX_CloseFile does): 0; -1003 the flush
// failed; -1001 the close failed or not an open handle.
int LX_FlushCloseFile(LX_HFILE handle, const char16_t* path);
// Flushes the folder of a path (its entry of a new file) to the disk. False
// when the folder cannot be opened or flushed, with errno and *failedCall
// (may be null) saying which, and with a log record naming the path.
bool LX_FlushFolderOf(const std::string& systemPath, const char** failedCall = nullptr);

// What the file layer needs to know of a file.
struct SLxFileStatus {
    uint64_t ui64Size;
    struct timespec tsCreation; // birth time, else last write time
    struct timespec tsLastAccess;
    struct timespec tsLastWrite;
    mode_t mode;
};
// fd >= 0: the open file; otherwise the path, following links.
bool LX_StatFile(int fd, const std::string& systemPath, SLxFileStatus* status);

// Days before the date in its year: the month lengths of the months before
// it plus the day minus 1, and one more after February in a leap year.
int LX_DayOfYear(int year, int month0, int day);
// System time to local broken-down time with the weekday, the day of the
// year and tm_isdst = -1. False when the time has no local form.
bool LX_TimeToLocalTm(const struct timespec& time, struct tm* out);
// Local broken-down time (whole seconds) to system time. False for fields out
// of range (see LX_TouchFile) or a time the system cannot represent.
bool LX_LocalTmToTime(const struct tm& local, struct timespec* out);

// A path folder + pattern (see LX_GetTempFileName) that names nothing yet,
// trying each of numberCount numbers (a power of two) at most once; with
// create the file is made. 0, or -1000 when no candidate is left.
int LX_FindTempName(const std::string& folder, const std::u16string& pattern, bool create,
                    unsigned numberCount, std::string* path);
