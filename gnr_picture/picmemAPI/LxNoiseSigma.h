// The noise sigma of a wavelet detail plane for the library's own callers,
// which fail their call when the working memory it needs is refused rather
// than take the sigma of a noise-free plane.
#pragma once

#include <cstdint>

namespace lxpic
{

// LX_NoiseSigmaMAD's value into sigma (0.0 for a null or empty plane or a
// NaN among the values); false, sigma untouched, when the magnitudes'
// working memory cannot be had.
bool NoiseSigmaMAD(const double* plane, uint32_t width, uint32_t height, double& sigma);

} // namespace lxpic
