// libFuzzer target of the check a side file's texts pass before a reader
// takes them into a document: namespace-well-formed XML in UTF-8, or a
// frame's custom data text around such XML. Every input is looked at in
// bounded time and memory; a well-formed text is always readable.
//
//   cmake --build build-fuzz --target fuzz_jp2_side_text fuzz_jp2_side_text_corpus
//   cd build-fuzz/tests/fuzz && ./fuzz_jp2_side_text corpora/fuzz_jp2_side_text
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SideFile.h"

namespace
{

constexpr size_t kMaxInput = 1u << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::QuietDiagnostics();
    if (size > kMaxInput)
        return 0;
    const bool wellFormed = LX_Jp2TextWellFormed(data, size);
    const bool readable = LX_Jp2SideTextReadable(data, size);
    if (wellFormed && !readable)
        abort();
    return 0;
}
