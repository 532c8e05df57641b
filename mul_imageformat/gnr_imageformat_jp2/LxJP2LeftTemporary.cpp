// Whether a JPEG 2000 document that a writer left beside its path holds a
// frame: the holder that takes over the path removes one that holds none.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2TopBoxes.h"
#include "w32_system/LxPartialFile.h"

namespace
{

struct FreeMap {
    void operator()(SLxJP2PositionsInfo* map) const { LX_FreeJp2PositionsInfo(map); }
};

// As the reader counts them: a box map's codestreams, else the run of whole
// ones. Those a map names are shown cut or not, so they count even where a
// walk finds none; a map that names none keeps the walk's count.
ELxFramesHeld Jp2FramesHeld(int fd)
{
    static const uint8_t kSignatureBox[12] = {0,   0,   0,    12,   'j',  'P',
                                              ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    uint8_t head[sizeof kSignatureBox];
    const ssize_t got = pread(fd, head, sizeof head, 0);
    if (got < 0)
        return ELxFramesHeld::eSome;
    if (memcmp(head, kSignatureBox, size_t(got)) != 0)
        return ELxFramesHeld::eNotMine;
    // Cut inside its first box: a writer ended at its first write.
    if (size_t(got) < sizeof head)
        return ELxFramesHeld::eNone;
    try {
        const LX_HFILE file = LX_HFILE(fd);
        jp2_read_error readError;
        SLxJP2PositionsInfo* read = nullptr;
        const int mapStatus = LX_ReadJp2BoxMapFrom(file, nullptr, &read, &readError);
        const std::unique_ptr<SLxJP2PositionsInfo, FreeMap> map(read);
        const bool shown = (mapStatus == 0 && LX_Jp2MapCodestreamCount(map.get()) > 0) ||
                           LX_CountJp2CodestreamRun(file, &readError).count > 0;
        if (shown || readError.failed())
            return ELxFramesHeld::eSome;
        // Codestreams past a cut one are kept too, though no reader shows
        // them: they may be the only copy of their frames.
        size_t codestreams = 0;
        for (const SLxJP2TopBox& box : LX_WalkJp2TopBoxes(file, &readError))
            codestreams += box.type == jp2_codestream_4cc;
        return codestreams > 1 || readError.failed() ? ELxFramesHeld::eSome : ELxFramesHeld::eNone;
    } catch (...) {
        return ELxFramesHeld::eSome;
    }
}

[[maybe_unused]] const bool g_checkAdded = LX_AddFramesHeldCheck(&Jp2FramesHeld);

} // namespace
