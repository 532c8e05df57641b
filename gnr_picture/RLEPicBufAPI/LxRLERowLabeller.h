// 8-connected labelling of a picture while it is scanned row by row, packed
// straight into painted objects: the path of the conversions that label
// pixels.
#pragma once

#include <cstdint>
#include <cstring>

#include "gnr_picture/LxThreadBlock.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEBytes.h"

namespace lx_rle
{

// A run of a row as a scan writes it; label belongs to the labeller.
struct ScannedRun {
    uint32_t start;
    uint32_t length;
    uint32_t label;
};

namespace rowlabeller
{

// What a label knows while it is a root: its runs, rows and columns.
struct Component {
    uint32_t parent;
    uint32_t runs;
    uint32_t top, bottom;
    uint32_t left, right; // inclusive
};

// A block that grows geometrically, its content kept.
template <class T> class Block
{
  public:
    // A new picture: nothing handed out of a kept block until Fit asks.
    void Begin() { bytes_.Withdraw(); }
    bool Fit(uint64_t n)
    {
        wanted_ = n > wanted_ ? n : wanted_;
        const uint64_t capacity = bytes_.Bytes() / sizeof(T);
        if (n <= capacity)
            return true;
        uint64_t grown = capacity * 2 > n ? capacity * 2 : n;
        // A kept block that holds n serves whole: doubling past it would
        // take a fresh block, and its pages, on every warm call.
        const uint64_t held = bytes_.Held() / sizeof(T);
        if (n <= held && grown > held)
            grown = held;
        return grown <= (uint64_t(1) << 40) / sizeof(T) &&
               bytes_.Grow(size_t(grown * sizeof(T)), lxpic::Pages::large);
    }
    // Down to the most asked for since the last settling, which a picture
    // of the same size asks for again.
    void Settle()
    {
        if (wanted_ != 0 && wanted_ < bytes_.Held() / sizeof(T))
            bytes_.Shrink(size_t(wanted_ * sizeof(T)));
        wanted_ = 0;
    }
    size_t Held() const { return bytes_.Held(); }
    T* data() { return bytes_.as<T>(); }
    T& operator[](uint64_t i) { return data()[i]; }

  private:
    lxpic::ThreadBytes bytes_;
    uint64_t wanted_ = 0;
};

// The working blocks of a labelling: a fresh block of tens of megabytes
// costs more in page faults than the labelling itself.
struct Scratch {
    Block<ScannedRun> runs;
    Block<uint32_t> rowFirst; // height + 1 entries
    Block<Component> components;
    size_t Held() const { return runs.Held() + rowFirst.Held() + components.Held(); }
    // Doubling leaves up to twice what was asked for: blocks that would
    // pass the thread's bound settle to that, so that they may be kept.
    // (Settling small ones would only move the heap's free space around.)
    void Settle()
    {
        if (Held() <= lxpic::kThreadKeptBytes)
            return;
        runs.Settle();
        rowFirst.Settle();
        components.Settle();
    }
};

} // namespace rowlabeller

// Labels the runs of each row against those of the row above (union-find,
// the older label is the root) and keeps per component its box and counts,
// so that objects are laid out without sorting. The working blocks belong
// to the calling thread and are kept for its next picture (LxThreadBlock.h);
// a second labeller alive on the thread has blocks of its own.
class RowLabeller
{
  public:
    RowLabeller() = default;
    ~RowLabeller();
    RowLabeller(const RowLabeller&) = delete;
    RowLabeller& operator=(const RowLabeller&) = delete;

    // False without memory. runs, when the caller counted them, sizes the
    // blocks once: growing them would copy them and fault in their pages
    // twice.
    bool Start(uint32_t width, uint32_t height, uint64_t runs = 0);
    // Room for the next row's runs: (width + 1) / 2 of them; null without
    // memory.
    ScannedRun* Room();
    // Labels the count runs just written into Room(), in x order, apart by
    // at least one pixel. False without memory.
    bool EndRow(uint32_t count);
    // Replaces rec by the painted record of the objects, numbered 1 to N
    // in the raster order of their first runs; rec's custom size is kept.
    // former, the record the result is to replace (null for none), lends
    // its object area when that fits: the area changes hands only past the
    // last failure, and former keeps its size and form without objects.
    // 0, or -9 without memory or past 4 GiB of objects (rec then empty and
    // painted, former as it was).
    int Finish(SLxRLEPicBuf* rec, SLxRLEPicBuf* former);

  private:
    lxpic::ThreadKept<rowlabeller::Scratch, rowlabeller::Scratch> m_scratch;
    uint32_t width_ = 0, height_ = 0, y_ = 0;
    uint32_t labels_ = 0;
};

// Pixels x to x + 63 of a line of bits (those below width), pixel x + i
// under bit i; with clear, set for clear pixels.
inline uint64_t BitWord(const uint8_t* line, uint64_t x, uint32_t width, bool clear)
{
    const uint32_t pixels = width - x < 64 ? uint32_t(width - x) : 64;
    uint64_t word = 0;
    std::memcpy(&word, line + x / 8, pixels == 64 ? 8 : (pixels + 7) / 8);
    // Bits reversed within each byte.
    word = (word >> 1 & 0x5555555555555555u) | (word & 0x5555555555555555u) << 1;
    word = (word >> 2 & 0x3333333333333333u) | (word & 0x3333333333333333u) << 2;
    word = (word >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (word & 0x0F0F0F0F0F0F0F0Fu) << 4;
    if (clear)
        word = ~word;
    if (pixels < 64)
        word &= (uint64_t(1) << pixels) - 1;
    return word;
}

// The runs ForEachBitRun finds in a line, counted a word at a time.
inline uint64_t CountBitRuns(const uint8_t* line, uint32_t width, bool clear)
{
    uint64_t previous = 0, runs = 0;
    for (uint64_t x = 0; x < width; x += 64) {
        const uint64_t word = BitWord(line, x, width, clear);
        runs += uint64_t(__builtin_popcountll(word & ~(word << 1 | previous)));
        previous = word >> 63;
    }
    return runs;
}

// Calls emit(start, end) (end exclusive) for every run of set pixels (of
// clear pixels with clear true) of a line of bits (pixel x under
// 0x80 >> x % 8 of byte x / 8), in x order. Works on 64 pixels at a time
// through the places where the value changes, lowest first, which keeps
// the step from one change to the next short; reads only the line's
// (width + 7) / 8 bytes.
template <class Emit> void ForEachBitRun(const uint8_t* line, uint32_t width, bool clear, Emit emit)
{
    uint64_t previous = 0; // the pixel before the word, as bit 0
    uint32_t start = 0;
    bool inside = false;
    for (uint64_t x = 0; x < width; x += 64) {
        const uint64_t word = BitWord(line, x, width, clear);
        uint64_t changes = word ^ (word << 1 | previous);
        previous = word >> 63;
        for (; changes; changes &= changes - 1) {
            const uint32_t at = uint32_t(x + uint32_t(__builtin_ctzll(changes)));
            if (inside)
                emit(start, at);
            else
                start = at;
            inside = !inside;
        }
    }
    if (inside)
        emit(start, width);
}

} // namespace lx_rle
