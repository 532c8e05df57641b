// Starting the decoder program apart and taking its reply. posix_spawn, not
// fork: the host may run threads and hold much memory. The child gets the
// codestream in a memory file, a pipe for the reply and /dev/null for its
// messages, nothing else; every descriptor of ours is close-on-exec.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Apart.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxForkLocks.h"
#include "w32_system/debugging/LxErrnoText.h"
#include "w32_system/dynlib/LxModulePath.h"

extern char** environ;

namespace
{

using Clock = std::chrono::steady_clock;

struct SOverride {
    std::mutex lock;
    std::string program;
    uint32_t timeLimitMs = 0;
};

SOverride& Override()
{
    static SOverride o;
    return o;
}

// A fork while a thread set or read the override must not leave it taken.
const CLxForkGuard g_overrideAcrossFork(LX_FORK_HTJ2K_PROGRAM, &Override().lock);

[[noreturn]] void Refuse(const char* format, const char* a = "", long b = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    throw CLxJP2ErrorException(text, -9);
}

// The installed program: quelvix/<name> beside the real file of the module
// that holds this code (the library, or a test program linked with its
// objects), as resolved when it loaded: neither a link to the library in
// another folder nor a later change of working folder moves it.
std::string InstalledProgram()
{
    const std::string& module = LX_GetOwnModuleRealPath();
    const size_t slash = module.rfind('/');
    if (slash == std::string::npos)
        return {};
    return module.substr(0, slash + 1) + "quelvix/" + jp2_apart::kProgram;
}

// Ten seconds, and one more for every 4 Mi samples: a large frame of a slow
// machine must not be taken for a hang.
uint32_t TimeLimitMs(const std::vector<jp2_apart::SExpected>& expected)
{
    uint64_t samples = 0;
    for (const auto& e : expected)
        samples += uint64_t(e.window.Width()) * e.window.Height();
    const uint64_t ms = 10000 + (samples >> 22) * 1000;
    return uint32_t(std::min<uint64_t>(ms, 600000));
}

// A descriptor that closes itself; moved to 3 or above, so that the child's
// 0, 1 and 2 can be set from it without one overwriting another.
struct SFd {
    int fd = -1;
    SFd() = default;
    explicit SFd(int f) : fd(f)
    {
        if (fd >= 0 && fd < 3) {
            const int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            ::close(fd);
            fd = high;
        }
    }
    SFd(const SFd&) = delete;
    SFd& operator=(const SFd&) = delete;
    ~SFd() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// The codestream into a memory file, in pieces of at most 1 MiB.
int CodestreamFile(jp2_codestream_reader read, void* user, uint64_t length)
{
    SFd file(memfd_create("quelvix-htj2k-codestream", MFD_CLOEXEC));
    if (file.fd < 0)
        Refuse("Cannot make a memory file for the HTJ2K decoder process: %s.", LX_ErrnoText(errno));
    std::vector<uint8_t> piece(size_t(std::min<uint64_t>(length, uint64_t(1) << 20)));
    for (uint64_t at = 0; at < length;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(piece.size(), length - at));
        if (!read(user, at, piece.data(), n))
            throw CLxJP2ErrorException("Cannot read the codestream.", -9);
        if (!LX_WriteAll(file.fd, piece.data(), n))
            Refuse("Cannot fill the memory file for the HTJ2K decoder process: %s.",
                   LX_ErrnoText(errno));
        at += n;
    }
    if (lseek(file.fd, 0, SEEK_SET) != 0)
        Refuse("Cannot rewind the memory file for the HTJ2K decoder process: %s.",
               LX_ErrnoText(errno));
    const int fd = file.fd;
    file.fd = -1;
    return fd;
}

// The reply pipe, read against the deadline.
struct SReplyPipe {
    int fd;
    Clock::time_point deadline;
    bool timedOut = false;

    static bool Read(void* user, uint8_t* out, size_t n)
    {
        auto* self = static_cast<SReplyPipe*>(user);
        while (n > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(self->deadline -
                                                                                    Clock::now());
            if (left.count() <= 0) {
                self->timedOut = true;
                return false;
            }
            pollfd p{self->fd, POLLIN, 0};
            const int ready = poll(&p, 1, int(std::min<int64_t>(left.count() + 1, 60000)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return false;
            if (ready == 0)
                continue;
            const ssize_t got = ::read(self->fd, out, n);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0)
                return false;
            out += got;
            n -= size_t(got);
        }
        return true;
    }
};

// The child's end, waited for until the deadline (then killed); -1 when
// the system cannot tell (the host reaps its children itself).
struct SEnd {
    bool timedOut = false;
    int status = -1;
};

SEnd Reap(pid_t pid, Clock::time_point deadline)
{
    SEnd end;
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            end.status = status;
            break;
        }
        if (done < 0 && errno != EINTR)
            break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            end.timedOut = true;
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, int(std::min<int64_t>(left.count() + 1, 60000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return end;
}

const char* SignalName(int signal)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (const char* name = sigabbrev_np(signal))
        return name;
#endif
    return "?";
}

pid_t Start(const std::string& program, int input, int reply, const std::vector<std::string>& args)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, reply, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // The host's blocked and ignored signals are not the child's.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed) {
        char text[256];
        std::snprintf(text, sizeof text, "Cannot start the HTJ2K decoder program %.160s: %s.",
                      program.c_str(), LX_ErrnoText(failed));
        throw CLxJP2ErrorException(text, -9);
    }
    return pid;
}

} // namespace

void jp2_apart::OverrideProgram(const std::string& program, uint32_t timeLimitMs)
{
    SOverride& o = Override();
    std::lock_guard<std::mutex> hold(o.lock);
    o.program = program;
    o.timeLimitMs = timeLimitMs;
}

void jp2_decode_apart(jp2_codestream_reader read, void* user, uint64_t length,
                      const SLxJ2KHeader& header, int threads, uint32_t reduce,
                      const SLxJ2KArea& requested, jp2_block_sink& sink)
{
    SLxJ2KArea area = requested;
    std::vector<jp2_apart::SExpected> expected;
    if (!jp2_apart::Expect(header, reduce, area, expected))
        return;
    std::string program;
    uint32_t limitMs = 0;
    {
        SOverride& o = Override();
        std::lock_guard<std::mutex> hold(o.lock);
        program = o.program;
        limitMs = o.timeLimitMs;
    }
    if (program.empty())
        program = InstalledProgram();
    if (program.empty())
        throw CLxJP2ErrorException(
            "Cannot find the HTJ2K decoder program: the library's folder is unknown.", -9);
    if (!limitMs)
        limitMs = TimeLimitMs(expected);

    SFd input(CodestreamFile(read, user, length));
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        Refuse("Cannot make a pipe for the HTJ2K decoder process: %s.", LX_ErrnoText(errno));
    SFd replyIn(ends[0]), replyOut(ends[1]);
    const std::vector<std::string> args = {
        std::to_string(reduce),        std::to_string(area.uiX),
        std::to_string(area.uiY),      std::to_string(area.uiWidth),
        std::to_string(area.uiHeight), std::to_string(threads < 1 ? 1 : threads)};
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    const pid_t pid = Start(program, input.fd, replyOut.fd, args);
    input.close();
    replyOut.close();

    SReplyPipe pipe{replyIn.fd, deadline};
    std::vector<std::vector<uint8_t>> store;
    std::vector<SLxJ2KPlane> planes;
    std::string refusal, malformed;
    std::exception_ptr failure; // raised once the child is reaped
    try {
        jp2_apart::ReadReply(SReplyPipe::Read, &pipe, expected, store, planes, refusal);
        uint8_t more;
        if (SReplyPipe::Read(&pipe, &more, 1))
            malformed = "The HTJ2K decoder process gave a malformed reply (bytes follow it).";
    } catch (const CLxJP2ErrorException& e) {
        malformed = e.GetText();
    } catch (...) {
        failure = std::current_exception();
    }
    // A child still writing meets a closed pipe and ends.
    replyIn.close();
    const SEnd end = Reap(pid, pipe.timedOut || failure ? Clock::now() : deadline);
    if (failure)
        std::rethrow_exception(failure);
    if (pipe.timedOut || end.timedOut)
        Refuse("The HTJ2K decoder process took longer than %s%ld ms and was stopped.", "",
               long(limitMs));
    if (end.status != -1 && WIFSIGNALED(end.status))
        Refuse("The HTJ2K decoder process ended on signal SIG%s (%ld): the codestream is "
               "damaged.",
               SignalName(WTERMSIG(end.status)), long(WTERMSIG(end.status)));
    if (end.status != -1 && WIFEXITED(end.status) && WEXITSTATUS(end.status) != 0)
        Refuse("The HTJ2K decoder process ended with status %s%ld.", "",
               long(WEXITSTATUS(end.status)));
    if (!malformed.empty())
        throw CLxJP2ErrorException(malformed.c_str(), -9);
    if (!refusal.empty())
        throw CLxJP2ErrorException(refusal.c_str(), -9);
    sink.Block(planes);
}
