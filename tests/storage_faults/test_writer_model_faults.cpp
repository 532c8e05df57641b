// The writer's random call sequences with one file call failed or the
// process killed before it: whatever the writer answered, the path then
// holds the document it held (byte for byte, or as it read, where the
// writer adds in place) or the whole new one the model gives, never
// something between, and nothing crashes.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <cerrno>
#include <cstdlib>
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

} // namespace
