// The first open of a QX2 document whose adding run was killed before its
// Close, walked with each block refused in turn (refusal_walk.h). Such a
// run keeps none of its frames: the open cuts the file back to the map its
// last Close wrote. A refused read of that map once counted as damage to
// look behind, so the map was rebuilt from every chunk and the killed run's
// frames, experiment and custom item became the document for good. Every
// trial now either opens the document as the open without refusals does,
// or fails and leaves the file byte for byte as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "refusal_walk.h"
#include "test_support.h"

namespace
{

namespace fs = std::filesystem;
using namespace lxblocks;

constexpr int kNotFound = -13;
constexpr uint32_t kWidth = 16, kHeight = 8, kStored = 3, kAdded = 2;
constexpr char16_t kKilledItem[] = u"killed run";

std::string FileBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void Put(const fs::path& p, const std::string& bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// The file's bytes as one of the two states a trial may leave, or "other".
std::string FileState(const fs::path& p, const std::string& killed, const std::string& closed)
{
    const std::string bytes = FileBytes(p);
    return bytes == killed ? "as killed" : bytes == closed ? "as closed" : "other";
}

// ---- The chunk layer alone: two chunks and a map, then an addition of two
// more (one replacing an old name) that stopped before its map.

std::string ChunkListing(CLxFileChunker& reader)
{
    std::string list;
    CLxStringA name;
    int rc = reader.GetNextChunkName(name, nullptr);
    while (rc == 0) {
        CLxByteArray data;
        reader.GetChunk(name, data);
        list.append(name.GetString()).append(1, '=');
        list.append(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
        list.append(1, ';');
        CLxStringA next;
        rc = reader.GetNextChunkName(next, name);
        name = next;
    }
    return list;
}

bool WriteChunks(CLxFileChunker& writer, const std::vector<const char*>& names)
{
    for (const char* name : names)
        if (writer.WriteChunk(name, name, uint32_t(strlen(name))) != 0)
            return false;
    return true;
}

// A rescan callback that notes the chunks and would add one: an addition
// that never finished gets none.
int NoteAndAdd(const uint8_t* header, CLxStringA& name, CLxByteArray& data, void*)
{
    if (header)
        return 0;
    if (strcmp(name.GetString(), "##ADD_NEW_CHUNKS##0") != 0)
        return -8;
    name = "added!";
    return data.SetData("added", 5, eLxByteArrayOpFromStart, eLxByteArrayAllocExact) == 0 ? 0 : 1;
}

TEST(RefusedKilledAppend, RescanKeepsTheLastCompleteMap)
{
    ScopedTempDir dir;
    const fs::path path = dir.path() / "chunks.qx2";
    const std::u16string wide = U16(path.c_str());
    {
        CLxFileChunker writer;
        CLxStringA version("Ver2.1");
        ASSERT_EQ(writer.Open(wide.c_str(), false, false, version), 0);
        ASSERT_TRUE(WriteChunks(writer, {"first chunk!", "second chunk!"}));
        ASSERT_EQ(writer.Finalize(), 0);
    }
    const std::string closed = FileBytes(path);
    {
        CLxFileChunker adding;
        CLxStringA version;
        ASSERT_EQ(adding.Open(wide.c_str(), false, true, version), 0);
        ASSERT_TRUE(WriteChunks(adding, {"third chunk of the killed run!", "second chunk!"}));
        // Not finalized: released as a killed run leaves it.
    }
    const std::string killed = FileBytes(path);
    ASSERT_GT(killed.size(), closed.size());

    for (const bool withCallback : {false, true}) {
        auto make = [=] {
            Put(path, killed);
            auto reader = std::make_shared<CLxFileChunker>();
            CLxStringA version;
            EXPECT_EQ(reader->Open(wide.c_str(), true, false, version), kNotFound);
            auto call = [reader, withCallback] {
                return withCallback ? reader->CreateMissingChunkMap(NoteAndAdd, nullptr)
                                    : reader->CreateMissingChunkMap(nullptr, nullptr);
            };
            auto output = [=] {
                return ChunkListing(*reader) + " | " + FileState(path, killed, closed);
            };
            return STrial{call, output};
        };
        SWalkCase c(withCallback ? "killed addition, callback" : "killed addition", make, {-3});
        // What the rescan without refusals gives: the document of the map.
        {
            STrial reference = make();
            ASSERT_EQ(reference.call(), 0);
            EXPECT_EQ(reference.output(),
                      "first chunk!=first chunk!;second chunk!=second chunk!; | as closed");
        }
        ExpectCleanWalk(c, 1000);
    }
}

// ---- A QX2 document: three frames closed, then a run adding two more,
// with a longer time loop and a custom item, killed after some frames.

SLxImageAttributes Attributes(uint32_t frames)
{
    SLxImageAttributes a{};
    a.uiWidth = kWidth;
    a.uiWidthBytes = kWidth;
    a.uiHeight = kHeight;
    a.uiComp = 1;
    a.uiBpcInMemory = 8;
    a.uiBpcSignificant = 8;
    a.uiSequenceCount = frames;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    return a;
}

// Attributes, a time loop of `frames`, and frames from .. to - 1.
bool Store(ILxOutputImageFile& w, uint32_t frames, uint32_t from, uint32_t to)
{
    SLxExperiment* time = nullptr;
    if (SLxExperiment::Alloc(&time) != 0)
        return false;
    bool ok = SLxExperiment::Init(*time, SLxExperiment::eEtTime, true, frames, 0, 0) == 0 &&
              w.SetImageAttributes(Attributes(frames)) == 0 && w.SetExperiment(*time, nullptr) == 0;
    SLxExperiment::FreeRecursive(time);
    for (uint32_t f = from; ok && f < to; ++f) {
        const std::vector<uint8_t> frame(size_t(kWidth) * kHeight, uint8_t(f * 40 + 7));
        SLxPictureMetadata md;
        md.SetToDefault();
        md.dTimeAbsolute = 2461000.5;
        md.dTimeMSec = 100.0 * f;
        ok = w.SetImageMetadata(f, md, 0) == 0 &&
             w.SetImageData(f, frame.data(), nullptr, nullptr) == 0;
    }
    return ok;
}

// The closed document at path once a run adding to it was killed after
// `frames` of its frames; empty when that could not be made.
std::string KillAddingRun(const fs::path& path, uint32_t frames)
{
    const lxtest::SChildEnd end = lxtest::RunInChild([&] {
        ILxOutputImageFile* w = LX_CreateQx2OutputFile(U16(path.c_str()).c_str(), true);
        if (!w)
            _exit(1);
        w->AddRef();
        const char item[] = "the killed run's item";
        if (w->SetCustomData(kKilledItem, item, sizeof item) != 0 ||
            !Store(*w, kStored + std::max(frames, kAdded), kStored, kStored + frames))
            _exit(2);
        kill(getpid(), SIGKILL);
        _exit(3);
    });
    return end.Signal() == SIGKILL ? FileBytes(path) : std::string();
}

// What a reader shows: its frames with their first sample, the loop's
// frames and whether the killed run's item is there.
std::string Show(ILxInputImageFile* r)
{
    if (!r)
        return "not opened";
    SLxImageAttributes a{};
    if (r->GetImageAttributes(a) != 0)
        return "no attributes";
    std::string shown = std::to_string(a.uiSequenceCount) + " frames:";
    for (uint32_t f = 0; f < a.uiSequenceCount; ++f) {
        std::vector<uint8_t> frame(size_t(kWidth) * kHeight);
        const int rc = r->GetImageData(f, frame.data(), 0, 0);
        shown += " " + (rc == 0 ? std::to_string(frame[0]) : "status " + std::to_string(rc));
    }
    SLxExperiment* e = nullptr;
    if (SLxExperiment::Alloc(&e) == 0) {
        const int rc = r->GetExperiment(*e, 0);
        shown += ", loop " + (rc == 0 ? std::to_string(CLxExperimentAPI::GetAllImagesCount(e))
                                      : "status " + std::to_string(rc));
        SLxExperiment::FreeRecursive(e);
    }
    CLxByteArray item;
    shown += r->GetCustomData(kKilledItem, item) == 0 ? ", the killed run's item" : "";
    return shown;
}

// The first open under the seam; its output what the reader shows and the
// state of the file.
STrial FirstOpen(const fs::path& path, const std::string& killed, const std::string& closed)
{
    struct S {
        ILxInputImageFile* reader = nullptr;
        ~S()
        {
            if (reader)
                reader->Release();
        }
    };
    Put(path, killed);
    auto s = std::make_shared<S>();
    const std::u16string wide = U16(path.c_str());
    auto call = [s, wide] {
        s->reader = LX_CreateQx2InputFile(wide.c_str());
        if (!s->reader)
            return -3;
        s->reader->AddRef();
        return 0;
    };
    auto output = [s, path, killed, closed] {
        return Show(s->reader) + " | " + FileState(path, killed, closed);
    };
    return STrial{call, output};
}

class RefusedKilledAppendOpen : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(RefusedKilledAppendOpen, ReadsTheClosedDocumentOrFailsLeavingTheFile)
{
    const uint32_t frames = GetParam();
    ScopedTempDir dir;
    const fs::path path = dir.path() / "doc.qx2";
    const std::string closed = [&] {
        ILxOutputImageFile* w = LX_CreateQx2OutputFile(U16(path.c_str()).c_str(), false);
        if (!w)
            return std::string();
        w->AddRef();
        const bool ok = Store(*w, kStored, 0, kStored) && w->Close() == 0;
        w->Release();
        return ok ? FileBytes(path) : std::string();
    }();
    ASSERT_FALSE(closed.empty());
    const std::string killed = KillAddingRun(path, frames);
    ASSERT_FALSE(killed.empty());
    ASSERT_NE(killed, closed);

    SWalkCase c("killed adding run", [=] { return FirstOpen(path, killed, closed); }, {-3});
    {
        STrial reference = c.make();
        ASSERT_EQ(reference.call(), 0);
        EXPECT_EQ(reference.output(), "3 frames: 7 47 87, loop 3 | as closed");
    }
    // The map's chunk is read in the middle of the open: no block of the
    // repair is left out.
    ExpectCleanWalk(c, 100000);
}

INSTANTIATE_TEST_SUITE_P(AfterFrames, RefusedKilledAppendOpen, ::testing::Values(0u, 1u, 2u, 3u));

} // namespace
