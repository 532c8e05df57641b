// The format writers report every write the disk refused, and never serve
// one frame as another: a file-size limit (SIGXFSZ ignored, so writes past
// it fail with EFBIG) is lowered and lifted around the one write that must
// fail. Also what the writers refuse before anything is written: attributes
// no frame can have, a JPEG 2000 path that can never be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/LxByteArray.h"
#include "mul_imageformat/LxImageFormat.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2UnknownData.h"
#include "test_support.h"
#include "w32_system/debugging/log_sandbox.h"

namespace
{

constexpr uint32_t kSide = 64;
constexpr uint32_t kFrames = 6;

struct WriterHolder {
    explicit WriterHolder(ILxOutputImageFile* writer) : p(writer)
    {
        if (p)
            p->AddRef();
    }
    ~WriterHolder()
    {
        if (p)
            p->Release();
    }
    WriterHolder(const WriterHolder&) = delete;
    WriterHolder& operator=(const WriterHolder&) = delete;
    ILxOutputImageFile* operator->() const { return p; }
    ILxOutputImageFile* p;
};

struct ReaderHolder {
    explicit ReaderHolder(ILxInputImageFile* reader) : p(reader)
    {
        if (p)
            p->AddRef();
    }
    ~ReaderHolder()
    {
        if (p)
            p->Release();
    }
    ReaderHolder(const ReaderHolder&) = delete;
    ReaderHolder& operator=(const ReaderHolder&) = delete;
    ILxInputImageFile* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    ILxInputImageFile* p;
};

enum class EFormat { Qx2, Jp2 };

ILxOutputImageFile* NewWriter(EFormat format, const std::string& path)
{
    return format == EFormat::Qx2 ? LX_CreateQx2OutputFile(U16(path.c_str()).c_str(), false)
                                  : LX_CreateJp2OutputFile(U16(path.c_str()).c_str());
}

ILxInputImageFile* NewReader(EFormat format, const std::string& path)
{
    return format == EFormat::Qx2 ? LX_CreateQx2InputFile(U16(path.c_str()).c_str())
                                  : LX_CreateJp2InputFile(U16(path.c_str()).c_str());
}

SLxImageAttributes NoiseAttributes()
{
    SLxImageAttributes a{};
    a.uiWidth = a.uiHeight = kSide;
    a.uiComp = 1;
    a.uiBpcInMemory = a.uiBpcSignificant = 16;
    a.uiWidthBytes = 2 * kSide;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    a.dCompressionParam = 6.0;
    return a;
}

// Noise does not compress: each frame takes its full size in the file.
std::vector<uint8_t> NoiseFrame(uint32_t f)
{
    std::vector<uint8_t> bytes(size_t(2) * kSide * kSide);
    uint32_t state = 977u * (f + 1);
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    return bytes;
}

double FrameTime(uint32_t f)
{
    return 1000.0 + 250.5 * f;
}

SLxPictureMetadata MetadataOf(uint32_t f)
{
    SLxPictureMetadata md;
    md.SetToDefault();
    md.dTimeMSec = FrameTime(f);
    return md;
}

int WriteFrame(ILxOutputImageFile* out, uint32_t f)
{
    const int rc = out->SetImageMetadata(f, MetadataOf(f), 0);
    if (rc != 0)
        return rc;
    const std::vector<uint8_t> frame = NoiseFrame(f);
    return out->SetImageData(f, frame.data(), nullptr, nullptr);
}

// Frame f reads back as written, with its time.
void ExpectFrame(ILxInputImageFile* in, uint32_t f)
{
    std::vector<uint8_t> back(size_t(2) * kSide * kSide);
    ASSERT_EQ(0, in->GetImageData(f, back.data(), 0, 0)) << "frame " << f;
    EXPECT_TRUE(back == NoiseFrame(f)) << "frame " << f << " holds other pixels";
    SLxPictureMetadata md;
    EXPECT_EQ(0, in->GetImageMetadata(f, md, 0)) << "frame " << f;
    EXPECT_EQ(FrameTime(f), md.dTimeMSec) << "frame " << f;
}

// The size of the document being written at path (beside it until Close).
uint64_t SizeOf(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(BeingWritten(path), ec);
    return ec ? 0 : uint64_t(size);
}

bool Logged(const std::string& log, const std::string& path, const char* what)
{
    for (size_t at = log.find(path); at != std::string::npos; at = log.find(path, at + 1)) {
        const size_t start = log.rfind('\n', at);
        const size_t end = log.find('\n', at);
        const std::string line =
            log.substr(start == std::string::npos ? 0 : start + 1,
                       end == std::string::npos ? std::string::npos : end - start);
        if (line.find(what) != std::string::npos)
            return true;
    }
    return false;
}

// The file a failed writer moved its document to, beside the path: the
// only ".partial-" name in the folder, else empty.
std::string MovedAside(const std::filesystem::path& dir)
{
    std::string found;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().find(".partial-") != std::string::npos) {
            found = entry.path().string();
            ++count;
        }
    return count == 1 ? found : std::string();
}

// ---- One frame write fails: no later frame is served in its place ----------

struct SOneFailure {
    const char* name;
    EFormat format;
    // WriteFrame's result per frame, frame 3 failing.
    std::vector<bool> stored;
};

TEST(WriterFailures, OneFailedFrameIsNeverReplacedByTheNext)
{
    // QX2 stores each frame under its own index, so later frames go on;
    // JPEG 2000 stores frames in order, so the document ends before the
    // frame that failed.
    const SOneFailure cases[] = {
        {"QX2", EFormat::Qx2, {true, true, true, false, true, true}},
        {"JPEG 2000", EFormat::Jp2, {true, true, true, false, false, false}},
    };
    constexpr uint32_t kFailing = 3;
    for (const SOneFailure& c : cases) {
        SCOPED_TRACE(c.name);
        LogSandbox log;
        ScopedTempDir dir;
        const std::string path =
            (dir.path() / (c.format == EFormat::Qx2 ? "doc.qx2" : "doc.jp2")).string();
        int closed = 0;
        {
            WriterHolder out(NewWriter(c.format, path));
            ASSERT_NE(nullptr, out.p);
            ASSERT_EQ(0, out->SetImageAttributes(NoiseAttributes()));
            lxtest::FileSizeLimit limit;
            int failure = 0;
            for (uint32_t f = 0; f < kFrames; ++f) {
                // Half-way into the failing frame; lifted at once after it.
                if (f == kFailing) {
                    ASSERT_TRUE(limit.Set(SizeOf(path) + kSide * kSide));
                }
                const int rc = WriteFrame(out.p, f);
                if (f == kFailing) {
                    limit.Lift();
                    failure = rc;
                }
                EXPECT_EQ(c.stored[f], rc == 0) << "frame " << f << ": " << rc;
                if (c.format == EFormat::Jp2 && f > kFailing) {
                    EXPECT_EQ(failure, rc) << "frame " << f;
                }
            }
            closed = out->Close();
            EXPECT_NE(0, closed);
            EXPECT_EQ(closed, out->Close()) << "a second Close reports success";
        }
        // Nothing at the path looks like a document; what was stored opens
        // beside it.
        EXPECT_FALSE(std::filesystem::exists(path));
        const std::string moved = MovedAside(dir.path());
        ASSERT_FALSE(moved.empty());
        EXPECT_TRUE(Logged(log.logText(), path, moved.c_str())) << log.logText();
        ReaderHolder in(NewReader(c.format, moved));
        ASSERT_TRUE(in);
        for (uint32_t f = 0; f < kFrames; ++f) {
            if (c.stored[f]) {
                ExpectFrame(in.p, f);
                continue;
            }
            std::vector<uint8_t> back(size_t(2) * kSide * kSide);
            EXPECT_NE(0, in->GetImageData(f, back.data(), 0, 0)) << "frame " << f;
        }
        if (c.format == EFormat::Jp2) {
            SLxImageAttributes a{};
            ASSERT_EQ(0, in->GetImageAttributes(a));
            EXPECT_EQ(kFailing, a.uiSequenceCount);
        }
        EXPECT_TRUE(Logged(log.logText(), path, "SetImageData")) << log.logText();
    }
}

// ---- A new document that failed leaves nothing at its path --------------------

TEST(WriterFailures, AFailedNewDocumentLeavesNothingThatLooksLikeOneAtItsPath)
{
    // A full disk from the first frame on: every frame fails, and so does
    // Close. The JPEG 2000 file holds nothing and goes; the QX2 file, which
    // holds the chunks stored before, moves beside the path.
    for (const EFormat format : {EFormat::Qx2, EFormat::Jp2}) {
        SCOPED_TRACE(format == EFormat::Qx2 ? "QX2" : "JPEG 2000");
        LogSandbox log;
        ScopedTempDir dir;
        const std::string path =
            (dir.path() / (format == EFormat::Qx2 ? "new.qx2" : "new.jp2")).string();
        {
            WriterHolder out(NewWriter(format, path));
            ASSERT_NE(nullptr, out.p);
            ASSERT_EQ(0, out->SetImageAttributes(NoiseAttributes()));
            // Short of the first frame (the JPEG 2000 writer has written
            // nothing yet); room enough for the log under the same limit.
            lxtest::FileSizeLimit limit;
            ASSERT_TRUE(limit.Set(std::max<uint64_t>(SizeOf(path), 3 * kSide * kSide / 2) + 100));
            for (uint32_t f = 0; f < kFrames; ++f)
                EXPECT_NE(0, WriteFrame(out.p, f)) << "frame " << f;
            EXPECT_NE(0, out->Close());
        }
        EXPECT_FALSE(std::filesystem::exists(path));
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(std::string::npos, entry.path().filename().string().find(".partial-"))
                << entry.path();
        EXPECT_TRUE(Logged(log.logText(), path, "failed")) << log.logText();
    }
}

// ---- QX2: every write at Close counts -------------------------------------------

// A keeper of foreign chunks that lets the test act when Close reads each
// chunk, that is after the time cache and before the chunk is written.
class HookedKeeper : public CLxQX2UnknownData
{
  public:
    explicit HookedKeeper(const CLxStringA& formatId) : CLxQX2UnknownData(formatId) {}
    int ReadChunkData(uint32_t index, uint64_t offset, void* buffer, uint32_t* size) override
    {
        if (offset == 0 && onFirstRead)
            onFirstRead(index);
        return CLxQX2UnknownData::ReadChunkData(index, offset, buffer, size);
    }
    std::function<void(uint32_t)> onFirstRead;
};

enum class EClosePoint { TimeCache, FirstForeignChunk, ChunkMap };

struct SCloseCase {
    const char* name;
    EClosePoint point;
    const char* logged; // in the failure's record
    bool mapWritten;
};

TEST(WriterFailures, QX2CloseFailsForEveryChunkNotStored)
{
    const SCloseCase cases[] = {
        {"time cache", EClosePoint::TimeCache, "AcqTimesCache", true},
        {"first foreign chunk", EClosePoint::FirstForeignChunk, "Vendor|One!", true},
        {"chunk map", EClosePoint::ChunkMap, "Close", false},
    };
    for (const SCloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogSandbox log;
        ScopedTempDir dir;
        const std::string path = (dir.path() / "doc.qx2").string();
        WriterHolder out(NewWriter(EFormat::Qx2, path));
        ASSERT_NE(nullptr, out.p);
        // The writer takes keepers of its own format only.
        CLxStringA formatId;
        ILxImageFormat* format = out->GetImageFormat();
        ASSERT_NE(nullptr, format);
        ASSERT_EQ(0, format->GetID(formatId));
        format->GetClass()->Release();
        auto* keeper = new HookedKeeper(formatId);
        keeper->AddRef();
        struct Releaser {
            HookedKeeper* k;
            ~Releaser() { k->Release(); }
        } releaser{keeper};
        const std::string one(100, 'a'), two(5000, 'b');
        ASSERT_EQ(0, keeper->AppendNamedChunk("Vendor|One!", one.data(), uint32_t(one.size())));
        ASSERT_EQ(0, keeper->AppendNamedChunk("Vendor|Two!", two.data(), uint32_t(two.size())));
        ASSERT_EQ(0, out->SetUnknownData(keeper));
        ASSERT_EQ(0, out->SetImageAttributes(NoiseAttributes()));
        for (uint32_t f = 0; f < 3; ++f)
            ASSERT_EQ(0, WriteFrame(out.p, f));

        lxtest::FileSizeLimit limit;
        // The attributes chunk (one block) still fits; the time cache not.
        if (c.point == EClosePoint::TimeCache) {
            ASSERT_TRUE(limit.Set(SizeOf(path) + 4096));
        }
        keeper->onFirstRead = [&](uint32_t index) {
            if (c.point == EClosePoint::TimeCache && index == 0)
                limit.Lift();
            if (c.point == EClosePoint::FirstForeignChunk)
                index == 0 ? (void)limit.Set(SizeOf(path)) : limit.Lift();
            if (c.point == EClosePoint::ChunkMap && index == 1)
                limit.Set(SizeOf(path) + 2 * 4096); // chunk two fits, the map not
        };
        const int closed = out->Close();
        limit.Lift();
        keeper->onFirstRead = nullptr;
        EXPECT_NE(0, closed);
        EXPECT_EQ(closed, out->Close()) << "a second Close reports success";
        EXPECT_TRUE(Logged(log.logText(), path, c.logged)) << log.logText();
        if (!c.mapWritten)
            continue;
        // What was stored reads beside the path: the frames and the other
        // chunks.
        EXPECT_FALSE(std::filesystem::exists(path));
        const std::string moved = MovedAside(dir.path());
        ASSERT_FALSE(moved.empty());
        CLxFileChunker chunker;
        CLxStringA version;
        ASSERT_EQ(0, chunker.Open(U16(moved.c_str()).c_str(), true, false, version));
        CLxByteArray data;
        EXPECT_EQ(0, chunker.GetChunk("ImageDataSeq|2!", data));
        EXPECT_EQ(0, chunker.GetChunk("Vendor|Two!", data));
        EXPECT_EQ(two.size(), data.GetSize());
        chunker.Finalize();
    }
}

// ---- Refused before anything is written ----------------------------------------

struct SBadAttributes {
    const char* name;
    std::function<void(SLxImageAttributes&)> spoil;
};

TEST(WriterFailures, AttributesNoFrameCanHaveAreRefused)
{
    const SBadAttributes cases[] = {
        {"0 components", [](SLxImageAttributes& a) { a.uiComp = 0; }},
        {"width 0", [](SLxImageAttributes& a) { a.uiWidth = 0; }},
        {"height 0", [](SLxImageAttributes& a) { a.uiHeight = 0; }},
        {"0 significant bits", [](SLxImageAttributes& a) { a.uiBpcSignificant = 0; }},
        {"0 bits in memory", [](SLxImageAttributes& a) { a.uiBpcInMemory = 0; }},
        {"32-bit samples", [](SLxImageAttributes& a) { a.uiBpcInMemory = 32; }},
    };
    for (EFormat format : {EFormat::Qx2, EFormat::Jp2}) {
        for (const SBadAttributes& c : cases) {
            SCOPED_TRACE(std::string(format == EFormat::Qx2 ? "QX2, " : "JPEG 2000, ") + c.name);
            LogSandbox log;
            ScopedTempDir dir;
            const std::string path =
                (dir.path() / (format == EFormat::Qx2 ? "doc.qx2" : "doc.jp2")).string();
            {
                WriterHolder out(NewWriter(format, path));
                ASSERT_NE(nullptr, out.p);
                SLxImageAttributes bad = NoiseAttributes();
                c.spoil(bad);
                EXPECT_EQ(-4, out->SetImageAttributes(bad));
                // The refusal changed nothing: good attributes then work.
                ASSERT_EQ(0, out->SetImageAttributes(NoiseAttributes()));
                ASSERT_EQ(0, WriteFrame(out.p, 0));
                EXPECT_EQ(0, out->Close());
            }
            EXPECT_TRUE(Logged(log.logText(), path, "SetImageAttributes")) << log.logText();
            ReaderHolder in(NewReader(format, path));
            ASSERT_TRUE(in);
            ExpectFrame(in.p, 0);
        }
    }
}

TEST(WriterFailures, Jpeg2000FactoryRefusesAPathItCannotWrite)
{
    LogSandbox log;
    ScopedTempDir dir;
    const std::string file = (dir.path() / "plain.txt").string();
    std::ofstream(file) << "text";
    std::vector<std::string> paths = {
        (dir.path() / "missing" / "doc.jp2").string(), // no such folder
        file + "/doc.jp2",                             // the folder is a file
        dir.path().string(),                           // a folder, not a file
    };
    // Permissions do not hold back the superuser.
    if (geteuid() != 0) {
        const std::filesystem::path locked = dir.path() / "locked";
        std::filesystem::create_directory(locked);
        chmod(locked.c_str(), 0555);
        paths.push_back((locked / "doc.jp2").string());
        const std::string readOnly = (dir.path() / "read-only.jp2").string();
        std::ofstream(readOnly) << "x";
        chmod(readOnly.c_str(), 0444);
        paths.push_back(readOnly);
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ILxOutputImageFile* out = LX_CreateJp2OutputFile(U16(path.c_str()).c_str());
        EXPECT_EQ(nullptr, out);
        if (out) {
            out->AddRef();
            out->Release();
        }
    }
    const std::string text = log.logText();
    for (const std::string& path : paths)
        EXPECT_TRUE(Logged(text, path, "cannot be written")) << text;
    chmod((dir.path() / "locked").c_str(), 0755);
}

// ---- JPEG 2000: custom data alone is stored --------------------------------------

TEST(WriterFailures, Jpeg2000CustomDataAloneIsStoredInAnExistingDocument)
{
    ScopedTempDir dir;
    const std::string path = (dir.path() / "doc.jp2").string();
    {
        WriterHolder out(NewWriter(EFormat::Jp2, path));
        ASSERT_NE(nullptr, out.p);
        ASSERT_EQ(0, out->SetImageAttributes(NoiseAttributes()));
        for (uint32_t f = 0; f < 2; ++f)
            ASSERT_EQ(0, WriteFrame(out.p, f));
        ASSERT_EQ(0, out->Close());
    }
    const std::vector<uint8_t> bytes = {1, 2, 0, 255, 7};
    const std::vector<uint8_t> seqBytes = {9, 8, 7};
    const struct {
        const char* name;
        bool sequence;
    } setters[] = {{"SetCustomData", false}, {"SetCustomDataSeq", true}};
    for (const auto& s : setters) {
        SCOPED_TRACE(s.name);
        {
            WriterHolder edit(NewWriter(EFormat::Jp2, path));
            ASSERT_NE(nullptr, edit.p);
            if (s.sequence)
                ASSERT_EQ(0, edit->SetCustomDataSeq(u"Counts", 1, seqBytes.data(),
                                                    uint32_t(seqBytes.size())));
            else
                ASSERT_EQ(0, edit->SetCustomData(u"Blob", bytes.data(), uint32_t(bytes.size())));
            ASSERT_EQ(0, edit->Close());
        }
        ReaderHolder in(NewReader(EFormat::Jp2, path));
        ASSERT_TRUE(in);
        CLxByteArray data;
        if (s.sequence) {
            ASSERT_EQ(0, in->GetCustomDataSeq(u"Counts", 1, data));
            EXPECT_EQ(seqBytes,
                      std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetSize()));
        } else {
            ASSERT_EQ(0, in->GetCustomData(u"Blob", data));
            EXPECT_EQ(bytes, std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetSize()));
        }
        for (uint32_t f = 0; f < 2; ++f)
            ExpectFrame(in.p, f);
    }
}

} // namespace
