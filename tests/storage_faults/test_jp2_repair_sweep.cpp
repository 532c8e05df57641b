// Opening the file a JPEG 2000 writer left when it was killed inside Close
// (every frame and record, no box map) repairs it. With every file call of
// that open failed in turn or the process killed before it, and with
// several processes opening the file at once: no reader is served a frame
// without its time or a record lost, every failure is in the log, and the
// path holds the file as the writer left it or its complete repaired form.
#include <sys/wait.h>
#include <unistd.h>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

const char kTarget[] = "doc.jp2";

void Write(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool HasMap(const fs::path& path)
{
    SLxJP2PositionsInfo* map = nullptr;
    const bool found =
        LX_ReadJp2BoxMap(U16(path.string().c_str()).c_str(), &map) == 0 && map != nullptr;
    LX_FreeJp2PositionsInfo(map);
    return found;
}

// What one open of the document serves wrong: a refusal serves nothing, a
// call that fails serves nothing, but a call that succeeds must give what
// the writer stored; a record reported absent (-13) was lost.
std::string ServedWrong(const fs::path& path)
{
    const SExpected e = OldDocument(true);
    ILxInputImageFile* in = LX_CreateJp2InputFile(U16(path.string().c_str()).c_str());
    if (!in)
        return {};
    in->AddRef();
    std::string why;
    SLxImageAttributes a{};
    if (in->GetImageAttributes(a) == 0 && a.uiSequenceCount != e.frames.size())
        why = std::to_string(a.uiSequenceCount) + " frames";
    for (uint32_t f = 0; why.empty() && f < e.frames.size(); ++f) {
        const std::string frame = "frame " + std::to_string(f);
        std::vector<uint8_t> got(size_t(kRowBytes) * kHeight);
        if (in->GetImageData(f, got.data(), 0, 0) == 0 && got != e.frames[f])
            why = frame + " served with wrong pixels";
        SLxPictureMetadata md;
        const int rc = in->GetImageMetadata(f, md, 0);
        if (rc == -13)
            why = frame + ": its metadata is lost";
        else if (rc == 0 && md.dTimeMSec != e.times[f])
            why = frame + " time " + std::to_string(md.dTimeMSec);
        else if (rc == 0 && (md.dXPos != kX || md.dYPos != kY || md.dZPos != kZ))
            why = frame + " position lost";
    }
    for (const auto& c : e.custom) {
        CLxByteArray got;
        const int rc = in->GetCustomData(c.first.c_str(), got);
        if (why.empty() && rc == -13)
            why = "custom data lost";
        else if (why.empty() && rc == 0 &&
                 std::vector<uint8_t>(got.GetData(), got.GetData() + got.GetSize()) != c.second)
            why = "custom data differ";
    }
    in->Release();
    return why;
}

// What is wrong with the document a run left: the file as the writer left
// it, or the repaired form with its box map that reads back whole.
std::string DocumentLeft(const fs::path& folder, const std::vector<uint8_t>& left)
{
    const fs::path doc = folder / kTarget;
    if (Bytes(doc) == left)
        return {};
    if (!HasMap(doc))
        return "changed, yet it has no box map";
    const std::string lost = CompareFormat(doc, OldDocument(true));
    return lost.empty() ? "" : "the repaired file " + lost;
}

// Files beside the document: the path's lock file, empty and unheld after
// a kill; the copy a killed repair was writing, or one the log names.
std::string Leftovers(const fs::path& folder, const SRun& run)
{
    for (const std::string& name : Names(folder)) {
        if (name == kTarget)
            continue;
        if (name == std::string(".") + kTarget + ".lock" && fs::file_size(folder / name) == 0)
            continue;
        if (name.rfind(std::string(kTarget) + ".partial-", 0) == 0 &&
            (run.killed || run.log.find(name + " is left") != std::string::npos))
            continue;
        return "left " + name;
    }
    return {};
}

} // namespace

TEST(Jpeg2000RepairFaultSweep, EveryCallOfTheRepairFailedOrKilled)
{
    ASSERT_TRUE(Start().ok);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<uint8_t> left = Jp2KilledInsideClose();
    ScopedTempDir work;
    const fs::path logs = work.path() / "logs";
    auto lay = [&](const std::string& name) {
        const fs::path folder = work.path() / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        Write(folder / kTarget, left);
        return folder;
    };
    auto open = [](const fs::path& folder, const std::function<void()>& arm) {
        arm();
        ChildNote() = ServedWrong(folder / kTarget);
        return ChildNote().empty() ? kAllOk : kCallFailed;
    };
    const fs::path probe = lay("probe");
    ASSERT_FALSE(HasMap(probe / kTarget));
    // Read-only, the file is read as repaired and left as it is.
    fs::permissions(probe / kTarget, fs::perms::owner_read);
    ASSERT_EQ("", CompareFormat(probe / kTarget, OldDocument(true))) << "as the writer left it";
    ASSERT_EQ(Bytes(probe / kTarget), left);
    fs::permissions(probe / kTarget, fs::perms::owner_read | fs::perms::owner_write);
    const SRun counted = RunInChild(probe, logs / "probe", {lxfault::EMode::eCount, 0, 0}, open);
    ASSERT_FALSE(counted.crashed) << counted.trace;
    ASSERT_TRUE(counted.allOk) << counted.note;
    ASSERT_TRUE(HasMap(probe / kTarget)) << "a clean open repairs the file";
    ASSERT_EQ("", DocumentLeft(probe, left));
    const std::vector<std::string> kinds = CallKinds(counted.trace);
    ASSERT_EQ(counted.calls, kinds.size());
    std::vector<std::string> problems;
    uint64_t runs = 1;
    for (const SModeCase& m : Modes()) {
        for (uint64_t n = 1; n <= counted.calls; ++n) {
            if (!Tried(m, kinds[n - 1]))
                continue;
            const fs::path folder = lay("run");
            const SRun run =
                RunInChild(folder, logs / std::to_string(runs), {m.mode, n, m.error}, open);
            ++runs;
            std::string why;
            if (run.crashed)
                why = "crashed: " + run.trace;
            else if (!run.killed && !run.allOk)
                why = "served wrong data: " + run.note;
            if (why.empty())
                why = DocumentLeft(folder, left);
            if (why.empty())
                why = Leftovers(folder, run);
            // A repair that did not happen says why; one that did needs no
            // record of a failed close of a file only read.
            const bool unchanged = Bytes(folder / kTarget) == left;
            if (why.empty() && !run.killed && run.fired && unchanged &&
                run.log.find(folder.string() + "/") == std::string::npos)
                why = "a failure without a log record naming the file";
            if (why.empty() && run.log.find("left as it was") != std::string::npos && !unchanged)
                why = "the log says the file was left as it was, yet it changed";
            if (!why.empty())
                problems.push_back(std::string(m.name) + " " + std::to_string(n) + " (" +
                                   kinds[n - 1] + "): " + why + "\n    calls: " + run.trace);
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    }
    Tally("repair of a JPEG 2000 writer's file killed inside Close", counted.calls, runs, start,
          problems);
}

// Readers in several processes open the file at the same moment: one of
// them repairs it, the others read it as it was or as repaired.
TEST(Jpeg2000RepairFaultSweep, ReadersOpeningAtOnce)
{
    ASSERT_TRUE(Start().ok);
    const std::vector<uint8_t> left = Jp2KilledInsideClose();
    constexpr int kRounds = 8, kReaders = 8;
    ScopedTempDir work;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path folder = work.path() / ("round" + std::to_string(round));
        fs::create_directories(folder);
        Write(folder / kTarget, left);
        CLxLogFile::CloseLog();
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> readers;
        for (int r = 0; r < kReaders; ++r) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(go[1]);
                char c;
                while (read(go[0], &c, 1) > 0) {
                }
                const fs::path notes = work.path() / ("notes" + std::to_string(r));
                setenv("XDG_DATA_HOME", notes.c_str(), 1);
                const std::string wrong = ServedWrong(folder / kTarget);
                if (!wrong.empty())
                    Write(notes.string() + ".txt",
                          std::vector<uint8_t>(wrong.begin(), wrong.end()));
                _exit(wrong.empty() ? 0 : 1);
            }
            readers.push_back(pid);
        }
        close(go[0]);
        close(go[1]);
        for (size_t r = 0; r < readers.size(); ++r) {
            int status = 0;
            ASSERT_EQ(waitpid(readers[r], &status, 0), readers[r]);
            const std::vector<uint8_t> note =
                Bytes(work.path() / ("notes" + std::to_string(r) + ".txt"));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "reader " << r << ": " << std::string(note.begin(), note.end());
        }
        EXPECT_TRUE(HasMap(folder / kTarget));
        EXPECT_EQ("", CompareFormat(folder / kTarget, OldDocument(true)));
        EXPECT_EQ(Names(folder), std::vector<std::string>{kTarget});
        for (int r = 0; r < kReaders; ++r)
            fs::remove(work.path() / ("notes" + std::to_string(r) + ".txt"));
    }
}
