// Directional Hilbert transforms of one-component pictures: through the 2-D
// Fourier transform of the picture tiled to powers of two, and the older
// line-by-line form along diagonals or the lines of a rotated copy.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "gnr_picture/FloatPicBufAPI/LxComplexFFT2D.h"
#include "gnr_picture/FloatPicBufAPI/LxFloatPicBufAPI.h"
#include "gnr_picture/FloatPicBufAPI/LxFloatPicMemAPI.h"
#include "gnr_picture/FloatPicBufAPI/LxPackedLinePairs.h"
#include "gnr_picture/FloatPicBufAPI/LxTiledPositions.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/PicBufAPI/LxPicBufPrepare.h"
#include "w32_system/memory/LxAlloc.h"

namespace
{

constexpr double kDegreesToRadians = 0.017453292519943334;
constexpr double kRadiansToDegrees = 57.29577951308232;

// Into [0, 360), as every rotation angle.
double normalisedDegrees(double angle)
{
    const double a = std::fmod(angle, 360.0);
    return a < 0.0 ? (a + 360.0 < 360.0 ? a + 360.0 : 0.0) : a;
}

bool usableSource(const SLxPicBuf* dst, const SLxPicBuf* src)
{
    return CLxPicBufAPI::Check(dst, src, eLxCheckSizeBitsComps) && src->uiComps == 1 &&
           src->uiBpc >= 1 && src->uiBpc <= 16 && lxpicbuf::coversFormat(dst) &&
           lxpicbuf::coversFormat(src);
}

// --- Through the 2-D transform -------------------------------------------------

// -1 multiplies by -i, 1 by +i, 0 leaves the position: the direction of
// (du, dv) in degrees plus 180 against angle +- 90 (and those +- 360).
int literalSense(int64_t du, int64_t dv, double degrees)
{
    const double a = std::atan2(double(dv), double(du)) * kRadiansToDegrees + 180.0;
    const double lo = degrees - 90.0, hi = degrees + 90.0;
    for (double shift : {0.0, 360.0, -360.0})
        if (std::fabs(a - (lo + shift)) < 0.00001 || std::fabs(a - (hi + shift)) < 0.00001)
            return 0;
    for (double shift : {0.0, 360.0, -360.0})
        if (a > lo + shift && a < hi + shift)
            return -1;
    return 1;
}

// The filter at each spectrum position (zero frequency at line and column
// 0) as if its quadrants were swapped to put it at (W / 2, H / 2). The
// direction turned by 180 degrees lies within 90 degrees of the angle
// where du cos + dv sin < 0; only positions whose distance from the
// dividing line is below 1e-5 of their radius (far wider than the 1e-5
// degrees the comparison allows) are compared in degrees.
struct Direction {
    double degrees, c, s;
    uint32_t w, h;
    std::vector<double> across; // du of every column

    Direction(uint32_t columns, uint32_t lines, double angle)
        : degrees(angle), c(std::cos(angle * kDegreesToRadians)),
          s(std::sin(angle * kDegreesToRadians)), w(columns), h(lines), across(columns)
    {
        for (uint32_t x = 0; x < w; ++x)
            across[x] = centred(x, w);
    }

    static double centred(uint32_t k, uint32_t n)
    {
        return double(int64_t((k + n / 2) & (n - 1)) - int64_t(n / 2));
    }

    int sense(double du, double dv) const
    {
        const double dist = du * c + dv * s;
        const double r2 = du * du + dv * dv;
        if (dist * dist > 1e-10 * r2)
            return dist < 0.0 ? -1 : 1;
        return r2 == 0.0 ? 0 : literalSense(int64_t(du), int64_t(dv), degrees);
    }

    // Only the real part of the inverse transform is kept, which is the
    // inverse of the spectrum's Hermitian part: the factor (-i, +i or 1 for
    // sense -1, 1, 0) averaged with the conjugate of its mirror's. Off the
    // dividing line and the lines of the highest frequencies (-W / 2 and
    // -H / 2 are their own mirrors) the mirror's sense is the opposite and
    // the factor is its own.
    lxpic::SpectrumFactor at(uint32_t y, uint32_t x) const
    {
        const double du = across[x], dv = centred(y, h);
        const double dist = du * c + dv * s;
        const double r2 = du * du + dv * dv;
        const double u0 = -double(w / 2), v0 = -double(h / 2);
        if (du != u0 && dv != v0 && dist * dist > 1e-10 * r2)
            return {0.0f, dist < 0.0 ? -1.0f : 1.0f};
        const int here = sense(du, dv);
        const int there = sense(du == u0 ? du : -du, dv == v0 ? dv : -dv);
        return {0.5f * float((here == 0) + (there == 0)), 0.5f * float(here - there)};
    }

    // The factors of columns first .. end - 1 of line y. Off the dividing
    // line and the highest frequencies, the sign of the distance, taken for
    // all columns in one simple loop; the few others, marked there, one by
    // one.
    void operator()(uint32_t y, uint32_t first, uint32_t end, lxpic::SpectrumFactor* out) const
    {
        const double dv = centred(y, h);
        const double u0 = -double(w / 2);
        if (dv == -double(h / 2)) {
            for (uint32_t x = first; x < end; ++x)
                out[x - first] = at(y, x);
            return;
        }
        const double dvs = dv * s, dv2 = dv * dv;
        uint32_t marked = 0;
        for (uint32_t x = first; x < end; ++x) {
            const double du = across[x];
            const double dist = du * c + dvs;
            const bool slow = du == u0 || !(dist * dist > 1e-10 * (du * du + dv2));
            marked += slow;
            out[x - first] = {slow ? 1.0f : 0.0f, dist < 0.0 ? -1.0f : 1.0f};
        }
        for (uint32_t x = first; marked > 0; ++x)
            if (out[x - first].re != 0.0f) {
                out[x - first] = at(y, x);
                --marked;
            }
    }
};

// The source's lines 2y and 2y + 1 of the tiling as the real and imaginary
// parts of packed line y.
struct TiledSource {
    const SLxPicBuf* src;
    uint32_t width;
    float* samples[2];
    const std::vector<uint32_t>& fromColumn;
    const std::vector<uint32_t>& fromLine;
    uint32_t converted[2] = {UINT32_MAX, UINT32_MAX};

    // Source line sy as floats: each sample's value, as ExtractRGBtoFloatAP
    // takes one component (8 to 16 bits here).
    const float* line(int part, uint32_t sy)
    {
        float* to = samples[part];
        if (converted[part] == sy)
            return to;
        converted[part] = sy;
        const uint8_t* from =
            static_cast<const uint8_t*>(src->pData) + size_t(sy) * src->uiWidthBytes;
        if (src->uiBpc <= 8)
            std::copy(from, from + width, to);
        else
            std::copy_n(reinterpret_cast<const uint16_t*>(from), width, to);
        return to;
    }
    static void make(void* context, uint32_t y, float* line)
    {
        auto& self = *static_cast<TiledSource*>(context);
        const float* re = self.line(0, self.fromLine[2 * y]);
        const float* im = self.line(1, self.fromLine[2 * y + 1]);
        // The tiling takes the source's columns in runs up to its last one.
        const size_t n = self.fromColumn.size();
        for (size_t x = 0; x < n;) {
            const uint32_t start = self.fromColumn[x];
            const size_t run = std::min<size_t>(n - x, self.width - start);
            float* to = line + 2 * x;
            for (size_t k = 0; k < run; ++k) {
                to[2 * k] = re[start + k];
                to[2 * k + 1] = im[start + k];
            }
            x += run;
        }
    }
};

// The centre window of the inverse transform's lines into the destination's
// samples, band by band as the transform hands them over: line y of the
// result is the real (even y) or imaginary (odd y) part of packed line y /
// 2; scaled, values of 0 or below held at 0, none above the depth, then
// stored as ExtractFloatAPtoRGB stores them, trunc(v + 0.5) held to the
// depth (v lies within 0 .. top here).
struct WindowOut {
    SLxPicBuf* dst;
    uint32_t x0, y0;
    float scale, top;

    // Four samples at a time. maxps and minps choose as the comparisons do
    // (max(v, 0) is 0 for v of 0 or below, without a branch on the sign,
    // which is noise where results are held at 0); the truncated values,
    // within 0 .. 65535, pack into bytes or words.
    template <class T>
    void store(const float* line, uint32_t y, uint32_t first, uint32_t end, uint32_t from) const
    {
        T* const d =
            reinterpret_cast<T*>(static_cast<uint8_t*>(dst->pData) + size_t(y) * dst->uiWidthBytes);
        const __m128 s = _mm_set1_ps(scale), t = _mm_set1_ps(top), half = _mm_set1_ps(0.5f);
        const float* p = line + (2 * first - from);
        uint32_t x = first;
        for (; x + 4 <= end; x += 4, p += 8) {
            // p[0], p[2] from the first load, p[4], p[6] from the second,
            // which reads no further.
            const __m128 v = _mm_mul_ps(
                _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 3), _MM_SHUFFLE(3, 1, 2, 0)), s);
            const __m128 held = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), t);
            const __m128i n = _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(held, half), t));
            if (sizeof(T) == 1) {
                const __m128i words = _mm_packs_epi32(n, n);
                const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
                std::memcpy(d + (x - x0), &bytes, 4);
            } else {
                // Words less 32768 pack with signed saturation.
                const __m128i centred = _mm_sub_epi32(n, _mm_set1_epi32(32768));
                const __m128i words =
                    _mm_xor_si128(_mm_packs_epi32(centred, centred), _mm_set1_epi16(-32768));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(d + (x - x0)), words);
            }
        }
        for (; x < end; ++x, p += 2) {
            const float v = *p * scale;
            const float held = v > 0.0f ? std::min(v, top) : 0.0f;
            d[x - x0] = T(std::min(held + 0.5f, top));
        }
    }

    static void band(void* context, float* const* rows, uint32_t, uint32_t from, uint32_t count)
    {
        const auto& self = *static_cast<const WindowOut*>(context);
        // Complex positions from / 2 .. (from + count) / 2 of the lines.
        const uint32_t first = std::max(from / 2, self.x0);
        const uint32_t end = std::min((from + count) / 2, self.x0 + self.dst->uiWidth);
        for (uint32_t y = 0; first < end && y < self.dst->uiHeight; ++y) {
            const uint32_t line = self.y0 + y;
            const float* part = rows[line / 2] + line % 2;
            if (self.dst->uiBpc <= 8)
                self.store<uint8_t>(part, y, first, end, from);
            else
                self.store<uint16_t>(part, y, first, end, from);
        }
    }
};

// --- Line by line ------------------------------------------------------------------

// The 1-D transform of one run of samples, resampled to a power of two and
// back; the buffers are kept between runs.
class LineTransform
{
  public:
    explicit LineTransform(uint32_t bits) : m_top(double(CLxPicMemAPI::CalcUintMax(bits))) {}

    // count samples from first, step samples apart. false without memory.
    template <class T> bool run(T* first, size_t count, ptrdiff_t step)
    {
        if (count == 0)
            return true;
        uint32_t n = 1;
        CLxFloatPicMemAPI::Powerof2(uint32_t(count), nullptr, &n);
        try {
            m_re.resize(n);
            m_im.resize(n);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (size_t k = 0; k < n; ++k)
            m_re[k] = float(first[ptrdiff_t(k * count / n) * step]);
        std::fill(m_im.begin(), m_im.begin() + n, 0.0f);
        CLxFloatPicMemAPI::FFT_1Dx2pn(m_re.data(), m_im.data(), 1, n);
        m_re[0] = m_im[0] = 0.0f;
        for (size_t k = 1; k < n; ++k) {
            const float re = m_re[k], im = m_im[k];
            if (k < n / 2) {
                m_re[k] = im;
                m_im[k] = -re;
            } else {
                m_re[k] = -im;
                m_im[k] = re;
            }
        }
        CLxFloatPicMemAPI::FFT_1Dx2pn(m_re.data(), m_im.data(), 0, n);
        for (size_t k = 0; k < count; ++k) {
            const double v = std::trunc(double(m_re[k * n / count]));
            first[ptrdiff_t(k) * step] = T(v > 0.0 ? std::min(v, m_top) : 0.0);
        }
        return true;
    }

  private:
    double m_top;
    std::vector<float> m_re, m_im;
};

template <class T> T* sampleAt(const SLxPicBuf& pic, int64_t x, int64_t y)
{
    return reinterpret_cast<T*>(static_cast<uint8_t*>(pic.pData) + size_t(y) * pic.uiWidthBytes) +
           x;
}

// Every diagonal one line down and one column right per step: those from
// the first column, then those from the first line; each ends at the last
// column or line, whichever it meets first.
template <class T> int diagonals(SLxPicBuf& pic)
{
    LineTransform line(pic.uiBpc);
    const int64_t w = pic.uiWidth, h = pic.uiHeight;
    const ptrdiff_t step = ptrdiff_t(pic.uiWidthBytes / sizeof(T)) + 1;
    for (int64_t y = 0; y < h; ++y)
        if (!line.run(sampleAt<T>(pic, 0, y), size_t(std::min(w, h - y)), step))
            return -3;
    for (int64_t x = 1; x < w; ++x)
        if (!line.run(sampleAt<T>(pic, x, 0), size_t(std::min(w - x, h)), step))
            return -3;
    return 0;
}

template <class T>
int spans(SLxPicBuf& pic, const std::vector<SLxIPoint>& left, const std::vector<SLxIPoint>& right,
          int count)
{
    LineTransform line(pic.uiBpc);
    for (int i = 0; i < count; ++i) {
        const SLxIPoint a = left[size_t(i)], b = right[size_t(i)];
        if (b.x >= a.x && !line.run(sampleAt<T>(pic, a.x, a.y), size_t(b.x - a.x + 1), 1))
            return -3;
    }
    return 0;
}

constexpr uint32_t kLongestLine = 4096;

int hilbertDiagonal(SLxPicBuf* dst, const SLxPicBuf* src)
{
    if (src->uiHeight >= kLongestLine)
        return -2;
    lxpicbuf::CLxPicBufReplacement copy;
    if (const int st = CLxPicBufAPI::ReinitAndCopy(copy.get(), src); st != 0)
        return st;
    const int st =
        src->uiBpc == 8 ? diagonals<uint8_t>(*copy.get()) : diagonals<uint16_t>(*copy.get());
    if (st != 0)
        return st;
    return CLxPicBufAPI::Smooth(dst, copy.get(), &CLxPicBufAPI::Square3);
}

int hilbertRotated(SLxPicBuf* dst, const SLxPicBuf* src, double degrees)
{
    uint32_t w = 0, h = 0;
    if (const int st =
            CLxPicMemAPI::RotateGetDestSize(&w, &h, src->uiWidth, src->uiHeight, degrees);
        st != 0)
        return st;
    if (std::sqrt(double(w) * w + double(h) * h) >= kLongestLine)
        return -2;
    lxpicbuf::CLxPicBufReplacement work;
    if (work.allocate(w, h, src->uiBpc, 1, true) != 0)
        return -3;
    // One entry per line of the work picture, the most the rotation reports.
    std::vector<SLxIPoint> left, right;
    try {
        left.resize(h);
        right.resize(h);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    int count = 0;
    SLxPicBuf* pic = work.get();
    int st = CLxPicBufAPI::RotateGeneral_LIN(
        pic, src, SLxDPoint{w / 2.0 - 0.5, h / 2.0 - 0.5},
        SLxDPoint{src->uiWidth / 2.0 - 0.5, src->uiHeight / 2.0 - 0.5}, degrees, left.data(),
        right.data(), &count);
    if (st == 0)
        st = src->uiBpc == 8 ? spans<uint8_t>(*pic, left, right, count)
                             : spans<uint16_t>(*pic, left, right, count);
    if (st != 0)
        return st;
    // The turn back leaves the corners the truncated work size cuts off.
    for (uint32_t y = 0; y < dst->uiHeight; ++y)
        std::memset(lxpicbuf::pixelAddress(*dst, 0, y), 0, size_t(lxpicbuf::lineBytes(*dst)));
    return CLxPicBufAPI::RotateBuf_LIN(dst, pic, -degrees);
}

// The checks both transforms make: a status, or kWork for a picture with
// samples to transform. Neither the float conversions nor the rotations and
// the smoothing take samples below 8 bits.
constexpr int kWork = 1;

int checkTransform(SLxPicBuf* dst, const SLxPicBuf* src, double angle)
{
    if (!usableSource(dst, src))
        return -9;
    if (!std::isfinite(angle))
        return -4;
    if (src->uiBpc < 8)
        return -2;
    return lxpicbuf::isEmpty(*src) ? 0 : kWork;
}

} // namespace

int CLxPicBufAPI::Hilbert(SLxPicBuf* dst, const SLxPicBuf* src, double angle)
{
    if (const int status = checkTransform(dst, src, angle); status != kWork)
        return status;
    const uint32_t width = src->uiWidth, height = src->uiHeight, bits = src->uiBpc;
    uint32_t w = 0, h = 0;
    CLxFloatPicMemAPI::Powerof2(width, nullptr, &w);
    CLxFloatPicMemAPI::Powerof2(height, nullptr, &h);
    if (w == 0 || h == 0)
        return -3;
    // The lines are transformed in pairs: a single line is tiled into two,
    // whose spectrum is the line's, doubled, on line 0 and nothing on line 1.
    h = std::max(h, 2u);
    // Twice W x H floats must fit the 32-bit sizes of the float planes.
    if (uint64_t(w) * h > (uint64_t(1) << 29))
        return -3;
    // The packed lines: kept for the thread, allocated when the size changes.
    const lxpic::ThreadComplexWork work(h / 2, 2 * w);
    float** lines = work.lines();
    if (!lines)
        return -3;
    std::vector<float> samples;
    std::vector<uint32_t> fromColumn, fromLine;
    std::unique_ptr<Direction> direction;
    try {
        samples.resize(2 * size_t(width));
        fromColumn = lxpic::tiledPositions(w, width);
        fromLine = lxpic::tiledPositions(h, height);
        direction = std::make_unique<Direction>(w, h, normalisedDegrees(angle));
    } catch (const std::bad_alloc&) {
        return -3;
    }
    // The source tiled (TilePad's periodic repetition around the centred
    // copy) into the packed lines as the transform takes them, a source line
    // converted once per run of work lines that take it.
    TiledSource tiled{src, width, {samples.data(), samples.data() + width}, fromColumn, fromLine};
    // Forward with exp(+...), inverse with exp(-...) scaled below.
    work.transform(1, lxpic::LineSource{&TiledSource::make, &tiled});
    lxpic::FilterPackedSpectrum(lines, h / 2, w, 1, *direction);
    const float scale = float(1.0 / (2.0 * double(w) * h));
    const float top = float(CLxPicMemAPI::CalcUintMax(bits));
    WindowOut out{dst, (w - width) / 2, (h - height) / 2, scale, top};
    work.transform(-1, lxpic::TransformedBands{&WindowOut::band, &out, false});
    return 0;
}

int CLxPicBufAPI::Hilbert_OLD(SLxPicBuf* dst, const SLxPicBuf* src, double angle)
{
    if (const int status = checkTransform(dst, src, angle); status != kWork)
        return status;
    const double degrees = normalisedDegrees(angle);
    return degrees == 45.0 ? hilbertDiagonal(dst, src) : hilbertRotated(dst, src, degrees);
}
