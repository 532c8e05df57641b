// libFuzzer target of decoding apart (see jp2_apart_fuzz_input.h for the
// input): the host's reading of the program's reply against what a header
// promised, and a codestream through the decoder, apart where its
// code-blocks are high-throughput. Every plane read must be the expected
// window with samples of its precision, and nothing may end the host.
//
//   cmake --build build-fuzz --target fuzz_jp2_apart fuzz_jp2_apart_corpus
//   cd build-fuzz/tests/fuzz && ./fuzz_jp2_apart -max_len=4096 corpora/fuzz_jp2_apart
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/jp2_apart_fuzz_input.h"
#include "fuzz_quiet_reports.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"

namespace
{

void Check(bool condition)
{
    if (!condition)
        abort();
}

struct SCursor {
    const uint8_t* data;
    size_t size;
    static bool Read(void* user, uint8_t* out, size_t n)
    {
        auto* self = static_cast<SCursor*>(user);
        if (n > self->size)
            return false;
        memcpy(out, self->data, n);
        self->data += n;
        self->size -= n;
        return true;
    }
};

void Reply(const uint8_t* data, size_t size)
{
    std::vector<jp2_apart::SExpected> expected;
    if (!apart_fuzz::ReadExpected(data, size, expected))
        return;
    SCursor cursor{data, size};
    std::vector<std::vector<uint8_t>> store;
    std::vector<SLxJ2KPlane> planes;
    std::string refusal;
    try {
        jp2_apart::ReadReply(SCursor::Read, &cursor, expected, store, planes, refusal);
    } catch (const CLxJP2ErrorException&) {
        return;
    }
    if (!refusal.empty()) {
        Check(refusal.size() <= jp2_apart::kMostText ||
              refusal.find("without") != std::string::npos);
        return;
    }
    Check(planes.size() == expected.size());
    for (size_t c = 0; c < planes.size(); ++c) {
        const jp2_apart::SExpected& e = expected[c];
        Check(planes[c].uiWidth == e.window.Width() && planes[c].uiHeight == e.window.Height());
        Check(store[c].size() == size_t(e.window.Width()) * e.window.Height() * e.uiBytes);
        const int64_t lo = e.bSigned ? -(int64_t(1) << (e.iPrecision - 1)) : 0;
        const int64_t hi =
            e.bSigned ? (int64_t(1) << (e.iPrecision - 1)) - 1 : (int64_t(1) << e.iPrecision) - 1;
        for (uint32_t y = 0; y < planes[c].uiHeight; ++y)
            for (uint32_t x = 0; x < planes[c].uiWidth; ++x) {
                const int64_t v = e.uiBytes == 4 && !e.bSigned
                                      ? int64_t(uint32_t(planes[c].Sample(x, y)))
                                      : planes[c].Sample(x, y);
                Check(v >= lo && v <= hi);
            }
    }
}

// The decoder's blocks must lie in the windows of the header.
struct SSink : jp2_block_sink {
    std::vector<SLxJ2KWindow> windows;
    void Block(const std::vector<SLxJ2KPlane>& planes) override
    {
        Check(planes.size() == windows.size());
        for (size_t c = 0; c < planes.size(); ++c)
            Check(uint64_t(planes[c].uiX) + planes[c].uiWidth <= windows[c].Width() &&
                  uint64_t(planes[c].uiY) + planes[c].uiHeight <= windows[c].Height());
    }
};

void Codestream(uint32_t reduce, const uint8_t* data, size_t size)
{
    try {
        jp2_decoder d;
        d.Open(data, size, 1);
        const SLxJ2KHeader& h = d.Header();
        if (uint64_t(h.Width()) * h.Height() > (1u << 20))
            return;
        SSink sink;
        const SLxJ2KArea area{0, 0, h.Width(), h.Height()};
        for (uint32_t c = 0; c < h.components.size(); ++c)
            sink.windows.push_back(
                LX_J2KComponentWindow(h, c, area, std::min(reduce, h.MaxReduce())));
        d.Decode(reduce, area, sink);
    } catch (const CLxJP2ErrorException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::QuietReports();
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0)
        Reply(data + 1, size - 1);
    else
        Codestream(data[0] / 2 % 4, data + 1, size - 1);
    return 0;
}
