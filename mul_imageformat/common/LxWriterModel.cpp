/*
 * Checks each writer call against the state the writer has noted, and keeps that state. Each May*
 * method, and Ended, answers 0 or a negative status (kFail, kBadArgument or kNoMemory). When it
 * refuses, it first writes one log record naming the writer, the place and the call. The checks
 * read what KeepDocument and the Note* methods recorded: the road, the document's frames, the
 * loops' frames and channels, the components, and the highest frame stored. CloseRoad reads the
 * same state to choose how Close ends.
 */
#include "mul_imageformat/common/LxWriterModel.h"

#include <algorithm>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/common/LxDocumentModel.h"
#include "mul_imageformat/common/LxExperimentDepth.h"
#include "mul_imageformat/common/LxFramePastExperiment.h"
#include "mul_imageformat/common/LxWriterShapes.h"
#include "w32_system/debugging/LxDiag.h"

namespace
{

constexpr int kBadArgument = -4;
constexpr int kFail = -9;
constexpr int kNoMemory = -3;
// Bounds EmptyLoop's recursion, so a very deep or cyclic level tree stops at depth 65 instead of
// overflowing the stack.
constexpr uint32_t kMaxDepth = 64;

// The first level of a known kind that has no point, or null. A level of
// no kind is no loop.
const SLxExperiment* EmptyLoop(const SLxExperiment& level, uint32_t depth)
{
    // An empty loop deeper than kMaxDepth is not found here, so it is not reported by this search.
    if (depth > kMaxDepth)
        return nullptr;
    // A level of kind eEtUnknown is passed over even when its loop size is 0, but its children are
    // still searched.
    if (level.eType != SLxExperiment::eEtUnknown && CLxExperimentAPI::GetLoopSize(&level) == 0)
        return &level;
    // The search is depth first: a null child array or null child entries are skipped, and the
    // first empty loop in child order is the one returned.
    for (uint32_t i = 0; level.ppNextLevelEx && i < level.uiNextLevelCount; ++i)
        if (const SLxExperiment* child = level.ppNextLevelEx[i])
            if (const SLxExperiment* empty = EmptyLoop(*child, depth + 1))
                return empty;
    return nullptr;
}

} // namespace

CLxWriterModel::CLxWriterModel(const char16_t* writer, ELxWriterRoad road)
    : m_writer(writer), m_road(road)
{
}

const char16_t* CLxWriterModel::Where() const
{
    // A null path and an empty path both read as "(memory)" in the records.
    return !m_path || m_path->IsEmpty() ? u"(memory)" : m_path->GetString();
}

void CLxWriterModel::KeepDocument(uint32_t frames, uint64_t loopFrames)
{
    m_documentFrames = frames;
    m_loopFrames = loopFrames;
}

int CLxWriterModel::Ended(const char16_t* call) const
{
    // Answers 0 until NoteEnded. From then on, every call that checks Ended gets kFail with a
    // record.
    if (!m_ended)
        return 0;
    LX_TRACE(u"%s writer %s: %s refused: the writer was closed or aborted.", m_writer, Where(),
             call);
    return kFail;
}

int CLxWriterModel::MayTakeAttributes(const char16_t* call, const SLxImageAttributes& given,
                                      const SLxImageAttributes* stored, const char16_t* whose) const
{
    // The checks run in order and the first refusal returns, so one call writes at most one
    // record.
    if (const char* refused = LX_RefusedImageAttributes(given)) {
        LX_TRACE(u"%s writer %s: %s refused %S.", m_writer, Where(), call, refused);
        return kBadArgument;
    }
    if (stored && LX_FrameShapeChanged(m_writer, Where(), call, whose, *stored, given))
        return kBadArgument;
    if (ChannelsDisagree(call, m_loopChannels, given.uiComp, u"the attributes give"))
        return kBadArgument;
    // A uiSequenceCount of 0 declares no count. On the adding road with 10 frames held, 8 is
    // refused, while 10, 12 or 0 pass.
    if (m_road != ELxWriterRoad::eAdding || given.uiSequenceCount == 0 ||
        given.uiSequenceCount >= m_documentFrames)
        return 0;
    LX_TRACE(u"%s writer %s: %s refused: uiSequenceCount %u is below the %u frames the document "
             u"holds, and no image would show the others.",
             m_writer, Where(), call, given.uiSequenceCount, m_documentFrames);
    return kBadArgument;
}

int CLxWriterModel::ChannelsDisagree(const char16_t* call, uint32_t channels, uint32_t components,
                                     const char16_t* whose) const
{
    // The answer is a status, not a bool: 0 when the level fits, kBadArgument after the record.
    if (LX_ChannelLevelFits(channels, components))
        return 0;
    LX_TRACE(u"%s writer %s: %s refused: the experiment's channel level names %u channels and %s "
             u"frames of %u components; a channel is at least one component, and the document "
             u"would show a frame again as a channel it lacks.",
             m_writer, Where(), call, channels, whose, components);
    return kBadArgument;
}

int CLxWriterModel::MayTakeLoops(const char16_t* call, const SLxExperiment& loops, uint64_t* frames,
                                 uint32_t* channels) const
{
    if (const SLxExperiment* empty = EmptyLoop(loops, 0)) {
        LX_TRACE(u"%s writer %s: %s refused: a loop (of kind %u) has 0 points, and loops with one "
                 u"show no image.",
                 m_writer, Where(), call, unsigned(empty->eType));
        return kBadArgument;
    }
    if (LX_ExperimentTooDeep(m_writer, Where(), call, loops))
        return kBadArgument;
    // Bounded by the readers' own count of the frames the loops place.
    const uint64_t shown = LX_LoopFrames(&loops);
    const uint32_t held = FramesShown();
    if (shown != 0 && shown < held) {
        LX_TRACE(u"%s writer %s: %s refused: the experiment covers %llu frames, %u are stored, and "
                 u"no image would show the others.",
                 m_writer, Where(), call, static_cast<unsigned long long>(shown), held);
        return kBadArgument;
    }
    uint32_t named = 0;
    // Counting the channel level can fail for memory, which is the only refusal here that answers
    // kNoMemory.
    if (!LX_ChannelLevelSize(&loops, &named)) {
        LX_TRACE(u"%s writer %s: %s refused: not enough memory to count its channels.", m_writer,
                 Where(), call);
        return kNoMemory;
    }
    if (ChannelsDisagree(call, named, m_components,
                         m_road == ELxWriterRoad::eAdding ? u"the document holds"
                                                          : u"the attributes set give"))
        return kBadArgument;
    // The outputs are written only after every check has passed.
    if (frames)
        *frames = shown;
    if (channels)
        *channels = named;
    return 0;
}

int CLxWriterModel::StoredFrame(const char16_t* call, uint32_t seq) const
{
    // Only the adding road has stored frames. With 4 frames held, seq 3 is refused and seq 4 goes
    // on to the loop check.
    if (m_road != ELxWriterRoad::eAdding || seq >= m_documentFrames)
        return 0;
    LX_TRACE(u"%s writer %s: %s of frame %u refused: the document added to holds it (%u frames); "
             u"adding never changes a stored frame.",
             m_writer, Where(), call, seq, m_documentFrames);
    return kBadArgument;
}

int CLxWriterModel::MayDescribeFrame(const char16_t* call, uint32_t seq) const
{
    if (const int stored = StoredFrame(call, seq))
        return stored;
    // Until NoteLoops runs, m_loopFrames is the count given to KeepDocument, so the document's own
    // loops bound the frames.
    return LX_FramePastExperiment(m_writer, Where(), call, seq, m_loopFrames) ? kBadArgument : 0;
}

int CLxWriterModel::MayEdit(const char16_t* call, uint64_t documentFrames,
                            uint32_t components) const
{
    // Without loops set there is no channel level to compare, so the components are not checked.
    if (m_loopsSet && ChannelsDisagree(call, m_loopChannels, components, u"the document holds"))
        return kBadArgument;
    // A loop count of 0 shows no bound, and an equal count means the edit changes no frame.
    if (!m_loopsSet || m_loopFrames == 0 || m_loopFrames == documentFrames)
        return 0;
    LX_TRACE(u"%s writer %s: %s refused: the experiment set covers %llu frames and the document "
             u"holds %llu; an edit cannot add or hide frames. The document is as it was.",
             m_writer, Where(), call, static_cast<unsigned long long>(m_loopFrames),
             static_cast<unsigned long long>(documentFrames));
    return kBadArgument;
}

void CLxWriterModel::NoteLoops(uint64_t frames, uint32_t channels)
{
    m_loopsSet = true;
    m_loopFrames = frames;
    m_loopChannels = channels;
}

void CLxWriterModel::NoteFrameStored(uint32_t seq)
{
    // seq + 1 would wrap to 0 at UINT32_MAX and read as nothing stored, so that seq saturates. The
    // max keeps the highest: storing 5 and then 2 leaves 6.
    m_framesStored = std::max(m_framesStored, seq == UINT32_MAX ? seq : seq + 1);
}

void CLxWriterModel::NoteFramesDiscarded(uint32_t kept)
{
    // Only lowers the mark. A kept of 0 clears it, so FrameStored turns false and CloseRoad no
    // longer answers eFinish.
    m_framesStored = std::min(m_framesStored, kept);
}

ELxWriterClose CLxWriterModel::CloseRoad() const
{
    if (m_framesStored != 0)
        return ELxWriterClose::eFinish;
    // A frame given but refused, or a new document with nothing stored, ends without a document.
    // Only eNewOrEdit and eAdding with no frame given reach eEdit.
    if (m_frameGiven || m_road == ELxWriterRoad::eNew)
        return ELxWriterClose::eNoDocument;
    return ELxWriterClose::eEdit;
}

uint32_t CLxWriterModel::FramesShown() const
{
    // For example, 10 frames held and frame 12 stored (mark 13) show 13.
    return std::max(m_documentFrames, m_framesStored);
}
