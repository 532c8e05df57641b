// The box layer over byte arrays and files.
#include "jp2_test_support.h"

#include <climits>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "w32_system/LxFileAPI.h"

using namespace jp2test;

namespace
{

// Exercises jp2_box_reader, jp2_box_writer and find_box_entry over CLxByteArray buffers and LX
// file handles. Each HeaderCase is one raw box header that opens, throws an exact text, or is
// refused quietly. Reader tests follow the open, read, close cycle: reads stop at the box end,
// close skips the rest and reports whether anything was unread, and the next open starts at the
// following box. A sub-box reader borrows its parent's stream until it closes. Writers either
// buffer a box and emit its exact length at close, or with write_through write a provisional
// header and patch it at close.
struct HeaderCase {
    const char* name;
    Bytes bytes;
    bool open;         // a box opens
    std::string error; // or this text is thrown
    // True when the header leaves the end to the stream; the contents length is then not checked.
    bool openEnded;
    uint64_t contents; // contents length of a box with a known end
};

// Empty fixture: each instantiation gets one HeaderCase from HeaderCases() through GetParam.
class Jp2BoxHeader : public testing::TestWithParam<HeaderCase>
{
};

// Exact texts the reader throws. The error strings are compared whole, so any change in wording
// fails these cases.
const char kIllegalExtended[] = "Illegal extended box length encountered in JP2 file.";
const char kIllegalLength[] = "Illegal box length field encountered in JP2 file.";

// Lengths count the whole box: 8 header bytes for an LBox, or 16 when LBox is 1 and an XLBox
// follows. So XLBox 26 over ten bytes gives 26 - 16 = 10 contents, and XLBox 16 or LBox 8 gives an
// empty box. Below those minimums (15 and 7) the reader throws. A header cut short, or one with a
// zero type code, is refused without a throw. LBox 0, an all-ones LBox and an all-ones XLBox all
// read as open-ended.
std::vector<HeaderCase> HeaderCases()
{
    // Ten contents bytes follow every header, so the declared length, not the data present,
    // decides the contents length.
    const Bytes ten(10, 0xAB);
    return {
        {"lbox0_runs_to_end", RawBox(0, "jp2c", ten), true, "", true, 0},
        {"xlbox16_is_empty", RawBox(1, "jp2c", ten, 16, true), true, "", false, 0},
        {"xlbox26", RawBox(1, "jp2c", ten, 26, true), true, "", false, 10},
        {"xlbox15_refused", RawBox(1, "jp2c", ten, 15, true), false, kIllegalExtended, false, 0},
        {"lbox7_refused", RawBox(7, "jp2c", ten), false, kIllegalLength, false, 0},
        {"lbox8_is_empty", RawBox(8, "jp2c", ten), true, "", false, 0},
        {"lbox_all_ones_open_ended", RawBox(0xFFFFFFFF, "jp2c", ten), true, "", true, 0},
        {"xlbox_huge_open_ended", RawBox(1, "jp2c", ten, 0xFFFFFFFFFFFFFFFFull, true), true, "",
         true, 0},
        {"cut_in_header", Bytes{0, 0, 0, 20, 'j', 'p'}, false, "", false, 0},
        {"cut_in_xlbox", Bytes{0, 0, 0, 1, 'j', 'p', '2', 'c', 0, 0}, false, "", false, 0},
        {"zero_type", RawBox(12, "\0\0\0\0", Bytes(4)), false, "", false, 0},
    };
}

} // namespace

// ErrorOf returns the thrown text, or an empty one when open() returns without throwing. A refused
// case with an empty error therefore means open() just returned false.
TEST_P(Jp2BoxHeader, OpensOrRefuses)
{
    const HeaderCase& c = GetParam();
    CLxByteArray array = ToArray(c.bytes);
    jp2_box_reader box;
    const std::string error = ErrorOf([&] { box.open(&array); });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(box.is_open(), c.open);
    // Flags and contents bounds mean nothing for a box that did not open.
    if (!c.open)
        return;
    EXPECT_EQ(box.open_ended, c.openEnded);
    // contents_end minus contents_start is the declared length less its header, e.g. 26 - 16 = 10
    // for xlbox26.
    if (!c.openEnded) {
        EXPECT_EQ(box.contents_end - box.contents_start, c.contents);
    }
    // Unread contents make close() false.
    EXPECT_EQ(box.close(), c.openEnded || c.contents == 0);
}

// The case names become gtest test names, so they must stay unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Jp2BoxHeader, testing::ValuesIn(HeaderCases()),
                         [](const testing::TestParamInfo<HeaderCase>& i) { return i.param.name; });

// Two 18-byte boxes back to back. The first read is capped at the first box's 10 contents bytes,
// though the buffer and the array hold more, and the second read gets 0. Reopening the same reader
// on the same array then yields the second box.
TEST(Jp2Box, ReadIsCutAtTheBoxEnd)
{
    CLxByteArray array = ToArray(Cat({Box("abcd", Bytes(10, 7)), Box("efgh", Bytes(3, 9))}));
    jp2_box_reader box;
    ASSERT_TRUE(box.open(&array));
    uint8_t buffer[100];
    EXPECT_EQ(box.read(buffer, 100), 10);
    EXPECT_EQ(box.read(buffer, 100), 0);
    EXPECT_TRUE(box.close());
    ASSERT_TRUE(box.open(&array));
    EXPECT_EQ(box.box_type, Code("efgh"));
}

// LBox 0 ends the box at the end of the array, so exactly the 5 bytes present are read and nothing
// remains.
TEST(Jp2Box, OpenEndedBoxReadsToTheEndOfTheStream)
{
    CLxByteArray array = ToArray(RawBox(0, "jp2c", Bytes(5, 1)));
    jp2_box_reader box;
    ASSERT_TRUE(box.open(&array));
    uint8_t buffer[100];
    EXPECT_EQ(box.read(buffer, 100), 5);
    EXPECT_EQ(box.available(), 0u);
    EXPECT_TRUE(box.close());
}

// Same two-box layout as above, this time read through a file handle.
TEST(Jp2Box, PartialReadThenCloseSkipsToTheNextBox)
{
    ScopedTempDir dir;
    WriteFile(dir.path() / "boxes", Cat({Box("abcd", Bytes(10, 7)), Box("efgh", Bytes(3, 9))}));
    LX_HFILE file = LX_INVALID_HFILE;
    ASSERT_EQ(LX_OpenFile(dir.u16("boxes").c_str(), 1, 3, LX_INVALID_HFILE, &file), 0);
    jp2_box_reader box;
    ASSERT_TRUE(box.open(file));
    uint32_t word = 0;
    EXPECT_TRUE(box.read_u32(word));
    EXPECT_EQ(word, 0x07070707u);
    // Six of the ten contents bytes are still unread, so close skips them and returns false.
    EXPECT_FALSE(box.close());
    ASSERT_TRUE(box.open(file));
    EXPECT_EQ(box.box_type, Code("efgh"));
    // Contents start after the 18-byte first box and the 8-byte header of the second: 18 + 8 = 26.
    EXPECT_EQ(box.contents_start, 26u);
    uint16_t half = 0;
    EXPECT_TRUE(box.read_u16(half));
    EXPECT_FALSE(box.read_u16(half)); // one byte left: consumed, false
    EXPECT_TRUE(box.close());
    // Nothing follows the second box, so no header can be read.
    EXPECT_FALSE(box.open(file)); // end of the file
    LX_CloseFile(file);
}

TEST(Jp2Box, SubBoxes)
{
    // A sub-box one byte longer than the room left in its parent.
    {
        // jp2h holds 12 bytes, but the inner header claims 13, so open_sub throws instead of
        // reading past the parent.
        CLxByteArray array = ToArray(Box("jp2h", RawBox(13, "ihdr", Bytes(4))));
        jp2_box_reader parent, sub;
        ASSERT_TRUE(parent.open(&array));
        EXPECT_EQ(ErrorOf([&] { sub.open_sub(&parent); }),
                  "Error encountered in box structure used by JP2 or a JP2 family file format.  "
                  "A sub-box appears to be too long to fit within its parent super-box.");
    }
    // Sub-boxes in turn, the parent's stream handed back each time.
    {
        // jp2h wraps aaaa (10 bytes) and bbbb (9 bytes), followed by an empty top-level box.
        CLxByteArray array =
            ToArray(Cat({Box("jp2h", Cat({Box("aaaa", Bytes(2, 1)), Box("bbbb", Bytes(1, 2))})),
                         Box("next", {})}));
        jp2_box_reader parent, sub;
        ASSERT_TRUE(parent.open(&array));
        ASSERT_TRUE(sub.open_sub(&parent));
        // While a sub-box is open the parent gives up its byte array; the sub-box's close hands it
        // back.
        EXPECT_EQ(parent.get_bytes(), nullptr);
        EXPECT_EQ(sub.box_type, Code("aaaa"));
        // aaaa's two bytes were never read, so close reports false, yet the next open_sub still
        // reaches bbbb.
        EXPECT_FALSE(sub.close());
        EXPECT_EQ(parent.get_bytes(), &array);
        ASSERT_TRUE(sub.open_sub(&parent));
        EXPECT_EQ(sub.box_type, Code("bbbb"));
        uint8_t b = 0;
        EXPECT_TRUE(sub.read_u8(b));
        EXPECT_EQ(b, 2);
        EXPECT_TRUE(sub.close());
        EXPECT_FALSE(sub.open_sub(&parent)); // fewer than 8 bytes left
        // The two sub-boxes covered all 19 contents bytes (10 + 9), so the parent closes with
        // nothing unread, and the next top-level open reaches the box after jp2h.
        EXPECT_TRUE(parent.close());
        ASSERT_TRUE(parent.open(&array));
        EXPECT_EQ(parent.box_type, Code("next"));
    }
    // An open-ended sub-box ends at its parent's end, and ends the parent.
    {
        // The inner LBox 0 makes the sub-box run to the end of jp2h.
        CLxByteArray array =
            ToArray(Cat({Box("jp2h", RawBox(0, "ihdr", Bytes(4, 5))), Box("next", {})}));
        jp2_box_reader parent, sub;
        ASSERT_TRUE(parent.open(&array));
        ASSERT_TRUE(sub.open_sub(&parent));
        uint8_t buffer[64];
        EXPECT_EQ(sub.read(buffer, 64), 4);
        EXPECT_TRUE(sub.close());
        // Closing the open-ended sub-box also closed the parent, and the next open on the array
        // still lands on the box after jp2h.
        EXPECT_FALSE(parent.is_open());
        ASSERT_TRUE(parent.open(&array));
        EXPECT_EQ(parent.box_type, Code("next"));
    }
}

// A default-constructed reader is closed, so read throws.
TEST(Jp2Box, ReadingAClosedBoxIsAnError)
{
    jp2_box_reader box;
    uint8_t b;
    EXPECT_EQ(ErrorOf([&] { box.read(&b, 1); }), "Attempting to read from a closed JP2 file box.");
}

// position is an absolute offset in the array, and seek clamps it into the contents from 8 to 12.
// seek(0) lands on 8, seek(10) on the third contents byte, and seek(1000) on 12, where reads fail.
TEST(Jp2Box, SeekStaysInsideTheContents)
{
    CLxByteArray array = ToArray(Box("abcd", Bytes{1, 2, 3, 4}));
    jp2_box_reader box;
    ASSERT_TRUE(box.open(&array));
    box.seek(0);
    EXPECT_EQ(box.position, 8u);
    uint8_t b = 0;
    box.seek(10);
    EXPECT_TRUE(box.read_u8(b));
    EXPECT_EQ(b, 3);
    box.seek(1000);
    EXPECT_EQ(box.position, 12u);
    EXPECT_FALSE(box.read_u8(b));
}

// The buffered writer collects contents in memory and writes the header at close, so LBox is 8 + 3
// = 11.
TEST(Jp2BoxWriter, BufferedBoxHasItsExactLength)
{
    CLxByteArray array;
    jp2_box_writer box;
    box.box_type = Code("abcd");
    box.bytes = &array;
    EXPECT_TRUE(box.write("xyz", 3));
    EXPECT_TRUE(box.close());
    EXPECT_EQ(FromArray(array),
              Cat({Bytes{0, 0, 0, 11}, Bytes{'a', 'b', 'c', 'd', 'x', 'y', 'z'}}));
    EXPECT_FALSE(box.write("x", 1)); // closed
}

// A sub-box writer with parent set writes its whole box into the parent's contents when it closes.
// reset clears it for reuse, after which box_type and parent must be set again. The parent then
// holds 10 + 8 bytes, so its LBox is 8 + 18 = 26.
TEST(Jp2BoxWriter, SubBoxesGoIntoTheirParent)
{
    CLxByteArray array;
    jp2_box_writer parent, sub;
    parent.box_type = Code("jp2h");
    parent.bytes = &array;
    sub.box_type = Code("ihdr");
    sub.parent = &parent;
    // write_u16 stores the high byte first, giving contents 1, 2.
    sub.write_u16(0x0102);
    EXPECT_TRUE(sub.close());
    sub.reset();
    sub.box_type = Code("colr");
    sub.parent = &parent;
    EXPECT_TRUE(sub.close()); // an empty box is still a box
    EXPECT_TRUE(parent.close());
    EXPECT_EQ(FromArray(array), Cat({Bytes{0, 0, 0, 26}, Bytes{'j', 'p', '2', 'h'},
                                     Box("ihdr", Bytes{1, 2}), Box("colr", {})}));
}

// With write_through the header goes out first with LBox 0, and contents are written straight to
// the array. close then replaces the length with 8 + 5 = 13.
TEST(Jp2BoxWriter, WriteThroughPatchesTheLength)
{
    CLxByteArray array;
    jp2_box_writer box;
    box.box_type = Code("jp2c");
    box.write_through = true;
    box.bytes = &array;
    ASSERT_TRUE(box.write_header());
    EXPECT_EQ(GetU32(FromArray(array), 0), 0u); // provisional
    EXPECT_TRUE(box.write("12345", 5));
    EXPECT_TRUE(box.close());
    EXPECT_EQ(FromArray(array), RawBox(13, "jp2c", Bytes{'1', '2', '3', '4', '5'}));
}

// expected_length decides the header at write_header. Up to 0x100000000 the 8-byte header is used,
// and close writes LBox 10. One more gives the 16-byte form, with LBox 1 and XLBox 16 + 2 = 18.
TEST(Jp2BoxWriter, ExpectedLengthChoosesTheHeader)
{
    const struct {
        uint64_t expected;
        bool extended;
    } cases[] = {{0, false}, {0x100000000ull, false}, {0x100000001ull, true}};
    for (const auto& c : cases) {
        ScopedTempDir dir;
        LX_HFILE file = LX_INVALID_HFILE;
        ASSERT_EQ(LX_OpenFile(dir.u16("f").c_str(), 15, 3, LX_INVALID_HFILE, &file), 0);
        jp2_box_writer box;
        box.box_type = Code("jp2c");
        box.write_through = true;
        box.file = file;
        box.expected_length = c.expected;
        ASSERT_TRUE(box.write_header());
        EXPECT_TRUE(box.write("ab", 2));
        EXPECT_TRUE(box.close());
        LX_CloseFile(file);
        const Bytes b = ReadFile(dir.path() / "f");
        if (c.extended)
            EXPECT_EQ(b, RawBox(1, "jp2c", Bytes{'a', 'b'}, 18, true)) << c.expected;
        else
            EXPECT_EQ(b, RawBox(10, "jp2c", Bytes{'a', 'b'})) << c.expected;
    }
}

TEST(Jp2BoxWriter, CodestreamOutgrowingTheOrdinaryHeaderIsAnError)
{
    // A sparse file whose codestream box passes 4 GiB without the extended
    // header: its length cannot be recorded, so it is never cut.
    ScopedTempDir dir;
    LX_HFILE file = LX_INVALID_HFILE;
    ASSERT_EQ(LX_OpenFile(dir.u16("big").c_str(), 15, 3, LX_INVALID_HFILE, &file), 0);
    jp2_box_writer box;
    box.box_type = Code("jp2c");
    box.write_through = true;
    box.file = file;
    ASSERT_TRUE(box.write_header());
    // The seek moves the write position so that the single byte ends the file at 0x100000011, a
    // box length too large for a 32-bit LBox.
    ASSERT_EQ(LX_SeekFile(file, 0x10, 1, 0), 0);
    ASSERT_TRUE(box.write("x", 1));
    try {
        // close throws with code -9 but still leaves the box closed, and the provisional LBox 0
        // stays in the file.
        box.close();
        ADD_FAILURE() << "no exception";
    } catch (const CLxJP2ErrorException& e) {
        EXPECT_EQ(e.GetCode(), -9);
    }
    EXPECT_FALSE(box.is_open());
    LX_CloseFile(file);
    const Bytes head = [&] {
        std::ifstream f(dir.path() / "big", std::ios::binary);
        Bytes b(8);
        f.read(reinterpret_cast<char*>(b.data()), 8);
        return b;
    }();
    EXPECT_EQ(GetU32(head, 0), 0u); // LBox 0: runs to the end of the file
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "big"), 0x100000011ull);
}

// A handle that refuses writes. A write_through box fails at write_header with the -1107
// exception, and its later writes return false.
TEST(Jp2BoxWriter, FailedStraightThroughWriteThrows1107)
{
    ScopedTempDir dir;
    WriteFile(dir.path() / "ro", Bytes{});
    LX_HFILE file = LX_INVALID_HFILE;
    ASSERT_EQ(LX_OpenFile(dir.u16("ro").c_str(), 1, 3, LX_INVALID_HFILE, &file), 0);
    jp2_box_writer box;
    box.box_type = Code("jp2c");
    box.write_through = true;
    box.file = file; // opened for reading only: every write fails
    try {
        box.write_header();
        FAIL() << "no exception";
    } catch (const CLxJP2ErrorException& e) {
        EXPECT_STREQ(e.GetText(), "Failed to write to the file.");
        EXPECT_EQ(e.GetCode(), -1107);
    }
    EXPECT_FALSE(box.write("x", 1)); // failed: ignored
    // A buffered box only reports false at its close.
    jp2_box_writer buffered;
    buffered.box_type = Code("abcd");
    buffered.file = file;
    EXPECT_TRUE(buffered.write("x", 1));
    // Unlike write_header, this failure comes back as a false return rather than an exception.
    EXPECT_FALSE(buffered.close());
    LX_CloseFile(file);
}

// find_box_entry scans from the start index for an entry matching both the type and the own code.
// A negative start counts as 0. A start at or past the count, an unmatched pair, or a null list
// gives -1.
TEST(Jp2BoxList, FindBoxEntry)
{
    SLxJP2BoxPosition entries[] = {{Code("jp2c"), Code("LUNK"), 10},
                                   {Code("xml "), Code("VIMD"), 20},
                                   {Code("xml "), Code("VIMD"), 30}};
    SLxJP2PositionsInfo list{entries, 3, 3};
    EXPECT_EQ(find_box_entry(&list, Code("xml "), Code("VIMD"), -5), 1);
    EXPECT_EQ(find_box_entry(&list, Code("xml "), Code("VIMD"), 2), 2);
    EXPECT_EQ(find_box_entry(&list, Code("xml "), Code("VIMD"), 3), -1);
    EXPECT_EQ(find_box_entry(&list, Code("xml "), Code("IEVE"), 0), -1);
    EXPECT_EQ(find_box_entry(nullptr, Code("xml "), Code("VIMD"), 0), -1);
}
