// The host's reading of a program's reply, checked against what the header
// promised: every plane read must be the expected window with samples of
// its precision. Shared by the fuzz targets of decoding apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/jp2_apart_fuzz_input.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"

namespace apart_fuzz
{

// Aborts rather than asserting, so the check still holds in builds without assertions and the
// fuzzer records the input as a crash.
inline void Check(bool condition)
{
    if (!condition)
        abort();
}

// A reader over the bytes left after the header, handed to ReadReply as a plain function with the
// cursor as its user pointer. A request longer than what is left returns false and consumes
// nothing, so the reply reader sees the end of the bytes and never a partial read.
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

inline void Reply(const uint8_t* data, size_t size)
{
    std::vector<jp2_apart::SExpected> expected;
    // ReadExpected advances data and size past the components, so the cursor starts at the reply
    // itself; inputs too short for the header are dropped.
    if (!ReadExpected(data, size, expected))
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
        // Bounds of the promised precision, which ReadExpected keeps in 1 to 32: 8 bits signed
        // gives -128 to 127, and 8 bits unsigned gives 0 to 255.
        const int64_t lo = e.bSigned ? -(int64_t(1) << (e.iPrecision - 1)) : 0;
        const int64_t hi =
            e.bSigned ? (int64_t(1) << (e.iPrecision - 1)) - 1 : (int64_t(1) << e.iPrecision) - 1;
        for (uint32_t y = 0; y < planes[c].uiHeight; ++y)
            for (uint32_t x = 0; x < planes[c].uiWidth; ++x) {
                // Four-byte unsigned samples go through uint32_t, so a sample with its top bit
                // set, e.g. 0xFFFFFFFF, counts as 4294967295 and is checked against hi = 2^32 - 1.
                const int64_t v = e.uiBytes == 4 && !e.bSigned
                                      ? int64_t(uint32_t(planes[c].Sample(x, y)))
                                      : planes[c].Sample(x, y);
                Check(v >= lo && v <= hi);
            }
    }
}

} // namespace apart_fuzz
