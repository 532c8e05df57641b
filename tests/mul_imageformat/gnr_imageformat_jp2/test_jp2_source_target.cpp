// The JP2 source and target over files and byte arrays.
#include "jp2_test_support.h"

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"

using namespace jp2test;

namespace
{

// Reads until read() returns 0 or less, appending each chunk, so the result is every byte the
// source hands out for the open codestream and nothing past it.
Bytes ReadAll(jp2_file_source& source)
{
    Bytes out;
    uint8_t buffer[7]; // small, so reads are cut at the box end
    for (int32_t n; (n = source.read(buffer, sizeof buffer)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    return out;
}

// Each test gets its own temporary folder; Write stores the bytes under the given name there and
// returns the UTF-16 path that open() takes.
struct Jp2Source : testing::Test {
    ScopedTempDir dir;
    std::u16string Write(const char* name, const Bytes& b)
    {
        WriteFile(dir.path() / name, b);
        return dir.u16(name);
    }
};

} // namespace

// Every codestream of a three-codestream file opens by its index, and each read yields only that
// codestream; indices 3 and -1 are refused, and a refused open leaves the source closed.
TEST_F(Jp2Source, CodestreamNOfThree)
{
    const Bytes file = GreyFile({Codestream(0), Codestream(1), Codestream(2)});
    const std::u16string path = Write("three.jp2", file);
    for (int n = 0; n < 3; ++n) {
        jp2_file_source source;
        ASSERT_TRUE(source.open(path.c_str(), n)) << n;
        EXPECT_EQ(ReadAll(source), Codestream(uint8_t(n)));
        EXPECT_EQ(source.capabilities(), 3);
        EXPECT_EQ(source.access_dimensions()->get_num_components(), 1u);
    }
    jp2_file_source source;
    EXPECT_FALSE(source.open(path.c_str(), 3));
    EXPECT_FALSE(source.is_open());
    EXPECT_FALSE(source.open(path.c_str(), -1));

    // The same file held in a byte array opens the same way, including the refusal past the last
    // codestream.
    CLxByteArray array = ToArray(file);
    ASSERT_TRUE(source.open(&array, 2));
    EXPECT_EQ(ReadAll(source), Codestream(2));
    EXPECT_FALSE(source.open(&array, 3));
}

// Opening with recording on fills the positions list as the source walks the boxes; opening later
// with recording off takes the list as given.
TEST_F(Jp2Source, RecordedListFindsCodestreams)
{
    const std::u16string path =
        Write("three.jp2", GreyFile({Codestream(0), Codestream(1), Codestream(2)}));
    SLxJP2PositionsInfo* list = LX_NewJp2PositionsInfo();
    jp2_file_source source;
    ASSERT_TRUE(source.open(path.c_str(), 0, list, true));
    ASSERT_EQ(list->uiCount, 4u);
    const uint32_t types[] = {Code("jP  "), Code("ftyp"), Code("jp2h"), Code("jp2c")};
    // Box offsets: the signature box is 12 bytes and ftyp 20, so jp2h starts at 32; jp2h is an
    // 8-byte header plus a 22-byte ihdr and a 15-byte colr, so the first jp2c sits at 32 + 45 =
    // 77.
    const uint64_t offsets[] = {0, 12, 32, 32 + 8 + 22 + 15};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list->pEntries[i].uiBoxType, types[i]);
        EXPECT_EQ(list->pEntries[i].uiOwnCode, Code("LUNK"));
        EXPECT_EQ(list->pEntries[i].uiOffset, offsets[i]);
    }
    // The rest of the codestreams, as the target lists them.
    for (uint64_t k = 1; k < 3; ++k)
        jp2_add_position(list, Code("jp2c"), Code("LUNK"), offsets[3] + 16 * k);
    // Codestream 2 is found only through the entry added at 77 + 32, since recording is off; the
    // test takes each jp2c box of GreyFile to span 16 bytes. Index 3 has no entry and fails.
    ASSERT_TRUE(source.open(path.c_str(), 2, list, false));
    EXPECT_EQ(ReadAll(source), Codestream(2));
    EXPECT_FALSE(source.open(path.c_str(), 3, list, false));
    LX_FreeJp2PositionsInfo(list);
}

// get_pos(true) is absolute in the file and get_pos(false) is relative to the origin; moving the
// origin two bytes into the codestream makes seek(0) land there.
TEST_F(Jp2Source, SeekAndOrigin)
{
    const std::u16string path = Write("one.jp2", GreyFile({Codestream(9)}));
    jp2_file_source source;
    ASSERT_TRUE(source.open(path.c_str(), 0));
    const int64_t start = source.get_pos(true);
    EXPECT_EQ(uint64_t(start), source.codestream_start());
    ASSERT_TRUE(source.set_origin(start + 2));
    ASSERT_TRUE(source.seek(0));
    EXPECT_EQ(source.get_pos(false), 0);
    uint8_t b[2];
    ASSERT_EQ(source.read(b, 2), 2);
    // The two bytes after the origin are the SIZ marker (FF 51), and after reading them the
    // absolute position is the start plus 4.
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0x51);
    EXPECT_EQ(source.get_pos(true), start + 4);
    source.close();
    EXPECT_FALSE(source.seek(0));
}

// Each case is written to its own file, and open() must succeed exactly when `opens` is set;
// is_open() must agree with it afterwards.
TEST_F(Jp2Source, FilesThatDoNotOpen)
{
    const Bytes header = Box("jp2h", Cat({Ihdr(4, 5, 1, 7), ColrEnum(17)}));
    // The payload is eight bytes, so this signature box is longer than the 12-byte one that
    // Signature() gives.
    Bytes longSignature = Box("jP  ", Bytes{0x0D, 0x0A, 0x87, 0x0A, 0, 0, 0, 0});
    const struct {
        const char* name;
        Bytes bytes;
        bool opens;
    } cases[] = {
        {"plain", GreyFile({Codestream(0)}), true},
        {"jp2h_before_ftyp", Cat({Signature(), header, FileType(), Box("jp2c", Codestream(0))}),
         false},
        {"long_signature", Cat({longSignature, FileType(), header, Box("jp2c", Codestream(0))}),
         false},
        {"no_jp2h", Cat({Signature(), FileType(), Box("jp2c", Codestream(0))}), false},
        {"no_codestream", Cat({Signature(), FileType(), header}), false},
        {"xml_and_uuid_skipped",
         Cat({Signature(), FileType(), header, Box("xml ", Bytes(3)), Box("uuid", Bytes(16)),
              Box("jp2c", Codestream(0))}),
         true},
        {"empty", Bytes{}, false},
        {"not_jp2", Bytes(64, 'x'), false},
    };
    for (const auto& c : cases) {
        jp2_file_source source;
        const std::u16string path = Write(c.name, c.bytes);
        EXPECT_EQ(source.open(path.c_str(), 0), c.opens) << c.name;
        EXPECT_EQ(source.is_open(), c.opens) << c.name;
    }
    jp2_file_source source;
    EXPECT_FALSE(source.open(dir.u16("missing").c_str(), 0));
}

// Setting dimensions, colour and resolution writes nothing; the array stays empty until the first
// codestream byte arrives, and only then is the header written in front of it.
TEST(Jp2Target, WritesTheHeaderBeforeTheFirstByte)
{
    CLxByteArray array;
    jp2_file_target target;
    target.open(&array);
    target.access_dimensions()->init(4, 5, 1, false);
    target.access_dimensions()->set_precision(0, 8, false);
    target.access_colour()->init(eJp2sLUM);
    target.access_resolution()->init(1.0f);
    EXPECT_EQ(array.GetSize(), 0u);
    const Bytes cs0 = Codestream(0), cs1 = Codestream(1);
    ASSERT_TRUE(target.write(cs0.data(), int32_t(cs0.size())));
    ASSERT_TRUE(target.next_codestream());
    ASSERT_TRUE(target.write(cs1.data(), int32_t(cs1.size())));
    ASSERT_TRUE(target.close());
    EXPECT_EQ(FromArray(array), GreyFile({cs0, cs1}));
}

// The same target calls, on a file and on an array, must give identical bytes whether or not
// write-through is on.
TEST(Jp2Target, FileAndArrayGiveTheSameBytes)
{
    ScopedTempDir dir;
    for (bool writeThrough : {false, true}) {
        CLxByteArray array;
        SLxJP2PositionsInfo* list = LX_NewJp2PositionsInfo();
        jp2_file_target onFile, onArray;
        onFile.open(dir.u16("t.jp2").c_str(), list);
        onArray.open(&array);
        for (jp2_file_target* t : {&onFile, &onArray}) {
            t->set_write_through(writeThrough);
            t->access_dimensions()->init(6, 7, 3, false);
            for (uint32_t c = 0; c < 3; ++c)
                t->access_dimensions()->set_precision(c, c == 2 ? 12 : 8, false);
            t->access_colour()->init(eJp2sRGB);
            t->access_resolution()->init(1.0f);
            t->access_resolution()->set_resolution(2835, false);
            for (uint8_t k = 0; k < 3; ++k) {
                if (k) {
                    ASSERT_TRUE(t->next_codestream());
                }
                const Bytes cs = Codestream(k);
                ASSERT_TRUE(t->write(cs.data(), int32_t(cs.size())));
            }
            ASSERT_TRUE(t->close());
        }
        const Bytes written = ReadFile(dir.path() / "t.jp2");
        EXPECT_EQ(written, FromArray(array)) << writeThrough;
        // The list holds the standard boxes, each at its header.
        ASSERT_EQ(list->uiCount, 6u);
        for (uint32_t i = 0; i < list->uiCount; ++i)
            EXPECT_EQ(GetU32(written, size_t(list->pEntries[i].uiOffset) + 4),
                      list->pEntries[i].uiBoxType);
        // And a source reads back what was written.
        jp2_file_source source;
        ASSERT_TRUE(source.open(&array, 2));
        EXPECT_EQ(source.access_dimensions()->get_bit_depth(2), 12);
        EXPECT_EQ(source.access_colour()->get_space(), eJp2sRGB);
        EXPECT_NEAR(source.access_resolution()->get_resolution(false), 2835, 0.5);
        LX_FreeJp2PositionsInfo(list);
    }
}

// The jp2c header form follows from the declared image size, not the tiny codestream: 70000 ×
// 70000 × 2 bytes is about 9.8e9, past 2^32, so the extended form is expected; 60000 × 60000 × 1
// byte is 3.6e9, below 2^32, so the plain one is.
TEST(Jp2Target, LargeCodestreamsGetTheExtendedHeader)
{
    const struct {
        uint32_t side;
        int depth;
        bool extended;
    } cases[] = {{70000, 16, true}, {60000, 8, false}};
    for (const auto& c : cases) {
        ScopedTempDir dir;
        jp2_file_target target;
        target.open(dir.u16("big.jp2").c_str());
        target.set_write_through(true);
        target.access_dimensions()->init(c.side, c.side, 1, false);
        target.access_dimensions()->set_precision(0, c.depth, false);
        target.access_colour()->init(eJp2sLUM);
        const Bytes cs = Codestream(0);
        ASSERT_TRUE(target.write(cs.data(), int32_t(cs.size())));
        ASSERT_TRUE(target.close());
        const Bytes b = ReadFile(dir.path() / "big.jp2");
        // 12 (signature) + 20 (ftyp) + 8 + 22 + 15 (jp2h with ihdr and colr) puts the jp2c box at
        // offset 77.
        const size_t at = 12 + 20 + 8 + 22 + 15;
        ASSERT_GE(b.size(), at + 16);
        EXPECT_EQ(GetU32(b, at + 4), Code("jp2c"));
        if (c.extended) {
            // In the extended form the length field is 1 and the 64-bit length follows the type;
            // its low half, at +12, counts the 16-byte header plus the codestream.
            EXPECT_EQ(GetU32(b, at), 1u);
            EXPECT_EQ(GetU32(b, at + 12), 16u + cs.size());
        } else {
            EXPECT_EQ(GetU32(b, at), 8u + cs.size());
        }
        jp2_file_source source;
        ASSERT_TRUE(source.open(dir.u16("big.jp2").c_str(), 0));
        uint8_t back[64];
        // Asking for 64 bytes returns only the codestream's bytes, so the source bounds reads by
        // the box length in both header forms.
        EXPECT_EQ(source.read(back, 64), int32_t(cs.size()));
    }
}

TEST(Jp2Target, Failures)
{
    ScopedTempDir dir;
    jp2_file_target target;
    // ErrorOf returns the message of whatever the call raised; an output file in a folder that
    // does not exist is refused at open().
    EXPECT_EQ(ErrorOf([&] { target.open((dir.u16() + u"/no/such/folder/x.jp2").c_str()); }),
              "Unable to open output file.");
    CLxByteArray array;
    target.open(&array);
    target.access_dimensions()->init(1, 1, 1, false);
    target.access_dimensions()->set_precision(0, 8, false);
    const uint8_t b = 0;
    // With no colour set, the first write is refused because the header cannot be written yet.
    EXPECT_EQ(ErrorOf([&] { target.write(&b, 1); }), "No JP2 file colour information available!");
    // After that refusal, next_codestream() also returns false.
    EXPECT_FALSE(target.next_codestream());
    // A target that got no byte leaves an empty file.
    {
        jp2_file_target unused;
        unused.open(dir.u16("empty.jp2").c_str());
        // Closing a target that never received a byte succeeds and writes no header, so the file
        // is left empty.
        EXPECT_TRUE(unused.close());
    }
    EXPECT_TRUE(ReadFile(dir.path() / "empty.jp2").empty());
}
