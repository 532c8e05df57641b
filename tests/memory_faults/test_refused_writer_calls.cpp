// Walking the items a QX2 writer stores under names it forms, with each
// block refused in turn (refusal_walk.h). A writer refused the block of a
// name once stored the item under "!" or "CustomData|!" and reported
// success.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/string/LxString.h"
#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "refusal_walk.h"
#include "test_support.h"

namespace
{

using namespace lxblocks;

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
