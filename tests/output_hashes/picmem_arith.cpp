// Picture memory: arithmetic of two pictures and of constants, the
// statistics of two pictures, and one-bit planes.
#include <cmath>
#include <limits>

#include "families.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"

namespace ohash
{

using API = CLxPicMemAPI;

namespace
{

// The depths sit on each side of the 8, 16 and 32 bit boundaries, plus 1 and 33, so each run
// covers every sample width next to a byte step.
const uint32_t kArithBits[] = {1, 7, 8, 9, 12, 16, 17, 24, 32, 33};
const uint32_t kArithComps[] = {1, 2, 3, 4, 5, 6};

} // namespace

// Each shape pairs component counts with bit depths and sizes. For each shape, every two-picture
// operation is run twice: once into a fresh destination, and once in place over a copy of the
// first source. A chain of constant operations then shares one destination. After that come
// refused arguments. Every call records its status and the result hash as one case.
void FamilyPicmemArith(Family& f)
{
    Random rnd(0x4001);
    using TwoFn = int (*)(void*, uint32_t, const void*, uint32_t, const void*, uint32_t, uint32_t,
                          uint32_t, uint32_t, uint32_t);
    struct Two {
        const char* name;
        TwoFn fn;
    };
    const Two twos[] = {{"AddAndClip", &API::AddAndClip},
                        {"SubAndClip", &API::SubAndClip},
                        {"Max", &API::Max},
                        {"Min", &API::Min}};
    for (uint32_t c : kArithComps)
        for (uint32_t b : kArithBits)
            for (const Size& s : kSizes) {
                const uint32_t count = s.w * s.h;
                // a and bb are only read from here on, because the in-place runs work on copies.
                // Every operation on this shape therefore sees the same two sources.
                Pic a(s.w, s.h, c, b, 1, rnd), bb(s.w, s.h, c, b, 2, rnd);
                const std::string at = Fmt("c=%u b=%u %ux%u", c, b, s.w, s.h);
                for (const Two& t : twos) {
                    // A new destination for each operation keeps one operation's output from
                    // showing up in the next one's hash.
                    Pic d(s.w, s.h, c, b, 3, rnd);
                    f.Case(std::string(t.name) + " " + at);
                    f.Status(t.fn(d.Data(), d.pitch, a.Data(), a.pitch, bb.Data(), bb.pitch, c, b,
                                  s.w, count));
                    d.Hash(f);
                    // In place over the first source.
                    Pic in = a;
                    f.Status(t.fn(in.Data(), in.pitch, in.Data(), in.pitch, bb.Data(), bb.pitch, c,
                                  b, s.w, count));
                    in.Hash(f);
                }
                std::vector<int32_t> iconst(c);
                std::vector<double> mul(c), div(c), add(c), pw(c);
                for (uint32_t k = 0; k < c; ++k) {
                    // The constant is drawn by rnd.Below(1 << 17) minus 65536, so it can be
                    // negative or positive. For depths up to 8 bits it is cut by % 300, which
                    // keeps the dividend's sign: -65000 % 300 = -200.
                    iconst[k] = int32_t(rnd.Below(1 << 17)) - (1 << 16);
                    if (b <= 8)
                        iconst[k] %= 300;
                    mul[k] = rnd.Unit() * 3.0;
                    // The 0.1 offset keeps these divisors positive for non-negative Unit values,
                    // apart from the deliberately bad divisors below.
                    div[k] = 0.1 + rnd.Unit() * 7.0;
                    add[k] = rnd.Unit() * 20.0 - 10.0;
                    pw[k] = 0.5 + rnd.Unit();
                }
                // This single d carries over through all the constant cases below. A case's hash
                // therefore also reflects whatever earlier calls left in any part a call does not
                // write.
                Pic d(s.w, s.h, c, b, 1, rnd);
                f.Case("SubAddConstAndClip " + at);
                f.Status(API::SubAddConstAndClip(d.Data(), d.pitch, a.Data(), a.pitch, bb.Data(),
                                                 bb.pitch, iconst.data(), c, b, s.w, count));
                d.Hash(f);
                // The six weight pairs sum to 1.0, 1.75, 1.45, 2.2, 0.45 and 1.2. They include a
                // negative first weight and a second weight above one.
                for (double w1 : {0.25, 0.7, -0.3})
                    for (double w2 : {0.75, 1.5}) {
                        f.Case(Fmt("AddTranspAndClip w=%g,%g ", w1, w2) + at);
                        f.Status(API::AddTranspAndClip(d.Data(), d.pitch, w1, a.Data(), a.pitch, w2,
                                                       bb.Data(), bb.pitch, c, b, s.w, count));
                        d.Hash(f);
                    }
                // A 1x1 picture supplies one pixel of c samples in the picture's own sample
                // layout. Its data is passed as the per-component constant for Max and Min.
                Pic constant(1, 1, c, b, 0, rnd);
                f.Case("MaxConstAndClip " + at);
                f.Status(API::MaxConstAndClip(d.Data(), d.pitch, a.Data(), a.pitch, constant.Data(),
                                              c, b, s.w, count));
                d.Hash(f);
                f.Case("MinConstAndClip " + at);
                f.Status(API::MinConstAndClip(d.Data(), d.pitch, a.Data(), a.pitch, constant.Data(),
                                              c, b, s.w, count));
                d.Hash(f);
                f.Case("AddConstAndClip " + at);
                f.Status(API::AddConstAndClip(d.Data(), d.pitch, a.Data(), a.pitch, iconst.data(),
                                              c, b, s.w, count));
                d.Hash(f);
                f.Case("SubConstAndClip " + at);
                f.Status(API::SubConstAndClip(d.Data(), d.pitch, a.Data(), a.pitch, iconst.data(),
                                              c, b, s.w, count));
                d.Hash(f);
                f.Case("AddConstRotate " + at);
                f.Status(API::AddConstRotate(d.Data(), d.pitch, a.Data(), a.pitch, iconst.data(), c,
                                             b, s.w, count));
                d.Hash(f);
                f.Case("MulConstAndClip " + at);
                f.Status(API::MulConstAndClip(d.Data(), d.pitch, a.Data(), a.pitch, mul.data(), c,
                                              b, s.w, count));
                d.Hash(f);
                f.Case("DivConstAndClip " + at);
                f.Status(API::DivConstAndClip(d.Data(), d.pitch, a.Data(), a.pitch, div.data(), c,
                                              b, s.w, count));
                d.Hash(f);
                f.Case("AddMulPowConstAndClip " + at);
                f.Status(API::AddMulPowConstAndClip(d.Data(), d.pitch, a.Data(), a.pitch,
                                                    add.data(), mul.data(), pw.data(), c, b, s.w,
                                                    count));
                d.Hash(f);
            }
    // Refused arguments: missing pictures and constants, bad divisors.
    Pic a(7, 3, 3, 8, 1, rnd), d(7, 3, 3, 8, 1, rnd);
    // In each triple one value is bad: zero, negative, NaN or infinite in the middle component, or
    // a first component as small as 1e-30.
    const double badDivisors[][3] = {{1, 0, 1},
                                     {1, -2, 1},
                                     {1, std::nan(""), 1},
                                     {1, std::numeric_limits<double>::infinity(), 1},
                                     {1e-30, 1, 1}};
    for (const auto& divs : badDivisors)
        for (uint32_t b : {8u, 16u, 32u}) {
            // New pictures are built at each depth. The outer a and d stay 8-bit for the
            // null-argument case.
            Pic a2(7, 3, 3, b, 1, rnd), d2(7, 3, 3, b, 1, rnd);
            f.Case(Fmt("DivConstAndClip bad b=%u %g %g", b, divs[0], divs[1]));
            // Three components, width 7 and count 21 match the 7x3 pictures built just above.
            f.Status(
                API::DivConstAndClip(d2.Data(), d2.pitch, a2.Data(), a2.pitch, divs, 3, b, 7, 21));
            d2.Hash(f);
        }
    // The four calls share one case and their statuses are recorded in order. d is hashed once at
    // the end, so a write by any of them shows. The last call passes width 0 with count 21.
    f.Case("null pictures");
    f.Status(API::AddAndClip(d.Data(), d.pitch, nullptr, a.pitch, a.Data(), a.pitch, 3, 8, 7, 21));
    f.Status(API::MulConstAndClip(d.Data(), d.pitch, a.Data(), a.pitch, nullptr, 3, 8, 7, 21));
    f.Status(API::MaxConstAndClip(d.Data(), d.pitch, a.Data(), a.pitch, nullptr, 3, 16, 7, 21));
    f.Status(API::AddAndClip(d.Data(), d.pitch, a.Data(), a.pitch, a.Data(), a.pitch, 3, 8, 0, 21));
    d.Hash(f);
}

void FamilyPicmemTwoPictureStatistics(Family& f)
{
    Random rnd(0x4002);
    // c and b include 0 so the API also sees refused counts. cc substitutes 1 only so that the
    // pictures can be built.
    for (uint32_t c : {0u, 1u, 2u, 3u, 4u, 5u})
        for (uint32_t b : {0u, 1u, 8u, 10u, 16u, 17u})
            for (const Size& s : kSizes) {
                const uint32_t count = s.w * s.h;
                const uint32_t cc = c ? c : 1;
                Pic a(s.w, s.h, cc, b, 1, rnd), bb(s.w, s.h, cc, b, 2, rnd);
                // A picture correlated with the first.
                Pic rel = a;
                // Adding rnd.Below(5) to every third byte, wrapping at 8 bits, gives a picture
                // close to a but not equal. Its correlation with a should then differ from the one
                // with the independent bb.
                for (size_t i = 0; i < rel.block.size(); i += 3)
                    rel.block[i] = uint8_t(rel.block[i] + rnd.Below(5));
                rel.LimitSamples();
                // The sentinel -7.0 lies outside the [-1, 1] range of a correlation, so a call
                // that leaves r unwritten is visible in the recorded value. The second call reuses
                // r, so if it is refused, the first result is hashed again.
                double r = -7.0;
                f.Case(Fmt("LinearCorrelation c=%u b=%u %ux%u", c, b, s.w, s.h));
                f.Status(API::LinearCorrelation(a.Data(), a.pitch, bb.Data(), bb.pitch, c, b, s.w,
                                                count, r));
                f.Value(r);
                f.Status(API::LinearCorrelation(a.Data(), a.pitch, rel.Data(), rel.pitch, c, b, s.w,
                                                count, r));
                f.Value(r);
                // Weights: one double a pixel.
                std::vector<double> wa(size_t(s.w) * s.h + 1), wn(size_t(s.w) * s.h + 1);
                for (size_t i = 0; i < wa.size(); ++i) {
                    // Every fifth weight of wa and every seventh of wn is zero, so zero-weight
                    // pixels are exercised.
                    wa[i] = i % 5 == 0 ? 0.0 : rnd.Unit() * 4.0;
                    wn[i] = i % 7 == 0 ? 0.0 : rnd.Unit() * 2.0;
                }
                Pic avg = a;
                f.Case(Fmt("AverageUpdate c=%u b=%u %ux%u", c, b, s.w, s.h));
                f.Status(API::AverageUpdate(avg.Data(), avg.pitch, wa.data(), s.w * 8, bb.Data(),
                                            bb.pitch, wn.data(), s.w * 8, c, b, s.w, count));
                avg.Hash(f);
                // wa is hashed after the call, so any change AverageUpdate makes to the first
                // weights is part of the case.
                f.Vector(wa);
            }
}

void FamilyPicmemBinaryPlanes(Family& f)
{
    Random rnd(0x4003);
    // Start bits 0, 3 and 13 cover byte-aligned planes, a mid-byte start, and a start beyond the
    // first byte.
    for (uint32_t c : {1u, 2u, 3u, 4u, 5u, 9u})
        for (uint32_t b : {1u, 8u, 12u, 16u, 20u})
            for (const Size& s : kSizes)
                for (uint32_t startBit : {0u, 3u, 13u}) {
                    const uint32_t count = s.w * s.h;
                    // The plane row is ceil((startBit + w) / 8) bytes plus 2. For start 13 and w =
                    // 10 that is (13 + 10 + 7) / 8 + 2 = 5 bytes.
                    const uint32_t planeWB = (startBit + s.w + 7) / 8 + 2;
                    std::vector<uint8_t> plane(size_t(planeWB) * s.h + 64);
                    // The plane starts as random bits, so the recorded vector shows which bits
                    // outside the written span are kept.
                    for (auto& p : plane)
                        p = uint8_t(rnd.Next());
                    Pic src(s.w, s.h, c, b, 1, rnd);
                    // Make some pixels equal to the value.
                    Pic value(1, 1, c, b, 0, rnd);
                    const uint32_t sb = SampleBytes(b);
                    // Every pixel at an even x is set to value, so comparisons against value find
                    // matches on alternate pixels.
                    for (uint32_t y = 0; y < s.h; ++y)
                        for (uint32_t x = 0; x < s.w; x += 2)
                            std::memcpy(src.Line(y) + size_t(x) * c * sb, value.Data(),
                                        size_t(c) * sb);
                    // The components of value are packed into one 64-bit word, each at sb * 8
                    // bits, stopping before the shift reaches 64. With c = 9 and sb = 1, only the
                    // first 8 components fit.
                    uint64_t packed = 0;
                    for (uint32_t k = 0; k < c && k * sb * 8 < 64; ++k) {
                        uint64_t v = 0;
                        std::memcpy(&v, value.block.data() + k * sb, sb);
                        packed |= v << (k * sb * 8);
                    }
                    const std::string at =
                        Fmt("c=%u b=%u %ux%u start=%u", c, b, s.w, s.h, startBit);
                    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
                        Pic d(s.w, s.h, c, b, 2, rnd);
                        f.Case(Fmt("UnpackFromBinary mode=%u ", mode) + at);
                        // Each operation is called twice, with the packed word and with the value
                        // pixel's own bytes, so both forms of the value argument are recorded.
                        f.Status(API::UnpackFromBinary(d.Data(), c, b, packed, d.pitch,
                                                       plane.data(), startBit, planeWB, s.w, count,
                                                       mode));
                        d.Hash(f);
                        f.Status(API::UnpackFromBinary(d.Data(), c, b, value.Data(), d.pitch,
                                                       plane.data(), startBit, planeWB, s.w, count,
                                                       mode));
                        d.Hash(f);
                    }
                    for (uint32_t compare : {0u, 1u, 2u})
                        for (uint32_t combine : {0u, 1u, 2u, 5u}) {
                            // Fresh copies of the same random plane let the packed-word call and
                            // the pointer call start from identical bits.
                            std::vector<uint8_t> p1 = plane, p2 = plane;
                            f.Case(Fmt("PackToBinary cmp=%u comb=%u ", compare, combine) + at);
                            f.Status(API::PackToBinary(p1.data(), startBit, planeWB, src.Data(), c,
                                                       b, src.pitch, packed, compare, s.w, count,
                                                       combine));
                            f.Vector(p1);
                            f.Status(API::PackToBinary(p2.data(), startBit, planeWB, src.Data(), c,
                                                       b, src.pitch, value.Data(), compare, s.w,
                                                       count, combine));
                            f.Vector(p2);
                        }
                    Pic lo(1, 1, c, b, 0, rnd), hi(1, 1, c, b, 0, rnd);
                    uint64_t plo = 0, phi = 0;
                    for (uint32_t k = 0; k < c && k * sb * 8 < 64; ++k) {
                        uint64_t v1 = 0, v2 = 0;
                        std::memcpy(&v1, lo.block.data() + k * sb, sb);
                        std::memcpy(&v2, hi.block.data() + k * sb, sb);
                        // The packed bounds are half of lo and half plus a third of hi. For hi =
                        // 12 that is 6 + 4 = 10. The pointer calls below pass lo and hi unchanged,
                        // so the two calls in each case use different bounds.
                        plo |= (v1 / 2) << (k * sb * 8);
                        phi |= (v2 / 2 + v2 / 3) << (k * sb * 8);
                    }
                    for (bool inside : {true, false})
                        for (uint32_t combine : {0u, 1u, 2u}) {
                            std::vector<uint8_t> p1 = plane, p2 = plane;
                            f.Case(Fmt("ThresholdToBinary inside=%d comb=%u ", inside, combine) +
                                   at);
                            f.Status(API::ThresholdToBinary(p1.data(), startBit, planeWB,
                                                            src.Data(), c, b, src.pitch, plo, phi,
                                                            inside, s.w, count, combine));
                            f.Vector(p1);
                            f.Status(API::ThresholdToBinary(
                                p2.data(), startBit, planeWB, src.Data(), c, b, src.pitch,
                                lo.Data(), hi.Data(), inside, s.w, count, combine));
                            f.Vector(p2);
                        }
                }
}

} // namespace ohash
