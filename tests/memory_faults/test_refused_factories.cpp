// The format factories walked with each block refused in turn
// (refusal_walk.h), through a whole write or read of a document: a new path
// and one over an old document, frames, custom bytes and foreign chunks
// copied at Close. A write that fails is aborted; the folder must then hold
// what it held, with no temporary file beside the document. Refused blocks of the path lock, the
// temporary file and the chunk map once ended the process inside the factories, and a reader
// refused a block of a custom item answered that it had none.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/LxByteArray.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2UnknownData.h"
#include "refusal_documents.h"
#include "refusal_walk.h"
#include "test_support.h"

namespace
{

using namespace lxblocks;

constexpr uint32_t kWidth = 16, kHeight = 8, kFrames = 2;
const char16_t kName[] = u"Stimulus";
const uint8_t kBytes[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

const char* DocumentName(bool jp2)
{
    return jp2 ? "cells.jp2" : "cells.qx2";
}

ILxOutputImageFile* MakeWriter(const std::u16string& file, bool jp2)
{
    return jp2 ? LX_CreateJp2OutputFile(file.c_str()) : LX_CreateQx2OutputFile(file.c_str(), false);
}

// Everything the writes below need, made before the seam is armed.
struct SGiven {
    SLxImageAttributes attributes{};
    SLxPictureMetadata metadata;
    std::vector<std::vector<uint8_t>> frames;
    explicit SGiven(uint8_t seed)
    {
        attributes.uiWidth = kWidth;
        attributes.uiWidthBytes = kWidth;
        attributes.uiHeight = kHeight;
        attributes.uiComp = 1;
        attributes.uiBpcInMemory = 8;
        attributes.uiBpcSignificant = 8;
        attributes.uiSequenceCount = kFrames;
        attributes.eCompression = LX_COMPRESSION_LOSSLESS;
        // A record at a fixed instant: one the writer makes is stamped with
        // the present time, which differs between trials.
        metadata.SetToDefault();
        metadata.dTimeAbsolute = 2461000.5;
        for (uint32_t f = 0; f < kFrames; ++f) {
            frames.emplace_back(kWidth * kHeight);
            for (size_t i = 0; i < frames.back().size(); ++i)
                frames.back()[i] = uint8_t(seed + 7 * f + i);
        }
    }
};

constexpr int kAbortFailed = -1000000;

// The whole write through an open writer, with the foreign chunks of keeper
// when there is one: its first failure, else Close's status. A write that
// fails is aborted, as a user ends it.
int WriteAll(ILxOutputImageFile& w, const SGiven& given, uint32_t first = 0,
             ILxImageUnknownData* keeper = nullptr)
{
    int status = w.SetImageAttributes(given.attributes);
    if (status == 0)
        status = w.SetImageMetadata(first, given.metadata, 0);
    for (uint32_t f = 0; status == 0 && f < kFrames; ++f)
        status = w.SetImageData(first + f, given.frames[f].data(), nullptr, nullptr);
    if (status == 0)
        status = w.SetCustomData(kName, kBytes, sizeof kBytes);
    if (status == 0 && keeper)
        status = w.SetUnknownData(keeper);
    bool closed = false;
    if (status == 0) {
        status = w.Close();
        closed = true;
    }
    // Abort of an open writer always succeeds; after a Close it gives -9
    // (the Close ended the writer, or it may be tried again: 0).
    if (status != 0) {
        const int aborted = w.Abort();
        if (aborted != 0 && !(closed && aborted == -9))
            return kAbortFailed;
    }
    return status;
}

// A document of given at file, written without the seam.
bool WriteDocument(const std::u16string& file, bool jp2, const SGiven& given)
{
    ILxOutputImageFile* w = MakeWriter(file, jp2);
    if (!w)
        return false;
    w->AddRef();
    const int status = WriteAll(*w, given);
    w->Release();
    return status == 0;
}

// Every entry of the folder: the document by its contents, any other file
// by its name (a temporary file's name differs from run to run: a trial
// that leaves one never matches).
std::string Folder(const ScopedTempDir& dir, bool jp2)
{
    std::set<std::string> entries;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir.path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name == DocumentName(jp2))
            entries.insert(name + ":\n" + Contents(dir.u16(name), jp2));
        else
            entries.insert(name);
    }
    std::string all;
    for (const std::string& e : entries)
        all += e + "\n";
    return all;
}

// A factory that gives null tells no status: under the seam, a refused
// block's.
constexpr int kNoWriter = -3;

// Adding to a document, Abort does nothing and the last Release closes the
// document with the frames added so far: a run that fails may leave them.
// Whether the folder holds the document alone, its stored frames exact,
// then only frames given, each exact, from the first on, and its custom
// bytes: what the document before the run holds too.
bool AppendKept(const ScopedTempDir& dir, const std::u16string& file, const SGiven& stored,
                const SGiven& added)
{
    size_t entries = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir.path(), ec))
        entries += e.path().filename() == DocumentName(false) ? 1 : 2;
    if (entries != 1)
        return false;
    ILxInputImageFile* r = LX_CreateQx2InputFile(file.c_str());
    if (!r)
        return false;
    r->AddRef();
    SLxImageAttributes a{};
    bool kept = r->GetImageAttributes(a) == 0 && a.uiWidth == kWidth && a.uiHeight == kHeight &&
                a.uiComp == 1 && a.uiBpcInMemory == 8 && a.uiSequenceCount >= kFrames &&
                a.uiSequenceCount <= 2 * kFrames;
    std::vector<uint8_t> frame(kWidth * kHeight);
    for (uint32_t f = 0; kept && f < a.uiSequenceCount; ++f)
        kept = r->GetImageData(f, frame.data(), 0, 0) == 0 &&
               frame == (f < kFrames ? stored.frames[f] : added.frames[f - kFrames]);
    CLxByteArray custom;
    kept = kept && r->GetCustomData(kName, custom) == 0 && custom.GetSize() == sizeof kBytes &&
           memcmp(custom.GetData(), kBytes, sizeof kBytes) == 0;
    r->Release();
    return kept;
}

// append: a QX2 writer adding frames after the document's; foreign: a QX2
// writer given chunks of another program to copy at its Close.
STrial WriteThroughFactory(bool jp2, bool over, bool append = false, bool foreign = false)
{
    struct S {
        ScopedTempDir dir;
        std::u16string file;
        SGiven stored{0x90};
        SGiven given{0x21};
        int status = 1; // the call's, once made
        CLxQX2UnknownData* keeper = nullptr;
        ~S()
        {
            if (keeper)
                keeper->Release();
        }
    };
    auto s = std::make_shared<S>();
    s->file = s->dir.u16(DocumentName(jp2));
    if (over) {
        EXPECT_TRUE(WriteDocument(s->file, jp2, s->stored));
    }
    if (foreign) {
        // Larger than the pieces the writer copies them in.
        std::vector<uint8_t> bytes(5000);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 13);
        s->keeper = new CLxQX2UnknownData(CLxStringA("QXIMX"));
        s->keeper->AddRef();
        EXPECT_EQ(0, s->keeper->AppendNamedChunk("Vendor|Big!", bytes.data(), 5000));
        EXPECT_EQ(0, s->keeper->AppendNamedChunk("Vendor|Small!", kBytes, sizeof kBytes));
    }
    auto call = [s, jp2, append] {
        ILxOutputImageFile* w =
            append ? LX_CreateQx2OutputFile(s->file.c_str(), true) : MakeWriter(s->file, jp2);
        if (!w)
            return kNoWriter;
        w->AddRef();
        s->status = WriteAll(*w, s->given, append ? kFrames : 0, s->keeper);
        w->Release();
        return s->status;
    };
    // An append that failed, and the document before it, show as kept when
    // they hold what AppendKept allows; a success shows all it wrote.
    auto output = [s, jp2, append] {
        if (append && s->status != 0 && AppendKept(s->dir, s->file, s->stored, s->given))
            return std::string("kept");
        return Folder(s->dir, jp2);
    };
    return STrial{call, output};
}

// The document's attributes, frames and custom bytes, read through the
// factory's reader into outputs sized before the seam.
STrial ReadThroughFactory(bool jp2)
{
    struct S {
        ScopedTempDir dir;
        std::u16string file;
        std::vector<uint8_t> frames = std::vector<uint8_t>(kFrames * kWidth * kHeight, 0x5A);
        SLxImageAttributes attributes{};
        CLxByteArray custom;
        bool read = false;
    };
    auto s = std::make_shared<S>();
    s->file = s->dir.u16(DocumentName(jp2));
    EXPECT_TRUE(WriteDocument(s->file, jp2, SGiven(0x21)));
    auto call = [s, jp2] {
        ILxInputImageFile* r =
            jp2 ? LX_CreateJp2InputFile(s->file.c_str()) : LX_CreateQx2InputFile(s->file.c_str());
        if (!r)
            return kNoWriter;
        r->AddRef();
        int status = r->GetImageAttributes(s->attributes);
        for (uint32_t f = 0; status == 0 && f < kFrames; ++f)
            status = r->GetImageData(f, s->frames.data() + f * kWidth * kHeight, 0, 0);
        if (status == 0)
            status = r->GetCustomData(kName, s->custom);
        r->Release();
        s->read = status == 0;
        return status;
    };
    auto output = [s] {
        if (!s->read)
            return std::string();
        const SLxImageAttributes& a = s->attributes;
        std::string out = std::to_string(a.uiWidth) + "x" + std::to_string(a.uiHeight) + "x" +
                          std::to_string(a.uiComp) + "x" + std::to_string(a.uiBpcInMemory) + "/" +
                          std::to_string(a.uiSequenceCount) + "\n";
        out.append(reinterpret_cast<const char*>(s->frames.data()), s->frames.size());
        out.append(reinterpret_cast<const char*>(s->custom.GetData()), s->custom.GetSize());
        return out;
    };
    return STrial{call, output};
}

// The factory's opening comes first in each call: its first blocks are
// refused each in turn before the rest is sampled.
constexpr uint64_t kOpeningBlocks = 40;
// Then as many blocks as a document's read walk tries.
constexpr uint64_t kSampledBlocks = 48;

SWalkCase Case(const char* name, std::function<STrial()> make, std::vector<int> failures)
{
    SWalkCase c(name, std::move(make), std::move(failures));
    c.wholeFirst = kOpeningBlocks;
    return c;
}

const SWalkCase kCases[] = {
    Case("qx2 write new path", [] { return WriteThroughFactory(false, false); }, {-3}),
    Case("qx2 write over a document", [] { return WriteThroughFactory(false, true); }, {-3}),
    Case("qx2 append", [] { return WriteThroughFactory(false, true, true); }, {-3}),
    Case("qx2 write with foreign chunks",
         [] { return WriteThroughFactory(false, false, false, true); }, {-3}),
    Case("jp2 write new path", [] { return WriteThroughFactory(true, false); }, {-3}),
    Case("jp2 write over a document", [] { return WriteThroughFactory(true, true); }, {-3}),
    Case("qx2 read", [] { return ReadThroughFactory(false); }, {}),
    Case("jp2 read", [] { return ReadThroughFactory(true); }, {}),
};

class RefusedFactories : public ::testing::TestWithParam<SWalkCase>
{
};

TEST_P(RefusedFactories, FailLeavingTheFolderOrDoItAll)
{
    ASSERT_TRUE(Spare("libopenjp2"));
    ExpectCleanWalk(GetParam(), kSampledBlocks);
}

INSTANTIATE_TEST_SUITE_P(Factories, RefusedFactories, ::testing::ValuesIn(kCases), CaseName);

} // namespace
