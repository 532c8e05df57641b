// The box map, the box streams and the in-place edits of a document.
#include "jp2_test_support.h"

#include <cstring>

#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"

using namespace jp2test;

namespace
{

// Checks the box map, a list of type, own code and offset for each box in a JP2 file, and the
// calls that read or edit such a file in place. The Jp2Document fixture writes three codestreams
// with jp2_file_target, which records six standard boxes in map. The tests then append own boxes
// and a map box, read the map back, stream XML and UUID boxes, cut the metadata tail, rewrite the
// capture resolution and normalise the experiment variant. Tests that edit path call
// WriteCodestreams first, so the file and map already hold the six standard entries.
struct Jp2Document : testing::Test {
    ScopedTempDir dir;
    std::u16string path = dir.u16("doc.jp2");
    // Allocated per test and freed in the destructor; the target, streams and append calls add
    // entries to it as they place boxes.
    SLxJP2PositionsInfo* map = LX_NewJp2PositionsInfo();

    ~Jp2Document() override { LX_FreeJp2PositionsInfo(map); }

    // Three codestreams written by the target, the standard boxes listed.
    void WriteCodestreams()
    {
        jp2_file_target target;
        // Passing map makes the target record each box it writes.
        target.open(path.c_str(), map);
        target.set_write_through(true);
        // The header boxes are filled in before the first codestream is written.
        target.access_dimensions()->init(4, 5, 1, false);
        target.access_dimensions()->set_precision(0, 8, false);
        target.access_colour()->init(eJp2sLUM);
        target.access_resolution()->init(1.0f);
        target.access_resolution()->set_resolution(1000, false);
        // next_codestream runs before every codestream but the first, so three jp2c boxes follow
        // the header. Codestream(k) differs by k, which lets later reads tell the codestreams
        // apart.
        for (uint8_t k = 0; k < 3; ++k) {
            if (k)
                target.next_codestream();
            const Bytes cs = Codestream(k);
            target.write(cs.data(), int32_t(cs.size()));
        }
        target.close();
    }
    // Bytes of a C string without its terminating zero.
    Bytes Text(const char* t) { return Bytes(t, t + strlen(t)); }
};

} // namespace

// The first request on an empty map allocates 10 slots. With all 10 used, a request for 25 grows
// the array to 10 + 25 = 35, and repeating it with 25 slots free changes nothing.
TEST(Jp2PositionsInfo, GrowsByTenOrTheRequest)
{
    SLxJP2PositionsInfo* map = LX_NewJp2PositionsInfo();
    ASSERT_TRUE(ensure_free_positions_info(map, 1));
    EXPECT_EQ(map->uiCountAllocated, 10u);
    map->uiCount = 10;
    ASSERT_TRUE(ensure_free_positions_info(map, 25));
    EXPECT_EQ(map->uiCountAllocated, 35u);
    ASSERT_TRUE(ensure_free_positions_info(map, 25));
    EXPECT_EQ(map->uiCountAllocated, 35u);
    // A null map is refused.
    EXPECT_FALSE(ensure_free_positions_info(nullptr, 1));
    LX_FreeJp2PositionsInfo(map);
}

TEST_F(Jp2Document, OwnBoxesAndTheMapReadBack)
{
    WriteCodestreams();
    ASSERT_EQ(map->uiCount, 6u);
    const Bytes events = Text("<Events/>"), vimd = Text("<MetadataSeq/>");
    const Bytes uuid = Cat({Bytes(jp2_uuid_binl, jp2_uuid_binl + 16), Bytes{1, 2, 3}});
    const SLxJP2OwnBox boxes[] = {{Code("xml "), jp2_own_ieve, events.data(), events.size()},
                                  {Code("xml "), jp2_own_vimd, vimd.data(), vimd.size()},
                                  {Code("uuid"), jp2_own_binl, uuid.data(), uuid.size()}};
    // Three own boxes plus the map box itself raise the count from 6 to 10.
    ASSERT_EQ(LX_AppendJp2OwnBoxes(path.c_str(), boxes, 3, map, true), 0);
    ASSERT_EQ(map->uiCount, 10u);

    const Bytes file = ReadFile(dir.path() / "doc.jp2");
    const uint32_t c = 10;
    // The end record and the map box at 24 + N before the end.
    ASSERT_EQ(memcmp(file.data() + file.size() - 40, jp2_box_map_magic, 32), 0);
    EXPECT_EQ(file[file.size() - 8], 44 + 16 * c);
    // The map box starts 24 + N before the end, and its LBox is 68 + 16 * c, the same 228 bytes.
    // So it is the last box, and each entry adds 16 bytes.
    EXPECT_EQ(GetU32(file, file.size() - 24 - (44 + 16 * c)), 68 + 16 * c);

    SLxJP2PositionsInfo* read = nullptr;
    ASSERT_EQ(LX_ReadJp2BoxMap(path.c_str(), &read), 0);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->uiCount, c);
    // Each read entry matches the written one, and its offset points at a box whose type field, 4
    // bytes in, matches.
    for (uint32_t i = 0; i < c; ++i) {
        EXPECT_EQ(read->pEntries[i].uiBoxType, map->pEntries[i].uiBoxType);
        EXPECT_EQ(read->pEntries[i].uiOwnCode, map->pEntries[i].uiOwnCode);
        EXPECT_EQ(read->pEntries[i].uiOffset, map->pEntries[i].uiOffset);
        EXPECT_EQ(GetU32(file, size_t(read->pEntries[i].uiOffset) + 4),
                  read->pEntries[i].uiBoxType);
    }
    // The map box is the tenth entry, index 9, with own code jp2_own_pmap.
    EXPECT_EQ(LX_FindJp2BoxPosition(read, Code("uuid"), jp2_own_pmap, 0), 9);

    // The XML stream through the map and by walking the boxes.
    for (bool withMap : {true, false}) {
        CLxJP2XMLStream xml;
        const int start = LX_FindJp2BoxPosition(read, Code("xml "), jp2_own_ieve, 0);
        ASSERT_TRUE(xml.OpenRead(path.c_str(), withMap ? read : nullptr, start));
        std::vector<uint8_t> text;
        EXPECT_EQ(xml.Remaining(), int64_t(events.size()));
        ASSERT_TRUE(xml.ReadRest(text));
        EXPECT_EQ(text, events);
        ASSERT_TRUE(xml.Next());
        ASSERT_TRUE(xml.ReadRest(text));
        EXPECT_EQ(text, vimd);
        EXPECT_FALSE(xml.Next());
    }
    // ReadBox splits the 16-byte UUID from the rest of the contents. The only UUID box after the
    // binl one is the map box.
    CLxJP2UUIDStream stream;
    ASSERT_TRUE(stream.OpenRead(path.c_str(), read,
                                LX_FindJp2BoxPosition(read, Code("uuid"), jp2_own_binl, 0)));
    uint8_t id[16];
    std::vector<uint8_t> data;
    ASSERT_TRUE(stream.ReadBox(id, data));
    EXPECT_EQ(memcmp(id, jp2_uuid_binl, 16), 0);
    EXPECT_EQ(data, (Bytes{1, 2, 3}));
    ASSERT_TRUE(stream.Next()); // the map itself
    ASSERT_TRUE(stream.ReadBox(id, data));
    EXPECT_EQ(memcmp(id, jp2_uuid_pmap, 16), 0);
    EXPECT_FALSE(stream.Next());
    LX_FreeJp2PositionsInfo(read);

    // A source through the read map finds every codestream.
    jp2_file_source source;
    ASSERT_TRUE(source.open(path.c_str(), 2, map, false));
    uint8_t back[16];
    ASSERT_EQ(source.read(back, 16), 8);
    EXPECT_EQ(back[5], 2);
}

TEST_F(Jp2Document, DamagedMapsAreRefused)
{
    WriteCodestreams();
    const Bytes events = Text("<Events/>");
    const SLxJP2OwnBox box{Code("xml "), jp2_own_ieve, events.data(), events.size()};
    ASSERT_EQ(LX_AppendJp2OwnBoxes(path.c_str(), &box, 1, map, true), 0);
    const Bytes good = ReadFile(dir.path() / "doc.jp2");
    // The map box is the last 68 + 16 * count bytes of the file.
    const size_t mapBox = good.size() - (68 + 16 * map->uiCount);

    const auto changed = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    // Bytes 24 to 27 of the map box hold the entry count. Zeroing them, or setting the top byte to
    // 0x7F so the count overruns the box, must be refused.
    Bytes countZero = good;
    countZero[mapBox + 24] = countZero[mapBox + 25] = countZero[mapBox + 26] = 0;
    countZero[mapBox + 27] = 0;
    Bytes countHuge = good;
    countHuge[mapBox + 24] = 0x7F;
    // The magic and identifier cases each damage one byte. Offset size - 20 lies inside the
    // 32-byte magic, and mapBox + 10 lies inside the box's 16-byte identifier, which follows the
    // 8-byte header.
    const struct {
        const char* name;
        Bytes bytes;
        int status;
    } cases[] = {
        {"good", good, 0},
        {"magic", changed(good.size() - 20, 'x'), -9},
        {"identifier", changed(mapBox + 10, 0), -9},
        {"count_zero", countZero, -9},
        {"count_beyond_the_box", countHuge, -9},
        {"n_too_large", changed(good.size() - 2, 0x10), -9},
        {"no_map", GreyFile({Codestream(0)}), -9},
        {"tiny", Bytes(10, 0), -9},
    };
    // Every refused file gives -9 and leaves read null, so only the good copy yields a map to
    // free.
    for (const auto& c : cases) {
        WriteFile(dir.path() / c.name, c.bytes);
        SLxJP2PositionsInfo* read = nullptr;
        EXPECT_EQ(LX_ReadJp2BoxMap(dir.u16(c.name).c_str(), &read), c.status) << c.name;
        EXPECT_EQ(read != nullptr, c.status == 0) << c.name;
        LX_FreeJp2PositionsInfo(read);
    }
    SLxJP2PositionsInfo* none = nullptr;
    // A missing file is not an error here: the status is 0 with no map.
    EXPECT_EQ(LX_ReadJp2BoxMap(dir.u16("missing").c_str(), &none), 0);
    EXPECT_EQ(none, nullptr);
}

TEST_F(Jp2Document, StreamsWriteBoxesAndListThem)
{
    WriteCodestreams();
    {
        CLxJP2XMLStream xml;
        // OpenWrite starts an XML box tagged jp2_own_aim1. Next with an own code ends it and
        // starts another, tagged jp2_own_ieve.
        ASSERT_TRUE(xml.OpenWrite(path.c_str(), map, jp2_own_aim1));
        EXPECT_EQ(xml.Write("<a>", 3), 3);
        ASSERT_TRUE(xml.Next(jp2_own_ieve));
        EXPECT_EQ(xml.Write("<b/>", 4), 4);
        xml.Close();
        CLxJP2UUIDStream uuid;
        ASSERT_TRUE(uuid.OpenWrite(path.c_str(), map, jp2_own_vcdb));
        // Both writes go into one UUID box with the given identifier, and the integer is stored
        // high byte first.
        EXPECT_EQ(uuid.Write(jp2_uuid_vcdb, "n\0", 2), 2);
        EXPECT_EQ(uuid.WriteUint32(jp2_uuid_vcdb, 0x01020304), 4);
    }
    // Three streamed boxes raise the count from 6 to 9 and no map box is added, so the UUID box
    // runs to the end of the file.
    ASSERT_EQ(map->uiCount, 9u);
    EXPECT_EQ(map->pEntries[6].uiOwnCode, jp2_own_aim1);
    EXPECT_EQ(map->pEntries[8].uiOwnCode, jp2_own_vcdb);
    const Bytes file = ReadFile(dir.path() / "doc.jp2");
    const size_t a = size_t(map->pEntries[6].uiOffset);
    // The aim1 box is 8 + 3 = 11 bytes.
    EXPECT_EQ(Bytes(file.begin() + long(a), file.begin() + long(a) + 11),
              Box("xml ", Bytes{'<', 'a', '>'}));
    const size_t u = size_t(map->pEntries[8].uiOffset);
    EXPECT_EQ(
        Bytes(file.begin() + long(u), file.end()),
        Box("uuid", Cat({Bytes(jp2_uuid_vcdb, jp2_uuid_vcdb + 16), Bytes{'n', 0, 1, 2, 3, 4}})));

    // Over a byte array: appended boxes, read back by walking.
    CLxByteArray array = ToArray(GreyFile({Codestream(0)}));
    {
        CLxJP2XMLStream out;
        ASSERT_TRUE(out.OpenAppend(&array));
        out.Write("x", 1);
        ASSERT_TRUE(out.Next(0));
        out.Write("yz", 2);
    }
    CLxJP2XMLStream in;
    // With no map and start 0, the stream walks the boxes to the first XML box.
    ASSERT_TRUE(in.OpenRead(&array, nullptr, 0));
    uint8_t buffer[8] = {};
    EXPECT_EQ(in.Read(buffer, 8), 1);
    ASSERT_TRUE(in.Next());
    EXPECT_EQ(in.Read(buffer, 8), 2);
    EXPECT_EQ(buffer[1], 'z');
    // Running out of boxes closes the stream, and Read on a closed stream returns -1.
    EXPECT_FALSE(in.Next());
    EXPECT_FALSE(in.IsOpen());
    EXPECT_EQ(in.Read(buffer, 8), -1);

    CLxJP2XMLStream failed;
    EXPECT_FALSE(failed.OpenRead(dir.u16("missing").c_str(), nullptr, 0));
    // Index 99 lies beyond the nine entries.
    EXPECT_FALSE(failed.OpenRead(path.c_str(), map, 99));
    EXPECT_FALSE(failed.OpenRead(path.c_str(), map, 0)); // entry 0 is not an XML box
}

// Truncation removes the appended box and the map, leaving the file byte for byte as the
// codestreams left it, and reports it complete. A second call finds nothing to cut and still
// returns 0.
TEST_F(Jp2Document, TruncateCutsTheMetadataTail)
{
    WriteCodestreams();
    const Bytes codestreams = ReadFile(dir.path() / "doc.jp2");
    const Bytes events = Text("<Events/>");
    const SLxJP2OwnBox box{Code("xml "), jp2_own_ieve, events.data(), events.size()};
    ASSERT_EQ(LX_AppendJp2OwnBoxes(path.c_str(), &box, 1, map, true), 0);
    bool complete = false;
    ASSERT_EQ(LX_TruncateJp2Metadata(path.c_str(), &complete), 0);
    EXPECT_TRUE(complete);
    EXPECT_EQ(ReadFile(dir.path() / "doc.jp2"), codestreams);
    ASSERT_EQ(LX_TruncateJp2Metadata(path.c_str()), 0); // nothing left to cut
    EXPECT_EQ(ReadFile(dir.path() / "doc.jp2"), codestreams);

    // Not a JP2 file: untouched.
    const Bytes other(100, 'q');
    WriteFile(dir.path() / "other", other);
    // Data that is not JP2 gives -9 and stays unchanged; a missing file gives -1.
    EXPECT_EQ(LX_TruncateJp2Metadata(dir.u16("other").c_str()), -9);
    EXPECT_EQ(ReadFile(dir.path() / "other"), other);
    EXPECT_EQ(LX_TruncateJp2Metadata(dir.u16("missing").c_str()), -1);
}

// Each case ends in a last codestream box left as a crashed writer leaves it: LBox 0, or LBox 1
// with a zero XLBox.
TEST_F(Jp2Document, TruncateAfterAKilledWriter)
{
    const Bytes head = GreyFile({Codestream(0)});
    const struct {
        const char* name;
        Bytes last; // the open-ended codestream box
        bool complete;
    } cases[] = {
        {"lbox0_complete", RawBox(0, "jp2c", Codestream(1)), true},
        {"lbox0_cut", RawBox(0, "jp2c", Bytes{0xFF, 0x4F, 0xFF, 0x51, 0}), false},
        {"xlbox_placeholder", RawBox(1, "jp2c", Codestream(1), 0, true), true},
    };
    for (const auto& c : cases) {
        const Bytes crashed = Cat({head, c.last});
        WriteFile(dir.path() / c.name, crashed);
        // complete starts at the opposite of the expected value, so the call must write it. Only
        // the cut codestream reports false.
        bool complete = !c.complete;
        ASSERT_EQ(LX_TruncateJp2Metadata(dir.u16(c.name).c_str(), &complete), 0) << c.name;
        EXPECT_EQ(complete, c.complete) << c.name;
        const Bytes patched = ReadFile(dir.path() / c.name);
        // The size is unchanged, so the codestream box gets a definite end in place rather than
        // having bytes cut. After the append, the codestream still ends at the crashed size and
        // the XML box is found behind it.
        ASSERT_EQ(patched.size(), crashed.size());
        // New boxes now land after the codestream.
        const Bytes events = Text("<Events/>");
        const SLxJP2OwnBox box{Code("xml "), jp2_own_ieve, events.data(), events.size()};
        // Appended here without a map.
        ASSERT_EQ(LX_AppendJp2OwnBoxes(dir.u16(c.name).c_str(), &box, 1, nullptr, false), 0);
        jp2_file_source source;
        ASSERT_TRUE(source.open(dir.u16(c.name).c_str(), 1)) << c.name;
        EXPECT_EQ(source.codestream_end(), crashed.size()) << c.name;
        CLxJP2XMLStream xml;
        ASSERT_TRUE(xml.OpenRead(dir.u16(c.name).c_str(), nullptr, 0)) << c.name;
        std::vector<uint8_t> text;
        ASSERT_TRUE(xml.ReadRest(text));
        EXPECT_EQ(text, events);
    }
}

// The resolution box written by WriteCodestreams is overwritten in place. The read-back tolerance
// of 0.5 allows for rounding in the stored form, and 0.0 is refused with -9.
TEST_F(Jp2Document, CaptureResolutionIsRewrittenInPlace)
{
    WriteCodestreams();
    ASSERT_EQ(LX_WriteJp2CaptureResolution(path.c_str(), 2835.0), 0);
    jp2_file_source source;
    ASSERT_TRUE(source.open(path.c_str(), 0));
    EXPECT_NEAR(source.access_resolution()->get_resolution(false), 2835, 0.5);
    source.close();
    EXPECT_EQ(LX_WriteJp2CaptureResolution(path.c_str(), 0.0), -9);

    // Without a resolution box nothing is written.
    const Bytes plain = GreyFile({Codestream(0)});
    WriteFile(dir.path() / "plain.jp2", plain);
    EXPECT_EQ(LX_WriteJp2CaptureResolution(dir.u16("plain.jp2").c_str(), 2835.0), 0);
    EXPECT_EQ(ReadFile(dir.path() / "plain.jp2"), plain);
    // Data that is not JP2 gives -9, and a missing file gives -1.
    WriteFile(dir.path() / "other", Bytes(50, 1));
    EXPECT_EQ(LX_WriteJp2CaptureResolution(dir.u16("other").c_str(), 2835.0), -9);
    EXPECT_EQ(LX_WriteJp2CaptureResolution(dir.u16("missing").c_str(), 2835.0), -1);
}

// A scalar named vExperiment becomes a list of vMetadata and vUnknownData, the second itself a
// list, and it keeps its name.
TEST(Jp2ExperimentVariant, BecomesAListWithBothItems)
{
    const CLxVariantRunType list("CLxListVariant");
    CLxVariant scalar(5, CLxStringW(u"vExperiment"));
    LX_NormalizeJp2ExperimentVariant(scalar);
    EXPECT_EQ(scalar.GetRunType(), list);
    ASSERT_EQ(scalar.GetCount(), 2);
    EXPECT_EQ(scalar[0].GetName(), CLxStringW(u"vMetadata"));
    EXPECT_EQ(scalar[1].GetName(), CLxStringW(u"vUnknownData"));
    EXPECT_EQ(scalar[1].GetRunType(), list);
    EXPECT_EQ(scalar.GetName(), CLxStringW(u"vExperiment"));

    // A list holding a vMetadata list and a stray int item. Afterwards the list has two items: the
    // stray 7 is now the first child of vMetadata, and vUnknownData has been added.
    CLxVariant half;
    half.Append(CLxVariant(list, CLxStringW(u"vMetadata"))).Append(CLxVariant(7, CLxStringW(u"x")));
    LX_NormalizeJp2ExperimentVariant(half);
    ASSERT_EQ(half.GetCount(), 2);
    EXPECT_EQ(half[0][0].GetLx_int32(), 7); // kept
    EXPECT_EQ(half[1].GetName(), CLxStringW(u"vUnknownData"));

    // A second pass leaves an already normalised variant unchanged.
    CLxVariant both = half;
    LX_NormalizeJp2ExperimentVariant(both);
    EXPECT_TRUE(both == half);
}
