// The log, trace records and assertion reports walked with each block
// refused in turn (refusal_walk.h). The library writes them on the failure
// path of every refused block, so a second refusal there must not end the
// host: a record that cannot be made is dropped whole and counted
// (LX_DroppedRecords), and one that is written is the record of a run
// without refusals. The log's own blocks (its time, its path, the opening of
// the file) once ended the process in every trial, and a trace record's in
// most. So did the C library's translated error text of a report in a
// locale with message catalogues.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "refusal_locales.h"
#include "refusal_walk.h"
#include "test_support.h"
#include "w32_system/debugging/LxDebugOutput.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxLogFile.h"
#include "w32_system/debugging/LxTraceRecord.h"

namespace
{

using namespace lxblocks;
namespace fs = std::filesystem;

// Longer than any text a standard string keeps without a block.
const char16_t kRecord[] =
    u"A record of the walk, long enough that every string built of it needs a block.\r\n";

// What reaches the debugger output, kept without asking for a block: the
// sink runs under the seam.
class DebugText
{
  public:
    DebugText() { m_id = LX_AddDebugOutputSink(&DebugText::Sink, this); }
    ~DebugText() { LX_RemoveDebugOutputSink(m_id); }
    DebugText(const DebugText&) = delete;
    DebugText& operator=(const DebugText&) = delete;
    std::string Text() const { return U8(std::u16string(m_text, m_used).c_str()); }

  private:
    static void Sink(const char16_t* text, void* context)
    {
        auto* self = static_cast<DebugText*>(context);
        for (; *text && self->m_used < kUnits; ++text)
            self->m_text[self->m_used++] = *text;
    }
    static constexpr size_t kUnits = 16384;
    char16_t m_text[kUnits] = {};
    size_t m_used = 0;
    int m_id = 0;
};

// How the case finds the log: closed, so that the call opens it; open; or
// open and moved aside since its last record, as another process does with
// a full log, so that the call opens the new one under the lock beside it.
enum class ELog { Closed, Open, MovedAside };

// A log in a fresh data home.
struct SFixture {
    ScopedTempDir home;
    DebugText debug;
    uint64_t droppedBefore = 0;
    const std::u16string longText = std::u16string(9000, u'x');
    // A folder where a writer is refused; its name is the same in every
    // trial, as the record names it.
    const std::u16string folder = MakeFolder();

    static std::u16string MakeFolder()
    {
        const fs::path folder = fs::temp_directory_path() / "quelvix-refused-records-folder";
        std::error_code ec;
        fs::create_directories(folder, ec);
        return U16(folder.c_str());
    }

    explicit SFixture(unsigned traceOptions)
    {
        CLxLogFile::CloseLog();
        setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        LX_SetTraceOptions(traceOptions);
        LX_SetFailifOptions(LX_DIAG_LOGFILE);
    }
    ~SFixture() { CLxLogFile::CloseLog(); }

    // The log's records, each without its time, the session headers left
    // out: they differ between trials, and a log opened for a record that
    // was then dropped holds only its header.
    fs::path Log() const { return home.path() / "Veltmarshoptronica" / "TORVEL5.30" / "lxapp.log"; }
    std::string Records() const
    {
        const fs::path log = Log();
        std::error_code ec;
        if (!fs::exists(log, ec))
            return {};
        std::ifstream in(log, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::u16string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
        std::string records;
        size_t from = 0;
        for (size_t end; (end = text.find(u"\r\n", from)) != std::u16string::npos; from = end + 2) {
            std::u16string line = text.substr(from, end - from);
            const size_t time = line.find(u" ***** ");
            if (time != std::u16string::npos)
                line.erase(0, time + 7);
            if (!line.empty() && line != u" Log session started.")
                records += U8(line.c_str()) + "\n";
        }
        // A record cut short (no line end) shows as it is.
        records += U8(text.substr(from).c_str());
        return records;
    }
    // A record dropped on its way must not leave the lock beside the log
    // held: other processes would wait for it.
    std::string LockHeld() const
    {
        const int fd = open((Log().string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return {};
        const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
        close(fd);
        return held ? "the lock beside the log is held\n" : "";
    }
    std::string Output() const
    {
        return Records() + LockHeld() + "--- debugger output\n" + debug.Text();
    }
};

using Call = int (*)(SFixture&);

// The call under the seam: its status, where a failure must have counted a
// dropped record (-1 when it did not); a call that returns nothing answers
// -3 when it counted one.
SWalkCase Row(const char* name, unsigned traceOptions, ELog log, Call call, bool returnsStatus,
              const char* locale = nullptr)
{
    auto make = [=] {
        if (locale) {
            EXPECT_TRUE(UseLocale(locale)) << locale;
        }
        auto f = std::make_shared<SFixture>(traceOptions);
        if (log != ELog::Closed) {
            EXPECT_EQ(0, LX_Log(u"the log opened before the walk\r\n"));
        }
        if (log == ELog::MovedAside) {
            std::error_code ec;
            fs::rename(f->Log(), f->Log().string() + ".1", ec);
            EXPECT_FALSE(ec);
        }
        f->droppedBefore = LX_DroppedRecords();
        STrial trial{[f, call] {
                         const int rc = call(*f);
                         return rc < 0 && LX_DroppedRecords() == f->droppedBefore ? -1 : rc;
                     },
                     [f] { return f->Output(); }};
        if (!returnsStatus)
            trial.reported = [f] { return LX_DroppedRecords() != f->droppedBefore; };
        return trial;
    };
    return SWalkCase(name, make, {-3});
}

int LogRecord(SFixture&)
{
    return LX_Log(kRecord);
}

// Past the longest record the log writes whole: cut, and ended in "...".
int LongLogRecord(SFixture& f)
{
    return LX_Log(f.longText.c_str());
}

// The tags that give the same text in every trial.
int TraceRecord(SFixture&)
{
    LX_TRACE(u"|wndid:7 trace of the walk from |appnm| at |srcid| (line |nline|): %s, %d", kRecord,
             42);
    return 0;
}

int AssertionReport(SFixture&)
{
    LX_DIAG_ASSERT_TEXT(u"refused == 0", u"an assertion report of the walk");
    return 0;
}

// A writer refused at a folder records the system's error text. A block
// refused on the writer's own way fails it otherwise (-3): what counts here
// is that no trial ends the process.
int FileCallRecord(SFixture& f)
{
    ILxOutputImageFile* writer = LX_CreateQx2OutputFile(f.folder.c_str(), false);
    if (writer) {
        writer->AddRef();
        writer->Abort();
        writer->Release();
    }
    return Fired() ? -3 : 0;
}

SWalkCase FileCallRow(const char* name, const char* locale)
{
    auto make = [=] {
        EXPECT_TRUE(UseLocale(locale)) << locale;
        auto f = std::make_shared<SFixture>(LX_DIAG_LOGFILE);
        EXPECT_EQ(0, LX_Log(u"the log opened before the walk\r\n"));
        return STrial{[f] { return FileCallRecord(*f); }, [f] { return f->Output(); }};
    };
    return SWalkCase(name, make, {-3}, false);
}

// In a locale with the C library's message catalogues, the error text of
// a report or of a failed file call's record once came translated: a block
// refused inside made glibc abort.
std::vector<SWalkCase> LocaleRows()
{
    std::vector<SWalkCase> rows;
    static const char* const kNames[][4] = {
        {"de_DE", "assertion report in de_DE", "trace record in de_DE",
         "file call's record in de_DE"},
        {"fr_FR", "assertion report in fr_FR", "trace record in fr_FR",
         "file call's record in fr_FR"},
        {"ja_JP", "assertion report in ja_JP", "trace record in ja_JP",
         "file call's record in ja_JP"},
    };
    for (const auto& n : kNames) {
        if (!HaveLocale(n[0]))
            continue;
        rows.push_back(Row(n[1], LX_DIAG_LOGFILE, ELog::Open, AssertionReport, false, n[0]));
        rows.push_back(Row(n[2], LX_DIAG_LOGFILE, ELog::Open, TraceRecord, false, n[0]));
        rows.push_back(FileCallRow(n[3], n[0]));
    }
    return rows;
}

std::vector<SWalkCase> Rows()
{
    std::vector<SWalkCase> rows = {
        Row("log record opening the log", LX_DIAG_LOGFILE, ELog::Closed, LogRecord, true),
        Row("log record", LX_DIAG_LOGFILE, ELog::Open, LogRecord, true),
        Row("log record to a log moved aside", LX_DIAG_LOGFILE, ELog::MovedAside, LogRecord, true),
        Row("long log record", LX_DIAG_LOGFILE, ELog::Open, LongLogRecord, true),
        Row("trace record opening the log", LX_DIAG_LOGFILE, ELog::Closed, TraceRecord, false),
        Row("trace record to the log", LX_DIAG_LOGFILE, ELog::Open, TraceRecord, false),
        Row("trace record to the debugger", LX_DIAG_DEBUGOUT, ELog::Closed, TraceRecord, false),
        Row("assertion report to the log", LX_DIAG_LOGFILE, ELog::Open, AssertionReport, false),
    };
    for (SWalkCase& row : LocaleRows())
        rows.push_back(row);
    return rows;
}

class RefusedRecords : public ::testing::TestWithParam<SWalkCase>
{
};

// Every block of each call: none asks for many.
constexpr uint64_t kEveryBlock = 1000;

TEST_P(RefusedRecords, AreDroppedWholeAndCountedOrWrittenWhole)
{
    ExpectCleanWalk(GetParam(), kEveryBlock);
}

INSTANTIATE_TEST_SUITE_P(Diagnostics, RefusedRecords, ::testing::ValuesIn(Rows()), CaseName);

} // namespace
