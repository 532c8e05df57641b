// Temporary folder and names, the search along folders, the storage path.
#include <dirent.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "test_fileapi_support.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxShellFolders.h"

namespace
{

// Lists a folder's entries other than . and ..; a folder that cannot be opened gives an empty
// list.
std::vector<std::string> DirectoryEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

using TempPath = FileApiTest;

TEST_F(TempPath, FromTheEnvironmentWithAClosingSlash)
{
    char16_t buffer[512];
    {
        ScopedEnv tmp("TMPDIR", dir8().c_str());
        EXPECT_EQ(LX_GetTempPath(buffer, 512), 0);
        // The TMPDIR value comes back with a slash appended.
        EXPECT_EQ(std::u16string(buffer), m_dir.u16() + u"/");
    }
    {
        ScopedEnv tmp("TMPDIR", nullptr);
        EXPECT_EQ(LX_GetTempPath(buffer, 512), 0);
        EXPECT_EQ(std::u16string(buffer), u"/tmp/");
        // With TMPDIR unset, the result is "/tmp/": 5 units plus the terminator fit in 6. A size
        // of 5 gives -1102 and leaves an empty string.
        EXPECT_EQ(LX_GetTempPath(buffer, 6), 0);
        EXPECT_EQ(std::u16string(buffer), u"/tmp/");
        EXPECT_EQ(LX_GetTempPath(buffer, 5), -1102);
        EXPECT_EQ(std::u16string(buffer), u"");
    }
    EXPECT_EQ(LX_GetTempPath(nullptr, 512), -4);
}

class TempName : public FileApiTest
{
  protected:
    // The name part of the result, after checking the folder part.
    std::string makeName(const char16_t* pattern, bool create, int expected = 0)
    {
        char16_t buffer[1024] = {};
        // The result must start with the folder and a slash; only the part after them is returned.
        EXPECT_EQ(LX_GetTempFileName(m_dir.u16().c_str(), pattern, create, buffer, 1024), expected);
        if (expected != 0)
            return {};
        std::string path = U8(buffer), folder = dir8() + "/";
        EXPECT_EQ(path.compare(0, folder.size(), folder), 0) << path;
        return path.substr(folder.size());
    }
};

TEST_F(TempName, DollarRunsBecomeZeroPaddedNumbers)
{
    std::string name = makeName(u"qx2_unknown$$$$.tmp", false);
    std::smatch match;
    // A run of four $ becomes a number from 0 to 32767, padded with zeros to the run's length, so
    // it has 5 digits once it is above 9999. Without the create flag no file exists afterwards.
    ASSERT_TRUE(std::regex_match(name, match, std::regex("qx2_unknown([0-9]{4,5})\\.tmp"))) << name;
    EXPECT_LE(std::stoi(match[1]), 32767);
    EXPECT_FALSE(Exists(p8(name)));
}

TEST_F(TempName, EveryRunTakesTheSameNumber)
{
    std::string name = makeName(u"a$$b$$$$$$c", false);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(name, match, std::regex("a([0-9]+)b([0-9]+)c"))) << name;
    EXPECT_GE(match[1].length(), 2);
    EXPECT_GE(match[2].length(), 6);
    // Runs of 2 and 6 take the same number, each padded to at least its own length.
    EXPECT_EQ(std::stoi(match[1]), std::stoi(match[2]));
}

TEST_F(TempName, CreateFlagMakesAnEmptyFile)
{
    std::string name = makeName(u"made$$$$.tmp", true);
    struct stat st;
    ASSERT_EQ(stat(p8(name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(TempName, PatternsWithoutANumberRun)
{
    EXPECT_EQ(makeName(u"plain.tmp", false), "plain.tmp");
    // A name without any $, and a name ending in a run of $, are both returned as given.
    EXPECT_EQ(makeName(u"tail$$", false), "tail$$");
    WriteBytes(p8("plain.tmp"), "x");
    // The only candidate exists: a failure, not an endless search.
    makeName(u"plain.tmp", false, -1000);
    makeName(u"plain.tmp", true, -1000);
}

TEST_F(TempName, FindsTheLastFreeNumberAndEndsWhenNoneIsLeft)
{
    // A small number space stands in for the 32768 names of the real one.
    const unsigned kNumbers = 16;
    // z0.t to z15.t exist except z7.t, which leaves exactly one free number.
    for (unsigned i = 0; i < kNumbers; ++i)
        if (i != 7)
            WriteBytes(p8("z" + std::to_string(i) + ".t"), "");
    std::string folder = dir8() + "/", path;
    for (bool create : {false, true}) {
        // Without the create flag z7.t stays free, so the second round finds it again and creates
        // it. After that, the third call has no free number left and gives -1000.
        EXPECT_EQ(LX_FindTempName(folder, u"z$.t", create, kNumbers, &path), 0);
        EXPECT_EQ(path, p8("z7.t"));
    }
    EXPECT_EQ(LX_FindTempName(folder, u"z$.t", true, kNumbers, &path), -1000);
}

TEST_F(TempName, ConcurrentCallersGetDistinctFiles)
{
    const int kThreads = 8, kEach = 40;
    std::vector<std::vector<std::u16string>> made(kThreads);
    std::vector<std::thread> threads;
    std::u16string folder = m_dir.u16();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                char16_t buffer[1024];
                // 8 threads each create 40 files with the same pattern at once.
                if (LX_GetTempFileName(folder.c_str(), u"c$$$$$.tmp", true, buffer, 1024) == 0)
                    made[t].push_back(buffer);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::u16string> distinct;
    for (const auto& list : made) {
        EXPECT_EQ(list.size(), size_t(kEach));
        distinct.insert(list.begin(), list.end());
    }
    // Every one of the 320 creations must succeed and give a path of its own.
    EXPECT_EQ(distinct.size(), size_t(kThreads * kEach));
}

TEST_F(TempName, FolderForms)
{
    ScopedEnv tmp("TMPDIR", dir8().c_str());
    char16_t buffer[1024];
    // A null folder falls back to TMPDIR.
    ASSERT_EQ(LX_GetTempFileName(nullptr, u"n$$.x", false, buffer, 1024), 0);
    EXPECT_EQ(U8(buffer).rfind(dir8() + "/n", 0), 0u) << U8(buffer);

    ASSERT_EQ(mkdir(p8("sub").c_str(), 0777), 0);
    std::u16string backslashed = m_dir.u16() + u"\\sub\\";
    // Backslashes, including a trailing one, separate folders here too, so the file is made in
    // sub.
    ASSERT_EQ(LX_GetTempFileName(backslashed.c_str(), u"n$$.x", true, buffer, 1024), 0);
    EXPECT_EQ(U8(buffer).rfind(p8("sub/n"), 0), 0u) << U8(buffer);
    EXPECT_TRUE(Exists(U8(buffer)));

    // A missing folder gives -1000 when the file is to be created.
    EXPECT_EQ(LX_GetTempFileName(p16("missing").c_str(), u"n$$.x", true, buffer, 1024), -1000);
}

TEST_F(TempName, ShortBufferAndBadArguments)
{
    // The buffer must hold the longest name the pattern can give (five
    // digits), or nothing is made: a created file with a cut name would be
    // orphaned.
    const std::u16string folder = m_dir.u16();
    // This is the length of the longest possible result without its terminator.
    const uint32_t longest = uint32_t(folder.size() + std::u16string(u"/n12345.x").size());
    std::vector<char16_t> buffer(longest + 2, u'#');
    for (bool create : {false, true}) {
        EXPECT_EQ(LX_GetTempFileName(folder.c_str(), u"n$$.x", create, buffer.data(), longest),
                  -1102);
        // Only the first unit is overwritten, with a terminator; the '#' after it shows nothing
        // more was written.
        EXPECT_EQ(buffer[0], u'\0');
        EXPECT_EQ(buffer[1], u'#');
    }
    EXPECT_TRUE(DirectoryEntries(dir8()).empty());
    // One unit more, for the terminator, is enough, and the file is made.
    EXPECT_EQ(LX_GetTempFileName(folder.c_str(), u"n$$.x", true, buffer.data(), longest + 1), 0);
    EXPECT_TRUE(Exists(U8(buffer.data())));
    EXPECT_EQ(LX_GetTempFileName(nullptr, nullptr, false, buffer.data(), 6), -4);
    EXPECT_EQ(LX_GetTempFileName(nullptr, u"n$$.x", false, nullptr, 6), -4);
    // A null pattern, a null buffer and a zero size each give -4.
    EXPECT_EQ(LX_GetTempFileName(nullptr, u"n$$.x", false, buffer.data(), 0), -4);
}

class SearchPath : public FileApiTest
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(p8("one").c_str(), 0777), 0);
        ASSERT_EQ(mkdir(p8("two").c_str(), 0777), 0);
        WriteBytes(p8("two/tool.txt"), "x");
        WriteBytes(p8("two/tool.bin"), "x");
        // one/tool.txt is a folder, so a search must skip it and reach the file in two; folders()
        // joins the two folders with a colon.
        ASSERT_EQ(mkdir(p8("one/tool.txt").c_str(), 0777), 0);
    }
    std::u16string folders() const { return p16("one") + u":" + p16("two"); }
};

TEST_F(SearchPath, FindsFilesAlongTheFolders)
{
    char16_t buffer[1024];
    EXPECT_EQ(LX_SearchPath(folders().c_str(), u"tool.txt", nullptr, buffer, 1024), 0);
    EXPECT_EQ(std::u16string(buffer), p16("two/tool.txt"));
    // The extension is added only when the name has none.
    EXPECT_EQ(LX_SearchPath(folders().c_str(), u"tool", u".txt", buffer, 1024), 0);
    EXPECT_EQ(std::u16string(buffer), p16("two/tool.txt"));
    // A name with its own extension keeps it.
    EXPECT_EQ(LX_SearchPath(folders().c_str(), u"tool.bin", u".txt", buffer, 1024), 0);
    EXPECT_EQ(std::u16string(buffer), p16("two/tool.bin"));
    // "tool" gives -1024 because no file of that bare name exists, and searching only in one also
    // fails because a folder does not count.
    EXPECT_EQ(LX_SearchPath(folders().c_str(), u"tool", nullptr, buffer, 1024), -1024);
    EXPECT_EQ(LX_SearchPath(p16("one").c_str(), u"tool.txt", nullptr, buffer, 1024), -1024);
    const uint32_t length = uint32_t(p16("two/tool.txt").size());
    // A buffer exactly as long as the path, with no room for the terminator, gives -1102 and an
    // empty string.
    EXPECT_EQ(LX_SearchPath(folders().c_str(), u"tool.txt", nullptr, buffer, length), -1102);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(LX_SearchPath(folders().c_str(), u"tool.txt", nullptr, buffer, length + 1), 0);
}

TEST_F(SearchPath, DefaultFoldersIncludeTheCurrentOne)
{
    ScopedCwd cwd(p8("two"));
    char16_t buffer[1024];
    // With a null folder list, the working folder is searched too.
    EXPECT_EQ(LX_SearchPath(nullptr, u"tool", u".bin", buffer, 1024), 0);
    EXPECT_EQ(std::u16string(buffer), p16("two/tool.bin"));
    EXPECT_EQ(LX_SearchPath(nullptr, u"surely-not-there", u".zz", buffer, 1024), -1024);
}

TEST_F(SearchPath, AbsoluteNamesAreOnlyChecked)
{
    char16_t buffer[1024];
    // An absolute name ignores the folder list and is only checked for existence.
    EXPECT_EQ(LX_SearchPath(u"/nowhere", p16("two/tool.txt").c_str(), nullptr, buffer, 1024), 0);
    EXPECT_EQ(std::u16string(buffer), p16("two/tool.txt"));
    EXPECT_EQ(LX_SearchPath(nullptr, p16("two/none").c_str(), nullptr, buffer, 1024), -1024);
    EXPECT_EQ(LX_SearchPath(nullptr, nullptr, nullptr, buffer, 1024), -4);
}

class StoragePath : public ::testing::Test
{
  protected:
    // Clearing the storage folder here keeps the next test from seeing the one this test set.
    ~StoragePath() override { LX_SetStorageFolder(nullptr); }
    ScopedEnv m_home{"HOME", "/home/someone"};
    ScopedEnv m_data{"XDG_DATA_HOME", "/xdg/data/"};
    ScopedEnv m_dirs{"XDG_DATA_DIRS", "/xdg/common:/usr/share"};
};

TEST_F(StoragePath, JoinsTheDataFolderAndTheStorageFolder)
{
    // The backslash in the storage folder becomes a slash. The result joins XDG_DATA_HOME, without
    // its trailing slash, to that folder; the common form uses the first entry of XDG_DATA_DIRS
    // instead.
    EXPECT_EQ(LX_SetStorageFolder(u"Veltmar\\Store"), 0);
    char16_t buffer[256];
    EXPECT_EQ(LX_GetStoragePath(buffer, 256, false), 0);
    EXPECT_EQ(std::u16string(buffer), u"/xdg/data/Veltmar/Store");
    EXPECT_EQ(LX_GetStoragePath(buffer, 256, true), 0);
    EXPECT_EQ(std::u16string(buffer), u"/xdg/common/Veltmar/Store");
    // The common path is 25 units, so 26 fits it with its terminator, while 25 gives -1102 and an
    // empty string.
    EXPECT_EQ(LX_GetStoragePath(buffer, 26, true), 0);
    EXPECT_EQ(LX_GetStoragePath(buffer, 25, true), -1102);
    EXPECT_EQ(std::u16string(buffer), u"");
}

TEST_F(StoragePath, FallbacksOfTheDataFolders)
{
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv dirs("XDG_DATA_DIRS", "relative/ignored");
    // With XDG_DATA_HOME unset, HOME plus .local/share is used. The relative XDG_DATA_DIRS value
    // is ignored, which leaves /usr/local/share.
    EXPECT_EQ(LX_GetLocalAppDataFolder(), u"/home/someone/.local/share");
    EXPECT_EQ(LX_GetCommonAppDataFolder(), u"/usr/local/share");
    char16_t buffer[256];
    EXPECT_EQ(LX_GetStoragePath(buffer, 256, false), 0);
    // No storage folder is set in this test, so the path is the data folder followed by a slash.
    EXPECT_EQ(std::u16string(buffer), u"/home/someone/.local/share/");
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(LX_GetLocalAppDataFolder(), u"");
    // Without HOME the local folder is empty, and the storage path fails with -4.
    EXPECT_EQ(LX_GetStoragePath(buffer, 256, false), -4);
    EXPECT_EQ(LX_GetStoragePath(nullptr, 256, true), -4);
}

} // namespace
