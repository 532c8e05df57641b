// Line, circle and ellipse walks that hand every pixel to the caller's
// function.
#include "gnr_picture/LxLineDrawing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "w32_system/memory/LxAlloc.h"

namespace
{

// Tables of large radii would not fit the address space of a walk worth
// taking; the terms of the ellipse (a^2 b) stay far inside 64 bits.
constexpr int64_t kLargestRadius = int64_t(1) << 20;

#define LX_LINE_INLINE __attribute__((always_inline)) inline

// x + d in the wrapping arithmetic of 32-bit integers: nothing is clipped,
// and a walk near the ends of the range must not overflow.
int shifted(int x, int64_t d)
{
    return int(uint32_t(x) + uint32_t(d));
}

// One octant (or flat part) of a curve: entries (a, b) in walking order.
// Small tables stay on the stack, larger ones come from the heap; the walk
// calls back into the caller, which may itself draw, so nothing is shared.
class PairTable
{
  public:
    explicit PairTable(int64_t capacity) : m_capacity(capacity)
    {
        if (capacity > kInline) {
            m_heap = static_cast<int32_t*>(CLxAlloc::Alloc(0, size_t(capacity) * 2 * 4));
            m_pairs = m_heap;
        }
    }
    ~PairTable() { CLxAlloc::Free(m_heap); }
    PairTable(const PairTable&) = delete;
    PairTable& operator=(const PairTable&) = delete;

    bool valid() const { return m_pairs != nullptr; }
    int64_t size() const { return m_size; }
    void push(int64_t a, int64_t b)
    {
        if (m_size == m_capacity)
            return;
        m_pairs[2 * m_size] = int32_t(a);
        m_pairs[2 * m_size + 1] = int32_t(b);
        ++m_size;
    }
    void pop()
    {
        if (m_size > 0)
            --m_size;
    }
    const int32_t* data() const { return m_pairs; }
    int32_t a(int64_t i) const { return m_pairs[2 * i]; }
    int32_t b(int64_t i) const { return m_pairs[2 * i + 1]; }

  private:
    static constexpr int64_t kInline = 1024;
    int32_t m_inline[2 * kInline];
    int32_t* m_heap = nullptr;
    int32_t* m_pairs = m_inline;
    int64_t m_capacity;
    int64_t m_size = 0;
};

// The circle's octant from the bottom point: (i, radius at i), i = 0, 1, ...
// while i stays below the shrinking radius.
void circleOctant(int64_t r, bool four, PairTable& t)
{
    int64_t d = 1 - 2 * r;
    for (int64_t i = 0; i < r; ++i) {
        const int64_t before = r;
        if (d >= 0) {
            --r;
            d += 4 - 4 * r;
        }
        d += 2 + 4 * i;
        if (four && r != before)
            t.push(i, before);
        t.push(i, r);
    }
}

// The flat part of an ellipse with radius a along the stepping axis and b
// across it: (x, y) for x = 0, 1, ... while the slope stays below one
// (b^2 x < a^2 y). y steps down where the midpoint (x, y - 1/2) lies outside
// the ellipse, tested exactly in 128 bits: an incremental error term with
// rounded constants drifts by pixels on narrow ellipses.
void ellipseFlatPart(int64_t a, int64_t b, bool four, PairTable& t)
{
    const __int128 a2 = __int128(a) * a, b2 = __int128(b) * b;
    int64_t y = b;
    for (int64_t x = 0; b2 * x < a2 * y; ++x) {
        const int64_t before = y;
        const __int128 twoY = 2 * __int128(y) - 1;
        if (4 * b2 * x * x + a2 * twoY * twoY - 4 * a2 * b2 > 0)
            --y;
        if (four && y != before)
            t.push(x, before);
        t.push(x, y);
    }
}

// Where the flat part of a quadrant ends and the steep part begins, the two
// need not touch: the walks stop at their own slope test, which leaves gaps
// on narrow ellipses, and a four-connected circle turns its octant corner
// diagonally. The pixels of a line between the two ends close the gap;
// they go to the end of the flat table, so every mirrored quadrant gets
// them.
bool needsBridge(const PairTable& flat, const PairTable& steep, bool four)
{
    if (flat.size() == 0 || steep.size() == 0)
        return false;
    const int64_t fx = flat.a(flat.size() - 1), fy = flat.b(flat.size() - 1);
    const int64_t sx = steep.b(steep.size() - 1), sy = steep.a(steep.size() - 1);
    const int64_t dx = std::llabs(sx - fx), dy = std::llabs(sy - fy);
    return four ? dx + dy > 1 : std::max(dx, dy) > 1;
}

void bridge(PairTable& flat, const PairTable& steep, bool four)
{
    if (!needsBridge(flat, steep, four))
        return;
    const int64_t fx = flat.a(flat.size() - 1), fy = flat.b(flat.size() - 1);
    const int64_t sx = steep.b(steep.size() - 1), sy = steep.a(steep.size() - 1);
    struct Collect {
        PairTable* table;
        int64_t calls = 0;
        static bool add(int x, int y, void* c)
        {
            auto* self = static_cast<Collect*>(c);
            if (self->calls++ > 0)
                self->table->push(x, y);
            return true;
        }
    } collect{&flat};
    CLxLineDrawingAPI::Line(int(fx), int(fy), int(sx), int(sy), four, Collect::add, &collect);
    flat.pop(); // the steep part's own first pixel
}

struct Walk {
    int cx, cy;
    LxPixelFunction fn;
    void* context;

    // Calls fn for (cx + Sx u, cy + Sy v) over the entries (u, v) = (a, b)
    // or (b, a) of the table, forward or backward. The loop keeps the
    // function, its context and the centre in registers across the calls.
    template <bool Forward, bool Swap, int Sx, int Sy> bool pass(const PairTable& t) const
    {
        const LxPixelFunction f = fn;
        void* const c = context;
        const int x0 = cx, y0 = cy;
        const int64_t n = t.size();
        // Entry k of the pass; four calls to a turn of the loop.
        const int32_t* p = t.data() + (Forward ? 0 : 2 * (n - 1));
        constexpr ptrdiff_t kStep = Forward ? 2 : -2;
        const auto call = [&](ptrdiff_t k) {
            const int64_t u = Swap ? p[k * kStep + 1] : p[k * kStep];
            const int64_t v = Swap ? p[k * kStep] : p[k * kStep + 1];
            return f(shifted(x0, Sx * u), shifted(y0, Sy * v), c);
        };
        int64_t k = 0;
        for (; k + 4 <= n; k += 4, p += 4 * kStep)
            if (!call(0) || !call(1) || !call(2) || !call(3))
                return false;
        for (; k < n; ++k, p += kStep)
            if (!call(0))
                return false;
        return true;
    }
};

// Quadrants from the table of the flat part near the bottom and top
// (flat) and the one near the left and right (steep, entries (y, x)); a
// circle passes its octant as both.
bool drawQuadrants(const Walk& w, const PairTable& flat, const PairTable& steep, int first,
                   int count)
{
    for (int q = 0; q < 4; ++q) {
        if (int64_t(q) < first || int64_t(q) >= int64_t(first) + count)
            continue;
        bool ok = true;
        switch (q) {
        case 0: // bottom to right
            ok = w.pass<true, false, 1, 1>(flat) && w.pass<false, true, 1, 1>(steep);
            break;
        case 1: // right to top
            ok = w.pass<true, true, 1, -1>(steep) && w.pass<false, false, 1, -1>(flat);
            break;
        case 2: // top to left
            ok = w.pass<true, false, -1, -1>(flat) && w.pass<false, true, -1, -1>(steep);
            break;
        default: // left to bottom
            ok = w.pass<true, true, -1, 1>(steep) && w.pass<false, false, -1, 1>(flat);
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

// A line's walk along its major axis: L steps there, m across.
struct LineSteps {
    int major, minor;
    int majorStep, minorStep;
    int64_t L, m;
};

// An eight-connected walk computes the minor coordinates of a chunk of
// pixels ahead and then only calls, four calls to a turn of the loop: the
// calls and returns are most of a walk's time. The error terms advance in
// kLanes interleaved lanes, pixel k in lane k mod kLanes, as vectors of the
// compiler's own. Each lane moves kLanes pixels at a time: Q whole minor
// steps and a remainder R of the error, with one more step where that
// reaches L. Lanes of 32 bits hold errors from -L to -1.
constexpr int kLanes = 8;
constexpr int64_t kLanesUpTo = int64_t(1) << 31;
constexpr int kChunk = 128;
typedef int32_t Lanes __attribute__((vector_size(4 * kLanes)));
typedef uint32_t UnsignedLanes __attribute__((vector_size(4 * kLanes)));

struct ChunkSteps {
    Lanes e;             // error less L of each lane's next pixel
    UnsignedLanes minor; // minor coordinate of that pixel, wrapping
    Lanes R, RL, L;      // R, R - L and L
    UnsignedLanes whole; // Q + 1 minor steps
};

// The minor coordinates of the next kChunk pixels. With the sign s of the
// error plus R (all ones below L, else 0), a lane's error moves by R - L
// plus L where s is set, and its minor coordinate by Q + 1 steps less one
// where s is set.
template <int MinorStep> LX_LINE_INLINE void fillChunk(ChunkSteps& c, int32_t* minors)
{
    for (int k = 0; k < kChunk; k += kLanes) {
        std::memcpy(minors + k, &c.minor, sizeof c.minor);
        const Lanes s = (c.e + c.R) >> 31;
        c.e += c.RL + (s & c.L);
        c.minor = MinorStep > 0 ? c.minor + c.whole + UnsignedLanes(s)
                                : c.minor - c.whole - UnsignedLanes(s);
    }
}

// The pixels left (more than kLanes) from (major, minor), e being the error
// less L there.
template <int MajorStep, int MinorStep, class Call>
bool walkInChunks(int major, int minor, int64_t e, int64_t L, int64_t m, uint64_t left, Call call)
{
    const auto advance = [&] {
        e += m;
        const int64_t step = ~(e >> 63);
        minor = shifted(minor, MinorStep & step);
        e -= L & step;
    };
    // The first pixel's error may lie one below the lanes' range.
    if (!call(major, minor))
        return false;
    advance();
    major = shifted(major, MajorStep);
    --left;
    int32_t laneE[kLanes], laneMinor[kLanes];
    for (int j = 0; j < kLanes; ++j) {
        laneE[j] = int32_t(e);
        laneMinor[j] = minor;
        advance();
    }
    const int64_t Q = kLanes * m / L;
    ChunkSteps c;
    std::memcpy(&c.e, laneE, sizeof c.e);
    std::memcpy(&c.minor, laneMinor, sizeof c.minor);
    c.R = Lanes{} + int32_t(kLanes * m - Q * L);
    c.L = Lanes{} + int32_t(L);
    c.RL = c.R - c.L;
    c.whole = UnsignedLanes{} + uint32_t(Q + 1);
    alignas(32) int32_t minors[kChunk];
    while (left > 0) {
        fillChunk<MinorStep>(c, minors);
        const int n = int(std::min<uint64_t>(left, kChunk));
        int k = 0;
        for (; k + 4 <= n; k += 4, major = shifted(major, 4 * MajorStep))
            if (!call(major, minors[k]) || !call(shifted(major, MajorStep), minors[k + 1]) ||
                !call(shifted(major, 2 * MajorStep), minors[k + 2]) ||
                !call(shifted(major, 3 * MajorStep), minors[k + 3]))
                return false;
        for (; k < n; ++k, major = shifted(major, MajorStep))
            if (!call(major, minors[k]))
                return false;
        left -= uint64_t(n);
    }
    return true;
}

// The walk of one line, compiled once per major axis, connectivity and
// direction so that the pixel loop holds nothing but the error term and the
// call.
//
// The rule (error e += m per pixel; the minor coordinate steps once e passes
// L / 2, at most once until e passes L and loses L) is Bresenham's walk in
// disguise: for m <= L / 2 it steps where the sum (k m + L - L / 2 - 1)
// crosses a multiple of L; for m > L / 2 a step that would come in the
// pixel after a wrap of e is taken already at the first pixel, and after
// that the sum (k m + L - 1) decides. One comparison per pixel then gives
// the same pixels in the same order.
template <bool YMajor, bool Four, int MajorStep, int MinorStep>
bool walkLine(const LineSteps& s, LxPixelFunction fn, void* context)
{
    int major = s.major, minor = s.minor;
    const int64_t L = s.L, m = s.m;
    // The major coordinate of the end point, in the wrapping arithmetic of
    // 32-bit integers: a line may span the whole range.
    const int last = int(uint32_t(major) + uint32_t(MajorStep) * uint32_t(L));
    auto call = [fn, context](int maj, int min) {
        return YMajor ? fn(min, maj, context) : fn(maj, min, context);
    };
    // e - L, so that the test is a sign.
    int64_t e;
    if (m == L) { // 45 degrees: a step after every pixel
        e = -L;
    } else if (2 * m > L) {
        if (!call(major, minor))
            return false;
        minor += MinorStep;
        if (Four && !call(major, minor))
            return false;
        major += MajorStep;
        e = -1 - L;
    } else {
        e = -L / 2 - 1;
    }
    if (!Four) {
        // The pixels left, up to 2^32.
        const uint64_t left =
            uint64_t(uint32_t(MajorStep) * (uint32_t(last) - uint32_t(major))) + 1;
        if (L < kLanesUpTo && left >= 2 * kLanes)
            return walkInChunks<MajorStep, MinorStep>(major, minor, e, L, m, left, call);
        for (uint64_t k = 0; k < left; ++k) {
            if (!call(major, minor))
                return false;
            // All ones where the rule's error reached L: no branch to
            // mispredict on the irregular steps of a slanted line.
            e += m;
            const int64_t step = ~(e >> 63);
            minor = shifted(minor, MinorStep & step); // may pass the end after the last pixel
            e -= L & step;
            major = shifted(major, MajorStep);
        }
        return true;
    }
    for (;;) {
        if (!call(major, minor))
            return false;
        if (major == last)
            return true;
        e += m;
        if (e >= 0) {
            e -= L;
            minor += MinorStep;
            if (!call(major, minor))
                return false;
        }
        major += MajorStep;
    }
}

template <bool YMajor, bool Four>
bool walkLine(const LineSteps& s, LxPixelFunction fn, void* context)
{
    if (s.majorStep > 0)
        return s.minorStep > 0 ? walkLine<YMajor, Four, 1, 1>(s, fn, context)
                               : walkLine<YMajor, Four, 1, -1>(s, fn, context);
    return s.minorStep > 0 ? walkLine<YMajor, Four, -1, 1>(s, fn, context)
                           : walkLine<YMajor, Four, -1, -1>(s, fn, context);
}

} // namespace

bool CLxLineDrawingAPI::Line(int x0, int y0, int x1, int y1, bool fourConnected, LxPixelFunction fn,
                             void* context)
{
    if (!fn)
        return false;
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    if (dx == 0 && dy == 0)
        return fn(x0, y0, context);
    const bool yMajor = std::llabs(dx) <= std::llabs(dy);
    const LineSteps s{yMajor ? y0 : x0,
                      yMajor ? x0 : y0,
                      (yMajor ? dy : dx) > 0 ? 1 : -1,
                      (yMajor ? dx : dy) >= 1 ? 1 : -1,
                      std::llabs(yMajor ? dy : dx),
                      std::llabs(yMajor ? dx : dy)};
    if (yMajor)
        return fourConnected ? walkLine<true, true>(s, fn, context)
                             : walkLine<true, false>(s, fn, context);
    return fourConnected ? walkLine<false, true>(s, fn, context)
                         : walkLine<false, false>(s, fn, context);
}

bool CLxLineDrawingAPI::Circle(int cx, int cy, int radius, bool fourConnected, LxPixelFunction fn,
                               void* context)
{
    return CircleQuadrant(cx, cy, radius, 0, 4, fourConnected, fn, context);
}

bool CLxLineDrawingAPI::CircleQuadrant(int cx, int cy, int radius, int firstQuadrant,
                                       int quadrantCount, bool fourConnected, LxPixelFunction fn,
                                       void* context)
{
    if (!fn)
        return false;
    if (radius <= 0)
        return true;
    if (radius > kLargestRadius)
        return false;
    // At most r + 1 entries: the octant ends once i reaches the radius, so
    // its steps and its radius decreases (four-connected) add up to at most
    // r + 1. The flat copy may gain the pixel that joins a four-connected
    // octant to its mirror. Radii up to the inline table's size need no
    // memory from the heap.
    PairTable octant(int64_t(radius) + 2);
    if (!octant.valid())
        return false;
    circleOctant(radius, fourConnected, octant);
    const Walk walk{cx, cy, fn, context};
    // Mostly the octant meets its own mirror and serves as both parts.
    if (!needsBridge(octant, octant, fourConnected))
        return drawQuadrants(walk, octant, octant, firstQuadrant, quadrantCount);
    PairTable flat(int64_t(radius) + 8);
    if (!flat.valid())
        return false;
    circleOctant(radius, fourConnected, flat);
    bridge(flat, octant, fourConnected);
    return drawQuadrants(walk, flat, octant, firstQuadrant, quadrantCount);
}

bool CLxLineDrawingAPI::Ellipse(int cx, int cy, int radiusX, int radiusY, bool fourConnected,
                                LxPixelFunction fn, void* context)
{
    return EllipseQuadrant(cx, cy, radiusX, radiusY, 0, 4, fourConnected, fn, context);
}

bool CLxLineDrawingAPI::EllipseQuadrant(int cx, int cy, int radiusX, int radiusY, int firstQuadrant,
                                        int quadrantCount, bool fourConnected, LxPixelFunction fn,
                                        void* context)
{
    if (!fn)
        return false;
    if (radiusX <= 0 || radiusY <= 0)
        return true;
    if (radiusX > kLargestRadius || radiusY > kLargestRadius)
        return false;
    // Each part steps at most its radius along and its radius across; the
    // flat part may gain as much again joining the steep part.
    PairTable flat(4 * (int64_t(radiusX) + radiusY) + 8);
    PairTable steep(2 * (int64_t(radiusX) + radiusY) + 4);
    if (!flat.valid() || !steep.valid())
        return false;
    ellipseFlatPart(radiusX, radiusY, fourConnected, flat);
    ellipseFlatPart(radiusY, radiusX, fourConnected, steep);
    bridge(flat, steep, fourConnected);
    return drawQuadrants(Walk{cx, cy, fn, context}, flat, steep, firstQuadrant, quadrantCount);
}
