// Thickening: the objects grown into the background one chessboard
// distance level at a time, never joining two. Everything lives in framed
// bitmaps (LxBinFramedBits.h) that stay in cache: level k + 1 is the
// dilation of level k less what earlier levels reached, worked out only
// around the words level k holds, and a level's candidates are tested a
// word at a time in the visiting order the result depends on (raster
// order, even list positions before odd ones, sweeps until one adds
// nothing).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>

#include "gnr_picture/BinPicBufAPI/LxBinFramedBits.h"
#include "gnr_picture/BinPicBufAPI/LxBinNeighbourTables.h"
#include "gnr_picture/BinPicBufAPI/LxBinPicBufAPI.h"
#include "gnr_picture/BinPicBufAPI/LxBinPicBufCheck.h"
#include "gnr_picture/LxThreadBlock.h"

namespace
{

using namespace lx_bin;

constexpr uint32_t kMaxLevels = 1000;
// The distance every pixel beyond reach shares, and the last level.
constexpr uint32_t kFarLevel = 65534;

// Pixels of one word of a map: its index and its bits. Lists are sized to
// what a loop may add before it runs, and cut after: left uninitialised.
struct Word {
    Word() {}
    Word(size_t at, uint64_t bits) : at(at), bits(bits) {}
    size_t at;
    uint64_t bits;
};

// The maps and lists are filled at once on a first call: on large pages.
template <class T> using Kept = lxpic::ThreadVector<T, lxpic::Pages::large>;
using Words = Kept<Word>;

// The maps and lists of a call, kept by each thread between calls, so that
// a call works on warm pages. The four maps share one block: a map of a
// large picture alone is below the size that asks for large pages, all four
// reach it.
struct ThickeningScratch {
    Kept<uint64_t> maps;
    Kept<size_t> beside;
    Words levelWords, nextWords, passes[2], failed[2];

    size_t Held() const
    {
        size_t bytes = maps.capacity() * sizeof(uint64_t) + beside.capacity() * sizeof(size_t) +
                       (levelWords.capacity() + nextWords.capacity()) * sizeof(Word);
        for (size_t i = 0; i < 2; ++i)
            bytes += (passes[i].capacity() + failed[i].capacity()) * sizeof(Word);
        return bytes;
    }
};

// kAddable for each of the 64 pixels of the middle word at once, from the
// 3 x 3 words around it: exactly one rise from clear to set around the ring
// N, NW or W, W, SW or S, S, SE or E, E, NE or N.
constexpr uint64_t Addable(uint64_t upL, uint64_t upM, uint64_t upR, uint64_t left, uint64_t mid,
                           uint64_t right, uint64_t downL, uint64_t downM, uint64_t downR)
{
    // Pixel x's neighbours x - 1 and x + 1 in a row, as pixel x.
    const auto before = [](uint64_t l, uint64_t m) { return m << 1 | l >> 63; };
    const auto after = [](uint64_t m, uint64_t r) { return m >> 1 | r << 63; };
    const uint64_t n = upM, s = downM, w = before(left, mid), e = after(mid, right);
    const uint64_t ring[8] = {n, before(upL, upM) | w,    w, before(downL, downM) | s,
                              s, after(downM, downR) | e, e, after(upM, upR) | n};
    uint64_t rose = 0, again = 0;
    for (int i = 0; i < 8; ++i) {
        const uint64_t rise = ~ring[i] & ring[(i + 1) % 8];
        again |= rose & rise;
        rose |= rise;
    }
    return rose & ~again;
}

// Every neighbourhood, at a pixel inside a word and at both of its ends,
// gives what the table gives.
constexpr bool AddableIsTheTable()
{
    for (uint32_t c = 0; c < 256; ++c)
        for (uint32_t x : {0u, 17u, 63u}) {
            uint64_t rows[3][3] = {}; // [row][word], pixel x in word 1
            const auto put = [&](int row, int dx, uint8_t bit) {
                if (!(c & bit))
                    return;
                const int at = int(x) + dx + 64;
                rows[row][at / 64] |= uint64_t(1) << (at % 64);
            };
            put(0, -1, kNW), put(0, 0, kN), put(0, 1, kNE), put(1, -1, kW), put(1, 1, kE);
            put(2, -1, kSW), put(2, 0, kS), put(2, 1, kSE);
            const uint64_t all = Addable(rows[0][0], rows[0][1], rows[0][2], rows[1][0], rows[1][1],
                                         rows[1][2], rows[2][0], rows[2][1], rows[2][2]);
            if (((all >> x) & 1) != kAddable[c])
                return false;
        }
    return true;
}
static_assert(AddableIsTheTable(), "the word-wide rule is the table's");

class Growth
{
  public:
    Growth(uint32_t width, uint32_t height, ThickeningScratch& scratch)
        : width_(width), height_(height), rowWords_(FramedRowWords(width)), pad_(rowWords_ + 2),
          words_((size_t(height) + 2) * rowWords_), mapStride_(words_ + 2 * pad_ + kMapStagger),
          s_(scratch)
    {
    }

    // Loads the source; every map has pad_ words on both sides, so that the
    // 3 x 3 words around any word of the bitmap can be read.
    void Load(const SLxBinPicBuf* src)
    {
        s_.maps.resize(kMaps * mapStride_);
        std::fill_n(MapBlock(kGrow), mapStride_, 0);
        std::fill_n(MapBlock(kLevel), mapStride_, 0);
        LoadFramed(src, false, rowWords_, Grow());
        // Reach: what a level may no longer take, the source and everything
        // outside the picture.
        std::fill_n(MapBlock(kReach), mapStride_, ~uint64_t(0));
        uint64_t* reach = Reach();
        const uint64_t* grow = Grow();
        for (size_t y = 1; y <= height_; ++y)
            for (size_t k = 0; k + 1 < rowWords_; ++k) {
                const size_t at = y * rowWords_ + k;
                reach[at] = grow[at] | ~Inside(k);
            }
        // A level lists each word at most once. The pass lists take that
        // room at once: grown level by level, each larger block would be
        // fresh pages again.
        for (Words* list : {&s_.passes[0], &s_.passes[1], &s_.failed[0], &s_.failed[1]})
            list->reserve(words_);
        // The first level comes from the source before any mask cuts it.
        s_.levelWords.clear();
        Spread(grow);
    }

    // Drops grown pixels and candidates outside the fitted mask.
    void Mask(const SLxBinPicBuf* fitted)
    {
        std::fill_n(MapBlock(kMask), mapStride_, 0);
        LoadFramed(fitted, false, rowWords_, Map(kMask));
        const uint64_t* mask = Map(kMask);
        uint64_t* grow = Grow();
        for (size_t i = 0; i < words_; ++i)
            grow[i] &= mask[i];
        masked_ = true;
    }

    void Run(uint32_t limit)
    {
        if (limit == 0)
            return;
        for (uint32_t k = 1;; ++k) {
            if (!RunLevel())
                return;
            if (k == limit)
                return;
            if (k + 1 == kFarLevel)
                Spread(nullptr);
            else
                SpreadLevel();
        }
    }

    void Store(SLxBinPicBuf* dst) { StoreFramed(dst, rowWords_, Grow()); }

  private:
    // The maps in their block, each pad_ words from its start, a few
    // cache lines apart so that the same word of each map takes another
    // cache set.
    enum MapIndex { kGrow, kReach, kLevel, kMask, kMaps };
    static constexpr size_t kMapStagger = 24;
    uint64_t* MapBlock(MapIndex m) { return s_.maps.data() + m * mapStride_; }
    uint64_t* Map(MapIndex m) { return MapBlock(m) + pad_; }
    uint64_t* Grow() { return Map(kGrow); }
    uint64_t* Reach() { return Map(kReach); }

    // The bits of word k of a row that hold pixels of the picture.
    uint64_t Inside(size_t k) const
    {
        const uint64_t first = uint64_t(k) * 64, last = first + 63;
        uint64_t bits = ~uint64_t(0);
        if (first == 0)
            bits &= ~uint64_t(1);
        if (last > width_)
            bits = width_ >= first ? bits & (~uint64_t(0) >> (63 - (width_ - first))) : 0;
        return bits;
    }

    // The 3 x 3 dilation of `from` at word i, less what is reached. Signed
    // offsets from the word: the one before row 1's first is the map's pad,
    // which an unsigned index would reach by wrapping round.
    uint64_t Dilated(const uint64_t* from, size_t i)
    {
        const ptrdiff_t s = ptrdiff_t(rowWords_);
        const uint64_t* at = from + i;
        const uint64_t left = at[-s - 1] | at[-1] | at[s - 1];
        const uint64_t mid = at[-s] | at[0] | at[s];
        const uint64_t right = at[-s + 1] | at[1] | at[s + 1];
        return (mid | mid << 1 | left >> 63 | mid >> 1 | right << 63) & ~Reach()[i];
    }

    // The same from the level map, which holds the present level already
    // dilated along its rows.
    uint64_t DilatedLevel(const uint64_t* level, size_t i)
    {
        const ptrdiff_t s = ptrdiff_t(rowWords_);
        const uint64_t* at = level + i;
        return (at[-s] | at[0] | at[s]) & ~Reach()[i];
    }

    // The first level from every word (from: the source), or the last one
    // (from null: every pixel not reached); into levelWords, reached.
    void Spread(const uint64_t* from)
    {
        Words& next = s_.nextWords;
        next.resize(size_t(height_) * (rowWords_ - 1));
        Word* out = next.data();
        uint64_t* reach = Reach();
        for (size_t y = 1; y <= height_; ++y)
            for (size_t k = 0; k + 1 < rowWords_; ++k) {
                const size_t at = y * rowWords_ + k;
                const uint64_t bits = from ? Dilated(from, at) : ~reach[at];
                if (bits)
                    *out++ = {at, bits};
            }
        next.resize(size_t(out - next.data()));
        Advance();
    }

    // The next level from the words around the present one's: the words
    // beside its words (a sorted list), merged with the same list a row up
    // and a row down.
    void SpreadLevel()
    {
        const Words& present = s_.levelWords;
        Kept<size_t>& beside = s_.beside;
        beside.resize(3 * present.size());
        const size_t s = rowWords_;
        size_t* end = beside.data();
        // A word and those its first or last pixel reaches into, from row 1
        // on (word 0 of row 1 has row 0's spare word before it), so that a
        // row up stays at or above row 0.
        for (const Word& w : present) {
            size_t at = std::max(w.bits & 1 ? w.at - 1 : w.at, s);
            if (end != beside.data())
                at = std::max(at, end[-1] + 1);
            for (const size_t last = w.bits >> 63 ? w.at + 1 : w.at; at <= last; ++at)
                *end++ = at;
        }
        const size_t* const first = beside.data();
        Words& next = s_.nextWords;
        next.resize(3 * size_t(end - first));
        Word* out = next.data();
        const uint64_t* level = Map(kLevel);
        // Words above, beside and below: at - s, at and at + s over the list.
        const size_t* up = first;
        const size_t* mid = first;
        const size_t* down = first;
        const size_t none = SIZE_MAX;
        for (;;) {
            const size_t a = down != end ? *down - s : none;
            const size_t b = mid != end ? *mid : none;
            const size_t c = up != end ? *up + s : none;
            const size_t at = std::min(a, std::min(b, c));
            if (at == none)
                break;
            down += a == at;
            mid += b == at;
            up += c == at;
            if (const uint64_t grown = DilatedLevel(level, at))
                *out++ = {at, grown};
        }
        next.resize(size_t(out - next.data()));
        Advance();
    }

    // nextWords becomes the present level, in the level map dilated along
    // its rows.
    void Advance()
    {
        uint64_t* level = Map(kLevel);
        uint64_t* reach = Reach();
        for (const Word& w : s_.levelWords)
            level[w.at - 1] = level[w.at] = level[w.at + 1] = 0;
        for (const Word& w : s_.nextWords) {
            level[w.at - 1] |= w.bits << 63;
            level[w.at] |= w.bits | w.bits << 1 | w.bits >> 1;
            level[w.at + 1] |= w.bits >> 63;
            reach[w.at] |= w.bits;
        }
        std::swap(s_.levelWords, s_.nextWords);
    }

    // The present level's candidates (inside the mask) split by their
    // position in raster order, even and odd, then swept. False when no
    // pixel was added.
    bool RunLevel()
    {
        const uint64_t* mask = masked_ ? Map(kMask) : nullptr;
        Words* passes = s_.passes;
        passes[0].resize(s_.levelWords.size());
        passes[1].resize(s_.levelWords.size());
        Word* even = passes[0].data();
        Word* odd = passes[1].data();
        uint64_t oddCount = 0; // all ones after an odd count of candidates
        for (const Word& w : s_.levelWords) {
            const uint64_t bits = masked_ ? w.bits & mask[w.at] : w.bits;
            if (!bits)
                continue;
            // Bit x of before: the parity of the candidates below x.
            uint64_t before = bits;
            for (uint32_t shift = 1; shift < 64; shift *= 2)
                before ^= before << shift;
            before ^= bits ^ oddCount;
            // Written always and kept when not empty: which side a word's
            // pixels fall on is too random to branch on.
            *even = {w.at, bits & ~before};
            even += (bits & ~before) != 0;
            *odd = {w.at, bits & before};
            odd += (bits & before) != 0;
            oddCount ^= 0 - uint64_t(__builtin_popcountll(bits) & 1);
        }
        passes[0].resize(size_t(even - passes[0].data()));
        passes[1].resize(size_t(odd - passes[1].data()));
        bool any = false;
        for (;;) {
            // Both lists are tried every round, even before odd.
            const bool addedEven = Pass(passes[0], s_.failed[0]);
            const bool addedOdd = Pass(passes[1], s_.failed[1]);
            if (!addedEven && !addedOdd)
                return any;
            any = true;
            std::swap(passes[0], s_.failed[0]);
            std::swap(passes[1], s_.failed[1]);
        }
    }

    // Tests the listed pixels in order, each seeing the ones added before
    // it; those not added go to `failed`, in order. A word is read and
    // written whole, so the next word's reads find it unchanged in memory.
    // Two pixels of one pass are never next to each other in a row (they
    // would be next to each other in the list, on its two sides), so what a
    // word adds never reaches the blocks of its other pixels: every block
    // comes from the word as it began, and all of a word's pixels are
    // tested at once.
    bool Pass(const Words& words, Words& failed)
    {
        failed.resize(words.size());
        Word* out = failed.data();
        uint64_t* grow = Grow();
        const size_t s = rowWords_;
        bool added = false;
        for (const Word& w : words) {
            const uint64_t* up = grow + w.at - s;
            const uint64_t* down = grow + w.at + s;
            const uint64_t mid = grow[w.at];
            const uint64_t grown = w.bits & Addable(up[-1], up[0], up[1], grow[w.at - 1], mid,
                                                    grow[w.at + 1], down[-1], down[0], down[1]);
            const uint64_t missed = w.bits & ~grown;
            added |= (grown & ~mid) != 0;
            grow[w.at] = mid | grown;
            *out = {w.at, missed};
            out += missed != 0;
        }
        failed.resize(size_t(out - failed.data()));
        return added;
    }

    const uint32_t width_, height_;
    const size_t rowWords_, pad_, words_, mapStride_;
    ThickeningScratch& s_;
    bool masked_ = false;
};

} // namespace

int CLxBinPicBufAPI::Thickening(SLxBinPicBuf* dst, const SLxBinPicBuf* mask,
                                const SLxBinPicBuf* src, int passes, bool useMask)
{
    if (!lx_bin::SameSize(dst, src) || (useMask && !lx_bin::HasPixels(mask)))
        return -9;
    // The bound of the 16-bit working pictures this operation was defined on.
    if ((uint64_t(src->uiWidth) + 2) * 2 > 0xFFFFFFFFu)
        return -3;
    const uint32_t limit = passes < 0    ? 0
                           : passes == 0 ? kMaxLevels
                                         : std::min<uint32_t>(uint32_t(passes), kFarLevel);
    const lxpic::ThreadKept<ThickeningScratch, ThickeningScratch> scratch;
    Growth growth(src->uiWidth, src->uiHeight, *scratch);
    try {
        growth.Load(src);
        if (useMask) {
            SLxBinPicBuf fitted;
            Init(&fitted);
            const bool ok = Reinit(&fitted, src->uiWidth, src->uiHeight, 0, true) == 0;
            if (ok) {
                Copy_FitToDest(&fitted, mask);
                growth.Mask(&fitted);
            }
            Free(&fitted);
            if (!ok)
                return -3;
        }
        growth.Run(limit);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    growth.Store(dst);
    return 0;
}
