// What a thread's end costs a host that makes a thread per request: threads
// one after another, each running one 256 x 256 16-bit smoothing, beside the
// same threads whose end gives nothing back. The host's heap is empty or
// holds 64 or 256 MiB of free chunks between live ones, which a trim of the
// whole heap (malloc_trim, the "Trim" cases) walks at every thread's end;
// the library returns only the pages of its own blocks ("Pages", the
// default). ratio and cpu_ratio compare with no give-back at all. At this
// size the smoothing keeps no block of 64 KiB, so the library returns no
// page: the case shows what a thread's end costs beside no give-back.
// ThreadEndResident reads VmRSS of a fresh child process after 32 threads
// ran such operations and ended, for each way of ending.
//
//   quelvix_bench --benchmark_filter=ThreadEnd
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "bench_support.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"

namespace
{

constexpr uint32_t kThreadSide = 256;

enum class EEnd { none, pages, trim };

// A 16-bit smoothing; with `trim`, what the thread keeps is freed and the
// whole heap trimmed, as the thread's end did before.
void Work(EEnd end)
{
    SLxPicBuf src, dst;
    CLxPicBufAPI::Init(&src);
    CLxPicBufAPI::Init(&dst);
    if (CLxPicBufAPI::Reinit(&src, kThreadSide, kThreadSide, 0, 16, 1, true) == 0 &&
        CLxPicBufAPI::Reinit(&dst, kThreadSide, kThreadSide, 0, 16, 1, false) == 0)
        CLxPicBufAPI::SmoothSquare(&dst, &src, 5);
    CLxPicBufAPI::Free(&dst);
    CLxPicBufAPI::Free(&src);
    if (end == EEnd::trim) {
        lxpic::ReleaseThreadKept();
        malloc_trim(0);
    }
}

// One request: the work on a thread of its own, which ends.
void Request(EEnd end)
{
    std::thread worker(Work, end);
    worker.join();
}

// A host's heap of `mib` MiB of 16 KiB free chunks, each between two live
// blocks so that none merge; freed with the object.
class CHostHeap
{
  public:
    explicit CHostHeap(size_t mib)
    {
        const size_t chunks = (mib << 20) / kChunk;
        m_live.reserve(chunks + 1);
        std::vector<void*> freed;
        freed.reserve(chunks);
        for (size_t i = 0; i < chunks; ++i) {
            m_live.push_back(malloc(64));
            freed.push_back(malloc(kChunk));
        }
        m_live.push_back(malloc(64));
        for (void* block : freed) {
            memset(block, 1, kChunk);
            free(block);
        }
    }
    ~CHostHeap()
    {
        for (void* block : m_live)
            free(block);
    }
    CHostHeap(const CHostHeap&) = delete;
    CHostHeap& operator=(const CHostHeap&) = delete;

  private:
    static constexpr size_t kChunk = size_t(16) << 10;
    std::vector<void*> m_live;
};

void ThreadEndCase(benchmark::State& state, EEnd end)
{
    CHostHeap host(size_t(state.range(0)));
    bench::sideBySide(
        state,
        [end] {
            lxpic::ReturnPagesAtThreadEnd(end == EEnd::pages);
            Request(end);
        },
        [] {
            lxpic::ReturnPagesAtThreadEnd(false);
            Request(EEnd::none);
        },
        1,
        // An untimed request before each timed one: neither side starts
        // from pages the other gave back.
        [] {
            lxpic::ReturnPagesAtThreadEnd(false);
            Request(EEnd::none);
        });
    lxpic::ReturnPagesAtThreadEnd(true);
}

void BM_ThreadEndPages(benchmark::State& state)
{
    ThreadEndCase(state, EEnd::pages);
}
void BM_ThreadEndTrim(benchmark::State& state)
{
    ThreadEndCase(state, EEnd::trim);
}
BENCHMARK(BM_ThreadEndPages)->Arg(0)->Arg(64)->Arg(256)->Iterations(2000);
BENCHMARK(BM_ThreadEndTrim)->Arg(0)->Arg(64)->Arg(256)->Iterations(2000);

double ResidentMiB()
{
    FILE* status = fopen("/proc/self/status", "re");
    if (!status)
        return -1.0;
    char line[256];
    double kib = -1.0;
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "VmRSS:", 6) == 0)
            kib = atof(line + 6);
    fclose(status);
    return kib / 1024.0;
}

// In a fresh child: 32 threads alive at once, each running the work
// eleven times, then ended; VmRSS before and after in MiB.
bool ResidentAfterThreads(EEnd end, double& before, double& after)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(fds[0]);
        lxpic::ReturnPagesAtThreadEnd(end == EEnd::pages);
        double figures[2] = {ResidentMiB(), 0.0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 32; ++t)
            threads.emplace_back([end] {
                for (int i = 0; i < 10; ++i)
                    Work(EEnd::none);
                Work(end);
            });
        for (std::thread& thread : threads)
            thread.join();
        figures[1] = ResidentMiB();
        const bool written = write(fds[1], figures, sizeof figures) == ssize_t(sizeof figures);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    double figures[2] = {};
    const bool read = ::read(fds[0], figures, sizeof figures) == ssize_t(sizeof figures);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    before = figures[0];
    after = figures[1];
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ThreadEndResident(benchmark::State& state)
{
    const EEnd end = EEnd(state.range(0));
    double before = 0.0, after = 0.0;
    for (auto _ : state)
        if (!ResidentAfterThreads(end, before, after))
            state.SkipWithError("the child process failed");
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_after_MiB"] = after;
}
// 0: nothing given back, 1: pages of the library's blocks, 2: malloc_trim.
BENCHMARK(BM_ThreadEndResident)->DenseRange(0, 2)->Iterations(1);

} // namespace
