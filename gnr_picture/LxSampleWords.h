// Up to 64 samples of a row as one word, a bit each where the sample equals
// a key: run ends and stretches then come from bit scans, with a branch a
// word rather than one a sample.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lx_meas
{

// The 64 samples at p, a bit each where one equals key.
template <typename T> inline uint64_t WordBits(const T* p, T key)
{
#if defined(__SSE2__)
    uint64_t bits = 0;
    if (sizeof(T) == 1) {
        const __m128i k = _mm_set1_epi8(char(key));
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + i);
            bits |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k)))) << (16 * i);
        }
    } else {
        // Two compares of eight samples packed to sixteen bytes.
        const __m128i k = _mm_set1_epi16(short(key));
        for (int i = 0; i < 4; ++i) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + 2 * i);
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + 2 * i + 1);
            const __m128i eq = _mm_packs_epi16(_mm_cmpeq_epi16(a, k), _mm_cmpeq_epi16(b, k));
            bits |= uint64_t(uint32_t(_mm_movemask_epi8(eq))) << (16 * i);
        }
    }
    return bits;
#else
    uint64_t bits = 0;
    for (uint32_t i = 0; i < 64; ++i)
        bits |= uint64_t(p[i] == key) << i;
    return bits;
#endif
}

// Bit i set where row[x0 + i] == key, for x0 + i < width (x0 < width);
// the bits past the row clear. No sample outside row[0..width) is read:
// near the row's end the word is read from width - 64 and shifted down.
template <typename T> inline uint64_t KeyBits(const T* row, uint32_t x0, uint32_t width, T key)
{
    if (width - x0 >= 64)
        return WordBits(row + x0, key);
    if (width >= 64)
        return WordBits(row + width - 64, key) >> (x0 - (width - 64));
    uint64_t bits = 0;
    for (uint32_t i = x0; i < width; ++i)
        bits |= uint64_t(row[i] == key) << (i - x0);
    return bits;
}

// The last sample of the run of key samples that holds row[x], which must
// equal key; width samples in the row.
template <typename T> inline uint32_t RunLast(const T* row, uint32_t x, uint32_t width, T key)
{
    for (;;) {
        // Samples past the row read as clear bits, so a short word always
        // holds the run's end.
        const uint64_t missing = ~KeyBits(row, x, width, key);
        if (missing)
            return x + uint32_t(__builtin_ctzll(missing)) - 1;
        x += 64;
        if (x == width)
            return x - 1;
    }
}

// The first sample of the run of key samples that holds row[x], which must
// equal key; width samples in the row.
template <typename T> inline uint32_t RunFirst(const T* row, uint32_t x, uint32_t width, T key)
{
    for (;;) {
        // The word ends at x, its bit moved to the top: leading ones are
        // key samples from x down.
        const uint32_t x0 = x >= 63 ? x - 63 : 0;
        const uint32_t above = 63 - (x - x0);
        const uint64_t bits = KeyBits(row, x0, width, key) << above;
        const uint32_t ones = ~bits ? uint32_t(__builtin_clzll(~bits)) : 64;
        if (ones <= x - x0)
            return x + 1 - ones;
        if (x0 == 0)
            return 0;
        x = x0 - 1;
    }
}

// Calls found(first, last) for each stretch of key samples in
// row[from..to] (to < width), left to right; stops early and gives false
// when found does. A stretch that reaches to may go on past it.
template <typename T, typename Found>
inline bool ForEachStretch(const T* row, uint32_t from, uint32_t to, uint32_t width, T key,
                           Found&& found)
{
    uint32_t open = UINT32_MAX; // first sample of a stretch the last word ended in
    for (uint32_t x0 = from;; x0 += 64) {
        const uint32_t count = to - x0 + 1;
        uint64_t bits = KeyBits(row, x0, width, key);
        if (count < 64)
            bits &= (uint64_t(1) << count) - 1;
        if (open != UINT32_MAX) {
            if (!(bits & 1)) {
                if (!found(open, x0 - 1))
                    return false;
            } else if (~bits) {
                // The open stretch ends in this word.
                const uint32_t end = uint32_t(__builtin_ctzll(~bits));
                if (!found(open, x0 + end - 1))
                    return false;
                bits &= bits + 1;
            } else {
                bits = 0; // it spans the whole word
                if (count <= 64)
                    return found(open, to);
                continue;
            }
            open = UINT32_MAX;
        }
        while (bits) {
            const uint64_t low = bits & (0 - bits);
            const uint32_t first = x0 + uint32_t(__builtin_ctzll(low));
            // Adding the lowest set bit carries through its stretch.
            const uint64_t past = bits + low;
            if (!past) {
                // It reaches the word's top sample.
                if (count <= 64)
                    return found(first, to);
                open = first;
                break;
            }
            if (!found(first, x0 + uint32_t(__builtin_ctzll(past)) - 1))
                return false;
            bits &= past;
        }
        if (count <= 64)
            return true;
    }
}

} // namespace lx_meas
