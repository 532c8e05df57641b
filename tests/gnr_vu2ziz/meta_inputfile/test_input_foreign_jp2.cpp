// JPEG 2000 files of other encoders through the document interface: what
// GetImageInfo says and every sample GetImage delivers, checked against
// opj_decompress. The files are made here: opj_compress (sub-sampling,
// image origin, tiles, RGBA and grey + alpha PNG input), the codec library
// itself for signed samples (opj_compress 2.5 reads signed PGX and raw input
// wrong), and our own box layer around codestreams where a case needs its
// boxes (a palette, a "cdef" with an opacity channel, none at all).
#include <gtest/gtest.h>

#include <openjpeg.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_vu2ziz/document_test_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Header.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2CodecInternal.h"
#include "mul_imageformat/gnr_imageformat_jp2/jp2_foreign_files.h"
#include "mul_imageformat/gnr_imageformat_jp2/jp2_subsampled_frames.h"
#include "mul_imageformat/gnr_imageformat_jp2/jp2_test_support.h"
#include "test_support.h"

using namespace lxtest_vu2ziz;
using namespace jp2test;

namespace
{

const uint8_t kPattern = 0xA7;

// One component as opj_decompress delivers it.
struct OracleComponent {
    uint32_t width = 0, height = 0, precision = 0;
    bool isSigned = false;
    std::vector<int32_t> samples;
};

// opj_decompress's components of the file (only component k when k >= 0),
// from its raw output: planar, little-endian.
bool Oracle(const std::filesystem::path& file, int k, std::vector<OracleComponent>& out)
{
    const std::filesystem::path raw =
        file.parent_path() / (file.stem().string() + "_" + std::to_string(k) + ".raw");
    const std::string report =
        CaptureOutput("opj_decompress -i " + file.string() +
                      (k >= 0 ? " -c " + std::to_string(k) : "") + " -o " + raw.string() + " 2>&1");
    const Bytes bytes = ReadFile(raw);
    const std::regex line("Component ([0-9]+) characteristics: ([0-9]+)x([0-9]+)x([0-9]+) "
                          "(signed|unsigned)");
    size_t at = 0;
    for (auto it = std::sregex_iterator(report.begin(), report.end(), line);
         it != std::sregex_iterator(); ++it) {
        OracleComponent c;
        c.width = uint32_t(std::stoul((*it)[2]));
        c.height = uint32_t(std::stoul((*it)[3]));
        c.precision = uint32_t(std::stoul((*it)[4]));
        c.isSigned = (*it)[5] == "signed";
        const size_t bytesPer = c.precision > 8 ? 2 : 1;
        for (size_t i = 0; i < size_t(c.width) * c.height; ++i, at += bytesPer) {
            if (at + bytesPer > bytes.size())
                return false;
            int32_t v = bytesPer == 2 ? (bytes[at + 1] << 8 | bytes[at]) : bytes[at];
            // Signed samples come as their low `precision` bits.
            if (c.isSigned) {
                const int32_t half = int32_t(1) << (c.precision - 1);
                v = ((v & (2 * half - 1)) ^ half) - half;
            }
            c.samples.push_back(v);
        }
        out.push_back(std::move(c));
    }
    return !out.empty() && at == bytes.size();
}

// The main header's facts our box layer writes into "ihdr".
struct Siz {
    uint32_t width = 0, height = 0;
    std::vector<std::pair<int, bool>> components; // precision, signed
};

Siz ReadSiz(const Bytes& cs)
{
    Siz s;
    auto u32 = [&](size_t at) { return GetU32(cs, at); };
    s.width = u32(8) - u32(16);
    s.height = u32(12) - u32(20);
    const uint32_t n = uint32_t(cs[40] << 8 | cs[41]);
    for (uint32_t c = 0; c < n; ++c) {
        const uint8_t ssiz = cs[42 + 3 * c];
        s.components.emplace_back((ssiz & 0x7F) + 1, (ssiz & 0x80) != 0);
    }
    return s;
}

// A codestream in a JP2 file written by our box layer.
void Wrap(const Bytes& cs, const std::filesystem::path& out, ELxJP2ColourSpace space,
          int opacity = -1)
{
    const Siz siz = ReadSiz(cs);
    jp2_file_target target;
    target.open(LX_Utf8ToUtf16(out.string().c_str()).c_str());
    target.access_dimensions()->init(siz.height, siz.width, uint32_t(siz.components.size()), false);
    for (size_t c = 0; c < siz.components.size(); ++c)
        target.access_dimensions()->set_precision(uint32_t(c), siz.components[c].first,
                                                  siz.components[c].second);
    target.access_colour()->init(space);
    target.access_resolution()->init(1.0f);
    if (opacity >= 0)
        target.access_channels()->set_pair(jp2_opacity, 0, opacity, -1);
    ASSERT_TRUE(target.write(cs.data(), int32_t(cs.size())));
    ASSERT_TRUE(target.close());
}

// How a plain file carries its codestream, as other encoders and
// transports leave it: in one or more "jp2c" boxes (the same codestream
// each time), with bytes after its end marker (zero unless said), edited
// first.
struct Carriage {
    int copies = 1;
    size_t padding = 0;
    std::function<Bytes(Bytes)> edit;
    uint8_t padValue = 0;
};

// A codestream in the plainest boxes: "ihdr" and an enumerated "colr",
// no "cdef" (our box layer would describe every component).
void WritePlain(Bytes cs, const std::filesystem::path& file, uint32_t enumcs, const Carriage& how)
{
    if (how.edit)
        cs = how.edit(cs);
    const Siz siz = ReadSiz(cs);
    for (size_t i = 0; i < how.padding; ++i)
        cs.push_back(uint8_t(how.padValue + i * 0x5B));
    Bytes out = Cat({Signature(), FileType(),
                     Box("jp2h", Cat({Ihdr(siz.height, siz.width, uint16_t(siz.components.size()),
                                           uint8_t(siz.components[0].first - 1)),
                                      ColrEnum(enumcs)}))});
    for (int i = 0; i < how.copies; ++i)
        out = Cat({out, Box("jp2c", cs)});
    WriteFile(file, out);
}

std::function<void(const std::filesystem::path&, std::filesystem::path&)>
Plain(std::function<void(const std::filesystem::path&)> input, std::string in, std::string options,
      uint32_t enumcs, Carriage how = {})
{
    return [=](const std::filesystem::path& dir, std::filesystem::path& file) {
        input(dir);
        ASSERT_TRUE(RunQuiet("opj_compress -i " + (dir / in).string() + " -o " +
                             (dir / "cs.j2k").string() + " " + options) == 0);
        file = dir / "f.jp2";
        WritePlain(ReadFile(dir / "cs.j2k"), file, enumcs, how);
    };
}

// The public test codestreams of tests/fixtures/jp2.
std::function<void(const std::filesystem::path&, std::filesystem::path&)>
SharedCodestream(std::string name, uint32_t enumcs, Carriage how = {})
{
    return [=](const std::filesystem::path& dir, std::filesystem::path& file) {
        const std::filesystem::path source =
            std::filesystem::path(LXTEST_PUBLIC_CODESTREAMS) / name;
        file = dir / "f.jp2";
        WritePlain(ReadFile(source), file, enumcs, how);
    };
}

// A public JP2 file of tests/fixtures/jp2 as it is.
std::function<void(const std::filesystem::path&, std::filesystem::path&)>
SharedFile(std::string name)
{
    return [=](const std::filesystem::path& dir, std::filesystem::path& file) {
        file = dir / "f.jp2";
        WriteFile(file, ReadFile(std::filesystem::path(LXTEST_PUBLIC_CODESTREAMS) / name));
        std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
    };
}

// Grey samples made by the codec library itself (signed or deep ones).
void EncodeGrey(const std::filesystem::path& out, uint32_t w, uint32_t h, uint32_t precision,
                bool isSigned)
{
    opj_image_cmptparm_t parm{};
    parm.dx = parm.dy = 1;
    parm.w = w;
    parm.h = h;
    parm.prec = precision;
    parm.sgnd = isSigned;
    opj_image_t* image = opj_image_create(1, &parm, OPJ_CLRSPC_GRAY);
    ASSERT_NE(image, nullptr);
    image->x1 = w;
    image->y1 = h;
    const int64_t range = int64_t(1) << precision;
    for (uint32_t i = 0; i < w * h; ++i) {
        const int64_t v = (int64_t(i) * 2654435761u) % range;
        image->comps[0].data[i] = int32_t(isSigned ? v - range / 2 : v);
    }
    // Both ends of the range.
    image->comps[0].data[0] = int32_t(isSigned ? -range / 2 : 0);
    image->comps[0].data[1] = int32_t(isSigned ? range / 2 - 1 : range - 1);
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.numresolution = 2;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_setup_encoder(codec, &p, image);
    opj_stream_t* stream = opj_stream_create_default_file_stream(out.string().c_str(), OPJ_FALSE);
    const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    ASSERT_TRUE(ok);
}

void Pgm(const std::filesystem::path& out, uint32_t w, uint32_t h, uint32_t maxval,
         const std::function<uint32_t(uint32_t)>& value)
{
    std::string header =
        "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + std::to_string(maxval) + "\n";
    Bytes b(header.begin(), header.end());
    for (uint32_t i = 0; i < w * h; ++i) {
        const uint32_t v = value(i) % (maxval + 1);
        if (maxval > 255)
            b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    WriteFile(out, b);
}

void Ppm(const std::filesystem::path& out, uint32_t w, uint32_t h)
{
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes b(header.begin(), header.end());
    for (uint32_t i = 0; i < w * h * 3; ++i)
        b.push_back(uint8_t((i * 37 + i / 11) & 0xFF));
    WriteFile(out, b);
}

// A PNG of Pillow's mode ("RGBA", "LA").
bool Png(const std::filesystem::path& out, const char* mode, uint32_t w, uint32_t h)
{
    const std::string script = "import sys\nfrom PIL import Image\nmode = '" + std::string(mode) +
                               "'\nw, h = " + std::to_string(w) + ", " + std::to_string(h) +
                               "\nn = w * h * len(mode)\n"
                               "data = bytes((i * 37 + i // 11) & 255 for i in range(n))\n"
                               "Image.frombytes(mode, (w, h), data).save(sys.argv[1])\n";
    const auto py = out.parent_path() / "png.py";
    WriteFile(py, Bytes(script.begin(), script.end()));
    return RunQuiet("/usr/bin/python3 " + py.string() + " " + out.string()) == 0;
}

bool Compress(const std::filesystem::path& in, const std::filesystem::path& out,
              const std::string& options)
{
    return RunQuiet("opj_compress -i " + in.string() + " -o " + out.string() + " " + options) == 0;
}

// What one image must be: its memory samples, each from an oracle
// component, which covers the image through its sub-sampling from the
// image origin.
struct Image {
    std::vector<int> samples;
};

struct Sub {
    uint32_t dx = 1, dy = 1;
};

using Maker = std::function<void(const std::filesystem::path& dir, std::filesystem::path& file)>;

struct ForeignCase {
    ForeignCase(const char* n, Maker m, uint32_t i, uint32_t w, uint32_t h, uint32_t c, uint32_t b,
                std::vector<Image> e, bool per = false, uint32_t x = 0, uint32_t y = 0,
                std::vector<Sub> s = {})
        : name(n), make(std::move(m)), images(i), width(w), height(h), comps(c), bits(b),
          expected(std::move(e)), perComponent(per), x0(x), y0(y), sub(std::move(s))
    {
    }
    const char* name;
    // Makes the file (fatal failures when a tool fails).
    Maker make;
    // GetImageInfo; images 0: CreateJp2InputFile refuses the file.
    uint32_t images, width, height, comps, bits;
    std::vector<Image> expected;
    // Oracle: component by component (no colour guessing), or whole.
    bool perComponent = false;
    uint32_t x0 = 0, y0 = 0;
    std::vector<Sub> sub; // per oracle component; empty: 1 x 1
    // sYCC: the oracle's components, converted as the reader documents it
    // (opj_decompress truncates where the reader rounds).
    bool sycc = false;
};

ForeignCase Sycc(ForeignCase c)
{
    c.sycc = true;
    c.perComponent = true;
    return c;
}

// The reader's frame of three sYCC components as opj_decompress gave them.
Bytes SyccExpected(const ForeignCase& c, const std::vector<OracleComponent>& oracle,
                   uint32_t stride)
{
    if (oracle.size() != 3)
        return {};
    opj_image_cmptparm_t parms[3] = {};
    for (uint32_t k = 0; k < 3; ++k) {
        parms[k].dx = k < c.sub.size() ? c.sub[k].dx : 1;
        parms[k].dy = k < c.sub.size() ? c.sub[k].dy : 1;
        parms[k].w = oracle[k].width;
        parms[k].h = oracle[k].height;
        parms[k].prec = oracle[k].precision;
    }
    opj_image_t* image = opj_image_create(3, parms, OPJ_CLRSPC_SYCC);
    if (!image)
        return {};
    image->x1 = c.width;
    image->y1 = c.height;
    for (uint32_t k = 0; k < 3; ++k)
        std::copy(oracle[k].samples.begin(), oracle[k].samples.end(), image->comps[k].data);
    Bytes out = jp2doc::ExpectedColourFrame(image, true, stride);
    opj_image_destroy(image);
    return out;
}

// The image as the oracle's components say, rows padded to 4 bytes.
Bytes Expected(const ForeignCase& c, const Image& image, const std::vector<OracleComponent>& oracle,
               uint32_t bits)
{
    const uint32_t n = uint32_t(image.samples.size());
    const uint32_t bytes = bits / 8;
    const uint32_t stride = CLxPicBufAPI::CalcWidthBytes(c.width, bits, n, 4);
    Bytes out(size_t(stride) * c.height, 0);
    for (uint32_t s = 0; s < n; ++s) {
        const uint32_t k = uint32_t(image.samples[s]);
        const OracleComponent& o = oracle.at(k);
        const Sub sub = k < c.sub.size() ? c.sub[k] : Sub{};
        const uint32_t firstX = (c.x0 + sub.dx - 1) / sub.dx, firstY = (c.y0 + sub.dy - 1) / sub.dy;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                const int64_t sx = std::clamp<int64_t>(int64_t((c.x0 + x) / sub.dx) - firstX, 0,
                                                       int64_t(o.width) - 1);
                const int64_t sy = std::clamp<int64_t>(int64_t((c.y0 + y) / sub.dy) - firstY, 0,
                                                       int64_t(o.height) - 1);
                int64_t v = o.samples[size_t(sy) * o.width + size_t(sx)];
                if (o.isSigned)
                    v += int64_t(1) << (o.precision - 1);
                uint8_t* p = &out[size_t(y) * stride + (size_t(x) * n + s) * bytes];
                p[0] = uint8_t(v);
                if (bytes == 2)
                    p[1] = uint8_t(v >> 8);
            }
    }
    return out;
}

std::function<void(const std::filesystem::path&, std::filesystem::path&)>
FromPgm(uint32_t w, uint32_t h, uint32_t maxval, std::string options)
{
    return [=](const std::filesystem::path& dir, std::filesystem::path& file) {
        Pgm(dir / "in.pgm", w, h, maxval, [](uint32_t i) { return i * 2654435761u >> 7; });
        file = dir / "f.jp2";
        ASSERT_TRUE(Compress(dir / "in.pgm", file, options));
    };
}

// A codestream of opj_compress in our boxes.
std::function<void(const std::filesystem::path&, std::filesystem::path&)>
Wrapped(std::function<void(const std::filesystem::path&)> input, std::string in,
        std::string options, ELxJP2ColourSpace space, int opacity = -1)
{
    return [=](const std::filesystem::path& dir, std::filesystem::path& file) {
        input(dir);
        ASSERT_TRUE(Compress(dir / in, dir / "cs.j2k", options));
        file = dir / "f.jp2";
        Wrap(ReadFile(dir / "cs.j2k"), file, space, opacity);
    };
}

std::function<void(const std::filesystem::path&)> RawInput(uint32_t bytes)
{
    return [=](const std::filesystem::path& dir) {
        Bytes b(bytes);
        for (uint32_t i = 0; i < bytes; ++i)
            b[i] = uint8_t((i * 2654435761u) >> 13);
        WriteFile(dir / "in.raw", b);
    };
}

std::function<void(const std::filesystem::path&)> PngInput(const char* mode, uint32_t w, uint32_t h)
{
    return [=](const std::filesystem::path& dir) { ASSERT_TRUE(Png(dir / "in.png", mode, w, h)); };
}

// A palette of four entries of three 8-bit columns over indices 0-3, its
// entries stored entry by entry, and a "cmap" that sends the index through
// every column.
void PaletteFile(const std::filesystem::path& dir, std::filesystem::path& file)
{
    Pgm(dir / "in.pgm", 11, 7, 3, [](uint32_t i) { return i * 7 / 3; });
    ASSERT_TRUE(Compress(dir / "in.pgm", dir / "cs.j2k", "-n 2"));
    const Bytes cs = ReadFile(dir / "cs.j2k");
    const Siz siz = ReadSiz(cs);
    Bytes pclr;
    PutU16(pclr, 4);
    pclr.insert(pclr.end(), {3, 7, 7, 7});
    const uint8_t entries[4][3] = {{10, 200, 30}, {250, 0, 128}, {7, 77, 177}, {255, 254, 1}};
    for (const auto& e : entries)
        pclr.insert(pclr.end(), e, e + 3);
    Bytes cmap;
    for (uint8_t col = 0; col < 3; ++col) {
        PutU16(cmap, 0);
        cmap.push_back(1);
        cmap.push_back(col);
    }
    file = dir / "f.jp2";
    WriteFile(
        file,
        Cat({Signature(), FileType(),
             Box("jp2h", Cat({Ihdr(siz.height, siz.width, 1, uint8_t(siz.components[0].first - 1)),
                              ColrEnum(16), Box("pclr", pclr), Box("cmap", cmap)})),
             Box("jp2c", cs)}));
}

// A 23 x 19 grey codestream of 1 or 4 tiles, its last tile-part of length
// 0 or not, in a file with bytes after its end marker.
ForeignCase PaddedCase(const char* name, bool fourTiles, bool openPart, size_t padding,
                       uint8_t value, int copies = 1)
{
    Carriage how{copies, padding, {}, value};
    if (openPart)
        how.edit = jp2foreign::LastPartOpen;
    return {name,
            Plain(RawInput(23 * 19), "in.raw",
                  fourTiles ? "-n 2 -F 23,19,1,8,u -t 12,10" : "-n 3 -F 23,19,1,8,u", 17, how),
            uint32_t(copies),
            23,
            19,
            1,
            8,
            std::vector<Image>(size_t(copies), Image{{0}})};
}

const Image kBGR{{2, 1, 0}};
const Image kGrey{{0}};

// clang-format off
std::vector<ForeignCase> Cases()
{
    using P = std::filesystem::path;
    return {
        // Every component sub-sampled 2 x 2 (opj_compress puts 13 x 9 samples
        // on a grid of 25 x 17): the frame is the reference grid's. Without
        // the colour transform, which opj_decompress -c would not undo.
        {"all_subsampled", [](const P& dir, P& file) {
             Ppm(dir / "in.ppm", 13, 9);
             file = dir / "f.jp2";
             ASSERT_TRUE(Compress(dir / "in.ppm", file, "-n 2 -s 2,2 -mct 0"));
         }, 1, 25, 17, 3, 8, {kBGR}, true, 0, 0, {{2, 2}, {2, 2}, {2, 2}}},
        {"grey_subsampled_2x1", FromPgm(13, 9, 255, "-n 2 -s 2,1"), 1, 25, 9, 1, 8, {kGrey},
         false, 0, 0, {{2, 1}}},
        // 4:2:2 with an odd image origin.
        {"origin_123_422",
         Wrapped(RawInput(13 * 9 * 3), "in.raw", "-n 2 -F 13,9,3,8,u@1x1:2x1:2x1 -d 123,5",
                 eJp2sRGB),
         1, 13, 9, 3, 8, {kBGR}, true, 123, 5, {{1, 1}, {2, 1}, {2, 1}}},
        // Origin (1, 10) and a 5 x 5 tile grid whose first row of tiles
        // holds one row of the image.
        {"origin_tiles", FromPgm(40, 40, 255, "-n 2 -d 1,10 -t 9,11"), 1, 40, 40, 1, 8, {kGrey},
         false, 1, 10},
        {"twelve_bit_one_tile", FromPgm(512, 614, 4095, "-n 5"), 1, 512, 614, 1, 16, {kGrey}},
        {"sixteen_bit_large", FromPgm(2048, 2500, 65535, "-n 6"), 1, 2048, 2500, 1, 16, {kGrey}},
        {"signed_8",
         [](const P& dir, P& file) {
             file = dir / "f.jp2";
             EncodeGrey(file, 29, 31, 8, true);
         },
         1, 29, 31, 1, 8, {kGrey}},
        {"signed_12",
         [](const P& dir, P& file) {
             file = dir / "f.jp2";
             EncodeGrey(file, 29, 31, 12, true);
         },
         1, 29, 31, 1, 16, {kGrey}},
        {"unsigned_20_refused",
         [](const P& dir, P& file) {
             file = dir / "f.jp2";
             EncodeGrey(file, 9, 5, 20, false);
         },
         0, 0, 0, 0, 0, {}},
        // Alpha through "cdef": the colours are the picture.
        {"rgba_png", [](const P& dir, P& file) {
             ASSERT_TRUE(Png(dir / "in.png", "RGBA", 13, 9));
             file = dir / "f.jp2";
             ASSERT_TRUE(Compress(dir / "in.png", file, "-n 2"));
         }, 1, 13, 9, 3, 8, {kBGR}},
        {"grey_alpha_png", [](const P& dir, P& file) {
             ASSERT_TRUE(Png(dir / "in.png", "LA", 13, 9));
             file = dir / "f.jp2";
             ASSERT_TRUE(Compress(dir / "in.png", file, "-n 2"));
         }, 1, 13, 9, 1, 8, {kGrey}},
        {"rgba_our_cdef", Wrapped(PngInput("RGBA", 13, 9), "in.png", "-n 2", eJp2sRGB, 3), 1, 13,
         9, 3, 8, {kBGR}},
        // Components beyond the colours, no opacity among them: every
        // component is an image of its own.
        {"four_without_cdef", Plain(PngInput("RGBA", 13, 9), "in.png", "-n 2", 16), 4, 13, 9, 1,
         8, {{{0}}, {{1}}, {{2}}, {{3}}}},
        {"two_without_cdef", Plain(PngInput("LA", 13, 9), "in.png", "-n 2", 17), 2, 13, 9, 1, 8,
         {{{0}}, {{1}}}},
        {"five_without_cdef", Plain(RawInput(7 * 5 * 5), "in.raw", "-n 2 -F 7,5,5,8,u", 17), 5, 7,
         5, 1, 8, {{{0}}, {{1}}, {{2}}, {{3}}, {{4}}}},
        // Our box layer marks the fourth component as of no stated type.
        {"four_unspecified_cdef", Wrapped(PngInput("RGBA", 13, 9), "in.png", "-n 2", eJp2sRGB),
         4, 13, 9, 1, 8, {{{0}}, {{1}}, {{2}}, {{3}}}},
        {"palette", PaletteFile, 1, 11, 7, 3, 8, {kBGR}},
        // Zero bytes after the end marker (EOC), in one box and in two (one
        // byte in each of two boxes: Jp2Refusals.CutLastCodestreamIsLeftOut...).
        {"padded_1", Plain(RawInput(23 * 19), "in.raw", "-n 3 -F 23,19,1,8,u", 17, {1, 1, {}}), 1,
         23, 19, 1, 8, {kGrey}},
        {"padded_5", Plain(RawInput(23 * 19), "in.raw", "-n 3 -F 23,19,1,8,u", 17, {1, 5, {}}), 1,
         23, 19, 1, 8, {kGrey}},
        {"two_boxes_padded_5", Plain(RawInput(23 * 19), "in.raw", "-n 3 -F 23,19,1,8,u", 17,
                                     {2, 5, {}}),
         2, 23, 19, 1, 8, {kGrey, kGrey}},
        // Origin (1, 16), tiles of 20 x 17 from (0, 0) and a component
        // sub-sampled 5 x 3: the first row of tiles holds no row of it. No
        // wavelet levels: there opj_compress reads and writes past its blocks
        // (b2_mono below has levels).
        {"empty_first_tile_row",
         Plain(RawInput(60 * 40 + 12 * 14), "in.raw", "-n 1 -F 60,40,2,8,u@1x1:5x3 -d 1,16 -t 20,17",
               17),
         2, 60, 40, 1, 8, {{{0}}, {{1}}}, true, 1, 16, {{1, 1}, {5, 3}}},
        // The same announcing extended capabilities (CAP), and tiles of
        // three components: regions are decoded as whole tiles and cut out.
        {"empty_first_tile_row_cap",
         Plain(RawInput(60 * 40 + 12 * 14), "in.raw", "-n 1 -F 60,40,2,8,u@1x1:5x3 -d 1,16 -t 20,17",
               17, {1, 0, jp2foreign::WithCapabilities}),
         2, 60, 40, 1, 8, {{{0}}, {{1}}}, true, 1, 16, {{1, 1}, {5, 3}}},
        {"tiles_cap", Plain(RawInput(45 * 37 * 3), "in.raw", "-n 3 -t 16,16 -F 45,37,3,8,u", 16,
                            {1, 0, jp2foreign::WithCapabilities}),
         1, 45, 37, 3, 8, {kBGR}},
        // A conformance codestream: image origin (1, 160), tiles of 379 x 161
        // from (0, 0), its one component sub-sampled 5 x 3, so that neither
        // the first row nor the last column of tiles holds a sample.
        {"b2_mono", SharedCodestream("b2_mono.j2c", 17), 1, 1518, 537, 1, 8, {kGrey}, false, 1,
         160, {{5, 3}}},
        // The last tile-part of length 0 ("to the end marker") and bytes
        // after the end marker: none, 1 or 5 zero bytes, 4 others.
        PaddedCase("one_tile_open_unpadded", false, true, 0, 0),
        PaddedCase("one_tile_open_zero_1", false, true, 1, 0),
        PaddedCase("one_tile_open_zero_5", false, true, 5, 0),
        PaddedCase("one_tile_open_other_4", false, true, 4, 0xA5),
        PaddedCase("one_tile_closed_unpadded", false, false, 0, 0),
        PaddedCase("one_tile_closed_zero_1", false, false, 1, 0),
        PaddedCase("one_tile_closed_zero_5", false, false, 5, 0),
        PaddedCase("one_tile_closed_other_4", false, false, 4, 0xA5),
        PaddedCase("four_tiles_open_unpadded", true, true, 0, 0),
        PaddedCase("four_tiles_open_zero_1", true, true, 1, 0),
        PaddedCase("four_tiles_open_zero_5", true, true, 5, 0),
        PaddedCase("four_tiles_open_other_4", true, true, 4, 0xA5),
        PaddedCase("four_tiles_closed_unpadded", true, false, 0, 0),
        PaddedCase("four_tiles_closed_zero_1", true, false, 1, 0),
        PaddedCase("four_tiles_closed_zero_5", true, false, 5, 0),
        PaddedCase("four_tiles_closed_other_4", true, false, 4, 0xA5),
        PaddedCase("two_boxes_four_tiles_open_zero_5", true, true, 5, 0, 2),
        PaddedCase("two_boxes_four_tiles_open_other_4", true, true, 4, 0xA5, 2),
        // The markers without a segment (0xFF30-0xFF3F) in a main header.
        {"reserved_markers", Plain(RawInput(23 * 19), "in.raw", "-n 2 -F 23,19,1,8,u -t 12,10", 17,
                                   {1, 0, jp2foreign::WithReservedMarkers}),
         1, 23, 19, 1, 8, {kGrey}},
        // A colour transform over one component, which the library skips
        // with an error-level notice and decodes on.
        {"illegal_colour_transform", Plain(RawInput(23 * 19), "in.raw", "-n 3 -F 23,19,1,8,u", 17,
                                           {1, 0, jp2foreign::WithIllegalTransform}),
         1, 23, 19, 1, 8, {kGrey}},
        // Public codestreams and files: a conformance codestream with a
        // marker without a segment after its COM, and one sub-sampled 2 x 1;
        // 4:2:2 sYCC files whose last tile-part runs to the end marker with
        // bytes after it; two tiles with the colour transform; 12 bits.
        {"p0_02", SharedCodestream("p0_02.j2k", 17), 1, 127, 126, 1, 8, {kGrey}, false, 0, 0,
         {{2, 1}}},
        Sycc({"file409752", SharedFile("file409752.jp2"), 1, 720, 243, 3, 8, {kBGR}, false, 0, 0,
              {{1, 1}, {2, 1}, {2, 1}}}),
        Sycc({"issue134", SharedFile("issue134.jp2"), 1, 720, 243, 3, 8, {kBGR}, false, 0, 0,
              {{1, 1}, {2, 1}, {2, 1}}}),
        // Packet headers packed in the main header, which the library's
        // own area decoding cannot take a tile at a time.
        {"g1_colr", SharedCodestream("g1_colr.j2c", 16), 1, 256, 149, 3, 8, {kBGR}},
        {"p1_05", SharedCodestream("p1_05.j2k", 16), 1, 512, 512, 3, 8, {kBGR}, false, 17, 12},
        {"twelve_bit_1080", SharedCodestream("_00042.j2k", 16), 1, 1920, 1080, 3, 16, {kBGR}},
        // HTJ2K code-blocks (opj_compress cannot write them).
        {"htj2k", SharedCodestream("byte_causal.jhc", 17), 1, 20, 20, 1, 8, {kGrey}},
    };
}
// clang-format on

class ForeignJp2 : public testing::TestWithParam<ForeignCase>
{
};

} // namespace

TEST_P(ForeignJp2, ReadsAsOpjDecompress)
{
    if (!HaveTool("opj_compress") || !HaveTool("opj_decompress") ||
        std::system("/usr/bin/python3 -c 'import PIL.PngImagePlugin' >/dev/null 2>&1") != 0)
        LXTEST_SKIP_WITHOUT_TOOL() << "needs libopenjp2-tools and python3-pil";
    const ForeignCase& c = GetParam();
    ScopedTempDir dir;
    std::filesystem::path file;
    c.make(dir.path(), file);
    if (HasFatalFailure())
        return;
    // Another encoder's file is the user's: opened for reading and writing,
    // it stays as it was, byte for byte.
    const Bytes before = ReadFile(file);
    Document doc(file.string());
    if (c.images == 0) {
        EXPECT_FALSE(doc);
        return;
    }
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->GetImageCount(), c.images);
    EXPECT_TRUE(ReadFile(file) == before) << "the open changed the file";

    std::vector<OracleComponent> oracle;
    if (!c.perComponent) {
        ASSERT_TRUE(Oracle(file, -1, oracle));
    } else {
        // Three components of unlike sub-sampling would be taken for sYCC,
        // and raw output needs like ones: component by component.
        for (int k = 0;; ++k) {
            std::vector<OracleComponent> one;
            if (!Oracle(file, k, one) || one.size() != 1)
                break;
            oracle.push_back(std::move(one[0]));
        }
    }
    ASSERT_FALSE(oracle.empty());

    for (uint32_t seq = 0; seq < c.images; ++seq) {
        SCOPED_TRACE(seq);
        uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
        ASSERT_TRUE(doc->GetImageInfo(seq, &w, &wb, &h, &comps, &bits));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(comps, c.comps);
        const uint32_t inMemory = bits > 8 ? 16 : 8;
        EXPECT_EQ(inMemory, c.bits);
        ASSERT_EQ(wb, CLxPicBufAPI::CalcWidthBytes(c.width, inMemory, c.comps, 4));
        // A pattern first: no byte of it may survive.
        std::vector<uint8_t> image(size_t(wb) * h, kPattern);
        ASSERT_TRUE(doc->GetImage(seq, image.data()));
        const Bytes expected = c.sycc ? SyccExpected(c, oracle, wb)
                                      : Expected(c, c.expected.at(seq), oracle, inMemory);
        ASSERT_EQ(image.size(), expected.size());
        size_t wrong = 0;
        for (size_t i = 0; i < image.size(); ++i)
            wrong += image[i] != expected[i];
        EXPECT_EQ(wrong, 0u) << "of " << image.size() << " bytes";
    }
    doc.p->Release();
    doc.p = nullptr;
    EXPECT_TRUE(ReadFile(file) == before) << "the reads changed the file";
}

// A rectangle of a view, read through the reader's region path, is the same
// rectangle of the whole view read at that size: the frame at full size, and
// views at the first halving's size (as the codestream rounds it from the
// image origin), at the halved size with the remainder dropped, and at a
// third (no level's size). Rectangles one pixel wide or one row high at the
// image's origin hold no sample of a component sub-sampled 5 x 3: their
// pixels take the samples right of and below them.
TEST_P(ForeignJp2, RegionsAreCutsOfTheFrame)
{
    if (!HaveTool("opj_compress") || !HaveTool("opj_decompress") ||
        std::system("/usr/bin/python3 -c 'import PIL.PngImagePlugin' >/dev/null 2>&1") != 0)
        LXTEST_SKIP_WITHOUT_TOOL() << "needs libopenjp2-tools and python3-pil";
    const ForeignCase& c = GetParam();
    if (c.images == 0 || c.width * c.height > 1000000)
        return;
    ScopedTempDir dir;
    std::filesystem::path file;
    c.make(dir.path(), file);
    if (HasFatalFailure())
        return;
    Reader r = Open(LX_Utf8ToUtf16(file.string().c_str()));
    SLxImageAttributes a{};
    ASSERT_EQ(r->GetImageAttributes(a), 0);
    const uint32_t bytes = a.uiBpcInMemory / 8 * a.uiComp;
    const uint32_t Wf = a.uiWidth, Hf = a.uiHeight;
    const uint32_t views[][2] = {
        {Wf, Hf},
        {((c.x0 + Wf + 1) >> 1) - ((c.x0 + 1) >> 1), ((c.y0 + Hf + 1) >> 1) - ((c.y0 + 1) >> 1)},
        {std::max(Wf / 2, 1u), std::max(Hf / 2, 1u)},
        {(Wf + 1) / 3, (Hf + 1) / 3}};
    for (const auto& view : views) {
        const uint32_t W = view[0], H = view[1];
        const uint32_t wb = CLxPicBufAPI::CalcWidthBytes(W, a.uiBpcInMemory, a.uiComp, 4);
        std::vector<uint8_t> whole(size_t(wb) * H, kPattern);
        if (W == Wf && H == Hf)
            ASSERT_EQ(r->GetImageData(0, whole.data(), 0, 0), 0);
        else
            ASSERT_EQ(r->GetImageRegionScaled(0, W, H, 0, 0, W, H, whole.data(), 0, 0), 0);
        const uint32_t rects[][4] = {{1, 1, W - 2, H - 2}, {W / 3, H / 2, W / 2, H / 3},
                                     {W - 1, H - 1, 1, 1}, {3, 0, 1, H},
                                     {0, 0, 1, 1},         {0, 1, W, 1},
                                     {1, H - 1, W - 1, 1}, {W - 1, 0, 1, H}};
        for (const auto& rc : rects) {
            const uint32_t x = std::min(rc[0], W - 1), y = std::min(rc[1], H - 1);
            const uint32_t w = std::min(std::max(rc[2], 1u), W - x);
            const uint32_t h = std::min(std::max(rc[3], 1u), H - y);
            SCOPED_TRACE("view " + std::to_string(W) + "x" + std::to_string(H) + ": " +
                         std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) +
                         "x" + std::to_string(h));
            const uint32_t stride = CLxPicBufAPI::CalcWidthBytes(w, a.uiBpcInMemory, a.uiComp, 4);
            std::vector<uint8_t> part(size_t(stride) * h, kPattern);
            ASSERT_EQ(r->GetImageRegionScaled(0, W, H, x, y, w, h, part.data(), 0, 0), 0);
            std::vector<uint8_t> cut(part.size(), 0);
            for (uint32_t row = 0; row < h; ++row)
                memcpy(&cut[size_t(row) * stride], &whole[size_t(y + row) * wb + x * bytes],
                       size_t(w) * bytes);
            EXPECT_EQ(part, cut);
        }
    }
}

// A viewer's edge tiles reach past the view's right and bottom edges: the
// part inside is the cut of the whole view, written at the stride of the
// requested width, and everything outside is zero. A rectangle that starts
// outside the view is refused.
TEST(Jp2EdgeRectangles, InsidePartAtTheRequestedStrideRestZero)
{
    if (!HaveTool("opj_compress"))
        LXTEST_SKIP_WITHOUT_TOOL() << "needs opj_compress (libopenjp2-tools)";
    ScopedTempDir dir;
    Ppm(dir.path() / "c.ppm", 300, 200);
    ASSERT_TRUE(Compress(dir.path() / "c.ppm", dir.path() / "c.jp2", "-n 4"));
    Pgm(dir.path() / "g.pgm", 512, 512, 255, [](uint32_t i) { return i * 2654435761u >> 9; });
    ASSERT_TRUE(Compress(dir.path() / "g.pgm", dir.path() / "g.jp2", "-n 5 -t 64,64"));
    const struct {
        const char* file;
        uint32_t W, H; // the view
        uint32_t tile; // the viewer's tiles of the view
    } cases[] = {
        {"c.jp2", 300, 200, 128},
        {"c.jp2", 150, 100, 64},
        {"c.jp2", 111, 74, 64},
        // A 4096-square frame at views 3000, 1365 and 700, an eighth.
        {"g.jp2", 375, 375, 64},
        {"g.jp2", 171, 171, 64},
        {"g.jp2", 88, 88, 64},
    };
    for (const auto& c : cases) {
        Reader r = Open(dir.u16(c.file));
        SLxImageAttributes a{};
        ASSERT_EQ(r->GetImageAttributes(a), 0);
        const uint32_t bytes = a.uiBpcInMemory / 8 * a.uiComp;
        const auto strideOf = [&](uint32_t w) {
            return CLxPicBufAPI::CalcWidthBytes(w, a.uiBpcInMemory, a.uiComp, 4);
        };
        const uint32_t wb = strideOf(c.W);
        std::vector<uint8_t> whole(size_t(wb) * c.H, kPattern);
        ASSERT_EQ(r->GetImageRegionScaled(0, c.W, c.H, 0, 0, c.W, c.H, whole.data(), 0, 0), 0);
        const uint32_t lastX = (c.W - 1) / c.tile * c.tile, lastY = (c.H - 1) / c.tile * c.tile;
        const uint32_t rects[][2] = {{lastX, 0}, {0, lastY}, {lastX, lastY}};
        for (const auto& rc : rects) {
            const uint32_t x = rc[0], y = rc[1], w = c.tile, h = c.tile;
            SCOPED_TRACE(std::string(c.file) + " view " + std::to_string(c.W) + "x" +
                         std::to_string(c.H) + " at " + std::to_string(x) + "," +
                         std::to_string(y));
            const uint32_t stride = strideOf(w);
            std::vector<uint8_t> part(size_t(stride) * h, kPattern);
            ASSERT_EQ(r->GetImageRegionScaled(0, c.W, c.H, x, y, w, h, part.data(), 0, 0), 0);
            std::vector<uint8_t> expected(part.size(), 0);
            const uint32_t cw = std::min(w, c.W - x), ch = std::min(h, c.H - y);
            for (uint32_t row = 0; row < ch; ++row)
                memcpy(&expected[size_t(row) * stride], &whole[size_t(y + row) * wb + x * bytes],
                       size_t(cw) * bytes);
            EXPECT_EQ(part, expected);
        }
        std::vector<uint8_t> any(size_t(strideOf(c.tile)) * c.tile);
        EXPECT_EQ(r->GetImageRegionScaled(0, c.W, c.H, c.W, 0, c.tile, c.tile, any.data(), 0, 0),
                  -4);
        EXPECT_EQ(r->GetImageRegionScaled(0, c.W, c.H, 0, c.H, c.tile, c.tile, any.data(), 0, 0),
                  -4);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ForeignJp2, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ForeignCase>& info) {
                             return std::string(info.param.name);
                         });
