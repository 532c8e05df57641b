// The random call sequences of the writer's model-based tests: roads and
// calls, low frame numbers most of the time (JPEG 2000 takes frames in
// order only), short sequences, and their printing when one fails.
#pragma once

#include <rapidcheck.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "writer_model_run.h"

namespace lxmodel
{

inline void showValue(const SCase& c, std::ostream& os)
{
    Show(c, os);
}

// Low frames most of the time: JPEG 2000 takes them in order only.
inline rc::Gen<uint32_t> Frames()
{
    return rc::gen::weightedOneOf<uint32_t>({{3, rc::gen::inRange<uint32_t>(0, 3)},
                                             {3, rc::gen::inRange<uint32_t>(3, 7)},
                                             {1, rc::gen::inRange<uint32_t>(0, 10)}});
}

inline SCall Make(EOp op, int a, uint32_t frame, uint32_t value)
{
    return SCall{op, uint8_t(a), frame, value};
}

inline rc::Gen<SCall> FormatCall()
{
    using rc::gen::inRange;
    using rc::gen::just;
    using rc::gen::map;
    using rc::gen::tuple;
    using T = std::tuple<int, uint32_t, uint32_t>;
    auto of = [](EOp op, rc::Gen<int> a, rc::Gen<uint32_t> frame) {
        return map(tuple(a, frame, inRange<uint32_t>(0, 40)), [op](const T& t) {
            return Make(op, std::get<0>(t), std::get<1>(t), std::get<2>(t));
        });
    };
    return rc::gen::weightedOneOf<SCall>(
        {{4, of(EOp::Attributes, inRange(0, kAttrs), just(0u))},
         {2, of(EOp::Loops, inRange(0, kLoopKinds), just(0u))},
         {3, of(EOp::Record, inRange(0, kPlaneKinds), Frames())},
         {6, of(EOp::Frame, rc::gen::weightedOneOf<int>({{7, just(0)}, {1, just(1)}}), Frames())},
         {1, of(EOp::Custom, inRange(0, 2), just(0u))},
         {1, of(EOp::Close, just(0), just(0u))},
         {1, of(EOp::Abort, just(0), just(0u))}});
}

inline rc::Gen<SCall> CopyCall()
{
    using rc::gen::inRange;
    using rc::gen::just;
    using rc::gen::map;
    using rc::gen::tuple;
    using T = std::tuple<int, uint32_t, uint32_t>;
    auto of = [](EOp op, rc::Gen<int> a, rc::Gen<uint32_t> frame) {
        return map(tuple(a, frame, inRange<uint32_t>(0, 40)), [op](const T& t) {
            return Make(op, std::get<0>(t), std::get<1>(t), std::get<2>(t));
        });
    };
    return rc::gen::weightedOneOf<SCall>(
        {{2, of(EOp::CopyInfo, rc::gen::weightedOneOf<int>({{5, just(0)}, {1, inRange(1, 4)}}),
                just(0u))},
         {3, of(EOp::CopyTime, just(0), inRange<uint32_t>(0, 5))},
         {6, of(EOp::CopyWrite, rc::gen::weightedOneOf<int>({{7, just(0)}, {1, just(1)}}),
                inRange<uint32_t>(0, 5))}});
}

inline rc::Gen<SCase> Cases()
{
    // LXTEST_WRITER_ROADS="Qx2Append,Jp2New" keeps the runs to those roads.
    std::vector<ERoad> roads;
    const char* only = std::getenv("LXTEST_WRITER_ROADS");
    for (ERoad r : kRoads)
        if (!only || ("," + std::string(only) + ",").find("," + std::string(Name(r)) + ",") !=
                         std::string::npos)
            roads.push_back(r);
    if (roads.empty())
        roads.assign(std::begin(kRoads), std::end(kRoads));
    return rc::gen::mapcat(rc::gen::elementOf(roads), [](ERoad road) {
        return rc::gen::map(rc::gen::scale(0.2, rc::gen::container<std::vector<SCall>>(
                                                    Copying(road) ? CopyCall() : FormatCall())),
                            [road](std::vector<SCall> calls) {
                                return SCase{road, std::move(calls)};
                            });
    });
}

} // namespace lxmodel
