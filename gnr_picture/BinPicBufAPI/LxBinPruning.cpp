// Pruning and zones of influence: hit-or-miss templates applied to every
// object at once, each pass testing only the tiles where a template can
// match now; and the two drawing operations on one-bit pictures.
#include <algorithm>
#include <array>
#include <new>
#include <utility>
#include <vector>

#include "gnr_picture/BinPicBufAPI/LxBinFramedBits.h"
#include "gnr_picture/BinPicBufAPI/LxBinNarrowObjects.h"
#include "gnr_picture/BinPicBufAPI/LxBinNeighbourTables.h"
#include "gnr_picture/BinPicBufAPI/LxBinPicBufAPI.h"
#include "gnr_picture/BinPicBufAPI/LxBinPicBufCheck.h"
#include "gnr_picture/LxThreadBlock.h"

namespace
{

using namespace lx_bin;

constexpr uint8_t kSides = kN | kE | kS | kW;

// One template sequence run to its own stop: an iteration limit, or none
// (negative).
struct Phase {
    const HitMiss* templates;
    size_t count;
    int limit;
};

// Every template asks for a clear side neighbour, so only pixels with one
// (the border) are ever tested.
constexpr bool EachNeedsClearSide(const HitMiss* templates, size_t count)
{
    for (size_t t = 0; t < count; ++t)
        if ((templates[t].clear & kSides) == 0)
            return false;
    return true;
}
static_assert(EachNeedsClearSide(kPruningTemplates, 8) &&
                  EachNeedsClearSide(kThinningTemplates, 8) &&
                  EachNeedsClearSide(kEndRemovalTemplates, 4),
              "border pixels are the only candidates");

// The bitmaps and lists a run works in, kept by each thread between calls
// (LxThreadBlock.h): fresh pages on every call would cost a good part of the
// work on them.
template <class Index> struct TemplateScratch {
    lxpic::ThreadVector<uint64_t> rows, set, live, listed, hitBits;
    lxpic::ThreadVector<uint32_t> changed;
    lxpic::ThreadVector<Index> hitTiles;

    size_t Held() const
    {
        return (rows.capacity() + set.capacity() + live.capacity() + listed.capacity() +
                hitBits.capacity()) *
                   sizeof(uint64_t) +
               changed.capacity() * sizeof(uint32_t) + hitTiles.capacity() * sizeof(Index);
    }
};

// Pixels of a tile's first and last row and column.
constexpr uint64_t kRow0 = 0xFF, kRow7 = kRow0 << 56;
constexpr uint64_t kCol0 = 0x0101010101010101, kCol7 = kCol0 << 7;

// Within one pass matched pixels still count as set, so a pass is a
// hit-or-miss transform of all object pixels at once. Pixels of different
// 8-connected objects are never neighbours and a phase that stopped
// changing one object leaves it alone, so the objects are worked on
// together, in the same passes, with the same result as one by one.
//
// The picture is held as two bitmaps small enough to stay in cache: set
// pixels (objects and the frame continuing them) and live ones (object
// pixels inside the frame, still there), in tiles of 8 x 8 pixels, one word
// each: a front of any direction crosses a tile in several pixels, where a
// line of 64 would hold one pixel of a steep front. A pass tests a tile's
// 64 pixels at once, and only in the tiles listed (a bit each, visited in
// memory order): a tile whose pixels or whose neighbours' pixels changed in
// one of the last `count` passes (not every template has seen it since), or
// that held a border pixel when the phase began. A tile left alone that
// long matches no template, so no match is missed. Tile positions are
// Index, 32 bits wherever they fit.
template <class Index> class TemplateRun
{
  public:
    // The working picture is the source with a one-pixel frame: (W + 2) x
    // (H + 2) pixels, pixel (x + 1, y + 1) the source's (x, y). It is read
    // and written through a framed bitmap of rows (LxBinFramedBits.h). Its
    // tiles have a margin of empty ones all round; bit 8 r + c of a tile is
    // its pixel in column c of row r.
    TemplateRun(uint32_t width, uint32_t height, TemplateScratch<Index>& scratch)
        : width_(width), height_(height), rowWords_(FramedRowWords(width)),
          tileColumns_(TilesAcross(width)), tileRows_(TilesAcross(height)), rows_(scratch.rows),
          set_(scratch.set), live_(scratch.live), listed_(scratch.listed),
          hitBits_(scratch.hitBits), changed_(scratch.changed), hitTiles_(scratch.hitTiles)
    {
    }

    // Tiles a line (or column) of the working picture, margin included.
    static uint64_t TilesAcross(uint32_t pixels) { return (uint64_t(pixels) + 2 + 7) / 8 + 2; }

    // dst = the objects of src (or of its complement) after the phases.
    int Run(SLxBinPicBuf* dst, const SLxBinPicBuf* src, bool complement, const Phase* phases,
            size_t phaseCount)
    {
        const size_t tiles = tileColumns_ * tileRows_;
        try {
            // Rows to the tiles' last line; tiles and stamps are written
            // before they are read.
            rows_.assign(rowWords_ * 8 * (tileRows_ - 2), 0);
            set_.resize(tiles);
            live_.resize(tiles);
            changed_.resize(tiles);
            listed_.resize((tiles + 63) / 64);
            Load(src, complement);
            for (size_t p = 0; p < phaseCount; ++p)
                RunPhase(phases[p]);
        } catch (...) { // a bitmap or a list could not grow
            return -3;
        }
        Store(dst);
        return 0;
    }

  private:
    size_t Tile(size_t column, size_t row) const { return (row + 1) * tileColumns_ + column + 1; }

    // The rows' bytes of tile line ty, each tile's eight rows at once.
    template <class Visit> void EachTileOfLine(size_t ty, Visit visit)
    {
        uint8_t* rows[8];
        for (size_t r = 0; r < 8; ++r)
            rows[r] = reinterpret_cast<uint8_t*>(rows_.data() + (ty * 8 + r) * rowWords_);
        for (size_t k = 0; k + 2 < tileColumns_; ++k)
            visit(k, rows);
    }

    // The framed rows as tiles, the margin empty.
    void RowsToTiles(uint64_t* tiles)
    {
        std::fill(tiles, tiles + tileColumns_, 0);
        std::fill(tiles + (tileRows_ - 1) * tileColumns_, tiles + tileRows_ * tileColumns_, 0);
        for (size_t ty = 0; ty + 2 < tileRows_; ++ty) {
            uint64_t* const line = tiles + Tile(0, ty);
            line[-1] = 0;
            line[tileColumns_ - 2] = 0;
            EachTileOfLine(ty, [line](size_t k, uint8_t* const(&rows)[8]) {
                uint64_t v = 0;
                for (size_t r = 0; r < 8; ++r)
                    v |= uint64_t(rows[r][k]) << (8 * r);
                line[k] = v;
            });
        }
    }

    // The source's pixels; then every frame pixel takes the value of the
    // nearest inner pixel, so that an object touching the edge continues
    // into the frame (set, never live).
    void Load(const SLxBinPicBuf* src, bool complement)
    {
        const uint32_t w = width_, h = height_;
        uint64_t* const rows = rows_.data();
        LoadFramed(src, complement, rowWords_, rows);
        RowsToTiles(live_.data());
        for (uint32_t y = 1; y <= h; ++y) {
            uint64_t* row = rows + size_t(y) * rowWords_;
            SetBit(row, 0, GetBit(row, 1));
            SetBit(row, w + 1, GetBit(row, w));
        }
        std::copy(rows + rowWords_, rows + 2 * rowWords_, rows);
        std::copy(rows + size_t(h) * rowWords_, rows + (size_t(h) + 1) * rowWords_,
                  rows + (size_t(h) + 1) * rowWords_);
        RowsToTiles(set_.data());
    }

    static bool GetBit(const uint64_t* row, uint32_t x) { return (row[x / 64] >> (x % 64)) & 1; }
    static void SetBit(uint64_t* row, uint32_t x, bool v)
    {
        row[x / 64] = (row[x / 64] & ~(uint64_t(1) << (x % 64))) | (uint64_t(v) << (x % 64));
    }

    // The live pixels into dst's lines; the bits after the last pixel of a
    // line keep their values.
    void Store(SLxBinPicBuf* dst)
    {
        for (size_t ty = 0; ty + 2 < tileRows_; ++ty) {
            const uint64_t* const line = live_.data() + Tile(0, ty);
            EachTileOfLine(ty, [line](size_t k, uint8_t* const(&rows)[8]) {
                for (size_t r = 0; r < 8; ++r)
                    rows[r][k] = uint8_t(line[k] >> (8 * r));
            });
        }
        StoreFramed(dst, rowWords_, rows_.data());
    }

    // The eight neighbours of a tile's 64 pixels in the set map, one word
    // each, in the order of the neighbour bits (kN first, clockwise). Only
    // tiles inside the margin are asked. Inlined, so that each pass works
    // out only the neighbours its template names.
    __attribute__((always_inline)) void Neighbours(const uint64_t* s, size_t t,
                                                   uint64_t (&n)[8]) const
    {
        const size_t r = tileColumns_;
        const auto up = [s, r](size_t i) { return s[i] << 8 | s[i - r] >> 56; };
        const auto down = [s, r](size_t i) { return s[i] >> 8 | s[i + r] << 56; };
        const auto east = [](uint64_t v, uint64_t right) {
            return (v >> 1 & ~kCol7) | (right << 7 & kCol7);
        };
        const auto west = [](uint64_t v, uint64_t left) {
            return (v << 1 & ~kCol0) | (left >> 7 & kCol0);
        };
        const uint64_t north = up(t), south = down(t);
        n[0] = north;
        n[1] = east(north, up(t + 1));
        n[2] = east(s[t], s[t + 1]);
        n[3] = east(south, down(t + 1));
        n[4] = south;
        n[5] = west(south, down(t - 1));
        n[6] = west(s[t], s[t - 1]);
        n[7] = west(north, up(t - 1));
    }

    // The live pixels of tile t that the template matches.
    template <uint8_t Set, uint8_t Clear>
    uint64_t Matched(const uint64_t* set, uint64_t live, size_t t) const
    {
        uint64_t n[8];
        Neighbours(set, t, n);
        uint64_t hit = live;
        for (uint32_t j = 0; j < 8; ++j) {
            if ((Set >> j) & 1)
                hit &= n[j];
            else if ((Clear >> j) & 1)
                hit &= ~n[j];
        }
        return hit;
    }

    using PassFunction = bool (TemplateRun::*)();

    template <const HitMiss* Templates, size_t... I>
    static constexpr std::array<PassFunction, sizeof...(I)> Passes(std::index_sequence<I...>)
    {
        return {&TemplateRun::Pass<Templates[I].set, Templates[I].clear>...};
    }

    // The passes of a template sequence, each compiled for its template.
    // The sequences are the three below.
    static const PassFunction* PassesOf(const HitMiss* templates)
    {
        static constexpr auto pruning = Passes<kPruningTemplates>(std::make_index_sequence<8>());
        static constexpr auto thinning = Passes<kThinningTemplates>(std::make_index_sequence<8>());
        static constexpr auto endRemoval =
            Passes<kEndRemovalTemplates>(std::make_index_sequence<4>());
        return templates == kPruningTemplates    ? pruning.data()
               : templates == kThinningTemplates ? thinning.data()
                                                 : endRemoval.data();
    }

    // Room for `more` entries after the first `used` of a list that only
    // grows: the pass writes every entry before it knows whether it counts,
    // which spares it a branch the processor cannot foresee.
    template <class T> static T* Room(lxpic::ThreadVector<T>& list, size_t used, size_t more)
    {
        if (list.size() < used + more)
            list.resize(std::max(list.size() * 2, used + more));
        return list.data();
    }

    // Lists tile t for the next `count` passes (from the next one on).
    void Touch(size_t t)
    {
        changed_[t] = pass_;
        listed_[t / 64] |= uint64_t(1) << (t % 64);
    }

    void RunPhase(const Phase& phase)
    {
        count_ = uint32_t(phase.count);
        const PassFunction* const passes = PassesOf(phase.templates);
        ListBorder();
        for (int iteration = 0; phase.limit < 0 || iteration < phase.limit; ++iteration) {
            bool matched = false;
            for (uint32_t t = 0; t < count_; ++t)
                matched |= (this->*passes[t])();
            if (!matched)
                break;
        }
    }

    // Tiles holding a live pixel with a clear side neighbour, the only
    // pixels a template can match.
    void ListBorder()
    {
        std::fill(listed_.begin(), listed_.end(), 0);
        ++pass_;
        for (size_t y = 0; y + 2 < tileRows_; ++y)
            for (size_t x = 0; x + 2 < tileColumns_; ++x) {
                const size_t t = Tile(x, y);
                if (live_[t] == 0)
                    continue;
                uint64_t n[8];
                Neighbours(set_.data(), t, n);
                if ((live_[t] & ~(n[0] & n[2] & n[4] & n[6])) != 0)
                    Touch(t);
            }
    }

    // One template over the listed tiles; tiles not changed for `count`
    // passes leave the list.
    template <uint8_t Set, uint8_t Clear> bool Pass()
    {
        const uint32_t pass = ++pass_;
        // The lists' blocks do not move within the scan but for the hits'.
        const uint64_t* const set = set_.data();
        const uint64_t* const live = live_.data();
        const uint32_t* const changed = changed_.data();
        uint64_t* const listed = listed_.data();
        size_t hits = 0;
        for (size_t k = 0; k < listed_.size(); ++k) {
            if (listed[k] == 0)
                continue;
            Index* const hitTiles = Room(hitTiles_, hits, 64);
            uint64_t* const hitBits = Room(hitBits_, hits, 64);
            uint64_t dropped = 0;
            for (uint64_t bits = listed[k]; bits != 0; bits &= bits - 1) {
                const size_t t = k * 64 + size_t(__builtin_ctzll(bits));
                if (pass - changed[t] > count_ || live[t] == 0) {
                    dropped |= uint64_t(1) << (t % 64);
                    continue;
                }
                const uint64_t hit = Matched<Set, Clear>(set, live[t], t);
                hitTiles[hits] = Index(t);
                hitBits[hits] = hit;
                hits += hit != 0;
            }
            listed[k] &= ~dropped;
        }
        if (hits == 0)
            return false;
        // Matched pixels leave both maps after the pass.
        const Index* const hitTiles = hitTiles_.data();
        const uint64_t* const hitBits = hitBits_.data();
        for (size_t h = 0; h < hits; ++h) {
            live_[hitTiles[h]] &= ~hitBits[h];
            set_[hitTiles[h]] &= ~hitBits[h];
        }
        const size_t r = tileColumns_;
        for (size_t h = 0; h < hits; ++h) {
            const size_t t = hitTiles[h];
            const uint64_t hit = hitBits[h];
            Touch(t);
            if (hit & kRow0)
                Touch(t - r);
            if (hit & kRow7)
                Touch(t + r);
            if (hit & kCol0)
                Touch(t - 1);
            if (hit & kCol7)
                Touch(t + 1);
            if (hit & 1)
                Touch(t - r - 1);
            if (hit & 0x80)
                Touch(t - r + 1);
            if (hit & (uint64_t(1) << 56))
                Touch(t + r - 1);
            if (hit >> 63)
                Touch(t + r + 1);
        }
        return true;
    }

    const uint32_t width_, height_;
    const size_t rowWords_, tileColumns_, tileRows_;
    lxpic::ThreadVector<uint64_t>& rows_;
    lxpic::ThreadVector<uint64_t>& set_;
    lxpic::ThreadVector<uint64_t>& live_;
    lxpic::ThreadVector<uint64_t>& listed_; // a bit a tile
    lxpic::ThreadVector<uint64_t>& hitBits_;
    lxpic::ThreadVector<uint32_t>& changed_; // the pass that last changed a tile's neighbourhood
    lxpic::ThreadVector<Index>& hitTiles_;   // with hitBits_: the pixels a pass matched
    uint32_t pass_ = 0, count_ = 0;
};

template <class Index>
int Work(uint32_t width, uint32_t height, SLxBinPicBuf* dst, const SLxBinPicBuf* src,
         bool complement, const Phase* phases, size_t phaseCount)
{
    const lxpic::ThreadKept<TemplateScratch<Index>, TemplateScratch<Index>> scratch;
    return TemplateRun<Index>(width, height, *scratch)
        .Run(dst, src, complement, phases, phaseCount);
}

int WorkObjects(SLxBinPicBuf* dst, const SLxBinPicBuf* src, bool complement, const Phase* phases,
                size_t phaseCount)
{
    const uint32_t w = src->uiWidth, h = src->uiHeight;
    if (TemplateRun<uint32_t>::TilesAcross(w) * TemplateRun<uint32_t>::TilesAcross(h) <= UINT32_MAX)
        return Work<uint32_t>(w, h, dst, src, complement, phases, phaseCount);
    return Work<uint64_t>(w, h, dst, src, complement, phases, phaseCount);
}

} // namespace

int CLxBinPicBufAPI::Pruning(SLxBinPicBuf* dst, const SLxBinPicBuf* src, int steps)
{
    if (!lx_bin::SameSize(dst, src))
        return -9;
    const Phase phase{kPruningTemplates, 8, steps == 0 ? 1000 : steps};
    return WorkObjects(dst, src, false, &phase, 1);
}

int CLxBinPicBufAPI::CalculateZonesOfInfluence(SLxBinPicBuf* dst, const SLxBinPicBuf* src)
{
    if (!lx_bin::SameSize(dst, src))
        return -9;
    // The background regions of the source are the objects worked on.
    const Phase phases[] = {
        {kThinningTemplates, 8, 1000},
        {kEndRemovalTemplates, 4, 1000},
        {kThinningTemplates, 8, 1000},
        {kEndRemovalTemplates, 4, 1000},
    };
    std::vector<uint8_t> grownBlock;
    SLxBinPicBuf grown = *src;
    try {
        if (lx_bin::GrowNarrowObjects(*src, grownBlock))
            grown.pData = grownBlock.data();
    } catch (const std::bad_alloc&) {
        return -3;
    }
    return WorkObjects(dst, &grown, true, phases, 4);
}

int CLxBinPicBufAPI::SetPixel(SLxBinPicBuf* pic, int x, int y, bool value)
{
    if (!lx_bin::HasPixels(pic) || x < 0 || y < 0 || uint32_t(x) >= pic->uiWidth ||
        uint32_t(y) >= pic->uiHeight)
        return -4;
    lx_bin::SetBit(lx_bin::Line(pic, uint32_t(y)), uint32_t(x), value);
    return 0;
}

int CLxBinPicBufAPI::AddCircle(SLxBinPicBuf* pic, uint32_t radius, int cx, int cy)
{
    if (!lx_bin::HasPixels(pic))
        return -4;
    if (radius == 0)
        return 0;
    // Ranges clipped in 64 bits; (x - cx)^2 + (y - cy)^2 <= (r - 0.5)^2 holds
    // for whole numbers exactly when it is <= r^2 - r.
    const int64_t r = radius;
    const int64_t top = std::max<int64_t>(0, int64_t(cy) - r + 1);
    const int64_t bottom = std::min<int64_t>(int64_t(pic->uiHeight) - 1, int64_t(cy) + r - 1);
    const int64_t left = std::max<int64_t>(0, int64_t(cx) - r + 1);
    const int64_t right = std::min<int64_t>(int64_t(pic->uiWidth) - 1, int64_t(cx) + r - 1);
    const unsigned __int128 limit = (unsigned __int128)(r)*r - r;
    for (int64_t y = top; y <= bottom; ++y) {
        uint8_t* line = lx_bin::Line(pic, uint32_t(y));
        const int64_t dy = y - cy;
        for (int64_t x = left; x <= right; ++x) {
            const int64_t dx = x - cx;
            const unsigned __int128 dist =
                (unsigned __int128)(dx < 0 ? -dx : dx) * (dx < 0 ? -dx : dx) +
                (unsigned __int128)(dy < 0 ? -dy : dy) * (dy < 0 ? -dy : dy);
            if (dist <= limit)
                lx_bin::SetBit(line, uint32_t(x), true);
        }
    }
    return 0;
}
