// JP2 files of other encoders' kinds, made here from opj_compress
// codestreams wrapped by our box layer: each either opens with the size the
// codestream holds or is refused with a trace record that names the file and
// says why, in the log file and in the debugger output.
#include "jp2_foreign_files.h"
#include "jp2_test_support.h"
#include "test_support.h"

#include <functional>

#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "w32_system/debugging/debug_output_capture.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace jp2test;
using jp2foreign::ColrEnumerated;
using jp2foreign::Jp2;
using jp2foreign::LayerBox;

namespace
{

class Jp2Refusals : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HaveTool("opj_compress") || !HaveTool("opj_decompress"))
            LXTEST_SKIP_WITHOUT_TOOL()
                << "needs opj_compress and opj_decompress (libopenjp2-tools)";
        grey = Compress("g.pgm", "P5\n37 29\n255\n", 1, "-n 3");
        rgb = Compress("c.ppm", "P6\n37 29\n255\n", 3, "-n 3");
        cmyk = CompressRaw("k.raw", 4, "-n 3 -F 37,29,4,8,u");
        ASSERT_FALSE(grey.empty());
        ASSERT_FALSE(rgb.empty());
        ASSERT_FALSE(cmyk.empty());
    }

    Bytes Compress(const char* name, const std::string& header, uint32_t components,
                   const std::string& options)
    {
        std::string data = header;
        for (uint32_t i = 0; i < 37 * 29 * components; ++i)
            data += char((i * 29 + i / 11) & 0xFF);
        WriteFile(dir.path() / name, Bytes(data.begin(), data.end()));
        return Encode(name, options);
    }
    Bytes CompressRaw(const char* name, uint32_t components, const std::string& options)
    {
        Bytes data(37 * 29 * components);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7);
        WriteFile(dir.path() / name, data);
        return Encode(name, options);
    }
    Bytes Encode(const char* name, const std::string& options)
    {
        const auto out = dir.path() / (std::string(name) + ".j2k");
        if (RunQuiet("opj_compress " + options + " -i " + (dir.path() / name).string() + " -o " +
                     out.string()) != 0)
            return {};
        return ReadFile(out);
    }

    // The samples opj_decompress gives for a codestream: the last bytes of
    // the PNM it writes (its header holds a comment line).
    Bytes Reference(const Bytes& codestream, const char* extension, size_t samples)
    {
        const auto in = dir.path() / "ref.j2k";
        const auto out = dir.path() / (std::string("ref.") + extension);
        WriteFile(in, codestream);
        std::filesystem::remove(out);
        if (RunQuiet("opj_decompress -i " + in.string() + " -o " + out.string()) != 0)
            return {};
        const Bytes pnm = ReadFile(out);
        return pnm.size() < samples ? Bytes() : Bytes(pnm.end() - long(samples), pnm.end());
    }

    // The record of a refused open, or "" when the file opened.
    std::string Refusal(const std::string& name, const Bytes& file, SLxImageAttributes& a)
    {
        const auto path = dir.path() / name;
        WriteFile(path, file);
        // Read-only, so that an open records nothing into the file.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        capture.clear();
        ILxInputImageFile* r = LX_CreateJp2InputFile(dir.u16(name).c_str());
        if (r) {
            r->AddRef();
            r->GetImageAttributes(a);
            r->Release();
            return "";
        }
        const std::string head = "JPEG 2000 document " + path.string() + " not opened: ";
        for (const std::u16string& t : capture.texts()) {
            const std::string text = U8(t.c_str());
            const size_t at = text.find(head);
            if (at != std::string::npos)
                return text.substr(at + head.size());
        }
        return "(refused without a record)";
    }

    LogSandbox log;
    DebugOutputCapture capture;
    ScopedTempDir dir;
    Bytes grey, rgb, cmyk;
};

TEST_F(Jp2Refusals, EachFileOpensWithItsSizeOrIsRefusedWithItsReason)
{
    const Bytes greyHeader = jp2foreign::Ihdr(29, 37, 1, 7);
    const Bytes rgbHeader = jp2foreign::Ihdr(29, 37, 3, 7);
    const Bytes sRGB = ColrEnumerated(16);
    const Bytes grey17 = ColrEnumerated(17);
    // The box layer's refusals of colour boxes, by the start of their texts.
    const char kIllegalColourSpace[] = "Illegal enumerated colour space found in JP2 colour";
    const char kMalformedColr[] = "Malformed colour";
    Bytes cut = grey;
    cut.resize(cut.size() - 2);
    const struct {
        const char* name;
        Bytes file;
        uint32_t width, height, components, bits; // when it opens
        const char* why;                          // when it is refused
    } cases[] = {
        {"grey.jp2", Jp2({greyHeader, grey17}, grey), 37, 29, 1, 8, nullptr},
        {"rgb.jp2", Jp2({rgbHeader, sRGB}, rgb), 37, 29, 3, 8, nullptr},
        {"raw.j2k", grey, 0, 0, 0, 0,
         "Invalid file: it is a raw JPEG 2000 codestream, not a JP2 file"},
        {"no_header.jp2", Cat({Signature(), FileType(), Box("jp2c", grey)}), 0, 0, 0, 0,
         "Invalid file: its codestream box (jp2c) comes before a JP2 header box (jp2h)"},
        {"tall_siz.jp2", Jp2({greyHeader, grey17}, jp2foreign::Taller(grey, 2098808)), 0, 0, 0, 0,
         "Invalid file: its image header box (ihdr) says 37 x 29 pixels, its codestream 37 x "
         "2098808"},
        {"tall_ihdr.jp2", Jp2({jp2foreign::Ihdr(1656, 37, 1, 7), grey17}, grey), 0, 0, 0, 0,
         "Invalid file: its image header box (ihdr) says 37 x 1656 pixels, its codestream 37 x "
         "29"},
        {"ihdr_components.jp2", Jp2({rgbHeader, sRGB}, grey), 0, 0, 0, 0,
         "Invalid file: its image header box (ihdr) says 3 components, its codestream 1"},
        {"ihdr_depth.jp2", Jp2({jp2foreign::Ihdr(29, 37, 1, 11), grey17}, grey), 0, 0, 0, 0,
         "Invalid file: component 0 has 12 unsigned bits in its image header box (ihdr or bpcc), "
         "8 unsigned bits in its codestream"},
        {"two_ihdr.jp2", Jp2({greyHeader, greyHeader, grey17}, grey), 0, 0, 0, 0,
         "JP2 file contains multiple image header (ihdr) boxes!"},
        {"cmyk.jp2", Jp2({jp2foreign::Ihdr(29, 37, 4, 7), ColrEnumerated(12)}, cmyk), 0, 0, 0, 0,
         kIllegalColourSpace},
        {"esycc.jp2", Jp2({rgbHeader, ColrEnumerated(24)}, rgb), 0, 0, 0, 0, kIllegalColourSpace},
        {"cielab.jp2", Jp2({rgbHeader, ColrEnumerated(14, 28)}, rgb), 0, 0, 0, 0,
         kIllegalColourSpace},
        {"colr_method3.jp2", Jp2({rgbHeader, LayerBox("colr", {3, 0, 0, 0, 0, 0, 0})}, rgb), 0, 0,
         0, 0, kMalformedColr},
        {"colr_method4.jp2", Jp2({rgbHeader, LayerBox("colr", {4, 0, 0, 0, 0, 0, 0})}, rgb), 0, 0,
         0, 0, kMalformedColr},
        {"colr_12_bytes.jp2", Jp2({rgbHeader, LayerBox("colr", {1, 0, 0, 0})}, rgb), 0, 0, 0, 0,
         kIllegalColourSpace},
        {"cmap_6_bytes.jp2", Jp2({rgbHeader, sRGB, LayerBox("cmap", {0, 0, 0, 0, 0, 1})}, rgb), 0,
         0, 0, 0, "Malformed component mapping (cmap) box encountered in JP2 file."},
        {"no_eoc.jp2", Jp2({greyHeader, grey17}, cut), 0, 0, 0, 0,
         "Invalid file: its codestream lacks its end marker (EOC): the file is cut"},
        // Zero bytes after the end marker are padding, not a cut.
        {"padded.jp2", jp2foreign::Padded({greyHeader, grey17}, grey, 1, 5), 37, 29, 1, 8, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SLxImageAttributes a{};
        const std::string refusal = Refusal(c.name, c.file, a);
        if (!c.why) {
            EXPECT_EQ("", refusal);
            EXPECT_EQ(c.width, a.uiWidth);
            EXPECT_EQ(c.height, a.uiHeight);
            EXPECT_EQ(c.components, a.uiComp);
            EXPECT_EQ(c.bits, a.uiBpcSignificant);
        } else {
            EXPECT_EQ(0u, refusal.find(c.why)) << refusal;
        }
    }
    // The log file holds the same records.
    const std::string text = log.logText();
    for (const auto& c : cases) {
        if (c.why) {
            EXPECT_NE(std::string::npos,
                      text.find("JPEG 2000 document " + (dir.path() / c.name).string() +
                                " not opened: " + c.why))
                << c.name;
        }
    }
}

// A last codestream without its end marker is left out, and the open says
// so; one with bytes after its end marker is read.
TEST_F(Jp2Refusals, CutLastCodestreamIsLeftOutWithARecord)
{
    const std::vector<Bytes> header = {jp2foreign::Ihdr(29, 37, 1, 7), ColrEnumerated(17)};
    Bytes cut = grey;
    cut.resize(cut.size() / 2);
    const struct {
        const char* name;
        Bytes file;
        uint32_t frames;
        bool recorded;
    } cases[] = {
        {"cut_second.jp2", Cat({jp2foreign::Padded(header, grey, 1, 0), LayerBox("jp2c", cut)}), 1,
         true},
        {"padded_second.jp2", Cat({jp2foreign::Padded(header, grey, 2, 1)}), 2, false},
    };
    const Bytes reference = Reference(grey, "pgm", 37 * 29);
    ASSERT_EQ(reference.size(), size_t(37 * 29));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SLxImageAttributes a{};
        ASSERT_EQ("", Refusal(c.name, c.file, a));
        EXPECT_EQ(a.uiSequenceCount, c.frames);
        const std::string record = "JPEG 2000 document " + (dir.path() / c.name).string() +
                                   ": its last codestream (number 2) lacks its end marker (EOC): "
                                   "the file is cut there, and that codestream is left out.";
        bool recorded = false;
        for (const std::u16string& t : capture.texts())
            recorded = recorded || U8(t.c_str()).find(record) != std::string::npos;
        EXPECT_EQ(recorded, c.recorded);
        // Every frame read is the codestream's.
        Reader r = Open(dir.u16(c.name));
        for (uint32_t f = 0; f < c.frames; ++f) {
            Bytes frame(size_t(a.uiWidthBytes) * a.uiHeight, 0xA5);
            ASSERT_EQ(r->GetImageData(f, frame.data(), 0, 0), 0);
            Bytes samples;
            for (uint32_t y = 0; y < 29; ++y)
                samples.insert(samples.end(), frame.begin() + long(y * a.uiWidthBytes),
                               frame.begin() + long(y * a.uiWidthBytes + 37));
            EXPECT_TRUE(samples == reference) << "frame " << f;
        }
    }
    EXPECT_NE(std::string::npos,
              log.logText().find("lacks its end marker (EOC): the file is cut there"));
}

// A profile whose colorants have no inverse would paint every pixel one
// colour: it is set aside with a record and the samples read as they are,
// as the independent decoder gives them. A sound profile is still applied.
TEST_F(Jp2Refusals, DegenerateProfileIsSkippedWithARecord)
{
    const double degenerate[3][3] = {{0, 0, 0}, {0.385, 0.717, 0.097}, {0, 0, 0}};
    const double sound[3][3] = {
        {0.436, 0.222, 0.014}, {0.385, 0.717, 0.097}, {0.143, 0.061, 0.714}};
    const Bytes ihdr = jp2foreign::Ihdr(29, 37, 3, 7);
    const Bytes reference = Reference(rgb, "ppm", 37 * 29 * 3);
    ASSERT_EQ(size_t(37 * 29 * 3), reference.size());
    struct Result {
        Bytes pixels;
        bool recorded = false;
    };
    const auto read = [&](const char* name, const Bytes& colr) {
        Result out;
        WriteFile(dir.path() / name, Jp2({ihdr, colr}, rgb));
        std::filesystem::permissions(dir.path() / name, std::filesystem::perms::owner_read);
        capture.clear();
        ILxInputImageFile* r = LX_CreateJp2InputFile(dir.u16(name).c_str());
        if (!r)
            return out;
        r->AddRef();
        SLxImageAttributes a{};
        r->GetImageAttributes(a);
        Bytes frame(size_t(a.uiWidthBytes) * a.uiHeight, 0xA5);
        if (r->GetImageData(0, frame.data(), 0, 0) == 0)
            for (uint32_t y = 0; y < 29; ++y)
                for (uint32_t x = 0; x < 37; ++x)
                    for (uint32_t s = 0; s < 3; ++s) // B, G, R in memory
                        out.pixels.push_back(frame[size_t(y) * a.uiWidthBytes + x * 3 + 2 - s]);
        r->Release();
        const std::string record = "JPEG 2000 document " + (dir.path() / name).string() +
                                   ": the colorants of its ICC profile have no inverse; its "
                                   "samples are read without the profile.";
        for (const std::u16string& t : capture.texts())
            out.recorded = out.recorded || U8(t.c_str()).find(record) != std::string::npos;
        return out;
    };
    const Result skipped = read("degenerate.jp2", jp2foreign::ColrRgbProfile(degenerate));
    EXPECT_TRUE(skipped.recorded);
    EXPECT_TRUE(skipped.pixels == reference);
    const Result applied = read("sound.jp2", jp2foreign::ColrRgbProfile(sound));
    EXPECT_FALSE(applied.recorded);
    ASSERT_EQ(reference.size(), applied.pixels.size());
    EXPECT_FALSE(applied.pixels == reference);
    EXPECT_NE(std::string::npos, log.logText().find("the colorants of its ICC profile have no "
                                                    "inverse"));
}

} // namespace
