// Whether a JPEG 2000 document that a writer left beside its path holds a
// frame: the holder that takes over the path removes one that holds none.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2IO.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2TopBoxes.h"
#include "w32_system/LxPartialFile.h"

namespace
{

// As the reader counts them: every codestream but a last one that is cut.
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
        const std::vector<SLxJP2TopBox> boxes = LX_WalkJp2TopBoxes(file, &readError);
        size_t codestreams = 0;
        const SLxJP2TopBox* first = nullptr;
        for (const SLxJP2TopBox& box : boxes)
            if (box.type == jp2_codestream_4cc && codestreams++ == 0)
                first = &box;
        const bool complete =
            codestreams > 1 || (first && LX_Jp2CodestreamHasEnd(file, *first, &readError));
        return complete || readError.failed() ? ELxFramesHeld::eSome : ELxFramesHeld::eNone;
    } catch (...) {
        return ELxFramesHeld::eSome;
    }
}

[[maybe_unused]] const bool g_checkAdded = LX_AddFramesHeldCheck(&Jp2FramesHeld);

} // namespace
