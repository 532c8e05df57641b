// Hole filling by a flood of the background from the border, span by span
// over words of 64 pixels: the work follows the background that the flood
// reaches, not the whole picture, and no working picture of bytes is made.
// The flood marks its way in the output's own lines wherever they have room
// for whole words, so that a first call touches no fresh pages.
#include <new>

#include "gnr_picture/BinPicBufAPI/LxBinPicBufAPI.h"
#include "gnr_picture/BinPicBufAPI/LxBinPicBufCheck.h"
#include "gnr_picture/LxThreadBlock.h"

namespace
{

constexpr uint64_t kAll = ~uint64_t(0);

// Pixels from position a (0-63) to the end of a word; pixel x of a row lies
// under bit 63 - x % 64 of word x / 64.
inline uint64_t From(uint32_t a)
{
    return kAll >> a;
}

// Pixels before position b (0-64).
inline uint64_t Before(uint32_t b)
{
    return b == 64 ? kAll : ~(kAll >> b);
}

// Words are read and written as words, not bytes, so that their stores are
// not taken to change the flood's own members (none of them a word).
typedef uint64_t UnalignedWord __attribute__((aligned(1)));

inline uint64_t LoadWord(const uint8_t* at)
{
    return *reinterpret_cast<const UnalignedWord*>(at);
}

inline void StoreWord(uint8_t* at, uint64_t word)
{
    *reinterpret_cast<UnalignedWord*>(at) = word;
}

// The first `bytes` (1-8) bytes at `at` as the high bytes of a big-endian
// word, and back.
uint64_t LoadBigEndian(const uint8_t* at, uint32_t bytes)
{
    uint64_t word = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        word |= uint64_t(at[i]) << (56 - 8 * i);
    return word;
}

void StoreBigEndian(uint8_t* at, uint32_t bytes, uint64_t word)
{
    for (uint32_t i = 0; i < bytes; ++i)
        at[i] = uint8_t(word >> (56 - 8 * i));
}

struct Span {
    uint32_t y, start, end; // end exclusive
};

// The flood from the border. The background not reached yet is kept as set
// bits in native words of 64 pixels, a line of whole words for each row: in
// dst's own lines when its line stride holds them and it shares no pixel
// with src, else in a copy. The thread keeps the copy and the reached spans
// whose neighbours are still to be looked at between pictures
// (LxThreadBlock.h).
class BorderFlood
{
  public:
    // The free background of src into the lines; bits past the width keep
    // dst's values. False, nothing written, without room for a copy.
    bool Start(SLxBinPicBuf* dst, const SLxBinPicBuf* src)
    {
        width_ = src->uiWidth;
        height_ = src->uiHeight;
        words_ = uint32_t((uint64_t(width_) + 63) / 64);
        const uint8_t* dstFirst = static_cast<const uint8_t*>(dst->pData);
        const uint8_t* srcFirst = static_cast<const uint8_t*>(src->pData);
        const bool shared = dstFirst < srcFirst + src->uiSize && srcFirst < dstFirst + dst->uiSize;
        inDst_ = !shared && uint64_t(dst->uiWidthBytes) >= uint64_t(words_) * 8;
        pending_.clear();
        try {
            pending_.reserve(height_); // room only: pages are touched as spans come
        } catch (const std::bad_alloc&) {
            // the spans ask again as they come
        }
        if (!inDst_ && !copy_.Fit(size_t(words_) * 8 * height_))
            return false;
        base_ = inDst_ ? static_cast<uint8_t*>(dst->pData) : copy_.as<uint8_t>();
        stride_ = inDst_ ? dst->uiWidthBytes : words_ * 8;
        const uint32_t last = words_ - 1, lineBytes = (width_ + 7) / 8;
        const uint64_t lastMask = Before(width_ - 64 * last);
        for (uint32_t y = 0; y < height_; ++y) {
            const uint8_t* from = lx_bin::Line(src, y);
            uint8_t* line = Line(y);
            for (uint32_t k = 0; k < last; ++k)
                StoreWord(line + 8 * k, ~__builtin_bswap64(LoadWord(from + 8 * k)));
            const uint64_t free = ~LoadBigEndian(from + 8 * last, lineBytes - 8 * last);
            const uint64_t kept = __builtin_bswap64(LoadWord(line + 8 * last));
            StoreWord(line + 8 * last, (free & lastMask) | (kept & ~lastMask));
        }
        return true;
    }

    // Reaches the background regions that hold a pixel of the border. A
    // span that finds no room to be remembered is reached all the same; the
    // sweeps then carry the flood on from every reached pixel, so the
    // result does not depend on the memory and dst is never left half done.
    void Run(const SLxBinPicBuf* src)
    {
        lost_ = false;
        Reach(0, 0, width_);
        Reach(height_ - 1, 0, width_);
        for (uint32_t y = 1; y + 1 < height_; ++y) {
            Reach(y, 0, 1);
            Reach(y, width_ - 1, width_);
        }
        while (!pending_.empty()) {
            const Span s = pending_.back();
            pending_.pop_back();
            if (s.y > 0)
                Reach(s.y - 1, s.start, s.end);
            if (s.y + 1 < height_)
                Reach(s.y + 1, s.start, s.end);
        }
        if (!lost_)
            return;
        bool changed = true;
        while (changed) {
            changed = false;
            for (uint32_t y = 0; y < height_; ++y)
                changed |= Sweep(src, y);
            for (uint32_t y = height_; y-- > 0;)
                changed |= Sweep(src, y);
        }
    }

    // What is left of the background, the holes, set in dst over src. Bits
    // past the width as dst had them.
    void Write(SLxBinPicBuf* dst, const SLxBinPicBuf* src) const
    {
        const uint32_t last = words_ - 1, lineBytes = (width_ + 7) / 8;
        const uint32_t lastBytes = lineBytes - 8 * last;
        const uint64_t lastMask = Before(width_ - 64 * last);
        for (uint32_t y = 0; y < height_; ++y) {
            const uint8_t* from = lx_bin::Line(src, y);
            uint8_t* to = lx_bin::Line(dst, y);
            const uint8_t* marks = Line(y);
            for (uint32_t k = 0; k < last; ++k)
                StoreWord(to + 8 * k,
                          LoadWord(from + 8 * k) | __builtin_bswap64(LoadWord(marks + 8 * k)));
            const uint64_t filled =
                LoadBigEndian(from + 8 * last, lastBytes) | LoadWord(marks + 8 * last);
            // In dst's lines the last word lies whole in their stride, and its
            // bits past the width are dst's own.
            if (inDst_) {
                const uint64_t kept = LoadWord(marks + 8 * last) & ~lastMask;
                StoreWord(to + 8 * last, __builtin_bswap64((filled & lastMask) | kept));
            } else {
                const uint64_t kept = LoadBigEndian(to + 8 * last, lastBytes) & ~lastMask;
                StoreBigEndian(to + 8 * last, lastBytes, (filled & lastMask) | kept);
            }
        }
    }

    size_t Held() const { return copy_.Held() + pending_.capacity() * sizeof(Span); }

  private:
    uint8_t* Line(uint32_t y) const { return base_ + size_t(y) * stride_; }

    // The first pixel at or after p that is not free background.
    uint32_t RightEnd(const uint8_t* line, uint32_t p) const
    {
        uint32_t k = p / 64;
        uint64_t blocked = ~LoadWord(line + 8 * k) & From(p % 64);
        while (!blocked) {
            if (++k == words_)
                return width_;
            blocked = ~LoadWord(line + 8 * k);
        }
        const uint64_t end = uint64_t(k) * 64 + uint32_t(__builtin_clzll(blocked));
        return end < width_ ? uint32_t(end) : width_;
    }

    // The first pixel of the free stretch that holds p.
    uint32_t LeftEnd(const uint8_t* line, uint32_t p) const
    {
        uint32_t k = p / 64;
        uint64_t blocked = ~LoadWord(line + 8 * k) & Before(p % 64);
        while (!blocked) {
            if (k == 0)
                return 0;
            blocked = ~LoadWord(line + 8 * --k);
        }
        return k * 64 + 64 - uint32_t(__builtin_ctzll(blocked));
    }

    static void Clear(uint8_t* line, uint32_t start, uint32_t end)
    {
        for (uint32_t k = start / 64; k <= (end - 1) / 64; ++k) {
            const uint64_t base = uint64_t(k) * 64;
            const uint32_t a = start > base ? uint32_t(start - base) : 0;
            const uint32_t b = end < base + 64 ? uint32_t(end - base) : 64;
            StoreWord(line + 8 * k, LoadWord(line + 8 * k) & ~(From(a) & Before(b)));
        }
    }

    // Every free stretch of row y sharing a pixel with [start, end) is
    // reached whole and remembered, where there is room.
    void Reach(uint32_t y, uint32_t start, uint32_t end)
    {
        uint8_t* const line = Line(y);
        for (uint32_t k = start / 64; k <= (end - 1) / 64; ++k) {
            const uint64_t base = uint64_t(k) * 64;
            const uint32_t a = start > base ? uint32_t(start - base) : 0;
            const uint32_t b = end < base + 64 ? uint32_t(end - base) : 64;
            const uint64_t window = From(a) & Before(b);
            for (uint64_t found = LoadWord(line + 8 * k) & window; found;
                 found = LoadWord(line + 8 * k) & window) {
                const uint32_t p = k * 64 + uint32_t(__builtin_clzll(found));
                const Span s{y, LeftEnd(line, p), RightEnd(line, p)};
                Clear(line, s.start, s.end);
                try {
                    pending_.push_back(s);
                } catch (const std::bad_alloc&) {
                    lost_ = true;
                }
            }
        }
    }

    // Pixels of src word k of row y, as the marks hold them; bits past the
    // line's bytes read as clear.
    uint64_t SourceWord(const SLxBinPicBuf* src, uint32_t y, uint32_t k) const
    {
        const uint8_t* from = lx_bin::Line(src, y);
        const uint32_t last = words_ - 1;
        return k < last ? __builtin_bswap64(LoadWord(from + 8 * k))
                        : LoadBigEndian(from + 8 * last, (width_ + 7) / 8 - 8 * last);
    }

    // Whether row y holds a reached pixel (background of src no longer
    // marked) in [start, end).
    bool Reached(const SLxBinPicBuf* src, uint32_t y, uint32_t start, uint32_t end) const
    {
        const uint8_t* line = Line(y);
        for (uint32_t k = start / 64; k <= (end - 1) / 64; ++k) {
            const uint64_t base = uint64_t(k) * 64;
            const uint32_t a = start > base ? uint32_t(start - base) : 0;
            const uint32_t b = end < base + 64 ? uint32_t(end - base) : 64;
            if (~SourceWord(src, y, k) & ~LoadWord(line + 8 * k) & From(a) & Before(b))
                return true;
        }
        return false;
    }

    // Reaches every free stretch of row y next to a reached pixel above or
    // below: the flood without memory, for the spans it could not keep.
    bool Sweep(const SLxBinPicBuf* src, uint32_t y)
    {
        uint8_t* const line = Line(y);
        bool changed = false;
        for (uint32_t x = 0; x < width_;) {
            uint32_t k = x / 64;
            uint64_t found = LoadWord(line + 8 * k) & From(x % 64);
            while (!found && ++k < words_)
                found = LoadWord(line + 8 * k);
            if (!found)
                break;
            const uint32_t start = k * 64 + uint32_t(__builtin_clzll(found));
            if (start >= width_)
                break;
            const uint32_t end = RightEnd(line, start);
            if ((y > 0 && Reached(src, y - 1, start, end)) ||
                (y + 1 < height_ && Reached(src, y + 1, start, end))) {
                Clear(line, start, end);
                changed = true;
            }
            x = end;
        }
        return changed;
    }

    uint32_t width_ = 0, height_ = 0, words_ = 0, stride_ = 0;
    bool inDst_ = false;
    bool lost_ = false; // a reached span found no room on the stack
    uint8_t* base_ = nullptr;
    lxpic::ThreadBytes copy_; // not cleared: every line is written before the flood
    lxpic::ThreadVector<Span> pending_;
};

} // namespace

int CLxBinPicBufAPI::FillHoles(SLxBinPicBuf* dst, const SLxBinPicBuf* src)
{
    if (!lx_bin::SameSize(dst, src))
        return -9;
    const lxpic::ThreadKept<BorderFlood, BorderFlood> flood;
    // Only the copy for marks can be refused, and before dst is touched.
    if (!flood->Start(dst, src))
        return -3;
    flood->Run(src);
    flood->Write(dst, src);
    return 0;
}
