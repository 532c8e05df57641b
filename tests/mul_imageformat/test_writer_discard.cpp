// DiscardLastFrames: the JPEG 2000 writer cuts the last frames it holds and
// goes on at the cut; QX2 answers 0 and changes nothing. Discarding every
// frame given once left a file of header boxes alone at the path, no
// document, with Close 0 and the old document gone; a count past the frames
// held answered -4 without a log record (0 with none held), and frames of 3
// components were not cut at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gnr_system/LxByteArray.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"
#include "w32_system/debugging/log_sandbox.h"
#include "writer_test_files.h"

namespace
{

using namespace lxwriters;
namespace fs = std::filesystem;

constexpr uint32_t kSide = 8;

SLxImageAttributes AttributesOf(uint32_t comps)
{
    SLxImageAttributes a = Attributes(kSide);
    a.uiComp = comps;
    a.uiWidthBytes = kSide * comps;
    return a;
}

std::vector<uint8_t> FrameOf(uint32_t comps, uint32_t f)
{
    std::vector<uint8_t> bytes;
    for (uint32_t c = 0; c < comps; ++c) {
        const std::vector<uint8_t> plane = Frame(kSide, 7 + c, f);
        bytes.insert(bytes.end(), plane.begin(), plane.end());
    }
    return bytes; // any bytes will do: each frame is told by its own
}

// The frames a document at path reads, in order; nullopt when it does not
// open as one.
std::optional<std::vector<std::vector<uint8_t>>> FramesAt(const fs::path& path, EFormat format,
                                                          uint32_t comps)
{
    const std::u16string wide = U16(path.c_str());
    ILxInputImageFile* in = format == EFormat::Jp2 ? LX_CreateJp2InputFile(wide.c_str())
                                                   : LX_CreateQx2InputFile(wide.c_str());
    if (!in)
        return std::nullopt;
    in->AddRef();
    SLxImageAttributes a{};
    std::vector<std::vector<uint8_t>> frames;
    bool ok = in->GetImageAttributes(a) == 0;
    for (uint32_t f = 0; ok && f < a.uiSequenceCount; ++f) {
        std::vector<uint8_t> back(size_t(kSide) * kSide * comps);
        ok = in->GetImageData(f, back.data(), 0, 0) == 0;
        frames.push_back(back);
    }
    in->Release();
    if (!ok)
        return std::nullopt;
    return frames;
}

// A document of four frames at path, written by format's writer.
void StoredDocument(const fs::path& path, EFormat format)
{
    ILxOutputImageFile* w = NewWriter(format, path);
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(0, w->SetImageAttributes(AttributesOf(1)));
    for (uint32_t f = 0; f < 4; ++f)
        ASSERT_EQ(0, w->SetImageData(f, Frame(kSide, 1, f).data(), nullptr, nullptr));
    ASSERT_EQ(0, w->Close());
    w->Release();
}

// The folder's names but the path's lock file, which its writers share.
std::vector<std::string> Beside(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const std::string& name : Names(folder))
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".lock") != 0)
            names.push_back(name);
    return names;
}

bool Logged(const std::string& log, const std::string& path, const char* what)
{
    for (const std::string& line : LogSandbox::linesWith(log, path))
        if (line.find(what) != std::string::npos)
            return true;
    return false;
}

struct SRoad {
    const char* name;
    std::optional<EFormat> old; // the document at the path before, if any
};

const SRoad kRoads[] = {
    {"a new path", std::nullopt},
    {"over a JPEG 2000 document", EFormat::Jp2},
    {"over a QX2 document", EFormat::Qx2},
};

} // namespace

// Frames 0 and 1, both discarded: the writer holds none, as one whose frames
// were all refused. Close makes no document (-9 with a record) and the path
// is as it was, byte for byte, with nothing left beside it.
TEST(WriterDiscard, EveryFrameGivenLeavesThePathAsItWas)
{
    for (const SRoad& road : kRoads) {
        SCOPED_TRACE(road.name);
        LogSandbox log;
        ScopedTempDir dir;
        const fs::path path = dir.path() / "doc.jp2";
        if (road.old)
            StoredDocument(path, *road.old);
        const bool existed = fs::exists(path);
        const std::vector<uint8_t> before = Bytes(path);
        const std::vector<std::string> namesBefore = Beside(dir.path());

        ILxOutputImageFile* w = NewWriter(EFormat::Jp2, path);
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(0, w->SetImageAttributes(AttributesOf(1)));
        ASSERT_EQ(0, w->SetImageData(0, Frame(kSide, 2, 0).data(), nullptr, nullptr));
        ASSERT_EQ(0, w->SetImageData(1, Frame(kSide, 2, 1).data(), nullptr, nullptr));
        EXPECT_EQ(0, w->DiscardLastFrames(2));
        EXPECT_EQ(-9, w->Close());
        EXPECT_EQ(-9, w->Close());
        w->Release();

        EXPECT_EQ(existed, fs::exists(path));
        EXPECT_TRUE(before == Bytes(path)) << "the path changed";
        EXPECT_EQ(namesBefore, Beside(dir.path()));
        if (road.old) {
            const auto frames = FramesAt(path, *road.old, 1);
            EXPECT_TRUE(frames && frames->size() == 4u) << "the old document reads";
        }
        EXPECT_TRUE(Logged(log.logText(), path.string(), "discarded")) << log.logText();
    }
}

// Cut to none, the writer starts the document anew from frame 0.
TEST(WriterDiscard, EveryFrameDiscardedThenFrameZeroAgain)
{
    ScopedTempDir dir;
    const fs::path path = dir.path() / "doc.jp2";
    StoredDocument(path, EFormat::Jp2);
    ILxOutputImageFile* w = NewWriter(EFormat::Jp2, path);
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(0, w->SetImageAttributes(AttributesOf(1)));
    for (uint32_t f = 0; f < 3; ++f)
        ASSERT_EQ(0, w->SetImageData(f, Frame(kSide, 3, f).data(), nullptr, nullptr));
    ASSERT_EQ(0, w->DiscardLastFrames(3));
    EXPECT_EQ(-1500, w->SetImageData(1, Frame(kSide, 4, 1).data(), nullptr, nullptr));
    ASSERT_EQ(0, w->SetImageData(0, Frame(kSide, 4, 0).data(), nullptr, nullptr));
    ASSERT_EQ(0, w->Close());
    w->Release();
    const auto frames = FramesAt(path, EFormat::Jp2, 1);
    ASSERT_TRUE(frames);
    ASSERT_EQ(1u, frames->size());
    EXPECT_TRUE((*frames)[0] == Frame(kSide, 4, 0));
}

// A count past the frames held is refused (-4) with a log record and cuts
// nothing: with none held, any count but 0.
TEST(WriterDiscard, CountPastTheFramesHeldIsRefusedWithARecord)
{
    const struct {
        uint32_t given, count;
    } cases[] = {{0, 1}, {0, 2}, {2, 3}, {2, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.given) + " frames, DiscardLastFrames(" +
                     std::to_string(c.count) + ")");
        LogSandbox log;
        ScopedTempDir dir;
        const fs::path path = dir.path() / "doc.jp2";
        ILxOutputImageFile* w = NewWriter(EFormat::Jp2, path);
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(0, w->SetImageAttributes(AttributesOf(1)));
        for (uint32_t f = 0; f < c.given; ++f)
            ASSERT_EQ(0, w->SetImageData(f, Frame(kSide, 5, f).data(), nullptr, nullptr));
        EXPECT_EQ(0, w->DiscardLastFrames(0));
        EXPECT_EQ(-4, w->DiscardLastFrames(c.count));
        EXPECT_TRUE(Logged(log.logText(), path.string(), "DiscardLastFrames")) << log.logText();
        EXPECT_EQ(c.given ? 0 : -9, w->Close());
        w->Release();
        if (c.given) {
            const auto frames = FramesAt(path, EFormat::Jp2, 1);
            ASSERT_TRUE(frames);
            EXPECT_EQ(c.given, frames->size());
        }
    }
}

// Frames of 1, 2 (one codestream a component), 3 and 4 components: the
// last one goes, the next frame is written at the cut, and the document
// reads the frames kept and the new one.
TEST(WriterDiscard, LastFrameOfAnyComponentCountIsCut)
{
    for (const uint32_t comps : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(std::to_string(comps) + " components");
        ScopedTempDir dir;
        const fs::path path = dir.path() / "doc.jp2";
        ILxOutputImageFile* w = NewWriter(EFormat::Jp2, path);
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(0, w->SetImageAttributes(AttributesOf(comps)));
        for (uint32_t f = 0; f < 3; ++f)
            ASSERT_EQ(0, w->SetImageData(f, FrameOf(comps, f).data(), nullptr, nullptr));
        ASSERT_EQ(0, w->DiscardLastFrames(1));
        EXPECT_EQ(-1503, w->SetImageData(3, FrameOf(comps, 9).data(), nullptr, nullptr));
        ASSERT_EQ(0, w->SetImageData(2, FrameOf(comps, 9).data(), nullptr, nullptr));
        ASSERT_EQ(0, w->DiscardLastFrames(1));
        ASSERT_EQ(0, w->Close());
        w->Release();
        const auto frames = FramesAt(path, EFormat::Jp2, comps);
        ASSERT_TRUE(frames);
        ASSERT_EQ(2u, frames->size());
        for (uint32_t f = 0; f < 2; ++f)
            EXPECT_TRUE((*frames)[f] == FrameOf(comps, f)) << "frame " << f;
    }
}

// A frame whose tiles are not all in yet is held too, and goes whole.
TEST(WriterDiscard, FrameOfMissingTilesIsCut)
{
    ScopedTempDir dir;
    const fs::path path = dir.path() / "doc.jp2";
    ILxOutputImageFile* w = NewWriter(EFormat::Jp2, path);
    ASSERT_NE(nullptr, w);
    SLxImageAttributes a = AttributesOf(1);
    a.uiTileWidth = a.uiTileHeight = kSide / 2;
    ASSERT_EQ(0, w->SetImageAttributes(a));
    const std::vector<uint8_t> frame = Frame(kSide, 6, 0);
    ASSERT_EQ(0, w->SetImageData(0, frame.data(), nullptr, nullptr));
    const std::vector<uint8_t> tile(size_t(kSide / 2) * (kSide / 2), 0x33);
    ASSERT_EQ(0, w->SetImageTile(1, 0, 0, tile.data(), nullptr, nullptr));
    ASSERT_EQ(0, w->DiscardLastFrames(1));
    ASSERT_EQ(0, w->Close());
    w->Release();
    const auto frames = FramesAt(path, EFormat::Jp2, 1);
    ASSERT_TRUE(frames);
    ASSERT_EQ(1u, frames->size());
    EXPECT_TRUE((*frames)[0] == frame);
}

// A writer into memory cuts its array as a file writer cuts its file.
TEST(WriterDiscard, MemoryDocumentIsCutToo)
{
    CLxByteArray bytes;
    auto* w = new CLxJP2OutputFile(nullptr, &bytes);
    w->AddRef();
    ASSERT_EQ(0, w->SetImageAttributes(AttributesOf(1)));
    for (uint32_t f = 0; f < 3; ++f)
        ASSERT_EQ(0, w->SetImageData(f, Frame(kSide, 8, f).data(), nullptr, nullptr));
    ASSERT_EQ(0, w->DiscardLastFrames(2));
    ASSERT_EQ(0, w->SetImageData(1, Frame(kSide, 8, 7).data(), nullptr, nullptr));
    ASSERT_EQ(0, w->Close());
    w->Release();
    CLxJP2InputFile in(nullptr, &bytes);
    SLxImageAttributes a{};
    ASSERT_EQ(0, in.GetImageAttributes(a));
    ASSERT_EQ(2u, a.uiSequenceCount);
    std::vector<uint8_t> back(size_t(kSide) * kSide);
    ASSERT_EQ(0, in.GetImageData(0, back.data(), 0, 0));
    EXPECT_TRUE(back == Frame(kSide, 8, 0));
    ASSERT_EQ(0, in.GetImageData(1, back.data(), 0, 0));
    EXPECT_TRUE(back == Frame(kSide, 8, 7));
}

// QX2 keeps every frame given: DiscardLastFrames answers 0 and changes
// nothing; after Close, -9 with a record, as every call.
TEST(WriterDiscard, Qx2ChangesNothing)
{
    LogSandbox log;
    ScopedTempDir dir;
    const fs::path path = dir.path() / "doc.qx2";
    ILxOutputImageFile* w = NewWriter(EFormat::Qx2, path);
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(0, w->SetImageAttributes(AttributesOf(1)));
    for (uint32_t f = 0; f < 2; ++f)
        ASSERT_EQ(0, w->SetImageData(f, Frame(kSide, 9, f).data(), nullptr, nullptr));
    EXPECT_EQ(0, w->DiscardLastFrames(2));
    EXPECT_EQ(0, w->DiscardLastFrames(5));
    ASSERT_EQ(0, w->Close());
    EXPECT_EQ(-9, w->DiscardLastFrames(1));
    w->Release();
    const auto frames = FramesAt(path, EFormat::Qx2, 1);
    ASSERT_TRUE(frames);
    EXPECT_EQ(2u, frames->size());
    EXPECT_TRUE(Logged(log.logText(), path.string(), "DiscardLastFrames")) << log.logText();
}
