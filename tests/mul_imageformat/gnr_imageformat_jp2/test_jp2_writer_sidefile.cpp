// Side-file mode: a writer made by the QX2 document layer's format leaves
// one text per setter beside the file, a reader of the unfinished file takes
// them, and Close and Abort remove the side file.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../gnr_imageformat_qx2/qx2_format_double.h"
#include "child_process.h"
#include "gnr_metaformats/LxValueRecords.h"
#include "jp2_test_support.h"
#include "jp2_writer_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "test_support.h"
#include "w32_system/debugging/log_sandbox.h"

namespace
{

using namespace jp2writer;

// Counts the texts in a side file by their closing zero bytes; the stale file {'o','l','d',0}
// counts as one.
size_t Texts(const Bytes& side)
{
    size_t n = 0;
    for (uint8_t b : side)
        n += b == 0;
    return n;
}

// Each test gets a fresh temporary folder and a format double named "QXIM", so a writer made by
// Make keeps its side file at doc.jp2.endmeta.
class JP2WriterSideFile : public ::testing::Test
{
  protected:
    ScopedTempDir dir;
    qx2test::FormatDouble qxim{"QXIM"};
    std::filesystem::path File() const { return dir.path() / "doc.jp2"; }
    std::filesystem::path Side() const { return dir.path() / "doc.jp2.endmeta"; }
    // Returns a writer that holds one reference; the caller must Release it after Close or Abort.
    CLxJP2OutputFile* Make()
    {
        auto* w = new CLxJP2OutputFile(&qxim, CLxStringW(dir.u16("doc.jp2").c_str()));
        w->AddRef();
        return w;
    }
};

} // namespace

TEST_F(JP2WriterSideFile, OneTextPerSetterRemovedByClose)
{
    jp2test::WriteFile(Side(), {'o', 'l', 'd', 0}); // a stale side file goes at once
    CLxJP2OutputFile* w = Make();
    EXPECT_FALSE(std::filesystem::exists(Side()));
    ASSERT_EQ(w->SetImageAttributes(Attributes(16, 8, 4, 8)), 0);
    const Bytes f = Frame(16, 8, 4, 8, 1);
    ASSERT_EQ(w->SetImageData(0, f.data(), nullptr, nullptr), 0);
    SLxImageTextInfo info;
    info.wsText[0] = CLxStringW(u"early");
    // Each SetTextInfo leaves its own text, so both calls are counted, and a reader takes the
    // later one, "late".
    ASSERT_EQ(w->SetTextInfo(info), 0);
    info.wsText[0] = CLxStringW(u"late");
    ASSERT_EQ(w->SetTextInfo(info), 0);
    ASSERT_EQ(w->SetCalibration(0, 0.125, 1.0, true, CLxStringW(u"x60")), 0);
    const uint8_t blob[] = {1};
    // SetCustomData succeeds but adds no text, so the count below stays at five.
    ASSERT_EQ(w->SetCustomData(u"b", blob, 1), 0); // no text
    ASSERT_EQ(w->SetAcqTime(42.0), 0);
    EXPECT_EQ(Texts(jp2test::ReadFile(Side())), 5u); // ARTT, TINF x 2, VCAL, VIMD

    // A reader of the unfinished document (its copy, as after a crash).
    std::filesystem::copy_file(File(), dir.path() / "copy.jp2");
    jp2test::WriteSideFileFor(dir.path() / "copy.jp2", jp2test::ReadFile(Side()));
    {
        CLxJP2InputFile in(nullptr, dir.u16("copy.jp2").c_str());
        SLxImageAttributes a{};
        ASSERT_EQ(in.GetImageAttributes(a), 0);
        EXPECT_EQ(a.uiComp, 4u);
        // Only one frame has been written, so the reader sees a sequence of one.
        EXPECT_EQ(a.uiSequenceCount, 1u);
        SLxImageTextInfo read;
        ASSERT_EQ(in.GetTextInfo(read), 0);
        EXPECT_EQ(U8(read.wsText[0].GetString()), "late");
        double calibration = 0, aspect = 0;
        CLxStringW objective;
        ASSERT_EQ(in.GetCalibration(0, calibration, aspect, objective), 0);
        EXPECT_DOUBLE_EQ(calibration, 0.125);
        double time = 0;
        ASSERT_EQ(in.GetAcqTime(time), 0);
        EXPECT_DOUBLE_EQ(time, 42.0);
        Bytes back(f.size());
        // The pixels read back from the unfinished copy must equal those given to SetImageData.
        ASSERT_EQ(in.GetImageData(0, back.data(), 0, 0), 0);
        EXPECT_TRUE(back == f);
    }

    // After Close the side file is gone, yet the reader below still finds "late", so Close has put
    // the texts into the document itself.
    ASSERT_EQ(w->Close(), 0);
    EXPECT_FALSE(std::filesystem::exists(Side()));
    w->Release();
    CLxJP2InputFile in(nullptr, dir.u16("doc.jp2").c_str());
    SLxImageTextInfo read;
    ASSERT_EQ(in.GetTextInfo(read), 0);
    EXPECT_EQ(U8(read.wsText[0].GetString()), "late");
}

TEST_F(JP2WriterSideFile, AbortRemovesBothAndOtherFormatsWriteNone)
{
    CLxJP2OutputFile* w = Make();
    ASSERT_EQ(w->SetImageAttributes(Attributes(8, 8, 1, 8)), 0);
    const Bytes f = Frame(8, 8, 1, 8, 2);
    ASSERT_EQ(w->SetImageData(0, f.data(), nullptr, nullptr), 0);
    // The side file exists once image data has been written, so Abort has something to remove.
    ASSERT_TRUE(std::filesystem::exists(Side()));
    EXPECT_EQ(w->Abort(), 0);
    EXPECT_FALSE(std::filesystem::exists(Side()));
    EXPECT_FALSE(std::filesystem::exists(File()));
    w->Release();

    // A format double with another name gives a writer that leaves no side file, even after a
    // setter that would write a text under "QXIM".
    qx2test::FormatDouble other{"JPEG2000"};
    auto* plain = new CLxJP2OutputFile(&other, CLxStringW(dir.u16("doc.jp2").c_str()));
    plain->AddRef();
    ASSERT_EQ(plain->SetImageAttributes(Attributes(8, 8, 1, 8)), 0);
    EXPECT_FALSE(std::filesystem::exists(Side()));
    plain->Release();
}

// A writer killed before Close, its document named with up to the longest
// name a folder takes: its side file fits beside the document (a name too
// long for "<name>.endmeta" is cut), and the reader repairs the document
// from it. No open records a side file that does not open.
TEST(JP2WriterSideFileNames, AKilledWritersDocumentOfAnyNameIsRepaired)
{
    // The length counts the whole name, ".jp2" included; with the 8 bytes of ".endmeta", 247 gives
    // exactly 255, while 248 and longer need the cut.
    for (const size_t length : {8, 247, 248, 250, 255}) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        LogSandbox log;
        ScopedTempDir dir;
        const std::string name = std::string(length - 4, 'a') + ".jp2";
        const std::u16string path = dir.u16(name.c_str());
        // The writer runs in a child process and kills itself with SIGKILL, so neither Close nor
        // any destructor runs; exit code 1 means a setter failed.
        const lxtest::SChildEnd writer = lxtest::RunInChild([&] {
            qx2test::FormatDouble qxim{"QXIM"};
            auto* w = new CLxJP2OutputFile(&qxim, CLxStringW(path.c_str()));
            w->AddRef();
            SLxImageTextInfo info;
            info.wsText[0] = CLxStringW(u"kept");
            bool ok = w->SetImageAttributes(Attributes(16, 8, 1, 8)) == 0;
            for (uint32_t f = 0; ok && f < 2; ++f)
                ok = w->SetImageData(f, Frame(16, 8, 1, 8, f).data(), nullptr, nullptr) == 0;
            ok = ok && w->SetTextInfo(info) == 0;
            if (!ok)
                _exit(1);
            kill(getpid(), SIGKILL);
            _exit(2);
        });
        ASSERT_EQ(SIGKILL, writer.Signal()) << writer.Describe();
        size_t sideFiles = 0;
        // Counts the names ending in ".endmeta"; the size check keeps a bare ".endmeta" from
        // counting. A single match is expected even when the name was cut.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string n = entry.path().filename().string();
            sideFiles += n.size() > 8 && n.compare(n.size() - 8, 8, ".endmeta") == 0;
        }
        EXPECT_EQ(1u, sideFiles) << "the writer kept no side file";
        {
            CLxJP2InputFile in(nullptr, path.c_str());
            // The first open finds the side file and repairs the document in place.
            EXPECT_TRUE(in.WasRepairedInPlace());
            SLxImageTextInfo read;
            ASSERT_EQ(in.GetTextInfo(read), 0);
            EXPECT_EQ(U8(read.wsText[0].GetString()), "kept");
        }
        // After the repair only the document is left in the folder, so the side file has been
        // removed.
        EXPECT_EQ(std::vector<std::string>{name}, [&] {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
                names.push_back(entry.path().filename().string());
            return names;
        }());
        // Now a valid document: opened again, nothing to record.
        {
            CLxJP2InputFile again(nullptr, path.c_str());
            EXPECT_FALSE(again.WasRepairedInPlace());
        }
        const std::string text = log.logText();
        // Neither open may log a line about a side file or a failed repair.
        EXPECT_TRUE(LogSandbox::linesWith(text, "side file").empty()) << text;
        EXPECT_TRUE(LogSandbox::linesWith(text, "not repaired").empty()) << text;
    }
}
