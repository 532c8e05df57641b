// Transforms: Fourier spectra and transforms of float pictures and planes,
// the Hilbert transform, float filters, wavelets and wavelet denoising.
#include <cmath>

#include "families.h"
#include "gnr_picture/FloatPicBufAPI/LxFloatPicBufAPI.h"
#include "gnr_picture/FloatPicBufAPI/LxFloatPicMemAPI.h"
#include "gnr_picture/wavelets/LxWavelet2D.h"
#include "picbuf_records.h"

namespace ohash
{

using FB = CLxFloatPicBufAPI;
using FM = CLxFloatPicMemAPI;

namespace
{

struct FloatRec {
    SLxFloatPicBuf pic;
    FloatRec(uint32_t w, uint32_t h, uint32_t comps, Random& rnd, float scale)
    {
        FB::Init(&pic);
        // Owns one float picture for a single case. The constructor sizes it to w×h with comps
        // components and fills it with scaled random values. Output pictures therefore start with
        // known content, so a call that leaves some pixels untouched still hashes the same on
        // every run. Copying is deleted so that Free runs exactly once.
        FB::Reinit(&pic, w, h, 0, comps, true);
        // The loop treats uiSize as a byte count and writes uiSize/4 floats, one per 4 bytes. If
        // Reinit left pData null, no fill happens.
        if (pic.pData)
            for (uint32_t i = 0; i < pic.uiSize / 4; ++i)
                pic.pData[i] = float(rnd.Unit()) * scale;
    }
    FloatRec(const FloatRec&) = delete;
    FloatRec& operator=(const FloatRec&) = delete;
    ~FloatRec() { FB::Free(&pic); }
    // Overloaded so that &rec yields the SLxFloatPicBuf* the FB calls take. The record's own
    // address would need std::addressof.
    SLxFloatPicBuf* operator&() { return &pic; }
    // Width, height and component count are hashed before the data, so pictures with equal bytes
    // but a different shape hash differently. With null pData, only the three dimensions enter.
    void Hash(Family& f) const
    {
        f.Value(pic.uiWidth);
        f.Value(pic.uiHeight);
        f.Value(pic.uiComps);
        if (pic.pData)
            f.Bytes(pic.pData, pic.uiSize);
    }
};

// One-pixel-wide, one-pixel-high and odd sizes (5x3, 37x21) sit beside the square 16x16. The list
// is shared by the Fourier and float filter families.
const Size kTransformSizes[] = {{1, 1}, {1, 8}, {16, 1}, {5, 3}, {16, 16}, {37, 21}};

// 0 blind denoising, 1 with a noise picture, 2 and 3 the resharpening twins.
int DenoiseOp(int op, SLxPicBuf* dst, const SLxPicBuf* src, const SLxPicBuf* noise, uint32_t levels,
              bool perLevel, bool color, uint32_t wavelet)
{
    // Any op above 2 reaches Resharpen. The trailing integer differs per op (1, 2, 0, 1) and is
    // passed through as given, so changing it changes the recorded hashes.
    switch (op) {
    case 0:
        return CLxPicBufAPI::DenoiseBlind(dst, src, levels, perLevel, color, wavelet, 1);
    case 1:
        return CLxPicBufAPI::Denoise(dst, src, noise, levels, perLevel, color, wavelet, 2);
    case 2:
        return CLxPicBufAPI::ResharpenBlind(dst, src, levels, perLevel, color, wavelet, 0);
    default:
        return CLxPicBufAPI::Resharpen(dst, src, noise, levels, perLevel, color, wavelet, 1);
    }
}

} // namespace

void FamilyFourier(Family& f)
{
    // Every input below comes from this one seeded stream in call order. Inserting, removing or
    // reordering a case shifts all later inputs and therefore all later hashes.
    Random rnd(0xA001);
    for (const Size& s : kTransformSizes)
        for (uint32_t c : {1u, 3u}) {
            const std::string at = Fmt("c=%u %ux%u", c, s.w, s.h);
            // Only src carries the signal. amp and phase are output pictures prefilled with random
            // values.
            FloatRec src(s.w, s.h, c, rnd, 200.0f), amp(s.w, s.h, c, rnd, 1.0f),
                phase(s.w, s.h, c, rnd, 1.0f);
            f.Case("FFT_Image float " + at);
            f.Status(FB::FFT_Image(&amp, &phase, &src));
            amp.Hash(f);
            phase.Hash(f);
            FloatRec back(s.w, s.h, c, rnd, 1.0f);
            f.Case("IFFT_Image float " + at);
            // The inverse transform takes the amplitude and phase just produced from src, so this
            // case hashes a round trip.
            f.Status(FB::IFFT_Image(&back, &amp, &phase));
            back.Hash(f);
            // Single-component amplitude and phase are paired with a c-component source. When c is
            // 3, the components mismatch, and whatever status comes back is hashed.
            FloatRec amp1(s.w, s.h, 1, rnd, 1.0f), phase1(s.w, s.h, 1, rnd, 1.0f);
            f.Case("FFT_Image one amplitude " + at);
            f.Status(FB::FFT_Image(&amp1, &phase1, &src));
            amp1.Hash(f);
            FloatRec other(s.w, s.h, c, rnd, 50.0f);
            using Pair = int (*)(SLxFloatPicBuf*, const SLxFloatPicBuf*, const SLxFloatPicBuf*);
            const std::pair<const char*, Pair> pairs[] = {{"Correlation", &FB::Correlation},
                                                          {"Convolution", &FB::Convolution},
                                                          {"Deconvolution", &FB::Deconvolution},
                                                          {"Plus", &FB::Plus},
                                                          {"Minus", &FB::Minus},
                                                          {"Multiplication", &FB::Multiplication},
                                                          {"Division", &FB::Division}};
            for (const auto& p : pairs) {
                FloatRec dst(s.w, s.h, c, rnd, 1.0f);
                f.Case(std::string(p.first) + " float " + at);
                f.Status(p.second(&dst, &src, &other));
                dst.Hash(f);
            }
            for (uint32_t b : {8u, 12u, 16u, 4u}) {
                // pic and pic2 are drawn with different fifth arguments, and the two serve as the
                // operand pair for the sample correlation, convolution and deconvolution.
                PicRec pic(s.w, s.h, b, c, 1, rnd), pic2(s.w, s.h, b, c, 2, rnd);
                FloatRec a2(s.w, s.h, c, rnd, 1.0f), p2(s.w, s.h, c, rnd, 1.0f);
                const std::string pat = Fmt("b=%u ", b) + at;
                f.Case("FFT_Image samples " + pat);
                f.Status(FB::FFT_Image(&a2, &p2, &pic.pic));
                a2.Hash(f);
                p2.Hash(f);
                PicRec out(s.w, s.h, b, c, 0, rnd);
                f.Case("IFFT_Image samples " + pat);
                // Reconstructs into an integer picture of the same bit depth from the spectra just
                // computed, giving a round trip through sample pictures.
                f.Status(FB::IFFT_Image(&out.pic, &a2, &p2));
                out.Hash(f);
                using SPair = int (*)(SLxPicBuf*, const SLxPicBuf*, const SLxPicBuf*);
                const std::pair<const char*, SPair> spairs[] = {
                    {"Correlation", &FB::Correlation},
                    {"Convolution", &FB::Convolution},
                    {"Deconvolution", &FB::Deconvolution}};
                for (const auto& p : spairs) {
                    PicRec dst(s.w, s.h, b, c, 1, rnd);
                    f.Case(std::string(p.first) + " samples " + pat);
                    f.Status(p.second(&dst.pic, &pic.pic, &pic2.pic));
                    dst.Hash(f);
                }
            }
        }
    // Plain planes: the power-of-two transforms and the 64-point ones.
    for (uint32_t n : {1u, 2u, 8u, 64u, 6u})
        for (uint8_t dir : {uint8_t(0), uint8_t(1)}) {
            // n includes 1 and 6, which is not a power of two; the status is hashed either way. re
            // and im are transformed in place, and the vectors are hashed after the call.
            std::vector<float> re(n), im(n);
            for (uint32_t i = 0; i < n; ++i) {
                re[i] = float(rnd.Unit() * 10 - 5);
                im[i] = float(rnd.Unit() * 2 - 1);
            }
            f.Case(Fmt("FFT_1Dx2pn n=%u dir=%u", n, dir));
            f.Status(FM::FFT_1Dx2pn(re.data(), im.data(), dir, n));
            f.Vector(re);
            f.Vector(im);
        }
    // 6x4 has a width that is not a power of two, unlike the other three sizes.
    for (const Size& s : {Size{4, 8}, Size{16, 2}, Size{6, 4}, Size{32, 32}})
        for (uint8_t dir : {uint8_t(0), uint8_t(1)}) {
            std::vector<float> re(size_t(s.w) * s.h), im(re.size());
            for (size_t i = 0; i < re.size(); ++i) {
                re[i] = float(rnd.Unit() * 100);
                // The imaginary part is zeroed, so each 2D transform starts from purely real
                // input.
                im[i] = 0.0f;
            }
            f.Case(Fmt("FFT_2Dx2pn2pm %ux%u dir=%u", s.w, s.h, dir));
            f.Status(FM::FFT_2Dx2pn2pm(re.data(), im.data(), s.w, s.h, dir));
            f.Vector(re);
            f.Vector(im);
        }
    for (bool inverse : {false, true}) {
        // The 64*64 buffers feed both calls in turn. The 2D constant-size transform runs on the
        // output of the 1D one, so its hash depends on the 1D result.
        std::vector<float> re(64 * 64), im(64 * 64);
        for (size_t i = 0; i < re.size(); ++i) {
            re[i] = float(rnd.Unit());
            im[i] = float(rnd.Unit() - 0.5);
        }
        f.Case(Fmt("FFT_1D_ConstSize inverse=%d", inverse));
        f.Status(FM::FFT_1D_ConstSize(re.data(), im.data(), inverse));
        f.Vector(re);
        f.Vector(im);
        f.Case(Fmt("FFT_2D_ConstSize inverse=%d", inverse));
        f.Status(FM::FFT_2D_ConstSize(re.data(), im.data(), inverse));
        f.Vector(re);
        f.Vector(im);
    }
    f.Case("twiddles");
    // Each table is hashed raw over its sizeof, so any change to an element or to the table's
    // length changes this case.
    f.Bytes(FFT_u1, sizeof FFT_u1);
    f.Bytes(FFT_u2, sizeof FFT_u2);
    f.Bytes(IFFT_u1, sizeof IFFT_u1);
    f.Bytes(IFFT_u2, sizeof IFFT_u2);
}

void FamilyHilbert(Family& f)
{
    Random rnd(0xA002);
    const Size sizes[] = {{1, 1}, {1, 7}, {9, 1}, {3, 3}, {16, 12}, {33, 17}};
    for (const Size& s : sizes)
        for (uint32_t b : {4u, 8u, 12u, 16u, 20u})
            for (uint32_t c : {1u, 3u})
                for (double angle : {0.0, 45.0, 90.0, 30.0, 215.0, double(NAN)}) {
                    PicRec src(s.w, s.h, b, c, 1, rnd);
                    // The source content used by Hilbert is whatever FillBlobs leaves after the
                    // random construction.
                    src.FillBlobs(rnd);
                    const std::string at = Fmt("c=%u b=%u %ux%u a=%g", c, b, s.w, s.h, angle);
                    PicRec d1(s.w, s.h, b, c, 2, rnd), d2(s.w, s.h, b, c, 2, rnd);
                    f.Case("Hilbert " + at);
                    f.Status(CLxPicBufAPI::Hilbert(&d1, &src, angle));
                    d1.Hash(f);
                    f.Case("Hilbert_OLD " + at);
                    f.Status(CLxPicBufAPI::Hilbert_OLD(&d2, &src, angle));
                    d2.Hash(f);
                }
}

void FamilyFloatFilters(Family& f)
{
    Random rnd(0xA003);
    for (const Size& s : kTransformSizes)
        for (uint32_t c : {1u, 2u, 3u}) {
            const std::string at = Fmt("c=%u %ux%u", c, s.w, s.h);
            // One source per size and component count, including c=2, feeds every filter below.
            // Its values are scaled to 1000 so that CutBy's limits fall inside the range.
            FloatRec src(s.w, s.h, c, rnd, 1000.0f);
            for (uint32_t mode : {0u, 1u, 2u})
                for (uint32_t size : {0u, 1u, 3u, 4u}) {
                    FloatRec dst(s.w, s.h, c, rnd, 1.0f);
                    f.Case(Fmt("Smooth mode=%u size=%u ", mode, size) + at);
                    f.Status(FB::Smooth(&dst, &src, mode, size));
                    dst.Hash(f);
                }
            for (uint32_t size : {0u, 1u, 3u, 5u}) {
                FloatRec dst(s.w, s.h, c, rnd, 1.0f);
                f.Case(Fmt("MedianFilter size=%u ", size) + at);
                f.Status(FB::MedianFilter(&dst, &src, size));
                dst.Hash(f);
            }
            {
                FloatRec dst(s.w, s.h, c, rnd, 1.0f);
                f.Case("Sharpen " + at);
                f.Status(FB::Sharpen(&dst, &src));
                dst.Hash(f);
                // Three limits for up to three components. CutBy writes into the dst Sharpen
                // already filled, so its hash covers whatever CutBy leaves there.
                const float limits[3] = {300.0f, 500.0f, 900.0f};
                f.Case("CutBy " + at);
                f.Status(FB::CutBy(&dst, &src, limits));
                dst.Hash(f);
            }
            for (uint32_t mode : {1u, 2u, 3u}) {
                // The destination is larger than the source, for example 5x3 becomes 11x5. Stretch
                // must resample, with modes 1 to 3 cast to the stretch enum.
                FloatRec dst(s.w * 2 + 1, s.h + 2, c, rnd, 1.0f);
                f.Case(Fmt("Stretch mode=%u ", mode) + at);
                f.Status(FB::Stretch(&dst, &src, CLxPicMemAPI::ELxPicStretchMode(mode)));
                dst.Hash(f);
            }
            {
                SLxImageStat stat;
                CLxImageStat::Init(&stat);
                f.Case("GetStat " + at);
                // Both statuses are hashed in the same case. Each non-null statistic array is then
                // hashed as c floats, c*4 bytes.
                f.Status(CLxImageStat::Reinit(&stat, 0, 0, s.w, s.h, c));
                f.Status(FB::GetStat(&stat, &src));
                for (float* a : {stat.pMin, stat.pMax, stat.pMean, stat.pDeviation, stat.pMedian})
                    if (a)
                        f.Bytes(a, c * 4);
                CLxImageStat::Free(&stat);
            }
            for (uint32_t b : {8u, 16u})
                for (uint32_t param : {0u, 50u, 100u}) {
                    PicRec d1(s.w, s.h, b, c, 0, rnd), d2(s.w, s.h, b, c, 0, rnd);
                    f.Case(Fmt("tone maps b=%u param=%u ", b, param) + at);
                    // param 0 selects the unparameterized Tumblin and Drago maps. d1 always holds
                    // Tumblin and d2 always holds Drago.
                    f.Status(param ? FB::MapParam_Tumblin(&d1.pic, &src, param)
                                   : FB::Map_Tumblin(&d1.pic, &src));
                    f.Status(param ? FB::MapParam_Drago(&d2.pic, &src, param)
                                   : FB::Map_Drago(&d2.pic, &src));
                    d1.Hash(f);
                    d2.Hash(f);
                }
            // Kernel matrices on sample pictures, direct and through 64-point tiles.
            for (uint32_t side : {1u, 3u, 5u})
                for (int gen = 0; gen < 4; ++gen)
                    for (uint32_t b : {8u, 12u}) {
                        SLxKernelMatrix m;
                        SLxKernelMatrix::Alloc(&m, side, side);
                        // gen 0 to 3 picks average, Gaussian, Laplacian or Mexican hat. The
                        // generator status, the divisor and the side*side 4-byte entries are
                        // hashed before any convolution.
                        int gs = gen == 0   ? SLxKernelMatrix::GeneratorAverage(&m)
                                 : gen == 1 ? SLxKernelMatrix::GeneratorGaussian(&m)
                                 : gen == 2 ? SLxKernelMatrix::GeneratorLaplacian(&m)
                                            : SLxKernelMatrix::GeneratorMexicanHat(&m);
                        PicRec pic(s.w, s.h, b, c, 1, rnd), d1(s.w, s.h, b, c, 1, rnd),
                            d2(s.w, s.h, b, c, 1, rnd);
                        f.Case(Fmt("kernel matrix side=%u gen=%d b=%u ", side, gen, b) + at);
                        f.Status(gs);
                        f.Value(m.iDivisor);
                        if (m.piValues)
                            f.Bytes(m.piValues, side * side * 4);
                        // d1 and d2 are reused across both stretch passes, so the second pass
                        // writes over pictures that already hold the first pass's result.
                        for (bool stretch : {false, true}) {
                            f.Status(FB::Convolution(&d1.pic, &pic.pic, &m, stretch));
                            f.Status(FB::ConvolutionWithFFT(&d2.pic, &pic.pic, &m, stretch));
                            d1.Hash(f);
                            d2.Hash(f);
                        }
                        // Freed after every generator, whether or not its status reported success.
                        SLxKernelMatrix::Free(&m);
                    }
        }
}

void FamilyWavelets(Family& f)
{
    Random rnd(0xA004);
    struct Filter {
        const char* family;
        int grade;
    };
    const Filter filters[] = {{"Daubechies", 1},  {"Daubechies", 2}, {"Daubechies", 5},
                              {"Daubechies", 38}, {"Daubechies", 0}, {"Coiflets", 1},
                              {"Coiflets", 3},    {"Coiflets", 6},   {"Hess", 1},
                              {"Hess", 3},        {"Haar", 0}};
    const Size sizes[] = {{2, 2}, {8, 6}, {16, 16}, {7, 8}, {64, 40}};
    for (const Filter& fl : filters) {
        // lo receives the mother wavelet and hi the father. Grades such as 38 and 0 go through
        // unchanged, and the statuses, tap counts and any coefficients returned are hashed.
        double* lo = nullptr;
        double* hi = nullptr;
        int taps = 0, taps2 = 0;
        int s1, s2;
        // Defaults to Haar's FreeWavelet, because the Haar branch does not set it. Every branch
        // assigns s1 and s2.
        int (*freeFilter)(double*&) = &CLxHaar2DWave::FreeWavelet;
        const std::string name = fl.family;
        if (name == "Daubechies") {
            s1 = CLxDaubechies2DWave::GetMotherWavelet(lo, &taps, fl.grade);
            s2 = CLxDaubechies2DWave::GetFatherWavelet(hi, &taps2, fl.grade);
            freeFilter = &CLxDaubechies2DWave::FreeWavelet;
        } else if (name == "Coiflets") {
            s1 = CLxCoiflets2DWave::GetMotherWavelet(lo, &taps, fl.grade);
            s2 = CLxCoiflets2DWave::GetFatherWavelet(hi, &taps2, fl.grade);
            freeFilter = &CLxCoiflets2DWave::FreeWavelet;
        } else if (name == "Hess") {
            s1 = CLxHess2DWave::GetMotherWavelet(lo, &taps, fl.grade);
            s2 = CLxHess2DWave::GetFatherWavelet(hi, &taps2, fl.grade);
            freeFilter = &CLxHess2DWave::FreeWavelet;
        } else {
            s1 = CLxHaar2DWave::GetMotherWavelet(lo, &taps);
            s2 = CLxHaar2DWave::GetFatherWavelet(hi, &taps2);
        }
        f.Case(Fmt("filters %s %d", fl.family, fl.grade));
        f.Status(s1);
        f.Status(s2);
        f.Value(int32_t(taps));
        f.Value(int32_t(taps2));
        // Coefficients are hashed as 8-byte doubles, taps of them for lo and taps2 for hi.
        if (lo)
            f.Bytes(lo, size_t(taps) * 8);
        if (hi)
            f.Bytes(hi, size_t(taps2) * 8);
        for (const Size& s : sizes) {
            // Leaving the loop when either filter is missing also skips the plane draws from rnd.
            // The rest of the random stream therefore depends on which filters returned
            // coefficients.
            if (!lo || !hi)
                break;
            std::vector<double> plane(size_t(s.w) * s.h);
            for (auto& v : plane)
                v = rnd.Unit() * 1000.0;
            double *o1 = nullptr, *o2 = nullptr, *o3 = nullptr, *o4 = nullptr;
            uint32_t hw = 0, hh = 0;
            f.Case(Fmt("decompose %s %d %ux%u", fl.family, fl.grade, s.w, s.h));
            // On success the call allocates four sub-bands of hw×hh doubles each. They are hashed
            // and reconstructed only when st is 0, then released with FreeBuf.
            const int st = CLxWavelet2D::WaveletDecompositionImage(
                o1, o2, o3, o4, hw, hh, plane.data(), s.w, s.h, lo, hi, uint32_t(taps));
            f.Status(st);
            f.Value(hw);
            f.Value(hh);
            if (st == 0) {
                for (double* o : {o1, o2, o3, o4})
                    f.Bytes(o, size_t(hw) * hh * 8);
                double* back = nullptr;
                uint32_t w2 = 0, h2 = 0;
                f.Case(Fmt("reconstruct %s %d %ux%u", fl.family, fl.grade, s.w, s.h));
                // Rebuilds the plane from the four sub-bands. w2 and h2 enter the hash only
                // through the byte count, for example a 7x8 plane hashes w2*h2*8 bytes.
                const int rs = CLxWavelet2D::WaveletReconstructionImage(
                    back, w2, h2, o1, o2, o3, o4, hw, hh, lo, hi, uint32_t(taps));
                f.Status(rs);
                if (rs == 0) {
                    f.Bytes(back, size_t(w2) * h2 * 8);
                    CLxWavelet2D::FreeBuf(back);
                }
                for (double* o : {o1, o2, o3, o4})
                    CLxWavelet2D::FreeBuf(o);
            }
        }
        if (lo)
            freeFilter(lo);
        if (hi)
            freeFilter(hi);
    }
    for (uint32_t n : {1u, 2u, 9u, 100u}) {
        std::vector<double> data(n);
        for (auto& v : data)
            v = rnd.Unit();
        // Preset to -1, so a call that does not write result records -1. k is n/2: 0 for n=1, 4
        // for n=9, 50 for n=100.
        double result = -1.0;
        f.Case(Fmt("KthSearch n=%u", n));
        f.Status(CLxMedianSearch::KthSearch(&result, n / 2, data.data(), n));
        f.Value(result);
    }
    // Denoising and resharpening of pictures.
    const Size psizes[] = {{16, 16}, {40, 24}, {7, 9}};
    for (const Size& s : psizes)
        for (uint32_t b : {8u, 12u, 5u})
            for (uint32_t c : {1u, 3u})
                for (uint32_t wavelet : {0u, 1u, 2u, 3u, 4u})
                    for (uint32_t levels : {1u, 2u}) {
                        // The noise picture stays 16x16 whatever the source size, so against 40x24
                        // or 7x9 its shape differs from the source. Only ops 1 and 3 forward it.
                        PicRec src(s.w, s.h, b, c, 1, rnd), noise(16, 16, b, c, 0, rnd);
                        src.FillBlobs(rnd);
                        const std::string at = Fmt("c=%u b=%u %ux%u wavelet=%u levels=%u", c, b,
                                                   s.w, s.h, wavelet, levels);
                        for (int op = 0; op < 4; ++op) {
                            // A fresh destination per op, so each of the four ops hashes only its
                            // own output.
                            PicRec dst(s.w, s.h, b, c, 1, rnd);
                            // perLevel is true only for two levels. color is set only for three
                            // components and never for op 2, which reaches ResharpenBlind.
                            const bool perLevel = levels == 2, color = c == 3 && op != 2;
                            f.Case(Fmt("denoise op=%d ", op) + at);
                            f.Status(DenoiseOp(op, &dst.pic, &src.pic, &noise.pic, levels, perLevel,
                                               color, wavelet));
                            dst.Hash(f);
                        }
                    }
}

} // namespace ohash
