// libFuzzer target of the host's reading of a reply from the decoding
// program apart, in process: fuzz_jp2_apart starts a process for each
// codestream input, which leaves its reply path a small share of the runs.
// The input is fuzz_jp2_apart's with its first byte passed over, so that
// target's corpus seeds this one.
//
//   cmake --build build-fuzz --target fuzz_jp2_apart_reply fuzz_jp2_apart_corpus
//   cd build-fuzz/tests/fuzz && ./fuzz_jp2_apart_reply -max_len=4096 corpora/fuzz_jp2_apart
#include <cstddef>
#include <cstdint>

#include "fuzz/jp2_apart_reply_check.h"
#include "fuzz_quiet_reports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::QuietReports();
    if (size >= 1)
        apart_fuzz::Reply(data + 1, size - 1);
    return 0;
}
