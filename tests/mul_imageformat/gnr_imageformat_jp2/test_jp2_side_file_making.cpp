// A writer's side file is held from the first moment it has its name: a
// process that looks at the name while the writer makes the file never
// finds it unheld, so never takes it for a killed writer's and never
// removes it under its living writer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "../gnr_imageformat_qx2/qx2_format_double.h"
#include "child_process.h"
#include "jp2_test_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SideFile.h"
#include "test_support.h"

namespace
{

namespace fs = std::filesystem;

bool SameFile(int fd, const std::string& path)
{
    struct stat mine, named;
    return fstat(fd, &mine) == 0 && lstat(path.c_str(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

// Another process at the name, as fast as it can: a reader's look (is it
// held?) and a second writer's removal of a file it finds unheld. It
// reports how often it met the file at its name unheld.
int LookAndRemove(const lxtest::ChildSide& side, const std::string& path)
{
    side.Report("r");
    long met = 0;
    char stop = 0;
    while (recv(side.fd, &stop, 1, MSG_DONTWAIT) != 1) {
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            // Unheld while still named: its maker removes it only while
            // holding it, and this open keeps its inode from a new file.
            if (!LX_Jp2SideFileHeld(fd) && SameFile(fd, path))
                ++met;
            close(fd);
        }
        LX_Jp2RemoveUnheldSideFile(path);
    }
    return side.Report(std::to_string(met)) ? 0 : 1;
}

// Another in-place writer of the document, made and ended without a text
// as fast as it can: it removes a left side file as it starts, and its own
// as it ends.
int WriteAlongside(const lxtest::ChildSide& side, const std::string& document)
{
    side.Report("r");
    qx2test::FormatDouble qxim{"QXIM"};
    char stop = 0;
    while (recv(side.fd, &stop, 1, MSG_DONTWAIT) != 1) {
        auto* w = new CLxJP2OutputFile(&qxim, CLxStringW(U16(document.c_str()).c_str()));
        w->AddRef();
        w->Abort();
        w->Release();
    }
    return side.Report("0") ? 0 : 1;
}

struct SOther {
    const char* name;
    int (*work)(const lxtest::ChildSide&, const std::string& document);
};

const SOther kOthers[] = {
    {"a reader's look and a removal of what it finds unheld", LookAndRemove},
    {"another in-place writer made and ended", WriteAlongside},
};

class Jp2SideFileMaking : public ::testing::TestWithParam<SOther>
{
};

TEST_P(Jp2SideFileMaking, NoOtherProcessMeetsItUnheldOrRemovesIt)
{
    ScopedTempDir dir;
    const std::string document = (dir.path() / "doc.jp2").string();
    const std::string path = document + ".endmeta";
    const std::string header = LX_Jp2SideFileHeader(-1);
    lxtest::ChildProcess other([&](const lxtest::ChildSide& s) {
        return GetParam().work(s, GetParam().work == LookAndRemove ? path : document);
    });
    ASSERT_TRUE(other.AwaitReport(1));
    int made = 0, lost = 0, headless = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end || made < 500) {
        const int fd = LX_Jp2MakeHeldSideFile(path, header);
        ASSERT_GE(fd, 0) << strerror(errno);
        ++made;
        lost += !SameFile(fd, path);
        headless += lseek(fd, 0, SEEK_END) != off_t(header.size());
        // As Close removes it: while still held.
        unlink(path.c_str());
        close(fd);
    }
    ASSERT_TRUE(other.Send('s'));
    const lxtest::SChildEnd child = other.Finish();
    ASSERT_TRUE(child.Passed()) << child.Describe();
    EXPECT_EQ(child.report.substr(1), "0") << "times the other process met it unheld, of " << made;
    EXPECT_EQ(lost, 0) << "side files removed under their writer, of " << made;
    EXPECT_EQ(headless, 0) << "of " << made;
}

INSTANTIATE_TEST_SUITE_P(Others, Jp2SideFileMaking, ::testing::ValuesIn(kOthers),
                         [](const ::testing::TestParamInfo<SOther>& info) {
                             return info.index == 0 ? std::string("ReaderAndRemoval")
                                                    : std::string("InPlaceWriter");
                         });

// The making leaves nothing else in the folder, keeps a file there, and
// a removal leaves a held side file alone.
TEST(Jp2SideFileMade, LeavesNoOtherFileAndKeepsOneThere)
{
    ScopedTempDir dir;
    const std::string path = (dir.path() / "doc.jp2.endmeta").string();
    const std::string header = LX_Jp2SideFileHeader(-1);
    const int fd = LX_Jp2MakeHeldSideFile(path, header);
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_TRUE(LX_Jp2SideFileHeldAt(path));
    size_t files = 0;
    for (auto entry = fs::directory_iterator(dir.path()); entry != fs::directory_iterator();
         ++entry)
        ++files;
    EXPECT_EQ(files, 1u);

    errno = 0;
    EXPECT_EQ(LX_Jp2MakeHeldSideFile(path, header), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(LX_Jp2RemoveUnheldSideFile(path));
    EXPECT_TRUE(SameFile(fd, path));
    close(fd);

    // Its writer gone, the next one removes it.
    EXPECT_TRUE(LX_Jp2RemoveUnheldSideFile(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(LX_Jp2RemoveUnheldSideFile(path));
}

} // namespace
