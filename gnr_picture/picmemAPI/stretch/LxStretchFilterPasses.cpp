// The two passes of the filtered stretch: contributor lists applied along the
// lines (horizontal) and down the columns (vertical).
#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

#include "gnr_picture/picmemAPI/LxPicMemLoops.h"
#include "gnr_picture/picmemAPI/LxStretchKernels.h"
#include "gnr_picture/picmemAPI/stretch/LxContributors.h"
#include "gnr_picture/picmemAPI/stretch/LxFilterRows.h"

using namespace lxpic;
using namespace lxstretch;

namespace
{

// Where the horizontal pass reads buffer line k: the source line, and the
// column that tap index 0 stands for; null line for a line of background.
struct SourceLine {
    // Address of the sample that stands for column firstColumn; with Bg, a null line makes every
    // pixel of the output line background.
    const uint8_t* line;
    // Column of the picture held at line[0]: 0 when the line starts at the picture's first column,
    // valid->left when only the valid rectangle is stored.
    ptrdiff_t firstColumn;
};

// Applies the column lists to each line: one accumulator per sample of the
// output pixel (CN of them, or comps for the N member). With Bg (a source
// with a valid rectangle), a line without data and an empty list give the
// background pixel.
template <int CN, class T, bool Bg, class LineOf>
void filterLines(uint8_t* buf, uint32_t bufWB, uint32_t comps, uint32_t outW, uint32_t lines,
                 const ContributorLists& lists, LineOf lineOf, const uint8_t* background)
{
    // Samples per pixel: fixed by the template for 1 or 3, taken from comps at run time when CN is
    // 0.
    const uint32_t n = CN ? CN : comps;
    const size_t pixelBytes = size_t(n) * sizeof(T);
    Lines<T> out(buf, bufWB);
    for (uint32_t k = 0; k < lines; ++k) {
        uint8_t* o = out[k];
        const SourceLine s = lineOf(k);
        for (uint32_t x = 0; x < outW; ++x, o += pixelBytes) {
            // Without Bg every pixel uses its full list; with Bg a null line forces a count of 0,
            // so the pixel falls to the background branch below.
            const uint32_t count = !Bg || s.line ? lists.count(x) : 0;
            // Only Bg builds fill empty pixels; without Bg an empty list leaves acc at 0 and the
            // pixel is stored as 0.
            if (Bg && count == 0) {
                std::memcpy(o, background, pixelBytes);
                continue;
            }
            const Tap* taps = lists.taps(x);
            for (uint32_t c = 0; c < n; ++c) {
                // Weights carry 16 fraction bits: taps of 32768 each on samples 100 and 200 give
                // acc 150 * 65536, stored as 150.
                uint32_t acc = 0;
                for (uint32_t t = 0; t < count; ++t) {
                    // Sample index of component c in the tap's column, relative to the line
                    // pointer: with firstColumn 10, tap column 12 and n 3, component 1 is sample
                    // (12 - 10) * 3 + 1 = 7.
                    const ptrdiff_t sample =
                        (lists.index(taps[t]) - s.firstColumn) * ptrdiff_t(n) + c;
                    acc +=
                        uint32_t(load<T>(s.line + sample * ptrdiff_t(sizeof(T)))) * taps[t].weight;
                }
                // The shift truncates, so a sum worth 149.9 is stored as 149, not rounded up.
                store<T>(o + c * sizeof(T), T(acc >> 16));
            }
        }
    }
}

// Applies the row lists to the buffer: output line i is the weighted sum of
// the buffer lines lineBase + index of its taps, a whole line at a time.
template <class T>
int filterColumns(uint8_t* dst, uint32_t dstWB, size_t samples, uint32_t outH, const uint8_t* buf,
                  uint32_t bufWB, ptrdiff_t lineBase, const ContributorLists& lists)
{
    // Output line i of dst, dstWB bytes after line i - 1.
    Lines<T> out(dst, dstWB);
    // Buffer pitch rounded down to whole samples (bufWB 1001 with 16-bit samples gives 1000); the
    // line addresses below step by it.
    const size_t bufPitch = bufWB / sizeof(T) * sizeof(T);
    // Largest tap count over all rows, so the pointer and weight arrays are sized once and reused
    // for every row.
    uint32_t most = 0;
    for (uint32_t i = 0; i < outH; ++i)
        most = std::max(most, lists.count(i));
    WorkArray<const uint8_t*> lines(most);
    WorkArray<uint32_t> weights(most);
    // A work array that tests false ends the pass with -3 before any output line is written.
    if (!lines || !weights)
        return -3;
    for (uint32_t i = 0; i < outH; ++i) {
        const Tap* taps = lists.taps(i);
        const uint32_t n = lists.count(i);
        for (uint32_t t = 0; t < n; ++t) {
            lines[t] = buf + (lineBase + lists.index(taps[t])) * ptrdiff_t(bufPitch);
            weights[t] = taps[t].weight;
        }
        (sizeof(T) == 1 ? combineLines8 : combineLines16)(out[i], lines.data(), weights.data(), n,
                                                          samples);
    }
    return 0;
}

// Applies the column lists to each of `lines` lines, line k read from
// lineOf(k).
template <class T, class LineOf>
void filterAllLines(uint8_t* buf, uint32_t bufWB, uint32_t lines, const LineTaps& taps,
                    LineOf lineOf)
{
    // LineTaps holds the column lists as sample offsets, built once and applied to each line in
    // turn.
    Lines<T> out(buf, bufWB);
    for (uint32_t k = 0; k < lines; ++k)
        taps.filter<T>(out[k], lineOf(k));
}

// Component count: the template value when it is 1 or 3, otherwise the run-time comps.
template <int CN> uint32_t componentsOf(uint32_t comps)
{
    return CN ? CN : comps;
}

// run(cn, sample) for the pass's layout: cn::value 1, 3 or 0 (any number of
// components), sample uint8_t or uint16_t.
template <class Run> int withLayout(uint32_t comps, uint32_t bytes, Run run)
{
    using One = std::integral_constant<int, 1>;
    using Three = std::integral_constant<int, 3>;
    using Any = std::integral_constant<int, 0>;
    // bytes 1 selects 8-bit samples and every other value 16-bit; comps 1 and 3 get their fixed
    // instantiations, any other count the generic one with CN 0.
    if (bytes == 1)
        return comps == 1   ? run(One(), uint8_t())
               : comps == 3 ? run(Three(), uint8_t())
                            : run(Any(), uint8_t());
    return comps == 1   ? run(One(), uint16_t())
           : comps == 3 ? run(Three(), uint16_t())
                        : run(Any(), uint16_t());
}

// Stretch, horizontal: taps are window columns, held inside the lineWidth
// columns of the picture's line (srcX of them left of the window).
template <int CN, class T>
int stretchFilterH(void* buf, uint32_t bufWB, uint32_t comps, uint32_t dstW, uint32_t lines,
                   const void* src, uint32_t srcWB, uint32_t srcX, uint32_t srcW,
                   uint32_t lineWidth, LxStretchWeightFn filter, uint32_t radius)
{
    // n is 0 only in the generic instantiation with comps 0, which the check below rejects.
    const uint32_t n = componentsOf<CN>(comps);
    // An empty output succeeds before anything else is checked, even with a null filter.
    if (dstW == 0 || lines == 0)
        return 0;
    if (!filter)
        return -4;
    // -9 for pixels without samples, an empty window, or a window starting at or beyond the end of
    // the line.
    if (n == 0 || srcW == 0 || srcX >= lineWidth)
        return -9;
    // Tap columns, counted from the window's first column, are clamped to the picture's line: with
    // lineWidth 100 and srcX 20 they stay in [-20, 79].
    const ContributorLists lists(clampedShape(srcW, dstW, 0, dstW, 0.0, -int64_t(srcX),
                                              int64_t(lineWidth) - srcX - 1, filter, radius));
    if (!lists.valid())
        return -3;
    // The same bounds in samples from the window's first sample: with n 3 that is -60 up to 240,
    // one past tap 79's last sample 239.
    const LineTaps taps(lists, dstW, n, 0, -ptrdiff_t(srcX) * n,
                        (ptrdiff_t(lineWidth) - ptrdiff_t(srcX)) * n, sizeof(T));
    if (!taps.valid())
        return -3;
    // The negative lower bound above lets offsets reach left of in[k], so each line read here
    // starts at the window's first column.
    ConstLines<T> in(src, srcWB);
    filterAllLines<T>(static_cast<uint8_t*>(buf), bufWB, lines, taps,
                      [&](uint32_t k) { return in[k]; });
    return 0;
}

// Stretch, vertical: taps are window lines, buffer line top holding line 0.
template <int CN, class T>
int stretchFilterV(void* dst, uint32_t dstWB, uint32_t comps, uint32_t dstW, uint32_t dstH,
                   const void* buf, uint32_t bufWB, uint32_t srcH, uint32_t top, uint32_t bufLines,
                   LxStretchWeightFn filter, uint32_t radius)
{
    const uint32_t n = componentsOf<CN>(comps);
    if (dstW == 0 || dstH == 0)
        return 0;
    if (!filter)
        return -4;
    // -9 also when top lies outside the buffer's bufLines lines.
    if (n == 0 || srcH == 0 || top >= bufLines)
        return -9;
    const ContributorLists lists(clampedShape(srcH, dstH, 0, dstH, 0.0, -int64_t(top),
                                              int64_t(bufLines) - top - 1, filter, radius));
    if (!lists.valid())
        return -3;
    // Each output line covers dstW * n samples; lineBase top turns tap indices back into buffer
    // lines.
    return filterColumns<T>(static_cast<uint8_t*>(dst), dstWB, size_t(dstW) * n, dstH,
                            static_cast<const uint8_t*>(buf), bufWB, top, lists);
}

// Display, horizontal (Ex: only the valid rectangle holds data).
template <int CN, class T, bool Ex>
int displayFilterH(void* buf, uint32_t bufWB, uint32_t comps, const void* src, uint32_t srcWB,
                   uint32_t srcW, uint32_t dispW, const SLxStretchRect* rect,
                   const SLxStretchRect* valid, const void* background, LxStretchWeightFn filter,
                   uint32_t radius)
{
    const uint32_t n = componentsOf<CN>(comps);
    // A null rect fails with -4 before the size check, whereas a null filter is accepted when the
    // rect is empty.
    if (!rect)
        return -4;
    // An inverted or empty extent counts as 0, and the call then succeeds with no output.
    const uint32_t outW = rect->right > rect->left ? rect->right - rect->left : 0;
    const uint32_t lines = rect->bottom > rect->top ? rect->bottom - rect->top : 0;
    if (outW == 0 || lines == 0)
        return 0;
    if (!filter)
        return -4;
    if (n == 0 || srcW == 0 || dispW == 0)
        return -9;

    // srcW columns are spread across dispW display columns; outputs are display columns rect->left
    // onward, taps clamped to source columns 0 to srcW - 1.
    ListShape shape =
        clampedShape(srcW, dispW, rect->left, outW, 0.0, 0, int64_t(srcW) - 1, filter, radius);
    if constexpr (Ex) {
        // Taps outside the data are not considered at all, and none is
        // clamped onto a column without data.
        shape.useLo = shape.clampLo = std::max<int64_t>(0, valid->left);
        // Example: srcW 100 and valid->right 50 with valid->left 10 give use and clamp bounds 10
        // and 49; a negative valid->left is raised to 0.
        shape.useHi = shape.clampHi =
            std::min<int64_t>(int64_t(srcW) - 1, int64_t(valid->right) - 1);
        // Lists that end up empty reach filterLines with a count of 0 and become background
        // pixels.
        shape.emptyWhenUnused = true;
    }
    const ContributorLists lists(shape);
    if (!lists.valid())
        return -3;
    ConstLines<T> in(src, srcWB);
    // Without Ex every line holds data, so the precomputed LineTaps path is used; the filterLines
    // call below serves Ex builds.
    if constexpr (!Ex) {
        // Offsets start at sample 0 of the source line and stay below srcW * n.
        const LineTaps taps(lists, outW, n, 0, 0, ptrdiff_t(srcW) * n, sizeof(T));
        if (!taps.valid())
            return -3;
        // Buffer line k is filtered from source line rect->top + k.
        filterAllLines<T>(static_cast<uint8_t*>(buf), bufWB, lines, taps,
                          [&](uint32_t k) { return in[rect->top + k]; });
        return 0;
    }
    // Bg is Ex here, so background fills lines outside the valid rows and pixels whose lists are
    // empty.
    filterLines<CN, T, Ex>(
        static_cast<uint8_t*>(buf), bufWB, n, outW, lines, lists,
        [&](uint32_t k) {
            const uint32_t r = rect->top + k;
            if constexpr (!Ex) {
                return SourceLine{in[r], 0};
            } else {
                // Source lines outside the valid rows give a null line, and the whole buffer line
                // becomes background.
                if (r < valid->top || r >= valid->bottom)
                    return SourceLine{nullptr, 0};
                // src holds only the valid rectangle, so source line r is src line r - valid->top,
                // and its first sample stands for column valid->left.
                return SourceLine{in[r - valid->top], ptrdiff_t(valid->left)};
            }
        },
        static_cast<const uint8_t*>(background));
    return 0;
}

// Display, vertical: taps are buffer lines, source line rect->top the first.
template <int CN, class T>
int displayFilterV(void* dst, uint32_t dstWB, uint32_t comps, uint32_t winH, const void* buf,
                   uint32_t bufWB, uint32_t srcH, uint32_t dispH, uint32_t winY,
                   const SLxStretchRect* rect, LxStretchWeightFn filter, uint32_t radius)
{
    const uint32_t n = componentsOf<CN>(comps);
    if (!rect)
        return -4;
    // The buffer holds the horizontal pass's output, one line per rect row, winW pixels wide.
    const uint32_t winW = rect->right > rect->left ? rect->right - rect->left : 0;
    const uint32_t bufLines = rect->bottom > rect->top ? rect->bottom - rect->top : 0;
    // Only the window's size makes a call empty; bufLines 0 with a non-empty window gives -9
    // below.
    if (winW == 0 || winH == 0)
        return 0;
    if (!filter)
        return -4;
    if (n == 0 || srcH == 0 || dispH == 0 || bufLines == 0)
        return -9;
    // Output rows winY onward of a dispH-tall display of srcH lines; rect->top as origin lets tap
    // indices count from the buffer's first line, clamped to 0 .. bufLines - 1.
    const ContributorLists lists(clampedShape(srcH, dispH, winY, winH, double(rect->top), 0,
                                              int64_t(bufLines) - 1, filter, radius));
    if (!lists.valid())
        return -3;
    // lineBase 0: the indices are already buffer lines.
    return filterColumns<T>(static_cast<uint8_t*>(dst), dstWB, size_t(winW) * n, winH,
                            static_cast<const uint8_t*>(buf), bufWB, 0, lists);
}

} // namespace

// lineWidth is the line pitch in pixels: srcWB 1200 with 16-bit samples and n 3 gives 200; n 0
// gives 0, which stretchFilterH rejects with -9 unless the output is empty.
#define LX_STRETCH_FILTER_H(name, CN, T)                                                           \
    int name(void* buf, uint32_t bufWB, uint32_t comps, uint32_t dstW, uint32_t lines,             \
             const void* src, uint32_t srcWB, uint32_t srcX, uint32_t srcW,                        \
             LxStretchWeightFn filter, uint32_t radius)                                            \
    {                                                                                              \
        const uint32_t n = CN ? CN : comps;                                                        \
        const uint32_t lineWidth = n ? srcWB / uint32_t(sizeof(T)) / n : 0;                        \
        return stretchFilterH<CN, T>(buf, bufWB, comps, dstW, lines, src, srcWB, srcX, srcW,       \
                                     lineWidth, filter, radius);                                   \
    }
// Six entry points per pass: 1, 3 or any number of components, each with 8- and 16-bit samples.
LX_STRETCH_FILTER_H(stretchfilterh_1x8, 1, uint8_t)
LX_STRETCH_FILTER_H(stretchfilterh_3x8, 3, uint8_t)
LX_STRETCH_FILTER_H(stretchfilterh_Nx8, 0, uint8_t)
LX_STRETCH_FILTER_H(stretchfilterh_1x16, 1, uint16_t)
LX_STRETCH_FILTER_H(stretchfilterh_3x16, 3, uint16_t)
LX_STRETCH_FILTER_H(stretchfilterh_Nx16, 0, uint16_t)

#define LX_STRETCH_FILTER_V(name, CN, T)                                                           \
    int name(void* dst, uint32_t dstWB, uint32_t comps, uint32_t dstW, uint32_t dstH,              \
             const void* buf, uint32_t bufWB, uint32_t srcH, uint32_t top, uint32_t bufLines,      \
             LxStretchWeightFn filter, uint32_t radius)                                            \
    {                                                                                              \
        return stretchFilterV<CN, T>(dst, dstWB, comps, dstW, dstH, buf, bufWB, srcH, top,         \
                                     bufLines, filter, radius);                                    \
    }
LX_STRETCH_FILTER_V(stretchfilterv_1x8, 1, uint8_t)
LX_STRETCH_FILTER_V(stretchfilterv_3x8, 3, uint8_t)
LX_STRETCH_FILTER_V(stretchfilterv_Nx8, 0, uint8_t)
LX_STRETCH_FILTER_V(stretchfilterv_1x16, 1, uint16_t)
LX_STRETCH_FILTER_V(stretchfilterv_3x16, 3, uint16_t)
LX_STRETCH_FILTER_V(stretchfilterv_Nx16, 0, uint16_t)

#define LX_DISPLAY_FILTER_H(name, CN, T)                                                           \
    int name(void* buf, uint32_t bufWB, uint32_t comps, const void* src, uint32_t srcWB,           \
             uint32_t srcW, uint32_t dispW, const SLxStretchRect* rect, LxStretchWeightFn filter,  \
             uint32_t radius)                                                                      \
    {                                                                                              \
        return displayFilterH<CN, T, false>(buf, bufWB, comps, src, srcWB, srcW, dispW, rect,      \
                                            nullptr, nullptr, filter, radius);                     \
    }
LX_DISPLAY_FILTER_H(stretchdisplayfilterh_1x8, 1, uint8_t)
LX_DISPLAY_FILTER_H(stretchdisplayfilterh_3x8, 3, uint8_t)
LX_DISPLAY_FILTER_H(stretchdisplayfilterh_Nx8, 0, uint8_t)
LX_DISPLAY_FILTER_H(stretchdisplayfilterh_1x16, 1, uint16_t)
LX_DISPLAY_FILTER_H(stretchdisplayfilterh_3x16, 3, uint16_t)
LX_DISPLAY_FILTER_H(stretchdisplayfilterh_Nx16, 0, uint16_t)

#define LX_DISPLAY_EX_FILTER_H(name, CN, T)                                                        \
    int name(void* buf, uint32_t bufWB, uint32_t comps, const void* src, uint32_t srcWB,           \
             uint32_t srcW, uint32_t dispW, const SLxStretchRect* rect,                            \
             const SLxStretchRect* valid, const void* background, LxStretchWeightFn filter,        \
             uint32_t radius)                                                                      \
    {                                                                                              \
        if (!valid || !background)                                                                 \
            return -4;                                                                             \
        return displayFilterH<CN, T, true>(buf, bufWB, comps, src, srcWB, srcW, dispW, rect,       \
                                           valid, background, filter, radius);                     \
    }
LX_DISPLAY_EX_FILTER_H(stretchdisplayexfilterh_1x8, 1, uint8_t)
LX_DISPLAY_EX_FILTER_H(stretchdisplayexfilterh_3x8, 3, uint8_t)
LX_DISPLAY_EX_FILTER_H(stretchdisplayexfilterh_Nx8, 0, uint8_t)
LX_DISPLAY_EX_FILTER_H(stretchdisplayexfilterh_1x16, 1, uint16_t)
LX_DISPLAY_EX_FILTER_H(stretchdisplayexfilterh_3x16, 3, uint16_t)
LX_DISPLAY_EX_FILTER_H(stretchdisplayexfilterh_Nx16, 0, uint16_t)

#define LX_DISPLAY_FILTER_V(name, CN, T)                                                           \
    int name(void* dst, uint32_t dstWB, uint32_t comps, uint32_t winH, const void* buf,            \
             uint32_t bufWB, uint32_t srcH, uint32_t dispH, uint32_t winY,                         \
             const SLxStretchRect* rect, LxStretchWeightFn filter, uint32_t radius)                \
    {                                                                                              \
        return displayFilterV<CN, T>(dst, dstWB, comps, winH, buf, bufWB, srcH, dispH, winY, rect, \
                                     filter, radius);                                              \
    }
LX_DISPLAY_FILTER_V(stretchdisplayfilterv_1x8, 1, uint8_t)
LX_DISPLAY_FILTER_V(stretchdisplayfilterv_3x8, 3, uint8_t)
LX_DISPLAY_FILTER_V(stretchdisplayfilterv_Nx8, 0, uint8_t)
LX_DISPLAY_FILTER_V(stretchdisplayfilterv_1x16, 1, uint16_t)
LX_DISPLAY_FILTER_V(stretchdisplayfilterv_3x16, 3, uint16_t)
LX_DISPLAY_FILTER_V(stretchdisplayfilterv_Nx16, 0, uint16_t)

namespace lxstretch
{

// Unlike the stretchfilterh_* entry points, the caller supplies lineWidth and picks the sample
// type at run time through bytes.
int stretchFilterHWithin(void* buf, uint32_t bufWB, uint32_t comps, uint32_t bytes, uint32_t dstW,
                         uint32_t lines, const void* src, uint32_t srcWB, uint32_t srcX,
                         uint32_t srcW, uint32_t lineWidth, LxStretchWeightFn filter,
                         uint32_t radius)
{
    return withLayout(comps, bytes, [&](auto cn, auto sample) {
        return stretchFilterH<decltype(cn)::value, decltype(sample)>(
            buf, bufWB, comps, dstW, lines, src, srcWB, srcX, srcW, lineWidth, filter, radius);
    });
}

} // namespace lxstretch

namespace lxstretch
{

namespace
{

// Both passes of Stretch with the buffer as a ring of lines: buffer line b
// (source line b of src) is filtered when the first output row needing it
// comes, into ring line b mod ringLines; the rows' taps move down the buffer
// monotonically, so a ring as tall as the widest row list holds them all.
// The same sums as the whole buffer, in a few lines that stay in the cache.
template <int CN, class T>
int rollingPasses(uint8_t* dst, uint32_t dstWB, uint32_t comps, uint32_t dstW, uint32_t dstH,
                  const uint8_t* src, uint32_t srcWB, uint32_t srcX, uint32_t srcW,
                  uint32_t lineWidth, uint32_t srcH, uint32_t top, uint32_t bufLines,
                  uint32_t bufWB, LxStretchWeightFn filter, uint32_t radius)
{
    const uint32_t n = componentsOf<CN>(comps);
    if (!filter)
        return -4;
    // The checks of both separate passes, made once before any list is built.
    if (n == 0 || srcW == 0 || srcX >= lineWidth || srcH == 0 || top >= bufLines)
        return -9;
    // The column lists end once the line taps hold them, so that the row
    // lists take their pages: a first call faults in half as many.
    std::optional<LineTaps> lineTaps;
    {
        // columns is destroyed at the end of this block; only the LineTaps built from it outlive
        // it.
        const ContributorLists columns(clampedShape(srcW, dstW, 0, dstW, 0.0, -int64_t(srcX),
                                                    int64_t(lineWidth) - srcX - 1, filter, radius));
        if (!columns.valid())
            return -3;
        lineTaps.emplace(columns, dstW, n, 0, -ptrdiff_t(srcX) * n,
                         (ptrdiff_t(lineWidth) - ptrdiff_t(srcX)) * n, uint32_t(sizeof(T)));
        if (!lineTaps->valid())
            return -3;
    }
    const LineTaps& taps = *lineTaps;
    const ContributorLists rows(clampedShape(srcH, dstH, 0, dstH, 0.0, -int64_t(top),
                                             int64_t(bufLines) - top - 1, filter, radius));
    if (!rows.valid())
        return -3;
    // Buffer lines of each row: the lowest and highest, and the ring height.
    uint32_t most = 0, ringLines = 1;
    ptrdiff_t lowest = 0, highest = 0;
    for (uint32_t i = 0; i < dstH; ++i) {
        const Tap* list = rows.taps(i);
        ptrdiff_t lo = PTRDIFF_MAX, hi = PTRDIFF_MIN;
        for (uint32_t t = 0; t < rows.count(i); ++t) {
            // Adding top turns a tap index into a buffer line, which is also the src line the
            // column pass reads for it.
            lo = std::min(lo, rows.index(list[t]) + ptrdiff_t(top));
            hi = std::max(hi, rows.index(list[t]) + ptrdiff_t(top));
        }
        // Each row's lowest line must be at least the previous row's; otherwise ring slots still
        // needed could already be overwritten.
        if (lo < lowest)
            return -9; // lists that move up again: never built by the rules
        lowest = lo;
        highest = std::max(highest, hi);
        most = std::max(most, rows.count(i));
        // Lines up to the highest yet are filtered; the row's lowest must
        // still be in the ring.
        ringLines = std::max<uint32_t>(ringLines, uint32_t(highest - lo + 1));
    }
    // One bufWB-byte slot per ring line, addressed with the rounded pitch below.
    WorkArray<uint8_t> ring(size_t(bufWB) * ringLines);
    WorkArray<const uint8_t*> lines(most);
    WorkArray<uint32_t> weights(most);
    if (!ring || !lines || !weights)
        return -3;

    ConstLines<T> in(src, srcWB);
    Lines<T> out(dst, dstWB);
    const size_t bufPitch = bufWB / sizeof(T) * sizeof(T);
    const size_t samples = size_t(dstW) * n;
    // filtered only grows, so each buffer line up to the last tap is filtered exactly once,
    // including lines no row uses.
    ptrdiff_t filtered = 0; // buffer lines [0, filtered) are done
    for (uint32_t i = 0; i < dstH; ++i) {
        const Tap* list = rows.taps(i);
        const uint32_t count = rows.count(i);
        for (uint32_t t = 0; t < count; ++t) {
            const ptrdiff_t b = rows.index(list[t]) + ptrdiff_t(top);
            // Every line up to the tap's is filtered into slot line mod ringLines, replacing the
            // line ringLines below it, which no later row reads since rows' lowest lines never go
            // back.
            for (; filtered <= b; ++filtered)
                taps.filter<T>(ring.data() + size_t(filtered % ringLines) * bufPitch,
                               in[uint32_t(filtered)]);
            lines[t] = ring.data() + size_t(b % ringLines) * bufPitch;
            weights[t] = list[t].weight;
        }
        (sizeof(T) == 1 ? combineLines8 : combineLines16)(out[i], lines.data(), weights.data(),
                                                          count, samples);
    }
    return 0;
}

} // namespace

// bytes picks 8- or 16-bit samples and comps the instantiation, as for stretchFilterHWithin; both
// passes run over the ring.
int stretchFilterRolling(void* dst, uint32_t dstWB, uint32_t comps, uint32_t bytes, uint32_t dstW,
                         uint32_t dstH, const void* src, uint32_t srcWB, uint32_t srcX,
                         uint32_t srcW, uint32_t lineWidth, uint32_t srcH, uint32_t top,
                         uint32_t bufLines, uint32_t bufWB, LxStretchWeightFn filter,
                         uint32_t radius)
{
    return withLayout(comps, bytes, [&](auto cn, auto sample) {
        return rollingPasses<decltype(cn)::value, decltype(sample)>(
            static_cast<uint8_t*>(dst), dstWB, comps, dstW, dstH, static_cast<const uint8_t*>(src),
            srcWB, srcX, srcW, lineWidth, srcH, top, bufLines, bufWB, filter, radius);
    });
}

} // namespace lxstretch
