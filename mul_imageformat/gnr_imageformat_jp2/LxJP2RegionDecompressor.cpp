#include "mul_imageformat/gnr_imageformat_jp2/LxJP2RegionDecompressor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "gnr_picture/LxThreadBlock.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Header.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SyccRow.h"

namespace
{

const char kPaletteInTransform[] =
    "It is illegal for a JP2 file to identify a code-stream component as index to a Palette "
    "lookup table, if the component is also part of a code-stream colour transform (RCT or ICT).";
const char kTransformGeometry[] =
    "The code-stream incorrectly identifies the use of a colour transform when the components "
    "have different sub-sampling or alignment properties.";
const char kHighDepth[] = "Cannot use 16-bit representation with high bit-depth data";

// A centred sample of `bits` bits to 13 fraction bits.
inline int32_t ToFixed(int32_t centred, int bits)
{
    return bits < 13 ? int32_t(uint32_t(centred) << (13 - bits)) : centred >> (bits - 13);
}

inline uint8_t FixedTo8(int32_t f)
{
    return LX_Jp2FixedTo8(f);
}

inline int32_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return int32_t(v < lo ? lo : v > hi ? hi : v);
}

inline void Store16(uint8_t* p, int32_t v)
{
    const uint16_t u = uint16_t(v);
    memcpy(p, &u, 2);
}

} // namespace

SLxJ2KWindow LX_J2KOutputWindow(const SLxJ2KHeader& header, const SLxJ2KArea& area, uint32_t reduce)
{
    SLxJ2KHeader grid;
    grid.uiX0 = header.uiX0;
    grid.uiY0 = header.uiY0;
    grid.uiX1 = header.uiX1;
    grid.uiY1 = header.uiY1;
    grid.components.resize(1);
    return LX_J2KComponentWindow(grid, 0, area, reduce);
}

void RegionDecompressor::SetChannelMapping(jp2_file_source* source, const SLxJ2KHeader& header)
{
    m_channels.clear();
    m_components = header.components;
    m_colour = nullptr;
    m_colourCount = 0;
    const uint32_t n = uint32_t(header.components.size());
    std::vector<bool> used(n, false);
    jp2_channels* channels = source ? source->access_channels() : nullptr;
    jp2_palette_info* palette = source ? source->access_palette() : nullptr;
    if (channels && channels->get_num_colours() > 0) {
        m_colour = source->access_colour();
        for (int c = 0; c < channels->get_num_colours(); ++c) {
            const int component = channels->get_component(jp2_colour_intensity, c);
            if (component < 0 || uint32_t(component) >= n)
                throw CLxJP2ErrorException("The channel mapping names a missing component.", -9);
            SLxJP2ChannelMap map;
            map.iComponent = component;
            const int lut = channels->get_lut(jp2_colour_intensity, c);
            if (lut >= 0) {
                if (!palette || uint32_t(lut) >= palette->get_num_luts() ||
                    palette->get_num_entries() == 0)
                    throw CLxJP2ErrorException("The channel mapping names a missing palette.", -9);
                map.pLut = palette->get_lut(uint32_t(lut));
                map.uiLutEntries = palette->get_num_entries();
                map.iLutDepth = palette->get_bit_depth(uint32_t(lut));
            }
            used[uint32_t(component)] = true;
            m_channels.push_back(map);
        }
        m_colourCount = uint32_t(m_channels.size());
        // Opacity is no part of the picture.
        for (int f = jp2_opacity; f <= jp2_premultiplied_opacity; ++f)
            for (int c = 0; c < 3; ++c) {
                const int component = channels->get_component(f, c);
                if (component >= 0 && uint32_t(component) < n)
                    used[uint32_t(component)] = true;
            }
    }
    for (uint32_t c = 0; c < n; ++c)
        if (!used[c]) {
            SLxJP2ChannelMap map;
            map.iComponent = int(c);
            m_channels.push_back(map);
        }
}

int RegionDecompressor::GetChannelDepth(uint32_t channel) const
{
    if (channel >= m_channels.size())
        return 0;
    const SLxJP2ChannelMap& m = m_channels[channel];
    if (m.pLut)
        return m.iLutDepth < 0 ? -m.iLutDepth : m.iLutDepth;
    return m_components[size_t(m.iComponent)].iPrecision;
}

bool RegionDecompressor::GetChannelSigned(uint32_t channel) const
{
    if (channel >= m_channels.size())
        return false;
    const SLxJP2ChannelMap& m = m_channels[channel];
    return m.pLut ? m.iLutDepth < 0 : m_components[size_t(m.iComponent)].bSigned;
}

// Places the decoded blocks into the output. Each channel has a map from
// output columns and rows to samples of its component's decoded window;
// a block writes the pixels whose samples it holds, a row at a time: the
// samples a row takes are brought to the output first, then repeated over
// the columns of a sub-sampled channel. Colour conversion needs every
// channel at each pixel: a block that holds the whole output is converted
// row by row; otherwise the channels are gathered first in 13 fraction
// bits and converted and written at the end.
class RegionDecompressor::Sink : public jp2_block_sink
{
  public:
    Sink(const RegionDecompressor& owner, const SLxJ2KHeader& header, const Output& output,
         const SLxJ2KArea& area, const SLxJ2KArea& decoded, uint32_t reduce, bool convert)
        : m_owner(owner), m_header(header), m_out(output), m_convert(convert)
    {
        const SLxJ2KWindow out = LX_J2KOutputWindow(header, area, reduce);
        const SLxJ2KArea whole{0, 0, header.Width(), header.Height()};
        const uint32_t n = uint32_t(owner.m_channels.size());
        for (uint32_t ch = 0; ch < n; ++ch) {
            const uint32_t k = uint32_t(owner.m_channels[ch].iComponent);
            const SLxJ2KComponent& c = header.components[k];
            const SLxJ2KWindow image = LX_J2KComponentWindow(header, k, whole, reduce);
            const SLxJ2KWindow window = LX_J2KComponentWindow(header, k, decoded, reduce);
            Map map;
            map.cols = Indices(out.uiX0, m_out.uiWidth, c.uiDx, image.uiX0, image.uiX1, window.uiX0,
                               window.uiX1);
            map.rows = Indices(out.uiY0, m_out.uiHeight, c.uiDy, image.uiY0, image.uiY1,
                               window.uiY0, window.uiY1);
            map.consecutive = true;
            for (size_t x = 1; x < map.cols.size(); ++x)
                map.consecutive = map.consecutive && map.cols[x] == map.cols[x - 1] + 1;
            m_maps.push_back(std::move(map));
            m_tables.push_back(BuildTable(ch));
        }
        // A row's samples before repetition: at most a row of the output.
        m_run.resize(size_t(m_out.uiWidth) * (m_convert ? sizeof(int16_t) : m_out.uiBits / 8));
        if (m_convert) {
            m_rows.resize(size_t(n) * m_out.uiWidth);
            m_colours.resize(3 * size_t(m_out.uiWidth));
            m_icc.resize(3 * size_t(m_out.uiWidth));
        }
    }

    void Block(const std::vector<SLxJ2KPlane>& planes) override
    {
        const uint32_t n = uint32_t(m_owner.m_channels.size());
        if (m_convert && m_written == 0 && CoversOutput(planes))
            return ConvertBlock(planes);
        for (uint32_t ch = 0; ch < n; ++ch)
            BlockChannel(ch, planes[size_t(m_owner.m_channels[ch].iComponent)]);
    }

    // Converts the gathered channels and writes them. Every pixel of every
    // channel must have had its sample.
    void Finish()
    {
        if (m_written != uint64_t(m_owner.m_channels.size()) * m_out.uiWidth * m_out.uiHeight)
            throw CLxJP2ErrorException("The codestream does not cover the region.", -9);
        if (!m_gathered)
            return;
        const size_t plane = size_t(m_out.uiWidth) * m_out.uiHeight;
        for (uint32_t y = 0; y < m_out.uiHeight; ++y)
            ConvertRowOut(m_gathered->as<int16_t>() + size_t(y) * m_out.uiWidth, plane, y);
    }

  private:
    // Output columns (or rows) to window-relative sample indices.
    struct Map {
        std::vector<uint32_t> cols, rows;
        bool consecutive = false; // cols[x + 1] = cols[x] + 1
    };
    // For 8-bit output of a plain channel of at most 16 bits: the output byte
    // of every sample value (indexed by value + offset).
    struct Table {
        std::vector<uint8_t> bytes;
        int32_t offset = 0;
    };
    // The output columns [x0, x1) and rows [y0, y1) whose samples a plane
    // holds.
    struct Span {
        uint32_t x0, x1, y0, y1;
        bool empty() const { return x0 >= x1 || y0 >= y1; }
    };
    // The purpose of the thread's block of gathered channels.
    struct GatheredChannels;

    // Output positions from `first` (on the reduced reference grid) take
    // sample floor(position / sub-sampling), held to the image's samples
    // [lo, hi), relative to the decoded window [w0, w1).
    static std::vector<uint32_t> Indices(uint32_t first, uint32_t count, uint32_t sub, uint32_t lo,
                                         uint32_t hi, uint32_t w0, uint32_t w1)
    {
        if (hi <= lo || w1 <= w0)
            throw CLxJP2ErrorException("A component has no samples in the region.", -9);
        std::vector<uint32_t> out(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t s =
                std::clamp<uint64_t>((uint64_t(first) + i) / sub, lo, uint64_t(hi) - 1);
            if (s < w0 || s >= w1)
                throw CLxJP2ErrorException("A component's samples do not cover the region.", -9);
            out[i] = uint32_t(s - w0);
        }
        return out;
    }

    Table BuildTable(uint32_t ch) const
    {
        Table t;
        const SLxJP2ChannelMap& m = m_owner.m_channels[ch];
        const SLxJ2KComponent& c = m_header.components[size_t(m.iComponent)];
        if (m_out.uiBits != 8 || m_convert || m.pLut || c.iPrecision > 16)
            return t;
        const int32_t count = int32_t(1) << c.iPrecision;
        t.offset = c.bSigned ? count / 2 : 0;
        t.bytes.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            t.bytes[size_t(i)] = FixedTo8(Fixed(ch, i - t.offset));
        return t;
    }

    // The channel's sample (component value v) in 13 fraction bits.
    int32_t Fixed(uint32_t ch, int32_t v) const
    {
        const SLxJP2ChannelMap& m = m_owner.m_channels[ch];
        const SLxJ2KComponent& c = m_header.components[size_t(m.iComponent)];
        if (m.pLut) {
            const int32_t index = Clamp(v, 0, int64_t(m.uiLutEntries) - 1);
            return m.pLut[index] >> 19;
        }
        const int32_t centred =
            c.bSigned ? v : int32_t(int64_t(v) - (int64_t(1) << (c.iPrecision - 1)));
        return ToFixed(centred, c.iPrecision);
    }

    // A plain channel's sample at 16-bit output (at most 16 bits): held to
    // its depth and, when signed, offset into the unsigned range.
    struct Plain16 {
        int32_t lo, hi, offset;
        int32_t operator()(int32_t v) const { return (v < lo ? lo : v > hi ? hi : v) + offset; }
    };
    Plain16 Plain16Of(uint32_t ch) const
    {
        const SLxJ2KComponent& c = m_header.components[size_t(m_owner.m_channels[ch].iComponent)];
        const int32_t top = int32_t(1) << c.iPrecision;
        const int32_t offset = c.bSigned ? top / 2 : 0;
        return {-offset, top - 1 - offset, offset};
    }

    // The channel's sample at 16-bit output: its own depth, unsigned.
    int32_t Value16(uint32_t ch, int32_t v) const
    {
        const SLxJP2ChannelMap& m = m_owner.m_channels[ch];
        if (!m.pLut)
            return Plain16Of(ch)(v);
        const int32_t index = Clamp(v, 0, int64_t(m.uiLutEntries) - 1);
        const int bits = m.iLutDepth < 0 ? -m.iLutDepth : m.iLutDepth;
        return (m.pLut[index] >> (32 - bits)) + (int32_t(1) << (bits - 1));
    }

    uint8_t* At(uint32_t x, uint32_t y, uint32_t ch) const
    {
        return m_out.pBuffer + size_t(y) * m_out.uiStride +
               (size_t(x) * m_out.uiSamplesPerPixel + m_out.sampleOfChannel[ch]) *
                   (m_out.uiBits / 8);
    }

    // Bytes from one output pixel to the next.
    size_t PixelStep() const { return size_t(m_out.uiSamplesPerPixel) * (m_out.uiBits / 8); }

    // Whether the output is pixels of three samples, channels 0, 1 and 2
    // (R, G, B) stored B, G, R.
    bool BgrPixels() const
    {
        return m_out.uiSamplesPerPixel == 3 && m_out.sampleOfChannel[0] == 2 &&
               m_out.sampleOfChannel[1] == 1 && m_out.sampleOfChannel[2] == 0;
    }

    // Samples of planes whose start need not be aligned for their type.
    template <class S> static int32_t Load(const uint8_t* p, uint32_t x)
    {
        S v;
        memcpy(&v, p + size_t(x) * sizeof(S), sizeof(S));
        return int32_t(v);
    }

    // Calls f with the plane's sample type.
    template <class F> static void WithSampleType(const SLxJ2KPlane& plane, F&& f)
    {
        switch (plane.uiBytes) {
        case 1:
            if (plane.bSigned)
                f(int8_t());
            else
                f(uint8_t());
            break;
        case 2:
            if (plane.bSigned)
                f(int16_t());
            else
                f(uint16_t());
            break;
        default:
            f(int32_t());
            break;
        }
    }

    // `count` consecutive samples of one sample type to the output.
    template <class S>
    void RowOut(uint32_t ch, const uint8_t* src, uint32_t count, uint8_t* dst, size_t step) const
    {
        const Table& table = m_tables[ch];
        if (!table.bytes.empty()) {
            const int32_t top = int32_t(table.bytes.size()) - 1;
            const uint8_t* bytes = table.bytes.data();
            const int32_t offset = table.offset;
            for (uint32_t x = 0; x < count; ++x, dst += step) {
                const int32_t i = Load<S>(src, x) + offset;
                *dst = bytes[i < 0 ? 0 : i > top ? top : i];
            }
        } else if (m_out.uiBits == 8) {
            for (uint32_t x = 0; x < count; ++x, dst += step)
                *dst = FixedTo8(Fixed(ch, Load<S>(src, x)));
        } else if (!m_owner.m_channels[ch].pLut) {
            // Value16 with its lookups out of the loop.
            const Plain16 plain = Plain16Of(ch);
            for (uint32_t x = 0; x < count; ++x, dst += step)
                Store16(dst, plain(Load<S>(src, x)));
        } else {
            for (uint32_t x = 0; x < count; ++x, dst += step)
                Store16(dst, Value16(ch, Load<S>(src, x)));
        }
    }

    // `count` consecutive samples in 13 fraction bits, held to 16 bits.
    template <class S>
    void FixedRun(uint32_t ch, const uint8_t* src, uint32_t count, int16_t* __restrict dst) const
    {
        const SLxJP2ChannelMap& m = m_owner.m_channels[ch];
        if (m.pLut) {
            for (uint32_t x = 0; x < count; ++x)
                dst[x] = int16_t(Clamp(Fixed(ch, Load<S>(src, x)), -32768, 32767));
            return;
        }
        // Fixed with its lookups out of the loop.
        const SLxJ2KComponent& c = m_header.components[size_t(m.iComponent)];
        const int bits = c.iPrecision;
        const int64_t half = c.bSigned ? 0 : int64_t(1) << (bits - 1);
        if (bits < 13) {
            const int shift = 13 - bits;
            for (uint32_t x = 0; x < count; ++x) {
                const int32_t centred = int32_t(int64_t(Load<S>(src, x)) - half);
                dst[x] = int16_t(Clamp(int32_t(uint32_t(centred) << shift), -32768, 32767));
            }
        } else {
            const int shift = bits - 13;
            for (uint32_t x = 0; x < count; ++x) {
                const int32_t centred = int32_t(int64_t(Load<S>(src, x)) - half);
                dst[x] = int16_t(Clamp(centred >> shift, -32768, 32767));
            }
        }
    }

    // The plane's samples of output columns [x0, x1) of sample row sy:
    // where is the start of the first one, and how many there are (the
    // columns of a sub-sampled channel repeat them).
    std::pair<const uint8_t*, uint32_t> Run(const Map& map, const SLxJ2KPlane& plane, uint32_t sy,
                                            uint32_t x0, uint32_t x1) const
    {
        const uint8_t* first =
            plane.pData + (size_t(sy) * plane.uiWidth + (map.cols[x0] - plane.uiX)) * plane.uiBytes;
        return {first, map.cols[x1 - 1] - map.cols[x0] + 1};
    }

    // Output columns [x0, x1) of a channel in 13 fraction bits, held to 16
    // bits, from sample row sy of the plane.
    void FixedRow(uint32_t ch, const SLxJ2KPlane& plane, uint32_t sy, uint32_t x0, uint32_t x1,
                  int16_t* dst)
    {
        const Map& map = m_maps[ch];
        // Named, not bound: lambdas cannot capture structured bindings before C++20.
        const std::pair<const uint8_t*, uint32_t> samples = Run(map, plane, sy, x0, x1);
        const uint8_t* src = samples.first;
        const uint32_t count = samples.second;
        int16_t* run = map.consecutive ? dst : reinterpret_cast<int16_t*>(m_run.data());
        WithSampleType(plane, [&](auto type) { FixedRun<decltype(type)>(ch, src, count, run); });
        if (map.consecutive)
            return;
        const uint32_t* cols = map.cols.data() + x0;
        const uint32_t base = cols[0];
        for (uint32_t x = 0; x < x1 - x0; ++x)
            dst[x] = run[cols[x] - base];
    }

    // Output columns [x0, x1) of row y of a channel written from sample row
    // sy of the plane.
    void RowOut(uint32_t ch, const SLxJ2KPlane& plane, uint32_t sy, uint32_t x0, uint32_t x1,
                uint32_t y)
    {
        const Map& map = m_maps[ch];
        // Named, not bound: lambdas cannot capture structured bindings before C++20.
        const std::pair<const uint8_t*, uint32_t> samples = Run(map, plane, sy, x0, x1);
        const uint8_t* src = samples.first;
        const uint32_t count = samples.second;
        const size_t step = PixelStep();
        uint8_t* dst = At(x0, y, ch);
        if (map.consecutive) {
            WithSampleType(plane,
                           [&](auto type) { RowOut<decltype(type)>(ch, src, count, dst, step); });
            return;
        }
        // The samples in output form side by side, then repeated.
        const size_t bytes = m_out.uiBits / 8;
        uint8_t* run = m_run.data();
        WithSampleType(plane,
                       [&](auto type) { RowOut<decltype(type)>(ch, src, count, run, bytes); });
        const uint32_t* cols = map.cols.data() + x0;
        const uint32_t base = cols[0];
        if (bytes == 1)
            for (uint32_t x = 0; x < x1 - x0; ++x, dst += step)
                *dst = run[cols[x] - base];
        else
            for (uint32_t x = 0; x < x1 - x0; ++x, dst += step)
                memcpy(dst, run + 2 * size_t(cols[x] - base), 2);
    }

    Span SpanOf(uint32_t ch, const SLxJ2KPlane& plane) const
    {
        const Map& map = m_maps[ch];
        const auto range = [](const std::vector<uint32_t>& v, uint32_t from, uint32_t count) {
            const auto lo = std::lower_bound(v.begin(), v.end(), from);
            const auto hi = std::lower_bound(lo, v.end(), from + count);
            return std::make_pair(uint32_t(lo - v.begin()), uint32_t(hi - v.begin()));
        };
        const auto [x0, x1] = range(map.cols, plane.uiX, plane.uiWidth);
        const auto [y0, y1] = range(map.rows, plane.uiY, plane.uiHeight);
        return {x0, x1, y0, y1};
    }

    // Whether the planes hold every sample of the output, of every channel.
    bool CoversOutput(const std::vector<SLxJ2KPlane>& planes) const
    {
        for (uint32_t ch = 0; ch < m_owner.m_channels.size(); ++ch) {
            const Span s = SpanOf(ch, planes[size_t(m_owner.m_channels[ch].iComponent)]);
            if (s.x0 != 0 || s.x1 != m_out.uiWidth || s.y0 != 0 || s.y1 != m_out.uiHeight)
                return false;
        }
        return true;
    }

    // The whole output from one block, converted a row at a time.
    void ConvertBlock(const std::vector<SLxJ2KPlane>& planes)
    {
        const uint32_t n = uint32_t(m_owner.m_channels.size()), width = m_out.uiWidth;
        for (uint32_t y = 0; y < m_out.uiHeight; ++y) {
            for (uint32_t ch = 0; ch < n; ++ch) {
                const SLxJ2KPlane& plane = planes[size_t(m_owner.m_channels[ch].iComponent)];
                FixedRow(ch, plane, m_maps[ch].rows[y] - plane.uiY, 0, width,
                         m_rows.data() + size_t(ch) * width);
            }
            ConvertRowOut(m_rows.data(), width, y);
        }
        m_written = uint64_t(n) * width * m_out.uiHeight;
    }

    void BlockChannel(uint32_t ch, const SLxJ2KPlane& plane)
    {
        const Span s = SpanOf(ch, plane);
        if (s.empty())
            return;
        m_written += uint64_t(s.x1 - s.x0) * (s.y1 - s.y0);
        const Map& map = m_maps[ch];
        if (m_convert && !m_gathered) {
            const size_t n = m_owner.m_channels.size();
            m_gathered = std::make_unique<lxpic::ThreadBlock<GatheredChannels>>(
                sizeof(int16_t) * n * m_out.uiWidth * m_out.uiHeight);
            if (!m_gathered->as<int16_t>())
                throw std::bad_alloc();
        }
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            const uint32_t sy = map.rows[y] - plane.uiY;
            if (m_convert)
                FixedRow(ch, plane, sy, s.x0, s.x1,
                         m_gathered->as<int16_t>() + Gathered(ch, s.x0, y));
            else
                RowOut(ch, plane, sy, s.x0, s.x1, y);
        }
    }

    size_t Gathered(uint32_t ch, uint32_t x, uint32_t y) const
    {
        return (size_t(ch) * m_out.uiHeight + y) * m_out.uiWidth + x;
    }

    // One row of the channels in 13 fraction bits written to output row y:
    // channel ch's samples start ch x `apart` after `rows`. The colours are
    // turned into R, G, B first: sYCC by its matrix, ICC colour through
    // sRGB.
    void ConvertRowOut(const int16_t* rows, size_t apart, uint32_t y)
    {
        const uint32_t n = uint32_t(m_owner.m_channels.size()), width = m_out.uiWidth;
        jp2_colour& colour = *m_owner.m_colour;
        int32_t* converted = m_colours.data();
        uint32_t colours = 3;
        if (colour.get_space() == eJp2sYCC && n == 3 && BgrPixels()) {
            uint8_t* bgr = At(0, y, 2);
            if (m_out.uiBits == 8) {
                LX_Jp2SyccRowTo8(rows, rows + apart, rows + 2 * apart, bgr, width);
                return;
            }
            const int bits = m_owner.GetChannelDepth(0);
            if (bits == m_owner.GetChannelDepth(1) && bits == m_owner.GetChannelDepth(2) &&
                reinterpret_cast<uintptr_t>(bgr) % alignof(uint16_t) == 0) {
                LX_Jp2SyccRowTo16(rows, rows + apart, rows + 2 * apart,
                                  reinterpret_cast<uint16_t*>(bgr), width, bits);
                return;
            }
        }
        if (colour.get_space() == eJp2sYCC) {
            LX_Jp2SyccRow(rows, rows + apart, rows + 2 * apart, converted, converted + width,
                          converted + 2 * size_t(width), width);
        } else {
            colours = colour.get_num_colours() >= 3 ? 3 : 1;
            int16_t* icc = m_icc.data();
            for (uint32_t c = 0; c < colours; ++c)
                std::copy(rows + c * apart, rows + c * apart + width, icc + size_t(c) * width);
            if (colours == 1)
                colour.convert_icc_to_srgb(icc, width);
            else
                colour.convert_icc_to_srgb(icc, icc + width, icc + 2 * size_t(width), width);
            std::copy(icc, icc + size_t(colours) * width, converted);
        }
        for (uint32_t ch = 0; ch < n; ++ch) {
            if (ch < colours)
                FixedOut(ch, converted + size_t(ch) * width, y);
            else
                FixedOut(ch, rows + ch * apart, y);
        }
    }

    // A row of a channel in 13 fraction bits to the output at its depth.
    template <class F> void FixedOut(uint32_t ch, const F* fixed, uint32_t y)
    {
        const size_t step = PixelStep();
        uint8_t* dst = At(0, y, ch);
        if (m_out.uiBits == 8) {
            for (uint32_t x = 0; x < m_out.uiWidth; ++x, dst += step)
                *dst = FixedTo8(fixed[x]);
            return;
        }
        const int bits = m_owner.GetChannelDepth(ch);
        for (uint32_t x = 0; x < m_out.uiWidth; ++x, dst += step)
            Store16(dst, LX_Jp2FixedToUnsigned(int32_t(fixed[x]), bits));
    }

    const RegionDecompressor& m_owner;
    const SLxJ2KHeader& m_header;
    const Output& m_out;
    bool m_convert;
    std::vector<Map> m_maps;
    std::vector<Table> m_tables;
    std::vector<uint8_t> m_run;     // a row's samples before repetition
    std::vector<int16_t> m_rows;    // a row of every channel, converting a whole block
    std::vector<int32_t> m_colours; // the converted colours of a row
    std::vector<int16_t> m_icc;     // the colours of a row through the ICC profile
    // The channels' planes of the output, where blocks come in parts.
    std::unique_ptr<lxpic::ThreadBlock<GatheredChannels>> m_gathered;
    uint64_t m_written = 0; // pixels of channels written
};

// A pixel takes the sample of each component that covers it, held to the
// image's samples: one left of or above the area, or, where the image
// starts part way through a sample's span, one right of or below it. The
// window of an area holds sample s (at reduce r, sub-sampling d) exactly
// when the area holds reference position s * 2^r * d, so the decoded area
// reaches from the first such position of every channel to the last.
SLxJ2KArea RegionDecompressor::DecodedArea(const SLxJ2KHeader& header, const SLxJ2KArea& area,
                                           uint32_t reduce) const
{
    const SLxJ2KWindow out = LX_J2KOutputWindow(header, area, reduce);
    const SLxJ2KArea whole{0, 0, header.Width(), header.Height()};
    uint64_t x0 = uint64_t(header.uiX0) + area.uiX, x1 = x0 + area.uiWidth;
    uint64_t y0 = uint64_t(header.uiY0) + area.uiY, y1 = y0 + area.uiHeight;
    const uint32_t r = std::min<uint32_t>(reduce, 31);
    // The samples of output positions [first, last], held to [lo, hi), to
    // reference positions [a0, a1).
    const auto reach = [r](uint32_t first, uint32_t last, uint32_t sub, uint32_t lo, uint32_t hi,
                           uint64_t& a0, uint64_t& a1) {
        if (hi <= lo)
            return;
        const uint64_t s0 = std::clamp<uint64_t>(first / sub, lo, uint64_t(hi) - 1);
        const uint64_t s1 = std::clamp<uint64_t>(last / sub, lo, uint64_t(hi) - 1);
        a0 = std::min(a0, (s0 << r) * sub);
        a1 = std::max(a1, (s1 << r) * sub + 1);
    };
    for (const SLxJP2ChannelMap& m : m_channels) {
        const SLxJ2KComponent& c = header.components[size_t(m.iComponent)];
        const SLxJ2KWindow image =
            LX_J2KComponentWindow(header, uint32_t(m.iComponent), whole, reduce);
        reach(out.uiX0, out.uiX1 - 1, c.uiDx, image.uiX0, image.uiX1, x0, x1);
        reach(out.uiY0, out.uiY1 - 1, c.uiDy, image.uiY0, image.uiY1, y0, y1);
    }
    x0 = std::max<uint64_t>(x0, header.uiX0);
    y0 = std::max<uint64_t>(y0, header.uiY0);
    x1 = std::min<uint64_t>(x1, header.uiX1);
    y1 = std::min<uint64_t>(y1, header.uiY1);
    return {uint32_t(x0 - header.uiX0), uint32_t(y0 - header.uiY0), uint32_t(x1 - x0),
            uint32_t(y1 - y0)};
}

void RegionDecompressor::Process(jp2_decoder& decoder, uint32_t reduce, const SLxJ2KArea& area,
                                 const Output& output)
{
    const SLxJ2KHeader& header = decoder.Header();
    if (m_channels.empty() || header.components.size() != m_components.size())
        throw CLxJP2ErrorException("Invalid channel mapping.", -9);
    if (output.sampleOfChannel.size() < m_channels.size() ||
        (output.uiBits != 8 && output.uiBits != 16))
        throw CLxJP2ErrorException("Invalid output.", -9);
    for (uint32_t ch = 0; ch < m_channels.size(); ++ch) {
        if (output.sampleOfChannel[ch] >= output.uiSamplesPerPixel)
            throw CLxJP2ErrorException("Invalid output.", -9);
        const SLxJ2KComponent& c = header.components[size_t(m_channels[ch].iComponent)];
        if (c.iPrecision < 1 || c.iPrecision > 31)
            throw CLxJP2ErrorException("Invalid component depth.", -9);
        if (output.uiBits == 16 && GetChannelDepth(ch) > 16)
            throw CLxJP2ErrorException(kHighDepth, -9);
        if (m_channels[ch].pLut && header.bMct && m_channels[ch].iComponent < 3)
            throw CLxJP2ErrorException(kPaletteInTransform, -9);
    }
    if (header.bMct && header.components.size() >= 3)
        for (int c = 1; c < 3; ++c)
            if (header.components[size_t(c)].uiDx != header.components[0].uiDx ||
                header.components[size_t(c)].uiDy != header.components[0].uiDy)
                throw CLxJP2ErrorException(kTransformGeometry, -9);
    if (area.uiX >= header.Width() || area.uiY >= header.Height() || !area.uiWidth ||
        !area.uiHeight)
        throw CLxJP2ErrorException("The region lies outside the image.", -9);
    const SLxJ2KWindow out = LX_J2KOutputWindow(header, area, reduce);
    if (output.uiWidth != out.Width() || output.uiHeight != out.Height())
        throw CLxJP2ErrorException("Invalid output.", -9);

    const SLxJ2KArea decoded = DecodedArea(header, area, reduce);

    bool convert = false;
    if (m_colour) {
        const ELxJP2ColourSpace space = m_colour->get_space();
        if (space == eJp2sYCC)
            convert = m_channels.size() >= 3 && m_colour->get_num_colours() >= 3;
        else if (m_colour->is_icc())
            convert = m_channels.size() >= uint32_t(m_colour->get_num_colours() >= 3 ? 3 : 1);
    }
    Sink sink(*this, header, output, area, decoded, reduce, convert);
    decoder.Decode(reduce, decoded, sink);
    sink.Finish();
}
