// Everything but frames through the readers: picture metadata and the
// per-frame times, calibration, texts, events, custom data, the binary
// layer, foreign chunks and the preview.
#include <gtest/gtest.h>

#include <string>

#include "gnr_metaformats/LxExperimentRecord.h"
#include "gnr_metaformats/LxValueRecords.h"
#include "mul_imageformat/LxImageUnknownData.h"
#include "qx2_document_writer.h"
#include "qx2_reader_support.h"

using namespace chunktest;
using namespace qx2test;

namespace
{

SLxPictureMetadata Metadata(double day, double msec, double x)
{
    SLxPictureMetadata md;
    md.dTimeAbsolute = day;
    md.dTimeMSec = msec;
    md.dXPos = x;
    md.dYPos = -x;
    // Alloc sizes the plane list to one entry before sPlane[0] is written, so the index below
    // stays in range.
    SLxPicturePlanes::Alloc(md.sPicturePlanes, 1);
    md.sPicturePlanes.uiCompCount = 1;
    md.sPicturePlanes.sPlane[0].uiCompCount = 1;
    md.sPicturePlanes.sPlane[0].uiColor = 0x00FF00;
    return md;
}

class ReaderItems : public ::testing::Test
{
  protected:
    // A 2.1 document of 12 frames with one stored metadata record, under
    // the index of the first call (3), and a time cache of three entries.
    void WriteTimes(double storedDay, double storedMSec, const std::vector<double>& times)
    {
        // Frames past the end of the times vector are written with time 0.0, so all 12 frames
        // exist while the cache covers only the first entries.
        DocumentWriter w(m_store, m_shape);
        ASSERT_EQ(0, w.Attributes(12));
        for (uint32_t f = 0; f < 12; ++f)
            ASSERT_EQ(0, w.Frame(f, f < times.size() ? times[f] : 0.0));
        // Every frame reads this record's fields back, so the x position 5.0 and the single plane
        // appear for frames 0 to 11 alike.
        ASSERT_EQ(0, w.Metadata(3, Metadata(storedDay, storedMSec, 5.0)));
        // The cache holds exactly the given times, one per frame index from 0, and nothing for
        // later frames.
        ASSERT_EQ(0, w.TimeCache(times));
        ASSERT_EQ(0, w.Finish());
    }
    int Open() { return OpenReader(m_store, m_format, m_reader); }

    // Version 2.1, 8 wide and 4 high; tests that need another size change width or height before
    // writing.
    SDocShape m_shape{"Ver2.1", 8, 4, 1, 8, true, 0};
    ChunkStore m_store{eOnFile};
    FormatDouble m_format;
    ReaderRef m_reader;
};

TEST_F(ReaderItems, EachFrameGetsItsOwnTimeOverTheOneStoredRecord)
{
    // Frame 1's cache entry is 43200000 ms, half of the 86400000 ms in a day, so its day is
    // 2460000.5 + 0.5 = 2460001.0; frame 2's entry of -1 marks an unknown time.
    WriteTimes(2460000.5, 0.0, {0.0, 43200000.0, -1.0});
    ASSERT_EQ(0, Open());
    struct Case {
        uint32_t seq;
        double day, msec;
    } cases[] = {
        {0, 2460000.5, 0.0},  {1, 2460001.0, 43200000.0}, // half a day later
        {2, 2460000.5, -1.0},                             // unknown: the stored day
        {3, 2460000.5, 0.0},  // beyond the cache, the record's own frame: its time
        {7, 2460000.5, -1.0}, // beyond the cache: never the stored record's time
    };
    for (const Case& c : cases) {
        SLxPictureMetadata md;
        ASSERT_EQ(0, m_reader->GetImageMetadata(c.seq, md, 0)) << c.seq;
        EXPECT_DOUBLE_EQ(c.day, md.dTimeAbsolute) << c.seq;
        EXPECT_DOUBLE_EQ(c.msec, md.dTimeMSec) << c.seq;
        // The position comes from the one stored record whatever the frame, unlike the times.
        EXPECT_DOUBLE_EQ(5.0, md.dXPos);
        ASSERT_EQ(1u, md.sPicturePlanes.uiCount);
    }
    // Computed for each call, never stored: asking again gives the same.
    SLxPictureMetadata again;
    ASSERT_EQ(0, m_reader->GetImageMetadata(1, again, 0));
    EXPECT_DOUBLE_EQ(2460001.0, again.dTimeAbsolute);
}

TEST_F(ReaderItems, StoredTimeIsTheOriginOfTheFrameTimes)
{
    // The stored record is that of a frame taken 1000 ms into the run.
    WriteTimes(2460000.5, 1000.0, {1000.0, 1000.0 + 86400000.0});
    ASSERT_EQ(0, Open());
    SLxPictureMetadata md;
    ASSERT_EQ(0, m_reader->GetImageMetadata(1, md, 0));
    EXPECT_DOUBLE_EQ(2460001.5, md.dTimeAbsolute);
    ASSERT_EQ(0, m_reader->GetImageMetadata(0, md, 0));
    EXPECT_DOUBLE_EQ(2460000.5, md.dTimeAbsolute);
}

// A file without picture metadata gives the defaults every format gives:
// the record's defaults with one "Mono" plane of the frame's component.
TEST_F(ReaderItems, NoStoredMetadataGivesTheDefaults)
{
    DocumentWriter w(m_store, m_shape);
    ASSERT_EQ(0, w.Attributes(1));
    // Names that only look like a metadata chunk.
    ASSERT_EQ(0, w.Chunk("ImageMetadataSeq|03!", Xml(CLxVariant(1, CLxStringW(u"x")))));
    ASSERT_EQ(0, w.Chunk("ImageMetadataSeq|99999999!", Xml(CLxVariant(1, CLxStringW(u"x")))));
    ASSERT_EQ(0, w.Finish());
    ASSERT_EQ(0, Open());
    // Filled with non-default values first, so the read is shown to overwrite the record: dXPos
    // goes from 3.0 to 0.0.
    SLxPictureMetadata md = Metadata(1.0, 2.0, 3.0);
    ASSERT_EQ(0, m_reader->GetImageMetadata(0, md, 0));
    EXPECT_DOUBLE_EQ(0.0, md.dXPos);
    ASSERT_EQ(1u, md.sPicturePlanes.uiCount);
    EXPECT_EQ(1u, md.sPicturePlanes.sPlane[0].uiCompCount);
    EXPECT_EQ(std::u16string(u"Mono"),
              std::u16string(md.sPicturePlanes.sPlane[0].sDescription.GetString()));
}

TEST(ReaderItemsV1, EachFrameHasItsOwnRecord)
{
    // Version 1.0 stores one record per frame and has no time cache, so each frame gets back its
    // own x position and milliseconds.
    const SDocShape shape{"Ver1.0", 8, 4, 1, 8, false, 0};
    ChunkStore store(eOnFile);
    {
        DocumentWriter w(store, shape);
        ASSERT_EQ(0, w.Attributes(3));
        for (uint32_t f = 0; f < 3; ++f) {
            ASSERT_EQ(0, w.Frame(f));
            ASSERT_EQ(0, w.Metadata(f, Metadata(2460000.5, 100.0 * f, 10.0 * f)));
        }
        ASSERT_EQ(0, w.Finish());
    }
    FormatDouble format;
    ReaderRef reader;
    ASSERT_EQ(0, OpenReader(store, format, reader));
    for (uint32_t f = 0; f < 3; ++f) {
        SLxPictureMetadata md;
        ASSERT_EQ(0, reader->GetImageMetadata(f, md, 0));
        EXPECT_DOUBLE_EQ(10.0 * f, md.dXPos);
        EXPECT_DOUBLE_EQ(100.0 * f, md.dTimeMSec);
    }
    SLxPictureMetadata md;
    // Only frames 0 to 2 were written, so frame 3 has no record and the read fails with -13.
    EXPECT_EQ(-13, reader->GetImageMetadata(3, md, 0));
}

TEST_F(ReaderItems, RecordsAndTextsReadBack)
{
    {
        DocumentWriter w(m_store, m_shape);
        ASSERT_EQ(0, w.Attributes(1));
        CLxVariant cal(CLxListVariant(), CLxStringW(u"cal"));
        cal.Append(CLxVariant(0.25, CLxStringW(u"dCalibration")));
        cal.Append(CLxVariant(2.0, CLxStringW(u"dAspect")));
        cal.Append(CLxVariant(true, CLxStringW(u"bValid")));
        cal.Append(CLxVariant(u"Plan Apo 60\u00d7", CLxStringW(u"sObjective")));
        // Stored under index 4 only, so the read of index 5 below gives -13.
        ASSERT_EQ(0, w.Chunk("ImageCalibration|4!", Xml(cal)));
        CLxVariant texts(CLxListVariant(), CLxStringW(u"texts"));
        texts.Append(CLxVariant(u"first", CLxStringW(u"TextInfoItem_0")));
        texts.Append(CLxVariant(u"\u00fcber", CLxStringW(u"TextInfoItem_13")));
        ASSERT_EQ(0, w.Chunk("ImageTextInfo!", Xml(texts)));
        // Stored as UTF-8 bytes and read back as the matching wide text.
        ASSERT_EQ(0, w.Chunk("ReportObjects!", "obj \xc3\xa9t\xc3\xa9"));
        ASSERT_EQ(0, w.Chunk("ReportObjects|2!", "two"));
        SLxExperimentRecord events;
        events.wsNotes = u"notes";
        CLxVariant ev;
        SLxExperimentRecord::SaveToVariant(ev, events);
        ASSERT_EQ(0, w.Chunk("ImageEvents!", Xml(ev)));
        // The acquisition time is a variant with an empty name under AcqTimeV1_0, the item
        // GetAcqTime reads.
        ASSERT_EQ(0, w.Chunk("CustomDataVar|AcqTimeV1_0!", Xml(CLxVariant(1234.5, CLxStringW()))));
        ASSERT_EQ(0, w.Finish());
    }
    ASSERT_EQ(0, Open());
    double cal = 0, aspect = 0;
    CLxStringW objective;
    ASSERT_EQ(0, m_reader->GetCalibration(4, cal, aspect, objective));
    EXPECT_DOUBLE_EQ(0.25, cal);
    EXPECT_DOUBLE_EQ(2.0, aspect);
    EXPECT_EQ(CLxStringW(u"Plan Apo 60\u00d7"), objective);
    EXPECT_EQ(-13, m_reader->GetCalibration(5, cal, aspect, objective));

    SLxImageTextInfo info;
    // Item 5 is never stored, so its prefilled value shows that absent items are left untouched.
    info.wsText[5] = u"kept";
    ASSERT_EQ(0, m_reader->GetTextInfo(info));
    EXPECT_EQ(CLxStringW(u"first"), info.wsText[0]);
    EXPECT_EQ(CLxStringW(u"\u00fcber"), info.wsText[13]);
    EXPECT_EQ(CLxStringW(u"kept"), info.wsText[5]); // missing item: left as it was

    CLxStringW objects(u"old");
    ASSERT_EQ(0, m_reader->GetReportObjects(objects));
    EXPECT_EQ(CLxStringW(u"obj \u00e9t\u00e9"), objects);
    ASSERT_EQ(0, m_reader->GetReportObjectsSeq(2, objects));
    EXPECT_EQ(CLxStringW(u"two"), objects);
    // A failed lookup leaves the output string holding the last value read.
    EXPECT_EQ(-13, m_reader->GetReportObjectsSeq(3, objects));
    EXPECT_EQ(CLxStringW(u"two"), objects);

    SLxExperimentRecord events;
    ASSERT_EQ(0, m_reader->GetEvents(events, 0));
    EXPECT_EQ(CLxStringW(u"notes"), events.wsNotes);
    SLxExperimentRecord::Free(events);

    double t = 0;
    ASSERT_EQ(0, m_reader->GetAcqTime(t));
    EXPECT_DOUBLE_EQ(1234.5, t);
    // Each unsupported call gives its own fixed code, and only pixel format 0 is accepted.
    EXPECT_EQ(-1506, m_reader->Unsupported7(0));
    EXPECT_EQ(-2, m_reader->Unsupported17(0));
    EXPECT_EQ(-2, m_reader->GetImageRegion(0, 0, 0, 1, 1, &t, 0, 0));
    EXPECT_EQ(0, m_reader->CheckPixelFormat(0));
    EXPECT_EQ(-1506, m_reader->CheckPixelFormat(1));
    ILxImageFormat* format = m_reader->GetImageFormat();
    // The reader hands out the format it was opened with and adds a reference, so the count is 2
    // and one Release balances it.
    EXPECT_EQ(static_cast<ILxImageFormat*>(&m_format), format);
    EXPECT_EQ(2u, m_format.GetRefCount());
    m_format.Release();
}

TEST_F(ReaderItems, CustomNamesGoThroughUtf8)
{
    {
        DocumentWriter w(m_store, m_shape);
        ASSERT_EQ(0, w.Attributes(1));
        // Names are turned into UTF-8 to form the chunk name, so the wide name looked up below
        // finds these bytes.
        ASSERT_EQ(0, w.Chunk("CustomData|Z\xc3\xa4hler \xc2\xb5m!", "raw"));
        // A sequence item adds its index after the name, so index 8 below is not found.
        ASSERT_EQ(0, w.Chunk("CustomDataSeq|\xe2\x88\x91|7!", "seq"));
        ASSERT_EQ(
            0, w.Chunk("CustomDataVarSeq|\xe2\x88\x91|7!", Xml(CLxVariant(9, CLxStringW(u"v")))));
        ASSERT_EQ(0, w.Chunk("CustomData|!", "empty name"));
        // A chunk stored under this refused name exists, yet the lookup below still fails with -4
        // and never reads it.
        ASSERT_EQ(0, w.Chunk("CustomDataSeq|HACK_SET_m_uiTotalSeqCount|1!", "stored"));
        ASSERT_EQ(0, w.Finish());
    }
    ASSERT_EQ(0, Open());
    CLxByteArray bytes;
    ASSERT_EQ(0, m_reader->GetCustomData(u"Z\u00e4hler \u00b5m", bytes));
    EXPECT_EQ("raw", Bytes(bytes));
    ASSERT_EQ(0, m_reader->GetCustomDataSeq(u"\u2211", 7, bytes));
    EXPECT_EQ("seq", Bytes(bytes));
    EXPECT_EQ(-13, m_reader->GetCustomDataSeq(u"\u2211", 8, bytes));
    CLxVariant v;
    ASSERT_EQ(0, m_reader->GetCustomDataVarSeq(u"\u2211", 7, v));
    EXPECT_EQ(9, v.GetLx_int32());

    // An empty name is refused for variants only; raw items look it up.
    EXPECT_EQ(-4, m_reader->GetCustomDataVar(u"", v));
    EXPECT_EQ(-4, m_reader->GetCustomDataVarSeq(u"", 7, v));
    EXPECT_EQ(-4, m_reader->GetCustomDataVar(nullptr, v));
    EXPECT_EQ(-4, m_reader->GetCustomData(nullptr, bytes));
    ASSERT_EQ(0, m_reader->GetCustomData(u"", bytes));
    EXPECT_EQ("empty name", Bytes(bytes));
    // A name with no chunk gives -13, unlike the -4 for a refused name.
    EXPECT_EQ(-13, m_reader->GetCustomData(u"none", bytes));
    // The names a writer once used to refresh its reader are refused.
    bytes.SetData("same", 4, eLxByteArrayOpFromStart, eLxByteArrayAllocExact);
    EXPECT_EQ(-4, m_reader->GetCustomDataSeq(u"HACK_SET_m_uiTotalSeqCount", 1, bytes));
    EXPECT_EQ(-4, m_reader->GetCustomDataSeq(u"HACK_SET_m_fileChunker", 1, bytes));
    // A refused lookup leaves the caller's bytes as they were.
    EXPECT_EQ("same", Bytes(bytes));
}

TEST_F(ReaderItems, EmptyCustomNameIsNotFoundWhenAbsent)
{
    DocumentWriter w(m_store, m_shape);
    ASSERT_EQ(0, w.Attributes(1));
    ASSERT_EQ(0, w.Finish());
    ASSERT_EQ(0, Open());
    CLxByteArray bytes;
    // With no chunk stored, the empty raw name is accepted and simply not found.
    EXPECT_EQ(-13, m_reader->GetCustomData(u"", bytes));
    CLxVariant v;
    EXPECT_EQ(-13, m_reader->GetCustomDataVar(u"AcqTimeV1_0", v));
    double t = 7.0;
    EXPECT_EQ(-13, m_reader->GetAcqTime(t));
    // The failed read leaves the caller's time unchanged.
    EXPECT_DOUBLE_EQ(7.0, t);
}

TEST_F(ReaderItems, BinaryLayerOfExactlyItsSize)
{
    m_shape.width = 33; // 5 bytes a row, padded to 8
    struct Case {
        uint32_t size;
        int result;
    } cases[] = {{8 * 4, 0}, {8 * 4 + 1, -9}, {8 * 4 - 8, -9}, {0, -13}};
    for (const Case& c : cases) {
        ChunkStore store(eOnFile);
        {
            DocumentWriter w(store, m_shape);
            ASSERT_EQ(0, w.Attributes(1));
            ASSERT_EQ(0, w.Chunk("ImageBinary!", Pattern(c.size, 3)));
            ASSERT_EQ(0, w.Finish());
        }
        ReaderRef reader;
        ASSERT_EQ(0, OpenReader(store, m_format, reader));
        // The buffer is 16 bytes longer than the layer and filled with 0x42, so any write past the
        // 32 bytes shows up in the tail whatever the result.
        std::string out(8 * 4 + 16, '\x42');
        EXPECT_EQ(c.result, reader->GetImageBinary(reinterpret_cast<uint8_t*>(&out[0])));
        EXPECT_EQ(std::string(16, '\x42'), out.substr(32));
        if (c.result == 0) {
            EXPECT_EQ(Pattern(c.size, 3), out.substr(0, 32));
        }
        // A null buffer is refused with -4 before anything is read.
        EXPECT_EQ(-4, reader->GetImageBinary(nullptr));
    }
}

TEST_F(ReaderItems, ForeignChunksReachOneKeeper)
{
    {
        DocumentWriter w(m_store, m_shape);
        ASSERT_EQ(0, w.Attributes(1));
        ASSERT_EQ(0, w.Frame(0));
        ASSERT_EQ(0, w.Chunk("Foo!", Pattern(10000, 1)));
        // The reader takes neither this zero-padded index as a frame nor the index-less custom
        // item below as its own, so both land in the keeper, while the plain custom item does not.
        ASSERT_EQ(0, w.Chunk("ImageDataSeq|007!", "looks like a frame"));
        ASSERT_EQ(0, w.Chunk("CustomDataSeq|nameonly!", "no index"));
        ASSERT_EQ(0, w.Chunk("CustomData|kept by us!", "ours"));
        ASSERT_EQ(0, w.Finish());
    }
    ASSERT_EQ(0, Open());
    ILxImageUnknownData* keeper = nullptr;
    ASSERT_EQ(0, m_reader->GetUnknownData(&keeper));
    ILxImageUnknownData* again = nullptr;
    // Both calls give the same keeper with one reference each, released once per call below.
    ASSERT_EQ(0, m_reader->GetUnknownData(&again));
    EXPECT_EQ(keeper, again);
    CLxStringA id;
    ASSERT_EQ(0, keeper->GetFormatID(id));
    EXPECT_STREQ("QXIMX", id);
    // Map order: unsigned bytes.
    const char* expectedNames[] = {"CustomDataSeq|nameonly!", "Foo!", "ImageDataSeq|007!"};
    const std::string expectedData[] = {"no index", Pattern(10000, 1), "looks like a frame"};
    ASSERT_EQ(3u, keeper->GetChunkCount());
    for (uint32_t i = 0; i < 3; ++i) {
        // The buffer is 10 bytes larger than the chunk; size goes in as its capacity and comes
        // back as the bytes read.
        std::string data(expectedData[i].size() + 10, '\0');
        uint32_t size = uint32_t(data.size());
        ASSERT_EQ(0, keeper->ReadChunkData(i, 0, &data[0], &size));
        data.resize(size);
        EXPECT_EQ(expectedData[i], data) << expectedNames[i];
    }
    again->Release();
    keeper->Release();
    EXPECT_EQ(-4, m_reader->GetUnknownData(nullptr));
}

TEST_F(ReaderItems, PreviewFitsAndRendersTheFrame)
{
    m_shape.width = 200;
    m_shape.height = 100;
    {
        DocumentWriter w(m_store, m_shape);
        ASSERT_EQ(0, w.Attributes(1));
        ASSERT_EQ(0, w.Frame(0));
        ASSERT_EQ(0, w.Metadata(0, Metadata(1.0, 0.0, 0.0)));
        ASSERT_EQ(0, w.Finish());
    }
    ASSERT_EQ(0, Open());
    uint32_t width = 100, height = 100;
    // A null buffer only fits the 200 × 100 picture into the 100 × 100 box, keeping its 2:1 shape:
    // 100 × 50.
    ASSERT_EQ(0, m_reader->GetPreviewImage(width, height, nullptr, false, 0, 0));
    EXPECT_EQ(100u, width);
    EXPECT_EQ(50u, height);

    // At the picture's size: each sample through the green channel's ramp.
    width = 200;
    height = 100;
    // Three bytes a pixel, 200 × 3 = 600 bytes a row; the frame's one sample goes to the middle
    // byte and the other two stay 0.
    std::string full(size_t(600) * 100, '\0');
    ASSERT_EQ(0, m_reader->GetPreviewImage(width, height, reinterpret_cast<uint8_t*>(&full[0]),
                                           true, 0, 0));
    const std::string frame = ExpectedFrame(m_shape, 0);
    for (uint32_t y : {0u, 37u, 99u})
        for (uint32_t x : {0u, 101u, 199u}) {
            const size_t at = size_t(y) * 600 + x * 3;
            EXPECT_EQ(0, full[at]);
            // The frame has one byte a sample, so pixel (x, y) sits at y × 200 + x.
            EXPECT_EQ(frame[size_t(y) * 200 + x], full[at + 1]) << x << "," << y;
            EXPECT_EQ(0, full[at + 2]);
        }
    // Halved: the pixel-centre neighbour of the full rendering.
    width = 100;
    height = 50;
    std::string half(size_t(300) * 50, '\0');
    ASSERT_EQ(0, m_reader->GetPreviewImage(width, height, reinterpret_cast<uint8_t*>(&half[0]),
                                           true, 0, 0));
    // Half-size pixel (x, y) equals full-size pixel (2x + 1, 2y + 1): for (0, 0) that is offset 1
    // × 600 + 1 × 3 = 603 of the full buffer.
    for (uint32_t y = 0; y < 50; ++y)
        for (uint32_t x = 0; x < 100; ++x)
            ASSERT_EQ(full.substr(size_t(2 * y + 1) * 600 + (2 * x + 1) * 3, 3),
                      half.substr(size_t(y) * 300 + x * 3, 3));
}

} // namespace
