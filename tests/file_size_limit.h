// A file-size limit for this process, the tests' way of making the disk
// refuse a write: while the guard lives SIGXFSZ is ignored, so a write past
// the limit fails with EFBIG instead of ending the process. The limit and
// the signal's handling from before come back at the end of the scope.
//
// Only the C library here: output_hashes, which builds against an installed
// SDK without GoogleTest, uses it too.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

namespace lxtest
{

class FileSizeLimit
{
  public:
    // No limit yet beyond the one from before; SIGXFSZ ignored.
    FileSizeLimit()
    {
        // Without the limit from before, nothing is lowered that cannot be
        // put back.
        m_valid = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &m_handler);
    }
    ~FileSizeLimit()
    {
        Lift();
        sigaction(SIGXFSZ, &m_handler, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Files stop growing at bytes (at most the hard limit, which stays).
    bool Set(uint64_t bytes)
    {
        if (!m_valid)
            return false;
        rlimit limit = m_saved;
        limit.rlim_cur = std::min(rlim_t(bytes), m_saved.rlim_max);
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit from before again.
    void Lift()
    {
        if (m_valid)
            setrlimit(RLIMIT_FSIZE, &m_saved);
    }

  private:
    rlimit m_saved{};
    bool m_valid = false;
    struct sigaction m_handler = {};
};

} // namespace lxtest
