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
#include "fuzz/jp2_apart_reply_check.h"
#include "fuzz_quiet_reports.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"

namespace
{

using apart_fuzz::Check;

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
        apart_fuzz::Reply(data + 1, size - 1);
    else
        Codestream(data[0] / 2 % 4, data + 1, size - 1);
    return 0;
}
