// Whether a QX2 document that a writer left beside its path holds a frame:
// the holder that takes over the path removes one that holds none. The
// chunks are walked as a reader's repair walks them, looking behind damage
// and skipping the holes of the space a writer reserved; a frame's chunk
// whose header fits the file counts, whether or not its data would decode.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "mul_imageformat/gnr_imageformat_qx2/LxChunkLayout.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ChunkNames.h"
#include "w32_system/LxPartialFile.h"

using namespace LxChunkLayout;

namespace
{

constexpr size_t kWindow = 1u << 20;

// The next magic at or after from, or fileSize; false when a read failed.
bool NextMagic(int fd, uint64_t from, uint64_t fileSize, std::vector<uint8_t>& buffer,
               uint64_t& found)
{
    for (uint64_t at = from; at + sizeof kMagicBytes <= fileSize;) {
        const off_t data = lseek(fd, off_t(at), SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO)
                return false;
            break; // a hole to the end
        }
        at = std::max<uint64_t>(at, uint64_t(data));
        if (at + sizeof kMagicBytes > fileSize)
            break;
        const size_t want = size_t(std::min<uint64_t>(kWindow, fileSize - at));
        const ssize_t got = pread(fd, buffer.data(), want, off_t(at));
        if (got < ssize_t(sizeof kMagicBytes))
            return false;
        if (const uint8_t* hit = FindMagicBytes(buffer.data(), size_t(got))) {
            found = at + uint64_t(hit - buffer.data());
            return true;
        }
        at += uint64_t(got) - (sizeof kMagicBytes - 1);
    }
    found = fileSize;
    return true;
}

ELxFramesHeld Qx2FramesHeld(int fd)
{
    uint8_t head[kHeaderSize + kMaxNameLength];
    ssize_t got = pread(fd, head, kHeaderSize + 32, 0);
    if (got < 0)
        return ELxFramesHeld::eSome;
    uint8_t signature[kHeaderSize + 32];
    FormatHeader(signature, 32, kSignatureDataSize);
    memcpy(signature + kHeaderSize, kSignatureName, 32);
    if (memcmp(head, signature, size_t(got)) != 0)
        return ELxFramesHeld::eNotMine;
    // Cut inside its signature chunk: a writer ended at its first write.
    if (size_t(got) < sizeof signature)
        return ELxFramesHeld::eNone;
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0)
        return ELxFramesHeld::eSome;
    const uint64_t fileSize = uint64_t(end);
    const size_t prefix = strlen(LxQX2Names::kFramePrefix);
    try {
        std::vector<uint8_t> buffer(kWindow);
        uint64_t position = 0;
        while (position < fileSize) {
            uint64_t found = 0;
            if (!NextMagic(fd, position, fileSize, buffer, found))
                return ELxFramesHeld::eSome;
            if (found >= fileSize)
                break;
            got = pread(fd, head, sizeof head, off_t(found));
            if (got < 0)
                return ELxFramesHeld::eSome;
            const SLxChunkHeader h =
                size_t(got) >= kHeaderSize ? ParseHeader(head) : SLxChunkHeader{0, 0, 0};
            if (!HeaderFits(h, found, fileSize) || size_t(got) < kHeaderSize + h.uiNameLength ||
                !IsValidName(head + kHeaderSize, h.uiNameLength)) {
                position = found + 1;
                continue;
            }
            if (h.uiNameLength > prefix &&
                memcmp(head + kHeaderSize, LxQX2Names::kFramePrefix, prefix) == 0)
                return ELxFramesHeld::eSome;
            position = RoundUpToBlock(found + kHeaderSize + h.uiNameLength + h.qwDataLength);
        }
    } catch (...) {
        return ELxFramesHeld::eSome;
    }
    return ELxFramesHeld::eNone;
}

[[maybe_unused]] const bool g_checkAdded = LX_AddFramesHeldCheck(&Qx2FramesHeld);

} // namespace
