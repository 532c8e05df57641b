// Which new documents a writer left beside its path the next holder of the
// path removes: those whose reader would show no frame, each format's file
// cut at every kind of place a killed writer stops (inside its signature,
// before its first frame, inside it, after it), with damage or a reserved
// hole before a frame; files no format tells are kept. A box map that names
// a codestream makes the reader show it, cut or not: such a file stays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mul_imageformat/writer_test_files.h"
#include "test_support.h"
#include "w32_system/LxPartialFile.h"

namespace
{

namespace fs = std::filesystem;
using namespace lxwriters;

uint32_t Be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

uint64_t Le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

// A part of a file: where it starts and ends, and whether it holds a frame.
struct SPart {
    size_t start, end;
    bool frame;
};

// The top-level boxes of a JPEG 2000 file.
std::vector<SPart> Boxes(const std::vector<uint8_t>& b)
{
    std::vector<SPart> parts;
    for (size_t at = 0; at + 8 <= b.size();) {
        const size_t length = Be32(b, at);
        parts.push_back({at, at + length, Be32(b, at + 4) == 0x6A703263}); // "jp2c"
        at += length;
    }
    return parts;
}

// The chunks of a QX2 file, each to the end of its 4 KiB blocks.
std::vector<SPart> Chunks(const std::vector<uint8_t>& b)
{
    std::vector<SPart> parts;
    for (size_t at = 0; at + 16 <= b.size();) {
        const size_t name = size_t(Le(b, at + 4, 4));
        const size_t end = (at + 16 + name + size_t(Le(b, at + 8, 8)) + 4095) / 4096 * 4096;
        const std::string text(b.begin() + long(at + 16), b.begin() + long(at + 16 + name));
        parts.push_back({at, end, text.rfind("ImageDataSeq|", 0) == 0});
        at = end;
    }
    return parts;
}

std::vector<uint8_t> WriteDocument(EFormat format, const fs::path& path)
{
    ILxOutputImageFile* w = NewWriter(format, path);
    EXPECT_NE(nullptr, w);
    if (!w)
        return {};
    EXPECT_EQ(0, w->SetImageAttributes(Attributes(16, 2)));
    for (uint32_t f = 0; f < 2; ++f)
        EXPECT_EQ(0, w->SetImageData(f, Frame(16, 1, f).data(), nullptr, nullptr));
    EXPECT_EQ(0, w->Close());
    w->Release();
    return Bytes(path);
}

std::vector<uint8_t> Cut(const std::vector<uint8_t>& b, size_t end)
{
    return std::vector<uint8_t>(b.begin(), b.begin() + long(end));
}

// A 4 KiB block whose chunk header is damaged: its magic, then no header
// that fits.
std::vector<uint8_t> DamagedBlock()
{
    std::vector<uint8_t> b(4096, 0xA5);
    const uint8_t magic[] = {0xDA, 0xCE, 0xBE, 0x0A};
    std::copy(magic, magic + 4, b.begin());
    return b;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SCase {
    std::string name;
    std::vector<uint8_t> bytes;
    size_t hole = 0; // bytes of a hole before the last part, as a writer reserves
    std::vector<uint8_t> after;
    bool kept;
};

} // namespace

TEST(LeftTemporaries, OnlyThoseWithoutAFrameGo)
{
    ScopedTempDir dir;
    const std::vector<uint8_t> jp2 = WriteDocument(EFormat::Jp2, dir.path() / "w.jp2");
    const std::vector<uint8_t> qx2 = WriteDocument(EFormat::Qx2, dir.path() / "w.qx2");
    const std::vector<SPart> boxes = Boxes(jp2), chunks = Chunks(qx2);
    size_t firstBox = 0, firstChunk = 0;
    while (firstBox < boxes.size() && !boxes[firstBox].frame)
        ++firstBox;
    while (firstChunk < chunks.size() && !chunks[firstChunk].frame)
        ++firstChunk;
    ASSERT_LT(firstBox + 1, boxes.size());
    ASSERT_TRUE(boxes[firstBox + 1].frame);
    ASSERT_LT(firstChunk, chunks.size());
    const SPart& box = boxes[firstBox];
    const SPart& chunk = chunks[firstChunk];
    // The closed file ends in its box map, whose end record finds it from
    // the file's end: moved whole, it still names the first codestream.
    const std::vector<uint8_t> boxMap(jp2.begin() + long(boxes.back().start), jp2.end());
    const std::vector<uint8_t> frameChunk(qx2.begin() + long(chunk.start),
                                          qx2.begin() + long(chunk.end));
    const std::vector<SCase> jp2Cases = {
        {"inside the signature", Cut(jp2, 8), 0, {}, false},
        {"before the first codestream", Cut(jp2, box.start), 0, {}, false},
        {"inside the first codestream", Cut(jp2, (box.start + box.end) / 2), 0, {}, false},
        {"after the first codestream", Cut(jp2, box.end), 0, {}, true},
        {"inside the second codestream", Cut(jp2, box.end + 20), 0, {}, true},
        {"closed", jp2, 0, {}, true},
        {"a box map naming a cut first codestream",
         Join(Cut(jp2, (box.start + box.end) / 2), boxMap),
         0,
         {},
         true},
    };
    const std::vector<SCase> qx2Cases = {
        {"inside the signature", Cut(qx2, 20), 0, {}, false},
        {"before the first frame", Cut(qx2, chunk.start), 0, {}, false},
        {"inside the first frame", Cut(qx2, chunk.start + 40), 0, {}, false},
        {"after the first frame", Cut(qx2, chunk.end), 0, {}, true},
        {"damage, then a frame", Join(Cut(qx2, chunk.start), DamagedBlock()), 0, frameChunk, true},
        {"a reserved hole, then a frame", Cut(qx2, chunk.start), 3u << 20, frameChunk, true},
        {"a reserved hole", Cut(qx2, chunk.start), 3u << 20, {}, false},
        {"closed", qx2, 0, {}, true},
    };
    const std::vector<SCase> otherCases = {
        {"empty", {}, 0, {}, false},
        {"no format's", std::vector<uint8_t>(5000, 'x'), 0, {}, true},
    };
    for (const auto& format :
         {std::make_pair("d.jp2", &jp2Cases), std::make_pair("d.qx2", &qx2Cases),
          std::make_pair("d.jp2", &otherCases)}) {
        const fs::path folder = dir.path() / "beside";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::vector<SCase>& cases = *format.second;
        std::vector<fs::path> paths;
        for (size_t i = 0; i < cases.size(); ++i) {
            const SCase& c = cases[i];
            paths.push_back(folder / (std::string(format.first) + ".partial-case" +
                                      std::string(1, char('a' + i)) + "z"));
            std::ofstream(paths.back(), std::ios::binary)
                .write(reinterpret_cast<const char*>(c.bytes.data()),
                       std::streamsize(c.bytes.size()));
            if (c.hole || !c.after.empty()) {
                const int fd = open(paths.back().c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_LE(0, fd);
                ASSERT_EQ(ssize_t(c.after.size()), pwrite(fd, c.after.data(), c.after.size(),
                                                          off_t(c.bytes.size() + c.hole)));
                if (c.after.empty()) {
                    ASSERT_EQ(0, ftruncate(fd, off_t(c.bytes.size() + c.hole)));
                }
                close(fd);
            }
        }
        LX_RemoveLeftTemporaries((folder / format.first).string());
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(cases[i].kept, fs::exists(paths[i])) << format.first << ": " << cases[i].name;
        }
    }
}
