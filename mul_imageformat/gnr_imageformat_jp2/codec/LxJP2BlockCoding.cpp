// The code-block styles a codestream asks for, from its marker segments.
// OpenJPEG 2.5.0 decodes high-throughput code-blocks with assertions that
// stop the whole process on damaged data, so those codestreams must be
// known before the library decodes: a tile-part header may switch to them
// without a word in the main header. The walk follows the headers as the
// library reads them; a marker the library would not take at its place
// makes the answer "unknown", since the library then searches the bytes
// that follow for a marker of its own.
#include <openjpeg.h>

#include <cstdio>

#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2CodecInternal.h"

namespace
{

constexpr uint32_t kSOC = 0xFF4F, kSIZ = 0xFF51, kCOD = 0xFF52, kCOC = 0xFF53, kSOT = 0xFF90,
                   kSOD = 0xFF93, kEOC = 0xFFD9;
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
    case 0xFF60: // PPM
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

struct Walk {
    jp2_codestream_reader read;
    void* user;
    uint32_t componentIndexBytes; // of a COC: 1, or 2 past 256 components

    bool Read16(uint64_t at, uint32_t& v) const
    {
        uint8_t b[2];
        if (!read(user, at, b, 2))
            return false;
        v = uint32_t(b[0]) << 8 | b[1];
        return true;
    }
    // The code-block style byte of a COD or COC segment at `at` asks for
    // high-throughput blocks. A segment too short for it is the library's
    // to refuse.
    bool AsksHighThroughput(uint64_t at, uint32_t marker, uint32_t length) const
    {
        const uint32_t offset = marker == kCOD ? 12 : 8 + componentIndexBytes;
        uint8_t style = 0;
        return offset < 2 + length && read(user, at + offset, &style, 1) &&
               (style & kHighThroughputStyle);
    }
    // The marker segments from `at` up to the marker `end` (SOT or SOD);
    // `at` is left on it. False when the walk cannot say.
    bool Header(uint64_t& at, uint32_t end, bool (*known)(uint32_t), bool& highThroughput,
                bool& cut) const
    {
        for (;;) {
            uint32_t marker = 0, length = 0;
            if (!Read16(at, marker) || (marker != end && !Read16(at + 2, length))) {
                cut = true; // the library stops at the end of the bytes
                return true;
            }
            if (marker == end)
                return true;
            if (!known(marker) || length < 2)
                return false;
            if ((marker == kCOD || marker == kCOC) && AsksHighThroughput(at, marker, length))
                highThroughput = true;
            at += 2 + uint64_t(length);
        }
    }
};

} // namespace

jp2_block_coding jp2_code_block_coding(jp2_codestream_reader read, void* user, uint64_t length)
{
    Walk walk{read, user, 1};
    uint32_t soc = 0, siz = 0, lsiz = 0, components = 0;
    if (!walk.Read16(0, soc) || !walk.Read16(2, siz) || soc != kSOC || siz != kSIZ ||
        !walk.Read16(4, lsiz) || !walk.Read16(40, components))
        return jp2_block_coding::classic; // no header the library would take
    walk.componentIndexBytes = components < 257 ? 1 : 2;

    bool highThroughput = false, cut = false;
    uint64_t at = 4 + uint64_t(lsiz);
    if (!walk.Header(at, kSOT, KnownInMainHeader, highThroughput, cut))
        return jp2_block_coding::unknown;
    // Tile-parts, each found by the length its SOT gives, up to the end
    // marker or the end of the bytes.
    while (!cut && !highThroughput && at < length) {
        const uint64_t start = at;
        uint32_t marker = 0, lsot = 0;
        uint8_t lengths[4];
        if (!walk.Read16(at, marker))
            break;
        if (marker == kEOC)
            break;
        if (marker != kSOT)
            return jp2_block_coding::unknown;
        if (!walk.Read16(at + 2, lsot) || !read(user, at + 6, lengths, 4))
            break;
        if (lsot != 10)
            return jp2_block_coding::unknown;
        const uint64_t psot = uint64_t(lengths[0]) << 24 | uint64_t(lengths[1]) << 16 |
                              uint64_t(lengths[2]) << 8 | lengths[3];
        at += 12;
        if (!walk.Header(at, kSOD, KnownInTilePartHeader, highThroughput, cut))
            return jp2_block_coding::unknown;
        if (psot == 0) // the last tile-part: its data runs to the end
            break;
        if (start + psot < at + 2)
            return jp2_block_coding::unknown;
        at = start + psot;
    }
    return highThroughput ? jp2_block_coding::high_throughput : jp2_block_coding::classic;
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
