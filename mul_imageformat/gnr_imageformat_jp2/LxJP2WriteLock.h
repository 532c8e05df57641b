// The writer's hold on its file: the path's lock (CLxPathLock: no other
// writer of this library, in any process, writes or replaces the path
// meanwhile) and an exclusive advisory lock (flock) on the file itself, so
// that a reader does not repair the file under the writer (the path's lock
// holds it when the file was there before).
// Both are taken before the file is emptied or rewritten; the writer then
// writes through that descriptor and never reopens its path.
#pragma once

#include <string>

#include "gnr_system/string/LxString.h"
#include "w32_system/LxPathLock.h"
#include "w32_system/LxTypes.h"

class jp2_write_lock
{
  public:
    jp2_write_lock() = default;
    ~jp2_write_lock() { release(); }
    jp2_write_lock(const jp2_write_lock&) = delete;
    jp2_write_lock& operator=(const jp2_write_lock&) = delete;

    // Locks the path, then opens the file for reading and writing without
    // emptying it (creating it when asked and missing) and locks it. False
    // when another writer holds either or the file cannot be opened;
    // nothing of the file is changed then, and why() says what failed.
    bool acquire(const CLxStringW& path, bool create);
    void release();
    // Flushes the file to the disk and closes the descriptor that wrote it,
    // checking both (on network file systems a lost write shows only then);
    // the file stays held through a duplicate. False when either failed,
    // with a log record naming the path and the call.
    bool flush(const CLxStringW& path);
    bool held() const { return m_fd >= 0; }
    // The locked file, open for reading and writing; invalid when not held.
    LX_HFILE file() const { return m_fd >= 0 ? LX_HFILE(m_fd) : LX_INVALID_HFILE; }
    // The cause of the last refusal, for a log record.
    const char* why() const { return m_why.c_str(); }

  private:
    CLxPathLock m_path;
    int m_fd = -1;
    std::string m_why;
};
