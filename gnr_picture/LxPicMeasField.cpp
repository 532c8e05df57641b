// Measurement of a whole field of view: every object of a binary or
// run-length picture into SLxObjectData, or the field as one region.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gnr_picture/BinPicBufAPI/LxBinPicBufAPI.h"
#include "gnr_picture/LxPicMeasAPI.h"
#include "gnr_picture/LxPicMeasIntensity.h"
#include "gnr_picture/LxPicMeasSamples.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEBytes.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEPicBufAPI.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAlloc.h"

namespace
{

// Measures a field of view in two ways: each object of a binary or run-length picture gets its own
// row in SLxObjectData, or the whole field is stored as one region in feature arrays. The binary
// path copies the picture, ANDs it with an optional mask, clips it to an optional frame and
// unpacks the copy into a 16-bit label picture. In that picture every set pixel holds kUnmeasured,
// and a raster scan seeds MeasureObject at each pixel that still holds it. The run-length path
// clears status bit 0x10, lets frame and ROI removal run, then measures only objects whose bit is
// still clear. The field measures feed pixel runs to lx_meas::IntensityPass accumulators and store
// areas, shape values and passed-in values in fixed feature slots.
constexpr uint16_t kUnmeasured = 65535;
// The binary form paints the object it measures with kMeasuring, then
// every measured object with kDone, so labels never run out.
constexpr uint16_t kMeasuring = 1;
constexpr uint16_t kDone = 2;
constexpr double kFourOverPi = 1.2732395447351599;

bool HoldsBits(const SLxBinPicBuf* bin)
{
    // A picture passes only if it has data and non-zero sides, each row's bytes hold at least
    // uiWidth bits, and all rows together fit in uiSize. For example, width 100 needs uiWidthBytes
    // of at least 13.
    return bin && bin->pData && bin->uiWidth && bin->uiHeight &&
           uint64_t(bin->uiWidthBytes) * 8 >= bin->uiWidth &&
           uint64_t(bin->uiWidthBytes) * bin->uiHeight <= bin->uiSize;
}

bool SameSize(const SLxBinPicBuf* a, const SLxBinPicBuf* b)
{
    return a->uiWidth == b->uiWidth && a->uiHeight == b->uiHeight;
}

// The frame (the whole picture unless used) clipped to the picture.
SLxIRect FieldFrame(bool useFrame, const SLxIRect* frame, uint32_t width, uint32_t height)
{
    // With no frame, or useFrame false, the result is the whole picture. Otherwise the frame is
    // clipped. A frame {-5, 2, 700, 300} on a 640x480 picture becomes {0, 2, 640, 300}.
    SLxIRect f{0, 0, int32_t(width), int32_t(height)};
    if (useFrame && frame) {
        f.left = std::max(frame->left, 0);
        f.top = std::max(frame->top, 0);
        f.right = int32_t(std::min<int64_t>(frame->right, width));
        f.bottom = int32_t(std::min<int64_t>(frame->bottom, height));
        // Right and bottom are raised to left and top so that the area is never negative. A frame
        // with left 700 on a 640-wide picture gets right 640, then 700, which gives area 0.
        f.right = std::max(f.right, f.left);
        f.bottom = std::max(f.bottom, f.top);
    }
    return f;
}

uint64_t FrameArea(const SLxIRect& f)
{
    // The sides are non-negative after FieldFrame, so the unsigned product is the pixel count. For
    // example, {0, 2, 640, 300} gives 640 * 298.
    return uint64_t(f.right - f.left) * uint64_t(f.bottom - f.top);
}

// A copy of the binary picture ANDed with the mask when one is used; the
// object and field areas in pixels.
struct MaskedField {
    SLxBinPicBuf bits;
    double objectArea = 0, fieldArea = 0;
    MaskedField() { CLxBinPicBufAPI::Init(&bits); }
    // The constructor and destructor pair ties the copy to the scope, so every early return in the
    // callers releases it.
    ~MaskedField() { CLxBinPicBufAPI::Free(&bits); }
    bool Make(const SLxBinPicBuf* binary, const SLxBinPicBuf* mask, const SLxIRect& f)
    {
        // The copy keeps the caller's binary picture unchanged; only the copy is masked and,
        // later, cleared outside the frame.
        if (CLxBinPicBufAPI::ReinitAndCopyFromSource(&bits, binary) != 0)
            return false;
        if (mask) {
            CLxBinPicBufAPI::And(&bits, mask);
            // With a mask, the field area is the mask's size inside the frame rather than the
            // frame's area. The object area is always taken from the masked copy.
            fieldArea = double(CLxPicMeasAPI::GetBinarySize(mask, &f));
        } else {
            fieldArea = double(FrameArea(f));
        }
        objectArea = double(CLxPicMeasAPI::GetBinarySize(&bits, &f));
        return true;
    }
};

// A 16-bit label picture: kUnmeasured where the bits are set.
struct LabelPicture {
    SLxPicBuf pic;
    LabelPicture() { CLxPicBufAPI::Init(&pic); }
    ~LabelPicture() { CLxPicBufAPI::Free(&pic); }
    bool Make(SLxBinPicBuf* bits)
    {
        // Reinit with 16 bits and 1 component gives room for kUnmeasured, kMeasuring and kDone.
        // Unpack then writes kUnmeasured at each set bit of the masked copy.
        return CLxPicBufAPI::Reinit(&pic, bits->uiWidth, bits->uiHeight, 0, 16, 1, false) == 0 &&
               CLxPicBufAPI::Unpack(&pic, bits, kUnmeasured) == 0;
    }
};

// One more row, the capacity doubling so that many objects copy little.
bool AddRow(SLxObjectData* data)
{
    // uiCount is a uint32_t, so a full table cannot take another row.
    if (data->uiCount == UINT32_MAX)
        return false;
    if (data->uiCount >= data->uiCapacity) {
        // For example, a capacity of 0 grows to 16, and 16 grows to 32. The growth is capped at
        // UINT32_MAX.
        const uint64_t grown = std::max<uint64_t>(uint64_t(data->uiCapacity) * 2, 16);
        if (!data->Realloc(uint32_t(std::min<uint64_t>(grown, UINT32_MAX))))
            return false;
    }
    ++data->uiCount;
    return true;
}

double* FeatureRow(SLxObjectData* data, uint32_t i)
{
    // Each row holds LX_OBJECT_FEATURES doubles. The size_t product keeps large indices from
    // wrapping in 32 bits.
    return data->pFeatures + size_t(i) * LX_OBJECT_FEATURES;
}

void SetObjectRow(SLxObjectData* data, uint32_t i, uint32_t id, uint32_t second, uint32_t tag,
                  uint32_t result)
{
    // Each object has four uint32_t values: its id, a second id (ROI or own id), a tag and the
    // measurement result. UINT32_MAX marks a value that is not set.
    uint32_t* row = data->pObjects + size_t(i) * 4;
    row[0] = id, row[1] = second, row[2] = tag, row[3] = result;
}

bool UsablePicture(const SLxPicBuf* pic)
{
    return pic && pic->pData && pic->uiComps && pic->uiWidth && pic->uiHeight;
}

// Slots 0-4, 75 and 76 of a region of n pixels in a field.
void StoreFieldAreas(double* row, uint64_t n, double fieldArea, double fraction, double cal)
{
    row[2] = 1.0;
    row[0] = row[1] = double(n) * cal * cal;
    row[3] = std::sqrt(row[0] * kFourOverPi);
    row[4] = row[3] * row[3] * row[3] * 0.5235987755983;
    row[76] = fieldArea * cal * cal;
    row[75] = fraction;
}

void StoreFieldPassedValues(double* row, uint32_t mask, double stageX, double stageY, double v2,
                            double v3, double v4)
{
    // With featureMask bit 0x40, these slots are set to -1 before the intensity pass's Finish
    // runs.
    if (mask & 0x40)
        for (int slot : {5, 8, 9, 10, 11, 13, 24})
            row[slot] = -1.0;
    row[43] = stageX;
    row[44] = stageY;
    row[45] = v2;
    row[36] = v3;
    row[42] = v4;
}

} // namespace

int CLxPicMeasAPI::MeasureAllObjects(
    const SLxPicBuf* intensity, const SLxBinPicBuf* binary, bool useMask, const SLxBinPicBuf* mask,
    bool useFrame, const SLxIRect* frame, double cal, double stageX, double stageY, double angle,
    const double* matrix, double value2, double value3, double value4, uint32_t featureMask,
    SLxObjectData* data, const SLxObjectRestrictions* restrictions, const uint32_t* channelFlags,
    const double* density1, const double* density2, LxContourCallback callback, void* user)
{
    // All failures return 0 and leave data's earlier rows as they were.
    if (!UsablePicture(intensity) || !HoldsBits(binary) || !data) {
        LX_TRACE(u"MeasureAllObjects: a null or empty picture, or no object data");
        return 0;
    }
    if (useMask && (!HoldsBits(mask) || !SameSize(mask, binary))) {
        LX_TRACE(u"MeasureAllObjects: the mask is missing or not of the binary picture's size");
        return 0;
    }
    // The features read the intensity at the object's own pixels: a picture
    // of any other size would be measured at the wrong places.
    if (intensity->uiWidth != binary->uiWidth || intensity->uiHeight != binary->uiHeight) {
        LX_TRACE(u"MeasureAllObjects: intensity picture %ux%u, binary picture %ux%u",
                 intensity->uiWidth, intensity->uiHeight, binary->uiWidth, binary->uiHeight);
        return 0;
    }
    const SLxIRect f = FieldFrame(useFrame, frame, binary->uiWidth, binary->uiHeight);
    MaskedField field;
    LabelPicture labels;
    if (!field.Make(binary, useMask ? mask : nullptr, f) || !labels.Make(&field.bits))
        return 0;
    data->dObjectArea = field.objectArea;
    data->dFieldArea = field.fieldArea;
    // With cal 0, both areas stay in pixels and the objects are measured at scale 1 (measureCal
    // below).
    if (cal != 0.0) {
        data->dObjectArea *= cal * cal;
        data->dFieldArea *= cal * cal;
    }
    if (useFrame)
        RemoveOutOfFrameObjects(&labels.pic, &f, callback, user);

    const double measureCal = cal != 0.0 ? cal : 1.0;
    // The scan runs row by row, left to right, within the clipped frame. Each seed is therefore
    // the first in-frame pixel of its object in raster order.
    for (int32_t y = f.top; y < f.bottom; ++y) {
        const uint16_t* line = lx_meas::Row<uint16_t>(&labels.pic, uint32_t(y));
        for (int32_t x = f.left; x < f.right; ++x) {
            if (line[x] != kUnmeasured)
                continue;
            // When AddRow fails, the rows measured so far stay in data. The call still returns 0.
            if (!AddRow(data)) {
                LX_TRACE(u"MeasureAllObjects: no memory for object %u", data->uiCount + 1);
                return 0;
            }
            const uint32_t index = data->uiCount - 1;
            const SLxIPoint seed{x, y};
            // MeasureObject gets the calibrated field area held in data and writes straight into
            // the new feature row.
            const unsigned int result =
                MeasureObject(intensity, &labels.pic, &seed, kUnmeasured, kMeasuring, measureCal,
                              FeatureRow(data, index), stageX, stageY, angle, matrix,
                              data->dFieldArea, value2, value3, value4, featureMask, nullptr,
                              restrictions, channelFlags, density1, density2, callback, user);
            // Painting the kMeasuring pixels to kDone means that no other pixel of this object
            // equals kUnmeasured. Each object is therefore seeded once.
            Paint(&labels.pic, uint32_t(x), uint32_t(y), kMeasuring, kDone, 8);
            // The object's index is both its id and its row. No ROI or tag applies, so those hold
            // UINT32_MAX.
            SetObjectRow(data, index, index, UINT32_MAX, UINT32_MAX, result);
        }
    }
    return 1;
}

int CLxPicMeasAPI::MeasureAllObjects(
    const SLxPicBuf* intensity, SLxRLEPicBuf* objects, SLxRLEPicBuf** result, int32_t tag,
    bool useRois, SLxRLEPicBuf* rois, EFrameTouch roiMode, bool useFrame, const SLxIRect* frame,
    EFrameTouch frameMode, double cal, double stageX, double stageY, double angle,
    const double* matrix, double value2, double value3, double value4, uint32_t featureMask,
    SLxObjectData* data, const SLxObjectRestrictions* restrictions, const uint32_t* channelFlags,
    const double* density1, const double* density2, ILxPicMeas* measure1, ILxPicMeas* measure2,
    LxRLEObjectCallback callback, void* user)
{
    // Clearing *result first means the caller sees null on every early return.
    if (result)
        *result = nullptr;
    if (!UsablePicture(intensity) || !objects || !objects->bPainted || !data ||
        !lx_rle::FitsPicture(objects) || (useRois && !lx_rle::FitsPicture(rois))) {
        LX_TRACE(u"MeasureAllObjects: a null or empty picture, unpainted or damaged objects or "
                 u"ROIs, or no object data");
        return 0;
    }
    // The unclipped frame is passed on to RemoveOutOfFrameObjects. Only the field area uses the
    // clipped copy.
    SLxIRect f{0, 0, int32_t(intensity->uiWidth), int32_t(intensity->uiHeight)};
    if (useFrame && frame)
        f = *frame;
    data->dFieldArea =
        double(FrameArea(FieldFrame(true, &f, intensity->uiWidth, intensity->uiHeight)));
    data->dObjectArea = 0.0;
    // Bit 0x10 of every object's status word is cleared, so a flag left by an earlier call does
    // not skip an object. This changes the caller's objects in place.
    for (lx_rle::ObjectWalk walk(objects); const uint8_t* p = walk.Next();)
        lx_rle::Store32(const_cast<uint8_t*>(p), lx_rle::kStatus,
                        lx_rle::Load32(p, lx_rle::kStatus) & ~0x10u);
    // One entry per object, plus one more. Entries that are not filled stay -1, which SetObjectRow
    // stores as UINT32_MAX.
    int32_t* roiOf = static_cast<int32_t*>(
        CLxAlloc::Alloc(0, sizeof(int32_t) * (uint64_t(objects->uiObjectCount) + 1)));
    if (!roiOf)
        return 0;
    for (uint32_t i = 0; i < objects->uiObjectCount; ++i)
        roiOf[i] = -1;

    if (useFrame && frame)
        RemoveOutOfFrameObjects(objects, &f, frameMode);
    SLxRLEPicBuf* measured = objects;
    uint64_t roiEntries = objects->uiObjectCount;
    if (useRois && rois) {
        RemoveOutOfROIObjects(objects, result, rois, roiMode, roiOf);
        if (result && *result) {
            measured = *result;
            // A result the array could not grow for keeps -1 beyond it.
            roiEntries =
                std::max<uint64_t>(roiEntries, CLxAlloc::Size(roiOf) / sizeof(int32_t) - 1);
        }
        // With ROIs, the field area becomes the visible area of the ROI picture, replacing the
        // frame area.
        data->dFieldArea = CLxRLEPicBufAPI::GetPictureVisibleArea(rois);
    }
    uint32_t count = 0;
    // This first walk counts every object, flagged or not, because each one gets a row. Only
    // unflagged objects add to the object area.
    for (lx_rle::ObjectWalk walk(measured); const uint8_t* p = walk.Next(); ++count)
        if (!(lx_rle::Load32(p, lx_rle::kStatus) & 0x10))
            data->dObjectArea +=
                CLxRLEPicBufAPI::GetRLEObjectArea(reinterpret_cast<const SLxRLEObject*>(p));
    if (cal != 0.0) {
        data->dFieldArea *= cal * cal;
        data->dObjectArea *= cal * cal;
    }
    const double measureCal = cal != 0.0 ? cal : 1.0;

    const uint64_t wanted = uint64_t(data->uiCount) + count;
    // A single Realloc up front makes room for all rows, so the loop below can raise uiCount
    // without checking.
    if (wanted > UINT32_MAX || !data->Realloc(uint32_t(wanted))) {
        LX_TRACE(u"MeasureAllObjects: no memory for %u more objects", count);
        CLxAlloc::Free(roiOf);
        return 0;
    }
    uint32_t index = 0;
    for (lx_rle::ObjectWalk walk(measured); const uint8_t* p = walk.Next(); ++index) {
        SLxRLEObject* obj = reinterpret_cast<SLxRLEObject*>(const_cast<uint8_t*>(p));
        const uint32_t row = data->uiCount++;
        double* features = FeatureRow(data, row);
        // The row is zeroed so that a flagged object, which is not measured, leaves zeros and
        // result 8.
        std::memset(features, 0, sizeof(double) * LX_OBJECT_FEATURES);
        unsigned int outcome = 8;
        if (!(lx_rle::Load32(p, lx_rle::kStatus) & 0x10))
            outcome = MeasureObject(intensity, obj, measureCal, features, stageX, stageY, angle,
                                    matrix, data->dFieldArea, value2, value3, value4, featureMask,
                                    nullptr, restrictions, channelFlags, density1, density2,
                                    measure1, measure2, callback, user);
        // An index past roiEntries has no ROI entry and gets UINT32_MAX. A stored -1 becomes
        // UINT32_MAX through the cast.
        SetObjectRow(data, row, lx_rle::Load32(p, lx_rle::kID),
                     index < roiEntries ? uint32_t(roiOf[index]) : UINT32_MAX, uint32_t(tag),
                     outcome);
    }
    CLxAlloc::Free(roiOf);
    return 1;
}

int CLxPicMeasAPI::MeasureField(const SLxPicBuf* intensity, const SLxBinPicBuf* binary,
                                bool useMask, const SLxBinPicBuf* mask, bool useFrame,
                                const SLxIRect* frame, double cal, double stageX, double stageY,
                                double /*notStored*/, double value2, double value3, double value4,
                                uint32_t featureMask, double* objectFeatures, double* fieldFeatures,
                                uint32_t* histogram1, uint32_t* histogram2,
                                const uint32_t* channelFlags, const double* density1,
                                const double* density2, LxContourCallback callback, void* user)
{
    // This form returns 0 on failure and 1 on success. The intensity picture may be larger than
    // the binary one, but not smaller.
    if (!UsablePicture(intensity) || !HoldsBits(binary) || !objectFeatures)
        return 0;
    if (useMask && (!HoldsBits(mask) || !SameSize(mask, binary)))
        return 0;
    if (intensity->uiWidth < binary->uiWidth || intensity->uiHeight < binary->uiHeight)
        return 0;
    const SLxIRect f = FieldFrame(useFrame, frame, binary->uiWidth, binary->uiHeight);
    MaskedField field;
    if (!field.Make(binary, useMask ? mask : nullptr, f))
        return 0;

    // Two passes: objectPass takes only the set pixels of the masked copy, and fieldPass takes
    // every admitted pixel of the frame.
    lx_meas::IntensityPass objectPass(intensity, featureMask, channelFlags, density1, density2,
                                      nullptr, nullptr);
    lx_meas::IntensityPass fieldPass(intensity, featureMask, channelFlags, density1, density2,
                                     nullptr, nullptr);
    if (featureMask & 0x218) {
        objectPass.SetHistogram(histogram1);
        fieldPass.SetHistogram(histogram2);
    }
    const SLxBinPicBuf* admit = useMask ? mask : nullptr;
    auto bit = [](const SLxBinPicBuf* b, int32_t x, int32_t y) {
        const uint8_t* line = static_cast<const uint8_t*>(b->pData) + size_t(y) * b->uiWidthBytes;
        // Bits are stored most significant first. For example, x = 10 reads byte 1, shifted right
        // by 5.
        return (line[x >> 3] >> (7 - (x & 7))) & 1;
    };
    // Runs of admitted pixels, set or not, feed the two passes.
    for (int32_t y = f.top; y < f.bottom; ++y) {
        int32_t x = f.left;
        while (x < f.right) {
            const bool admitted = !admit || bit(admit, x, y);
            const bool set = admitted && bit(&field.bits, x, y);
            // A run grows while both its admitted state and its set state stay the same. For
            // example, admitted bits 1110 and object bits 0110 give runs [0,1) admitted, [1,3) set
            // and [3,4) not admitted.
            int32_t end = x + 1;
            while (end < f.right && (!admit || bit(admit, end, y)) == admitted &&
                   (admitted && bit(&field.bits, end, y)) == set)
                ++end;
            if (admitted) {
                if (set)
                    objectPass.AddRun(uint32_t(x), uint32_t(y), uint32_t(end - x));
                if (fieldFeatures)
                    fieldPass.AddRun(uint32_t(x), uint32_t(y), uint32_t(end - x));
            }
            x = end;
        }
    }
    // If the field area is 0 (an empty mask or frame), the fraction is 0.
    const double fraction = field.fieldArea != 0.0 ? field.objectArea / field.fieldArea : 0.0;
    double* row = objectFeatures;
    // The stored area comes from the pixels the pass counted, not from field.objectArea.
    // field.objectArea feeds only the fraction.
    StoreFieldAreas(row, objectPass.Area(), field.fieldArea, fraction, cal);
    if (fieldFeatures)
        StoreFieldAreas(fieldFeatures, fieldPass.Area(), field.fieldArea, fraction, cal);

    if (featureMask & (0x2 | 0x400)) {
        // Only the frame's pixels count: the rest of the copy is cleared.
        if (useFrame)
            for (uint32_t y = 0; y < field.bits.uiHeight; ++y) {
                uint8_t* line =
                    static_cast<uint8_t*>(field.bits.pData) + size_t(y) * field.bits.uiWidthBytes;
                for (uint32_t x = 0; x < field.bits.uiWidth; ++x)
                    if (int32_t(y) < f.top || int32_t(y) >= f.bottom || int32_t(x) < f.left ||
                        int32_t(x) >= f.right)
                        line[x >> 3] &= uint8_t(~(0x80u >> (x & 7)));
            }
        LabelPicture labels;
        // If the label picture cannot be made, the count and projection slots are not written. The
        // call still returns 1.
        if (labels.Make(&field.bits)) {
            if (useFrame)
                RemoveOutOfFrameObjects(&labels.pic, &f, callback, user);
            uint16_t value = kUnmeasured;
            // Each region still at kUnmeasured is counted and painted to 1. After that, the
            // projections below look for value 1 instead.
            if (featureMask & 0x400) {
                uint32_t objects = 0;
                for (int32_t y = f.top; y < f.bottom; ++y) {
                    const uint16_t* line = lx_meas::Row<uint16_t>(&labels.pic, uint32_t(y));
                    for (int32_t x = f.left; x < f.right; ++x)
                        if (line[x] == kUnmeasured) {
                            ++objects;
                            Paint(&labels.pic, uint32_t(x), uint32_t(y), kUnmeasured, 1, 8);
                        }
                }
                row[74] = objects;
                value = 1;
            }
            if (featureMask & 0x2) {
                uint32_t c[4];
                Projections(&labels.pic, value, f, c[0], c[1], c[2], c[3]);
                // The second and fourth projection counts are divided by sqrt(2) before the four
                // are averaged and scaled by cal. For example, counts {10, 0, 10, 0} at cal 1 give
                // d = 5 and row[6] of about 15.71.
                const double d = (c[0] + c[2] + (c[1] + c[3]) / M_SQRT2) * cal * 0.25;
                row[6] = M_PI * d;
                // Each ratio is set to 0 when its divisor is 0, so an empty field produces no
                // infinities.
                row[7] = d != 0.0 ? row[0] / d : 0.0;
                row[12] = row[6] != 0.0 ? 12.5663706143592 * row[0] / (row[6] * row[6]) : 0.0;
                row[77] = row[0] != 0.0 ? row[6] * kFourOverPi / row[0] : 0.0;
            }
        }
    }
    StoreFieldPassedValues(row, featureMask, stageX, stageY, value2, value3, value4);
    // The passed values are stored before Finish runs, and Finish gets the raw cal. This includes
    // 0, unlike the object measures.
    objectPass.Finish(row, cal);
    if (fieldFeatures) {
        StoreFieldPassedValues(fieldFeatures, featureMask, stageX, stageY, value2, value3, value4);
        fieldPass.Finish(fieldFeatures, cal);
    }
    return 1;
}

int CLxPicMeasAPI::MeasureFieldObject(const SLxPicBuf* intensity, const SLxRLEObject* roi,
                                      double cal, double stageX, double stageY,
                                      double /*notStored*/, double value2, double value3,
                                      double value4, uint32_t featureMask, double* features,
                                      const uint32_t* channelFlags, const double* density1,
                                      const double* density2)
{
    if (!UsablePicture(intensity) || !roi || !features)
        return 0;
    lx_meas::IntensityPass pass(intensity, featureMask, channelFlags, density1, density2, nullptr,
                                nullptr);
    for (lx_rle::SegmentWalk walk(reinterpret_cast<const uint8_t*>(roi)); walk.Next();)
        for (uint32_t i = 0; i < walk.count(); ++i)
            pass.AddRun(walk.xStart(i), walk.y(), walk.xLength(i));
    // The field is the whole intensity picture in pixels. UsablePicture rules out zero sides, so
    // the division below cannot be by zero.
    const double fieldArea = double(intensity->uiWidth) * intensity->uiHeight;
    // Slot 74 is set to 0 because no object count is taken for a single ROI.
    features[74] = 0.0;
    StoreFieldAreas(features, pass.Area(), fieldArea, double(pass.Area()) / fieldArea, cal);
    StoreFieldPassedValues(features, featureMask, stageX, stageY, value2, value3, value4);
    pass.Finish(features, cal);
    return 1;
}

int CLxPicMeasAPI::MeasureFieldRois(const SLxPicBuf* intensity, const SLxRLEPicBuf* rois,
                                    double cal, double stageX, double stageY, double notStored,
                                    double value2, double value3, double value4,
                                    uint32_t featureMask, SLxObjectData* data,
                                    const uint32_t* channelFlags, const double* density1,
                                    const double* density2)
{
    // Unlike the calls above, this one reports failure as -9 and success as 0.
    if (!UsablePicture(intensity) || !rois || !data || !lx_rle::FitsPicture(rois))
        return -9;
    // One Realloc sizes the table for every ROI, so AddRow below only grows it if the capacity is
    // still short.
    const uint64_t wanted = uint64_t(data->uiCount) + rois->uiObjectCount;
    if (wanted > UINT32_MAX || !data->Realloc(uint32_t(wanted)))
        return -9;
    for (lx_rle::ObjectWalk walk(rois); const uint8_t* p = walk.Next();) {
        if (!AddRow(data))
            return -9;
        const uint32_t row = data->uiCount - 1;
        const int result =
            MeasureFieldObject(intensity, reinterpret_cast<const SLxRLEObject*>(p), cal, stageX,
                               stageY, notStored, value2, value3, value4, featureMask,
                               FeatureRow(data, row), channelFlags, density1, density2);
        const uint32_t id = lx_rle::Load32(p, lx_rle::kID);
        // The ROI's own id fills both id slots. The result is MeasureFieldObject's 1 or 0.
        SetObjectRow(data, row, id, id, UINT32_MAX, uint32_t(result));
    }
    return 0;
}
