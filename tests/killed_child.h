// A child process killed with SIGKILL while it writes: the crash tests of
// the writers. The child reports its progress on a pipe; what it reported
// before the kill is what the test may expect to find afterwards.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

struct SKilledChild {
    std::string sFault;         // what went wrong in the harness; empty when nothing did
    bool bSignalled = false;    // the child ended by the kill, not on its own
    int iExitCode = 0;          // its exit code when it ended on its own
    std::vector<uint8_t> bytes; // everything it wrote on the pipe

    // The reports read as records of T, in order; a cut last record dropped.
    template <class T> std::vector<T> Records() const
    {
        std::vector<T> out(bytes.size() / sizeof(T));
        if (!out.empty())
            std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
        return out;
    }
};

// Runs work(reportFd) in a child, which must end with _exit if it is not
// killed first. Waits until the child has reported `first` bytes (or closed
// its end, or 30 s passed), then `delay`, kills it and collects the rest.
template <class Work>
SKilledChild KillWhileWorking(Work work, size_t first, std::chrono::microseconds delay)
{
    SKilledChild run;
    int fds[2];
    if (pipe(fds) != 0) {
        run.sFault = "pipe failed";
        return run;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        run.sFault = "fork failed";
        return run;
    }
    if (child == 0) {
        close(fds[0]);
        work(fds[1]);
        _exit(127);
    }
    close(fds[1]);
    uint8_t buffer[4096];
    while (run.bytes.size() < first) {
        struct pollfd ready = {fds[0], POLLIN, 0};
        if (poll(&ready, 1, 30000) != 1) {
            run.sFault = "no report within 30 s";
            break;
        }
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        run.bytes.insert(run.bytes.end(), buffer, buffer + got);
    }
    std::this_thread::sleep_for(delay);
    if (kill(child, SIGKILL) != 0 && run.sFault.empty())
        run.sFault = "kill failed";
    int status = 0;
    if (waitpid(child, &status, 0) != child && run.sFault.empty())
        run.sFault = "waitpid failed";
    run.bSignalled = WIFSIGNALED(status);
    run.iExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        run.bytes.insert(run.bytes.end(), buffer, buffer + got);
    close(fds[0]);
    return run;
}
