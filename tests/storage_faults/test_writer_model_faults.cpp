// The writer's random call sequences with one file call failed or the
// process killed before it: whatever the writer answered, the path then
// holds the document it held (byte for byte, or as it read, where the
// writer adds in place) or the whole new one the model gives, never
// something between, and nothing crashes.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "fault_seam.h"
#include "mul_imageformat/writer_model_gen.h"
#include "storage_sweep.h"

namespace
{

using namespace lxmodel;

struct SFault {
    const char* name;
    lxfault::EMode mode;
    int error;
};

const SFault kFaults[] = {
    {"EIO once", lxfault::EMode::eFailOnce, EIO},
    {"writes fail from", lxfault::EMode::eFailWritesFrom, ENOSPC},
    {"killed before", lxfault::EMode::eKillBefore, 0},
};

void showValue(const SFault& f, std::ostream& os)
{
    os << f.name;
}

// The case run in a child under the plan; the child's report.
lxsweep::SRun Fault(const SCase& c, const fs::path& work, const lxfault::SPlan& plan)
{
    const fs::path folder = work / "run", home = work / "home";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::remove_all(home, ec);
    fs::create_directories(folder);
    fs::create_directories(home);
    const SPlace place = Place(folder, c.road);
    Prepare(place, c);
    return lxsweep::RunInChild(folder, home, plan,
                               [&](const fs::path&, const std::function<void()>& arm) {
                                   arm();
                                   lxsweep::ChildNote() = Run(c, place, nullptr, false);
                                   return lxsweep::kAllOk;
                               });
}

// How the path differs from both the old document and the model's new
// one, the calls that departed from the model (those a failed file call
// failed) storing nothing.
std::string Between(const SCase& c, const fs::path& path, const std::string& departed)
{
    const std::optional<EFormat> old = OldFormat(c.road);
    const std::vector<uint8_t> now = Bytes(path);
    if (old ? now == StoredBytes(*old) : !fs::exists(path))
        return "";
    std::string asOld = "there was no document";
    if (old) {
        asOld = Differences(path, StoredDocument(*old));
        if (asOld.empty())
            return "";
    }
    std::set<size_t> failed;
    std::istringstream in(departed);
    for (size_t i; in >> i;)
        failed.insert(i);
    const SOutcome end = ModelOutcome(c, failed);
    if (!end.document)
        return "neither the old document (" + asOld + ") nor left as it was";
    const std::string asNew = Differences(path, *end.document);
    return asNew.empty() ? "" : "old: " + asOld + " new: " + asNew;
}

TEST(WriterModelFaults, OneFailedFileCallLeavesTheOldOrTheNewDocument)
{
    setenv("RC_PARAMS", "seed=114 max_success=150", 0);
    rc::detail::checkGTest([] {
        // Mostly sequences that store something: attributes first, Close last.
        SCase c = *Cases();
        if (!Copying(c.road) &&
            *rc::gen::weightedOneOf<bool>({{3, rc::gen::just(true)}, {1, rc::gen::just(false)}})) {
            c.calls.insert(c.calls.begin(), Make(EOp::Attributes, int(EAttr::Same), 0, 0));
            c.calls.push_back(Make(EOp::Close, 0, 0, 0));
        }
        ScopedTempDir work;
        const lxsweep::SRun counted = Fault(c, work.path(), {});
        RC_PRE(!counted.crashed && counted.calls > 0);
        const SFault fault =
            *rc::gen::elementOf(std::vector<SFault>(std::begin(kFaults), std::end(kFaults)));
        lxfault::SPlan plan;
        plan.mode = fault.mode;
        plan.error = fault.error;
        plan.n = *rc::gen::inRange<uint64_t>(1, counted.calls + 1);
        const lxsweep::SRun run = Fault(c, work.path(), plan);
        RC_LOG() << "file call " << plan.n << " of " << counted.calls << ": " << run.trace
                 << "\nwriter calls departing from the model: " << run.note << "\n";
        RC_ASSERT(!run.crashed);
        const std::string why = Between(c, Place(work.path() / "run", c.road).path, run.note);
        RC_LOG() << why << "\n";
        RC_ASSERT(why.empty());
    });
}

// Sequences whose one failed file call a random draw found, each run with
// every file call failed (or the process killed before it) in turn.
TEST(WriterModelFaults, EachFailedCallOfPastLossesLeavesTheOldOrTheNewDocument)
{
    const SCall info = Make(EOp::CopyInfo, 1, 0, 0);
    const struct {
        SCase c;
        SFault fault;
    } cases[] = {
        // A read of the source's record that fails writes no frame with a
        // record that is not the source's (its planes split the frame into
        // the two channels).
        {{ERoad::CopyOverQx2,
          {Make(EOp::CopyTime, 0, 0, 0), info, Make(EOp::CopyWrite, 0, 0, 0),
           Make(EOp::CopyWrite, 0, 1, 0)},
          2},
         kFaults[0]},
        {{ERoad::CopyNew,
          {info, Make(EOp::CopyWrite, 0, 1, 0), Make(EOp::CopyWrite, 0, 0, 0),
           Make(EOp::CopyTime, 0, 2, 3), Make(EOp::CopyWrite, 0, 3, 0),
           Make(EOp::CopyWrite, 0, 2, 0)},
          2},
         kFaults[0]},
        // A read of the source's experiment that fails opens no source
        // whose loops are other than the document's.
        {{ERoad::CopyNew,
          {Make(EOp::CopyInfo, 0, 0, 0), Make(EOp::CopyWrite, 0, 0, 0),
           Make(EOp::CopyWrite, 0, 0, 0)}},
         kFaults[0]},
        // Adding to a path that holds nothing: a killed writer leaves no
        // file there that does not open.
        {{ERoad::Qx2AppendNew,
          {Make(EOp::Attributes, int(EAttr::Same), 0, 0), Make(EOp::Frame, 0, 0, 0),
           Make(EOp::Close, 0, 0, 0)}},
         kFaults[2]},
    };
    for (const auto& k : cases) {
        std::ostringstream shown;
        Show(k.c, shown);
        SCOPED_TRACE(shown.str() + ", " + k.fault.name);
        ScopedTempDir work;
        const lxsweep::SRun counted = Fault(k.c, work.path(), {});
        ASSERT_FALSE(counted.crashed);
        for (uint64_t n = 1; n <= counted.calls; ++n) {
            lxfault::SPlan plan;
            plan.mode = k.fault.mode;
            plan.error = k.fault.error;
            plan.n = n;
            const lxsweep::SRun run = Fault(k.c, work.path(), plan);
            ASSERT_FALSE(run.crashed) << "file call " << n;
            EXPECT_EQ("", Between(k.c, Place(work.path() / "run", k.c.road).path, run.note))
                << "file call " << n << ": " << run.trace;
        }
    }
}

// ---- A writer killed under nested loops --------------------------------

// Frames 0 .. frames - 1 of a new document under nested loops, each after
// its record when timed: the attributes, the loops, the frames and Close.
SCase NestedCase(ERoad road, EAttr attr, ELoops loops, bool timed, uint32_t frames)
{
    SCase c{road, {Make(EOp::Attributes, int(attr), 0, 0), Make(EOp::Loops, int(loops), 0, 0)}};
    for (uint32_t f = 0; f < frames; ++f) {
        if (timed)
            c.calls.push_back(Make(EOp::Record, int(EPlanes::None), f, f));
        c.calls.push_back(Make(EOp::Frame, 0, f, 0));
    }
    c.calls.push_back(Make(EOp::Close, 0, 0, 0));
    return c;
}

// Makes the case's calls on the road's format writer as Run does; the file
// calls counted when each frame's call returned, "12 30 51".
std::string FrameEnds(const SCase& c, const SPlace& place)
{
    ILxOutputImageFile* w = FormatWriter(WriterFormat(c.road), place.path, false);
    if (!w)
        return "no writer";
    SModel m;
    m.road = c.road;
    SOutcome outcome;
    std::string ends;
    for (size_t i = 0; i < c.calls.size(); ++i) {
        m.call = uint32_t(i + 1);
        const SModel at = m;
        Rule(m, c.calls[i], outcome);
        Call(w, nullptr, nullptr, at, c.calls[i]);
        if (c.calls[i].op == EOp::Frame)
            ends += (ends.empty() ? "" : " ") + std::to_string(lxfault::Counted());
    }
    w->Release();
    return ends;
}

// The file a writer of path left beside it (not its side file); empty when
// none.
fs::path Temporary(const fs::path& path)
{
    const std::string start = path.filename().string() + ".partial-";
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(start, 0) == 0 && name.find(".endmeta") == std::string::npos)
            return entry.path();
    }
    return {};
}

// A writer of a new document under nested loops (time x Z, with a channel
// level or without), killed while it stores frame k, leaves its temporary
// file beside the path: it opens by its name and shows each of the k
// complete frames (every channel, its time), the loops cut to them or left
// out; the next holder of the path keeps it, and the path holds what it
// held.
TEST(WriterModelFaults, AWriterKilledUnderNestedLoopsLeavesEveryCompleteFrame)
{
    setenv("RC_PARAMS", "seed=114 max_success=150", 0);
    // A fifth of the budget: each case runs two children.
    rc::detail::TestParams params = rc::detail::configuration().testParams;
    params.maxSuccess = std::max(1, params.maxSuccess / 5);
    rc::detail::TestMetadata metadata;
    metadata.id = "WriterModelFaults/AWriterKilledUnderNestedLoopsLeavesEveryCompleteFrame";
    metadata.description = "AWriterKilledUnderNestedLoopsLeavesEveryCompleteFrame";
    const rc::detail::TestResult result = rc::detail::checkTestable(
        [] {
            const ERoad road = *rc::gen::element(ERoad::Qx2New, ERoad::Jp2New, ERoad::Qx2OverQx2,
                                                 ERoad::Jp2OverQx2);
            const ELoops loops =
                *rc::gen::element(ELoops::Reshaped, ELoops::Nested, ELoops::TimeZChannels);
            // open: a JPEG 2000 writer killed within a frame of several
            // components leaves codestreams that read as frames of one: its
            // frames here are of one component.
            const EAttr attr = WriterFormat(road) == EFormat::Jp2
                                   ? EAttr::Same
                                   : *rc::gen::element(EAttr::Same, EAttr::TwoComponents);
            const bool timed = *rc::gen::arbitrary<bool>();
            const uint32_t placed = uint32_t(Count(LoopsOf(loops, AttrOf(attr).shape.comps)));
            const uint32_t frames = *rc::gen::inRange<uint32_t>(2, placed + 1);
            const uint32_t k = *rc::gen::inRange<uint32_t>(1, frames);
            const SCase c = NestedCase(road, attr, loops, timed, frames);
            std::ostringstream shown;
            Show(c, shown);
            RC_LOG() << shown.str() << "\nkilled while frame " << k << " is stored\n";

            ScopedTempDir work;
            const fs::path folder = work.path() / "run", home = work.path() / "home";
            auto fresh = [&] {
                std::error_code ec;
                fs::remove_all(folder, ec);
                fs::create_directories(folder);
                fs::create_directories(home);
                const SPlace place = Place(folder, road);
                Prepare(place, c);
                return place;
            };
            const lxsweep::Scenario scenario = [&](const fs::path&,
                                                   const std::function<void()>& arm) {
                arm();
                lxsweep::ChildNote() = FrameEnds(c, Place(folder, road));
                return lxsweep::kAllOk;
            };
            SPlace place = fresh();
            const lxsweep::SRun counted = lxsweep::RunInChild(folder, home, {}, scenario);
            RC_ASSERT(!counted.crashed);
            std::vector<uint64_t> ends;
            std::istringstream in(counted.note);
            for (uint64_t n; in >> n;)
                ends.push_back(n);
            RC_ASSERT(ends.size() == frames);
            // Killed before a file call of frame k's, its first to its last.
            lxfault::SPlan plan;
            plan.mode = lxfault::EMode::eKillBefore;
            plan.n = *rc::gen::inRange<uint64_t>(ends[k - 1] + 1, ends[k] + 1);
            place = fresh();
            const std::vector<uint8_t> before = Bytes(place.path);
            const lxsweep::SRun run = lxsweep::RunInChild(folder, home, plan, scenario);
            RC_LOG() << "killed before file call " << plan.n << ": " << run.trace << "\n";
            RC_ASSERT(run.killed);

            // The model's document of the frames complete: the calls up to
            // frame k - 1's, closed; its loops unjudged (cut or left out).
            SCase complete = c;
            size_t last = 0;
            for (size_t i = 0; i < c.calls.size(); ++i)
                if (c.calls[i].op == EOp::Frame && c.calls[i].frame == k - 1)
                    last = i;
            complete.calls.resize(last + 1);
            complete.calls.push_back(Make(EOp::Close, 0, 0, 0));
            std::optional<SDocument> d = ModelOutcome(complete).document;
            RC_ASSERT(d.has_value());
            d->loops = std::nullopt;
            // The loops stay where, cut to the frames (QX2 cuts the outermost),
            // they show exactly those; else they are left out with their
            // channel level, and each frame shows the channels of its record
            // (one image of every component for a record without planes) or
            // one per component.
            const std::vector<SLoop> given = LoopsOf(loops, AttrOf(attr).shape.comps);
            const uint64_t inner = Count(given) / given[0].count;
            const bool kept =
                WriterFormat(road) == EFormat::Qx2 ? k % inner == 0 : k == Count(given);
            if (!kept)
                d->channels = timed ? 1 : DefaultChannels(AttrOf(attr).shape.comps);
            const fs::path left = Temporary(place.path);
            RC_LOG() << "left: " << left.filename().string() << "\n";
            RC_ASSERT(!left.empty());
            const std::string why = Differences(left, *d);
            RC_LOG() << why << "\n";
            RC_ASSERT(why.empty());

            // The next holder of the path keeps it; the path holds what it did.
            ILxOutputImageFile* next = FormatWriter(WriterFormat(road), place.path, false);
            RC_ASSERT(next != nullptr);
            next->Abort();
            next->Release();
            RC_ASSERT(fs::exists(left));
            const std::string again = Differences(left, *d);
            RC_LOG() << "after the next holder: " << again << "\n";
            RC_ASSERT(again.empty());
            RC_ASSERT(Bytes(place.path) == before);
            RC_ASSERT(fs::exists(place.path) == !before.empty());
        },
        metadata, params);
    if (!result.is<rc::detail::SuccessResult>()) {
        std::ostringstream failed;
        rc::detail::printResultMessage(result, failed);
        FAIL() << failed.str();
    }
}

} // namespace
