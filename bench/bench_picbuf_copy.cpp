// The copy of a whole picture record, its lines contiguous or padded, side
// by side with memcpy of its bytes and with OpenCV's copyTo, on warm
// buffers that fit in the cache (1024 x 1024, 8 bits), and on 256 x 256
// ones, whose short lines show what a move a line costs above one move.
// Names: BM_PicBufCopy/<side>x<bits>/pad<bytes>/vs_<peer>.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"

namespace
{

enum class Peer { memcpy, opencv };

// Builds both pictures with a pitch of side + pad bytes, so 256 with pad 64 gives 320-byte lines
// and 81920 bytes in all. The destination starts filled with 1 and the reference with 2, so a line
// either copy leaves unwritten shows up in the comparison below.
void copyPicture(benchmark::State& state, uint32_t side, uint32_t pad, Peer peer)
{
    const uint32_t pitch = side + pad;
    const size_t bytes = size_t(pitch) * side;
    bench::LineBytes from(bytes), to(bytes, 1), ref(bytes, 2);
    for (size_t i = 0; i < bytes; ++i)
        from[i] = uint8_t(i * 7 + i / 1021);
    auto record = [&](bench::LineBytes& data) {
        return SLxPicBuf{side, side, pitch, 8, 1, uint32_t(bytes), data.data()};
    };
    SLxPicBuf src = record(from), dst = record(to);
    std::function<void()> reference;
#ifdef QUELVIX_HAVE_OPENCV
    bench::useOneCvThread();
    const cv::Mat cvFrom(static_cast<int>(side), static_cast<int>(side), CV_8UC1, from.data(),
                         pitch);
    cv::Mat cvTo(static_cast<int>(side), static_cast<int>(side), CV_8UC1, ref.data(), pitch);
    if (peer == Peer::opencv)
        reference = [&] { cvFrom.copyTo(cvTo); };
#endif
    if (peer == Peer::memcpy)
        reference = [&] {
            // Without padding the lines are contiguous and one move covers the whole buffer;
            // otherwise each line moves only its side bytes and the padding stays as filled.
            if (pad == 0) {
                std::memcpy(ref.data(), from.data(), bytes);
                return;
            }
            for (uint32_t y = 0; y < side; ++y)
                std::memcpy(ref.data() + size_t(y) * pitch, from.data() + size_t(y) * pitch, side);
        };
    // One untimed run of each side before the timed loop: a failing or differing copy ends the
    // benchmark with an error instead of a timing.
    if (CLxPicBufAPI::Copy(&dst, &src) != 0) {
        state.SkipWithError("the copy failed");
        return;
    }
    reference();
    // Only the first side bytes of each line are compared, since neither copy has to write the
    // padding.
    for (uint32_t y = 0; y < side; ++y)
        if (std::memcmp(to.data() + size_t(y) * pitch, ref.data() + size_t(y) * pitch, side) != 0) {
            state.SkipWithError("the copies differ");
            return;
        }
    bench::sideBySide(
        state, [&] { CLxPicBufAPI::Copy(&dst, &src); }, reference);
    // Counts picture bytes only, side × side per iteration, so padded and contiguous cases report
    // comparable rates.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(side) * side);
}

// Registers during static initialisation, giving names such as
// BM_PicBufCopy/256x8/pad64/vs_memcpy; the OpenCV peers exist only when OpenCV is built in.
const bool kRegistered = [] {
    for (const uint32_t side : {1024u, 256u})
        for (const uint32_t pad : {0u, 64u}) {
            const std::string base =
                "BM_PicBufCopy/" + std::to_string(side) + "x8/pad" + std::to_string(pad);
            benchmark::RegisterBenchmark((base + "/vs_memcpy").c_str(), copyPicture, side, pad,
                                         Peer::memcpy)
                ->Unit(benchmark::kMicrosecond);
#ifdef QUELVIX_HAVE_OPENCV
            benchmark::RegisterBenchmark((base + "/vs_opencv").c_str(), copyPicture, side, pad,
                                         Peer::opencv)
                ->Unit(benchmark::kMicrosecond);
#endif
        }
    return true;
}();

} // namespace
