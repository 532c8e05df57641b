// Work run in a child process: a crash, a hang or a kill there is the
// test's to judge instead of the end of the test program. The child and the
// test share a pair of connected sockets: the child writes its report on its
// end and may wait there for a word of the test's. A child not ended within
// its time is killed and counts as hung.
//
// Only the C library and POSIX here: output_hashes, which builds against an
// installed SDK without GoogleTest, uses it too.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace lxtest
{

// The child's end of the connection, as its work sees it.
struct ChildSide {
    int fd; // written to by the child: its report

    // The whole of size bytes written, or false.
    bool Report(const void* bytes, size_t size) const
    {
        const char* p = static_cast<const char*>(bytes);
        while (size > 0) {
            // A test that closed its end is a failed report, not SIGPIPE.
            const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }
    bool Report(const std::string& text) const { return Report(text.data(), text.size()); }
    // The next byte the test sends (ChildProcess::Send); 0 when it closed
    // its end.
    char AwaitTest() const
    {
        char c = 0;
        return read(fd, &c, 1) == 1 ? c : 0;
    }
};

// How a child ended and all it reported.
struct SChildEnd {
    std::string fault;  // why the test could not run or follow the child; empty when it could
    bool ended = false; // the child ran and was waited for
    bool hung = false;  // it was killed at the end of its time
    int waitStatus = 0; // as waitpid gave it
    std::string report;

    // Its exit code, -1 when it did not exit.
    int ExitCode() const { return ended && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }
    // The signal that ended it, 0 when none did.
    int Signal() const { return ended && WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0; }
    // It ran and exited with 0 in time.
    bool Passed() const { return fault.empty() && !hung && ExitCode() == 0; }
    // "exit 3", "signal 11", "hung", or the fault: for failure messages.
    std::string Describe() const
    {
        if (!fault.empty())
            return fault;
        if (hung)
            return "hung";
        return Signal() ? "signal " + std::to_string(Signal())
                        : "exit " + std::to_string(ExitCode());
    }
    // The report read as records of T, in order; a cut last record dropped.
    template <class T> std::vector<T> Records() const
    {
        std::vector<T> out(report.size() / sizeof(T));
        if (!out.empty())
            std::memcpy(out.data(), report.data(), out.size() * sizeof(T));
        return out;
    }
};

// A child process running work, which is called with a ChildSide or with
// nothing and returns the child's exit code (nothing: 0). The child ends
// with _exit, never returning into the test program.
class ChildProcess
{
  public:
    static constexpr std::chrono::milliseconds kLimit{60000};

    template <class Work> explicit ChildProcess(Work&& work)
    {
        if (Start())
            _exit(Run(work, ChildSide{m_fd}));
    }
    ~ChildProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0)
            close(m_fd);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // What the child reported so far.
    const std::string& Report() const { return m_end.report; }

    // Reads the report until it holds at least bytes, the child closed its
    // end, or limit passed; whether it holds that many.
    bool AwaitReport(size_t bytes, std::chrono::milliseconds limit = kLimit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_end.report.size() < bytes && m_open) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            ReadReport(int(std::min<int64_t>(left.count(), 1000)));
        }
        return m_end.report.size() >= bytes;
    }

    // Sends one byte, which the child takes with ChildSide::AwaitTest.
    bool Send(char c) { return m_fd >= 0 && send(m_fd, &c, 1, MSG_NOSIGNAL) == 1; }

    // Waits for the child's end and the rest of its report; a child still
    // running after limit is killed and counts as hung.
    SChildEnd Finish(std::chrono::milliseconds limit = kLimit)
    {
        if (m_pid <= 0)
            return Close();
        const auto deadline = std::chrono::steady_clock::now() + limit;
        auto pause = std::chrono::microseconds(50);
        for (;;) {
            if (m_open) {
                ReadReport(10);
            } else {
                std::this_thread::sleep_for(pause);
                pause = std::min(2 * pause, std::chrono::microseconds(2000));
            }
            int status = 0;
            const pid_t ended = waitpid(m_pid, &status, WNOHANG);
            if (ended == m_pid)
                return Ended(status, false);
            if (ended < 0) {
                m_end.fault = "waitpid failed: " + std::string(std::strerror(errno));
                m_pid = -1;
                return Close();
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                return Ended(status, true);
            }
        }
    }

    // Kills the child now (it may have ended already) and finishes.
    SChildEnd Kill()
    {
        if (m_pid > 0)
            kill(m_pid, SIGKILL);
        return Finish();
    }

    // The crash tests' moment: once the child has reported bytes (or
    // closed its end; no report within limit is a fault), waits delay and
    // kills it.
    SChildEnd KillAfterReport(size_t bytes, std::chrono::microseconds delay,
                              std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        if (m_pid > 0 && !AwaitReport(bytes, limit) && m_open)
            m_end.fault = "no report within " + std::to_string(limit.count() / 1000) + " s";
        std::this_thread::sleep_for(delay);
        return Kill();
    }

  private:
    // Forks; true in the child, whose m_fd is then its end.
    bool Start()
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            m_end.fault = "socketpair failed: " + std::string(std::strerror(errno));
            return false;
        }
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            // No child outlives its test, nor the child that started it
            // and was killed at its limit. The signal comes when the
            // thread that forked ends: start children from one that
            // outlives them.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(126);
            close(ends[0]);
            m_fd = ends[1];
            return true;
        }
        close(ends[1]);
        if (m_pid < 0) {
            m_end.fault = "fork failed: " + std::string(std::strerror(errno));
            close(ends[0]);
            return false;
        }
        m_fd = ends[0];
        return false;
    }

    template <class Work> static int Run(Work& work, ChildSide side)
    {
        if constexpr (std::is_invocable_v<Work&, ChildSide>)
            return ExitCodeOf([&] { return work(side); });
        else
            return ExitCodeOf([&] { return work(); });
    }
    template <class Call> static int ExitCodeOf(const Call& call)
    {
        using Result = decltype(call());
        static_assert(!std::is_same_v<Result, bool>,
                      "the work returns an exit code, 0 for success");
        if constexpr (std::is_void_v<Result>) {
            call();
            return 0;
        } else {
            return int(call());
        }
    }

    // Appends what is there within timeoutMs to the report.
    void ReadReport(int timeoutMs)
    {
        struct pollfd ready = {m_fd, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) != 1)
            return;
        char buffer[4096];
        const ssize_t got = read(m_fd, buffer, sizeof buffer);
        if (got > 0)
            m_end.report.append(buffer, size_t(got));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            m_open = false;
    }

    SChildEnd Ended(int status, bool hung)
    {
        m_pid = -1;
        m_end.ended = true;
        m_end.hung = hung;
        m_end.waitStatus = status;
        // What is left; a grandchild that holds the child's end open is
        // not waited for.
        char buffer[4096];
        for (ssize_t got; m_open && (got = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            m_end.report.append(buffer, size_t(got));
        return Close();
    }

    SChildEnd Close()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        m_open = false;
        return std::move(m_end);
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_open = true; // the child's end is open
    SChildEnd m_end;
};

// Runs work in a child and waits for it (see ChildProcess).
template <class Work>
SChildEnd RunInChild(Work&& work, std::chrono::milliseconds limit = ChildProcess::kLimit)
{
    ChildProcess child(std::forward<Work>(work));
    return child.Finish(limit);
}

} // namespace lxtest
