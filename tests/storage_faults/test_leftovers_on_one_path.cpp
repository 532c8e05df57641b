// What repairs and edits of one JPEG 2000 document leave beside it: each is
// killed before every file call of its own, or has every call failed in
// turn in one live process. Every later holder of the path's lock removes
// the copies and the lock file of those that ended, with a log record, so
// nothing is left after the next one; a failed repair or edit that lives
// removes its copy itself, and its process keeps as many descriptors.
#include <dirent.h>

#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

const char kTarget[] = "doc.jp2";

uint32_t BigEndian32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The old JPEG 2000 document without its box map, as a writer killed inside
// Close leaves it: every open repairs it.
std::vector<uint8_t> KilledInsideClose()
{
    std::vector<uint8_t> bytes = Bytes(Start().oldJp2);
    size_t last = 0;
    for (size_t p = 0; p + 8 <= bytes.size();) {
        const uint32_t length = BigEndian32(bytes, p);
        if (length < 8)
            break;
        last = p;
        p += length;
    }
    bytes.resize(last);
    return bytes;
}

struct SWork {
    const char* name;
    // Puts the document the work starts from at the path.
    std::function<void(const fs::path&)> lay;
    std::function<void(const fs::path&)> run;
};

const std::vector<SWork>& Works()
{
    static const std::vector<SWork> works = {
        {"repair",
         [](const fs::path& doc) {
             const std::vector<uint8_t> left = KilledInsideClose();
             std::ofstream out(doc, std::ios::binary | std::ios::trunc);
             out.write(reinterpret_cast<const char*>(left.data()), std::streamsize(left.size()));
         },
         [](const fs::path& doc) {
             ILxInputImageFile* in = LX_CreateJp2InputFile(U16(doc.string().c_str()).c_str());
             if (in) {
                 in->AddRef();
                 in->Release();
             }
         }},
        {"metadata edit", [](const fs::path& doc) { CopyInto(Start().oldJp2, doc); },
         [](const fs::path& doc) { AddCustomData(doc, true, 4); }},
    };
    return works;
}

// The names beside the document: whatever is there but the document.
std::vector<std::string> Beside(const fs::path& folder)
{
    std::vector<std::string> names = Names(folder);
    names.erase(std::remove(names.begin(), names.end(), kTarget), names.end());
    return names;
}

size_t Descriptors()
{
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// The calls one clean run of work makes in folder.
uint64_t CallsOf(const SWork& work, const fs::path& folder, const fs::path& logs)
{
    work.lay(folder / kTarget);
    const SRun run = RunInChild(folder, logs, {lxfault::EMode::eCount, 0, 0},
                                [&](const fs::path& f, const std::function<void()>& arm) {
                                    arm();
                                    work.run(f / kTarget);
                                    return kAllOk;
                                });
    return run.crashed ? 0 : run.calls;
}

} // namespace

TEST(LeftoversOnOnePath, KilledRepairsAndEditsLeaveNothingAfterTheNextHolder)
{
    ASSERT_TRUE(Start().ok);
    ScopedTempDir work;
    const fs::path folder = work.path() / "one";
    const fs::path logs = work.path() / "logs";
    fs::create_directories(folder);
    size_t kills = 0, leftAfterAKill = 0, mostLeft = 0;
    std::string removedRecord;
    for (const SWork& w : Works()) {
        SCOPED_TRACE(w.name);
        const uint64_t calls = CallsOf(w, folder, logs);
        ASSERT_GT(calls, 0u);
        ASSERT_TRUE(Beside(folder).empty()) << "a clean run leaves nothing";
        for (uint64_t n = 1; n <= calls; ++n) {
            w.lay(folder / kTarget);
            const SRun run = RunInChild(folder, logs, {lxfault::EMode::eKillBefore, n, 0},
                                        [&](const fs::path& f, const std::function<void()>& arm) {
                                            arm();
                                            w.run(f / kTarget);
                                            return kAllOk;
                                        });
            ASSERT_FALSE(run.crashed) << w.name << " killed before call " << n << ": " << run.trace;
            kills += run.killed;
            const size_t left = Beside(folder).size();
            leftAfterAKill += run.killed && left > 0;
            mostLeft = std::max(mostLeft, left);
            if (run.log.find("was removed") != std::string::npos)
                removedRecord = run.log;
        }
    }
    // Every holder removed what the one before it left: never more than one
    // ended holder's lock file and copy at once.
    EXPECT_GT(leftAfterAKill, 0u) << "no kill left a file: the test shows nothing";
    EXPECT_LE(mostLeft, 2u) << kills << " kills";
    EXPECT_NE(std::string::npos, removedRecord.find(std::string(kTarget) + ".partial-copy-"))
        << "a removed copy is named in the log";
    // The next holder, a repair or an edit, leaves nothing beside the path.
    for (const SWork& w : Works()) {
        w.lay(folder / kTarget);
        RunInChild(folder, logs, {lxfault::EMode::eCount, 0, 0},
                   [&](const fs::path& f, const std::function<void()>& arm) {
                       arm();
                       w.run(f / kTarget);
                       return kAllOk;
                   });
        EXPECT_EQ(std::vector<std::string>{}, Beside(folder)) << "after a clean " << w.name;
    }
}

TEST(LeftoversOnOnePath, FailedRepairsAndEditsInOneProcessLeaveNothing)
{
    ASSERT_TRUE(Start().ok);
    ScopedTempDir work;
    const fs::path folder = work.path() / "one";
    const fs::path logs = work.path() / "logs";
    fs::create_directories(folder);
    std::vector<uint64_t> calls;
    for (const SWork& w : Works())
        calls.push_back(CallsOf(w, folder, logs));
    // All runs in one child: every file call of each work failed in turn,
    // once with EIO and from there on with a full disk.
    const SRun all = RunInChild(
        folder, logs, {lxfault::EMode::eCount, 0, 0},
        [&](const fs::path& f, const std::function<void()>&) {
            // Counted after the first run, which opens the log.
            size_t descriptors = 0;
            size_t runs = 0, failed = 0;
            std::string& note = ChildNote();
            for (size_t i = 0; i < Works().size() && note.empty(); ++i) {
                const SWork& w = Works()[i];
                for (const auto& plan : {std::make_pair(lxfault::EMode::eFailOnce, EIO),
                                         std::make_pair(lxfault::EMode::eFailWritesFrom, ENOSPC)})
                    for (uint64_t n = 1; n <= calls[i] && note.empty(); ++n) {
                        w.lay(f / kTarget);
                        lxfault::Arm(f.string(), {plan.first, n, plan.second, nullptr});
                        w.run(f / kTarget);
                        failed += lxfault::Fired();
                        lxfault::Disarm();
                        if (++runs == 1)
                            descriptors = Descriptors();
                        // A lock file that could not be removed is the next
                        // holder's; a copy never stays.
                        for (const std::string& name : Beside(f))
                            if (name != std::string(".") + kTarget + ".lock")
                                note = std::string(w.name) + " failed at call " +
                                       std::to_string(n) + " left " + name;
                    }
            }
            // The next holder takes what the last run left.
            Works()[0].lay(f / kTarget);
            Works()[0].run(f / kTarget);
            if (note.empty() && !Beside(f).empty())
                note = "left after a clean repair: " + Beside(f)[0];
            if (note.empty() && Descriptors() != descriptors)
                note = std::to_string(Descriptors()) + " descriptors open after " +
                       std::to_string(runs) + " runs, " + std::to_string(descriptors) + " before";
            if (note.empty() && failed < runs / 2)
                note = "only " + std::to_string(failed) + " of " + std::to_string(runs) +
                       " runs met a fault";
            return note.empty() ? kAllOk : kCallFailed;
        });
    ASSERT_FALSE(all.crashed) << all.trace;
    EXPECT_TRUE(all.allOk) << all.note;
}
