// Contributor lists of the float filtered stretch: which samples, with
// which 16.16 weights, make each output position of one pass.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gnr_picture/LxThreadBlock.h"
#include "gnr_picture/picmemAPI/LxFloatKernels.h"

namespace lxpic
{

// The working memory of one float stretch call: its lists, tables and rows,
// filled front to back.
template <class T> using FloatStretchWorking = ThreadVector<T, Pages::large>;

struct FloatStretchTap {
    ptrdiff_t offset; // in floats from the pass's origin
    float weight;     // 16.16, a whole number
};

// The contributor lists of one pass: out positions from in samples, the
// taps clamped to [lo, hi] relative to the region's first sample, each
// offset multiplied by step.
class FloatStretchLists
{
  public:
    FloatStretchLists(uint32_t in, uint32_t out, int64_t lo, int64_t hi, ptrdiff_t step,
                      LxFloatWeightFn f, uint32_t support)
    {
        const double s = double(in) / out;
        const uint32_t fw = out < in ? uint32_t(std::min(std::ceil(support * s), 1e9)) : support;
        const double half = fw / 2.0;
        // Candidates span at most fw + 7 samples. The lists lie back to
        // back in room reserved for the most: only what they use is touched.
        const size_t room = size_t(fw) + 8;
        m_pairs.reserve(size_t(out) * room);
        m_first.resize(size_t(out) + 1);
        std::vector<int64_t> raw(room);
        std::vector<ptrdiff_t> at(raw.size());
        for (uint32_t x = 0; x < out; ++x) {
            const double c = x * s - 0.5 + s / 2.0;
            const int64_t first = int64_t(std::floor(c - half - 2.0));
            const int64_t last = int64_t(std::ceil(c + half + 2.0));
            size_t n = 0;
            int64_t sum = 0;
            for (int64_t j = first; j <= last && n < raw.size(); ++j) {
                const double t = double(j) - c;
                const double w = s <= 1.0 ? f(t) : f(t / s) / s;
                if (w == 0.0 || !(std::fabs(w) < 2.0))
                    continue;
                raw[n] = int64_t(w * 65536.0);
                at[n] = std::min(std::max(j, lo), hi);
                sum += raw[n];
                ++n;
            }
            m_first[x] = m_pairs.size();
            if (sum <= 0) {
                // Nothing usable: the sample nearest the centre alone.
                const int64_t j = std::min(std::max(int64_t(std::floor(c + 0.5)), lo), hi);
                m_pairs.push_back({ptrdiff_t(j) * step, 65536.0f});
            } else {
                for (size_t k = 0; k < n; ++k)
                    m_pairs.push_back({at[k] * step, float(raw[k] * 65536 / sum)});
            }
        }
        m_first[out] = m_pairs.size();
    }

    const FloatStretchTap* pairs(uint32_t x) const { return m_pairs.data() + m_first[x]; }
    uint32_t count(uint32_t x) const { return uint32_t(m_first[x + 1] - m_first[x]); }

  private:
    FloatStretchWorking<FloatStretchTap> m_pairs;
    FloatStretchWorking<size_t> m_first; // of each output's list in m_pairs, then their end
};

constexpr float kStretchUnit = 1.52587890625e-05f; // 1 / 65536

} // namespace lxpic
