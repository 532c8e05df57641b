// A side file damaged inside a calibration text: the first open (the one
// that repairs the file) answers each frame's calibration as the repaired
// file then holds it, whichever order the writer set the frame's metadata
// (which carries a calibration of its own) and its calibration in.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../gnr_imageformat_qx2/qx2_format_double.h"
#include "child_process.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "jp2_test_support.h"
#include "jp2_writer_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SideFile.h"
#include "test_support.h"

namespace
{

namespace fs = std::filesystem;
using namespace jp2test;

constexpr uint32_t kW = 16, kH = 8, kFrames = 3;

std::string Number(double v)
{
    char text[64];
    snprintf(text, sizeof text, "%g", v);
    return text;
}

// Every frame's calibration as both calls answer it.
std::string CalibrationShown(CLxJP2InputFile& r)
{
    std::string t;
    for (uint32_t f = 0; f < kFrames; ++f) {
        double calibration = 0, aspect = 0;
        CLxStringW objective;
        const int status = r.GetCalibration(f, calibration, aspect, objective);
        t += "[" + std::to_string(status) + " " + Number(calibration) + "/" + Number(aspect) + " " +
             U8(objective.GetString());
        SLxPictureMetadata md;
        const int got = r.GetImageMetadata(f, md, 0);
        t += "; " + std::to_string(got) + " " + Number(md.dCalibration) + "/" + Number(md.dAspect) +
             (md.bCalibrated ? " calibrated" : "") + " t" + Number(md.dTimeMSec) + "] ";
    }
    return t;
}

std::string ShownAt(const fs::path& p, bool* repaired = nullptr)
{
    try {
        CLxJP2InputFile r(nullptr, U16(p.c_str()).c_str());
        if (repaired)
            *repaired = r.WasRepairedInPlace();
        return CalibrationShown(r);
    } catch (...) {
        return "not opened";
    }
}

// Calibrated: 0 not, 1 at 0.5 with aspect 2, 2 at 0.5 with the aspect left
// as the record's default (-1).
SLxPictureMetadata Metadata(uint32_t f, int calibrated)
{
    SLxPictureMetadata md;
    md.dTimeMSec = 0.5 + 1000.0 * f;
    SLxPicturePlanes::MakeMono(md.sPicturePlanes);
    md.sPicturePlanes.sPlane[0].sDescription = CLxStringW(u"Cells");
    if (calibrated) {
        md.dCalibration = 0.5;
        md.dAspect = calibrated == 1 ? 2.0 : md.dAspect;
        md.bCalibrated = true;
    }
    return md;
}

enum Order { MetadataThenCalibration, CalibrationThenMetadata, CalibrationAlone, MetadataAlone };

struct SWriter {
    const char* name;
    bool edit;      // an in-place edit of a closed document, else a new document
    bool before;    // the records set before each frame's data
    int calibrated; // the metadata's own calibration (Metadata)
    Order order;
};

const SWriter kWriters[] = {
    {"new: metadata, then calibration", false, false, 0, MetadataThenCalibration},
    {"new: calibration, then metadata", false, false, 0, CalibrationThenMetadata},
    {"new: both before each frame", false, true, 0, MetadataThenCalibration},
    {"new: calibration then metadata before each frame", false, true, 0, CalibrationThenMetadata},
    {"new: calibrated metadata, then calibration", false, false, 1, MetadataThenCalibration},
    {"edit: metadata, then calibration", true, false, 0, MetadataThenCalibration},
    {"edit: calibration, then metadata", true, false, 0, CalibrationThenMetadata},
    {"edit: calibrated metadata, then calibration", true, false, 1, MetadataThenCalibration},
    {"edit: calibration alone", true, false, 0, CalibrationAlone},
    {"edit: metadata alone", true, false, 0, MetadataAlone},
    {"new: calibrated metadata without aspect, then calibration", false, false, 2,
     MetadataThenCalibration},
    {"new: calibrated metadata without aspect, alone", false, false, 2, MetadataAlone},
    {"edit: calibrated metadata without aspect, then calibration", true, false, 2,
     MetadataThenCalibration},
};

bool SetRecords(ILxOutputImageFile* w, const SWriter& k, uint32_t f)
{
    const SLxPictureMetadata md = Metadata(f, k.calibrated);
    auto metadata = [&] { return w->SetImageMetadata(f, md, 0) == 0; };
    auto calibration = [&] {
        return w->SetCalibration(f, 0.25 * (f + 1), 1.0, true, CLxStringW(u"x20")) == 0;
    };
    switch (k.order) {
    case MetadataThenCalibration:
        return metadata() && calibration();
    case CalibrationThenMetadata:
        return calibration() && metadata();
    case CalibrationAlone:
        return calibration();
    case MetadataAlone:
        return metadata();
    }
    return false;
}

class Jp2SideFileCalibrationCase : public ::testing::Test
{
  protected:
    ScopedTempDir dir;
    qx2test::FormatDouble qxim{"QXIM"};

    // The closed document an edit starts from: times and a calibration of
    // 0.75, aspect 3, for each frame.
    bool WriteClosed(const fs::path& p)
    {
        ILxOutputImageFile* w = LX_CreateJp2OutputFile(U16(p.c_str()).c_str());
        if (!w)
            return false;
        w->AddRef();
        bool ok = w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)) == 0;
        for (uint32_t f = 0; ok && f < kFrames; ++f)
            ok = w->SetImageData(f, jp2writer::Frame(kW, kH, 1, 8, f).data(), nullptr, nullptr) ==
                     0 &&
                 w->SetImageMetadata(f, Metadata(f, 0), 0) == 0 &&
                 w->SetCalibration(f, 0.75, 3.0, true, CLxStringW(u"old")) == 0;
        ok = ok && w->Close() == 0;
        w->Release();
        return ok;
    }

    // The writer's file and side file as it left them when killed.
    bool Kill(const SWriter& k, Bytes& file, Bytes& side)
    {
        const fs::path path = dir.path() / "doc.jp2";
        if (k.edit && !WriteClosed(path))
            return false;
        const lxtest::SChildEnd end = lxtest::RunInChild([&] {
            ILxOutputImageFile* w =
                k.edit ? new CLxJP2OutputFile(&qxim, CLxStringW(U16(path.c_str()).c_str()))
                       : LX_CreateJp2OutputFile(U16(path.c_str()).c_str());
            if (!w)
                _exit(1);
            w->AddRef();
            bool ok = w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)) == 0;
            for (uint32_t f = 0; ok && f < kFrames; ++f) {
                if (k.before)
                    ok = SetRecords(w, k, f);
                if (ok && !k.edit)
                    ok = w->SetImageData(f, jp2writer::Frame(kW, kH, 1, 8, f).data(), nullptr,
                                         nullptr) == 0;
                if (ok && !k.before)
                    ok = SetRecords(w, k, f);
            }
            if (!ok)
                _exit(1);
            kill(getpid(), SIGKILL);
            _exit(2);
        });
        if (end.Signal() != SIGKILL)
            return false;
        const fs::path written = k.edit ? path : BeingWritten(path);
        file = ReadFile(written);
        side = ReadFile(written.string() + ".endmeta");
        fs::remove(written);
        fs::remove(written.string() + ".endmeta");
        return !file.empty() && side.size() > kJp2SideFileHeaderSize;
    }
};

class Jp2SideFileCalibration : public Jp2SideFileCalibrationCase,
                               public ::testing::WithParamInterface<SWriter>
{
};

// [start, end) of each calibration text of the side file.
std::vector<std::pair<size_t, size_t>> CalibrationTexts(const Bytes& side)
{
    std::vector<std::pair<size_t, size_t>> found;
    size_t start = kJp2SideFileHeaderSize;
    for (size_t i = start; i < side.size(); ++i)
        if (side[i] == 0) {
            const std::string text(side.begin() + long(start), side.begin() + long(i));
            if (text.find("<CalibrationSeq") != std::string::npos ||
                text.find("<Calibration ") != std::string::npos)
                found.emplace_back(start, i);
            start = i + 1;
        }
    return found;
}

// Each writer's side file cut at and flipped in bytes spread over its
// calibration texts, a different share of them for each writer.
TEST_P(Jp2SideFileCalibration, TheFirstOpenAnswersWhatTheRepairedFileHolds)
{
    const SWriter& k = GetParam();
    Bytes file, side;
    ASSERT_TRUE(Kill(k, file, side));
    const auto texts = CalibrationTexts(side);
    ASSERT_FALSE(texts.empty());
    const fs::path p = dir.path() / "case.jp2";
    size_t cases = 0, differ = 0;
    std::string example;
    auto check = [&](const Bytes& damaged, const std::string& how) {
        fs::remove(p);
        WriteFile(p, file);
        WriteSideFileFor(p, damaged);
        const std::string first = ShownAt(p);
        const std::string again = ShownAt(p);
        ++cases;
        if (first != again && differ++ == 0)
            example = how + ":\n first " + first + "\n again " + again;
    };
    constexpr size_t kStride = 23;
    const size_t offset = size_t(&k - kWriters) % kStride;
    const uint8_t flips[] = {0x01, 0x20, 0x80};
    for (const auto& t : texts)
        for (size_t at = t.first + offset; at <= t.second; at += kStride) {
            check(Bytes(side.begin(), side.begin() + long(at)), "cut at " + std::to_string(at));
            Bytes b = side;
            b[at] ^= flips[at % 3];
            check(b, "byte " + std::to_string(at) + " ^ " + std::to_string(flips[at % 3]));
        }
    EXPECT_EQ(differ, 0u) << "of " << cases << ", e.g. " << example;
}

// A new document's calibration then metadata set before its first frame:
// the side file begins with the old form of frame 0's calibration (the
// metadata's, which is none) and frame 0's own record. Cut inside that
// record, the first open answered the old form's 1, aspect -1, and the
// repaired file, which keeps that form, no calibration.
TEST_F(Jp2SideFileCalibrationCase, ACutFrameRecordLeavesTheOldFormToBothOpens)
{
    Bytes file, side;
    ASSERT_TRUE(Kill(kWriters[3], file, side));
    const auto texts = CalibrationTexts(side);
    ASSERT_GE(texts.size(), 2u);
    const std::string first(side.begin() + long(texts[1].first),
                            side.begin() + long(texts[1].second));
    ASSERT_NE(first.find("<CalibrationSeq _SEQUENCE_INDEX=\"0\""), std::string::npos) << first;
    const fs::path p = dir.path() / "case.jp2";
    WriteFile(p, file);
    WriteSideFileFor(p, Bytes(side.begin(), side.begin() + long(texts[1].first + 40)));
    bool repaired = false;
    const std::string shown = ShownAt(p, &repaired);
    EXPECT_TRUE(repaired);
    EXPECT_EQ(shown.substr(0, shown.find(';')), "[0 1/-1 ");
    EXPECT_EQ(ShownAt(p), shown);
}

INSTANTIATE_TEST_SUITE_P(Writers, Jp2SideFileCalibration, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<SWriter>& info) {
                             return "Writer" + std::to_string(info.index);
                         });

} // namespace
