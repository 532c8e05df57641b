// The crash-state check: a scenario runs once in a child while the seam
// records every change it makes to its folder (the bytes of each write, the
// flushes, renames, cuts and removals). From that record the parent builds
// the states a power loss can leave after each change:
//   - every write not yet flushed lost, renames not yet flushed kept, and
//     both lost together;
//   - exactly one such write lost, each in turn, one 4 KiB page at a time
//     where the write spans pages (where a run of writes ends);
//   - a rename not followed by a flush of the folder lost, each in turn.
// A lost write leaves what the file held before it, zeros where it made the
// file longer; lengths, new files and removals last in the order made.
// Every distinct state is laid out in a folder of its own and judged in
// this process: the old complete document or the new complete one (a new
// path: none, the new one, or an unfinished one that serves only right
// data), and after a reported success, the new one. Temporary files beside
// the path (".partial-") are never read in place of the document, so
// neither their bytes nor their losses are part of a state.
#pragma once

#include <set>

#include "storage_sweep.h"

namespace lxsweep
{

constexpr uint64_t kPage = 4096;

inline void SaveChanges(const std::vector<lxfault::SChange>& changes, const fs::path& file)
{
    std::ofstream out(file, std::ios::binary);
    auto put = [&](const void* p, size_t n) { out.write(static_cast<const char*>(p), n); };
    auto putText = [&](const std::string& t) {
        const uint32_t n = uint32_t(t.size());
        put(&n, 4);
        put(t.data(), n);
    };
    for (const lxfault::SChange& c : changes) {
        const uint8_t what = c.what;
        const uint64_t n = c.bytes.size();
        put(&what, 1);
        put(&c.file, sizeof c.file);
        putText(c.path);
        putText(c.to);
        put(&c.at, 8);
        put(&n, 8);
        put(c.bytes.data(), size_t(n));
    }
}

inline std::vector<lxfault::SChange> LoadChanges(const fs::path& file)
{
    const std::vector<uint8_t> bytes = Bytes(file);
    std::vector<lxfault::SChange> changes;
    size_t at = 0;
    auto get = [&](void* p, size_t n) {
        if (bytes.size() - at < n)
            return false;
        std::memcpy(p, bytes.data() + at, n);
        at += n;
        return true;
    };
    auto getText = [&](std::string& t) {
        uint32_t n = 0;
        if (!get(&n, 4) || bytes.size() - at < n)
            return false;
        t.assign(reinterpret_cast<const char*>(bytes.data() + at), n);
        at += n;
        return true;
    };
    while (at < bytes.size()) {
        lxfault::SChange c;
        uint8_t what = 0;
        uint64_t n = 0;
        if (!get(&what, 1) || !get(&c.file, sizeof c.file) || !getText(c.path) || !getText(c.to) ||
            !get(&c.at, 8) || !get(&n, 8) || bytes.size() - at < n)
            break;
        c.what = lxfault::SChange::EWhat(what);
        c.bytes.assign(bytes.begin() + long(at), bytes.begin() + long(at + n));
        at += size_t(n);
        changes.push_back(std::move(c));
    }
    return changes;
}

// The files of a folder by name.
using FolderBytes = std::map<std::string, std::vector<uint8_t>>;

inline FolderBytes ReadFolder(const fs::path& folder)
{
    FolderBytes files;
    for (const std::string& name : Names(folder))
        if (fs::is_regular_file(folder / name))
            files[name] = Bytes(folder / name);
    return files;
}

inline void LayFolder(const fs::path& folder, const FolderBytes& files)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& f : files) {
        std::ofstream out(folder / f.first, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.second.data()), std::streamsize(f.second.size()));
    }
}

// A temporary file beside target, never read in its place.
inline bool IsPartialName(const std::string& name, const std::string& target)
{
    return name.rfind(fs::path(target).filename().string() + ".partial-", 0) == 0;
}

// What a power loss lost: pieces of writes (change index, page) and renames.
struct SLoss {
    std::set<std::pair<size_t, uint64_t>> pieces; // page UINT64_MAX: the whole write
    std::set<size_t> renames;
    std::string what; // for the report
};

// The record of one run and the folder it started from.
class CCrashRecord
{
  public:
    CCrashRecord(std::vector<lxfault::SChange> changes, FolderBytes start, std::string target)
        : m_changes(std::move(changes)), m_start(std::move(start)), m_target(std::move(target))
    {
        // The files there at Arm come first, each with its name.
        while (m_firstChange < m_changes.size() &&
               m_changes[m_firstChange].what == lxfault::SChange::eFile &&
               m_start.count(m_changes[m_firstChange].path))
            ++m_firstChange;
    }

    size_t Size() const { return m_changes.size(); }
    size_t FirstChange() const { return m_firstChange; }
    const lxfault::SChange& At(size_t i) const { return m_changes[i]; }

    // The names after the first k changes, each with its file, without the
    // lost renames.
    std::map<std::string, int> Names(size_t k, const std::set<size_t>& lostRenames) const
    {
        std::map<std::string, int> names;
        for (size_t i = 0; i < k; ++i) {
            const lxfault::SChange& c = m_changes[i];
            if (c.what == lxfault::SChange::eFile && !c.path.empty())
                names[c.path] = c.file;
            else if (c.what == lxfault::SChange::eRename && !lostRenames.count(i) &&
                     names.count(c.path)) {
                const int file = names[c.path];
                names.erase(c.path);
                names[c.to] = file;
            } else if (c.what == lxfault::SChange::eUnlink)
                names.erase(c.path);
        }
        return names;
    }

    // The writes (their change indices) and renames not flushed after the
    // first k changes.
    void Unflushed(size_t k, std::vector<size_t>* writes, std::vector<size_t>* renames) const
    {
        for (size_t i = m_firstChange; i < k; ++i) {
            const lxfault::SChange& c = m_changes[i];
            if (c.what != lxfault::SChange::eWrite && c.what != lxfault::SChange::eRename)
                continue;
            bool flushed = false;
            for (size_t j = i + 1; j < k && !flushed; ++j)
                flushed = c.what == lxfault::SChange::eWrite
                              ? m_changes[j].what == lxfault::SChange::eFlush &&
                                    m_changes[j].file == c.file
                              : m_changes[j].what == lxfault::SChange::eFolderFlush;
            if (!flushed)
                (c.what == lxfault::SChange::eWrite ? writes : renames)->push_back(i);
        }
    }

    // The files read in a state: every name but the temporary ones.
    std::map<std::string, int> Judged(size_t k, const SLoss& loss) const
    {
        std::map<std::string, int> judged;
        for (const auto& n : Names(k, loss.renames))
            if (!IsPartialName(n.first, m_target))
                judged.insert(n);
        return judged;
    }

    // A key equal for states whose judged files are equal.
    std::string Key(size_t k, const SLoss& loss) const
    {
        std::string key;
        for (const auto& n : Judged(k, loss)) {
            size_t last = 0;
            for (size_t i = 0; i < k; ++i)
                if (m_changes[i].file == n.second && m_changes[i].what != lxfault::SChange::eFlush)
                    last = i + 1;
            key += n.first + "=" + std::to_string(n.second) + "@" + std::to_string(last);
            for (const auto& p : loss.pieces)
                if (p.first < k && m_changes[p.first].file == n.second)
                    key += "-" + std::to_string(p.first) + "." + std::to_string(p.second);
            key += ";";
        }
        return key;
    }

    // The judged files of the state.
    FolderBytes Build(size_t k, const SLoss& loss) const
    {
        FolderBytes files;
        for (const auto& n : Judged(k, loss))
            files[n.first] = Content(n.second, k, loss);
        return files;
    }

  private:
    std::vector<uint8_t> Content(int file, size_t k, const SLoss& loss) const
    {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < k; ++i) {
            const lxfault::SChange& c = m_changes[i];
            if (c.file != file)
                continue;
            if (c.what == lxfault::SChange::eFile && i < m_firstChange) {
                bytes = m_start.at(c.path);
            } else if (c.what == lxfault::SChange::eSize) {
                bytes.resize(size_t(c.at), 0);
            } else if (c.what == lxfault::SChange::eWrite) {
                const uint64_t end = c.at + c.bytes.size();
                if (bytes.size() < end)
                    bytes.resize(size_t(end), 0);
                for (uint64_t from = c.at; from < end;) {
                    const uint64_t page = from / kPage;
                    const uint64_t to = std::min(end, (page + 1) * kPage);
                    if (!loss.pieces.count({i, page}) && !loss.pieces.count({i, UINT64_MAX}))
                        std::memcpy(bytes.data() + from, c.bytes.data() + (from - c.at),
                                    size_t(to - from));
                    from = to;
                }
            }
        }
        return bytes;
    }

    std::vector<lxfault::SChange> m_changes;
    FolderBytes m_start;
    std::string m_target;
    size_t m_firstChange = 0;
};

// The losses to try after the first k changes of record. One write lost
// alone is tried where a run of writes ends (before a flush, a cut, a
// rename or a removal, and at the end): the earlier points of the run hold
// the same writes with fewer after them.
inline std::vector<SLoss> Losses(const CCrashRecord& record, size_t k)
{
    const bool runEnds = k == record.Size() || record.At(k).what != lxfault::SChange::eWrite;
    std::vector<size_t> writes, renames;
    record.Unflushed(k, &writes, &renames);
    std::vector<SLoss> losses(1);
    losses[0].what = "nothing lost";
    if (!writes.empty()) {
        SLoss all;
        for (size_t w : writes)
            all.pieces.insert({w, UINT64_MAX});
        all.what = "every unflushed write lost";
        losses.push_back(all);
        if (!renames.empty()) {
            all.renames.insert(renames.begin(), renames.end());
            all.what = "every unflushed write and rename lost";
            losses.push_back(all);
        }
    }
    for (size_t w : runEnds ? writes : std::vector<size_t>()) {
        const lxfault::SChange& c = record.At(w);
        for (uint64_t page = c.at / kPage; page * kPage < c.at + c.bytes.size(); ++page) {
            SLoss one;
            one.pieces.insert({w, page});
            one.what = "change " + std::to_string(w + 1) + " (write of " +
                       std::to_string(c.bytes.size()) + " bytes at " + std::to_string(c.at) +
                       ") lost its page at " + std::to_string(page * kPage);
            losses.push_back(one);
        }
    }
    for (size_t r : renames) {
        SLoss one;
        one.renames.insert(r);
        one.what = "change " + std::to_string(r + 1) + " (rename " + record.At(r).path + " to " +
                   record.At(r).to + ") lost";
        losses.push_back(one);
    }
    return losses;
}

inline std::string ChangeText(const lxfault::SChange& c)
{
    static const char* const names[] = {"file",         "write",  "size",  "fsync",
                                        "folder fsync", "rename", "unlink"};
    std::string text = names[c.what];
    if (c.what == lxfault::SChange::eWrite)
        text += " " + std::to_string(c.bytes.size()) + "@" + std::to_string(c.at);
    if (c.what == lxfault::SChange::eSize)
        text += " " + std::to_string(c.at);
    if (!c.path.empty())
        text += " " + c.path + (c.to.empty() ? "" : " -> " + c.to);
    return text;
}

// What is wrong with the document a state holds at the path; success: the
// run reported success and every change was made.
inline std::string JudgeCrashState(const SScenario& s, const fs::path& folder,
                                   const std::vector<uint8_t>& old, bool success)
{
    const fs::path target = folder / s.target;
    const bool exists = fs::exists(target);
    // Before any reader repairs it.
    const bool unchanged = s.kind == EKind::eNewPath ? !exists : exists && Bytes(target) == old;
    if (unchanged && (!success || s.changesNothing))
        return {};
    const std::string asNew = exists ? s.compareNew(target, ECheck::eExact) : "no file";
    if (asNew.empty())
        return {};
    if (success)
        return "success was reported, yet the path does not hold the new document: " + asNew;
    switch (s.kind) {
    case EKind::eReplace:
        return "neither the old document nor the new one: " + asNew;
    case EKind::eNewPath: {
        const std::string served = s.compareNew(target, ECheck::eServed);
        return served.empty() ? "" : "the unfinished document serves wrong data: " + served;
    }
    case EKind::eInPlace: {
        const std::string asOld = s.compareOld(target, ECheck::eExact);
        return asOld.empty()
                   ? ""
                   : "neither the old document (" + asOld + ") nor the new one (" + asNew + ")";
    }
    }
    return {};
}

struct SCrashTotals {
    size_t changes = 0, states = 0, distinct = 0;
    std::vector<std::string> problems;
};

// Runs the scenario once in a child over the laid-out folder in work,
// recording its changes; then builds and judges every state.
inline SCrashTotals CheckCrashStates(const SScenario& s, const fs::path& work)
{
    SCrashTotals totals;
    const fs::path folder = work / "recorded";
    const fs::path logHome = work / "recorded-log";
    fs::remove_all(folder);
    fs::remove_all(logHome);
    fs::create_directories(folder);
    fs::create_directories(logHome);
    s.lay(folder);
    const FolderBytes start = ReadFolder(folder);
    const std::vector<uint8_t> old =
        start.count(s.target) ? start.at(s.target) : std::vector<uint8_t>();
    const fs::path recordFile = logHome / "changes";
    const SRun run = RunInChild(folder, logHome, {lxfault::EMode::eCount, 0, 0},
                                [&](const fs::path& f, const std::function<void()>& arm) {
                                    const int outcome = s.run(f, [&] {
                                        lxfault::RecordChanges(true);
                                        arm();
                                    });
                                    SaveChanges(lxfault::Changes(), recordFile);
                                    return outcome;
                                });
    if (run.crashed || !run.allOk) {
        totals.problems.push_back("the recorded run failed: " + run.trace + " " + run.note);
        return totals;
    }
    const CCrashRecord record(LoadChanges(recordFile), start, s.target);
    totals.changes = record.Size() - record.FirstChange();
    // The record must rebuild what the run left, or it missed a change.
    FolderBytes left = ReadFolder(folder);
    for (auto it = left.begin(); it != left.end();)
        it = IsPartialName(it->first, s.target) ? left.erase(it) : std::next(it);
    if (record.Build(record.Size(), SLoss()) != left) {
        totals.problems.push_back("the record does not rebuild the folder the run left");
        return totals;
    }
    std::set<std::string> seen;
    const fs::path stateFolder = work / "state";
    for (size_t k = record.FirstChange(); k <= record.Size(); ++k) {
        for (const SLoss& loss : Losses(record, k)) {
            ++totals.states;
            const bool success = k == record.Size();
            const std::string key = record.Key(k, loss) + (success ? "+" : "");
            if (!seen.insert(key).second)
                continue;
            ++totals.distinct;
            LayFolder(stateFolder, record.Build(k, loss));
            const std::string why = JudgeCrashState(s, stateFolder, old, success);
            if (!why.empty())
                totals.problems.push_back(
                    "after change " + std::to_string(k) +
                    (k > 0 ? " (" + ChangeText(record.At(k - 1)) + ")" : std::string()) + ", " +
                    loss.what + ": " + why);
        }
    }
    fs::remove_all(stateFolder);
    return totals;
}

// Checks the scenario's crash states and reports them.
inline void ExpectCrashStatesSound(const SScenario& s)
{
    const auto start = std::chrono::steady_clock::now();
    ScopedTempDir work;
    const SCrashTotals t = CheckCrashStates(s, work.path());
    std::string list;
    for (const std::string& p : t.problems)
        list += "  " + p + "\n";
    EXPECT_TRUE(t.problems.empty()) << s.name << ": " << t.problems.size() << " of " << t.distinct
                                    << " distinct crash states went wrong:\n"
                                    << list;
    std::printf("%s: %zu changes, %zu crash states, %zu distinct, %.1f s\n", s.name.c_str(),
                t.changes, t.states, t.distinct,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

} // namespace lxsweep
