// A writer's hold on a document's path, for every writer of this library in
// any process (on network file systems too, where flock reaches the server).
//
// A lock on the document file itself is lost when another file is renamed
// over the path, so the hold is first an exclusive flock on a sibling lock
// file in the document's folder, ".<name>.lock" (a name too long for that
// is cut and ends in a hash of the whole name), whose name never changes
// while documents come and go. Readers never take it. The holder removes
// the lock file when it lets go; a killed holder leaves an empty lock file
// that no one holds (the kernel drops the flock with the process), which
// the next writer takes and removes, with a log record. That writer also
// removes the copies that repairs and edits of the path left when they
// ended (LX_RemoveLeftCopies), and the new documents that writers left
// without a frame (LX_RemoveLeftTemporaries).
//
// The hold is also an exclusive flock on the file at the path, when there
// is one: a folder that takes no new file takes no lock file either, and a
// writer there holds the file's flock alone. Every writer takes both that
// it can, so each excludes every other whichever it could take, and a
// reader does not repair the file under a writer.
#pragma once

#include <string>

class CLxPathLock
{
  public:
    CLxPathLock() = default;
    ~CLxPathLock() { Release(); }
    CLxPathLock(const CLxPathLock&) = delete;
    CLxPathLock& operator=(const CLxPathLock&) = delete;

    // Takes the path (a system path; a link's target is what is locked).
    // 0 when held: the lock file, and the file's flock when a file is there;
    // in a folder that takes no lock file, the file's flock alone. Otherwise
    // nothing is held or left behind and the errno of the step that failed
    // is returned (Why tells it): EWOULDBLOCK when another writer holds the
    // path; EACCES, EROFS, EPERM when the folder takes no lock file and no
    // file is at the path; ENOLCK, EINVAL, EOPNOTSUPP when the file system
    // takes no flock. Holding it already gives 0, and so does a temporary
    // file this process made beside a path it holds (LX_CreatePartialFile),
    // which needs no lock of its own (Held() stays false). ENOMEM when a
    // block was refused.
    int Acquire(const std::string& systemPath);
    void Release();
    // The lock file stays when this hold ends, as a killed holder's does:
    // the holder left a file beside the path that it could not remove, and
    // the next holder looks for it (LX_RemoveLeftTemporaries) only where it
    // finds a lock file no one holds.
    void KeepLockFile() { m_keepLockFile = true; }
    bool Held() const { return m_fd >= 0 || m_fileFd >= 0; }
    // The lock file of the path held, empty when none.
    const std::string& LockFile() const { return m_lockFile; }
    // Whether the file's flock held is on the file open as fd: a writer
    // then takes no flock of its own on it (a second one would conflict).
    bool Covers(int fd) const;
    // Why the last Acquire failed, for a log record: the cause and the file
    // or folder it concerns ("another writer holds it", "its folder /data
    // takes no new file (Permission denied)", ...).
    std::string Why(int error) const;

  private:
    int Take(const std::string& systemPath);
    int TakeLockFile(const std::string& lockFile);
    int TakeFile(const std::string& systemPath);
    // What holders that ended left at target: a record of a lock file taken
    // over, their copies removed.
    void TidyUp(const std::string& target);
    // A lock file that is there and that no one holds, taken as it is.
    bool TakeLeftLockFile(const std::string& lockFile);
    friend void LX_TidyPathForReader(const std::string& systemPath);
    // The same for a document path as callers give it (null or empty: nothing).
    void LX_TidyPathForReader(const char16_t* path);

    int m_fd = -1;     // the lock file's, flocked
    int m_fileFd = -1; // the document file's, flocked
    std::string m_lockFile;
    std::string m_failedOn; // the lock file or the path of the last failure
    bool m_failedOnLock = false;
    bool m_failedAtFlock = false;
    bool m_tookLeftLockFile = false; // found, unheld, by the last TakeLockFile
    bool m_keepLockFile = false;
};

// A reader's open of the document at systemPath: where a writer or repair
// left the path's lock file (killed, or unable to remove a file it made
// beside the path) and no one holds it, takes it over and removes what the
// next writer would (LX_RemoveLeftCopies, LX_RemoveLeftTemporaries: never
// a file holding a frame, never another user's), then the lock file. It
// never makes a lock file, never waits, takes no flock of the document
// file, and does nothing while a writer holds the path or in a folder this
// user may not write. Where no lock file is, it costs one lstat.
void LX_TidyPathForReader(const std::string& systemPath);
// The same for a document path as callers give it (null or empty: nothing).
void LX_TidyPathForReader(const char16_t* path);

// Why Acquire failed, for a log record: "another writer holds it" for
// EWOULDBLOCK, else the system's text.
const char* LX_PathLockFailure(int error);
// Acquire failed only because no lock file can be made there (a read-only
// folder or file system) and no file is at the path: such a folder takes no
// new name either, so the writer's own open fails there with its cause.
bool LX_PathLockUnavailable(int error);

// The name of the lock file of a document named name (no folder), within
// the longest name a folder takes.
std::string LX_LockFileName(const std::string& name);
