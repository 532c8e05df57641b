// Files built by the case script straight from the standard's box layout,
// read by the source; the codestream bytes served are compared with what
// the script extracts on its own.
#include "jp2_test_support.h"
#include "test_support.h"

#include <cmath>
#include <map>
#include <sstream>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"

using namespace jp2test;

namespace
{

// One row of the script's cases.tsv: the file's base name, the expected outcome ("error", "fail"
// or anything else for a readable file), how many codestreams to open, and the facts to check as
// key to text value; a repeated key keeps its last value.
struct Case {
    std::string name, expect;
    int codestreams = 0;
    std::map<std::string, std::string> facts;
};

// Each line splits on tabs into name, expect, count and the rest, and the rest splits on
// whitespace into key=value words. A word without '=' becomes both key and value, because find
// gives npos, substr(0, npos) takes the whole word and npos + 1 wraps to 0. Every line needs a
// numeric third field, or std::stoi throws.
std::vector<Case> ReadCases(const std::filesystem::path& tsv)
{
    std::vector<Case> cases;
    std::ifstream in(tsv);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Case c;
        std::string count, facts;
        std::getline(fields, c.name, '\t');
        std::getline(fields, c.expect, '\t');
        std::getline(fields, count, '\t');
        std::getline(fields, facts);
        c.codestreams = std::stoi(count);
        std::istringstream words(facts);
        for (std::string w; words >> w;) {
            const size_t eq = w.find('=');
            c.facts[w.substr(0, eq)] = w.substr(eq + 1);
        }
        cases.push_back(c);
    }
    return cases;
}

// Reads from wherever the last open left the source, 4096 bytes at a time, until read returns 0 or
// less.
Bytes ServedBytes(jp2_file_source& source)
{
    Bytes out;
    uint8_t buffer[4096];
    for (int32_t n; (n = source.read(buffer, sizeof buffer)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    return out;
}

// Each value is first read as a number from the text before its first comma, so "map=2,1,0" gives
// v = 2 and is then parsed again as a list. Every value must therefore begin with a number, or
// std::stod throws.
void CheckFacts(const Case& c, jp2_file_source& s)
{
    for (const auto& [key, value] : c.facts) {
        const double v = std::stod(value.substr(0, value.find(',')));
        if (key == "nc") {
            EXPECT_EQ(s.access_dimensions()->get_num_components(), uint32_t(v)) << c.name;
        } else if (key.rfind("depth", 0) == 0) {
            EXPECT_EQ(s.access_dimensions()->get_bit_depth(uint32_t(std::stoi(key.substr(5)))),
                      int(v))
                << c.name;
        } else if (key == "colours") {
            EXPECT_EQ(s.access_colour()->get_num_colours(), int(v)) << c.name;
        } else if (key == "icc") {
            EXPECT_TRUE(s.access_colour()->is_icc()) << c.name;
        } else if (key == "luts") {
            EXPECT_EQ(s.access_palette()->get_num_luts(), uint32_t(v)) << c.name;
        } else if (key == "entries") {
            EXPECT_EQ(s.access_palette()->get_num_entries(), uint32_t(v)) << c.name;
        } else if (key.rfind("lut", 0) == 0) {
            // lutT_E: entry E of table T as stored in the file.
            const uint32_t t = uint32_t(std::stoi(key.substr(3)));
            // For "lut1_5", stoi of "1_5" stops at '_' and gives t = 1, and the text after '_'
            // gives e = 5.
            const uint32_t e = uint32_t(std::stoi(key.substr(key.find('_') + 1)));
            const jp2_palette_info* p = s.access_palette();
            const int depth = p->get_bit_depth(t);
            uint32_t word = uint32_t(p->get_lut(t)[e]);
            // For a positive depth the 0x80000000 offset is taken off in unsigned arithmetic
            // before the top |depth| bits are kept: at depth 8 a word 0x48000000 wraps to
            // 0xC8000000, and shifting right by 24 gives 200.
            if (depth > 0)
                word -= 0x80000000u;
            EXPECT_EQ(word >> (32 - std::abs(depth)), uint32_t(v)) << c.name;
        } else if (key == "map") {
            std::istringstream parts(value);
            std::string part;
            // The i-th number in the list is the component that colour i of codestream 0 must map
            // to.
            for (int colour = 0; std::getline(parts, part, ','); ++colour)
                EXPECT_EQ(s.access_channels()->get_component(0, colour), std::stoi(part)) << c.name;
        } else if (key == "capture") {
            // Capture resolution is compared to within 0.5; display resolution and aspect are
            // compared to within 1e-6.
            EXPECT_NEAR(s.access_resolution()->get_resolution(false), v, 0.5) << c.name;
        } else if (key == "display") {
            EXPECT_NEAR(s.access_resolution()->get_resolution(true), v, 1e-6) << c.name;
        } else if (key == "aspect") {
            EXPECT_NEAR(s.access_resolution()->get_aspect_ratio(true), v, 1e-6) << c.name;
        } else {
            // A key with no check here fails the case, so a new fact from the script cannot pass
            // unchecked.
            ADD_FAILURE() << "unknown fact " << key;
        }
    }
}

// Runs every case of the script, with its stand-in codestream or j2k.
void RunCases(const ScopedTempDir& dir, const std::string& j2k)
{
    const std::filesystem::path folder = dir.path() / "cases";
    // With an empty j2k argument the command only gains a trailing space.
    ASSERT_EQ(RunQuiet(CaseScript() + " cases " + folder.string() + " " + j2k), 0);
    const std::vector<Case> cases = ReadCases(folder / "cases.tsv");
    // Guards against a script run that wrote too few cases for the loop to mean much.
    ASSERT_GE(cases.size(), 20u);
    std::string files;
    for (const Case& c : cases)
        files += " " + (folder / (c.name + ".jp2")).string();
    // A single extract call over all files writes name.csN beside each file, one per codestream N,
    // as the expected bytes.
    ASSERT_EQ(RunQuiet(CaseScript() + " extract " + folder.string() + files), 0);
    for (const Case& c : cases) {
        const std::filesystem::path file = folder / (c.name + ".jp2");
        const std::u16string path = LX_Utf8ToUtf16(file.string().c_str());
        jp2_file_source source;
        if (c.expect == "error") {
            // An "error" case must throw from open, so ErrorOf returns non-empty text, and must
            // leave the source closed.
            EXPECT_NE(ErrorOf([&] { source.open(path.c_str(), 0); }), "") << c.name;
            EXPECT_FALSE(source.is_open()) << c.name;
            continue;
        }
        if (c.expect == "fail") {
            // A "fail" case must make open return false without throwing.
            EXPECT_EQ(ErrorOf([&] { EXPECT_FALSE(source.open(path.c_str(), 0)) << c.name; }), "")
                << c.name;
            continue;
        }
        for (int n = 0; n < c.codestreams; ++n) {
            // The same source object is reopened for every index and for both the path form and
            // the memory form.
            ASSERT_TRUE(source.open(path.c_str(), n)) << c.name << " " << n;
            CheckFacts(c, source);
            const Bytes expected = ReadFile(folder / (c.name + ".cs" + std::to_string(n)));
            EXPECT_EQ(ServedBytes(source), expected) << c.name << " " << n;
            // The same over memory.
            CLxByteArray array = ToArray(ReadFile(file));
            // The array is still in scope while ServedBytes reads the memory form.
            ASSERT_TRUE(source.open(&array, n)) << c.name;
            EXPECT_EQ(ServedBytes(source), expected) << c.name << " " << n;
        }
        // The index one past the last codestream must be refused.
        EXPECT_FALSE(source.open(path.c_str(), c.codestreams)) << c.name;
    }
}

} // namespace

TEST(Jp2ScriptCases, SourceReadsWhatTheScriptWrote)
{
    if (!std::filesystem::exists("/usr/bin/python3"))
        LXTEST_SKIP_WITHOUT_TOOL() << "no /usr/bin/python3";
    ScopedTempDir dir;
    RunCases(dir, "");
}

TEST(Jp2ScriptCases, WithAnOpenJpegCodestream)
{
    if (!std::filesystem::exists("/usr/bin/python3") || !HaveTool("opj_compress"))
        LXTEST_SKIP_WITHOUT_TOOL() << "needs /usr/bin/python3 and opj_compress";
    ScopedTempDir dir;
    const std::filesystem::path pgm = dir.path() / "in.pgm";
    // Binary PGM, 37 by 29, maxval 255; pixel (x, y) is (x*13 + y*7) & 0xFF, so (1, 1) is 20 and
    // (20, 0) wraps from 260 to 4.
    std::string image = "P5\n37 29\n255\n";
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x)
            image += char((x * 13 + y * 7) & 0xFF);
    WriteFile(pgm, Bytes(image.begin(), image.end()));
    const std::filesystem::path j2k = dir.path() / "in.j2k";
    // -n 3 asks opj_compress for three resolution levels.
    ASSERT_EQ(RunQuiet("opj_compress -n 3 -i " + pgm.string() + " -o " + j2k.string()), 0);
    RunCases(dir, j2k.string());
}
