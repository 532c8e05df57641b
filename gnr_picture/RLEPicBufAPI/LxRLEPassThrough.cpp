// The run-length forms of the one-bit picture operations. What each member
// converts, in which size and form, is the adapter's argument types: a
// writable picture comes back painted, a read-only one is only laid out;
// the destination takes the source's size (the third argument's for
// Thickening), work pictures their own.
#include "gnr_picture/RLEPicBufAPI/LxRLEPassThrough.h"

#include <algorithm>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"

using namespace lx_rle;

// False only when rec fails FitsPicture. When bin cannot be sized the answer is still true, with
// nothing painted; the callers here check LaidOut next.
bool lx_rle::LayOut(SLxBinPicBuf* bin, const SLxRLEPicBuf* rec, uint32_t width, uint32_t height)
{
    if (!FitsPicture(rec))
        return false;
    if (CLxBinPicBufAPI::Reinit(bin, width, height, 0, true) != 0)
        return true;
    // A record larger than the layout is clipped to it.
    PaintBinary(bin, rec);
    return true;
}

// A bin without pixels gives an empty record of rec's own size: painted with rec's custom size, or
// unpainted with none. With pixels, painted output is labelled with former offered for reuse, and
// the other form is a plain conversion.
int lx_rle::WriteBack(SLxRLEPicBuf* rec, const SLxBinPicBuf* bin, bool painted,
                      SLxRLEPicBuf* former)
{
    if (!bin->pData) {
        // Nothing was laid out: an empty record of the same size, made
        // apart as the conversions make theirs.
        SLxRLEPicBuf made;
        CLxRLEPicBufAPI::Init(&made, painted ? rec->uiCustomDataSize : 0, painted);
        // made takes rec's width and height; if that fails, -9 is returned and rec is not touched.
        if (CLxRLEPicBufAPI::Reinit(&made, rec->uiWidth, rec->uiHeight) != 0)
            return -9;
        HandOver(rec, &made);
        return 0;
    }
    return painted ? LabelBinary(rec, bin, former)
                   : CLxRLEPicBufAPI::ConvertBinPicBufToNonPaintedRLE(rec, bin);
}

// One line a member, so the table reads at a glance.
// clang-format off
int CLxRLEPicBufAPI::Smooth(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src) { return PassThrough<&CLxBinPicBufAPI::Smooth>(dst, src); }
// Each member below forwards to the one-bit member of the same name through PassThrough, and its
// extra arguments are passed on unchanged.
int CLxRLEPicBufAPI::FillHoles(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src) { return PassThrough<&CLxBinPicBufAPI::FillHoles>(dst, src); }
int CLxRLEPicBufAPI::Contour(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, bool inner, bool square) { return PassThrough<&CLxBinPicBufAPI::Contour>(dst, src, inner, square); }
int CLxRLEPicBufAPI::ConvexHull(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, bool flag1, bool flag2, int step) { return PassThrough<&CLxBinPicBufAPI::ConvexHull>(dst, src, flag1, flag2, step); }
int CLxRLEPicBufAPI::ConditionalDilate(SLxRLEPicBuf* dst, const SLxRLEPicBuf* marker, const SLxRLEPicBuf* mask) { return PassThrough<&CLxBinPicBufAPI::ConditionalDilate>(dst, marker, mask); }
int CLxRLEPicBufAPI::ShiftRight(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, BinaryOp op) { return PassThrough<&CLxBinPicBufAPI::ShiftRight>(dst, src, op); }
int CLxRLEPicBufAPI::ShiftLeft(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, BinaryOp op) { return PassThrough<&CLxBinPicBufAPI::ShiftLeft>(dst, src, op); }
int CLxRLEPicBufAPI::ShiftUp(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, BinaryOp op) { return PassThrough<&CLxBinPicBufAPI::ShiftUp>(dst, src, op); }
int CLxRLEPicBufAPI::ShiftDown(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, BinaryOp op) { return PassThrough<&CLxBinPicBufAPI::ShiftDown>(dst, src, op); }
// One record serves as both source and destination here.
int CLxRLEPicBufAPI::ShiftRightInplace(SLxRLEPicBuf* pic) { return PassThrough<&CLxBinPicBufAPI::ShiftRightInplace>(pic); }
int CLxRLEPicBufAPI::ShiftLeftInplace(SLxRLEPicBuf* pic) { return PassThrough<&CLxBinPicBufAPI::ShiftLeftInplace>(pic); }
int CLxRLEPicBufAPI::Erode3x3(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp) { return PassThrough<&CLxBinPicBufAPI::Erode3x3>(dst, src, tmp); }
int CLxRLEPicBufAPI::Dilate3x3(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp) { return PassThrough<&CLxBinPicBufAPI::Dilate3x3>(dst, src, tmp); }
int CLxRLEPicBufAPI::Erode3x3Cross(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp) { return PassThrough<&CLxBinPicBufAPI::Erode3x3Cross>(dst, src, tmp); }
int CLxRLEPicBufAPI::Dilate3x3Cross(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp) { return PassThrough<&CLxBinPicBufAPI::Dilate3x3Cross>(dst, src, tmp); }
int CLxRLEPicBufAPI::LinErode_000(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp) { return PassThrough<&CLxBinPicBufAPI::LinErode_000>(dst, src, tmp); }
int CLxRLEPicBufAPI::LinErode_045(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp) { return PassThrough<&CLxBinPicBufAPI::LinErode_045>(dst, src, tmp); }
int CLxRLEPicBufAPI::LinErode_090(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp) { return PassThrough<&CLxBinPicBufAPI::LinErode_090>(dst, src, tmp); }
int CLxRLEPicBufAPI::LinErode_135(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp) { return PassThrough<&CLxBinPicBufAPI::LinErode_135>(dst, src, tmp); }
int CLxRLEPicBufAPI::LinDilate_000(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp) { return PassThrough<&CLxBinPicBufAPI::LinDilate_000>(dst, src, tmp); }
int CLxRLEPicBufAPI::LinDilate_045(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp) { return PassThrough<&CLxBinPicBufAPI::LinDilate_045>(dst, src, tmp); }
int CLxRLEPicBufAPI::LinDilate_090(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp) { return PassThrough<&CLxBinPicBufAPI::LinDilate_090>(dst, src, tmp); }
int CLxRLEPicBufAPI::LinDilate_135(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp) { return PassThrough<&CLxBinPicBufAPI::LinDilate_135>(dst, src, tmp); }
int CLxRLEPicBufAPI::Erode2x2(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp, bool flag) { return PassThrough<&CLxBinPicBufAPI::Erode2x2>(dst, src, tmp, flag); }
int CLxRLEPicBufAPI::Dilate2x2(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp, bool flag) { return PassThrough<&CLxBinPicBufAPI::Dilate2x2>(dst, src, tmp, flag); }
int CLxRLEPicBufAPI::Erode4x4Oct(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp1, SLxRLEPicBuf* tmp2, bool flag) { return PassThrough<&CLxBinPicBufAPI::Erode4x4Oct>(dst, src, tmp1, tmp2, flag); }
int CLxRLEPicBufAPI::Dilate4x4Oct(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp1, SLxRLEPicBuf* tmp2, bool flag) { return PassThrough<&CLxBinPicBufAPI::Dilate4x4Oct>(dst, src, tmp1, tmp2, flag); }
int CLxRLEPicBufAPI::Erode5x5Oct(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp1, SLxRLEPicBuf* tmp2) { return PassThrough<&CLxBinPicBufAPI::Erode5x5Oct>(dst, src, tmp1, tmp2); }
int CLxRLEPicBufAPI::Dilate5x5Oct(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, SLxRLEPicBuf* tmp1, SLxRLEPicBuf* tmp2) { return PassThrough<&CLxBinPicBufAPI::Dilate5x5Oct>(dst, src, tmp1, tmp2); }
int CLxRLEPicBufAPI::Erode3x3_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Erode3x3_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Dilate3x3_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Dilate3x3_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Erode3x3Cross_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Erode3x3Cross_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Dilate3x3Cross_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Dilate3x3Cross_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Erode5x5Oct_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Erode5x5Oct_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Dilate5x5Oct_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Dilate5x5Oct_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Erode2x2_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count, bool flag) { return PassThrough<&CLxBinPicBufAPI::Erode2x2_Count>(dst, src, count, flag); }
int CLxRLEPicBufAPI::Dilate2x2_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count, bool flag) { return PassThrough<&CLxBinPicBufAPI::Dilate2x2_Count>(dst, src, count, flag); }
int CLxRLEPicBufAPI::Erode4x4Oct_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count, bool flag) { return PassThrough<&CLxBinPicBufAPI::Erode4x4Oct_Count>(dst, src, count, flag); }
int CLxRLEPicBufAPI::Dilate4x4Oct_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count, bool flag) { return PassThrough<&CLxBinPicBufAPI::Dilate4x4Oct_Count>(dst, src, count, flag); }
int CLxRLEPicBufAPI::Open3x3_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Open3x3_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Close3x3_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Close3x3_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Open3x3Cross_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Open3x3Cross_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Close3x3Cross_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Close3x3Cross_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Open2x2_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Open2x2_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Close2x2_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Close2x2_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Open4x4Oct_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Open4x4Oct_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Close4x4Oct_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Close4x4Oct_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Open5x5Oct_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Open5x5Oct_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Close5x5Oct_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::Close5x5Oct_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinErode_000_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinErode_000_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinErode_045_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinErode_045_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinErode_090_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinErode_090_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinErode_135_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinErode_135_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinDilate_000_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinDilate_000_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinDilate_045_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinDilate_045_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinDilate_090_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinDilate_090_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinDilate_135_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinDilate_135_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinOpen_000_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinOpen_000_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinOpen_045_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinOpen_045_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinOpen_090_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinOpen_090_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinOpen_135_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinOpen_135_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinClose_000_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinClose_000_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinClose_045_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinClose_045_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinClose_090_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinClose_090_Count>(dst, src, count); }
int CLxRLEPicBufAPI::LinClose_135_Count(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count) { return PassThrough<&CLxBinPicBufAPI::LinClose_135_Count>(dst, src, count); }
int CLxRLEPicBufAPI::Clean2x2(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count, bool objects) { return PassThrough<&CLxBinPicBufAPI::Clean2x2>(dst, src, count, objects); }
int CLxRLEPicBufAPI::Clean3x3(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count, bool objects) { return PassThrough<&CLxBinPicBufAPI::Clean3x3>(dst, src, count, objects); }
int CLxRLEPicBufAPI::Clean4x4Oct(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count, bool objects) { return PassThrough<&CLxBinPicBufAPI::Clean4x4Oct>(dst, src, count, objects); }
int CLxRLEPicBufAPI::Clean5x5Oct(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t count, bool objects) { return PassThrough<&CLxBinPicBufAPI::Clean5x5Oct>(dst, src, count, objects); }
int CLxRLEPicBufAPI::Thinning(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, int metric, int spurMode, int extensionLength, int extend) { return PassThrough<&CLxBinPicBufAPI::Thinning>(dst, src, metric, spurMode, extensionLength, extend); }
int CLxRLEPicBufAPI::Pruning(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, int steps) { return PassThrough<&CLxBinPicBufAPI::Pruning>(dst, src, steps); }
int CLxRLEPicBufAPI::CalculateZonesOfInfluence(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src) { return PassThrough<&CLxBinPicBufAPI::CalculateZonesOfInfluence>(dst, src); }
int CLxRLEPicBufAPI::Thickening(SLxRLEPicBuf* dst, const SLxRLEPicBuf* mask, const SLxRLEPicBuf* src, int passes, bool useMask) { return PassThrough<&CLxBinPicBufAPI::Thickening, 2>(dst, mask, src, passes, useMask); }
// Here the source is a plain picture and the destination is run-length; the two members after it
// go the other way.
int CLxRLEPicBufAPI::Pack16NZto1DExpand(SLxRLEPicBuf* dst, const SLxPicBuf* src, uint32_t border) { return PassThrough<&CLxBinPicBufAPI::Pack16NZto1DExpand>(dst, src, border); }
int CLxRLEPicBufAPI::Unpack1to16(SLxPicBuf* dst, const SLxRLEPicBuf* src, uint32_t value) { return PassThrough<&CLxBinPicBufAPI::Unpack1to16>(dst, src, value); }
int CLxRLEPicBufAPI::Unpack1to16Expand(SLxPicBuf* dst, const SLxRLEPicBuf* src, uint32_t border) { return PassThrough<&CLxBinPicBufAPI::Unpack1to16Expand>(dst, src, border); }
// clang-format on

int CLxRLEPicBufAPI::UltimateErosion(SLxPicBuf* dst, SLxPicBuf* src, uint16_t passes)
{
    // Plain pictures in and out: the call goes straight to the one-bit API with no run-length
    // step.
    return CLxBinPicBufAPI::UltimateErosion(dst, src, passes);
}

// Records of unequal size are left alone with no trace. Otherwise only a -3 from the pass-through
// is noted as refused, and any other status is dropped.
void CLxRLEPicBufAPI::Or(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src)
{
    if (IsEqualSize(dst, src) && PassThrough<&CLxBinPicBufAPI::Or>(dst, src) == -3)
        NoteRefused(u"Or");
}

void CLxRLEPicBufAPI::Xor(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src)
{
    if (IsEqualSize(dst, src) && PassThrough<&CLxBinPicBufAPI::Xor>(dst, src) == -3)
        NoteRefused(u"Xor");
}

// Both arguments are writable, so by the adapter's rule both may come back painted.
void CLxRLEPicBufAPI::And_FillDestAndSource(SLxRLEPicBuf* a, SLxRLEPicBuf* b)
{
    if (IsEqualSize(a, b) && PassThrough<&CLxBinPicBufAPI::And_FillDestAndSource>(a, b) == -3)
        NoteRefused(u"And_FillDestAndSource");
}

void CLxRLEPicBufAPI::Or_FillDestAndSource(SLxRLEPicBuf* a, SLxRLEPicBuf* b)
{
    if (IsEqualSize(a, b) && PassThrough<&CLxBinPicBufAPI::Or_FillDestAndSource>(a, b) == -3)
        NoteRefused(u"Or_FillDestAndSource");
}

// Returns -4 for a null record and -9 when pic fails FitsPicture. It returns -3 when the one-bit
// picture is not laid out at full size or the write-back fails; otherwise it returns the one-bit
// status. pic is its own former, so its object area may be reused.
int CLxRLEPicBufAPI::SetPixel(SLxRLEPicBuf* pic, int x, int y, bool value)
{
    if (!pic)
        return -4;
    ScopedBin bin;
    if (!LayOut(&bin.rec, pic, pic->uiWidth, pic->uiHeight))
        return -9;
    if (!LaidOut(bin.rec, pic->uiWidth, pic->uiHeight))
        return -3;
    // A -4 from the one-bit member skips the write-back below.
    int status = CLxBinPicBufAPI::SetPixel(&bin.rec, x, y, value);
    // A point outside changes nothing, so the objects keep their
    // identifiers, status and colours.
    if (status != -4 && WriteBack(pic, &bin.rec, true, pic) != 0)
        return -3;
    return status;
}

// ---- Members that keep the form of a named picture
//
// Each builds its result in a record apart, shaped as its destination will
// be, and hands it over whole; a refused block leaves the destination as
// it was and a trace record.

namespace
{

// The record dst becomes, without its objects or runs: its own size and
// custom size, or src's with src's form when dst has no size and src is
// given (as ForceEqualSizeAndTypeIfDestEmpty makes it).
SLxRLEPicBuf Shape(const SLxRLEPicBuf* dst, const SLxRLEPicBuf* src = nullptr)
{
    // src is used only when it is given and dst has no width or no height; then size, custom size
    // and form all come from src. An empty dst with a painted 640 x 480 src gives a painted 640 x
    // 480 shape.
    const SLxRLEPicBuf* from = src && (dst->uiWidth == 0 || dst->uiHeight == 0) ? src : dst;
    SLxRLEPicBuf shape;
    CLxRLEPicBufAPI::Init(&shape, from->uiCustomDataSize, from->bPainted != 0);
    shape.uiWidth = from->uiWidth;
    shape.uiHeight = from->uiHeight;
    return shape;
}

// Writes bin back into shape in the given form and hands the result to dst;
// dst as it was, and the trace record, when that is refused.
void Deliver(const char16_t* member, SLxRLEPicBuf* dst, SLxRLEPicBuf shape, const SLxBinPicBuf* bin,
             bool painted)
{
    // On a refused write-back only the trace record is made, and dst keeps its objects. shape is
    // taken by value, so the caller's copy is not changed.
    if (WriteBack(&shape, bin, painted, dst) != 0)
        return NoteRefused(member);
    HandOver(dst, &shape);
}

} // namespace

// pic's own content is not laid out: the whole picture is set to value. If Reinit fails and
// LaidOut still accepts bin for pic's size, Deliver goes on, and a bin without pixels becomes an
// empty record. The result keeps pic's form.
void CLxRLEPicBufAPI::Memset(SLxRLEPicBuf* pic, bool value)
{
    if (!pic)
        return;
    ScopedBin bin;
    if (CLxBinPicBufAPI::Reinit(&bin.rec, pic->uiWidth, pic->uiHeight, 0, true) == 0)
        CLxBinPicBufAPI::Memset(&bin.rec, value);
    else if (!LaidOut(bin.rec, pic->uiWidth, pic->uiHeight))
        return NoteRefused(u"Memset");
    Deliver(u"Memset", pic, Shape(pic), &bin.rec, pic->bPainted != 0);
}

void CLxRLEPicBufAPI::Complement(SLxRLEPicBuf* pic)
{
    // Source and destination may be one record, because the result is built apart and handed over
    // whole.
    Complement(pic, pic);
}

void CLxRLEPicBufAPI::Complement(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src)
{
    if (!dst || !src)
        return;
    // For an empty dst the shape takes src's size, so this size test passes. A dst of another size
    // is left alone with no trace.
    const SLxRLEPicBuf shape = Shape(dst, src);
    if (!IsEqualSize(&shape, src))
        return;
    ScopedBin bin;
    if (!LayOut(&bin.rec, src, src->uiWidth, src->uiHeight))
        return;
    if (!LaidOut(bin.rec, src->uiWidth, src->uiHeight))
        return NoteRefused(u"Complement");
    // A bin without pixels skips the complement and is written back as an empty record.
    if (bin.rec.pData)
        CLxBinPicBufAPI::Complement(&bin.rec);
    Deliver(u"Complement", dst, shape, &bin.rec, src->bPainted != 0);
}

void CLxRLEPicBufAPI::FlipCopyVert(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src)
{
    if (!dst || !src)
        return;
    // to takes the shape's size, which is dst's, or src's when dst is empty. The result takes
    // src's form.
    const SLxRLEPicBuf shape = Shape(dst, src);
    ScopedBin to, from;
    if (!LayOut(&from.rec, src, src->uiWidth, src->uiHeight))
        return;
    // Reinit's status is not read here; the LaidOut test below decides.
    CLxBinPicBufAPI::Reinit(&to.rec, shape.uiWidth, shape.uiHeight, 0, true);
    if (!LaidOut(from.rec, src->uiWidth, src->uiHeight) ||
        !LaidOut(to.rec, shape.uiWidth, shape.uiHeight))
        return NoteRefused(u"FlipCopyVert");
    if (to.rec.pData && from.rec.pData)
        CLxBinPicBufAPI::FlipCopy(&to.rec, &from.rec);
    Deliver(u"FlipCopyVert", dst, shape, &to.rec, src->bPainted != 0);
}

void CLxRLEPicBufAPI::Copy_FitToDest(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src)
{
    if (!dst || !src)
        return;
    ScopedBin to, from;
    // dst is laid out first, so the one-bit copy lands on dst's own pixels rather than on a clear
    // picture. The result keeps dst's size and custom size but takes src's painted flag.
    if (!LayOut(&to.rec, dst, dst->uiWidth, dst->uiHeight) ||
        !LayOut(&from.rec, src, src->uiWidth, src->uiHeight))
        return;
    if (!LaidOut(to.rec, dst->uiWidth, dst->uiHeight) ||
        !LaidOut(from.rec, src->uiWidth, src->uiHeight))
        return NoteRefused(u"Copy_FitToDest");
    if (to.rec.pData && from.rec.pData)
        CLxBinPicBufAPI::Copy_FitToDest(&to.rec, &from.rec);
    Deliver(u"Copy_FitToDest", dst, Shape(dst), &to.rec, src->bPainted != 0);
}

namespace
{

// Rotate and RotateMatrix: the destination keeps its size and takes the
// source's form; the binary status is returned.
template <class Turn> int TurnInto(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, Turn turn)
{
    // Returns -4 for a null record, -9 for a src failing FitsPicture, and -3 when either one-bit
    // picture falls short of its size. Otherwise it returns the turn's own status when that is
    // non-zero, or else the write-back status. dst changes only when the result is 0.
    if (!dst || !src)
        return -4;
    if (!FitsPicture(src))
        return -9;
    // The destination's objects go: its picture starts clear.
    ScopedBin to, from;
    CLxBinPicBufAPI::Reinit(&to.rec, dst->uiWidth, dst->uiHeight, 0, true);
    // LayOut's result needs no test, since FitsPicture has already passed.
    LayOut(&from.rec, src, src->uiWidth, src->uiHeight);
    if (!LaidOut(to.rec, dst->uiWidth, dst->uiHeight) ||
        !LaidOut(from.rec, src->uiWidth, src->uiHeight))
        return -3;
    // turn writes straight into to's bytes, which are laid out for dst's size.
    int status = turn(to.rec, from.rec);
    if (status != 0)
        return status;
    SLxRLEPicBuf shape = Shape(dst);
    status = WriteBack(&shape, &to.rec, src->bPainted != 0, dst);
    // dst is replaced only after a successful write-back.
    if (status == 0)
        HandOver(dst, &shape);
    return status;
}

} // namespace

int CLxRLEPicBufAPI::Rotate(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, double angle, bool fit)
{
    // The raw one-bit buffers go in with their widths, heights and row strides; angle and fit pass
    // through as given.
    return TurnInto(dst, src, [&](SLxBinPicBuf& to, const SLxBinPicBuf& from) {
        return CLxBinPicMemAPI::Rotate(to.pData, to.uiWidth, to.uiHeight, to.uiWidthBytes,
                                       from.pData, from.uiWidth, from.uiHeight, from.uiWidthBytes,
                                       angle, fit);
    });
}

int CLxRLEPicBufAPI::RotateMatrix(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, double m0, double m1,
                                  double m2, double m3, double m4, double m5)
{
    // The six matrix values pass through as given, in order.
    return TurnInto(dst, src, [&](SLxBinPicBuf& to, const SLxBinPicBuf& from) {
        return CLxBinPicMemAPI::RotateMatrix(to.pData, to.uiWidth, to.uiHeight, to.uiWidthBytes,
                                             from.pData, from.uiWidth, from.uiHeight,
                                             from.uiWidthBytes, m0, m1, m2, m3, m4, m5);
    });
}

// Unlike FlipCopyVert, this member keeps dst's own form for the result.
void CLxRLEPicBufAPI::ResizeCanvas(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src, uint32_t flags)
{
    if (!dst || !src)
        return;
    // The destination is not laid out: outside the copied overlap it ends
    // clear.
    ScopedBin to, from;
    if (!LayOut(&from.rec, src, src->uiWidth, src->uiHeight))
        return;
    CLxBinPicBufAPI::Reinit(&to.rec, dst->uiWidth, dst->uiHeight, 0, true);
    if (!LaidOut(from.rec, src->uiWidth, src->uiHeight) ||
        !LaidOut(to.rec, dst->uiWidth, dst->uiHeight))
        return NoteRefused(u"ResizeCanvas");
    // The copy runs only when both pictures hold pixels; otherwise the clear destination is
    // written back.
    if (to.rec.pData && from.rec.pData)
        CLxBinPicBufAPI::ResizeCanvas(&to.rec, &from.rec, flags);
    Deliver(u"ResizeCanvas", dst, Shape(dst), &to.rec, dst->bPainted != 0);
}

void CLxRLEPicBufAPI::AdjustCanvas(SLxRLEPicBuf* pic, uint32_t width, uint32_t height,
                                   uint32_t flags)
{
    if (!pic)
        return;
    ScopedBin bin;
    if (!LayOut(&bin.rec, pic, pic->uiWidth, pic->uiHeight))
        return;
    if (!LaidOut(bin.rec, pic->uiWidth, pic->uiHeight))
        return NoteRefused(u"AdjustCanvas");
    // The call's return value is not used. A picture that still holds pixels at a size other than
    // the one asked for counts as refused.
    if (bin.rec.pData) {
        CLxBinPicBufAPI::AdjustCanvas(&bin.rec, width, height, flags);
        // Refused, the one-bit picture keeps its size and pixels.
        if (bin.rec.pData && (bin.rec.uiWidth != width || bin.rec.uiHeight != height))
            return NoteRefused(u"AdjustCanvas");
    }
    // Without pixels to adjust, an empty picture of the new size.
    SLxRLEPicBuf shape = Shape(pic);
    // With no pixels at all, the record still takes the new size and is empty.
    shape.uiWidth = width;
    shape.uiHeight = height;
    Deliver(u"AdjustCanvas", pic, shape, &bin.rec, pic->bPainted != 0);
}

void CLxRLEPicBufAPI::CopyRect(uint32_t dstX, uint32_t dstY, uint32_t width, uint32_t height,
                               SLxRLEPicBuf* dst, uint32_t srcX, uint32_t srcY,
                               const SLxRLEPicBuf* src)
{
    if (!dst || !src)
        return;
    ScopedBin to, from;
    // Both records are laid out, so the rectangle lands on dst's own pixels. The result keeps
    // dst's form.
    if (!LayOut(&to.rec, dst, dst->uiWidth, dst->uiHeight) ||
        !LayOut(&from.rec, src, src->uiWidth, src->uiHeight))
        return;
    if (!LaidOut(to.rec, dst->uiWidth, dst->uiHeight) ||
        !LaidOut(from.rec, src->uiWidth, src->uiHeight))
        return NoteRefused(u"CopyRect");
    if (to.rec.pData && from.rec.pData)
        CLxBinPicBufAPI::CopyRect(dstX, dstY, width, height, &to.rec, srcX, srcY, &from.rec);
    Deliver(u"CopyRect", dst, Shape(dst), &to.rec, dst->bPainted != 0);
}

void CLxRLEPicBufAPI::FlipCopyHorz(SLxRLEPicBuf* dst, const SLxRLEPicBuf* src)
{
    // Works on 8-bit pictures, one byte per pixel with rows width bytes apart, instead of one-bit
    // pictures. A shape without width or height delivers an empty record at once.
    if (!dst || !src || !FitsPicture(src))
        return;
    SLxRLEPicBuf shape = Shape(dst, src);
    const uint32_t width = shape.uiWidth, height = shape.uiHeight;
    const bool painted = src->bPainted != 0;
    if (width == 0 || height == 0) {
        ScopedBin none;
        return Deliver(u"FlipCopyHorz", dst, shape, &none.rec, painted);
    }
    SLxPicBuf from, to;
    CLxPicBufAPI::Init(&from);
    CLxPicBufAPI::Init(&to);
    // Both pictures must be sized before anything is painted; if either fails, the member is
    // refused.
    bool ready = CLxPicBufAPI::Reinit(&from, width, height, width, 8, 1, true) == 0 &&
                 CLxPicBufAPI::Reinit(&to, width, height, width, 8, 1, true) == 0;
    if (ready) {
        // The source is cut to the destination's size, then mirrored
        // across the destination's width.
        PaintPicture(&from, src, 255);
        CLxPicMemAPI::FlipHor(to.pData, from.pData, 8, 1, width, width, height);
        // Non-zero pixels are labelled into painted objects with dst offered as former; the other
        // form converts directly.
        ready = (painted ? LabelNonZero(&shape, &to, dst)
                         : ConvertPicBufToNonPaintedRLE(&shape, &to)) == 0;
    }
    // Both pictures are freed before the outcome is looked at, on either path.
    CLxPicBufAPI::Free(&from);
    CLxPicBufAPI::Free(&to);
    // On refusal, dst stays as it was and only the trace record is made.
    if (!ready)
        return NoteRefused(u"FlipCopyHorz");
    HandOver(dst, &shape);
}
