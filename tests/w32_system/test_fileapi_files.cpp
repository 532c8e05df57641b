// Files: open modes, transfers, 64-bit positions, locks, sizes, access.
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "test_fileapi_support.h"

namespace
{

using FileOpen = FileApiTest;

// Passing 0 instead of LX_INVALID_HFILE as the fourth argument is refused with -2 before anything
// reaches the disk. The output handle keeps its 12345, and even the creating flags 3 | 4 leave no
// file behind.
TEST_F(FileOpen, TemplateMustBeMinusOneAndNothingIsOpened)
{
    LX_HFILE handle = 12345;
    EXPECT_EQ(LX_OpenFile(p16("new").c_str(), 3 | 4, 0, 0, &handle), -2);
    EXPECT_EQ(handle, 12345);
    EXPECT_FALSE(Exists(p8("new")));
}

TEST_F(FileOpen, NullArgumentsAreRefused)
{
    LX_HFILE handle;
    // A null output pointer and a null path each give -4. Both checks run before any creation, so
    // no file appears.
    EXPECT_EQ(LX_OpenFile(p16("new").c_str(), 3 | 4, 0, LX_INVALID_HFILE, nullptr), -4);
    EXPECT_EQ(LX_OpenFile(nullptr, 1, 0, LX_INVALID_HFILE, &handle), -4);
    EXPECT_FALSE(Exists(p8("new")));
}

// Each case starts from a clean state: the file is unlinked and, when existing is set, rewritten
// with five bytes. sizeAfter then tells whether the open kept the content (5), emptied or created
// it (0), or made nothing (-1).
TEST_F(FileOpen, CreationBitsOnExistingAndMissingFiles)
{
    struct Case {
        uint32_t access;
        bool existing;
        int status;
        long sizeAfter; // -1: no file
    };
    // The table expects the following. 3 | 4 | 8, 3 | 16 and 1 | 4 | 8 empty an existing file. 3 |
    // 4 fails with -1000 on an existing file and leaves its 5 bytes. 3 | 8 opens either way and
    // keeps the content. 3 | 16 and 1 fail with -1000 on a missing file and create nothing.
    const Case cases[] = {
        {3 | 4 | 8, true, 0, 0}, {3 | 4 | 8, false, 0, 0},
        {3 | 4, true, -1000, 5}, {3 | 4, false, 0, 0},
        {3 | 8, true, 0, 5},     {3 | 8, false, 0, 0},
        {3 | 16, true, 0, 0},    {3 | 16, false, -1000, -1},
        {1, true, 0, 5},         {1, false, -1000, -1},
        {2, true, 0, 5},         {1 | 4 | 8, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "access " << c.access << " existing " << c.existing);
        std::string path = p8("f");
        // The result is ignored: on the first round, or after a case that made no file, there is
        // nothing to remove.
        unlink(path.c_str());
        if (c.existing)
            WriteBytes(path, "12345");
        LX_HFILE handle = LX_INVALID_HFILE;
        EXPECT_EQ(LX_OpenFile(p16("f").c_str(), c.access, 0, LX_INVALID_HFILE, &handle), c.status);
        if (c.status == 0) {
            EXPECT_EQ(LX_CloseFile(handle), 0);
        } else {
            // A failed open must leave the handle exactly as it was passed in, not at some partial
            // value.
            EXPECT_EQ(handle, LX_INVALID_HFILE);
        }
        struct stat st;
        bool exists = stat(path.c_str(), &st) == 0;
        EXPECT_EQ(exists, c.sizeAfter >= 0);
        // The existence check guards st_size, because stat fills nothing on failure; a wrong
        // existence is already reported by the line above.
        if (exists && c.sizeAfter >= 0) {
            EXPECT_EQ(st.st_size, c.sizeAfter);
        }
    }
}

TEST_F(FileOpen, FolderIsRefused)
{
    LX_HFILE handle;
    // Opening the test folder itself, even with 1, fails with -1000, the same code a missing file
    // gets.
    EXPECT_EQ(LX_OpenFile(m_dir.u16().c_str(), 1, 0, LX_INVALID_HFILE, &handle), -1000);
}

TEST_F(FileOpen, BackslashesSeparateFolders)
{
    ASSERT_EQ(mkdir(p8("sub").c_str(), 0777), 0);
    WriteBytes(p8("sub/x"), "abc");
    // The folder part keeps its forward slashes while the rest uses backslashes. The size lookup
    // still finds sub/x and returns 3, so backslashes act as folder separators.
    std::u16string path = m_dir.u16() + u"\\sub\\x";
    uint64_t size = 0;
    EXPECT_EQ(LX_GetFileSizeFromName(path.c_str(), &size), 0);
    EXPECT_EQ(size, 3u);
}

TEST_F(FileOpen, CloseOfABadHandleFails)
{
    EXPECT_EQ(LX_CloseFile(LX_INVALID_HFILE), -1001);
    LX_HFILE handle;
    ASSERT_EQ(LX_OpenFile(p16("f").c_str(), 3 | 4, 0, LX_INVALID_HFILE, &handle), 0);
    EXPECT_EQ(LX_CloseFile(handle), 0);
    // A handle is good for one close only: the second close of the same value gives -1001, just
    // like LX_INVALID_HFILE.
    EXPECT_EQ(LX_CloseFile(handle), -1001);
}

using FileTransfer = FileApiTest;

// Reaching the end of the file is success with zero bytes moved, not an error. The first read
// returns 11 of the 100 bytes asked for, and the second returns 0.
TEST_F(FileTransfer, ReadStopsAtTheEndWithSuccess)
{
    ScopedFile file;
    ASSERT_EQ(file.open(p16("f"), 3 | 4), 0);
    uint32_t moved = 0;
    EXPECT_EQ(LX_WriteFile(file.get(), "hello world", 11, &moved, nullptr), 0);
    EXPECT_EQ(moved, 11u);
    // The write left the position at 11, so without this seek the first read would already be at
    // the end.
    ASSERT_EQ(LX_SeekFile(file.get(), 0, 0, 0), 0);
    // Zero-filled so that EXPECT_STREQ finds a terminator right after the 11 bytes read.
    char buffer[100] = {};
    EXPECT_EQ(LX_ReadFile(file.get(), buffer, sizeof buffer, &moved, nullptr), 0);
    EXPECT_EQ(moved, 11u);
    EXPECT_STREQ(buffer, "hello world");
    EXPECT_EQ(LX_ReadFile(file.get(), buffer, sizeof buffer, &moved, nullptr), 0);
    EXPECT_EQ(moved, 0u);
}

TEST_F(FileTransfer, LargeTransfersMoveEverything)
{
    // 3 << 20 is 3 MiB. i * 7 repeats every 256 bytes and i >> 13 adds one every 8192 bytes, so
    // the content does not simply repeat with a 256-byte period.
    std::vector<unsigned char> data(3 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + (i >> 13));
    ScopedFile file;
    ASSERT_EQ(file.open(p16("big"), 3 | 4), 0);
    uint32_t moved = 0;
    // A single call must report all 3145728 bytes as moved. A short transfer counts as a failure
    // here, and the same holds for the read below.
    ASSERT_EQ(LX_WriteFile(file.get(), data.data(), uint32_t(data.size()), &moved, nullptr), 0);
    EXPECT_EQ(moved, data.size());
    ASSERT_EQ(LX_SeekFile(file.get(), 0, 0, 0), 0);
    std::vector<unsigned char> back(data.size());
    ASSERT_EQ(LX_ReadFile(file.get(), back.data(), uint32_t(back.size()), &moved, nullptr), 0);
    EXPECT_EQ(moved, back.size());
    EXPECT_TRUE(back == data);
}

TEST_F(FileTransfer, FailuresHaveTheirOwnCodes)
{
    WriteBytes(p8("f"), "data");
    ScopedFile readOnly;
    ASSERT_EQ(readOnly.open(p16("f"), 1), 0);
    uint32_t moved = 77;
    // Writing through a handle opened with 1 fails with -1003, and moved is reset from 77 to 0.
    EXPECT_EQ(LX_WriteFile(readOnly.get(), "x", 1, &moved, nullptr), -1003);
    EXPECT_EQ(moved, 0u);
    moved = 77;
    char buffer[4];
    // A read on a bad handle has its own code, -1002, which differs from the write's, and it also
    // zeroes moved.
    EXPECT_EQ(LX_ReadFile(LX_INVALID_HFILE, buffer, 4, &moved, nullptr), -1002);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(LX_ReadFile(readOnly.get(), nullptr, 4, &moved, nullptr), -4);
    EXPECT_EQ(LX_WriteFile(readOnly.get(), nullptr, 4, &moved, nullptr), -4);
    // A null count pointer is accepted, and the read still succeeds.
    EXPECT_EQ(LX_ReadFile(readOnly.get(), buffer, 4, nullptr, nullptr), 0);
}

using FilePosition = FileApiTest;

TEST_F(FilePosition, SixtyFourBitPositionsInASparseFile)
{
    // kFar is 4294967306.
    const uint64_t kFar = (uint64_t(1) << 32) + 10;
    ScopedFile file;
    ASSERT_EQ(file.open(p16("sparse"), 3 | 4), 0);
    // The low word 10 with high word 1 and method 0 places the position at kFar. The 4 bytes
    // written there make the size 4294967310, and the gap before them is never written.
    ASSERT_EQ(LX_SeekFile(file.get(), 10, 1, 0), 0);
    uint32_t moved = 0;
    ASSERT_EQ(LX_WriteFile(file.get(), "tail", 4, &moved, nullptr), 0);

    uint64_t value = 0;
    EXPECT_EQ(LX_GetFileSize(file.get(), &value), 0);
    EXPECT_EQ(value, kFar + 4);
    EXPECT_EQ(LX_FilePosition(file.get(), &value), 0);
    EXPECT_EQ(value, kFar + 4);

    // A position whose low word is all ones is a position, not a failure.
    EXPECT_EQ(LX_SeekFile(file.get(), -1, 0, 0), 0);
    EXPECT_EQ(LX_FilePosition(file.get(), &value), 0);
    // A low word of -1 with a high word of 0 is the absolute position 4294967295.
    EXPECT_EQ(value, 0xFFFFFFFFu);

    // Relative moves take the signed 64-bit distance: forward 11 bytes.
    ASSERT_EQ(LX_SeekFile(file.get(), 11, 0, 1), 0);
    char back[5] = {};
    EXPECT_EQ(LX_ReadFile(file.get(), back, 4, &moved, nullptr), 0);
    EXPECT_STREQ(back, "tail");
    // Backward from the end across the 4 GiB line.
    ASSERT_EQ(LX_SeekFile(file.get(), -20, -1, 2), 0);
    EXPECT_EQ(LX_FilePosition(file.get(), &value), 0);
    // The high word -1 extends the low word -20 into the 64-bit value -20, so the position is
    // 4294967310 - 20 = 4294967290, below the 4 GiB line.
    EXPECT_EQ(value, kFar + 4 - 20);
}

TEST_F(FilePosition, Failures)
{
    ScopedFile file;
    ASSERT_EQ(file.open(p16("f"), 3 | 4), 0);
    // Method 3 is out of range. The -1, -1 pair is the absolute position -1, before the start. A
    // bad handle also gives -1004: all three share one code.
    EXPECT_EQ(LX_SeekFile(file.get(), 0, 0, 3), -1004);
    EXPECT_EQ(LX_SeekFile(file.get(), -1, -1, 0), -1004);
    EXPECT_EQ(LX_SeekFile(LX_INVALID_HFILE, 0, 0, 0), -1004);
    EXPECT_EQ(LX_FilePosition(file.get(), nullptr), -4);
    uint64_t position = 99;
    // Unlike the other failures, a bad handle here gives -1005, and the output is zeroed from 99.
    EXPECT_EQ(LX_FilePosition(LX_INVALID_HFILE, &position), -1005);
    EXPECT_EQ(position, 0u);
}

TEST_F(FilePosition, SetEOFCutsAtThePosition)
{
    ScopedFile file;
    ASSERT_EQ(file.open(p16("f"), 3 | 4), 0);
    uint32_t moved;
    ASSERT_EQ(LX_WriteFile(file.get(), "0123456789", 10, &moved, nullptr), 0);
    ASSERT_EQ(LX_SeekFile(file.get(), 4, 0, 0), 0);
    // The file is cut at the current position 4, not at the end, so 10 bytes become 4.
    EXPECT_EQ(LX_SetEOF(file.get()), 0);
    uint64_t size = 0;
    EXPECT_EQ(LX_GetFileSize(file.get(), &size), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(LX_SetEOF(LX_INVALID_HFILE), -1009);
}

using FileLock = FileApiTest;

TEST_F(FileLock, LocksOfAnotherOpenConflict)
{
    WriteBytes(p8("f"), "data");
    ScopedFile first, second;
    ASSERT_EQ(first.open(p16("f"), 3), 0);
    ASSERT_EQ(second.open(p16("f"), 3), 0);
    // Locks belong to each open, even of the same file. first holds [0,100), so second's [50,60)
    // conflicts, while [100,110) only touches the range's end and is granted.
    EXPECT_EQ(LX_LockFile(first.get(), 0, 0, 100, 0), 0);
    EXPECT_EQ(LX_LockFile(second.get(), 50, 0, 10, 0), -1007);
    EXPECT_EQ(LX_LockFile(second.get(), 100, 0, 10, 0), 0);
    // Past 4 GiB and beyond the end of the file.
    EXPECT_EQ(LX_LockFile(first.get(), 0, 1, 10, 0), 0);
    EXPECT_EQ(LX_LockFile(second.get(), 5, 1, 1, 0), -1007);

    EXPECT_EQ(LX_UnlockFile(first.get(), 0, 0, 100, 0), 0);
    // Once first releases [0,100), the range second was refused before is granted.
    EXPECT_EQ(LX_LockFile(second.get(), 50, 0, 10, 0), 0);
}

TEST_F(FileLock, ReadOnlyHandleStillExcludesWriters)
{
    WriteBytes(p8("f"), "data");
    ScopedFile reader, writer;
    ASSERT_EQ(reader.open(p16("f"), 1), 0);
    ASSERT_EQ(writer.open(p16("f"), 3), 0);
    // A lock taken through a handle opened with 1 still makes a writer's lock on the same 4 bytes
    // fail.
    EXPECT_EQ(LX_LockFile(reader.get(), 0, 0, 4, 0), 0);
    EXPECT_EQ(LX_LockFile(writer.get(), 0, 0, 4, 0), -1007);
}

TEST_F(FileLock, BadHandlesAndRanges)
{
    ScopedFile file;
    ASSERT_EQ(file.open(p16("f"), 3 | 4), 0);
    // A bad handle gives the same -1007 as a conflict when locking, but -1008 when unlocking.
    EXPECT_EQ(LX_LockFile(LX_INVALID_HFILE, 0, 0, 1, 0), -1007);
    EXPECT_EQ(LX_UnlockFile(LX_INVALID_HFILE, 0, 0, 1, 0), -1008);
    // The range must fit signed 64-bit offsets.
    EXPECT_EQ(LX_LockFile(file.get(), 0, 0x80000000u, 1, 0), -1007);
    // Offset 0x7FFFFFFF00000000 plus length 0xFFFFFFFF ends at 0x7FFFFFFFFFFFFFFF, the largest
    // signed value, so the lock is granted. The next line's length of 2^32 reaches 2^63 and is
    // refused.
    EXPECT_EQ(LX_LockFile(file.get(), 0, 0x7FFFFFFFu, 0xFFFFFFFFu, 0), 0);
    EXPECT_EQ(LX_LockFile(file.get(), 0, 0x7FFFFFFFu, 0, 1), -1007);
}

using FileSize = FileApiTest;

TEST_F(FileSize, ByHandleAndByName)
{
    WriteBytes(p8("f"), "12345");
    ScopedFile file;
    ASSERT_EQ(file.open(p16("f"), 1), 0);
    uint64_t size = 0;
    EXPECT_EQ(LX_GetFileSize(file.get(), &size), 0);
    EXPECT_EQ(size, 5u);
    // By handle, a null output is accepted and the call still succeeds.
    EXPECT_EQ(LX_GetFileSize(file.get(), nullptr), 0);
    size = 9;
    // A bad handle gives -1012 and zeroes the output from 9.
    EXPECT_EQ(LX_GetFileSize(LX_INVALID_HFILE, &size), -1012);
    EXPECT_EQ(size, 0u);

    size = 0;
    EXPECT_EQ(LX_GetFileSizeFromName(p16("f").c_str(), &size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(LX_GetFileSizeFromName(p16("missing").c_str(), &size), -1000);
    // By name, unlike by handle, a null output is refused with -4.
    EXPECT_EQ(LX_GetFileSizeFromName(p16("f").c_str(), nullptr), -4);
}

using FileAccess = FileApiTest;

TEST_F(FileAccess, ReadOnlyMissingAndWritable)
{
    WriteBytes(p8("ro"), "x");
    ASSERT_EQ(chmod(p8("ro").c_str(), 0444), 0);
    WriteBytes(p8("rw"), "x");
    // 0200 gives the owner write permission only.
    ASSERT_EQ(chmod(p8("rw").c_str(), 0200), 0);
    struct Case {
        const char* name;
        uint32_t mode;
        int status;
    };
    // On "ro" (0444), modes 0 and 4 pass and modes 2 and 6 fail with -1101. A missing name, or a
    // path below one, gives -1013.
    const Case cases[] = {
        {"ro", 0, 0}, {"ro", 4, 0}, {"ro", 2, -1101},      {"ro", 6, -1101},
        {"rw", 2, 0}, {"", 2, 0},   {"missing", 0, -1013}, {"missing/x", 0, -1013},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " mode " << c.mode);
        EXPECT_EQ(LX_AccessFile(p16(c.name).c_str(), c.mode), c.status);
    }
    EXPECT_EQ(LX_AccessFile(nullptr, 0), -4);
}

} // namespace
