// Files and frames that cannot be read: null documents with no descriptor
// left open, and failed reads that write nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gnr_vu2ziz/document_test_support.h"
#include "w32_system/debugging/debug_output_capture.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace lxtest_vu2ziz;
using namespace lxtest_documents;

namespace
{

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each refused open leaves one record naming the path and why, in the log
// file and in the debugger output alike.
TEST(InputBadFiles, FilesThatOpenAsNeitherFormatGiveNullAndSayWhy)
{
    LogSandbox log;
    DebugOutputCapture debugger;
    ScopedTempDir dir;
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream((dir.path() / name).string(), std::ios::binary) << bytes;
        return (dir.path() / name).string();
    };
    const std::string qx2 = ReadAll(DocumentPath("spectral.qx2"));
    const std::string jp2 = ReadAll(DocumentPath("rgb.jp2"));
    ASSERT_GT(qx2.size(), 5000u);
    ASSERT_GT(jp2.size(), 400u);
    // The JP2 signature box before a codestream's first markers.
    std::string raw("\xFF\x4F\xFF\x51\x00\x29", 6);
    raw.resize(64, '\0');
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {write("text.qx2", "not a document at all\n"),
         "it is not a QX2 document, and as a JPEG 2000 document: Invalid file: it does not start "
         "with the JP2 signature box"},
        {write("empty.jp2", ""), "the file is empty"},
        {write("cut.qx2", qx2.substr(0, 5000)), "its frames or loops cannot be read"},
        {write("cut.jp2", jp2.substr(0, 300)), "as a JPEG 2000 document: Invalid file: "},
        {write("raw.j2k", raw), "it is a raw JPEG 2000 codestream, not a JP2 file"},
        {(dir.path() / "missing.qx2").string(), "the file does not exist"},
        {dir.path().string(), "it is a folder"},
    };
    const int before = OpenDescriptors();
    for (const auto& c : cases) {
        debugger.clear();
        Document doc(c.path);
        EXPECT_FALSE(doc) << c.path;
        const std::string record = "Document " + c.path + " not opened: ";
        bool seen = false;
        for (const std::u16string& t : debugger.texts())
            seen = seen || (U8(t.c_str()).find(record) != std::string::npos &&
                            U8(t.c_str()).find(c.why) != std::string::npos);
        EXPECT_TRUE(seen) << c.path << " wants " << c.why << "; got "
                          << U8(debugger.last().c_str());
    }
    EXPECT_EQ(nullptr, CreateJp2InputFile(nullptr));
    EXPECT_EQ(nullptr, CreateJp2InputFile(u""));
    const std::string text = log.logText(); // closes the log file
    EXPECT_EQ(before, OpenDescriptors());
    for (const auto& c : cases) {
        const size_t at = text.find("Document " + c.path + " not opened: ");
        ASSERT_NE(std::string::npos, at) << c.path;
        EXPECT_NE(std::string::npos, text.substr(at, text.find('\n', at) - at).find(c.why))
            << c.path;
    }
    EXPECT_NE(std::string::npos, text.find("Document not opened: no path was given."));
}

// What a user sees on stderr with the debugger output echoed there.
TEST(InputBadFiles, RefusalReachesStderrWhenTheDebuggerOutputIsEchoed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("QUELVIX_DEBUG_STDERR", "1", 1);
            Document doc("/nonexistent-quelvix-folder/missing.jp2");
            std::_Exit(doc ? 1 : 0);
        },
        testing::ExitedWithCode(0),
        "Document /nonexistent-quelvix-folder/missing.jp2 not opened: the file does not exist");
}

TEST(InputBadFiles, ReleaseClosesTheFile)
{
    const int before = OpenDescriptors();
    {
        Document doc = OpenFixture("spectral.qx2");
        ASSERT_TRUE(doc);
        EXPECT_EQ(2u, doc->AddRef());
        EXPECT_EQ(1u, doc->Release());
    }
    EXPECT_EQ(before, OpenDescriptors());
}

// A frame the file cannot give (bad zlib stream, damaged codestream, read
// error) is never delivered, neither as zeros nor from the cache later.
TEST(InputBadFrames, FailedFrameReadsWriteNothingAndAreTriedAgain)
{
    for (const char* name : {"rgb.qx2", "spectral.qx2", "odd101x12.jp2"}) {
        SCOPED_TRACE(name);
        bool failing = true;
        WrappedDocument doc(name, [&](CForwardingFile& file) {
            file.imageData = [&file, &failing](uint32_t seq, void* dst) {
                if (failing) {
                    std::memset(dst, 0, 16); // a reader may have written part
                    return -9;
                }
                return file.Inner()->GetImageData(seq, dst, 0, 0);
            };
        });
        ASSERT_TRUE(doc.document);
        uint32_t w, wb, h, comps, bits;
        ASSERT_TRUE(doc->GetImageInfo(1, &w, &wb, &h, &comps, &bits));
        std::vector<uint8_t> image(wb * h, 0x5A);
        EXPECT_FALSE(doc->GetImage(1, image.data()));
        EXPECT_EQ(std::vector<uint8_t>(wb * h, 0x5A), image);
        EXPECT_FALSE(doc->GetImage(1, image.data()));
        EXPECT_EQ(2u, doc.wrapper->imageDataCalls);
        failing = false;
        ASSERT_TRUE(doc->GetImage(1, image.data()));
        const SDocument& d = *Find(name);
        const uint32_t cc = doc->ChannelCount();
        EXPECT_EQ(Pixels(d, 1 / cc, cc > 1 ? 1 : 0, comps, wb), image);
    }
}

// A file whose channels claim more components than its frames hold.
TEST(InputBadFrames, PlanesBeyondTheFrameComponentsFail)
{
    WrappedDocument doc("spectral.qx2", [](CForwardingFile& file) {
        file.attributes = [](SLxImageAttributes& a) {
            a.uiComp = 2;
            a.uiWidthBytes = 24 * 2 * 2;
        };
        file.imageData = [](uint32_t, void* dst) {
            std::memset(dst, 1, 24 * 2 * 2 * 10);
            return 0;
        };
    });
    ASSERT_TRUE(doc.document);
    std::vector<uint8_t> image(48 * 10, 0x5A);
    EXPECT_TRUE(doc->GetImage(1, image.data()));
    EXPECT_FALSE(doc->GetImage(2, image.data()));
}

// Planes that name fewer components than the frame holds: the image is
// the plane's components, exactly as GetImageInfo reports it.
TEST(InputBadFrames, PlaneOfFewerComponentsThanTheFrame)
{
    const SDocument& d = *Find("rgb.qx2");
    WrappedDocument doc(d.name, [](CForwardingFile& file) {
        file.metadata = [](SLxPictureMetadata& md) {
            if (md.sPicturePlanes.uiCount)
                md.sPicturePlanes.sPlane[0].uiCompCount = 1;
        };
    });
    ASSERT_TRUE(doc.document);
    uint32_t w, wb = 0, h = 0, comps = 0, bits;
    ASSERT_TRUE(doc->GetImageInfo(1, &w, &wb, &h, &comps, &bits));
    EXPECT_EQ(1u, comps);
    EXPECT_EQ(20u, wb);
    std::vector<uint8_t> image(size_t(wb) * h + 1, 0xA5);
    ASSERT_TRUE(doc->GetImage(1, image.data()));
    EXPECT_EQ(0xA5, image.back());
    image.pop_back();
    EXPECT_EQ(Pixels(d, 1, 0, 1, wb), image);
}

} // namespace

namespace
{

// The file with its image header box saying the codestream's size.
void AgreeImageHeader(const std::filesystem::path& path)
{
    std::string bytes = ReadAll(path.string());
    const size_t ihdr = bytes.find("ihdr");
    const size_t siz = bytes.find("\xFF\x4F\xFF\x51");
    if (ihdr == std::string::npos || siz == std::string::npos || siz + 24 > bytes.size() ||
        ihdr + 12 > bytes.size())
        return;
    const auto get = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
    };
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = char(v >> (24 - 8 * i));
    };
    put(ihdr + 4, get(siz + 12) - get(siz + 20)); // height
    put(ihdr + 8, get(siz + 8) - get(siz + 16));  // width
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Damaged JPEG 2000 documents (found by fuzzing) whose codestreams lack
// tiles of the frame; their first image once came back with those tiles'
// bytes never written. A frame the codestream does not hold whole fails;
// the others read the same whatever the buffer held before. The damaged
// ones also differ from their image header box, which refuses them at
// open: a copy whose header agrees reaches the frame.
TEST(InputBadFrames, CodestreamsLackingTilesFail)
{
    const struct {
        const char* file;
        bool readable;
    } cases[] = {
        {"089c3c4f5c0386cb55405431d47f6fdd0b9b83ef.jp2", false},
        {"33bd384e7f406c74075d96b87847bf8a18de985e.jp2", false},
        {"60d677f188f8b727f9e9611275e4486680363061.jp2", true},
        {"68cc59e7573138c65d54e1eb8703b51c6e10a897.jp2", false},
        {"771292797b9606586bb098aacebe2cdedc6caacd.jp2", false},
        {"799daef03ee13b01ea05372650e3734dd71ccbdc.jp2", false},
        {"99ab253e5733cd355501f6cc411f961474ed98b3.jp2", true},
        {"b765d865a7ee1d91e25cd634a7aadaedea6915b7.jp2", false},
        {"cbe5258d6f2542a3d24a0f9bb636a1dea84a0e33.jp2", false},
    };
    // Opening repairs a damaged file in place: each case reads a copy.
    const std::filesystem::path folder =
        std::filesystem::path(LXTEST_SOURCE_DIR) / "fixtures/unwritten_pixels";
    ScopedTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::copy_file(folder / c.file, dir.path() / c.file);
        if (!c.readable) {
            EXPECT_FALSE(Document((dir.path() / c.file).string()));
            AgreeImageHeader(dir.path() / c.file);
        }
        Document doc((dir.path() / c.file).string());
        ASSERT_TRUE(doc);
        uint32_t w, wb = 0, h = 0, comps, bits;
        ASSERT_TRUE(doc->GetImageInfo(0, &w, &wb, &h, &comps, &bits));
        std::vector<uint8_t> zeros(size_t(wb) * h, 0x00), ones(size_t(wb) * h, 0xFF);
        EXPECT_EQ(c.readable, doc->GetImage(0, zeros.data()));
        EXPECT_EQ(c.readable, doc->GetImage(0, ones.data()));
        if (c.readable) {
            EXPECT_EQ(zeros, ones);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(zeros.size(), 0x00), zeros);
            EXPECT_EQ(std::vector<uint8_t>(ones.size(), 0xFF), ones);
        }
    }
}

} // namespace
