// The first open of a killed JPEG 2000 writer's file with its side file,
// walked with each block refused in turn (refusal_walk.h): every trial
// either repairs the file whole and removes the side file, or fails and
// leaves both byte for byte as they were; either way a later open shows
// what the open without refusals shows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "child_process.h"
#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxExperimentAPI.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SideFile.h"
#include "refusal_walk.h"
#include "test_support.h"

namespace
{

namespace fs = std::filesystem;
using namespace lxblocks;

constexpr uint32_t kW = 16, kH = 8;

std::string Contents(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return "none";
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void Put(const fs::path& p, const std::string& bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// What a reader shows: frames, each frame's time, the loops.
std::string Show(ILxInputImageFile* r)
{
    if (!r)
        return "not opened";
    auto* jp2 = static_cast<CLxJP2InputFile*>(r);
    SLxImageAttributes a{};
    std::string shown = jp2->GetImageAttributes(a) == 0 ? std::to_string(a.uiSequenceCount) : "?";
    shown += " frames, times";
    for (uint32_t f = 0; f < a.uiSequenceCount; ++f) {
        SLxPictureMetadata md;
        const int status = jp2->GetImageMetadata(f, md, 0);
        char text[48];
        snprintf(text, sizeof text, " %d:%.3f", status,
                 jp2->HoldsImageMetadata(f) ? md.dTimeMSec : -1.0);
        shown += text;
    }
    SLxExperiment* e = nullptr;
    if (SLxExperiment::Alloc(&e) == 0) {
        const int status = jp2->GetExperiment(*e, 0);
        shown += ", loops " + std::to_string(status) + " of " +
                 std::to_string(status == 0 ? CLxExperimentAPI::GetAllImagesCount(e) : 0);
        SLxExperiment::FreeRecursive(e);
    }
    return shown;
}

// A writer of a new document, a time loop of 3, killed after 2 frames.
bool KillWriter(const fs::path& folder, std::string& file, std::string& side)
{
    const fs::path path = folder / "doc.jp2";
    const lxtest::SChildEnd end = lxtest::RunInChild([&] {
        ILxOutputImageFile* w = LX_CreateJp2OutputFile(U16(path.c_str()).c_str());
        SLxExperiment* time = nullptr;
        if (!w || SLxExperiment::Alloc(&time) != 0 ||
            SLxExperiment::Init(*time, SLxExperiment::eEtTime, true, 3, 0, 0) != 0)
            _exit(1);
        SLxImageAttributes a{};
        a.uiWidth = kW;
        a.uiHeight = kH;
        a.uiComp = 1;
        a.uiBpcInMemory = a.uiBpcSignificant = 8;
        bool ok = w->SetImageAttributes(a) == 0 && w->SetExperiment(*time, nullptr) == 0;
        for (uint32_t f = 0; ok && f < 2; ++f) {
            std::vector<uint8_t> frame(size_t(kW) * kH, uint8_t(f * 50 + 3));
            SLxPictureMetadata md;
            md.dTimeMSec = 10.0 + f;
            ok = w->SetImageData(f, frame.data(), nullptr, nullptr) == 0 &&
                 w->SetImageMetadata(f, md, 0) == 0;
        }
        if (!ok)
            _exit(2);
        kill(getpid(), SIGKILL);
        _exit(3);
    });
    if (end.Signal() != SIGKILL)
        return false;
    const fs::path temporary = BeingWritten(path);
    file = Contents(temporary);
    side = Contents(temporary.string() + ".endmeta");
    fs::remove(temporary);
    fs::remove(temporary.string() + ".endmeta");
    return temporary != path && file != "none" && side != "none";
}

} // namespace

TEST(RefusedSideFileRepair, RepairsWholeOrLeavesBothFiles)
{
    ScopedTempDir dir;
    std::string file, side;
    ASSERT_TRUE(KillWriter(dir.path(), file, side));
    const fs::path path = dir.path() / "case.jp2";
    const fs::path sidePath = dir.path() / "case.jp2.endmeta";
    // The side file names the file it was written for: the case's file is
    // written first, and the side file's header made for it.
    auto leave = [=] {
        fs::remove(path);
        fs::remove(sidePath);
        Put(path, file);
        const int fd = open(path.c_str(), O_RDONLY);
        std::string headed = LX_Jp2SideFileHeader(fd);
        close(fd);
        headed += side.substr(kJp2SideFileHeaderSize);
        Put(sidePath, headed);
    };
    // What the open without refusals shows: loops of 2, both frames' times.
    leave();
    std::string expected;
    {
        std::string why;
        ILxInputImageFile* r = LX_OpenJp2InputFile(U16(path.c_str()).c_str(), why);
        ASSERT_NE(r, nullptr) << why;
        expected = Show(r);
        EXPECT_TRUE(static_cast<CLxJP2InputFile*>(r)->WasRepairedInPlace());
        r->Release();
    }
    EXPECT_EQ(expected, "2 frames, times 0:10.000 0:11.000, loops 0 of 2");

    const SWalkCase c("first open of a killed writer's file",
                      [=] {
                          struct S {
                              ILxInputImageFile* first = nullptr;
                              bool called = false;
                          };
                          auto s = std::make_shared<S>();
                          leave();
                          STrial t;
                          const std::u16string wide = U16(path.c_str());
                          t.call = [=] {
                              s->called = true;
                              std::string why;
                              s->first = LX_OpenJp2InputFile(wide.c_str(), why);
                              return s->first ? 0 : -3;
                          };
                          // Both files' bytes, what the first open showed and what a
                          // later open shows; before the call the shows are the ones
                          // without refusals.
                          t.output = [=] {
                              std::string out = Contents(path) + "|" + Contents(sidePath) + "|";
                              if (!s->called)
                                  return out + expected + "|" + expected;
                              out += (s->first ? Show(s->first) : expected) + "|";
                              std::string why;
                              ILxInputImageFile* later =
                                  LX_OpenJp2InputFile(U16(path.c_str()).c_str(), why);
                              out += Show(later);
                              if (later)
                                  later->Release();
                              return out;
                          };
                          return t;
                      },
                      {-3});
    ExpectCleanWalk(c, 400);
}
