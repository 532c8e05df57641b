// Every writer follows a symbolic link at its path: the file the link names
// is made or replaced, and the link stays, naming the new document. Links
// to a document and dangling links, in the same folder and into another,
// through the format writers and the document writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gnr_vu2ziz/output_test_support.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"

using namespace lxtest_vu2ziz;

namespace
{

namespace fs = std::filesystem;

// Each frame is kSide by kSide, one component of 8 bits, so a frame buffer holds 16 * 16 = 256
// bytes.
constexpr uint32_t kSide = 16;
// WriteFrames writes this many frames, and Differences expects exactly this many from a format
// writer's document.
constexpr uint32_t kFrames = 3;

// Copy is the document writer: it copies the fixture's images through CreateJp2OutputFile instead
// of writing generated frames.
enum class EWriter { Qx2, Jp2, Copy };

struct SLinkCase {
    const char* name;
    bool existing;    // the link names a document
    bool otherFolder; // the link's target lies in another folder
};

// The four combinations of a link that names an existing or a dangling target, lying in the link's
// folder or in a sibling folder.
const SLinkCase kLinkCases[] = {
    {"link to a document", true, false},
    {"dangling link", false, false},
    {"link to a document in another folder", true, true},
    {"dangling link into another folder", false, true},
};

// Only Jp2 gets ".jp2"; Qx2 and Copy both write ".qx2" paths.
const char* Extension(EWriter writer)
{
    return writer == EWriter::Jp2 ? ".jp2" : ".qx2";
}

// Frames of series through the format writer of path; 0 or the first failure.
int WriteFrames(EWriter writer, const fs::path& path, uint32_t series)
{
    ILxOutputImageFile* w = writer == EWriter::Jp2
                                ? LX_CreateJp2OutputFile(U16(path.c_str()).c_str())
                                : LX_CreateQx2OutputFile(U16(path.c_str()).c_str(), false);
    if (!w)
        return -100;
    // The reference taken here is dropped by Release below on every path once creation succeeded.
    w->AddRef();
    SLxImageAttributes a{};
    a.uiWidth = a.uiHeight = kSide;
    a.uiComp = 1;
    a.uiBpcInMemory = a.uiBpcSignificant = 8;
    a.uiWidthBytes = kSide;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    int rc = w->SetImageAttributes(a);
    // The loop stops at the first nonzero code, and Close runs only when the attributes and every
    // frame were accepted.
    for (uint32_t f = 0; rc == 0 && f < kFrames; ++f) {
        // Every pixel of frame f in series s is s*16+f, so series 2 frame 1 fills with 33; a
        // frame's first byte tells which write and which frame it came from.
        const std::vector<uint8_t> frame(size_t(kSide) * kSide, uint8_t(series * 16 + f));
        rc = w->SetImageData(f, frame.data(), nullptr, nullptr);
    }
    if (rc == 0)
        rc = w->Close();
    w->Release();
    return rc;
}

// What the document at path lacks of what writer wrote; empty when whole.
std::string Differences(EWriter writer, const fs::path& path, IJp2InputFile* source)
{
    Document written(path.string());
    if (!written)
        return "it does not open";
    // For the document writer only the image count is compared with the source.
    if (writer == EWriter::Copy) {
        if (written->GetImageCount() != source->GetImageCount())
            return "images: " + std::to_string(written->GetImageCount());
        return {};
    }
    if (written->GetImageCount() != kFrames)
        return "images: " + std::to_string(written->GetImageCount());
    std::vector<uint8_t> image(size_t(kSide) * kSide);
    // The test writes series 2 through the link, while series 1 was written to the target
    // beforehand, so a first byte of 16+f would show the old document still in place.
    for (uint32_t f = 0; f < kFrames; ++f)
        if (!written->GetImage(f, image.data()) || image[0] != uint8_t(2 * 16 + f))
            return "image " + std::to_string(f) + " differs";
    return {};
}

TEST(OutputLinks, EveryWriterFollowsTheLink)
{
    Document source = OpenFixture("zxy.qx2");
    ASSERT_TRUE(source);
    for (EWriter writer : {EWriter::Qx2, EWriter::Jp2, EWriter::Copy})
        for (const SLinkCase& c : kLinkCases) {
            SCOPED_TRACE(std::string(writer == EWriter::Qx2   ? "QX2 writer"
                                     : writer == EWriter::Jp2 ? "JPEG 2000 writer"
                                                              : "document writer") +
                         ", " + c.name);
            ScopedTempDir dir;
            const fs::path linkFolder = dir.path() / "links";
            const fs::path targetFolder = c.otherFolder ? dir.path() / "documents" : linkFolder;
            fs::create_directories(linkFolder);
            fs::create_directories(targetFolder);
            const std::string ext = Extension(writer);
            const fs::path target = targetFolder / ("real" + ext);
            const fs::path link = linkFolder / ("link" + ext);
            if (c.existing) {
                // The Copy cases seed the target with the QX2 writer, which matches their ".qx2"
                // extension.
                ASSERT_EQ(0, WriteFrames(writer == EWriter::Jp2 ? EWriter::Jp2 : EWriter::Qx2,
                                         target, 1));
            }
            // The link text is relative: "real.qx2" in the same folder, or "../documents/real.qx2"
            // resolved from the links folder; the read_symlink check below requires this exact
            // text afterwards.
            const fs::path named =
                c.otherFolder ? fs::path("../documents") / target.filename() : target.filename();
            fs::create_symlink(named, link);

            if (writer == EWriter::Copy) {
                IJp2OutputFile* out = CreateJp2OutputFile(U16(link.c_str()).c_str(), source.p);
                ASSERT_NE(nullptr, out);
                EXPECT_TRUE(CopyImages(source.p, out));
                out->Release();
            } else {
                EXPECT_EQ(0, WriteFrames(writer, link, 2));
            }

            EXPECT_TRUE(fs::is_symlink(link));
            EXPECT_EQ(named, fs::read_symlink(link));
            EXPECT_EQ("", Differences(writer, link, source.p));
            // With the target beside the link, the links folder must hold just these two names, so
            // no temporary or lock file may be left behind.
            std::vector<std::string> expected{"link" + ext};
            if (!c.otherFolder)
                expected.push_back("real" + ext);
            EXPECT_EQ(expected, FolderNames(linkFolder));
            // With the target in another folder, that folder must hold the target alone.
            if (c.otherFolder) {
                EXPECT_EQ(std::vector<std::string>{"real" + ext}, FolderNames(targetFolder));
            }
        }
}

} // namespace
