// The writer interfaces' contract tables give every call its row: a call
// of ILxOutputImageFile or IJp2OutputFile that no row names (as
// DiscardLastFrames once was) fails here. The calls are read from the
// headers' own declarations, the rows from the tables above them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::string Text(const std::string& relative)
{
    std::ifstream in(std::string(LXTEST_SOURCE_DIR) + "/../" + relative);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names of the virtual calls the class declares (its destructor left out).
std::set<std::string> Calls(const std::string& header, const std::string& cls)
{
    const size_t begin = header.find("class " + cls + "\n");
    const size_t end = header.find("\n};", begin);
    std::set<std::string> calls;
    if (begin == std::string::npos || end == std::string::npos)
        return calls;
    const std::string body = header.substr(begin, end - begin);
    const std::regex call(R"(virtual\s+[\w:<>*&\s]+?[\s*&](\w+)\s*\()");
    for (std::sregex_iterator it(body.begin(), body.end(), call), last; it != last; ++it)
        calls.insert((*it)[1]);
    return calls;
}

struct STable {
    std::vector<std::string> rows; // each row's call cell, its lines joined
    std::vector<std::string> roads;
};

// The table whose heading line starts with "//  road call", to the next
// blank comment line; its columns as the heading places them. A row starts
// where the road column holds a road; a line with the road column blank
// goes on the row before it.
STable Table(const std::string& header)
{
    STable table;
    std::istringstream in(header);
    std::string line;
    size_t callAt = 0, statusAt = 0;
    while (std::getline(in, line)) {
        if (line.rfind("//  road call", 0) == 0) {
            callAt = line.find("call");
            statusAt = line.find("status") != std::string::npos ? line.find("status")
                                                                : line.find("result");
            break;
        }
    }
    if (callAt == 0 || statusAt == std::string::npos)
        return table;
    // The table ends at a blank comment line.
    while (std::getline(in, line) && line.rfind("//", 0) == 0 && line.size() > 2) {
        if (line.size() <= 4)
            continue;
        const std::string road = line.substr(4, callAt - 4);
        const std::string call = line.size() > callAt ? line.substr(callAt, statusAt - callAt) : "";
        const bool starts = road.find_first_not_of(' ') != std::string::npos;
        if (starts) {
            table.roads.push_back(road.substr(0, road.find_last_not_of(' ') + 1));
            table.rows.push_back(call);
        } else if (!table.rows.empty()) {
            table.rows.back() += " " + call;
        }
    }
    return table;
}

bool Names(const std::string& cell, const std::string& call)
{
    return std::regex_search(cell, std::regex("\\b" + call + "\\b"));
}

struct SInterface {
    const char* header;
    const char* cls;
    std::set<std::string> roads; // what a row's road column may hold
};

const SInterface kInterfaces[] = {
    {"include/mul_imageformat/LxOutputImageFile.h",
     "ILxOutputImageFile",
     {"any", "N", "E", "A", "N E", "N A", "E A"}},
    {"include/gnr_vu2ziz/LxJp2OutputFile.h", "IJp2OutputFile", {"C"}},
};

} // namespace

TEST(WriterContractTable, EveryCallOfTheInterfaceHasARow)
{
    for (const SInterface& i : kInterfaces) {
        SCOPED_TRACE(i.header);
        const std::string header = Text(i.header);
        ASSERT_FALSE(header.empty());
        const std::set<std::string> calls = Calls(header, i.cls);
        ASSERT_GT(calls.size(), 8u) << "the declarations were not found";
        const STable table = Table(header);
        ASSERT_FALSE(table.rows.empty()) << "no contract table";
        for (const std::string& call : calls) {
            bool found = false;
            for (const std::string& row : table.rows)
                found = found || Names(row, call);
            EXPECT_TRUE(found) << i.cls << "::" << call << " has no row in the contract table";
        }
        for (const std::string& road : table.roads)
            EXPECT_TRUE(i.roads.count(road)) << "a row of road \"" << road << "\"";
    }
}

// The test reads what it should: a table without a call's row fails.
TEST(WriterContractTable, ACallWithoutARowIsFound)
{
    const std::string header = "class IThing\n{\n  public:\n    virtual int Open() = 0;\n"
                               "    virtual uint32_t Count(uint32_t seq) = 0;\n"
                               "    virtual ~IThing() = default;\n};\n";
    const std::string table = "//  road call and state   status  effect\n"
                              "//  any  Open               0       opens\n"
                              "//       (again: Open)\n";
    EXPECT_EQ((std::set<std::string>{"Open", "Count"}), Calls(header, "IThing"));
    const STable t = Table(table);
    ASSERT_EQ(1u, t.rows.size());
    EXPECT_TRUE(Names(t.rows[0], "Open"));
    EXPECT_FALSE(Names(t.rows[0], "Count"));
}
