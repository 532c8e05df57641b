// Walking the names of a chunk file, the frame metadata a QX2 reader finds
// by them, and the items a QX2 writer stores under names it forms, with each
// block refused in turn (refusal_walk.h). Names longer than a standard
// string holds in place once cost a block on every lookup; a refused one
// left the call as an exception, or ended the walk of the names early as if
// the last had been reached. A writer refused the block of a name once
// stored the item under "!" or "CustomData|!" and reported success.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/string/LxString.h"
#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2InputOpener.h"
#include "refusal_walk.h"
#include "test_support.h"

namespace
{

using namespace lxblocks;

constexpr int kNotFound = -13;

// Longer than any name a standard string keeps without a block, and one short.
const char* const kNames[] = {"ImageMetadataSeq|0!", "a rather long chunk name of the test!",
                              "CustomData|AcqTimesCache!", "short!"};

// Every name with its chunk's data, read by walking the names: 0 once the
// walk ends after the last name, else the status that stopped it. The list
// is the output, written only when the walk is whole.
STrial WalkNames(const std::u16string& file)
{
    struct S {
        CLxFileChunker reader;
        std::string list, building;
    };
    auto s = std::make_shared<S>();
    CLxStringA version;
    EXPECT_EQ(s->reader.Open(file.c_str(), true, false, version), 0);
    // The test's own list asks for no block under the seam.
    s->building.reserve(4096);
    auto call = [s] {
        CLxStringA name;
        int rc = s->reader.GetNextChunkName(name, nullptr);
        while (rc == 0) {
            CLxByteArray data;
            if ((rc = s->reader.GetChunk(name, data)) != 0)
                return rc;
            s->building.append(name.GetString()).append(1, '=');
            s->building.append(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
            CLxStringA next;
            rc = s->reader.GetNextChunkName(next, name);
            name = next;
        }
        if (rc != kNotFound)
            return rc;
        s->list.swap(s->building);
        return 0;
    };
    return STrial{call, [s] { return s->list; }};
}

TEST(RefusedChunkNames, WalkFailsCleanlyOrListsThemAll)
{
    ScopedTempDir dir;
    const std::u16string file = dir.u16("names.chunks");
    {
        CLxFileChunker writer;
        CLxStringA version("Ver2.1");
        ASSERT_EQ(writer.Open(file.c_str(), false, false, version), 0);
        for (const char* name : kNames)
            ASSERT_EQ(writer.WriteChunk(name, name, uint32_t(strlen(name))), 0);
        ASSERT_EQ(writer.Finalize(), 0);
    }
    ExpectCleanWalk(SWalkCase("chunk names", [file] { return WalkNames(file); }), 1000);
}

// A QX2 document opened before the seam is armed; the first frame's
// metadata record, which the reader finds by walking the chunk names.
STrial ReadFrameMetadata()
{
    struct S {
        ILxInputImageFile* reader = nullptr;
        double numbers[5] = {};
        uint32_t planes = 0;
        ~S()
        {
            if (reader)
                reader->Release();
        }
    };
    auto s = std::make_shared<S>();
    const std::string path = std::string(LXTEST_DOCUMENTS_DIR) + "/spectral.qx2";
    std::string why;
    s->reader = LX_OpenQx2InputPath(LX_Utf8ToUtf16(path.c_str()).c_str(), why);
    EXPECT_NE(s->reader, nullptr) << why;
    if (s->reader)
        s->reader->AddRef();
    auto call = [s] {
        if (!s->reader)
            return -1;
        SLxPictureMetadata md;
        const int rc = s->reader->GetImageMetadata(0, md, 0);
        if (rc != 0)
            return rc;
        const double numbers[5] = {md.dTimeAbsolute, md.dTimeMSec, md.dCalibration,
                                   md.dObjectiveMag, md.dObjectiveNA};
        memcpy(s->numbers, numbers, sizeof numbers);
        s->planes = md.sPicturePlanes.uiCount;
        return 0;
    };
    auto output = [s] {
        std::string out(reinterpret_cast<const char*>(s->numbers), sizeof s->numbers);
        out.append(reinterpret_cast<const char*>(&s->planes), sizeof s->planes);
        return out;
    };
    return STrial{call, output};
}

TEST(RefusedChunkNames, FrameMetadataFailsCleanlyOrIsRight)
{
    // The walk of the names comes first, before the records are parsed.
    SWalkCase c("frame metadata", ReadFrameMetadata);
    c.wholeFirst = 48;
    ExpectCleanWalk(c);
}

// --- a writer's names ---

using WriteCall = std::function<int(ILxOutputImageFile&)>;

constexpr uint32_t kWidth = 16, kHeight = 8;

// Every chunk of a finished document, name and bytes, in name order; empty
// when the file does not open as chunks.
std::string Chunks(const std::u16string& file)
{
    CLxFileChunker reader;
    CLxStringA version;
    if (reader.Open(file.c_str(), true, false, version) != 0)
        return {};
    std::set<std::string> chunks;
    CLxStringA name;
    int rc = reader.GetNextChunkName(name, nullptr);
    while (rc == 0) {
        CLxByteArray data;
        if (reader.GetChunk(name, data) != 0)
            return {};
        chunks.insert(std::string(name.GetString()) + "=" +
                      std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize()));
        CLxStringA next;
        rc = reader.GetNextChunkName(next, name);
        name = next;
    }
    std::string all;
    for (const std::string& c : chunks)
        all += c + "\n";
    return all;
}

// A new document with frame 0 of two, its writer open.
ILxOutputImageFile* StartDocument(const std::u16string& file)
{
    ILxOutputImageFile* w = LX_CreateQx2OutputFile(file.c_str(), false);
    if (!w)
        return nullptr;
    w->AddRef();
    SLxImageAttributes a{};
    a.uiWidth = kWidth;
    a.uiWidthBytes = kWidth;
    a.uiHeight = kHeight;
    a.uiComp = 1;
    a.uiBpcInMemory = 8;
    a.uiBpcSignificant = 8;
    a.uiSequenceCount = 2;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    const std::vector<uint8_t> frame(kWidth * kHeight, 0x3C);
    if (w->SetImageAttributes(a) != 0 || w->SetImageData(0, frame.data(), nullptr, nullptr) != 0) {
        w->Release();
        return nullptr;
    }
    return w;
}

// The chunks of the document the walk starts from, closed without the call.
std::string ChunksWithout()
{
    ScopedTempDir dir;
    const std::u16string file = dir.u16("without.qx2");
    ILxOutputImageFile* w = StartDocument(file);
    if (!w)
        return "no writer";
    const int closed = w->Close();
    w->Release();
    return closed == 0 ? Chunks(file) : "not closed";
}

// The call on the started document under the seam. Its output, once the
// document is closed: its chunks, or nothing when they are those of the
// document without the call (a failure that stored nothing) or when Close
// failed (no document delivered).
STrial WriteItem(const WriteCall& write, const std::string& without)
{
    struct S {
        ScopedTempDir dir;
        std::u16string file;
        ILxOutputImageFile* writer = nullptr;
        bool called = false;
        ~S()
        {
            if (writer)
                writer->Release();
        }
    };
    auto s = std::make_shared<S>();
    s->file = s->dir.u16("items.qx2");
    s->writer = StartDocument(s->file);
    EXPECT_NE(s->writer, nullptr);
    auto call = [s, write] {
        s->called = true;
        return s->writer ? write(*s->writer) : -1;
    };
    auto output = [s, without] {
        if (!s->called || !s->writer)
            return std::string();
        const int closed = s->writer->Close();
        s->writer->Release();
        s->writer = nullptr;
        const std::string chunks = closed == 0 ? Chunks(s->file) : std::string();
        return chunks == without ? std::string() : chunks;
    };
    return STrial{call, output};
}

// Each case makes its call with its arguments built before the seam.
using MakeWrite = WriteCall (*)();

SWalkCase Write(const char* name, MakeWrite make)
{
    return SWalkCase(name,
                     [make] {
                         static const std::string without = ChunksWithout();
                         return WriteItem(make(), without);
                     },
                     {-3});
}

const char16_t kName[] = u"Stimulus";
const uint8_t kBytes[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

const SWalkCase kWrites[] = {
    Write("frame",
          [] {
              auto frame = std::make_shared<std::vector<uint8_t>>(kWidth * kHeight, 0x5A);
              return WriteCall([frame](ILxOutputImageFile& w) {
                  return w.SetImageData(1, frame->data(), nullptr, nullptr);
              });
          }),
    Write("calibration",
          [] {
              const CLxStringW objective(u"Apo 40x");
              return WriteCall([objective](ILxOutputImageFile& w) {
                  return w.SetCalibration(1, 0.1625, 1.25, true, objective);
              });
          }),
    Write("frame report objects",
          [] {
              const CLxStringW objects(u"objects of frame 1");
              return WriteCall(
                  [objects](ILxOutputImageFile& w) { return w.SetReportObjectsSeq(1, objects); });
          }),
    Write("frame metadata",
          [] {
              auto md = std::make_shared<SLxPictureMetadata>();
              md->dCalibration = 0.25;
              md->bCalibrated = true;
              md->dTimeMSec = 125.0;
              return WriteCall(
                  [md](ILxOutputImageFile& w) { return w.SetImageMetadata(1, *md, 0); });
          }),
    Write("custom bytes",
          [] {
              return WriteCall([](ILxOutputImageFile& w) {
                  return w.SetCustomData(kName, kBytes, sizeof kBytes);
              });
          }),
    Write("frame custom bytes",
          [] {
              return WriteCall([](ILxOutputImageFile& w) {
                  return w.SetCustomDataSeq(kName, 1, kBytes, sizeof kBytes);
              });
          }),
    Write("custom value",
          [] {
              const CLxVariant value(2.5, CLxStringW(u"dValue"));
              return WriteCall(
                  [value](ILxOutputImageFile& w) { return w.SetCustomDataVar(kName, value); });
          }),
    Write("frame custom value",
          [] {
              const CLxVariant value(3.5, CLxStringW(u"dValue"));
              return WriteCall([value](ILxOutputImageFile& w) {
                  return w.SetCustomDataVarSeq(kName, 1, value);
              });
          }),
};

class RefusedChunkNameWrites : public ::testing::TestWithParam<SWalkCase>
{
};

TEST_P(RefusedChunkNameWrites, FailStoringNothingOrStoreTheItem)
{
    ExpectCleanWalk(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Items, RefusedChunkNameWrites, ::testing::ValuesIn(kWrites), CaseName);

} // namespace
