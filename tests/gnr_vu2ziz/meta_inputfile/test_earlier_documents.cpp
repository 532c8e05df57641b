// Documents an earlier build wrote (tests/fixtures/earlier_documents, made by
// write_earlier_documents there and kept gzipped) still show the frames,
// loops and records that expected.txt gives, through the public reader of
// this build.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "fixtures/earlier_documents/describe_document.h"
#include "test_support.h"

namespace
{

const std::filesystem::path kFolder =
    std::filesystem::path(LXTEST_SOURCE_DIR) / "fixtures/earlier_documents";

// expected.txt: a line "== <file>" before each document's text.
std::map<std::string, std::string> ExpectedTexts()
{
    std::ifstream in(kFolder / "expected.txt");
    std::map<std::string, std::string> texts;
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0)
            name = line.substr(3);
        else if (!name.empty())
            texts[name] += line + "\n";
    }
    return texts;
}

bool Gunzip(const std::filesystem::path& from, const std::filesystem::path& to)
{
    gzFile in = gzopen(from.c_str(), "rb");
    std::ofstream out(to, std::ios::binary);
    char buffer[65536];
    int got = 0;
    while (in && out && (got = gzread(in, buffer, sizeof buffer)) > 0)
        out.write(buffer, got);
    const bool whole = in && got == 0 && out.good();
    if (in)
        gzclose(in);
    return whole;
}

TEST(EarlierDocuments, ShowWhatExpectedTextGives)
{
    const std::map<std::string, std::string> expected = ExpectedTexts();
    size_t documents = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kFolder)) {
        if (entry.path().extension() != ".gz")
            continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        ++documents;
        const auto it = expected.find(name);
        ASSERT_NE(it, expected.end()) << "expected.txt has no text for it";
        // An open may repair a file in place: each document is read as a copy.
        ScopedTempDir dir;
        const std::filesystem::path copy = dir.path() / name;
        ASSERT_TRUE(Gunzip(entry.path(), copy));
        const std::string path = copy.string();
        const std::u16string wide(path.begin(), path.end());
        EXPECT_EQ(earlier_documents::DescribeDocument(wide.c_str()), it->second);
    }
    EXPECT_EQ(documents, expected.size()) << "a document of expected.txt is missing";
}

} // namespace
