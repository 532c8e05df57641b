// Files and frames that cannot be read: null documents with no descriptor
// left open, and failed reads that write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "gnr_vu2ziz/document_test_support.h"

using namespace lxtest_vu2ziz;
using namespace lxtest_documents;

namespace
{

TEST(InputBadFiles, FilesThatOpenAsNeitherFormatGiveNull)
{
    ScopedTempDir dir;
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream((dir.path() / name).string(), std::ios::binary) << bytes;
        return (dir.path() / name).string();
    };
    std::string qx2;
    {
        std::ifstream in(DocumentPath("spectral.qx2"), std::ios::binary);
        qx2.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(qx2.size(), 5000u);
    const std::vector<std::string> paths = {
        write("text.qx2", "not a document at all\n"),
        write("empty.jp2", ""),
        write("cut.qx2", qx2.substr(0, 5000)),
        (dir.path() / "missing.qx2").string(),
        dir.path().string(),
    };
    const int before = OpenDescriptors();
    for (const std::string& path : paths) {
        Document doc(path);
        EXPECT_FALSE(doc) << path;
    }
    EXPECT_EQ(nullptr, CreateJp2InputFile(nullptr));
    EXPECT_EQ(nullptr, CreateJp2InputFile(u""));
    EXPECT_EQ(before, OpenDescriptors());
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

// Damaged JPEG 2000 documents (found by fuzzing) whose codestreams lack
// tiles of the frame; their first image once came back with those tiles'
// bytes never written. A frame the codestream does not hold whole fails;
// the others read the same whatever the buffer held before.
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
