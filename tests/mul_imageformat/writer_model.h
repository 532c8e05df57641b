// A reference model of the output document's contract and the calls a
// test makes of it (writer_model_run.h makes them and judges). The model
// keeps the writer's state (road, attributes, loops, frames stored and
// given, records, custom data, how it ended); Rule gives, for each call in
// each state, the statuses it may answer and its effect. Each rule that a
// text leaves open is marked "open:" where it is decided.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_metaformats/LxPicturePlanes.h"
#include "gnr_system/LxByteArray.h"
#include "gnr_system/string/LxString.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"
#include "gnr_vu2ziz/LxJp2OutputFile.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxImageFormat.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/common/LxDocumentModel.h"
#include "mul_imageformat/common/LxExperimentDepth.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "test_support.h"

namespace lxmodel
{

namespace fs = std::filesystem;

enum class EFormat : uint8_t { Qx2, Jp2 };

// How the writer is made, and what its path holds before.
enum class ERoad : uint8_t {
    Qx2New,
    Jp2New,
    Qx2OverQx2,
    Jp2OverQx2,
    Qx2OverJp2,
    Jp2OverJp2, // given no frame at all, its Close edits the document
    FactoryQx2OverQx2,
    FactoryJp2OverJp2,
    Qx2Append,
    FactoryQx2Append,
    CopyNew, // the copying writer of the stored document, to a new path
    CopyOverQx2,
    CopyOverJp2,
    // A QX2 writer of the temporary file another writer (the test, as the
    // copying writer does) made for a new path and puts in place.
    Qx2Temporary,
    // LX_CreateQx2OutputFile with append at a path holding nothing: a new
    // document.
    Qx2AppendNew,
};
constexpr ERoad kRoads[] = {
    ERoad::Qx2New,      ERoad::Jp2New,           ERoad::Qx2OverQx2,        ERoad::Jp2OverQx2,
    ERoad::Qx2OverJp2,  ERoad::Jp2OverJp2,       ERoad::FactoryQx2OverQx2, ERoad::FactoryJp2OverJp2,
    ERoad::Qx2Append,   ERoad::FactoryQx2Append, ERoad::CopyNew,           ERoad::CopyOverQx2,
    ERoad::CopyOverJp2, ERoad::Qx2Temporary,     ERoad::Qx2AppendNew};

inline const char* Name(ERoad r)
{
    switch (r) {
    case ERoad::Qx2New:
        return "Qx2New";
    case ERoad::Jp2New:
        return "Jp2New";
    case ERoad::Qx2OverQx2:
        return "Qx2OverQx2";
    case ERoad::Jp2OverQx2:
        return "Jp2OverQx2";
    case ERoad::Qx2OverJp2:
        return "Qx2OverJp2";
    case ERoad::Jp2OverJp2:
        return "Jp2OverJp2";
    case ERoad::FactoryQx2OverQx2:
        return "FactoryQx2OverQx2";
    case ERoad::FactoryJp2OverJp2:
        return "FactoryJp2OverJp2";
    case ERoad::Qx2Append:
        return "Qx2Append";
    case ERoad::FactoryQx2Append:
        return "FactoryQx2Append";
    case ERoad::CopyNew:
        return "CopyNew";
    case ERoad::CopyOverQx2:
        return "CopyOverQx2";
    case ERoad::CopyOverJp2:
        return "CopyOverJp2";
    case ERoad::Qx2Temporary:
        return "Qx2Temporary";
    case ERoad::Qx2AppendNew:
        return "Qx2AppendNew";
    }
    return "?";
}

inline bool Copying(ERoad r)
{
    return r == ERoad::CopyNew || r == ERoad::CopyOverQx2 || r == ERoad::CopyOverJp2;
}
// The QX2 format object's CreateOutputImageFile adds to a document at its
// path, as CreateOutputImageFileAppend does.
inline bool Appending(ERoad r)
{
    return r == ERoad::Qx2Append || r == ERoad::FactoryQx2Append || r == ERoad::FactoryQx2OverQx2;
}
inline EFormat WriterFormat(ERoad r)
{
    switch (r) {
    case ERoad::Jp2New:
    case ERoad::Jp2OverQx2:
    case ERoad::Jp2OverJp2:
    case ERoad::FactoryJp2OverJp2:
    case ERoad::CopyOverJp2:
        return EFormat::Jp2;
    default:
        return EFormat::Qx2;
    }
}
// The format of the document at the path before the run, if any.
inline std::optional<EFormat> OldFormat(ERoad r)
{
    switch (r) {
    case ERoad::Qx2New:
    case ERoad::Jp2New:
    case ERoad::CopyNew:
    case ERoad::Qx2Temporary:
    case ERoad::Qx2AppendNew:
        return std::nullopt;
    case ERoad::Qx2OverJp2:
    case ERoad::Jp2OverJp2:
    case ERoad::FactoryJp2OverJp2:
    case ERoad::CopyOverJp2:
        return EFormat::Jp2;
    default:
        return EFormat::Qx2;
    }
}
// A JPEG 2000 writer over a JPEG 2000 document: given no frame, it edits.
inline bool Editing(ERoad r)
{
    return r == ERoad::Jp2OverJp2 || r == ERoad::FactoryJp2OverJp2;
}

// ---- Shapes, frames, loops and records -------------------------------

struct SShape {
    uint32_t width = 3, height = 2, comps = 1, bytes = 1, significant = 8;
    int32_t compression = LX_COMPRESSION_LOSSLESS;
    uint32_t Row() const { return width * comps * bytes; }
    size_t Size() const { return size_t(Row()) * height; }
    // Two shapes that store the same frames (QX2 also the same storage).
    bool Same(const SShape& o, EFormat f) const
    {
        return width == o.width && height == o.height && comps == o.comps && bytes == o.bytes &&
               significant == o.significant && (f == EFormat::Jp2 || compression == o.compression);
    }
};

// The stored document every road but a new path starts from.
constexpr uint32_t kStored = 4;
inline double StoredTime(uint32_t f)
{
    return 100.0 * (f + 1);
}
const char16_t kStoredItem[] = u"Before";
const std::vector<uint8_t> kStoredItemBytes = {1, 2, 3};

enum class EAttr : uint8_t {
    Same,
    OtherSize,
    Depth,
    Components,
    Significant,
    Storage,
    OddStride,
    ShortStride,
    CountBelow, // uiSequenceCount below, at and above the stored count
    CountAt,
    CountAbove,
    TwoComponents, // frames of 2 and of 4 components: a channel each
    FourComponents,
};
constexpr int kAttrs = 13;

struct SAttr {
    SShape shape;
    uint32_t stride = 3;
    uint32_t declared = 0;
};

inline SAttr AttrOf(EAttr v)
{
    SAttr a;
    switch (v) {
    case EAttr::Same:
        break;
    case EAttr::OtherSize:
        a.shape.width = 5;
        break;
    case EAttr::Depth:
        a.shape.bytes = 2;
        a.shape.significant = 16;
        break;
    case EAttr::Components:
        a.shape.comps = 3;
        break;
    case EAttr::Significant:
        a.shape.significant = 6;
        break;
    case EAttr::Storage:
        a.shape.compression = LX_COMPRESSION_NONE;
        break;
    case EAttr::OddStride:
        a.stride = 5;
        return a;
    case EAttr::ShortStride:
        a.stride = 2;
        return a;
    case EAttr::CountBelow:
        a.declared = kStored - 2;
        break;
    case EAttr::CountAt:
        a.declared = kStored;
        break;
    case EAttr::CountAbove:
        a.declared = kStored + 5;
        break;
    case EAttr::TwoComponents:
        a.shape.comps = 2;
        break;
    case EAttr::FourComponents:
        a.shape.comps = 4;
        break;
    }
    a.stride = a.shape.Row();
    return a;
}

inline SLxImageAttributes Attributes(const SAttr& a)
{
    SLxImageAttributes r{};
    r.uiWidth = a.shape.width;
    r.uiHeight = a.shape.height;
    r.uiComp = a.shape.comps;
    r.uiBpcInMemory = uint8_t(a.shape.bytes * 8);
    r.uiBpcSignificant = uint8_t(a.shape.significant);
    r.uiWidthBytes = a.stride;
    r.uiSequenceCount = a.declared;
    r.eCompression = a.shape.compression;
    return r;
}

// The samples of a frame of seed, within the significant bits, packed.
inline std::vector<uint8_t> Pixels(const SShape& s, uint32_t seed)
{
    std::vector<uint8_t> bytes(s.Size());
    uint32_t state = 2654435761u * (seed + 7);
    for (size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        uint8_t b = uint8_t(state >> 24);
        const bool high = s.bytes == 1 || i % 2 == 1; // little-endian samples
        if (high)
            b = uint8_t(b >> (s.bytes * 8 - s.significant));
        bytes[i] = b;
    }
    return bytes;
}

// The packed rows at stride, the gap between rows filled.
inline std::vector<uint8_t> Strided(const SShape& s, const std::vector<uint8_t>& packed,
                                    uint32_t stride)
{
    std::vector<uint8_t> out(size_t(std::max(stride, s.Row())) * s.height, 0xEE);
    for (uint32_t y = 0; y < s.height; ++y)
        std::copy_n(packed.begin() + ptrdiff_t(y) * s.Row(), s.Row(),
                    out.begin() + ptrdiff_t(y) * stride);
    return out;
}

enum class ELoops : uint8_t {
    Covering, // time 6: covers the stored frames and two more
    Grown,    // time 8
    Reshaped, // time 2 x Z 3: the stored frames at other places
    Short,    // time 2
    Zero,     // time 0
    AsStored, // time 4
    Nested,   // time 3 x Z 3
    // A channel level of one channel per component of the attributes in
    // force (one before any), under time 3, and under time 2 x Z 2.
    TimeChannels,
    TimeZChannels,
    // Chains of time loops (the outermost of 6 points, the others of 1)
    // about the depth the readers read back.
    Chain125,
    Chain126,
    Chain127,
    Chain128,
};
constexpr int kLoopKinds = 13;

struct SLoop {
    uint32_t type; // as IJp2InputFile::GetLoopType: 1 time, 2 Z, 3 channels
    uint32_t count;
};

inline std::vector<SLoop> Chain(uint32_t levels)
{
    std::vector<SLoop> loops(levels, SLoop{1, 1});
    loops[0].count = 6;
    return loops;
}

// channels: the channel level's, where the kind has one.
inline std::vector<SLoop> LoopsOf(ELoops v, uint32_t channels = 1)
{
    switch (v) {
    case ELoops::Covering:
        return {{1, 6}};
    case ELoops::Grown:
        return {{1, 8}};
    case ELoops::Reshaped:
        return {{1, 2}, {2, 3}};
    case ELoops::Short:
        return {{1, 2}};
    case ELoops::Zero:
        return {{1, 0}};
    case ELoops::AsStored:
        return {{1, kStored}};
    case ELoops::Nested:
        return {{1, 3}, {2, 3}};
    case ELoops::TimeChannels:
        return {{1, 3}, {3, channels}};
    case ELoops::TimeZChannels:
        return {{1, 2}, {2, 2}, {3, channels}};
    case ELoops::Chain125:
        return Chain(125);
    case ELoops::Chain126:
        return Chain(126);
    case ELoops::Chain127:
        return Chain(127);
    case ELoops::Chain128:
        return Chain(128);
    }
    return {};
}

// The channels of a channel level, 0 without one.
inline uint32_t ChannelLevel(const std::vector<SLoop>& loops)
{
    for (const SLoop& l : loops)
        if (l.type == 3)
            return l.count;
    return 0;
}

// The tree of the loops; the caller frees it with FreeRecursive.
inline SLxExperiment* Tree(const std::vector<SLoop>& loops)
{
    SLxExperiment* root = nullptr;
    SLxExperiment** slot = &root;
    for (size_t i = 0; i < loops.size(); ++i) {
        SLxExperiment::Alloc(slot);
        const bool last = i + 1 == loops.size();
        if (loops[i].type == 1) {
            SLxExperiment::Init(**slot, SLxExperiment::eEtTime, true, loops[i].count, 0,
                                last ? 0 : 1);
            (*slot)->uLoopPars.sTimeLoop.dPeriod = 1000.0;
        } else if (loops[i].type == 3) {
            // Channels of one component each.
            SLxExperiment::Init(**slot, SLxExperiment::eEtSpect, true, loops[i].count, 0,
                                last ? 0 : 1);
            for (uint32_t p = 0; p < loops[i].count; ++p)
                (*slot)->uLoopPars.sSpectLoop.pPlaneDesc[p].uiCompCount = 1;
        } else {
            SLxExperiment::Init(**slot, SLxExperiment::eEtZStack, true, loops[i].count, 0,
                                last ? 0 : 1);
            (*slot)->uLoopPars.sZStackLoop.dZHome = 10.0;
            (*slot)->uLoopPars.sZStackLoop.dZStep = 1.0;
            (*slot)->uLoopPars.sZStackLoop.dZLow = 9.0;
            (*slot)->uLoopPars.sZStackLoop.dZHigh = 11.0;
        }
        if (!last)
            slot = &(*slot)->ppNextLevelEx[0];
    }
    return root;
}

// The frames the loops place, as the document model counts them (a
// channel level places none).
inline uint64_t Count(const std::vector<SLoop>& loops)
{
    SLxExperiment* tree = Tree(loops);
    const uint64_t n = LX_LoopFrames(tree);
    SLxExperiment::FreeRecursive(tree);
    return n;
}

// Planes of a record: none, one of 1 component, one of 3, two planes that
// do not add up to the list's count, or two and four planes of 1.
enum class EPlanes : uint8_t { None, One, Three, Bad, Two, Four };
constexpr int kPlaneKinds = 6;

// The planes of a record and the components they describe (0: none).
inline uint32_t PlaneCount(EPlanes p)
{
    return p == EPlanes::None                       ? 0
           : p == EPlanes::Bad || p == EPlanes::Two ? 2
           : p == EPlanes::Four                     ? 4
                                                    : 1;
}
inline uint32_t PlaneComps(EPlanes p)
{
    return p == EPlanes::None   ? 0
           : p == EPlanes::One  ? 1
           : p == EPlanes::Two  ? 2
           : p == EPlanes::Four ? 4
                                : 3;
}

inline void Record(SLxPictureMetadata& md, EPlanes planes, double time)
{
    md.SetToDefault();
    md.dTimeMSec = time;
    if (planes == EPlanes::None)
        return;
    const uint32_t count = PlaneCount(planes);
    SLxPicturePlanes::Alloc(md.sPicturePlanes, count);
    for (uint32_t p = 0; p < count; ++p)
        md.sPicturePlanes.sPlane[p].uiCompCount = 1;
    md.sPicturePlanes.sPlane[0].uiCompCount = planes == EPlanes::Three ? 3 : 1;
    md.sPicturePlanes.sPlane[0].sDescription = CLxStringW(u"Given");
    md.sPicturePlanes.uiCompCount = PlaneComps(planes);
}

// The channels of frames of comps components described by no record: one
// per component, a colour frame one.
inline uint32_t DefaultChannels(uint32_t comps)
{
    return comps == 3 ? 1 : comps;
}

// ---- Calls ------------------------------------------------------------

enum class EOp : uint8_t {
    Attributes, // a: EAttr
    Loops,      // a: ELoops
    Record,     // frame, a: EPlanes, value: the time
    Frame,      // frame, a: 1 a null buffer
    Custom,     // a: the item (0 or 1), value: its first byte
    Close,
    Abort,
    CopyInfo,  // a: 0 the source's size and depth, 1 another width, 2 16 bits, 3 a width of 0
    CopyTime,  // frame, value: the time
    CopyWrite, // frame, a: 1 a null buffer
    CopyPlane, // frame: SetModality of that image to the source's own value
    Discard,   // value: DiscardLastFrames of value % 6 frames
};

struct SCall {
    EOp op = EOp::Close;
    uint8_t a = 0;
    uint32_t frame = 0;
    uint32_t value = 0;
};

inline const char16_t* ItemName(uint8_t a)
{
    return a == 0 ? u"ModelItem" : kStoredItem;
}

// Of some, all and more than the frames held, and of none.
inline uint32_t DiscardCount(const SCall& c)
{
    return c.value % 6;
}

// A record's time: values from kTimeClasses on give one of every class
// of double. A time that is no number of milliseconds (an infinity, NaN)
// is no time: the frame shows none.
constexpr uint32_t kTimeClasses = 40;
inline double TimeOf(const SCall& c)
{
    static const double kClasses[] = {0.0,
                                      -0.0,
                                      std::numeric_limits<double>::denorm_min(),
                                      -2.5e-310,
                                      1e300,
                                      -1e300,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN()};
    if (c.value < kTimeClasses)
        return 1000.0 + 7.0 * c.value;
    return kClasses[(c.value - kTimeClasses) % std::size(kClasses)];
}
constexpr uint32_t kTimeClassCount = 9;

inline void Show(const SCall& c, std::ostream& os)
{
    static const char* attrs[] = {"same",          "other size", "depth 16",    "3 components",
                                  "6 significant", "no zlib",    "odd stride",  "short stride",
                                  "count below",   "count at",   "count above", "2 components",
                                  "4 components"};
    static const char* loops[] = {"covering (time 6)",
                                  "grown (time 8)",
                                  "reshaped (time 2 x Z 3)",
                                  "short (time 2)",
                                  "0 points",
                                  "as stored (time 4)",
                                  "nested (time 3 x Z 3)",
                                  "time 3 x a channel per component",
                                  "time 2 x Z 2 x a channel per component",
                                  "a chain of 125",
                                  "a chain of 126",
                                  "a chain of 127",
                                  "a chain of 128"};
    static const char* planes[] = {"no planes",     "planes of 1",
                                   "planes of 3",   "planes not adding up",
                                   "2 planes of 1", "4 planes of 1"};
    switch (c.op) {
    case EOp::Attributes:
        os << "SetImageAttributes(" << attrs[c.a % kAttrs] << ")";
        break;
    case EOp::Loops:
        os << "SetExperiment(" << loops[c.a % kLoopKinds] << ")";
        break;
    case EOp::Record:
        os << "SetImageMetadata(" << c.frame << ", " << TimeOf(c) << " ms, "
           << planes[c.a % kPlaneKinds] << ")";
        break;
    case EOp::Frame:
        os << "SetImageData(" << c.frame << (c.a ? ", null)" : ")");
        break;
    case EOp::Custom:
        os << "SetCustomData(" << (c.a ? "\"Before\"" : "\"ModelItem\"") << ", " << c.value << ")";
        break;
    case EOp::Close:
        os << "Close()";
        break;
    case EOp::Abort:
        os << "Abort()";
        break;
    case EOp::CopyInfo:
        os << "SetImageInfo("
           << (c.a == 0   ? "as the source"
               : c.a == 1 ? "other width"
               : c.a == 2 ? "16 bits"
                          : "width 0")
           << ")";
        break;
    case EOp::CopyTime:
        os << "SetTime(" << c.frame << ", " << TimeOf(c) << ")";
        break;
    case EOp::CopyWrite:
        os << "WriteImage(" << c.frame << (c.a ? ", null)" : ")");
        break;
    case EOp::CopyPlane:
        os << "SetModality(" << c.frame << ")";
        break;
    case EOp::Discard:
        os << "DiscardLastFrames(" << DiscardCount(c) << ")";
        break;
    }
}

// ---- The document a path holds ----------------------------------------

struct SFrame {
    SShape shape;
    uint32_t seed = 0;
    std::optional<double> time;
    // Copying a source of several channels: the seed of each channel's
    // image (one component each), in place of seed.
    std::vector<uint32_t> channelSeeds;
};

// The packed samples of a frame: its channels' images interleaved.
inline std::vector<uint8_t> FramePixels(const SFrame& f);

// Component k of a frame's packed samples.
inline std::vector<uint8_t> ComponentPixels(const SFrame& f, uint32_t k)
{
    const std::vector<uint8_t> all = FramePixels(f);
    const SShape& s = f.shape;
    std::vector<uint8_t> out(size_t(s.width) * s.height * s.bytes);
    for (size_t px = 0; px < size_t(s.width) * s.height; ++px)
        for (uint32_t b = 0; b < s.bytes; ++b)
            out[px * s.bytes + b] = all[(px * s.comps + k) * s.bytes + b];
    return out;
}

inline std::vector<uint8_t> FramePixels(const SFrame& f)
{
    if (f.channelSeeds.empty())
        return Pixels(f.shape, f.seed);
    SShape one = f.shape;
    one.comps = 1;
    std::vector<uint8_t> out(f.shape.Size());
    for (uint32_t k = 0; k < f.shape.comps && k < f.channelSeeds.size(); ++k) {
        const std::vector<uint8_t> channel = Pixels(one, f.channelSeeds[k]);
        for (size_t px = 0; px < size_t(one.width) * one.height; ++px)
            for (uint32_t b = 0; b < one.bytes; ++b)
                out[(px * f.shape.comps + k) * one.bytes + b] = channel[px * one.bytes + b];
    }
    return out;
}

struct SDocument {
    EFormat format = EFormat::Qx2;
    uint32_t channels = 1; // images per frame, as the document reader shows them
    std::map<uint32_t, SFrame> frames;
    std::optional<std::vector<SLoop>> loops; // unjudged when unknown
    bool imagesJudged = true;                // false: the document reader's images unjudged
    // The times the readers give frames never stored (a record the file
    // holds of its own frame, read without a time cache).
    std::map<uint32_t, double> unstoredTimes;
    std::map<std::u16string, std::vector<uint8_t>> custom;
    uint32_t Count() const { return frames.empty() ? 0 : frames.rbegin()->first + 1; }
};

inline SDocument StoredDocument(EFormat format)
{
    SDocument d;
    d.format = format;
    for (uint32_t f = 0; f < kStored; ++f)
        d.frames[f] = {SShape{}, 1000 + f, StoredTime(f), {}};
    d.loops = std::vector<SLoop>{{1, kStored}};
    d.custom[kStoredItem] = kStoredItemBytes;
    return d;
}

// ---- The model ----------------------------------------------------------

enum class EEnd : uint8_t { Open, Closed, Aborted };

struct SModel {
    ERoad road = ERoad::Qx2New;
    std::optional<SAttr> attrs;
    std::optional<uint32_t> boundComps; // planes given before the attributes
    std::optional<std::vector<SLoop>> loops;
    std::map<uint32_t, SFrame> frames;     // stored by this writer
    std::map<uint32_t, SFrame> held;       // copying: frame written, the rest as the source
    std::map<uint32_t, double> records;    // times of records not yet used by a frame
    std::map<uint32_t, bool> planeRecords; // frame: whether its planes were of other than 1
                                           // component
    // QX2: the planes and components of the one record stored; JPEG 2000:
    // each frame's last record's planes.
    std::optional<uint32_t> keptPlanes;
    uint32_t keptComps = 0;
    std::map<uint32_t, uint32_t> lastPlanes;
    // QX2: the frame and time of the one record stored, the first given
    // (one of other components taking its place keeps both); without the
    // time cache, that frame alone reads a time, this one.
    std::optional<std::pair<uint32_t, double>> storedRecord;
    std::map<std::u16string, std::vector<uint8_t>> custom;
    bool frameGiven = false;
    EEnd end = EEnd::Open;
    int closed = 0;
    uint32_t call = 0; // the number of the call, from 1: the seed of its frame
    // Copying: the source's channels, the info set, the frame whose edits
    // are pending, and the frame whose channels are being gathered with the
    // seed of each channel given.
    uint32_t channels = 1;
    std::optional<SShape> copyInfo;
    std::optional<std::pair<uint32_t, double>> copyTime;
    std::optional<uint32_t> gathered;
    std::map<uint32_t, uint32_t> arrived;

    EFormat Format() const { return WriterFormat(road); }
    // The images each frame of comps components shows: the planes of the
    // record the document keeps (a record without planes: one image of
    // every component), or one per component without a record.
    uint32_t Channels(uint32_t comps) const
    {
        // A channel level gives them, whatever the records say.
        if (loops && ChannelLevel(*loops) != 0)
            return ChannelLevel(*loops);
        std::optional<uint32_t> planes = keptPlanes;
        if (Format() == EFormat::Jp2) {
            const auto first = lastPlanes.find(0);
            planes =
                first == lastPlanes.end() ? std::nullopt : std::optional<uint32_t>(first->second);
        }
        if (!planes)
            return DefaultChannels(comps);
        return *planes == 0 ? 1 : *planes;
    }
    uint32_t StoredFrames() const { return Appending(road) ? kStored : 0; }
    // Highest frame stored + 1, the document's included when adding.
    uint32_t Extent() const
    {
        return frames.empty() ? StoredFrames()
                              : std::max(StoredFrames(), frames.rbegin()->first + 1);
    }
    bool AnyStored() const { return !frames.empty() || Appending(road); }
    std::optional<std::vector<SLoop>> Bounds() const
    {
        if (loops)
            return loops;
        if (Appending(road))
            return std::vector<SLoop>{{1, kStored}};
        return std::nullopt;
    }
};

// The statuses a call may give: the refusals that apply (any one of them),
// else 0. The effect is applied only with 0.
using Allowed = std::set<int>;

inline Allowed SetAttributes(SModel& m, const SCall& c)
{
    const SAttr a = AttrOf(EAttr(c.a % kAttrs));
    Allowed no;
    if (m.end != EEnd::Open)
        return {-9};
    const std::optional<SShape> fixed = !m.frames.empty()   ? m.frames.begin()->second.shape
                                        : Appending(m.road) ? std::optional<SShape>(SShape{})
                                                            : std::nullopt;
    if (fixed && !fixed->Same(a.shape, m.Format()))
        no.insert(-4);
    if (m.boundComps && *m.boundComps != a.shape.comps)
        no.insert(-4);
    // A count below the frames stored would hide them.
    if (Appending(m.road) && a.declared != 0 && a.declared < kStored)
        no.insert(-4);
    if (!no.empty())
        return no;
    m.attrs = a;
    return {0};
}

inline bool AppendKeepsPlaces(const std::vector<SLoop>& loops)
{
    return loops.size() == 1 && loops[0].type == 1 && loops[0].count >= kStored;
}

// The loops of a call: a channel level has a channel per component of the
// attributes in force.
inline std::vector<SLoop> LoopsFor(const SModel& m, const SCall& c)
{
    return LoopsOf(ELoops(c.a % kLoopKinds), m.attrs ? m.attrs->shape.comps : 1);
}

inline Allowed SetLoops(SModel& m, const SCall& c)
{
    const std::vector<SLoop> loops = LoopsFor(m, c);
    if (m.end != EEnd::Open)
        return {-9};
    Allowed no;
    if (Count(loops) == 0)
        no.insert(-4);
    // Deeper than the readers read back.
    if (loops.size() > size_t(LX_EXPERIMENT_MAX_CHAIN))
        no.insert(-4);
    // Only frames stored bound the loops; uiSequenceCount does not.
    if (m.AnyStored() && Count(loops) < m.Extent())
        no.insert(-4);
    if (Appending(m.road) && !AppendKeepsPlaces(loops))
        no.insert(-4);
    if (!no.empty())
        return no;
    m.loops = loops;
    return {0};
}

inline Allowed SetRecord(SModel& m, const SCall& c)
{
    const EPlanes planes = EPlanes(c.a % kPlaneKinds);
    if (m.end != EEnd::Open)
        return {-9};
    Allowed no;
    const uint32_t comps = PlaneComps(planes);
    if (planes == EPlanes::Bad)
        no.insert(-4);
    else if (planes != EPlanes::None) {
        if (m.attrs && m.attrs->shape.comps != comps)
            no.insert(-4);
        if (!m.attrs && m.boundComps && *m.boundComps != comps)
            no.insert(-4);
    }
    const std::optional<std::vector<SLoop>> bounds = m.Bounds();
    if (bounds && c.frame >= Count(*bounds))
        no.insert(-4);
    // The appending road adds frames; it changes none of the stored ones.
    if (Appending(m.road) && c.frame < kStored)
        no.insert(-4);
    if (!no.empty())
        return no;
    if (planes != EPlanes::None) {
        if (!m.attrs)
            m.boundComps = comps;
        m.planeRecords[c.frame] = comps != 1;
    }
    // The record the document reader takes its channels from. QX2 stores
    // one record, the first given, which one describing other components
    // replaces; JPEG 2000 keeps each frame's last.
    if (m.Format() == EFormat::Qx2 && !m.storedRecord)
        m.storedRecord = std::make_pair(c.frame, TimeOf(c));
    if (m.Format() == EFormat::Qx2) {
        if (!m.keptPlanes || (comps != 0 && m.keptComps != 0 && comps != m.keptComps)) {
            m.keptPlanes = PlaneCount(planes);
            m.keptComps = comps;
        }
    } else {
        m.lastPlanes[c.frame] = PlaneCount(planes);
    }
    // QX2: a record after its frame's data erases nothing and is kept for
    // the frame given again; a later record replaces an earlier one. JPEG 2000
    // keeps every record until Close: the last one of a frame gives its time.
    if (!m.frames.count(c.frame) || m.Format() == EFormat::Qx2)
        m.records[c.frame] = TimeOf(c);
    else
        m.records[c.frame] = *(m.frames[c.frame].time = TimeOf(c));
    return {0};
}

inline Allowed SetFrame(SModel& m, const SCall& c)
{
    if (m.end != EEnd::Open)
        return {-9};
    m.frameGiven = true;
    Allowed no;
    if (!m.attrs || c.a != 0 || m.attrs->stride < m.attrs->shape.Row())
        no.insert(-4);
    const std::optional<std::vector<SLoop>> bounds = m.Bounds();
    if (bounds && c.frame >= Count(*bounds))
        no.insert(-4);
    if (Appending(m.road) && c.frame < kStored)
        no.insert(-4);
    if (m.Format() == EFormat::Jp2) {
        if (m.frames.empty() && c.frame != 0)
            no.insert(-1500);
        else if (c.frame != m.frames.size())
            no.insert(-1503);
    }
    // QX2 takes a frame given again in place of the one stored.
    if (!no.empty())
        return no;
    SFrame f{m.attrs->shape, m.call, std::nullopt, {}};
    const auto r = m.records.find(c.frame);
    if (r != m.records.end())
        f.time = r->second;
    m.frames[c.frame] = f;
    return {0};
}

inline Allowed SetCustom(SModel& m, const SCall& c)
{
    if (m.end != EEnd::Open)
        return {-9};
    m.custom[ItemName(c.a)] = {uint8_t(c.value), 9, 8};
    return {0};
}

// QX2 keeps every frame given. JPEG 2000 cuts the last frames it holds (its
// frames are 0 to n - 1); the next frame is the first one cut, and a writer
// left with none is one whose frames were all refused. Records stay.
inline Allowed Discard(SModel& m, const SCall& c)
{
    if (m.end != EEnd::Open)
        return {-9};
    if (m.Format() == EFormat::Qx2)
        return {0};
    const uint32_t count = DiscardCount(c);
    if (count > m.frames.size())
        return {-4};
    m.frames.erase(m.frames.lower_bound(uint32_t(m.frames.size()) - count), m.frames.end());
    return {0};
}

// What the path holds after the run: nullopt when it is as it was, byte
// for byte; and Close's status.
struct SOutcome {
    int status = 0;
    std::optional<SDocument> document;
};

inline SOutcome Ending(const SModel& m)
{
    const std::optional<EFormat> old = OldFormat(m.road);
    if (!m.frames.empty()) {
        SDocument d;
        d.format = m.Format();
        if (Appending(m.road))
            d = StoredDocument(EFormat::Qx2);
        for (const auto& f : m.frames)
            d.frames[f.first] = f.second;
        if (!Appending(m.road)) {
            const uint32_t comps = m.frames.begin()->second.shape.comps;
            d.channels = m.Channels(comps);
            // A channel level of other than a channel per component is
            // no document the model describes.
            const uint32_t level = m.loops ? ChannelLevel(*m.loops) : 0;
            d.imagesJudged = level == 0 || level == comps;
        }
        d.loops = m.loops ? m.loops : Appending(m.road) ? d.loops : std::nullopt;
        for (const auto& item : m.custom)
            d.custom[item.first] = item.second;
        return {0, d};
    }
    // Frames given and all refused: as a writer that stored none.
    if (m.frameGiven)
        return {-9, std::nullopt};
    if (Appending(m.road)) {
        if (m.loops && Count(*m.loops) != kStored)
            return {-4, std::nullopt};
        if (m.custom.empty())
            return {0, std::nullopt}; // a writer that changes nothing
        SDocument d = StoredDocument(EFormat::Qx2);
        for (const auto& item : m.custom)
            d.custom[item.first] = item.second;
        return {0, d};
    }
    if (Editing(m.road) && old == EFormat::Jp2) {
        if (m.attrs && !m.attrs->shape.Same(SShape{}, EFormat::Jp2))
            return {-4, std::nullopt};
        if (m.loops && Count(*m.loops) != kStored)
            return {-4, std::nullopt};
        for (const auto& p : m.planeRecords)
            if (p.second)
                return {-4, std::nullopt};
        SDocument d = StoredDocument(EFormat::Jp2);
        if (m.loops)
            d.loops = m.loops;
        // A record of a frame the document lacks reads nowhere.
        for (const auto& r : m.records)
            if (r.first < kStored)
                d.frames[r.first].time = r.second;
        for (const auto& item : m.custom)
            d.custom[item.first] = item.second;
        return {0, d};
    }
    return {-9, std::nullopt};
}

inline Allowed CloseCall(SModel& m, SOutcome& outcome)
{
    if (m.end != EEnd::Open)
        return {m.closed};
    outcome = Ending(m);
    m.end = EEnd::Closed;
    m.closed = outcome.status;
    return {outcome.status};
}

// ---- The copying writer ----------------------------------------------

inline Allowed CopyInfo(SModel& m, const SCall& c)
{
    if (c.a == 3)
        return {0}; // false
    SShape s;
    if (c.a == 1)
        s.width = 5;
    if (c.a == 2) {
        s.bytes = 2;
        s.significant = 16;
    }
    s.comps = m.channels;
    if (!m.frames.empty() && !m.frames.begin()->second.shape.Same(s, m.Format()))
        return {0};
    m.copyInfo = s;
    // Channels gathered in the size set before are dropped.
    m.gathered.reset();
    m.arrived.clear();
    return {1};
}

// c.frame is an image (seq): its frame.
inline Allowed CopyTime(SModel& m, const SCall& c)
{
    m.copyTime = std::make_pair(c.frame / m.channels, TimeOf(c));
    return {1};
}

// c.frame is an image (seq). A plane edit of a frame the source does not
// hold is refused and changes nothing: the edits pending for another frame
// stay. One taken prepares its frame, dropping the edits pending for
// another, as any setter does.
inline Allowed CopyPlane(SModel& m, const SCall& c)
{
    if (c.frame >= kStored * m.channels)
        return {0};
    if (m.copyTime && m.copyTime->first != c.frame / m.channels)
        m.copyTime.reset();
    return {1};
}

// c.frame is an image (seq): channel seq % channels of frame seq / channels.
inline Allowed CopyWrite(SModel& m, const SCall& c)
{
    // A refused image (the caller's error, a frame out of the format's
    // order) changes nothing for other frames, on any source: their edits
    // stay pending; a frame refused at its last channel goes whole. One
    // taken of another frame drops the edits not yet written, and the
    // channels gathered of another frame (reporting false).
    if (!m.copyInfo || c.a != 0 || c.frame >= kStored * m.channels)
        return {0};
    const SModel before = m;
    const uint32_t frame = c.frame / m.channels;
    const bool dropped = m.gathered && *m.gathered != frame;
    if (m.copyTime && m.copyTime->first != frame)
        m.copyTime.reset();
    if (m.channels > 1) {
        if (m.gathered != frame)
            m.arrived.clear();
        m.gathered = frame;
        m.arrived[c.frame % m.channels] = m.call;
        if (m.arrived.size() < m.channels)
            return {dropped ? 0 : 1};
    }
    // JPEG 2000 takes frames in order only; QX2 in any order, a frame
    // given again replacing the one written, with the edits that one
    // carried unless new ones came.
    if (m.Format() == EFormat::Jp2 && frame != m.frames.size()) {
        m = before;
        m.gathered.reset();
        m.arrived.clear();
        return {0};
    }
    SFrame f{*m.copyInfo, m.call, StoredTime(frame), {}};
    for (const auto& channel : m.arrived)
        f.channelSeeds.push_back(channel.second);
    m.gathered.reset();
    m.arrived.clear();
    const auto again = m.frames.find(frame);
    if (again != m.frames.end())
        f.time = again->second.time;
    if (m.copyTime && m.copyTime->first == frame)
        f.time = m.copyTime->second;
    m.copyTime.reset();
    m.frames[frame] = f;
    return {dropped ? 0 : 1};
}

inline SOutcome CopyEnding(const SModel& m)
{
    if (m.frames.empty())
        return {0, std::nullopt};
    SDocument d;
    d.format = m.Format();
    d.channels = m.channels;
    d.frames = m.frames;
    d.loops = std::vector<SLoop>{{1, kStored}};
    if (m.channels > 1)
        d.loops->push_back({3, m.channels});
    return {0, d};
}

// One call: the statuses it may give (bools as 0 and 1), its effect applied.
inline Allowed Rule(SModel& m, const SCall& c, SOutcome& outcome)
{
    switch (c.op) {
    case EOp::Attributes:
        return SetAttributes(m, c);
    case EOp::Loops:
        return SetLoops(m, c);
    case EOp::Record:
        return SetRecord(m, c);
    case EOp::Frame:
        return SetFrame(m, c);
    case EOp::Custom:
        return SetCustom(m, c);
    case EOp::Close:
        return CloseCall(m, outcome);
    case EOp::Abort:
        // Abort leaves the path as it was, except that adding keeps the
        // frames stored, as Close does; a later Close gives what Abort gave.
        if (m.end != EEnd::Open)
            return {-9};
        m.end = EEnd::Aborted;
        outcome = {0, std::nullopt};
        if (Appending(m.road) && !m.frames.empty())
            outcome = Ending(m);
        m.closed = outcome.status;
        return {outcome.status};
    case EOp::CopyInfo:
        return CopyInfo(m, c);
    case EOp::CopyTime:
        return CopyTime(m, c);
    case EOp::CopyWrite:
        return CopyWrite(m, c);
    case EOp::CopyPlane:
        return CopyPlane(m, c);
    case EOp::Discard:
        return Discard(m, c);
    }
    return {};
}

// The end of a run: Release closes a writer still open.
inline SOutcome Released(SModel& m, const SOutcome& outcome)
{
    if (Copying(m.road))
        return CopyEnding(m);
    if (m.end == EEnd::Open) {
        m.end = EEnd::Closed;
        return Ending(m);
    }
    return outcome;
}

} // namespace lxmodel
