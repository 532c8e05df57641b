// How a format writer's run ends, judged by what the path holds after it:
// a new path, a path holding a document, and a QX2 document added to; loops
// kept, grown in their outermost loop or reshaped; no frame, frames, or
// frames that were all refused; ended by Close, a second Close, Abort or
// Release alone. A success reads back exactly the frames given, each where
// its loops place it; a refusal has its status and a log record and leaves
// the path as it was, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "mul_imageformat/writer_test_files.h"
#include "test_support.h"
#include "w32_system/debugging/debug_output_capture.h"

namespace
{

namespace fs = std::filesystem;
using namespace lxwriters;

constexpr uint32_t kSide = 8;

enum class ERoad { NewPath, OverDocument, Appending };
// The document at the path holds loops of (outer x inner) frames: QX2 2
// time points x 3 Z planes, JPEG 2000 4 time points.
enum class ELoops {
    None,
    Same,
    Grown,    // the outermost loop has 3 more items
    Fewer,    // the outermost loop has items for only some stored frames
    Reshaped, // QX2: 4 time points x 2 Z planes (the case)
    Swapped,  // QX2: 3 time points x 2 Z planes, as many frames
};
enum class EFrames {
    None,
    New,     // frames for every image the loops add, or all of them on a new document
    Refused, // one frame past the loops, refused
};
enum class EEnd { Close, SecondClose, Abort, Release };

struct SRow {
    const char* name;
    EFormat format;
    ERoad road;
    uint32_t declared; // uiSequenceCount of the attributes given
    ELoops loops;
    EFrames frames;
    EEnd end;
    int experimentStatus;
    int closeStatus; // of Close (both Closes), or of Abort
    bool keeps;      // the path holds what it held, byte for byte
    const char* why; // a log record of the refusal holds this
};

struct SShape {
    SLxExperiment::ELxExperimentType outer;
    uint32_t outerCount;
    SLxExperiment::ELxExperimentType inner; // eEtUnknown: none
    uint32_t innerCount;
    uint32_t Frames() const { return outerCount * (inner ? innerCount : 1); }
};

SShape StoredShape(EFormat format)
{
    return format == EFormat::Qx2 ? SShape{SLxExperiment::eEtTime, 2, SLxExperiment::eEtZStack, 3}
                                  : SShape{SLxExperiment::eEtTime, 4, SLxExperiment::eEtUnknown, 0};
}

SShape ShapeOf(EFormat format, ELoops loops)
{
    SShape s = StoredShape(format);
    switch (loops) {
    case ELoops::Grown:
        s.outerCount += 3;
        break;
    case ELoops::Fewer:
        s.outerCount = 1;
        break;
    case ELoops::Reshaped:
        s.outerCount = 4;
        s.innerCount = 2;
        break;
    case ELoops::Swapped:
        s.outerCount = 3;
        s.innerCount = 2;
        break;
    default:
        break;
    }
    return s;
}

struct ExperimentDeleter {
    void operator()(SLxExperiment* e) const { SLxExperiment::FreeRecursive(e); }
};
using ExperimentPtr = std::unique_ptr<SLxExperiment, ExperimentDeleter>;

ExperimentPtr Loops(const SShape& s)
{
    SLxExperiment* outer = nullptr;
    SLxExperiment::Alloc(&outer);
    SLxExperiment::Init(*outer, s.outer, true, s.outerCount, 0, s.inner ? 1 : 0);
    if (s.inner) {
        SLxExperiment* inner = nullptr;
        SLxExperiment::Alloc(&inner);
        SLxExperiment::Init(*inner, s.inner, true, s.innerCount, 0, 0);
        outer->ppNextLevelEx[0] = inner;
    }
    return ExperimentPtr(outer);
}

std::u16string Wide(const fs::path& path)
{
    return U16(path.c_str());
}

// The fixture document: the stored shape's frames of series 1 and loops.
int WriteDocument(EFormat format, const fs::path& path)
{
    ILxOutputImageFile* w = NewWriter(format, path, false);
    if (!w)
        return -100;
    const SShape shape = StoredShape(format);
    int rc = w->SetImageAttributes(Attributes(kSide));
    if (rc == 0)
        rc = w->SetExperiment(*Loops(shape), nullptr);
    for (uint32_t f = 0; rc == 0 && f < shape.Frames(); ++f)
        rc = w->SetImageData(f, Frame(kSide, 1, f).data(), nullptr, nullptr);
    if (rc == 0)
        rc = w->Close();
    w->Release();
    return rc;
}

std::vector<uint32_t> Positions(const SLxExperiment& e, uint32_t frame)
{
    std::vector<uint32_t> at(16, 0);
    uint32_t levels = uint32_t(at.size());
    if (CLxExperimentAPI::CalcPosFromIdx(&e, frame, at.data(), &levels) != 0)
        return {};
    at.resize(levels);
    return at;
}

// What the format's reader gets of the file: empty when it holds the
// frames of series (frame f of series[f]), each where loops place it, and
// loops showing exactly those frames; else what differs.
std::string Differences(EFormat format, const fs::path& path, const std::vector<uint32_t>& series,
                        const SShape& loops)
{
    ILxInputImageFile* in = format == EFormat::Qx2 ? LX_CreateQx2InputFile(Wide(path).c_str())
                                                   : LX_CreateJp2InputFile(Wide(path).c_str());
    if (!in)
        return "it does not open";
    in->AddRef();
    std::string why;
    SLxImageAttributes a{};
    if (in->GetImageAttributes(a) != 0 || a.uiSequenceCount != series.size())
        why = "frames: " + std::to_string(a.uiSequenceCount);
    for (uint32_t f = 0; why.empty() && f < series.size(); ++f) {
        std::vector<uint8_t> back(size_t(kSide) * kSide);
        if (in->GetImageData(f, back.data(), 0, 0) != 0 || back != Frame(kSide, series[f], f))
            why = "frame " + std::to_string(f) + " differs";
    }
    SLxExperiment read;
    const ExperimentPtr given = Loops(loops);
    if (why.empty() && in->GetExperiment(read, 0) != 0)
        why = "no experiment";
    else if (why.empty() && CLxExperimentAPI::GetAllImagesCount(&read) != series.size())
        why = "images: " + std::to_string(CLxExperimentAPI::GetAllImagesCount(&read));
    for (uint32_t f = 0; why.empty() && f < series.size(); ++f)
        if (Positions(read, f) != Positions(*given, f))
            why = "frame " + std::to_string(f) + " shows elsewhere";
    in->Release();
    return why;
}

bool Recorded(DebugOutputCapture& debugger, const std::string& part)
{
    for (const std::u16string& t : debugger.texts())
        if (std::string(CLxStringA(CLxStringW(t.c_str())).GetString()).find(part) !=
            std::string::npos)
            return true;
    return false;
}

constexpr auto Q = EFormat::Qx2;
constexpr auto J = EFormat::Jp2;
constexpr auto New = ERoad::NewPath;
constexpr auto Over = ERoad::OverDocument;
constexpr auto Add = ERoad::Appending;
constexpr const char* kNoFrame = "no frame was stored";
constexpr const char* kMoved = "at another place than it was taken at";
constexpr const char* kEdit = "an edit cannot add or hide frames";

const SRow kRows[] = {
    // A QX2 format writer that stored no frame makes no document, whatever
    // uiSequenceCount declares and however it ends.
    {"Qx2NewPathDeclaredNoFrameClose", Q, New, 6, ELoops::Same, EFrames::None, EEnd::Close, 0, -9,
     true, kNoFrame},
    {"Qx2NewPathDeclaredNoFrameSecondClose", Q, New, 6, ELoops::Same, EFrames::None,
     EEnd::SecondClose, 0, -9, true, kNoFrame},
    {"Qx2NewPathDeclaredNoFrameRelease", Q, New, 6, ELoops::Same, EFrames::None, EEnd::Release, 0,
     0, true, kNoFrame},
    {"Qx2OverDocumentDeclaredNoFrameClose", Q, Over, 6, ELoops::Same, EFrames::None, EEnd::Close, 0,
     -9, true, kNoFrame},
    {"Qx2OverDocumentDeclaredNoFrameRelease", Q, Over, 6, ELoops::Same, EFrames::None,
     EEnd::Release, 0, 0, true, kNoFrame},
    {"Qx2OverDocumentDeclaredNoFrameAbort", Q, Over, 6, ELoops::Same, EFrames::None, EEnd::Abort, 0,
     0, true, nullptr},
    {"Qx2OverDocumentUndeclaredNoFrameClose", Q, Over, 0, ELoops::None, EFrames::None, EEnd::Close,
     0, -9, true, kNoFrame},
    {"Qx2OverDocumentDeclaredRefusedClose", Q, Over, 6, ELoops::Same, EFrames::Refused, EEnd::Close,
     0, -9, true, kNoFrame},
    {"Qx2OverDocumentDeclaredFramesClose", Q, Over, 6, ELoops::Same, EFrames::New,
     EEnd::SecondClose, 0, 0, false, nullptr},
    {"Qx2OverDocumentFramesAbort", Q, Over, 0, ELoops::Same, EFrames::New, EEnd::Abort, 0, 0, true,
     nullptr},

    // Adding to a QX2 document: loops may grow their outermost loop only,
    // and a run that stored no frame adds nothing.
    {"Qx2AppendGrownFramesClose", Q, Add, 0, ELoops::Grown, EFrames::New, EEnd::SecondClose, 0, 0,
     false, nullptr},
    {"Qx2AppendGrownFramesRelease", Q, Add, 0, ELoops::Grown, EFrames::New, EEnd::Release, 0, 0,
     false, nullptr},
    {"Qx2AppendGrownFramesAbort", Q, Add, 0, ELoops::Grown, EFrames::New, EEnd::Abort, 0, 0, false,
     nullptr},
    {"Qx2AppendReshapedFramesClose", Q, Add, 0, ELoops::Reshaped, EFrames::New, EEnd::Close, -4, -9,
     true, kMoved},
    {"Qx2AppendReshapedFramesRelease", Q, Add, 0, ELoops::Reshaped, EFrames::New, EEnd::Release, -4,
     0, true, kMoved},
    // Given no frame, it edits the document's items, never its frames.
    {"Qx2AppendSwappedNoFrameClose", Q, Add, 0, ELoops::Swapped, EFrames::None, EEnd::Close, -4, 0,
     false, kMoved},
    {"Qx2AppendSameNoFrameClose", Q, Add, 0, ELoops::Same, EFrames::None, EEnd::SecondClose, 0, 0,
     false, nullptr},
    {"Qx2AppendGrownNoFrameClose", Q, Add, 0, ELoops::Grown, EFrames::None, EEnd::SecondClose, 0,
     -4, true, kEdit},
    {"Qx2AppendGrownNoFrameRelease", Q, Add, 0, ELoops::Grown, EFrames::None, EEnd::Release, 0, 0,
     true, kEdit},
    {"Qx2AppendFewerNoFrameClose", Q, Add, 0, ELoops::Fewer, EFrames::None, EEnd::Close, -4, 0,
     false, "no image would show the others"},
    {"Qx2AppendGrownRefusedClose", Q, Add, 0, ELoops::Grown, EFrames::Refused, EEnd::Close, 0, -9,
     true, kNoFrame},

    // A JPEG 2000 writer over a JPEG 2000 document edits its metadata when
    // given no frame, but never to show images it does not hold.
    {"Jp2OverDocumentGrownNoFrameClose", J, Over, 0, ELoops::Grown, EFrames::None,
     EEnd::SecondClose, 0, -4, true, kEdit},
    {"Jp2OverDocumentGrownNoFrameRelease", J, Over, 0, ELoops::Grown, EFrames::None, EEnd::Release,
     0, 0, true, kEdit},
    {"Jp2OverDocumentFewerNoFrameClose", J, Over, 0, ELoops::Fewer, EFrames::None, EEnd::Close, 0,
     -4, true, kEdit},
    {"Jp2OverDocumentSameNoFrameClose", J, Over, 0, ELoops::Same, EFrames::None, EEnd::SecondClose,
     0, 0, false, nullptr},
    {"Jp2OverDocumentRefusedClose", J, Over, 0, ELoops::Same, EFrames::Refused, EEnd::SecondClose,
     0, -9, true, kNoFrame},
    {"Jp2NewPathNoFrameClose", J, New, 0, ELoops::Same, EFrames::None, EEnd::Close, 0, -9, true,
     kNoFrame},
    {"Jp2NewPathRefusedClose", J, New, 0, ELoops::Same, EFrames::Refused, EEnd::Close, 0, -9, true,
     kNoFrame},
    {"Jp2OverDocumentFramesClose", J, Over, 0, ELoops::Same, EFrames::New, EEnd::Close, 0, 0, false,
     nullptr},
};

void PrintTo(const SRow& row, std::ostream* out)
{
    *out << row.name;
}

class WriterEnding : public testing::TestWithParam<SRow>
{
};

TEST_P(WriterEnding, LeavesWhatReadsBack)
{
    const SRow& row = GetParam();
    ScopedTempDir dir;
    const fs::path path = dir.path() / (row.format == Q ? "doc.qx2" : "doc.jp2");
    if (row.road != New) {
        ASSERT_EQ(0, WriteDocument(row.format, path));
    }
    const std::vector<uint8_t> old = Bytes(path);
    const SShape stored = StoredShape(row.format);
    const SShape shape = ShapeOf(row.format, row.loops);
    DebugOutputCapture debugger;

    ILxOutputImageFile* w = NewWriter(row.format, path, row.road == Add);
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(0, w->SetImageAttributes(Attributes(kSide, row.declared)));
    if (row.loops != ELoops::None) {
        EXPECT_EQ(row.experimentStatus, w->SetExperiment(*Loops(shape), nullptr));
    }
    // Frames go on from those stored when adding.
    const uint32_t first = row.road == Add ? stored.Frames() : 0;
    const uint32_t last = row.road == Add ? shape.Frames() : stored.Frames();
    if (row.frames == EFrames::Refused) {
        // Past the loops, and not the next frame of a JPEG 2000 writer.
        EXPECT_NE(0, w->SetImageData(last + 5, Frame(kSide, 2, last + 5).data(), nullptr, nullptr));
    }
    for (uint32_t f = first; row.frames == EFrames::New && f < last; ++f) {
        const int rc = w->SetImageData(f, Frame(kSide, 2, f).data(), nullptr, nullptr);
        // Loops refused leave the stored ones, which cover no new frame.
        EXPECT_EQ(row.experimentStatus == 0 ? 0 : -4, rc) << "frame " << f;
    }

    switch (row.end) {
    case EEnd::Close:
        EXPECT_EQ(row.closeStatus, w->Close());
        break;
    case EEnd::SecondClose:
        EXPECT_EQ(row.closeStatus, w->Close());
        EXPECT_EQ(row.closeStatus, w->Close()) << "a second Close";
        break;
    case EEnd::Abort:
        EXPECT_EQ(row.closeStatus, w->Abort());
        break;
    case EEnd::Release:
        break;
    }
    w->Release();

    if (row.why) {
        EXPECT_TRUE(Recorded(debugger, row.why)) << "no record saying \"" << row.why << "\"";
    }
    if (row.keeps) {
        if (row.road == New) {
            EXPECT_FALSE(fs::exists(path));
        } else {
            EXPECT_EQ(old, Bytes(path)) << "the document changed";
            std::vector<uint32_t> series(stored.Frames(), 1);
            EXPECT_EQ("", Differences(row.format, path, series, stored));
        }
    } else {
        // Frames of series 2 where given, the stored ones kept when adding;
        // an edit of a document keeps its frames, and refused loops leave
        // the stored ones.
        const SShape shown = row.experimentStatus == 0 ? shape : stored;
        std::vector<uint32_t> series(row.road == Add ? shown.Frames() : stored.Frames(),
                                     row.frames == EFrames::New ? 2 : 1);
        std::fill(series.begin(), series.begin() + first, 1);
        EXPECT_EQ("", Differences(row.format, path, series, shown));
    }
    // Nothing is left beside the path.
    std::vector<std::string> expected;
    if (fs::exists(path))
        expected.push_back(path.filename().string());
    EXPECT_EQ(expected, Names(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Rows, WriterEnding, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<SRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
