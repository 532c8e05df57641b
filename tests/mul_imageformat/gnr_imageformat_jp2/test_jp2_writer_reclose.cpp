// Closing a writer that wrote no frame over an existing document: the
// file's own boxes stay byte for byte unless set again, its frames stay
// readable, and the box map is written anew.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_metaformats/LxValueRecords.h"
#include "jp2_test_support.h"
#include "jp2_writer_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2File.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2UnknownData.h"
#include "test_support.h"

namespace
{

using namespace jp2writer;

// Own boxes of a file by code, through its box map: (code, whole box bytes).
std::multimap<uint32_t, Bytes> OwnBoxes(const std::u16string& path, const Bytes& file)
{
    std::multimap<uint32_t, Bytes> out;
    SLxJP2PositionsInfo* map = nullptr;
    // If the box map cannot be read, the function returns an empty map, so the count checks in the
    // callers fail instead of reading a null pointer.
    if (LX_ReadJp2BoxMap(path.c_str(), &map) != 0 || !map)
        return out;
    // TopBoxes gives the type and offset of each top-level box in file order. A box's bytes run
    // from its offset to the next box's offset, or to the end of the file for the last box. For
    // example, with offsets 0, 12 and 40 and a 100-byte file, the box at 12 covers bytes 12 to 39.
    const auto top = TopBoxes(file);
    for (uint32_t i = 0; i < map->uiCount; ++i) {
        const SLxJP2BoxPosition& e = map->pEntries[i];
        // Entries with these two codes are left out of the result, so the before-and-after
        // comparisons in the tests cover only the other own codes.
        if (e.uiOwnCode == jp2_own_lunk || e.uiOwnCode == jp2_own_pmap)
            continue;
        // This is a linear search for the top-level box that starts at the entry's offset. An
        // entry that matches no top-level box adds nothing to the result, which then shows up as a
        // wrong count.
        for (size_t k = 0; k < top.size(); ++k)
            if (top[k].second == e.uiOffset) {
                const uint64_t end = k + 1 < top.size() ? top[k + 1].second : file.size();
                out.emplace(e.uiOwnCode,
                            Bytes(file.begin() + long(e.uiOffset), file.begin() + long(end)));
            }
    }
    // The map allocated by LX_ReadJp2BoxMap is freed with its matching function on the success
    // path.
    LX_FreeJp2PositionsInfo(map);
    return out;
}

class JP2WriterReclose : public ::testing::Test
{
  protected:
    ScopedTempDir dir;
    std::u16string Path() const { return dir.u16("doc.jp2"); }
    Bytes Read() const { return jp2test::ReadFile(dir.path() / "doc.jp2"); }

    // Two frames of 4 virtual components with every kind of own box.
    void WriteDocument()
    {
        Writer w(Path());
        SLxImageAttributes a = Attributes(24, 16, 4, 16);
        a.uiBpcSignificant = 12;
        ASSERT_EQ(w->SetImageAttributes(a), 0);
        for (uint32_t f = 0; f < 2; ++f) {
            // The sample generator is given 12 bits to match uiBpcSignificant, so a lossless round
            // trip can be compared byte for byte.
            frames.push_back(Frame(24, 16, 4, 12, 70 + f));
            ASSERT_EQ(w->SetImageData(f, frames.back().data(), nullptr, nullptr), 0);
        }
        SLxPictureMetadata md;
        md.SetToDefault();
        md.dTimeMSec = 500.0;
        // Metadata is set for frame 1 only. The count check later expects frame 1's calibration
        // box to follow this metadata.
        ASSERT_EQ(w->SetImageMetadata(1, md, 0), 0);
        ASSERT_EQ(w->SetCalibration(0, 0.25, 1.0, true, CLxStringW(u"x40")), 0);
        ASSERT_EQ(w->SetReportObjects(CLxStringW(u"<ReportObjects a=\"1\"/>")), 0);
        ASSERT_EQ(w->SetReportObjectsSeq(1, CLxStringW(u"<r/>")), 0);
        SLxImageTextInfo info;
        info.wsText[0] = CLxStringW(u"first");
        ASSERT_EQ(w->SetTextInfo(info), 0);
        ASSERT_EQ(w->SetCustomDataVar(u"Grün", CLxVariant(1.5, CLxStringW(u"d"))), 0);
        ASSERT_EQ(w->SetCustomDataVarSeq(u"Seq", 1, CLxVariant(7u, CLxStringW(u"u"))), 0);
        const uint8_t blob[] = {9, 8, 7};
        ASSERT_EQ(w->SetCustomData(u"Blöb", blob, 3), 0);
        ASSERT_EQ(w->SetCustomDataSeq(u"PerFrame", 1, blob, 2), 0);
        // A one-bit-per-pixel mask with rows rounded up to 32-bit words: (24 + 31) / 32 * 4 = 4
        // bytes per row, times 16 rows gives 64 bytes, all 0x5A.
        std::vector<uint8_t> binary(size_t((24 + 31) / 32 * 4) * 16, 0x5A);
        ASSERT_EQ(w->SetImageBinary(binary.data()), 0);
        ASSERT_EQ(w->Close(), 0);
    }

    void ExpectFrames()
    {
        // Opens a fresh reader each time, so what it checks is what is on disk after the latest
        // Close.
        CLxJP2InputFile in(nullptr, Path().c_str());
        SLxImageAttributes a{};
        ASSERT_EQ(in.GetImageAttributes(a), 0);
        EXPECT_EQ(a.uiSequenceCount, frames.size());
        EXPECT_EQ(a.uiComp, 4u);
        EXPECT_EQ(a.uiBpcSignificant, 12u);
        for (size_t f = 0; f < frames.size(); ++f) {
            Bytes back(frames[f].size());
            ASSERT_EQ(in.GetImageData(uint32_t(f), back.data(), 0, 0), 0);
            EXPECT_TRUE(back == frames[f]) << "frame " << f;
        }
    }

    std::vector<Bytes> frames;
};

} // namespace

TEST_F(JP2WriterReclose, ChangingTextInfoKeepsEveryOtherBox)
{
    WriteDocument();
    const Bytes first = Read();
    const auto before = OwnBoxes(Path(), first);
    ASSERT_EQ(before.count(jp2_own_tinf), 1u);
    // Each of these codes must appear exactly once after the first write, so any box that is
    // duplicated or dropped later shows up.
    for (uint32_t code : {jp2_own_scdb, jp2_own_vcdb, jp2_own_binl, jp2_own_scdv, jp2_own_vcdv,
                          jp2_own_vimd, jp2_own_acal, jp2_own_srob, jp2_own_vrob, jp2_own_artt})
        EXPECT_EQ(before.count(code), 1u) << std::hex << code;
    EXPECT_EQ(before.count(jp2_own_vcal), 2u); // frame 1's follows its metadata

    {
        Writer w(Path());
        SLxImageTextInfo info;
        info.wsText[2] = CLxStringW(u"second");
        ASSERT_EQ(w->SetTextInfo(info), 0);
        ASSERT_EQ(w->Close(), 0);
    }
    const Bytes second = Read();
    auto after = OwnBoxes(Path(), second);
    ASSERT_EQ(after.count(jp2_own_tinf), 1u);
    // Only the tinf bytes may differ. Below, the two maps without tinf must match code for code
    // and byte for byte, which covers the order of equal codes in the multimap too.
    EXPECT_FALSE(after.find(jp2_own_tinf)->second == before.find(jp2_own_tinf)->second);
    auto rest = before, restAfter = after;
    rest.erase(jp2_own_tinf);
    restAfter.erase(jp2_own_tinf);
    EXPECT_TRUE(rest == restAfter);
    ExpectFrames();
    CLxJP2InputFile in(nullptr, Path().c_str());
    SLxImageTextInfo info;
    ASSERT_EQ(in.GetTextInfo(info), 0);
    EXPECT_EQ(U8(info.wsText[2].GetString()), "second");
    // The text info is replaced as a whole record, so field 0 from the first write is empty now
    // because the new record sets only field 2.
    EXPECT_TRUE(info.wsText[0].IsEmpty());
    CLxByteArray blob;
    ASSERT_EQ(in.GetCustomData(u"Blöb", blob), 0);
    EXPECT_EQ(blob.GetSize(), 3u);
    ASSERT_EQ(in.GetCustomDataSeq(u"PerFrame", 1, blob), 0);
    EXPECT_EQ(blob.GetSize(), 2u);
    CLxVariant v;
    ASSERT_EQ(in.GetCustomDataVar(u"Grün", v), 0);
    EXPECT_DOUBLE_EQ(v.GetDouble(), 1.5);
    ASSERT_EQ(in.GetCustomDataVarSeq(u"Seq", 1, v), 0);
    EXPECT_EQ(v.GetLx_uint32(), 7u);
    SLxPictureMetadata md;
    ASSERT_EQ(in.GetImageMetadata(1, md, 0), 0);
    EXPECT_DOUBLE_EQ(md.dTimeMSec, 500.0);
}

TEST_F(JP2WriterReclose, SettingAgainReplacesByNameAndFrame)
{
    WriteDocument();
    {
        Writer w(Path());
        const uint8_t blob[] = {1, 2, 3, 4, 5};
        ASSERT_EQ(w->SetCustomData(u"Blöb", blob, 5), 0);
        // Per-frame items are keyed by name and frame, so frame 0's new entry sits beside frame
        // 1's old one, which is why two vcdb boxes are expected.
        ASSERT_EQ(w->SetCustomDataSeq(u"PerFrame", 0, blob, 1), 0); // another frame: both stay
        ASSERT_EQ(w->SetCustomDataVar(u"Grün", CLxVariant(3.0, CLxStringW(u"d"))), 0);
        // Frame 1's calibration is replaced rather than added, so vcal stays at two and frame 0's
        // value of 0.25 is kept.
        ASSERT_EQ(w->SetCalibration(1, 0.5, 1.0, true, CLxStringW(u"x20")), 0);
        // Setting the report objects to an empty string removes their box, so srob is expected
        // zero times.
        ASSERT_EQ(w->SetReportObjects(CLxStringW()), 0); // set empty: gone
        ASSERT_EQ(w->Close(), 0);
        // A second Close after a successful one also returns 0.
        EXPECT_EQ(w->Close(), 0);
    }
    ExpectFrames();
    const auto boxes = OwnBoxes(Path(), Read());
    EXPECT_EQ(boxes.count(jp2_own_scdb), 1u);
    EXPECT_EQ(boxes.count(jp2_own_vcdb), 2u);
    EXPECT_EQ(boxes.count(jp2_own_vcal), 2u);
    EXPECT_EQ(boxes.count(jp2_own_srob), 0u);
    CLxJP2InputFile in(nullptr, Path().c_str());
    CLxByteArray blob;
    ASSERT_EQ(in.GetCustomData(u"Blöb", blob), 0);
    EXPECT_EQ(blob.GetSize(), 5u);
    ASSERT_EQ(in.GetCustomDataSeq(u"PerFrame", 1, blob), 0);
    EXPECT_EQ(blob.GetSize(), 2u);
    CLxVariant v;
    ASSERT_EQ(in.GetCustomDataVar(u"Grün", v), 0);
    EXPECT_DOUBLE_EQ(v.GetDouble(), 3.0);
    double calibration = 0, aspect = 0;
    CLxStringW objective;
    ASSERT_EQ(in.GetCalibration(0, calibration, aspect, objective), 0);
    EXPECT_DOUBLE_EQ(calibration, 0.25);
    ASSERT_EQ(in.GetCalibration(1, calibration, aspect, objective), 0);
    EXPECT_DOUBLE_EQ(calibration, 0.5);
    EXPECT_EQ(U8(objective.GetString()), "x20");
}

// A plain JP2 file of one codestream gets its metadata after the codestream.
TEST_F(JP2WriterReclose, PlainFileAndRefusals)
{
    frames.push_back(Frame(10, 6, 1, 8, 3));
    {
        Writer w(Path());
        ASSERT_EQ(w->SetImageAttributes(Attributes(10, 6, 1, 8)), 0);
        ASSERT_EQ(w->SetImageData(0, frames[0].data(), nullptr, nullptr), 0);
        ASSERT_EQ(w->Close(), 0);
    }
    {
        // A re-close over a plain file of one codestream. The new report objects must be readable
        // afterwards, and the frame must still decode unchanged.
        Writer w(Path());
        ASSERT_EQ(w->SetReportObjects(CLxStringW(u"<ReportObjects b=\"2\"/>")), 0);
        ASSERT_EQ(w->Close(), 0);
    }
    {
        CLxJP2InputFile in(nullptr, Path().c_str());
        CLxStringW objects;
        ASSERT_EQ(in.GetReportObjects(objects), 0);
        EXPECT_EQ(U8(objects.GetString()), "<ReportObjects b=\"2\"/>");
        Bytes back(frames[0].size());
        ASSERT_EQ(in.GetImageData(0, back.data(), 0, 0), 0);
        EXPECT_TRUE(back == frames[0]);
    }
    // Not a JP2 file, or no file: untouched, -9; Abort removes only a file
    // the writer wrote.
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    // Replaces the document with five bytes of text, which is not a JP2 file.
    jp2test::WriteFile(dir.path() / "doc.jp2", text);
    {
        Writer w(Path());
        ASSERT_EQ(w->SetReportObjects(CLxStringW(u"<ReportObjects b=\"2\"/>")), 0);
        // The writer refuses the file with -9 and leaves it byte for byte as it was, as the check
        // below confirms.
        EXPECT_EQ(w->Close(), -9);
        // Abort after the refused Close leaves the file alone, since this writer did not write it.
        w->Abort();
    }
    EXPECT_TRUE(jp2test::ReadFile(dir.path() / "doc.jp2") == text);
    Writer none(dir.u16("none.jp2"));
    ASSERT_EQ(none->SetReportObjects(CLxStringW(u"<ReportObjects b=\"2\"/>")), 0);
    // With no file at the path, a re-close has nothing to go over and also returns -9.
    EXPECT_EQ(none->Close(), -9);
    none->Abort();
}

// ---- The experiment in both forms and foreign boxes -------------------------------

TEST_F(JP2WriterReclose, ExperimentBothFormsAndItsForeignItems)
{
    // A time loop of three with a 250 ms period, together with a list variant that holds one item
    // the experiment does not define, passed as the foreign part.
    SLxExperiment* time = nullptr;
    ASSERT_EQ(SLxExperiment::Alloc(&time), 0);
    ASSERT_EQ(SLxExperiment::Init(*time, SLxExperiment::eEtTime, true, 3, 0, 0), 0);
    time->uLoopPars.sTimeLoop.dPeriod = 250.0;
    CLxVariant foreign(CLxVariantRunType(CLxStringA("CLxListVariant")), CLxStringW(u"x"));
    foreign.Append(CLxVariant(CLxStringW(u"kept"), CLxStringW(u"sForeignNote")));
    {
        Writer w(Path());
        ASSERT_EQ(w->SetImageAttributes(Attributes(8, 8, 1, 8)), 0);
        for (uint32_t f = 0; f < 3; ++f) {
            frames.push_back(Frame(8, 8, 1, 8, f));
            ASSERT_EQ(w->SetImageData(f, frames.back().data(), nullptr, nullptr), 0);
        }
        ASSERT_EQ(w->SetExperiment(*time, &foreign), 0);
        ASSERT_EQ(w->Close(), 0);
    }
    SLxExperiment::FreeRecursive(time);
    const auto boxes = OwnBoxes(Path(), Read());
    ASSERT_EQ(boxes.count(jp2_own_aim1), 1u);
    EXPECT_EQ(boxes.count(jp2_own_aimd), 1u); // a simple chain: the old form too
    const Bytes& aim1 = boxes.find(jp2_own_aim1)->second;
    const std::string text(aim1.begin(), aim1.end());
    EXPECT_NE(text.find("sForeignNote"), std::string::npos); // the copied foreign items
    // The aim1 text also carries the name vUnknownData next to the copied foreign item.
    EXPECT_NE(text.find("vUnknownData"), std::string::npos);

    CLxJP2InputFile in(nullptr, Path().c_str());
    SLxExperiment* read = nullptr;
    ASSERT_EQ(SLxExperiment::Alloc(&read), 0);
    // The read back checks only the loop type, count and period; the foreign item is checked above
    // in the raw box text.
    ASSERT_EQ(in.GetExperiment(*read, 0), 0);
    EXPECT_EQ(read->eType, SLxExperiment::eEtTime);
    EXPECT_EQ(read->uLoopPars.uiCount, 3u);
    EXPECT_DOUBLE_EQ(read->uLoopPars.sTimeLoop.dPeriod, 250.0);
    SLxExperiment::FreeRecursive(read);
}

TEST_F(JP2WriterReclose, ForeignBoxesTravelThroughTheKeeper)
{
    // A plain file with a foreign XML box and a foreign UUID box after its codestream.
    frames.push_back(Frame(8, 8, 1, 8, 5));
    {
        Writer w(dir.u16("src.jp2"));
        ASSERT_EQ(w->SetImageAttributes(Attributes(8, 8, 1, 8)), 0);
        ASSERT_EQ(w->SetImageData(0, frames[0].data(), nullptr, nullptr), 0);
        ASSERT_EQ(w->Close(), 0);
    }
    const std::string xmlText = "<other>foreign</other>";
    Bytes uuid(16, 0xAB);
    uuid.insert(uuid.end(), {1, 2, 3});
    Bytes src = jp2test::ReadFile(dir.path() / "src.jp2");
    // Box wraps the payload with a box header of the given type. Appended after the codestream,
    // these two become the file's last top-level boxes.
    const Bytes xml = jp2test::Box("xml ", Bytes(xmlText.begin(), xmlText.end()));
    const Bytes uu = jp2test::Box("uuid", uuid);
    src.insert(src.end(), xml.begin(), xml.end());
    src.insert(src.end(), uu.begin(), uu.end());
    jp2test::WriteFile(dir.path() / "src.jp2", src);

    ILxImageUnknownData* keeper = nullptr;
    CLxJP2InputFile* reader = new CLxJP2InputFile(nullptr, dir.u16("src.jp2").c_str());
    reader->AddRef();
    ASSERT_EQ(reader->GetUnknownData(&keeper), 0);
    // The keeper taken from the reader holds the two foreign boxes, xml and uuid.
    ASSERT_EQ(keeper->GetChunkCount(), 2u);
    {
        Writer w(Path());
        // SetUnknownData refuses a null keeper and a keeper constructed with the name QX2, both
        // with -4. Only the keeper from the JP2 reader is taken.
        EXPECT_EQ(w->SetUnknownData(nullptr), -4);
        CLxJP2UnknownData* other = new CLxJP2UnknownData(CLxStringA("QX2"));
        other->AddRef();
        EXPECT_EQ(w->SetUnknownData(other), -4);
        other->Release();
        ASSERT_EQ(w->SetUnknownData(keeper), 0);
        ASSERT_EQ(w->SetImageAttributes(Attributes(8, 8, 1, 8)), 0);
        ASSERT_EQ(w->SetImageData(0, frames[0].data(), nullptr, nullptr), 0);
        ASSERT_EQ(w->Close(), 0);
    }
    // The keeper is released before the reader it came from, and both only after the writer that
    // used the keeper has closed.
    keeper->Release();
    reader->Release();
    const Bytes out = Read();
    const auto top = TopBoxes(out);
    // The two foreign boxes must be the last two of six top-level boxes. The byte comparisons show
    // they were copied whole, headers included.
    ASSERT_EQ(top.size(), 6u);
    EXPECT_EQ(top[4].first, "xml ");
    EXPECT_EQ(top[5].first, "uuid");
    EXPECT_TRUE(Bytes(out.begin() + long(top[4].second), out.begin() + long(top[5].second)) == xml);
    EXPECT_TRUE(Bytes(out.begin() + long(top[5].second), out.end()) == uu);

    // Re-closing the copy with the keeper of its own file keeps each box once.
    CLxJP2InputFile* again = new CLxJP2InputFile(nullptr, Path().c_str());
    again->AddRef();
    ASSERT_EQ(again->GetUnknownData(&keeper), 0);
    {
        Writer w(Path());
        ASSERT_EQ(w->SetUnknownData(keeper), 0);
        ASSERT_EQ(w->SetReportObjects(CLxStringW(u"<ReportObjects c=\"3\"/>")), 0);
        ASSERT_EQ(w->Close(), 0);
    }
    keeper->Release();
    again->Release();
    const auto reclosed = TopBoxes(Read());
    // After this re-close the file holds two xml boxes and still one uuid box.
    EXPECT_EQ(Count(reclosed, "xml "), 2u);
    EXPECT_EQ(Count(reclosed, "uuid"), 1u);
}

// A new calibration of frame 0 reaches the header's capture resolution too.
TEST_F(JP2WriterReclose, CalibrationRewritesTheCaptureResolution)
{
    frames.push_back(Frame(8, 8, 1, 8, 4));
    {
        Writer w(Path());
        ASSERT_EQ(w->SetImageAttributes(Attributes(8, 8, 1, 8)), 0);
        ASSERT_EQ(w->SetCalibration(0, 0.5, 1.0, true, CLxStringW(u"x10")), 0);
        ASSERT_EQ(w->SetImageData(0, frames[0].data(), nullptr, nullptr), 0);
        ASSERT_EQ(w->Close(), 0);
    }
    // Reads the capture resolution straight from the JP2 header through jp2_file_source. If the
    // file fails to open, it returns 0, so the float check fails visibly.
    auto Capture = [&]() {
        jp2_file_source source;
        EXPECT_TRUE(source.open(Path().c_str(), 0));
        return source.is_open() ? source.access_resolution()->get_resolution(false) : 0.0f;
    };
    // A calibration set before the first frame reaches the header as the capture resolution.
    EXPECT_FLOAT_EQ(Capture(), 0.5f);
    {
        Writer w(Path());
        // A re-close that sets only frame 0's calibration must rewrite the header value, and the
        // frame must still decode unchanged.
        ASSERT_EQ(w->SetCalibration(0, 0.25, 1.0, true, CLxStringW(u"x20")), 0);
        ASSERT_EQ(w->Close(), 0);
    }
    EXPECT_FLOAT_EQ(Capture(), 0.25f);
    CLxJP2InputFile in(nullptr, Path().c_str());
    double calibration = 0, aspect = 0;
    CLxStringW objective;
    ASSERT_EQ(in.GetCalibration(0, calibration, aspect, objective), 0);
    EXPECT_DOUBLE_EQ(calibration, 0.25);
    Bytes back(frames[0].size());
    ASSERT_EQ(in.GetImageData(0, back.data(), 0, 0), 0);
    EXPECT_TRUE(back == frames[0]);
}

// A file whose writer stopped inside its last codestream: re-closing keeps
// every complete frame and cuts the incomplete one off.
TEST_F(JP2WriterReclose, StoppedWriterFileKeepsItsFrames)
{
    {
        // This writer is left open while its in-progress file is copied and cut. Abort comes only
        // afterwards, so the cut copy keeps the unfinished state.
        auto* w = new CLxJP2OutputFile(nullptr, CLxStringW(dir.u16("live.jp2").c_str()));
        w->AddRef();
        ASSERT_EQ(w->SetImageAttributes(Attributes(32, 16, 1, 8)), 0);
        for (uint32_t f = 0; f < 3; ++f) {
            frames.push_back(Frame(32, 16, 1, 8, 40 + f));
            ASSERT_EQ(w->SetImageData(f, frames.back().data(), nullptr, nullptr), 0);
        }
        Bytes cut = jp2test::ReadFile(BeingWritten(dir.path() / "live.jp2"));
        cut.resize(cut.size() - 30); // inside the third codestream
        jp2test::WriteFile(dir.path() / "doc.jp2", cut);
        w->Abort();
        w->Release();
    }
    {
        // Re-closing the cut copy is what drops the incomplete third codestream and adds the new
        // text info.
        Writer w(Path());
        SLxImageTextInfo info;
        info.wsText[0] = CLxStringW(u"after the crash");
        ASSERT_EQ(w->SetTextInfo(info), 0);
        ASSERT_EQ(w->Close(), 0);
    }
    CLxJP2InputFile in(nullptr, Path().c_str());
    SLxImageAttributes a{};
    ASSERT_EQ(in.GetImageAttributes(a), 0);
    ASSERT_EQ(a.uiSequenceCount, 2u); // the cut frame is gone
    for (uint32_t f = 0; f < 2; ++f) {
        Bytes back(frames[f].size());
        ASSERT_EQ(in.GetImageData(f, back.data(), 0, 0), 0);
        EXPECT_TRUE(back == frames[f]) << f;
    }
    SLxImageTextInfo read;
    ASSERT_EQ(in.GetTextInfo(read), 0);
    // The new text info is written alongside the two complete frames that were kept.
    EXPECT_EQ(U8(read.wsText[0].GetString()), "after the crash");
}
