// Conversions between pixel pictures and the two forms of run-length object
// pictures, and the cut of a rectangle into connected pieces.
#include <algorithm>
#include <cstring>

#include "gnr_picture/BinPicBufAPI/LxBinPicBuf.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/RLEPicBufAPI/LxRLELabelling.h"
#include "gnr_picture/RLEPicBufAPI/LxRLERowLabeller.h"

using namespace lx_rle;

namespace
{

// A one-component picture whose memory holds its lines, 1-16 bits.
bool UsablePicture(const SLxPicBuf* pic)
{
    // Accepts only single-component pictures of 1 to 16 bits per sample; anything else is refused
    // before any line is read.
    if (!pic || pic->uiComps != 1 || pic->uiBpc == 0 || pic->uiBpc > 16)
        return false;
    // A picture with no width or no height passes without pData, because no scan below ever reads
    // a line of it.
    if (pic->uiWidth == 0 || pic->uiHeight == 0)
        return true;
    // Bytes one line of samples needs: one byte per sample up to 8 bits, two above, so width 100
    // at 12 bits needs 200.
    uint64_t line = uint64_t(pic->uiWidth) * (pic->uiBpc > 8 ? 2 : 1);
    // The stride must hold a whole line and stride times height must lie within uiSize; the
    // product is taken in 64 bits so a large stride and height cannot wrap past the check.
    return pic->pData && pic->uiWidthBytes >= line &&
           uint64_t(pic->uiWidthBytes) * pic->uiHeight <= pic->uiSize;
}

// The same check for one-bit pictures: the stride must hold (width + 7) / 8 bytes, so width 9
// needs 2.
bool UsableBinary(const SLxBinPicBuf* bin)
{
    if (!bin)
        return false;
    if (bin->uiWidth == 0 || bin->uiHeight == 0)
        return true;
    return bin->pData && bin->uiWidthBytes >= (uint64_t(bin->uiWidth) + 7) / 8 &&
           uint64_t(bin->uiWidthBytes) * bin->uiHeight <= bin->uiSize;
}

// The runs of a whole picture, row by row.
struct RunScan {
    // Runs of all rows back to back; rows[y].uiFirst is the index of row y's first run and uiCount
    // how many follow.
    WorkArray<SLxRLERun> runs;
    WorkArray<SLxRLERow> rows;
};

// Foreground for the plain conversions: any sample that is not 0.
struct NonZero {
    template <class T> bool operator()(T v) const { return v != 0; }
};
// Foreground is exactly one sample value; a value above the sample range matches no sample at all.
struct EqualTo {
    uint32_t value;
    template <class T> bool operator()(T v) const { return v == value; }
};

// Calls emit(start, end) (end exclusive) for the runs of one line; with
// split, a run also ends where the value changes.
template <class T, class Pred, class Emit>
void ForEachLineRun(const T* line, uint32_t width, Pred fg, bool split, Emit emit)
{
    uint32_t x = 0;
    while (x < width) {
        // The eight-byte skip holds only for byte samples under NonZero, where an all-zero word is
        // eight background samples; under EqualTo a 0 may be foreground.
        if (std::is_same<Pred, NonZero>::value && sizeof(T) == 1) {
            // Background in words of eight bytes.
            while (x + 8 <= width) {
                uint64_t word;
                // memcpy reads the word at any address without an aligned load.
                std::memcpy(&word, line + x, 8);
                // A non-zero word stops the skip; the sample loop below then finds the exact first
                // foreground sample inside it.
                if (word)
                    break;
                x += 8;
            }
        }
        while (x < width && !fg(line[x]))
            ++x;
        if (x >= width)
            break;
        uint32_t start = x;
        // The run's first value, which a split run must keep.
        T v = line[x];
        ++x;
        // With split, samples 3, 3, 5 give runs [0, 2) and [2, 3); without split they form one run
        // [0, 3).
        if (split)
            while (x < width && line[x] == v)
                ++x;
        else
            while (x < width && fg(line[x]))
                ++x;
        emit(start, x);
    }
}

// Appends the runs of one line, labelled with their value when split.
template <class T, class Pred>
bool ScanLine(const T* line, uint32_t width, uint32_t y, Pred fg, bool split, RunScan& scan)
{
    // ForEachLineRun cannot be stopped, so ok records the first refused Push and every later run
    // is skipped.
    bool ok = true;
    ForEachLineRun(line, width, fg, split, [&](uint32_t start, uint32_t end) {
        // A split run is labelled with its sample value, which ConvertPaintedPicBufToRLE uses as
        // the object's value; the row count grows only when the run was stored.
        if (ok &&
            scan.runs.Push(SLxRLERun{split ? uint32_t(line[start]) : 0u, y, start, end - start}))
            ++scan.rows[y].uiCount;
        else
            ok = false;
    });
    return ok;
}

template <class T, class Pred>
bool ScanPicture(const SLxPicBuf* pic, Pred fg, bool split, RunScan& scan)
{
    // One zeroed row entry per line, so rows with no runs still have an entry.
    if (!scan.rows.Assign(pic->uiHeight, SLxRLERow{0, 0}))
        return false;
    if (pic->uiWidth && pic->uiHeight && !scan.runs.Reserve(8192))
        return false;
    for (uint32_t y = 0; y < pic->uiHeight; ++y) {
        // uiFirst is set before the line is scanned, so an empty row points at where the next run
        // will go.
        scan.rows[y].uiFirst = uint32_t(scan.runs.size());
        const T* line = reinterpret_cast<const T*>(static_cast<const uint8_t*>(pic->pData) +
                                                   uint64_t(y) * pic->uiWidthBytes);
        if (!ScanLine(line, pic->uiWidth, y, fg, split, scan))
            return false;
        // Run indices are kept in 32-bit fields, so a picture with more runs than they can hold is
        // refused.
        if (scan.runs.size() > 0xFFFFFFFFu)
            return false;
    }
    return true;
}

template <class Pred> bool ScanAny(const SLxPicBuf* pic, Pred fg, bool split, RunScan& scan)
{
    // Above 8 bits a sample is read as a 16-bit word, below as a byte.
    return pic->uiBpc > 8 ? ScanPicture<uint16_t>(pic, fg, split, scan)
                          : ScanPicture<uint8_t>(pic, fg, split, scan);
}

bool ScanBitLine(const uint8_t* line, uint32_t width, uint32_t y, RunScan& scan)
{
    bool ok = true;
    ForEachBitRun(line, width, false, [&](uint32_t start, uint32_t end) {
        // Bit runs carry no label; length is end minus start.
        if (ok && scan.runs.Push(SLxRLERun{0, y, start, end - start}))
            ++scan.rows[y].uiCount;
        else
            ok = false;
    });
    return ok;
}

bool ScanBinary(const SLxBinPicBuf* bin, RunScan& scan)
{
    if (!scan.rows.Assign(bin->uiHeight, SLxRLERow{0, 0}))
        return false;
    // An empty binary picture yields the zeroed row table and no runs, without reading pData.
    if (bin->uiWidth == 0 || bin->uiHeight == 0)
        return true;
    if (!scan.runs.Reserve(8192))
        return false;
    for (uint32_t y = 0; y < bin->uiHeight; ++y) {
        scan.rows[y].uiFirst = uint32_t(scan.runs.size());
        const uint8_t* line =
            static_cast<const uint8_t*>(bin->pData) + uint64_t(y) * bin->uiWidthBytes;
        if (!ScanBitLine(line, bin->uiWidth, y, scan))
            return false;
        if (scan.runs.size() > 0xFFFFFFFFu)
            return false;
    }
    return true;
}

// Moves the scanned runs into rec as its non-painted form.
int StoreNonPainted(SLxRLEPicBuf* rec, RunScan& scan, uint32_t width, uint32_t height)
{
    // rec's former blocks are freed first; then it is reset and initialised in the non-painted
    // form before the tables go in.
    CLxRLEPicBufAPI::Free(rec);
    MakeEmptyPainted(rec, 0, 0);
    CLxRLEPicBufAPI::Init(rec, 0, false);
    rec->uiWidth = width;
    rec->uiHeight = height;
    rec->uiRunCount = uint32_t(scan.runs.size());
    rec->uiRunCapacity = uint32_t(CLxAlloc::Size(scan.runs.data()));
    // The scanned arrays are released into rec as its run and row tables, so scan no longer holds
    // them.
    rec->pRuns = scan.runs.Release();
    rec->pRows = scan.rows.Release();
    return 0;
}

// Labels the runs that scanRow(y, room) writes into room for each row;
// runs: their number when counted beforehand, else 0. former lends its
// object area as RowLabeller::Finish says.
template <class ScanRow>
int LabelRows(SLxRLEPicBuf* rec, SLxRLEPicBuf* former, uint32_t width, uint32_t height,
              ScanRow scanRow, uint64_t runs = 0)
{
    // The objects are built into made through Rebuild; -9 reports a refused block or a labeller
    // that would not start.
    return Rebuild(rec, true, [&](SLxRLEPicBuf* made) {
        RowLabeller labeller;
        if (!labeller.Start(width, height, runs))
            return -9;
        for (uint32_t y = 0; y < height; ++y) {
            // Room gives the space for one row's runs; scanRow fills it and EndRow takes the count
            // it returns.
            ScannedRun* room = labeller.Room();
            if (!room || !labeller.EndRow(scanRow(y, room)))
                return -9;
        }
        // Finish turns the labelled runs into made's objects.
        return labeller.Finish(made, former);
    });
}

template <class T, class Pred>
int LabelPicture(SLxRLEPicBuf* rec, const SLxPicBuf* pic, Pred fg, SLxRLEPicBuf* former)
{
    // Each line is scanned without split, so every run enters the labeller with label 0.
    return LabelRows(rec, former, pic->uiWidth, pic->uiHeight, [&](uint32_t y, ScannedRun* room) {
        const T* line = reinterpret_cast<const T*>(static_cast<const uint8_t*>(pic->pData) +
                                                   uint64_t(y) * pic->uiWidthBytes);
        uint32_t count = 0;
        ForEachLineRun(line, pic->uiWidth, fg, false, [&](uint32_t start, uint32_t end) {
            room[count++] = ScannedRun{start, end - start, 0};
        });
        return count;
    });
}

template <class Pred>
int PictureToPainted(SLxRLEPicBuf* rec, const SLxPicBuf* pic, Pred fg, SLxRLEPicBuf* former)
{
    // The picture is checked here so both sample widths below may read every line.
    if (!rec || !UsablePicture(pic))
        return -9;
    return pic->uiBpc > 8 ? LabelPicture<uint16_t>(rec, pic, fg, former)
                          : LabelPicture<uint8_t>(rec, pic, fg, former);
}

// Every run of a painted record, sorted by row then x, as a run table.
int GatherRuns(const SLxRLEPicBuf* src, RunScan& scan)
{
    if (!scan.rows.Assign(src->uiHeight, SLxRLERow{0, 0}))
        return -9;
    ObjectWalk walk(src);
    while (const uint8_t* p = walk.Next()) {
        SegmentWalk seg(p);
        while (seg.Next()) {
            // A segment on a row past the picture would index outside the row table, so one with
            // runs fails; empty ones are passed over.
            if (seg.y() >= src->uiHeight && seg.count())
                return -9;
            for (uint32_t i = 0; i < seg.count(); ++i)
                if (!scan.runs.Push(SLxRLERun{0, seg.y(), seg.xStart(i), seg.xLength(i)}))
                    return -9;
        }
    }
    if (scan.runs.size() > 0xFFFFFFFFu)
        return -9;
    // Runs from all objects are sorted by row, then x, so each row's runs end up contiguous.
    std::sort(scan.runs.data(), scan.runs.data() + scan.runs.size(),
              [](const SLxRLERun& a, const SLxRLERun& b) {
                  return a.uiY != b.uiY ? a.uiY < b.uiY : a.uiXStart < b.uiXStart;
              });
    // Row counts first, then prefix sums: counts 2, 0, 3 give uiFirst 0, 2, 2.
    for (uint64_t i = 0; i < scan.runs.size(); ++i)
        ++scan.rows[scan.runs[i].uiY].uiCount;
    uint32_t first = 0;
    for (uint32_t y = 0; y < src->uiHeight; ++y) {
        scan.rows[y].uiFirst = first;
        first += scan.rows[y].uiCount;
    }
    return 0;
}

} // namespace

// The record's current form chooses the target: a painted record receives objects, a non-painted
// one a run table.
int CLxRLEPicBufAPI::ConvertPictureToRLE(SLxRLEPicBuf* rec, const SLxPicBuf* pic)
{
    if (!rec)
        return -9;
    return rec->bPainted ? ConvertPicBufToPaintedRLE(rec, pic)
                         : ConvertPicBufToNonPaintedRLE(rec, pic);
}

int CLxRLEPicBufAPI::ConvertPictureToRLE(SLxRLEPicBuf* rec, const SLxBinPicBuf* bin)
{
    if (!rec)
        return -9;
    return rec->bPainted ? ConvertBinPicBufToPaintedRLE(rec, bin)
                         : ConvertBinPicBufToNonPaintedRLE(rec, bin);
}

// Any non-zero sample becomes part of a run; the runs are stored unlabelled.
int CLxRLEPicBufAPI::ConvertPicBufToNonPaintedRLE(SLxRLEPicBuf* rec, const SLxPicBuf* pic)
{
    if (!rec || !UsablePicture(pic))
        return -9;
    return Rebuild(rec, false, [&](SLxRLEPicBuf* made) {
        RunScan scan;
        if (!ScanAny(pic, NonZero(), false, scan))
            return -9;
        return StoreNonPainted(made, scan, pic->uiWidth, pic->uiHeight);
    });
}

int CLxRLEPicBufAPI::ConvertBinPicBufToNonPaintedRLE(SLxRLEPicBuf* rec, const SLxBinPicBuf* bin)
{
    if (!rec || !UsableBinary(bin))
        return -9;
    return Rebuild(rec, false, [&](SLxRLEPicBuf* made) {
        RunScan scan;
        if (!ScanBinary(bin, scan))
            return -9;
        return StoreNonPainted(made, scan, bin->uiWidth, bin->uiHeight);
    });
}

int CLxRLEPicBufAPI::ConvertRLEToNonPaintedRLE(SLxRLEPicBuf* dest, const SLxRLEPicBuf* src)
{
    if (!dest || !src || !FitsPicture(src))
        return -9;
    // A non-painted source is already in the target form: it is copied, or left alone when it is
    // dest itself.
    if (!src->bPainted)
        return dest == src ? 0 : Copy(dest, src);
    return Rebuild(dest, false, [&](SLxRLEPicBuf* made) {
        RunScan scan;
        if (GatherRuns(src, scan) != 0)
            return -9;
        return StoreNonPainted(made, scan, src->uiWidth, src->uiHeight);
    });
}

int CLxRLEPicBufAPI::ConvertRLEToNonPaintedRLE(SLxRLEPicBuf* rec)
{
    return ConvertRLEToNonPaintedRLE(rec, rec);
}

int CLxRLEPicBufAPI::ConvertRLEToPaintedRLE(SLxRLEPicBuf* dest, const SLxRLEPicBuf* src)
{
    if (!dest || !src || !FitsPicture(src))
        return -9;
    // Converting a record onto itself is done in place.
    if (dest == src)
        return ConvertRLEToPaintedRLE(dest);
    return Rebuild(dest, true, [&](SLxRLEPicBuf* made) {
        // The source is copied into made and converted there, so dest changes only through
        // Rebuild.
        const int status = Copy(made, src);
        return status != 0 ? status : ConvertRLEToPaintedRLE(made);
    });
}

int CLxRLEPicBufAPI::ConvertRLEToPaintedRLE(SLxRLEPicBuf* rec)
{
    if (!rec || !FitsPicture(rec))
        return -9;
    // A painted record is already in the target form and is returned unchanged.
    if (rec->bPainted)
        return 0;
    uint32_t width = rec->uiWidth, height = rec->uiHeight;
    // The row table is read for every line, so a record with lines but no row table is refused.
    if (height && !rec->pRows)
        return -9;
    // Labelling writes the runs' labels; a failure sets them back to the 0
    // the scans store.
    auto unlabel = [rec] {
        for (uint32_t i = 0; i < rec->uiRunCount; ++i)
            rec->pRuns[i].uiLabel = 0;
        return -9;
    };
    uint32_t labels = 0;
    // LabelRuns writes a label into each run of rec and reports how many labels there are,
    // numbered from 1.
    if (!LabelRuns(rec->pRuns, rec->uiRunCount, rec->pRows, height, labels))
        return unlabel();
    WorkArray<uint32_t> slotOf;
    WorkArray<uint8_t> isRoot;
    // Both tables are indexed by label, hence labels + 1 entries.
    if (!slotOf.Assign(uint64_t(labels) + 1, 0) || !isRoot.Assign(uint64_t(labels) + 1, 0))
        return unlabel();
    // Only the runs the row table reaches were labelled.
    for (uint32_t y = 0; y < height; ++y)
        for (uint64_t i = rec->pRows[y].uiFirst;
             i < uint64_t(rec->pRows[y].uiFirst) + rec->pRows[y].uiCount; ++i)
            isRoot[rec->pRuns[i].uiLabel] = 1;
    // Labels that occur get consecutive slots in label order: labels 1, 2 and 4 give slots 0, 1
    // and 2.
    uint32_t slots = 0;
    for (uint32_t l = 1; l <= labels; ++l)
        if (isRoot[l])
            slotOf[l] = slots++;
    // Only the slot table is given; identifiers and source objects stay null.
    ObjectPlan plan{slotOf.data(), slots, nullptr, nullptr};
    // BuildObjects reads rec's runs and rows while made is built, so rec keeps them until Rebuild
    // hands made over.
    const int status = Rebuild(rec, true, [&](SLxRLEPicBuf* made) {
        return BuildObjects(made, rec->pRuns, rec->pRows, height, plan, width, height);
    });
    // On failure the labels written above are set back to 0.
    return status == 0 ? 0 : unlabel();
}

int CLxRLEPicBufAPI::ConvertPicBufToPaintedRLE(SLxRLEPicBuf* rec, const SLxPicBuf* pic)
{
    return PictureToPainted(rec, pic, NonZero(), rec);
}

int CLxRLEPicBufAPI::ConvertPicBufToPaintedRLE(SLxRLEPicBuf* rec, const SLxPicBuf* pic,
                                               uint32_t value)
{
    // Only samples equal to value become runs.
    return PictureToPainted(rec, pic, EqualTo{value}, rec);
}

int lx_rle::LabelNonZero(SLxRLEPicBuf* rec, const SLxPicBuf* pic, SLxRLEPicBuf* former)
{
    return PictureToPainted(rec, pic, NonZero(), former);
}

int CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(SLxRLEPicBuf* rec, const SLxBinPicBuf* bin)
{
    return LabelBinary(rec, bin, rec);
}

int lx_rle::LabelBinary(SLxRLEPicBuf* rec, const SLxBinPicBuf* bin, SLxRLEPicBuf* former)
{
    if (!rec || !UsableBinary(bin))
        return -9;
    auto line = [&](uint32_t y) {
        return static_cast<const uint8_t*>(bin->pData) + uint64_t(y) * bin->uiWidthBytes;
    };
    // Counting the runs first costs a pass over the words, far less than
    // the pages of blocks grown while labelling.
    uint64_t runs = 0;
    for (uint32_t y = 0; y < bin->uiHeight; ++y)
        runs += CountBitRuns(line(y), bin->uiWidth, false);
    // The counted runs let the labeller size its blocks once instead of growing them row by row.
    return LabelRows(
        rec, former, bin->uiWidth, bin->uiHeight,
        [&](uint32_t y, ScannedRun* room) {
            uint32_t count = 0;
            ForEachBitRun(line(y), bin->uiWidth, false, [&](uint32_t start, uint32_t end) {
                room[count++] = ScannedRun{start, end - start, 0};
            });
            return count;
        },
        runs);
}

int CLxRLEPicBufAPI::ConvertPicBufToPaintedRLE(SLxRLEPicBuf* rec, const SLxPicBuf* pic,
                                               const SLxPicBuf* sizePic, int32_t id, uint32_t x0,
                                               uint32_t y0, uint32_t value)
{
    if (!rec || !pic)
        return -9;
    // The object with that identifier is deleted before any check, so it is gone even when the
    // picture is refused below.
    DeleteObjectWithID(rec, uint32_t(id));
    if (!UsablePicture(pic))
        return -9;
    RunScan scan;
    if (!ScanAny(pic, EqualTo{value}, false, scan))
        return -9;
    // Moved runs must stay in 32 bits.
    for (uint64_t i = 0; i < scan.runs.size(); ++i) {
        SLxRLERun& run = scan.runs[i];
        if (uint64_t(run.uiXStart) + x0 + run.uiXLength > 0xFFFFFFFFu ||
            uint64_t(run.uiY) + y0 > 0xFFFFFFFFu)
            return -9;
        run.uiXStart += x0;
        run.uiY += y0;
    }
    // The record takes the size of sizePic when it is given, else of pic.
    const SLxPicBuf* size = sizePic ? sizePic : pic;
    // A non-painted record is freed and made painted, keeping its custom data size.
    if (!rec->bPainted) {
        Free(rec);
        uint32_t custom = rec->uiCustomDataSize;
        Init(rec, custom, true);
    }
    rec->uiWidth = size->uiWidth;
    rec->uiHeight = size->uiHeight;
    // With no matching samples the record is resized but gains no object.
    if (scan.runs.size() == 0)
        return 0;
    // The object is built alone, then appended under the next number.
    SLxRLEPicBuf piece;
    Init(&piece, rec->uiCustomDataSize, true);
    uint32_t zero = 0;
    // The scanned runs all carry label 0 and the one-entry slot table maps it to slot 0, so all
    // runs form one object.
    ObjectPlan plan{&zero, 1, nullptr, nullptr};
    int status = BuildObjects(&piece, scan.runs.data(), scan.rows.data(), pic->uiHeight, plan,
                              rec->uiWidth, rec->uiHeight);
    if (status == 0) {
        // The new object's identifier is the object count plus one, so a record of 3 objects gives
        // it 4.
        Store32(piece.pObjects, kID, rec->uiObjectCount + 1);
        status =
            AddObjectKeepID(rec, reinterpret_cast<const SLxRLEObject*>(piece.pObjects), nullptr);
    }
    // The piece's blocks are freed whatever the status.
    Free(&piece);
    return status;
}

int CLxRLEPicBufAPI::ConvertPaintedPicBufToRLE(SLxRLEPicBuf* rec, const SLxPicBuf* pic)
{
    if (!rec || !UsablePicture(pic))
        return -9;
    return Rebuild(rec, true, [&](SLxRLEPicBuf* made) {
        RunScan scan;
        if (!ScanAny(pic, NonZero(), true, scan))
            return -9;
        // Labels are the sample values: one object per value present, in
        // ascending order.
        uint32_t maxValue = pic->uiBpc > 8 ? 0xFFFF : 0xFF;
        WorkArray<uint32_t> slotOf, ids;
        // 0xFFFFFFFF marks a value absent; the loop below sets present values to 0.
        if (!slotOf.Assign(uint64_t(maxValue) + 1, 0xFFFFFFFFu) || !ids.Reserve(maxValue + 1))
            return -9;
        for (uint64_t i = 0; i < scan.runs.size(); ++i)
            slotOf[scan.runs[i].uiLabel] = 0;
        uint32_t slots = 0;
        // Value 0 is never a run, so slots start from value 1 in ascending order: values 3 and 7
        // present give slots 0 and 1 and identifiers 3 and 7.
        for (uint32_t v = 1; v <= maxValue; ++v)
            if (slotOf[v] == 0) {
                slotOf[v] = slots++;
                ids.Push(v);
            }
        ObjectPlan plan{slotOf.data(), slots, ids.data(), nullptr};
        return BuildObjects(made, scan.runs.data(), scan.rows.data(), pic->uiHeight, plan,
                            pic->uiWidth, pic->uiHeight);
    });
}

namespace
{

// Calls paint(y, start, end) (end exclusive) for every run part inside
// width x height, with the object's identifier (0 for stored runs).
template <class Paint>
void ForEachRun(const SLxRLEPicBuf* rec, uint32_t width, uint32_t height, Paint paint)
{
    // Runs on rows past height, starting past width, or of length 0 are skipped; the end is taken
    // in 64 bits and cut at width, so start 90, length 20, width 100 paints [90, 100).
    auto clip = [&](uint32_t id, uint32_t y, uint32_t start, uint32_t length) {
        if (y >= height || start >= width || length == 0)
            return;
        uint64_t end = uint64_t(start) + length;
        paint(id, y, start, uint32_t(end < width ? end : width));
    };
    // Stored runs of a non-painted record all paint with identifier 0.
    if (!rec->bPainted) {
        for (uint64_t i = 0; rec->pRuns && i < rec->uiRunCount; ++i)
            clip(0, rec->pRuns[i].uiY, rec->pRuns[i].uiXStart, rec->pRuns[i].uiXLength);
        return;
    }
    ObjectWalk walk(rec);
    while (const uint8_t* p = walk.Next()) {
        uint32_t id = Load32(p, kID);
        SegmentWalk seg(p);
        while (seg.Next())
            for (uint32_t i = 0; i < seg.count(); ++i)
                clip(id, seg.y(), seg.xStart(i), seg.xLength(i));
    }
}

template <class T> void PaintRuns(SLxPicBuf* pic, const SLxRLEPicBuf* rec, uint32_t value)
{
    uint8_t* data = static_cast<uint8_t*>(pic->pData);
    // Value 0 means full scale: 255 for byte samples, 65535 for word samples.
    T fixed = T(value ? value : (sizeof(T) == 1 ? 255 : 65535));
    ForEachRun(rec, pic->uiWidth, pic->uiHeight,
               [&](uint32_t id, uint32_t y, uint32_t start, uint32_t end) {
                   // A painted record with value 0 paints each object's identifier, cut to the
                   // sample width, so 300 in bytes becomes 44; otherwise the fixed value. Pixels
                   // outside runs keep what they held.
                   T v = (rec->bPainted && value == 0) ? T(id) : fixed;
                   T* line = reinterpret_cast<T*>(data + uint64_t(y) * pic->uiWidthBytes);
                   std::fill(line + start, line + end, v);
               });
}

} // namespace

void lx_rle::PaintPicture(SLxPicBuf* pic, const SLxRLEPicBuf* rec, uint32_t value)
{
    if (pic->uiBpc > 8)
        PaintRuns<uint16_t>(pic, rec, value);
    else
        PaintRuns<uint8_t>(pic, rec, value);
}

int CLxRLEPicBufAPI::ConvertRLEToPicBuf(SLxPicBuf* pic, const SLxRLEPicBuf* rec)
{
    return ConvertRLEToPicBuf(pic, rec, 0);
}

int CLxRLEPicBufAPI::ConvertRLEToPicBuf(SLxPicBuf* pic, const SLxRLEPicBuf* rec, uint32_t value)
{
    // The picture must be at least the record's size; FitsPicture bounds the walk, and the pData
    // test refuses an empty picture with no memory that UsablePicture lets through.
    if (!rec || !UsablePicture(pic) || !pic->pData || pic->uiWidth < rec->uiWidth ||
        pic->uiHeight < rec->uiHeight || !FitsPicture(rec))
        return -9;
    PaintPicture(pic, rec, value);
    return 0;
}

void lx_rle::PaintBinary(SLxBinPicBuf* bin, const SLxRLEPicBuf* rec)
{
    uint8_t* data = static_cast<uint8_t*>(bin->pData);
    // The whole used area is cleared first, so only the runs remain set.
    std::memset(data, 0, size_t(bin->uiWidthBytes) * bin->uiHeight);
    ForEachRun(rec, bin->uiWidth, bin->uiHeight,
               [&](uint32_t, uint32_t y, uint32_t start, uint32_t end) {
                   uint8_t* line = data + uint64_t(y) * bin->uiWidthBytes;
                   // Bits run from the high bit of each byte: start 3, end 11 gives head 0xFF >> 3
                   // = 0x1F for bits 3 to 7 and tail 0xFF << 5 = 0xE0 for bits 8 to 10.
                   uint32_t first = start / 8, last = (end - 1) / 8;
                   uint8_t head = uint8_t(0xFFu >> (start % 8));
                   uint8_t tail = uint8_t(0xFFu << (7 - (end - 1) % 8));
                   // When the run lies in one byte, only the bits both masks share are set.
                   if (first == last) {
                       line[first] |= uint8_t(head & tail);
                       return;
                   }
                   line[first] |= head;
                   // Bytes between the first and last are set whole.
                   if (last > first + 1)
                       std::memset(line + first + 1, 0xFF, last - first - 1);
                   line[last] |= tail;
               });
}

int CLxRLEPicBufAPI::ConvertRLEToBinPicBuf(SLxBinPicBuf* bin, const SLxRLEPicBuf* rec)
{
    if (!rec || !UsableBinary(bin) || !bin->pData || bin->uiWidth < rec->uiWidth ||
        bin->uiHeight < rec->uiHeight || !FitsPicture(rec))
        return -9;
    PaintBinary(bin, rec);
    return 0;
}

namespace
{

struct CutRun {
    SLxRLERun run;
    // Index into objects, so the piece can be traced back to its source.
    uint32_t object; // position of the source object
    uint32_t id;     // its identifier
};

struct IdPair {
    uint32_t id;
    uint32_t label;
    uint32_t object;
};

} // namespace

namespace
{

// The pieces of src's objects inside the rectangle (clipped, not empty),
// as a painted record of the rectangle's size.
int Cut(SLxRLEPicBuf* made, const SLxRLEPicBuf* src, uint32_t x, uint32_t y, uint32_t width,
        uint32_t height)
{
    WorkArray<CutRun> cut;
    WorkArray<const uint8_t*> objects;
    uint32_t largestId = 0;
    bool ok = true;
    ObjectWalk walk(src);
    while (const uint8_t* p = walk.Next()) {
        uint32_t id = Load32(p, kID);
        // The largest identifier is taken over every object, inside the rectangle or not, so new
        // identifiers never meet a source one.
        largestId = std::max(largestId, id);
        // Every walked object is recorded, so objects[walk.index()] is the object a piece came
        // from.
        ok = ok && objects.Push(p);
        SegmentWalk seg(p);
        while (ok && seg.Next()) {
            // The row test keeps y() - y from wrapping: rows above the rectangle are skipped
            // first.
            if (seg.y() < y || seg.y() - y >= height)
                continue;
            for (uint32_t i = 0; ok && i < seg.count(); ++i) {
                // Runs are clipped to the rectangle and moved to its origin: start 5, length 10 in
                // a rectangle at x 8 of width 4 becomes start 0, length 4.
                uint64_t start = std::max(seg.xStart(i), x);
                uint64_t end =
                    std::min(uint64_t(seg.xStart(i)) + seg.xLength(i), uint64_t(x) + width);
                if (start >= end)
                    continue;
                ok = cut.Push(CutRun{{0, seg.y() - y, uint32_t(start - x), uint32_t(end - start)},
                                     walk.index(),
                                     id});
            }
        }
    }
    if (!ok || cut.size() > 0xFFFFFFFFu)
        return -9;
    // stable_sort keeps walk order among runs of the same row and start, so their pieces keep the
    // source order.
    std::stable_sort(cut.data(), cut.data() + cut.size(), [](const CutRun& a, const CutRun& b) {
        return a.run.uiY != b.run.uiY ? a.run.uiY < b.run.uiY : a.run.uiXStart < b.run.uiXStart;
    });
    uint64_t n = cut.size();
    WorkArray<SLxRLERun> runs;
    WorkArray<SLxRLERow> rows;
    // Room is reserved in advance, so the Pushes below cannot fail.
    if (!runs.Reserve(n + 1) || !rows.Assign(height, SLxRLERow{0, 0}))
        return -9;
    for (uint64_t i = 0; i < n; ++i) {
        runs.Push(cut[i].run);
        ++rows[cut[i].run.uiY].uiCount;
    }
    for (uint32_t r = 1; r < height; ++r)
        rows[r].uiFirst = rows[r - 1].uiFirst + rows[r - 1].uiCount;
    uint32_t labels = 0;
    if (!LabelRuns(runs.data(), n, rows.data(), height, labels))
        return -9;
    // Each source identifier goes to the smallest label among its pieces;
    // the other labels get new identifiers in raster order.
    WorkArray<IdPair> pairs;
    WorkArray<uint64_t> idOf; // label -> identifier + 1, 0 for none yet
    WorkArray<uint32_t> sourceOf;
    if (!pairs.Reserve(n + 1) || !idOf.Assign(uint64_t(labels) + 1, 0) ||
        !sourceOf.Assign(uint64_t(labels) + 1, 0))
        return -9;
    for (uint64_t i = 0; i < n; ++i)
        pairs.Push(IdPair{cut[i].id, runs[i].uiLabel, cut[i].object});
    std::sort(pairs.data(), pairs.data() + n, [](const IdPair& a, const IdPair& b) {
        if (a.id != b.id)
            return a.id < b.id;
        return a.label != b.label ? a.label < b.label : a.object < b.object;
    });
    // Pairs are sorted by identifier, then label, so the first pair of each identifier holds its
    // smallest label; a label already taken by a smaller identifier is not given another.
    for (uint64_t i = 0; i < n; ++i) {
        if (i > 0 && pairs[i].id == pairs[i - 1].id)
            continue;
        if (idOf[pairs[i].label] == 0) {
            // Identifiers are stored plus one so that identifier 0 differs from none yet.
            idOf[pairs[i].label] = uint64_t(pairs[i].id) + 1;
            sourceOf[pairs[i].label] = pairs[i].object;
        }
    }
    uint64_t nextId = uint64_t(largestId) + 1;
    // Runs are in row then x order, so labels still without an identifier get new ones in raster
    // order, from one past the largest.
    for (uint64_t i = 0; i < n; ++i) {
        uint32_t label = runs[i].uiLabel;
        if (idOf[label] != 0)
            continue;
        if (nextId > 0xFFFFFFFFu)
            return -9;
        idOf[label] = nextId + 1;
        sourceOf[label] = cut[i].object;
        ++nextId;
    }
    // Storage order is ascending identifier.
    WorkArray<uint32_t> order, slotOf, ids;
    WorkArray<const uint8_t*> sources;
    if (!order.Reserve(uint64_t(labels) + 1) || !slotOf.Assign(uint64_t(labels) + 1, 0) ||
        !ids.Reserve(uint64_t(labels) + 1) || !sources.Reserve(uint64_t(labels) + 1))
        return -9;
    // By now every label that occurs has an identifier.
    for (uint32_t l = 1; l <= labels; ++l)
        if (idOf[l])
            order.Push(l);
    // Slots follow ascending identifier, giving the storage order.
    std::sort(order.data(), order.data() + order.size(),
              [&](uint32_t a, uint32_t b) { return idOf[a] < idOf[b]; });
    for (uint64_t k = 0; k < order.size(); ++k) {
        slotOf[order[k]] = uint32_t(k);
        ids.Push(uint32_t(idOf[order[k]] - 1));
        // Each slot's new object takes the source object recorded for its label.
        sources.Push(objects[sourceOf[order[k]]]);
    }
    ObjectPlan plan{slotOf.data(), uint32_t(order.size()), ids.data(), sources.data()};
    return BuildObjects(made, runs.data(), rows.data(), height, plan, width, height);
}

} // namespace

int CLxRLEPicBufAPI::CutRectangle(SLxRLEPicBuf* dest, const SLxRLEPicBuf* src, uint32_t x,
                                  uint32_t y, uint32_t width, uint32_t height)
{
    if (!dest || !src || !FitsPicture(src))
        return -9;
    // The rectangle is clipped to the source picture.
    if (x >= src->uiWidth || y >= src->uiHeight)
        width = height = 0;
    // The size is cut to what remains of the picture: width 100, x 90, requested 20 gives 10.
    width = uint32_t(std::min<uint64_t>(width, uint64_t(src->uiWidth) - std::min(x, src->uiWidth)));
    height =
        uint32_t(std::min<uint64_t>(height, uint64_t(src->uiHeight) - std::min(y, src->uiHeight)));
    // An empty rectangle yields an empty painted record of the clipped size.
    if (width == 0 || height == 0) {
        MakeEmptyPainted(dest, width, height);
        return 0;
    }
    return Rebuild(dest, true,
                   [&](SLxRLEPicBuf* made) { return Cut(made, src, x, y, width, height); });
}
