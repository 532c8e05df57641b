// The random call sequences of the writer's model-based tests: roads and
// calls, low frame numbers most of the time (JPEG 2000 takes frames in
// order only), short sequences, and their printing when one fails.
#pragma once

#include <rapidcheck.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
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

// A call of op with its argument a and frame drawn, and a value of 0 to 39.
inline rc::Gen<SCall> CallOf(EOp op, rc::Gen<int> a, rc::Gen<uint32_t> frame)
{
    using T = std::tuple<int, uint32_t, uint32_t>;
    return rc::gen::map(
        rc::gen::tuple(a, frame, rc::gen::inRange<uint32_t>(0, 40)),
        [op](const T& t) { return Make(op, std::get<0>(t), std::get<1>(t), std::get<2>(t)); });
}

// The loops of the first kinds (one level, reshaped) as often as before,
// nested ones, channel levels and deep chains half as often each.
inline rc::Gen<int> LoopKinds()
{
    // The new kinds drawn alike at every size (inRange keeps to its low end
    // at small sizes).
    return rc::gen::weightedOneOf<int>(
        {{12, rc::gen::inRange(0, int(ELoops::Nested))},
         {7,
          rc::gen::element(int(ELoops::Nested), int(ELoops::TimeChannels),
                           int(ELoops::TimeZChannels), int(ELoops::Chain125), int(ELoops::Chain126),
                           int(ELoops::Chain127), int(ELoops::Chain128))}});
}

// The values of TimeOf's classes of doubles.
inline std::vector<uint32_t> TimeClasses()
{
    std::vector<uint32_t> values;
    for (uint32_t k = 0; k < kTimeClassCount; ++k)
        values.push_back(kTimeClasses + k);
    return values;
}

// A record: a time of a class of doubles one time in six.
inline rc::Gen<SCall> RecordCall()
{
    using T = std::tuple<int, uint32_t, uint32_t>;
    const rc::Gen<uint32_t> value = rc::gen::weightedOneOf<uint32_t>(
        {{5, rc::gen::inRange<uint32_t>(0, kTimeClasses)}, {1, rc::gen::elementOf(TimeClasses())}});
    return rc::gen::map(
        rc::gen::tuple(rc::gen::inRange(0, kPlaneKinds), Frames(), value), [](const T& t) {
            return Make(EOp::Record, std::get<0>(t), std::get<1>(t), std::get<2>(t));
        });
}

inline rc::Gen<SCall> FormatCall()
{
    using rc::gen::inRange;
    using rc::gen::just;
    return rc::gen::weightedOneOf<SCall>(
        {{4, CallOf(EOp::Attributes, inRange(0, kAttrs), just(0u))},
         {2, CallOf(EOp::Loops, LoopKinds(), just(0u))},
         {3, RecordCall()},
         {6,
          CallOf(EOp::Frame, rc::gen::weightedOneOf<int>({{7, just(0)}, {1, just(1)}}), Frames())},
         {1, CallOf(EOp::Custom, inRange(0, 2), just(0u))},
         {1, CallOf(EOp::Discard, just(0), just(0u))},
         {1, CallOf(EOp::Close, just(0), just(0u))},
         {1, CallOf(EOp::Abort, just(0), just(0u))}});
}

// A start that stores frames under the new kinds of loops: attributes of
// 1 to 4 components, nested loops, a channel level or a deep chain, then
// one to three frames, each after its record (a time of any class). A
// quarter of the format roads' cases start so, the random calls following.
inline rc::Gen<std::vector<SCall>> FramesUnderLoops()
{
    using T = std::tuple<int, int, uint32_t, std::vector<uint32_t>>;
    const rc::Gen<uint32_t> time = rc::gen::weightedOneOf<uint32_t>(
        {{1, rc::gen::inRange<uint32_t>(0, kTimeClasses)}, {1, rc::gen::elementOf(TimeClasses())}});
    return rc::gen::map(
        rc::gen::tuple(
            rc::gen::element(int(EAttr::Same), int(EAttr::TwoComponents), int(EAttr::Components),
                             int(EAttr::FourComponents)),
            rc::gen::element(int(ELoops::Nested), int(ELoops::TimeChannels),
                             int(ELoops::TimeZChannels), int(ELoops::Chain125),
                             int(ELoops::Chain126), int(ELoops::Chain127), int(ELoops::Chain128)),
            rc::gen::inRange<uint32_t>(1, 4), rc::gen::container<std::vector<uint32_t>>(3, time)),
        [](const T& t) {
            std::vector<SCall> calls = {Make(EOp::Attributes, std::get<0>(t), 0, 0),
                                        Make(EOp::Loops, std::get<1>(t), 0, 0)};
            for (uint32_t f = 0; f < std::get<2>(t); ++f) {
                calls.push_back(Make(EOp::Record, int(EPlanes::None), f, std::get<3>(t)[f]));
                calls.push_back(Make(EOp::Frame, 0, f, 0));
            }
            return calls;
        });
}

// Images of a source of channels channels, one past its last.
inline rc::Gen<SCall> CopyCall(uint32_t channels)
{
    using rc::gen::inRange;
    using rc::gen::just;
    const uint32_t images = kStored * channels + 1;
    return rc::gen::weightedOneOf<SCall>(
        {{2, CallOf(EOp::CopyInfo, rc::gen::weightedOneOf<int>({{5, just(0)}, {1, inRange(1, 4)}}),
                    just(0u))},
         {3, CallOf(EOp::CopyTime, just(0), inRange<uint32_t>(0, images))},
         {1, CallOf(EOp::CopyPlane, just(0), inRange<uint32_t>(0, images))},
         {6, CallOf(EOp::CopyWrite, rc::gen::weightedOneOf<int>({{7, just(0)}, {1, just(1)}}),
                    inRange<uint32_t>(0, images))}});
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
    // The copying roads copy a source of one or of two channels.
    using Road = std::pair<ERoad, uint32_t>;
    std::vector<Road> drawn;
    for (ERoad r : roads) {
        drawn.push_back({r, 1});
        if (Copying(r))
            drawn.push_back({r, 2});
    }
    return rc::gen::mapcat(rc::gen::elementOf(drawn), [](Road road) {
        // A new QX2 document is read without its time cache one time in
        // five, as an earlier writer stored it.
        const bool cached = WriterFormat(road.first) == EFormat::Qx2 && !Copying(road.first) &&
                            !Appending(road.first);
        using Drawn = std::tuple<std::vector<SCall>, std::vector<SCall>, bool>;
        return rc::gen::map(
            rc::gen::tuple(
                Copying(road.first)
                    ? rc::gen::just(std::vector<SCall>())
                    : rc::gen::weightedOneOf<std::vector<SCall>>(
                          {{3, rc::gen::just(std::vector<SCall>())}, {1, FramesUnderLoops()}}),
                rc::gen::scale(0.2,
                               rc::gen::container<std::vector<SCall>>(
                                   Copying(road.first) ? CopyCall(road.second) : FormatCall())),
                cached ? rc::gen::weightedOneOf<bool>(
                             {{4, rc::gen::just(false)}, {1, rc::gen::just(true)}})
                       : rc::gen::just(false)),
            [road](Drawn d) {
                std::vector<SCall> calls = std::move(std::get<0>(d));
                calls.insert(calls.end(), std::get<1>(d).begin(), std::get<1>(d).end());
                SCase c{road.first, std::move(calls), road.second};
                c.withoutCache = std::get<2>(d);
                return c;
            });
    });
}

} // namespace lxmodel
