// The refusal walk: a call made once per block it asks for, in a forked
// child each time, with that one block refused. Every trial must end in a
// clean failure that leaves the call's output as it was, or in success
// with the output of a run without refusals; none may end the process.
#pragma once

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "block_seam.h"
#include "child_process.h"

namespace lxblocks
{

// One call, made fresh in each child: its inputs and output are set up
// before the seam is armed.
struct STrial {
    std::function<int()> call;           // the call under the seam: its status, 0 for success
    std::function<std::string()> output; // the bytes the call may write
    // For a call that returns nothing: whether it reported a failure (its
    // trace record), asked once the seam is disarmed. Its status is then -3
    // when it did and 0 when not, judged as a returned status would be.
    std::function<bool()> reported = nullptr;
};

struct SWalkCase {
    SWalkCase(const char* name, std::function<STrial()> make, std::vector<int> failures = {},
              bool keepsOutput = true, bool exactSuccess = true)
        : name(name), make(std::move(make)), failures(std::move(failures)),
          keepsOutput(keepsOutput), exactSuccess(exactSuccess)
    {
    }
    const char* name;
    std::function<STrial()> make;
    // The statuses a failing call may give; empty: any negative one.
    std::vector<int> failures;
    // Whether a failing call must leave its output as it was.
    bool keepsOutput;
    // Whether a call that succeeds must give the output of a run without
    // refusals; otherwise such trials are counted apart.
    bool exactSuccess;
    // Blocks at the start of the call refused every one, before the others
    // are sampled: where a large call does what the case is about.
    uint64_t wholeFirst = 0;
};

// The most trials of one case: beyond it the blocks refused are spread
// evenly over the call, its first and last included.
inline constexpr uint64_t kMostTrials = 64;

struct SWalkFigures {
    uint64_t blocks = 0; // the call's blocks without refusals
    uint64_t trials = 0;
    uint64_t failed = 0;
    uint64_t differing = 0;          // successes with another output, where tolerated
    std::vector<std::string> faults; // the first few, for the message
};

namespace walk
{

struct SRecord {
    int32_t status;
    uint32_t fired;
    uint64_t blocks;
    uint64_t refusedSize;
    uint32_t untouched;
    uint32_t pad;
    uint64_t hash;
};

inline uint64_t Hash(const std::string& bytes)
{
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ULL;
    return h ^ bytes.size();
}

constexpr char kException[] = "exception ";

// The trial in a child; false and the reason when it did not report.
inline bool RunTrial(const SWalkCase& c, uint64_t refuse, SRecord& record, std::string& why)
{
    lxtest::ChildProcess child([&](lxtest::ChildSide side) {
        STrial trial = c.make();
        const std::string before = trial.output();
        Arm(refuse);
        int status = 0;
        try {
            status = trial.call();
        } catch (...) {
            // What a status-code call must never let out; in a host it
            // would end the process. Nothing of the test runs on here.
            Disarm();
            const std::type_info* type = abi::__cxa_current_exception_type();
            side.Report(std::string(kException) + (type ? type->name() : "?"));
            return 4;
        }
        SRecord r{};
        r.blocks = Disarm();
        if (trial.reported)
            status = trial.reported() ? -3 : 0;
        r.status = status;
        r.fired = Fired();
        r.refusedSize = RefusedSize();
        const std::string after = trial.output();
        r.untouched = after == before;
        r.hash = Hash(after);
        return side.Report(&r, sizeof r) ? 0 : 3;
    });
    const lxtest::SChildEnd end = child.Finish(std::chrono::seconds(60));
    const std::vector<SRecord> records = end.Records<SRecord>();
    if (end.report.compare(0, sizeof kException - 1, kException) == 0) {
        why = "let an exception out (" + end.report.substr(sizeof kException - 1) + ")";
        return false;
    }
    if (!end.Passed() || records.size() != 1) {
        why = "ended the process (" + end.Describe() + ")";
        return false;
    }
    record = records[0];
    return true;
}

// QUELVIX_EVERY_BLOCK=k/n: every block whose number is k modulo n is
// refused in turn, instead of a sample (0/1 for all of them). A full walk of
// a large document takes most of an hour; shards run side by side.
inline bool EveryBlock(uint64_t& shard, uint64_t& shards)
{
    const char* text = std::getenv("QUELVIX_EVERY_BLOCK");
    unsigned long long k = 0, n = 0;
    if (!text || std::sscanf(text, "%llu/%llu", &k, &n) != 2 || n == 0 || k >= n)
        return false;
    shard = k;
    shards = n;
    return true;
}

} // namespace walk

// Cases by name in the test's output.
inline void PrintTo(const SWalkCase& c, std::ostream* out)
{
    *out << c.name;
}

// A parameterised case's test name: the letters and digits of its name.
inline std::string CaseName(const ::testing::TestParamInfo<SWalkCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

// Walks the case's blocks; the figures, with a line for each fault.
inline SWalkFigures WalkRefusals(const SWalkCase& c, uint64_t most)
{
    SWalkFigures figures;
    walk::SRecord reference{};
    std::string why;
    if (!walk::RunTrial(c, 0, reference, why)) {
        figures.faults.push_back("the call without refusals " + why);
        figures.failed = 1;
        return figures;
    }
    if (reference.status != 0) {
        figures.faults.push_back("the call without refusals gave " +
                                 std::to_string(reference.status));
        figures.failed = 1;
        return figures;
    }
    figures.blocks = reference.blocks;
    std::vector<uint64_t> refused;
    uint64_t shard = 0, shards = 0;
    if (walk::EveryBlock(shard, shards)) {
        for (uint64_t n = 1; n <= reference.blocks; ++n)
            if (n % shards == shard)
                refused.push_back(n);
    } else if (reference.blocks <= most + c.wholeFirst) {
        for (uint64_t n = 1; n <= reference.blocks; ++n)
            refused.push_back(n);
    } else {
        for (uint64_t n = 1; n <= c.wholeFirst; ++n)
            refused.push_back(n);
        const uint64_t rest = reference.blocks - c.wholeFirst;
        for (uint64_t k = 0; k < most; ++k)
            refused.push_back(c.wholeFirst + 1 + k * (rest - 1) / (most - 1));
    }
    for (const uint64_t n : refused) {
        ++figures.trials;
        walk::SRecord r{};
        std::string fault;
        if (!walk::RunTrial(c, n, r, why)) {
            fault = why;
        } else if (r.status == 0) {
            if (r.hash != reference.hash && c.exactSuccess)
                fault = "succeeded with a wrong output";
            else if (r.hash != reference.hash)
                ++figures.differing;
        } else if (!r.untouched && c.keepsOutput) {
            fault = "gave " + std::to_string(r.status) + " with the output changed";
        } else if (c.failures.empty() ? r.status >= 0
                                      : std::find(c.failures.begin(), c.failures.end(), r.status) ==
                                            c.failures.end()) {
            fault = "gave " + std::to_string(r.status);
        }
        if (fault.empty())
            continue;
        ++figures.failed;
        if (figures.faults.size() < 4)
            figures.faults.push_back(
                "block " + std::to_string(n) +
                (r.fired ? " (" + std::to_string(r.refusedSize) + " bytes)" : std::string()) +
                ": " + fault);
    }
    return figures;
}

// One line for the log of the run, and a failure naming the first faults.
inline void ExpectCleanWalk(const SWalkCase& c, uint64_t most = kMostTrials)
{
    const SWalkFigures figures = WalkRefusals(c, most);
    printf("%-28s %6llu blocks %4llu trials %4llu failed %4llu differing\n", c.name,
           (unsigned long long)figures.blocks, (unsigned long long)figures.trials,
           (unsigned long long)figures.failed, (unsigned long long)figures.differing);
    // Nothing left in the buffer for the next children to inherit.
    fflush(stdout);
    std::string faults;
    for (const std::string& f : figures.faults)
        faults += "\n  " + f;
    EXPECT_EQ(figures.failed, 0u) << c.name << faults;
}

} // namespace lxblocks
