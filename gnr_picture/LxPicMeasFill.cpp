// Seed fill by row spans, with a pending-span stack in working memory the
// thread keeps.
#include <cstddef>
#include <cstdint>

#include "gnr_picture/LxPicMeasAPI.h"
#include "gnr_picture/LxPicMeasSamples.h"
#include "gnr_picture/LxSampleRuns.h"
#include "gnr_picture/LxSampleWords.h"
#include "gnr_picture/LxThreadBlock.h"

namespace
{

// A pending span and the run painted in the row it was found from
// (parentY is kNoParent for the seed).
struct Span {
    uint32_t first;
    uint32_t last;
    uint32_t y;
    uint32_t parentY;
    uint32_t parentFirst;
    uint32_t parentLast;
};

constexpr uint32_t kNoParent = UINT32_MAX;

constexpr uint32_t kFirstSpans = 512;

// The purpose of the spans' block (LxThreadBlock.h): the thread keeps the
// stack between fills; a fill started from a callback of another one has a
// block of its own.
struct PendingSpans;
using SpanBlock = lxpic::ThreadBlock<PendingSpans>;

// The pending spans (Span or Stretch) in the block, which doubles when
// they outgrow it.
template <class Item> class SpanStack
{
  public:
    explicit SpanStack(SpanBlock& block)
        : block_(&block), spans_(block.as<Item>()), capacity_(spans_ ? Capacity(block) : 0)
    {
    }

    bool Empty() const { return size_ == 0; }
    Item Pop() { return spans_[--size_]; }
    // False when the stack cannot grow.
    bool Push(const Item& span)
    {
        if (size_ == capacity_ && !Grow())
            return false;
        spans_[size_++] = span;
        return true;
    }

  private:
    static uint32_t Capacity(const SpanBlock& block)
    {
        const size_t spans = block.Bytes() / sizeof(Item);
        return spans < UINT32_MAX ? uint32_t(spans) : UINT32_MAX;
    }

    // The object never leaves the function (only the block does), so that
    // the stack stays in registers while the fill writes samples, which
    // may alias anything.
    bool Grow()
    {
        Item* grown = Grown(block_, capacity_);
        if (!grown)
            return false;
        spans_ = grown;
        capacity_ = Capacity(*block_);
        return true;
    }

    // The spans in a block of twice the capacity, or null.
    [[gnu::noinline]] static Item* Grown(SpanBlock* block, uint32_t capacity)
    {
        if (capacity == 0 || capacity > UINT32_MAX / 2)
            return nullptr;
        return block->Grow(sizeof(Item) * static_cast<size_t>(capacity) * 2) ? block->as<Item>()
                                                                             : nullptr;
    }

    SpanBlock* block_;
    Item* spans_;
    uint32_t size_ = 0;
    uint32_t capacity_;
};

struct FillRequest {
    uint32_t x;
    uint32_t y;
    uint32_t key;      // old value, or the boundary value of PaintUntil
    uint32_t newValue; // cut to the sample width
    bool eightConnected;
    uint64_t* painted;
    LxPaintSpanCallback callback;
    void* user;
};

// Until false: the region holds the pixels equal to key. Until true: the
// pixels different from key, whatever they hold.
template <typename T, bool Until> int Fill(SLxPicBuf* pic, const FillRequest& rq)
{
    // Everything the loop reads is copied here first: the samples it writes
    // may alias any memory the compiler cannot see is private.
    const T key = static_cast<T>(rq.key);
    const T newValue = static_cast<T>(rq.newValue);
    const uint32_t width = pic->uiWidth;
    const uint32_t height = pic->uiHeight;
    uint8_t* const base = static_cast<uint8_t*>(pic->pData);
    const size_t stride = pic->uiWidthBytes;
    const bool eightConnected = rq.eightConnected;
    uint64_t* const counter = rq.painted;
    const LxPaintSpanCallback callback = rq.callback;
    void* const user = rq.user;
    auto rowAt = [base, stride](uint32_t y) { return reinterpret_cast<T*>(base + y * stride); };
    // A pixel is in the region when (pixel == key) == inside.
    constexpr bool inside = !Until;
    // The parent's run holds the new value now, so a plain fill without a
    // callback (which might write to the picture) finds nothing there.
    const bool skipParent = !Until && !callback;

    if ((rowAt(rq.y)[rq.x] == key) != inside)
        return 0;
    uint64_t painted = 0;
    SpanBlock block(sizeof(Span) * kFirstSpans);
    SpanStack<Span> stack(block);
    int status = stack.Push(Span{rq.x, rq.x, rq.y, kNoParent, 0, 0}) ? 0 : -3;
    while (status == 0 && !stack.Empty()) {
        const Span span = stack.Pop();
        T* row = rowAt(span.y);
        if (Until ? row[span.first] == newValue : row[span.first] != key)
            continue;
        uint32_t left = lx_meas::FindBackward(row, 0, span.first, key, !inside);
        uint32_t right = lx_meas::FindForward(row, span.last + 1, width, key, !inside) - 1;
        const uint32_t length = right - left + 1;
        painted += length;
        if (callback) {
            if (counter)
                *counter = painted;
            callback(left, span.y, length, user);
        }
        lx_meas::FillRun(row, left, right, newValue);
        const uint32_t runFirst = left, runLast = right;

        if (eightConnected) {
            if (left > 0)
                --left;
            if (right + 1 < width)
                ++right;
        }
        for (int dy = -1; dy <= 1 && status == 0; dy += 2) {
            if ((dy < 0 && span.y == 0) || (dy > 0 && span.y + 1 >= height))
                continue;
            const uint32_t y = span.y + dy;
            const T* next = rowAt(y);
            // Each maximal stretch of region pixels within from..to.
            auto pushStretches = [&](uint32_t from, uint32_t to) {
                for (uint32_t i = from; i <= to;) {
                    const uint32_t first = lx_meas::FindForward(next, i, to + 1, key, inside);
                    if (first > to)
                        break;
                    const uint32_t end =
                        lx_meas::FindForward(next, first + 1, to + 1, key, !inside);
                    if (!stack.Push(Span{first, end - 1, y, span.y, runFirst, runLast}))
                        return false;
                    if (end > to)
                        break;
                    i = end + 1;
                }
                return true;
            };
            bool pushed;
            if (skipParent && y == span.parentY && span.parentFirst <= right &&
                span.parentLast >= left) {
                pushed = (span.parentFirst <= left || pushStretches(left, span.parentFirst - 1)) &&
                         (span.parentLast >= right || pushStretches(span.parentLast + 1, right));
            } else {
                pushed = pushStretches(left, right);
            }
            if (!pushed)
                status = -3;
        }
    }
    if (counter)
        *counter = painted;
    return status;
}

// A stretch of region pixels found next to a painted run, and the range
// of its row that was looked at: an end inside that range is the end of
// the stretch's run, as the pixel past it was seen outside the region.
struct Stretch {
    uint32_t first;
    uint32_t last;
    uint32_t y;
    uint32_t fromY; // the painted run's row, or kNoParent for the seed
    uint32_t scanFirst;
    uint32_t scanLast;
};

// A plain fill without a callback shows no order, only the painted
// pixels and their count: rows are read 64 samples a word. Its pending
// stretches go in block, which grows as they need.
template <typename T> int FillByWords(SLxPicBuf* pic, const FillRequest& rq, SpanBlock& block)
{
    const T key = static_cast<T>(rq.key);
    const T newValue = static_cast<T>(rq.newValue);
    const uint32_t width = pic->uiWidth;
    const uint32_t height = pic->uiHeight;
    uint8_t* const base = static_cast<uint8_t*>(pic->pData);
    const size_t stride = pic->uiWidthBytes;
    const bool eightConnected = rq.eightConnected;
    auto rowAt = [base, stride](uint32_t y) { return reinterpret_cast<T*>(base + y * stride); };

    if (rowAt(rq.y)[rq.x] != key)
        return 0;
    uint64_t painted = 0;
    SpanStack<Stretch> stack(block);
    int status = stack.Push(Stretch{rq.x, rq.x, rq.y, kNoParent, rq.x, rq.x}) ? 0 : -3;
    while (status == 0 && !stack.Empty()) {
        const Stretch s = stack.Pop();
        T* row = rowAt(s.y);
        // Runs are painted whole, so a stretch is either all painted by
        // now or all as it was found.
        if (row[s.first] != key)
            continue;
        // The fill mostly goes on in the direction it came: a row a few
        // ahead is asked for now, so that it is there when it is reached.
        if (s.fromY != kNoParent) {
            const uint32_t ahead = s.fromY < s.y ? s.y + 5 : s.y - 5;
            if (ahead < height) {
                // The word read there starts a sample left of the stretch.
                const T* line = rowAt(ahead) + s.first;
                __builtin_prefetch(line - (s.first > 0 ? 1 : 0));
                __builtin_prefetch(line + 64);
            }
        }
        const uint32_t left =
            s.first > s.scanFirst ? s.first : lx_meas::RunFirst(row, s.first, width, key);
        const uint32_t right =
            s.last < s.scanLast ? s.last : lx_meas::RunLast(row, s.last, width, key);
        painted += right - left + 1;
        lx_meas::FillRun(row, left, right, newValue);
        // The run's own pixels hold the new value now, so the row it came
        // from is looked at whole: a word costs no more than its two ends.
        const uint32_t from = eightConnected && left > 0 ? left - 1 : left;
        const uint32_t to = eightConnected && right + 1 < width ? right + 1 : right;
        for (int dy = -1; dy <= 1 && status == 0; dy += 2) {
            if ((dy < 0 && s.y == 0) || (dy > 0 && s.y + 1 >= height))
                continue;
            const uint32_t y = s.y + dy;
            if (!lx_meas::ForEachStretch(
                    rowAt(y), from, to, width, key, [&](uint32_t first, uint32_t last) {
                        return stack.Push(Stretch{first, last, y, s.y, from, to});
                    }))
                status = -3;
        }
    }
    if (rq.painted)
        *rq.painted = painted;
    return status;
}

int PaintChecked(SLxPicBuf* pic, unsigned x, unsigned y, unsigned key, unsigned newValue,
                 unsigned connectivity, uint64_t* painted, LxPaintSpanCallback callback, void* user,
                 bool until)
{
    if (painted)
        *painted = 0;
    if (!pic)
        return -9;
    const uint32_t mask = pic->uiBpc > 8 ? 0xFFFFu : 0xFFu;
    if (x >= pic->uiWidth || y >= pic->uiHeight || (key & mask) == (newValue & mask))
        return -4;
    if (connectivity != 4 && connectivity != 8)
        return -4;
    if (pic->uiWidth == 0 || pic->uiHeight == 0 || pic->uiWidthBytes == 0)
        return 0;
    const uint32_t sampleBytes = lx_meas::SampleBytes(pic);
    if (pic->uiComps != 1 || sampleBytes == 0)
        return -2;
    if (!lx_meas::HoldsLines(pic, sampleBytes))
        return -9;
    const FillRequest rq{x,       y,        key & mask, newValue & mask, connectivity == 8,
                         painted, callback, user};
    if (!until && !callback) {
        SpanBlock block(sizeof(Stretch) * kFirstSpans);
        return sampleBytes == 1 ? FillByWords<uint8_t>(pic, rq, block)
                                : FillByWords<uint16_t>(pic, rq, block);
    }
    if (sampleBytes == 1)
        return until ? Fill<uint8_t, true>(pic, rq) : Fill<uint8_t, false>(pic, rq);
    return until ? Fill<uint16_t, true>(pic, rq) : Fill<uint16_t, false>(pic, rq);
}

} // namespace

int CLxPicMeasAPI::Paint(SLxPicBuf* pic, unsigned x, unsigned y, unsigned oldValue,
                         unsigned newValue, unsigned connectivity)
{
    return PaintChecked(pic, x, y, oldValue, newValue, connectivity, nullptr, nullptr, nullptr,
                        false);
}

int CLxPicMeasAPI::Paint(SLxPicBuf* pic, unsigned x, unsigned y, unsigned oldValue,
                         unsigned newValue, unsigned connectivity, uint64_t& painted)
{
    return PaintChecked(pic, x, y, oldValue, newValue, connectivity, &painted, nullptr, nullptr,
                        false);
}

int CLxPicMeasAPI::Paint(SLxPicBuf* pic, unsigned x, unsigned y, unsigned oldValue,
                         unsigned newValue, unsigned connectivity, LxPaintSpanCallback callback,
                         void* user)
{
    return PaintChecked(pic, x, y, oldValue, newValue, connectivity, nullptr, callback, user,
                        false);
}

int CLxPicMeasAPI::PaintUntil(SLxPicBuf* pic, unsigned x, unsigned y, unsigned boundaryValue,
                              unsigned newValue, unsigned connectivity)
{
    return PaintChecked(pic, x, y, boundaryValue, newValue, connectivity, nullptr, nullptr, nullptr,
                        true);
}

int CLxPicMeasAPI::PaintUntil(SLxPicBuf* pic, unsigned x, unsigned y, unsigned boundaryValue,
                              unsigned newValue, unsigned connectivity, uint64_t& painted)
{
    return PaintChecked(pic, x, y, boundaryValue, newValue, connectivity, &painted, nullptr,
                        nullptr, true);
}

int CLxPicMeasAPI::PaintUntil(SLxPicBuf* pic, unsigned x, unsigned y, unsigned boundaryValue,
                              unsigned newValue, unsigned connectivity,
                              LxPaintSpanCallback callback, void* user)
{
    return PaintChecked(pic, x, y, boundaryValue, newValue, connectivity, nullptr, callback, user,
                        true);
}

int CLxPicMeasAPI::PaintAllObjects(SLxPicBuf* pic, unsigned connectivity)
{
    if (!pic)
        return -9;
    if (pic->uiComps != 1 || pic->uiBpc <= 8 || pic->uiBpc > 16)
        return -2;
    if (pic->uiWidth == 0 || pic->uiHeight == 0)
        return 0;
    if (!lx_meas::HoldsLines(pic, 2))
        return -9;
    // Every stretch the fills will hold is held before the first sample
    // changes, so that no refused block leaves some objects labelled. A fill
    // holds a stretch for each pair of touching runs in neighbouring rows
    // (the older run painted, the other not yet), at most once: fewer than
    // twice the picture's runs of 65535.
    const uint32_t width = pic->uiWidth;
    uint64_t runs = 0;
    for (uint32_t y = 0; y < pic->uiHeight; ++y)
        lx_meas::ForEachStretch(lx_meas::Row<uint16_t>(pic, y), 0, width - 1, width,
                                uint16_t(0xFFFF), [&](uint32_t, uint32_t) { return ++runs, true; });
    if (runs && connectivity != 4 && connectivity != 8)
        return -4;
    const uint64_t most = 1 + 2 * runs;
    if (most > SIZE_MAX / sizeof(Stretch))
        return -3;
    SpanBlock block(size_t(most) * sizeof(Stretch));
    if (!block.as<Stretch>())
        return -3;
    int status = 0;
    unsigned label = 0;
    for (uint32_t y = 0; y < pic->uiHeight; ++y) {
        const uint16_t* row = lx_meas::Row<uint16_t>(pic, y);
        for (uint32_t x = lx_meas::FindForward<uint16_t>(row, 0, width, 0xFFFF, true); x < width;
             x = lx_meas::FindForward<uint16_t>(row, x + 1, width, 0xFFFF, true)) {
            // Label 65535 would be the marker itself: such objects stay
            // marked and the result says so.
            if (label >= 0xFFFE) {
                status = -4;
                continue;
            }
            ++label;
            const FillRequest rq{x, y, 0xFFFF, label, connectivity == 8, nullptr, nullptr, nullptr};
            const int painted = FillByWords<uint16_t>(pic, rq, block);
            if (painted != 0)
                return painted;
        }
    }
    return status;
}
