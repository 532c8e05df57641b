#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "child_process.h"
#include "debug_output_capture.h"
#include "log_sandbox.h"
#include "test_support.h"
#include "w32_system/LxFormat.h"
#include "w32_system/debugging/LxLogFile.h"
#include "w32_system/debugging/LxLogFileHooks.h"

namespace fs = std::filesystem;

namespace
{

// Each test gets its own data home, so the log folder starts empty.
class LogFile : public ::testing::Test
{
  protected:
    void SetUp() override { fs::create_directories(logFolder()); }
    void TearDown() override
    {
        CLxLogFile::EnableLog(true);
        LX_SimulateMainWindow(false);
        LX_SetSettingsFolderOverride(nullptr);
    }

    fs::path logFolder() const { return m_log.logFolder(); }
    static std::u16string readUtf16(const fs::path& path) { return LogSandbox::readUtf16(path); }

    static void writeFile(const fs::path& path, size_t size, char fill = 'a')
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(size, fill);
    }

    LogSandbox m_log;
};

TEST_F(LogFile, NewLogBeginsWithSessionHeader)
{
    ASSERT_EQ(LX_Log(u"first line\r\n"), 0);
    CLxLogFile::CloseLog();
    std::u16string text = readUtf16(logFolder() / "lxapp.log");
    // No byte-order mark: the file starts with the header's CR LF.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(0, 2), u"\r\n");
    std::string utf8 = U8(text.c_str());
    EXPECT_NE(utf8.find(" *****  Log session started.\r\n"), std::string::npos) << utf8;
    EXPECT_NE(utf8.find(" ***** first line\r\n"), std::string::npos) << utf8;
    EXPECT_FALSE(CLxLogFile::Detail());
}

TEST_F(LogFile, TimeStringHasTheRuntimeForm)
{
    ASSERT_EQ(LX_Log(u"x\r\n"), 0);
    CLxLogFile::CloseLog();
    std::string utf8 = U8(readUtf16(logFolder() / "lxapp.log").c_str());
    const std::string pattern =
        R"(\r\n[A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4} \*\*\*\*\*  Log session started\.\r\n)"
        R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d \d{4} \*\*\*\*\* x\r\n)";
    EXPECT_TRUE(std::regex_match(utf8, std::regex(pattern))) << utf8;
}

TEST_F(LogFile, EachOpeningAppendsASession)
{
    ASSERT_EQ(LX_Log(u"one\r\n"), 0);
    CLxLogFile::CloseLog();
    ASSERT_EQ(LX_Log(u"two\r\n"), 0);
    CLxLogFile::CloseLog();
    std::string utf8 = U8(readUtf16(logFolder() / "lxapp.log").c_str());
    size_t first = utf8.find("Log session started.");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(utf8.find("Log session started.", first + 1), std::string::npos);
}

TEST_F(LogFile, DetailModeWhenTheDetailLogExists)
{
    writeFile(logFolder() / "lxappdetail.log", 0);
    EXPECT_TRUE(CLxLogFile::Detail());
    EXPECT_EQ(CLxLogFile::Log(u"detail\r\n", -1), 0);
    EXPECT_EQ(CLxLogFile::Log(u"normal\r\n", 0), 0);
    std::string name = U8(CLxLogFile::GetLogFilename());
    EXPECT_EQ(fs::path(name).filename(), "lxappdetail.log");
    CLxLogFile::CloseLog();
    EXPECT_FALSE(fs::exists(logFolder() / "lxapp.log"));
    std::string utf8 = U8(readUtf16(logFolder() / "lxappdetail.log").c_str());
    EXPECT_NE(utf8.find("detail\r\n"), std::string::npos);
    EXPECT_NE(utf8.find("normal\r\n"), std::string::npos);
}

TEST_F(LogFile, DetailLevelIsRefusedByTheNormalLog)
{
    EXPECT_EQ(CLxLogFile::Log(u"detail\r\n", -1), -9);
    EXPECT_EQ(CLxLogFile::Log(u"normal\r\n", 0), 0);
    EXPECT_EQ(CLxLogFile::Log(nullptr, 0), -4);
}

TEST_F(LogFile, OversizedLogIsMovedAsideOnOpen)
{
    struct Case {
        size_t size;
        bool movedAside;
    };
    for (Case c : {Case{1048577, true}, Case{1048576, false}}) {
        CLxLogFile::CloseLog();
        fs::remove(logFolder() / "lxapp.log.1");
        writeFile(logFolder() / "lxapp.log", c.size);
        ASSERT_EQ(LX_Log(u"after\r\n"), 0);
        CLxLogFile::CloseLog();
        uintmax_t size = fs::file_size(logFolder() / "lxapp.log");
        if (c.movedAside) {
            EXPECT_LT(size, 1000u);
            // The earlier session's records are kept beside it.
            ASSERT_TRUE(fs::exists(logFolder() / "lxapp.log.1"));
            EXPECT_EQ(fs::file_size(logFolder() / "lxapp.log.1"), c.size);
        } else {
            EXPECT_GT(size, c.size);
            EXPECT_FALSE(fs::exists(logFolder() / "lxapp.log.1"));
        }
    }
}

TEST_F(LogFile, LogPastTwiceTheLimitIsMovedAsideWhileWriting)
{
    // Kept at opening (exactly the limit), then grown by lines of 511 units
    // with their time (1022 bytes) past 2 MiB.
    writeFile(logFolder() / "lxapp.log", 1048576);
    const std::u16string line = std::u16string(478, u'z') + u"\r\n";
    uintmax_t largest = 0;
    bool movedAside = false;
    for (int i = 0; i < 1100 && !movedAside; ++i) {
        ASSERT_EQ(LX_Log(line.c_str()), 0);
        uintmax_t size = fs::file_size(logFolder() / "lxapp.log");
        movedAside = size < largest;
        largest = std::max(largest, size);
    }
    EXPECT_TRUE(movedAside);
    EXPECT_LE(largest, 2097152u + 1022u);
    // The line that found the file too large is the first of the new file;
    // the full one is beside it.
    EXPECT_EQ(fs::file_size(logFolder() / "lxapp.log"), 1022u);
    EXPECT_EQ(fs::file_size(logFolder() / "lxapp.log.1"), largest);
}

// A long run writes numbered records well past the bound: the newest
// megabyte of them is there to read, in the log and the file beside it,
// and the two files together stay within twice the bound of writing.
TEST_F(LogFile, LongRunKeepsTheNewestRecords)
{
    const int records = 9000; // about 3.6 MiB of 200-unit lines
    for (int i = 0; i < records; ++i) {
        char16_t text[220];
        LX_snwprintf(text, 220, u"record %06d %hs\r\n", i, std::string(170, 'r').c_str());
        ASSERT_EQ(LX_Log(text), 0);
    }
    CLxLogFile::CloseLog();
    const std::string current = U8(readUtf16(logFolder() / "lxapp.log").c_str());
    const std::string previous = U8(readUtf16(logFolder() / "lxapp.log.1").c_str());
    EXPECT_LE(fs::file_size(logFolder() / "lxapp.log") + fs::file_size(logFolder() / "lxapp.log.1"),
              2u * 2097152u + 1022u);
    // Each line is about 434 bytes: the newest 2400 make about 1 MiB.
    for (int i = records - 2400; i < records; ++i) {
        char name[32];
        snprintf(name, sizeof name, "record %06d ", i);
        EXPECT_TRUE(current.find(name) != std::string::npos ||
                    previous.find(name) != std::string::npos)
            << name;
        if (HasFailure())
            break;
    }
}

// A full log reached through a link, or a second name of its file, is
// moved aside without losing it: the log's lines are there to read as
// "lxapp.log.1" afterwards, and a new regular "lxapp.log" takes the record.
TEST_F(LogFile, AFullLogWithTwoNamesIsMovedAsideWhole)
{
    const fs::path log = logFolder() / "lxapp.log";
    const fs::path aside = logFolder() / "lxapp.log.1";
    const fs::path elsewhere = logFolder() / "elsewhere.log";
    struct Case {
        const char* name;
        std::function<void()> make; // leaves the full log's lines behind "lxapp.log"
    };
    const size_t full = 1048577;
    const Case cases[] = {
        {"lxapp.log a link to lxapp.log.1",
         [&] {
             writeFile(aside, full);
             fs::create_symlink("lxapp.log.1", log);
         }},
        {"lxapp.log a link to the full path of lxapp.log.1",
         [&] {
             writeFile(aside, full);
             fs::create_symlink(aside, log);
         }},
        {"lxapp.log.1 a second hard link of lxapp.log",
         [&] {
             writeFile(log, full);
             fs::create_hard_link(log, aside);
         }},
        {"lxapp.log a link to a file elsewhere",
         [&] {
             writeFile(elsewhere, full);
             fs::create_symlink(elsewhere, log);
         }},
        {"lxapp.log.1 a link to lxapp.log",
         [&] {
             writeFile(log, full);
             fs::create_symlink("lxapp.log", aside);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLxLogFile::CloseLog();
        for (const fs::path& p : {log, aside, elsewhere})
            fs::remove(p);
        c.make();
        ASSERT_EQ(LX_Log(u"after\r\n"), 0);
        CLxLogFile::CloseLog();
        std::error_code error;
        EXPECT_EQ(fs::file_size(aside, error), full) << error.message();
        EXPECT_TRUE(fs::is_regular_file(fs::status(aside, error))) << error.message();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
        EXPECT_LT(fs::file_size(log, error), 1000u);
        EXPECT_EQ(LogSandbox::linesWith(m_log.logText(), "after").size(), 1u);
    }
}

// A record is whole up to 8,192 units with its time, a report with a long
// path and its cause last among them; a longer one is cut, never between the
// halves of a pair, and still ends its line, so the next one has its own.
TEST_F(LogFile, LongRecordsAreWholeOrEndTheirLine)
{
    const size_t kept = 8192 - 31 - 5; // the time string is 31 units
    struct Case {
        std::u16string text, recorded;
    };
    const std::u16string report =
        u"Cannot open /" + std::u16string(980, u'p') + u": No such file or directory\r\n";
    const std::u16string pairAtCut =
        std::u16string(kept - 1, u'y') + u"\U0001F600" + std::u16string(100, u'z') + u"\r\n";
    const Case cases[] = {
        {report, report},
        {std::u16string(20000, u'y') + u"\r\n", std::u16string(kept, u'y') + u"...\r\n"},
        {pairAtCut, std::u16string(kept - 1, u'y') + u"...\r\n"},
    };
    for (const Case& c : cases)
        ASSERT_EQ(LX_Log(c.text.c_str()), 0);
    ASSERT_EQ(LX_Log(u"next\r\n"), 0);
    CLxLogFile::CloseLog();

    std::u16string text = readUtf16(logFolder() / "lxapp.log");
    size_t at = text.find(u"started.\r\n");
    ASSERT_NE(at, std::u16string::npos);
    at += 10;
    for (const Case& c : cases) {
        ASSERT_LE(at + 31, text.size());
        EXPECT_TRUE(text.compare(at + 31, c.recorded.size(), c.recorded) == 0)
            << "record of " << c.text.size() << " units: " << U8(text.substr(at + 31, 80).c_str())
            << " ... " << U8(text.substr(at + 31 + c.recorded.size() - 40, 80).c_str());
        at += 31 + c.recorded.size();
    }
    EXPECT_EQ(text.substr(std::min(at + 31, text.size())), u"next\r\n");
}

// Something other than a regular file at the log's path is refused without
// waiting, with one note on the debugger output: a named pipe nobody reads
// would take records until full and then stop the process; a device would
// swallow them with success. A refused detail log leaves the normal one.
TEST_F(LogFile, OnlyARegularFileIsWrittenTo)
{
    enum class EKind { ePipe, eDevice, eDanglingLink };
    struct Case {
        const char* name;
        EKind kind;
        int status;
    };
    const fs::path elsewhere = logFolder() / "elsewhere" / "target.log";
    for (const Case c :
         {Case{"lxapp.log", EKind::ePipe, -9}, Case{"lxappdetail.log", EKind::ePipe, 0},
          Case{"lxapp.log", EKind::eDevice, -9}, Case{"lxapp.log", EKind::eDanglingLink, -9},
          Case{"lxappdetail.log", EKind::eDanglingLink, 0}}) {
        SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(int(c.kind)));
        CLxLogFile::CloseLog();
        for (const char* name : {"lxapp.log", "lxappdetail.log"})
            fs::remove(logFolder() / name);
        fs::remove_all(elsewhere.parent_path());
        fs::create_directories(elsewhere.parent_path());
        const fs::path path = logFolder() / c.name;
        if (c.kind == EKind::ePipe)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            fs::create_symlink(c.kind == EKind::eDevice ? fs::path("/dev/null") : elsewhere, path);

        const lxtest::SChildEnd end = lxtest::RunInChild(
            [&c](lxtest::ChildSide side) {
                CLxLogFile::CloseLog();
                DebugOutputCapture notes;
                // Well past a pipe's buffer.
                const std::u16string text = std::u16string(400, u'n') + u"\r\n";
                int other = 0;
                for (int i = 0; i < 400; ++i)
                    other += LX_Log(text.c_str()) != c.status;
                for (const std::u16string& note : notes.texts())
                    side.Report(U8(note.c_str()));
                return other ? 1 : 0;
            },
            std::chrono::seconds(20));
        ASSERT_TRUE(end.Passed()) << end.Describe();
        EXPECT_EQ(LogSandbox::linesWith(end.report, "is not a regular file").size(), 1u)
            << end.report;
        EXPECT_NE(end.report.find(c.name), std::string::npos) << end.report;
        // The link's target is not made.
        EXPECT_FALSE(fs::exists(elsewhere));
        if (c.status == 0) {
            EXPECT_EQ(LogSandbox::linesWith(m_log.logText(), "nnnn").size(), 400u);
        }
        fs::remove(path);
    }
}

// A write the disk takes only part of leaves no cut record: the part is
// taken back and the status is the write's failure; once there is room
// again, each record has its own line. The records in the log are exactly
// those written with success.
class LogOnAFullDisk : public LogFile
{
  protected:
    // In a child: fill() makes the room short, free() gives it back.
    void writeAcross(const fs::path& home, const std::function<void()>& fill,
                     const std::function<void()>& free)
    {
        const lxtest::SChildEnd end = lxtest::RunInChild([&](lxtest::ChildSide side) {
            setenv("XDG_DATA_HOME", home.c_str(), 1);
            CLxLogFile::CloseLog();
            if (LX_Log(u"opened\r\n") != 0)
                return 1;
            fill();
            std::string statuses;
            int i = 0;
            auto write = [&] {
                char16_t text[1600];
                LX_snwprintf(text, 1600, u"record %02d %hs\r\n", i++,
                             std::string(1480, 'x').c_str());
                const int status = LX_Log(text);
                statuses += status == 0 ? "0 " : status == -1003 ? "F " : "? ";
                return status;
            };
            while (i < 40 && write() == 0) {
            }
            free();
            for (int k = 0; k < 3; ++k)
                write();
            side.Report(statuses);
            return 0;
        });
        ASSERT_TRUE(end.Passed()) << end.Describe();
        const std::string& statuses = end.report;
        ASSERT_NE(statuses.find('F'), std::string::npos) << "the disk never ran full: " << statuses;
        EXPECT_EQ(statuses.find('?'), std::string::npos) << statuses;
        EXPECT_EQ(statuses.substr(statuses.size() - 6), "0 0 0 ") << "no room again: " << statuses;

        const fs::path log = home / "Veltmarshoptronica" / "TORVEL5.30" / "lxapp.log";
        const std::string text = U8(readUtf16(log).c_str());
        static const std::regex record(
            "^[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4} "
            "\\*\\*\\*\\*\\* record (\\d\\d) x{1480}\\r$");
        static const std::regex other(
            "^(\\r|.* \\*\\*\\*\\*\\*  Log session started\\.\\r|.* \\*\\*\\*\\*\\* opened\\r)$");
        std::string found;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_match(line, m, record))
                found += m[1].str() + " ";
            else
                EXPECT_TRUE(std::regex_match(line, other))
                    << "a broken line: " << line.substr(0, 60) << " ... "
                    << line.substr(line.size() > 60 ? line.size() - 60 : 0);
        }
        std::string written;
        for (size_t i = 0; i * 2 < statuses.size(); ++i)
            if (statuses[i * 2] == '0') {
                char number[8];
                snprintf(number, sizeof number, "%02zu ", i);
                written += number;
            }
        EXPECT_EQ(found, written);
    }
};

TEST_F(LogOnAFullDisk, ASmallFileSystem)
{
    const fs::path mount = m_log.home() / "small";
    fs::create_directories(mount);
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs mounted here: " << strerror(errno);
    struct SUnmount {
        const fs::path& path;
        ~SUnmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mount};
    const fs::path filler = mount / "filler";
    writeAcross(
        mount, [&] { writeFile(filler, 48 * 1024); }, [&] { fs::remove(filler); });
}

// The same on any system: the file-size limit makes the write short.
TEST_F(LogOnAFullDisk, AFileSizeLimit)
{
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    writeAcross(
        m_log.home(),
        [&] {
            signal(SIGXFSZ, SIG_IGN);
            const off_t size = fs::file_size(logFolder() / "lxapp.log");
            struct rlimit limit = {rlim_t(size + 12000), saved.rlim_max};
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        [&] { setrlimit(RLIMIT_FSIZE, &saved); });
}

TEST_F(LogFile, SettingsFileNamesTheFolder)
{
    ScopedTempDir program;
    std::u16string xml = u"<variant version=\"1.0\"><wsAppFolder runtype=\"CLxStringW\" "
                         u"value=\"Vadi\\Logs\"/></variant>";
    {
        std::ofstream out(program.path() / "SetupOptions.xml", std::ios::binary);
        for (char16_t c : xml)
            out.put(char(c & 0xFF)).put(char(c >> 8));
    }
    LX_SetSettingsFolderOverride(program.u16().c_str());
    ASSERT_EQ(LX_Log(u"moved\r\n"), 0);
    CLxLogFile::CloseLog();
    EXPECT_TRUE(fs::exists(m_log.home() / "Vadi" / "Logs" / "lxapp.log"));
    EXPECT_FALSE(fs::exists(logFolder() / "lxapp.log"));
}

TEST_F(LogFile, SettingsFileWithoutTheValueKeepsTheDefault)
{
    ScopedTempDir program;
    {
        // Odd length and no closing quote: the search stays inside the file.
        std::ofstream out(program.path() / "SetupOptions.xml", std::ios::binary);
        out << "<wsAppFolder runtype=\"CLxStringW\" value=\"x";
    }
    LX_SetSettingsFolderOverride(program.u16().c_str());
    ASSERT_EQ(LX_Log(u"kept\r\n"), 0);
    CLxLogFile::CloseLog();
    EXPECT_TRUE(fs::exists(logFolder() / "lxapp.log"));
}

TEST_F(LogFile, DisabledLogWritesNothing)
{
    CLxLogFile::EnableLog(false);
    EXPECT_EQ(LX_Log(u"nothing\r\n"), -9);
    EXPECT_EQ(CLxLogFile::GetLogFilename(), nullptr);
    CLxLogFile::EnableLog(true);
    EXPECT_EQ(LX_Log(u"something\r\n"), 0);
}

TEST_F(LogFile, MainWindowKeepsTheLogClosedUntilCloseLog)
{
    // A failed opening leaves no instance and the closed flag clear, as at
    // process start: make the log folder impossible to create.
    setenv("XDG_DATA_HOME", (m_log.home() / "file").c_str(), 1);
    writeFile(m_log.home() / "file", 1);
    EXPECT_EQ(LX_Log(u"no folder\r\n"), -9);
    setenv("XDG_DATA_HOME", m_log.home().c_str(), 1);

    LX_SimulateMainWindow(true);
    EXPECT_EQ(LX_Log(u"hidden\r\n"), -9);
    CLxLogFile::CloseLog();
    EXPECT_EQ(LX_Log(u"visible\r\n"), 0);
}

TEST_F(LogFile, KeepsTheCallersErrno)
{
    errno = EACCES;
    LX_Log(u"x\r\n");
    EXPECT_EQ(errno, EACCES);
}

} // namespace
