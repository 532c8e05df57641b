// Picture records: neighbourhood filters, grey morphology, distance maps and
// labelling.
#include "families.h"
#include "gnr_picture/LxPicMeasAPI.h"
#include "picbuf_records.h"

namespace ohash
{

using PB = CLxPicBufAPI;

namespace
{

// The sizes cover a single pixel, a single row and a single column, as well as uneven rectangles.
const Size kFilterSizes[] = {{1, 1}, {1, 9}, {13, 1}, {3, 3}, {7, 5}, {41, 23}};
// Besides 8 and 16 bits, the depths include 4, 12 and 20, which are not whole bytes.
const uint32_t kFilterBits[] = {4, 8, 12, 16, 20};

// A custom kernel: rows x cols, anchor, pseudo-random weights and mask.
SLxKernel MakeKernel(uint32_t rows, uint32_t cols, Random& rnd, bool fullMask)
{
    // Zero-initialising leaves every weight and mask entry beyond rows*cols at 0.
    SLxKernel k{};
    const char16_t name[] = u"Custom";
    // sizeof counts the terminating null, so the terminator is copied along with the name.
    std::memcpy(k.wszName, name, sizeof name);
    k.uiNRows = rows;
    k.uiNCols = cols;
    // The anchor sits in the middle, rounded down, so a 3x5 kernel anchors at row 1, column 2.
    k.uiCenterRow = rows / 2;
    k.uiCenterCol = cols / 2;
    for (uint32_t i = 0; i < rows * cols; ++i) {
        k.iValues[i] = int32_t(rnd.Below(9)) - 3;
        // Unless fullMask is set, an entry is masked out only when rnd.Below(4) returns 0.
        k.ubMask[i] = fullMask || rnd.Below(4) ? 1 : 0;
    }
    k.uiKind = 23;
    k.uiLast = 1;
    return k;
}

} // namespace

void FamilyPicbufSmoothing(Family& f)
{
    // With a fixed seed, each run draws the same pictures and kernels, so the hashes of two builds
    // can be compared.
    Random rnd(0x8001);
    // The custom kernel is drawn before any picture, so any change to its draws shifts every
    // picture that follows.
    SLxKernel custom = MakeKernel(3, 5, rnd, false);
    struct Named {
        const char* name;
        const SLxKernel* k;
    };
    const Named kernels[] = {{"Square2", &PB::Square2},
                             {"Square3", &PB::Square3},
                             {"Square5", &PB::Square5},
                             {"Oct4", &PB::Oct4},
                             {"Oct5", &PB::Oct5},
                             {"Cross3", &PB::Cross3},
                             {"Laplace8", &PB::Laplace8},
                             {"Sharp", &PB::Sharp},
                             {"HorizontalEdge", &PB::HorizontalEdge},
                             {"custom", &custom}};
    // Each depth, component count and size runs the whole set of cases below against a single
    // source picture.
    for (uint32_t b : kFilterBits)
        for (uint32_t c : {1u, 3u})
            for (const Size& s : kFilterSizes) {
                PicRec src(s.w, s.h, b, c, 3, rnd);
                const std::string at = Fmt("c=%u b=%u %ux%u", c, b, s.w, s.h);
                for (int size : {0, 1, 2, 3, 6}) {
                    // Each case gets a fresh destination, so no case's hash can pick up another
                    // case's output.
                    PicRec dst(s.w, s.h, b, c, 1, rnd);
                    // Size 0 is included so that its status, whether it is refused or not, enters
                    // the hash.
                    f.Case(Fmt("SmoothSquare size=%d ", size) + at);
                    f.Status(PB::SmoothSquare(&dst, &src, size));
                    dst.Hash(f);
                }
                {
                    PicRec dst(s.w, s.h, b, c, 1, rnd);
                    f.Case("Median " + at);
                    f.Status(PB::Median(&dst, &src));
                    dst.Hash(f);
                    // The in-place run works on a copy, so the src used by every later case stays
                    // unchanged.
                    PicRec in(src);
                    f.Case("Median in place " + at);
                    f.Status(PB::Median(&in, &in));
                    in.Hash(f);
                }
                // This gives 3 sizes times 5 modes, or 15 GolayFilter cases per picture.
                for (int32_t size : {3, 5, 7})
                    for (int32_t mode : {0, 1, 2, 3, 4}) {
                        PicRec dst(s.w, s.h, b, c, 1, rnd);
                        f.Case(Fmt("GolayFilter size=%d mode=%d ", size, mode) + at);
                        f.Status(PB::GolayFilter(&dst, &src, size, mode));
                        dst.Hash(f);
                    }
                for (const Named& k : kernels) {
                    for (uint32_t count : {1u, 2u}) {
                        PicRec dst(s.w, s.h, b, c, 1, rnd);
                        f.Case(Fmt("Smooth %s count=%u ", k.name, count) + at);
                        // count 1 calls the overload that takes no count, and count 2 calls the
                        // one that does.
                        f.Status(count == 1 ? PB::Smooth(&dst, &src, k.k)
                                            : PB::Smooth(&dst, &src, k.k, count));
                        dst.Hash(f);
                        // Divisor 0 sits beside 1 and 7 so that its handling also enters the hash.
                        for (int32_t divisor : {0, 1, 7}) {
                            PicRec d2(s.w, s.h, b, c, 1, rnd);
                            f.Case(Fmt("Convolution %s div=%d count=%u ", k.name, divisor, count) +
                                   at);
                            f.Status(count == 1 ? PB::Convolution(&d2, &src, k.k, divisor)
                                                : PB::Convolution(&d2, &src, k.k, divisor, count));
                            d2.Hash(f);
                        }
                    }
                    PicRec d3(s.w, s.h, b, c, 1, rnd);
                    f.Case(Fmt("ConvolutionEx %s ", k.name) + at);
                    f.Status(PB::ConvolutionEx(&d3, &src, k.k, 0));
                    d3.Hash(f);
                    // The required depth has no case of its own, so its value is folded into the
                    // ConvolutionEx case.
                    f.Value(PB::GetConvolReqBpc(k.k, b));
                }
                using Op = int (*)(SLxPicBuf*, const SLxPicBuf*);
                const std::pair<const char*, Op> ops[] = {{"Sharpen", &PB::Sharpen},
                                                          {"SharpenSlightly", &PB::SharpenSlightly},
                                                          {"EdgesDetect", &PB::EdgesDetect}};
                for (const auto& op : ops) {
                    PicRec dst(s.w, s.h, b, c, 1, rnd);
                    f.Case(std::string(op.first) + " " + at);
                    f.Status(op.second(&dst, &src));
                    dst.Hash(f);
                }
                for (int32_t d : {0, 1, 3}) {
                    PicRec dst(s.w, s.h, b, c, 1, rnd);
                    f.Case(Fmt("Relief d=%d ", d) + at);
                    // The second argument is half the first: 0, 0 and 1 for d equal to 0, 1 and 3.
                    f.Status(PB::Relief(&dst, &src, d, d / 2));
                    dst.Hash(f);
                }
                for (int size : {2, 4, 9}) {
                    PicRec dst(s.w, s.h, b, c, 1, rnd);
                    // sz is a copy of size that is handed to LocalContrast and hashed after the
                    // call, so any value the call leaves in it is recorded.
                    int sz = size;
                    f.Case(Fmt("LocalContrast size=%d ", size) + at);
                    // Only size 4 sets the last flag, so both flag settings are covered.
                    f.Status(PB::LocalContrast(&dst, &src, sz, 1.7, size == 4));
                    f.Value(int32_t(sz));
                    dst.Hash(f);
                }
            }
    // Mismatched pictures and unusable kernels.
    PicRec a(9, 7, 8, 1, 0, rnd), b2(9, 8, 8, 1, 0, rnd);
    // A 0x0 kernel serves as the unusable kernel.
    SLxKernel empty = MakeKernel(0, 0, rnd, true);
    f.Case("refused");
    // b2 is one row taller than a, so Median is given pictures of different sizes.
    f.Status(PB::Median(&b2, &a));
    f.Status(PB::Smooth(&a, &a, &empty));
    f.Status(PB::Smooth(&a, &a, nullptr));
    f.Status(PB::Convolution(&a, &a, &PB::Square3, 0, 0));
    // All four statuses belong to the single "refused" case. a is hashed last to record whether
    // any of those calls wrote to it.
    a.Hash(f);
}

void FamilyPicbufMorphology(Family& f)
{
    Random rnd(0x8002);
    // A 4x3 kernel anchors at row 2, column 1, unlike the 3x5 one used for smoothing.
    SLxKernel custom = MakeKernel(4, 3, rnd, false);
    struct Named {
        const char* name;
        const SLxKernel* k;
    };
    const Named kernels[] = {
        {"Square2", &PB::Square2}, {"Square3", &PB::Square3}, {"Square5", &PB::Square5},
        {"Oct4", &PB::Oct4},       {"Oct5", &PB::Oct5},       {"Oct7", &PB::Oct7},
        {"Cross3", &PB::Cross3},   {"Cross5", &PB::Cross5},   {"Lin_45", &PB::Lin_45},
        {"Lin_90", &PB::Lin_90},   {"custom", &custom}};
    using MorphFn = int (*)(SLxPicBuf*, const SLxPicBuf*, const SLxKernel*, uint32_t);
    const std::pair<const char*, MorphFn> ops[] = {{"Erode", &PB::Erode},
                                                   {"Dilate", &PB::Dilate},
                                                   {"Open", &PB::Open},
                                                   {"Close", &PB::Close},
                                                   {"DetectPeaks", &PB::DetectPeaks},
                                                   {"DetectValleys", &PB::DetectValleys},
                                                   {"GradientMorpho", &PB::GradientMorpho},
                                                   {"RegionalMaxima", &PB::RegionalMaxima},
                                                   {"RegionalMinima", &PB::RegionalMinima}};
    for (uint32_t b : kFilterBits)
        for (uint32_t c : {1u, 3u})
            for (const Size& s : kFilterSizes) {
                PicRec src(s.w, s.h, b, c, 2, rnd);
                // FillBlobs runs after construction, so the morphology operations meet shapes
                // rather than only the construction fill.
                src.FillBlobs(rnd);
                const std::string at = Fmt("c=%u b=%u %ux%u", c, b, s.w, s.h);
                for (const Named& k : kernels)
                    for (const auto& op : ops)
                        for (uint32_t count : {1u, 3u}) {
                            // Operations whose names start with R or D (Dilate, the peak and
                            // valley detectors and the regional extrema) run with count 1 only.
                            // That leaves 11 kernels times (4×2 + 5) = 143 cases per picture.
                            if (count == 3 && (op.first[0] == 'R' || op.first[0] == 'D'))
                                continue;
                            PicRec dst(s.w, s.h, b, c, 1, rnd);
                            f.Case(Fmt("%s %s count=%u ", op.first, k.name, count) + at);
                            f.Status(op.second(&dst, &src, k.k, count));
                            dst.Hash(f);
                        }
                {
                    // Erosion works on a copy so that src stays the input for Delineate below.
                    PicRec in(src);
                    f.Case("Erode in place " + at);
                    f.Status(PB::Erode(&in, &in, &PB::Oct5));
                    in.Hash(f);
                    PicRec other(s.w, s.h, b, c, 1, rnd), dst(s.w, s.h, b, c, 1, rnd);
                    f.Case("Substract " + at);
                    f.Status(PB::Substract(&dst, &src, &other));
                    dst.Hash(f);
                }
                for (int32_t size : {1, 2, 3})
                    for (int32_t smoothing : {0, 3}) {
                        PicRec dst(s.w, s.h, b, c, 1, rnd);
                        f.Case(Fmt("Delineate size=%d smoothing=%d ", size, smoothing) + at);
                        // The last argument stays fixed at 9 for every size and smoothing.
                        f.Status(PB::Delineate(&dst, &src, size, smoothing, 9));
                        dst.Hash(f);
                    }
            }
}

void FamilyPicbufDistanceLabels(Family& f)
{
    Random rnd(0x8003);
    const Size sizes[] = {{1, 1}, {1, 11}, {12, 1}, {9, 7}, {48, 31}};
    for (const Size& s : sizes)
        for (uint32_t metric : {3u, 5u, 15u, 16u, 7u}) {
            // A new binary picture and map are drawn for each size and metric, so no metric reuses
            // another's input.
            BinRec bin(s.w, s.h, 1);
            bin.FillShapes(rnd, 10);
            PicRec map(s.w, s.h, 16, 1, 2, rnd);
            f.Case(Fmt("DistanceFunctionFromBinary metric=%u %ux%u", metric, s.w, s.h));
            f.Status(PB::DistanceFunctionFromBinary(&map, &bin, metric));
            map.Hash(f);
            // DistanceFunction runs in place on a copy of the map that the binary call produced,
            // so it processes that output a second time.
            PicRec again(map);
            f.Case(Fmt("DistanceFunction metric=%u %ux%u", metric, s.w, s.h));
            f.Status(PB::DistanceFunction(&again, metric));
            again.Hash(f);
        }
    {
        // Both refusals fall under one case: an 8-bit map, then a 5x5 binary picture against a 9x9
        // map. Only p16 is hashed.
        PicRec p8(9, 9, 8, 1, 0, rnd);
        BinRec small(5, 5, 0);
        f.Case("distance refused");
        f.Status(PB::DistanceFunction(&p8, 3));
        PicRec p16(9, 9, 16, 1, 0, rnd);
        f.Status(PB::DistanceFunctionFromBinary(&p16, &small, 3));
        p16.Hash(f);
    }
    // Labelling of the regions of 65535, and seed fills.
    for (const Size& s : sizes)
        for (unsigned conn : {4u, 8u, 6u}) {
            BinRec bin(s.w, s.h, 0);
            bin.FillShapes(rnd, 12);
            PicRec labels(s.w, s.h, 16, 1, 0, rnd);
            // The distance map only serves to mark the pixels covered by the shapes. Its status is
            // not hashed.
            PB::DistanceFunctionFromBinary(&labels, &bin, 3);
            // Objects 65535, background 0.
            auto* p = static_cast<uint16_t*>(labels.pic.pData);
            // uiSize is in bytes, so halving it gives the number of 16-bit samples that are
            // rewritten.
            for (uint32_t i = 0; i < labels.pic.uiSize / 2; ++i)
                p[i] = p[i] ? 65535 : 0;
            f.Case(Fmt("PaintAllObjects conn=%u %ux%u", conn, s.w, s.h));
            f.Status(CLxPicMeasAPI::PaintAllObjects(&labels, conn));
            labels.Hash(f);
            for (uint32_t b : {8u, 16u, 12u}) {
                PicRec pic(s.w, s.h, b, 1, 1, rnd);
                pic.FillBlobs(rnd);
                uint64_t painted = 0;
                const unsigned x = s.w / 2, y = s.h / 2;
                uint32_t old = 0;
                // old starts at 0, so any bytes of the uint32 beyond SampleBytes(b) stay 0 after
                // the centre sample is copied in.
                std::memcpy(&old,
                            static_cast<uint8_t*>(pic.pic.pData) +
                                size_t(y) * pic.pic.uiWidthBytes + x * SampleBytes(b),
                            SampleBytes(b));
                f.Case(Fmt("Paint conn=%u b=%u %ux%u", conn, b, s.w, s.h));
                // The fill repaints the centre's region with its value's lowest bit flipped, so at
                // least the centre changes. painted receives the count.
                f.Status(CLxPicMeasAPI::Paint(&pic, x, y, old, old ^ 1, conn, painted));
                f.Value(painted);
                // This fill starts from the corner using the value just painted.
                f.Status(CLxPicMeasAPI::PaintUntil(&pic, 0, 0, old ^ 1, 3, conn, painted));
                f.Value(painted);
                // x equal to s.w is one column past the right edge. Only this call's status and
                // the resulting picture are hashed.
                f.Status(CLxPicMeasAPI::Paint(&pic, s.w, 0, 1, 2, conn));
                pic.Hash(f);
            }
        }
}

} // namespace ohash
