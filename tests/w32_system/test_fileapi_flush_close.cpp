// Closing a written file through the flush: what was written is on the
// disk when it returns 0, and a failure of either call is reported, with a
// log record naming the file, the call and the reason.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "test_fileapi_support.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/debugging/log_sandbox.h"

namespace
{

using FlushClose = FileApiTest;

TEST_F(FlushClose, WrittenFileIsFlushedAndClosed)
{
    LogSandbox log;
    LX_HFILE handle;
    ASSERT_EQ(LX_OpenFile(p16("f").c_str(), 3 | 4, 0, LX_INVALID_HFILE, &handle), 0);
    uint32_t done = 0;
    ASSERT_EQ(LX_WriteFile(handle, "abc", 3, &done, nullptr), 0);
    EXPECT_EQ(LX_FlushCloseFile(handle, p16("f").c_str()), 0);
    // The handle is gone: closing it again is a failure.
    EXPECT_EQ(LX_CloseFile(handle), -1001);
    std::ifstream in(p8("f"), std::ios::binary);
    EXPECT_EQ("abc", std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_EQ(std::string::npos, log.logText().find("failed"));
}

TEST_F(FlushClose, FailuresAreReportedAndNameTheFileAndTheCall)
{
    LogSandbox log;
    EXPECT_EQ(LX_FlushCloseFile(LX_INVALID_HFILE, p16("f").c_str()), -1001);
    // A descriptor closed behind the handle's back: the flush fails first.
    const int fd = open(p8("g").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(close(fd), 0);
    EXPECT_EQ(LX_FlushCloseFile(LX_HFILE(fd), p16("g").c_str()), -1003);
    const std::string text = log.logText();
    EXPECT_NE(std::string::npos,
              text.find("Writing " + p8("g") + " failed: fsync: " + strerror(EBADF)))
        << text;
    // Without a path the caller writes the record: none here.
    EXPECT_EQ(std::string::npos, text.find(p8("f")));
}

TEST_F(FlushClose, DescriptorFormTellsTheFailedCall)
{
    const int fd = open(p8("h").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    const char* failed = "not set";
    EXPECT_TRUE(LX_FlushCloseFd(fd, nullptr, &failed));
    EXPECT_EQ(nullptr, failed);
    EXPECT_FALSE(LX_FlushCloseFd(fd, nullptr, &failed));
    ASSERT_NE(nullptr, failed);
    EXPECT_STREQ("fsync", failed);
    EXPECT_EQ(EBADF, errno);
}

TEST_F(FlushClose, FolderOfAPathIsFlushed)
{
    LogSandbox log;
    EXPECT_TRUE(LX_FlushFolderOf(p8("new")));
    const char* failed = nullptr;
    EXPECT_FALSE(LX_FlushFolderOf(p8("missing/new"), &failed));
    ASSERT_NE(nullptr, failed);
    EXPECT_STREQ("open", failed);
    const std::string text = log.logText();
    EXPECT_NE(std::string::npos,
              text.find(p8("missing/new") + " failed: open: " + strerror(ENOENT)))
        << text;
}

} // namespace
