// The writer against its model: random call sequences over both formats
// and every road (a new path, over a document through the format writers,
// the general factory and the copying writer, the QX2 append, the JPEG 2000
// metadata edit), each call's status as the model gives it, every refusal
// with a log record, and after the run the model's document through both
// readers or the path as it was. A failure shrinks to a short sequence,
// printed with the seed. The named sequences are the writer's past losses.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "writer_model_gen.h"
#include "writer_model_run.h"

namespace
{

using namespace lxmodel;

// A fixed seed and a budget for the suite, unless RC_PARAMS gives others.
void SuiteParams()
{
    setenv("RC_PARAMS", "seed=114 max_success=400", 0);
}

std::string RunCase(const SCase& c)
{
    LogSandbox log;
    ScopedTempDir dir;
    const SPlace place = Place(dir.path(), c.road);
    if (!Prepare(place, c))
        return "the stored document could not be written";
    return Run(c, place, &log);
}

TEST(WriterModel, RandomSequencesFollowTheModel)
{
    SuiteParams();
    rc::detail::checkGTest([] {
        const SCase c = *Cases();
        const std::string why = RunCase(c);
        RC_LOG() << why << "\n";
        RC_ASSERT(why.empty());
    });
}

// ---- Named sequences: each loss the model was built to catch -----------

SCall A(EAttr v)
{
    return Make(EOp::Attributes, int(v), 0, 0);
}
SCall L(ELoops v)
{
    return Make(EOp::Loops, int(v), 0, 0);
}
SCall R(uint32_t frame, uint32_t value, EPlanes p = EPlanes::None)
{
    return Make(EOp::Record, int(p), frame, value);
}
SCall F(uint32_t frame)
{
    return Make(EOp::Frame, 0, frame, 0);
}
SCall NullF(uint32_t frame)
{
    return Make(EOp::Frame, 1, frame, 0);
}
SCall C(uint32_t value)
{
    return Make(EOp::Custom, 0, 0, value);
}
const SCall kClose = Make(EOp::Close, 0, 0, 0);
const SCall kAbort = Make(EOp::Abort, 0, 0, 0);
SCall Info(int a)
{
    return Make(EOp::CopyInfo, a, 0, 0);
}
SCall Time(uint32_t frame, uint32_t value)
{
    return Make(EOp::CopyTime, 0, frame, value);
}
SCall Write(uint32_t frame)
{
    return Make(EOp::CopyWrite, 0, frame, 0);
}
SCall Plane(uint32_t frame)
{
    return Make(EOp::CopyPlane, 0, frame, 0);
}

struct SNamed {
    const char* name;
    SCase run;
};

const SNamed kNamed[] = {
    // 1: a count below the stored frames hides them; above, the readers
    // must still say what the file holds.
    {"1 append count below the stored frames", {ERoad::Qx2Append, {A(EAttr::CountBelow), kClose}}},
    {"1 append count below, then Abort and Close",
     {ERoad::Qx2Append, {A(EAttr::CountBelow), kAbort, kClose}}},
    {"1 append count below, then Release", {ERoad::Qx2Append, {A(EAttr::CountBelow)}}},
    {"1 append count above, one frame added",
     {ERoad::Qx2Append, {A(EAttr::CountAbove), L(ELoops::Covering), F(4), kClose}}},
    // 2: loops of 0 points.
    {"2 new QX2, loops of 0 points",
     {ERoad::Qx2New, {A(EAttr::Same), L(ELoops::Zero), F(0), kClose}}},
    {"2 new JPEG 2000, loops of 0 points after a frame",
     {ERoad::Jp2New, {A(EAttr::Same), F(0), L(ELoops::Zero), F(1), kClose}}},
    {"2 QX2 over a document, loops of 0 points",
     {ERoad::Qx2OverQx2, {A(EAttr::Same), L(ELoops::Zero), kClose}}},
    {"2 JPEG 2000 edit, loops of 0 points", {ERoad::Jp2OverJp2, {L(ELoops::Zero), kClose}}},
    // 3: frames all refused are no edit and add nothing.
    {"3 JPEG 2000 over a document, a record, a refused frame",
     {ERoad::Jp2OverJp2, {R(3, 5), A(EAttr::Same), NullF(0), kClose}}},
    {"3 append, a refused frame",
     {ERoad::Qx2Append, {A(EAttr::Same), L(ELoops::Covering), NullF(4), kClose}}},
    {"3 JPEG 2000 over a document, a frame before the attributes",
     {ERoad::Jp2OverJp2, {F(0), kClose}}},
    {"3 JPEG 2000 over a QX2 document given nothing", {ERoad::Jp2OverQx2, {kClose}}},
    // 4: the appending road changes no stored frame.
    {"4 append, a stored frame's data", {ERoad::Qx2Append, {A(EAttr::Same), F(1), kClose}}},
    {"4 append, a stored frame's record",
     {ERoad::Qx2Append, {A(EAttr::Same), R(1, 3), L(ELoops::Covering), F(4), kClose}}},
    // 5: each frame's own time, never another's, never erased.
    {"5a a record again after its frame's data",
     {ERoad::Qx2New, {A(EAttr::Same), R(0, 1), F(0), R(0, 2), kClose}}},
    {"5a a record again after the data of a frame after the first",
     {ERoad::Qx2New, {A(EAttr::Same), R(0, 1), F(0), R(1, 3), F(1), R(1, 4), kClose}}},
    {"5b frames without records, a record for a frame never written",
     {ERoad::Qx2New, {A(EAttr::Same), L(ELoops::Covering), F(0), F(1), R(2, 4), kClose}}},
    // 6: one answer each.
    {"6 loops short of uiSequenceCount, no frame stored",
     {ERoad::Qx2New, {A(EAttr::CountAbove), L(ELoops::Short), F(0), kClose}}},
    {"6 calls after an append's Abort",
     {ERoad::Qx2Append,
      {A(EAttr::Same), L(ELoops::Covering), F(4), kAbort, C(1), A(EAttr::Same), F(5), kClose}}},
    {"6 the current JPEG 2000 frame again", {ERoad::Jp2New, {A(EAttr::Same), F(0), F(0), kClose}}},
    {"6 a JPEG 2000 record ahead of the next frame",
     {ERoad::Jp2New, {A(EAttr::Same), R(2, 6), F(0), F(1), F(2), kClose}}},
    {"6 a QX2 writer without loops, a frame skipped",
     {ERoad::Qx2New, {A(EAttr::CountAbove), F(0), F(2), kClose}}},
    {"6 copy, an image out of order", {ERoad::CopyNew, {Info(0), Write(1), Write(0)}}},
    {"6 copy, an image again after another frame's time",
     {ERoad::CopyNew, {Info(0), Time(0, 3), Write(0), Time(1, 4), Write(0), Write(1)}}},
    {"6 Abort after Close", {ERoad::Jp2New, {kClose, kAbort}}},
    {"6 JPEG 2000 over a QX2 document, Abort after a Close given items only",
     {ERoad::Jp2OverQx2, {C(0), kClose, kAbort}}},
    {"6 Abort again", {ERoad::Qx2New, {kAbort, kAbort}}},
    {"6 Close again after a refused Close", {ERoad::Qx2New, {kClose, kClose}}},
    {"6 copy to JPEG 2000, a refused image again after its time",
     {ERoad::CopyOverJp2, {Info(0), Write(0), Time(0, 5), Write(0)}}},
    {"6 copy, an image again with a time set since",
     {ERoad::CopyOverQx2, {Info(0), Write(0), Time(0, 1000), Write(0)}}},
    {"6 copy to a new path, an image again with a time set since",
     {ERoad::CopyNew, {Info(0), Write(1), Time(1, 1000), Write(1)}}},
    {"6 QX2, a frame again after a record given after its data",
     {ERoad::Qx2New, {A(EAttr::Same), R(0, 1), F(0), R(0, 2), F(0), kClose}}},
    {"6 copy to JPEG 2000, a refused image before the frame whose time was set",
     {ERoad::CopyOverJp2, {Info(0), Time(0, 1000), Write(1), Write(0)}}},
    // 7: an append that adds nothing.
    {"7 append given the attributes only", {ERoad::Qx2Append, {A(EAttr::Same), kClose}}},
    {"7 append given the attributes as read", {ERoad::Qx2Append, {A(EAttr::CountAt), kClose}}},
    // 8: a QX2 writer of another writer's temporary ends as the others do.
    {"8 temporary, Abort again", {ERoad::Qx2Temporary, {kAbort, kAbort}}},
    {"8 temporary, calls after Abort",
     {ERoad::Qx2Temporary, {A(EAttr::Same), F(0), kAbort, A(EAttr::Same), F(1), C(1), kClose}}},
    {"8 append to a path holding nothing, calls after Abort",
     {ERoad::Qx2AppendNew, {A(EAttr::Same), F(0), kAbort, A(EAttr::Same), F(1), kClose}}},
    {"8 temporary, Abort after Close",
     {ERoad::Qx2Temporary, {A(EAttr::Same), F(0), kClose, kAbort}}},
    // 9: from a source of two channels (images 2f and 2f + 1 make frame f),
    // a refused image changes nothing either.
    {"9 copy of channels to JPEG 2000, a frame refused after another frame's time",
     {ERoad::CopyOverJp2, {Info(0), Write(2), Time(0, 5), Write(3), Write(0), Write(1)}, 2}},
    {"9 copy of channels to JPEG 2000, a frame refused again after another frame's time",
     {ERoad::CopyOverJp2,
      {Info(0), Write(0), Write(1), Write(5), Time(2, 7), Write(4), Write(2), Write(3)},
      2}},
    {"9 copy of channels, a frame's channels in any order, its time between them",
     {ERoad::CopyNew, {Info(0), Write(3), Time(1, 6), Write(2), Write(1), Write(0)}, 2}},
    // A plane edit refused (a frame past the source) changes nothing either.
    {"9 copy, a plane edit past the source after a frame's time",
     {ERoad::CopyNew, {Info(0), Time(1, 5), Plane(kStored), Write(1)}}},
    {"9 copy of channels to JPEG 2000, a plane edit past the source after a frame's time",
     {ERoad::CopyOverJp2, {Info(0), Time(0, 5), Plane(2 * kStored), Write(1), Write(0)}, 2}},
    // 10: adding under an experiment deeper than 64 levels, which the
    // readers still read back: the check that the stored frames keep their
    // places wrote the new loops' places past its 64 entries.
    {"10 append, a chain of 125 loops", {ERoad::Qx2Append, {L(ELoops::Chain125), kClose}}},
    {"10 append, a chain of 126 loops, a frame",
     {ERoad::Qx2Append, {A(EAttr::Same), L(ELoops::Chain126), F(4), kClose}}},
    // 11: a record without planes under a channel level: every image read
    // the whole frame, each frame's data shown once per channel.
    {"11 QX2, frames of 2 components under a channel level, records without planes",
     {ERoad::Qx2New,
      {A(EAttr::TwoComponents), L(ELoops::TimeZChannels), R(0, 0), F(0), R(1, 1), F(1), kClose}}},
    {"11 JPEG 2000, frames of 4 components under a channel level, records without planes",
     {ERoad::Jp2New,
      {A(EAttr::FourComponents), L(ELoops::TimeChannels), R(0, 0), F(0), R(1, 1), F(1), kClose}}},
};

TEST(WriterModelNamed, EachPastLossFollowsTheModel)
{
    for (const SNamed& n : kNamed) {
        std::ostringstream shown;
        Show(n.run, shown);
        SCOPED_TRACE(std::string(n.name) + ": " + shown.str());
        EXPECT_EQ("", RunCase(n.run));
    }
}

} // namespace
