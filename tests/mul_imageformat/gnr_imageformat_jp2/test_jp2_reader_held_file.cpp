// The JPEG 2000 reader reads the file it opened for its whole life: frames,
// records found late and the unknown boxes come from that file after a new
// document is renamed over its path or the path is removed, and several
// threads may decode frames of one reader at once.
#include "jp2_test_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "jp2_document_writer.h"
#include "mul_imageformat/LxImageUnknownData.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"

using namespace jp2test;

namespace
{

constexpr uint32_t kFrames = 6;

// Frame f of a document of WriteDocument: the picture shifted by f, one
// component of 8 bits.
std::vector<uint8_t> Expected(const jp2doc::Picture& p, uint32_t frame)
{
    const uint32_t stride = CLxPicBufAPI::CalcWidthBytes(p.width, 8, 1, 4);
    std::vector<uint8_t> out(size_t(stride) * p.height, 0);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            out[size_t(y) * stride + x] =
                uint8_t(p.planes[size_t(y) * p.width + x] + int32_t(frame * 3));
    return out;
}

// Frames [from, to) of the reader that come back as the picture's.
uint32_t MatchingFrames(ILxInputImageFile& r, const jp2doc::Picture& p, uint32_t from, uint32_t to)
{
    uint32_t same = 0;
    for (uint32_t f = from; f < to; ++f) {
        std::vector<uint8_t> frame(Expected(p, 0).size(), 0xEE);
        same += r.GetImageData(f, frame.data(), 0, 0) == 0 && frame == Expected(p, f);
    }
    return same;
}

// Another document of the picture's frames: two of them, its own records
// (times from 9000, custom data "Answer" 7) and a foreign XML box.
bool WriteOtherDocument(const std::u16string& path, const jp2doc::Picture& p)
{
    jp2doc::EncodeOptions e;
    e.resolutions = 2;
    std::vector<std::vector<uint8_t>> codestreams;
    for (uint32_t f = 0; f < 2; ++f) {
        jp2doc::Picture shifted = p;
        for (int32_t& v : shifted.planes)
            v = (v + int32_t(f * 3)) & 255;
        codestreams.push_back(jp2doc::Encode(shifted, e));
    }
    SLxJP2PositionsInfo* list = LX_NewJp2PositionsInfo();
    bool ok = jp2doc::WriteJp2(path.c_str(), p, codestreams, list);
    std::vector<jp2doc::OwnBox> boxes;
    for (uint32_t f = 0; f < 2; ++f) {
        SLxPictureMetadata md;
        md.SetToDefault();
        md.dTimeMSec = 9000.0 + f;
        CLxVariant v;
        SLxPictureMetadata::SaveToVariant(v, md);
        boxes.push_back(jp2doc::Xml(jp2_own_vimd, LX_Jp2TextPictureMetadata(f, v)));
    }
    CLxStringA custom;
    ok = ok &&
         LX_Jp2TextCustomData(CLxStringW(u"Answer"), CLxVariant(7, CLxStringW(u"Answer")), custom);
    boxes.push_back(jp2doc::Xml(jp2_own_scdv, custom));
    boxes.push_back(jp2doc::Xml(jp2_own_xunk, CLxStringA("<foreign/>")));
    ok = ok && jp2doc::AppendOwn(path.c_str(), boxes, list, true) == 0;
    LX_FreeJp2PositionsInfo(list);
    return ok;
}

uint32_t UnknownChunks(ILxInputImageFile& r)
{
    ILxImageUnknownData* keeper = nullptr;
    if (r.GetUnknownData(&keeper) != 0 || !keeper)
        return ~0u;
    const uint32_t n = keeper->GetChunkCount();
    keeper->Release();
    return n;
}

struct SHeldCase {
    const char* name;
    bool map;      // the document is written with its box map
    bool readOnly; // else a document without a map is repaired at the open
    bool rename;   // else the path is removed
};

const SHeldCase kHeldCases[] = {
    {"box map, renamed over", true, false, true},
    {"box map, removed", true, false, false},
    {"boxes walked (read-only), renamed over", false, true, true},
    {"boxes walked (read-only), removed", false, true, false},
    {"repaired at the open, renamed over", false, false, true},
};

TEST(Jp2ReaderHeldFile, ReadsItsOwnFileWhateverHappensToThePath)
{
    const jp2doc::Picture p = jp2doc::MakePicture(12, 9, 1, 8, 1);
    const jp2doc::Picture other = jp2doc::MakePicture(12, 9, 1, 8, 2);
    for (const SHeldCase& c : kHeldCases)
        for (const uint32_t before : {0u, kFrames / 2}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << before << " frames read before");
            ScopedTempDir dir;
            const std::u16string path = dir.u16("doc.jp2");
            jp2doc::DocumentOptions o;
            o.frames = kFrames;
            o.map = c.map;
            o.encode.resolutions = 2;
            ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), p, o));
            if (c.readOnly) {
                ASSERT_EQ(0, chmod((dir.path() / "doc.jp2").c_str(), 0444));
            }
            Reader r = Open(path);
            ASSERT_EQ(before, MatchingFrames(*r, p, 0, before));

            const std::string at = (dir.path() / "doc.jp2").string();
            if (c.rename) {
                const std::u16string beside = dir.u16("new.jp2");
                ASSERT_TRUE(WriteOtherDocument(beside, other));
                ASSERT_EQ(0, std::rename((dir.path() / "new.jp2").c_str(), at.c_str()));
            } else {
                ASSERT_EQ(0, std::remove(at.c_str()));
            }

            EXPECT_EQ(kFrames - before, MatchingFrames(*r, p, before, kFrames));
            SLxPictureMetadata md;
            ASSERT_EQ(0, r->GetImageMetadata(kFrames - 1, md, 0));
            EXPECT_DOUBLE_EQ(100.0 * kFrames, md.dTimeMSec);
            // Custom data variants are found through the box map, or by
            // their texts when the boxes were walked or repaired.
            CLxVariant answer;
            ASSERT_EQ(0, r->GetCustomDataVar(u"Answer", answer));
            EXPECT_EQ(42, answer.GetLx_int32());
            EXPECT_EQ(0u, UnknownChunks(*r));

            ILxInputImageFile* reopened = LX_CreateJp2InputFile(path.c_str());
            if (!c.rename) {
                EXPECT_EQ(nullptr, reopened);
                continue;
            }
            ASSERT_NE(nullptr, reopened);
            reopened->AddRef();
            EXPECT_EQ(2u, MatchingFrames(*reopened, other, 0, 2));
            EXPECT_EQ(0, reopened->GetImageMetadata(1, md, 0));
            EXPECT_DOUBLE_EQ(9001.0, md.dTimeMSec);
            EXPECT_EQ(1u, UnknownChunks(*reopened));
            reopened->Release();
        }
}

// Each thread decodes every frame, whole and as a scaled view, starting at
// a frame of its own; all of them read through the reader's one open file.
TEST(Jp2ReaderHeldFile, ThreadsDecodeFramesOfOneReaderAtOnce)
{
    constexpr uint32_t kThreads = 4, kRounds = 3;
    ScopedTempDir dir;
    const jp2doc::Picture p = jp2doc::MakePicture(40, 24, 1, 8, 3);
    jp2doc::DocumentOptions o;
    o.frames = kFrames;
    o.encode.resolutions = 3;
    const std::u16string path = dir.u16("threads.jp2");
    ASSERT_TRUE(jp2doc::WriteDocument(path.c_str(), p, o));
    Reader r = Open(path);
    // The half-size view of each frame, decoded alone beforehand.
    std::vector<std::vector<uint8_t>> halves(kFrames);
    const uint32_t halfStride = CLxPicBufAPI::CalcWidthBytes(20, 8, 1, 4);
    for (uint32_t f = 0; f < kFrames; ++f) {
        halves[f].assign(size_t(halfStride) * 12, 0);
        ASSERT_EQ(0, r->GetImageRegionScaled(f, 20, 12, 0, 0, 20, 12, halves[f].data(), 0, 0));
    }
    std::vector<uint32_t> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (uint32_t round = 0; round < kRounds; ++round)
                for (uint32_t i = 0; i < kFrames; ++i) {
                    const uint32_t f = (i + t) % kFrames;
                    std::vector<uint8_t> half(halves[f].size(), 0xEE);
                    good[t] +=
                        MatchingFrames(*r, p, f, f + 1) == 1 &&
                        r->GetImageRegionScaled(f, 20, 12, 0, 0, 20, 12, half.data(), 0, 0) == 0 &&
                        half == halves[f];
                }
        });
    for (std::thread& t : threads)
        t.join();
    for (uint32_t t = 0; t < kThreads; ++t)
        EXPECT_EQ(kRounds * kFrames, good[t]) << "thread " << t;
}

} // namespace
