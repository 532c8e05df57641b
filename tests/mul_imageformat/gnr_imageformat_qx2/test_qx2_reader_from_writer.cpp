// The reader a version 2.1 writer hands out over the file it is writing,
// and the typed call through which the writer brings it up to date.
#include <gtest/gtest.h>

#include "mul_imageformat/gnr_imageformat_qx2/LxQX2InputFile.h"
#include "qx2_document_writer.h"
#include "qx2_reader_support.h"

using namespace chunktest;
using namespace qx2test;

namespace
{

// Runs each test against the file target and the memory target.
class ReaderFromWriter : public ::testing::TestWithParam<ETarget>
{
};

TEST_P(ReaderFromWriter, SeesTheFramesWrittenAndIsRefreshedByTheWriter)
{
    const SDocShape s{"Ver2.1", 7, 3, 1, 8, true, 0};
    ChunkStore store(GetParam());
    // The writer is left open across the reader's life. The reader works from the writer's
    // chunker, not from a finished file.
    DocumentWriter w(store, s);
    ASSERT_EQ(0, w.Attributes(0));
    ASSERT_EQ(0, w.Frame(0, 5.0));
    ASSERT_EQ(0, w.Frame(1, 6.0));
    ASSERT_EQ(0, w.Metadata(0, SLxPictureMetadata()));

    FormatDouble format;
    CLxQX2InputFile_V02* reader = nullptr;
    CLxByteArray times;
    // The times array holds one 8-byte double per frame, 16 bytes for the two frames written. It
    // carries the same values as the frames' own times.
    times.SetData((Double(5.0) + Double(6.0)).data(), 16, eLxByteArrayOpFromStart,
                  eLxByteArrayAllocExact);
    ASSERT_EQ(0, CLxQX2InputFile_V02::CreateFromWriter(&format, CLxStringW(), w.Chunker(), times,
                                                       &reader));
    reader->AddRef();
    SLxImageAttributes a{};
    ASSERT_EQ(0, reader->GetImageAttributes(a));
    EXPECT_EQ(2u, a.uiSequenceCount) << "from the frames in the writer's map";
    std::string frame(size_t(s.Stride()) * s.height, '\0');
    ASSERT_EQ(0, reader->GetImageData(1, &frame[0], 0, 0));
    EXPECT_EQ(ExpectedFrame(s, 1), frame);
    EXPECT_EQ(-13, reader->GetImageData(2, &frame[0], 0, 0));
    SLxPictureMetadata md;
    ASSERT_EQ(0, reader->GetImageMetadata(1, md, 0));
    // Frame 1's metadata carries the time 6.0 given for frame 1.
    EXPECT_DOUBLE_EQ(6.0, md.dTimeMSec);

    ASSERT_EQ(0, w.Frame(2, 7.0));
    // The times array grows by one double to match the third frame. RefreshFromWriter then gets
    // the new frame count of 3 together with the writer's chunker.
    times.SetData(Double(7.0).data(), 8, eLxByteArrayOpAppend, eLxByteArrayAllocIncrement);
    ASSERT_EQ(0, reader->RefreshFromWriter(3, times, w.Chunker()));
    ASSERT_EQ(0, reader->GetImageAttributes(a));
    EXPECT_EQ(3u, a.uiSequenceCount) << "the refresh sets the frame count";
    ASSERT_EQ(0, reader->GetImageData(2, &frame[0], 0, 0));
    EXPECT_EQ(ExpectedFrame(s, 2), frame);
    ASSERT_EQ(0, reader->GetImageMetadata(2, md, 0));
    EXPECT_DOUBLE_EQ(7.0, md.dTimeMSec);

    // The old refresh names are no way in from outside.
    CLxByteArray bytes;
    EXPECT_EQ(-4,
              reader->GetCustomDataSeq(u"HACK_SET_m_fileChunker",
                                       uint32_t(reinterpret_cast<uintptr_t>(&w.Chunker())), bytes));
    // Neither old name reaches the reader's state: both give -4, and the frame count stays at 3.
    EXPECT_EQ(-4, reader->GetCustomDataSeq(u"HACK_SET_m_uiTotalSeqCount", 9, bytes));
    ASSERT_EQ(0, reader->GetImageAttributes(a));
    EXPECT_EQ(3u, a.uiSequenceCount);
    // The reader is released before the writer adds frame 3. The writer still finishes without it.
    reader->Release();

    // The writer goes on and finishes; the file reads as a whole.
    ASSERT_EQ(0, w.Frame(3, 8.0));
    ASSERT_EQ(0, w.Finish());
}

INSTANTIATE_TEST_SUITE_P(Targets, ReaderFromWriter, ::testing::Values(eOnFile, eInMemory),
                         [](const auto& info) { return std::string(TargetName(info.param)); });

TEST(ReaderFromWriterV1, FrameCountFromTheMap)
{
    const SDocShape s{"Ver1.0", 7, 3, 3, 8, false, 0};
    ChunkStore store(eOnFile);
    DocumentWriter w(store, s);
    ASSERT_EQ(0, w.Attributes(0));
    ASSERT_EQ(0, w.Frame(0));
    // Frames 0 and 4 are written with nothing in between. The count of 5 is the highest frame
    // index in the map plus one.
    ASSERT_EQ(0, w.Frame(4));
    FormatDouble format;
    CLxQX2InputFile_V01* reader = nullptr;
    ASSERT_EQ(0,
              CLxQX2InputFile_V01::CreateFromWriter(&format, CLxStringW(), w.Chunker(), &reader));
    reader->AddRef();
    SLxImageAttributes a{};
    ASSERT_EQ(0, reader->GetImageAttributes(a));
    EXPECT_EQ(5u, a.uiSequenceCount);
    std::string frame(size_t(s.Stride()) * s.height, '\0');
    ASSERT_EQ(0, reader->GetImageData(4, &frame[0], 0, 0));
    EXPECT_EQ(ExpectedFrame(s, 4), frame);
    reader->Release();
    ASSERT_EQ(0, w.Finish());
}

TEST(ReaderFromWriterV1, NoFrameYetCountsNone)
{
    const SDocShape s{"Ver1.0", 7, 3, 3, 8, false, 0};
    ChunkStore store(eOnFile);
    DocumentWriter w(store, s);
    ASSERT_EQ(0, w.Attributes(0));
    FormatDouble format;
    CLxQX2InputFile_V01* reader = nullptr;
    ASSERT_EQ(0,
              CLxQX2InputFile_V01::CreateFromWriter(&format, CLxStringW(), w.Chunker(), &reader));
    reader->AddRef();
    SLxImageAttributes a{};
    ASSERT_EQ(0, reader->GetImageAttributes(a));
    // A writer with attributes but no frame yet gives a reader with a frame count of 0.
    EXPECT_EQ(0u, a.uiSequenceCount);
    reader->Release();
    ASSERT_EQ(0, w.Finish());
}

} // namespace
