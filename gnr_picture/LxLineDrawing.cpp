// Line, circle and ellipse walks that hand every pixel to the caller's
// function.
#include "gnr_picture/LxLineDrawing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "w32_system/memory/LxAlloc.h"

namespace
{

// Tables of large radii would not fit the address space of a walk worth
// taking; the terms of the ellipse (a^2 b) stay far inside 64 bits.
constexpr int64_t kLargestRadius = int64_t(1) << 20;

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
    static constexpr int64_t kInline = 512;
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
        const int32_t* const pairs = t.data();
        const int64_t n = t.size();
        for (int64_t k = 0; k < n; ++k) {
            const int32_t* p = pairs + 2 * (Forward ? k : n - 1 - k);
            const int64_t u = Swap ? p[1] : p[0];
            const int64_t v = Swap ? p[0] : p[1];
            if (!f(shifted(x0, Sx * u), shifted(y0, Sy * v), c))
                return false;
        }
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
    for (;;) {
        if (!call(major, minor))
            return false;
        if (major == last)
            return true;
        e += m;
        if (Four) {
            if (e >= 0) {
                e -= L;
                minor += MinorStep;
                if (!call(major, minor))
                    return false;
            }
        } else {
            // All ones where the rule's error reached L: no branch to
            // mispredict on the irregular steps of a slanted line.
            const int64_t step = ~(e >> 63);
            minor += MinorStep & int(step);
            e -= L & step;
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
    // At most r steps and r radius decreases; the flat copy may gain the
    // one pixel that joins a four-connected octant to its mirror.
    PairTable octant(2 * int64_t(radius) + 2);
    if (!octant.valid())
        return false;
    circleOctant(radius, fourConnected, octant);
    const Walk walk{cx, cy, fn, context};
    // Mostly the octant meets its own mirror and serves as both parts.
    if (!needsBridge(octant, octant, fourConnected))
        return drawQuadrants(walk, octant, octant, firstQuadrant, quadrantCount);
    PairTable flat(2 * int64_t(radius) + 8);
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
