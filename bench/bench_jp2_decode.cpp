// JPEG 2000 frames read by the JP2 reader beside bare OpenJPEG decoding the
// same codestream from memory, at the same thread count, the two alternating
// in one case: 2048 x 2048 lossless frames, one component of 12 bits (16 in
// memory) and three components of 8 bits, on one thread and on all cores.
// The reader should stay within 1.1 x the peer (counter ratio). Frames whose
// chroma is sub-sampled, marked sYCC or sRGB, on one thread: the reader
// repeats the chroma over the pixels and converts sYCC to B, G, R, which
// bare OpenJPEG leaves undone; it should stay within 1.05 x the peer.
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "bench_documents.h"
#include "bench_support.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"
#include "jp2_document_writer.h"
#include "jp2_subsampled_frames.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"

extern char** environ;

namespace
{

struct Fixture {
    std::string path;
    std::vector<uint8_t> codestream;
    uint32_t comps;
};

const Fixture& Frame(uint32_t comps)
{
    static std::unique_ptr<Fixture> fixtures[4];
    std::unique_ptr<Fixture>& f = fixtures[comps];
    if (!f) {
        f = std::make_unique<Fixture>();
        f->comps = comps;
        const jp2doc::Picture p =
            jp2doc::MakePicture(bench::kSide, bench::kSide, comps, comps == 1 ? 12 : 8, 3);
        f->codestream = jp2doc::Encode(p, {});
        f->path = "/tmp/quelvix_bench_jp2_" + std::to_string(getpid()) + "_" +
                  std::to_string(comps) + ".jp2";
        const std::u16string wide(f->path.begin(), f->path.end());
        jp2doc::WriteJp2(wide.c_str(), p, {f->codestream});
    }
    return *f;
}

struct Memory {
    const uint8_t* p;
    size_t size, pos;
};

OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* m = static_cast<Memory*>(user);
    if (m->pos >= m->size)
        return OPJ_SIZE_T(-1);
    n = std::min(n, m->size - m->pos);
    memcpy(buffer, m->p + m->pos, n);
    m->pos += n;
    return n;
}
OPJ_OFF_T Skip(OPJ_OFF_T n, void* user)
{
    auto* m = static_cast<Memory*>(user);
    m->pos += size_t(n);
    return n;
}
OPJ_BOOL Seek(OPJ_OFF_T n, void* user)
{
    static_cast<Memory*>(user)->pos = size_t(n);
    return OPJ_TRUE;
}

// OpenJPEG's decoding of the codestream; null on failure.
opj_image_t* DecodeWithOpenJpeg(const std::vector<uint8_t>& codestream, int threads)
{
    Memory m{codestream.data(), codestream.size(), 0};
    opj_stream_t* stream = opj_stream_create(1 << 20, OPJ_TRUE);
    opj_stream_set_read_function(stream, Read);
    opj_stream_set_skip_function(stream, Skip);
    opj_stream_set_seek_function(stream, Seek);
    opj_stream_set_user_data(stream, &m, nullptr);
    opj_stream_set_user_data_length(stream, m.size);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t dp;
    opj_set_default_decoder_parameters(&dp);
    opj_setup_decoder(codec, &dp);
    if (threads > 1)
        opj_codec_set_threads(codec, threads);
    opj_image_t* image = nullptr;
    if (!opj_read_header(stream, codec, &image) || !opj_decode(codec, stream, image) ||
        !opj_end_decompress(codec, stream)) {
        opj_image_destroy(image);
        image = nullptr;
    }
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return image;
}

// Whether the reader's frame holds OpenJPEG's samples: a pixel's last
// sample is component 0.
bool SameSamples(const std::vector<uint8_t>& frame, uint32_t stride, const opj_image_t* image)
{
    if (!image || image->numcomps == 0)
        return false;
    const uint32_t comps = image->numcomps, w = image->comps[0].w, h = image->comps[0].h;
    const uint32_t bytes = image->comps[0].prec > 8 ? 2 : 1;
    for (uint32_t c = 0; c < comps; ++c)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p =
                    frame.data() + size_t(y) * stride + (size_t(x) * comps + comps - 1 - c) * bytes;
                const uint32_t ours = bytes == 2 ? uint32_t(p[0] | p[1] << 8) : p[0];
                if (int32_t(ours) != image->comps[c].data[size_t(y) * w + x])
                    return false;
            }
    return true;
}

// Arguments: components, all cores (1) or one thread (0). One thread is set
// for the case only: the all-cores cases after it run on all cores.
void BM_Jp2Reader_vs_OpenJpeg(benchmark::State& state)
{
    const Fixture& f = Frame(uint32_t(state.range(0)));
    std::unique_ptr<bench::CThreadsVariable> oneThread;
    if (state.range(1) == 0)
        oneThread = std::make_unique<bench::CThreadsVariable>(1);
    const int threads = LX_J2KDecodeThreads(uint64_t(1) << 30);
    const std::u16string wide(f.path.begin(), f.path.end());
    auto* reader = new CLxJP2InputFile(nullptr, wide.c_str());
    reader->AddRef();
    SLxImageAttributes a{};
    reader->GetImageAttributes(a);
    std::vector<uint8_t> frame(size_t(a.uiWidthBytes) * a.uiHeight, 1);
    bool ok = true;
    bench::sideBySide(
        state, [&] { ok = reader->GetImageData(0, frame.data(), 0, 0) == 0 && ok; },
        [&] {
            opj_image_t* image = DecodeWithOpenJpeg(f.codestream, threads);
            ok = image && ok;
            benchmark::DoNotOptimize(image);
            opj_image_destroy(image);
        });
    opj_image_t* image = DecodeWithOpenJpeg(f.codestream, threads);
    if (!ok || !SameSamples(frame, a.uiWidthBytes, image))
        state.SkipWithError("a decoding failed or the two differ");
    opj_image_destroy(image);
    reader->Release();
    state.counters["threads"] = threads;
    bench::countFramePixels(state);
}

// Arguments: components, all cores (1) or one thread (0).
void Cases(benchmark::internal::Benchmark* b)
{
    for (int comps : {1, 3})
        for (int all : {0, 1})
            b->Args({comps, all});
    // A fixed count: repetitions that chose different counts cannot be
    // aggregated with random interleaving.
    b->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_Jp2Reader_vs_OpenJpeg)->Apply(Cases);

namespace
{

// Luma whole, both chroma components sub-sampled dx x dy, without the
// colour transform (as opj_compress writes such files), marked sYCC or sRGB.
struct SubsampledFixture {
    std::string path;
    std::vector<uint8_t> codestream;
};

const SubsampledFixture& Subsampled(uint32_t dx, uint32_t dy, bool sycc, int precision)
{
    static std::map<std::tuple<uint32_t, uint32_t, bool, int>, SubsampledFixture> fixtures;
    SubsampledFixture& f = fixtures[{dx, dy, sycc, precision}];
    if (f.path.empty()) {
        jp2doc::Picture p = jp2doc::MakePicture(bench::kSide, bench::kSide, 3, precision, 5);
        p.sub = {{1, 1}, {dx, dy}, {dx, dy}};
        f.codestream = jp2doc::Encode(p, {});
        f.path = "/tmp/quelvix_bench_jp2_" + std::to_string(getpid()) + "_sub" +
                 std::to_string(dx) + "x" + std::to_string(dy) + (sycc ? "_sycc_" : "_srgb_") +
                 std::to_string(precision) + ".jp2";
        const std::u16string wide(f.path.begin(), f.path.end());
        if (!jp2doc::WriteJp2As(wide.c_str(), p, f.codestream, sycc ? eJp2sYCC : eJp2sRGB))
            f.codestream.clear();
    }
    return f;
}

// Arguments: chroma sub-sampling dx and dy, sYCC (1) or sRGB (0), bits.
// One thread.
void BM_Jp2SubsampledReader_vs_OpenJpeg(benchmark::State& state)
{
    const bool sycc = state.range(2) != 0;
    const SubsampledFixture& f =
        Subsampled(uint32_t(state.range(0)), uint32_t(state.range(1)), sycc, int(state.range(3)));
    const bench::CThreadsVariable oneThread(1);
    const std::u16string wide(f.path.begin(), f.path.end());
    auto* reader = new CLxJP2InputFile(nullptr, wide.c_str());
    reader->AddRef();
    SLxImageAttributes a{};
    reader->GetImageAttributes(a);
    std::vector<uint8_t> frame(size_t(a.uiWidthBytes) * a.uiHeight, 1);
    bool ok = !f.codestream.empty();
    bench::sideBySide(
        state, [&] { ok = reader->GetImageData(0, frame.data(), 0, 0) == 0 && ok; },
        [&] {
            opj_image_t* image = DecodeWithOpenJpeg(f.codestream, 1);
            ok = image && ok;
            benchmark::DoNotOptimize(image);
            opj_image_destroy(image);
        });
    opj_image_t* image = DecodeWithOpenJpeg(f.codestream, 1);
    if (!ok || !image || jp2doc::ExpectedColourFrame(image, sycc, a.uiWidthBytes) != frame)
        state.SkipWithError("a decoding failed or the two differ");
    opj_image_destroy(image);
    reader->Release();
    bench::countFramePixels(state);
}

} // namespace

BENCHMARK(BM_Jp2SubsampledReader_vs_OpenJpeg)
    ->ArgNames({"dx", "dy", "sycc", "bits"})
    ->Args({2, 2, 1, 8})
    ->Args({2, 1, 1, 8})
    ->Args({2, 2, 0, 8})
    ->Args({2, 2, 1, 12})
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace
{

// As a user meets it: the document opened by its path, its frame read and
// the document released, beside bare OpenJPEG decoding the same file. The
// arguments are those of the reader's case above.
void BM_Jp2SubsampledDocument_vs_OpenJpegFile(benchmark::State& state)
{
    const bool sycc = state.range(2) != 0;
    const SubsampledFixture& f =
        Subsampled(uint32_t(state.range(0)), uint32_t(state.range(1)), sycc, int(state.range(3)));
    const bench::CThreadsVariable oneThread(1);
    const std::u16string wide(f.path.begin(), f.path.end());
    const size_t stride =
        (size_t(bench::kSide) * 3 * (state.range(3) > 8 ? 2 : 1) + 3) & ~size_t(3);
    std::vector<uint8_t> frame(stride * bench::kSide, 1);
    bool ok = !f.codestream.empty();
    bench::sideBySide(
        state,
        [&] {
            IJp2InputFile* document = CreateJp2InputFile(wide.c_str());
            ok = document && document->GetImage(0, frame.data()) && ok;
            if (document)
                document->Release();
        },
        [&] {
            opj_image_t* image = jp2doc::DecodeFile(f.path, OPJ_CODEC_JP2);
            ok = image && ok;
            benchmark::DoNotOptimize(image);
            opj_image_destroy(image);
        });
    opj_image_t* image = jp2doc::DecodeFile(f.path, OPJ_CODEC_JP2);
    if (!ok || !image || jp2doc::ExpectedColourFrame(image, sycc, uint32_t(stride)) != frame)
        state.SkipWithError("a decoding failed or the two differ");
    opj_image_destroy(image);
    bench::countFramePixels(state);
}

} // namespace

BENCHMARK(BM_Jp2SubsampledDocument_vs_OpenJpegFile)
    ->ArgNames({"dx", "dy", "sycc", "bits"})
    ->Args({2, 2, 1, 8})
    ->Args({2, 1, 1, 8})
    ->Args({2, 2, 0, 8})
    ->Args({2, 2, 1, 12})
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace
{

// A 4096 x 4096 grey frame in 4,096 tiles of 64 x 64, in a JP2 file.
const std::string& ManyTiles()
{
    static std::string path;
    if (path.empty()) {
        const jp2doc::Picture p = jp2doc::MakePicture(4096, 4096, 1, 8, 7);
        jp2doc::EncodeOptions o;
        o.tileWidth = o.tileHeight = 64;
        const std::string file =
            "/tmp/quelvix_bench_jp2_" + std::to_string(getpid()) + "_tiles.jp2";
        const std::u16string wide(file.begin(), file.end());
        if (jp2doc::WriteJp2(wide.c_str(), p, {jp2doc::Encode(p, o)}))
            path = file;
    }
    return path;
}

// Bare OpenJPEG reading the 64 x 64 area at (x, y) of the JP2 file.
bool OpenJpegArea(const std::string& path, uint32_t x, uint32_t y)
{
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_dparameters_t dp;
    opj_set_default_decoder_parameters(&dp);
    opj_setup_decoder(codec, &dp);
    opj_image_t* image = nullptr;
    const bool ok = stream && opj_read_header(stream, codec, &image) &&
                    opj_set_decode_area(codec, image, int32_t(x), int32_t(y), int32_t(x + 64),
                                        int32_t(y + 64)) &&
                    opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return ok;
}

// Argument: a reader opened for the region (1) or kept open (0). One
// 64 x 64 region of the 4,096-tile file on one thread, beside bare OpenJPEG
// opening the same file for the same area. The open walks every tile-part
// header once, for the end marker and the code-block coding, and the first
// decoding takes what it learned and the decoder that read the header.
void BM_Jp2RegionOfManyTiles_vs_OpenJpeg(benchmark::State& state)
{
    const bool open = state.range(0) != 0;
    const std::string& path = ManyTiles();
    const bench::CThreadsVariable oneThread(1);
    const std::u16string wide(path.begin(), path.end());
    CLxJP2InputFile* kept = nullptr;
    if (!open) {
        kept = new CLxJP2InputFile(nullptr, wide.c_str());
        kept->AddRef();
    }
    std::vector<uint8_t> region(64 * 64, 1);
    const uint32_t x = 2048 + 64 * 3, y = 1024 + 64 * 5;
    bool ok = !path.empty();
    bench::sideBySide(
        state,
        [&] {
            CLxJP2InputFile* reader = kept;
            if (open) {
                reader = new CLxJP2InputFile(nullptr, wide.c_str());
                reader->AddRef();
            }
            ok = reader->GetImageRegionScaled(0, 4096, 4096, x, y, 64, 64, region.data(), 0, 0) ==
                     0 &&
                 ok;
            if (open)
                reader->Release();
        },
        [&] { ok = OpenJpegArea(path, x, y) && ok; });
    if (kept)
        kept->Release();
    if (!ok)
        state.SkipWithError("a decoding failed");
}

} // namespace

BENCHMARK(BM_Jp2RegionOfManyTiles_vs_OpenJpeg)
    ->ArgNames({"open"})
    ->Arg(1)
    ->Arg(0)
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace
{

// MiB of /proc/self/status's VmRSS and of the C library's heap in use.
void MemoryMiB(double& resident, double& heap)
{
    resident = -1.0;
    if (FILE* status = fopen("/proc/self/status", "re")) {
        char line[256];
        while (fgets(line, sizeof line, status))
            if (strncmp(line, "VmRSS:", 6) == 0)
                resident = atof(line + 6) / 1024.0;
        fclose(status);
    }
    const struct mallinfo2 m = mallinfo2();
    heap = double(m.uordblks + m.hblkhd) / double(1 << 20);
}

// What `readers` readers of the 4,096-tile file hold from their open to
// their first decoding (a 64 x 64 region each, one thread), in a fresh
// child process: counters open_rss_MiB and open_heap_MiB for all of them
// opened, decoded_rss_MiB and decoded_heap_MiB after each decoded once,
// against the process before the first open. A program that opens a list
// of files for their metadata pays the first pair.
void BM_Jp2ReadersMemoryToFirstDecoding(benchmark::State& state)
{
    const int readers = int(state.range(0));
    const std::string& path = ManyTiles();
    const std::u16string wide(path.begin(), path.end());
    double figures[4] = {};
    bool ok = !path.empty();
    for (auto _ : state) {
        int fds[2];
        if (!ok || pipe(fds) != 0) {
            ok = false;
            break;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            const bench::CThreadsVariable oneThread(1);
            double rss0 = 0, heap0 = 0, rss = 0, heap = 0, out[4] = {};
            MemoryMiB(rss0, heap0);
            std::vector<CLxJP2InputFile*> open;
            for (int i = 0; i < readers; ++i) {
                open.push_back(new CLxJP2InputFile(nullptr, wide.c_str()));
                open.back()->AddRef();
            }
            MemoryMiB(rss, heap);
            out[0] = rss - rss0;
            out[1] = heap - heap0;
            std::vector<uint8_t> region(64 * 64);
            bool decoded = true;
            for (CLxJP2InputFile* reader : open)
                decoded = reader->GetImageRegionScaled(0, 4096, 4096, 1024, 2048, 64, 64,
                                                       region.data(), 0, 0) == 0 &&
                          decoded;
            MemoryMiB(rss, heap);
            out[2] = rss - rss0;
            out[3] = heap - heap0;
            for (CLxJP2InputFile* reader : open)
                reader->Release();
            const bool written = write(fds[1], out, sizeof out) == ssize_t(sizeof out);
            _exit(decoded && written ? 0 : 1);
        }
        close(fds[1]);
        const bool read =
            child > 0 && ::read(fds[0], figures, sizeof figures) == ssize_t(sizeof figures);
        close(fds[0]);
        int status = 0;
        if (child > 0)
            waitpid(child, &status, 0);
        ok = read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!ok)
        state.SkipWithError("a reader failed");
    state.counters["open_rss_MiB"] = figures[0];
    state.counters["open_heap_MiB"] = figures[1];
    state.counters["decoded_rss_MiB"] = figures[2];
    state.counters["decoded_heap_MiB"] = figures[3];
}

} // namespace

BENCHMARK(BM_Jp2ReadersMemoryToFirstDecoding)
    ->ArgNames({"readers"})
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace
{

// The public 20 x 20 HTJ2K codestream, decoded whole by the program apart
// (as every HTJ2K frame is where OpenJPEG stops the process on damaged
// ones) beside the same decoder in this process: the difference is what the
// process costs a frame (counter apart_ms_extra; it should stay below 10).
void BM_Jp2HighThroughputApart_vs_Here(benchmark::State& state)
{
    std::ifstream in(std::string(LXBENCH_PUBLIC_CODESTREAMS) + "/byte_causal.jhc",
                     std::ios::binary);
    const std::vector<uint8_t> cs((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    struct Sink : jp2_block_sink {
        void Block(const std::vector<SLxJ2KPlane>& planes) override
        {
            benchmark::DoNotOptimize(planes.data());
        }
    } sink;
    bool ok = !cs.empty();
    const auto decode = [&](bool apart) {
        try {
            jp2_decoder d;
            d.Open(cs.data(), cs.size(), 1);
            if (apart)
                d.Decode(0, {0, 0, 20, 20}, sink);
            else
                d.DecodeHere(0, {0, 0, 20, 20}, sink);
        } catch (const CLxJP2ErrorException&) {
            ok = false;
        }
    };
    bench::sideBySide(
        state, [&] { decode(true); }, [&] { decode(false); });
    if (!ok)
        state.SkipWithError("a decoding failed");
    state.counters["apart_ms_extra"] = state.counters["sdk_ms"] - state.counters["ref_ms"];
}

// The floor of every start on this machine: an empty program (/bin/true)
// started the same way and waited for.
void BM_Jp2ApartFloor_EmptyProgram(benchmark::State& state)
{
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        int status = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid) {
            state.SkipWithError("/bin/true cannot be started");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_Jp2ApartFloor_EmptyProgram)
    ->Iterations(51)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Jp2HighThroughputApart_vs_Here)
    ->Iterations(51)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace
{

// A 3906 x 2602 RGB frame, lossy (9/7, one layer at 20:1), one tile, in a
// JP2 file.
const std::string& LargeLossy()
{
    static std::string path;
    if (path.empty()) {
        const jp2doc::Picture p = jp2doc::MakePicture(3906, 2602, 3, 8, 9);
        jp2doc::EncodeOptions o;
        o.irreversible = true;
        o.rate = 20;
        const std::string file =
            "/tmp/quelvix_bench_jp2_" + std::to_string(getpid()) + "_lossy.jp2";
        const std::u16string wide(file.begin(), file.end());
        if (jp2doc::WriteJp2(wide.c_str(), p, {jp2doc::Encode(p, o)}))
            path = file;
    }
    return path;
}

// Argument: all cores (1) or one thread (0). A 256 x 256 region of the
// large lossy frame, read through a kept reader, beside the whole frame:
// the region is decoded as its area grown by the wavelet's reach over the
// levels and cut, so that it is the whole frame's cut. A viewer's tile
// should cost a small part of the frame (counter ratio).
void BM_Jp2LossyRegion_vs_WholeFrame(benchmark::State& state)
{
    const std::string& path = LargeLossy();
    std::unique_ptr<bench::CThreadsVariable> oneThread;
    if (state.range(0) == 0)
        oneThread = std::make_unique<bench::CThreadsVariable>(1);
    const std::u16string wide(path.begin(), path.end());
    auto* reader = new CLxJP2InputFile(nullptr, wide.c_str());
    reader->AddRef();
    SLxImageAttributes a{};
    reader->GetImageAttributes(a);
    const uint32_t x = 1800, y = 1100, side = 256, stride = side * 3;
    std::vector<uint8_t> region(size_t(stride) * side, 1);
    std::vector<uint8_t> frame(size_t(a.uiWidthBytes) * a.uiHeight, 1);
    bool ok = !path.empty();
    bench::sideBySide(
        state,
        [&] {
            ok = reader->GetImageRegionScaled(0, a.uiWidth, a.uiHeight, x, y, side, side,
                                              region.data(), 0, 0) == 0 &&
                 ok;
        },
        [&] { ok = reader->GetImageData(0, frame.data(), 0, 0) == 0 && ok; });
    for (uint32_t r = 0; ok && r < side; ++r)
        ok = memcmp(&region[size_t(r) * stride], &frame[size_t(y + r) * a.uiWidthBytes + x * 3],
                    stride) == 0;
    if (!ok)
        state.SkipWithError("a decoding failed or the region is not the frame's cut");
    reader->Release();
}

} // namespace

BENCHMARK(BM_Jp2LossyRegion_vs_WholeFrame)
    ->ArgNames({"all"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
