// Setup, release, copy and comparison of run-length object pictures, the
// object walks, the area sums and the diagnostic trace.
#include <cstring>
#include <utility>

#include "gnr_picture/RLEPicBufAPI/LxRLEBytes.h"
#include "gnr_picture/RLEPicBufAPI/LxRLELabelling.h"
#include "w32_system/debugging/LxDiag.h"

using namespace lx_rle;

namespace lx_rle
{

// Fills out with rec-relative runs: each row segment becomes a row whose runs start at
// runs.size(). Zero-length runs are dropped, and a row left with no runs is not pushed. Area
// counts clipped pixels. For example, start 10 and length 3 gives run 10..12, adding 3. A false
// return, from a refused Push, leaves out partly filled.
bool Decode(const uint8_t* obj, DecodedObject& out)
{
    out.rows.Clear();
    out.runs.Clear();
    out.area = 0;
    SegmentWalk seg(obj);
    while (seg.Next()) {
        DecodedRow row{seg.y(), uint32_t(out.runs.size()), 0};
        for (uint32_t i = 0; i < seg.count(); ++i) {
            uint32_t start = seg.xStart(i), length = seg.xLength(i);
            if (length == 0)
                continue;
            uint64_t end = uint64_t(start) + length - 1;
            // Start 0xFFFFFFF0 with length 0x20 would end past 32 bits, so it is clamped to
            // 0xFFFFFFFE and adds 15 to the area.
            if (end > 0xFFFFFFFEu) // keeps end + 1 in 32 bits
                end = 0xFFFFFFFEu;
            // Only a start of 0xFFFFFFFF reaches this, since the clamped end then lies below it;
            // such a run is skipped.
            if (end < start)
                continue;
            if (!out.runs.Push(DecodedRun{start, uint32_t(end)}))
                return false;
            out.area += end - start + 1;
            ++row.count;
        }
        if (row.count && !out.rows.Push(row))
            return false;
    }
    return true;
}

namespace
{

// Checks only counts, not positions. Each row segment counts as one row, so three segments in a
// height of 2 fail. The run lengths of one segment, summed in 64 bits, may not exceed width.
bool ObjectFits(const uint8_t* obj, uint32_t width, uint32_t height)
{
    uint64_t rows = 0;
    SegmentWalk seg(obj);
    while (seg.Next()) {
        if (++rows > height)
            return false;
        uint64_t length = 0;
        for (uint32_t i = 0; i < seg.count(); ++i)
            length += seg.xLength(i);
        if (length > width)
            return false;
    }
    return true;
}

// Non-painted check: each run length and each row's run total must be within width. Each row's run
// range must also lie inside the run array. Rows are checked only when both the row and run arrays
// exist.
bool RunsFit(const SLxRLEPicBuf* rec)
{
    for (uint64_t i = 0; rec->pRuns && i < rec->uiRunCount; ++i)
        if (rec->pRuns[i].uiXLength > rec->uiWidth)
            return false;
    for (uint64_t y = 0; rec->pRows && rec->pRuns && y < rec->uiHeight; ++y) {
        const SLxRLERow& row = rec->pRows[y];
        if (row.uiCount > rec->uiWidth || uint64_t(row.uiFirst) + row.uiCount > rec->uiRunCount)
            return false;
        uint64_t length = 0;
        for (uint32_t i = 0; i < row.uiCount; ++i)
            length += rec->pRuns[row.uiFirst + i].uiXLength;
        if (length > rec->uiWidth)
            return false;
    }
    return true;
}

} // namespace

// A null record fits. A painted one fits when every object reached fits its width and height.
bool FitsPicture(const SLxRLEPicBuf* rec)
{
    if (!rec)
        return true;
    if (!rec->bPainted)
        return RunsFit(rec);
    // Both walks of the area: by the object count, and on to the last
    // object's offset.
    uint64_t offset = 0;
    // Walks on while fewer than uiObjectCount objects are seen, or while offset has not passed
    // uiLastObjectOffset. A count that disagrees with the offsets therefore cannot hide an object.
    // The walk stops where ObjectAt finds nothing.
    for (uint64_t n = 0;
         n < rec->uiObjectCount || (rec->uiObjectCount && offset <= rec->uiLastObjectOffset); ++n) {
        const uint8_t* p = ObjectAt(rec, offset);
        if (!p)
            break;
        if (!ObjectFits(p, rec->uiWidth, rec->uiHeight))
            return false;
        // Each object's own size field, at kSize, gives the step to the next.
        offset += Load32(p, kSize);
    }
    return true;
}

// Lists the offset of each object in walk order. True only when the walk finds exactly
// uiObjectCount objects.
bool ObjectOffsets(const SLxRLEPicBuf* rec, WorkArray<uint32_t>& offsets)
{
    offsets.Clear();
    // No more objects fit in the area than headers: a count beyond that is
    // found out by the walk, not allocated for.
    uint64_t fit = rec->uiObjectSize / kHeader;
    // An area holding three headers' worth of bytes allows a count of at most 3. A larger count
    // fails here without reserving.
    if (rec->uiObjectCount > fit)
        return false;
    if (!offsets.Reserve(uint64_t(rec->uiObjectCount) + 1))
        return false;
    ObjectWalk walk(rec);
    while (walk.Next())
        offsets.Push(walk.offset());
    return offsets.size() == rec->uiObjectCount;
}

// Trace for an operation that left its picture untouched because a block was refused.
void NoteRefused(const char16_t* member)
{
    LX_TRACE(u"CLxRLEPicBufAPI::%s: no memory for the result; the picture is left as it was.",
             member);
}

// rec takes made's content. What rec held before is now in made and goes to MakeEmptyPainted.
void HandOver(SLxRLEPicBuf* rec, SLxRLEPicBuf* made)
{
    std::swap(*rec, *made);
    MakeEmptyPainted(made, 0, 0);
}

} // namespace lx_rle

// Sets every field without releasing anything, so rec must own no blocks.
void CLxRLEPicBufAPI::Init(SLxRLEPicBuf* rec, uint32_t customDataSize, bool painted)
{
    if (!rec)
        return;
    rec->uiWidth = rec->uiHeight = 0;
    rec->uiObjectCount = rec->uiObjectSize = rec->uiLastObjectOffset = 0;
    rec->uiCustomDataSize = customDataSize;
    rec->pObjects = nullptr;
    rec->bPainted = painted ? 1 : 0;
    rec->uiRunCount = rec->uiRunCapacity = 0;
    rec->pRuns = nullptr;
    rec->pRows = nullptr;
}

// Changes width and height; a painted record's object area is not touched. A non-painted record's
// row array is resized to one entry per row, and height 0 frees it. A refused block gives -9
// before the size is stored.
int CLxRLEPicBufAPI::Reinit(SLxRLEPicBuf* rec, uint32_t width, uint32_t height)
{
    if (!rec)
        return -9;
    if (!rec->bPainted) {
        size_t oldBytes = rec->pRows ? CLxAlloc::Size(rec->pRows) : 0;
        size_t bytes = size_t(height) * sizeof(SLxRLERow);
        if (bytes == 0) {
            CLxAlloc::Free(rec->pRows);
            rec->pRows = nullptr;
        } else if (bytes != oldBytes) {
            void* block = CLxAlloc::ReAlloc(rec->pRows, bytes, LX_HEAP_ZERO_MEMORY);
            if (!block)
                return -9;
            // When height grows from 4 to 6, the two new row entries are zeroed here.
            if (bytes > oldBytes) // the zero flag is not promised for every path
                std::memset(static_cast<uint8_t*>(block) + oldBytes, 0, bytes - oldBytes);
            rec->pRows = static_cast<SLxRLERow*>(block);
        }
    }
    rec->uiWidth = width;
    rec->uiHeight = height;
    return 0;
}

// Releases only the blocks of rec's kind. Width, height and custom data size remain.
void CLxRLEPicBufAPI::Free(SLxRLEPicBuf* rec)
{
    if (!rec)
        return;
    if (rec->bPainted) {
        CLxAlloc::Free(rec->pObjects);
        rec->pObjects = nullptr;
        rec->uiObjectCount = rec->uiObjectSize = rec->uiLastObjectOffset = 0;
    } else {
        CLxAlloc::Free(rec->pRuns);
        CLxAlloc::Free(rec->pRows);
        rec->pRuns = nullptr;
        rec->pRows = nullptr;
        rec->uiRunCount = rec->uiRunCapacity = 0;
    }
}

// Acts only when dest has zero width or height. dest then becomes an empty record of src's kind,
// custom data size and size, with no content copied. A non-painted result gets zeroed rows.
void CLxRLEPicBufAPI::ForceEqualSizeAndTypeIfDestEmpty(SLxRLEPicBuf* dest, const SLxRLEPicBuf* src)
{
    if (!dest || !src || (dest->uiWidth != 0 && dest->uiHeight != 0))
        return;
    SLxRLEPicBuf made;
    Init(&made, src->uiCustomDataSize, src->bPainted != 0);
    // On a refused block, the trace is written and dest keeps its content.
    if (Reinit(&made, src->uiWidth, src->uiHeight) != 0)
        return NoteRefused(u"ForceEqualSizeAndTypeIfDestEmpty");
    HandOver(dest, &made);
}

// A failure gives -9 and leaves dest as it was. dest's former content is released only after the
// copy is complete.
int CLxRLEPicBufAPI::Copy(SLxRLEPicBuf* dest, const SLxRLEPicBuf* src)
{
    if (!dest || !src)
        return -9;
    if (dest == src)
        return 0;
    // Made apart, so that a refused block leaves dest as it was.
    SLxRLEPicBuf made;
    if (!src->bPainted) {
        Init(&made, 0, false);
        made.uiWidth = src->uiWidth;
        made.uiHeight = src->uiHeight;
        // Copies uiRunCount runs and one row per line. The copy's run capacity stays 0 from Init,
        // and its custom data size is 0.
        size_t runBytes = size_t(src->uiRunCount) * sizeof(SLxRLERun);
        size_t rowBytes = size_t(src->uiHeight) * sizeof(SLxRLERow);
        void* runs = runBytes ? CLxAlloc::Alloc(LX_HEAP_ZERO_MEMORY, runBytes) : nullptr;
        void* rows = rowBytes ? CLxAlloc::Alloc(LX_HEAP_ZERO_MEMORY, rowBytes) : nullptr;
        // Fails when a block is refused, or when src lacks an array its counts need.
        if ((runBytes && (!runs || !src->pRuns)) || (rowBytes && (!rows || !src->pRows))) {
            CLxAlloc::Free(runs);
            CLxAlloc::Free(rows);
            return -9;
        }
        if (runBytes)
            std::memcpy(runs, src->pRuns, runBytes);
        if (rowBytes)
            std::memcpy(rows, src->pRows, rowBytes);
        made.pRuns = static_cast<SLxRLERun*>(runs);
        made.pRows = static_cast<SLxRLERow*>(rows);
        made.uiRunCount = src->uiRunCount;
        HandOver(dest, &made);
        return 0;
    }
    Init(&made, src->uiCustomDataSize, true);
    made.uiWidth = src->uiWidth;
    made.uiHeight = src->uiHeight;
    if (src->uiObjectSize) {
        // A nonzero area size with no area in src gives -9.
        void* area = src->pObjects ? CLxAlloc::Alloc(0, src->uiObjectSize) : nullptr;
        if (!area)
            return -9;
        std::memcpy(area, src->pObjects, src->uiObjectSize);
        made.pObjects = static_cast<uint8_t*>(area);
    }
    made.uiObjectCount = src->uiObjectCount;
    made.uiObjectSize = src->uiObjectSize;
    made.uiLastObjectOffset = src->uiLastObjectOffset;
    HandOver(dest, &made);
    return 0;
}

// Both nulls compare unequal. Non-painted records compare size, run count and the run and row
// bytes; capacity is not compared. Painted records compare six header fields and then the object
// area byte for byte.
bool CLxRLEPicBufAPI::IsEqual(const SLxRLEPicBuf* a, const SLxRLEPicBuf* b)
{
    if (!a || !b || a->bPainted != b->bPainted)
        return false;
    if (!a->bPainted) {
        if (a->uiHeight != b->uiHeight || a->uiWidth != b->uiWidth ||
            a->uiRunCount != b->uiRunCount)
            return false;
        size_t runBytes = size_t(a->uiRunCount) * sizeof(SLxRLERun);
        size_t rowBytes = size_t(a->uiHeight) * sizeof(SLxRLERow);
        if (runBytes && (!a->pRuns || !b->pRuns || std::memcmp(a->pRuns, b->pRuns, runBytes)))
            return false;
        return !rowBytes || (a->pRows && b->pRows && !std::memcmp(a->pRows, b->pRows, rowBytes));
    }
    if (a->uiCustomDataSize != b->uiCustomDataSize || a->uiHeight != b->uiHeight ||
        a->uiLastObjectOffset != b->uiLastObjectOffset || a->uiObjectCount != b->uiObjectCount ||
        a->uiObjectSize != b->uiObjectSize || a->uiWidth != b->uiWidth)
        return false;
    return !a->uiObjectSize ||
           (a->pObjects && b->pObjects && !std::memcmp(a->pObjects, b->pObjects, a->uiObjectSize));
}

// Null on either side gives false.
bool CLxRLEPicBufAPI::IsEqualSize(const SLxRLEPicBuf* a, const SLxRLEPicBuf* b)
{
    return a && b && a->uiWidth == b->uiWidth && a->uiHeight == b->uiHeight;
}

bool CLxRLEPicBufAPI::IsEqualType(const SLxRLEPicBuf* a, const SLxRLEPicBuf* b)
{
    return a && b && a->bPainted == b->bPainted;
}

// With no obj, gives the first object. Otherwise obj must point inside the area before the last
// object's offset, and the next object lies obj's size field further on.
SLxRLEObject* CLxRLEPicBufAPI::GetNextRLEObject(const SLxRLEPicBuf* rec, const SLxRLEObject* obj)
{
    if (!rec || !rec->pObjects || rec->uiObjectCount == 0)
        return nullptr;
    uint64_t offset = 0;
    if (obj) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(obj);
        if (p < rec->pObjects || p >= rec->pObjects + rec->uiObjectSize)
            return nullptr;
        offset = uint64_t(p - rec->pObjects);
        if (offset >= rec->uiLastObjectOffset || !ObjectAt(rec, offset))
            return nullptr;
        offset += Load32(p, kSize);
    }
    // ObjectAt may itself give null, for instance past the area.
    return reinterpret_cast<SLxRLEObject*>(const_cast<uint8_t*>(ObjectAt(rec, offset)));
}

// A segment is 8 bytes with its run count at byte 4, followed by 8 bytes per run. A segment at
// offset kHeader with 3 runs is followed by one at kHeader + 32.
SLxRowSegment* CLxRLEPicBufAPI::GetNextRowSegment(const SLxRLEObject* obj, const SLxRowSegment* seg)
{
    if (!obj)
        return nullptr;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(obj);
    uint32_t size = Load32(p, kSize);
    uint64_t offset = kHeader;
    if (seg) {
        const uint8_t* s = reinterpret_cast<const uint8_t*>(seg);
        // seg must leave its 8-byte head inside the object's size.
        if (s < p + kHeader || s + 8 > p + size)
            return nullptr;
        offset = uint64_t(s - p);
        // A segment at or past the offset stored at kLastSeg has no successor.
        if (offset >= Load32(p, kLastSeg))
            return nullptr;
        offset += 8 + uint64_t(Load32(s, 4)) * 8;
    }
    if (offset + 8 > size && seg)
        return nullptr;
    return reinterpret_cast<SLxRowSegment*>(const_cast<uint8_t*>(p + offset));
}

// Linear walk; the index is the walk's position, not the stored ID.
SLxRLEObject* CLxRLEPicBufAPI::FindObjectByIndex(const SLxRLEPicBuf* rec, uint32_t index)
{
    ObjectWalk walk(rec);
    while (const uint8_t* p = walk.Next())
        if (walk.index() == index)
            return reinterpret_cast<SLxRLEObject*>(const_cast<uint8_t*>(p));
    return nullptr;
}

// Gives the first object in walk order whose ID matches; later duplicates are not reached.
SLxRLEObject* CLxRLEPicBufAPI::FindObjectByObjectID(const SLxRLEPicBuf* rec, uint32_t id)
{
    ObjectWalk walk(rec);
    while (const uint8_t* p = walk.Next())
        if (Load32(p, kID) == id)
            return reinterpret_cast<SLxRLEObject*>(const_cast<uint8_t*>(p));
    return nullptr;
}

// Custom data starts where the last row segment ends, or right after the header when there are
// none.
uint8_t* CLxRLEPicBufAPI::GetCustomDataPtr(const SLxRLEObject* obj)
{
    if (!obj)
        return nullptr;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(obj);
    uint32_t end = kHeader;
    SegmentWalk seg(p);
    while (seg.Next())
        end = seg.end();
    return const_cast<uint8_t*>(p + end);
}

// Sums all run lengths in 32 bits.
uint32_t CLxRLEPicBufAPI::GetRLEObjectArea(const SLxRLEObject* obj)
{
    uint32_t area = 0;
    SegmentWalk seg(reinterpret_cast<const uint8_t*>(obj));
    while (seg.Next())
        for (uint32_t i = 0; i < seg.count(); ++i)
            area += seg.xLength(i);
    return area;
}

namespace
{

// A painted picture whose objects do not fit its size counts as area 0. visibleOnly skips objects
// whose status has bit 0x40 set.
uint32_t AreaOf(const SLxRLEPicBuf* rec, bool visibleOnly)
{
    if (!FitsPicture(rec))
        return 0;
    uint32_t area = 0;
    ObjectWalk walk(rec);
    while (const uint8_t* p = walk.Next())
        if (!visibleOnly || !(Load32(p, kStatus) & 0x40))
            area += CLxRLEPicBufAPI::GetRLEObjectArea(reinterpret_cast<const SLxRLEObject*>(p));
    return area;
}

} // namespace

uint32_t CLxRLEPicBufAPI::GetPictureArea(const SLxRLEPicBuf* rec)
{
    return AreaOf(rec, false);
}

uint32_t CLxRLEPicBufAPI::GetPictureVisibleArea(const SLxRLEPicBuf* rec)
{
    return AreaOf(rec, true);
}

// Writes the header fields, then each object's ID and segments with their runs. The result is 0
// whether or not rec is null.
int CLxRLEPicBufAPI::TraceRLE(const SLxRLEPicBuf* rec)
{
    if (!rec)
        return 0;
    DiagOutputExW(u"Height = %i", int(rec->uiHeight));
    DiagOutputExW(u"Width = %i", int(rec->uiWidth));
    DiagOutputExW(u"Object Count = %i", int(rec->uiObjectCount));
    DiagOutputExW(u"Object Size = %i", int(rec->uiObjectSize));
    ObjectWalk walk(rec);
    while (const uint8_t* p = walk.Next()) {
        DiagOutputExW(u"  Object ID = %i", int(Load32(p, kID)));
        DiagOutputExW(u"  Row Segment Count = %i", int(Load32(p, kSegCount)));
        SegmentWalk seg(p);
        while (seg.Next()) {
            DiagOutputExW(u"     Segment Count = %i", int(seg.count()));
            DiagOutputExW(u"     Y = %i", int(seg.y()));
            for (uint32_t i = 0; i < seg.count(); ++i) {
                DiagOutputExW(u"        XStart = %i", int(seg.xStart(i)));
                DiagOutputExW(u"        XLength = %i", int(seg.xLength(i)));
            }
        }
    }
    return 0;
}
