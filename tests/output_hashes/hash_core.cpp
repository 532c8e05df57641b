/*
 * Defines the two size tables and the out-of-line parts of the shared helpers: case bookkeeping
 * and printing for Family, UTF-16 text hashing, clamping Pic samples to their depth, and
 * printf-style labels.
 */
#include "hash_core.h"

#include <cstdarg>
#include <cstdio>

namespace ohash
{

const std::vector<Size> kSizes = {{1, 1}, {1, 9}, {13, 1}, {7, 5}, {33, 3}, {67, 4}};
const std::vector<Size> kSmallSizes = {{1, 1}, {1, 6}, {9, 1}, {7, 5}, {35, 3}};

void Family::Case(const std::string& label)
{
    // The open case is printed under its own label and hash before they are replaced, while the
    // family hash keeps running.
    Finish();
    m_open = true;
    m_label = label;
    m_case = kFnvOffset;
    ++m_cases;
}

void Family::Finish()
{
    // Without this guard a case could be printed twice, since the destructor also calls Finish.
    if (!m_open)
        return;
    m_open = false;
    if (m_verbose)
        std::printf("%s#%llu %016llx %s\n", m_name, static_cast<unsigned long long>(m_cases),
                    static_cast<unsigned long long>(m_case), m_label.c_str());
}

void Family::Text(const char16_t* text, size_t maxLength)
{
    size_t n = 0;
    while (n < maxLength && text[n])
        ++n;
    // The length goes in first, so where one text ends and the next begins is part of the hash.
    Value(uint64_t(n));
    Bytes(text, n * sizeof(char16_t));
}

void Pic::LimitSamples()
{
    // A shift by 64 or more is undefined, so such depths are left alone. For example, 12 bits
    // gives mask 0xFFF on 2-byte samples.
    if (bits == 0 || bits >= 64)
        return;
    const uint32_t sb = SampleBytes(bits);
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t i = 0; i < width * comps; ++i) {
            uint8_t* p = Line(y) + size_t(i) * sb;
            uint64_t v = 0;
            std::memcpy(&v, p, sb);
            v &= mask;
            std::memcpy(p, &v, sb);
        }
}

std::string Fmt(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Any output past 511 characters is cut off.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

} // namespace ohash
