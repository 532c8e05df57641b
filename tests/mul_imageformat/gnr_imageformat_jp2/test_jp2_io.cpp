// Reading a file through cursors: the bytes of the file at the cursor's own
// position, whether they come from its read-ahead or straight from the
// file, and the file's own position left alone.
#include "jp2_test_support.h"

#include <cerrno>
#include <random>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "w32_system/LxFileAPI.h"

using namespace jp2test;

namespace
{

constexpr uint32_t kAhead = jp2_cursor::ahead_capacity;

Bytes Pattern(size_t size, uint32_t seed)
{
    Bytes b(size);
    uint32_t r = seed;
    for (uint8_t& v : b) {
        r = r * 1664525u + 1013904223u;
        v = uint8_t(r >> 24);
    }
    return b;
}

// The file's bytes [at, at + count), cut at its end.
Bytes Slice(const Bytes& file, uint64_t at, uint32_t count)
{
    if (at >= file.size())
        return {};
    const size_t end = size_t(std::min<uint64_t>(file.size(), at + count));
    return Bytes(file.begin() + long(at), file.begin() + long(end));
}

struct SOpenFile {
    LX_HFILE handle = LX_INVALID_HFILE;
    explicit SOpenFile(const std::u16string& path, uint32_t access = LX_FILE_READ)
    {
        if (LX_OpenFile(path.c_str(), access, LX_FILE_SHARE_READ, LX_INVALID_HFILE, &handle) != 0)
            handle = LX_INVALID_HFILE;
    }
    ~SOpenFile()
    {
        if (handle != LX_INVALID_HFILE)
            LX_CloseFile(handle);
    }
};

TEST(Jp2Cursor, ReadsTheFileWhereverTheReadsFallAgainstTheReadAhead)
{
    ScopedTempDir dir;
    const Bytes file = Pattern(3 * kAhead + 123, 7);
    WriteFile(dir.path() / "f.bin", file);
    SOpenFile open(dir.u16("f.bin"));
    ASSERT_NE(LX_INVALID_HFILE, open.handle);

    struct SStep {
        const char* name;
        uint64_t at;
        uint32_t count;
    };
    // In order, on one cursor: each read's place against what the reads
    // before it left read ahead.
    const SStep steps[] = {
        {"header at the start", 0, 8},
        {"next header, read ahead", 8, 12},
        {"up to the read-ahead's end", 20, kAhead - 20},
        {"across the read-ahead's end", kAhead - 10, 30},
        {"back into bytes read ahead", kAhead + 5, 4},
        {"back before them", 100, 50},
        {"large, from inside the read-ahead", 120, 2 * kAhead},
        {"large, straight from the file", kAhead + 1, kAhead},
        {"past the end", file.size() + 10, 16},
        {"across the end", file.size() - 5, 64},
        {"large across the end", file.size() - kAhead - 3, kAhead + 40},
        {"nothing", 50, 0},
    };
    jp2_cursor cursor;
    cursor.reset(open.handle);
    for (const SStep& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(jp2_io::seek(cursor, s.at));
        Bytes got(s.count + 1, 0xEE);
        const uint32_t n = jp2_io::read(cursor, got.data(), s.count);
        got.resize(n);
        EXPECT_EQ(Slice(file, s.at, s.count), got);
        EXPECT_EQ(s.at + n, cursor.position);
    }
    // A thousand reads of random places and sizes against the file.
    std::mt19937 random(11);
    uint32_t same = 0;
    for (int i = 0; i < 1000; ++i) {
        const uint64_t at = random() % (file.size() + 20);
        const uint32_t count = random() % 3 == 0 ? random() % (2 * kAhead) : random() % 64;
        ASSERT_TRUE(jp2_io::seek(cursor, at));
        Bytes got(count);
        got.resize(jp2_io::read(cursor, got.data(), count));
        same += got == Slice(file, at, count);
    }
    EXPECT_EQ(1000u, same);
    // The file's own position was never used.
    uint64_t position = 1;
    ASSERT_EQ(0, LX_FilePosition(open.handle, &position));
    EXPECT_EQ(0u, position);
    EXPECT_EQ(file.size(), jp2_io::size(cursor));
}

TEST(Jp2Cursor, FileThatGrowsIsReadPastItsFormerEnd)
{
    ScopedTempDir dir;
    const Bytes first = Pattern(100, 1), more = Pattern(50, 2);
    WriteFile(dir.path() / "g.bin", first);
    SOpenFile open(dir.u16("g.bin"));
    ASSERT_NE(LX_INVALID_HFILE, open.handle);
    jp2_cursor cursor;
    cursor.reset(open.handle);
    Bytes got(200);
    ASSERT_EQ(100u, jp2_io::read(cursor, got.data(), 200));
    WriteFile(dir.path() / "g.bin", Cat({first, more}));
    ASSERT_TRUE(jp2_io::seek(cursor, 90));
    got.assign(60, 0);
    ASSERT_EQ(60u, jp2_io::read(cursor, got.data(), 60));
    EXPECT_EQ(Slice(Cat({first, more}), 90, 60), got);
}

// A read that fails is kept on the reader that made it, apart from the end
// of the file, which is no failure: a file open for writing only cannot be
// read, an empty file ends at once.
TEST(Jp2Cursor, AFailedReadStaysOnItsReaderAndTheEndIsNoFailure)
{
    ScopedTempDir dir;
    WriteFile(dir.path() / "empty.bin", Bytes());
    WriteFile(dir.path() / "written.bin", Pattern(64, 3));
    SOpenFile empty(dir.u16("empty.bin"));
    SOpenFile writeOnly(dir.u16("written.bin"), LX_FILE_WRITE);
    ASSERT_NE(LX_INVALID_HFILE, empty.handle);
    ASSERT_NE(LX_INVALID_HFILE, writeOnly.handle);
    uint8_t b[16];

    jp2_cursor ended, failed;
    ended.reset(empty.handle);
    failed.reset(writeOnly.handle);
    EXPECT_EQ(0u, jp2_io::read(ended, b, 4));
    EXPECT_EQ(0u, jp2_io::read(failed, b, 4));
    EXPECT_FALSE(ended.read_error.failed());
    ASSERT_TRUE(failed.read_error.failed());
    EXPECT_STREQ("pread", failed.read_error.call);
    EXPECT_EQ(EBADF, failed.read_error.error);
    // Kept when the cursor moves on to another file.
    failed.reset(empty.handle);
    EXPECT_TRUE(failed.read_error.failed());

    // A box read straight through the file, and one through a cursor.
    jp2_box_reader straight, through, atEnd;
    EXPECT_FALSE(straight.open(writeOnly.handle));
    EXPECT_STREQ("read", straight.read_error().call);
    EXPECT_EQ(EBADF, straight.read_error().error);
    jp2_cursor cursor;
    cursor.reset(writeOnly.handle);
    EXPECT_FALSE(through.open(&cursor));
    EXPECT_STREQ("pread", through.read_error().call);
    EXPECT_FALSE(atEnd.open(empty.handle));
    EXPECT_FALSE(atEnd.read_error().failed());

    jp2_read_error error, none;
    EXPECT_EQ(0u, jp2_io::read(writeOnly.handle, nullptr, b, 4, &error));
    EXPECT_STREQ("read", error.call);
    EXPECT_EQ(0u, jp2_io::read(empty.handle, nullptr, b, 4, &none));
    EXPECT_FALSE(none.failed());
}

TEST(Jp2Cursor, NoFileReadsNothing)
{
    jp2_cursor cursor;
    uint8_t b[4];
    EXPECT_EQ(0u, jp2_io::read(cursor, b, 4));
    EXPECT_EQ(0u, cursor.position);
    EXPECT_FALSE(jp2_io::seek(cursor, uint64_t(INT64_MAX) + 1));
}

} // namespace
