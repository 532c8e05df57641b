/*
 * Splits an even-sized image of doubles into four half-size planes with a filter pair, and
 * rebuilds a full image from four such planes. The filtering itself is done by
 * lxwavelet::analyseLevel and synthesiseLevel. Each entry point checks its arguments, then takes
 * working memory as WorkArray and any missing output as a HandedOut block, so an early return
 * frees everything the call made. Blocks pass to the caller through the reference parameters only
 * after the pass; FreeBuf gives them back with std::free, the same call the HandedOut deleter
 * uses.
 */
#include "gnr_picture/wavelets/LxWavelet2D.h"

#include <cstdlib>

#include "gnr_picture/LxWorkArray.h"
#include "gnr_picture/wavelets/LxWaveletBuffers.h"
#include "gnr_picture/wavelets/LxWaveletPasses.h"

using lxwavelet::HandedOut;

int CLxWavelet2D::WaveletDecompositionImage(double*& out1, double*& out2, double*& out3,
                                            double*& out4, uint32_t& halfWidth,
                                            uint32_t& halfHeight, const double* src, uint32_t width,
                                            uint32_t height, const double* filterA,
                                            const double* filterB, uint32_t L)
{
    // -9 covers null pointers and a filter length of zero or longer than either side; -2 is kept
    // for odd sides, which cannot be halved.
    if (!src || !filterA || !filterB || L == 0 || L > width || L > height)
        return -9;
    if (width % 2 != 0 || height % 2 != 0)
        return -2;
    const size_t w = width;
    const size_t h = height;
    // Each output plane holds (w/2) x (h/2) doubles, e.g. 640x480 gives 320 x 240 = 76800.
    const size_t half = (w / 2) * (h / 2);

    lxpic::WorkArray<double> scratch(lxwavelet::analyseScratch(w, L));
    // Two tap pointers per filter position, counted in 64 bits so 2L cannot wrap.
    lxpic::WorkArray<const double*> taps(2 * uint64_t(L));
    if (!scratch || !taps)
        return -9;
    // Outputs the caller left null belong to the call until it succeeds.
    double* outs[4] = {out1, out2, out3, out4};
    // Entries for planes the caller supplied stay empty; a plane made here is freed if a later
    // allocation fails with -9.
    HandedOut<double> made[4];
    for (int i = 0; i < 4; ++i) {
        if (outs[i])
            continue;
        made[i].reset(lxwavelet::handOut<double>(half));
        if (!made[i])
            return -9;
        outs[i] = made[i].get();
    }

    lxwavelet::analyseLevel(outs[0], outs[1], outs[2], outs[3], src, w, h, filterA, filterB, L,
                            scratch.data(), taps.data());

    // Ownership passes to the caller only here, after the pass, so on any failure the reference
    // parameters are left untouched.
    for (auto& plane : made)
        plane.release();
    out1 = outs[0];
    out2 = outs[1];
    out3 = outs[2];
    out4 = outs[3];
    halfWidth = width / 2;
    halfHeight = height / 2;
    return 0;
}

int CLxWavelet2D::WaveletReconstructionImage(double*& out, uint32_t& width, uint32_t& height,
                                             const double* in1, const double* in2,
                                             const double* in3, const double* in4,
                                             uint32_t halfWidth, uint32_t halfHeight,
                                             const double* filterA, const double* filterB,
                                             uint32_t L)
{
    if (!in1 || !in2 || !in3 || !in4 || !filterA || !filterB || L == 0)
        return -9;
    // Doubled in 64 bits so that a half size of 2^31 or more is caught by the check below instead
    // of wrapping.
    const uint64_t fullWidth = uint64_t(halfWidth) * 2;
    const uint64_t fullHeight = uint64_t(halfHeight) * 2;
    if (L > fullWidth || L > fullHeight || fullWidth > UINT32_MAX || fullHeight > UINT32_MAX)
        return -9;
    const size_t m = halfWidth;

    // The synthesis pass runs on both filters reversed, which ConstructInverseFilter writes into
    // these arrays.
    lxpic::WorkArray<double> reversedA(L), reversedB(L);
    lxpic::WorkArray<double> scratch(lxwavelet::synthesiseScratch(m, L));
    lxpic::WorkArray<const double*> taps(uint64_t(L) + 2);
    if (!reversedA || !reversedB || !scratch || !taps)
        return -9;
    // A caller-supplied out is written in place and never freed here; only a null one gets a block
    // of fullWidth x fullHeight doubles.
    HandedOut<double> made(out ? nullptr
                               : lxwavelet::handOut<double>(size_t(fullWidth) * fullHeight));
    double* target = out ? out : made.get();
    if (!target)
        return -9;

    ConstructInverseFilter(reversedA.data(), filterA, L);
    ConstructInverseFilter(reversedB.data(), filterB, L);
    lxwavelet::synthesiseLevel(target, in1, in2, in3, in4, m, halfHeight, reversedA.data(),
                               reversedB.data(), L, scratch.data(), taps.data());

    made.release();
    out = target;
    width = uint32_t(fullWidth);
    height = uint32_t(fullHeight);
    return 0;
}

// Only for planes handed out by this class, whose blocks come from the malloc family.
int CLxWavelet2D::FreeBuf(double* plane)
{
    if (!plane)
        return -9;
    std::free(plane);
    return 0;
}

double CLxWavelet2D::ScalarMulti(const double* a, const double* b, uint32_t n)
{
    return lxwavelet::scalarMulti(a, b, n);
}

// Reverses the taps: with L = 4, dst becomes src[3], src[2], src[1], src[0].
void CLxWavelet2D::ConstructInverseFilter(double* dst, const double* src, uint32_t L)
{
    for (uint32_t i = 0; i < L; ++i)
        dst[i] = src[L - 1 - i];
}
