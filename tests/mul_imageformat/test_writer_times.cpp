// Frame times through the QX2 writer, read back by the format reader and by
// the document reader: a frame reads the time of its own record given before
// its data, or no time at all; never another frame's time, never one that a
// later record took away. And an append that sets nothing leaves the file
// byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "test_support.h"
#include "writer_test_files.h"

namespace
{

namespace fs = std::filesystem;
using lxwriters::Attributes;
using lxwriters::Bytes;
using lxwriters::Frame;

constexpr uint32_t kSide = 8;
constexpr uint32_t kLoop = 5; // time points of every document here
constexpr double kNone = -1.0;
constexpr int kAnyStatus = 1;

using Loops = std::unique_ptr<SLxExperiment, void (*)(SLxExperiment*)>;

Loops TimeLoop(uint32_t count)
{
    SLxExperiment* time = nullptr;
    SLxExperiment::Alloc(&time);
    SLxExperiment::Init(*time, SLxExperiment::eEtTime, true, count, 0, 1);
    return Loops(time, SLxExperiment::FreeRecursive);
}

enum class EOp { Record, Data };

struct SCall {
    EOp op;
    uint32_t frame;
    double time;    // a record's
    int status = 0; // kAnyStatus: a refusal is another writer rule's to decide
};

SCall R(uint32_t frame, double time, int status = 0)
{
    return {EOp::Record, frame, time, status};
}
SCall D(uint32_t frame)
{
    return {EOp::Data, frame, 0.0, 0};
}

// The document an append starts from: frames 0 and 1 at 100 and 101 ms, and
// a record for frame 2 that never got its frame.
const std::vector<SCall> kStored = {R(0, 100), D(0), R(1, 101), D(1), R(2, 777)};

struct STimesRow {
    const char* name;
    bool adding; // to the stored document, else a new one
    std::vector<SCall> calls;
    std::vector<double> times; // every frame the document holds, kNone: no time
};

void PrintTo(const STimesRow& row, std::ostream* out)
{
    *out << row.name;
}

const STimesRow kTimesRows[] = {
    {"RecordAgainAfterData", false, {R(0, 10), D(0), R(0, 20), R(1, 30), D(1)}, {10, 30}},
    {"RecordAgainBeforeData", false, {R(0, 10), R(0, 20), D(0)}, {20}},
    {"RecordOnlyAfterData", false, {D(0), R(0, 10), D(1)}, {kNone, kNone}},
    {"RecordOfAFrameNeverWritten", false, {D(0), D(1), R(2, 1047)}, {kNone, kNone}},
    {"RecordOfAFrameNeverWrittenFirst", false, {R(2, 1047), D(0), D(1)}, {kNone, kNone}},
    {"RecordOfTheSecondFrameOnly", false, {D(0), R(1, 1047), D(1)}, {kNone, 1047}},
    {"NoRecords", false, {D(0), D(1), D(2)}, {kNone, kNone, kNone}},
    {"AddingRecordForAStoredFrame",
     true,
     {R(0, 555, kAnyStatus), R(3, 30), D(2), D(3)},
     {100, 101, kNone, 30}},
    {"AddingTheFrameOfAStoredRecord", true, {R(2, 30), D(2)}, {100, 101, 30}},
    {"AddingWithoutRecords", true, {D(2), R(3, 1047)}, {100, 101, kNone}},
};

// Each frame's time through a format reader: the row's, or -1.0.
void ExpectTimes(ILxInputImageFile* reader, const std::vector<double>& times, const char* whose)
{
    for (uint32_t f = 0; f < times.size(); ++f) {
        SLxPictureMetadata md;
        EXPECT_EQ(0, reader->GetImageMetadata(f, md, 0)) << whose << ", frame " << f;
        EXPECT_EQ(times[f], md.dTimeMSec) << whose << ", frame " << f;
    }
}

class WriterTimes : public testing::TestWithParam<STimesRow>
{
  protected:
    // times: what the writer's own reader shows before Close (null: not
    // asked).
    void Run(const std::vector<SCall>& calls, bool adding,
             const std::vector<double>* times = nullptr)
    {
        ILxOutputImageFile* w = lxwriters::NewWriter(lxwriters::EFormat::Qx2, m_file, adding);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(0, w->SetImageAttributes(Attributes(kSide)));
        EXPECT_EQ(0, w->SetExperiment(*TimeLoop(kLoop), nullptr));
        for (size_t i = 0; i < calls.size(); ++i) {
            const SCall& c = calls[i];
            SLxPictureMetadata md;
            md.SetToDefault();
            md.dTimeMSec = c.time;
            const int rc =
                c.op == EOp::Record
                    ? w->SetImageMetadata(c.frame, md, 0)
                    : w->SetImageData(c.frame, Frame(kSide, 0, c.frame).data(), nullptr, nullptr);
            if (c.status != kAnyStatus) {
                EXPECT_EQ(c.status, rc) << "call " << i;
            }
        }
        if (times) {
            ILxInputImageFile* own = nullptr;
            ASSERT_EQ(0, w->CreateInputFile(0, &own, 0));
            ExpectTimes(own, *times, "the writer's reader");
            own->Release();
            // What a writer killed now would leave: a new document's file
            // as it stands, no time cache yet.
            if (!adding)
                fs::copy_file(BeingWritten(m_file), m_killed);
        }
        EXPECT_EQ(0, w->Close());
        w->Release();
    }

    ScopedTempDir m_dir;
    fs::path m_file = m_dir.path() / "times.qx2";
    fs::path m_killed = m_dir.path() / "killed.qx2";
};

TEST_P(WriterTimes, EachFrameReadsItsOwnTimeOrNone)
{
    const STimesRow& row = GetParam();
    if (row.adding)
        Run(kStored, false);
    Run(row.calls, row.adding, &row.times);
    const std::u16string path = U16(m_file.c_str());

    ILxInputImageFile* reader = LX_CreateQx2InputFile(path.c_str());
    ASSERT_NE(nullptr, reader);
    reader->AddRef();
    ExpectTimes(reader, row.times, "format reader");
    reader->Release();

    // The killed writer's file, repaired as it opens, holds the same times.
    if (!row.adding) {
        ILxInputImageFile* killed = LX_CreateQx2InputFile(U16(m_killed.c_str()).c_str());
        ASSERT_NE(nullptr, killed);
        killed->AddRef();
        ExpectTimes(killed, row.times, "a killed writer's file");
        killed->Release();
    }

    IJp2InputFile* doc = CreateJp2InputFile(path.c_str());
    ASSERT_NE(nullptr, doc);
    for (uint32_t f = 0; f < row.times.size(); ++f) {
        double time = -2.0;
        const bool held = doc->GetTime(f, &time);
        EXPECT_EQ(row.times[f] != kNone, held) << "document reader, frame " << f;
        EXPECT_EQ(held ? row.times[f] : -2.0, time) << "document reader, frame " << f;
    }
    doc->Release();
}

INSTANTIATE_TEST_SUITE_P(Rows, WriterTimes, testing::ValuesIn(kTimesRows),
                         [](const testing::TestParamInfo<STimesRow>& info) {
                             return info.param.name;
                         });

// Appends that set nothing, ended each way: the file stays byte for byte
// as it was, however many of them run.
enum class EEnding { Close, AbortThenClose, ReleaseOnly };

struct SIdleRow {
    const char* name;
    bool attributes; // given the attributes as a reader gives them
    EEnding ending;
};

void PrintTo(const SIdleRow& row, std::ostream* out)
{
    *out << row.name;
}

const SIdleRow kIdleRows[] = {
    {"AttributesAsReadClose", true, EEnding::Close},
    {"AttributesAsReadAbortThenClose", true, EEnding::AbortThenClose},
    {"AttributesAsReadReleaseOnly", true, EEnding::ReleaseOnly},
    {"NothingClose", false, EEnding::Close},
};

class IdleAppend : public testing::TestWithParam<SIdleRow>
{
};

TEST_P(IdleAppend, LeavesTheFileAsItWas)
{
    const SIdleRow& row = GetParam();
    ScopedTempDir dir;
    const fs::path file = dir.path() / "idle.qx2";
    const std::u16string path = U16(file.c_str());
    {
        ILxOutputImageFile* w = lxwriters::NewWriter(lxwriters::EFormat::Qx2, file);
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(0, w->SetImageAttributes(Attributes(kSide)));
        ASSERT_EQ(0, w->SetExperiment(*TimeLoop(kLoop), nullptr));
        for (uint32_t f = 0; f < 2; ++f) {
            SLxPictureMetadata md;
            md.dTimeMSec = 100.0 + f;
            ASSERT_EQ(0, w->SetImageMetadata(f, md, 0));
            ASSERT_EQ(0, w->SetImageData(f, Frame(kSide, 0, f).data(), nullptr, nullptr));
        }
        ASSERT_EQ(0, w->Close());
        w->Release();
    }
    const std::vector<uint8_t> before = Bytes(file);
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE("append " + std::to_string(run));
        SLxImageAttributes read{};
        ILxInputImageFile* reader = LX_CreateQx2InputFile(path.c_str());
        ASSERT_NE(nullptr, reader);
        reader->AddRef();
        ASSERT_EQ(0, reader->GetImageAttributes(read));
        reader->Release();

        ILxOutputImageFile* w = lxwriters::NewWriter(lxwriters::EFormat::Qx2, file, true);
        ASSERT_NE(nullptr, w);
        if (row.attributes) {
            EXPECT_EQ(0, w->SetImageAttributes(read));
        }
        if (row.ending == EEnding::AbortThenClose) {
            EXPECT_EQ(0, w->Abort());
        }
        if (row.ending != EEnding::ReleaseOnly) {
            EXPECT_EQ(0, w->Close());
        }
        w->Release();
        ASSERT_EQ(before.size(), Bytes(file).size());
        ASSERT_TRUE(before == Bytes(file));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, IdleAppend, testing::ValuesIn(kIdleRows),
                         [](const testing::TestParamInfo<SIdleRow>& info) {
                             return info.param.name;
                         });

} // namespace
