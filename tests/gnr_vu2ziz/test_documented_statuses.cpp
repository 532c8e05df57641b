// What the headers and the README's status table promise a new user, each
// format alike: a document written without picture metadata opens, an
// uncalibrated frame reads back as the headers say, Abort keeps or removes
// the document, tiles of a frame the format stores by component are refused
// with the reason in the log, and null channel flags of the measurement
// mean every component.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_picture/measure/measure_fixture.h"
#include "gnr_system/string/LxString.h"
#include "gnr_vu2ziz/document_test_support.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace lxtest_vu2ziz;

namespace
{

// One reference of a format writer or reader.
template <class T> struct Held {
    // Adds one reference to whatever was made, and reset or the destructor releases it. A null
    // made leaves p null, and the object then tests false.
    explicit Held(T* made) : p(made)
    {
        if (p)
            p->AddRef();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { reset(); }
    // reset releases early and nulls p, so the destructor that follows releases nothing a second
    // time.
    void reset()
    {
        if (p)
            p->Release();
        p = nullptr;
    }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    T* p;
};

// The formats, and what each gives where they differ.
struct FormatCase {
    const char* name;
    // LX_CreateJp2OutputFile fits this signature directly, while the qx2 entry is a lambda that
    // supplies false as the second argument.
    ILxOutputImageFile* (*writer)(const char16_t* path);
    ILxInputImageFile* (*reader)(const char16_t* path);
    // 0 for qx2 and -1514 for jp2, as listed in kFormats.
    int uncalibrated; // the format reader's GetCalibration of an uncalibrated frame
};

const FormatCase kFormats[] = {
    {"qx2", [](const char16_t* p) { return LX_CreateQx2OutputFile(p, false); },
     LX_CreateQx2InputFile, 0},
    {"jp2", LX_CreateJp2OutputFile, LX_CreateJp2InputFile, -1514},
};

// A one-component frame of 8 bits is 8 × 6 = 48 bytes.
constexpr uint32_t kWidth = 8, kHeight = 6;

// Rows are packed: uiWidthBytes is width × components, for example 8 × 2 = 16. A nonzero tileWidth
// gives tiles of full height, so kWidth / 2 makes two tiles side by side.
SLxImageAttributes Attributes(uint32_t components, uint32_t tileWidth = 0)
{
    SLxImageAttributes a{};
    a.uiWidth = kWidth;
    a.uiHeight = kHeight;
    a.uiComp = components;
    a.uiWidthBytes = kWidth * components;
    a.uiBpcInMemory = 8;
    a.uiBpcSignificant = 8;
    a.uiTileWidth = tileWidth;
    a.uiTileHeight = tileWidth ? kHeight : 0;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    return a;
}

// Sample i of frame f is f × 40 + i, truncated to a byte. For example, frame 1 sample 47 is 87.
// Frame 0 holds 0 to 47 and frame 1 holds 40 to 87, so the two frames differ at every sample.
std::vector<uint8_t> Frame(uint32_t f)
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(f * 40 + i);
    return pixels;
}

// Writes two one-component frames, with or without picture metadata.
int WriteTwoFrames(const FormatCase& format, const std::u16string& path,
                   const SLxPictureMetadata* metadata)
{
    // -9999 marks that no writer could be made, kept apart from any status the writer returns.
    Held<ILxOutputImageFile> w(format.writer(path.c_str()));
    if (!w)
        return -9999;
    // Stops at the first nonzero status and returns it. Metadata, when given, is set ahead of each
    // frame's data, and Close is reached only when every step returned 0.
    int status = w->SetImageAttributes(Attributes(1));
    for (uint32_t f = 0; status == 0 && f < 2; ++f) {
        if (metadata)
            status = w->SetImageMetadata(f, *metadata, 0);
        if (status == 0)
            status = w->SetImageData(f, Frame(f).data(), nullptr, nullptr);
    }
    return status != 0 ? status : w->Close();
}

TEST(DocumentedStatuses, ADocumentWrittenWithoutPictureMetadataOpensWithTheDefaults)
{
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.name);
        ScopedTempDir dir;
        const std::u16string path = dir.u16(std::string("plain.") + format.name);
        ASSERT_EQ(0, WriteTwoFrames(format, path, nullptr));
        // The file is read back through the document interface, not through the format reader.
        Document doc(CreateJp2InputFile(path.c_str()));
        ASSERT_TRUE(doc);
        ASSERT_EQ(2u, doc->GetImageCount());
        for (uint32_t seq = 0; seq < 2; ++seq) {
            uint32_t width, widthBytes, height, components, bits;
            ASSERT_TRUE(doc->GetImageInfo(seq, &width, &widthBytes, &height, &components, &bits));
            EXPECT_EQ(kWidth, width);
            EXPECT_EQ(1u, components);
            std::vector<uint8_t> pixels(size_t(widthBytes) * height);
            ASSERT_TRUE(doc->GetImage(seq, pixels.data()));
            EXPECT_EQ(Frame(seq), pixels);
            // Both values start at -1, so a call that leaves them untouched fails the checks
            // below.
            double calibration = -1, aspect = -1;
            EXPECT_TRUE(doc->GetCalibration(seq, &calibration, &aspect));
            EXPECT_EQ(0.0, calibration);
            // One channel "Mono", modality 0, at 0.0: what the README's
            // reading program needs of every image.
            double wavelength = -1, x = -1, y = -1, z = -1;
            // Holds 15 characters plus the terminator, matching the 15 passed to GetWavelength.
            char16_t name[16] = {};
            uint8_t r, g, b;
            EXPECT_TRUE(doc->GetWavelength(seq, &wavelength, name, 15, &r, &g, &b));
            EXPECT_EQ(u"Mono", std::u16string(name));
            uint32_t modality = 99;
            EXPECT_TRUE(doc->GetModality(seq, &modality));
            EXPECT_EQ(0u, modality);
            EXPECT_TRUE(doc->GetPosition(seq, &x, &y, &z));
            EXPECT_EQ(0.0, x);
            EXPECT_EQ(0.0, y);
            EXPECT_EQ(0.0, z);
        }
    }
}

TEST(DocumentedStatuses, AnUncalibratedFrameReadsBackAsEachHeaderSays)
{
    SLxPictureMetadata md;
    md.SetToDefault();
    md.bCalibrated = false;
    // If a reader ignored bCalibrated, the frame would read back 0.5 and fail the check for 0.0.
    md.dCalibration = 0.5; // not marked calibrated: not a calibration
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.name);
        ScopedTempDir dir;
        const std::u16string path = dir.u16(std::string("uncalibrated.") + format.name);
        ASSERT_EQ(0, WriteTwoFrames(format, path, &md));
        Held<ILxInputImageFile> reader(format.reader(path.c_str()));
        ASSERT_TRUE(reader);
        double calibration = -1, aspect = -1;
        CLxStringW objective(u"left as it was");
        // The format reader expects aspect 1.0, while the document interface below reads 0.0 for
        // the same file.
        EXPECT_EQ(format.uncalibrated, reader->GetCalibration(0, calibration, aspect, objective));
        EXPECT_EQ(0.0, calibration);
        EXPECT_EQ(1.0, aspect);
        // Released before the file is opened again, so only one reader holds it at a time.
        reader.reset();
        Document doc(CreateJp2InputFile(path.c_str()));
        ASSERT_TRUE(doc);
        calibration = aspect = -1;
        EXPECT_TRUE(doc->GetCalibration(1, &calibration, &aspect));
        EXPECT_EQ(0.0, calibration);
        EXPECT_EQ(0.0, aspect);
    }
}

TEST(DocumentedStatuses, AbortLeavesNoDocumentInEitherFormat)
{
    for (const FormatCase& format : kFormats) {
        SCOPED_TRACE(format.name);
        ScopedTempDir dir;
        const std::u16string path = dir.u16(std::string("aborted.") + format.name);
        {
            Held<ILxOutputImageFile> w(format.writer(path.c_str()));
            ASSERT_TRUE(w);
            ASSERT_EQ(0, w->SetImageAttributes(Attributes(1)));
            ASSERT_EQ(0, w->SetImageData(0, Frame(0).data(), nullptr, nullptr));
            EXPECT_EQ(0, w->Abort());
        }
        const std::filesystem::path file(dir.path() / (std::string("aborted.") + format.name));
        EXPECT_FALSE(std::filesystem::exists(file));
        Document doc(CreateJp2InputFile(path.c_str()));
        EXPECT_FALSE(doc);
        // The folder is empty, so Abort left no partial or temporary file under another name
        // either.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// JPEG 2000 stores a frame of 2 or 4 components one codestream a component:
// every tile is refused, not the first only, and Close names why nothing
// was stored.
TEST(DocumentedStatuses, TilesOfAJpeg2000FrameOfTwoOrFourComponentsAreRefusedWithTheReason)
{
    for (const uint32_t components : {2u, 4u}) {
        SCOPED_TRACE(components);
        LogSandbox log;
        ScopedTempDir dir;
        const std::u16string path = dir.u16("tiles.jp2");
        {
            Held<ILxOutputImageFile> w(LX_CreateJp2OutputFile(path.c_str()));
            ASSERT_TRUE(w);
            // A tile width of kWidth / 2 = 4 at full height makes two tiles per frame, at tile
            // columns 0 and 1.
            ASSERT_EQ(0, w->SetImageAttributes(Attributes(components, kWidth / 2)));
            // One tile is 4 × components × 6 bytes, for example 96 bytes for 4 components.
            const std::vector<uint8_t> tile(size_t(kWidth / 2) * components * kHeight, 7);
            // Both tiles must return -2, so the second tile is checked as well as the first.
            EXPECT_EQ(-2, w->SetImageTile(0, 0, 0, tile.data(), nullptr, nullptr));
            EXPECT_EQ(-2, w->SetImageTile(0, 1, 0, tile.data(), nullptr, nullptr));
            // Close returns -9 and leaves no file, since no frame was stored.
            EXPECT_EQ(-9, w->Close());
        }
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "tiles.jp2"));
        const std::string text = log.logText();
        const std::string n = std::to_string(components);
        EXPECT_NE(std::string::npos,
                  text.find("SetImageTile of frame 0 refused: a frame of " + n + " components"))
            << text;
        EXPECT_NE(std::string::npos, text.find("Close has no document to finish: no frame was "
                                               "stored (the tiles of a frame of " +
                                               n + " components were refused"))
            << text;
        // The refusal must not be reported as a file held by another writer.
        EXPECT_EQ(std::string::npos, text.find("held by another writer")) << text;
    }
}

// An intensity picture of any component count over the field's pixels.
struct Intensity {
    // Reinit sizes the buffer for width × height at the given bits and components. Each sample is
    // 1000 + 37x + 211y, where x counts samples along the row, so at 8 bits it is truncated to a
    // byte.
    Intensity(uint32_t width, uint32_t height, uint32_t bits, uint32_t components)
    {
        CLxPicBufAPI::Init(&pic);
        CLxPicBufAPI::Reinit(&pic, width, height, 0, bits, components, true);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width * components; ++x) {
                uint8_t* line = static_cast<uint8_t*>(pic.pData) + size_t(y) * pic.uiWidthBytes;
                const uint32_t v = 1000 + 37 * x + 211 * y;
                if (bits > 8)
                    reinterpret_cast<uint16_t*>(line)[x] = uint16_t(v);
                else
                    line[x] = uint8_t(v);
            }
    }
    ~Intensity() { CLxPicBufAPI::Free(&pic); }
    Intensity(const Intensity&) = delete;
    Intensity& operator=(const Intensity&) = delete;
    uint32_t at(uint32_t x, uint32_t y, uint32_t c) const
    {
        const uint8_t* line = static_cast<const uint8_t*>(pic.pData) + size_t(y) * pic.uiWidthBytes;
        // Components are interleaved, so component c of pixel x sits at x × components + c.
        const uint32_t i = x * pic.uiComps + c;
        return pic.uiBpc > 8 ? reinterpret_cast<const uint16_t*>(line)[i] : line[i];
    }
    SLxPicBuf pic;
};

// Measures the field's one object over intensity and expects exactly one object. It returns the
// features, or nothing when the count is not 1, so the caller's size check fails.
std::vector<double> MeasureOneObject(MeasureField& field, const SLxPicBuf* intensity,
                                     const uint32_t* flags)
{
    SLxObjectData data;
    EXPECT_EQ(1,
              CLxPicMeasAPI::MeasureAllObjects(intensity, field.bits.get(), false, nullptr, false,
                                               nullptr, 1.0, 0, 0, 0, nullptr, 0, 0, 0, 0x8, &data,
                                               nullptr, flags, nullptr, nullptr, nullptr, nullptr));
    if (data.uiCount != 1)
        return {};
    return std::vector<double>(data.pFeatures, data.pFeatures + LX_OBJECT_FEATURES);
}

// Null flags measure as the flags that mark every component (a grey one as
// red, green and blue; three as blue, green, red), against a plain mean.
TEST(DocumentedStatuses, NullChannelFlagsMeasureEveryComponent)
{
    const struct {
        uint32_t bits, components;
        std::vector<uint32_t> everyComponent;
    } cases[] = {
        {16, 1, {0x1F}},
        {8, 1, {0x1F}},
        {16, 3, {0x1C, 0x1A, 0x19}},
        {8, 2, {0x18, 0x18}},
    };
    // The eight '#' cells form the single object that is measured.
    const Rows drawing = {"......", ".###..", ".####.", "..#...", "......"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.components));
        MeasureField field(drawing);
        Intensity intensity(field.width, field.height, c.bits, c.components);
        double sum = 0, last = 0;
        uint32_t n = 0;
        // The expected values are computed directly over the '#' pixels: the per-pixel mean of the
        // components, and the last component alone.
        for (uint32_t y = 0; y < field.height; ++y)
            for (uint32_t x = 0; x < field.width; ++x) {
                if (drawing[y][x] != '#')
                    continue;
                uint32_t v = 0;
                for (uint32_t k = 0; k < c.components; ++k)
                    v += intensity.at(x, y, k);
                sum += double(v) / c.components;
                last += intensity.at(x, y, c.components - 1);
                ++n;
            }
        const std::vector<double> unflagged = MeasureOneObject(field, &intensity.pic, nullptr);
        ASSERT_EQ(size_t(LX_OBJECT_FEATURES), unflagged.size());
        // Feature 25 must equal the mean over the object of each pixel's component mean.
        EXPECT_NEAR(sum / n, unflagged[25], 1e-9) << "mean intensity";
        EXPECT_GT(unflagged[25], 0.0);
        if (c.components != 2) {
            EXPECT_NEAR(last / n, unflagged[29], 1e-9) << "mean red: the last component";
        }
        // Explicit flags for every component must give exactly the same features as null flags.
        EXPECT_EQ(MeasureOneObject(field, &intensity.pic, c.everyComponent.data()), unflagged);
    }
}

} // namespace
