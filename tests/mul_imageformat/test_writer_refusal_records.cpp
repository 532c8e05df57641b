// Every call a writer refuses for its arguments or their order leaves a log
// record naming the file and why, as the writer interface promises: a null
// frame buffer, a row stride shorter than a row, a frame before the
// attributes, a frame or tile out of order, a custom item without a name
// or bytes, a null binary layer or keeper, a nameless custom variant, a
// reader without a place, a QX2 tile once gave their status and nothing in
// the log. And an empty path makes no
// writer: the QX2 factory once gave one that left a hidden temporary file
// in the current folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "test_support.h"
#include "w32_system/debugging/log_sandbox.h"

namespace
{

// Checks that each writer call refused for its arguments or their order returns the status its
// table row expects and leaves a log line holding both the file's path and a reason phrase. Each
// row runs on a fresh QX2 or JPEG 2000 writer, in its own temporary folder and log sandbox. The
// helper functions build the refused call, setting plain or tiled attributes first where the
// refusal needs them. A second test makes each factory run on an empty path from inside an empty
// folder, and expects no writer, a record and no file.
constexpr uint32_t kWidth = 16, kHeight = 8;

// One 16 x 8 frame of a single 8-bit component, with a row stride of 16 bytes (one byte per
// pixel), so every call after it has a valid layout to refuse against.
SLxImageAttributes Attributes()
{
    SLxImageAttributes a{};
    a.uiWidth = kWidth;
    a.uiWidthBytes = kWidth;
    a.uiHeight = kHeight;
    a.uiComp = 1;
    a.uiBpcInMemory = a.uiBpcSignificant = 8;
    a.eCompression = LX_COMPRESSION_LOSSLESS;
    return a;
}

// 16 * 8 = 128 bytes, exactly one frame at the stride that Attributes sets.
const std::vector<uint8_t> kFrame(kWidth* kHeight, 0x42);
const char16_t kName[] = u"Stimulus";
const uint8_t kBytes[] = {1, 2, 3};

// The line of the log that names path and holds what, if any.
bool Logged(const std::string& log, const std::string& path, const char* what)
{
    // Only lines that hold the path are searched, so a reason logged without the file's path does
    // not count as a record.
    for (const std::string& line : LogSandbox::linesWith(log, path))
        if (line.find(what) != std::string::npos)
            return true;
    return false;
}

// One row of the table: jp2 picks the factory, call runs on a writer fresh from that factory, and
// why is the phrase the record must hold.
struct SRefusal {
    const char* name;
    bool jp2;
    // The refused call on a new writer: its status.
    std::function<int(ILxOutputImageFile&)> call;
    int status;
    const char* why; // what the record says
};

int WithAttributes(ILxOutputImageFile& w, const std::function<int(ILxOutputImageFile&)>& then)
{
    const int set = w.SetImageAttributes(Attributes());
    // A failing setup step is shifted by 1000, so a rejected SetImageAttributes returning -4 gives
    // 996. It can then never equal an expected refusal status, and the failure reads as a broken
    // setup.
    return set != 0 ? 1000 + set : then(w);
}

int NullFrame(ILxOutputImageFile& w)
{
    return WithAttributes(
        w, [](ILxOutputImageFile& o) { return o.SetImageData(0, nullptr, nullptr, nullptr); });
}

int NullFirstFrame(ILxOutputImageFile& w)
{
    return WithAttributes(
        w, [](ILxOutputImageFile& o) { return o.SetImageDataFirst(nullptr, nullptr, nullptr); });
}

int ShortStride(ILxOutputImageFile& w)
{
    SLxImageAttributes a = Attributes();
    // A stride of 15 for rows of 16 one-byte pixels; the attributes may be accepted, and the
    // refusal expected is of the frame, or of the attributes themselves if the writer checks them
    // there.
    a.uiWidthBytes = kWidth - 1;
    const int set = w.SetImageAttributes(a);
    return set != 0 ? 1000 + set : w.SetImageData(0, kFrame.data(), nullptr, nullptr);
}

int FrameFirst(ILxOutputImageFile& w)
{
    return w.SetImageData(0, kFrame.data(), nullptr, nullptr);
}

int FrameSkipped(ILxOutputImageFile& w)
{
    return WithAttributes(w, [](ILxOutputImageFile& o) {
        const int first = o.SetImageData(0, kFrame.data(), nullptr, nullptr);
        // Frame 2 straight after frame 0 skips frame 1.
        return first != 0 ? 1000 + first : o.SetImageData(2, kFrame.data(), nullptr, nullptr);
    });
}

// Attributes of two 8 x 8 tiles a frame.
int WithTiles(ILxOutputImageFile& w, const std::function<int(ILxOutputImageFile&)>& then)
{
    SLxImageAttributes a = Attributes();
    // 8 x 8 tiles in a 16 x 8 frame: two tiles, at x 0 and 1, both at y 0.
    a.uiTileWidth = a.uiTileHeight = kHeight;
    const int set = w.SetImageAttributes(a);
    return set != 0 ? 1000 + set : then(w);
}

int TileSkipped(ILxOutputImageFile& w)
{
    return WithTiles(w, [](ILxOutputImageFile& o) {
        // Tile (1, 0) is given before tile (0, 0), which is next.
        return o.SetImageTile(0, 1, 0, kFrame.data(), nullptr, nullptr);
    });
}

int TileAfterTheLast(ILxOutputImageFile& w)
{
    return WithTiles(w, [](ILxOutputImageFile& o) {
        for (const int32_t x : {0, 1}) {
            const int tile = o.SetImageTile(0, x, 0, kFrame.data(), nullptr, nullptr);
            if (tile != 0)
                return 1000 + tile;
        }
        // After tiles 0 and 1 frame 0 is complete, so tile (0, 0) of that frame again is past its
        // last tile.
        return o.SetImageTile(0, 0, 0, kFrame.data(), nullptr, nullptr);
    });
}

int FrameWhileTilesMissing(ILxOutputImageFile& w)
{
    return WithTiles(w, [](ILxOutputImageFile& o) {
        const int tile = o.SetImageTile(0, 0, 0, kFrame.data(), nullptr, nullptr);
        // Frame 1 is given while tile (1, 0) of frame 0 is still missing.
        return tile != 0 ? 1000 + tile : o.SetImageData(1, kFrame.data(), nullptr, nullptr);
    });
}

int CustomWithoutName(ILxOutputImageFile& w)
{
    return w.SetCustomData(nullptr, kBytes, sizeof kBytes);
}

int CustomWithoutData(ILxOutputImageFile& w)
{
    // A nonzero size with no bytes behind it.
    return w.SetCustomData(kName, nullptr, sizeof kBytes);
}

int BinaryNull(ILxOutputImageFile& w)
{
    return WithAttributes(w, [](ILxOutputImageFile& o) { return o.SetImageBinary(nullptr); });
}

int BinaryFirst(ILxOutputImageFile& w)
{
    // The layer is given before any attributes, so the expected reason is the missing attributes
    // and not the layer.
    return w.SetImageBinary(kBytes);
}

int NoKeeper(ILxOutputImageFile& w)
{
    return w.SetUnknownData(nullptr);
}

int VariantWithoutName(ILxOutputImageFile& w)
{
    return w.SetCustomDataVar(nullptr, CLxVariant(1.0, CLxStringW(u"v")));
}

int FrameVariantWithoutName(ILxOutputImageFile& w)
{
    // An empty name, unlike the null name of VariantWithoutName.
    return w.SetCustomDataVarSeq(u"", 0, CLxVariant(1.0, CLxStringW(u"v")));
}

int ReaderWithoutPlace(ILxOutputImageFile& w)
{
    return w.CreateInputFile(0, nullptr, 0);
}

int QX2Tile(ILxOutputImageFile& w)
{
    return WithAttributes(w, [](ILxOutputImageFile& o) {
        return o.SetImageTile(0, 0, 0, kFrame.data(), nullptr, nullptr);
    });
}

int CalibrationPastChunks(ILxOutputImageFile& w)
{
    return w.SetCalibration(20000000, 0.5, 1.0, true, CLxStringW());
}

int DiscardNothingHeld(ILxOutputImageFile& w)
{
    // The attributes are set but no frame is stored, so there is nothing to discard.
    return WithAttributes(w, [](ILxOutputImageFile& o) { return o.DiscardLastFrames(1); });
}

// The JPEG 2000 ordering refusals expect their own statuses (-1503 to -1505) and the QX2 tile -2.
// Every other row expects -4. Most refusals appear once per format so both writers are held to the
// same record.
const SRefusal kRefusals[] = {
    {"QX2 null frame buffer", false, NullFrame, -4, "no frame buffer"},
    {"JPEG 2000 null frame buffer", true, NullFrame, -4, "no frame buffer"},
    {"QX2 SetImageDataFirst(nullptr)", false, NullFirstFrame, -4, "no frame buffer"},
    {"JPEG 2000 SetImageDataFirst(nullptr)", true, NullFirstFrame, -4, "no frame buffer"},
    {"QX2 row stride shorter than a row", false, ShortStride, -4, "shorter than a row"},
    {"JPEG 2000 row stride shorter than a row", true, ShortStride, -4, "shorter than a row"},
    {"QX2 frame before the attributes", false, FrameFirst, -4, "no image attributes"},
    {"JPEG 2000 frame before the attributes", true, FrameFirst, -4, "no image attributes"},
    {"JPEG 2000 frame out of order", true, FrameSkipped, -1503, "in order"},
    {"JPEG 2000 tile out of order", true, TileSkipped, -1504, "the next one is (0, 0)"},
    {"JPEG 2000 tile after the frame's last", true, TileAfterTheLast, -1504, "every tile"},
    {"JPEG 2000 frame while tiles are missing", true, FrameWhileTilesMissing, -1505,
     "still missing"},
    {"QX2 custom bytes without a name", false, CustomWithoutName, -4, "no name"},
    {"JPEG 2000 custom bytes without a name", true, CustomWithoutName, -4, "no name"},
    {"QX2 custom bytes without data", false, CustomWithoutData, -4, "no data"},
    {"JPEG 2000 custom bytes without data", true, CustomWithoutData, -4, "no data"},
    {"QX2 binary layer null", false, BinaryNull, -4, "no layer"},
    {"JPEG 2000 binary layer null", true, BinaryNull, -4, "no layer"},
    {"QX2 binary layer before the attributes", false, BinaryFirst, -4, "no image attributes"},
    {"JPEG 2000 binary layer before the attributes", true, BinaryFirst, -4, "no image attributes"},
    {"QX2 foreign items without a keeper", false, NoKeeper, -4, "no keeper"},
    {"JPEG 2000 foreign items without a keeper", true, NoKeeper, -4, "no keeper"},
    {"QX2 custom variant without a name", false, VariantWithoutName, -4, "no name"},
    {"JPEG 2000 custom variant without a name", true, VariantWithoutName, -4, "no name"},
    {"QX2 frame custom variant without a name", false, FrameVariantWithoutName, -4, "no name"},
    {"JPEG 2000 frame custom variant without a name", true, FrameVariantWithoutName, -4, "no name"},
    {"QX2 reader without a place", false, ReaderWithoutPlace, -4, "no place for the reader"},
    {"JPEG 2000 reader without a place", true, ReaderWithoutPlace, -4, "no place for the reader"},
    {"QX2 tile", false, QX2Tile, -2, "stores frames whole"},
    {"QX2 calibration of a frame no chunk names", false, CalibrationPastChunks, -4,
     "no chunk can name"},
    {"JPEG 2000 discard without a frame", true, DiscardNothingHeld, -4, "holds 0 frames"},
};

TEST(WriterRefusalRecords, EachRefusalNamesTheFileAndWhy)
{
    for (const SRefusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        LogSandbox log;
        ScopedTempDir dir;
        const std::string path = (dir.path() / (r.jp2 ? "doc.jp2" : "doc.qx2")).string();
        const std::u16string wide = U16(path.c_str());
        ILxOutputImageFile* w = r.jp2 ? LX_CreateJp2OutputFile(wide.c_str())
                                      : LX_CreateQx2OutputFile(wide.c_str(), false);
        ASSERT_NE(nullptr, w);
        // The reference taken here is given back by the Release below.
        w->AddRef();
        EXPECT_EQ(r.status, r.call(*w));
        // Abort ends the writer without a Close, and the log is read only after Release, so any
        // record made while ending counts too.
        w->Abort();
        w->Release();
        const std::string text = log.logText();
        EXPECT_TRUE(Logged(text, path, r.why)) << text;
    }
}

// A writer of no path: null with a record, and nothing made in the current
// folder, from both factories.
TEST(WriterRefusalRecords, AnEmptyPathMakesNoWriter)
{
    ScopedTempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // Working from an empty temporary folder makes any file that a factory creates relative to the
    // empty path show up in is_empty below. Only EXPECT checks follow, so the old folder is always
    // restored.
    std::filesystem::current_path(dir.path());
    for (const bool jp2 : {false, true}) {
        SCOPED_TRACE(jp2 ? "JPEG 2000" : "QX2");
        LogSandbox log;
        ILxOutputImageFile* w =
            jp2 ? LX_CreateJp2OutputFile(u"") : LX_CreateQx2OutputFile(u"", false);
        EXPECT_EQ(nullptr, w);
        // A writer given wrongly is still released, so the test goes on to check the folder and
        // the other factory.
        if (w) {
            w->AddRef();
            w->Release();
        }
        const std::string text = log.logText();
        EXPECT_FALSE(LogSandbox::linesWith(text, "no path was given").empty()) << text;
        // Checked inside the loop, so a file left behind is reported under the trace of the
        // factory that made it.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    std::filesystem::current_path(before);
}

} // namespace
