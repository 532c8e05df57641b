// A real picture filtered through the packed transform of its line pairs
// against a naive double-precision DFT of the whole picture, and the filter
// pass in vector lanes against its pair-by-pair walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <utility>
#include <vector>

#include "gnr_picture/FloatPicBufAPI/LxComplexFFT2D.h"
#include "gnr_picture/FloatPicBufAPI/LxPackedLinePairs.h"
#include "gnr_picture/kernel_paths.h"
#include "w32_system/memory/LxAlloc.h"

namespace
{

using cd = std::complex<double>;

// A Hermitian filter from a hash of the position: the mean of a pseudo
// random value and its mirror's conjugate, or the identity.
struct HashedFilter {
    // h and w are the spectrum's size, used to find each position's mirror.
    uint32_t h, w;
    bool identity;
    cd raw(uint32_t y, uint32_t x) const
    {
        // Unsigned arithmetic wraps, so the hash is defined for any position.
        const uint32_t k = (y * 2654435761u) ^ (x * 40503u + 17u);
        // k % 97 over 48, less 1, and k / 97 % 89 over 44, less 1, both fall in [-1, 1].
        return cd(double(k % 97) / 48.0 - 1.0, double(k / 97 % 89) / 44.0 - 1.0);
    }
    cd at(uint32_t y, uint32_t x) const
    {
        if (identity)
            return 1.0;
        // Averaging with the conjugate at the mirrored position gives f(y,x) = conj(f(-y,-x)), so
        // filtering a real picture leaves it real; at (0,0), its own mirror, the value is real.
        return (raw(y, x) + std::conj(raw((h - y) % h, (w - x) % w))) / 2.0;
    }
    lxpic::SpectrumFactor operator()(uint32_t y, uint32_t x) const
    {
        const cd f = at(y, x);
        // Narrowed to float, as the filter under test takes it.
        return {float(f.real()), float(f.imag())};
    }
    void operator()(uint32_t y, uint32_t first, uint32_t end, lxpic::SpectrumFactor* out) const
    {
        // Fills out[0] onward with the factors of row y from column first up to end.
        for (uint32_t x = first; x < end; ++x)
            out[x - first] = (*this)(y, x);
    }
};

// The naive 2-D DFT of an h x w field with exp(sign * 2 pi i ...).
std::vector<cd> naiveDft(const std::vector<cd>& in, uint32_t h, uint32_t w, int sign)
{
    // Each output sums every input, so the cost is (h * w) squared; fine for the small sizes
    // tested.
    std::vector<cd> out(in.size());
    for (uint32_t k1 = 0; k1 < h; ++k1)
        for (uint32_t k2 = 0; k2 < w; ++k2) {
            cd sum = 0;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    sum += in[size_t(y) * w + x] *
                           std::polar(1.0, sign * 2 * M_PI *
                                               (double(y * k1 % h) / h + double(x * k2 % w) / w));
            out[size_t(k1) * w + k2] = sum;
        }
    return out;
}

// The filtered picture's real part, exp(+...) forward and exp(-...) back.
std::vector<double> naive(const std::vector<float>& pic, uint32_t h, uint32_t w,
                          const HashedFilter& filter)
{
    // Forward with the exp(+...) sign, the same sign the packed path uses forward.
    std::vector<cd> spectrum = naiveDft(std::vector<cd>(pic.begin(), pic.end()), h, w, 1);
    for (uint32_t k1 = 0; k1 < h; ++k1)
        for (uint32_t k2 = 0; k2 < w; ++k2) {
            const lxpic::SpectrumFactor f = filter(k1, k2);
            spectrum[size_t(k1) * w + k2] *= cd(f.re, f.im);
        }
    const std::vector<cd> back = naiveDft(spectrum, h, w, -1);
    std::vector<double> out(pic.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = back[i].real() / (double(h) * w);
    return out;
}

} // namespace

TEST(PackedRealSpectrum, FilteredLinesEqualTheWholePicturesNaiveTransform)
{
    struct Size {
        uint32_t h, w;
    };
    std::mt19937 gen(63);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    // Each height is even, so rows pair into lines, and each size is a power of two.
    for (const Size& s : {Size{2, 1}, Size{2, 4}, Size{4, 1}, Size{4, 8}, Size{8, 8}, Size{16, 4},
                          Size{8, 32}, Size{32, 16}})
        for (bool identity : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << s.h << "x" << s.w << (identity ? " identity" : ""));
            std::vector<float> pic(size_t(s.h) * s.w);
            for (float& v : pic)
                v = d(gen);
            const HashedFilter filter{s.h, s.w, identity};
            const std::vector<double> want = naive(pic, s.h, s.w, filter);

            // half lines of 2 * w floats each hold the packed picture.
            const uint32_t half = s.h / 2;
            float** lines = lxpic::AllocFloatLines(half, 2 * s.w);
            auto* ip =
                static_cast<int32_t*>(lxpic::AllocWords(lxpic::ComplexFFT2DIndexWords(half, s.w)));
            auto* tw =
                static_cast<float*>(lxpic::AllocWords(lxpic::ComplexFFT2DTwiddleWords(half, s.w)));
            ASSERT_TRUE(lines && ip && tw);
            // Row y goes to line y / 2, even rows to even floats and odd rows to odd ones, so each
            // line holds w complex numbers with one row real and the next imaginary; pic row 3
            // column x lands at lines[1][2x+1].
            for (uint32_t y = 0; y < s.h; ++y)
                for (uint32_t x = 0; x < s.w; ++x)
                    lines[y / 2][2 * x + y % 2] = pic[size_t(y) * s.w + x];
            lxpic::ComplexFFT2D(half, 2 * s.w, 1, lines, ip, tw);
            lxpic::FilterPackedSpectrum(lines, half, s.w, 1, filter);
            lxpic::ComplexFFT2D(half, 2 * s.w, -1, lines, ip, tw);
            // The test expects the packed round trip to leave each sample multiplied by 2 * h * w.
            const double scale = 1.0 / (2.0 * s.h * s.w);
            for (uint32_t y = 0; y < s.h; ++y)
                for (uint32_t x = 0; x < s.w; ++x)
                    ASSERT_NEAR(lines[y / 2][2 * x + y % 2] * scale, want[size_t(y) * s.w + x],
                                1e-4)
                        << "at " << x << "," << y;
            // Lines, index words and twiddles are freed by their own calls, as they were
            // allocated.
            lxpic::FreeFloatLines(lines);
            CLxAlloc::Free(ip);
            CLxAlloc::Free(tw);
        }
}

// Columns go through the filter a vector of complex numbers at a time, in
// chunks of the lines: neither may change a float of the walk over each
// pair of mirrored positions, on either instruction set, for narrow lines,
// lines of several chunks and lines that are their own mirrors.
using PackedSpectrumPaths = lxtest::KernelPathTest;

TEST_P(PackedSpectrumPaths, EqualsThePairByPairWalkFloatForFloat)
{
    std::mt19937 gen(64);
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    // Sizes from a single pair through lines of several chunks (512 and 1024 wide) to a square
    // 64x64.
    for (auto [half, w] : {std::pair<uint32_t, uint32_t>{1, 1},
                           {1, 2},
                           {1, 8},
                           {2, 4},
                           {2, 16},
                           {4, 32},
                           {8, 8},
                           {4, 512},
                           {16, 1024},
                           {64, 64}})
        for (int sign : {1, -1}) {
            SCOPED_TRACE(::testing::Message() << half << "x" << w << " sign " << sign);
            // The filter is built for 2 * half rows because the walk also asks it for row k1 +
            // half.
            const HashedFilter filter{2 * half, w, false};
            std::vector<std::vector<float>> got(half), want(half);
            for (uint32_t y = 0; y < half; ++y) {
                got[y].resize(2 * size_t(w));
                for (float& v : got[y])
                    v = d(gen);
                // want starts as a copy, so the filter pass and the walk work on the same samples.
                want[y] = got[y];
            }
            std::vector<float*> lines;
            for (auto& line : got)
                lines.push_back(line.data());
            lxpic::FilterPackedSpectrum(lines.data(), half, w, sign, filter);

            // The angle step is a full turn over 2 * half, with the transform's sign.
            const double turn = (sign >= 0 ? 2.0 : -2.0) * M_PI / (2.0 * half);
            // Rows only up to half / 2, because each row's mirror m1 covers the rest.
            for (uint32_t k1 = 0; k1 <= half / 2; ++k1) {
                // half is a power of two, so the mask takes (half - k1) modulo half: half 4 and k1
                // 1 give 3, k1 0 gives 0.
                const uint32_t m1 = (half - k1) & (half - 1);
                const float wr = float(std::cos(turn * k1)), wi = float(std::sin(turn * k1));
                for (uint32_t k2 = 0; k2 < w; ++k2) {
                    const uint32_t m2 = (w - k2) & (w - 1);
                    // In a row that is its own mirror, each pair would come twice; with w 8, k2 5
                    // has m2 3, a pair already filtered at k2 3.
                    if (k1 == m1 && k2 > m2)
                        continue;
                    // Each pair gets the row twiddle and the factors of row k1 and of row k1 +
                    // half at column k2.
                    lxpic::FilterMirroredPair(&want[k1][2 * k2], &want[m1][2 * m2], wr, wi,
                                              filter(k1, k2), filter(k1 + half, k2));
                }
            }
            for (uint32_t y = 0; y < half; ++y)
                for (uint32_t x = 0; x < 2 * w; ++x)
                    ASSERT_EQ(got[y][x], want[y][x]) << "at " << y << "," << x;
        }
}

LXTEST_KERNEL_PATHS(PackedSpectrumPaths);
