// One walk over a codestream's markers: where its end marker is, and the
// code-block styles it asks for. OpenJPEG 2.5.0 decodes high-throughput
// code-blocks with assertions that stop the whole process on damaged data,
// so those codestreams must be known before the library decodes: a
// tile-part header may switch to them without a word in the main header.
// The walk follows the headers as the library reads them; a marker the
// library would not take at its place makes the answer "unknown", since the
// library then searches the bytes that follow for a marker of its own.
#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2CodecInternal.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

constexpr uint32_t kSOC = 0xFF4F, kSIZ = 0xFF51, kCOD = 0xFF52, kCOC = 0xFF53, kPPM = 0xFF60,
                   kSOT = 0xFF90, kSOD = 0xFF93, kEOC = 0xFFD9;
constexpr uint8_t kHighThroughputStyle = 0x40;

// The marker segments the library reads in a main header and in a
// tile-part header (the others it refuses there or searches past).
bool KnownInMainHeader(uint32_t m)
{
    switch (m) {
    case 0xFF50: // CAP
    case kCOD:
    case kCOC:
    case 0xFF55: // TLM
    case 0xFF57: // PLM
    case 0xFF59: // CPF
    case 0xFF5C: // QCD
    case 0xFF5D: // QCC
    case 0xFF5E: // RGN
    case 0xFF5F: // POC
    case kPPM:
    case 0xFF63: // CRG
    case 0xFF64: // COM
    case 0xFF74: // MCT
    case 0xFF75: // MCC
    case 0xFF77: // MCO
    case 0xFF78: // CBD
        return true;
    default:
        return false;
    }
}

bool KnownInTilePartHeader(uint32_t m)
{
    switch (m) {
    case kCOD:
    case kCOC:
    case 0xFF58: // PLT
    case 0xFF5C: // QCD
    case 0xFF5D: // QCC
    case 0xFF5E: // RGN
    case 0xFF5F: // POC
    case 0xFF61: // PPT
    case 0xFF64: // COM
    case 0xFF74: // MCT
    case 0xFF75: // MCC
    case 0xFF77: // MCO
        return true;
    default:
        return false;
    }
}

// Markers without a segment (reserved for them by the standard).
bool WithoutSegment(uint32_t m)
{
    return m >= 0xFF30 && m <= 0xFF3F;
}

class Walk
{
  public:
    Walk(jp2_codestream_reader read, void* user, uint64_t length)
        : m_read(read), m_user(user), m_length(length)
    {
    }

    // The bytes [at, at + n) from a window read ahead. A header that lies
    // just past the window means small tile-parts: the next window is
    // twice as large (up to 1 MiB), so a walk over thousands of them costs
    // a few large reads, as the library's own reading does; a header far
    // past it starts again from the smallest window.
    bool Read(uint64_t at, uint8_t* out, uint32_t n)
    {
        if (at > m_length || n > m_length - at)
            return false;
        if (at < m_windowAt || at + n > m_windowAt + m_windowSize) {
            const uint64_t end = m_windowAt + m_windowSize;
            if (m_windowSize && at >= end && at - end < m_span)
                Grow();
            else
                m_span = sizeof m_small;
            uint8_t* window = m_large && m_span > sizeof m_small ? m_large.get() : m_small;
            const uint64_t want = std::min<uint64_t>(m_span, m_length - at);
            if (n > want || !m_read(m_user, at, window, uint32_t(want))) {
                m_window = m_small;
                m_windowSize = 0;
                return m_read(m_user, at, out, n);
            }
            m_window = window;
            m_windowAt = at;
            m_windowSize = uint32_t(want);
        }
        memcpy(out, m_window + (at - m_windowAt), n);
        return true;
    }
    bool Read16(uint64_t at, uint32_t& v)
    {
        uint8_t b[2];
        if (!Read(at, b, 2))
            return false;
        v = uint32_t(b[0]) << 8 | b[1];
        return true;
    }
    uint32_t componentIndexBytes = 1; // of a COC: 1, or 2 past 256 components

    // The code-block style byte of a COD or COC segment at `at` asks for
    // high-throughput blocks. A segment too short for it is the library's
    // to refuse.
    bool AsksHighThroughput(uint64_t at, uint32_t marker, uint32_t length)
    {
        const uint32_t offset = marker == kCOD ? 12 : 8 + componentIndexBytes;
        uint8_t style = 0;
        return offset < 2 + length && Read(at + offset, &style, 1) &&
               (style & kHighThroughputStyle);
    }

    enum class Header { done, cut, unknown };
    // The marker segments of a tile-part header from `at` up to its SOD;
    // `at` is left on it.
    Header TilePartHeader(uint64_t& at, bool& highThroughput)
    {
        for (;;) {
            uint32_t marker = 0, length = 0;
            if (!Read16(at, marker))
                return Header::cut;
            if (marker == kSOD)
                return Header::done;
            if (WithoutSegment(marker)) {
                at += 2;
                continue;
            }
            if (!Read16(at + 2, length))
                return Header::cut;
            if (!KnownInTilePartHeader(marker) || length < 2)
                return Header::unknown;
            if ((marker == kCOD || marker == kCOC) && AsksHighThroughput(at, marker, length))
                highThroughput = true;
            at += 2 + uint64_t(length);
        }
    }

    // Where the end marker after the tile-part header at `at` ends, or 0:
    // coded data holds no marker code above 0xFF8F, so it is the first one
    // after SOD.
    uint64_t EndMarkerAfter(uint64_t at)
    {
        uint64_t from = at + 12;
        for (uint32_t marker = 0; Read16(from, marker) && marker != kSOD;) {
            uint32_t segment = 0;
            if (!WithoutSegment(marker) && (!Read16(from + 2, segment) || segment < 2)) {
                from = at + 12; // the header cannot be followed: from SOT on
                break;
            }
            from += WithoutSegment(marker) ? 2 : 2 + uint64_t(segment);
        }
        uint8_t chunk[4096];
        // Most often it is the last marker, followed by zero bytes at most.
        for (uint64_t to = m_length; to > from;) {
            const uint32_t n = uint32_t(std::min<uint64_t>(sizeof chunk, to - from));
            if (!m_read(m_user, to - n, chunk, n))
                return 0;
            uint32_t i = n;
            while (i > 0 && chunk[i - 1] == 0)
                --i;
            if (i > 0) {
                const uint64_t last = to - n + i - 1;
                uint8_t ff = 0;
                if (chunk[i - 1] == 0xD9 && last > from && Read(last - 1, &ff, 1) && ff == 0xFF)
                    return last + 1;
                break;
            }
            to -= n;
        }
        bool afterFF = false;
        for (uint64_t p = from; p < m_length;) {
            const uint32_t n = uint32_t(std::min<uint64_t>(sizeof chunk, m_length - p));
            if (!m_read(m_user, p, chunk, n))
                return 0;
            for (uint32_t i = 0; i < n; ++i) {
                if (afterFF && chunk[i] == 0xD9)
                    return p + i + 1;
                afterFF = chunk[i] == 0xFF;
            }
            p += n;
        }
        return 0;
    }

  private:
    jp2_codestream_reader m_read;
    void* m_user;
    uint64_t m_length;
    // Doubles the span of the next window, where memory allows.
    void Grow()
    {
        if (m_span >= kLargestWindow || m_span >= m_length)
            return;
        const uint32_t span = m_span * 2;
        if (span > m_largeSize) {
            m_large.reset(new (std::nothrow) uint8_t[span]);
            m_largeSize = m_large ? span : 0;
            if (!m_large)
                return;
        }
        m_span = span;
    }

    static constexpr uint32_t kLargestWindow = uint32_t(1) << 20;
    uint8_t m_small[8192];
    std::unique_ptr<uint8_t[]> m_large;
    uint32_t m_largeSize = 0;
    uint32_t m_span = sizeof m_small;
    const uint8_t* m_window = m_small;
    uint64_t m_windowAt = 0;
    uint32_t m_windowSize = 0;
};

// The tile-parts of each tile and the most any of them declares (TNsot),
// for the tile indices a SOT segment can name.
class PartTally
{
  public:
    void Count(uint64_t tiles, uint32_t tile, uint8_t declared)
    {
        if (m_parts.empty()) {
            // Without its table the walk counts nothing: the library reads
            // the parts as they are declared, and the refusal is counted.
            if (m_refused)
                return;
            try {
                m_parts.assign(size_t(std::min<uint64_t>(tiles, 0x10000)), Tile{});
            } catch (const std::bad_alloc&) {
                m_refused = true;
                lxmem::NoteRefusedBlock();
                return;
            }
        }
        if (tile >= m_parts.size())
            return;
        Tile& t = m_parts[tile];
        if (t.parts < 0x100)
            ++t.parts;
        t.declared = std::max(t.declared, declared);
    }

    // The walk's tile-part headers from `first` on (`parts` of them) whose
    // tile holds more tile-parts than they declare. A TNsot of 0 leaves the
    // count open, and past 255 tile-parts no count can be declared: the
    // library's reading stands there.
    template <class Walker>
    std::vector<SLxJ2KPartCount> TooFew(Walker& walk, uint64_t first, uint64_t parts) const
    {
        std::vector<SLxJ2KPartCount> out;
        const auto short_ = [](const Tile& t) {
            return t.declared != 0 && t.parts > t.declared && t.parts <= 0xFF;
        };
        if (std::none_of(m_parts.begin(), m_parts.end(), short_))
            return out;
        uint8_t sot[12];
        for (uint64_t at = first; parts-- > 0 && walk.Read(at, sot, sizeof sot);) {
            const uint32_t lsot = uint32_t(sot[2]) << 8 | sot[3];
            const uint32_t isot = uint32_t(sot[4]) << 8 | sot[5];
            const uint64_t psot = jp2_io::get_u32(sot + 6);
            if (lsot == 10 && isot < m_parts.size() && short_(m_parts[isot]) && sot[11] != 0) {
                try {
                    out.push_back({at, uint8_t(m_parts[isot].parts)});
                } catch (const std::bad_alloc&) {
                    lxmem::NoteRefusedBlock();
                    return {};
                }
            }
            if (psot < 12)
                break;
            at += psot;
        }
        return out;
    }

  private:
    struct Tile {
        uint16_t parts = 0;
        uint8_t declared = 0;
    };
    std::vector<Tile> m_parts;
    bool m_refused = false;
};

} // namespace

SLxJ2KCodestreamWalk jp2_walk_codestream(jp2_codestream_reader read, void* user, uint64_t length)
{
    using End = SLxJ2KCodestreamWalk::End;
    SLxJ2KCodestreamWalk out;
    out.length = length;
    out.end = End::cut;
    Walk walk(read, user, length);
    uint32_t soc = 0;
    if (!walk.Read16(0, soc))
        return out;
    out.end = End::unknown;
    if (soc != kSOC)
        return out; // no codestream the library would take
    // The tile grid of SIZ, for the tile indices of tile-parts.
    uint8_t head[42];
    uint64_t tiles = 0;
    const bool haveSiz = walk.Read(0, head, sizeof head) && head[2] == 0xFF && head[3] == 0x51;
    if (haveSiz) {
        const auto u32 = [&head](size_t at) { return jp2_io::get_u32(head + at); };
        const uint64_t x1 = u32(8), y1 = u32(12), xt = u32(24), yt = u32(28), xto = u32(32),
                       yto = u32(36);
        if (xt && yt && x1 > xto && y1 > yto)
            tiles = ((x1 - xto + xt - 1) / xt) * ((y1 - yto + yt - 1) / yt);
        walk.componentIndexBytes = (uint32_t(head[40]) << 8 | head[41]) < 257 ? 1 : 2;
    }
    // The coding is decided once it is high-throughput or unknown, or
    // where the library stops; the walk goes on for the end marker.
    bool codingOpen = haveSiz;
    const auto settle = [&](jp2_block_coding coding) {
        if (codingOpen)
            out.coding = coding;
        codingOpen = false;
    };

    // The main header, up to the first SOT.
    uint64_t at = 2;
    for (;;) {
        uint32_t marker = 0, segment = 0;
        if (!walk.Read16(at, marker)) {
            out.end = End::cut;
            return out;
        }
        if (marker == kSOT)
            break;
        if (marker == kEOC) {
            out.end = End::found;
            out.length = at + 2;
            return out;
        }
        if ((marker >> 8) != 0xFF) {
            settle(jp2_block_coding::unknown);
            return out;
        }
        if (WithoutSegment(marker)) {
            at += 2;
            continue;
        }
        if (!walk.Read16(at + 2, segment)) {
            out.end = End::cut;
            return out;
        }
        if (segment < 2) {
            settle(jp2_block_coding::unknown);
            return out;
        }
        if (!(marker == kSIZ && at == 2) && !KnownInMainHeader(marker))
            settle(jp2_block_coding::unknown);
        if (marker == kPPM)
            out.packedHeaders = true;
        if (codingOpen && (marker == kCOD || marker == kCOC) &&
            walk.AsksHighThroughput(at, marker, segment))
            settle(jp2_block_coding::high_throughput);
        at += 2 + uint64_t(segment);
    }

    // Tile-parts by their lengths (Psot counts from the SOT marker).
    const uint64_t firstPart = at;
    PartTally tally;
    for (uint32_t parts = 0; parts < 0x10000000; ++parts) {
        uint32_t marker = 0;
        uint8_t sot[12];
        if (!walk.Read16(at, marker)) {
            out.end = End::cut;
            return out;
        }
        if (marker == kEOC) {
            out.end = End::found;
            out.length = at + 2;
            out.partCounts = tally.TooFew(walk, firstPart, parts);
            return out;
        }
        if (marker != kSOT) {
            settle(jp2_block_coding::unknown);
            return out;
        }
        if (!walk.Read(at, sot, sizeof sot)) {
            out.end = End::cut;
            return out;
        }
        const uint32_t lsot = uint32_t(sot[2]) << 8 | sot[3];
        const uint32_t isot = uint32_t(sot[4]) << 8 | sot[5];
        const uint64_t psot = jp2_io::get_u32(sot + 6);
        // Where the library refuses the tile-part header, it decodes
        // nothing past it.
        if (lsot != 10 || isot >= tiles || (psot != 0 && psot < 14 && psot != 12))
            settle(out.coding);
        if (lsot == 10 && isot < tiles)
            tally.Count(tiles, isot, sot[11]);
        if (codingOpen) {
            bool highThroughput = false;
            uint64_t sod = at + 12;
            switch (walk.TilePartHeader(sod, highThroughput)) {
            case Walk::Header::done:
                if (highThroughput)
                    settle(jp2_block_coding::high_throughput);
                else if (psot != 0 && at + psot < sod + 2)
                    settle(jp2_block_coding::unknown);
                break;
            case Walk::Header::cut: // the library stops at the end of the bytes
                settle(highThroughput ? jp2_block_coding::high_throughput : out.coding);
                break;
            case Walk::Header::unknown:
                settle(highThroughput ? jp2_block_coding::high_throughput
                                      : jp2_block_coding::unknown);
                break;
            }
        }
        if (psot == 0) {
            // The last tile-part: its data runs to the end marker.
            out.lastPartOpen = true;
            const uint64_t end = walk.EndMarkerAfter(at);
            if (end == 0) {
                out.end = End::cut;
            } else {
                out.end = End::found;
                out.length = end;
                out.partCounts = tally.TooFew(walk, firstPart, uint64_t(parts) + 1);
            }
            return out;
        }
        if (psot < 12)
            return out;
        at += psot;
    }
    return out;
}

jp2_block_coding jp2_code_block_coding(jp2_codestream_reader read, void* user, uint64_t length)
{
    return jp2_walk_codestream(read, user, length).coding;
}

bool jp2_library_aborts_on_damaged_ht()
{
    static const bool aborts = [] {
        int major = 0, minor = 0, patch = 0;
        if (std::sscanf(opj_version(), "%d.%d.%d", &major, &minor, &patch) < 2)
            return true;
        return major < 2 || (major == 2 && (minor < 5 || (minor == 5 && patch == 0)));
    }();
    return aborts;
}
