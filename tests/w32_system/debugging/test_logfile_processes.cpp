// Several processes writing one log at once: each record lands whole, the
// full log is moved aside once however many find it full, and the newest
// records are there to read in the log and the file beside it.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "log_sandbox.h"
#include "test_support.h"
#include "w32_system/LxFormat.h"
#include "w32_system/debugging/LxLogFile.h"
#include "w32_system/debugging/LxLogFileHooks.h"

namespace fs = std::filesystem;

namespace
{

constexpr size_t kPadding = 170;
// The bytes of one record: time, "proc 0 record 000000 ", padding, line end.
constexpr size_t kRecordBytes = 2 * (31 + 21 + kPadding + 2);

// The text of record index of process p.
std::u16string RecordText(int p, int index)
{
    char16_t text[256];
    LX_snwprintf(text, 256, u"proc %d record %06d %hs\r\n", p, index,
                 std::string(kPadding, 'r').c_str());
    return text;
}

// Keeps the calling process on one processor (-1: as it was).
bool RunOn(int cpu)
{
    if (cpu < 0)
        return true;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Starts one child per process, each held until all are started; each then
// opens the log with its first record and writes records numbered 0 on.
// Each must end within limit. With a cpu, all run on that processor.
void LogFromProcesses(int processes, int records,
                      std::chrono::milliseconds limit = lxtest::ChildProcess::kLimit, int cpu = -1)
{
    std::vector<std::unique_ptr<lxtest::ChildProcess>> children;
    for (int p = 0; p < processes; ++p)
        children.push_back(
            std::make_unique<lxtest::ChildProcess>([p, records, cpu](lxtest::ChildSide side) {
                CLxLogFile::CloseLog(); // the parent's instance is not this process's
                if (!RunOn(cpu))
                    return 4;
                if (side.AwaitTest() != 'g')
                    return 3;
                for (int i = 0; i < records; ++i)
                    if (LX_Log(RecordText(p, i).c_str()) != 0)
                        return 1;
                return 0;
            }));
    for (auto& child : children)
        ASSERT_TRUE(child->Started());
    for (auto& child : children)
        child->Send('g');
    for (auto& child : children) {
        const lxtest::SChildEnd end = child->Finish(limit);
        EXPECT_TRUE(end.Passed()) << end.Describe();
    }
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SRecord {
    int process;
    int index;
};

// The records of a log's text; every line must be whole: a session's start,
// a record, or a line the test wrote before.
std::vector<SRecord> RecordsOf(const std::string& text, const std::string& name)
{
    static const std::regex record(
        "^[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4} "
        "\\*\\*\\*\\*\\* proc (\\d) record (\\d{6}) r{170}\\r$");
    static const std::regex other(
        "^(\\r|.* \\*\\*\\*\\*\\*  Log session started\\.\\r|old \\d{6} o+\\r)$");
    std::vector<SRecord> records;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, record))
            records.push_back({std::stoi(m[1]), std::stoi(m[2])});
        else
            EXPECT_TRUE(std::regex_match(line, other)) << name << ": a broken line: " << line;
    }
    return records;
}

class LogProcesses : public ::testing::Test
{
  protected:
    void SetUp() override { fs::create_directories(folder()); }
    fs::path folder() const { return m_log.logFolder(); }
    std::string text(const char* name) const
    {
        return U8(LogSandbox::readUtf16(folder() / name).c_str());
    }

    LogSandbox m_log;
};

// Appends lines that make the log over its bound of writing.
void FillPastTheBound(const fs::path& log)
{
    std::string old;
    for (int i = 0; old.size() < 2560 * 1024; ++i) {
        char line[128];
        snprintf(line, sizeof line, "old %06d %s\r\n", i, std::string(100, 'o').c_str());
        for (const char* c = line; *c; ++c)
            old += *c, old += '\0';
    }
    std::ofstream(log, std::ios::binary | std::ios::app) << old;
}

// A writer held at one moment of its record (see LX_SetLogMomentHook) in a
// child: it reports its process id and then waits for the test's word, or
// stops itself.
struct SHeld {
    static ELxLogMoment at;
    static bool stop;
    static const lxtest::ChildSide* side;
    static void Hold(ELxLogMoment moment)
    {
        if (moment != at)
            return;
        LX_SetLogMomentHook(nullptr);
        const pid_t pid = getpid();
        side->Report(&pid, sizeof pid);
        if (stop)
            raise(SIGSTOP);
        else
            side->AwaitTest();
    }
};
ELxLogMoment SHeld::at = LX_LOG_WRITING;
bool SHeld::stop = false;
const lxtest::ChildSide* SHeld::side = nullptr;

// Process 9: its record 0 opens the log; once the test sends 'g', record 1
// is held at the moment.
std::unique_ptr<lxtest::ChildProcess> HeldWriter(ELxLogMoment at, bool stop)
{
    return std::make_unique<lxtest::ChildProcess>([at, stop](lxtest::ChildSide side) {
        CLxLogFile::CloseLog();
        if (LX_Log(RecordText(9, 0).c_str()) != 0)
            return 1;
        side.Report("o");
        if (side.AwaitTest() != 'g')
            return 2;
        SHeld::at = at;
        SHeld::stop = stop;
        SHeld::side = &side;
        LX_SetLogMomentHook(&SHeld::Hold);
        return LX_Log(RecordText(9, 1).c_str()) != 0 ? 3 : 0;
    });
}

// The log over 1 MiB when eight processes open it at once: one moves it
// aside, the others take the new log; the old records are all beside it.
TEST_F(LogProcesses, FullLogOpenedAtOnceIsMovedAsideOnce)
{
    std::string old;
    for (int i = 0; old.size() < 1536 * 1024; ++i) {
        char line[128];
        snprintf(line, sizeof line, "old %06d %s\r\n", i, std::string(100, 'o').c_str());
        for (const char* c = line; *c; ++c)
            old += *c, old += '\0';
    }
    std::ofstream(folder() / "lxapp.log", std::ios::binary) << old;

    const int processes = 8, records = 20;
    LogFromProcesses(processes, records);

    EXPECT_TRUE(ReadAll(folder() / "lxapp.log.1") == old)
        << "the old log is not beside the new one";
    const std::vector<SRecord> current = RecordsOf(text("lxapp.log"), "lxapp.log");
    EXPECT_EQ(current.size(), size_t(processes * records));
    // One session start a process in the new log, none in the old one.
    EXPECT_EQ(LogSandbox::linesWith(text("lxapp.log"), "Log session started.").size(),
              size_t(processes));
}

// Numbered records of several processes written well past the bound of
// writing, twice: every line whole; of each process, the records kept are its
// newest, without a gap, the older ones in the file beside the log; together
// they hold at least the newest megabyte.
TEST_F(LogProcesses, RecordsAcrossTheBoundStayWholeAndNewest)
{
    struct Case {
        int processes, records;
    };
    for (const Case c : {Case{2, 6000}, Case{8, 1600}}) {
        SCOPED_TRACE(std::to_string(c.processes) + " processes");
        for (const char* name : {"lxapp.log", "lxapp.log.1"})
            fs::remove(folder() / name);
        LogFromProcesses(c.processes, c.records);

        const std::vector<SRecord> previous = RecordsOf(text("lxapp.log.1"), "lxapp.log.1");
        const std::vector<SRecord> current = RecordsOf(text("lxapp.log"), "lxapp.log");
        std::map<int, std::vector<int>> kept; // by process, oldest file first
        for (const auto* file : {&previous, &current})
            for (const SRecord& r : *file)
                kept[r.process].push_back(r.index);
        size_t keptRecords = 0;
        for (int p = 0; p < c.processes; ++p) {
            const std::vector<int>& indices = kept[p];
            // A process the scheduler let finish early can have all its
            // records older than the newest ones kept.
            if (indices.empty())
                continue;
            EXPECT_EQ(indices.back(), c.records - 1) << "process " << p;
            for (size_t i = 1; i < indices.size(); ++i)
                ASSERT_EQ(indices[i], indices[i - 1] + 1) << "process " << p << " lost a record";
            keptRecords += indices.size();
        }
        EXPECT_GE(keptRecords * kRecordBytes, 1048576u);
        EXPECT_LE(fs::file_size(folder() / "lxapp.log"), 2097152u + 1024u);
    }
}

// Eight writers on one busy processor write well past the bound of writing:
// the log is moved aside each time it is full, so neither it nor the file
// beside it grows far past the bound. A writer that waits for the lock to
// move the log aside stops waiting once another has moved it: the others'
// shared holds, one after the other, would otherwise keep the lock from it
// until its wait ran out, and for ten seconds then the log would grow.
TEST_F(LogProcesses, TheBoundHoldsForWritersOnOneBusyProcessor)
{
    const int cpu = sched_getcpu();
    ASSERT_GE(cpu, 0);
    std::vector<std::unique_ptr<lxtest::ChildProcess>> busy;
    for (int i = 0; i < 3; ++i) {
        busy.push_back(std::make_unique<lxtest::ChildProcess>([cpu](lxtest::ChildSide side) {
            if (!RunOn(cpu))
                return 1;
            side.Report("b");
            for (volatile uint64_t spin = 0;; ++spin) {
            }
        }));
        ASSERT_TRUE(busy.back()->AwaitReport(1));
    }
    // The largest either file was at any moment.
    std::atomic<bool> done{false};
    std::atomic<uintmax_t> largest{0};
    std::thread watch([&] {
        while (!done) {
            for (const char* name : {"lxapp.log", "lxapp.log.1"}) {
                std::error_code error;
                const uintmax_t size = fs::file_size(folder() / name, error);
                if (!error && size > largest)
                    largest = size;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    LogFromProcesses(8, 3000, std::chrono::seconds(120), cpu); // about 10 MiB
    done = true;
    watch.join();
    for (auto& b : busy)
        b->Kill();
    for (const char* name : {"lxapp.log", "lxapp.log.1"})
        if (fs::file_size(folder() / name) > largest)
            largest = fs::file_size(folder() / name);
    // Past the bound by the records of writers that looked before it was
    // reached, at most one each.
    EXPECT_LE(largest.load(), 2097152u + 8 * kRecordBytes);
}

// A writer delayed between its look at the log and its write while others
// write past the bound of writing twice (on their own, they move the log
// aside twice meanwhile): its record is not written to a file gone since,
// and every line is whole.
TEST_F(LogProcesses, ADelayedWritersRecordIsKept)
{
    std::unique_ptr<lxtest::ChildProcess> delayed = HeldWriter(LX_LOG_WRITING, false);
    ASSERT_TRUE(delayed->AwaitReport(1));
    delayed->Send('g');
    ASSERT_TRUE(delayed->AwaitReport(1 + sizeof(pid_t)));
    LogFromProcesses(2, 6000); // about 5 MiB
    delayed->Send('g');
    const lxtest::SChildEnd end = delayed->Finish();
    ASSERT_TRUE(end.Passed()) << end.Describe();

    std::vector<int> kept;
    for (const char* name : {"lxapp.log.1", "lxapp.log"})
        for (const SRecord& r : RecordsOf(text(name), name))
            if (r.process == 9)
                kept.push_back(r.index);
    EXPECT_EQ(kept, std::vector<int>({0, 1}));
}

// A process stopped while it holds the lock beside the log, moving a full log
// aside or writing a record: the others wait for it a bounded time, their
// records whole, none lost; it goes on when continued.
TEST_F(LogProcesses, AStoppedHolderMakesNoOneWaitWithoutBound)
{
    for (const ELxLogMoment at : {LX_LOG_MOVING_ASIDE, LX_LOG_WRITING}) {
        SCOPED_TRACE(at == LX_LOG_WRITING ? "stopped writing" : "stopped moving aside");
        for (const char* name : {"lxapp.log", "lxapp.log.1"})
            fs::remove(folder() / name);
        std::unique_ptr<lxtest::ChildProcess> holder = HeldWriter(at, true);
        ASSERT_TRUE(holder->AwaitReport(1));
        // Full before the holder's record, or after it: the others find it
        // full either way.
        if (at == LX_LOG_MOVING_ASIDE)
            FillPastTheBound(folder() / "lxapp.log");
        holder->Send('g');
        ASSERT_TRUE(holder->AwaitReport(1 + sizeof(pid_t)));
        pid_t pid;
        memcpy(&pid, holder->Report().data() + 1, sizeof pid);
        if (at == LX_LOG_WRITING)
            FillPastTheBound(folder() / "lxapp.log");

        const int processes = 4, records = 50;
        LogFromProcesses(processes, records, std::chrono::seconds(30));
        kill(pid, SIGCONT);
        const lxtest::SChildEnd end = holder->Finish();
        ASSERT_TRUE(end.Passed()) << end.Describe();

        std::map<int, int> kept;
        for (const char* name : {"lxapp.log.1", "lxapp.log"})
            for (const SRecord& r : RecordsOf(text(name), name))
                ++kept[r.process];
        EXPECT_EQ(kept[9], 2);
        for (int p = 0; p < processes; ++p)
            EXPECT_EQ(kept[p], records) << "process " << p;
    }
}

} // namespace
