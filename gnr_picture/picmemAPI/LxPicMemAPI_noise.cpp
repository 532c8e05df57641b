/*
 * Estimates the noise of a picture as one variance. The samples are read into a plane of doubles
 * with even sides and scaled to mean 1000. One wavelet decomposition splits the plane into four
 * half-size bands. Three bands are hard-thresholded and the fourth is zeroed before the plane is
 * rebuilt. Each band's threshold is the noise power from NoiseSigmaMAD on the first band, divided
 * by that band's signal deviation. Every refusal or failure returns -1.0.
 */
#include <cmath>

#include "gnr_picture/LxWorkArray.h"
#include "gnr_picture/picmemAPI/LxNoiseSigma.h"
#include "gnr_picture/picmemAPI/LxNoiseStatistics.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/wavelets/LxWavelet2D.h"
#include "gnr_picture/wavelets/LxWaveletBuffers.h"
#include "gnr_picture/wavelets/LxWaveletPlanes.h"

namespace
{

// Windows narrower or lower than this are refused with -1.0.
constexpr uint32_t kMinSide = 64;
constexpr int kGrade = 5; // Daubechies, 10 taps
// Threshold of a band with no signal: no finite magnitude reaches it, so hardThreshold sets that
// whole band to 0.0.
constexpr double kNoThreshold = 1e300;

// Values of magnitude below t become 0.0.
void hardThreshold(double* plane, size_t n, double t)
{
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(plane[i]) < t)
            plane[i] = 0.0;
}

// The threshold n / s of a band whose signal deviation is s.
double threshold(double noise, double signal)
{
    // For example, noise 4.0 and signal 2.0 give 2.0; a signal of 0.0 gives kNoThreshold rather
    // than a division by zero.
    return signal == 0.0 ? kNoThreshold : noise / signal;
}

} // namespace

double CLxPicMemAPI::GetNoiseEstimation(const void* data, uint32_t comps, uint32_t bits,
                                        uint32_t widthBytes, uint32_t width, uint32_t height)
{
    if (!data || comps == 0 || width < kMinSide || height < kMinSide || bits < 8 || bits > 16)
        return -1.0;
    // An odd side drops its last column or line, e.g. 101 becomes 100, so halfCount below is
    // exactly a quarter of count.
    const uint32_t W = width & ~1u;
    const uint32_t H = height & ~1u;
    const size_t count = size_t(W) * H;
    lxpic::WorkArray<double> plane(count);
    if (!plane)
        return -1.0;
    lxwavelet::readPlane(plane.data(), W, H, data, widthBytes, comps, bits);

    // Normalised to mean 1000 so that the result does not depend on the
    // exposure. A black picture has no scale to normalise by.
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += plane[i];
    const double mean = sum / double(count);
    if (mean == 0.0)
        return -1.0;
    for (size_t i = 0; i < count; ++i)
        plane[i] = plane[i] / mean * 1000.0;

    lxwavelet::FilterPair f;
    double* low = f.low;
    double* high = f.high;
    int taps = 0;
    if (CLxDaubechies2DWave::GetMotherWavelet(low, &taps, kGrade) != 0 ||
        CLxDaubechies2DWave::GetFatherWavelet(high, &taps, kGrade) != 0)
        return -1.0;
    const size_t halfCount = size_t(W / 2) * (H / 2);
    lxpic::WorkArray<double> planes[4];
    double* band[4] = {};
    for (int b = 0; b < 4; ++b) {
        if (!planes[b].Reset(halfCount))
            return -1.0;
        band[b] = planes[b].data();
    }
    uint32_t hw = 0;
    uint32_t hh = 0;
    if (CLxWavelet2D::WaveletDecompositionImage(band[0], band[1], band[2], band[3], hw, hh,
                                                plane.data(), W, H, low, high, uint32_t(taps)) != 0)
        return -1.0;

    // Only the diagonal band has the noise power taken off its energy.
    double sigma = 0.0;
    if (!lxpic::NoiseSigmaMAD(band[0], hw, hh, sigma))
        return -1.0;
    const double noise = sigma * sigma;
    // fmax keeps the root real when the noise power exceeds the first band's mean square; that
    // band's signal is then 0.0 and the whole band is cleared.
    const double signal[3] = {std::sqrt(std::fmax(LX_MeanSquare(band[0], hw, hh) - noise, 0.0)),
                              std::sqrt(std::fmax(LX_MeanSquare(band[1], hw, hh), 0.0)),
                              std::sqrt(std::fmax(LX_MeanSquare(band[2], hw, hh), 0.0))};
    for (int b = 0; b < 3; ++b)
        hardThreshold(band[b], halfCount, threshold(noise, signal[b]));
    for (size_t i = 0; i < halfCount; ++i)
        band[3][i] = 0.0;

    uint32_t rw = 0;
    uint32_t rh = 0;
    double* target = plane.data();
    if (CLxWavelet2D::WaveletReconstructionImage(target, rw, rh, band[0], band[1], band[2], band[3],
                                                 hw, hh, low, high, uint32_t(taps)) != 0)
        return -1.0;

    double total = 0.0;
    for (size_t i = 0; i < count; ++i)
        total += plane[i];
    const double center = total / double(count);
    double squares = 0.0;
    for (size_t i = 0; i < count; ++i)
        squares += (plane[i] - center) * (plane[i] - center);
    // The variance about the reconstruction's own mean, divided by count rather than count - 1.
    return squares / double(count);
}
