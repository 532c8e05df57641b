// Labelling by union-find over runs, and packing runs into objects.
#include "gnr_picture/RLEPicBufAPI/LxRLELabelling.h"

#include <cstring>

namespace lx_rle
{

namespace
{

// Path halving: each step links a to its grandparent before moving there, which shortens later
// searches. The result is the root, whose parent is itself.
inline uint32_t Find(uint32_t* parent, uint32_t a)
{
    while (parent[a] != a) {
        parent[a] = parent[parent[a]];
        a = parent[a];
    }
    return a;
}

} // namespace

bool LabelRuns(SLxRLERun* runs, uint64_t runCount, const SLxRLERow* rows, uint32_t height,
               uint32_t& labels)
{
    labels = 0;
    // Rows must take their runs in order without sharing one, as a stored
    // picture does; then there is one label at most per run.
    uint64_t end = 0;
    // Empty rows are skipped, so their first index is never checked. Every other row must start at
    // or after the previous non-empty row's end and stay within runCount.
    for (uint32_t y = 0; y < height; ++y) {
        if (rows[y].uiCount == 0)
            continue;
        if (rows[y].uiFirst < end || uint64_t(rows[y].uiFirst) + rows[y].uiCount > runCount)
            return false;
        end = uint64_t(rows[y].uiFirst) + rows[y].uiCount;
    }
    if (runCount >= 0xFFFFFFFFu) // labels are 32-bit
        return false;
    WorkArray<uint32_t> parentArray;
    // Entry 0 stands for no label yet. Labels 1 up to runCount use the rest, at most one per run.
    if (!parentArray.Reserve(runCount + 1))
        return false;
    uint32_t* parent = parentArray.data();
    parent[0] = 0;
    uint32_t next = 1;
    for (uint32_t y = 0; y < height; ++y) {
        const SLxRLERow& cur = rows[y];
        // j to jEnd covers the previous table row, whether or not it holds runs; row 0 has no row
        // above.
        uint64_t j = 0, jEnd = 0;
        if (y > 0) {
            j = rows[y - 1].uiFirst;
            jEnd = j + rows[y - 1].uiCount;
        }
        for (uint64_t i = cur.uiFirst; i < uint64_t(cur.uiFirst) + cur.uiCount; ++i) {
            SLxRLERun& r = runs[i];
            uint64_t start = r.uiXStart, end1 = uint64_t(r.uiXStart) + r.uiXLength; // one past
            // Runs above that end left of start - 1 touch no later run either.
            while (j < jEnd && uint64_t(runs[j].uiXStart) + runs[j].uiXLength < start)
                ++j;
            uint32_t label = 0;
            // A run above touches when it starts no later than one past the current run and ends
            // no earlier than one before it, which is 8-connectivity. An above run 0..4 meets a
            // current run starting at 5 diagonally, but not one starting at 6.
            for (uint64_t k = j; k < jEnd && runs[k].uiXStart <= end1; ++k) {
                if (uint64_t(runs[k].uiXStart) + runs[k].uiXLength < start)
                    continue;
                uint32_t root = Find(parent, runs[k].uiLabel);
                // The first root found becomes the run's label, and each further root is joined to
                // it.
                if (label == 0) {
                    label = root;
                } else if (root != label) {
                    // The smaller label stays the root: it is the older one.
                    if (root < label) {
                        parent[label] = root;
                        label = root;
                    } else {
                        parent[root] = label;
                    }
                }
            }
            // A run touching nothing above opens a new label, so labels rise in raster order of
            // such runs.
            if (label == 0) {
                label = next++;
                parent[label] = label;
            }
            r.uiLabel = label;
        }
    }
    // A second pass gives every run its root, so all runs of a component carry the same, smallest
    // label.
    for (uint32_t y = 0; y < height; ++y)
        for (uint64_t i = rows[y].uiFirst; i < uint64_t(rows[y].uiFirst) + rows[y].uiCount; ++i)
            runs[i].uiLabel = Find(parent, runs[i].uiLabel);
    // Labels are not renumbered after merging, so their values can have gaps. Two separate runs in
    // row 0, joined by one run in row 1, all end with label 1, while labels is 2.
    labels = next - 1;
    return true;
}

// The old areas are freed before Init, so nothing they held is kept. Only the custom data size
// survives, passed back through Init.
void MakeEmptyPainted(SLxRLEPicBuf* rec, uint32_t width, uint32_t height)
{
    CLxAlloc::Free(rec->pObjects);
    CLxAlloc::Free(rec->pRuns);
    CLxAlloc::Free(rec->pRows);
    uint32_t custom = rec->uiCustomDataSize;
    CLxRLEPicBufAPI::Init(rec, custom, true);
    rec->uiWidth = width;
    rec->uiHeight = height;
}

namespace
{

// Per-object build state: counted in BuildObjects' first pass and advanced in its second.
struct Slot {
    uint64_t offset;  // of the object in the area
    uint32_t cursor;  // next free byte, from the object's start
    uint32_t segment; // offset of the open segment
    // The y of the slot's last run; a run with a different y opens a new segment.
    uint32_t lastY;
    uint32_t segments;
    uint32_t runs;
    // left and top start at the largest value so that the first run sets them; right and bottom
    // start at 0.
    uint32_t left, top, right, bottom;
    bool started;
};

} // namespace

int BuildObjects(SLxRLEPicBuf* rec, const SLxRLERun* runs, const SLxRLERow* rows, uint32_t height,
                 const ObjectPlan& plan, uint32_t width, uint32_t recHeight)
{
    WorkArray<Slot> slotArray;
    if (!slotArray.Assign(plan.slotCount,
                          Slot{0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, false})) {
        // On any failure rec is emptied into the painted form, so its former objects are gone on
        // this path too.
        MakeEmptyPainted(rec, width, recHeight);
        return -9;
    }
    Slot* slots = slotArray.data();
    // Sizes first, so that the area is allocated once.
    for (uint32_t y = 0; y < height; ++y)
        for (uint64_t i = rows[y].uiFirst; i < uint64_t(rows[y].uiFirst) + rows[y].uiCount; ++i) {
            // First pass: each slot counts its runs and its segments, a segment beginning at each
            // new y for that slot.
            Slot& s = slots[plan.slotOfLabel[runs[i].uiLabel]];
            if (!s.started || s.lastY != runs[i].uiY) {
                ++s.segments;
                s.lastY = runs[i].uiY;
                s.started = true;
            }
            ++s.runs;
        }
    uint64_t total = 0;
    uint32_t custom = rec->uiCustomDataSize;
    for (uint32_t k = 0; k < plan.slotCount; ++k) {
        slots[k].offset = total;
        slots[k].cursor = kHeader;
        // started is cleared so that the second pass opens its segments afresh.
        slots[k].started = false;
        // Each object is the header, then 8 bytes per segment for its y and run count, 8 per run
        // for start and length, then the custom bytes. With 2 segments, 5 runs and a custom size
        // of 16 that is kHeader + 16 + 40 + 16 bytes. Objects lie back to back in slot order.
        total += kHeader + 8 * uint64_t(slots[k].segments) + 8 * uint64_t(slots[k].runs) + custom;
        if (total > 0xFFFFFFFFu) {
            MakeEmptyPainted(rec, width, recHeight);
            return -9;
        }
    }
    uint8_t* area =
        total ? static_cast<uint8_t*>(CLxAlloc::Alloc(LX_HEAP_ZERO_MEMORY, total)) : nullptr;
    if (total && !area) {
        MakeEmptyPainted(rec, width, recHeight);
        return -9;
    }
    for (uint32_t y = 0; y < height; ++y)
        for (uint64_t i = rows[y].uiFirst; i < uint64_t(rows[y].uiFirst) + rows[y].uiCount; ++i) {
            const SLxRLERun& run = runs[i];
            Slot& s = slots[plan.slotOfLabel[run.uiLabel]];
            uint8_t* obj = area + s.offset;
            if (!s.started || s.lastY != run.uiY) {
                s.segment = s.cursor;
                Store32(obj, s.segment, run.uiY);
                s.cursor += 8;
                s.lastY = run.uiY;
                s.started = true;
            }
            // The area comes zeroed, so a segment's count starts at 0 and rises once per run.
            Store32(obj, s.segment + 4, Load32(obj, s.segment + 4) + 1);
            Store32(obj, s.cursor, run.uiXStart);
            Store32(obj, s.cursor + 4, run.uiXLength);
            s.cursor += 8;
            // A zero-length run counts as ending at its own start.
            uint32_t right = run.uiXLength ? run.uiXStart + run.uiXLength - 1 : run.uiXStart;
            s.left = run.uiXStart < s.left ? run.uiXStart : s.left;
            s.right = right > s.right ? right : s.right;
            s.top = run.uiY < s.top ? run.uiY : s.top;
            s.bottom = run.uiY > s.bottom ? run.uiY : s.bottom;
        }
    for (uint32_t k = 0; k < plan.slotCount; ++k) {
        const Slot& s = slots[k];
        uint8_t* obj = area + s.offset;
        Store32(obj, kID, plan.ids ? plan.ids[k] : k + 1);
        // A slot without runs gets zeros here, since left and top would otherwise keep their
        // starting maximum.
        Store32(obj, kLeft, s.runs ? s.left : 0);
        Store32(obj, kTop, s.runs ? s.top : 0);
        Store32(obj, kRight, s.right);
        Store32(obj, kBottom, s.bottom);
        // The size includes the custom bytes after the runs, which are left zeroed here.
        Store32(obj, kSize, s.cursor + custom);
        Store32(obj, kSegCount, s.segments);
        Store32(obj, kLastSeg, s.segments ? s.segment : 0);
        // Only status, fill, draw and style come from the source; the geometry and the identifier
        // are built here.
        if (plan.sources && plan.sources[k]) {
            const uint8_t* src = plan.sources[k];
            Store32(obj, kStatus, Load32(src, kStatus));
            Store32(obj, kFill, Load32(src, kFill));
            Store32(obj, kDraw, Load32(src, kDraw));
            obj[kStyle] = src[kStyle];
        }
    }
    // Only now is the old content (which sources may point into) released.
    MakeEmptyPainted(rec, width, recHeight);
    rec->pObjects = area;
    rec->uiObjectCount = plan.slotCount;
    rec->uiObjectSize = uint32_t(total);
    // The last object is the last slot's, because slots are laid out in order.
    rec->uiLastObjectOffset = plan.slotCount ? uint32_t(slots[plan.slotCount - 1].offset) : 0;
    return 0;
}

} // namespace lx_rle
