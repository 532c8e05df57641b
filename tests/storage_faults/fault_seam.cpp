// The file calls of the C library, defined by the test program: each one
// counts and perhaps fails its call when it concerns the armed folder, then
// goes on to the next definition (the sanitizer's, then the C library's).
// Built without _FILE_OFFSET_BITS: the plain names must stay plain here.
#undef _FILE_OFFSET_BITS
#include "fault_seam.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

// Replaces the C library's file calls with versions that, while armed, count each call that
// touches the folder given to Arm, then pass it on to the next definition found through
// dlsym(RTLD_NEXT). Depending on the plan, a counted call may instead be failed with the plan's
// errno, may kill the process first, or may run an action first. A descriptor opened on a path in
// the folder, or duplicated from one, is marked in per-descriptor tables, so later calls on it are
// counted by number alone. Each counted call's kind, its failure, and whether it went through a
// duplicate or a side file go into trace tables indexed by call number, which Trace and the Calls*
// functions read back. While recording, file numbers, writes, flushes, sizes, renames and unlinks
// are appended as SChange entries, and unflushed ranges are kept per file so that a failed flush
// or close can zero them. Arm must run first; it clears what the previous arming left.
enum EKind : uint8_t {
    kOpen,
    kRead,
    kWrite,
    kTruncate,
    kFlush,
    kRename,
    kUnlink,
    kClose,
    kMode,
    kAllocate
};
// Printed names of EKind in the same order: Trace stores kind + 1 and prints kNames[kind - 1], so
// this list and the enum must stay aligned.
const char* const kNames[] = {"open",   "read",   "write", "ftruncate", "fsync",
                              "rename", "unlink", "close", "fchmod",    "fallocate"};

// Descriptors at or above this are never watched: every per-descriptor table has this many slots,
// and each lookup checks the bound first.
constexpr int kMaxFd = 1 << 16;
// Calls past this number are still counted and can still fail, but they leave no trace entry.
constexpr uint64_t kMaxTrace = 1 << 14;

// While false, Fail neither counts nor fails, and renames, unlinks and locks go straight through.
std::atomic<bool> g_armed{false};
// Calls counted since Arm; numbers are 1-based, so call n uses slot n - 1 of the trace tables.
std::atomic<uint64_t> g_calls{0};
std::atomic<bool> g_fired{false};
// Read without a lock by Fail, close and flock; Arm only writes it while g_armed is false.
lxfault::SPlan g_plan;
// Matched as a text prefix by InFolder; while g_folderLength is zero, no path is in the folder.
char g_folder[4096];
size_t g_folderLength = 0;
// Nonzero for a descriptor opened on a folder path or duplicated from one; close clears it through
// Track.
std::atomic<uint8_t> g_tracked[kMaxFd];
std::atomic<uint8_t> g_copy[kMaxFd]; // a duplicate of a watched descriptor
// Holds kind + 1 for each call, where zero means the slot was never written. The other three trace
// tables are indexed by the same call number.
std::atomic<uint8_t> g_trace[kMaxTrace];
std::atomic<uint8_t> g_failed[kMaxTrace];
std::atomic<uint8_t> g_throughCopy[kMaxTrace];
std::atomic<uint8_t> g_side[kMaxFd]; // a descriptor of a side file ("*.endmeta")
std::atomic<uint8_t> g_onSide[kMaxTrace];

// What was written to each file of the folder since it was last flushed,
// as ranges of offsets; a failed flush or close turns them into zeros.
struct SInode {
    // Device and inode identify the file whatever name or descriptor reached it, so several
    // descriptors to one file share one entry.
    dev_t dev;
    ino_t ino;
    // Adjacent writes extend the last range instead of adding one, and truncations clip ranges to
    // the new length.
    std::vector<std::pair<uint64_t, uint64_t>> unflushed; // [from, to)
};
// Guards g_inodes and g_changes; RecordChange and NoteFolderFiles expect the caller to hold it.
std::mutex g_inodesLock;
// An entry's index is the file number stored in g_inodeOfFd and in SChange.file.
std::vector<SInode>* g_inodes = new std::vector<SInode>(); // never freed: used to the end
// Index into g_inodes for each descriptor, or -1 for none; Track and Arm reset it.
std::atomic<int> g_inodeOfFd[kMaxFd];
// One past the highest descriptor ever watched: Arm resets only below it.
std::atomic<int> g_watchedEnd{0};
// The changes to the folder since Arm, while recording (under g_inodesLock).
std::atomic<bool> g_recording{false};
// Entries are appended in the order the calls completed; Changes hands out a copy.
std::vector<lxfault::SChange>* g_changes = new std::vector<lxfault::SChange>(); // never freed

// Finds the definition after this one in library search order, so each wrapper reaches the real
// call instead of calling itself.
template <class F> F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Closes DropUnflushed's helper descriptor without passing through the close wrapper below, so
// that close is never counted.
int RealClose(int fd)
{
    static const auto next = Next<int (*)(int)>("close");
    return next(fd);
}

// Writes zeros without counting them, recording them, or adding them to the unflushed ranges.
ssize_t RealPwrite(int fd, const void* buffer, size_t count, off_t at)
{
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return next(fd, buffer, count, at);
}

// The name of path in the folder.
std::string InFolderName(const char* path)
{
    // Expects a path that passed InFolder. For "<folder>/a/b" the result is "a/b", and for the
    // folder itself, where the next character ends the string, it is empty.
    return path[g_folderLength] == '/' ? std::string(path + g_folderLength + 1) : std::string();
}

// Under g_inodesLock.
void RecordChange(lxfault::SChange::EWhat what, int file, std::string path = {},
                  std::string to = {}, uint64_t at = 0, const void* bytes = nullptr,
                  size_t count = 0)
{
    // Without recording, the change list stays as Arm left it, though callers still update the
    // unflushed ranges.
    if (!g_recording.load())
        return;
    lxfault::SChange c;
    c.what = what;
    c.file = file;
    c.path = std::move(path);
    c.to = std::move(to);
    c.at = at;
    // Only writes pass bytes, and the bytes are copied into the entry, so the caller may reuse its
    // buffer.
    if (bytes)
        c.bytes.assign(static_cast<const uint8_t*>(bytes),
                       static_cast<const uint8_t*>(bytes) + count);
    g_changes->push_back(std::move(c));
}

// For callers that do not already hold g_inodesLock; std::mutex is not recursive.
void RecordChangeLocked(lxfault::SChange::EWhat what, int file, std::string path = {},
                        std::string to = {}, uint64_t at = 0)
{
    std::lock_guard<std::mutex> hold(g_inodesLock);
    RecordChange(what, file, std::move(path), std::move(to), at);
}

// path: the name the file was opened by, for a file first seen now.
void NoteInode(int fd, const char* path = nullptr)
{
    struct stat st = {};
    // Only regular files get a number. A directory or pipe in the folder keeps -1, so its writes
    // and flushes are neither recorded nor zeroed.
    if (fd < 0 || fd >= kMaxFd || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    std::lock_guard<std::mutex> hold(g_inodesLock);
    // A linear search over known files: a second descriptor to one of them reuses its number and
    // records nothing new.
    for (size_t i = 0; i < g_inodes->size(); ++i)
        if ((*g_inodes)[i].dev == st.st_dev && (*g_inodes)[i].ino == st.st_ino) {
            g_inodeOfFd[fd].store(int(i));
            return;
        }
    // A file not seen before gets the next number and an eFile change naming it, or an empty name
    // when no path was given, as for duplicates.
    g_inodes->push_back(SInode{st.st_dev, st.st_ino, {}});
    g_inodeOfFd[fd].store(int(g_inodes->size() - 1));
    RecordChange(lxfault::SChange::eFile, int(g_inodes->size() - 1),
                 path ? InFolderName(path) : std::string());
}

void NoteWritten(int fd, uint64_t at, const void* bytes, uint64_t count)
{
    // Reads the number before locking. A descriptor without a number, or a zero-length write,
    // changes nothing.
    const int i = fd >= 0 && fd < kMaxFd ? g_inodeOfFd[fd].load() : -1;
    if (i < 0 || count == 0)
        return;
    std::lock_guard<std::mutex> hold(g_inodesLock);
    RecordChange(lxfault::SChange::eWrite, i, {}, {}, at, bytes, size_t(count));
    auto& ranges = (*g_inodes)[size_t(i)].unflushed;
    // Example: writes covering [0,100) and then 50 bytes at 100 give the single range [0,150); a
    // further write at 300 adds a second range starting at 300.
    if (!ranges.empty() && ranges.back().second == at)
        ranges.back().second = at + count;
    else
        ranges.emplace_back(at, at + count);
}

void NoteFlushed(int fd)
{
    const int i = fd >= 0 && fd < kMaxFd ? g_inodeOfFd[fd].load() : -1;
    struct stat st = {};
    // An unnumbered descriptor that is a directory, such as the folder opened for fsync, records a
    // folder flush. Other unnumbered descriptors record nothing.
    if (i < 0) {
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
            RecordChangeLocked(lxfault::SChange::eFolderFlush, -1);
        return;
    }
    std::lock_guard<std::mutex> hold(g_inodesLock);
    // After a good flush nothing is left to lose, so a later failed close zeroes none of this
    // file's earlier bytes.
    RecordChange(lxfault::SChange::eFlush, i);
    (*g_inodes)[size_t(i)].unflushed.clear();
}

void NoteTruncated(int fd, uint64_t length)
{
    const int i = fd >= 0 && fd < kMaxFd ? g_inodeOfFd[fd].load() : -1;
    if (i < 0)
        return;
    std::lock_guard<std::mutex> hold(g_inodesLock);
    RecordChange(lxfault::SChange::eSize, i, {}, {}, length);
    // Ranges are clipped, not removed. Truncating to 50 turns [0,100) into [0,50) and [80,120)
    // into [80,50), an empty range that DropUnflushed's loop skips.
    for (auto& r : (*g_inodes)[size_t(i)].unflushed)
        r.second = r.second > length ? length : r.second;
}

// The unflushed bytes of fd's file are lost: zeros in their place (a file
// it cannot write again keeps them).
void DropUnflushed(int fd)
{
    const int i = fd >= 0 && fd < kMaxFd ? g_inodeOfFd[fd].load() : -1;
    if (i < 0)
        return;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    {
        std::lock_guard<std::mutex> hold(g_inodesLock);
        // The ranges are taken out under the lock and zeroed outside it, so pwrite never runs with
        // the lock held. The ranges are gone whether or not the zeroing succeeds.
        ranges.swap((*g_inodes)[size_t(i)].unflushed);
    }
    if (ranges.empty())
        return;
    // The next definition of open, so the helper descriptor is neither counted nor tracked.
    static const auto open = Next<int (*)(const char*, int, ...)>("open");
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    // Opens a separate write-only descriptor through /proc/self/fd, so zeroing does not depend on
    // how fd was opened. If this open fails, the bytes stay.
    const int out = open(self, O_WRONLY | O_CLOEXEC);
    struct stat st = {};
    if (out < 0)
        return;
    if (fstat(out, &st) == 0) {
        static const char zeros[4096] = {};
        for (const auto& r : ranges)
            for (uint64_t at = r.first; at < r.second && at < uint64_t(st.st_size);) {
                const uint64_t end =
                    std::min<uint64_t>({r.second, uint64_t(st.st_size), at + 4096});
                const ssize_t n = RealPwrite(out, zeros, size_t(end - at), off_t(at));
                // A failed or empty pwrite ends only this range; the later ranges are still tried.
                if (n <= 0)
                    break;
                at += uint64_t(n);
            }
    }
    RealClose(out);
}

bool InFolder(const char* path)
{
    // A prefix match alone is not enough. With the folder /tmp/x, the check below passes /tmp/x
    // and /tmp/x/f but rejects /tmp/xy/f.
    if (!path || !g_folderLength || std::strncmp(path, g_folder, g_folderLength) != 0)
        return false;
    return path[g_folderLength] == '/' || path[g_folderLength] == 0;
}

bool Tracked(int fd)
{
    return fd >= 0 && fd < kMaxFd && g_tracked[fd].load();
}

// Each call resets the descriptor's flags and file number, so a reused descriptor number starts
// clean; on is false only when closing.
void Track(int fd, bool on, bool copy = false, const char* path = nullptr)
{
    if (fd >= 0 && fd < kMaxFd) {
        g_tracked[fd].store(on);
        g_copy[fd].store(on && copy);
        const size_t length = path ? std::strlen(path) : 0;
        // A side file's path ends in the 8 characters ".endmeta" and is longer than that.
        // Duplicates pass no path, so they are never side files.
        g_side[fd].store(on && length > 8 && std::strcmp(path + length - 8, ".endmeta") == 0);
        g_inodeOfFd[fd].store(-1);
        // Only ever grows, bounding the reset loop in Arm.
        if (on && fd >= g_watchedEnd.load())
            g_watchedEnd.store(fd + 1);
        // The number is looked up after the flags above are set, and only for watched descriptors.
        if (on)
            NoteInode(fd, path);
    }
}

// Counts one call of the folder; true when it is to fail (errno set).
// changes: the call would change a file or folder; fd: the descriptor it
// is made on, -1 for a call on a path.
bool Fail(EKind kind, bool changes, int fd)
{
    if (!g_armed.load())
        return false;
    // The atomic increment gives concurrent calls distinct numbers.
    const uint64_t n = ++g_calls;
    if (n <= kMaxTrace) {
        g_trace[n - 1].store(uint8_t(kind + 1));
        g_throughCopy[n - 1].store(fd >= 0 && fd < kMaxFd && g_copy[fd].load());
        g_onSide[n - 1].store(fd >= 0 && fd < kMaxFd && g_side[fd].load());
    }
    const lxfault::SPlan& plan = g_plan;
    bool fail = false;
    switch (plan.mode) {
    case lxfault::EMode::eCount:
        break;
    case lxfault::EMode::eFailOnce:
        // Fails exactly the nth call of any kind. With n = 3, call 3 fails and calls 4 onward go
        // through.
        fail = n == plan.n;
        break;
    case lxfault::EMode::eFailWritesFrom:
        // From call n on, only writes, flushes and allocations fail; opens, reads, renames and the
        // rest go through.
        fail = n >= plan.n && (kind == kWrite || kind == kFlush || kind == kAllocate);
        break;
    case lxfault::EMode::eReadOnlyFrom:
        // From call n on, every call flagged as changing something fails: a writable, creating or
        // truncating open, or any kind except read and close.
        fail = n >= plan.n && changes;
        break;
    case lxfault::EMode::eKillBefore:
        // The process dies before the nth call reaches the file system.
        if (n == plan.n)
            kill(getpid(), SIGKILL);
        break;
    // Locks are failed in flock itself; here the call is only counted.
    case lxfault::EMode::eFailLocks:
        break;
    case lxfault::EMode::eActBefore:
        // The action runs before the nth call, which then proceeds normally.
        if (n == plan.n && plan.action)
            plan.action();
        break;
    }
    if (!fail)
        return false;
    if (n <= kMaxTrace)
        g_failed[n - 1].store(1);
    g_fired.store(true);
    // Set here so callers can return -1 at once; DoFlush restores errno after its own work, and
    // close sets it again after the real close.
    errno = plan.error;
    return true;
}

bool Fail(EKind kind, int fd = -1)
{
    // Reads and closes count as not changing anything, so eReadOnlyFrom lets them through.
    return Fail(kind, kind != kRead && kind != kClose, fd);
}

// Declares a function-local static pointer to the next definition, looked up on the wrapper's
// first call.
#define LXFAULT_NEXT(name, type) static const auto next = Next<type>(name);

// rc: what a rename of the folder's names returned.
int Renamed(int rc, const char* from, const char* to)
{
    // Recorded only when the rename succeeded with both names in the folder. A move into or out of
    // the folder is counted but leaves no change entry.
    if (rc == 0 && g_armed.load() && InFolder(from) && InFolder(to))
        RecordChangeLocked(lxfault::SChange::eRename, -1, InFolderName(from), InFolderName(to));
    return rc;
}

int Unlinked(int rc, const char* path)
{
    if (rc == 0 && g_armed.load() && InFolder(path))
        RecordChangeLocked(lxfault::SChange::eUnlink, -1, InFolderName(path));
    return rc;
}

// The regular files of the folder, numbered in the order of their names
// (under g_inodesLock).
void NoteFolderFiles()
{
    // Numbers the files already present as 0, 1, 2… in name order, before any descriptor opens
    // them; a later open finds them by device and inode.
    DIR* dir = opendir(g_folder);
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat st = {};
        const std::string path = std::string(g_folder) + "/" + name;
        // lstat does not follow links, so links, subfolders, "." and ".." are all skipped as not
        // regular.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        g_inodes->push_back(SInode{st.st_dev, st.st_ino, {}});
        RecordChange(lxfault::SChange::eFile, int(g_inodes->size() - 1), name);
    }
}

} // namespace

namespace lxfault
{

void Arm(const std::string& folder, const SPlan& plan)
{
    // Disarms first so no wrapper counts against a half-written plan or folder; arming again is
    // the last step.
    g_armed.store(false);
    std::snprintf(g_folder, sizeof g_folder, "%s", folder.c_str());
    g_folderLength = std::strlen(g_folder);
    g_plan = plan;
    // Only what the last arming wrote is cleared: every run arms a child
    // anew, and each page written is one the fork had shared.
    const uint64_t used = std::min<uint64_t>(g_calls.load(), kMaxTrace);
    for (uint64_t i = 0; i < used; ++i) {
        g_trace[i].store(0);
        g_failed[i].store(0);
        g_throughCopy[i].store(0);
        g_onSide[i].store(0);
    }
    g_calls.store(0);
    g_fired.store(false);
    {
        std::lock_guard<std::mutex> hold(g_inodesLock);
        g_inodes->clear();
        g_changes->clear();
        // Files already present are numbered only if recording was turned on before Arm.
        if (g_recording.load())
            NoteFolderFiles();
    }
    // Descriptors left open from before stay watched but lose their file number, so their writes
    // are no longer recorded or zeroed.
    for (int fd = 0; fd < g_watchedEnd.load(); ++fd)
        g_inodeOfFd[fd].store(-1);
    g_armed.store(true);
}

void RecordChanges(bool on)
{
    g_recording.store(on);
}

std::vector<SChange> Changes()
{
    std::lock_guard<std::mutex> hold(g_inodesLock);
    // A copy taken under the lock, safe to read while wrappers keep appending.
    return *g_changes;
}

uint64_t Disarm()
{
    g_armed.store(false);
    // Returns every counted call, which may be more than kMaxTrace.
    return g_calls.load();
}

uint64_t Counted()
{
    return g_calls.load();
}

bool Fired()
{
    return g_fired.load();
}

// Builds text such as "1:open 2:write! 3:fsync", where ! marks a failed call; calls past kMaxTrace
// are left out.
std::string Trace()
{
    std::string out;
    const uint64_t calls = g_calls.load();
    for (uint64_t i = 0; i < calls && i < kMaxTrace; ++i) {
        const uint8_t kind = g_trace[i].load();
        if (!kind)
            continue;
        out += (out.empty() ? "" : " ") + std::to_string(i + 1) + ":" + kNames[kind - 1] +
               (g_failed[i].load() ? "!" : "");
    }
    return out;
}

// The 1-based numbers of calls made on a duplicate from dup or fcntl.
std::vector<uint64_t> CallsThroughCopies()
{
    std::vector<uint64_t> calls;
    const uint64_t counted = g_calls.load();
    for (uint64_t i = 0; i < counted && i < kMaxTrace; ++i)
        if (g_throughCopy[i].load())
            calls.push_back(i + 1);
    return calls;
}

// The 1-based numbers of calls made on a ".endmeta" descriptor.
std::vector<uint64_t> CallsOnSideFiles()
{
    std::vector<uint64_t> calls;
    const uint64_t counted = g_calls.load();
    for (uint64_t i = 0; i < counted && i < kMaxTrace; ++i)
        if (g_onSide[i].load())
            calls.push_back(i + 1);
    return calls;
}

} // namespace lxfault

namespace
{

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

bool Changes(int flags)
{
    // A writable access mode, O_CREAT or O_TRUNC makes an open a change; O_RDONLY alone does not.
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC));
}

void Opened(int fd, const char* path, int flags)
{
    Track(fd, true, false, path);
    // Records size 0 and clips the unflushed ranges to nothing; a read-only open with O_TRUNC is
    // not noted.
    if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY)
        NoteTruncated(fd, 0);
}

int DoOpen(OpenFn next, const char* path, int flags, mode_t mode)
{
    // Paths are compared as spelled, so a relative path counts only if it starts with the folder's
    // text.
    const bool counted = InFolder(path);
    if (counted && Fail(kOpen, Changes(flags), -1))
        return -1;
    const int fd = next(path, flags, mode);
    if (counted && fd >= 0)
        Opened(fd, path, flags);
    return fd;
}

int DoOpenAt(OpenAtFn next, int dir, const char* path, int flags, mode_t mode)
{
    // A path relative to another directory descriptor cannot be matched by text, so only AT_FDCWD
    // or absolute paths count.
    const bool counted = (dir == AT_FDCWD || (path && path[0] == '/')) && InFolder(path);
    if (counted && Fail(kOpen, Changes(flags), -1))
        return -1;
    const int fd = next(dir, path, flags, mode);
    if (counted && fd >= 0)
        Opened(fd, path, flags);
    return fd;
}

// rc: what a call with cmd on fd returned; a new duplicate of a watched
// descriptor is watched too.
int NoteCopy(int fd, int cmd, int rc)
{
    // The copy passes no path, so Track finds the original's file number by device and inode.
    if (rc >= 0 && (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC) && Tracked(fd))
        Track(rc, true, true);
    return rc;
}

mode_t ModeOf(int flags, va_list args)
{
    // The mode is read only when a file can be created. __O_TMPFILE spans several bits, hence the
    // full-mask comparison.
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? mode_t(va_arg(args, int))
                                                                     : 0;
}

// The bodies a call shares with its twin of 64-bit offsets.
template <class Next, class Offset>
ssize_t DoPread(Next next, int fd, void* buffer, size_t count, Offset at)
{
    if (Tracked(fd) && Fail(kRead, fd))
        return -1;
    return next(fd, buffer, count, at);
}

template <class Next, class Offset>
ssize_t DoPwrite(Next next, int fd, const void* buffer, size_t count, Offset at)
{
    // Untracked descriptors skip all counting and recording.
    if (!Tracked(fd))
        return next(fd, buffer, count, at);
    if (Fail(kWrite, fd))
        return -1;
    const ssize_t n = next(fd, buffer, count, at);
    // Only bytes actually written are noted: a write of 10 out of 100 bytes at offset at records
    // [at, at+10).
    if (n > 0)
        NoteWritten(fd, uint64_t(at), buffer, uint64_t(n));
    return n;
}

template <class Next, class Offset> int DoTruncate(Next next, int fd, Offset length)
{
    if (Tracked(fd) && Fail(kTruncate, fd))
        return -1;
    const int rc = next(fd, length);
    if (rc == 0 && Tracked(fd))
        NoteTruncated(fd, uint64_t(length));
    return rc;
}

template <class Next, class Offset>
int DoAllocate(Next next, int fd, int mode, Offset at, Offset length)
{
    if (Tracked(fd) && Fail(kAllocate, fd))
        return -1;
    const int rc = next(fd, mode, at, length);
    struct stat st = {};
    // Without FALLOC_FL_KEEP_SIZE the size may change; the new size from fstat is noted, which
    // only clips ranges.
    if (rc == 0 && Tracked(fd) && !(mode & FALLOC_FL_KEEP_SIZE) && fstat(fd, &st) == 0)
        NoteTruncated(fd, uint64_t(st.st_size));
    return rc;
}

// A flush that fails has lost what it was to flush (fsync and fdatasync).
template <class Next> int DoFlush(Next next, int fd)
{
    if (!Tracked(fd))
        return next(fd);
    if (Fail(kFlush, fd)) {
        // Saved because the open, fstat and writes inside DropUnflushed may overwrite errno.
        const int error = errno;
        DropUnflushed(fd);
        errno = error;
        return -1;
    }
    const int rc = next(fd);
    if (rc == 0)
        NoteFlushed(fd);
    return rc;
}

using FcntlFn = int (*)(int, int, ...);

int DoFcntl(FcntlFn next, int fd, int cmd, va_list args)
{
    // NoteCopy looks at the returned descriptor number to catch duplicates.
    return NoteCopy(fd, cmd, next(fd, cmd, va_arg(args, void*)));
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    // The mode must be taken from the variadic list here; it is always passed on, and used only
    // when a file is created.
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    static const auto next = Next<OpenFn>("open");
    return DoOpen(next, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    static const auto next = Next<OpenFn>("open64");
    return DoOpen(next, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    static const auto next = Next<OpenAtFn>("openat");
    return DoOpenAt(next, dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    static const auto next = Next<OpenAtFn>("openat64");
    return DoOpenAt(next, dir, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t count)
{
    // Plain reads are counted but never recorded; only eFailOnce, or a kill or action on their
    // number, affects them.
    LXFAULT_NEXT("read", ssize_t(*)(int, void*, size_t))
    if (Tracked(fd) && Fail(kRead, fd))
        return -1;
    return next(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t at)
{
    LXFAULT_NEXT("pread", ssize_t(*)(int, void*, size_t, off_t))
    return DoPread(next, fd, buffer, count, at);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t at)
{
    LXFAULT_NEXT("pread64", ssize_t(*)(int, void*, size_t, off64_t))
    return DoPread(next, fd, buffer, count, at);
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    LXFAULT_NEXT("write", ssize_t(*)(int, const void*, size_t))
    if (!Tracked(fd))
        return next(fd, buffer, count);
    if (Fail(kWrite, fd))
        return -1;
    // The offset is taken before the write so the record shows where the bytes went. When lseek
    // fails, as on a pipe, the write still happens but is not noted.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const ssize_t n = next(fd, buffer, count);
    if (n > 0 && at >= 0)
        NoteWritten(fd, uint64_t(at), buffer, uint64_t(n));
    return n;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t at)
{
    LXFAULT_NEXT("pwrite", ssize_t(*)(int, const void*, size_t, off_t))
    return DoPwrite(next, fd, buffer, count, at);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t at)
{
    LXFAULT_NEXT("pwrite64", ssize_t(*)(int, const void*, size_t, off64_t))
    return DoPwrite(next, fd, buffer, count, at);
}

int ftruncate(int fd, off_t length) __THROW
{
    LXFAULT_NEXT("ftruncate", int (*)(int, off_t))
    return DoTruncate(next, fd, length);
}

int ftruncate64(int fd, off64_t length) __THROW
{
    LXFAULT_NEXT("ftruncate64", int (*)(int, off64_t))
    return DoTruncate(next, fd, length);
}

int fallocate(int fd, int mode, off_t at, off_t length)
{
    LXFAULT_NEXT("fallocate", int (*)(int, int, off_t, off_t))
    return DoAllocate(next, fd, mode, at, length);
}

int fallocate64(int fd, int mode, off64_t at, off64_t length)
{
    LXFAULT_NEXT("fallocate64", int (*)(int, int, off64_t, off64_t))
    return DoAllocate(next, fd, mode, at, length);
}

int fsync(int fd)
{
    // fsync and fdatasync share DoFlush, so a data-only flush also clears the unflushed ranges.
    LXFAULT_NEXT("fsync", int (*)(int))
    return DoFlush(next, fd);
}

int fdatasync(int fd)
{
    LXFAULT_NEXT("fdatasync", int (*)(int))
    return DoFlush(next, fd);
}

int fchmod(int fd, mode_t mode) __THROW
{
    LXFAULT_NEXT("fchmod", int (*)(int, mode_t))
    if (Tracked(fd) && Fail(kMode, fd))
        return -1;
    return next(fd, mode);
}

// A duplicate of a watched descriptor is the same open file: its writes,
// flushes and close are counted and failed too. The library is built with
// 64-bit offsets, where the C library's header turns fcntl into fcntl64.
int fcntl(int fd, int cmd, ...)
{
    static const auto next = Next<FcntlFn>("fcntl");
    va_list args;
    va_start(args, cmd);
    const int rc = DoFcntl(next, fd, cmd, args);
    va_end(args);
    return rc;
}

int fcntl64(int fd, int cmd, ...)
{
    static const auto next = Next<FcntlFn>("fcntl64");
    va_list args;
    va_start(args, cmd);
    const int rc = DoFcntl(next, fd, cmd, args);
    va_end(args);
    return rc;
}

int dup(int fd) __THROW
{
    // Passed as F_DUPFD so NoteCopy watches the new descriptor.
    LXFAULT_NEXT("dup", int (*)(int))
    return NoteCopy(fd, F_DUPFD, next(fd));
}

// The descriptor is gone even when close reports an error, as on Linux;
// a close that fails has lost what was not flushed.
int close(int fd)
{
    LXFAULT_NEXT("close", int (*)(int))
    const bool counted = Tracked(fd);
    const bool fail = counted && Fail(kClose, fd);
    // Zeroing happens while fd is still open, since DropUnflushed reopens the file through
    // /proc/self/fd.
    if (fail)
        DropUnflushed(fd);
    if (counted)
        Track(fd, false);
    const int rc = next(fd);
    // A failed close still closes the descriptor; only the reported result changes.
    if (fail) {
        errno = g_plan.error;
        return -1;
    }
    return rc;
}

int flock(int fd, int operation) __THROW
{
    LXFAULT_NEXT("flock", int (*)(int, int))
    if (g_armed.load() && g_plan.mode == lxfault::EMode::eFailLocks && Tracked(fd)) {
        errno = g_plan.error;
        return -1;
    }
    return next(fd, operation);
}

int rename(const char* from, const char* to) __THROW
{
    LXFAULT_NEXT("rename", int (*)(const char*, const char*))
    if ((InFolder(from) || InFolder(to)) && Fail(kRename, -1))
        return -1;
    return Renamed(next(from, to), from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) __THROW
{
    LXFAULT_NEXT("renameat", int (*)(int, const char*, int, const char*))
    if ((InFolder(from) || InFolder(to)) && Fail(kRename, -1))
        return -1;
    return Renamed(next(fromDir, from, toDir, to), from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) __THROW
{
    LXFAULT_NEXT("renameat2", int (*)(int, const char*, int, const char*, unsigned))
    if ((InFolder(from) || InFolder(to)) && Fail(kRename, -1))
        return -1;
    return Renamed(next(fromDir, from, toDir, to, flags), from, to);
}

int unlink(const char* path) __THROW
{
    LXFAULT_NEXT("unlink", int (*)(const char*))
    if (InFolder(path) && Fail(kUnlink, -1))
        return -1;
    return Unlinked(next(path), path);
}

int unlinkat(int dir, const char* path, int flags) __THROW
{
    LXFAULT_NEXT("unlinkat", int (*)(int, const char*, int))
    if (InFolder(path) && Fail(kUnlink, -1))
        return -1;
    return Unlinked(next(dir, path, flags), path);
}

} // extern "C"
