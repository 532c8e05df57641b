// The writer's contract in one place, for every format writer and road:
// what the writer holds (its road, the frames of the document it adds to,
// its loops, the frames given and stored, whether it ended) and, for each
// call, whether it may act. Each May* answers 0 or the refusal's status and
// then has written the one log record of that refusal; each Note* moves the
// state once the format did its work. The table in LxOutputImageFile.h says
// the same in prose.
#pragma once

#include <cstdint>

#include "gnr_system/string/LxStringFwd.h"

struct SLxExperiment;
struct SLxImageAttributes;

enum class ELxWriterRoad {
    // A new document, which takes the path at a Close with a frame stored.
    eNew,
    // As eNew, but a writer given no frame edits the document at the path
    // (JPEG 2000 over a JPEG 2000 document).
    eNewOrEdit,
    // Frames added to the document at the path (QX2); given no frame, its
    // items are edited.
    eAdding,
};

// What Close does.
enum class ELxWriterClose {
    eFinish,     // frames were stored: the document is finished
    eNoDocument, // frames given, none stored, or no document to edit: -9
    eEdit,       // no frame given: the document at the path is edited
};

class CLxWriterModel
{
  public:
    // writer names the format in log records ("QX2", "JPEG 2000").
    CLxWriterModel(const char16_t* writer, ELxWriterRoad road);

    // The path the log records name (empty: a writer to memory); it must
    // outlive the model.
    void SetWhere(const CLxStringW* path) { m_path = path; }
    ELxWriterRoad Road() const { return m_road; }
    void SetRoad(ELxWriterRoad road) { m_road = road; }
    // Adding: the frames the document holds, and the images its loops show
    // (0 without loops), which bound the frames added until loops are set.
    void KeepDocument(uint32_t frames, uint64_t loopFrames);

    // -9 after Close or Abort.
    int Ended(const char16_t* call) const;
    // Attributes no frame can have (a size, component count or depth of 0,
    // a depth over 16 bits); another shape than the frames stored (stored,
    // described by whose; null before any); adding, a uiSequenceCount
    // below the frames the document holds, which would hide them.
    int MayTakeAttributes(const char16_t* call, const SLxImageAttributes& given,
                          const SLxImageAttributes* stored, const char16_t* whose) const;
    // A loop of 0 points shows no image; loops must show every frame held;
    // loops nested deeper than the readers read are no loops a document
    // shows; a channel level must fit the frames' components once both are
    // known. frames: the images the loops show; channels: their channel
    // level's channels (0 without one).
    int MayTakeLoops(const char16_t* call, const SLxExperiment& loops, uint64_t* frames,
                     uint32_t* channels) const;
    // A frame's data, before any check: refused or not, a writer given a
    // frame edits no document.
    void NoteFrameGiven() { m_frameGiven = true; }
    // A frame's data, record or calibration: a stored frame of the document
    // added to, and a frame past the loops, are refused.
    int MayDescribeFrame(const char16_t* call, uint32_t seq) const;
    // An edit (Close without frames) of a document of documentFrames frames
    // of components each (0: not known): loops set that show another count,
    // or whose channel level does not fit those components, are refused.
    int MayEdit(const char16_t* call, uint64_t documentFrames, uint32_t components) const;

    void NoteLoops(uint64_t frames, uint32_t channels);
    // The frames' components: attributes taken, or (adding) the document's.
    void NoteComponents(uint32_t components) { m_components = components; }
    void NoteFrameStored(uint32_t seq);
    // Frames cut off again: the document holds the first kept. A writer
    // left with none is one whose frames were all refused.
    void NoteFramesDiscarded(uint32_t kept);
    void NoteEnded() { m_ended = true; }

    ELxWriterClose CloseRoad() const;
    bool IsEnded() const { return m_ended; }
    bool FrameGiven() const { return m_frameGiven; }
    bool FrameStored() const { return m_framesStored != 0; }
    bool LoopsSet() const { return m_loopsSet; }
    // The images the loops set show, 0 without loops.
    uint64_t LoopFrames() const { return m_loopFrames; }
    // Adding: the frames the document held before the writer.
    uint32_t DocumentFrames() const { return m_documentFrames; }
    // The frames the document shows at Close: those it held, and up to the
    // highest stored by the writer. A declared uiSequenceCount shows none.
    uint32_t FramesShown() const;

  private:
    int StoredFrame(const char16_t* call, uint32_t seq) const;
    int ChannelsDisagree(const char16_t* call, uint32_t channels, uint32_t components,
                         const char16_t* whose) const;
    const char16_t* Where() const;

    const char16_t* m_writer;
    const CLxStringW* m_path = nullptr;
    ELxWriterRoad m_road;
    uint32_t m_documentFrames = 0;
    bool m_loopsSet = false;
    uint64_t m_loopFrames = 0;
    uint32_t m_loopChannels = 0; // of the loops set's channel level, 0 without one
    uint32_t m_components = 0;   // of the frames, 0 before attributes
    bool m_frameGiven = false;
    uint32_t m_framesStored = 0; // the highest frame stored + 1
    bool m_ended = false;
};
