// libFuzzer target of the look at a new document that a writer left beside
// its path (the seeds are fuzz_input_document's QX2 and JPEG 2000 files):
// the holder that takes over the path removes it only when it holds no
// frame, so a document with an image that reads always stays. Its loops
// may count images no frame was written for: those do not read.
//
//   cmake --build build-fuzz --target fuzz_left_temporary fuzz_input_document_corpus
//   cd build-fuzz/tests/fuzz && ./fuzz_left_temporary corpora/fuzz_input_document
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document_reads.h"
#include "fuzz_quiet_reports.h"
#include "w32_system/LxPartialFile.h"

namespace
{

constexpr size_t kMaxInput = 512u << 10;
// Larger images count as read when their header does; the first images
// are enough to tell a document with frames.
constexpr uint64_t kMaxImage = 64u << 20;
constexpr uint32_t kMaxImagesLooked = 4096;

using document_reads::Check;

// A scratch folder of this process, on tmpfs when there is one.
const std::string& Folder()
{
    static const std::string folder = [] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string t = std::string(base) + "/left_temporary_fuzz_XXXXXX";
        std::vector<char> name(t.begin(), t.end());
        name.push_back(0);
        const char* made = mkdtemp(name.data());
        return std::string(made ? made : base);
    }();
    return folder;
}

bool ImageReads(IJp2InputFile* doc, uint32_t seq)
{
    uint32_t width = 0, widthBytes = 0, height = 0, components = 0, bits = 0;
    if (!doc->GetImageInfo(seq, &width, &widthBytes, &height, &components, &bits))
        return false;
    const uint64_t bytes = uint64_t(widthBytes) * height;
    if (bytes > kMaxImage)
        return true;
    return bytes != 0 && doc->GetImage(seq, document_reads::ImageBuffer(size_t(bytes)));
}

bool AnImageReads(const std::string& path)
{
    const std::u16string wide(path.begin(), path.end());
    IJp2InputFile* doc = CreateJp2InputFile(wide.c_str());
    if (!doc)
        return false;
    bool reads = false;
    const uint32_t images = doc->GetImageCount();
    for (uint32_t seq = 0; seq < images && seq < kMaxImagesLooked && !reads; ++seq)
        reads = ImageReads(doc, seq);
    doc->Release();
    return reads;
}

bool Write(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = size == 0 || fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::QuietReports();
    if (size > kMaxInput)
        return 0;
    // The reader's copy: an open may repair the file it reads.
    const std::string probe = Folder() + "/probe";
    const std::string left = Folder() + "/d.qx2.partial-fuzzed";
    if (!Write(probe, data, size) || !Write(left, data, size))
        return 0;
    LX_RemoveLeftTemporaries(Folder() + "/d.qx2");
    // Reading costs more than the look: only a removed document is read.
    Check(access(left.c_str(), F_OK) == 0 || !AnImageReads(probe));
    unlink(left.c_str());
    unlink(probe.c_str());
    return 0;
}
