// Frame times of stored records, through the format reader and the document
// reader: a record's time element is a time only when it is there once, a
// double, and its whole text is a number. A version 2.1 file keeps its
// frames' times in its time cache; past the cache (a file without one) its
// one record gives its own frame the time, and no other frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gnr_vu2ziz/LxJp2InputFile.h"
#include "qx2_document_writer.h"
#include "qx2_reader_support.h"

using namespace chunktest;
using namespace qx2test;

namespace
{

constexpr double kNone = -1.0;

struct STimeElement {
    const char* name;
    const char* element; // in place of the record's time element
    double time;         // what a record with it gives, kNone for no time
};

void PrintTo(const STimeElement& row, std::ostream* out)
{
    *out << row.name;
}

const STimeElement kElements[] = {
    {"Whole", R"(<dTimeMSec runtype="double" value="1047.5"/>)", 1047.5},
    {"Exponent", R"(<dTimeMSec runtype="double" value="1.0475e3"/>)", 1047.5},
    {"Missing", "", kNone},
    {"Misspelt", R"(<dTimeMsec runtype="double" value="1047.5"/>)", kNone},
    {"Empty", R"(<dTimeMSec runtype="double" value=""/>)", kNone},
    {"NoValue", R"(<dTimeMSec runtype="double"/>)", kNone},
    {"TrailingLetters", R"(<dTimeMSec runtype="double" value="5abc"/>)", kNone},
    {"Hexadecimal", R"(<dTimeMSec runtype="double" value="0x10"/>)", kNone},
    {"DecimalComma", R"(<dTimeMSec runtype="double" value="1,5"/>)", kNone},
    {"LeadingSpace", R"(<dTimeMSec runtype="double" value=" 12"/>)", kNone},
    {"NotANumber", R"(<dTimeMSec runtype="double" value="nan"/>)", kNone},
    {"Infinite", R"(<dTimeMSec runtype="double" value="inf"/>)", kNone},
    {"AText", R"(<dTimeMSec runtype="CLxStringW" value="1047.5"/>)", kNone},
    {"Twice", R"(<dTimeMSec runtype="double" value="5"/><dTimeMSec runtype="double" value="6"/>)",
     kNone},
};

// A record's XML with its time element replaced by element.
std::string RecordWith(double time, const char* element)
{
    SLxPictureMetadata md;
    md.dTimeMSec = time;
    CLxVariant v;
    SLxPictureMetadata::SaveToVariant(v, md);
    std::string xml = Xml(v);
    const size_t at = xml.find("<dTimeMSec ");
    const size_t end = xml.find("/>", at);
    if (at == std::string::npos || end == std::string::npos)
        return "";
    return xml.replace(at, end + 2 - at, element);
}

class ReaderTimes : public testing::TestWithParam<std::tuple<STimeElement, const char*>>
{
};

// Frame 0's record holds the element; frame 1's (version 1.0) a time of
// 200 ms, which the element never changes.
TEST_P(ReaderTimes, RecordTimeIsWholeOrNone)
{
    const STimeElement& row = std::get<0>(GetParam());
    const SDocShape shape{std::get<1>(GetParam()), 8, 4, 1, 8, false, 0};
    const bool v1 = shape.V1();
    ChunkStore store(eOnFile);
    {
        DocumentWriter w(store, shape);
        ASSERT_EQ(0, w.Attributes(2));
        const std::string record = RecordWith(1047.5, row.element);
        ASSERT_NE("", record);
        ASSERT_EQ(0, w.Frame(0, 1047.5));
        ASSERT_EQ(0, w.Chunk("ImageMetadataSeq|0!", record));
        ASSERT_EQ(0, w.Frame(1, 200.0));
        SLxPictureMetadata other;
        other.dTimeMSec = 200.0;
        if (v1) {
            ASSERT_EQ(0, w.Metadata(1, other));
        }
        ASSERT_EQ(0, w.Finish());
    }
    // Version 2.1 without a time cache: frame 0's time is its own record's.
    const double times[2] = {row.time, v1 ? 200.0 : kNone};

    FormatDouble format;
    ReaderRef reader;
    ASSERT_EQ(0, OpenReader(store, format, reader));
    for (uint32_t f = 0; f < 2; ++f) {
        SLxPictureMetadata md;
        ASSERT_EQ(0, reader->GetImageMetadata(f, md, 0)) << "frame " << f;
        EXPECT_EQ(times[f], md.dTimeMSec) << "format reader, frame " << f;
    }
    reader.Reset();

    IJp2InputFile* doc = CreateJp2InputFile(store.Wide().c_str());
    ASSERT_NE(nullptr, doc);
    for (uint32_t f = 0; f < 2; ++f) {
        double time = -2.0;
        const bool held = doc->GetTime(f, &time);
        EXPECT_EQ(times[f] != kNone, held) << "document reader, frame " << f;
        EXPECT_EQ(held ? times[f] : -2.0, time) << "document reader, frame " << f;
    }
    doc->Release();
}

INSTANTIATE_TEST_SUITE_P(Rows, ReaderTimes,
                         testing::Combine(testing::ValuesIn(kElements),
                                          testing::Values("Ver1.0", "Ver2.1")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::string(std::get<1>(info.param)) == "Ver1.0" ? "_v10"
                                                                                      : "_v21");
                         });

// A time cache entry that is no time gives none.
TEST(ReaderTimesCache, EntriesThatAreNoTime)
{
    const SDocShape shape{"Ver2.1", 8, 4, 1, 8, false, 0};
    ChunkStore store(eOnFile);
    const std::vector<double> cache = {5.0, -1.0, std::nan(""), HUGE_VAL, 0.0};
    {
        DocumentWriter w(store, shape);
        ASSERT_EQ(0, w.Attributes(uint32_t(cache.size())));
        for (uint32_t f = 0; f < cache.size(); ++f)
            ASSERT_EQ(0, w.Frame(f, cache[f]));
        ASSERT_EQ(0, w.TimeCache(cache));
        ASSERT_EQ(0, w.Finish());
    }
    const double times[] = {5.0, kNone, kNone, kNone, 0.0};
    FormatDouble format;
    ReaderRef reader;
    ASSERT_EQ(0, OpenReader(store, format, reader));
    for (uint32_t f = 0; f < cache.size(); ++f) {
        SLxPictureMetadata md;
        ASSERT_EQ(0, reader->GetImageMetadata(f, md, 0)) << "frame " << f;
        EXPECT_EQ(times[f], md.dTimeMSec) << "frame " << f;
    }
    reader.Reset();
    IJp2InputFile* doc = CreateJp2InputFile(store.Wide().c_str());
    ASSERT_NE(nullptr, doc);
    for (uint32_t f = 0; f < cache.size(); ++f) {
        double time = -2.0;
        EXPECT_EQ(times[f] != kNone, doc->GetTime(f, &time)) << "frame " << f;
    }
    doc->Release();
}

} // namespace
