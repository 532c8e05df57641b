// The in-place writer's side file (a writer made by a format whose id is
// "QXIM") over a closed document: while its writer lives no reader takes it,
// and a killed writer's side file changes only what that writer set. Readers
// of a killed writer's file in several processes at once meet it as it was
// or as repaired, never between.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../gnr_imageformat_qx2/qx2_format_double.h"
#include "child_process.h"
#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "jp2_test_support.h"
#include "jp2_writer_support.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"
#include "test_support.h"

namespace
{

namespace fs = std::filesystem;
using jp2test::Bytes;

constexpr uint32_t kW = 16, kH = 8, kFrames = 3;
const double kTimes[kFrames] = {0.5, 1000.5, 2000.5};

// A loop of kFrames frames of the kind: the document's is a time loop, an
// edit's a Z stack.
bool SetLoop(ILxOutputImageFile* w, SLxExperiment::ELxExperimentType kind)
{
    SLxExperiment* loop = nullptr;
    if (SLxExperiment::Alloc(&loop) != 0)
        return false;
    bool ok = SLxExperiment::Init(*loop, kind, true, kFrames, 0, 0) == 0;
    if (ok && kind == SLxExperiment::eEtTime)
        loop->uLoopPars.sTimeLoop.dPeriod = 1000.0;
    ok = ok && w->SetExperiment(*loop, nullptr) == 0;
    SLxExperiment::FreeRecursive(loop);
    return ok;
}

// What an edit sets before its first frame: the document's attributes, a
// Z stack and, when given, a text.
bool SetEdit(ILxOutputImageFile* w, const char16_t* text = nullptr)
{
    bool ok = w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)) == 0 &&
              SetLoop(w, SLxExperiment::eEtZStack);
    if (ok && text) {
        SLxImageTextInfo info;
        info.wsText[0] = CLxStringW(text);
        ok = w->SetTextInfo(info) == 0;
    }
    return ok;
}

// What a reader shows of the document: the frames' times and channels, the
// loop's kind and the first text, in one line.
std::string Shown(CLxJP2InputFile& r)
{
    SLxImageAttributes a{};
    if (r.GetImageAttributes(a) != 0)
        return "no attributes";
    std::string t = std::to_string(a.uiSequenceCount) + " frames;";
    for (uint32_t f = 0; f < a.uiSequenceCount; ++f) {
        SLxPictureMetadata md;
        const int status = r.GetImageMetadata(f, md, 0);
        t += " " + (status != 0                ? "error " + std::to_string(status)
                    : !r.HoldsImageMetadata(f) ? std::string("-")
                                               : std::to_string(int(md.dTimeMSec * 10)));
        t += md.sPicturePlanes.uiCount
                 ? "/" + U8(md.sPicturePlanes.sPlane[0].sDescription.GetString())
                 : "/none";
    }
    SLxExperiment* e = nullptr;
    if (SLxExperiment::Alloc(&e) == 0) {
        t += r.GetExperiment(*e, 0) == 0 ? e->eType == SLxExperiment::eEtTime     ? "; time loop"
                                           : e->eType == SLxExperiment::eEtZStack ? "; Z stack"
                                                                                  : "; other loop"
                                         : "; no loop";
        SLxExperiment::FreeRecursive(e);
    }
    SLxImageTextInfo info;
    t += r.GetTextInfo(info) == 0 ? "; text " + U8(info.wsText[0].GetString()) : "; no text";
    return t;
}

std::string ShownAt(const fs::path& p)
{
    try {
        CLxJP2InputFile r(nullptr, U16(p.c_str()).c_str());
        return Shown(r);
    } catch (...) {
        return "not opened";
    }
}

const std::string kClosed = "3 frames; 5/Cells 10005/Cells 20005/Cells; time loop; no text";

class JP2EditSideFile : public ::testing::Test
{
  protected:
    ScopedTempDir dir;
    qx2test::FormatDouble qxim{"QXIM"};
    fs::path File() const { return dir.path() / "doc.jp2"; }
    fs::path Side() const { return dir.path() / "doc.jp2.endmeta"; }

    void SetUp() override
    {
        // The closed document: times, channel "Cells", a time loop.
        ILxOutputImageFile* w = LX_CreateJp2OutputFile(U16(File().c_str()).c_str());
        ASSERT_NE(w, nullptr);
        w->AddRef();
        bool ok = w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)) == 0 &&
                  SetLoop(w, SLxExperiment::eEtTime);
        for (uint32_t f = 0; ok && f < kFrames; ++f) {
            SLxPictureMetadata md;
            md.dTimeMSec = kTimes[f];
            ok = SLxPicturePlanes::MakeMono(md.sPicturePlanes) == 0;
            if (ok)
                md.sPicturePlanes.sPlane[0].sDescription = CLxStringW(u"Cells");
            ok = ok &&
                 w->SetImageData(f, jp2writer::Frame(kW, kH, 1, 8, f).data(), nullptr, nullptr) ==
                     0 &&
                 w->SetImageMetadata(f, md, 0) == 0;
        }
        ASSERT_TRUE(ok);
        ASSERT_EQ(w->Close(), 0);
        w->Release();
        ASSERT_EQ(ShownAt(File()), kClosed);
    }

    CLxJP2OutputFile* MakeEditor()
    {
        auto* w = new CLxJP2OutputFile(&qxim, CLxStringW(U16(File().c_str()).c_str()));
        w->AddRef();
        return w;
    }

    // An editor made in a child, given SetEdit(text) and killed there.
    void KillEditor(const char16_t* text)
    {
        const lxtest::SChildEnd end = lxtest::RunInChild([&] {
            CLxJP2OutputFile* w = MakeEditor();
            if (!SetEdit(w, text))
                _exit(1);
            kill(getpid(), SIGKILL);
            _exit(2);
        });
        ASSERT_EQ(end.Signal(), SIGKILL) << end.Describe();
    }
};

} // namespace

// A live editor's side file names the document: neither a reader in another
// process nor one in the writer's own process takes it, rewrites the
// document or removes it; the edit's Close then keeps every frame record.
TEST_F(JP2EditSideFile, ALiveEditorsSideFileIsNeverTaken)
{
    CLxJP2OutputFile* w = MakeEditor();
    ASSERT_TRUE(SetEdit(w, u"edited"));
    ASSERT_TRUE(fs::exists(Side()));
    const lxtest::SChildEnd other = lxtest::RunInChild([&](const lxtest::ChildSide& side) {
        side.Report(ShownAt(File()));
        return 0;
    });
    ASSERT_TRUE(other.Passed()) << other.Describe();
    EXPECT_EQ(other.report, kClosed) << "a reader in another process";
    EXPECT_EQ(ShownAt(File()), kClosed) << "a reader in the writer's process";
    EXPECT_TRUE(fs::exists(Side())) << "the live writer's side file was removed";
    EXPECT_EQ(w->Close(), 0);
    w->Release();
    EXPECT_FALSE(fs::exists(Side()));
    EXPECT_EQ(ShownAt(File()), "3 frames; 5/Cells 10005/Cells 20005/Cells; Z stack; text edited");
}

// Killed before its first frame, the editor's side file holds its
// attributes, loop and text: the next open takes those over the document,
// whose frame records stay.
TEST_F(JP2EditSideFile, AKilledEditorChangesOnlyWhatItSet)
{
    KillEditor(u"edited");
    ASSERT_TRUE(fs::exists(Side()));
    EXPECT_EQ(ShownAt(File()), "3 frames; 5/Cells 10005/Cells 20005/Cells; Z stack; text edited");
    EXPECT_FALSE(fs::exists(Side()));
    EXPECT_EQ(ShownAt(File()), "3 frames; 5/Cells 10005/Cells 20005/Cells; Z stack; text edited");
}

// A second editor of the path finds the killed first's side file: the
// document takes it in before the second's side file takes its name.
TEST_F(JP2EditSideFile, ASecondEditorKeepsAKilledFirstsRecords)
{
    KillEditor(u"first");
    const lxtest::SChildEnd second = lxtest::RunInChild([&] {
        CLxJP2OutputFile* w = MakeEditor();
        if (w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)) != 0)
            _exit(1);
        kill(getpid(), SIGKILL);
        _exit(2);
    });
    ASSERT_EQ(second.Signal(), SIGKILL) << second.Describe();
    EXPECT_EQ(ShownAt(File()), "3 frames; 5/Cells 10005/Cells 20005/Cells; Z stack; text first");
}

// A second editor while the first lives leaves the first's side file alone.
TEST_F(JP2EditSideFile, ASecondEditorLeavesALiveFirstsSideFile)
{
    CLxJP2OutputFile* first = MakeEditor();
    ASSERT_TRUE(SetEdit(first, u"first"));
    const Bytes side = jp2test::ReadFile(Side());
    CLxJP2OutputFile* second = MakeEditor();
    EXPECT_EQ(jp2test::ReadFile(Side()), side);
    second->Release();
    EXPECT_EQ(jp2test::ReadFile(Side()), side);
    EXPECT_EQ(first->Close(), 0);
    first->Release();
    EXPECT_EQ(ShownAt(File()), "3 frames; 5/Cells 10005/Cells 20005/Cells; Z stack; text first");
}

// A killed writer's new document (its temporary beside the path) opened by
// 8 processes at once, round after round: each sees every frame's time, as
// the repaired file holds them; never the file as it was after another
// process removed the side file.
TEST(JP2SideFileReaders, ManyProcessesMeetTheFileAsItWasOrAsRepaired)
{
    ScopedTempDir dir;
    const fs::path path = dir.path() / "new.jp2";
    const lxtest::SChildEnd writer = lxtest::RunInChild([&] {
        ILxOutputImageFile* w = LX_CreateJp2OutputFile(U16(path.c_str()).c_str());
        bool ok = w && w->SetImageAttributes(jp2writer::Attributes(kW, kH, 1, 8)) == 0;
        for (uint32_t f = 0; ok && f < kFrames; ++f) {
            SLxPictureMetadata md;
            md.dTimeMSec = kTimes[f];
            ok = SLxPicturePlanes::MakeMono(md.sPicturePlanes) == 0 &&
                 w->SetImageData(f, jp2writer::Frame(kW, kH, 1, 8, f).data(), nullptr, nullptr) ==
                     0 &&
                 w->SetImageMetadata(f, md, 0) == 0;
        }
        if (!ok)
            _exit(1);
        kill(getpid(), SIGKILL);
        _exit(2);
    });
    ASSERT_EQ(writer.Signal(), SIGKILL) << writer.Describe();
    const fs::path temporary = BeingWritten(path);
    ASSERT_NE(temporary, path);
    const Bytes file = jp2test::ReadFile(temporary);
    const Bytes side = jp2test::ReadFile(temporary.string() + ".endmeta");
    ASSERT_FALSE(side.empty());
    // Only the texts: each round's side file names that round's copy.
    const Bytes texts(side.begin() + 54, side.end());

    constexpr int kRounds = 40, kReaders = 8;
    int between = 0;
    std::string example;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove(temporary);
        fs::remove(temporary.string() + ".endmeta");
        jp2test::WriteFile(temporary, file);
        jp2test::WriteSideFileFor(temporary, texts);
        std::vector<std::unique_ptr<lxtest::ChildProcess>> readers;
        for (int r = 0; r < kReaders; ++r)
            readers.push_back(
                std::make_unique<lxtest::ChildProcess>([&](const lxtest::ChildSide& s) {
                    s.Report("r");
                    if (s.AwaitTest() != 'g')
                        return 1;
                    s.Report(ShownAt(temporary));
                    return 0;
                }));
        for (auto& r : readers)
            ASSERT_TRUE(r->AwaitReport(1));
        for (auto& r : readers)
            r->Send('g');
        for (auto& r : readers) {
            const lxtest::SChildEnd end = r->Finish();
            ASSERT_TRUE(end.Passed()) << end.Describe();
            const std::string shown = end.report.substr(1);
            if (shown != "3 frames; 5/Mono 10005/Mono 20005/Mono; no loop; no text") {
                ++between;
                example = shown;
            }
        }
    }
    EXPECT_EQ(between, 0) << "of " << kRounds * kReaders << " opens, e.g. " << example;
}
