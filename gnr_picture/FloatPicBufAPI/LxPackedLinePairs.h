// A real picture filtered through the complex transform of half its lines:
// packed line m holds picture line 2m as its real parts and line 2m + 1 as
// its imaginary parts. Both spectra are Hermitian, so the packed spectrum
// gives back the picture's; one pass multiplies that by a filter and packs
// it again, and the inverse transform of the packed lines holds the result's
// lines 2m and 2m + 1 the same way. Half the work of transforming the
// picture as complex lines with zero imaginary parts.
#pragma once

#include <cmath>
#include <cstdint>

namespace lxpic
{

struct SpectrumFactor {
    float re, im;
};

// lines: halfLines lines of width complex numbers (both powers of two), the
// packed lines transformed with exp(sign ...) (ComplexFFT2D); afterwards
// what the transform with exp(-sign ...) takes to give the filtered lines,
// each value scaled by 2 H W (H = 2 halfLines). factor(y, x) is the filter
// at line y (0 .. H) and column x of the picture's spectrum, zero frequency
// at (0, 0), asked once for each pair of mirrored positions: it must be
// Hermitian (factor(-y, -x) the conjugate of factor(y, x)), as every filter
// whose result is real.
template <class Factor>
void FilterPackedSpectrum(float* const* lines, uint32_t halfLines, uint32_t width, int sign,
                          const Factor& factor)
{
    const double turn = (sign >= 0 ? 2.0 : -2.0) * M_PI / (2.0 * halfLines);
    for (uint32_t k1 = 0; k1 <= halfLines / 2; ++k1) {
        const uint32_t m1 = (halfLines - k1) & (halfLines - 1);
        // Lines k1 and k1 + H / 2 of the picture's spectrum come from the
        // even lines' spectrum plus or minus w times the odd lines'.
        const float wr = float(std::cos(turn * k1)), wi = float(std::sin(turn * k1));
        float* a = lines[k1];
        float* b = lines[m1];
        for (uint32_t k2 = 0; k2 < width; ++k2) {
            const uint32_t m2 = (width - k2) & (width - 1);
            // Each pair of mirrored positions once.
            if (k1 == m1 && k2 > m2)
                continue;
            const float ar = a[2 * k2], ai = a[2 * k2 + 1];
            const float br = b[2 * m2], bi = b[2 * m2 + 1];
            // Twice the even lines' spectrum (a + conj b) and the odd
            // lines' (-i (a - conj b)) at (k1, k2).
            const float er = ar + br, ei = ai - bi;
            const float or_ = ai + bi, oi = br - ar;
            const float tr = wr * or_ - wi * oi, ti = wr * oi + wi * or_;
            const SpectrumFactor lo = factor(k1, k2), hi = factor(k1 + halfLines, k2);
            const float xr = er + tr, xi = ei + ti, yr = er - tr, yi = ei - ti;
            const float plr = lo.re * xr - lo.im * xi, pli = lo.re * xi + lo.im * xr;
            const float phr = hi.re * yr - hi.im * yi, phi = hi.re * yi + hi.im * yr;
            // Packed again for the inverse: p the even lines' part, q the
            // odd lines' turned back by the conjugate of w.
            const float pr = plr + phr, pi = pli + phi;
            const float dr = plr - phr, di = pli - phi;
            const float qr = dr * wr + di * wi, qi = di * wr - dr * wi;
            if (k1 == m1 && k2 == m2) {
                // Its own mirror: both parts are real.
                a[2 * k2] = pr;
                a[2 * k2 + 1] = qr;
                continue;
            }
            a[2 * k2] = pr - qi;
            a[2 * k2 + 1] = pi + qr;
            b[2 * m2] = pr + qi;
            b[2 * m2 + 1] = qr - pi;
        }
    }
}

} // namespace lxpic
