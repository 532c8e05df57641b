// A host that starts a thread per request, one core: each request runs in
// a thread of its own, ours and OpenCV's alternating in one process on the
// same pictures. The working blocks of a request above 4 MiB meet what the
// last request's thread gave back, or fresh pages: sdk_faults and
// ref_faults count the pages each request faulted in.
//   BM_ThreadPerRequest/Open/4096x16  opening, square 5, 3 passes, beside
//                                     morphologyEx
//   BM_ThreadPerRequest/FFT/2048x16   FFT_Image of a 16-bit picture, beside
//                                     convertTo, dft and cartToPolar
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <thread>

#include "bench_support.h"
#include "gnr_picture/FloatPicBufAPI/LxFloatPicBufAPI.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"

#ifdef QUELVIX_HAVE_OPENCV
namespace
{

void inThread(const std::function<void()>& work)
{
    std::thread(work).join();
}

// 12 bits of texture in 16-bit samples.
cv::Mat texturedPicture(int side)
{
    cv::Mat m(side, side, CV_16UC1);
    cv::RNG rng(61);
    rng.fill(m, cv::RNG::UNIFORM, 0, 4096);
    cv::GaussianBlur(m, m, cv::Size(5, 5), 1.5);
    return m;
}

SLxPicBuf recordOf(cv::Mat& m)
{
    return SLxPicBuf{uint32_t(m.cols),
                     uint32_t(m.rows),
                     uint32_t(m.step),
                     12,
                     1,
                     uint32_t(m.step * m.rows),
                     m.data};
}

void BM_ThreadPerRequestOpen(benchmark::State& state)
{
    constexpr int kSide = 4096;
    constexpr uint32_t kPasses = 3;
    cv::Mat src = texturedPicture(kSide), ours(src.size(), src.type()),
            theirs(src.size(), src.type());
    SLxPicBuf s = recordOf(src), d = recordOf(ours);
    const SLxKernel& k = CLxPicBufAPI::Square5;
    const cv::Mat element = cv::Mat::ones(5, 5, CV_8U);
    bench::useOneCvThread();
    const auto sdk = [&] { CLxPicBufAPI::Open(&d, &s, &k, kPasses); };
    const auto peer = [&] {
        cv::morphologyEx(src, theirs, cv::MORPH_OPEN, element, cv::Point(2, 2), int(kPasses),
                         cv::BORDER_REPLICATE);
    };
    sdk();
    peer();
    if (cv::norm(ours, theirs, cv::NORM_INF) != 0) {
        state.SkipWithError("outputs differ");
        return;
    }
    bench::sideBySide(
        state, [&] { inThread(sdk); }, [&] { inThread(peer); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_ThreadPerRequestOpen)
    ->Name("BM_ThreadPerRequest/Open/4096x16")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ThreadPerRequestFFT(benchmark::State& state)
{
    constexpr int kSide = 2048;
    cv::Mat src = texturedPicture(kSide);
    const SLxPicBuf s = recordOf(src);
    SLxFloatPicBuf amplitude{}, phase{};
    CLxFloatPicBufAPI::Reinit(&amplitude, kSide, kSide, 0, 1, true);
    CLxFloatPicBufAPI::Reinit(&phase, kSide, kSide, 0, 1, true);
    bench::useOneCvThread();
    const auto sdk = [&] { CLxFloatPicBufAPI::FFT_Image(&amplitude, &phase, &s); };
    // The peer's results are the thread's: released as the request ends.
    const auto peer = [&] {
        cv::Mat f, spectrum, parts[2], mag, ang;
        src.convertTo(f, CV_32F);
        cv::dft(f, spectrum, cv::DFT_COMPLEX_OUTPUT);
        cv::split(spectrum, parts);
        cv::cartToPolar(parts[0], parts[1], mag, ang);
    };
    bench::sideBySide(
        state, [&] { inThread(sdk); }, [&] { inThread(peer); });
    CLxFloatPicBufAPI::Free(&amplitude);
    CLxFloatPicBufAPI::Free(&phase);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_ThreadPerRequestFFT)
    ->Name("BM_ThreadPerRequest/FFT/2048x16")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
#endif
