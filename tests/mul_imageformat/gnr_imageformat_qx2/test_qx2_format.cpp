// The QX2 format class: constants, presets, bit adjustment, the create
// operations and the exported openers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_size_limit.h"
#include "gnr_system/rtti/LxRTTI.h"
#include "gnr_system/rtti/LxSectionToVariant.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "qx2_writer_support.h"

using namespace chunktest;
using namespace qx2test;

namespace
{

// Wraps one instance of the format made by the exported constructor. The result is cast through
// CLxClass to reach the concrete type. The destructor gives back that single reference. Copies
// would share p and each release it, so each FormatRef is used only where it was declared.
struct FormatRef {
    FormatRef()
        : p(static_cast<CLxImageFormatQX2*>(
              static_cast<CLxClass*>(LX_ConstructorForCLxImageFormatQX2("t", 1))))
    {
    }
    ~FormatRef() { p->Release(); }
    CLxImageFormatQX2* operator->() const { return p; }
    CLxImageFormatQX2* p;
};

// The compression presets are checked out of order. Index 1 is "Lossless" with type 0 and
// parameter 4.0, and index 0 is "None" with type 2. Index 2 is past the two presets and gives -4.
TEST(QX2Format, ConstantsAndPresets)
{
    FormatRef f;
    CLxStringA id;
    ASSERT_EQ(0, f->GetID(id));
    EXPECT_STREQ("QXIMX", id);
    CLxStringW text;
    ASSERT_EQ(0, f->GetDescription(text));
    EXPECT_TRUE(text == CLxStringW(u"QX2 Image File Format"));
    ASSERT_EQ(0, f->GetExtensions(text));
    EXPECT_TRUE(text == CLxStringW(u".qx2"));
    EXPECT_EQ(2u, f->GetCompressionCount());
    // The type starts at 9, so the expected 0 for the "Lossless" preset can only come from the
    // call.
    uint32_t type = 9;
    double parameter = 0;
    ASSERT_EQ(0, f->GetCompression(1, text, type, parameter));
    EXPECT_TRUE(text == CLxStringW(u"Lossless"));
    EXPECT_EQ(0u, type);
    EXPECT_EQ(4.0, parameter);
    ASSERT_EQ(0, f->GetCompression(0, text, type, parameter));
    EXPECT_TRUE(text == CLxStringW(u"None"));
    EXPECT_EQ(2u, type);
    EXPECT_EQ(-4, f->GetCompression(2, text, type, parameter));
    // These pixel format codes are accepted. The codes in the next loop, including the gaps 1, 3,
    // 21 and 23 and the far value 1000, give -1506.
    for (uint32_t pf : {0u, 2u, 4u, 5u, 8u, 9u, 11u, 12u, 13u, 14u, 19u, 20u, 22u})
        EXPECT_EQ(0, f->CheckPixelFormat(pf)) << pf;
    for (uint32_t pf : {1u, 3u, 21u, 23u, 1000u})
        EXPECT_EQ(-1506, f->CheckPixelFormat(pf)) << pf;
    uint32_t w = 0, h = 0;
    // A tile size request for a 0 by 0 image is refused with the same -1506 as an unknown pixel
    // format.
    EXPECT_EQ(-1506, f->GetMaxTileSize(0, 0, &w, &h));
}

TEST(QX2Format, BitsCheckedAndAdjusted)
{
    FormatRef f;
    // Each case holds the bits given, the bits AdjustAttributes leaves and the result of both
    // checks. Values below 8 are raised to 8 (7 and 0 both become 8). Values above 16 are lowered
    // to 16 (17 becomes 16).
    const struct {
        uint8_t bits, adjusted;
        int check;
    } cases[] = {{7, 8, -1506}, {8, 8, 0},       {12, 12, 0},
                 {16, 16, 0},   {17, 16, -1506}, {0, 8, -1506}};
    for (const auto& c : cases) {
        // CheckBits and CheckAttributes must agree on every case.
        EXPECT_EQ(c.check, f->CheckBits(1, 1, c.bits, 1)) << int(c.bits);
        SLxImageAttributes a{};
        a.uiWidth = 33;
        a.uiBpcInMemory = c.bits;
        EXPECT_EQ(c.check, f->CheckAttributes(&a));
        // Adjusting succeeds even when the check failed. It changes only uiBpcInMemory, so the
        // width of 33 must come through as it was.
        EXPECT_EQ(0, f->AdjustAttributes(&a));
        EXPECT_EQ(c.adjusted, a.uiBpcInMemory);
        EXPECT_EQ(33u, a.uiWidth);
    }
}

TEST(QX2Format, RegisteredWithItsPriority)
{
    Dl_info info{};
    // dladdr finds the shared object that holds the exported opener. Its file name is the object
    // whose "sta9IDX" section is read next.
    ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&LX_CreateQx2InputFile), &info));
    CLxVariant index;
    index.EnableTypeChange(true);
    ASSERT_EQ(0, LX_SectionToVariant(index, CLxStringW(U16(info.dli_fname).c_str()), "sta9IDX"));
    bool declared = false;
    const CLxVariant* rank = nullptr;
    // The index can hold two entries named CLxImageFormatQX2. The one carrying m_RTTIpriority
    // gives the rank. One without it counts as the declaration, and both must be present.
    for (int i = 0; i < index.GetCount(); ++i) {
        const CLxVariant& child = index[i];
        if (child.GetName() == CLxStringW(u"CLxImageFormatQX2")) {
            if (child.Search(u"m_RTTIpriority"))
                rank = &child;
            else
                declared = true;
        }
    }
    EXPECT_TRUE(declared);
    ASSERT_NE(nullptr, rank);
    EXPECT_TRUE((*rank)[u"m_RTTIpriority"].GetCLxStringW() == CLxStringW(u"00.90.00.00"));
    EXPECT_EQ(1, (*rank)[u"m_version"].GetLx_int32());
}

// Holds a temporary directory and a format for each test. Path gives the UTF-16 path the format
// calls take. Narrow gives the std::string path for the byte helpers and std::filesystem.
class QX2FormatFiles : public ::testing::Test
{
  protected:
    std::u16string Path(const char* name = "f.qx2") { return m_dir.u16(name); }
    std::string Narrow(const char* name = "f.qx2") { return (m_dir.path() / name).string(); }
    ScopedTempDir m_dir;
    FormatRef m_format;
};

// Both passes open the same path by name and write one frame each. A sequence count of 2 on
// reading shows that the second open added frame 1 to the file rather than replacing it.
TEST_F(QX2FormatFiles, CreateOutputByNameAddsToAnExistingFile)
{
    const SDocShape s{"Ver2.1", 4, 2, 1, 8, true, 0};
    for (uint32_t f = 0; f < 2; ++f) {
        ILxOutputImageFile* w = nullptr;
        ASSERT_EQ(0, m_format->CreateOutputImageFile(CLxStringW(Path().c_str()), &w));
        ASSERT_NE(nullptr, w);
        SLxImageAttributes a = s.Attributes(f);
        ASSERT_EQ(0, w->SetImageAttributes(a));
        const std::string frame = ExpectedFrame(s, f);
        ASSERT_EQ(0, w->SetImageData(f, frame.data(), nullptr, nullptr));
        ILxImageFormat* back = w->GetImageFormat();
        // The writer hands back the very format object that created it.
        EXPECT_EQ(static_cast<ILxImageFormat*>(m_format.p), back);
        // GetImageFormat gave a counted reference. Releasing it through its class keeps the
        // format's count balanced, so Release on the writer can return 0.
        back->GetClass()->Release();
        EXPECT_EQ(0u, w->Release());
    }
    ILxInputImageFile* r = nullptr;
    ASSERT_EQ(0, m_format->CreateInputImageFile(CLxStringW(Path().c_str()), &r));
    SLxImageAttributes a{};
    ASSERT_EQ(0, r->GetImageAttributes(a));
    EXPECT_EQ(2u, a.uiSequenceCount);
    std::string got(s.Stride() * s.height, '\0');
    ASSERT_EQ(0, r->GetImageData(0, &got[0], 0, 0));
    EXPECT_EQ(ExpectedFrame(s, 0), got);
    EXPECT_EQ(0u, r->Release());
}

TEST_F(QX2FormatFiles, MapUnreadableStillOpens)
{
    {
        // The chunker sits in its own block so the file is closed before the exported opener reads
        // it.
        CLxFileChunker c;
        CLxStringA v("Ver2.1");
        ASSERT_EQ(0, c.Open(Path().c_str(), false, false, v));
        ASSERT_EQ(0, c.WriteChunk("ReportObjects!", "r", 1));
    }
    ILxInputImageFile* r = LX_CreateQx2InputFile(Path().c_str());
    ASSERT_NE(nullptr, r);
    // The opener's result is taken with AddRef and given back with one Release. The same pattern
    // is used for the other exported opener below.
    r->AddRef();
    r->Release();
}

TEST_F(QX2FormatFiles, FailingInputWithNegativeParameterSkipsTheManager)
{
    WriteFileBytes(Narrow(), "not a chunk file at all");
    SLxImageAttributes a{};
    a.uiBpcInMemory = 8;
    // A negative compression parameter, set through AdjustAttributes on this format only, sends
    // the failed input open straight to -9.
    a.dCompressionParam = -1.5;
    m_format->AdjustAttributes(&a);
    // r starts as a non-null value, so the nullptr check proves the failing call clears it.
    ILxInputImageFile* r = reinterpret_cast<ILxInputImageFile*>(1);
    EXPECT_EQ(-9, m_format->CreateInputImageFile(CLxStringW(Path().c_str()), &r));
    EXPECT_EQ(nullptr, r);
    // Without the guard the manager is asked; none is registered.
    FormatRef fresh;
    // A format never adjusted also ends in -9 here.
    EXPECT_EQ(-9, fresh->CreateInputImageFile(CLxStringW(Path().c_str()), &r));
    EXPECT_EQ(nullptr, r);
    ILxOutputImageFile* w = nullptr;
    EXPECT_EQ(-9, m_format->CreateOutputImageFile(CLxStringW(Path().c_str()), &w));
    EXPECT_EQ(nullptr, w);
    // The failed output open must leave the existing bytes exactly as they were.
    EXPECT_EQ("not a chunk file at all", ReadFileBytes(Narrow()));
    EXPECT_EQ(nullptr, LX_CreateQx2InputFile(Path().c_str()));
}

TEST_F(QX2FormatFiles, MemoryDocumentRoundTrip)
{
    CLxByteArray block;
    const SDocShape s{"Ver2.1", 3, 3, 3, 8, true, 0};
    ILxOutputImageFile* w = nullptr;
    ASSERT_EQ(0, m_format->CreateOutputImageFile(&block, &w));
    SLxImageAttributes a = s.Attributes(0);
    // The reader compares whole frames, so the writer is told the same padded stride that
    // ExpectedFrame builds.
    a.uiWidthBytes = s.Stride(); // the padded rows of ExpectedFrame
    ASSERT_EQ(0, w->SetImageAttributes(a));
    const std::string frame = ExpectedFrame(s, 0);
    ASSERT_EQ(0, w->SetImageData(0, frame.data(), nullptr, nullptr));
    EXPECT_EQ(0u, w->Release());
    ILxInputImageFile* r = nullptr;
    ASSERT_EQ(0, m_format->CreateInputImageFile(&block, &r));
    std::string got(frame.size(), '\0');
    ASSERT_EQ(0, r->GetImageData(0, &got[0], 0, 0));
    EXPECT_EQ(frame, got);
    r->Release();
}

// A write the file system refuses (the size limit): -9, and every earlier
// frame still reads back after Close.
TEST_F(QX2FormatFiles, FailingWriteKeepsEarlierFrames)
{
    // Each 64 by 64 frame of one 8-bit component takes at least 4096 bytes, so no more than 16 fit
    // under the 64 KiB limit. The loop of 40 frames therefore always reaches the failure.
    const SDocShape s{"Ver2.1", 64, 64, 1, 8, false, 0};
    lxtest::FileSizeLimit limit;
    ILxOutputImageFile* w = LX_CreateQx2OutputFile(Path().c_str(), false);
    ASSERT_NE(nullptr, w);
    w->AddRef();
    ASSERT_EQ(0, w->SetImageAttributes(s.Attributes(0)));
    uint32_t written = 0;
    // The limit is set only after the attributes are written, so only frame writes can meet it.
    ASSERT_TRUE(limit.Set(64 * 1024));
    int rc = 0;
    // The loop stops at the first failure. written counts the frames that were accepted before it.
    for (uint32_t f = 0; f < 40 && rc == 0; ++f) {
        const std::string frame = ExpectedFrame(s, f);
        rc = w->SetImageData(f, frame.data(), nullptr, nullptr);
        if (rc == 0)
            written = f + 1;
    }
    EXPECT_EQ(-9, rc);
    EXPECT_GT(written, 0u);
    const int closed = w->Close();
    // Close runs while the limit still holds. It is lifted before the directory is searched and
    // the moved file is opened.
    limit.Lift();
    w->Release();
    // The document failed: it left its path for a name beside it, where it
    // opens with the frames stored.
    EXPECT_NE(0, closed);
    EXPECT_FALSE(std::filesystem::exists(Narrow()));
    std::u16string moved;
    // The moved file is found by its name starting with "f.qx2.partial-".
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        if (entry.path().filename().string().find("f.qx2.partial-") == 0)
            moved = U16(entry.path().string().c_str());
    ASSERT_FALSE(moved.empty());
    ILxInputImageFile* r = LX_CreateQx2InputFile(moved.c_str());
    ASSERT_NE(nullptr, r);
    r->AddRef();
    std::string got(s.Stride() * s.height, '\0');
    for (uint32_t f = 0; f < written; ++f) {
        ASSERT_EQ(0, r->GetImageData(f, &got[0], 0, 0)) << f;
        EXPECT_EQ(ExpectedFrame(s, f), got) << f;
    }
    r->Release();
}

} // namespace
