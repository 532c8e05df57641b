// The picture-buffer operations SmoothSquare, LocalContrast and Hilbert on
// 2048 x 2048 frames, beside single-threaded peers doing comparable work:
// cv::boxFilter (15 x 15), CLAHE (8 x 8 tiles), and a forward plus inverse
// transform of the frame's plane by cv::dft and by FFTW; Hilbert also side
// by side with the same work done through FFTW. Items are pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "gnr_picture/PicBufAPI/LxFilterWorkers.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"

#ifdef QUELVIX_HAVE_FFTW
#include <fftw3.h>
#endif

namespace
{

using bench::kCvSide;
using bench::kSide;

// 16-bit samples hold 12 bits.
std::vector<uint8_t> frame(uint32_t bytes)
{
    return bench::texturedFrame(1, bytes, 4242, 0.013, 0.021);
}

SLxPicBuf recordOver(std::vector<uint8_t>& v, uint32_t bytes)
{
    const uint32_t line = kSide * bytes;
    return SLxPicBuf{kSide, kSide, line, uint8_t(bytes == 1 ? 8 : 12), 1, line * kSide, v.data()};
}

// Args: sample bytes. Box of 15, as BM_CvBoxFilter of bench_grey_filters.
void BM_SmoothSquareOp(benchmark::State& state)
{
    const uint32_t bytes = uint32_t(state.range(0));
    std::vector<uint8_t> src = frame(bytes), dst(src.size());
    SLxPicBuf s = recordOver(src, bytes), d = recordOver(dst, bytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CLxPicBufAPI::SmoothSquare(&d, &s, 15));
        benchmark::ClobberMemory();
    }
    bench::countFramePixels(state);
}
BENCHMARK(BM_SmoothSquareOp)->ArgNames({"bytes"})->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Args: sample bytes. Window 16, strength 2, no pre-smoothing: 3 x 3 tiles.
void BM_LocalContrastOp(benchmark::State& state)
{
    const uint32_t bytes = uint32_t(state.range(0));
    std::vector<uint8_t> src = frame(bytes), dst(src.size());
    SLxPicBuf s = recordOver(src, bytes), d = recordOver(dst, bytes);
    for (auto _ : state) {
        int size = 16;
        benchmark::DoNotOptimize(CLxPicBufAPI::LocalContrast(&d, &s, size, 2.0, false));
        benchmark::ClobberMemory();
    }
    bench::countFramePixels(state);
}
BENCHMARK(BM_LocalContrastOp)->ArgNames({"bytes"})->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The worker on the whole frame at once: what the tiling costs.
void BM_LocalContrastWorkerUntiled(benchmark::State& state)
{
    const uint32_t bytes = uint32_t(state.range(0));
    std::vector<uint8_t> src = frame(bytes), dst(src.size());
    SLxPicBuf s = recordOver(src, bytes), d = recordOver(dst, bytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes == 1 ? localcontrast_tailed_8(&d, &s, 16, 2.0, false)
                                            : localcontrast_tailed_16(&d, &s, 16, 2.0, false));
        benchmark::ClobberMemory();
    }
    bench::countFramePixels(state);
}
BENCHMARK(BM_LocalContrastWorkerUntiled)
    ->ArgNames({"bytes"})
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

void BM_HilbertOp(benchmark::State& state)
{
    std::vector<uint8_t> src = frame(2), dst(src.size());
    SLxPicBuf s = recordOver(src, 2), d = recordOver(dst, 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CLxPicBufAPI::Hilbert(&d, &s, 30.0));
        benchmark::ClobberMemory();
    }
    bench::countFramePixels(state);
}
BENCHMARK(BM_HilbertOp)->Unit(benchmark::kMillisecond);

#ifdef QUELVIX_HAVE_OPENCV
// Contrast limited adaptive histogram equalisation, 8 x 8 tiles.
void BM_CvClahe(benchmark::State& state)
{
    const uint32_t bytes = uint32_t(state.range(0));
    std::vector<uint8_t> pixels = frame(bytes);
    const cv::Mat src(kCvSide, kCvSide, bench::cvType(1, bytes), pixels.data());
    cv::Mat dst;
    bench::useOneCvThread();
    const cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(2.0, cv::Size(8, 8));
    for (auto _ : state) {
        clahe->apply(src, dst);
        benchmark::ClobberMemory();
    }
    bench::countFramePixels(state);
}
BENCHMARK(BM_CvClahe)->ArgNames({"bytes"})->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The frame's plane as floats to a complex spectrum and back to a real
// plane, scaled (real-input transforms, the cheaper way for a real plane).
void BM_CvDftRealPair(benchmark::State& state)
{
    std::vector<uint8_t> pixels = frame(2);
    const cv::Mat src(kCvSide, kCvSide, CV_16UC1, pixels.data());
    cv::Mat plane, spectrum, back;
    bench::useOneCvThread();
    for (auto _ : state) {
        src.convertTo(plane, CV_32F);
        cv::dft(plane, spectrum, cv::DFT_COMPLEX_OUTPUT);
        cv::dft(spectrum, back, cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
        benchmark::ClobberMemory();
    }
    bench::countFramePixels(state);
}
BENCHMARK(BM_CvDftRealPair)->Unit(benchmark::kMillisecond);

// The same with complex planes both ways, as the operation transforms.
void BM_CvDftComplexPair(benchmark::State& state)
{
    std::vector<uint8_t> pixels = frame(2);
    const cv::Mat src(kCvSide, kCvSide, CV_16UC1, pixels.data());
    cv::Mat plane, planes[2], complex, spectrum, back;
    bench::useOneCvThread();
    for (auto _ : state) {
        src.convertTo(planes[0], CV_32F);
        planes[1] = cv::Mat::zeros(src.size(), CV_32F);
        cv::merge(planes, 2, complex);
        cv::dft(complex, spectrum);
        cv::dft(spectrum, back, cv::DFT_INVERSE | cv::DFT_SCALE);
        benchmark::ClobberMemory();
    }
    bench::countFramePixels(state);
}
BENCHMARK(BM_CvDftComplexPair)->Unit(benchmark::kMillisecond);
#endif

#ifdef QUELVIX_HAVE_FFTW
// Single-precision real-to-complex and back, planned once (FFTW_MEASURE).
void BM_FftwRealPair(benchmark::State& state)
{
    std::vector<uint8_t> pixels = frame(2);
    const int n = int(kSide);
    float* plane = fftwf_alloc_real(size_t(n) * n);
    fftwf_complex* spectrum = fftwf_alloc_complex(size_t(n) * (n / 2 + 1));
    const fftwf_plan forward = fftwf_plan_dft_r2c_2d(n, n, plane, spectrum, FFTW_MEASURE);
    const fftwf_plan inverse = fftwf_plan_dft_c2r_2d(n, n, spectrum, plane, FFTW_MEASURE);
    const auto* samples = reinterpret_cast<const uint16_t*>(pixels.data());
    const float scale = 1.0f / (float(n) * float(n));
    for (auto _ : state) {
        for (size_t i = 0; i < size_t(n) * n; ++i)
            plane[i] = samples[i];
        fftwf_execute(forward);
        fftwf_execute(inverse);
        for (size_t i = 0; i < size_t(n) * n; ++i)
            plane[i] *= scale;
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(spectrum);
    fftwf_free(plane);
    bench::countFramePixels(state);
}
BENCHMARK(BM_FftwRealPair)->Unit(benchmark::kMillisecond);

// The same work as Hilbert at 30 degrees with FFTW, one thread, planned
// once: samples to a plane, forward transform, the spectrum multiplied by
// -i on one side of the direction and +i on the other, inverse transform,
// the scaled real part held to the depth and rounded into samples. Arg 0:
// complex transforms both ways; 1: real-input ones, the work the operation
// does with its line pairs packed into complex lines.
class FftwHilbert
{
  public:
    FftwHilbert(int n, bool realInput)
        : m_n(n), m_real(realInput), m_plane(fftwf_alloc_real(size_t(n) * n)),
          m_complex(fftwf_alloc_complex(size_t(n) * n))
    {
        if (m_real) {
            m_forward = fftwf_plan_dft_r2c_2d(n, n, m_plane, m_complex, FFTW_MEASURE);
            m_inverse = fftwf_plan_dft_c2r_2d(n, n, m_complex, m_plane, FFTW_MEASURE);
        } else {
            // exp(+...) forward and exp(-...) back, as the operation.
            m_forward = fftwf_plan_dft_2d(n, n, m_complex, m_complex, FFTW_BACKWARD, FFTW_MEASURE);
            m_inverse = fftwf_plan_dft_2d(n, n, m_complex, m_complex, FFTW_FORWARD, FFTW_MEASURE);
        }
    }
    ~FftwHilbert()
    {
        fftwf_destroy_plan(m_forward);
        fftwf_destroy_plan(m_inverse);
        fftwf_free(m_complex);
        fftwf_free(m_plane);
    }
    void run(const uint16_t* in, uint16_t* out, double degrees, float top)
    {
        const size_t count = size_t(m_n) * m_n;
        if (m_real)
            for (size_t i = 0; i < count; ++i)
                m_plane[i] = in[i];
        else
            for (size_t i = 0; i < count; ++i) {
                m_complex[i][0] = in[i];
                m_complex[i][1] = 0.0f;
            }
        fftwf_execute(m_forward);
        turn(degrees);
        fftwf_execute(m_inverse);
        const float scale = 1.0f / (float(m_n) * float(m_n));
        for (size_t i = 0; i < count; ++i) {
            const float v = (m_real ? m_plane[i] : m_complex[i][0]) * scale;
            out[i] = uint16_t(std::min(std::max(v, 0.0f), top) + 0.5f);
        }
    }

  private:
    // Frequency of index k along a side of n, as the operation's centred
    // spectrum counts it; the real-input transforms run with exp(-...), so
    // their frequencies are turned round.
    int frequency(int k) const
    {
        const int s = k < m_n / 2 ? k : k - m_n;
        return m_real && s != -m_n / 2 ? -s : s;
    }
    void turn(double degrees)
    {
        const float c = float(std::cos(degrees * M_PI / 180.0));
        const float s = float(std::sin(degrees * M_PI / 180.0));
        const int columns = m_real ? m_n / 2 + 1 : m_n;
        for (int y = 0; y < m_n; ++y) {
            const float dv = float(frequency(y));
            fftwf_complex* line = m_complex + size_t(y) * columns;
            for (int x = 0; x < columns; ++x) {
                const float d = float(frequency(x)) * c + dv * s;
                const float re = line[x][0], im = line[x][1];
                if (d < 0.0f) {
                    line[x][0] = im;
                    line[x][1] = -re;
                } else if (d > 0.0f) {
                    line[x][0] = -im;
                    line[x][1] = re;
                }
            }
        }
    }

    int m_n;
    bool m_real;
    float* m_plane;
    fftwf_complex* m_complex;
    fftwf_plan m_forward = nullptr, m_inverse = nullptr;
};

void BM_HilbertVsFftw(benchmark::State& state)
{
    std::vector<uint8_t> src = frame(2), dst(src.size()), ref(src.size());
    SLxPicBuf s = recordOver(src, 2), d = recordOver(dst, 2);
    FftwHilbert theirs(int(kSide), state.range(0) == 1);
    const auto* in = reinterpret_cast<const uint16_t*>(src.data());
    auto* out = reinterpret_cast<uint16_t*>(ref.data());
    const auto ours = [&] { CLxPicBufAPI::Hilbert(&d, &s, 30.0); };
    const auto peer = [&] { theirs.run(in, out, 30.0, 4095.0f); };
    ours();
    peer();
    // Compared once: a sample may differ by one where rounding meets .5.
    const auto* got = reinterpret_cast<const uint16_t*>(dst.data());
    int worst = 0;
    for (size_t i = 0; i < size_t(kSide) * kSide; ++i)
        worst = std::max(worst, std::abs(int(got[i]) - int(out[i])));
    state.counters["max_sample_diff"] = worst;
    if (worst > 1) {
        state.SkipWithError("the outputs differ");
        return;
    }
    bench::sideBySide(state, ours, peer);
    bench::countFramePixels(state);
}
BENCHMARK(BM_HilbertVsFftw)->ArgNames({"real_input"})->Arg(0)->Arg(1)->UseRealTime();
// FFTW keeps its plans and planes, made once: a first call of ours against
// the peer's warm one.
const auto* const kHilbertFirstCalls =
    bench::registerFirstCalls("BM_HilbertVsFftw", BM_HilbertVsFftw) -> ArgNames({"real_input"})
        -> Arg(0) -> Arg(1) -> UseRealTime();
#endif

} // namespace
