#include "w32_system/debugging/LxLogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxForkLocks.h"
#include "w32_system/LxFormat.h"
#include "w32_system/LxShellFolders.h"
#include "w32_system/LxWideCrt.h"
#include "w32_system/debugging/LxDebugOutput.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoKeeper.h"
#include "w32_system/debugging/LxLogFileHooks.h"
#include "w32_system/debugging/LxTraceRecord.h"
#include "w32_system/dynlib/LxModulePath.h"
#include "w32_system/memory/LxAllocRefusals.h"
#include "w32_system/timer/LxLocalTime.h"

namespace
{

// A log over these sizes, when opened or before the next record, is moved
// aside as "<name>.1".
constexpr uint64_t kMaxSizeOnOpen = 1048576;
constexpr uint64_t kMaxSizeWhileWriting = 2 * kMaxSizeOnOpen;
// Records up to this length with their time are written whole: room for the
// longest assertion report with its stack trace.
constexpr size_t kMaxRecordUnits = 8192;
constexpr size_t kMaxFolderNameUnits = 260;
// Holds of the lock beside the log last as long as a look at the path and a
// write; one that lasts longer than this is taken for a stopped process.
constexpr int64_t kLockWaitNs = 1000000000;
// After a wait ran out the lock is only tried for this long, so that a
// stopped holder costs another process one wait, not one a record.
constexpr int64_t kLockRestNs = 10 * kLockWaitNs;

CLxLogFile* g_instance = nullptr;
std::atomic<bool> g_enabled{true};
std::atomic<bool> g_closed{false};
std::atomic<bool> g_mainWindow{false};
std::atomic<bool> g_refusalNoted{false};
std::atomic<uint64_t> g_droppedRecords{0};
std::atomic<void (*)(ELxLogMoment)> g_momentHook{nullptr};
// Serialises making, using and dropping the instance between threads, so a
// CloseLog never frees the instance under a writer. Made on first use: the
// log is written from any moment of start-up, also before this file's static
// initialisers would run.
pthread_mutexCS_t* instanceLock()
{
    static pthread_mutexCS_t lock = PTHREAD_MUTEXCS_INITIALIZER;
    return &lock;
}
// The instance's own lock is taken only under this one.
const CLxForkGuard g_instanceAcrossFork(LX_FORK_LOG_FILE, instanceLock());
// Set while this thread builds the instance: reports made meanwhile (a failed
// lock creation) find no log instead of building a second one.
thread_local bool t_constructing = false;

// What the log has to say of itself goes to the debugger output, never to
// the log, and only once the log's locks are released: the listeners' lock
// comes before them. Each entry point holds one; the innermost collects.
class CLxLogNote;
thread_local CLxLogNote* t_note = nullptr;
class CLxLogNote
{
  public:
    CLxLogNote() : m_outer(t_note) { t_note = this; }
    ~CLxLogNote()
    {
        t_note = m_outer;
        if (!m_text.empty())
            LX_OutputDebugString(m_text.c_str());
    }
    CLxLogNote(const CLxLogNote&) = delete;
    CLxLogNote& operator=(const CLxLogNote&) = delete;

    // A note that cannot be kept for want of memory is dropped: it is
    // added on the failure paths of the log itself.
    static void Add(std::initializer_list<std::u16string_view> pieces) noexcept
    {
        if (!t_note)
            return;
        try {
            std::u16string text;
            for (std::u16string_view piece : pieces)
                text += piece;
            t_note->m_text += text;
        } catch (const std::bad_alloc&) {
            lxmem::NoteRefusedBlock();
        }
    }

  private:
    CLxLogNote* m_outer;
    std::u16string m_text;
};

void moment(ELxLogMoment at)
{
    if (void (*hook)(ELxLogMoment) = g_momentHook.load())
        hook(at);
}

int64_t monotonicNs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::u16string& settingsFolderOverride()
{
    static std::u16string* folder = new std::u16string;
    return *folder;
}

// "Wed Dec 09 09:18:23 2026 ***** ": the runtime's asctime form of local
// time, its line end replaced.
std::u16string timeString()
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    struct tm t;
    LX_LocalTm(now, t);
    char16_t text[64];
    LX_snwprintf(text, 64, u"%hs %hs %02d %02d:%02d:%02d %d ***** ", days[t.tm_wday % 7],
                 months[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return text;
}

std::u16string folderOf(const std::u16string& path)
{
    size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// Looks for the string value wsAppFolder as the variant XML text writes it,
// within the file's bytes only (the file need not end with a zero unit).
std::u16string appFolderFromSettings(const std::u16string& settingsPath)
{
    LX_HFILE file;
    if (LX_OpenFile(settingsPath.c_str(), 1, 1, -1, &file) != 0)
        return {};
    std::u16string folder;
    uint64_t size = 0;
    void* view = nullptr;
    if (LX_GetFileSize(file, &size) == 0 && size >= 2 &&
        LX_MapFile(file, 1, 0, 0, size_t(size), &view) == 0) {
        const char16_t* text = static_cast<const char16_t*>(view);
        std::u16string_view content(text, size_t(size / 2));
        const std::u16string_view key = u"<wsAppFolder runtype=\"CLxStringW\" value=\"";
        size_t at = content.find(key);
        if (at != std::u16string_view::npos) {
            size_t begin = at + key.size();
            size_t end = content.find(u'"', begin);
            if (end != std::u16string_view::npos && end - begin <= kMaxFolderNameUnits)
                folder = content.substr(begin, end - begin);
        }
        LX_UnmapFile(view);
    }
    LX_CloseFile(file);
    return folder;
}

// The time and the text, cut to the bound of a record: a cut record still
// ends its line, so that the next one does not continue it.
std::u16string recordOf(const char16_t* text)
{
    std::u16string line = timeString();
    const size_t room = kMaxRecordUnits - line.size();
    const size_t length = lx_wcsnlen(text, room + 1);
    if (length <= room) {
        line.append(text, length);
    } else {
        size_t keep = room - 5;
        if (text[keep - 1] >= 0xD800 && text[keep - 1] < 0xDC00)
            --keep;
        line.append(text, keep);
        line += u"...\r\n";
    }
    return line;
}

void noteRefusal(const std::u16string& path)
{
    if (!g_refusalNoted.exchange(true))
        CLxLogNote::Add(
            {u"The log file ", path, u" is not a regular file: no record is written to it.\r\n"});
}

// Opens a log file to append to, without waiting: a named pipe with no
// reader would take records until its buffer is full, then stop the process
// for good. Only a regular file is kept.
LX_HFILE openLog(const std::u16string& path, bool create)
{
    const std::string system = LX_SystemPath(path.c_str());
    const int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY;
    int fd = LX_OpenFd(system, flags);
    // O_EXCL: a dangling link's target is not made, which would put the log
    // wherever the link points.
    if (fd < 0 && errno == ENOENT && create) {
        fd = LX_OpenFd(system, flags | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST)
            fd = LX_OpenFd(system, flags); // made meanwhile by another process
    }
    if (fd < 0) {
        struct stat link;
        if (errno == ENOENT && lstat(system.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            noteRefusal(path);
        return LX_INVALID_HFILE;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        noteRefusal(path);
        return LX_INVALID_HFILE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The lock file beside the log, or -1.
int openLock(const std::string& log)
{
    const int fd = LX_OpenFd(log + ".lock", O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the open file is the one the path names, and its size.
bool isNamedFile(LX_HFILE file, const std::string& path, uint64_t& size)
{
    struct stat open, named;
    if (fstat(LX_FdOf(file), &open) != 0)
        return false;
    size = uint64_t(open.st_size);
    return ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Moves the log at path aside as "<path>.1". When that name already gives
// the log's file (the path a link to it, or a second hard link), only the
// path goes: a rename would put the link over the file, or do nothing.
bool moveAside(const std::string& path)
{
    const std::string aside = path + ".1";
    struct stat log, old, oldName;
    if (::stat(path.c_str(), &log) == 0 && ::stat(aside.c_str(), &old) == 0 &&
        ::lstat(aside.c_str(), &oldName) == 0 && !S_ISLNK(oldName.st_mode) &&
        log.st_dev == old.st_dev && log.st_ino == old.st_ino)
        return ::unlink(path.c_str()) == 0;
    return ::rename(path.c_str(), aside.c_str()) == 0;
}

} // namespace

void LX_SimulateMainWindow(bool present)
{
    g_mainWindow = present;
}

void LX_SetSettingsFolderOverride(const char16_t* folder)
{
    settingsFolderOverride() = folder ? folder : u"";
}

void LX_SetLogMomentHook(void (*hook)(ELxLogMoment moment))
{
    g_momentHook = hook;
}

// A block refused while the log is opened leaves it closed; the next use
// tries again.
CLxLogFile::CLxLogFile()
{
    try {
        open();
    } catch (const std::bad_alloc&) {
        lxmem::NoteRefusedBlock();
        m_open = false;
    }
}

void CLxLogFile::open()
{
    std::u16string local = LX_GetLocalAppDataFolder();
    std::u16string folder = local + u"/Veltmarshoptronica/TORVEL5.30/";
    std::u16string programFolder = settingsFolderOverride().empty()
                                       ? folderOf(LX_GetExecutablePath())
                                       : settingsFolderOverride() + u"/";
    std::u16string appFolder = appFolderFromSettings(programFolder + u"SetupOptions.xml");
    if (!appFolder.empty())
        folder = local + u"/" + appFolder + u"/";
    LX_CreateDirectory(folder.c_str(), true);

    std::u16string path = folder + u"lxappdetail.log";
    m_file = openLog(path, false);
    if (m_file != LX_INVALID_HFILE) {
        m_detailLevel = -1;
    } else {
        m_detailLevel = 0;
        path = folder + u"lxapp.log";
        m_file = openLog(path, true);
        if (m_file == LX_INVALID_HFILE)
            return;
    }
    g_refusalNoted = false;
    std::copy_n(path.c_str(),
                std::min(path.size() + 1, sizeof(m_fileName) / sizeof(m_fileName[0]) - 1),
                m_fileName);

    if (const int made = pthread_mutexCS_init(&m_classLock, nullptr); made != 0) {
        if (made == ENOMEM)
            lxmem::NoteRefusedBlock();
        LX_DIAG_ASSERT_TEXT(u"pthread_mutexCS_init(&m_classLock, NULL)", nullptr);
        return;
    }
    const std::u16string header = u"\r\n" + timeString() + u" Log session started.\r\n";
    append(header.data(), header.size(), kMaxSizeOnOpen);
    m_open = true;
}

CLxLogFile::~CLxLogFile()
{
    if (m_file != LX_INVALID_HFILE)
        LX_CloseFile(m_file);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    if (m_classLock)
        pthread_mutexCS_destroy(&m_classLock);
}

// Takes the file the path names now in place of the open one; false, the
// open one kept, when it cannot be opened.
bool CLxLogFile::reopen(const char16_t* path)
{
    const LX_HFILE named = openLog(path, true);
    if (named == LX_INVALID_HFILE)
        return false;
    LX_CloseFile(m_file);
    m_file = named;
    return true;
}

// Takes the lock beside the log (LOCK_SH or LOCK_EX), waiting at most
// kLockWaitNs for another process's hold, and only trying for kLockRestNs
// after such a wait ran out. False when not taken, or there is no lock
// (then m_lockFd is -1). With movedAside (the log's path), the wait ends
// as soon as that path names another file than the open one: the lock was
// wanted to move the log aside, and another process did. Else the writers
// that took the lock shared meanwhile, one after the other on a busy core,
// could keep it from this process until its wait ran out, and its records
// and theirs would then go past the bound for the rest.
bool CLxLogFile::lock(int operation, const char* movedAside)
{
    if (m_lockFd < 0)
        return false;
    const int64_t start = monotonicNs();
    const bool wait = start >= m_waitsFrom;
    struct timespec pause = {0, 50000};
    for (;;) {
        if (flock(m_lockFd, operation | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // A file system without such locks: the log is written as if
            // this process were alone.
            ::close(m_lockFd);
            m_lockFd = -1;
            return false;
        }
        uint64_t size = 0;
        if (movedAside && !isNamedFile(m_file, movedAside, size))
            return false;
        if (!wait || monotonicNs() - start >= kLockWaitNs)
            break;
        nanosleep(&pause, nullptr);
        pause.tv_nsec = std::min(2 * pause.tv_nsec, 10000000L);
    }
    if (wait) {
        m_waitsFrom = monotonicNs() + kLockRestNs;
        CLxLogNote::Add({u"Another process has held the lock beside the log file ", m_fileName,
                         u" for over a second (stopped?): for ten seconds this process writes "
                         u"its records without it and may leave the log over its bound.\r\n"});
    }
    return false;
}

void CLxLogFile::unlock()
{
    if (m_lockFd >= 0)
        flock(m_lockFd, LOCK_UN);
}

// Appends one record, in one write, to the file the path names, under the
// lock beside it held shared: nobody moves the log aside between the look
// at the path and the write, so a record never goes to a file that was
// moved aside twice meanwhile. A log over bound is first moved aside as
// "<path>.1", replacing an older one, under the lock held alone: of several
// processes that find one log full, one moves it and the others find the
// new one. A log that cannot be moved or reopened is kept and written on:
// nothing is ever emptied. No diagnostics here: they would come back to the
// log.
int CLxLogFile::append(const char16_t* units, size_t count, uint64_t bound)
{
    // UTF-16 little-endian on disk, whatever the host order.
    std::string bytes;
    bytes.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(char(units[i] & 0xFF));
        bytes.push_back(char(units[i] >> 8));
    }
    const std::string system = LX_SystemPath(m_fileName);
    const int pid = int(getpid());
    if (m_pid != pid) {
        // A forked child shares the parent's open files: its flock would be
        // the parent's, its file position too.
        if (m_lockFd >= 0) {
            ::close(m_lockFd);
            m_lockFd = -1;
        }
        if (m_pid != 0)
            reopen(m_fileName);
        m_lockFd = openLock(system);
        m_pid = pid;
        m_waitsFrom = 0;
    }

    lock(LOCK_SH);
    // A refused block before the write drops the record: the lock beside the
    // log is not left held for the other processes.
    struct SUnlockOnThrow {
        CLxLogFile& log;
        const int exceptions = std::uncaught_exceptions();
        ~SUnlockOnThrow()
        {
            if (std::uncaught_exceptions() > exceptions)
                log.unlock();
        }
    } unlockOnThrow{*this};
    uint64_t size = 0;
    if (!isNamedFile(m_file, system, size) && reopen(m_fileName))
        isNamedFile(m_file, system, size);
    if (size > bound) {
        unlock();
        if (lock(LOCK_EX, system.c_str()) || m_lockFd < 0) {
            if (!isNamedFile(m_file, system, size) && reopen(m_fileName))
                isNamedFile(m_file, system, size);
            if (size > bound) {
                moment(LX_LOG_MOVING_ASIDE);
                if (moveAside(system))
                    reopen(m_fileName);
            }
        } else {
            // Moved aside by another process, or held by a stopped one: then
            // the log stays over its bound for now.
            lock(LOCK_SH);
            if (!isNamedFile(m_file, system, size))
                reopen(m_fileName);
        }
    }
    moment(LX_LOG_WRITING);

    const int fd = LX_FdOf(m_file);
    ssize_t written;
    do
        written = ::write(fd, bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);
    if (written == ssize_t(bytes.size())) {
        unlock();
        return 0;
    }
    if (written > 0) {
        // A full disk took part of the record: it is taken back, so that the
        // next record does not continue its line. Under the lock held alone
        // no other process writes meanwhile; what others appended after it
        // since goes with it, whole.
        const off_t end = lseek(fd, 0, SEEK_CUR);
        unlock();
        lock(LOCK_EX);
        struct stat st;
        if (end >= written && fstat(fd, &st) == 0 && st.st_size > end - written)
            while (ftruncate(fd, end - written) != 0 && errno == EINTR) {
            }
    }
    unlock();
    return LX_FILE_E_WRITE;
}

// Callers hold the instance lock.
CLxLogFile* CLxLogFile::getInstance()
{
    if (!g_enabled || t_constructing)
        return nullptr;
    if (!g_instance && (g_closed || !g_mainWindow)) {
        t_constructing = true;
        CLxLogFile* made = new (std::nothrow) CLxLogFile;
        t_constructing = false;
        if (!made) {
            lxmem::NoteRefusedBlock();
            return nullptr;
        }
        g_closed = false;
        if (!made->m_open) {
            delete made;
            return nullptr;
        }
        g_instance = made;
    }
    return g_instance;
}

int CLxLogFile::Log(const char16_t* text, int level)
{
    if (!text)
        return -4;
    CLxErrnoKeeper keep;
    CLxLogNote note;
    // The log is written on the failure path of every refused block: a
    // record that cannot be made for want of memory is dropped and counted,
    // never thrown, and so is one whose log could not be opened for it.
    const uint64_t refusedBefore = lxmem::RefusedBlocks();
    int result = -9;
    try {
        CLxMutexCSLock guard(instanceLock());
        CLxLogFile* log = getInstance();
        if (log && level >= log->m_detailLevel) {
            const std::u16string line = recordOf(text);
            CLxMutexCSLock lock(&log->m_classLock);
            // A bound also while the process runs: a long run must not fill
            // the disk through its log, nor lose its newest lines.
            result = log->append(line.data(), line.size(), kMaxSizeWhileWriting);
        }
    } catch (const std::bad_alloc&) {
        lxmem::NoteRefusedBlock();
        result = -3;
    }
    if (result != 0 && lxmem::RefusedBlocks() != refusedBefore) {
        result = -3;
        LX_NoteDroppedRecord();
    }
    return result;
}

bool CLxLogFile::Detail()
{
    CLxLogNote note;
    CLxMutexCSLock guard(instanceLock());
    CLxLogFile* log = getInstance();
    return log && log->m_detailLevel == -1;
}

int CLxLogFile::CloseLog()
{
    CLxMutexCSLock guard(instanceLock());
    delete g_instance;
    g_instance = nullptr;
    g_closed = true;
    return 0;
}

int CLxLogFile::EnableLog(bool enable)
{
    g_enabled = enable;
    return 0;
}

const char16_t* CLxLogFile::GetLogFilename()
{
    CLxLogNote note;
    CLxMutexCSLock guard(instanceLock());
    CLxLogFile* log = getInstance();
    return log ? log->m_fileName : nullptr;
}

int LX_Log(const char16_t* text)
{
    return CLxLogFile::Log(text, 0);
}

uint64_t LX_DroppedRecords()
{
    return g_droppedRecords.load();
}

void LX_NoteDroppedRecord()
{
    ++g_droppedRecords;
}
