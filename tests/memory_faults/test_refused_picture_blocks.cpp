// Every exported family of picture operations, one representative call
// each, walked with each of its blocks refused in turn (refusal_walk.h).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gnr_picture/LxPicMeasAPI.h"
#include "gnr_picture/LxThreadBlock.h"
#include "gnr_picture/PicBufAPI/LxKernel.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "refusal_pictures.h"
#include "refusal_walk.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/debug_output_capture.h"

namespace
{

using namespace lxblocks;
using PicOp = std::function<int(SLxPicBuf*, const SLxPicBuf*)>;

// dst from src of another size or format; dst starts with its own samples,
// so that any write shows.
STrial Into(uint32_t w, uint32_t h, uint32_t bits, uint32_t comps, uint32_t dstW, uint32_t dstH,
            uint32_t dstBits, uint32_t dstComps, PicOp op)
{
    struct S {
        Picture src, dst;
    };
    // S is an aggregate, so it is built with new and braces: src takes the source shape and dst
    // the destination shape, each with its own last argument (11 and 29), which gives dst samples
    // of its own before the call.
    auto s =
        std::shared_ptr<S>(new S{{w, h, bits, comps, 11}, {dstW, dstH, dstBits, dstComps, 29}});
    // The call hands op's status straight back. The output is dst's bytes alone, so any write into
    // dst shows in the output, whether the call then succeeds or fails.
    return {[s, op] { return op(&s->dst, &s->src); }, [s] { return s->dst.Bytes(); }};
}

// dst from src of the same size and format.
STrial Filter(uint32_t w, uint32_t h, uint32_t bits, uint32_t comps, PicOp op)
{
    // The one shape is passed twice. For example, Filter(96, 64, 8, 1, op) becomes Into(96, 64, 8,
    // 1, 96, 64, 8, 1, op).
    return Into(w, h, bits, comps, w, h, bits, comps, op);
}

// One picture changed in place.
STrial InPlace(uint32_t w, uint32_t h, uint32_t bits, uint32_t comps,
               std::function<int(SLxPicBuf*)> op)
{
    // A single picture is both the input and the result, so its bytes after the call are the whole
    // output.
    auto pic = std::make_shared<Picture>(w, h, bits, comps, 11);
    return {[pic, op] { return op(&*pic); }, [pic] { return pic->Bytes(); }};
}

// dst from two sources.
STrial Two(uint32_t w, uint32_t h, uint32_t bits, uint32_t comps,
           std::function<int(SLxPicBuf*, const SLxPicBuf*, const SLxPicBuf*)> op)
{
    // The three pictures share one block, so they live as long as whichever of the call and the
    // output is kept longest.
    struct S {
        Picture a, b, dst;
    };
    // a, b and dst have the same shape but different last arguments (11, 17 and 29). The two
    // sources therefore differ from each other and from what dst starts with.
    auto s = std::shared_ptr<S>(
        new S{{w, h, bits, comps, 11}, {w, h, bits, comps, 17}, {w, h, bits, comps, 29}});
    // Only dst is shown: the sources are passed as const and are not part of the output.
    return {[s, op] { return op(&s->dst, &s->a, &s->b); }, [s] { return s->dst.Bytes(); }};
}

// The binary counterpart of Into, at one size for both pictures. src and dst differ only by their
// last argument, so a write into dst shows.
STrial BinaryOp(uint32_t w, uint32_t h, std::function<int(SLxBinPicBuf*, const SLxBinPicBuf*)> op)
{
    struct S {
        BinaryPicture src, dst;
    };
    auto s = std::shared_ptr<S>(new S{{w, h, 11}, {w, h, 29}});
    return {[s, op] { return op(&s->dst, &s->src); }, [s] { return s->dst.Bytes(); }};
}

// Samples of 65535 where the binary picture is set, else 0.
void PaintObjects(Picture& pic, uint64_t seed)
{
    // The object mask has the same size as pic and comes from seed, so the same seed paints the
    // same objects every time a trial is made.
    BinaryPicture objects(pic.pic.uiWidth, pic.pic.uiHeight, seed);
    for (uint32_t y = 0; y < pic.pic.uiHeight; ++y)
        for (uint32_t x = 0; x < pic.pic.uiWidth; ++x) {
            // Row y starts y * uiWidthBytes bytes in. The size_t cast makes that product in a wide
            // type. For example, y = 10 with 16 bytes per row gives offset 160.
            const auto* line = static_cast<const uint8_t*>(objects.pic.pData) +
                               size_t(y) * objects.pic.uiWidthBytes;
            // Bits run from the most significant first. For x = 10 the test reads byte 1 with mask
            // 0x80 >> 2 = 0x20. Only component 0 is written.
            pic.Set(x, y, 0, (line[x / 8] & (0x80u >> (x % 8))) ? 65535 : 0);
        }
}

// Marks every object of rec hidden: a relabelling shows in every byte.
void Hide(SLxRLEPicBuf* rec)
{
    // The walk starts by passing nullptr. Each later step passes the object just visited, and the
    // loop ends when the API returns null.
    for (SLxRLEObject* o = CLxRLEPicBufAPI::GetNextRLEObject(rec, nullptr); o;
         o = CLxRLEPicBufAPI::GetNextRLEObject(rec, o))
        o->uiStatus = 0x40;
}

// The trace records of a call that returns nothing: a refusal it gives in
// to is reported there.
struct TraceLog {
    // The capture member is built before this body runs, so the trace records switched to debug
    // output here already have somewhere to land.
    TraceLog() { LX_SetTraceOptions(LX_DIAG_DEBUGOUT); }
    // Any captured text that contains "no memory" counts. A call that traced a refusal once or
    // several times gives the same answer.
    bool Refused()
    {
        for (const std::u16string& text : capture.texts())
            if (text.find(u"no memory") != std::u16string::npos)
                return true;
        return false;
    }
    DebugOutputCapture capture;
};

using RunLengthCall = std::function<void(SLxRLEPicBuf* dst, SLxRLEPicBuf* src, SLxRLEPicBuf* b)>;

// A run-length helper that returns nothing, over dst (dstW x dstH, none
// for 0), src and a third picture b (120 x 80 each); the output is all
// three records, field by field. Painted objects are numbered from 2, so
// that a picture labelled afresh shows.
STrial RunLengthVoid(uint32_t dstW, uint32_t dstH, bool dstPainted, bool srcPainted,
                     RunLengthCall op)
{
    // The pictures are held by unique_ptr so that dst can be an empty, default-built record when
    // dstW is 0. The log shares the block and captures for as long as the trial exists.
    struct S {
        std::unique_ptr<RunLengthPicture> dst, src, b;
        TraceLog log;
    };
    // S is built first and its log starts capturing then, before the pictures are made on the next
    // lines.
    auto s = std::make_shared<S>();
    // A zero width chooses the empty record, as in the "into none" and "size of an empty record"
    // rows. dstH is not looked at then.
    s->dst = dstW ? std::make_unique<RunLengthPicture>(dstW, dstH, 29, dstPainted)
                  : std::make_unique<RunLengthPicture>();
    // src and b are always 120 x 80 and share srcPainted. They differ by their last arguments (11
    // and 31).
    s->src = std::make_unique<RunLengthPicture>(120, 80, 11, srcPainted);
    s->b = std::make_unique<RunLengthPicture>(120, 80, 31, srcPainted);
    // DeleteObject with 0u is called only on painted records that hold more than one object.
    // Unpainted and single-object records stay as they were made.
    for (RunLengthPicture* pic : {s->dst.get(), s->src.get(), s->b.get()})
        if (pic->rec.bPainted && pic->rec.uiObjectCount > 1)
            CLxRLEPicBufAPI::DeleteObject(&pic->rec, 0u);
    // The working blocks kept from making them are asked for again.
    lxpic::ReleaseThreadKept();
    // The helper's own result is nothing, so the call always reports 0. Whether a refusal happened
    // is judged by the third function, which reads the trace log.
    return {[s, op] {
                // Arguments are passed in the order dst, src, b, and each row's lambda picks the
                // ones it uses. Copy_2x gets b before s.
                op(&s->dst->rec, &s->src->rec, &s->b->rec);
                return 0;
            },
            [s] { return s->dst->Record() + s->src->Record() + s->b->Record(); },
            [s] { return s->log.Refused(); }};
}

// Every entry gives only a name and a factory. The failure list stays empty here and is filled in
// by PictureCases.
std::vector<SWalkCase> VoidCases()
{
    using R = CLxRLEPicBufAPI;
    using P = SLxRLEPicBuf*;
    // rows captures the shape, the paint flags and op by value. It returns a factory that builds
    // fresh pictures on every call, so no trial starts from another trial's leftovers.
    auto rows = [](uint32_t w, uint32_t h, bool dstPainted, bool srcPainted, RunLengthCall op) {
        return [=] { return RunLengthVoid(w, h, dstPainted, srcPainted, op); };
    };
    return {
        {"Run-length Memset", rows(120, 80, true, true, [](P d, P, P) { R::Memset(d, true); })},
        {"Run-length Memset runs",
         rows(120, 80, false, false, [](P d, P, P) { R::Memset(d, true); })},
        {"Run-length Complement",
         rows(120, 80, true, true, [](P d, P s, P) { R::Complement(d, s); })},
        {"Run-length Complement in place",
         rows(120, 80, true, true, [](P d, P, P) { R::Complement(d); })},
        {"Run-length FlipCopyVert",
         rows(120, 80, true, true, [](P d, P s, P) { R::FlipCopyVert(d, s); })},
        {"Run-length FlipCopyVert into none",
         rows(0, 0, true, false, [](P d, P s, P) { R::FlipCopyVert(d, s); })},
        {"Run-length FlipCopyHorz",
         rows(120, 80, false, false, [](P d, P s, P) { R::FlipCopyHorz(d, s); })},
        {"Run-length Copy_FitToDest",
         rows(100, 70, true, true, [](P d, P s, P) { R::Copy_FitToDest(d, s); })},
        {"Run-length ResizeCanvas",
         rows(150, 100, true, true, [](P d, P s, P) { R::ResizeCanvas(d, s, 2 | 32); })},
        {"Run-length AdjustCanvas",
         rows(120, 80, true, true, [](P d, P, P) { R::AdjustCanvas(d, 150, 100, 2 | 32); })},
        {"Run-length AdjustCanvas to none",
         rows(120, 80, false, true, [](P d, P, P) { R::AdjustCanvas(d, 0, 100, 0); })},
        {"Run-length CopyRect",
         rows(120, 80, true, true, [](P d, P s, P) { R::CopyRect(10, 5, 60, 40, d, 20, 10, s); })},
        {"Run-length Or", rows(120, 80, true, true, [](P d, P s, P) { R::Or(d, s); })},
        {"Run-length Or into both",
         rows(120, 80, true, true, [](P d, P s, P) { R::Or_FillDestAndSource(d, s); })},
        {"Run-length And", rows(120, 80, false, false, [](P d, P s, P) { R::And(d, s); })},
        {"Run-length And into none", rows(0, 0, true, false, [](P d, P s, P) { R::And(d, s); })},
        {"Run-length size of an empty record",
         rows(0, 0, true, false, [](P d, P s, P) { R::ForceEqualSizeAndTypeIfDestEmpty(d, s); })},
        {"Run-length Copy_2x",
         rows(120, 80, true, true, [](P d, P s, P b) { R::Copy_2x(d, b, s); })},
        {"Binary AdjustCanvas",
         [] {
             // One binary picture and its trace log share a block, as in RunLengthVoid.
             struct S {
                 BinaryPicture pic;
                 TraceLog log;
             };
             // The empty braces value-initialize the log, which runs its constructor and starts
             // the capture.
             auto s = std::shared_ptr<S>(new S{{120, 80, 11}, {}});
             // AdjustCanvas returns nothing, so this call always reports 0 and refusals are read
             // from the log.
             return STrial{[s] {
                               CLxBinPicBufAPI::AdjustCanvas(&s->pic, 150, 100, 2 | 32);
                               return 0;
                           },
                           [s] { return s->pic.Bytes(); }, [s] { return s->log.Refused(); }};
         }},
    };
}

std::vector<SWalkCase> PictureCases()
{
    using A = CLxPicBufAPI;
    // Entries that give no failure list get one in the loop before the return.
    std::vector<SWalkCase> cases = {
        {"Stretch",
         [] {
             // Both sides shrink by factors that are not whole numbers: 96 to 61 and 64 to 45.
             return Into(96, 64, 8, 1, 61, 45, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::Stretch(d, s, CLxPicMemAPI::eLxStretchBSpline);
             });
         }},
        {"ChangeBitDepth",
         [] {
             // An 8-bit, three-component picture is deepened to 12 bits in place. The output is
             // its bytes after the change.
             return InPlace(96, 64, 8, 3, [](SLxPicBuf* p) { return A::ChangeBitDepth(p, 12); });
         }},
        {"ConvertRGBtoIHS",
         [] {
             return Filter(64, 48, 8, 3, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::ConvertRGBtoIHS(d, s);
             });
         }},
        // The wavelet transforms report their refused work as -9.
        {"DenoiseBlind",
         [] {
             // Both -3 and -9 are accepted here, because of the wavelet transforms' -9 status.
             return Filter(64, 64, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::DenoiseBlind(d, s, 3, false, false, 0, 0);
             });
         },
         {-3, -9}},
        {"Convolution",
         [] {
             return Filter(96, 64, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::Convolution(d, s, &A::Square5, 0);
             });
         }},
        {"Convolution twice",
         [] {
             return Filter(96, 64, 12, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::Convolution(d, s, &A::Laplace8, 1, 2);
             });
         }},
        {"Median",
         [] {
             return Filter(96, 64, 8, 3,
                           [](SLxPicBuf* d, const SLxPicBuf* s) { return A::Median(d, s); });
         }},
        {"Erode Oct7 512x384",
         [] {
             return Filter(512, 384, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::Erode(d, s, &A::Oct7);
             });
         }},
        {"Dilate twice",
         [] {
             return Filter(96, 64, 12, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::Dilate(d, s, &A::Square5, 2);
             });
         }},
        {"GradientMorpho",
         [] {
             return Filter(96, 64, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::GradientMorpho(d, s, &A::Oct5);
             });
         }},
        {"DetectPeaks",
         [] {
             return Filter(96, 64, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::DetectPeaks(d, s, &A::Oct5);
             });
         }},
        {"RegionalMaxima",
         [] {
             return Filter(96, 64, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::RegionalMaxima(d, s, &A::Square3);
             });
         }},
        {"Delineate",
         [] {
             return Filter(96, 64, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::Delineate(d, s, 2, 1, 10);
             });
         }},
        {"DistanceFunction",
         [] {
             // The last argument is 0, and PaintObjects then sets every pixel of the single
             // component to 0 or 65535. The distance function works on that mask alone.
             auto pic = std::make_shared<Picture>(96, 64, 16, 1, 0);
             PaintObjects(*pic, 5);
             return STrial{[pic] { return A::DistanceFunction(&*pic, 16); },
                           [pic] { return pic->Bytes(); }};
         }},
        {"Threshold",
         [] {
             struct S {
                 Picture src;
                 BinaryPicture dst;
             };
             // The source is an 8-bit picture, and the destination is a binary picture of the same
             // size with samples of its own.
             auto s = std::shared_ptr<S>(new S{{96, 64, 8, 1, 11}, {96, 64, 29}});
             return STrial{[s] { return A::Threshold(&s->dst, &s->src, 40, 200); },
                           [s] { return s->dst.Bytes(); }};
         }},
        {"MultConst",
         [] {
             return Filter(96, 64, 12, 3, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 // There are three factors, one for each of the three components.
                 const double values[] = {1.5, 0.5, 2.0};
                 return A::MultConst(d, s, values);
             });
         }},
        {"AbsDif",
         [] {
             // a and b are different pictures, so the result depends on both of them.
             return Two(96, 64, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* a, const SLxPicBuf* b) {
                 return A::AbsDif(d, a, b);
             });
         }},
        {"Autocontrast",
         [] {
             return Filter(96, 64, 8, 3, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::Autocontrast(d, s, 0.01, 0.01, 7);
             });
         }},
        {"Contrast",
         [] {
             return Filter(96, 64, 12, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::Contrast(d, s, 4, 10, 3000, 0.7);
             });
         }},
        // Its header gives -9 for refused envelopes.
        {"BackgroundSubtraction",
         [] {
             // Only -9 is accepted for this entry.
             return Filter(96, 64, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::BackgroundSubtraction(d, s, 1.0, 0);
             });
         },
         {-9}},
        {"RotateBuf_LIN",
         [] {
             return Filter(96, 64, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::RotateBuf_LIN(d, s, 30.0);
             });
         }},
        {"SmoothSquare",
         [] {
             return Filter(96, 64, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 return A::SmoothSquare(d, s, 15);
             });
         }},
        {"LocalContrast",
         [] {
             return Filter(96, 64, 8, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 int size = 8;
                 return A::LocalContrast(d, s, size, 1.5, true);
             });
         }},
        {"Hilbert",
         [] {
             return Filter(64, 48, 8, 1,
                           [](SLxPicBuf* d, const SLxPicBuf* s) { return A::Hilbert(d, s, 30.0); });
         }},
        {"Fourier convolution",
         [] {
             // The kernel is allocated and filled while the trial is made, not inside the call. op
             // captures the shared_ptr, so the kernel stays alive through the call.
             auto kernel = std::make_shared<SLxKernelMatrix>();
             SLxKernelMatrix::Alloc(kernel.get(), 5, 5);
             SLxKernelMatrix::GeneratorGaussian(kernel.get());
             return Filter(64, 48, 8, 1, [kernel](SLxPicBuf* d, const SLxPicBuf* s) {
                 return CLxFloatPicBufAPI::ConvolutionWithFFT(d, s, kernel.get(), false);
             });
         }},
        {"FFT_Image",
         [] {
             struct S {
                 Picture src;
                 FloatPicture amplitude, phase;
             };
             // The amplitude and phase pictures start out default. They are then re-initialized to
             // 48 x 40 to match src before any call.
             auto s = std::shared_ptr<S>(new S{{48, 40, 8, 1, 11}, {}, {}});
             CLxFloatPicBufAPI::Reinit(&s->amplitude, 48, 40, 0, 1, true);
             CLxFloatPicBufAPI::Reinit(&s->phase, 48, 40, 0, 1, true);
             // Both results make up the output, so a write into only one of them still shows.
             return STrial{
                 [s] { return CLxFloatPicBufAPI::FFT_Image(&s->amplitude, &s->phase, &s->src); },
                 [s] { return s->amplitude.Bytes() + s->phase.Bytes(); }};
         }},
        {"Binary opening",
         [] {
             // The opening is given 2 as its count argument, with src and dst of equal size.
             return BinaryOp(120, 80, [](SLxBinPicBuf* d, const SLxBinPicBuf* s) {
                 return CLxBinPicBufAPI::Open5x5Oct_Count(d, s, 2);
             });
         }},
        // The flood marks its way in the destination, and goes on without
        // the spans it could not keep.
        {"Binary FillHoles",
         [] {
             // Only -3 is accepted for FillHoles. The header comment explains why refused spans do
             // not stop it.
             return BinaryOp(120, 80, [](SLxBinPicBuf* d, const SLxBinPicBuf* s) {
                 return CLxBinPicBufAPI::FillHoles(d, s);
             });
         },
         {-3}},
        {"Binary Thinning",
         [] {
             return BinaryOp(120, 80, [](SLxBinPicBuf* d, const SLxBinPicBuf* s) {
                 return CLxBinPicBufAPI::Thinning(d, s, 17, 1, 5, 1);
             });
         }},
        // The run-length family builds its results apart and hands them
        // over whole; its targets start with objects of their own.
        {"Run-length objects",
         [] {
             struct S {
                 BinaryPicture src;
                 RunLengthPicture dst;
             };
             // The destination starts at 100 x 70 with objects of its own. The source is 120 x 80,
             // so a result that is handed over changes both the size and the objects.
             auto s = std::shared_ptr<S>(new S{{120, 80, 11}, {100, 70, 29}});
             return STrial{
                 [s] { return CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(&s->dst, &s->src); },
                 [s] { return s->dst.Bytes(); }};
         },
         {-3, -9}},
        // Destinations that hold these very objects, hidden: their areas
        // serve again, and change hands only with a whole result.
        {"Run-length objects into their own area",
         [] {
             struct S {
                 BinaryPicture src;
                 RunLengthPicture dst;
             };
             // dst has src's shape and last argument. Hide then marks every one of its objects, so
             // that a relabelling shows in the record.
             auto s = std::shared_ptr<S>(new S{{120, 80, 11}, {120, 80, 11}});
             Hide(&s->dst.rec);
             // Releasing the blocks kept by the thread after setup means the call has to ask for
             // its working blocks again, inside the walk.
             lxpic::ReleaseThreadKept();
             return STrial{
                 [s] { return CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(&s->dst, &s->src); },
                 [s] { return s->dst.Record(); }};
         },
         {-3, -9}},
        {"Run-length erode into its own areas",
         [] {
             struct S {
                 RunLengthPicture src, dst, work;
             };
             auto s = std::shared_ptr<S>(new S{{120, 80, 11}, {120, 80, 29}, {120, 80, 31}});
             // An erode outside the trial first gives dst and work a real result, which is then
             // hidden. The walked erode therefore writes into areas that already hold objects.
             CLxRLEPicBufAPI::Erode3x3(&s->dst, &s->src, &s->work);
             Hide(&s->dst.rec);
             Hide(&s->work.rec);
             lxpic::ReleaseThreadKept();
             // Both written records are shown, so a failure that changed only one of them shows
             // up.
             return STrial{[s] { return CLxRLEPicBufAPI::Erode3x3(&s->dst, &s->src, &s->work); },
                           [s] { return s->dst.Record() + s->work.Record(); }};
         },
         {-3, -9}},
        {"Run-length Smooth",
         [] {
             struct S {
                 RunLengthPicture src, dst;
             };
             auto s = std::shared_ptr<S>(new S{{120, 80, 11}, {120, 80, 29}});
             return STrial{[s] { return CLxRLEPicBufAPI::Smooth(&s->dst, &s->src); },
                           [s] { return s->dst.Bytes(); }};
         },
         {-3, -9}},
        // Two written pictures: both or neither.
        {"Run-length erode and work",
         [] {
             struct S {
                 RunLengthPicture src, dst, work;
             };
             auto s = std::shared_ptr<S>(new S{{120, 80, 11}, {120, 80, 29}, {120, 80, 31}});
             // With fresh targets, the bytes of dst and work are both compared.
             return STrial{[s] { return CLxRLEPicBufAPI::Erode3x3(&s->dst, &s->src, &s->work); },
                           [s] { return s->dst.Bytes() + s->work.Bytes(); }};
         },
         {-3, -9}},
        {"Run-length cut",
         [] {
             struct S {
                 RunLengthPicture src, dst;
             };
             auto s = std::shared_ptr<S>(new S{{120, 80, 11}, {120, 80, 29}});
             return STrial{
                 [s] { return CLxRLEPicBufAPI::CutRectangle(&s->dst, &s->src, 13, 9, 90, 60); },
                 [s] { return s->dst.Bytes(); }};
         },
         {-9}},
        {"Run-length Rotate",
         [] {
             struct S {
                 RunLengthPicture src, dst;
             };
             // A 120 x 80 source is rotated into a 100 x 90 destination that starts with objects
             // of its own.
             auto s = std::shared_ptr<S>(new S{{120, 80, 11}, {100, 90, 29}});
             return STrial{[s] { return CLxRLEPicBufAPI::Rotate(&s->dst, &s->src, 30.0, false); },
                           [s] { return s->dst.Record(); }};
         },
         {-3, -9}},
        {"Run-length SetPixel",
         [] {
             // One record is both the input and the result. Kept blocks are released after it is
             // built, so the call's own requests are walked.
             auto rec = std::make_shared<RunLengthPicture>(120, 80, 11);
             lxpic::ReleaseThreadKept();
             return STrial{[rec] { return CLxRLEPicBufAPI::SetPixel(&rec->rec, 60, 40, true); },
                           [rec] { return rec->Record(); }};
         }},
        {"Run-length ShiftRotateUp",
         [] {
             struct S {
                 RunLengthPicture src, dst;
             };
             auto s = std::shared_ptr<S>(new S{{120, 80, 11}, {120, 80, 29}});
             return STrial{[s] { return CLxRLEPicBufAPI::ShiftRotateUp(&s->dst, &s->src, 7); },
                           [s] { return s->dst.Record(); }};
         },
         {-9}},
        {"Run-length MakeUnion",
         [] {
             struct S {
                 RunLengthPicture a, b, dst;
             };
             auto s = std::shared_ptr<S>(new S{{120, 80, 11}, {120, 80, 17}, {120, 80, 29}});
             return STrial{[s] {
                               // The sources are passed as an array of two record pointers, and
                               // the count 2 matches the array.
                               SLxRLEPicBuf* const all[] = {&s->a.rec, &s->b.rec};
                               return CLxRLEPicBufAPI::MakeUnion(&s->dst, all, 2);
                           },
                           [s] { return s->dst.Record(); }};
         },
         {-9}},
        {"Run-length Stretch",
         [] {
             struct S {
                 RunLengthPicture src, dst;
             };
             // The destination is larger on both sides than the 120 x 80 source.
             auto s = std::shared_ptr<S>(new S{{120, 80, 11}, {200, 150, 29}});
             return STrial{[s] { return CLxRLEPicBufAPI::Stretch(&s->dst, &s->src); },
                           [s] { return s->dst.Record(); }};
         },
         {-9}},
        {"Run-length label in place",
         [] {
             // false makes the record unpainted, as dstPainted does in RunLengthVoid. The call
             // labels that record in place.
             auto rec = std::make_shared<RunLengthPicture>(120, 80, 11, false);
             return STrial{[rec] { return CLxRLEPicBufAPI::ConvertRLEToPaintedRLE(&rec->rec); },
                           [rec] { return rec->Bytes(); }};
         },
         {-9}},
        // Labels in place. A comb whose bar touches 650 teeth holds more
        // pending stretches than a fill starts with, after discs that are
        // labelled first.
        {"PaintAllObjects",
         [] {
             // The picture is 1400 pixels wide, to make room for the comb drawn below.
             auto pic = std::make_shared<Picture>(1400, 80, 16, 1, 0);
             // The discs come from seed 7. The loops below overwrite rows 50 to 79 from x = 100
             // on.
             PaintObjects(*pic, 7);
             // Rows 77 to 79 are fully set and form the bar. In rows 50 to 76 only even x is set,
             // giving the teeth from 100 to 1398: (1398 - 100) / 2 + 1 = 650 teeth.
             for (uint32_t y = 50; y < 80; ++y)
                 for (uint32_t x = 100; x < 1400; ++x)
                     pic->Set(x, y, 0, y >= 77 || x % 2 == 0 ? 65535 : 0);
             return STrial{[pic] { return CLxPicMeasAPI::PaintAllObjects(&*pic, 8); },
                           [pic] { return pic->Bytes(); }};
         }},
        {"Raw-memory Stretch",
         [] {
             return Into(96, 64, 8, 3, 150, 101, 8, 3, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 // Geometry is taken from the SLxPicBuf fields. The source rectangle starts at 0,
                 // 0 and spans the whole source, so all of it is stretched into 150 x 101.
                 return CLxPicMemAPI::Stretch(d->pData, 3, d->uiWidthBytes, 8, d->uiWidth,
                                              d->uiHeight, s->pData, s->uiWidthBytes, s->uiHeight,
                                              0, 0, s->uiWidth, s->uiHeight,
                                              CLxPicMemAPI::eLxStretchTriangle);
             });
         }},
        {"Raw-memory Rotate",
         [] {
             return Into(96, 64, 16, 1, 80, 80, 16, 1, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 // The background sample is passed by address, and its value 7 is the same for
                 // every trial.
                 const uint16_t background = 7;
                 return CLxPicMemAPI::Rotate(d->pData, d->uiWidthBytes, d->uiWidth, d->uiHeight,
                                             s->pData, s->uiWidthBytes, s->uiWidth, s->uiHeight, 1,
                                             16, 33.0, &background, CLxPicMemAPI::eLxStretchBSpline,
                                             true);
             });
         }},
        {"Raw-memory annotation blend",
         [] {
             return Into(96, 64, 8, 3, 96, 64, 8, 3, [](SLxPicBuf* d, const SLxPicBuf* s) {
                 // Source and destination have the same size and format, so the blend reads and
                 // writes matching rows.
                 return CLxPicMemAPI::BlendColorWithAnnotation(d->pData, d->uiWidthBytes, s->pData,
                                                               s->uiWidthBytes, d->uiWidth,
                                                               d->uiHeight, 0, 77);
             });
         }},
    };
    // The helpers that return nothing keep their records whole or as they
    // were, and say so in a trace record.
    for (SWalkCase& c : VoidCases())
        cases.push_back(std::move(c));
    // Every other family reports a refused block as -3.
    for (SWalkCase& c : cases)
        if (c.failures.empty())
            c.failures = {-3};
    // The default is filled in after the void cases are appended, so they get {-3} as well.
    // Entries that gave their own list keep it.
    return cases;
}

class RefusedPictureBlocks : public ::testing::TestWithParam<SWalkCase>
{
};

TEST_P(RefusedPictureBlocks, FailCleanlyOrSucceed)
{
    // No block count is passed, unlike the 1000 used by the formatting and local-time walks.
    ExpectCleanWalk(GetParam());
}

// CaseName turns each case's name into the instance name, so a failing family is reported by that
// name.
INSTANTIATE_TEST_SUITE_P(Families, RefusedPictureBlocks, ::testing::ValuesIn(PictureCases()),
                         CaseName);

} // namespace
