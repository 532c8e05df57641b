// The format writers leave the document at their path alone until their
// Close succeeds: however a writer ends, the path holds the old document
// byte for byte (a new path: no file) or, after a Close that succeeded, the
// complete new one. A writer that stored no frame makes no document, and a
// closed or aborted writer takes nothing more.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "mul_imageformat/writer_test_files.h"
#include "test_support.h"
#include "w32_system/debugging/log_sandbox.h"

namespace
{

namespace fs = std::filesystem;
using namespace lxwriters;

constexpr uint32_t kSide = 32;
constexpr uint32_t kFrames = 3;

// How the writer given frames of series 2 (or none) ends.
enum class EEnd {
    CloseWithFrames,
    ReleaseWithFrames,
    CloseWithoutFrames,
    ReleaseWithoutFrames,
    AbortWithFrames,
    AbortWithoutFrames,
    FailedFrame, // the disk refuses the second frame; then Close
};

const char* Name(EEnd end)
{
    switch (end) {
    case EEnd::CloseWithFrames:
        return "CloseWithFrames";
    case EEnd::ReleaseWithFrames:
        return "ReleaseWithFrames";
    case EEnd::CloseWithoutFrames:
        return "CloseWithoutFrames";
    case EEnd::ReleaseWithoutFrames:
        return "ReleaseWithoutFrames";
    case EEnd::AbortWithFrames:
        return "AbortWithFrames";
    case EEnd::AbortWithoutFrames:
        return "AbortWithoutFrames";
    case EEnd::FailedFrame:
        return "FailedFrame";
    }
    return "?";
}

int WriteDocument(EFormat format, const fs::path& path, uint32_t series)
{
    ILxOutputImageFile* w = NewWriter(format, path);
    if (!w)
        return -100;
    int rc = w->SetImageAttributes(Attributes(kSide));
    for (uint32_t f = 0; rc == 0 && f < kFrames; ++f)
        rc = w->SetImageData(f, Frame(kSide, series, f).data(), nullptr, nullptr);
    if (rc == 0)
        rc = w->Close();
    w->Release();
    return rc;
}

// What the format's reader gets of the file: empty when it holds the
// frames of series, else what differs.
std::string Differences(EFormat format, const fs::path& path, uint32_t series)
{
    ILxInputImageFile* in = format == EFormat::Qx2
                                ? LX_CreateQx2InputFile(U16(path.c_str()).c_str())
                                : LX_CreateJp2InputFile(U16(path.c_str()).c_str());
    if (!in)
        return "it does not open";
    in->AddRef();
    std::string why;
    SLxImageAttributes a{};
    if (in->GetImageAttributes(a) != 0 || a.uiSequenceCount != kFrames)
        why = "frames: " + std::to_string(a.uiSequenceCount);
    for (uint32_t f = 0; why.empty() && f < kFrames; ++f) {
        std::vector<uint8_t> back(size_t(kSide) * kSide);
        if (in->GetImageData(f, back.data(), 0, 0) != 0 || back != Frame(kSide, series, f))
            why = "frame " + std::to_string(f) + " differs";
    }
    in->Release();
    return why;
}

// The one temporary file beside a path, or an empty path.
fs::path Partial(const fs::path& folder)
{
    for (const std::string& name : Names(folder))
        if (name.find(".partial-") != std::string::npos)
            return folder / name;
    return {};
}

struct SCase {
    EFormat format;
    bool existing; // the path holds a document of series 1
    EEnd end;
};

std::string CaseName(const testing::TestParamInfo<SCase>& info)
{
    return std::string(info.param.format == EFormat::Qx2 ? "Qx2" : "Jpeg2000") +
           (info.param.existing ? "OverDocument" : "NewPath") + Name(info.param.end);
}

std::vector<SCase> AllCases()
{
    std::vector<SCase> cases;
    for (EFormat format : {EFormat::Qx2, EFormat::Jp2})
        for (bool existing : {true, false})
            for (EEnd end : {EEnd::CloseWithFrames, EEnd::ReleaseWithFrames,
                             EEnd::CloseWithoutFrames, EEnd::ReleaseWithoutFrames,
                             EEnd::AbortWithFrames, EEnd::AbortWithoutFrames, EEnd::FailedFrame})
                cases.push_back({format, existing, end});
    return cases;
}

class WriterKeepsOldDocument : public testing::TestWithParam<SCase>
{
};

TEST_P(WriterKeepsOldDocument, UntilCloseSucceeds)
{
    const SCase c = GetParam();
    LogSandbox log;
    ScopedTempDir dir;
    const fs::path path = dir.path() / (c.format == EFormat::Qx2 ? "doc.qx2" : "doc.jp2");
    if (c.existing) {
        ASSERT_EQ(0, WriteDocument(c.format, path, 1));
    }
    const std::vector<uint8_t> old = Bytes(path);
    // The path as it was: the old document byte for byte, or no file.
    auto asItWas = [&]() {
        return c.existing ? fs::exists(path) && Bytes(path) == old : !fs::exists(path);
    };

    ILxOutputImageFile* w = NewWriter(c.format, path);
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(asItWas()) << "at the factory";
    ASSERT_EQ(0, w->SetImageAttributes(Attributes(kSide)));
    const bool frames = c.end != EEnd::CloseWithoutFrames && c.end != EEnd::ReleaseWithoutFrames &&
                        c.end != EEnd::AbortWithoutFrames;
    lxtest::FileSizeLimit limit;
    for (uint32_t f = 0; frames && f < kFrames; ++f) {
        if (c.end == EEnd::FailedFrame && f == 1) {
            const fs::path partial = Partial(dir.path());
            ASSERT_FALSE(partial.empty());
            ASSERT_TRUE(limit.Set(fs::file_size(partial)));
        }
        const int rc = w->SetImageData(f, Frame(kSide, 2, f).data(), nullptr, nullptr);
        EXPECT_EQ(c.end == EEnd::FailedFrame && f > 0, rc != 0) << "frame " << f;
        EXPECT_TRUE(asItWas()) << "after frame " << f;
    }
    limit.Lift();

    bool replaced = false;
    switch (c.end) {
    case EEnd::CloseWithFrames:
        EXPECT_EQ(0, w->Close());
        EXPECT_EQ(0, w->Close()) << "a second Close";
        replaced = true;
        break;
    case EEnd::ReleaseWithFrames:
        replaced = true;
        break;
    case EEnd::CloseWithoutFrames: {
        // The JPEG 2000 writer edits an existing document of its format:
        // here with nothing new.
        const int expected = c.format == EFormat::Jp2 && c.existing ? 0 : -9;
        EXPECT_EQ(expected, w->Close());
        EXPECT_EQ(expected, w->Close()) << "a second Close";
        if (expected != 0) {
            EXPECT_EQ(1u, log.linesWith(log.logText(), "no frame was stored").size())
                << log.logText();
        }
        break;
    }
    case EEnd::ReleaseWithoutFrames:
        break;
    case EEnd::AbortWithFrames:
    case EEnd::AbortWithoutFrames:
        EXPECT_EQ(0, w->Abort());
        EXPECT_TRUE(asItWas()) << "after Abort";
        EXPECT_EQ(0, w->Close()) << "Close after Abort";
        break;
    case EEnd::FailedFrame:
        EXPECT_NE(0, w->Close());
        break;
    }
    if (c.end != EEnd::ReleaseWithFrames && c.end != EEnd::ReleaseWithoutFrames) {
        // Nothing more is taken, and nothing changes.
        const std::vector<uint8_t> now = Bytes(path);
        EXPECT_NE(0, w->SetImageData(0, Frame(kSide, 3, 0).data(), nullptr, nullptr));
        EXPECT_NE(0, w->SetImageAttributes(Attributes(kSide)));
        EXPECT_EQ(now, Bytes(path));
    }
    w->Release();

    if (replaced) {
        EXPECT_EQ("", Differences(c.format, path, 2));
    } else {
        EXPECT_TRUE(asItWas()) << "at the end";
        if (c.existing) {
            EXPECT_EQ("", Differences(c.format, path, 1));
        }
    }
    // Beside the path: nothing, or, after a failure, the new document's
    // temporary file with what it stored.
    std::vector<std::string> expected;
    if (c.existing || replaced)
        expected.push_back(path.filename().string());
    std::vector<std::string> names = Names(dir.path());
    if (c.end == EEnd::FailedFrame) {
        const fs::path partial = Partial(dir.path());
        ASSERT_FALSE(partial.empty()) << "what the failed writer stored";
        names.erase(std::find(names.begin(), names.end(), partial.filename().string()));
        EXPECT_NE(std::string::npos, log.logText().find(partial.string())) << log.logText();
    }
    EXPECT_EQ(expected, names);
}

INSTANTIATE_TEST_SUITE_P(AllEndings, WriterKeepsOldDocument, testing::ValuesIn(AllCases()),
                         CaseName);

} // namespace
