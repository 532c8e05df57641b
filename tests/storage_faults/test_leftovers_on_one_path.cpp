// What repairs and edits of one JPEG 2000 document leave beside it: each is
// killed before every file call of its own, or has every call failed in
// turn in one live process. Every later holder of the path's lock removes
// the copies and the lock file of those that ended, with a log record, so
// nothing is left after the next one; a failed repair or edit that lives
// removes its copy itself, and its process keeps as many descriptors.
#include <dirent.h>

#include <sstream>

#include "sweep_documents.h"

using namespace lxsweep;

namespace
{

const char kTarget[] = "doc.jp2";

// The works on the path: a repair and the metadata edit, which make a copy
// of the document, and a document writer over it, whose new document of
// a failed run stays beside the path with its frames.
std::vector<SScenario> Works(bool withWriter)
{
    SScenario repair;
    repair.name = "repair";
    repair.target = kTarget;
    repair.lay = [](const fs::path& folder) {
        const std::vector<uint8_t> left = Jp2KilledInsideClose();
        std::ofstream out(folder / kTarget, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(left.data()), std::streamsize(left.size()));
    };
    repair.run = [](const fs::path& folder, const std::function<void()>& arm) {
        arm();
        ILxInputImageFile* in =
            LX_CreateJp2InputFile(U16((folder / kTarget).string().c_str()).c_str());
        if (!in)
            return kCallFailed;
        in->AddRef();
        in->Release();
        return kAllOk;
    };
    std::vector<SScenario> works = {repair, InPlaceScenario("metadata edit", true)};
    if (withWriter) {
        works.push_back(CopyScenario("document writer", EKind::eReplace, kTarget, &Start().oldJp2));
        works.push_back(FormatWriterScenario("JPEG 2000 writer", true));
        works.push_back(FormatWriterScenario("QX2 writer", false));
    }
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

// Whether a failure of call n (from 1) loses what was written since the
// last flush (see fault_seam.h): a failed flush (fsync or fdatasync) or
// close, or every one from there on.
bool LosesWrites(const std::vector<std::string>& kinds, uint64_t n, lxfault::EMode mode)
{
    const std::string& kind = kinds[size_t(n - 1)];
    return mode == lxfault::EMode::eFailWritesFrom || kind == "fsync" || kind == "close";
}

// The kinds of the calls one clean run of work makes in folder, in order.
std::vector<std::string> CallsOf(const SScenario& work, const fs::path& folder,
                                 const fs::path& logs)
{
    work.lay(folder);
    const SRun run = RunInChild(folder, logs, {lxfault::EMode::eCount, 0, 0}, work.run);
    return run.crashed ? std::vector<std::string>{} : CallKinds(run.trace);
}

// A new document's own file beside the path: "<target>.partial-" and six
// letters.
bool IsNewDocumentFile(const std::string& name, const std::string& target = kTarget)
{
    const std::string prefix = target + ".partial-";
    return name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0 &&
           name.find('-', prefix.size()) == std::string::npos;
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
    for (const SScenario& w : Works(false)) {
        SCOPED_TRACE(w.name);
        const std::vector<std::string> kinds = CallsOf(w, folder, logs);
        ASSERT_FALSE(kinds.empty());
        ASSERT_EQ(std::vector<std::string>{}, Beside(folder)) << "a clean run leaves nothing";
        for (uint64_t n = 1; n <= kinds.size(); ++n) {
            // Inside a run of writes, the first two and the last stand for it.
            if (InsideRepeat(kinds, n))
                continue;
            w.lay(folder);
            const SRun run = RunInChild(folder, logs, {lxfault::EMode::eKillBefore, n, 0}, w.run);
            ASSERT_FALSE(run.crashed) << "killed before call " << n << ": " << run.trace;
            kills += run.killed;
            const size_t left = Beside(folder).size();
            leftAfterAKill += run.killed && left > 0;
            mostLeft = std::max(mostLeft, left);
            if (removedRecord.empty() && run.log.find("was removed") != std::string::npos)
                removedRecord = run.log;
        }
    }
    // Every holder removed what the one before it left: never more than one
    // ended holder's lock file and copy at once.
    EXPECT_GT(leftAfterAKill, 0u) << "no kill left a file: the test shows nothing";
    EXPECT_LE(mostLeft, 2u) << "after " << kills << " kills";
    EXPECT_NE(std::string::npos, removedRecord.find(std::string(kTarget) + ".partial-copy-"))
        << "a removed copy is named in the log";
    // The next holder, a repair or an edit, leaves nothing beside the path.
    for (const SScenario& w : Works(false)) {
        w.lay(folder);
        RunInChild(folder, logs, {lxfault::EMode::eCount, 0, 0}, w.run);
        EXPECT_EQ(std::vector<std::string>{}, Beside(folder)) << "after a clean " << w.name;
    }
}

TEST(LeftoversOnOnePath, FailedWorksInOneProcessLeaveOnlyNewDocuments)
{
    ASSERT_TRUE(Start().ok);
    ScopedTempDir work;
    const fs::path folder = work.path() / "one";
    const fs::path logs = work.path() / "logs";
    fs::create_directories(folder);
    size_t runs = 0, kept = 0;
    for (const SScenario& w : Works(true)) {
        const std::vector<std::string> kinds = CallsOf(w, folder, logs);
        ASSERT_FALSE(kinds.empty()) << w.name;
        // Every file call failed in turn in one process: once with EIO, and
        // from there on with a full disk.
        for (const auto& plan : {std::make_pair(lxfault::EMode::eFailOnce, EIO),
                                 std::make_pair(lxfault::EMode::eFailWritesFrom, ENOSPC)}) {
            size_t done = 0, failed = 0, newDocuments = 0;
            const SRun all = RunInChild(
                folder, logs, {lxfault::EMode::eCount, 0, 0},
                [&](const fs::path& f, const std::function<void()>&) {
                    // Counted after the first run, the log open already: a
                    // first run that logs nothing (its failed call had a way
                    // around it) would leave its opening to a later one.
                    LX_Log(u"Failed runs follow.\r\n");
                    size_t descriptors = 0;
                    std::string& note = ChildNote();
                    for (uint64_t n = 1; n <= kinds.size() && note.empty(); ++n) {
                        if (InsideRepeat(kinds, n))
                            continue;
                        w.lay(f);
                        w.run(f, [&] { lxfault::Arm(f.string(), {plan.first, n, plan.second}); });
                        failed += lxfault::Fired();
                        lxfault::Disarm();
                        if (++done == 1)
                            descriptors = Descriptors();
                        // A lock file that could not be removed is the next
                        // holder's; a failed writer's new document stays
                        // with its frames; a copy never stays. A writer's
                        // document at its path is no leftover.
                        if (w.target != kTarget)
                            fs::remove(f / w.target);
                        for (const std::string& name : Beside(f)) {
                            if (name == "." + w.target + ".lock")
                                continue;
                            if (IsNewDocumentFile(name, w.target) &&
                                w.name.find("writer") != std::string::npos) {
                                // Kept only for the frames it holds, which
                                // a failed flush may have lost.
                                const SOpenDocument left(f / name);
                                if ((!left.p || left.p->GetImageCount() == 0) &&
                                    !LosesWrites(kinds, n, plan.first))
                                    note = "failed at call " + std::to_string(n) + ", it left " +
                                           name + " without a frame that reads";
                                ++newDocuments;
                                fs::remove(f / name);
                                continue;
                            }
                            note = "failed at call " + std::to_string(n) + ", it left " + name;
                        }
                    }
                    // The next holder of the path, a repair or a writer,
                    // takes what the last run left.
                    const SScenario next = w.target == kTarget ? Works(false)[0] : w;
                    next.lay(f);
                    next.run(f, [] {});
                    if (w.target != kTarget)
                        fs::remove(f / w.target);
                    if (note.empty() && !Beside(f).empty())
                        note = "left after a clean " + next.name + ": " + Beside(f)[0];
                    if (note.empty() && Descriptors() != descriptors)
                        note = std::to_string(Descriptors()) + " descriptors open after " +
                               std::to_string(done) + " runs, " + std::to_string(descriptors) +
                               " before";
                    if (note.empty() && failed < done / 2)
                        note = "only " + std::to_string(failed) + " of " + std::to_string(done) +
                               " runs met a fault";
                    if (note.empty())
                        note = "ok " + std::to_string(done) + " " + std::to_string(newDocuments);
                    return kAllOk;
                });
            ASSERT_FALSE(all.crashed) << w.name << ": " << all.trace;
            ASSERT_EQ(0u, all.note.rfind("ok ", 0))
                << w.name << ": " << all.note << "\nKINDS " << kinds[8] << "\nLOG " << all.log;
            std::istringstream counts(all.note.substr(3));
            counts >> done >> newDocuments;
            runs += done;
            kept += newDocuments;
        }
    }
    // The failed writers' new documents are what a caller recovers frames
    // from: they stay, each with its frames and the log record that names
    // it; one without a frame never stays.
    EXPECT_GT(kept, 0u) << "of " << runs << " failed runs";
}

// A writer's Abort whose removal of its new document fails: -9, with a
// record naming the file left.
TEST(LeftoversOnOnePath, AnAbortThatCannotRemoveItsFileSaysSo)
{
    ASSERT_TRUE(Start().ok);
    for (const bool jp2 : {true, false}) {
        SCOPED_TRACE(jp2 ? "JPEG 2000" : "QX2");
        const std::string target = jp2 ? "doc.jp2" : "doc.qx2";
        ScopedTempDir work;
        const fs::path folder = work.path() / "one";
        fs::create_directories(folder);
        const Scenario abortAfterAFrame = [&](const fs::path& f, const std::function<void()>& arm) {
            const std::u16string path = U16((f / target).string().c_str());
            ILxOutputImageFile* out = jp2 ? LX_CreateJp2OutputFile(path.c_str())
                                          : LX_CreateQx2OutputFile(path.c_str(), false);
            if (!out)
                return kFinalFailed;
            out->AddRef();
            const bool wrote = out->SetImageAttributes(SweepAttributes(kFrames)) == 0 &&
                               WriteFrames(out, jp2, 3, 0, 1);
            arm();
            ChildNote() = std::to_string(out->Abort());
            out->Release();
            return wrote ? kAllOk : kCallFailed;
        };
        const SRun counted = RunInChild(folder, work.path() / "count",
                                        {lxfault::EMode::eCount, 0, 0}, abortAfterAFrame);
        ASSERT_TRUE(counted.allOk) << counted.trace;
        EXPECT_EQ("0", counted.note);
        EXPECT_EQ(std::vector<std::string>{}, Names(folder));
        // Each removal Abort makes fails in turn: the lock file's is the
        // next holder's to redo; the new document's is said.
        const std::vector<std::string> kinds = CallKinds(counted.trace);
        size_t documentsLeft = 0;
        for (uint64_t n = 1; n <= kinds.size(); ++n) {
            if (kinds[n - 1] != "unlink")
                continue;
            const SRun failed =
                RunInChild(folder, work.path() / ("fail" + std::to_string(n)),
                           {lxfault::EMode::eFailOnce, n, EACCES}, abortAfterAFrame);
            ASSERT_TRUE(failed.allOk && failed.fired) << failed.trace;
            for (const std::string& name : Names(folder)) {
                if (!IsNewDocumentFile(name, target))
                    continue;
                ++documentsLeft;
                EXPECT_EQ("-9", failed.note) << "call " << n;
                EXPECT_NE(std::string::npos, failed.log.find(name + " beside")) << failed.log;
            }
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        EXPECT_EQ(1u, documentsLeft) << counted.trace;
    }
}

namespace
{

// The names beside target: whatever is there but the document.
std::vector<std::string> Beside(const fs::path& folder, const std::string& target)
{
    std::vector<std::string> names = Names(folder);
    names.erase(std::remove(names.begin(), names.end(), target), names.end());
    return names;
}

size_t LinesWith(const std::string& text, const std::string& what)
{
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.find(what) != std::string::npos;
    return count;
}

// A new document of two frames through the format's writer, ended by Close
// or by Abort.
Scenario NewDocumentWrite(bool jp2, bool abort)
{
    return [jp2, abort](const fs::path& folder, const std::function<void()>& arm) {
        arm();
        bool ok = false;
        ILxOutputImageFile* out =
            OpenTimeLoopWriter(folder / (jp2 ? "doc.jp2" : "doc.qx2"), jp2, 2, ok);
        if (!out)
            return kFinalFailed;
        ok = WriteFrames(out, jp2, 3, 0, 2) && ok;
        const int end = abort ? out->Abort() : out->Close();
        out->Release();
        return Outcome(ok, end == 0);
    };
}

} // namespace

// Writers of a new document killed before each file call of a whole write,
// Close or Abort at its end, leave no side file beside no document; then a
// reader and a writer of the path come. The
// reader takes over the killed one's lock file and removes its new document
// when it holds no frame, with its side file, and a side file whose document
// is gone; a document with frames stays (its frames are nowhere else), and
// its first open takes its side file in; the writer finds nothing more.
TEST(LeftoversOnOnePath, KilledWritersLeaveOnlyNewDocumentsWithFrames)
{
    ASSERT_TRUE(Start().ok);
    struct SCase {
        const char* name;
        bool jp2, abort;
    };
    const SCase cases[] = {
        {"JPEG 2000 writer, Close", true, false},
        {"JPEG 2000 writer, Abort", true, true},
        {"QX2 writer, Close", false, false},
        {"QX2 writer, Abort", false, true},
    };
    ScopedTempDir work;
    const fs::path folder = work.path() / "one";
    const fs::path logs = work.path() / "logs";
    size_t leftWithoutFrame = 0, keptWithFrames = 0, removedRecords = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.jp2 ? "doc.jp2" : "doc.qx2";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const Scenario write = NewDocumentWrite(c.jp2, c.abort);
        const SRun counted = RunInChild(folder, logs, {lxfault::EMode::eCount, 0, 0}, write);
        ASSERT_TRUE(counted.allOk) << counted.trace;
        const std::vector<std::string> kinds = CallKinds(counted.trace);
        ASSERT_FALSE(kinds.empty());
        for (uint64_t n = 1; n <= kinds.size(); ++n) {
            if (InsideRepeat(kinds, n))
                continue;
            fs::remove_all(folder);
            fs::create_directories(folder);
            const SRun killed =
                RunInChild(folder, logs, {lxfault::EMode::eKillBefore, n, 0}, write);
            ASSERT_TRUE(killed.killed) << "call " << n << ": " << killed.trace;
            // The killed writer removed its side file before its document.
            for (const std::string& name : Names(folder)) {
                if (name.size() > 8 && name.compare(name.size() - 8, 8, ".endmeta") == 0) {
                    EXPECT_TRUE(fs::exists(folder / name.substr(0, name.size() - 8)))
                        << "killed before call " << n << " (" << kinds[n - 1] << "), " << name
                        << " is beside no document";
                }
            }
            for (const std::string& name : Names(folder))
                if (IsNewDocumentFile(name, target)) {
                    const SOpenDocument left(folder / name);
                    leftWithoutFrame += !left.p || left.p->GetImageCount() == 0;
                }
            // The next reader of the path, then its next writer: the reader
            // takes the killed writer's lock file over and tidies.
            fs::remove_all(logs);
            const SRun read = RunInChild(folder, logs, {lxfault::EMode::eCount, 0, 0},
                                         [&](const fs::path& f, const std::function<void()>& arm) {
                                             arm();
                                             const SOpenDocument reader(f / target);
                                             return kAllOk;
                                         });
            ASSERT_FALSE(read.crashed) << "after a kill before call " << n << ": " << read.trace;
            removedRecords += LinesWith(read.log, "was removed");
            fs::remove_all(logs);
            const SRun next = RunInChild(folder, logs, {lxfault::EMode::eCount, 0, 0},
                                         [&](const fs::path& f, const std::function<void()>& arm) {
                                             arm();
                                             return WriteWithFormatWriter(f / target, c.jp2, 4, 2);
                                         });
            ASSERT_TRUE(next.allOk) << "after a kill before call " << n << ": " << next.trace;
            removedRecords += LinesWith(next.log, "was removed");
            const std::vector<std::string> beside = Beside(folder, target);
            for (const std::string& name : beside) {
                const bool side =
                    name.size() > 8 && name.compare(name.size() - 8, 8, ".endmeta") == 0;
                // Every document left was opened once above: its first open
                // took its side file in.
                EXPECT_FALSE(side) << "killed before call " << n << " (" << kinds[n - 1] << "), "
                                   << name << " stays after its document was opened";
                if (side)
                    continue;
                bool withFrames = false;
                if (IsNewDocumentFile(name, target) && fs::exists(folder / name)) {
                    const SOpenDocument left(folder / name);
                    withFrames = left.p && left.p->GetImageCount() > 0;
                }
                EXPECT_TRUE(withFrames) << "killed before call " << n << " (" << kinds[n - 1]
                                        << "), " << name << " stays after the next writer";
                keptWithFrames += withFrames;
            }
        }
    }
    EXPECT_GT(leftWithoutFrame, 0u)
        << "no kill left a document without a frame: the test shows nothing";
    EXPECT_GT(keptWithFrames, 0u) << "no kill left a document with frames";
    EXPECT_GE(removedRecords, leftWithoutFrame) << "each removal has its record";
}
