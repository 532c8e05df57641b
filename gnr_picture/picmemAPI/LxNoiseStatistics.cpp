/*
 * Statistics and shrinking of wavelet detail planes held as doubles: the mean square, a noise
 * sigma from the median of absolute values scaled to a normal standard deviation, and soft
 * thresholding once plain and once with a gain of 1.5. lxpic::NoiseSigmaMAD copies the magnitudes
 * into working memory and selects the middle one, reporting refused memory as false;
 * LX_NoiseSigmaMAD wraps it and turns that failure into 0.0.
 */
#include "gnr_picture/picmemAPI/LxNoiseStatistics.h"

#include <cmath>

#include "gnr_picture/LxWorkArray.h"
#include "gnr_picture/picmemAPI/LxNoiseSigma.h"
#include "gnr_picture/wavelets/LxWavelet2D.h"

namespace
{

// 1 / 0.6745: the normal distribution's 0.75 quantile, rounded as the rule
// has always been used.
constexpr double kMadToSigma = 1.4825796886582654;

// Values in a plane, computed in size_t so width times height cannot wrap in 32 bits.
size_t valueCount(uint32_t width, uint32_t height)
{
    return size_t(width) * height;
}

// x shrunk towards 0 by t and scaled: the two branches give exactly
// sign(x) x (|x| - t) x gain.
template <class Gain>
void shrink(double* plane, uint32_t width, uint32_t height, double t, Gain gain)
{
    if (!plane)
        return;
    const size_t n = valueCount(width, height);
    for (size_t i = 0; i < n; ++i) {
        const double x = plane[i];
        // Values in -t..t become 0; e.g. t = 1 and x = 3 give 2, or 3 with the 1.5 gain.
        plane[i] = x > t ? gain(x - t) : x < -t ? gain(x + t) : 0.0;
    }
}

} // namespace

double LX_MeanSquare(const double* plane, uint32_t width, uint32_t height)
{
    const size_t n = valueCount(width, height);
    if (!plane || n == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += plane[i] * plane[i];
    return sum / double(n);
}

bool lxpic::NoiseSigmaMAD(const double* plane, uint32_t width, uint32_t height, double& sigma)
{
    const size_t n = valueCount(width, height);
    // Planes of more than UINT32_MAX values are refused because KthSearch takes 32-bit counts;
    // like an empty plane, they give sigma 0.0 and true.
    if (!plane || n == 0 || n > UINT32_MAX) {
        sigma = 0.0;
        return true;
    }
    WorkArray<double> magnitudes(n);
    if (!magnitudes)
        return false;
    for (size_t i = 0; i < n; ++i)
        magnitudes[i] = std::fabs(plane[i]);
    double median = 0.0;
    // Magnitudes are searched in the copy, so the caller's plane is only read; the rank is n / 2,
    // e.g. 2 for 5 values.
    const int status =
        CLxMedianSearch::KthSearch(&median, uint32_t(n / 2), magnitudes.data(), uint32_t(n));
    // A failing search still returns true, with sigma 0.0.
    sigma = status == 0 ? median * kMadToSigma : 0.0;
    return true;
}

double LX_NoiseSigmaMAD(const double* plane, uint32_t width, uint32_t height)
{
    double sigma = 0.0;
    return lxpic::NoiseSigmaMAD(plane, width, height, sigma) ? sigma : 0.0;
}

void LX_SoftThreshold(double* plane, uint32_t width, uint32_t height, double t)
{
    shrink(plane, width, height, t, [](double v) { return v; });
}

void LX_SoftThresholdBoost(double* plane, uint32_t width, uint32_t height, double t)
{
    shrink(plane, width, height, t, [](double v) { return v * 1.5; });
}
