// A frame record's time in every damaged form, through both formats: the
// time, read whole, or no time at all (GetTime false); never a 0 or a
// leading number the file does not hold. One parser reads it for both: a
// QX2 record of a frame past its time cache, a JPEG 2000 side file taken
// by the repair on open, and the repaired document's own box.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "gnr_imageformat_jp2/jp2_test_support.h"
#include "gnr_imageformat_jp2/jp2_writer_support.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/common/LxRecordTime.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2ChunkNames.h"
#include "test_support.h"

namespace
{

namespace fs = std::filesystem;
using jp2test::Bytes;

constexpr uint32_t kW = 16, kH = 8;
constexpr double kNone = -1.0;
// The time every record is written with, and its element as written.
constexpr double kWritten = 125.5;
const std::string kElement = "<dTimeMSec runtype=\"double\" value=\"125.5\"/>";

std::string Valued(const std::string& value)
{
    return "<dTimeMSec runtype=\"double\" value=\"" + value + "\"/>";
}

struct SForm {
    const char* name;
    std::string element; // in place of kElement
    double time;         // what the frame reads, kNone: no time
};

const std::vector<SForm>& Forms()
{
    static const std::vector<SForm> forms = {
        {"as written", kElement, kWritten},
        {"negative zero", Valued("-0"), -0.0},
        {"an exponent", Valued("1e300"), 1e300},
        {"the least denormal", Valued("4.9406564584124654e-324"), 4.9406564584124654e-324},
        // Missing or empty.
        {"element removed", "", kNone},
        {"element renamed", "<dTimeMSecs runtype=\"double\" value=\"125.5\"/>", kNone},
        {"value attribute removed", "<dTimeMSec runtype=\"double\"/>", kNone},
        {"value misspelt", "<dTimeMSec runtype=\"double\" valeu=\"125.5\"/>", kNone},
        {"value prefixed", "<dTimeMSec runtype=\"double\" x:value=\"125.5\"/>", kNone},
        {"value empty", Valued(""), kNone},
        {"value blanks", Valued("   "), kNone},
        {"value as text", "<dTimeMSec runtype=\"double\">125.5</dTimeMSec>", kNone},
        {"value as child element", "<dTimeMSec runtype=\"double\"><value>125.5</value></dTimeMSec>",
         kNone},
        {"run type not double", "<dTimeMSec runtype=\"lx_int32\" value=\"125\"/>", kNone},
        {"element twice", kElement + kElement, kNone},
        // Not numbers.
        {"letters", Valued("abc"), kNone},
        {"a dot", Valued("."), kNone},
        {"a minus", Valued("-"), kNone},
        {"a plus", Valued("+"), kNone},
        {"two minus", Valued("--1"), kNone},
        {"a full-width digit", Valued("\xEF\xBC\x91"), kNone},
        // Partly numeric.
        {"number then letters", Valued("5abc"), kNone},
        {"hexadecimal", Valued("0x10"), kNone},
        {"hexadecimal float", Valued("0x1p3"), kNone},
        {"decimal comma", Valued("1000,5"), kNone},
        {"exponent without digits", Valued("1e"), kNone},
        {"two dots", Valued("1..5"), kNone},
        {"decimals then letters", Valued("1000.5abc"), kNone},
        {"leading blank", Valued(" 5"), kNone},
        {"trailing blank", Valued("5 "), kNone},
        {"plus sign", Valued("+5"), kNone},
        // No moment of an acquisition.
        {"infinity", Valued("inf"), kNone},
        {"minus infinity", Valued("-inf"), kNone},
        {"not a number", Valued("nan"), kNone},
        {"past the doubles", Valued("1e400"), kNone},
    };
    return forms;
}

std::string Damaged(std::string text, const SForm& form)
{
    const size_t at = text.find(kElement);
    if (at == std::string::npos)
        return std::string();
    return text.replace(at, kElement.size(), form.element);
}

SLxPictureMetadata Record()
{
    SLxPictureMetadata md;
    md.SetToDefault();
    md.dTimeMSec = kWritten;
    return md;
}

// The frame's time as the document reader gives it, kNone for false; the
// document must open.
double DocumentTime(const fs::path& path, uint32_t frame)
{
    IJp2InputFile* doc = CreateJp2InputFile(U16(path.c_str()).c_str());
    EXPECT_NE(nullptr, doc);
    if (!doc)
        return -2.0;
    double time = -3.0;
    const bool held = doc->GetTime(frame, &time);
    doc->Release();
    return held ? time : kNone;
}

void ExpectTime(double want, double got, const char* whose)
{
    if (want == kNone) {
        EXPECT_EQ(kNone, got) << whose;
        return;
    }
    EXPECT_EQ(want, got) << whose;
    EXPECT_EQ(std::signbit(want), std::signbit(got)) << whose;
}

TEST(RecordTimeForms, TheParserReadsATimeWholeOrNone)
{
    CLxVariant v;
    ASSERT_EQ(0, SLxPictureMetadata::SaveToVariant(v, Record()));
    CLxStringA document;
    ASSERT_EQ(0, CLxXMLAPI::VariantToXMLDocument_UTF8(document, v));
    const std::string text(document.GetString(), size_t(document.GetLength()));
    for (const SForm& form : Forms()) {
        SCOPED_TRACE(form.name);
        const std::string damaged = Damaged(text, form);
        ASSERT_FALSE(damaged.empty()) << text;
        double time = -2.0;
        ASSERT_EQ(0, LX_RecordTime(damaged.data(), damaged.size(), &time));
        ExpectTime(form.time, time, "the parser");
    }
}

// A QX2 document whose one record (frame 0's) holds the time and whose time
// cache holds no entry for it, as an earlier writer left records given
// after their frames' data: the frame reads its own record's time, whole.
TEST(RecordTimeForms, Qx2RecordOfAFramePastTheCache)
{
    ScopedTempDir dir;
    const fs::path path = dir.path() / "times.qx2";
    {
        ILxOutputImageFile* w = LX_CreateQx2OutputFile(U16(path.c_str()).c_str(), false);
        ASSERT_NE(nullptr, w);
        w->AddRef();
        ASSERT_EQ(0, w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)));
        for (uint32_t f = 0; f < 2; ++f)
            ASSERT_EQ(
                0, w->SetImageData(f, jp2writer::Frame(kW, kH, 1, 8, f).data(), nullptr, nullptr));
        ASSERT_EQ(0, w->SetImageMetadata(0, Record(), 0));
        ASSERT_EQ(0, w->Close());
        w->Release();
    }
    const CLxStringA name = LxQX2Names::Indexed(LxQX2Names::kMetadataPrefix, 0);
    std::string stored;
    {
        CLxFileChunker chunker;
        CLxStringA version;
        CLxByteArray data;
        ASSERT_EQ(0, chunker.Open(U16(path.c_str()).c_str(), true, false, version));
        ASSERT_EQ(0, chunker.GetChunk(name, data));
        stored.assign(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
        chunker.Finalize();
    }
    const Bytes original = jp2test::ReadFile(path);
    for (const SForm& form : Forms()) {
        SCOPED_TRACE(form.name);
        jp2test::WriteFile(path, original);
        const std::string damaged = Damaged(stored, form);
        ASSERT_FALSE(damaged.empty()) << stored;
        {
            // No cache: every frame is past it.
            CLxFileChunker chunker;
            CLxStringA version;
            ASSERT_EQ(0, chunker.Open(U16(path.c_str()).c_str(), false, true, version));
            ASSERT_EQ(0, chunker.WriteChunk(LxQX2Names::kTimeCache, nullptr, 0));
            ASSERT_EQ(0, chunker.WriteChunk(name, damaged.data(), uint32_t(damaged.size())));
            ASSERT_EQ(0, chunker.Finalize());
        }
        ILxInputImageFile* r = LX_CreateQx2InputFile(U16(path.c_str()).c_str());
        ASSERT_NE(nullptr, r);
        r->AddRef();
        SLxPictureMetadata md;
        EXPECT_EQ(0, r->GetImageMetadata(0, md, 0));
        ExpectTime(form.time, md.dTimeMSec, "QX2 reader, frame 0");
        // Frame 1 has no record of its own: no time.
        EXPECT_EQ(0, r->GetImageMetadata(1, md, 0));
        EXPECT_EQ(kNone, md.dTimeMSec) << "QX2 reader, frame 1";
        r->Release();
        ExpectTime(form.time, DocumentTime(path, 0), "document reader, frame 0");
        EXPECT_EQ(kNone, DocumentTime(path, 1)) << "document reader, frame 1";
    }
}

// A killed JPEG 2000 writer's file and side file, its frame 0 recorded at
// kWritten.
struct SKilled {
    Bytes file, side;
};

SKilled KillJp2Writer(const fs::path& folder)
{
    SKilled k;
    const fs::path path = folder / "killed.jp2";
    const lxtest::SChildEnd end = lxtest::RunInChild([&] {
        ILxOutputImageFile* w = LX_CreateJp2OutputFile(U16(path.c_str()).c_str());
        if (!w || w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)) != 0 ||
            w->SetImageData(0, jp2writer::Frame(kW, kH, 1, 8, 0).data(), nullptr, nullptr) != 0 ||
            w->SetImageMetadata(0, Record(), 0) != 0)
            _exit(1);
        kill(getpid(), SIGKILL);
        _exit(2);
    });
    if (end.Signal() != SIGKILL)
        return k;
    const fs::path temporary = BeingWritten(path);
    if (temporary == path)
        return k;
    k.file = jp2test::ReadFile(temporary);
    k.side = jp2test::ReadFile(temporary.string() + ".endmeta");
    return k;
}

// The side file's record, damaged, is taken into the file as it opens: the
// first open reads it from the side file, the next from the repaired
// document's own box, the format reader alike.
TEST(RecordTimeForms, Jp2SideFileAndOwnBox)
{
    ScopedTempDir dir;
    const SKilled killed = KillJp2Writer(dir.path());
    ASSERT_FALSE(killed.file.empty());
    ASSERT_FALSE(killed.side.empty());
    const std::string side(killed.side.begin(), killed.side.end());
    ASSERT_NE(std::string::npos, side.find(kElement));
    const fs::path path = dir.path() / "case.jp2";
    for (const SForm& form : Forms()) {
        SCOPED_TRACE(form.name);
        const std::string damaged = Damaged(side, form);
        fs::remove(path);
        jp2test::WriteFile(path, killed.file);
        jp2test::WriteSideFileFor(path, Bytes(damaged.begin(), damaged.end()));
        ExpectTime(form.time, DocumentTime(path, 0), "side file");
        ASSERT_FALSE(fs::exists(path.string() + ".endmeta")) << "the side file was not taken";
        ExpectTime(form.time, DocumentTime(path, 0), "own box");
        ILxInputImageFile* r = LX_CreateJp2InputFile(U16(path.c_str()).c_str());
        ASSERT_NE(nullptr, r);
        r->AddRef();
        SLxPictureMetadata md;
        EXPECT_EQ(0, r->GetImageMetadata(0, md, 0));
        ExpectTime(form.time, md.dTimeMSec, "format reader");
        r->Release();
    }
}

// A writer given a time that is no moment (an infinity, NaN): both formats
// read the frame as one without a time.
TEST(RecordTimeForms, NonFiniteTimesReadAsNoTimeInBothFormats)
{
    ScopedTempDir dir;
    for (const bool jp2 : {false, true}) {
        for (const double given : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
            SCOPED_TRACE(std::string(jp2 ? "jp2 " : "qx2 ") + std::to_string(given));
            const fs::path path = dir.path() / (std::string("inf.") + (jp2 ? "jp2" : "qx2"));
            const std::u16string wide = U16(path.c_str());
            ILxOutputImageFile* w = jp2 ? LX_CreateJp2OutputFile(wide.c_str())
                                        : LX_CreateQx2OutputFile(wide.c_str(), false);
            ASSERT_NE(nullptr, w);
            w->AddRef();
            ASSERT_EQ(0, w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)));
            SLxPictureMetadata md = Record();
            md.dTimeMSec = given;
            EXPECT_EQ(0, w->SetImageMetadata(0, md, 0));
            ASSERT_EQ(
                0, w->SetImageData(0, jp2writer::Frame(kW, kH, 1, 8, 0).data(), nullptr, nullptr));
            ASSERT_EQ(0, w->Close());
            w->Release();
            EXPECT_EQ(kNone, DocumentTime(path, 0));
            ILxInputImageFile* r =
                jp2 ? LX_CreateJp2InputFile(wide.c_str()) : LX_CreateQx2InputFile(wide.c_str());
            ASSERT_NE(nullptr, r);
            r->AddRef();
            EXPECT_EQ(0, r->GetImageMetadata(0, md, 0));
            EXPECT_EQ(kNone, md.dTimeMSec);
            r->Release();
        }
    }
}

} // namespace
