// Walking the names of a chunk file and the frame metadata a QX2 reader
// finds by them, with each block refused in turn (refusal_walk.h). Names
// longer than a standard string holds in place once cost a block on every
// lookup; a refused one left the call as an exception, or ended the walk of
// the names early as if the last had been reached.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../mul_imageformat/gnr_imageformat_qx2/qx2_format_double.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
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

constexpr int kEndOfSeries = -8;

// A rescan callback that adds one chunk, "added!", in the series of new
// chunks. A block of its own refused (the walk refuses the callback's too)
// makes it skip that number and add the chunk at the next.
int AddOneChunk(const uint8_t* header, CLxStringA& name, CLxByteArray& data, void* context)
{
    bool& added = *static_cast<bool*>(context);
    if (header)
        return 0;
    if (added)
        return kEndOfSeries;
    name = "added!";
    if (strcmp(name.GetString(), "added!") != 0 ||
        data.SetData("added data", 10, eLxByteArrayOpFromStart, eLxByteArrayAllocExact) != 0)
        return 1;
    added = true;
    return 0;
}

// The rescan of a file without a map, junk between its chunks, read-only so
// that the map (and the chunk the callback adds) is rebuilt in memory: its
// listing once rebuilt.
STrial RescanChunks(const std::u16string& file, bool addOne)
{
    struct S {
        CLxFileChunker reader;
        std::string list;
        bool added = false;
    };
    auto s = std::make_shared<S>();
    CLxStringA version;
    EXPECT_EQ(s->reader.Open(file.c_str(), true, false, version), kNotFound);
    auto call = [s, addOne] {
        return addOne ? s->reader.CreateMissingChunkMap(AddOneChunk, &s->added)
                      : s->reader.CreateMissingChunkMap(nullptr, nullptr);
    };
    auto output = [s] {
        std::string list;
        CLxStringA name;
        int rc = s->reader.GetNextChunkName(name, nullptr);
        while (rc == 0) {
            CLxByteArray data;
            s->reader.GetChunk(name, data);
            list.append(name.GetString()).append(1, '=');
            list.append(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
            CLxStringA next;
            rc = s->reader.GetNextChunkName(next, name);
            name = next;
        }
        return list;
    };
    return STrial{call, output};
}

TEST(RefusedChunkNames, RescanFailsCleanlyOrFindsThemAll)
{
    ScopedTempDir dir;
    const std::u16string file = dir.u16("killed.chunks");
    std::string head, tail;
    for (std::string* part : {&head, &tail}) {
        CLxByteArray block;
        CLxFileChunker writer;
        CLxStringA version("Ver2.1");
        ASSERT_EQ(writer.OpenMemory(&block, false, false, version), 0);
        for (const char* name : kNames)
            ASSERT_EQ(writer.WriteChunk(name, name, uint32_t(strlen(name))), 0);
        *part = std::string(reinterpret_cast<const char*>(block.GetData()), block.GetSize());
    }
    // Junk past the first reads of the scan, then the same chunks again.
    const std::string bytes = head + std::string(100000, '\x55') + tail.substr(4096);
    {
        std::ofstream out(LX_Utf16ToUtf8(file.c_str()), std::ios::binary);
        out << bytes;
    }
    ASSERT_EQ(chmod(LX_Utf16ToUtf8(file.c_str()).c_str(), 0444), 0);
    ExpectCleanWalk(SWalkCase("chunk rescan", [file] { return RescanChunks(file, false); }), 1000);
    ExpectCleanWalk(
        SWalkCase("chunk rescan adding a chunk", [file] { return RescanChunks(file, true); }),
        1000);
}

// A QX2 document's first frame's metadata record, which the reader finds by
// walking the chunk names: the reader opened on the file before the seam is
// armed, or on a block of the file's bytes under it.
STrial ReadFrameMetadata(bool fromMemory)
{
    struct S {
        qx2test::FormatDouble format;
        CLxByteArray block;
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
    if (fromMemory) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(s->block.SetData(bytes.data(), uint32_t(bytes.size()), eLxByteArrayOpFromStart,
                                   eLxByteArrayAllocExact),
                  0);
    } else {
        std::string why;
        s->reader = LX_OpenQx2InputPath(LX_Utf8ToUtf16(path.c_str()).c_str(), why);
        EXPECT_NE(s->reader, nullptr) << why;
        if (s->reader)
            s->reader->AddRef();
    }
    auto call = [s, fromMemory] {
        if (fromMemory) {
            const int opened = LX_OpenQX2InputMemory(&s->format, &s->block, &s->reader);
            if (opened != 0)
                return opened;
            s->reader->AddRef();
        }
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
    SWalkCase c("frame metadata", [] { return ReadFrameMetadata(false); });
    c.wholeFirst = 48;
    ExpectCleanWalk(c);
    // The opening of a block reads its map first.
    SWalkCase memory("frame metadata from memory", [] { return ReadFrameMetadata(true); });
    memory.wholeFirst = 64;
    ExpectCleanWalk(memory);
}

} // namespace
