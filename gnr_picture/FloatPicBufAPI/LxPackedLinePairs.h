// A real picture filtered through the complex transform of half its lines:
// packed line m holds picture line 2m as its real parts and line 2m + 1 as
// its imaginary parts. Both spectra are Hermitian, so the packed spectrum
// gives back the picture's; one pass multiplies that by a filter and packs
// it again, and the inverse transform of the packed lines holds the result's
// lines 2m and 2m + 1 the same way. Half the work of transforming the
// picture as complex lines with zero imaginary parts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lxpic
{

struct SpectrumFactor {
    float re, im;
};

// Packed line k1 at column k2 (a) and its mirror, line -k1 at column -k2
// (b), with w = exp(sign 2 pi i k1 / H) and the filter at (k1, k2) (lo) and
// (k1 + H / 2, k2) (hi). A position that is its own mirror (a == b) keeps
// only the real parts.
inline void FilterMirroredPair(float* a, float* b, float wr, float wi, SpectrumFactor lo,
                               SpectrumFactor hi)
{
    const float ar = a[0], ai = a[1];
    const float br = b[0], bi = b[1];
    // Twice the even lines' spectrum (a + conj b) and the odd lines'
    // (-i (a - conj b)) at (k1, k2).
    const float er = ar + br, ei = ai - bi;
    const float or_ = ai + bi, oi = br - ar;
    const float tr = wr * or_ - wi * oi, ti = wr * oi + wi * or_;
    const float xr = er + tr, xi = ei + ti, yr = er - tr, yi = ei - ti;
    const float plr = lo.re * xr - lo.im * xi, pli = lo.re * xi + lo.im * xr;
    const float phr = hi.re * yr - hi.im * yi, phi = hi.re * yi + hi.im * yr;
    // Packed again for the inverse: p the even lines' part, q the odd
    // lines' turned back by the conjugate of w.
    const float pr = plr + phr, pi = pli + phi;
    const float dr = plr - phr, di = pli - phi;
    const float qr = dr * wr + di * wi, qi = di * wr - dr * wi;
    if (a == b) {
        a[0] = pr;
        a[1] = qr;
        return;
    }
    a[0] = pr - qi;
    a[1] = pi + qr;
    b[0] = pr + qi;
    b[1] = qr - pi;
}

// FilterMirroredPair for columns first .. end - 1 of line a against columns
// width - first .. width - end + 1 of another line b (0 < first, end <=
// width), lo and hi from column first on; the same floats in vector lanes.
void FilterMirroredColumns(float* a, float* b, uint32_t width, float wr, float wi,
                           const SpectrumFactor* lo, const SpectrumFactor* hi, uint32_t first,
                           uint32_t end);

// lines: halfLines lines of width complex numbers (both powers of two), the
// packed lines transformed with exp(sign ...) (ComplexFFT2D); afterwards
// what the transform with exp(-sign ...) takes to give the filtered lines,
// each value scaled by 2 H W (H = 2 halfLines). factor(y, first, end, out)
// gives the filter at line y (0 .. H) of the picture's spectrum, zero
// frequency at (0, 0), for columns first .. end - 1 into out[0 ..]. It must
// be Hermitian (the filter at (-y, -x) the conjugate of that at (y, x)), as
// every filter whose result is real.
template <class Factor>
void FilterPackedSpectrum(float* const* lines, uint32_t halfLines, uint32_t width, int sign,
                          const Factor& factor)
{
    constexpr uint32_t kChunk = 256;
    SpectrumFactor lo[kChunk], hi[kChunk];
    const double turn = (sign >= 0 ? 2.0 : -2.0) * M_PI / (2.0 * halfLines);
    for (uint32_t k1 = 0; k1 <= halfLines / 2; ++k1) {
        const uint32_t m1 = (halfLines - k1) & (halfLines - 1);
        // Lines k1 and k1 + H / 2 of the picture's spectrum come from the
        // even lines' spectrum plus or minus w times the odd lines'.
        const float wr = float(std::cos(turn * k1)), wi = float(std::sin(turn * k1));
        float* a = lines[k1];
        float* b = lines[m1];
        // Each pair of mirrored positions once: on a line that is its own
        // mirror, the columns up to width / 2.
        const uint32_t columns = k1 == m1 ? width / 2 + 1 : width;
        for (uint32_t first = 0; first < columns; first += kChunk) {
            const uint32_t end = std::min(columns, first + kChunk);
            factor(k1, first, end, lo);
            factor(k1 + halfLines, first, end, hi);
            // The columns whose mirror lies on the same line, or in the same
            // column, pair one by one.
            const uint32_t paired = k1 == m1 ? end : std::max(first, 1u);
            for (uint32_t k2 = first; k2 < paired; ++k2)
                FilterMirroredPair(a + 2 * k2, b + 2 * ((width - k2) & (width - 1)), wr, wi,
                                   lo[k2 - first], hi[k2 - first]);
            if (paired < end)
                FilterMirroredColumns(a, b, width, wr, wi, lo + (paired - first),
                                      hi + (paired - first), paired, end);
        }
    }
}

} // namespace lxpic
