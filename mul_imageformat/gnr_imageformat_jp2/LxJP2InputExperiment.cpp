// The reader's experiment: the one place that needs the experiment's
// persistence (loading and saving SLxExperiment as variants) and its loop
// arithmetic.
#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxExperimentMove.h"
#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "gnr_system/variant/LxListVariant.h"
#include "mul_imageformat/common/LxDocumentModel.h"
#include "mul_imageformat/common/LxExperimentDepth.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{

// The experiment record's persistence.
int LoadExperiment(SLxExperiment& experiment, const CLxVariant& v)
{
    return SLxExperiment::LoadFromVariant(experiment, v);
}
int LoadExperimentOld(SLxExperiment& experiment, const CLxVariant& v)
{
    return SLxExperiment::LoadFromVariantOld(experiment, v);
}
int SaveExperiment(CLxVariant& v, const SLxExperiment& experiment)
{
    return SLxExperiment::SaveToVariant(v, experiment);
}

// The variant XML inside a kept own text: 0, -3 without memory (the text
// stays to be parsed again), -13 for a damaged text.
int ParseInner(const std::string& text, CLxVariant& out)
{
    const SLxJP2OwnText t =
        LX_Jp2RecogniseText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!t.uiCode || t.uiInner > text.size() || t.uiInnerSize > text.size() - t.uiInner)
        return -13;
    const int status = CLxXMLAPI::VariantFromXML_UTF8(out, text.data() + t.uiInner, t.uiInnerSize);
    return status == 0 || status == -3 ? status : -13;
}

// Whether a kept own text's variant XML nests deeper than the reader takes.
bool TooDeep(const std::string& text)
{
    const SLxJP2OwnText t =
        LX_Jp2RecogniseText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return t.uiCode && t.uiInner <= text.size() && t.uiInnerSize <= text.size() - t.uiInner &&
           LX_VariantTextTooDeep(text.data() + t.uiInner, t.uiInnerSize);
}

// A kept variant takes the parsed value whatever it held before.
void Keep(CLxVariant& kept, const CLxVariant& value)
{
    const bool enabled = kept.EnableTypeChange(true);
    kept = value;
    kept.EnableTypeChange(enabled);
}

} // namespace

// AIM1 parsed into its normalised variant ("vMetadata", "vUnknownData"):
// 0, -3 without memory, -13.
static int ParseCurrentForm(CLxJP2LazyRecord<CLxVariant>& record)
{
    if (record.eState == eJp2RecordParsed)
        return 0;
    if (record.eState != eJp2RecordText)
        return -13;
    CLxVariant v;
    if (const int status = ParseInner(record.sText, v)) {
        LX_TRACE(u"Failed to load variant with metadata from xml box.");
        return status;
    }
    // The copy drops members it cannot store: the text stays to be parsed
    // again.
    const uint64_t refused = lxmem::RefusedBlocks();
    LX_NormalizeJp2ExperimentVariant(v);
    Keep(record.value, v);
    if (lxmem::RefusedBlocks() != refused)
        return -3;
    record.eState = eJp2RecordParsed;
    return 0;
}

int CLxJP2InputFile::GetExperiment(SLxExperiment& experiment, uint32_t)
{
    if (const int rc = LookUp(jp2_own_aim1, m_experiment.eState))
        return rc;
    // The tree is built apart and handed over whole: the loaders leave out
    // a part whose storage is refused.
    SLxExperiment built;
    if (m_experiment.HasText()) {
        if (const int parsed = ParseCurrentForm(m_experiment)) {
            // Deeper than any writer stores now (earlier ones did): left out
            // as the QX2 reader leaves it out.
            if (parsed == -13 && TooDeep(m_experiment.sText))
                LX_TRACE(u"JPEG 2000 document %s: its experiment is left out: it nests deeper "
                         u"than %d elements.",
                         m_path.GetString(), int(LX_VARIANT_XML_MAX_DEPTH));
            return parsed;
        }
        CLxVariant* metadata = LX_Jp2FindItem(m_experiment.value, u"vMetadata");
        const uint64_t refused = lxmem::RefusedBlocks();
        int status = metadata ? LoadExperiment(built, *metadata) : -13;
        if (lxmem::RefusedBlocks() != refused)
            status = -3;
        if (status != 0) {
            LX_TRACE(u"Failed to load experiment");
            return status;
        }
        LX_MoveExperimentLevel(experiment, built);
        return 0;
    }
    if (const int rc = LookUp(jp2_own_aimd, m_experimentOld.eState))
        return rc;
    if (!m_experimentOld.HasText())
        return -13;
    if (m_experimentOld.eState == eJp2RecordText) {
        CLxVariant v;
        if (const int parsed = ParseInner(m_experimentOld.sText, v)) {
            LX_TRACE(u"Failed to load variant with metadata from xml box.");
            return parsed;
        }
        const uint64_t refused = lxmem::RefusedBlocks();
        Keep(m_experimentOld.value, v);
        if (lxmem::RefusedBlocks() != refused)
            return -3;
        m_experimentOld.eState = eJp2RecordParsed;
    }
    bool ok = false;
    const CLxListVariant& levels = m_experimentOld.value.GetCLxListVariant(&ok);
    if (!ok)
        return -13;
    // A level that does not load is left out; one refused memory fails the call.
    const uint64_t refused = lxmem::RefusedBlocks();
    SLxExperiment* root = &built;
    for (int i = 0; i < levels.Number(); ++i) {
        const CLxVariant* level = levels.GetAt(i);
        if (!level)
            continue;
        if (i == 0) {
            if (LoadExperimentOld(built, *level) != 0)
                LX_TRACE(u"Failed to load experiment.");
            continue;
        }
        SLxExperiment* next = nullptr;
        if (SLxExperiment::Alloc(&next) != 0)
            return -3;
        if (LoadExperimentOld(*next, *level) != 0) {
            LX_TRACE(u"Failed to load experiment.");
            SLxExperiment::FreeRecursive(next);
            continue;
        }
        CLxExperimentAPI::AddExperimentLevel(root, next, uint32_t(i));
    }
    if (lxmem::RefusedBlocks() != refused)
        return -3;
    LX_MoveExperimentLevel(experiment, built);
    return 0;
}

// The frame the preview shows: the home plane of the first Z stack, frame 0
// without an experiment.
uint32_t CLxJP2InputFile::PreviewFrame()
{
    SLxExperiment* experiment = nullptr;
    if (SLxExperiment::Alloc(&experiment) != 0)
        return 0;
    uint32_t index = 0;
    if (GetExperiment(*experiment, 0) != 0 ||
        CLxExperimentAPI::GetFirstZStackHomePosition(experiment, &index) != 0 ||
        index >= m_frameCount)
        index = 0;
    SLxExperiment::FreeRecursive(experiment);
    return index;
}

namespace
{

int KnownKind(SLxExperiment* level, uint32_t, void*)
{
    return level->eType >= SLxExperiment::eEtTime && level->eType <= SLxExperiment::eEtNETime ? 0
                                                                                              : -1;
}

// Whether the saved experiment loads with loops of known kinds that hold
// exactly the frames: 1, 0 when not, -3 without memory.
int LoopsHoldFrames(const CLxVariant& saved, uint32_t frames)
{
    SLxExperiment* experiment = nullptr;
    if (SLxExperiment::Alloc(&experiment) != 0)
        return -3;
    const bool fits = LoadExperiment(*experiment, saved) == 0 &&
                      CLxExperimentAPI::WalkExperiment(experiment, KnownKind, nullptr, 0) == 0 &&
                      LX_LoopsShowFrames(*experiment, frames);
    SLxExperiment::FreeRecursive(experiment);
    return fits ? 1 : 0;
}

} // namespace

// After a side file: the experiment brought into line with the frames that
// were written, saved back into the record. An experiment that cannot be
// brought into line (damaged, of an unknown kind, or with loops that would
// hide frames or show absent ones) is left out, and so is the old form,
// which no repair bounds: the document then shows its frames without
// loops. False only when a block was refused.
bool CLxJP2InputFile::RepairExperimentRecord()
{
    auto leaveOut = [&](const char* why) {
        LX_TRACE(u"JPEG 2000 document %s: the experiment of its side file is left out: %hs.",
                 m_path.GetString(), why);
        m_experiment = {};
        m_experiment.eState = eJp2RecordAbsent;
        m_experimentOld = {};
        m_experimentOld.eState = eJp2RecordAbsent;
        return true;
    };
    if (!m_experiment.HasText())
        return m_experimentOld.HasText() ? leaveOut("only its old form is there") : true;
    const uint64_t refused = lxmem::RefusedBlocks();
    const int parsed = ParseCurrentForm(m_experiment);
    if (parsed == -3 || lxmem::RefusedBlocks() != refused)
        return false;
    if (parsed != 0)
        return leaveOut("it does not parse");
    CLxVariant* metadata = LX_Jp2FindItem(m_experiment.value, u"vMetadata");
    if (!metadata)
        return leaveOut("it has no loops");
    SLxExperiment* experiment = nullptr;
    if (SLxExperiment::Alloc(&experiment) != 0)
        return false;
    int status = LoadExperiment(*experiment, *metadata);
    if (status == 0)
        status = CLxExperimentAPI::RepairExperiment(experiment, m_frameCount);
    CLxVariant repaired;
    if (status == 0)
        status = SaveExperiment(repaired, *experiment);
    SLxExperiment::FreeRecursive(experiment);
    // Judged as a later open reads it back.
    const int fits = status == 0 ? LoopsHoldFrames(repaired, m_frameCount) : 0;
    if (lxmem::RefusedBlocks() != refused || fits < 0 || status == -3)
        return false;
    if (status != 0)
        return leaveOut("it does not load");
    if (!fits)
        return leaveOut("its loops do not hold the frames written");
    const bool enabled = metadata->EnableTypeChange(true);
    const CLxStringW name = metadata->GetName();
    *metadata = repaired;
    metadata->SetName(name);
    metadata->EnableTypeChange(enabled);
    m_experiment.sText.clear(); // written anew from the repaired variant
    return lxmem::RefusedBlocks() == refused;
}

std::string CLxJP2InputFile::ExperimentTextForRewrite() const
{
    if (!m_experiment.sText.empty() || m_experiment.eState != eJp2RecordParsed)
        return m_experiment.sText;
    const CLxStringA text = LX_Jp2TextExperiment(m_experiment.value);
    return std::string(text.GetString(), size_t(text.GetLength()));
}
