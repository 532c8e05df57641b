// How the dispatchers pick the code for a format: tables of a kernel
// family's members by (components x sample bytes), and calls of one generic
// loop with the sample types and component counts it is built for. Whatever
// has no member answers -2 here, once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "gnr_picture/picmemAPI/LxPicMemLoops.h"

namespace lxpic
{

// ---- Keys ----------------------------------------------------------------------

// comps itself when the family has a member of its own for it, else 0: the
// member for any count.
inline uint32_t memberComps(uint32_t comps, std::initializer_list<uint32_t> own)
{
    for (uint32_t c : own)
        if (c == comps)
            return c;
    return 0;
}

// A (source, destination) pair of sample sizes as the second half of a key.
constexpr uint32_t depthPair(uint32_t srcBytes, uint32_t dstBytes)
{
    return srcBytes << 4 | dstBytes;
}

// Sample bytes of the dispatch rule: 8 bits take the 8-bit member (1), 9 to
// 16 bits the 16-bit member (2); any other depth, 1 to 7 bits included, has
// none (0).
constexpr uint32_t memberBytes(uint32_t bits)
{
    return bits == 8 ? 1 : bits >= 9 && bits <= 16 ? 2 : 0;
}

// Sample bytes of the kernels that serve every depth up to 16 bits: 1 to 8
// bits bytes (1), 9 to 16 words (2); none (0) for 0 or more than 16 bits.
constexpr uint32_t bytesUpTo16(uint32_t bits)
{
    return bits <= 16 ? sampleBytes(bits) : 0;
}

// Whether a dispatcher has nothing to do: width or count 0.
inline bool emptyWindow(uint32_t width, uint32_t count)
{
    return width == 0 || count == 0;
}

// Whether a call with lines to work on lacks a picture (or table, or
// output) it would read or write: the dispatcher answers -4 then, after its
// format checks and before anything is touched. Without a whole line
// nothing is touched, so such a call keeps its answer whatever the pointers.
inline bool lacksPointer(uint32_t lines, std::initializer_list<const void*> pointers)
{
    if (lines == 0)
        return false;
    for (const void* p : pointers)
        if (!p)
            return true;
    return false;
}

// ---- Tables of members ------------------------------------------------------------

// The members of one sample size: those of 1, 3, 4 and 5 components where
// the family has them, and n, the member for any count. Null where the
// family has none; a count without a member of its own takes n.
template <class F, class N> struct MemberRow {
    F c1 = nullptr, c3 = nullptr, c4 = nullptr;
    N n = nullptr;
    F c5 = nullptr;
};

// The members of one kernel family by sample bytes (1, 2, 4). F is the type
// of the members of a fixed count and N that of the members that take the
// count; a family whose members all take it has one type (Members<K>).
template <class F, class N = F> struct Members {
    MemberRow<F, N> x8 = {}, x16 = {}, x32 = {};
};

// The row of the sample size; null for a size without one.
template <class F, class N>
const MemberRow<F, N>* memberRow(const Members<F, N>& family, uint32_t bytes)
{
    return bytes == 1 ? &family.x8 : bytes == 2 ? &family.x16 : bytes == 4 ? &family.x32 : nullptr;
}

// The member of the row built for comps components; null where it has none.
template <class F, class N> F ownMember(const MemberRow<F, N>& row, uint32_t comps)
{
    switch (comps) {
    case 1:
        return row.c1;
    case 3:
        return row.c3;
    case 4:
        return row.c4;
    case 5:
        return row.c5;
    default:
        return nullptr;
    }
}

// The member for comps components of the sample size; null where there is
// none.
template <class K> K choose(const Members<K>& family, uint32_t comps, uint32_t bytes)
{
    const MemberRow<K, K>* row = memberRow(family, bytes);
    if (!row)
        return nullptr;
    const K own = ownMember(*row, comps);
    return own ? own : row->n;
}

// Whether a member serves comps components of the sample size.
template <class F, class N>
bool hasMember(const Members<F, N>& family, uint32_t comps, uint32_t bytes)
{
    const MemberRow<F, N>* row = memberRow(family, bytes);
    return row && (ownMember(*row, comps) || row->n);
}

// Calls the member for comps components of the sample size: call(member),
// or call(member, comps) for a member that takes the count where the
// family's other members do not (call is a generic lambda whose argument
// pack goes where the N members take their count). -2 where there is none.
template <class F, class N, class Call>
int callMember(const Members<F, N>& family, uint32_t comps, uint32_t bytes, Call&& call)
{
    const MemberRow<F, N>* row = memberRow(family, bytes);
    if (!row)
        return -2;
    if (const F own = ownMember(*row, comps))
        return call(own);
    if (!row->n)
        return -2;
    if constexpr (std::is_same_v<F, N>)
        return call(row->n);
    else
        return call(row->n, comps);
}

// ---- Generic loops ---------------------------------------------------------------

// Calls f(T()) with T the type among Ts of that many sample bytes; -2 where
// none is.
template <class... Ts, class F> int withSampleTypes(uint32_t bytes, F&& f)
{
    int result = -2;
    (void)((bytes == sizeof(Ts) && ((result = f(Ts())), true)) || ...);
    return result;
}

// Calls f(S(), D()) with S and D the types among Ts of srcBytes and
// dstBytes: one loop for every pair of storage widths. -2 where either has
// none.
template <class... Ts, class F> int withSampleTypes(uint32_t srcBytes, uint32_t dstBytes, F&& f)
{
    return withSampleTypes<Ts...>(srcBytes, [&](auto s) {
        return withSampleTypes<Ts...>(dstBytes, [&](auto d) { return f(s, d); });
    });
}

// Calls f(std::integral_constant<uint32_t, C>()) with C = comps where comps
// is among Cs (a loop built for that count), else C = 0 (the loop for any
// count).
template <uint32_t... Cs, class F> int withComponentCount(uint32_t comps, F&& f)
{
    int result = 0;
    const bool own =
        ((comps == Cs && ((result = f(std::integral_constant<uint32_t, Cs>())), true)) || ...);
    return own ? result : f(std::integral_constant<uint32_t, 0>());
}

} // namespace lxpic
