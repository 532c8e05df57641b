// Run-length pictures (conversions, contours, editing, display and the
// operations through one-bit pictures) and object measurement.
#include "families.h"
#include "gnr_picture/LxPicMeasAPI.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEPicBufAPI.h"
#include "picbuf_records.h"
#include "w32_system/memory/LxAlloc.h"

namespace ohash
{

using RLE = CLxRLEPicBufAPI;
using Meas = CLxPicMeasAPI;

namespace
{

// Owns one run-length record: the constructor runs Init and the destructor runs Free, and copying
// is deleted so Free runs only once.
struct RleRec {
    SLxRLEPicBuf rec;
    RleRec(uint32_t custom, bool painted) { RLE::Init(&rec, custom, painted); }
    RleRec(const RleRec&) = delete;
    RleRec& operator=(const RleRec&) = delete;
    ~RleRec() { RLE::Free(&rec); }
    // Overloading unary & makes &wrapper give the inner record, so a wrapper can be passed
    // straight to any call that takes SLxRLEPicBuf*; std::addressof is needed to get the wrapper's
    // own address.
    SLxRLEPicBuf* operator&() { return &rec; }
    // Hashes the header fields, then either the painted object block (uiObjectSize bytes) or the
    // run array and one row entry for each line, depending on bPainted.
    void Hash(Family& f) const
    {
        f.Value(rec.uiWidth);
        f.Value(rec.uiHeight);
        f.Value(rec.uiObjectCount);
        f.Value(rec.uiObjectSize);
        f.Value(rec.uiLastObjectOffset);
        f.Value(rec.uiCustomDataSize);
        f.Value(rec.bPainted);
        f.Value(rec.uiRunCount);
        if (rec.bPainted) {
            if (rec.pObjects)
                f.Bytes(rec.pObjects, rec.uiObjectSize);
        } else {
            if (rec.pRuns)
                f.Bytes(rec.pRuns, size_t(rec.uiRunCount) * sizeof(SLxRLERun));
            if (rec.pRows)
                f.Bytes(rec.pRows, size_t(rec.uiHeight) * sizeof(SLxRLERow));
        }
    }
};

// Hashes a presence byte, then the point count and points, and frees the contour, so the caller
// must not touch c after this call; for null only the 0 byte is recorded.
void HashContour(Family& f, SLxContour* c)
{
    f.Value(uint8_t(c != nullptr));
    if (!c)
        return;
    f.Value(c->uiCount);
    f.Bytes(c->points, size_t(c->uiCount) * sizeof(SLxIPoint));
    CLxAlloc::Free(c);
}

// The feature table holds uiCount × LX_OBJECT_FEATURES doubles of 8 bytes, and the object table
// holds 16 bytes per object.
void HashObjectData(Family& f, const SLxObjectData& d)
{
    f.Value(d.uiCount);
    f.Value(d.dFieldArea);
    f.Value(d.dObjectArea);
    if (d.uiCount) {
        f.Bytes(d.pFeatures, size_t(d.uiCount) * LX_OBJECT_FEATURES * 8);
        f.Bytes(d.pObjects, size_t(d.uiCount) * 16);
    }
}

// Besides ordinary sizes, the set covers a single pixel, a single column and a single row.
const Size kRleSizes[] = {{1, 1}, {1, 9}, {14, 1}, {9, 7}, {45, 29}};

} // namespace

void FamilyRunLength(Family& f)
{
    Random rnd(0xB001);
    for (const Size& s : kRleSizes) {
        BinRec bin(s.w, s.h, 1);
        bin.FillShapes(rnd, 12);
        const std::string at = Fmt("%ux%u", s.w, s.h);
        // The painted record carries 8 bytes of custom data; the run form carries none and serves
        // as the second source for the operations below.
        RleRec painted(8, true), runs(0, false);
        f.Case("ConvertBinPicBufToPaintedRLE " + at);
        f.Status(RLE::ConvertBinPicBufToPaintedRLE(&painted, &bin.bin));
        painted.Hash(f);
        f.Case("ConvertBinPicBufToNonPaintedRLE " + at);
        f.Status(RLE::ConvertBinPicBufToNonPaintedRLE(&runs, &bin.bin));
        runs.Hash(f);
        for (uint32_t b : {8u, 16u, 12u, 20u}) {
            PicRec pic(s.w, s.h, b, 1, 1, rnd);
            pic.FillBlobs(rnd);
            // r1 to r3 are painted, with r3 carrying 4 bytes of custom data; r4 is the run form.
            RleRec r1(0, true), r2(0, true), r3(4, true), r4(0, false);
            f.Case(Fmt("ConvertPicBufToPaintedRLE b=%u ", b) + at);
            f.Status(RLE::ConvertPicBufToPaintedRLE(&r1, &pic.pic));
            r1.Hash(f);
            // r2 and r3 use the longer overloads, so their records can be compared with r1 made
            // from the same picture.
            f.Status(RLE::ConvertPicBufToPaintedRLE(&r2, &pic.pic, 0));
            r2.Hash(f);
            f.Status(RLE::ConvertPicBufToPaintedRLE(&r3, &pic.pic, nullptr, 5, 1, 2, 0));
            r3.Hash(f);
            f.Status(RLE::ConvertPicBufToNonPaintedRLE(&r4, &pic.pic));
            r4.Hash(f);
            // The label picture is cleared and then gets r1 and r4 drawn into it in turn, the
            // second with the extra argument 3, so the hash shows how the two layer.
            PicRec labels(s.w, s.h, b, 1, 0, rnd);
            CLxPicBufAPI::Clear(&labels.pic);
            f.Case(Fmt("ConvertRLEToPicBuf b=%u ", b) + at);
            f.Status(RLE::ConvertRLEToPicBuf(&labels.pic, &r1.rec));
            f.Status(RLE::ConvertRLEToPicBuf(&labels.pic, &r4.rec, 3));
            labels.Hash(f);
            RleRec r5(0, true);
            f.Case(Fmt("ConvertPaintedPicBufToRLE b=%u ", b) + at);
            // The label picture is converted back, completing the round trip through labels.
            f.Status(RLE::ConvertPaintedPicBufToRLE(&r5, &labels.pic));
            r5.Hash(f);
        }
        // Objects: contours, areas, projections, hit tests.
        f.Case("objects " + at);
        f.Value(RLE::GetPictureArea(&painted.rec));
        f.Value(RLE::GetPictureVisibleArea(&painted.rec));
        // Passing nullptr gives the first object, and each later call takes the previous object
        // until a null return ends the walk.
        for (SLxRLEObject* obj = RLE::GetNextRLEObject(&painted.rec, nullptr); obj;
             obj = RLE::GetNextRLEObject(&painted.rec, obj)) {
            f.Value(RLE::GetRLEObjectArea(obj));
            uint64_t area = 0;
            // The area comes back through the reference; HashContour then frees the contour.
            HashContour(f, RLE::ContourPoints(obj, area));
            f.Value(area);
            uint32_t counters[4] = {}, outer[4] = {};
            RLE::Projections(obj, counters, s.w);
            RLE::OuterProjections(obj, outer, s.w);
            f.Bytes(counters, sizeof counters);
            f.Bytes(outer, sizeof outer);
        }
        // Coordinates reach s.w+1 and s.h+1, so some hit tests fall outside the picture; index is
        // hashed after each call to show what each one wrote.
        for (int i = 0; i < 10; ++i) {
            uint32_t index = 99;
            SLxRLEObject* obj = nullptr;
            const uint32_t x = rnd.Below(s.w + 2), y = rnd.Below(s.h + 2);
            f.Value(uint8_t(RLE::HitTest(&painted.rec, x, y, &index, &obj)));
            f.Value(index);
            f.Value(uint8_t(RLE::HitTestVisibleEx(&painted.rec, x, y, &index, &obj, 2.0)));
            f.Value(index);
        }
        // Conversions between the forms, cuts, shifts, display.
        {
            RleRec np(0, false), back(0, true), cut(0, true);
            f.Case("forms " + at);
            // Both directions are tested: painted to runs, and runs to painted.
            f.Status(RLE::ConvertRLEToNonPaintedRLE(&np, &painted.rec));
            np.Hash(f);
            f.Status(RLE::ConvertRLEToPaintedRLE(&back, &runs.rec));
            back.Hash(f);
            // For 45x29 the cut rectangle arguments are 11, 9, 23 and 15.
            f.Status(
                RLE::CutRectangle(&cut, &painted.rec, s.w / 4, s.h / 3, s.w / 2 + 1, s.h / 2 + 1));
            cut.Hash(f);
            BinRec out(s.w, s.h, 0);
            f.Status(RLE::ConvertRLEToBinPicBuf(&out.bin, &painted.rec));
            out.Hash(f);
        }
        using ShiftFn = int (*)(SLxRLEPicBuf*, const SLxRLEPicBuf*, uint32_t);
        // The four shifts share one signature, so a single loop applies each to both the painted
        // and the run form.
        const std::pair<const char*, ShiftFn> rotations[] = {
            {"ShiftRotateLeft", &RLE::ShiftRotateLeft},
            {"ShiftRotateRight", &RLE::ShiftRotateRight},
            {"ShiftRotateUp", &RLE::ShiftRotateUp},
            {"ShiftRotateDown", &RLE::ShiftRotateDown}};
        for (const auto& r : rotations)
            for (uint32_t n : {1u, 5u}) {
                RleRec d1(0, true), d2(0, false);
                f.Case(Fmt("%s n=%u ", r.first, n) + at);
                f.Status(r.second(&d1, &painted.rec, n));
                f.Status(r.second(&d2, &runs.rec, n));
                d1.Hash(f);
                d2.Hash(f);
            }
        for (uint32_t zoom : {1u, 2u, 3u}) {
            RleRec d(0, true);
            f.Case(Fmt("StretchDisplay zoom=%u ", zoom) + at);
            // The target is s.w*zoom/2+1 by s.h*zoom; for example, 9x7 at zoom 3 gives 14 by 21.
            f.Status(RLE::StretchDisplay(&d, s.w, s.h, s.w * zoom / 2 + 1, s.h * zoom, 1, 0,
                                         &painted.rec));
            d.Hash(f);
            // The display is a three-component 8-bit picture, 4 columns and 2 rows larger than the
            // run-length picture.
            Pic disp(s.w + 4, s.h + 2, 3, 8, 1, rnd);
            f.Case(Fmt("BlendColorWithStretchedRLE zoom=%u ", zoom) + at);
            f.Status(RLE::BlendColorWithStretchedRLE(disp.block.data(), disp.pitch, s.w + 4,
                                                     s.h + 2, s.w * zoom, s.h * zoom + 1, -1, 0,
                                                     &painted.rec, 0, uint8_t(90 * zoom)));
            disp.Hash(f);
        }
        for (double angle : {0.0, 90.0, 27.0})
            for (bool fit : {false, true}) {
                RleRec d(0, true);
                // The destination is resized to s.w+2 by s.h+1 before the rotation writes into it.
                RLE::Reinit(&d.rec, s.w + 2, s.h + 1);
                f.Case(Fmt("Rotate a=%g fit=%d ", angle, fit) + at);
                f.Status(RLE::Rotate(&d, &painted.rec, angle, fit));
                d.Hash(f);
            }
        // Operations through one-bit pictures.
        using Op2 = int (*)(SLxRLEPicBuf*, const SLxRLEPicBuf*);
        // These operations share one two-record signature and run on the painted picture.
        const std::pair<const char*, Op2> ops[] = {
            {"Smooth", &RLE::Smooth},
            {"FillHoles", &RLE::FillHoles},
            {"ZonesOfInfluence", &RLE::CalculateZonesOfInfluence}};
        for (const auto& op : ops) {
            RleRec d(0, true);
            f.Case(std::string(op.first) + " " + at);
            f.Status(op.second(&d, &painted.rec));
            d.Hash(f);
        }
        using OpN = int (*)(SLxRLEPicBuf*, const SLxRLEPicBuf*, uint32_t);
        // The counted operations take a repeat count n and are applied to the run form.
        const std::pair<const char*, OpN> counted[] = {
            {"Erode3x3_Count", &RLE::Erode3x3_Count},
            {"Dilate5x5Oct_Count", &RLE::Dilate5x5Oct_Count},
            {"Open3x3Cross_Count", &RLE::Open3x3Cross_Count},
            {"Close4x4Oct_Count", &RLE::Close4x4Oct_Count},
            {"LinOpen_135_Count", &RLE::LinOpen_135_Count}};
        for (const auto& op : counted)
            for (uint32_t n : {1u, 2u}) {
                RleRec d(0, true);
                f.Case(Fmt("%s n=%u ", op.first, n) + at);
                f.Status(op.second(&d, &runs.rec, n));
                d.Hash(f);
            }
        {
            RleRec thin(0, true), pruned(0, true), hull(0, true), clean(0, true), thick(0, true);
            f.Case("Thinning/Pruning/ConvexHull/Clean/Thickening " + at);
            // Pruning reads the thinned result, so it must follow Thinning.
            f.Status(RLE::Thinning(&thin, &painted.rec, 16, 1, 2, 1));
            thin.Hash(f);
            f.Status(RLE::Pruning(&pruned, &thin.rec, 2));
            pruned.Hash(f);
            f.Status(RLE::ConvexHull(&hull, &painted.rec, false, false, 5));
            hull.Hash(f);
            f.Status(RLE::Clean3x3(&clean, &painted.rec, 1, true));
            clean.Hash(f);
            // The same painted record is passed as both sources.
            f.Status(RLE::Thickening(&thick, &painted.rec, &painted.rec, 2, false));
            thick.Hash(f);
        }
        {
            RleRec a(0, false), u(0, true), in(0, true);
            // a starts as a copy of the run form; Or, Xor and Complement then change it in place,
            // and a hash after each step records every state along the way.
            RLE::Copy(&a.rec, &runs.rec);
            f.Case("logic " + at);
            RLE::Or(&a.rec, &painted.rec);
            a.Hash(f);
            RLE::Xor(&a.rec, &runs.rec);
            a.Hash(f);
            RLE::Complement(&a.rec);
            a.Hash(f);
            // Both forms are passed together, as an array of two, to the union and the
            // intersection.
            SLxRLEPicBuf* both[2] = {&painted.rec, &runs.rec};
            f.Status(RLE::MakeUnion(&u, both, 2));
            f.Status(RLE::MakeIntersection(&in, both, 2));
            u.Hash(f);
            in.Hash(f);
            RleRec flip(0, true);
            // The flip target is sized to the picture before FlipCopyHorz fills it.
            RLE::Reinit(&flip.rec, s.w, s.h);
            RLE::FlipCopyHorz(&flip.rec, &painted.rec);
            flip.Hash(f);
            RleRec canvas(0, true);
            RLE::Copy(&canvas.rec, &painted.rec);
            // For 9x7 the canvas becomes 12 by 4.
            RLE::AdjustCanvas(&canvas.rec, s.w + 3, s.h / 2 + 1, 34);
            canvas.Hash(f);
        }
        {
            RleRec edit(0, true);
            RLE::Copy(&edit.rec, &painted.rec);
            f.Case("editing " + at);
            uint32_t index = 0;
            // The object is looked up in the unedited painted record and added to edit twice: once
            // with a new index, once keeping its ID.
            SLxRLEObject* first = RLE::FindObjectByIndex(&painted.rec, 0);
            if (first) {
                f.Status(RLE::AddObject(&edit, first, &index));
                f.Value(index);
                f.Status(RLE::AddObjectKeepID(&edit, first, &index));
            }
            // Each edit works on what the previous ones left, so their order shapes both the
            // statuses and the final hash.
            f.Status(RLE::MoveObjects(&edit, 2, -1));
            f.Status(RLE::DeleteObjectWithID(&edit, 2));
            f.Status(RLE::DeleteObject(&edit, 0u));
            const uint32_t drop[2] = {0, 2};
            f.Status(RLE::DeleteObject(&edit, drop, 2));
            f.Status(RLE::DeleteObjectsWithStatus(&edit, 0));
            edit.Hash(f);
        }
    }
}

void FamilyMeasurement(Family& f)
{
    Random rnd(0xB002);
    for (const Size& s : kRleSizes)
        for (uint32_t b : {8u, 12u, 16u})
            for (uint32_t c : {1u, 3u}) {
                const std::string at = Fmt("c=%u b=%u %ux%u", c, b, s.w, s.h);
                PicRec intensity(s.w, s.h, b, c, 1, rnd);
                intensity.FillBlobs(rnd);
                BinRec bin(s.w, s.h, 0), mask(s.w, s.h, 0);
                bin.FillShapes(rnd, 10);
                mask.FillShapes(rnd, 40);
                // The first 256 entries lie between 0.5 and 1.5, the rest between 0 and 3.
                std::vector<double> density(512);
                for (size_t i = 0; i < 512; ++i)
                    density[i] = i < 256 ? 0.5 + rnd.Unit() : rnd.Unit() * 3;
                std::vector<uint32_t> flags(c);
                for (uint32_t k = 0; k < c; ++k)
                    flags[k] = c == 3 ? (1u << (2 - k)) | 0x8 | (k == 0 ? 0x10 : 0) : 0x18;
                // Only feature 0 is restricted, to the range 0 to 3.
                SLxObjectRestrictions restrictions{};
                restrictions.ucUse[0] = 1;
                restrictions.dLower[0] = 0.0;
                restrictions.dUpper[0] = 3.0;
                restrictions.ucMode[0] = 0;
                // The frame is inset by one pixel; for 1x1 it becomes {1,1,0,0}.
                const SLxIRect frame{1, 1, int32_t(s.w) - 1, int32_t(s.h) - 1};
                const double matrix[4] = {0.9, 0.1, -0.1, 0.9};
                // The masks include none (0) and 0x7FFF as well as two partial sets.
                for (uint32_t featureMask : {0x0u, 0x7FFFu, 0x2Bu, 0x90u})
                    for (int variant = 0; variant < 3; ++variant) {
                        SLxObjectData data;
                        f.Case(Fmt("MeasureAllObjects mask=%x variant=%d ", featureMask, variant) +
                               at);
                        // Variant 1 sets the first flag and the matrix; variant 2 sets the second
                        // flag, the matrix and the restrictions.
                        f.Status(Meas::MeasureAllObjects(
                            &intensity.pic, &bin.bin, variant == 1, &mask.bin, variant == 2, &frame,
                            0.25, 100.0, -50.0, 0.3, variant ? matrix : nullptr, 2.0, 3.0, 4.0,
                            featureMask, &data, variant == 2 ? &restrictions : nullptr,
                            flags.data(), density.data(), density.data(), nullptr, nullptr));
                        HashObjectData(f, data);
                        std::vector<double> objectFeatures(LX_OBJECT_FEATURES, -1.0),
                            fieldFeatures(LX_OBJECT_FEATURES, -1.0);
                        // Each histogram has one bin per sample value, for example 65536 bins for
                        // b=16.
                        std::vector<uint32_t> h1(size_t(1) << b), h2(size_t(1) << b);
                        f.Case(Fmt("MeasureField mask=%x variant=%d ", featureMask, variant) + at);
                        f.Status(Meas::MeasureField(
                            &intensity.pic, &bin.bin, variant == 1, &mask.bin, variant == 2, &frame,
                            0.5, 1.0, 2.0, 0.0, 2.0, 3.0, 4.0, featureMask, objectFeatures.data(),
                            fieldFeatures.data(), h1.data(), h2.data(), flags.data(),
                            density.data(), density.data(), nullptr, nullptr));
                        f.Vector(objectFeatures);
                        f.Vector(fieldFeatures);
                        f.Vector(h1);
                        f.Vector(h2);
                    }
                // The run-length form, with regions of interest.
                RleRec objects(0, true), rois(0, true);
                RLE::ConvertBinPicBufToPaintedRLE(&objects, &bin.bin);
                RLE::ConvertBinPicBufToPaintedRLE(&rois, &mask.bin);
                for (int roiMode = 0; roiMode < 4; ++roiMode)
                    for (int frameMode = 0; frameMode < 3; ++frameMode) {
                        // A fresh copy is taken in every pass because the call receives a writable
                        // record that is hashed afterwards.
                        RleRec copy(0, true);
                        RLE::Copy(&copy.rec, &objects.rec);
                        SLxObjectData data;
                        SLxRLEPicBuf* result = nullptr;
                        f.Case(Fmt("MeasureAllObjects RLE roi=%d frame=%d ", roiMode, frameMode) +
                               at);
                        f.Status(Meas::MeasureAllObjects(
                            &intensity.pic, &copy, roiMode == 3 ? &result : nullptr, 7,
                            roiMode != 0, &rois, Meas::EFrameTouch(roiMode), frameMode != 0, &frame,
                            Meas::EFrameTouch(frameMode), 0.5, 0.0, 0.0, 0.0, nullptr, 2.0, 3.0,
                            4.0, 0x7FFF, &data, &restrictions, flags.data(), density.data(),
                            density.data(), nullptr, nullptr, nullptr, nullptr));
                        HashObjectData(f, data);
                        copy.Hash(f);
                        if (result) {
                            f.Value(result->uiObjectCount);
                            f.Value(result->uiObjectSize);
                            if (result->pObjects)
                                f.Bytes(result->pObjects, result->uiObjectSize);
                            // Free releases the record's contents and CLxAlloc::Free releases the
                            // record itself.
                            RLE::Free(result);
                            CLxAlloc::Free(result);
                        }
                    }
                {
                    SLxObjectData data;
                    f.Case("MeasureFieldRois " + at);
                    f.Status(Meas::MeasureFieldRois(&intensity.pic, &rois.rec, 0.5, 1.0, 1.0, 0.0,
                                                    0.0, 0.0, 0.0, 0x7FFF, &data, flags.data(),
                                                    density.data(), density.data()));
                    HashObjectData(f, data);
                    // The binary size is recorded both without and with the frame.
                    f.Value(Meas::GetBinarySize(&bin.bin, nullptr));
                    f.Value(Meas::GetBinarySize(&bin.bin, &frame));
                }
            }
    // Contours and lines on label pictures.
    for (const Size& s : kRleSizes)
        for (uint32_t b : {8u, 16u}) {
            BinRec bin(s.w, s.h, 0);
            bin.FillShapes(rnd, 8);
            PicRec labels(s.w, s.h, b, 1, 0, rnd);
            CLxPicBufAPI::Clear(&labels.pic);
            RleRec painted(0, true);
            RLE::ConvertBinPicBufToPaintedRLE(&painted, &bin.bin);
            // The label picture is drawn from the painted record, so each object's uiID is also
            // its label value.
            RLE::ConvertRLEToPicBuf(&labels.pic, &painted.rec);
            const std::string at = Fmt("b=%u %ux%u", b, s.w, s.h);
            f.Case("contours " + at);
            for (SLxRLEObject* obj = RLE::GetNextRLEObject(&painted.rec, nullptr); obj;
                 obj = RLE::GetNextRLEObject(&painted.rec, obj)) {
                SLxRLEObject head;
                // The object header is copied into a local before its fields are read.
                std::memcpy(&head, obj, sizeof head);
                // The seed starts at the object's top-left corner and is hashed after
                // FindLeftSeed.
                SLxIPoint seed{int32_t(head.uiLeft), int32_t(head.uiTop)};
                f.Status(Meas::FindLeftSeed(&labels.pic, seed, uint16_t(head.uiID)));
                f.Value(seed);
                uint64_t count = 0;
                SLxContour* contour =
                    Meas::ContourPoints(&labels.pic, uint16_t(head.uiID), seed, &count);
                f.Value(count);
                if (contour) {
                    uint32_t ferets[5] = {};
                    Meas::MeasureFerets(contour, 7, &ferets[0], &ferets[1], &ferets[2], &ferets[3],
                                        &ferets[4]);
                    f.Bytes(ferets, sizeof ferets);
                    f.Value(Meas::LineLengthFromContour(contour));
                    double perimeter = 0, area = 0;
                    f.Status(CLxBinPicBufAPI::CalculateConvexityFeatures(contour, perimeter, area));
                    f.Value(perimeter);
                    f.Value(area);
                    // The 8-to-4 contour is hashed and freed here, while contour itself is still
                    // kept for the calls below.
                    HashContour(f, Meas::ContourPointsEx8To4(&labels.pic, 0, contour));
                    SLxIRect rect;
                    // The bounding rectangle of the contour points limits the projections that
                    // follow.
                    Meas::FindBoundingRect(contour->uiCount, contour->points, rect);
                    f.Value(rect);
                    uint32_t p[4] = {};
                    f.Status(Meas::Projections(&labels.pic, uint16_t(head.uiID), rect, p[0], p[1],
                                               p[2], p[3]));
                    f.Bytes(p, sizeof p);
                }
                // This frees contour, so it must come after every use above.
                HashContour(f, contour);
                // Each contour variant is freed by HashContour as soon as it is recorded.
                HashContour(f, Meas::ContourPointsEx(&labels.pic, 0, seed));
                HashContour(f, Meas::LinePoints(&labels.pic, uint16_t(head.uiID), seed));
            }
            labels.Hash(f);
        }
    f.Case("densities and restrictions");
    std::vector<double> table(512);
    for (size_t i = 0; i < 512; ++i)
        table[i] = rnd.Unit();
    // Values up to 65535 and depths up to 17 are looked up in the 512-entry table.
    for (uint32_t b : {8u, 12u, 16u, 17u})
        for (uint32_t v : {0u, 1u, 200u, 4000u, 65535u})
            f.Value(Meas::GetDensity(table.data(), v, b));
    std::vector<double> features(LX_OBJECT_FEATURES);
    SLxObjectRestrictions r{};
    // Every fifth feature is used, lower limits are 2 and upper limits 8, and modes alternate
    // between 0 and 1.
    for (int i = 0; i < LX_OBJECT_FEATURES; ++i) {
        features[i] = rnd.Unit() * 10;
        r.dLower[i] = 2;
        r.dUpper[i] = 8;
        r.ucMode[i] = uint8_t(i % 2);
        r.ucUse[i] = uint8_t(i % 5 == 0);
    }
    f.Value(Meas::ApplyRestrictions(features.data(), &r));
    // The same features are also tested with no restrictions at all.
    f.Value(Meas::ApplyRestrictions(features.data(), nullptr));
    for (int i = 0; i < 20; ++i) {
        SLxDPoint in{rnd.Unit() * 100, rnd.Unit() * 80}, out{-1, -1};
        const double m[4] = {1.0, 0.2, -0.2, 1.0};
        // Odd i passes the matrix and even i passes nullptr.
        Meas::CalculateAbsolutePosition(&out, &in, 100, 80, 1000, 2000, 0.3, i % 2 ? m : nullptr);
        f.Value(out);
    }
}

} // namespace ohash
