// High-throughput code-blocks are found wherever a header asks for them,
// and, with a library whose decoder stops the process on damaged ones, a
// codestream that has them is decoded by the program apart.
#include "jp2_document_writer.h"
#include "jp2_foreign_files.h"
#include "jp2_test_support.h"
#include "test_support.h"

#include <openjpeg.h>

#include <algorithm>

#include "gnr_system/LxByteArray.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2CodecInternal.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace jp2test;

namespace
{

// The code-block style bit that asks for high-throughput blocks in a COD or COC.
constexpr uint8_t kHT = 0x40;

uint32_t U16At(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) << 8 | b[at + 1];
}

// Refuses a range past the end without forming `at + n`, so a large `at` cannot wrap. Otherwise
// copies exactly `n` bytes.
bool ReadBytesAt(void* user, uint64_t at, uint8_t* out, uint32_t n)
{
    const Bytes& b = *static_cast<const Bytes*>(user);
    if (at > b.size() || n > b.size() - at)
        return false;
    std::copy_n(b.begin() + long(at), n, out);
    return true;
}

jp2_block_coding CodingOf(const Bytes& cs)
{
    // The `const_cast` only fits the `void*` user argument; `ReadBytesAt` never writes through it.
    return jp2_code_block_coding(ReadBytesAt, const_cast<Bytes*>(&cs), cs.size());
}

// A codestream of our encoder: 40 x 30, three components, tiles of 16 x 16.
Bytes Tiled()
{
    // 16 x 16 tiles over 40 x 30 give 3 x 2 = 6 tiles.
    jp2doc::EncodeOptions o;
    o.tileWidth = o.tileHeight = 16;
    o.resolutions = 3;
    return jp2doc::Encode(jp2doc::MakePicture(40, 30, 3, 8), o);
}

// Where the marker segments of the main header start, and the tile-parts.
size_t FindInMainHeader(const Bytes& cs, uint32_t marker)
{
    // Starts after SOC and steps 2 plus each segment's big-endian length. The first SOT ends the
    // search, so only main-header segments are found, and SOT itself is returned only when it was
    // asked for. Markers without a length field would throw the steps off.
    for (size_t at = 2; at + 4 <= cs.size(); at += 2 + U16At(cs, at + 2))
        if (U16At(cs, at) == marker || U16At(cs, at) == 0xFF90)
            return U16At(cs, at) == marker ? at : std::string::npos;
    return std::string::npos;
}

std::vector<size_t> TileParts(const Bytes& cs)
{
    std::vector<size_t> starts;
    // Each SOT's Psot at +6 gives the distance to the next tile-part. The walk ends at EOC or when
    // fewer than 12 bytes remain, and it needs every Psot above 0 to move.
    for (size_t at = FindInMainHeader(cs, 0xFF90); at + 12 <= cs.size() && U16At(cs, at) == 0xFF90;
         at += GetU32(cs, at + 6))
        starts.push_back(at);
    return starts;
}

// The main header's COD with its code-block style set to `style`.
Bytes CodSegment(const Bytes& cs, uint8_t style)
{
    const size_t cod = FindInMainHeader(cs, 0xFF52);
    Bytes seg(cs.begin() + long(cod), cs.begin() + long(cod + 2 + U16At(cs, cod + 2)));
    // COD offsets: +9 levels, +10 and +11 block sizes, +12 style, +13 transform, the same bytes
    // `CocSegment` copies.
    seg[12] = style;
    return seg;
}

// A COC for component 0 with the COD's levels and block sizes and `style`.
Bytes CocSegment(const Bytes& cs, uint8_t style)
{
    const size_t cod = FindInMainHeader(cs, 0xFF52);
    // Lcoc 9 counts everything but the marker: length 2, component 1, Scoc 1 and the five SPcoc
    // bytes. Component 0 and Scoc 0 make 11 bytes in all.
    return {0xFF,        0x53,         0x00,         0x09,  0x00,        0x00,
            cs[cod + 9], cs[cod + 10], cs[cod + 11], style, cs[cod + 13]};
}

Bytes InsertAt(Bytes cs, size_t at, const Bytes& segment)
{
    cs.insert(cs.begin() + long(at), segment.begin(), segment.end());
    return cs;
}

// The segment placed first in the header of the tile-part `part`, whose
// length grows by it.
Bytes InTilePart(const Bytes& cs, size_t part, const Bytes& segment)
{
    // An SOT segment is 12 bytes (marker, Lsot, Isot, Psot, TPsot, TNsot), so the segment lands
    // right after it. Psot grows by the segment's size, and the later tile-parts keep their own
    // Psot since they just shift.
    const size_t sot = TileParts(cs).at(part);
    Bytes out = InsertAt(cs, sot + 12, segment);
    const uint32_t psot = GetU32(out, sot + 6) + uint32_t(segment.size());
    for (int i = 0; i < 4; ++i)
        out[sot + 6 + i] = uint8_t(psot >> (24 - 8 * i));
    return out;
}

Bytes Shared(const char* name)
{
    return ReadFile(std::filesystem::path(LXTEST_PUBLIC_CODESTREAMS) / name);
}

} // namespace

TEST(Jp2BlockCoding, FoundInEveryHeaderThatAsksForIt)
{
    const Bytes cs = Tiled();
    // Six tiles, one tile-part each, are needed for the cases that name the third and fourth
    // parts.
    ASSERT_GE(TileParts(cs).size(), 6u);
    const size_t cod = FindInMainHeader(cs, 0xFF52);
    const size_t firstSot = FindInMainHeader(cs, 0xFF90);
    ASSERT_NE(cod, std::string::npos);
    Bytes codHT = cs;
    codHT[cod + 12] |= kHT;
    Bytes offMarker = cs;
    // Byte +9 is the low byte of Psot, so the first tile-part's length now ends one byte past the
    // next SOT.
    offMarker[TileParts(cs)[0] + 9] += 1; // the first tile-part one byte longer
    // FF 6A with length 4 and two bytes of content, a segment the walk does not know.
    const Bytes unknownSegment = {0xFF, 0x6A, 0x00, 0x04, 0x00, 0x00};
    Bytes reserved;
    // FF 30 to FF 3F stand alone with no length field, and each must be stepped over as two bytes.
    for (uint8_t m = 0x30; m <= 0x3F; ++m)
        reserved.insert(reserved.end(), {0xFF, m});
    // Tile-part headers the library refuses, where it stops.
    const auto sotField = [&cs](size_t part, size_t offset, uint32_t value, int bytes) {
        Bytes out = cs;
        for (int i = 0; i < bytes; ++i)
            out[TileParts(cs).at(part) + offset + size_t(i)] =
                uint8_t(value >> (8 * (bytes - 1 - i)));
        return out;
    };
    const Bytes damagedHT = Shared("damaged_ht_mel.jp2");
    const char kJp2c[] = "jp2c";
    // The match of "jp2c" is the box type; +4 is its first content byte, and its LBox sits 8 bytes
    // before that.
    const size_t jp2c = size_t(std::search(damagedHT.begin(), damagedHT.end(), kJp2c, kJp2c + 4) -
                               damagedHT.begin()) +
                        4;
    ASSERT_LT(jp2c, damagedHT.size());
    const size_t jp2cEnd = jp2c - 8 + GetU32(damagedHT, jp2c - 8);
    ASSERT_LE(jp2cEnd, damagedHT.size());
    const struct {
        const char* name;
        Bytes codestream;
        jp2_block_coding coding;
    } cases[] = {
        {"classic", cs, jp2_block_coding::classic},
        {"main COD", codHT, jp2_block_coding::high_throughput},
        {"main COC", InsertAt(cs, firstSot, CocSegment(cs, kHT)),
         jp2_block_coding::high_throughput},
        {"main COC, classic", InsertAt(cs, firstSot, CocSegment(cs, 0)), jp2_block_coding::classic},
        {"COD of the last tile-part", InTilePart(cs, TileParts(cs).size() - 1, CodSegment(cs, kHT)),
         jp2_block_coding::high_throughput},
        {"COC of the third tile-part", InTilePart(cs, 2, CocSegment(cs, kHT | 0x08)),
         jp2_block_coding::high_throughput},
        {"COD of a tile-part, classic", InTilePart(cs, 1, CodSegment(cs, 0x08)),
         jp2_block_coding::classic},
        {"unknown segment in the main header", InsertAt(cs, firstSot, unknownSegment),
         jp2_block_coding::unknown},
        {"unknown segment in a tile-part", InTilePart(cs, 3, unknownSegment),
         jp2_block_coding::unknown},
        {"tile-part length off the next marker", offMarker, jp2_block_coding::unknown},
        {"markers without a segment in the main header", InsertAt(cs, firstSot, reserved),
         jp2_block_coding::classic},
        {"markers without a segment in a tile-part", InTilePart(cs, 1, reserved),
         jp2_block_coding::classic},
        {"SOT segment of 11 bytes", sotField(2, 2, 11, 2), jp2_block_coding::classic},
        {"tile index past the grid", sotField(2, 4, 6, 2), jp2_block_coding::classic},
        {"tile-part length 5", sotField(2, 6, 5, 4), jp2_block_coding::classic},
        {"HT after a refused tile-part header",
         [&] {
             Bytes b = InTilePart(cs, 3, CodSegment(cs, kHT));
             // Lsot of the third tile-part becomes 11 instead of 10. That refused header comes
             // before the high-throughput COD added to the fourth, so the answer stays classic.
             b[TileParts(b).at(2) + 3] = 11;
             return b;
         }(),
         jp2_block_coding::classic},
        {"cut in a tile-part", Bytes(cs.begin(), cs.begin() + long(TileParts(cs)[2] + 20)),
         jp2_block_coding::classic},
        {"cut in the main header", Bytes(cs.begin(), cs.begin() + long(cod + 6)),
         jp2_block_coding::classic},
        {"no SIZ", Bytes{0xFF, 0x4F, 0xFF, 0x52, 0x00, 0x02}, jp2_block_coding::classic},
        {"conformance b2_mono", Shared("b2_mono.j2c"), jp2_block_coding::classic},
        {"HTJ2K byte_causal", Shared("byte_causal.jhc"), jp2_block_coding::high_throughput},
        {"damaged HTJ2K", Bytes(damagedHT.begin() + long(jp2c), damagedHT.begin() + long(jp2cEnd)),
         jp2_block_coding::high_throughput},
    };
    // The enum is compared as int so a failure prints its value.
    for (const auto& c : cases)
        EXPECT_EQ(int(CodingOf(c.codestream)), int(c.coding)) << c.name;
}

// The same walk finds where the end marker ends: the bytes the decoder is
// given. A last tile-part of length 0 runs to the first end marker after
// its header, whatever bytes follow.
TEST(Jp2CodestreamWalk, FindsTheEndMarker)
{
    using End = SLxJ2KCodestreamWalk::End;
    const Bytes cs = Tiled();
    const size_t firstSot = FindInMainHeader(cs, 0xFF90);
    // A Psot of 0 marks the last tile-part as running to the end of the codestream.
    const auto openLast = [](Bytes b) {
        const size_t last = TileParts(b).back();
        for (int i = 0; i < 4; ++i)
            b[last + 6 + size_t(i)] = 0;
        return b;
    };
    const auto padded = [](Bytes b, const Bytes& tail) {
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    Bytes reserved;
    for (uint8_t m = 0x30; m <= 0x3F; ++m)
        reserved.insert(reserved.end(), {0xFF, m});
    // Holds FF D9 after a byte. The walk must still stop at the codestream's own end marker, which
    // comes first.
    const Bytes other = {0xA5, 0xFF, 0xD9, 0x3C};
    const Bytes open = openLast(cs);
    const struct {
        const char* name;
        Bytes codestream;
        End end;
        size_t length;
    } cases[] = {
        {"plain", cs, End::found, cs.size()},
        {"zero padding", padded(cs, Bytes(5, 0)), End::found, cs.size()},
        {"other padding", padded(cs, other), End::found, cs.size()},
        {"last part open", openLast(cs), End::found, cs.size()},
        {"last part open, zero padding", padded(openLast(cs), Bytes(5, 0)), End::found, cs.size()},
        {"last part open, other padding", padded(openLast(cs), other), End::found, cs.size()},
        {"last part open, one zero", padded(openLast(cs), Bytes(1, 0)), End::found, cs.size()},
        {"markers without a segment", InsertAt(cs, firstSot, reserved), End::found,
         cs.size() + reserved.size()},
        {"cut", Bytes(cs.begin(), cs.end() - 2), End::cut, cs.size() - 2},
        {"last part open, cut", Bytes(open.begin(), open.end() - 2), End::cut, cs.size() - 2},
        {"cut in the main header", Bytes(cs.begin(), cs.begin() + 30), End::cut, 30},
    };
    // Every case is classic, from `Tiled`. A cut codestream reports `cut` with the length of the
    // bytes it had.
    for (const auto& c : cases) {
        const SLxJ2KCodestreamWalk walk = jp2_walk_codestream(
            ReadBytesAt, const_cast<Bytes*>(&c.codestream), c.codestream.size());
        EXPECT_EQ(int(walk.end), int(c.end)) << c.name;
        EXPECT_EQ(walk.length, c.length) << c.name;
        EXPECT_EQ(int(walk.coding), int(jp2_block_coding::classic)) << c.name;
    }
}

namespace
{

// Each tile-part of the codestream followed by `extra` bytes of its own
// data (its length grown to match): the walk reads headers that far apart.
Bytes SpreadTileParts(const Bytes& cs, uint32_t extra)
{
    const std::vector<size_t> parts = TileParts(cs);
    Bytes out(cs.begin(), cs.begin() + long(parts.front()));
    for (size_t k = 0; k < parts.size(); ++k) {
        // The last part ends before the closing EOC, which is added back after all parts. The
        // filler 0x5A contains no FF, so no marker appears in it.
        const size_t end = k + 1 < parts.size() ? parts[k + 1] : cs.size() - 2;
        Bytes part(cs.begin() + long(parts[k]), cs.begin() + long(end));
        const uint32_t psot = GetU32(part, 6) + extra;
        for (int i = 0; i < 4; ++i)
            part[6 + size_t(i)] = uint8_t(psot >> (24 - 8 * i));
        part.resize(part.size() + extra, 0x5A);
        out.insert(out.end(), part.begin(), part.end());
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

struct SCountedBytes {
    const Bytes* bytes;
    uint32_t reads = 0;
    uint64_t bytesRead = 0;
};

// Counts each call and the bytes asked for, whether or not the read succeeds.
bool CountedReadAt(void* user, uint64_t at, uint8_t* out, uint32_t n)
{
    auto* c = static_cast<SCountedBytes*>(user);
    ++c->reads;
    c->bytesRead += n;
    return ReadBytesAt(const_cast<Bytes*>(c->bytes), at, out, n);
}

} // namespace

// The walk over many small tile-parts reads their headers in a few large
// reads (a file of 4,096 tiles otherwise costs thousands of reads), and
// over a few large ones reads little more than the headers.
TEST(Jp2CodestreamWalk, ReadsHeadersInFewReadsAndNoMoreThanNeeded)
{
    jp2doc::EncodeOptions o;
    o.tileWidth = o.tileHeight = 16;
    o.resolutions = 3;
    // 256 x 256 in 16 x 16 tiles gives 256 tile-parts.
    const Bytes many = jp2doc::Encode(jp2doc::MakePicture(256, 256, 1, 8), o);
    const struct {
        const char* name;
        Bytes codestream;
        uint32_t mostReads;
        uint64_t mostBytes;
    } cases[] = {
        {"256 parts 4 KiB apart", SpreadTileParts(many, 4000), 16, 2u << 20},
        {"6 parts 300 KiB apart", SpreadTileParts(Tiled(), 300000), 16, 6 * 16384},
    };
    // With 4,000 extra bytes per part, about 1 MB of data must be walked in 16 reads at most and
    // under 2 MiB requested. The six parts 300,000 bytes apart may cost at most 16 KiB each.
    for (const auto& c : cases) {
        SCountedBytes counted{&c.codestream};
        const SLxJ2KCodestreamWalk walk =
            jp2_walk_codestream(CountedReadAt, &counted, c.codestream.size());
        EXPECT_EQ(int(walk.end), int(SLxJ2KCodestreamWalk::End::found)) << c.name;
        EXPECT_EQ(walk.length, c.codestream.size()) << c.name;
        EXPECT_LE(counted.reads, c.mostReads) << c.name;
        EXPECT_LE(counted.bytesRead, c.mostBytes) << c.name;
    }
}

TEST(Jp2BlockCoding, HighThroughputBlocksAreDecodedApart)
{
    struct Sink : jp2_block_sink {
        size_t blocks = 0;
        void Block(const std::vector<SLxJ2KPlane>&) override { ++blocks; }
    };
    const Bytes ht = Shared("byte_causal.jhc");
    {
        jp2_decoder d;
        d.Open(ht.data(), ht.size(), 1);
        EXPECT_EQ(d.Header().Width(), 20u) << "the header is still read";
        Sink sink;
        EXPECT_EQ(ErrorOf([&] { d.Decode(0, {0, 0, 20, 20}, sink); }), "");
        // Apart, the area comes as one block.
        EXPECT_EQ(sink.blocks, 1u);
    }
    const Bytes classic = Tiled();
    jp2_decoder d;
    d.Open(classic.data(), classic.size(), 1);
    Sink sink;
    d.Decode(0, {0, 0, 40, 30}, sink);
    // Decoded here, the classic codestream comes one block per tile, so 6 blocks.
    EXPECT_EQ(sink.blocks, 6u);
}

// A file whose damaged HTJ2K code-blocks stopped the process inside the
// library's decoder: its valid frame reads, the damaged one is refused with
// a record.
TEST(Jp2BlockCoding, DamagedHighThroughputFrameIsRefusedWithAReason)
{
    if (!jp2_library_aborts_on_damaged_ht())
        GTEST_SKIP() << "OpenJPEG " << opj_version() << " decodes damaged HTJ2K data safely";
    LogSandbox log;
    const Bytes file = Shared("damaged_ht_mel.jp2");
    CLxByteArray bytes;
    ASSERT_EQ(bytes.SetData(file.data(), uint32_t(file.size()), eLxByteArrayOpFromStart,
                            eLxByteArrayAllocExact),
              0);
    auto* reader = new CLxJP2InputFile(nullptr, &bytes);
    reader->AddRef();
    SLxImageAttributes a{};
    ASSERT_EQ(reader->GetImageAttributes(a), 0);
    // Sized from the reported row bytes times the height.
    std::vector<uint8_t> frame(size_t(a.uiWidthBytes) * a.uiHeight);
    // Twice: the second read takes the reader's kept answer.
    for (int round = 0; round < 2; ++round) {
        // Frame 0 must read and frame 1 must fail with -9 in both rounds.
        EXPECT_EQ(reader->GetImageData(0, frame.data(), 0, 0), 0);
        EXPECT_EQ(reader->GetImageData(1, frame.data(), 0, 0), -9);
    }
    reader->Release();
    EXPECT_EQ(LogSandbox::linesWith(log.logText(), "ended on signal SIGABRT").size(), 2u)
        << log.logText();
}

// Where a damaged tile-part header stops the library before any block past
// it, the library decodes, and its own reason is the record: the walk's
// "cannot be followed" would say less.
TEST(Jp2BlockCoding, RefusedTilePartHeaderKeepsTheLibrarysReason)
{
    LogSandbox log;
    const Bytes cs = Tiled();
    const size_t part = TileParts(cs).at(2);
    const struct {
        const char* name;
        size_t offset;
        Bytes value;
        const char* reason;
    } cases[] = {
        {"tile-part length 5", 6, {0, 0, 0, 5}, "Psot value is not correct"},
        {"tile index 9", 4, {0, 9}, "Invalid tile number 9"},
        {"SOT segment of 11 bytes", 2, {0, 11}, "Inconsistent marker size"},
    };
    for (const auto& c : cases) {
        Bytes damaged = cs;
        // Overwrites one field of the third tile-part. A Psot of 5 is shorter than the 12-byte
        // SOT, and tile 9 is past the six tiles.
        std::copy(c.value.begin(), c.value.end(), damaged.begin() + long(part + c.offset));
        const Bytes file = jp2foreign::Jp2(
            {jp2foreign::Ihdr(30, 40, 3, 7), jp2foreign::ColrEnumerated(16)}, damaged);
        CLxByteArray bytes;
        ASSERT_EQ(bytes.SetData(file.data(), uint32_t(file.size()), eLxByteArrayOpFromStart,
                                eLxByteArrayAllocExact),
                  0);
        auto* reader = new CLxJP2InputFile(nullptr, &bytes);
        reader->AddRef();
        SLxImageAttributes a{};
        ASSERT_EQ(reader->GetImageAttributes(a), 0) << c.name;
        std::vector<uint8_t> frame(size_t(a.uiWidthBytes) * a.uiHeight);
        // Each damaged frame is refused, and the library's own text for it must reach the log.
        EXPECT_EQ(reader->GetImageData(0, frame.data(), 0, 0), -9) << c.name;
        reader->Release();
        EXPECT_FALSE(LogSandbox::linesWith(log.logText(), c.reason).empty()) << c.name;
    }
    // Across all three cases the walk's own reason never took the place of the library's.
    EXPECT_TRUE(LogSandbox::linesWith(log.logText(), "cannot be followed").empty());
}
