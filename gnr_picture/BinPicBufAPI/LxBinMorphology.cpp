// Binary erosion and dilation by fixed structuring elements, built from
// whole-picture one-pixel shifts (each clamping at the border) and line-wise
// AND (erosion) or OR (dilation); repeated forms, openings, closings and
// contours. The 3 x 3 square and the 5 x 5 octagon have row forms of the
// same pixels that keep their steps in a few lines instead of whole scratch
// pictures; the square's makes n passes at once.
#include "LxBinFusedLines.h"
#include "LxBinPicBufCheck.h"
#include "gnr_picture/BinPicBufAPI/LxBinPicBufAPI.h"
#include "gnr_picture/LxThreadBlock.h"

#include <algorithm>
#include <optional>

using namespace lx_bin;
using API = CLxBinPicBufAPI;

namespace
{

struct ErodeOp {
    static constexpr CLxBinPicMemAPI::BinaryOp kOp = CLxBinPicMemAPI::eBinAnd;
    static constexpr auto Row3 = Row3And;
    static constexpr auto Lines3 = Lines3And;
    static void Combine(SLxBinPicBuf* d, const SLxBinPicBuf* s) { API::And(d, s); }
    static void CombineFill(SLxBinPicBuf* a, SLxBinPicBuf* b) { API::And_FillDestAndSource(a, b); }
};

struct DilateOp {
    static constexpr CLxBinPicMemAPI::BinaryOp kOp = CLxBinPicMemAPI::eBinOr;
    static constexpr auto Row3 = Row3Or;
    static constexpr auto Lines3 = Lines3Or;
    static void Combine(SLxBinPicBuf* d, const SLxBinPicBuf* s) { API::Or(d, s); }
    static void CombineFill(SLxBinPicBuf* a, SLxBinPicBuf* b) { API::Or_FillDestAndSource(a, b); }
};

// Every picture present and of one size, the destination apart from the rest.
bool Usable(const SLxBinPicBuf* d, const SLxBinPicBuf* s, const SLxBinPicBuf* t1,
            const SLxBinPicBuf* t2 = nullptr)
{
    if (!SameSize(d, s) || !SameSize(d, t1) || (t2 && !SameSize(d, t2)))
        return false;
    return d != s && d != t1 && d != t2 && s != t1 && s != t2;
}

// The single passes, without checks. Each leaves its result in d.
// The 3 x 3 square: the horizontal 3-pixel step into t, then the vertical
// one into d. Each step is the composed shifts and AND / OR fused into one
// pass over the lines, with the same pixels.
template <class M> void Square3x3(SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf* t, bool)
{
    uint32_t h = s->uiHeight, row = MinLineBytes(t, s), col = MinLineBytes(d, t);
    for (uint32_t y = 0; y < h; ++y)
        M::Row3(Line(t, y), Line(s, y), row, s->uiWidth);
    for (uint32_t y = 0; y < h; ++y)
        M::Lines3(Line(d, y), Line(t, y > 0 ? y - 1 : 0), Line(t, y),
                  Line(t, y + 1 < h ? y + 1 : y), col);
}

// n passes of the 3 x 3 square at once: the square of side 2n + 1, as the
// clamped borders compose. A line's horizontal step is n three-pixel steps;
// output line y combines the steps of lines y - n to y + n (clamped), kept
// in t, a ring of min(2n + 1, h) lines made just before they are needed and
// one spare line for the steps. No scratch picture, and the lines stay in
// the cache. For d and s of one line length, that of t's lines.
template <class M>
void SquareReachRows(SLxBinPicBuf* d, const SLxBinPicBuf* s, uint32_t n, SLxBinPicBuf* t)
{
    const uint32_t h = s->uiHeight, last = h - 1, bytes = t->uiWidthBytes, slots = t->uiHeight - 1;
    // Slots advance one line at a time, without a division per line.
    auto next = [&](uint32_t slot) { return slot + 1 == slots ? 0 : slot + 1; };
    auto makeStep = [&](uint32_t y, uint32_t slot) {
        // Alternating with the spare line, the last step lands in the slot.
        uint8_t* to = n % 2 ? Line(t, slot) : Line(t, slots);
        uint8_t* other = n % 2 ? Line(t, slots) : Line(t, slot);
        M::Row3(to, Line(s, y), bytes, s->uiWidth);
        for (uint32_t k = 1; k < n; ++k) {
            M::Row3(other, to, bytes, s->uiWidth);
            std::swap(to, other);
        }
    };
    uint32_t made = 0, madeSlot = 0; // lines whose steps are made; the next one's slot
    uint32_t fromSlot = 0;           // the slot of output line y's first line
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t from = y > n ? y - n : 0;
        const uint32_t to = uint32_t(std::min<uint64_t>(uint64_t(y) + n, last));
        for (; made <= to; ++made, madeSlot = next(madeSlot))
            makeStep(made, madeSlot);
        if (y > n)
            fromSlot = next(fromSlot);
        uint8_t* out = Line(d, y);
        uint32_t slot = fromSlot;
        const uint8_t* a = Line(t, slot);
        const uint8_t* b = from < to ? Line(t, slot = next(slot)) : a;
        const uint8_t* c = from + 1 < to ? Line(t, slot = next(slot)) : b;
        M::Lines3(out, a, b, c, bytes);
        for (uint64_t k = uint64_t(from) + 3; k <= to; k += 2) {
            const uint8_t* e = Line(t, slot = next(slot));
            M::Lines3(out, out, e, k < to ? Line(t, slot = next(slot)) : e, bytes);
        }
    }
}

// The ring SquareReachRows takes for n passes over pictures of height h.
uint32_t SquareReachRing(uint32_t n, uint32_t h)
{
    return uint32_t(std::min<uint64_t>(2 * uint64_t(n) + 1, h)) + 1;
}

// One pass of SquareReachRows with t a ring of three lines, without its
// bookkeeping: a single pass is the most common call.
template <class M> void Square3x3Rows(SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf* t, bool)
{
    const uint32_t h = s->uiHeight, bytes = t->uiWidthBytes;
    auto ring = [&](uint32_t y) { return Line(t, y % 3); };
    M::Row3(ring(0), Line(s, 0), bytes, s->uiWidth);
    for (uint32_t y = 0; y < h; ++y) {
        if (y + 1 < h)
            M::Row3(ring(y + 1), Line(s, y + 1), bytes, s->uiWidth);
        M::Lines3(Line(d, y), ring(y > 0 ? y - 1 : 0), ring(y), ring(y + 1 < h ? y + 1 : y), bytes);
    }
}

template <class M>
void Square2x2(SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf* t, bool flag)
{
    API::Copy_2x(d, t, s);
    if (flag)
        API::ShiftRightInplace(t);
    else
        API::ShiftLeftInplace(t);
    M::CombineFill(d, t);
    if (flag)
        API::ShiftDown(d, t, M::kOp);
    else
        API::ShiftUp(d, t, M::kOp);
}

// d = r op (r shifted right) op (r shifted left) op (r up) op (r down); r
// must not be d or t.
template <class M> void CrossOf(SLxBinPicBuf* d, const SLxBinPicBuf* r, SLxBinPicBuf* t)
{
    API::Copy_2x(d, t, r);
    API::ShiftRightInplace(t);
    M::Combine(d, t);
    API::Copy(t, r);
    API::ShiftLeftInplace(t);
    M::Combine(d, t);
    API::ShiftUp(d, r, M::kOp);
    API::ShiftDown(d, r, M::kOp);
}

template <class M> void Cross(SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf* t, bool)
{
    CrossOf<M>(d, s, t);
}

template <class M, void (*First)(SLxBinPicBuf*, const SLxBinPicBuf*, SLxBinPicBuf*, bool)>
void Octagon(SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf* t1, SLxBinPicBuf* t2, bool flag)
{
    First(d, s, t1, flag);
    API::Copy(t2, d);
    CrossOf<M>(d, t2, t1);
}

// The 5 x 5 octagon's pixels (the 3 x 3 square, then the cross) with t a
// ring of seven lines: three of the square's horizontal step, three of the
// square and one of the cross's horizontal step, each made just before it
// is needed, as in Square3x3Rows. For d and s of one line length, that of
// t's lines.
template <class M>
void Octagon5x5Rows(SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf* t, bool)
{
    const uint32_t h = s->uiHeight, last = h - 1, bytes = t->uiWidthBytes;
    auto step = [&](uint32_t y) { return Line(t, y % 3); };
    auto square = [&](uint32_t y) { return Line(t, 3 + y % 3); };
    uint8_t* const crossStep = Line(t, 6);
    uint32_t steps = 0, squares = 0; // lines of each made so far
    auto makeSquaresTo = [&](uint32_t y) {
        for (; squares <= y; ++squares) {
            for (const uint32_t below = std::min(squares + 1, last); steps <= below; ++steps)
                M::Row3(step(steps), Line(s, steps), bytes, s->uiWidth);
            M::Lines3(square(squares), step(squares > 0 ? squares - 1 : 0), step(squares),
                      step(std::min(squares + 1, last)), bytes);
        }
    };
    for (uint32_t y = 0; y < h; ++y) {
        makeSquaresTo(std::min(y + 1, last));
        M::Row3(crossStep, square(y), bytes, s->uiWidth);
        M::Lines3(Line(d, y), square(y > 0 ? y - 1 : 0), crossStep, square(std::min(y + 1, last)),
                  bytes);
    }
}

template <class M> void Line000(SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf* t, bool)
{
    API::Copy_2x(d, t, s);
    API::ShiftLeftInplace(d);
    API::ShiftRightInplace(t);
    M::Combine(d, s);
    M::Combine(d, t);
}

// Diagonals: d = s moved vertically by up then horizontally by right, t the
// opposite.
template <class M, bool upRight>
void Diagonal(SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf* t)
{
    API::ShiftUp(d, s, CLxBinPicMemAPI::eBinReplace);
    API::ShiftDown(t, s, CLxBinPicMemAPI::eBinReplace);
    if (upRight) {
        API::ShiftRightInplace(d);
        API::ShiftLeftInplace(t);
    } else {
        API::ShiftLeftInplace(d);
        API::ShiftRightInplace(t);
    }
    M::Combine(d, s);
    M::Combine(d, t);
}

template <class M> void Line045(SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf* t, bool)
{
    Diagonal<M, true>(d, s, t);
}

template <class M> void Line135(SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf* t, bool)
{
    Diagonal<M, false>(d, s, t);
}

template <class M> void Line090(SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf*, bool)
{
    API::Copy(d, s);
    API::ShiftUp(d, s, M::kOp);
    API::ShiftDown(d, s, M::kOp);
}

// One pass of any element through a common signature.
using Pass = void (*)(SLxBinPicBuf*, const SLxBinPicBuf*, SLxBinPicBuf*, SLxBinPicBuf*, bool);

template <void (*F)(SLxBinPicBuf*, const SLxBinPicBuf*, SLxBinPicBuf*, bool)>
void OneScratch(SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf* t1, SLxBinPicBuf*, bool flag)
{
    F(d, s, t1, flag);
}

// n passes at once, with t as scratch.
using Times = void (*)(SLxBinPicBuf* d, const SLxBinPicBuf* s, uint32_t n, SLxBinPicBuf* t);

enum class Cap { Larger, HalfLarger, HalfWidth, HalfHeight };

struct Element {
    Pass erode;
    Pass dilate;
    bool twoScratch;
    Cap cap;
    // The lines of the ring a row form's pass takes as its one scratch (0
    // for whole scratch pictures), and the row form of the same pixels.
    uint32_t ringLines;
    const Element* rows;
    // n > 1 passes at once, with a ring of SquareReachRing(n, h) lines;
    // null where the passes are made one by one.
    Times erodeTimes;
    Times dilateTimes;
};

#define LX_SIMPLE(F, cap)                                                                          \
    {                                                                                              \
        OneScratch<F<ErodeOp>>, OneScratch<F<DilateOp>>, false, cap, 0, nullptr, nullptr, nullptr  \
    }

const Element kSquare3x3Rows = {OneScratch<Square3x3Rows<ErodeOp>>,
                                OneScratch<Square3x3Rows<DilateOp>>,
                                false,
                                Cap::Larger,
                                3,
                                nullptr,
                                SquareReachRows<ErodeOp>,
                                SquareReachRows<DilateOp>};
const Element kOct5x5Rows = {OneScratch<Octagon5x5Rows<ErodeOp>>,
                             OneScratch<Octagon5x5Rows<DilateOp>>,
                             false,
                             Cap::HalfLarger,
                             7,
                             nullptr,
                             nullptr,
                             nullptr};
const Element kSquare3x3 = {OneScratch<Square3x3<ErodeOp>>,
                            OneScratch<Square3x3<DilateOp>>,
                            false,
                            Cap::Larger,
                            0,
                            &kSquare3x3Rows,
                            nullptr,
                            nullptr};
const Element kSquare2x2 = LX_SIMPLE(Square2x2, Cap::Larger);
const Element kOct4x4 = {Octagon<ErodeOp, Square2x2<ErodeOp>>,
                         Octagon<DilateOp, Square2x2<DilateOp>>,
                         true,
                         Cap::HalfLarger,
                         0,
                         nullptr,
                         nullptr,
                         nullptr};
const Element kOct5x5 = {Octagon<ErodeOp, Square3x3<ErodeOp>>,
                         Octagon<DilateOp, Square3x3<DilateOp>>,
                         true,
                         Cap::HalfLarger,
                         0,
                         &kOct5x5Rows,
                         nullptr,
                         nullptr};
const Element kCross = LX_SIMPLE(Cross, Cap::HalfLarger);
const Element kLine000 = LX_SIMPLE(Line000, Cap::HalfWidth);
const Element kLine045 = LX_SIMPLE(Line045, Cap::HalfLarger);
const Element kLine090 = LX_SIMPLE(Line090, Cap::HalfHeight);
const Element kLine135 = LX_SIMPLE(Line135, Cap::HalfLarger);
#undef LX_SIMPLE

uint32_t CapOf(Cap cap, const SLxBinPicBuf* pic)
{
    uint32_t larger = pic->uiWidth > pic->uiHeight ? pic->uiWidth : pic->uiHeight;
    switch (cap) {
    case Cap::Larger:
        return larger;
    case Cap::HalfLarger:
        return larger / 2;
    case Cap::HalfWidth:
        return pic->uiWidth / 2;
    case Cap::HalfHeight:
        return pic->uiHeight / 2;
    }
    return 0;
}

// Whether n passes of e are made at once (by its Times), not one by one.
bool AtOnce(const Element& e, uint32_t n)
{
    return e.erodeTimes && n > 1;
}

// The purpose of the thread's block (LxThreadBlock.h).
struct PassRing;

// The scratch of n passes of e over pictures like s, all made before any
// pass: the passes' own (t1, t2; a ring of lines from the thread's block
// for a row form) and `extra` whole pictures.
class Scratch
{
  public:
    Scratch(const Element& e, uint32_t n, const SLxBinPicBuf* s, unsigned extra)
        : m_ringLines(AtOnce(e, n) ? SquareReachRing(n, s->uiHeight) : e.ringLines),
          m_own(m_ringLines    ? 0
                : e.twoScratch ? 2
                               : 1),
          m_count(m_own + extra)
    {
        for (auto& pic : m_pics)
            API::Init(&pic);
    }
    ~Scratch()
    {
        for (auto& pic : m_pics)
            API::Free(&pic);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool Make(const SLxBinPicBuf* like)
    {
        for (unsigned i = 0; i < m_count; ++i)
            if (CLxBinPicBufAPI::Reinit(&m_pics[i], like->uiWidth, like->uiHeight,
                                        like->uiWidthBytes, false) != 0)
                return false;
        if (m_ringLines == 0)
            return true;
        m_block.emplace(size_t(like->uiWidthBytes) * m_ringLines);
        m_ring = {like->uiWidth, m_ringLines, like->uiWidthBytes, like->uiWidthBytes * m_ringLines,
                  m_block->as<void>()};
        return m_ring.pData != nullptr;
    }
    SLxBinPicBuf* T1() { return m_ringLines ? &m_ring : &m_pics[0]; }
    SLxBinPicBuf* T2() { return m_own == 2 ? &m_pics[1] : nullptr; }
    // The whole pictures past the passes' own.
    SLxBinPicBuf* Extra(unsigned i) { return &m_pics[m_own + i]; }

  private:
    uint32_t m_ringLines;
    unsigned m_own, m_count;
    SLxBinPicBuf m_pics[4];
    std::optional<lxpic::ThreadBlock<PassRing>> m_block;
    SLxBinPicBuf m_ring{};
};

// The form of e for d and s: its row form where there is one and their
// lines are of one length.
const Element& FormFor(const Element& e, const SLxBinPicBuf* d, const SLxBinPicBuf* s)
{
    return e.rows && d->uiWidthBytes == s->uiWidthBytes ? *e.rows : e;
}

// n passes of pass from s into d, ping-ponging through second; t1 and t2
// are the passes' own scratch.
void Repeat(Pass pass, SLxBinPicBuf* d, const SLxBinPicBuf* s, uint32_t n, bool flag,
            SLxBinPicBuf* second, SLxBinPicBuf* t1, SLxBinPicBuf* t2)
{
    uint32_t k = 0;
    auto flagOf = [&](uint32_t index) { return index % 2 == 0 ? flag : !flag; };
    if (n % 2 == 1) {
        pass(d, s, t1, t2, flagOf(k++));
        s = d;
    }
    while (k < n) {
        pass(second, s, t1, t2, flagOf(k++));
        pass(d, second, t1, t2, flagOf(k++));
        s = d;
    }
}

// n passes of e from s into d, at once where e makes several so, else one
// by one through second.
void Passes(const Element& e, bool erode, SLxBinPicBuf* d, const SLxBinPicBuf* s, uint32_t n,
            bool flag, Scratch& scratch, SLxBinPicBuf* second)
{
    if (AtOnce(e, n))
        (erode ? e.erodeTimes : e.dilateTimes)(d, s, n, scratch.T1());
    else
        Repeat(erode ? e.erode : e.dilate, d, s, n, flag, second, scratch.T1(), scratch.T2());
}

// Whole pictures n passes of e ping-pong through.
unsigned Seconds(const Element& e, uint32_t n)
{
    return n > 1 && !AtOnce(e, n) ? 1 : 0;
}

int RunCount(const Element& element, bool erode, SLxBinPicBuf* d, const SLxBinPicBuf* s,
             uint32_t count, bool flag)
{
    if (!SameSize(d, s) || d == s)
        return -9;
    uint32_t cap = CapOf(element.cap, s);
    uint32_t n = count < cap ? count : cap;
    if (n == 0)
        return 0;
    const Element& e = FormFor(element, d, s);
    Scratch scratch(e, n, s, Seconds(e, n));
    if (!scratch.Make(s))
        return -3;
    Passes(e, erode, d, s, n, flag, scratch, Seconds(e, n) ? scratch.Extra(0) : nullptr);
    return 0;
}

// Opening (erode first) or closing of n = min(count, max(w, h) / 2).
int RunOpenClose(const Element& element, bool open, SLxBinPicBuf* d, const SLxBinPicBuf* s,
                 uint32_t count)
{
    if (!SameSize(d, s) || d == s)
        return -9;
    uint32_t cap = CapOf(Cap::HalfLarger, s);
    uint32_t n = count < cap ? count : cap;
    if (n == 0)
        return 0;
    const Element& e = FormFor(element, d, s);
    Scratch scratch(e, n, s, 1 + Seconds(e, n));
    if (!scratch.Make(s))
        return -3;
    SLxBinPicBuf* u = scratch.Extra(0);
    SLxBinPicBuf* second = Seconds(e, n) ? scratch.Extra(1) : nullptr;
    // Erosion with flag true, dilation with flag false: the second half
    // mirrors the first (only the 2x2 and 4x4 forms look at the flag).
    Passes(e, open, u, s, n, open, scratch, second);
    Passes(e, !open, d, u, n, !open, scratch, second);
    return 0;
}

int RunSingle(Pass pass, SLxBinPicBuf* d, const SLxBinPicBuf* s, SLxBinPicBuf* t1, SLxBinPicBuf* t2,
              bool flag)
{
    if (!Usable(d, s, t1, t2))
        return -9;
    pass(d, s, t1, t2, flag);
    return 0;
}

} // namespace

// --- Single passes -----------------------------------------------------------

#define LX_BIN_SINGLE(Name, elem, which)                                                           \
    int CLxBinPicBufAPI::Name(SLxBinPicBuf* dst, const SLxBinPicBuf* src, SLxBinPicBuf* tmp)       \
    {                                                                                              \
        return RunSingle(elem.which, dst, src, tmp, nullptr, false);                               \
    }

LX_BIN_SINGLE(Erode3x3, kSquare3x3, erode)
LX_BIN_SINGLE(Dilate3x3, kSquare3x3, dilate)
LX_BIN_SINGLE(Erode3x3Cross, kCross, erode)
LX_BIN_SINGLE(Dilate3x3Cross, kCross, dilate)
LX_BIN_SINGLE(LinErode_000, kLine000, erode)
LX_BIN_SINGLE(LinErode_045, kLine045, erode)
LX_BIN_SINGLE(LinErode_135, kLine135, erode)
LX_BIN_SINGLE(LinDilate_000, kLine000, dilate)
LX_BIN_SINGLE(LinDilate_045, kLine045, dilate)
LX_BIN_SINGLE(LinDilate_135, kLine135, dilate)
#undef LX_BIN_SINGLE

// The vertical line needs no scratch: a null one is taken.
int CLxBinPicBufAPI::LinErode_090(SLxBinPicBuf* dst, const SLxBinPicBuf* src, SLxBinPicBuf* tmp)
{
    if (!tmp)
        return SameSize(dst, src) && dst != src
                   ? (kLine090.erode(dst, src, nullptr, nullptr, false), 0)
                   : -9;
    return RunSingle(kLine090.erode, dst, src, tmp, nullptr, false);
}

int CLxBinPicBufAPI::LinDilate_090(SLxBinPicBuf* dst, const SLxBinPicBuf* src, SLxBinPicBuf* tmp)
{
    if (!tmp)
        return SameSize(dst, src) && dst != src
                   ? (kLine090.dilate(dst, src, nullptr, nullptr, false), 0)
                   : -9;
    return RunSingle(kLine090.dilate, dst, src, tmp, nullptr, false);
}

int CLxBinPicBufAPI::Erode2x2(SLxBinPicBuf* dst, const SLxBinPicBuf* src, SLxBinPicBuf* tmp,
                              bool flag)
{
    return RunSingle(kSquare2x2.erode, dst, src, tmp, nullptr, flag);
}

int CLxBinPicBufAPI::Dilate2x2(SLxBinPicBuf* dst, const SLxBinPicBuf* src, SLxBinPicBuf* tmp,
                               bool flag)
{
    return RunSingle(kSquare2x2.dilate, dst, src, tmp, nullptr, flag);
}

int CLxBinPicBufAPI::Erode4x4Oct(SLxBinPicBuf* dst, const SLxBinPicBuf* src, SLxBinPicBuf* tmp1,
                                 SLxBinPicBuf* tmp2, bool flag)
{
    return tmp2 ? RunSingle(kOct4x4.erode, dst, src, tmp1, tmp2, flag) : -9;
}

int CLxBinPicBufAPI::Dilate4x4Oct(SLxBinPicBuf* dst, const SLxBinPicBuf* src, SLxBinPicBuf* tmp1,
                                  SLxBinPicBuf* tmp2, bool flag)
{
    return tmp2 ? RunSingle(kOct4x4.dilate, dst, src, tmp1, tmp2, flag) : -9;
}

int CLxBinPicBufAPI::Erode5x5Oct(SLxBinPicBuf* dst, const SLxBinPicBuf* src, SLxBinPicBuf* tmp1,
                                 SLxBinPicBuf* tmp2)
{
    return tmp2 ? RunSingle(kOct5x5.erode, dst, src, tmp1, tmp2, false) : -9;
}

int CLxBinPicBufAPI::Dilate5x5Oct(SLxBinPicBuf* dst, const SLxBinPicBuf* src, SLxBinPicBuf* tmp1,
                                  SLxBinPicBuf* tmp2)
{
    return tmp2 ? RunSingle(kOct5x5.dilate, dst, src, tmp1, tmp2, false) : -9;
}

// --- Repeated passes -----------------------------------------------------------

#define LX_BIN_COUNT(Name, elem, erode)                                                            \
    int CLxBinPicBufAPI::Name(SLxBinPicBuf* dst, const SLxBinPicBuf* src, uint32_t count)          \
    {                                                                                              \
        return RunCount(elem, erode, dst, src, count, false);                                      \
    }
#define LX_BIN_COUNT_FLAG(Name, elem, erode)                                                       \
    int CLxBinPicBufAPI::Name(SLxBinPicBuf* dst, const SLxBinPicBuf* src, uint32_t count,          \
                              bool flag)                                                           \
    {                                                                                              \
        return RunCount(elem, erode, dst, src, count, flag);                                       \
    }

LX_BIN_COUNT(Erode3x3_Count, kSquare3x3, true)
LX_BIN_COUNT(Dilate3x3_Count, kSquare3x3, false)
LX_BIN_COUNT_FLAG(Erode2x2_Count, kSquare2x2, true)
LX_BIN_COUNT_FLAG(Dilate2x2_Count, kSquare2x2, false)
LX_BIN_COUNT_FLAG(Erode4x4Oct_Count, kOct4x4, true)
LX_BIN_COUNT_FLAG(Dilate4x4Oct_Count, kOct4x4, false)
LX_BIN_COUNT(Erode5x5Oct_Count, kOct5x5, true)
LX_BIN_COUNT(Dilate5x5Oct_Count, kOct5x5, false)
LX_BIN_COUNT(Erode3x3Cross_Count, kCross, true)
LX_BIN_COUNT(Dilate3x3Cross_Count, kCross, false)
LX_BIN_COUNT(LinErode_000_Count, kLine000, true)
LX_BIN_COUNT(LinErode_045_Count, kLine045, true)
LX_BIN_COUNT(LinErode_090_Count, kLine090, true)
LX_BIN_COUNT(LinErode_135_Count, kLine135, true)
LX_BIN_COUNT(LinDilate_000_Count, kLine000, false)
LX_BIN_COUNT(LinDilate_045_Count, kLine045, false)
LX_BIN_COUNT(LinDilate_090_Count, kLine090, false)
LX_BIN_COUNT(LinDilate_135_Count, kLine135, false)
#undef LX_BIN_COUNT
#undef LX_BIN_COUNT_FLAG

// --- Openings and closings --------------------------------------------------------

#define LX_BIN_OPEN_CLOSE(Open, Close, elem)                                                       \
    int CLxBinPicBufAPI::Open(SLxBinPicBuf* dst, const SLxBinPicBuf* src, uint32_t count)          \
    {                                                                                              \
        return RunOpenClose(elem, true, dst, src, count);                                          \
    }                                                                                              \
    int CLxBinPicBufAPI::Close(SLxBinPicBuf* dst, const SLxBinPicBuf* src, uint32_t count)         \
    {                                                                                              \
        return RunOpenClose(elem, false, dst, src, count);                                         \
    }

LX_BIN_OPEN_CLOSE(Open3x3_Count, Close3x3_Count, kSquare3x3)
LX_BIN_OPEN_CLOSE(Open2x2_Count, Close2x2_Count, kSquare2x2)
LX_BIN_OPEN_CLOSE(Open4x4Oct_Count, Close4x4Oct_Count, kOct4x4)
LX_BIN_OPEN_CLOSE(Open5x5Oct_Count, Close5x5Oct_Count, kOct5x5)
LX_BIN_OPEN_CLOSE(Open3x3Cross_Count, Close3x3Cross_Count, kCross)
LX_BIN_OPEN_CLOSE(LinOpen_000_Count, LinClose_000_Count, kLine000)
LX_BIN_OPEN_CLOSE(LinOpen_045_Count, LinClose_045_Count, kLine045)
LX_BIN_OPEN_CLOSE(LinOpen_090_Count, LinClose_090_Count, kLine090)
LX_BIN_OPEN_CLOSE(LinOpen_135_Count, LinClose_135_Count, kLine135)
#undef LX_BIN_OPEN_CLOSE

// --- Contour ------------------------------------------------------------------------

int CLxBinPicBufAPI::Contour(SLxBinPicBuf* dst, const SLxBinPicBuf* src, bool inner, bool square)
{
    if (!SameSize(dst, src) || dst == src)
        return -9;
    // One pass whatever the picture's size (the count forms' caps would
    // skip it on pictures of one or two pixels).
    const Element& e = FormFor(square ? kSquare3x3 : kCross, dst, src);
    Scratch scratch(e, 1, src, 0);
    if (!scratch.Make(src))
        return -3;
    (inner ? e.erode : e.dilate)(dst, src, scratch.T1(), nullptr, false);
    Xor(dst, src);
    return 0;
}
