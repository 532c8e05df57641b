// The first open of a killed JPEG 2000 writer's file of 3 frames whose side
// file holds one frame text of 1, 8 and 32 MiB: the open reads, checks and
// takes the side file in and repairs the file. Goal: the time per MiB stays
// about the same (one pass over the side file, nothing quadratic); a 50 MB
// text once took about 100 s.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "jp2_document_writer.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SideFile.h"
#include "w32_system/LxUtf.h"

namespace
{

// The frames without records, as a killed writer leaves them, made once.
const std::string& Frames()
{
    static std::string bytes;
    if (!bytes.empty())
        return bytes;
    const char* tmp = getenv("TMPDIR");
    const std::string path =
        std::string(tmp ? tmp : "/tmp") + "/bench_side_file_" + std::to_string(getpid()) + ".jp2";
    jp2doc::DocumentOptions o;
    o.ownBoxes = false;
    jp2doc::WriteDocument(LX_Utf8ToUtf16(path.c_str()).c_str(), jp2doc::MakePicture(64, 48, 1, 8),
                          o);
    std::ifstream f(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    unlink(path.c_str());
    return bytes;
}

void Put(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

void BM_Jp2SideFileFirstOpen(benchmark::State& state)
{
    const size_t size = size_t(state.range(0)) << 20;
    const std::string text = std::string(jp2_generator_comment) +
                             "<MetadataSeq _SEQUENCE_INDEX=\"0\"><variant version=\"1.0\"><no_name "
                             "runtype=\"RLxPictureMetadata\"><sDescription runtype=\"CLxStringW\" "
                             "value=\"" +
                             std::string(size, 'x') + "\"/></no_name></variant></MetadataSeq>";
    const char* tmp = getenv("TMPDIR");
    const std::string path =
        std::string(tmp ? tmp : "/tmp") + "/bench_side_file_" + std::to_string(getpid()) + "_k.jp2";
    const std::u16string wide = LX_Utf8ToUtf16(path.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        Put(path, Frames());
        const int fd = open(path.c_str(), O_RDONLY);
        std::string side = LX_Jp2SideFileHeader(fd);
        close(fd);
        side += text;
        side.push_back('\0');
        Put(path + ".endmeta", side);
        state.ResumeTiming();
        try {
            CLxJP2InputFile reader(nullptr, wide.c_str());
            benchmark::DoNotOptimize(reader.WasRepairedInPlace());
        } catch (...) {
            state.SkipWithError("the open failed");
            break;
        }
    }
    unlink(path.c_str());
    unlink((path + ".endmeta").c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

} // namespace

BENCHMARK(BM_Jp2SideFileFirstOpen)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
