// The writer's contract as a table of call sequences, over both formats and
// the three roads (a new path, over a document, adding to a document): each
// row runs its calls, each with the status it must give, and is judged by
// what reads back. A success reads back exactly what was given, frames and
// picture metadata; a refusal gives its status and a log record, and the
// path's document stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_metaformats/LxPicturePlanes.h"
#include "gnr_system/LxByteArray.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "test_support.h"
#include "w32_system/debugging/log_sandbox.h"

namespace
{

namespace fs = std::filesystem;

enum class EFormat { Qx2, Jp2 };

enum class ERoad {
    NewPath,
    OverDocument, // the path holds a document of 2 frames of the base shape
    Adding,       // QX2: that document, added to
};

// The frames' shapes: the base one and one change each.
enum class EShape { Base, OtherSize, OtherDepth, OtherComponents, OtherSignificant };

struct SShape {
    uint32_t width, height, components, bits, significant;
};

SShape ShapeOf(EShape s)
{
    switch (s) {
    case EShape::Base:
        return {8, 8, 1, 8, 8};
    case EShape::OtherSize:
        return {16, 8, 1, 8, 8};
    case EShape::OtherDepth:
        return {8, 8, 1, 16, 16};
    case EShape::OtherComponents:
        return {8, 8, 3, 8, 8};
    case EShape::OtherSignificant:
        return {8, 8, 1, 8, 6};
    }
    return {};
}

SLxImageAttributes Attributes(EShape s)
{
    const SShape shape = ShapeOf(s);
    SLxImageAttributes a{};
    a.uiWidth = shape.width;
    a.uiHeight = shape.height;
    a.uiComp = shape.components;
    a.uiBpcInMemory = uint8_t(shape.bits);
    a.uiBpcSignificant = uint8_t(shape.significant);
    a.uiWidthBytes = shape.width * shape.components * shape.bits / 8;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    return a;
}

// Frame seed of shape s: bytes that do not compress, in the significant
// bits. The document a road starts from has seeds 100 and 101.
std::vector<uint8_t> Frame(EShape s, uint32_t seed)
{
    const SShape shape = ShapeOf(s);
    std::vector<uint8_t> bytes(size_t(shape.width) * shape.height * shape.components * shape.bits /
                               8);
    uint32_t state = 2654435761u * (seed + 1) + uint32_t(s);
    for (size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        uint8_t b = uint8_t(state >> 24);
        // Little-endian samples: the high byte holds the bits past 8.
        if (shape.bits == 16 && i % 2 == 1)
            b = uint8_t(b >> (16 - shape.significant));
        else if (shape.bits == 8)
            b = uint8_t(b >> (8 - shape.significant));
        bytes[i] = b;
    }
    return bytes;
}

// Picture metadata whose planes match the frames' components, or one plane
// too many; none gives a record without planes.
enum class EPlanes { None, Matching, OneTooMany };

void Describe(SLxPictureMetadata& md, EPlanes planes, uint32_t components, const char16_t* name)
{
    md.SetToDefault();
    if (planes == EPlanes::None)
        return;
    const uint32_t count = planes == EPlanes::Matching ? 1 : 2;
    ASSERT_EQ(0, SLxPicturePlanes::Alloc(md.sPicturePlanes, count));
    md.sPicturePlanes.sPlane[0].uiCompCount = components;
    md.sPicturePlanes.sPlane[0].sDescription = CLxStringW(name);
    if (count == 2)
        md.sPicturePlanes.sPlane[1].uiCompCount = 1;
    md.sPicturePlanes.uiCompCount = components + count - 1;
}

enum class EOp {
    Attributes,
    Counted, // the base attributes declaring frame frames (uiSequenceCount)
    Metadata,
    Frame,
    NullFrame,
    Loops, // a time loop of frame points
    Custom,
    Close,
    Abort,
};

struct SStep {
    EOp op;
    EShape shape; // Attributes: the record; Frame: the frame's; Metadata: the frames'
    EPlanes planes;
    uint32_t frame;
    int status;
    const char* record; // a text the call's log record holds (refusals)
};

SStep Attr(EShape s, int status = 0, const char* record = nullptr)
{
    return {EOp::Attributes, s, EPlanes::None, 0, status, record};
}
SStep Meta(EShape s, EPlanes p, uint32_t frame, int status = 0, const char* record = nullptr)
{
    return {EOp::Metadata, s, p, frame, status, record};
}
SStep Data(EShape s, uint32_t frame, int status = 0, const char* record = nullptr)
{
    return {EOp::Frame, s, EPlanes::None, frame, status, record};
}
SStep Close(int status = 0, const char* record = nullptr)
{
    return {EOp::Close, EShape::Base, EPlanes::None, 0, status, record};
}
SStep Counted(uint32_t declared, int status = 0, const char* record = nullptr)
{
    return {EOp::Counted, EShape::Base, EPlanes::None, declared, status, record};
}
SStep NullFrame(uint32_t frame, int status = -4)
{
    return {EOp::NullFrame, EShape::Base, EPlanes::None, frame, status, nullptr};
}
SStep TimeLoop(uint32_t points, int status = 0, const char* record = nullptr)
{
    return {EOp::Loops, EShape::Base, EPlanes::None, points, status, record};
}
SStep Custom(int status = 0)
{
    return {EOp::Custom, EShape::Base, EPlanes::None, 0, status, nullptr};
}
SStep Abort(int status = 0)
{
    return {EOp::Abort, EShape::Base, EPlanes::None, 0, status, nullptr};
}

struct SRow {
    std::string name;
    EFormat format;
    ERoad road;
    std::vector<SStep> steps;
    // What the path holds at the end: frames of shape, seeds 0 .. frames - 1
    // (the stored document's 100 and 101 first when it stays, adding to it
    // or editing it); frames 0 means the path's document as it was, byte
    // for byte.
    EShape shape;
    uint32_t frames;
    // The first plane's description of frame metadataFrame, when not null.
    const char16_t* plane;
    uint32_t metadataFrame;
};

void PrintTo(const SRow& row, std::ostream* out)
{
    *out << row.name;
}

const char* kShapes = "SetImageAttributes refused";
const char* kPlanes = "refused: the picture metadata of frame";
const char* kNoPoint = "has 0 points";
const char* kStoredFrame = "adding never changes a stored frame";
const char* kNoFrame = "no frame was stored";
const char* kEnded = "the writer was closed or aborted";

std::vector<SRow> Rows()
{
    const EFormat q = EFormat::Qx2, j = EFormat::Jp2;
    const ERoad n = ERoad::NewPath, o = ERoad::OverDocument, a = ERoad::Adding;
    const EShape base = EShape::Base, size = EShape::OtherSize, depth = EShape::OtherDepth,
                 comps = EShape::OtherComponents, sig = EShape::OtherSignificant;
    const EPlanes match = EPlanes::Matching, extra = EPlanes::OneTooMany;
    std::vector<SRow> rows;
    for (EFormat f : {q, j}) {
        const bool jp2 = f == j;
        for (ERoad r : {n, o}) {
            const std::string p = std::string(jp2 ? "Jp2" : "Qx2") + (r == n ? "New" : "Over");
            auto name = [&](const char* what) { return p + what; };
            // Attributes again before any frame replace the first ones.
            rows.push_back({name("SizeBeforeFrames"),
                            f,
                            r,
                            {Attr(base), Attr(size), Data(size, 0), Data(size, 1), Close()},
                            size,
                            2,
                            nullptr,
                            0});
            rows.push_back({name("SameAfterFrame"),
                            f,
                            r,
                            {Attr(base), Data(base, 0), Attr(base), Data(base, 1), Close()},
                            base,
                            2,
                            nullptr,
                            0});
            for (EShape other : {size, depth, comps, sig})
                rows.push_back(
                    {name(other == size    ? "SizeAfterFrame"
                          : other == depth ? "DepthAfterFrame"
                          : other == comps ? "ComponentsAfterFrame"
                                           : "SignificantAfterFrame"),
                     f,
                     r,
                     {Attr(base), Data(base, 0), Attr(other, -4, kShapes), Data(base, 1), Close()},
                     base,
                     2,
                     nullptr,
                     0});
            rows.push_back({name("PlanesMatching"),
                            f,
                            r,
                            {Attr(base), Meta(base, match, 0), Data(base, 0), Close()},
                            base,
                            1,
                            u"Given",
                            0});
            rows.push_back({name("PlanesOfThreeMatching"),
                            f,
                            r,
                            {Attr(comps), Meta(comps, match, 0), Data(comps, 0), Close()},
                            comps,
                            1,
                            u"Given",
                            0});
            rows.push_back({name("PlanesOneTooMany"),
                            f,
                            r,
                            {Attr(base), Meta(base, extra, 0, -4, kPlanes), Data(base, 0), Close()},
                            base,
                            1,
                            u"Mono",
                            0});
            // Planes given first bound the attributes that follow.
            rows.push_back({name("PlanesBeforeAttributes"),
                            f,
                            r,
                            {Meta(base, match, 0), Attr(comps, -4, kShapes), Attr(base),
                             Data(base, 0), Close()},
                            base,
                            1,
                            u"Given",
                            0});
        }
    }
    // Adding to a QX2 document: the stored frames' shape, and the planes of
    // their components.
    rows.push_back({"Qx2AddingSame",
                    q,
                    a,
                    {Attr(base), Data(base, 2), Data(base, 3), Close()},
                    base,
                    4,
                    nullptr,
                    0});
    for (EShape other : {size, depth, comps, sig})
        rows.push_back({other == size    ? "Qx2AddingSize"
                        : other == depth ? "Qx2AddingDepth"
                        : other == comps ? "Qx2AddingComponents"
                                         : "Qx2AddingSignificant",
                        q,
                        a,
                        {Attr(other, -4, "the frames of the file added to"), Attr(base),
                         Data(base, 2), Close()},
                        base,
                        3,
                        nullptr,
                        0});
    rows.push_back({"Qx2AddingPlanesOneTooMany",
                    q,
                    a,
                    {Meta(base, extra, 2, -4, kPlanes), Attr(base), Data(base, 2), Close()},
                    base,
                    3,
                    u"Stored",
                    2});
    rows.push_back({"Qx2AddingPlanesOfOtherComponents",
                    q,
                    a,
                    {Meta(comps, match, 2, -4, kPlanes), Attr(base), Data(base, 2), Close()},
                    base,
                    3,
                    u"Stored",
                    2});
    // A JPEG 2000 writer without frames edits the document at its path:
    // attributes or planes of another shape than its frames are refused
    // there, and the document stays as it was.
    for (EShape other : {size, comps, sig})
        rows.push_back({other == size    ? "Jp2EditSize"
                        : other == comps ? "Jp2EditComponents"
                                         : "Jp2EditSignificant",
                        j,
                        o,
                        {Attr(other), Close(-4, "the frames of the document are")},
                        base,
                        0,
                        nullptr,
                        0});
    rows.push_back(
        {"Jp2EditSame", j, o, {Attr(base), Meta(base, match, 0), Close()}, base, 2, u"Given", 0});
    for (EFormat f : {q, j})
        for (ERoad r : {n, o}) {
            const std::string p = std::string(f == j ? "Jp2" : "Qx2") + (r == n ? "New" : "Over");
            // A loop of 0 points shows no image: refused before or after
            // frames, which then go on as without it.
            rows.push_back(
                {p + "LoopOfNoPointBeforeFrames",
                 f,
                 r,
                 {Attr(base), TimeLoop(0, -4, kNoPoint), Data(base, 0), Data(base, 1), Close()},
                 base,
                 2,
                 nullptr,
                 0});
            rows.push_back(
                {p + "LoopOfNoPointAfterFrame",
                 f,
                 r,
                 {Attr(base), Data(base, 0), TimeLoop(0, -4, kNoPoint), Data(base, 1), Close()},
                 base,
                 2,
                 nullptr,
                 0});
            // A declared count is a plan: loops may count fewer before a
            // frame, and the document shows the frames it holds.
            rows.push_back({p + "DeclaredCountAboveLoopsAndFrames",
                            f,
                            r,
                            {Counted(6), TimeLoop(2), Data(base, 0), Data(base, 1), Close()},
                            base,
                            2,
                            nullptr,
                            0});
            // Frames that were all refused make no document and edit none.
            rows.push_back({p + "FramesAllRefused",
                            f,
                            r,
                            {Attr(base), Meta(base, match, 1), NullFrame(0), Close(-9, kNoFrame)},
                            base,
                            0,
                            nullptr,
                            0});
        }
    rows.push_back({"Qx2NewDeclaredCountAboveFrames",
                    q,
                    n,
                    {Counted(5), Data(base, 0), Data(base, 1), Close()},
                    base,
                    2,
                    nullptr,
                    0});
    // A JPEG 2000 frame is written once: the same frame again is out of
    // order.
    rows.push_back({"Jp2NewFrameAgain",
                    j,
                    n,
                    {Attr(base), Data(base, 0), Data(base, 0, -1503, "frames are written in order"),
                     Data(base, 1), Close()},
                    base,
                    2,
                    nullptr,
                    0});
    // JPEG 2000 keeps a record of any frame until Close: one given ahead
    // of its frame reads back with it.
    rows.push_back({"Jp2NewRecordAheadOfItsFrame",
                    j,
                    n,
                    {Attr(base), Meta(base, match, 1), Data(base, 0), Data(base, 1), Close()},
                    base,
                    2,
                    u"Given",
                    1});
    rows.push_back(
        {"Jp2EditLoopOfNoPoint", j, o, {TimeLoop(0, -4, kNoPoint), Close()}, base, 0, nullptr, 0});
    // Adding: uiSequenceCount below the frames stored would hide them, one
    // above shows no frame more than the document holds.
    const char* below = "below the 2 frames the document holds";
    rows.push_back({"Qx2AddingCountBelowStoredClose",
                    q,
                    a,
                    {Counted(1, -4, below), Close()},
                    base,
                    2,
                    nullptr,
                    0});
    rows.push_back({"Qx2AddingCountBelowStoredAbort",
                    q,
                    a,
                    {Counted(1, -4, below), Abort(), Close()},
                    base,
                    2,
                    nullptr,
                    0});
    rows.push_back(
        {"Qx2AddingCountBelowStoredRelease", q, a, {Counted(1, -4, below)}, base, 2, nullptr, 0});
    rows.push_back({"Qx2AddingCountAboveStored", q, a, {Counted(5), Close()}, base, 2, nullptr, 0});
    rows.push_back({"Qx2AddingCountAboveStoredWithFrame",
                    q,
                    a,
                    {Counted(9), Data(base, 2), Close()},
                    base,
                    3,
                    nullptr,
                    0});
    // Adding never changes a stored frame: its pixels, record and
    // calibration stay.
    rows.push_back({"Qx2AddingFrameBelowStored",
                    q,
                    a,
                    {Attr(base), Data(base, 1, -4, kStoredFrame), Data(base, 2), Close()},
                    base,
                    3,
                    nullptr,
                    0});
    rows.push_back({"Qx2AddingMetadataOfStoredFrame",
                    q,
                    a,
                    {Attr(base), Meta(base, match, 0, -4, kStoredFrame), Data(base, 2), Close()},
                    base,
                    3,
                    u"Stored",
                    0});
    rows.push_back({"Qx2AddingLoopOfNoPoint",
                    q,
                    a,
                    {TimeLoop(0, -4, kNoPoint), Attr(base), Data(base, 2), Close()},
                    base,
                    3,
                    nullptr,
                    0});
    rows.push_back({"Qx2AddingNullFrameOnly",
                    q,
                    a,
                    {Attr(base), NullFrame(2), Close(-9, kNoFrame)},
                    base,
                    0,
                    nullptr,
                    0});
    // Adding, Abort keeps the frames stored before it, as Close would, and
    // ends the writer: every later call -9, Close what Abort returned.
    rows.push_back({"Qx2AddingAbortAfterFrame",
                    q,
                    a,
                    {Attr(base), Data(base, 2), Abort(), Custom(-9), Counted(0, -9, kEnded),
                     Data(base, 3, -9, kEnded), Close()},
                    base,
                    3,
                    nullptr,
                    0});
    // Without a frame stored it takes back what was set.
    rows.push_back({"Qx2AddingAbortWithoutFrame",
                    q,
                    a,
                    {Attr(base), Custom(), Abort(), Custom(-9), Close()},
                    base,
                    0,
                    nullptr,
                    0});
    rows.push_back({"Jp2EditPlanesOneTooMany",
                    j,
                    o,
                    {Meta(base, extra, 0), Close(-4, kPlanes)},
                    base,
                    0,
                    nullptr,
                    0});
    rows.push_back({"Jp2EditPlanesOneTooManyAfterAttributes",
                    j,
                    o,
                    {Attr(base), Meta(base, extra, 0, -4, kPlanes), Close()},
                    base,
                    2,
                    u"Stored",
                    0});
    return rows;
}

ILxOutputImageFile* NewWriter(EFormat format, const std::u16string& path, bool adding)
{
    ILxOutputImageFile* w = format == EFormat::Qx2 ? LX_CreateQx2OutputFile(path.c_str(), adding)
                                                   : LX_CreateJp2OutputFile(path.c_str());
    if (w)
        w->AddRef();
    return w;
}

ILxInputImageFile* NewReader(EFormat format, const std::u16string& path)
{
    ILxInputImageFile* r = format == EFormat::Qx2 ? LX_CreateQx2InputFile(path.c_str())
                                                  : LX_CreateJp2InputFile(path.c_str());
    if (r)
        r->AddRef();
    return r;
}

std::vector<uint8_t> Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The document every road but a new path starts from: frames 100 and 101
// of the base shape, with metadata whose one plane is "Stored".
void WriteStoredDocument(EFormat format, const std::u16string& path)
{
    ILxOutputImageFile* w = NewWriter(format, path, false);
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(0, w->SetImageAttributes(Attributes(EShape::Base)));
    SLxPictureMetadata md;
    Describe(md, EPlanes::Matching, 1, u"Stored");
    for (uint32_t f = 0; f < 2; ++f) {
        ASSERT_EQ(0, w->SetImageMetadata(f, md, 0));
        ASSERT_EQ(0, w->SetImageData(f, Frame(EShape::Base, 100 + f).data(), nullptr, nullptr));
    }
    ASSERT_EQ(0, w->Close());
    w->Release();
}

// Whether the stored document's frames stay: adding to it, or a JPEG 2000
// writer without frames, which edits it.
bool KeepsStored(const SRow& row)
{
    bool frames = false;
    for (const SStep& s : row.steps)
        frames = frames || s.op == EOp::Frame;
    return row.road == ERoad::Adding ||
           (row.format == EFormat::Jp2 && row.road == ERoad::OverDocument && !frames);
}

// A refused record left nothing in a QX2 file.
bool HasChunk(const std::u16string& path, const std::string& name)
{
    CLxFileChunker chunker;
    CLxStringA version;
    CLxByteArray data;
    const bool has = chunker.Open(path.c_str(), true, false, version) == 0 &&
                     chunker.GetChunk(name.c_str(), data) == 0;
    chunker.Finalize();
    return has;
}

// What the reader gets of the path: empty when it holds the row's frames
// and metadata, else what differs.
std::string Differences(const SRow& row, const std::u16string& path)
{
    ILxInputImageFile* r = NewReader(row.format, path);
    if (!r)
        return "it does not open";
    std::string why;
    const SLxImageAttributes want = Attributes(row.shape);
    SLxImageAttributes a{};
    const int rc = r->GetImageAttributes(a);
    if (rc != 0 || a.uiSequenceCount != row.frames || a.uiWidth != want.uiWidth ||
        a.uiHeight != want.uiHeight || a.uiComp != want.uiComp ||
        a.uiBpcInMemory != want.uiBpcInMemory || a.uiBpcSignificant != want.uiBpcSignificant)
        why = "attributes (" + std::to_string(rc) + "): " + std::to_string(a.uiWidth) + " x " +
              std::to_string(a.uiHeight) + ", " + std::to_string(a.uiComp) + " of " +
              std::to_string(a.uiBpcInMemory) + " (" + std::to_string(a.uiBpcSignificant) + "), " +
              std::to_string(a.uiSequenceCount) + " frames";
    for (uint32_t f = 0; why.empty() && f < row.frames; ++f) {
        const uint32_t seed = KeepsStored(row) && f < 2 ? 100 + f : f;
        const std::vector<uint8_t> given = Frame(row.shape, seed);
        std::vector<uint8_t> back(given.size() + 64, 0xEE);
        const int read = r->GetImageData(f, back.data(), 0, 0);
        back.resize(given.size());
        if (read != 0 || back != given)
            why = "frame " + std::to_string(f) + " (" + std::to_string(read) + ")";
    }
    if (why.empty() && row.plane) {
        SLxPictureMetadata md;
        const int read = r->GetImageMetadata(row.metadataFrame, md, 0);
        const SLxPicturePlanes& planes = md.sPicturePlanes;
        if (read != 0 || planes.uiCount != 1 || !planes.sPlane ||
            planes.sPlane[0].uiCompCount != want.uiComp ||
            std::u16string(planes.sPlane[0].sDescription.GetString()) != row.plane)
            why = "metadata (" + std::to_string(read) + "), " + std::to_string(planes.uiCount) +
                  " planes";
    }
    r->Release();
    return why;
}

class WriterSequence : public testing::TestWithParam<SRow>
{
};

TEST_P(WriterSequence, ReadsBackWhatWasTaken)
{
    const SRow& row = GetParam();
    LogSandbox log;
    ScopedTempDir dir;
    const fs::path file = dir.path() / (row.format == EFormat::Qx2 ? "doc.qx2" : "doc.jp2");
    const std::u16string path = U16(file.c_str());
    if (row.road != ERoad::NewPath)
        WriteStoredDocument(row.format, path);
    const std::vector<uint8_t> old = Bytes(file);

    ILxOutputImageFile* w = NewWriter(row.format, path, row.road == ERoad::Adding);
    ASSERT_NE(nullptr, w);
    for (size_t i = 0; i < row.steps.size(); ++i) {
        const SStep& s = row.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        const size_t logged = log.logText().size();
        int rc = 0;
        switch (s.op) {
        case EOp::Attributes:
            rc = w->SetImageAttributes(Attributes(s.shape));
            break;
        case EOp::Counted: {
            SLxImageAttributes counted = Attributes(EShape::Base);
            counted.uiSequenceCount = s.frame;
            rc = w->SetImageAttributes(counted);
            break;
        }
        case EOp::NullFrame:
            rc = w->SetImageData(s.frame, nullptr, nullptr, nullptr);
            break;
        case EOp::Loops: {
            SLxExperiment loop;
            SLxExperiment::Init(loop, SLxExperiment::eEtTime, true, s.frame, 0, 0);
            rc = w->SetExperiment(loop, nullptr);
            break;
        }
        case EOp::Custom: {
            const uint8_t item[3] = {1, 2, 3};
            rc = w->SetCustomData(u"Item", item, sizeof item);
            break;
        }
        case EOp::Abort:
            rc = w->Abort();
            break;
        case EOp::Metadata: {
            SLxPictureMetadata md;
            Describe(md, s.planes, ShapeOf(s.shape).components, u"Given");
            rc = w->SetImageMetadata(s.frame, md, 0);
            break;
        }
        case EOp::Frame:
            rc = w->SetImageData(s.frame, Frame(s.shape, s.frame).data(), nullptr, nullptr);
            break;
        case EOp::Close:
            rc = w->Close();
            EXPECT_EQ(rc, w->Close()) << "a second Close";
            break;
        }
        EXPECT_EQ(s.status, rc);
        // Every refusal leaves a record naming the file.
        const std::string added = log.logText().substr(logged);
        if (s.record) {
            EXPECT_NE(std::string::npos, added.find(s.record)) << added;
        }
        if (s.record || rc != 0) {
            EXPECT_NE(std::string::npos, added.find(file.string())) << added;
        }
        // One record a refusal (a Close may say more of what it left).
        if (rc != 0 && s.op != EOp::Close) {
            EXPECT_EQ(1u, LogSandbox::linesWith(added, file.string()).size()) << added;
        }
    }
    w->Release();

    if (row.frames == 0) {
        EXPECT_EQ(old, Bytes(file)) << "the path's document as it was";
        return;
    }
    EXPECT_EQ("", Differences(row, path));
    for (const SStep& s : row.steps)
        if (row.format == EFormat::Qx2 && s.op == EOp::Metadata && s.status != 0 &&
            !(KeepsStored(row) && s.frame < 2)) {
            EXPECT_FALSE(HasChunk(path, "ImageMetadataSeq|" + std::to_string(s.frame) + "!"));
        }
}

INSTANTIATE_TEST_SUITE_P(Rows, WriterSequence, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<SRow>& info) { return info.param.name; });

// A refused change names both shapes.
TEST(WriterSequenceRecords, NameBothShapes)
{
    for (EFormat format : {EFormat::Qx2, EFormat::Jp2}) {
        LogSandbox log;
        ScopedTempDir dir;
        const fs::path file = dir.path() / "doc";
        ILxOutputImageFile* w = NewWriter(format, U16(file.c_str()), false);
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(0, w->SetImageAttributes(Attributes(EShape::Base)));
        ASSERT_EQ(0, w->SetImageData(0, Frame(EShape::Base, 0).data(), nullptr, nullptr));
        EXPECT_EQ(-4, w->SetImageAttributes(Attributes(EShape::OtherDepth)));
        w->Release();
        EXPECT_EQ(1u, LogSandbox::linesWith(log.logText(), "8 x 8, 1 component of 8 bits (8 "
                                                           "significant), the attributes "
                                                           "given 8 x 8, 1 component of 16 "
                                                           "bits (16 significant)")
                          .size())
            << log.logText();
    }
}

} // namespace
