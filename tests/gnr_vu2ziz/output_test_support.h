// Writing copies of the test documents through IJp2OutputFile, and a format
// writer that forwards to another one, recording what it was given.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "document_test_support.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_vu2ziz/LxJp2OutputFile.h"
#include "mul_imageformat/LxOutputImageFile.h"

namespace lxtest_vu2ziz
{

// Unpadded rows of an image that GetImage gave with padded ones.
inline std::vector<uint8_t> Unpadded(const std::vector<uint8_t>& padded, uint32_t widthBytes,
                                     uint32_t height, uint32_t rowBytes)
{
    // Each output row is the first rowBytes of the matching padded row of widthBytes, and the
    // padding past them is dropped. For example, widthBytes 16, rowBytes 15 and height 4 give 60
    // bytes out of 64. rowBytes must not exceed widthBytes, or the copy reads into the next row.
    std::vector<uint8_t> out(size_t(rowBytes) * height);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&out[size_t(y) * rowBytes], &padded[size_t(y) * widthBytes], rowBytes);
    return out;
}

// Writes every image of source into output (size and depth of image 0),
// calling before(seq) ahead of each; false at the first failure.
inline bool CopyImages(IJp2InputFile* source, IJp2OutputFile* output,
                       const std::function<void(uint32_t)>& before = nullptr)
{
    // The output is sized and given its depth once, from image 0. Each image is then read with its
    // own info and written unpadded.
    uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
    if (!source->GetImageInfo(0, &w, &wb, &h, &comps, &bits) || !output->SetImageInfo(w, h, bits))
        return false;
    for (uint32_t seq = 0; seq < source->GetImageCount(); ++seq) {
        if (!source->GetImageInfo(seq, &w, &wb, &h, &comps, &bits))
            return false;
        // The buffer is widthBytes × height, the padded size that GetImage fills.
        std::vector<uint8_t> image(size_t(wb) * h);
        if (!source->GetImage(seq, image.data()))
            return false;
        // This is the packed row length: bytes per sample rounded up from bits, times components,
        // times width. For example, 12 bits, 3 components and width 5 give (12+7)/8 = 2, then 2 ×
        // 3 × 5 = 30 bytes.
        const uint32_t row = (bits + 7) / 8 * comps * w;
        // before runs once the image has been read and before it is written, so a caller can act
        // between frames.
        if (before)
            before(seq);
        if (!output->WriteImage(seq, Unpadded(image, wb, h, row).data()))
            return false;
    }
    return true;
}

// A folder in /tmp that every user can reach (the test program's own
// temporary folder is its user's alone), removed at the end.
class SharedTempDir
{
  public:
    // mkdtemp replaces the X's of pattern in place and creates the folder with mode 0700. chmod
    // 0755 then lets other users read and list it. If either call fails, m_path stays empty.
    SharedTempDir()
    {
        std::string pattern = "/tmp/t-XXXXXX";
        if (mkdtemp(pattern.data()) && chmod(pattern.c_str(), 0755) == 0)
            m_path = pattern;
    }
    ~SharedTempDir()
    {
        // The error_code overload keeps remove_all from throwing in the destructor, and a failure
        // to remove is ignored.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // Copying is deleted so that only one object removes the folder.
    SharedTempDir(const SharedTempDir&) = delete;
    SharedTempDir& operator=(const SharedTempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Reads the whole file in binary. A file that cannot be opened yields no characters, so the result
// is an empty vector.
inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// Creates or truncates to and writes the bytes of from into it. Stream errors are not reported.
inline void CopyFile(const std::string& from, const std::string& to)
{
    const std::vector<uint8_t> bytes = FileBytes(from);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The file names in the folder, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // directory_iterator yields entries in no set order, so the names are sorted. It throws if the
    // folder cannot be read.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The first frames of copy show the images of source.
inline void ExpectSameImages(IJp2InputFile* source, IJp2InputFile* copy, uint32_t images)
{
    // An ASSERT in a void helper returns from this helper only, so the calling test carries on
    // after a failure here.
    ASSERT_LE(images, copy->GetImageCount());
    for (uint32_t seq = 0; seq < images; ++seq) {
        SCOPED_TRACE("image " + std::to_string(seq));
        uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
        ASSERT_TRUE(source->GetImageInfo(seq, &w, &wb, &h, &comps, &bits));
        // Both buffers take the source's padded size for image seq, so copy must have the same
        // widthBytes and height for that image.
        std::vector<uint8_t> a(size_t(wb) * h), b(size_t(wb) * h);
        ASSERT_TRUE(source->GetImage(seq, a.data()));
        ASSERT_TRUE(copy->GetImage(seq, b.data()));
        // Whole padded buffers are compared, so padding bytes count too. Both buffers start zeroed
        // by the vector.
        ASSERT_TRUE(a == b);
    }
}

// Forwards to the inner writer, recording the attributes, the frames whose
// data was set (and their bytes) and the time each frame's metadata carried.
class CRecordingWriter : public ILxOutputImageFile
{
  public:
    // Takes its own reference on inner and drops it in the destructor, so the inner writer lives
    // at least as long as this wrapper.
    explicit CRecordingWriter(ILxOutputImageFile* inner) : m_inner(inner) { m_inner->AddRef(); }
    ~CRecordingWriter() override { m_inner->Release(); }

    SLxImageAttributes attributes{};
    std::vector<uint32_t> framesWritten;
    // Each entry copies uiWidthBytes × uiHeight bytes according to the recorded attributes.
    // SetImageAttributes must therefore come before SetImageData, because until then both are zero
    // and each entry is empty.
    std::vector<std::vector<uint8_t>> frameBytes; // rows of attributes.uiWidthBytes
    std::vector<std::pair<uint32_t, double>> metadataTimes;

    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        // The wrapper starts with no reference, so its creator AddRefs it first. The Release that
        // brings the count to zero deletes it.
        const uint32_t left = m_refs ? --m_refs : 0;
        if (left == 0)
            delete this;
        return left;
    }
    int Close() override { return m_inner->Close(); }
    int Abort() override { return m_inner->Abort(); }
    int DiscardLastFrames(uint32_t n) override { return m_inner->DiscardLastFrames(n); }
    ILxImageFormat* GetImageFormat() override { return m_inner->GetImageFormat(); }
    int SetImageMetadata(uint32_t seq, const SLxPictureMetadata& md, uint32_t r) override
    {
        // The seq and time are recorded before forwarding, so a call the inner writer refuses is
        // recorded as well.
        metadataTimes.emplace_back(seq, md.dTimeMSec);
        return m_inner->SetImageMetadata(seq, md, r);
    }
    int SetExperiment(const SLxExperiment& e, const CLxVariant* v) override
    {
        return m_inner->SetExperiment(e, v);
    }
    int SetEvents(const SLxExperimentRecord& e, uint32_t r) override
    {
        return m_inner->SetEvents(e, r);
    }
    int Unsupported10(uint32_t v) override { return m_inner->Unsupported10(v); }
    int SetImageBinary(const uint8_t* b) override { return m_inner->SetImageBinary(b); }
    int SetImageAttributes(const SLxImageAttributes& a) override
    {
        attributes = a;
        return m_inner->SetImageAttributes(a);
    }
    int SetCalibration(uint32_t s, double c, double a, bool v, const CLxStringW& o) override
    {
        return m_inner->SetCalibration(s, c, a, v, o);
    }
    int SetAcqTime(double t) override { return m_inner->SetAcqTime(t); }
    int SetReportObjectsSeq(uint32_t s, const CLxStringW& o) override
    {
        return m_inner->SetReportObjectsSeq(s, o);
    }
    int SetReportObjects(const CLxStringW& o) override { return m_inner->SetReportObjects(o); }
    int SetTextInfo(const SLxImageTextInfo& t) override { return m_inner->SetTextInfo(t); }
    int Unsupported18(uint32_t v) override { return m_inner->Unsupported18(v); }
    int SetImageDataFirst(const void* b, LX_PFN_PROGRESS p, void* c) override
    {
        // Goes through the recording SetImageData as frame 0, so a first frame set this way is
        // recorded too.
        return SetImageData(0, b, p, c);
    }
    int SetImageData(uint32_t seq, const void* b, LX_PFN_PROGRESS p, void* c) override
    {
        // The frame is recorded before forwarding, whatever the inner writer then returns.
        framesWritten.push_back(seq);
        const auto* bytes = static_cast<const uint8_t*>(b);
        frameBytes.emplace_back(bytes,
                                bytes + size_t(attributes.uiWidthBytes) * attributes.uiHeight);
        return m_inner->SetImageData(seq, b, p, c);
    }
    int SetImageTileFirst(int32_t x, int32_t y, const void* b, LX_PFN_PROGRESS p, void* c) override
    {
        return m_inner->SetImageTileFirst(x, y, b, p, c);
    }
    int SetImageTile(uint32_t s, int32_t x, int32_t y, const void* b, LX_PFN_PROGRESS p,
                     void* c) override
    {
        return m_inner->SetImageTile(s, x, y, b, p, c);
    }
    int SetUnknownData(ILxImageUnknownData* k) override { return m_inner->SetUnknownData(k); }
    int SetCustomData(const char16_t* n, const void* d, uint32_t s) override
    {
        return m_inner->SetCustomData(n, d, s);
    }
    int SetCustomDataSeq(const char16_t* n, uint32_t q, const void* d, uint32_t s) override
    {
        return m_inner->SetCustomDataSeq(n, q, d, s);
    }
    int SetCustomDataVar(const char16_t* n, const CLxVariant& d) override
    {
        return m_inner->SetCustomDataVar(n, d);
    }
    int SetCustomDataVarSeq(const char16_t* n, uint32_t s, const CLxVariant& d) override
    {
        return m_inner->SetCustomDataVarSeq(n, s, d);
    }
    int CreateInputFile(uint32_t s, ILxInputImageFile** r, uintptr_t e) override
    {
        return m_inner->CreateInputFile(s, r, e);
    }

  private:
    ILxOutputImageFile* m_inner;
    uint32_t m_refs = 0;
};

} // namespace lxtest_vu2ziz
