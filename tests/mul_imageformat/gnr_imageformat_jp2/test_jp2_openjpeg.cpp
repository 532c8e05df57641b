// Files our target writes around codestreams made by opj_compress: the
// independent decoder must see the codestream's pixels, and jpylyzer (where
// installed) must call the file valid, also after the metadata tail was cut
// and after a killed writer's file was patched.
#include "jp2_test_support.h"
#include "test_support.h"

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"

using namespace jp2test;

namespace
{

// One parameter of the suite: `components` 1 makes a P5 greymap and 3 a P6 pixmap, and `name`
// becomes the suffix of each test's name through the generator at the end of the file.
struct Image {
    const char* name;
    const char* extension; // pgm or ppm
    uint32_t components;
};

// jpylyzer's report; empty when it calls the file valid.
std::string Invalidity(const std::filesystem::path& jp2)
{
    // Stderr is discarded, and validity is a plain substring search for the jp2 isValid element
    // holding True; any other output is returned whole, so a failing EXPECT prints jpylyzer's full
    // report.
    const std::string report = CaptureOutput("jpylyzer " + jp2.string() + " 2>/dev/null");
    return report.find("<isValid format=\"jp2\">True</isValid>") != std::string::npos ? "" : report;
}

class Jp2OpenJpeg : public testing::TestWithParam<Image>
{
  protected:
    void SetUp() override
    {
        // Without both OpenJPEG tools there is no codestream and no reference, so the whole
        // fixture is skipped.
        if (!HaveTool("opj_compress") || !HaveTool("opj_decompress"))
            LXTEST_SKIP_WITHOUT_TOOL()
                << "needs opj_compress and opj_decompress (libopenjp2-tools)";
        const Image& image = GetParam();
        const uint32_t w = 37, h = 29;
        // The header's 37 29 must match w and h; maxval 255 gives one byte per sample.
        std::string data = std::string(image.components == 1 ? "P5" : "P6") + "\n37 29\n255\n";
        // Sample i is (13i + i/7) mod 256, for example i = 7 gives 91 + 1 = 92; that is 37 * 29 =
        // 1073 bytes for grey and 3219 for RGB.
        for (uint32_t i = 0; i < w * h * image.components; ++i)
            data += char((i * 13 + i / 7) & 0xFF);
        source = dir.path() / (std::string("in.") + image.extension);
        WriteFile(source, Bytes(data.begin(), data.end()));
        j2k = dir.path() / "in.j2k";
        // The codestream is kept both as raw bytes and as the pixels opj_decompress gives back;
        // every wrapped file is compared to these two.
        ASSERT_EQ(RunQuiet("opj_compress -n 3 -i " + source.string() + " -o " + j2k.string()), 0);
        codestream = ReadFile(j2k);
        ASSERT_FALSE(codestream.empty());
        reference = Decode(j2k);
        ASSERT_FALSE(reference.empty());
    }

    // Pixels as opj_decompress writes them.
    Bytes Decode(const std::filesystem::path& file)
    {
        // The output name comes from the input's stem plus "_out", with the image's extension, so
        // opj_decompress writes PGM or PPM.
        const std::filesystem::path out =
            dir.path() / (file.stem().string() + "_out." + GetParam().extension);
        // Removing the old output first means a failed run cannot leave a stale file that compares
        // equal; a failure returns empty, which never equals the non-empty reference.
        std::filesystem::remove(out);
        if (RunQuiet("opj_decompress -i " + file.string() + " -o " + out.string()) != 0)
            return {};
        return ReadFile(out);
    }

    // Our target around the codestream, in pieces, `frames` times.
    void WriteJp2(const std::filesystem::path& file, int frames, bool writeThrough,
                  SLxJP2PositionsInfo* list = nullptr)
    {
        jp2_file_target target;
        const std::u16string path = LX_Utf8ToUtf16(file.string().c_str());
        target.open(path.c_str(), list);
        target.set_write_through(writeThrough);
        // 29 and 37 are the PNM's height and width, in that order; each component is then given 8
        // bits unsigned.
        target.access_dimensions()->init(29, 37, GetParam().components, false);
        for (uint32_t c = 0; c < GetParam().components; ++c)
            target.access_dimensions()->set_precision(c, 8, false);
        target.access_colour()->init(GetParam().components == 1 ? eJp2sLUM : eJp2sRGB);
        target.access_resolution()->init(1.0f);
        target.access_resolution()->set_resolution(2000, false);
        // Every frame after the first needs next_codestream first, and each frame writes the same
        // codestream again.
        for (int f = 0; f < frames; ++f) {
            if (f) {
                ASSERT_TRUE(target.next_codestream());
            }
            // The codestream goes in 100-byte pieces, so writes cross any boundary the target
            // keeps; a 1050-byte codestream takes 11 writes, the last of 50.
            for (size_t at = 0; at < codestream.size(); at += 100) {
                const size_t n = std::min<size_t>(100, codestream.size() - at);
                ASSERT_TRUE(target.write(codestream.data() + at, int32_t(n)));
            }
        }
        ASSERT_TRUE(target.close());
    }

    // `valid` false skips only jpylyzer; the decode comparison and the source read always run.
    void ExpectGood(const std::filesystem::path& file, bool valid = true)
    {
        EXPECT_EQ(Decode(file), reference) << file;
        if (valid && HaveTool("jpylyzer")) {
            EXPECT_EQ(Invalidity(file), "") << file;
        }
        jp2_file_source s;
        ASSERT_TRUE(s.open(LX_Utf8ToUtf16(file.string().c_str()).c_str(), 0));
        // The buffer is 10 bytes larger, so the returned count shows the source serves exactly the
        // first codestream's bytes and no more; it is trimmed before the byte comparison.
        Bytes served(codestream.size() + 10);
        EXPECT_EQ(s.read(served.data(), int32_t(served.size())), int32_t(codestream.size()));
        served.resize(codestream.size());
        EXPECT_EQ(served, codestream);
    }

    ScopedTempDir dir;
    std::filesystem::path source, j2k;
    Bytes codestream, reference;
};

const Image kImages[] = {{"grey", "pgm", 1}, {"rgb", "ppm", 3}};

} // namespace

TEST_P(Jp2OpenJpeg, WrappedCodestreamDecodes)
{
    for (bool writeThrough : {false, true}) {
        const std::filesystem::path file =
            dir.path() / (writeThrough ? "through.jp2" : "buffered.jp2");
        WriteJp2(file, 1, writeThrough);
        ExpectGood(file);
    }
}

TEST_P(Jp2OpenJpeg, OwnBoxesTruncateAndCrashPatch)
{
    const std::filesystem::path file = dir.path() / "doc.jp2";
    const std::u16string path = LX_Utf8ToUtf16(file.string().c_str());
    // The writer fills the positions map and hands it to the append; the crash cases below append
    // with nullptr instead.
    SLxJP2PositionsInfo* map = LX_NewJp2PositionsInfo();
    WriteJp2(file, 2, true, map);
    // The file as it stands with codestreams only; truncating the metadata tail must give these
    // exact bytes back.
    const Bytes codestreamsOnly = ReadFile(file);
    // Text info with no texts, stored as an "xml " box with the tinf code.
    const CLxStringA events = LX_Jp2TextTextInfo(0, 1.0, nullptr, 0);
    const SLxJP2OwnBox box{Code("xml "), jp2_own_tinf,
                           reinterpret_cast<const uint8_t*>(events.GetString()),
                           uint64_t(events.GetLength())};
    ASSERT_EQ(LX_AppendJp2OwnBoxes(path.c_str(), &box, 1, map, true), 0);
    LX_FreeJp2PositionsInfo(map);
    ExpectGood(file);
    if (HaveTool("xmllint")) {
        // The own box text is well-formed XML.
        WriteFile(dir.path() / "text.xml",
                  Bytes(events.GetString(), events.GetString() + events.GetLength()));
        EXPECT_EQ(RunQuiet("xmllint --noout " + (dir.path() / "text.xml").string()), 0);
    }

    bool complete = false;
    ASSERT_EQ(LX_TruncateJp2Metadata(path.c_str(), &complete), 0);
    EXPECT_TRUE(complete);
    EXPECT_EQ(ReadFile(file), codestreamsOnly);
    ExpectGood(file);

    // A writer killed before it patched its second codestream box leaves
    // LBox 0 on it; one killed earlier also leaves the codestream cut.
    for (size_t cut : {size_t(0), size_t(20)}) {
        Bytes crashed = codestreamsOnly;
        // The file ends with the second codestream, preceded by its 8-byte box header (LBox,
        // TBox); a 5000-byte file with a 1200-byte codestream puts LBox at 3792.
        const size_t second = crashed.size() - codestream.size() - 8;
        crashed[second] = crashed[second + 1] = crashed[second + 2] = crashed[second + 3] = 0;
        crashed.resize(crashed.size() - cut);
        WriteFile(file, crashed);
        ASSERT_EQ(LX_TruncateJp2Metadata(path.c_str(), &complete), 0);
        // With no tail to remove the size stays the same, and completeness holds only while the
        // codestream is whole.
        EXPECT_EQ(complete, cut == 0);
        EXPECT_EQ(ReadFile(file).size(), crashed.size());
        ASSERT_EQ(LX_AppendJp2OwnBoxes(path.c_str(), &box, 1, nullptr, false), 0);
        // A cut codestream is for the reader's repair to drop.
        ExpectGood(file, cut == 0);
    }
}

TEST_P(Jp2OpenJpeg, ExtendedHeaderIsValid)
{
    // An XLBox header: the codestream box of a document too large for an
    // ordinary one, written here by hand around the same codestream.
    const std::filesystem::path file = dir.path() / "xl.jp2";
    WriteJp2(file, 1, false);
    Bytes b = ReadFile(file);
    // As above: the start of the jp2c box header, with everything before it kept unchanged.
    const size_t at = b.size() - codestream.size() - 8;
    Bytes xl = Bytes(b.begin(), b.begin() + long(at));
    // The length counts 16 header bytes, as LBox, TBox and an 8-byte XLBox make.
    const Bytes box = RawBox(1, "jp2c", codestream, codestream.size() + 16, true);
    xl.insert(xl.end(), box.begin(), box.end());
    WriteFile(file, xl);
    ExpectGood(file);
}

INSTANTIATE_TEST_SUITE_P(Images, Jp2OpenJpeg, testing::ValuesIn(kImages),
                         [](const testing::TestParamInfo<Image>& i) { return i.param.name; });
