// What a thread's end costs a host that makes a thread per request: threads
// one after another, each running one operation on a 256 x 256 picture,
// beside the same threads whose end gives nothing back. The operation is
// the second argument: 0 the box mean of a 16-bit picture, 1 the median
// and 2 the denoising of a byte picture, 3 the transform of a 2048 x 2048
// complex plane (fewer requests, after a denoising of a 2048 x 2048
// picture on the host's own thread, as in a process that ran other large
// operations before). The host's heap is empty or holds
// 64 or 256 MiB of free chunks between live ones, which a trim of the
// whole heap (malloc_trim, the "Trim" cases) walks at every thread's end;
// the library gives back only what its own blocks held ("Pages", the
// default). ratio and cpu_ratio compare with no give-back at all: the
// request's time, the thread's start, work and end, so that pages given
// back and faulted in again by the next request count.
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
#include <vector>

#include "bench_support.h"
#include "gnr_picture/FloatPicBufAPI/LxFloatPicMemAPI.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"

namespace
{

constexpr uint32_t kThreadSide = 256;

enum class EEnd { none, pages, trim };
enum class EWork { boxMean, median, denoising, transform };
constexpr uint32_t kTransformSide = 2048;

// The transform's planes of noise, forward and back.
void Transform()
{
    const size_t n = size_t(kTransformSide) * kTransformSide;
    std::vector<float> re(n), im(n);
    uint32_t state = 7;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        re[i] = float(state >> 24);
    }
    CLxFloatPicMemAPI::FFT_2Dx2pn2pm(re.data(), im.data(), kTransformSide, kTransformSide, 0);
    CLxFloatPicMemAPI::FFT_2Dx2pn2pm(re.data(), im.data(), kTransformSide, kTransformSide, 1);
}

// A large operation on the calling thread: the denoising of a 2048 x 2048
// byte picture.
void LargeDenoising()
{
    SLxPicBuf src, dst;
    CLxPicBufAPI::Init(&src);
    CLxPicBufAPI::Init(&dst);
    if (CLxPicBufAPI::Reinit(&src, kTransformSide, kTransformSide, 0, 8, 1, true) == 0 &&
        CLxPicBufAPI::Reinit(&dst, kTransformSide, kTransformSide, 0, 8, 1, false) == 0)
        CLxPicBufAPI::DenoiseBlind(&dst, &src, 2, false, false, 0, 0);
    CLxPicBufAPI::Free(&dst);
    CLxPicBufAPI::Free(&src);
}

// One of the 256 x 256 operations on a fresh picture of noise.
void PictureWork(EWork work)
{
    const uint32_t bits = work == EWork::boxMean ? 16 : 8;
    SLxPicBuf src, dst;
    CLxPicBufAPI::Init(&src);
    CLxPicBufAPI::Init(&dst);
    if (CLxPicBufAPI::Reinit(&src, kThreadSide, kThreadSide, 0, bits, 1, true) == 0 &&
        CLxPicBufAPI::Reinit(&dst, kThreadSide, kThreadSide, 0, bits, 1, false) == 0) {
        auto* bytes = static_cast<uint8_t*>(src.pData);
        uint32_t state = 7;
        for (size_t i = 0; i < size_t(src.uiWidthBytes) * src.uiHeight; ++i) {
            state = state * 1103515245u + 12345u;
            bytes[i] = uint8_t(state >> 24);
        }
        if (work == EWork::boxMean)
            CLxPicBufAPI::SmoothSquare(&dst, &src, 5);
        else if (work == EWork::median)
            CLxPicBufAPI::Median(&dst, &src);
        else
            CLxPicBufAPI::DenoiseBlind(&dst, &src, 2, false, false, 0, 0);
    }
    CLxPicBufAPI::Free(&dst);
    CLxPicBufAPI::Free(&src);
}

// The operation; with `trim`, what the thread keeps is freed and the whole
// heap trimmed, as the thread's end did before.
void Work(EEnd end, EWork work = EWork::boxMean)
{
    if (work == EWork::transform)
        Transform();
    else
        PictureWork(work);
    if (end == EEnd::trim) {
        lxpic::ReleaseThreadKept();
        malloc_trim(0);
    }
}

// One request: the work on a thread of its own, which ends.
void Request(EEnd end, EWork work)
{
    std::thread worker(Work, end, work);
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
    const EWork work = EWork(state.range(1));
    if (work == EWork::transform)
        LargeDenoising();
    bench::sideBySide(
        state,
        [end, work] {
            lxpic::ReturnPagesAtThreadEnd(end == EEnd::pages);
            Request(end, work);
        },
        [work] {
            lxpic::ReturnPagesAtThreadEnd(false);
            Request(EEnd::none, work);
        },
        1,
        // An untimed request of the same side before each timed one (the
        // step runs before either side in turn): each starts from what a
        // request of its own left, as in a host that serves them all alike.
        [end, work, sdkNext = true]() mutable {
            const EEnd before = sdkNext ? end : EEnd::none;
            lxpic::ReturnPagesAtThreadEnd(before == EEnd::pages);
            Request(before, work);
            sdkNext = !sdkNext;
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
BENCHMARK(BM_ThreadEndPages)
    ->ArgNames({"host_MiB", "work"})
    ->ArgsProduct({{0, 64, 256}, {0, 1, 2}})
    ->Iterations(1000);
BENCHMARK(BM_ThreadEndTrim)
    ->ArgNames({"host_MiB", "work"})
    ->ArgsProduct({{0, 64, 256}, {0, 1, 2}})
    ->Iterations(1000);
BENCHMARK(BM_ThreadEndPages)
    ->ArgNames({"host_MiB", "work"})
    ->Args({0, int64_t(EWork::transform)})
    ->Iterations(40);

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
