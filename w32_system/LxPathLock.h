// A writer's hold on a document's path, for every writer of this library in
// any process (on network file systems too, where flock reaches the server).
//
// A lock on the document file itself is lost when another file is renamed
// over the path, so the lock is an exclusive flock on a sibling lock file,
// ".<name>.lock" in the document's folder, whose name never changes while
// documents come and go. Readers never take it. The holder removes the
// lock file when it lets go; a killed holder leaves an empty lock file that
// no one holds (the kernel drops the flock with the process), which the next
// writer takes and removes.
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
    // 0 when held; EWOULDBLOCK when another writer holds it; otherwise the
    // errno of the step that failed (EACCES, EROFS: the folder takes no
    // lock file; ENOENT: no such folder). Holding it already gives 0, and so
    // does a temporary file this process made beside a path it holds
    // (LX_CreatePartialFile), which needs no lock of its own (Held() stays
    // false).
    int Acquire(const std::string& systemPath);
    void Release();
    bool Held() const { return m_fd >= 0; }
    // The lock file of the path held, empty when none.
    const std::string& LockFile() const { return m_lockFile; }

  private:
    int m_fd = -1;
    std::string m_lockFile;
};

// Why Acquire failed, for a log record: "another writer holds it" for
// EWOULDBLOCK, else the system's text.
const char* LX_PathLockFailure(int error);
// Acquire failed only because no lock file can be made there (a read-only
// folder or file system, a name at the length limit): such a folder takes
// no new name either, so a writer of an existing file may go on under that
// file's own lock.
bool LX_PathLockUnavailable(int error);
