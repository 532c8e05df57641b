// Files and frames that cannot be read: null documents with no descriptor
// left open, and failed reads that write nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_vu2ziz/document_test_support.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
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

// One table of bad files through the QX2 factory, the JPEG 2000 factory and
// the document interface: each refuses at once (a named pipe never makes an
// open wait) and leaves one record naming the file and the true cause.
TEST(InputBadFiles, EveryRefusalNamesTheFileAndTheCause)
{
    ScopedTempDir dir;
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream((dir.path() / name).string(), std::ios::binary) << bytes;
        return (dir.path() / name).string();
    };
    const auto zeroHead = [](std::string bytes) { return bytes.replace(0, 512, 512, '\0'); };
    const std::string qx2 = ReadAll(DocumentPath("spectral.qx2"));
    const std::string jp2 = ReadAll(DocumentPath("rgb.jp2"));
    ASSERT_GT(jp2.size(), 512u);
    const std::string loop = (dir.path() / "loop.jp2").string();
    ASSERT_EQ(0, symlink(loop.c_str(), loop.c_str()));
    const std::string dangling = (dir.path() / "dangling.qx2").string();
    ASSERT_EQ(0, symlink((dir.path() / "gone.qx2").c_str(), dangling.c_str()));
    const std::string pipe = (dir.path() / "pipe.jp2").string();
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    const std::string notFolder = write("plain.txt", "x") + "/inner.jp2";
    const std::string longName = (dir.path() / std::string(300, 'n')).string() + ".qx2";
    const char* const notJp2 = "it does not start with the JP2 signature box";
    const char* const notQx2 = "it does not start with the QX2 signature chunk";
    const struct {
        std::string path;
        const char* qx2; // the cause each entry names
        const char* jp2;
        const char* document;
    } cases[] = {
        {write("zero-head.jp2", zeroHead(jp2)), notQx2, notJp2, notJp2},
        {write("zero-head.qx2", zeroHead(qx2)), notQx2, notJp2, notJp2},
        {write("short.jp2", jp2.substr(0, 10)), notQx2, "the file is too short for a JP2 file",
         "the file is too short for a JP2 file"},
        {write("cut64.jp2", jp2.substr(0, 64)), notQx2, "the file is cut", "the file is cut"},
        {write("empty.qx2", ""), "the file is empty", "the file is empty", "the file is empty"},
        {loop, "its path runs into a loop of symbolic links",
         "its path runs into a loop of symbolic links",
         "its path runs into a loop of symbolic links"},
        {dangling, "it is a symbolic link to nothing that exists",
         "it is a symbolic link to nothing that exists",
         "it is a symbolic link to nothing that exists"},
        {pipe, "it is a named pipe, not a file", "it is a named pipe, not a file",
         "it is a named pipe, not a file"},
        {dir.path().string(), "it is a folder", "it is a folder", "it is a folder"},
        {(dir.path() / "missing.jp2").string(), "the file does not exist",
         "the file does not exist", "the file does not exist"},
        {notFolder, "a part of its path is not a folder", "a part of its path is not a folder",
         "a part of its path is not a folder"},
        {longName, "its name is too long", "its name is too long", "its name is too long"},
    };
    LogSandbox log;
    DebugOutputCapture debugger;
    const auto recorded = [&](const std::string& prefix, const char* cause) {
        for (const std::u16string& t : debugger.texts())
            if (U8(t.c_str()).find(prefix) != std::string::npos &&
                U8(t.c_str()).find(cause) != std::string::npos)
                return true;
        return false;
    };
    const int before = OpenDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::u16string path = U16(c.path.c_str());
        debugger.clear();
        EXPECT_EQ(nullptr, LX_CreateQx2InputFile(path.c_str()));
        EXPECT_TRUE(recorded("QX2 document " + c.path + " not opened: ", c.qx2))
            << c.qx2 << "; got " << U8(debugger.last().c_str());
        debugger.clear();
        EXPECT_EQ(nullptr, LX_CreateJp2InputFile(path.c_str()));
        EXPECT_TRUE(recorded("JPEG 2000 document " + c.path + " not opened: ", c.jp2))
            << c.jp2 << "; got " << U8(debugger.last().c_str());
        debugger.clear();
        EXPECT_FALSE(Document(c.path));
        EXPECT_TRUE(recorded("Document " + c.path + " not opened: ", c.document))
            << c.document << "; got " << U8(debugger.last().c_str());
    }
    // The log file holds the same records.
    const std::string text = log.logText(); // closes the log file
    EXPECT_EQ(before, OpenDescriptors());
    for (const auto& c : cases)
        for (const std::string& record : {"QX2 document " + c.path + " not opened: " + c.qx2,
                                          "JPEG 2000 document " + c.path + " not opened: ",
                                          "Document " + c.path + " not opened: "})
            EXPECT_NE(std::string::npos, text.find(record)) << record;

    // Unreadable: only a user the permissions hold back meets it.
    const std::string locked = write("unreadable.qx2", qx2);
    ASSERT_EQ(0, chmod(locked.c_str(), 0));
    if (access(locked.c_str(), R_OK) != 0) {
        debugger.clear();
        EXPECT_FALSE(Document(locked));
        EXPECT_TRUE(recorded("Document " + locked + " not opened: ",
                             "it cannot be opened for reading (Permission denied)"));
    }
}

// 64 damaged bytes in the middle of a frame's metadata box: the document
// opens, and the record of the frame whose metadata cannot be read names
// the file and what is lost.
TEST(InputBadFiles, DamagedMetadataNamesTheFileAndWhatIsLost)
{
    ScopedTempDir dir;
    std::string bytes = ReadAll(DocumentPath("rgb.jp2"));
    // The last XML box of the file, a frame's picture metadata.
    size_t last = std::string::npos;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const uint32_t length = uint32_t(uint8_t(bytes[at])) << 24 |
                                uint32_t(uint8_t(bytes[at + 1])) << 16 |
                                uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
        if (bytes.compare(at + 4, 4, "xml ") == 0)
            last = at;
        if (length < 8)
            break;
        at += length;
    }
    ASSERT_NE(std::string::npos, last);
    bytes.replace(last + 1000, 64, 64, '#');
    const std::string path = (dir.path() / "damaged.jp2").string();
    std::ofstream(path, std::ios::binary) << bytes;

    LogSandbox log;
    DebugOutputCapture debugger;
    ILxInputImageFile* reader = LX_CreateJp2InputFile(U16(path.c_str()).c_str());
    ASSERT_NE(nullptr, reader);
    reader->AddRef();
    int refused = 0;
    for (uint32_t f = 0; f < 2; ++f) {
        SLxPictureMetadata md;
        if (reader->GetImageMetadata(f, md, 0) == 0)
            continue;
        ++refused;
        const std::string record = "Picture metadata of frame " + std::to_string(f) + " of " +
                                   path + " not read: its XML box is damaged";
        bool seen = false;
        for (const std::u16string& t : debugger.texts())
            seen = seen || U8(t.c_str()).find(record) != std::string::npos;
        EXPECT_TRUE(seen) << record << "; got " << U8(debugger.last().c_str());
    }
    reader->Release();
    EXPECT_EQ(1, refused);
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
