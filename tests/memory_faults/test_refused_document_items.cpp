// A document's items besides frames, metadata and the experiment (events,
// texts, calibration, report objects, custom data), read from each format
// with each block refused in turn (refusal_walk.h): a refused block fails
// the call with the caller's output as it was, or the call gives it whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gnr_metaformats/LxExperimentRecord.h"
#include "gnr_metaformats/LxValueRecords.h"
#include "gnr_system/LxByteArray.h"
#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "gnr_system/string/LxString.h"
#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "refusal_walk.h"
#include "test_support.h"

namespace
{

using namespace lxblocks;

// Both formats store the custom items under these names, and each reader call looks them up by the
// same name.
constexpr char16_t kCustomName[] = u"Stimulus";
constexpr char16_t kCustomVarName[] = u"Protocol";
// The binary layer of the 16 x 8 frame: rows of one bit a pixel, padded to 4 bytes.
constexpr size_t kBinaryBytes = 4 * 8;

// Notes and three events at 1000, 2000 and 3000 ms with meanings 1, 2 and 3. The caller owns the
// record and must free it with SLxExperimentRecord::Free, as WriteDocument does after closing.
SLxExperimentRecord StoredEvents()
{
    SLxExperimentRecord record;
    record.wsNotes = u"Notes of a long acquisition, kept in the document";
    const char16_t* texts[] = {u"Autofocus done at the second point", u"Stimulation starts",
                               u"A user's mark with a longer description"};
    for (uint32_t i = 0; i < 3; ++i) {
        SLxExperimentEvent e;
        e.dTime = 1000.0 * (i + 1);
        e.eMeaning = i + 1;
        e.wsDescription = texts[i];
        e.wsData = u"data of the event";
        SLxExperimentRecord::AddEvent(record, e);
    }
    return record;
}

// The value is 2.5 + seq under the name dValue. The document-level item gets 2.5 (seq 0) and frame
// 0's item gets 3.5 (seq 1), so a read of one can't pass for the other.
CLxVariant Protocol(int seq)
{
    CLxVariant v(2.5 + seq, CLxStringW(u"dValue"));
    return v;
}

// One frame and every item, written once in the parent: the children read it.
std::string WriteDocument(const ScopedTempDir& dir, bool jp2)
{
    const std::string path = (dir.path() / (jp2 ? "items.jp2" : "items.qx2")).string();
    const std::u16string wide = LX_Utf8ToUtf16(path.c_str());
    // The writer is held by one added reference, released only after Close.
    ILxOutputImageFile* w =
        jp2 ? LX_CreateJp2OutputFile(wide.c_str()) : LX_CreateQx2OutputFile(wide.c_str(), false);
    if (!w)
        return {};
    w->AddRef();
    SLxImageAttributes a{};
    a.uiWidth = 16;
    a.uiWidthBytes = 16;
    a.uiHeight = 8;
    a.uiComp = 1;
    a.uiBpcInMemory = 8;
    a.uiBpcSignificant = 8;
    a.uiSequenceCount = 1;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    std::vector<uint8_t> frame(16 * 8, 0x3C);
    SLxExperimentRecord events = StoredEvents();
    SLxImageTextInfo texts;
    // Only every third slot gets text (0, 3, 6, ...). The rest stay empty, so a read that shifts
    // or drops slots changes the output.
    for (int i = 0; i < SLxImageTextInfo::eTextCount; i += 3)
        texts.wsText[i].Format(u"free text %i of the document, a line long", i);
    const uint8_t bytes[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // Each step runs only while every step before it returned 0. The first failing status is kept
    // and the later steps are skipped.
    int rc = w->SetImageAttributes(a);
    rc = rc ? rc : w->SetEvents(events, 0);
    rc = rc ? rc : w->SetTextInfo(texts);
    rc = rc ? rc : w->SetReportObjects(u"<ReportObjects n=\"2\"/>");
    rc = rc ? rc : w->SetReportObjectsSeq(0, u"report objects of the first frame");
    rc = rc ? rc : w->SetCustomData(kCustomName, bytes, sizeof bytes);
    rc = rc ? rc : w->SetCustomDataVar(kCustomVarName, Protocol(0));
    rc = rc ? rc : w->SetCustomDataVarSeq(kCustomVarName, 0, Protocol(1));
    rc = rc ? rc : w->SetImageData(0, frame.data(), nullptr, nullptr);
    rc = rc ? rc : w->SetCalibration(0, 0.1625, 1.25, true, u"Plan Apo 40x Oil");
    std::vector<uint8_t> binary(kBinaryBytes);
    // Byte i is i * 29 + 3, kept to 8 bits: 3, 32, 61, ..., and for i = 9, 264 becomes 8. None of
    // these equals the caller's 0xEE mark.
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = uint8_t(i * 29 + 3);
    rc = rc ? rc : w->SetImageBinary(binary.data());
    rc = rc ? rc : w->SetAcqTime(4321.25);
    // Close runs even after a failed step, so the file is always closed. Its status is checked
    // apart from the steps' status.
    const int closed = w->Close();
    w->Release();
    SLxExperimentRecord::Free(events);
    EXPECT_EQ(rc, 0) << path;
    EXPECT_EQ(closed, 0) << path;
    // An empty path means the write failed. The test asserts on it before any walk starts.
    return rc == 0 && closed == 0 ? path : std::string();
}

// The files are written on the first call and kept for the rest of the process, along with the
// static temporary directory. Index 0 is the QX2 file and index 1 is the JP2 file.
const std::string& Document(bool jp2)
{
    static ScopedTempDir dir;
    static const std::string paths[2] = {WriteDocument(dir, false), WriteDocument(dir, true)};
    return paths[jp2];
}

std::string Utf8(const CLxStringW& text)
{
    return U8(text.GetString());
}

std::string VariantText(const CLxVariant& v)
{
    CLxStringA text;
    // When the conversion fails, the fixed text still takes part in the comparison, so that
    // failure shows as a difference.
    return CLxXMLAPI::VariantToXML_UTF8(text, v) == 0 ? text.GetString() : "not shown";
}

// What each call writes, as text, and the caller's marks in it beforehand.
struct SOutputs {
    SLxExperimentRecord events;
    SLxImageTextInfo texts;
    // Each field starts with a mark that no read of the document gives, so a call that fails but
    // still touched its output differs from a clean one.
    double calibration = 9.5, aspect = 7.5;
    CLxStringW objective = u"the caller's objective";
    CLxStringW objects = u"the caller's objects";
    CLxByteArray bytes = CLxByteArray("\xCA\x11", 2, 16);
    CLxVariant value = CLxVariant(-1.0, CLxStringW(u"mark"));
    double time = -7.5;
    uint8_t binary[kBinaryBytes] = {0xEE, 0xEE};
    SLxImageAttributes attributes{};

    // The notes and every text slot are marked too. A failed GetEvents or GetTextInfo that cleared
    // or half-filled them would then show in the output.
    SOutputs()
    {
        events.wsNotes = u"the caller's notes";
        for (CLxStringW& text : texts.wsText)
            text = u"the caller's text";
    }
    // This frees whatever GetEvents stored in the record, including the caller's notes.
    ~SOutputs() { SLxExperimentRecord::Free(events); }

    // Every output is joined into one string, which the walk compares with that of a run without
    // refusals. %.17g prints enough digits to tell apart any two doubles, so a one-bit change
    // shows.
    std::string Text() const
    {
        CLxVariant v;
        std::string text = SLxExperimentRecord::SaveToVariant(v, events) == 0
                               ? VariantText(v)
                               : std::string("events not shown");
        for (const CLxStringW& t : texts.wsText)
            text += "|" + Utf8(t);
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "|%.17g %.17g ", calibration, aspect);
        text += numbers + Utf8(objective) + "|" + Utf8(objects) + "|";
        text.append(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
        text += "|" + VariantText(value);
        std::snprintf(numbers, sizeof numbers, "|%.17g|%u %u %u|", time, attributes.uiWidth,
                      attributes.uiHeight, attributes.uiSequenceCount);
        text += numbers;
        return text.append(reinterpret_cast<const char*>(binary), sizeof binary);
    }
};

using ItemCall = int (*)(ILxInputImageFile&, SOutputs&);

struct SItemCase {
    bool jp2;
    ItemCall call;
};

// The reader is created when the trial is made, not inside the call. Only the item call runs with
// the seam armed. The added reference is released by S's destructor, and a missing reader makes
// the call return -1.
STrial ReadItem(const SItemCase& c)
{
    struct S {
        ILxInputImageFile* reader = nullptr;
        SOutputs out;
        ~S()
        {
            if (reader)
                reader->Release();
        }
    };
    auto s = std::make_shared<S>();
    const std::u16string wide = LX_Utf8ToUtf16(Document(c.jp2).c_str());
    s->reader = c.jp2 ? LX_CreateJp2InputFile(wide.c_str()) : LX_CreateQx2InputFile(wide.c_str());
    EXPECT_NE(s->reader, nullptr);
    if (s->reader)
        s->reader->AddRef();
    const ItemCall call = c.call;
    return STrial{[s, call] { return s->reader ? call(*s->reader, s->out) : -1; },
                  [s] { return s->out.Text(); }};
}

// A failing call gives -3: a refused block reads neither as a damaged item
// nor as one the document lacks (-13). The first blocks, every one: where
// the item's name is formed.
SWalkCase Item(const char* name, bool jp2, ItemCall call)
{
    const SItemCase c{jp2, call};
    SWalkCase walk(name, [c] { return ReadItem(c); }, {-3});
    walk.wholeFirst = 4;
    return walk;
}

// This passes the same 0 that the writer gave SetEvents.
int Events(ILxInputImageFile& r, SOutputs& o)
{
    return r.GetEvents(o.events, 0);
}
int Texts(ILxInputImageFile& r, SOutputs& o)
{
    return r.GetTextInfo(o.texts);
}
int Calibration(ILxInputImageFile& r, SOutputs& o)
{
    // Frame 0's calibration fills three outputs, and each starts with its own mark.
    return r.GetCalibration(0, o.calibration, o.aspect, o.objective);
}
int Objects(ILxInputImageFile& r, SOutputs& o)
{
    return r.GetReportObjects(o.objects);
}
// This shares the objects field with Objects. Each case runs alone, so neither sees the other's
// result.
int FrameObjects(ILxInputImageFile& r, SOutputs& o)
{
    return r.GetReportObjectsSeq(0, o.objects);
}
int CustomBytes(ILxInputImageFile& r, SOutputs& o)
{
    return r.GetCustomData(kCustomName, o.bytes);
}
int CustomValue(ILxInputImageFile& r, SOutputs& o)
{
    return r.GetCustomDataVar(kCustomVarName, o.value);
}
int FrameCustomValue(ILxInputImageFile& r, SOutputs& o)
{
    return r.GetCustomDataVarSeq(kCustomVarName, 0, o.value);
}
int AcquisitionTime(ILxInputImageFile& r, SOutputs& o)
{
    return r.GetAcqTime(o.time);
}
// Only width, height and sequence count reach the output, which the writer set to 16, 8 and 1.
int Attributes(ILxInputImageFile& r, SOutputs& o)
{
    return r.GetImageAttributes(o.attributes);
}
int Binary(ILxInputImageFile& r, SOutputs& o)
{
    return r.GetImageBinary(o.binary);
}

// The same eleven calls run on each format. The two halves differ only in the jp2 flag.
const SWalkCase kItems[] = {
    Item("qx2 events", false, Events),
    Item("qx2 texts", false, Texts),
    Item("qx2 calibration", false, Calibration),
    Item("qx2 report objects", false, Objects),
    Item("qx2 frame report objects", false, FrameObjects),
    Item("qx2 custom bytes", false, CustomBytes),
    Item("qx2 custom value", false, CustomValue),
    Item("qx2 frame custom value", false, FrameCustomValue),
    Item("qx2 acquisition time", false, AcquisitionTime),
    Item("qx2 attributes", false, Attributes),
    Item("qx2 binary layer", false, Binary),
    Item("jp2 events", true, Events),
    Item("jp2 texts", true, Texts),
    Item("jp2 calibration", true, Calibration),
    Item("jp2 report objects", true, Objects),
    Item("jp2 frame report objects", true, FrameObjects),
    Item("jp2 custom bytes", true, CustomBytes),
    Item("jp2 custom value", true, CustomValue),
    Item("jp2 frame custom value", true, FrameCustomValue),
    Item("jp2 acquisition time", true, AcquisitionTime),
    Item("jp2 attributes", true, Attributes),
    Item("jp2 binary layer", true, Binary),
};

class RefusedDocumentItems : public ::testing::TestWithParam<SWalkCase>
{
};

TEST_P(RefusedDocumentItems, FailWithTheOutputAsItWasOrAreWhole)
{
    // The codec's own blocks are left out of the walk, and the blocks around it are still refused
    // in turn.
    ASSERT_TRUE(Spare("libopenjp2"));
    // The first call to Document writes both files here, before any walk, so the writing is never
    // under the seam.
    ASSERT_FALSE(Document(false).empty());
    ASSERT_FALSE(Document(true).empty());
    ExpectCleanWalk(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Items, RefusedDocumentItems, ::testing::ValuesIn(kItems), CaseName);

} // namespace
