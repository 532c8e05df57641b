// Files our writer left behind: the reader repairs them where it may write
// them, and otherwise reads them as repaired without a change. Files
// without our writer's signs (an open-ended or cut last codestream box) are
// read as they are and never changed.
#include "jp2_test_support.h"
#include "test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "../gnr_imageformat_qx2/qx2_format_double.h"
#include "gnr_metaformats/LxExperiment.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_system/variant/LxVariant.h"
#include "gnr_system/variant/LxVariantRunType.h"
#include "jp2_document_writer.h"
#include "jp2_writer_support.h"
#include "mul_imageformat/LxImageUnknownData.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"

using namespace jp2test;

namespace
{

std::vector<uint8_t> Frame(CLxJP2InputFile& r, uint32_t seq)
{
    SLxImageAttributes a{};
    r.GetImageAttributes(a);
    std::vector<uint8_t> out(size_t(a.uiWidthBytes) * a.uiHeight, 0);
    EXPECT_EQ(r.GetImageData(seq, out.data(), 0, 0), 0);
    return out;
}

uint32_t Frames(CLxJP2InputFile& r)
{
    SLxImageAttributes a{};
    r.GetImageAttributes(a);
    return a.uiSequenceCount;
}

bool HasMap(const std::u16string& path)
{
    SLxJP2PositionsInfo* map = nullptr;
    const bool ok = LX_ReadJp2BoxMap(path.c_str(), &map) == 0 && map;
    LX_FreeJp2PositionsInfo(map);
    return ok;
}

// Offsets of the "jp2c" box headers of a file.
std::vector<size_t> CodestreamBoxes(const Bytes& file)
{
    std::vector<size_t> at;
    for (size_t p = 0; p + 8 <= file.size();) {
        const uint32_t len = GetU32(file, p);
        if (GetU32(file, p + 4) == Code("jp2c"))
            at.push_back(p);
        if (len == 0 || len < 8)
            break;
        p += len;
    }
    return at;
}

enum class Crash { OpenEnded, CutInHalf, SideFile };

// Only the side file is our writer's sign: other encoders leave a last box
// of length 0 too, and a cut file may be anyone's.
bool Repairable(Crash c)
{
    return c == Crash::SideFile;
}

class Jp2ReaderRepair : public testing::TestWithParam<Crash>
{
  protected:
    void SetUp() override
    {
        picture = jp2doc::MakePicture(21, 13, 1, 8);
        jp2doc::DocumentOptions o;
        o.ownBoxes = false;
        o.encode.resolutions = 3;
        path = dir.u16("crash.jp2");
        ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), picture, o));
        Bytes file = ReadFile(dir.path() / "crash.jp2");
        // The finished document's frames, for comparison, from a copy that
        // the reader may not rewrite.
        WriteFile(dir.path() / "finished.jp2", file);
        chmod((dir.path() / "finished.jp2").c_str(), 0444);
        Reader whole = Open(dir.u16("finished.jp2"));
        for (uint32_t f = 0; f < 3; ++f)
            finished.push_back(Frame(*whole, f));
        whole.reset();
        const std::vector<size_t> boxes = CodestreamBoxes(file);
        ASSERT_EQ(boxes.size(), 3u);
        switch (GetParam()) {
        case Crash::OpenEnded:
            memset(file.data() + boxes[2], 0, 4);
            expectedFrames = 3;
            break;
        case Crash::CutInHalf:
            memset(file.data() + boxes[2], 0, 4);
            file.resize(boxes[2] + (file.size() - boxes[2]) / 2);
            expectedFrames = 2;
            break;
        case Crash::SideFile: {
            memset(file.data() + boxes[2], 0, 4);
            expectedFrames = 3;
            Bytes side;
            for (const jp2doc::OwnBox& b : jp2doc::FrameRecords(3)) {
                if (b.type != jp2_xml_4cc || b.code == jp2_own_scdv || b.code == jp2_own_vcdv)
                    continue;
                side.insert(side.end(), b.bytes.begin(), b.bytes.end());
                side.push_back(0);
            }
            WriteFile(dir.path() / "crash.jp2", file);
            WriteSideFileFor(dir.path() / "crash.jp2", side);
            break;
        }
        }
        WriteFile(dir.path() / "crash.jp2", file);
    }

    ScopedTempDir dir;
    jp2doc::Picture picture;
    std::u16string path;
    std::vector<std::vector<uint8_t>> finished;
    uint32_t expectedFrames = 0;
};

} // namespace

TEST_P(Jp2ReaderRepair, RepairedInPlace)
{
    const Bytes before = ReadFile(dir.path() / "crash.jp2");
    {
        Reader r = Open(path);
        EXPECT_EQ(r->WasRepairedInPlace(), Repairable(GetParam()));
        ASSERT_EQ(Frames(*r), expectedFrames);
        for (uint32_t f = 0; f < expectedFrames; ++f)
            EXPECT_EQ(Frame(*r, f), finished[f]) << f;
    }
    if (!Repairable(GetParam())) {
        EXPECT_EQ(ReadFile(dir.path() / "crash.jp2"), before);
        EXPECT_FALSE(HasMap(path));
        return;
    }
    EXPECT_TRUE(HasMap(path));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "crash.jp2.endmeta"));
    EXPECT_EQ(CodestreamBoxes(ReadFile(dir.path() / "crash.jp2")).size(), expectedFrames);
    if (HaveTool("jpylyzer")) {
        const std::string report =
            CaptureOutput("jpylyzer " + (dir.path() / "crash.jp2").string() + " 2>/dev/null");
        EXPECT_NE(report.find("<isValid format=\"jp2\">True</isValid>"), std::string::npos)
            << report;
    }
    // A second open takes the map and changes nothing.
    const Bytes repaired = ReadFile(dir.path() / "crash.jp2");
    Reader again = Open(path);
    EXPECT_FALSE(again->WasRepairedInPlace());
    EXPECT_EQ(Frames(*again), expectedFrames);
    EXPECT_EQ(Frame(*again, expectedFrames - 1), finished[expectedFrames - 1]);
    if (GetParam() == Crash::SideFile) {
        SLxImageTextInfo info;
        ASSERT_EQ(again->GetTextInfo(info), 0);
        EXPECT_TRUE(info.wsText[0] == u"Title 1");
        SLxPictureMetadata md;
        ASSERT_EQ(again->GetImageMetadata(2, md, 0), 0);
        EXPECT_DOUBLE_EQ(md.dTimeMSec, 300.0);
    }
    again.reset();
    EXPECT_EQ(ReadFile(dir.path() / "crash.jp2"), repaired);
}

TEST_P(Jp2ReaderRepair, ReadOnlyFileIsRepairedInMemoryOnly)
{
    const Bytes before = ReadFile(dir.path() / "crash.jp2");
    chmod((dir.path() / "crash.jp2").c_str(), 0444);
    {
        Reader r = Open(path);
        EXPECT_FALSE(r->WasRepairedInPlace());
        ASSERT_EQ(Frames(*r), expectedFrames);
        EXPECT_EQ(Frame(*r, expectedFrames - 1), finished[expectedFrames - 1]);
    }
    EXPECT_EQ(ReadFile(dir.path() / "crash.jp2"), before);
    EXPECT_EQ(std::filesystem::exists(dir.path() / "crash.jp2.endmeta"),
              GetParam() == Crash::SideFile);
}

TEST_P(Jp2ReaderRepair, FileHeldByAWriterIsNotTouched)
{
    const Bytes before = ReadFile(dir.path() / "crash.jp2");
    const int fd = ::open((dir.path() / "crash.jp2").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    {
        Reader r = Open(path);
        EXPECT_FALSE(r->WasRepairedInPlace());
        EXPECT_EQ(Frames(*r), expectedFrames);
    }
    flock(fd, LOCK_UN);
    ::close(fd);
    EXPECT_EQ(ReadFile(dir.path() / "crash.jp2"), before);
}

INSTANTIATE_TEST_SUITE_P(Crashes, Jp2ReaderRepair,
                         testing::Values(Crash::OpenEnded, Crash::CutInHalf, Crash::SideFile));

TEST(Jp2ReaderRecord, FileWithoutMapGetsItsMetadataAndMap)
{
    ScopedTempDir dir;
    jp2doc::DocumentOptions o;
    o.map = false;
    o.encode.resolutions = 2;
    const std::u16string path = dir.u16("nomap.jp2");
    ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), jp2doc::MakePicture(8, 6, 3, 8), o));
    // A foreign box in the tail must survive the rewrite.
    Bytes file = ReadFile(dir.path() / "nomap.jp2");
    const Bytes foreign = Box("xml ", Bytes{'<', 'f', '/', '>'});
    file.insert(file.end(), foreign.begin(), foreign.end());
    WriteFile(dir.path() / "nomap.jp2", file);
    {
        Reader r = Open(path);
        EXPECT_TRUE(r->WasRepairedInPlace());
        CLxVariant v;
        // The custom data boxes are known by their texts (no map named them).
        ASSERT_EQ(r->GetCustomDataVar(u"Answer", v), 0);
        EXPECT_EQ(v.GetLx_int32(), 42);
        SLxImageTextInfo info;
        EXPECT_EQ(r->GetTextInfo(info), 0);
    }
    EXPECT_TRUE(HasMap(path));
    Reader again = Open(path);
    EXPECT_FALSE(again->WasRepairedInPlace());
    SLxImageTextInfo info;
    EXPECT_EQ(again->GetTextInfo(info), 0);
    CLxVariant v;
    ASSERT_EQ(again->GetCustomDataVar(u"Answer", v), 0);
    EXPECT_EQ(v.GetLx_int32(), 42);
    ILxImageUnknownData* keeper = nullptr;
    ASSERT_EQ(again->GetUnknownData(&keeper), 0);
    bool found = false;
    for (uint32_t i = 0; i < keeper->GetChunkCount(); ++i) {
        uint8_t text[8] = {};
        uint32_t size = sizeof text;
        keeper->ReadChunkData(i, 0, text, &size);
        found = found || (size == 4 && memcmp(text, "<f/>", 4) == 0);
    }
    keeper->Release();
    EXPECT_TRUE(found);
}

// Another encoder's plain JP2 whose last codestream box runs to the end of
// the file (length 0, as JP2 allows) carries no sign of our writer: it
// reads right and stays byte for byte as it was, writable as it is.
TEST(Jp2ReaderRecord, AnotherEncodersOpenEndedLastBoxIsNeverWritten)
{
    for (uint32_t frames : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << frames << " codestreams");
        ScopedTempDir dir;
        jp2doc::DocumentOptions o;
        o.frames = frames;
        o.ownBoxes = false;
        o.map = false;
        o.encode.resolutions = 2;
        const std::u16string path = dir.u16("plain.jp2");
        ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), jp2doc::MakePicture(13, 9, 3, 8), o));
        Bytes file = ReadFile(dir.path() / "plain.jp2");
        WriteFile(dir.path() / "lengths.jp2", file);
        chmod((dir.path() / "lengths.jp2").c_str(), 0444);
        std::vector<std::vector<uint8_t>> expected;
        {
            Reader whole = Open(dir.u16("lengths.jp2"));
            for (uint32_t f = 0; f < frames; ++f)
                expected.push_back(Frame(*whole, f));
        }
        const std::vector<size_t> boxes = CodestreamBoxes(file);
        ASSERT_EQ(boxes.size(), frames);
        memset(file.data() + boxes.back(), 0, 4);
        WriteFile(dir.path() / "plain.jp2", file);
        {
            Reader r = Open(path);
            EXPECT_FALSE(r->WasRepairedInPlace());
            ASSERT_EQ(Frames(*r), frames);
            for (uint32_t f = 0; f < frames; ++f)
                EXPECT_EQ(Frame(*r, f), expected[f]) << f;
            SLxImageTextInfo info;
            r->GetTextInfo(info);
            SLxPictureMetadata md;
            r->GetImageMetadata(frames - 1, md, 0);
            ILxImageUnknownData* keeper = nullptr;
            if (r->GetUnknownData(&keeper) == 0 && keeper)
                keeper->Release();
        }
        EXPECT_EQ(ReadFile(dir.path() / "plain.jp2"), file);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"lengths.jp2", "plain.jp2"}));
    }
}

// The repaired copy takes the file's place with its permissions and
// extended attributes; a file with another name (a hard link) would lose
// it, so it is read as repaired and left as it is.
TEST(Jp2ReaderRecord, RepairKeepsWhatTheFileHasBesideItsBytes)
{
    struct SCase {
        const char* name;
        bool hardLink;
    };
    for (const SCase c : {SCase{"one name", false}, SCase{"a hard link", true}}) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir;
        jp2doc::DocumentOptions o;
        o.map = false;
        o.encode.resolutions = 2;
        const std::filesystem::path file = dir.path() / "nomap.jp2";
        ASSERT_TRUE(jp2doc::WriteDocument(dir.u16("nomap.jp2").c_str(),
                                          jp2doc::MakePicture(8, 6, 1, 8), o));
        ASSERT_EQ(chmod(file.c_str(), 0640), 0);
        const bool xattrs = setxattr(file.c_str(), "user.lab", "cells", 5, 0) == 0;
        if (c.hardLink) {
            ASSERT_EQ(link(file.c_str(), (dir.path() / "other.jp2").c_str()), 0);
        }
        const Bytes before = ReadFile(file);
        {
            Reader r = Open(dir.u16("nomap.jp2"));
            EXPECT_EQ(r->WasRepairedInPlace(), !c.hardLink);
            EXPECT_EQ(Frames(*r), 3u);
        }
        EXPECT_EQ(HasMap(dir.u16("nomap.jp2")), !c.hardLink);
        if (c.hardLink) {
            EXPECT_EQ(ReadFile(file), before);
        }
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (xattrs) {
            char value[16] = {};
            EXPECT_EQ(getxattr(file.c_str(), "user.lab", value, sizeof value), 5);
            EXPECT_STREQ(value, "cells");
        }
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names.size(), c.hardLink ? 2u : 1u);
    }
}

TEST(Jp2ReaderRecord, ExperimentOfASideFileIsRepairedToTheFramesWritten)
{
    // The writer stopped after 3 frames of a 5-point time loop: the side
    // file's experiment is cut to the frames there are.
    ScopedTempDir dir;
    jp2doc::DocumentOptions o;
    o.ownBoxes = false;
    o.encode.resolutions = 2;
    const std::u16string path = dir.u16("exp.jp2");
    ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), jp2doc::MakePicture(8, 6, 1, 8), o));
    SLxExperiment* planned = nullptr;
    ASSERT_EQ(SLxExperiment::Alloc(&planned), 0);
    ASSERT_EQ(SLxExperiment::Init(*planned, SLxExperiment::eEtTime, true, 5, 0, 0), 0);
    CLxVariant metadata;
    ASSERT_EQ(SLxExperiment::SaveToVariant(metadata, *planned), 0);
    SLxExperiment::FreeRecursive(planned);
    metadata.SetName(CLxStringW(u"vMetadata"));
    CLxVariant document(CLxVariantRunType(CLxStringA("CLxListVariant")), CLxStringW(u""));
    document.Append(metadata);
    LX_NormalizeJp2ExperimentVariant(document);
    const CLxStringA text = LX_Jp2TextExperiment(document);
    Bytes side(text.GetString(), text.GetString() + text.GetLength());
    side.push_back(0);
    WriteSideFileFor(dir.path() / "exp.jp2", side);
    {
        Reader r = Open(path);
        EXPECT_TRUE(r->WasRepairedInPlace());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "exp.jp2.endmeta"));
    Reader again = Open(path);
    SLxExperiment* read = nullptr;
    ASSERT_EQ(SLxExperiment::Alloc(&read), 0);
    ASSERT_EQ(again->GetExperiment(*read, 0), 0);
    EXPECT_EQ(read->uLoopPars.uiCount, 3u);
    SLxExperiment::FreeRecursive(read);
}

// The custom data a writer stored is found by name after the repair, in the
// same open and after the next one, exactly as in the document its writer
// closed: whether the repair found a box map or walked the boxes, and
// whether it wrote the file or only read it as repaired.
namespace
{

const uint32_t kCustomFrames = 3;
const double kTimes[kCustomFrames] = {0.0, 125.5, 250.25};
const uint8_t kMask[] = {9, 8, 7, 6, 5};

enum class Left {
    MapCut,              // closed, then cut before its box map
    MapAndSideFile,      // closed, killed before the side file was removed
    MapAndLaterSideFile, // closed; a later writer set other texts, killed
    SideFileOnly,        // killed before Close: the texts are in the side file only
};

struct SCustomCase {
    const char* name;
    Left left;
    bool readOnly;
};

const SCustomCase kCustomCases[] = {
    {"no map, writable", Left::MapCut, false},
    {"no map, read-only", Left::MapCut, true},
    {"map and side file, writable", Left::MapAndSideFile, false},
    {"map and side file, read-only", Left::MapAndSideFile, true},
    {"map and a later side file, writable", Left::MapAndLaterSideFile, false},
    {"map and a later side file, read-only", Left::MapAndLaterSideFile, true},
    {"side file only, writable", Left::SideFileOnly, false},
    {"side file only, read-only", Left::SideFileOnly, true},
};

// One kind of custom data, looked up by name; 0 when found with the value
// the writer stored.
struct SCustomKind {
    const char* name;
    bool binary; // held by the writer until Close: never in a side file
    int (*find)(ILxInputImageFile& r);
};

int FindVariant(ILxInputImageFile& r)
{
    CLxVariant v;
    const int status = r.GetCustomDataVar(u"Answer", v);
    return status != 0 ? status : v.GetLx_int32() == 42 ? 0 : 1;
}

int FindVariantSeq(ILxInputImageFile& r)
{
    CLxVariant v;
    int status = r.GetCustomDataVarSeq(u"Step", 1, v);
    if (status != 0)
        return status;
    if (v.GetDouble() != 7.5)
        return 1;
    // A frame the writer set nothing for stays absent.
    return r.GetCustomDataVarSeq(u"Step", 0, v) == -13 ? 0 : 2;
}

// 0 when the bytes were found and are the expected ones.
int Same(int status, const CLxByteArray& bytes, const void* expected, size_t size)
{
    if (status != 0)
        return status;
    return bytes.GetSize() == size && memcmp(bytes.GetData(), expected, size) == 0 ? 0 : 1;
}

int FindBinary(ILxInputImageFile& r)
{
    CLxByteArray bytes;
    return Same(r.GetCustomData(u"AcqTimesCache", bytes), bytes, kTimes, sizeof kTimes);
}

int FindBinarySeq(ILxInputImageFile& r)
{
    CLxByteArray bytes;
    return Same(r.GetCustomDataSeq(u"Mask", 2, bytes), bytes, kMask, sizeof kMask);
}

const SCustomKind kCustomKinds[] = {
    {"custom data variant", false, FindVariant},
    {"custom data variant of a frame", false, FindVariantSeq},
    {"custom binary", true, FindBinary},
    {"custom binary of a frame", true, FindBinarySeq},
};

void ExpectCustomData(ILxInputImageFile& r, bool binariesStored, const char* when)
{
    for (const SCustomKind& k : kCustomKinds) {
        SCOPED_TRACE(testing::Message() << when << ": " << k.name);
        EXPECT_EQ(k.find(r), k.binary && !binariesStored ? -13 : 0);
    }
}

// Offset of the last top-level box (the box map of a closed document).
size_t LastBox(const Bytes& file)
{
    size_t last = 0;
    for (size_t p = 0; p + 8 <= file.size();) {
        const uint32_t len = GetU32(file, p);
        if (len < 8)
            break;
        last = p;
        p += len;
    }
    return last;
}

// The entries of a file's box map with the own code.
uint32_t MapEntries(const std::u16string& path, uint32_t code)
{
    SLxJP2PositionsInfo* map = nullptr;
    uint32_t n = 0;
    if (LX_ReadJp2BoxMap(path.c_str(), &map) == 0 && map)
        for (uint32_t i = 0; i < map->uiCount; ++i)
            n += map->pEntries[i].uiOwnCode == code;
    LX_FreeJp2PositionsInfo(map);
    return n;
}

class Jp2ReaderRepairCustomData : public testing::Test
{
  protected:
    // A document written in side-file mode: the killed writer's file and
    // side file, and the file its Close made.
    void SetUp() override
    {
        const std::u16string path = dir.u16("doc.jp2");
        auto* w = new CLxJP2OutputFile(&qxim, CLxStringW(path.c_str()));
        w->AddRef();
        ASSERT_EQ(w->SetImageAttributes(jp2writer::Attributes(16, 8, 1, 8)), 0);
        for (uint32_t f = 0; f < kCustomFrames; ++f) {
            const Bytes frame = jp2writer::Frame(16, 8, 1, 8, f + 1);
            ASSERT_EQ(w->SetImageData(f, frame.data(), nullptr, nullptr), 0);
        }
        SLxImageTextInfo info;
        info.wsText[0] = CLxStringW(u"Title");
        ASSERT_EQ(w->SetTextInfo(info), 0);
        ASSERT_EQ(w->SetCustomDataVar(u"Answer", CLxVariant(42, CLxStringW(u"Answer"))), 0);
        ASSERT_EQ(w->SetCustomDataVarSeq(u"Step", 1, CLxVariant(7.5, CLxStringW(u"Step"))), 0);
        ASSERT_EQ(w->SetCustomData(u"AcqTimesCache", kTimes, sizeof kTimes), 0);
        ASSERT_EQ(w->SetCustomDataSeq(u"Mask", 2, kMask, sizeof kMask), 0);
        unfinished = ReadFile(dir.path() / "doc.jp2");
        sideFile = ReadFile(dir.path() / "doc.jp2.endmeta");
        ASSERT_EQ(w->Close(), 0);
        w->Release();
        closed = ReadFile(dir.path() / "doc.jp2");
        ASSERT_TRUE(HasMap(path));

        // A later writer over the closed document that set its text
        // information only.
        WriteFile(dir.path() / "edit.jp2", closed);
        auto* edit = new CLxJP2OutputFile(&qxim, CLxStringW(dir.u16("edit.jp2").c_str()));
        edit->AddRef();
        info.wsText[0] = CLxStringW(u"Edited");
        ASSERT_EQ(edit->SetTextInfo(info), 0);
        laterSideFile = ReadFile(dir.path() / "edit.jp2.endmeta");
        ASSERT_EQ(edit->Abort(), 0);
        edit->Release();
    }

    // The case's file (and side file) at case.jp2.
    std::u16string Leave(const SCustomCase& c)
    {
        const std::filesystem::path file = dir.path() / "case.jp2";
        std::filesystem::remove(file);
        std::filesystem::remove(dir.path() / "case.jp2.endmeta");
        switch (c.left) {
        case Left::MapCut: {
            Bytes cut = closed;
            cut.resize(LastBox(closed));
            WriteFile(file, cut);
            break;
        }
        case Left::MapAndSideFile:
            WriteFile(file, closed);
            WriteSideFileFor(file, sideFile);
            break;
        case Left::MapAndLaterSideFile:
            WriteFile(file, closed);
            WriteSideFileFor(file, laterSideFile);
            break;
        case Left::SideFileOnly:
            WriteFile(file, unfinished);
            WriteSideFileFor(file, sideFile);
            break;
        }
        if (c.readOnly)
            chmod(file.c_str(), 0444);
        return dir.u16("case.jp2");
    }

    ScopedTempDir dir;
    qx2test::FormatDouble qxim{"QXIM"};
    Bytes unfinished, sideFile, closed, laterSideFile;
};

} // namespace

TEST_F(Jp2ReaderRepairCustomData, FoundByNameAfterTheRepair)
{
    {
        Reader normal = Open(dir.u16("doc.jp2"));
        ExpectCustomData(*normal, true, "closed normally");
    }
    for (const SCustomCase& c : kCustomCases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = Leave(c);
        const Bytes before = ReadFile(dir.path() / "case.jp2");
        const bool binariesStored = c.left != Left::SideFileOnly;
        const bool mapped = c.left == Left::MapAndSideFile || c.left == Left::MapAndLaterSideFile;
        {
            Reader r = Open(path);
            EXPECT_EQ(r->WasRepairedInPlace(), !c.readOnly);
            EXPECT_EQ(Frames(*r), kCustomFrames);
            ExpectCustomData(*r, binariesStored, "same open");
        }
        EXPECT_EQ(HasMap(path), mapped || !c.readOnly);
        if (c.readOnly) {
            EXPECT_EQ(ReadFile(dir.path() / "case.jp2"), before);
        } else {
            // Named as custom data in the new map, not kept as foreign boxes.
            EXPECT_EQ(MapEntries(path, jp2_own_scdv), 1u);
            EXPECT_EQ(MapEntries(path, jp2_own_vcdv), 1u);
            EXPECT_EQ(MapEntries(path, jp2_own_xunk), 0u);
        }
        Reader again = Open(path);
        EXPECT_FALSE(again->WasRepairedInPlace());
        ExpectCustomData(*again, binariesStored, "reopened");
        SLxImageTextInfo info;
        ASSERT_EQ(again->GetTextInfo(info), 0);
        EXPECT_TRUE(info.wsText[0] == (c.left == Left::MapAndLaterSideFile ? u"Edited" : u"Title"));
    }
}
