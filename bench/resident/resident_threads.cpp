// Resident memory of a process whose threads run small picture operations:
// the main thread runs them, then N threads run them and stay alive while
// VmRSS is read, then they end and it is read again. What each live thread
// keeps between calls shows in the first figure, what ended threads leave
// behind in the second.
//
//   resident_threads [-light] [threads...]   (default: 0 8 32)
//
// -light leaves out the byte picture's filters and denoising.
//
// Prints two lines per thread count, "alive" and "ended": threads, VmRSS in
// MB (10^6 bytes), its anonymous part (the heaps and stacks, without the
// library's code), then what the C library's heap says of itself: bytes in
// use, free bytes it keeps, and bytes of blocks it mapped on their own.
// Each count runs in a fresh child process, so the counts do not share a
// heap. Only the public headers are used: the program builds against any
// version of the library.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "gnr_picture/BinPicBufAPI/LxBinPicBufAPI.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEPicBufAPI.h"
#include "gnr_picture/picmemAPI/LxStretchKernels.h"

namespace
{

constexpr int kPasses = 40;
bool g_light = false;

// One pass of small operations: a 300 x 200 one-bit picture labelled and
// smoothed as run lengths, a stretch, and a 256 x 256 byte picture
// filtered and denoised. 0 when every call succeeded.
int Pass(unsigned seed)
{
    std::mt19937 rng(seed);
    int failed = 0;

    SLxBinPicBuf bin;
    CLxBinPicBufAPI::Init(&bin);
    failed |= CLxBinPicBufAPI::Reinit(&bin, 300, 200, 0, true);
    auto* bits = static_cast<uint8_t*>(bin.pData);
    for (uint32_t i = 0; i < bin.uiSize; ++i)
        bits[i] = uint8_t(rng() & rng() & 0xFF);
    SLxRLEPicBuf painted, smoothed;
    CLxRLEPicBufAPI::Init(&painted, 0, true);
    CLxRLEPicBufAPI::Init(&smoothed, 0, true);
    failed |= CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(&painted, &bin) != 0;
    failed |= CLxRLEPicBufAPI::Smooth(&smoothed, &painted) != 0;
    CLxRLEPicBufAPI::Free(&smoothed);
    CLxRLEPicBufAPI::Free(&painted);
    CLxBinPicBufAPI::Free(&bin);

    std::vector<uint8_t> src(64 * 64, 3), dst(500 * 7);
    failed |= stretch_1x8(dst.data(), 1, 500, 500, 7, src.data(), 64, 64, 0, 0, 64, 64) != 0;

    if (g_light)
        return failed;
    SLxPicBuf grey, out;
    CLxPicBufAPI::Init(&grey);
    CLxPicBufAPI::Init(&out);
    failed |= CLxPicBufAPI::Reinit(&grey, 256, 256, 0, 8, 1, false) != 0;
    failed |= CLxPicBufAPI::Reinit(&out, 256, 256, 0, 8, 1, false) != 0;
    if (!failed) {
        auto* samples = static_cast<uint8_t*>(grey.pData);
        for (uint32_t i = 0; i < grey.uiWidthBytes * grey.uiHeight; ++i)
            samples[i] = uint8_t(rng());
        failed |= CLxPicBufAPI::Median(&out, &grey) != 0;
        failed |= CLxPicBufAPI::SmoothSquare(&out, &grey, 5) != 0;
        failed |= CLxPicBufAPI::DenoiseBlind(&out, &grey, 2, false, false, 0, 0) != 0;
    }
    CLxPicBufAPI::Free(&out);
    CLxPicBufAPI::Free(&grey);
    return failed;
}

// A field of /proc/self/status in MB (10^6 bytes), -1 when it cannot be
// read.
double StatusMB(const char* field)
{
    FILE* status = fopen("/proc/self/status", "re");
    if (!status)
        return -1.0;
    char line[256];
    double kb = -1.0;
    const size_t length = strlen(field);
    while (fgets(line, sizeof line, status))
        if (strncmp(line, field, length) == 0 && line[length] == ':')
            kb = atof(line + length + 1);
    fclose(status);
    return kb * 1024.0 / 1e6;
}

// The process's resident memory and the C library's account of its heap.
struct Resident {
    double mb = 0.0, anonymous = 0.0;
    struct mallinfo2 heap = {};
    static Resident Now()
    {
        Resident r;
        r.mb = StatusMB("VmRSS");
        r.anonymous = StatusMB("RssAnon");
        r.heap = mallinfo2();
        return r;
    }
    void Print(int threads, const char* when, int failed) const
    {
        printf("%d\t%s\t%.1f\tanonymous %.1f\tin use %.1f\tfree %.1f\tmapped %.1f%s\n", threads,
               when, mb, anonymous, double(heap.uordblks) / 1e6, double(heap.fordblks) / 1e6,
               double(heap.hblkhd) / 1e6, failed ? "\t(a call failed)" : "");
    }
};

// N threads run their passes, then wait while the resident size is read,
// then end before it is read again.
int Measure(int threads)
{
    int failed = 0;
    for (int i = 0; i < kPasses; ++i)
        failed |= Pass(unsigned(i));
    std::mutex mutex;
    std::condition_variable changed;
    int ready = 0;
    bool done = false;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            int mine = 0;
            for (int i = 0; i < kPasses; ++i)
                mine |= Pass(unsigned(t * 1000 + i));
            std::unique_lock<std::mutex> lock(mutex);
            failed |= mine;
            ++ready;
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
        });
    Resident alive;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return ready == threads; });
        alive = Resident::Now();
        done = true;
        changed.notify_all();
    }
    for (auto& worker : workers)
        worker.join();
    const Resident ended = Resident::Now();
    alive.Print(threads, "alive", failed);
    ended.Print(threads, "ended", failed);
    fflush(stdout);
    return failed;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-light") == 0)
            g_light = true;
        else
            counts.push_back(atoi(argv[i]));
    }
    if (counts.empty())
        counts = {0, 8, 32};
    int status = 0;
    for (int threads : counts) {
        fflush(stdout);
        const pid_t child = fork();
        if (child == 0)
            _exit(Measure(threads));
        int childStatus = 0;
        if (child < 0 || waitpid(child, &childStatus, 0) != child || !WIFEXITED(childStatus) ||
            WEXITSTATUS(childStatus) != 0)
            status = 1;
    }
    return status;
}
