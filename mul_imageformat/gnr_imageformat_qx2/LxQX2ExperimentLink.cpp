/*
 * Routes the QX2 reader's experiment needs to the experiment API: variant load and save, repair to
 * the stored frame count, and the preview frame's sequence index.
 */
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ExperimentLink.h"

#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxExperimentMove.h"
#include "mul_imageformat/common/LxDocumentModel.h"

int LX_QX2LoadExperiment(SLxExperiment& exp, const CLxVariant& v)
{
    return SLxExperiment::LoadFromVariant(exp, v);
}

int LX_QX2SaveExperiment(CLxVariant& v, const SLxExperiment& exp)
{
    return SLxExperiment::SaveToVariant(v, exp);
}

int LX_QX2RepairExperiment(SLxExperiment& exp, uint32_t frameCount, const CLxByteArray* times)
{
    if (!LX_HasLoops(&exp))
        return 0; // no loops to cut
    // With acquisition times the Ex repair is used; without them the plain one.
    const int rc = times ? CLxExperimentAPI::RepairExperimentEx(&exp, frameCount, *times)
                         : CLxExperimentAPI::RepairExperiment(&exp, frameCount);
    if (rc == 0 && !LX_LoopsShowFrames(exp, frameCount)) {
        // Loops cut within an inner loop's item would hide complete frames:
        // without them, every frame shows.
        SLxExperiment dropped;
        // Moving exp's level into dropped, which is destroyed at the end of the block, leaves exp
        // an empty level while rc stays 0.
        LX_MoveExperimentLevel(dropped, exp);
    }
    return rc;
}

int LX_QX2PreviewFrame(const SLxExperiment& exp, uint32_t* seq)
{
    return CLxExperimentAPI::GetFirstZStackHomePosition(&exp, seq);
}
