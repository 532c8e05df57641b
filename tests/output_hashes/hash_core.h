// The hashing and picture helpers every family of output_hashes shares:
// 64-bit FNV-1a over output bytes and status codes, a fixed pseudo-random
// stream, and picture windows with odd pitches in plain byte blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ohash
{

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

inline uint64_t fnv(uint64_t h, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * kFnvPrime;
    return h;
}

// One family: every byte given to it goes into the family hash and into the
// hash of the current case; with verbose set each finished case is printed,
// so that two builds' case lines can be diffed.
class Family
{
  public:
    Family(const char* name, bool verbose) : m_name(name), m_verbose(verbose) {}
    ~Family() { Finish(); }

    // Starts a case (ending the one before).
    void Case(const std::string& label);
    void Bytes(const void* data, size_t n)
    {
        m_hash = fnv(m_hash, data, n);
        m_case = fnv(m_case, data, n);
    }
    template <class T> void Value(const T& v) { Bytes(&v, sizeof v); }
    void Status(int status) { Value(int32_t(status)); }
    void Text(const char16_t* text, size_t maxLength);
    template <class T> void Vector(const std::vector<T>& v)
    {
        Value(uint64_t(v.size()));
        if (!v.empty())
            Bytes(v.data(), v.size() * sizeof(T));
    }
    void Finish();

    const char* Name() const { return m_name; }
    uint64_t Cases() const { return m_cases; }
    uint64_t Hash() const { return m_hash; }

  private:
    const char* m_name;
    bool m_verbose;
    bool m_open = false;
    std::string m_label;
    uint64_t m_cases = 0;
    uint64_t m_hash = kFnvOffset;
    uint64_t m_case = kFnvOffset;
};

// splitmix64 from a fixed seed: the same stream on every build.
class Random
{
  public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t n) { return n ? uint32_t(Next() % n) : 0; }
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }

  private:
    uint64_t m_state;
};

// Bytes of one sample of a depth: 1 up to 8 bits, 2 up to 16, 4 up to 32, 8
// above.
inline uint32_t SampleBytes(uint32_t bits)
{
    return bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 32 ? 4 : 8;
}

// A picture window in a byte block of its own, lines pitch bytes apart (the
// pitch at least a line, padded by pad samples), every byte pseudo-random at
// first and samples limited to their bits. The block has a guard of 64
// bytes after the last line, so that the whole block can be hashed.
struct Pic {
    uint32_t width = 0, height = 0, comps = 0, bits = 0, pitch = 0;
    std::vector<uint8_t> block;

    Pic() = default;
    Pic(uint32_t w, uint32_t h, uint32_t c, uint32_t b, uint32_t padSamples, Random& rnd)
        : width(w), height(h), comps(c), bits(b)
    {
        const uint32_t sb = SampleBytes(b);
        pitch = (w * c + padSamples) * sb;
        if (pitch == 0)
            pitch = sb;
        block.resize(size_t(pitch) * (h ? h : 1) + 64);
        for (auto& byte : block)
            byte = uint8_t(rnd.Next());
        LimitSamples();
    }
    // Samples (not padding) held to bits.
    void LimitSamples();
    void* Data() { return block.data(); }
    const void* Data() const { return block.data(); }
    uint32_t Count() const { return width * height; }
    uint8_t* Line(uint32_t y) { return block.data() + size_t(y) * pitch; }
    void Hash(Family& f) const { f.Vector(block); }
};

// The window sizes of most tables: single pixels, one line, one column, odd
// sizes and a width past the vector paths.
struct Size {
    uint32_t w, h;
};
extern const std::vector<Size> kSizes;
extern const std::vector<Size> kSmallSizes;

// printf into a string, for case labels.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace ohash
