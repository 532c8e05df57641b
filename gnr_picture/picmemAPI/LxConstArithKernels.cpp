// Arithmetic with one constant per component. Maximum, minimum, addition
// and subtraction are computed directly in every member (vectorised
// loops); multiplication, division, the add-multiply-power curve and the
// wrapping addition map the fixed-count members at 8 and 16 bits through a
// table built by the landed builders, and compute the N and 32-bit members
// directly with the same rounding.
#include "gnr_picture/LxWorkArray.h"
#include "gnr_picture/picmemAPI/LxArithKernels.h"
#include "gnr_picture/picmemAPI/LxArithKernelsT.h"
#include "gnr_picture/picmemAPI/LxLutKernels.h"

using namespace lxpic;

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;

namespace
{

// ---- Direct members ---------------------------------------------------------

template <class T, uint32_t CN>
LX_KERNEL_INLINE int addConst(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                              const int32_t* constants, bool subtract, uint32_t comps,
                              uint32_t bits, uint32_t width, uint32_t count)
{
    uint32_t lines;
    // checkLines fills lines from width and count and screens the listed pointers. A result of
    // zero or below goes back to the caller unchanged, so only a positive one reaches the loop.
    const int checked = checkLines(width, count, lines, {dst, src, constants});
    if (checked <= 0)
        return checked;
    // The clip maximum for bits is fixed in the op once, and every component's constant is
    // prepared against that same op.
    const AddConstOp<T> op{T(clipMaximum<T>(bits))};
    constLoop<T, CN, AddConstPair<T>>(
        dst, dstWB, src, srcWB, nullptr, 0, comps, width, lines,
        [=](uint32_t c) {
            // Widened to 64 bits before negating: -INT32_MIN would overflow in int32_t, while in
            // int64_t it is simply 2147483648.
            const int64_t k = constants[c];
            // Subtraction is addition of the negated constant, so both exported members share this
            // one loop; subtracting 10 prepares -10.
            return op.prepare(subtract ? -k : k);
        },
        op);
    return 0;
}

template <class T, uint32_t CN, template <class> class Op>
LX_KERNEL_INLINE int boundConst(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                                const void* constant, uint32_t comps, uint32_t width,
                                uint32_t count)
{
    uint32_t lines;
    const int checked = checkLines(width, count, lines, {dst, src, constant});
    if (checked <= 0)
        return checked;
    // The constant arrives as raw bytes holding one sample of type T per component, so component c
    // starts at byte c * sizeof(T). For 16 bits, component 2 is read from bytes 4 and 5.
    const auto* k = static_cast<const uint8_t*>(constant);
    // Unlike addConst, the per-component value is the sample itself with no preparation step, and
    // Op<T> chooses maximum or minimum.
    constLoop<T, CN, T>(
        dst, dstWB, src, srcWB, nullptr, 0, comps, width, lines,
        [k](uint32_t c) { return load<T>(k + size_t(c) * sizeof(T)); }, Op<T>{});
    return 0;
}

// Cloned instances of the direct loops: (sample, count) pairs.
#define LX_CONST_CLONES(suffix, T, CN)                                                             \
    LX_KERNEL_CLONES int addConst##suffix(                                                         \
        void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, const int32_t* k,              \
        bool subtract, uint32_t comps, uint32_t bits, uint32_t width, uint32_t count)              \
    {                                                                                              \
        return addConst<T, CN>(dst, dstWB, src, srcWB, k, subtract, comps, bits, width, count);    \
    }                                                                                              \
    LX_KERNEL_CLONES int maxConst##suffix(void* dst, uint32_t dstWB, const void* src,              \
                                          uint32_t srcWB, const void* k, uint32_t comps,           \
                                          uint32_t width, uint32_t count)                          \
    {                                                                                              \
        return boundConst<T, CN, MaxConstOp>(dst, dstWB, src, srcWB, k, comps, width, count);      \
    }                                                                                              \
    LX_KERNEL_CLONES int minConst##suffix(void* dst, uint32_t dstWB, const void* src,              \
                                          uint32_t srcWB, const void* k, uint32_t comps,           \
                                          uint32_t width, uint32_t count)                          \
    {                                                                                              \
        return boundConst<T, CN, MinConstOp>(dst, dstWB, src, srcWB, k, comps, width, count);      \
    }

// CN 0 marks the N members, whose component count comes from comps at run time; 1, 3 and 4 fix it
// at compile time.
LX_CONST_CLONES(_1x8, u8, 1)
LX_CONST_CLONES(_3x8, u8, 3)
LX_CONST_CLONES(_4x8, u8, 4)
LX_CONST_CLONES(_Nx8, u8, 0)
LX_CONST_CLONES(_1x16, u16, 1)
LX_CONST_CLONES(_3x16, u16, 3)
LX_CONST_CLONES(_4x16, u16, 4)
LX_CONST_CLONES(_Nx16, u16, 0)

#undef LX_CONST_CLONES

// ---- Tables -------------------------------------------------------------------

// A temporary table of 2^bits entries of CN samples T for the call: flat for
// one component, an index of entry pointers into one block for 3 and 4.
template <class T, uint32_t CN> class CallTable
{
  public:
    // Bits of 0, or wider than T, leave the table unready, so throughTable returns -3. Otherwise
    // there are n = 2^bits entries; bits 10 in a 16-bit table gives 1024.
    explicit CallTable(uint32_t bits)
    {
        if (bits == 0 || bits > 8 * sizeof(T))
            return;
        const size_t n = size_t(1) << bits;
        // The row index is allocated only for several components and only after the block
        // succeeded. Row i points CN * sizeof(T) bytes past row i-1, which is 6 bytes apart for 3
        // components of 16 bits.
        if (m_block.Reset(n * CN * sizeof(T)) && CN > 1 && m_rows.Reset(n))
            for (size_t i = 0; i < n; ++i)
                m_rows[i] = m_block.data() + i * CN * sizeof(T);
    }

    // With several components both allocations must have succeeded; one component needs the block
    // alone.
    bool ready() const { return m_block && (CN == 1 || m_rows); }
    void* flat() const { return m_block.data(); }
    void* const* rows() const { return m_rows.data(); }

  private:
    // Owns every entry. The row pointers point into it, so the two live and die together with the
    // table.
    WorkArray<uint8_t> m_block;
    WorkArray<void*> m_rows;
};

// Builds the table by build(table) and maps the picture through it; -3
// when bits does not fit the sample or memory fails.
template <class T, uint32_t CN, class Build>
int throughTable(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, uint32_t bits,
                 uint32_t width, uint32_t count, Build build)
{
    // The table lives on this frame, so its entries exist only while the applier below runs.
    const CallTable<T, CN> table(bits);
    if (!table.ready())
        return -3;
    // T is u8 or u16 for every caller here, so a sample that is not a byte selects the 16-bit
    // appliers.
    constexpr bool bytes = sizeof(T) == 1;
    // One component passes the flat block to both builder and applier; 3 and 4 pass the row index
    // instead.
    if constexpr (CN == 1) {
        build(table.flat());
        return bytes ? applyluts_1x8(dst, dstWB, src, srcWB, table.flat(), 1, bits, width, count)
                     : applyluts_1x16(dst, dstWB, src, srcWB, table.flat(), 1, bits, width, count);
    } else {
        // The entries are filled before the applier reads them.
        build(table.rows());
        const void* const* rows = table.rows();
        if constexpr (CN == 3)
            return bytes ? applyluts_3x8(dst, dstWB, src, srcWB, rows, 3, bits, width, count)
                         : applyluts_3x16(dst, dstWB, src, srcWB, rows, 3, bits, width, count);
        else
            return bytes ? applyluts_4x8(dst, dstWB, src, srcWB, rows, 4, bits, width, count)
                         : applyluts_4x16(dst, dstWB, src, srcWB, rows, 4, bits, width, count);
    }
}

// The calcluts builder of the member's format with the steps given (null
// steps skipped).
template <class T, uint32_t CN>
int curveTable(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, const double* add,
               const double* mul, const double* pow, uint32_t bits, uint32_t width, uint32_t count)
{
    return throughTable<T, CN>(dst, dstWB, src, srcWB, bits, width, count, [&](auto table) {
        // The one-component builders take no count; the N builders are told CN and fill that many
        // samples per row.
        if constexpr (CN == 1) {
            if constexpr (sizeof(T) == 1)
                calcluts_1x8(table, add, mul, pow, bits);
            else
                calcluts_1x16(table, add, mul, pow, bits);
        } else {
            if constexpr (sizeof(T) == 1)
                calcluts_Nx8(table, add, mul, pow, CN, bits);
            else
                calcluts_Nx16(table, add, mul, pow, CN, bits);
        }
    });
}

// ---- Members by operation -------------------------------------------------------

// Whether a divisor gives a sound quotient: positive and finite.
inline bool soundDivisor(double d)
{
    // Zero, negatives and NaN fail the first comparison, because NaN compares false, and positive
    // infinity fails the second.
    return d > 0.0 && d < std::numeric_limits<double>::infinity();
}

template <class T, uint32_t CN>
int mulConst(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, const double* m,
             uint32_t comps, uint32_t bits, uint32_t width, uint32_t count)
{
    uint32_t lines;
    const int checked = checkLines(width, count, lines, {dst, src, m});
    if (checked <= 0)
        return checked;
    // Only the N member multiplies sample by sample. The fixed counts build a table from the
    // multiply alone, with add and pow left null.
    if constexpr (CN == 0) {
        constLoop<T, 0, double>(
            dst, dstWB, src, srcWB, nullptr, 0, comps, width, lines,
            [m](uint32_t c) { return m[c]; }, MulConstOp<T>{clipMaximum<T>(bits)});
        return 0;
    } else {
        return curveTable<T, CN>(dst, dstWB, src, srcWB, nullptr, m, nullptr, bits, width, count);
    }
}

template <class T, uint32_t CN>
int powConst(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, const double* add,
             const double* mul, const double* pow, uint32_t comps, uint32_t bits, uint32_t width,
             uint32_t count)
{
    uint32_t lines;
    // All three coefficient arrays go through the same screening as dst and src, even for members
    // that build a table.
    const int checked = checkLines(width, count, lines, {dst, src, add, mul, pow});
    if (checked <= 0)
        return checked;
    if constexpr (CN == 0) {
        constLoop<T, 0, PowConstants>(
            dst, dstWB, src, srcWB, nullptr, 0, comps, width, lines,
            [=](uint32_t c) {
                // Component c takes its own add, multiply and power triple.
                return PowConstants{add[c], mul[c], pow[c]};
            },
            AddMulPowConstOp<T>{clipMaximum<T>(bits)});
        return 0;
    } else {
        return curveTable<T, CN>(dst, dstWB, src, srcWB, add, mul, pow, bits, width, count);
    }
}

// The wrapping addition of 3 components.
template <class T>
int rotateConst3(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                 const int32_t* constants, uint32_t bits, uint32_t width, uint32_t count)
{
    uint32_t lines;
    const int checked = checkLines(width, count, lines, {dst, src, constants});
    if (checked <= 0)
        return checked;
    // Exactly three constants are read, whatever comps the caller gave, and the rotate builders
    // take them as doubles.
    const double offsets[3] = {double(constants[0]), double(constants[1]), double(constants[2])};
    // Always the 3-component table, so the builder receives the row index.
    return throughTable<T, 3>(dst, dstWB, src, srcWB, bits, width, count, [&](void* const* rows) {
        if constexpr (sizeof(T) == 1)
            calcluts_Nx8_rotate(rows, offsets, 3, bits);
        else
            calcluts_Nx16_rotate(rows, offsets, 3, bits);
    });
}

// Fixed-point divisors of comps components with the scale S: -9 for a
// divisor that is not positive and finite or whose D is 0. D is held to
// cap, which keeps a S + D / 2 inside U and cannot change a quotient that
// is then 0 either way.
template <class U>
int fixedDivisors(FixedDivisor<U>* out, const double* d, uint32_t comps, U scale, U cap)
{
    for (uint32_t c = 0; c < comps; ++c) {
        // The first unsound component stops the loop. Entries before it are already in out, but
        // divDirect returns the -9 without using them.
        if (!soundDivisor(d[c]))
            return -9;
        // D is the divisor in fixed point, rounded to nearest: for bytes, S 4096 and d 2.5 give
        // 10240.5, truncated to 10240. A divisor such as 0.0001 gives 0.9096, truncates to 0 and
        // is rejected below.
        const U dd = U(saturatedUint(d[c] * double(scale) + 0.5, cap));
        if (dd == 0)
            return -9;
        // H = D / 2 is added before dividing so that quotients round to nearest; with D 10240, H
        // is 5120.
        out[c] = FixedDivisor<U>{dd, U(dd / 2)};
    }
    return 0;
}

// ---- Byte division without a division per sample -----------------------------------
//
// For a in 0..255 the quotient min(M, (a S + H) / D) equals
// min(M, (min(a, sat) P + Q) >> k) with P = ceil(S 2^k / D) and
// Q = ceil(H 2^k / D) once 2^k >= 256 D: (a S + H) / D is then exceeded by
// less than (a + 1) / 2^k <= 1 / D, and a fraction of a quotient by D is at
// least 1 / D below the next whole number. sat, the first a whose quotient
// is M, keeps the sum in 32 bits. All components share k, and each one is
// checked against the division for every a before it is used.

// Pixels a block of the byte division: the lanes of a block hold their
// component's constants; more components than this divide directly.
constexpr uint32_t kQuotientPixels = 64;
// Each component's constants take one uint32_t lane of mul, one of add and one byte of sat, so a
// lane costs 9 bytes. At most 64 components of 64 pixels makes 4096 lanes, or 36,864 bytes.
constexpr uint32_t kMostQuotientComps = 64;

// The reference quotient is round-to-nearest fixed-point division held at max, and every planned
// lane must match it. For bytes, 255 * 4096 + H stays within 32 bits, because D is at most
// 0xFFFFFFFF and so H is below 2^31.
inline uint32_t byteQuotient(uint32_t a, FixedDivisor<uint32_t> k, uint32_t scale, uint32_t max)
{
    const uint32_t r = (a * scale + k.half) / k.d;
    return r >= max ? max : r;
}

// sat, mul and add point into a lane block owned by divideBytesByPlan; shift is the k shared by
// every lane.
struct ByteQuotientPlan {
    uint8_t* sat;
    uint32_t* mul;
    uint32_t* add;
    uint32_t shift;
};

// Each component's constants into lane c of the plan; false when no shared
// shift serves every component or a check fails.
bool planByteQuotients(const FixedDivisor<uint32_t>* divisors, uint32_t comps, uint32_t scale,
                       uint32_t max, ByteQuotientPlan& plan)
{
    // P and Q of the scheme, rounded up. They are computed in 64 bits so that shifting scale or H
    // by up to 31 cannot overflow.
    const auto mulOf = [scale](FixedDivisor<uint32_t> k, uint32_t shift) {
        return uint64_t((uint64_t(scale) << shift) + k.d - 1) / k.d;
    };
    const auto addOf = [](FixedDivisor<uint32_t> k, uint32_t shift) {
        return uint64_t((uint64_t(k.half) << shift) + k.d - 1) / k.d;
    };
    // The shared shift must lie in lowest..highest. Each constraining component raises lowest to
    // its need and lowers highest to its fits.
    uint32_t lowest = 0, highest = 31;
    for (uint32_t c = 0; c < comps; ++c) {
        const FixedDivisor<uint32_t> k = divisors[c];
        uint32_t sat = 0;
        // sat stops at the first input whose quotient reaches max, or at 255 when none does.
        // Quotients never fall as a grows, so clamping inputs to sat leaves every result
        // unchanged.
        while (sat < 255 && byteQuotient(sat, k, scale, max) < max)
            ++sat;
        plan.sat[c] = uint8_t(sat);
        // A component whose largest input divides to 0 gets zero lanes below, so every output for
        // it is 0 whatever the shift.
        if (byteQuotient(255, k, scale, max) == 0)
            continue; // every quotient 0: no constraint on the shift
        uint32_t need = 0;
        // need is the least k with 2^k >= 256 D. For d 2.5 in bytes, D is 10240 and 256 D is
        // 2,621,440; 2^22 = 4,194,304 is the first power at or above it, so need is 22.
        while (need < 64 && (uint64_t(1) << need) < uint64_t(256) * k.d)
            ++need;
        uint32_t fits = 31;
        // fits is the largest shift up to 31 whose worst sum sat P + Q stays within 32 bits,
        // tested in 64 bits. For the same D, with max 255 and so sat 255, shift 25 gives P
        // 13,421,773, Q 16,777,216 and a sum of 3,439,329,331. Shift 26 overflows.
        while (fits > 0 && sat * mulOf(k, fits) + addOf(k, fits) > 0xFFFFFFFFu)
            --fits;
        lowest = need > lowest ? need : lowest;
        highest = fits < highest ? fits : highest;
    }
    // Ranges that do not overlap, or a need above 31, leave no shared shift, and the byte plan is
    // given up.
    if (lowest > highest)
        return false;
    // The largest shift in the range is taken; for the single component above that is 25.
    plan.shift = highest;
    for (uint32_t c = 0; c < comps; ++c) {
        const FixedDivisor<uint32_t> k = divisors[c];
        const bool zero = byteQuotient(255, k, scale, max) == 0;
        plan.mul[c] = zero ? 0 : uint32_t(mulOf(k, plan.shift));
        plan.add[c] = zero ? 0 : uint32_t(addOf(k, plan.shift));
        // Every input 0..255 is replayed in the same 32-bit arithmetic that divideBytes uses, so a
        // wrapped product or an off-by-one lane rejects the whole plan. For example, input 100
        // gives (1,342,177,300 + 16,777,216) >> 25 = 40, the same as byteQuotient.
        for (uint32_t a = 0; a < 256; ++a) {
            const uint32_t held = a < plan.sat[c] ? a : plan.sat[c];
            const uint32_t q = (held * plan.mul[c] + plan.add[c]) >> plan.shift;
            if ((q < max ? q : max) != byteQuotient(a, k, scale, max))
                return false;
        }
    }
    return true;
}

// The planned division of whole lines; sat, mul and add hold period lanes.
LX_KERNEL_CLONES void divideBytes(uint8_t* dst, size_t dstPitch, const uint8_t* src,
                                  size_t srcPitch, size_t samples, uint32_t lines,
                                  const uint8_t* __restrict sat, const uint32_t* __restrict mul,
                                  const uint32_t* __restrict add, size_t period, uint32_t shift,
                                  uint32_t max)
{
    // Each line starts at its own pitch, and samples is width * comps, so every line is handled as
    // one flat run of samples.
    for (uint32_t y = 0; y < lines; ++y) {
        uint8_t* d = dst + y * dstPitch;
        const uint8_t* s = src + y * srcPitch;
        // Samples go in blocks of period lanes. Period is a whole number of pixels, so lane j
        // always meets component j % comps.
        for (size_t i = 0; i < samples; i += period) {
            // The last block of a line may be shorter than period.
            const size_t n = samples - i < period ? samples - i : period;
            for (size_t j = 0; j < n; ++j) {
                // Clamp, multiply-add, shift and hold at max: exactly the steps planByteQuotients
                // verified for all 256 inputs.
                const uint32_t a = s[i + j] < sat[j] ? s[i + j] : sat[j];
                const uint32_t q = (a * mul[j] + add[j]) >> shift;
                d[i + j] = uint8_t(q < max ? q : max);
            }
        }
    }
}

// The byte division through a plan; false (nothing written) when there is
// none or its lanes cannot be allocated.
bool divideBytesByPlan(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                       const FixedDivisor<uint32_t>* divisors, uint32_t comps, uint32_t scale,
                       uint32_t max, uint32_t width, uint32_t lines)
{
    // Beyond 64 components the plan is not tried, and the caller divides directly.
    if (comps > kMostQuotientComps)
        return false;
    const size_t period = size_t(kQuotientPixels) * comps;
    // One block carries mul, then add, then sat, at 4 + 4 + 1 bytes per lane; the 192 lanes of 3
    // components take 1728 bytes.
    const WorkArray<uint8_t> block(period * (2 * sizeof(uint32_t) + 1));
    uint8_t* lanes = block.data();
    if (!lanes)
        return false;
    // mul starts the block, add follows period words later, and sat comes after both word arrays.
    ByteQuotientPlan plan{lanes + 2 * sizeof(uint32_t) * period, reinterpret_cast<uint32_t*>(lanes),
                          reinterpret_cast<uint32_t*>(lanes) + period, 0};
    const bool planned = planByteQuotients(divisors, comps, scale, max, plan);
    if (planned) {
        // planByteQuotients fills only lanes 0..comps-1. These copies repeat them across the
        // period so that each block of pixels finds its component's constants by lane.
        for (size_t j = comps; j < period; ++j) {
            plan.sat[j] = plan.sat[j % comps];
            plan.mul[j] = plan.mul[j % comps];
            plan.add[j] = plan.add[j % comps];
        }
        divideBytes(static_cast<uint8_t*>(dst), dstWB, static_cast<const uint8_t*>(src), srcWB,
                    size_t(width) * comps, lines, plan.sat, plan.mul, plan.add, period, plan.shift,
                    max);
    }
    return planned;
}

// Direct division of comps components in the unsigned type U with the scale
// S; divisors are laid out in divisors (comps entries).
template <class T, class U>
int divDirect(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, const double* d,
              FixedDivisor<U>* divisors, uint32_t comps, uint32_t bits, uint32_t width,
              uint32_t lines, U scale, U cap)
{
    // An unsound divisor returns -9 before any sample is written.
    const int sound = fixedDivisors<U>(divisors, d, comps, scale, cap);
    if (sound != 0)
        return sound;
    // Bytes first try the planned division. When it declines, the per-sample division below runs
    // with the same divisors.
    if constexpr (sizeof(T) == 1)
        if (divideBytesByPlan(dst, dstWB, src, srcWB, divisors, comps, scale,
                              uint32_t(clipMaximum<T>(bits)), width, lines))
            return 0;
    // Each component's fixed-point divisor feeds DivConstOp, which is given the scale and the clip
    // maximum for bits.
    constLoop<T, 0, FixedDivisor<U>>(
        dst, dstWB, src, srcWB, nullptr, 0, comps, width, lines,
        [divisors](uint32_t c) { return divisors[c]; },
        DivConstOp<T, U>{scale, U(clipMaximum<T>(bits))});
    return 0;
}

// Scales and caps of the direct divisions.
template <class T> struct DivScale;
// The scales keep the largest scaled sample well inside U: 255 * 4096 = 1,044,480 for bytes, 65535
// * 256 = 16,776,960 for 16 bits, and 2^32 * 2^16 = 2^48 for 32-bit samples.
template <> struct DivScale<u8> {
    using U = uint32_t;
    static constexpr U scale = 1u << 12, cap = 0xFFFFFFFFu;
};
template <> struct DivScale<u16> {
    using U = uint32_t;
    static constexpr U scale = 1u << 8, cap = 0xFFFFFFFFu;
};
template <> struct DivScale<u32> {
    using U = uint64_t;
    // With cap 2^62, H stays under 2^61, so a S + H is below 2^48 + 2^61 and fits uint64_t.
    static constexpr U scale = U(1) << 16, cap = U(1) << 62;
};

template <class T, uint32_t CN>
int divConst(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB, const double* d,
             uint32_t comps, uint32_t bits, uint32_t width, uint32_t count)
{
    uint32_t lines;
    const int checked = checkLines(width, count, lines, {dst, src, d});
    if (checked <= 0)
        return checked;
    using S = DivScale<T>;
    using U = typename S::U;
    // The 5-component 32-bit member keeps its five divisors on the stack, so it needs no
    // allocation.
    if constexpr (sizeof(T) == 4 && CN == 5) {
        FixedDivisor<U> divisors[5];
        return divDirect<T, U>(dst, dstWB, src, srcWB, d, divisors, 5, bits, width, lines, S::scale,
                               S::cap);
    } else if constexpr (sizeof(T) == 4 || CN == 0) {
        // With no components there is nothing to divide, so it returns 0 before allocating.
        if (comps == 0)
            return 0;
        // The other 32-bit counts and the N members size the divisors by comps; a failed
        // allocation returns -3.
        WorkArray<FixedDivisor<U>> divisors(comps);
        if (!divisors)
            return -3;
        return divDirect<T, U>(dst, dstWB, src, srcWB, d, divisors.data(), comps, bits, width,
                               lines, S::scale, S::cap);
    } else {
        // The fixed 8- and 16-bit counts build no fixed-point divisors. Each divisor is checked as
        // above and inverted, and the table multiplies by 1/d, so dividing by 4 uses a factor of
        // 0.25.
        double inverse[CN];
        for (uint32_t c = 0; c < CN; ++c) {
            if (!soundDivisor(d[c]))
                return -9;
            inverse[c] = 1.0 / d[c];
        }
        return curveTable<T, CN>(dst, dstWB, src, srcWB, nullptr, inverse, nullptr, bits, width,
                                 count);
    }
}

} // namespace

// ---- Exported members --------------------------------------------------------------

#define LX_BOUND_MEMBERS(suffix)                                                                   \
    int maxconstandclip##suffix(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,        \
                                const void* constant, uint32_t comps, uint32_t bits,               \
                                uint32_t width, uint32_t pixelCount)                               \
    {                                                                                              \
        (void)bits;                                                                                \
        return maxConst##suffix(dst, dstWB, src, srcWB, constant, comps, width, pixelCount);       \
    }                                                                                              \
    int minconstandclip##suffix(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,        \
                                const void* constant, uint32_t comps, uint32_t bits,               \
                                uint32_t width, uint32_t pixelCount)                               \
    {                                                                                              \
        (void)bits;                                                                                \
        return minConst##suffix(dst, dstWB, src, srcWB, constant, comps, width, pixelCount);       \
    }                                                                                              \
    int addconstandclip##suffix(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,        \
                                const int32_t* constants, uint32_t comps, uint32_t bits,           \
                                uint32_t width, uint32_t pixelCount)                               \
    {                                                                                              \
        return addConst##suffix(dst, dstWB, src, srcWB, constants, false, comps, bits, width,      \
                                pixelCount);                                                       \
    }                                                                                              \
    int subconstandclip##suffix(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,        \
                                const int32_t* constants, uint32_t comps, uint32_t bits,           \
                                uint32_t width, uint32_t pixelCount)                               \
    {                                                                                              \
        return addConst##suffix(dst, dstWB, src, srcWB, constants, true, comps, bits, width,       \
                                pixelCount);                                                       \
    }

// Each exported clipping member forwards to the clone of its suffix. Maximum and minimum discard
// bits, while addition and subtraction pass it on for the clip maximum and differ only in the
// subtract flag.
LX_BOUND_MEMBERS(_1x8)
LX_BOUND_MEMBERS(_3x8)
LX_BOUND_MEMBERS(_4x8)
LX_BOUND_MEMBERS(_Nx8)
LX_BOUND_MEMBERS(_1x16)
LX_BOUND_MEMBERS(_3x16)
LX_BOUND_MEMBERS(_4x16)
LX_BOUND_MEMBERS(_Nx16)

#undef LX_BOUND_MEMBERS

// Only the 3-component members wrap; the others are the clipping members
// under a second name.
#define LX_ROTATE_ALIAS(suffix)                                                                    \
    int addconstrotate##suffix(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,         \
                               const int32_t* constants, uint32_t comps, uint32_t bits,            \
                               uint32_t width, uint32_t pixelCount)                                \
        __attribute__((alias("addconstandclip" #suffix)));

LX_ROTATE_ALIAS(_1x8)
LX_ROTATE_ALIAS(_4x8)
LX_ROTATE_ALIAS(_Nx8)
LX_ROTATE_ALIAS(_1x16)
LX_ROTATE_ALIAS(_4x16)
LX_ROTATE_ALIAS(_Nx16)

#undef LX_ROTATE_ALIAS

int addconstrotate_3x8(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                       const int32_t* constants, uint32_t comps, uint32_t bits, uint32_t width,
                       uint32_t pixelCount)
{
    (void)comps;
    // comps is ignored, and three components are always read and written.
    return rotateConst3<u8>(dst, dstWB, src, srcWB, constants, bits, width, pixelCount);
}

int addconstrotate_3x16(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                        const int32_t* constants, uint32_t comps, uint32_t bits, uint32_t width,
                        uint32_t pixelCount)
{
    (void)comps;
    // Same as the 8-bit member, with 16-bit samples and tables.
    return rotateConst3<u16>(dst, dstWB, src, srcWB, constants, bits, width, pixelCount);
}

// Each suffix pairs a sample type with a count, with CN 0 standing for the N members.
#define LX_CURVE_MEMBERS(suffix, T, CN)                                                            \
    int mulconstandclip##suffix(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,        \
                                const double* constants, uint32_t comps, uint32_t bits,            \
                                uint32_t width, uint32_t pixelCount)                               \
    {                                                                                              \
        return mulConst<T, CN>(dst, dstWB, src, srcWB, constants, comps, bits, width, pixelCount); \
    }                                                                                              \
    int divconstandclip##suffix(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,        \
                                const double* divisors, uint32_t comps, uint32_t bits,             \
                                uint32_t width, uint32_t pixelCount)                               \
    {                                                                                              \
        return divConst<T, CN>(dst, dstWB, src, srcWB, divisors, comps, bits, width, pixelCount);  \
    }                                                                                              \
    int addmulpowconstandclip##suffix(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,  \
                                      const double* add, const double* mul, const double* pow,     \
                                      uint32_t comps, uint32_t bits, uint32_t width,               \
                                      uint32_t pixelCount)                                         \
    {                                                                                              \
        return powConst<T, CN>(dst, dstWB, src, srcWB, add, mul, pow, comps, bits, width,          \
                               pixelCount);                                                        \
    }

LX_CURVE_MEMBERS(_1x8, u8, 1)
LX_CURVE_MEMBERS(_3x8, u8, 3)
LX_CURVE_MEMBERS(_4x8, u8, 4)
LX_CURVE_MEMBERS(_Nx8, u8, 0)
LX_CURVE_MEMBERS(_1x16, u16, 1)
LX_CURVE_MEMBERS(_3x16, u16, 3)
LX_CURVE_MEMBERS(_4x16, u16, 4)
LX_CURVE_MEMBERS(_Nx16, u16, 0)

#undef LX_CURVE_MEMBERS

int divconstandclip_5x32(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                         const double* divisors, uint32_t comps, uint32_t bits, uint32_t width,
                         uint32_t pixelCount)
{
    (void)comps;
    // The count is fixed at 5 whatever comps says, which selects divConst's stack-held divisors.
    return divConst<u32, 5>(dst, dstWB, src, srcWB, divisors, 5, bits, width, pixelCount);
}

int divconstandclip_Nx32(void* dst, uint32_t dstWB, const void* src, uint32_t srcWB,
                         const double* divisors, uint32_t comps, uint32_t bits, uint32_t width,
                         uint32_t pixelCount)
{
    // The N member passes comps on, so its divisors are allocated on each call.
    return divConst<u32, 0>(dst, dstWB, src, srcWB, divisors, comps, bits, width, pixelCount);
}
