// The probe catalogue: lookups, groups, filter assignments, user spectra
// files and the source dump.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "comma_locale.h"
#include "gnr_metaformats/LxFluoProbeBase.h"
#include "gnr_metaformats/LxFluoProbeBaseVector.h"
#include "gnr_metaformats/LxMetaformats.h"
#include "test_support.h"

namespace
{

// DB is CLxFluoProbeBase, whose static methods all tests call.
typedef CLxFluoProbeBase DB;

class FluoProbeBase : public ::testing::Test
{
  protected:
    // The catalogue is process-wide, so it is reset before and after each test to keep probes
    // loaded by one test from changing another test's counts.
    void SetUp() override { LX_FluoProbeBaseResetForTests(); }
    void TearDown() override { LX_FluoProbeBaseResetForTests(); }

    // Writes the bytes as a file under the temporary folder, first creating any subfolders the
    // name contains.
    void Write(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories((dir.path() / name).parent_path());
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    }
    // Init on the temporary folder: the status, and the file probes it added.
    int InitFolder() { return DB::Init(dir.u16().c_str()); }
    // Counts the probes read from files by subtracting the 240 built-in probes that Init always
    // adds.
    uint32_t FileProbes() { return DB::GetCount() - 240; }
    // The probe named so (MatchProbeName must find exactly that name).
    CLxFluorescentProbe Probe(const char16_t* name)
    {
        uint32_t index = 0;
        CLxFluorescentProbe probe;
        EXPECT_EQ(0, DB::MatchProbeName(name, index)) << U8(name);
        EXPECT_EQ(0, DB::GetProbe(index, probe));
        EXPECT_EQ(std::u16string(name), std::u16string(probe.m_sName.GetString()));
        return probe;
    }

    // The fixture's temporary folder; Write and InitFolder both use it.
    ScopedTempDir dir;
};

std::u16string Text(const CLxStringW& s)
{
    return s.GetString();
}

TEST_F(FluoProbeBase, BeforeInitEverythingIsEmpty)
{
    // Before Init the catalogue is empty, but the group table is fixed, so 12 groups are reported.
    EXPECT_EQ(0u, DB::GetCount());
    EXPECT_EQ(12u, DB::GetGroupCount());
    CLxStringW name(u"kept"), abbrev, group;
    // A failing lookup leaves the output string as it was.
    EXPECT_EQ(-4, DB::GetProbeName(0, name, true));
    EXPECT_EQ(u"kept", Text(name));
    EXPECT_EQ(-4, DB::GetProbeName(0, name, abbrev, group));
    CLxFluorescentProbe probe;
    EXPECT_EQ(-4, DB::GetProbe(0, probe));
    uint32_t index = 7;
    // A failed match reports -13 and resets the index to 0 while the catalogue is empty.
    EXPECT_EQ(-13, DB::MatchProbeName(u"CFP", index));
    EXPECT_EQ(0u, index);
    CLxStringW out;
    // With no match, the abbreviation falls back to the name passed in.
    EXPECT_EQ(u"Fura-2", Text(DB::GetAbbreviation(u"Fura-2", out)));
    EXPECT_EQ(0u, DB::GetProbeCountInGroup(0));
}

TEST_F(FluoProbeBase, GroupTable)
{
    const char16_t* names[] = {u"Unsorted",     u"Alexa Fluors",   u"Cyanine Dyes",
                               u"Tracker Dyes", u"SYTO Dyes",      u"Fluorescent Proteins",
                               u"QDots",        u"BODIPY Dyes",    u"Nucleic Acid Stains",
                               u"Spectrums",    u"LIVE/DEAD Kits", u"Beads"};
    ASSERT_EQ(12u, DB::m_uiGroupCount);
    for (uint32_t g = 0; g < 12; ++g) {
        CLxStringW out;
        EXPECT_EQ(0, DB::GetGroupName(g, out));
        EXPECT_EQ(std::u16string(names[g]), Text(out));
        EXPECT_EQ(std::u16string(names[g]), std::u16string(DB::m_wsGroupNames[g]));
    }
    CLxStringW out(u"kept");
    // Group index 12 is one past the table: -4, with the output left untouched.
    EXPECT_EQ(-4, DB::GetGroupName(12, out));
    EXPECT_EQ(u"kept", Text(out));
}

TEST_F(FluoProbeBase, InitAddsTheBuiltInProbesOnce)
{
    EXPECT_EQ(0, DB::Init(nullptr));
    EXPECT_EQ(240u, DB::GetCount());
    // A second Init must not add the built-in probes again.
    EXPECT_EQ(0, DB::Init(nullptr));
    EXPECT_EQ(240u, DB::GetCount());
    // The per-group counts of the built-ins add up to 240. The last entry is group 12, past the
    // table, which reports 0.
    const uint32_t perGroup[] = {116, 28, 5, 12, 14, 17, 8, 9, 16, 0, 5, 10, 0};
    for (uint32_t g = 0; g < 13; ++g)
        EXPECT_EQ(perGroup[g], DB::GetProbeCountInGroup(g)) << "group " << g;
}

TEST_F(FluoProbeBase, InitWithAMissingFolderStillAddsTheBuiltIns)
{
    // A missing folder fails with -1013 only after the built-ins have been added.
    EXPECT_EQ(-1013, DB::Init(dir.u16("missing").c_str()));
    EXPECT_EQ(240u, DB::GetCount());
}

TEST_F(FluoProbeBase, InitWithAFileForAFolderCannotListIt)
{
    Write("a.csv", "350,10,450,20\n");
    // A file given as the folder cannot be listed (-1025), and again only the built-ins are added.
    EXPECT_EQ(-1025, DB::Init(dir.u16("a.csv").c_str()));
    EXPECT_EQ(240u, DB::GetCount());
}

TEST_F(FluoProbeBase, AfterShutdownTheCatalogueIsGoneAndAnswersEmpty)
{
    ASSERT_EQ(0, DB::Init(nullptr));
    // After detach the catalogue object is gone: counts read 0, lookups fail, and Init refuses
    // with -3 until attach brings it back.
    LX_FluoProbeBaseDetach();
    EXPECT_EQ(nullptr, CLxFluoProbeBaseVector::Get());
    EXPECT_EQ(0u, DB::GetCount());
    EXPECT_EQ(-3, DB::Init(nullptr));
    CLxFluorescentProbe probe;
    EXPECT_EQ(-4, DB::GetProbe(0, probe));
    EXPECT_EQ(0u, DB::GetProbeCountInGroup(0));
    LX_FluoProbeBaseAttach();
    EXPECT_EQ(0, DB::Init(nullptr));
    EXPECT_EQ(240u, DB::GetCount());
}

TEST_F(FluoProbeBase, MatchProbeNameIsAPrefixSearchAndCaseSensitive)
{
    ASSERT_EQ(0, DB::Init(nullptr));
    // Matching finds the first probe whose name starts with the query, comparing case-sensitively.
    // "eGFP" and "EGFP" land on different probes. An empty query matches index 0. A miss gives -13
    // and sets the index to 240, the probe count.
    const struct {
        const char16_t* query;
        int status;
        uint32_t index;
    } cases[] = {
        {u"CFP", 0, 70},
        {u"eGFP", 0, 229},
        {u"EGFP", 0, 89},
        {u"Alexa Fluor 488", 0, 17},
        {u"alexa fluor 488", -13, 240},
        {u"cfp", -13, 240},
        {u"", 0, 0},
        {u"Fura-2", 0, 119},
        {u"ReAsH", 0, 178},
    };
    for (const auto& c : cases) {
        uint32_t index = 99;
        EXPECT_EQ(c.status, DB::MatchProbeName(c.query, index)) << U8(c.query);
        EXPECT_EQ(c.index, index) << U8(c.query);
    }
    CLxStringW out;
    // A name that matches a probe by prefix yields that probe's abbreviation, which can differ
    // from the query.
    EXPECT_EQ(u"Fura-2/Ca2+free", Text(DB::GetAbbreviation(u"Fura-2", out)));
    EXPECT_EQ(u"Alexa 647", Text(DB::GetAbbreviation(u"Alexa Fluor 647", out)));
    EXPECT_EQ(u"no such probe", Text(DB::GetAbbreviation(u"no such probe", out)));
}

TEST_F(FluoProbeBase, GetProbeNameGivesNameAbbreviationAndGroup)
{
    ASSERT_EQ(0, DB::Init(nullptr));
    CLxStringW name, abbrev, group;
    // The bool picks the abbreviation (true) or the full name (false).
    EXPECT_EQ(0, DB::GetProbeName(14, abbrev, true));
    EXPECT_EQ(u"Alexa 350", Text(abbrev));
    EXPECT_EQ(0, DB::GetProbeName(14, name, false));
    EXPECT_EQ(u"Alexa Fluor 350 goat anti\u2013mouse IgG antibody/pH 8.0", Text(name));
    EXPECT_EQ(0, DB::GetProbeName(14, name, abbrev, group));
    EXPECT_EQ(u"Alexa 350", Text(abbrev));
    EXPECT_EQ(u"Alexa Fluors", Text(group));
    // Index 240 is one past the built-ins, so the three-string overload fails with -4.
    EXPECT_EQ(-4, DB::GetProbeName(240, name, abbrev, group));
}

TEST_F(FluoProbeBase, AssignFilterEnsuresOrToggles)
{
    ASSERT_EQ(0, DB::Init(nullptr));
    const CLxStringW dapi(u"DAPI"), fitc(u"FITC");
    // With true the filter is ensured: asking twice keeps a single entry.
    EXPECT_EQ(0, DB::AssignFilter(5, dapi, true));
    EXPECT_EQ(0, DB::AssignFilter(5, dapi, true));
    EXPECT_EQ(1u, DB::GetAssignedFilterCount(5));
    EXPECT_TRUE(DB::IsFilterAssigned(5, dapi));
    EXPECT_EQ(0, DB::AssignFilter(5, fitc, true));
    // With false the call toggles: it removes a filter that is present and appends one that is
    // absent.
    EXPECT_EQ(0, DB::AssignFilter(5, dapi, false)); // removes; FITC moves up
    EXPECT_FALSE(DB::IsFilterAssigned(5, dapi));
    CLxStringW out;
    ASSERT_EQ(1u, DB::GetAssignedFilterCount(5));
    EXPECT_EQ(0, DB::GetAssignedFilterCount(5, 0, out));
    EXPECT_EQ(u"FITC", Text(out));
    EXPECT_EQ(0, DB::AssignFilter(5, dapi, false)); // adds back at the end
    EXPECT_EQ(0, DB::GetAssignedFilterCount(5, 1, out));
    EXPECT_EQ(u"DAPI", Text(out));
    EXPECT_EQ(0u, DB::GetAssignedFilterCount(6)); // other items untouched

    out = u"kept";
    // Filter slot 2 of item 5 and any slot of item 240 are out of range: -4, and the output stays
    // "kept".
    EXPECT_EQ(-4, DB::GetAssignedFilterCount(5, 2, out));
    EXPECT_EQ(-4, DB::GetAssignedFilterCount(240, 0, out));
    EXPECT_EQ(u"kept", Text(out));
    // Assigning to an item past the end fails, and nothing is recorded for it.
    EXPECT_EQ(-4, DB::AssignFilter(240, dapi, true));
    EXPECT_FALSE(DB::IsFilterAssigned(240, dapi));
    EXPECT_EQ(0u, DB::GetAssignedFilterCount(240));
}

// ---- User spectra files

TEST_F(FluoProbeBase, FileNamesBecomeProbeNames)
{
    const std::string points = "350,10,450,20\n360,30,460,40\n";
    // Each '#' in a file name becomes '/', only the last extension is dropped, and a name that
    // starts with a dot keeps it. Files in nested subfolders are found too.
    Write("Fura#2.csv", points);
    Write("x.y.txt", points);
    Write(".csv", points);
    Write("sub/deeper/plain", points);
    ASSERT_EQ(0, InitFolder());
    EXPECT_EQ(4u, FileProbes());

    const CLxFluorescentProbe fura = Probe(u"Fura/2");
    uint32_t index = 0;
    ASSERT_EQ(0, DB::MatchProbeName(u"Fura/2", index));
    CLxStringW name, abbrev, group;
    ASSERT_EQ(0, DB::GetProbeName(index, name, abbrev, group));
    EXPECT_EQ(u"Fura/2", Text(abbrev));
    EXPECT_EQ(u"Unsorted", Text(group));
    // File probes join group 0, adding 4 to its 116 built-ins.
    EXPECT_EQ(116u + 4u, DB::GetProbeCountInGroup(0));
    uint32_t color = 0;
    // The probe's colour must equal the one computed from its emission spectrum.
    ASSERT_EQ(0, fura.m_EmissionSpectrum.GetRGBColor(color));
    EXPECT_EQ(color, fura.m_uiColor);
    Probe(u"x.y");
    Probe(u".csv");
    Probe(u"plain");
}

TEST_F(FluoProbeBase, SecondInitLoadsEachFileOnce)
{
    Write("a.csv", "350,10,450,20\n");
    ASSERT_EQ(0, InitFolder());
    // A second Init with nothing new adds no probe. A file written later is picked up by the next
    // Init.
    ASSERT_EQ(0, InitFolder());
    EXPECT_EQ(241u, DB::GetCount());
    Write("b.csv", "350,10,450,20\n");
    ASSERT_EQ(0, InitFolder());
    EXPECT_EQ(242u, DB::GetCount());
}

TEST_F(FluoProbeBase, LinksToFoldersAreNotFollowed)
{
    Write("real/a.csv", "350,10,450,20\n");
    // "loop" links to a real folder and "real/up" links back to the root. If links to folders were
    // followed, a.csv would load twice, or the walk would cycle.
    ASSERT_EQ(0, symlink((dir.path() / "real").c_str(), (dir.path() / "loop").c_str()));
    ASSERT_EQ(0, symlink(dir.path().c_str(), (dir.path() / "real/up").c_str()));
    ASSERT_EQ(0, InitFolder());
    EXPECT_EQ(1u, FileProbes());
}

TEST_F(FluoProbeBase, FilesThatFailAreSkipped)
{
    // Only good.csv has the rows a probe needs. The other files are skipped without failing Init.
    Write("good.csv", "350,10,450,20\n");
    Write("excitation only.csv", "350,10\n351,12\n");
    Write("empty first line.csv", "\n350,10,450,20\n");
    Write("empty.csv", "");
    Write("words.txt", "no numbers at all\n");
    ASSERT_EQ(0, InitFolder());
    EXPECT_EQ(1u, FileProbes());
    Probe(u"good");
}

// LoadFile's status for one file's bytes, and the probe it appended.
struct LoadCase {
    const char* name;
    std::string bytes;
    int status;
    uint32_t excitationPoints;
    uint32_t emissionPoints;
};

class FluoProbeFile : public FluoProbeBase, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(FluoProbeFile, LoadsWhatTheLinesHold)
{
    // Init runs first, so the probe LoadFile appends lands at index 240, right after the
    // built-ins.
    const LoadCase& c = GetParam();
    Write("probe.csv", c.bytes);
    ASSERT_EQ(0, DB::Init(nullptr));
    EXPECT_EQ(c.status, CLxFluoProbeBaseVector::LoadFile(dir.u16("probe.csv").c_str()));
    // A failing file must add nothing.
    if (c.status != 0) {
        EXPECT_EQ(240u, DB::GetCount());
        return;
    }
    ASSERT_EQ(241u, DB::GetCount());
    CLxFluorescentProbe probe;
    ASSERT_EQ(0, DB::GetProbe(240, probe));
    EXPECT_EQ(c.excitationPoints, probe.m_ExcitationSpectrum.GetCount());
    EXPECT_EQ(c.emissionPoints, probe.m_EmissionSpectrum.GetCount());
    // Excitation data is kept as points, and the first emission entry must be a plain point.
    EXPECT_TRUE(probe.m_ExcitationSpectrum.bPoints);
    EXPECT_EQ(SLxOFSpectrumPoint::eSptPoint, probe.m_EmissionSpectrum[0].eType);
}

// A 200-character field, used to show long fields are read whole.
const std::string kLongField(200, '7');

INSTANTIATE_TEST_SUITE_P(
    Lines, FluoProbeFile,
    ::testing::Values(
        LoadCase{"TwoExcitationOneEmission", "350,10,450,20\n351,12,,\n", 0, 2, 1},
        LoadCase{"HeaderRowSkipped", "exc nm,exc,ems nm,ems\n350,10,450,20\n", 0, 1, 1},
        LoadCase{"CrLf", "350,10,450,20\r\n351,11,451,21\r\n", 0, 2, 2},
        LoadCase{"EmissionOnlyRows", "350,10,450,20\n,,451,21\n352,,452,22\n", 0, 1, 3},
        LoadCase{"NoFinalLineFeed", "350,10,450,20", 0, 1, 1},
        LoadCase{"LongFieldsReadWhole",
                 "350," + kLongField + ",450,20\n" + kLongField + "x,1,451,21\n", 0, 2, 2},
        LoadCase{"BlanksBeforeNumbers", " 350,\t10, 450 ,20 \n", 0, 1, 1},
        LoadCase{"EmptyLineEnds", "350,10,450,20\n\n351,11,451,21\n", 0, 1, 1},
        LoadCase{"SingleFieldEnds", "350,10,450,20\n351\n352,12,452,22\n", 0, 1, 1},
        LoadCase{"InfAndNanAreNotNumbers", "350,inf,450,20\n351,11,nan,21\n352,12,452,22\n", 0, 2,
                 2},
        LoadCase{"ExcitationOnly", "350,10\n351,12\n", -4, 0, 0},
        LoadCase{"EmptyFirstLine", "\n350,10,450,20\n", -4, 0, 0},
        LoadCase{"EmissionOnly", ",,450,20\n", -4, 0, 0}, LoadCase{"Empty", "", -3, 0, 0}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(FluoProbeBase, LoadFileStatuses)
{
    ASSERT_EQ(0, DB::Init(nullptr));
    // An unreadable path, whether missing or a folder, gives -1000 and adds nothing.
    EXPECT_EQ(-1000, CLxFluoProbeBaseVector::LoadFile(dir.u16("missing.csv").c_str()));
    EXPECT_EQ(-1000, CLxFluoProbeBaseVector::LoadFile(dir.u16().c_str())); // a folder
    EXPECT_EQ(240u, DB::GetCount());
}

TEST_F(FluoProbeBase, PointsKeepFileOrderAndValues)
{
    // Points stay in file order, not sorted by wavelength, and 1e1 and negative values are read as
    // numbers.
    Write("p.csv", "351,12.5,450,-1.83\n350,1e1,449,2\n");
    ASSERT_EQ(0, InitFolder());
    const CLxFluorescentProbe p = Probe(u"p");
    const CLxOpticalFilterSpectrum& exc = p.m_ExcitationSpectrum;
    ASSERT_EQ(2u, exc.GetCount());
    EXPECT_EQ(351.0, exc[0].dWavelength);
    EXPECT_EQ(12.5, exc[0].dTValue);
    EXPECT_EQ(350.0, exc[1].dWavelength);
    EXPECT_EQ(10.0, exc[1].dTValue);
    EXPECT_EQ(-1.83, p.m_EmissionSpectrum[0].dTValue);
}

TEST_F(FluoProbeBase, EmissionValuesSummingToZeroGiveColourZero)
{
    // With every emission value 0, the colour comes out 0.
    Write("dark.csv", "350,10,450,0\n351,10,451,0\n");
    ASSERT_EQ(0, InitFolder());
    EXPECT_EQ(0u, Probe(u"dark").m_uiColor);
}

// ---- The line splitter and the number reader

struct SplitCase {
    // A line, the count ReadLine should return, and the four fields expected.
    const char* line;
    int n;
    const char* fields[4];
};

TEST(FluoProbeReadLine, SplitsIntoUpToFourFields)
{
    // The counts record how ReadLine treats empty fields, line ends and extra fields. A "\r"
    // before the newline stays in the last field. A line that starts with a newline yields no
    // fields, fields past the fourth are dropped, and empty text gives -1.
    const SplitCase cases[] = {
        {"350,10,450,20\n", 4, {"350", "10", "450", "20"}},
        {"350,10,450,20\r\nmore", 4, {"350", "10", "450", "20\r"}},
        {"350,10\n", 2, {"350", "10", "", ""}},
        {"350,10,,\n", 2, {"350", "10", "", ""}},
        {"350,10,450\n", 3, {"350", "10", "450", ""}},
        {",,450,20\n", 4, {"", "", "450", "20"}},
        {",,450\n", 0, {"", "", "", ""}},
        {",450,20\n", 0, {"", "", "", ""}},
        {"350,,450,20", 4, {"350", "", "450", "20"}},
        {"350,,450\n", 1, {"350", "", "", ""}},
        {"350\n", 1, {"350", "", "", ""}},
        {"\n350,10", 0, {"", "", "", ""}},
        {"a,b,c,d,e,f", 4, {"a", "b", "c", "d"}},
        {"", -1, {"", "", "", ""}},
    };
    for (const SplitCase& c : cases) {
        const char* fields[4];
        // ReadLine sets a pointer and a length for each of the four fields, including the empty
        // ones.
        size_t lengths[4];
        const std::string line = c.line;
        EXPECT_EQ(c.n, CLxFluoProbeBaseVector::ReadLine(line.data(), line.size(), fields, lengths))
            << c.line;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(std::string(c.fields[k]), std::string(fields[k], lengths[k]))
                << c.line << " field " << k;
    }
}

TEST(FluoProbeReadLine, NeverReadsPastTheText)
{
    // The text has no terminator; ASan sees a read one byte past it.
    const std::string source = "350,10,450,2" + std::string(300, '0');
    // A vector holds the bytes with no terminator after them, so any read past the end lands
    // outside the buffer.
    std::vector<char> exact(source.begin(), source.end());
    const char* fields[4];
    size_t lengths[4];
    EXPECT_EQ(4, CLxFluoProbeBaseVector::ReadLine(exact.data(), exact.size(), fields, lengths));
    // The prefix "350,10,450," is 11 characters, so the last field runs to the end of the text.
    EXPECT_EQ(source.size() - 11, lengths[3]);
    double v = 0;
    // "2" followed by 300 zeros reads as 2e300, so the whole field is parsed.
    EXPECT_TRUE(CLxFluoProbeBaseVector::ReadNumber(fields[3], lengths[3], v));
    EXPECT_EQ(2e300, v);
}

TEST(FluoProbeReadNumber, ReadsLikePercentLfInTheCLocale)
{
    const struct {
        const char* field;
        bool ok;
        double value;
    } cases[] = {
        {"12.5", true, 12.5}, {"  \t-1.83", true, -1.83}, {"20\r", true, 20.0},
        {"7abc", true, 7.0},  {"1e3x", true, 1000.0},     {"0x10", true, 16.0},
        {"+.5", true, 0.5},   {"abc", false, 0},          {"", false, 0},
        {"   ", false, 0},    {"inf", false, 0},          {"-infinity", false, 0},
        {"nan", false, 0},    {"1e999", false, 0},        {".", false, 0},
        {"-", false, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(c.ok, CLxFluoProbeBaseVector::ReadNumber(c.field, strlen(c.field), v)) << c.field;
        if (c.ok) {
            EXPECT_EQ(c.value, v) << c.field;
        }
    }
}

TEST(FluoProbeReadNumber, IgnoresTheProcessLocale)
{
    double v = 0;
    bool read = false;
    {
        // The locale switch lasts only for this block. If no locale with a decimal comma is
        // installed, the test is skipped.
        ScopedCommaLocale comma;
        if (!comma.active())
            LXTEST_SKIP_WITHOUT_TOOL() << "no locale with a decimal comma (localedef, locales)";
        read = CLxFluoProbeBaseVector::ReadNumber("12.5", 4, v);
    }
    EXPECT_TRUE(read);
    EXPECT_EQ(12.5, v);
}

TEST(FluoProbeName, LastComponentWithoutExtension)
{
    const struct {
        const char16_t* path;
        const char16_t* name;
    } cases[] = {
        {u"/a/b/Fura#2.csv", u"Fura/2"},
        {u"C:\\spectra\\x.y.txt", u"x.y"},
        {u"dir/.csv", u".csv"},
        {u"a\\b/c.d\\e", u"e"},
        {u"plain", u"plain"},
        {u"dir/a#b#c", u"a/b/c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::u16string(c.name),
                  std::u16string(CLxFluoProbeBaseVector::ProbeName(c.path).GetString()))
            << U8(c.path);
}

TEST_F(FluoProbeBase, LongFileNamesAreCutForTheAbbreviation)
{
    // A 100-character file name gives an abbreviation cut to its first 63 characters.
    const std::string long_name(100, 'n');
    Write(long_name + ".csv", "350,10,450,20\n");
    ASSERT_EQ(0, InitFolder());
    CLxStringW abbrev;
    ASSERT_EQ(0, DB::GetProbeName(240, abbrev, true));
    EXPECT_EQ(std::u16string(63, u'n'), Text(abbrev));
}

// ---- Threads

TEST_F(FluoProbeBase, ReadersRunBesideInitAndAssignments)
{
    Write("a.csv", "350,10,450,20\n");
    // Init, filter toggles and readers run at once. The calls' statuses are ignored, because some
    // may run before Init has filled the catalogue.
    std::vector<std::thread> threads;
    threads.emplace_back([this] { InitFolder(); });
    threads.emplace_back([] {
        for (int i = 0; i < 200; ++i)
            DB::AssignFilter(uint32_t(i % 4), CLxStringW(u"F"), false);
    });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                CLxFluorescentProbe probe;
                uint32_t index = 0;
                const uint32_t n = DB::GetCount();
                if (n)
                    DB::GetProbe(n - 1, probe);
                DB::MatchProbeName(u"CFP", index);
                DB::GetAssignedFilterCount(0);
            }
        });
    for (std::thread& t : threads)
        t.join();
    // After all threads join, the catalogue holds the built-ins plus a.csv once.
    EXPECT_EQ(241u, DB::GetCount());
}

// Whether the thread sleeps in futex (x86-64 system call 202): waits for a
// lock.
bool WaitsForALock(pid_t tid)
{
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream syscall(task + "/syscall"), stat(task + "/stat");
    long number = -1;
    std::string statLine;
    // Without either file the thread cannot be judged, so it counts as not waiting.
    if (!(syscall >> number) || !std::getline(stat, statLine))
        return false;
    // The state letter follows the ") " that closes the command name. rfind finds the last
    // parenthesis, in case the name itself contains one.
    const size_t close = statLine.rfind(')');
    return number == 202 && close != std::string::npos && close + 2 < statLine.size() &&
           statLine[close + 2] == 'S';
}

// The bytes the thread has read from files so far ("rchar"), -1 when the
// system does not count them.
long long BytesRead(pid_t tid)
{
    std::ifstream io("/proc/self/task/" + std::to_string(tid) + "/io");
    std::string key;
    long long value = -1;
    // The io file is a list of "key: value" pairs; only rchar is wanted.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// With the catalogue's lock held by a reader, Init reads its spectra
// files all the same and waits only to put the probes in: readers and a
// fork never wait for files.
TEST_F(FluoProbeBase, InitReadsFilesWithoutTheLock)
{
    ASSERT_EQ(0, DB::Init(nullptr));
    std::string spectrum = "350,10,450,20\n";
    // A spectrum of at least 64 KiB makes the read large enough to measure.
    while (spectrum.size() < 64 * 1024)
        spectrum += "350,10,450,20\n";
    Write("a.csv", spectrum);
    if (BytesRead(gettid()) < 0)
        GTEST_SKIP() << "the system does not count the bytes a thread reads";
    // Holding the read lock makes Init block when it comes to add its probes.
    ASSERT_EQ(0, pthread_rwlock_rdlock(&g_LxFluoProbeBaseLock));
    std::atomic<pid_t> tid{0};
    std::atomic<long long> before{-1};
    std::atomic<bool> done{false};
    int status = -1;
    std::thread init([&] {
        // before is stored before tid, so once the main thread sees tid set, before is already
        // valid.
        before = BytesRead(gettid());
        tid = gettid();
        status = InitFolder();
        done = true;
    });
    // Spin until Init either finished or sleeps in futex, which shows it is blocked on the lock.
    while (!done && (!tid || !WaitsForALock(tid)))
        std::this_thread::yield();
    // The bytes read up to that point are taken while the lock is still held, so they show what
    // Init read before waiting. If Init had already finished, read is -1.
    const long long read = done ? -1 : BytesRead(tid) - before;
    pthread_rwlock_unlock(&g_LxFluoProbeBaseLock);
    init.join();
    EXPECT_GE(read, (long long)spectrum.size())
        << "Init waited for the catalogue's lock before it read its files";
    EXPECT_EQ(0, status);
}

// A spectra file that is a named pipe is refused at once: Init never waits
// for a writer at its other end.
TEST_F(FluoProbeBase, InitDoesNotWaitForAPipe)
{
    Write("a.csv", "350,10,450,20\n");
    // Opening a FIFO for reading blocks until a writer opens it. Init must return without loading
    // the pipe, and a.csv is still loaded.
    ASSERT_EQ(0, mkfifo((dir.path() / "pipe.csv").c_str(), 0600));
    EXPECT_EQ(0, InitFolder());
    EXPECT_EQ(1u, FileProbes());
}

} // namespace
