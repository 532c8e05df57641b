// Our own small codec interface over the JPEG 2000 codestream library: the
// rest of the format sees only these types, never the library's.
//
// Raw codestreams only (the JP2 boxes are ours). Every failure of the library
// is thrown as CLxJP2ErrorException with the library's first error text and
// code -9. The encoding half lives in its own files beside this one.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class jp2_file_source;

// One component as the codestream's main header describes it.
struct SLxJ2KComponent {
    uint32_t uiDx = 1; // sub-sampling on the reference grid
    uint32_t uiDy = 1;
    int iPrecision = 0; // bits
    bool bSigned = false;
    uint32_t uiResolutions = 1; // wavelet levels + 1
};

// The facts of a codestream's main header.
struct SLxJ2KHeader {
    uint32_t uiX0 = 0, uiY0 = 0, uiX1 = 0, uiY1 = 0; // image area on the reference grid
    uint32_t uiTileX0 = 0, uiTileY0 = 0;             // tile grid origin
    uint32_t uiTileWidth = 0, uiTileHeight = 0;
    uint32_t uiTilesAcross = 0, uiTilesDown = 0;
    bool bMct = false; // multiple component transform
    // High-throughput code-blocks (HTJ2K), or a capabilities marker that may
    // announce them: the library's area decoding gives wrong samples for
    // them, so areas are decoded as whole tiles and cut out (and so on the
    // decoder's caller's word).
    bool bWholeTilesOnly = false;
    // Packet headers packed in the main header (PPM): the library takes
    // each tile's share in turn, so a tile it skips hands its headers to
    // the next. Areas are decoded as every tile in order up to the last
    // one that meets them (on the decoder's caller's word).
    bool bPackedHeaders = false;
    std::vector<SLxJ2KComponent> components;

    uint32_t Width() const { return uiX1 - uiX0; }
    uint32_t Height() const { return uiY1 - uiY0; }
    // Levels that can be discarded: below every component's resolution count.
    uint32_t MaxReduce() const;
};

// One decoded block: for each component a plane of samples at the reduced
// level, placed at (x, y) of the component's window (see jp2_decoder).
struct SLxJ2KPlane {
    const uint8_t* pData = nullptr;
    uint32_t uiBytes = 4; // per sample: 1, 2 or 4 (int32)
    bool bSigned = false; // 1- and 2-byte samples: signed or unsigned
    uint32_t uiX = 0, uiY = 0;
    uint32_t uiWidth = 0, uiHeight = 0;

    int32_t Sample(uint32_t x, uint32_t y) const
    {
        const size_t i = size_t(y) * uiWidth + x;
        switch (uiBytes) {
        case 1:
            return bSigned ? int32_t(int8_t(pData[i])) : int32_t(pData[i]);
        case 2: {
            uint16_t v;
            memcpy(&v, pData + 2 * i, 2);
            return bSigned ? int32_t(int16_t(v)) : int32_t(v);
        }
        default: {
            int32_t v;
            memcpy(&v, pData + 4 * i, 4);
            return v;
        }
        }
    }
};

// Receives the decoded blocks one after the other.
class jp2_block_sink
{
  public:
    virtual ~jp2_block_sink() = default;
    virtual void Block(const std::vector<SLxJ2KPlane>& planes) = 0;
};

// A rectangle of the image, in full-resolution coordinates relative to the
// image origin.
struct SLxJ2KArea {
    uint32_t uiX = 0, uiY = 0, uiWidth = 0, uiHeight = 0;
};

// The window of a component at a reduce level: the samples that cover the
// area (sub-sampling and every halving rounding up, as the codec does).
struct SLxJ2KWindow {
    uint32_t uiX0 = 0, uiY0 = 0, uiX1 = 0, uiY1 = 0; // on the component's reduced grid
    uint32_t Width() const { return uiX1 - uiX0; }
    uint32_t Height() const { return uiY1 - uiY0; }
};
SLxJ2KWindow LX_J2KComponentWindow(const SLxJ2KHeader& header, uint32_t component,
                                   const SLxJ2KArea& area, uint32_t reduce);

// Threads for a frame of that many samples: the process's cores from 2^20
// samples on, else one; QUELVIX_THREADS=n sets n (1 forces one).
int LX_J2KDecodeThreads(uint64_t samples);

// What the code-block styles of a codestream's main and tile-part headers
// say, read from its marker segments as the library will meet them.
enum class jp2_block_coding : uint8_t {
    classic,         // no header asks for high-throughput code-blocks
    high_throughput, // a COD or COC does (HTJ2K)
    unknown,         // a header the walk cannot follow: the library would
                     // search it for markers of its own
};

// A tile-part header whose count of its tile's tile-parts (TNsot) is below
// the tile-parts the codestream holds for that tile: some writers count one
// too few. OpenJPEG 2.5.1 and later take the tile as complete after that
// many and decode it without the rest, so the decoder is served the count
// there is.
struct SLxJ2KPartCount {
    uint64_t at = 0;   // the SOT marker, from the codestream's start
    uint8_t parts = 0; // the tile's tile-parts
};

// What one walk over a codestream's marker segments and tile-part lengths
// learns: where its end marker (EOC) ends, and its code-block coding.
struct SLxJ2KCodestreamWalk {
    enum class End : uint8_t {
        found,   // the end marker ends at `length`
        cut,     // the bytes end before it: a writer stopped inside
        unknown, // the markers cannot be followed to it
    };
    End end = End::unknown;
    uint64_t length = 0; // with `found`; else all the bytes
    jp2_block_coding coding = jp2_block_coding::classic;
    // A last tile-part of length 0: the library's area decoding fails on
    // it, so areas are decoded as whole tiles.
    bool lastPartOpen = false;
    // Packet headers packed in the main header (PPM).
    bool packedHeaders = false;
    // With `found`: the tile-part headers whose TNsot is too low, in the
    // codestream's order.
    std::vector<SLxJ2KPartCount> partCounts;
};

// Reads `n` bytes at `at` of the codestream; false when they do not exist.
using jp2_codestream_reader = bool (*)(void* user, uint64_t at, uint8_t* out, uint32_t n);

// Walks the `length` bytes of a codestream from its SOC: the main header's
// segments (0xFF30-0xFF3F are markers without one), then each tile-part by
// its length. A last tile-part of length 0 runs to the first end marker
// after its start (no coded data holds one); bytes after the end marker
// are padding. The coding is walked as the library reads the headers; a
// tile-part header the library refuses (its SOT segment's length, tile
// index or tile-part length) ends the walk with the coding found before
// it, since the library stops there with its own reason.
SLxJ2KCodestreamWalk jp2_walk_codestream(jp2_codestream_reader read, void* user, uint64_t length);
// The walk over the codestream the source stands on; the coding is
// classic where the linked library needs it unknown.
SLxJ2KCodestreamWalk jp2_walk_source(jp2_file_source& source);

// Decodes one codestream. One object per request.
class jp2_decoder
{
  public:
    jp2_decoder();
    ~jp2_decoder();
    jp2_decoder(const jp2_decoder&) = delete;
    jp2_decoder& operator=(const jp2_decoder&) = delete;

    // Reads the main header of the codestream the source stands on, in
    // strict mode with that many threads. The source must stay open while
    // the decoder is used. The library reads the tile-part headers of
    // `partCounts` (from the codestream's walk) with the tiles' counts of
    // tile-parts as the walk found them.
    void Open(jp2_file_source& source, int threads,
              const std::vector<SLxJ2KPartCount>& partCounts = {});
    // The same over codestream bytes held in memory (which must outlive the
    // decoder).
    void Open(const uint8_t* bytes, uint64_t size, int threads,
              const std::vector<SLxJ2KPartCount>& partCounts = {});
    const SLxJ2KHeader& Header() const;

    // Decodes the area at the reduce level (at most MaxReduce). Each block
    // goes to the sink; its planes hold every component's part of the
    // window, the same samples as that part of the whole image. A whole
    // image is decoded tile by tile; an area as the tiles that meet it,
    // whole, or, where that would cost more, as the area grown by the
    // wavelet's reach at every level (the library's samples near the edge
    // of a decoded area can be off), then cut.
    // A codestream whose code-blocks the linked library may stop the
    // process on (see BlockCoding) is decoded by a program apart
    // (LxJP2Apart.h): its area comes as one block.
    void Decode(uint32_t reduce, const SLxJ2KArea& area, jp2_block_sink& sink);
    // The same in this process, whatever the code-blocks: the program apart
    // decodes with it.
    void DecodeHere(uint32_t reduce, const SLxJ2KArea& area, jp2_block_sink& sink);

    // The code-block coding of the codestream, where the linked library
    // needs it known (else classic): its headers are walked at the first
    // call. A caller that keeps the answer of an earlier decoder of the
    // same codestream hands it in instead, saving the walk.
    jp2_block_coding BlockCoding();
    void SetBlockCoding(jp2_block_coding coding);
    // Areas decoded as the tiles that meet them, whole, then cut.
    void SetWholeTilesOnly();
    // Areas decoded as every tile up to the last that meets them, then cut:
    // the codestream's walk found packet headers in its main header.
    void SetPackedHeaders();

  private:
    struct State;
    void ReadHeader();
    std::unique_ptr<State> m_state;
};
