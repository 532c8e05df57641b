/*
 * Keeps the state for repairing an unfinished file while the chunk layer drives it through
 * LX_QX2RescanCallback, all of it in one shared SLxQX2RescanContext. First the layer walks the
 * stored chunks with a header: the attributes and experiment chunks are copied whole, and frame
 * chunks update the highest index and the run of 8-byte times. Then it asks for added chunks with
 * a null header, and the number after the series name picks what is made from the kept state. The
 * kept bytes are parsed only in that second phase, so the walk must finish first.
 */
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2Rescan.h"

#include <cstring>

#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ChunkNames.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ExperimentLink.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2XmlChunk.h"

namespace
{

// Returned for any name or number that is not an added chunk, and for numbers past 2.
constexpr int kEndOfSeries = -8;
constexpr char kSeriesPrefix[] = "##ADD_NEW_CHUNKS##";

void NoteFrame(SLxQX2RescanContext& c, uint32_t index, const CLxByteArray& data)
{
    // Takes the largest index seen. The first frame sets it whatever uiHighest held, so a lone
    // frame 0 gives FrameCount 1. Indices 5 then 2 leave it at 5.
    c.uiHighest = c.bSawFrame && c.uiHighest > index ? c.uiHighest : index;
    c.bSawFrame = true;
    // Version 1 keeps no time cache, so its frames only count.
    if (c.bVersion1)
        return;
    const uint32_t n = c.times.GetSize() / 8;
    // A frame too short for its time header breaks the run like a gap.
    if (index > n || data.GetSize() < 8) {
        // After a gap the run restarts only when a new frame 0 comes. For example, with frames 0,
        // 1, 3, at 3 n is 2, so the cache is cleared.
        c.times.SetSize(0);
        return;
    }
    // Index n extends the run by the frame's first 8 bytes. A smaller index is a later copy of a
    // frame and overwrites its slot.
    if (index == n)
        c.times.SetData(data.GetData(), 8, eLxByteArrayOpAppend, eLxByteArrayAllocIncrement);
    else
        memcpy(c.times.GetData(c.times.GetSize()) + size_t(index) * 8, data.GetData(), 8);
}

// Keeps a chunk's bytes for the parse after the walk.
void Keep(SLxQX2RescanContext& c, CLxByteArray& kept, bool& saw, const CLxByteArray& data)
{
    // Set even when the copy fails: bKeepFailed then makes Added refuse rather than rebuild
    // without the chunk.
    saw = true;
    // Copying from the start replaces earlier bytes, so the last chunk of each kind wins.
    if (kept.SetData(data.GetData(), data.GetSize(), eLxByteArrayOpFromStart,
                     eLxByteArrayAllocExact) != 0)
        c.bKeepFailed = true;
    else
        kept.SetSize(data.GetSize()); // an empty chunk copies nothing
}

void Walked(SLxQX2RescanContext& c, const CLxStringA& name, const CLxByteArray& data)
{
    uint32_t index = 0;
    if (strcmp(name, LxQX2Names::kAttributes) == 0)
        Keep(c, c.attributesChunk, c.bSawAttributes, data);
    else if (strcmp(name, LxQX2Names::kExperiment) == 0)
        Keep(c, c.experimentChunk, c.bSawExperiment, data);
    else if (LxQX2Names::ParseIndexed(name, LxQX2Names::kFramePrefix, &index))
        NoteFrame(c, index, data);
}

// The last experiment chunk's experiment; empty when there was none or it
// does not parse.
std::unique_ptr<SLxExperiment> LoadExperiment(SLxQX2RescanContext& c)
{
    std::unique_ptr<SLxExperiment> experiment(new SLxExperiment);
    CLxVariant v;
    // When the chunk does not load, the fresh experiment stays. When it loads but does not
    // convert, a new one replaces the half-filled one.
    if (c.bSawExperiment && c.pSerializer->Load(c.experimentChunk, v) == 0 &&
        LX_QX2LoadExperiment(*experiment, v) != 0)
        experiment.reset(new SLxExperiment);
    return experiment;
}

SLxImageAttributes LoadAttributes(SLxQX2RescanContext& c)
{
    SLxImageAttributes attributes{};
    CLxVariant v;
    if (c.bSawAttributes && c.pSerializer->Load(c.attributesChunk, v) == 0)
        LX_QX2AttributesFromVariant(v, attributes);
    return attributes;
}

int Added(SLxQX2RescanContext& c, int number, CLxStringA& name, CLxByteArray& data)
{
    // Rather no new chunks than ones that drop what the file's held.
    if (c.bKeepFailed)
        return number <= 2 ? -3 : kEndOfSeries;
    // Experiment: repaired to the frame count and, for version 2.1, to the kept times. It is kept
    // in pSavedExperiment only when every step succeeds.
    if (number == 0) {
        std::unique_ptr<SLxExperiment> experiment = LoadExperiment(c);
        int rc =
            LX_QX2RepairExperiment(*experiment, c.FrameCount(), c.bVersion1 ? nullptr : &c.times);
        std::unique_ptr<CLxVariant> v(new CLxVariant);
        if (!v)
            rc = -3;
        if (rc == 0)
            rc = LX_QX2SaveExperiment(*v, *experiment);
        if (rc == 0)
            rc = c.pSerializer->Save(*v, data);
        if (rc == 0)
            c.pSavedExperiment = std::move(v);
        name = LxQX2Names::kExperiment;
        return rc;
    }
    if (number == 1) {
        SLxImageAttributes attributes = LoadAttributes(c);
        // Frames 0 to 4 seen give a count of 5, whatever the stored attributes said.
        attributes.uiSequenceCount = c.FrameCount();
        name = LxQX2Names::kAttributes;
        return c.pSerializer->Save(LX_QX2AttributesToVariant(attributes), data);
    }
    // An empty cache means no frame was seen, a gap broke the run, or the walk was version 1, so
    // no cache chunk is offered.
    if (number == 2 && !c.bVersion1 && c.times.GetSize() > 0) {
        name = LxQX2Names::kTimeCache;
        data = c.times;
        return 0;
    }
    return kEndOfSeries;
}

} // namespace

SLxQX2RescanContext::SLxQX2RescanContext(bool version1, CLxQX2Serializer* serializer)
    : bVersion1(version1), pSerializer(serializer), bSawAttributes(false), bSawExperiment(false),
      bKeepFailed(false), bSawFrame(false), uiHighest(0), times(1024)
{
}

int LX_QX2RescanCallback(const uint8_t* header, CLxStringA& name, CLxByteArray& data, void* context)
{
    SLxQX2RescanContext& c = *static_cast<SLxQX2RescanContext*>(context);
    if (header) {
        Walked(c, name, data);
        return 0;
    }
    const size_t n = strlen(kSeriesPrefix);
    if (strncmp(name, kSeriesPrefix, n) != 0)
        return kEndOfSeries;
    // atoi yields 0 for a suffix that is not a number, which asks for the experiment chunk.
    return Added(c, atoi(name.GetString() + n), name, data);
}
