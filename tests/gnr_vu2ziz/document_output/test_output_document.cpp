// Writing documents through IJp2OutputFile: copies of every test document
// read back the same through both writers, the rules of frames, channels
// and rows, edits, and what is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/documents/merge_fixtures.h"
#include "gnr_metaformats/LxExperiment.h"
#include "gnr_vu2ziz/document_output/LxDocumentOutputFile.h"
#include "gnr_vu2ziz/output_test_support.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "test_support.h"

using namespace lxtest_vu2ziz;

namespace
{

// Holds the one reference of an output document.
struct Output {
    // Takes over the reference that made already carries: no AddRef is done here, so the Release
    // in Close is the only one this wrapper gives back.
    explicit Output(IJp2OutputFile* made) : p(made) {}
    // When CreateJp2OutputFile refuses the path or the source, p stays null, and operator bool
    // lets a test assert on that before using the output.
    Output(const std::u16string& path, IJp2InputFile* source)
        : p(CreateJp2OutputFile(path.c_str(), source))
    {
    }
    // The tests end each Output's block before opening the copy, so the copy is read back only
    // after this release.
    ~Output() { Close(); }
    // Close can be called more than once: p is nulled after its Release, so a later call or the
    // destructor does nothing.
    void Close()
    {
        if (p)
            p->Release();
        p = nullptr;
    }
    IJp2OutputFile* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    // Kept public so tests can hand the raw pointer to CopyImages next to the source's own
    // pointer.
    IJp2OutputFile* p;
};

// Whether the JPEG 2000 writer keeps a document's loops.
bool Jp2WriterKeepsExperiments()
{
    // The probe writes into a temporary directory of its own, so no test's files are touched.
    ScopedTempDir dir;
    ILxOutputImageFile* writer = LX_CreateJp2OutputFile(dir.u16("probe.jp2").c_str());
    if (!writer)
        return false;
    // The reference taken here is given back by the Release below, after Abort.
    writer->AddRef();
    SLxExperiment time;
    SLxExperiment::Init(time, SLxExperiment::eEtTime, false, 2, 0, 0);
    // Only a return of 0 from SetExperiment counts as the writer keeping the loop; a writer that
    // cannot be created counts as not keeping it.
    const int rc = writer->SetExperiment(time, nullptr);
    // Abort rather than a normal finish, since the probe file is never meant to hold images.
    writer->Abort();
    writer->Release();
    return rc == 0;
}

// wb is the row length in bytes, which can exceed w times the sample size, so pixel buffers are
// sized wb * h and indexed y * wb.
struct SImage {
    uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
    std::vector<uint8_t> pixels;
};

// The buffer is filled with 0xEE before GetImage, so bytes the reader leaves untouched still show
// as a difference; a failed read clears the pixels, and a failed GetImageInfo leaves every size at
// 0, so empty pixels always mean no image.
SImage ImageOf(IJp2InputFile* doc, uint32_t seq)
{
    SImage image;
    if (doc->GetImageInfo(seq, &image.w, &image.wb, &image.h, &image.comps, &image.bits)) {
        image.pixels.assign(size_t(image.wb) * image.h, 0xEE);
        if (!doc->GetImage(seq, image.pixels.data()))
            image.pixels.clear();
    }
    return image;
}

// The -7 and 99 starting values stay in place when a getter does not fill its field, so a getter
// failing on both documents still compares equal, while failing on one side only shows as a
// difference.
struct SMetadata {
    double time = -7, x = -7, y = -7, z = -7, calibration = -7, aspect = -7;
    double mag = -7, na = -7, ri = -7, wavelength = -7;
    std::u16string objective, channel;
    uint8_t r = 0, g = 0, b = 0;
    uint32_t modality = 99;
};

// The return values of the getters are ignored except for the two that fill names; those names are
// taken only when their getter succeeds.
SMetadata MetadataOf(IJp2InputFile* doc, uint32_t seq)
{
    SMetadata m;
    // 64 units, of which only 63 are offered to the getters, so the last one stays a terminator.
    char16_t name[64] = {};
    doc->GetTime(seq, &m.time);
    doc->GetPosition(seq, &m.x, &m.y, &m.z);
    doc->GetCalibration(seq, &m.calibration, &m.aspect);
    if (doc->GetObjective(seq, name, 63, &m.mag, &m.na, &m.ri))
        m.objective = name;
    // Cleared between the two names so that a channel name shorter than the objective's name does
    // not pick up its tail.
    std::memset(name, 0, sizeof name);
    if (doc->GetWavelength(seq, &m.wavelength, name, 63, &m.r, &m.g, &m.b))
        m.channel = name;
    doc->GetModality(seq, &m.modality);
    return m;
}

void ExpectSameMetadata(const SMetadata& a, const SMetadata& b)
{
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.calibration, b.calibration);
    EXPECT_EQ(a.aspect, b.aspect);
    EXPECT_EQ(a.objective, b.objective);
    EXPECT_EQ(a.mag, b.mag);
    EXPECT_EQ(a.na, b.na);
    EXPECT_EQ(a.ri, b.ri);
    // NaN never equals itself, so two missing wavelengths are accepted here as the same.
    EXPECT_TRUE(a.wavelength == b.wavelength ||
                (std::isnan(a.wavelength) && std::isnan(b.wavelength)));
    EXPECT_EQ(a.channel, b.channel);
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.g, b.g);
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.modality, b.modality);
}

// Images, loops, sizes and metadata of the copy against the source. Without
// its loops a copy can only keep the images, their times and frame 0's
// metadata.
void ExpectSameDocument(IJp2InputFile* source, IJp2InputFile* copy, bool loops)
{
    // Asserted first because the loop below indexes the copy by the source's image numbers.
    ASSERT_EQ(source->GetImageCount(), copy->GetImageCount());
    if (loops) {
        ASSERT_EQ(source->GetLoopCount(), copy->GetLoopCount());
        for (uint32_t l = 0; l < source->GetLoopCount(); ++l) {
            EXPECT_EQ(source->GetLoopType(l), copy->GetLoopType(l)) << l;
            EXPECT_EQ(source->GetLoopSize(l), copy->GetLoopSize(l)) << l;
        }
    }
    for (uint32_t seq = 0; seq < source->GetImageCount(); ++seq) {
        SCOPED_TRACE("image " + std::to_string(seq));
        const SImage a = ImageOf(source, seq), b = ImageOf(copy, seq);
        EXPECT_EQ(a.w, b.w);
        EXPECT_EQ(a.wb, b.wb);
        EXPECT_EQ(a.h, b.h);
        EXPECT_EQ(a.comps, b.comps);
        EXPECT_EQ(a.bits, b.bits);
        // Without this, a source that fails to read would give two empty vectors that compare
        // equal.
        ASSERT_FALSE(a.pixels.empty());
        ASSERT_TRUE(a.pixels == b.pixels);
        const SMetadata ma = MetadataOf(source, seq), mb = MetadataOf(copy, seq);
        if (loops) {
            ExpectSameMetadata(ma, mb);
        } else {
            // Only time, calibration and objective are compared per image here; the remaining
            // fields are left unchecked when loops are not kept.
            EXPECT_EQ(ma.time, mb.time);
            EXPECT_EQ(ma.calibration, mb.calibration);
            EXPECT_EQ(ma.objective, mb.objective);
        }
    }
}

// Every fixture of both lists is taken, except the two excluded by name.
std::vector<std::string> RoundTripDocuments()
{
    std::vector<std::string> names;
    for (const lxtest_documents::SDocument& d : lxtest_documents::Documents())
        if (std::string(d.name) != "many.qx2")
            names.push_back(d.name);
    // Not the document whose frames cannot be built.
    for (const lxtest_merge::SMergeDocument& d : lxtest_merge::MergeDocuments())
        if (std::string(d.name) != "merge_badwalk.qx2")
            names.push_back(d.name);
    return names;
}

TEST(OutputDocument, EveryDocumentRoundTripsThroughTheQx2Writer)
{
    for (const std::string& name : RoundTripDocuments()) {
        SCOPED_TRACE(name);
        ScopedTempDir dir;
        Document source = OpenFixture(name);
        ASSERT_TRUE(source);
        {
            // The inner block ends the output, and with it the writing, before the copy is opened
            // below.
            Output out(dir.u16("copy.qx2"), source.p);
            ASSERT_TRUE(out);
            ASSERT_TRUE(CopyImages(source.p, out.p));
        }
        Document copy((dir.path() / "copy.qx2").string());
        ASSERT_TRUE(copy);
        ExpectSameDocument(source.p, copy.p, true);
    }
}

TEST(OutputDocument, EveryDocumentRoundTripsThroughTheJpeg2000Writer)
{
    // Probed once for all documents, since the answer depends only on the writer.
    const bool loops = Jp2WriterKeepsExperiments();
    for (const std::string& name : RoundTripDocuments()) {
        SCOPED_TRACE(name);
        // Without its loops the copy shows the channel that no branch
        // acquires as a channel of its own.
        if (!loops && name == "merge_nosource.qx2")
            continue;
        ScopedTempDir dir;
        const std::string path = (dir.path() / "copy.jp2").string();
        // A JPEG 2000 file at the path keeps the output in that format.
        CopyFile(DocumentPath("rgb.jp2"), path);
        // The source is opened after the target has been seeded, so the seeding never touches the
        // source.
        Document source = OpenFixture(name);
        ASSERT_TRUE(source);
        {
            Output out(U16(path.c_str()), source.p);
            ASSERT_TRUE(out);
            ASSERT_TRUE(CopyImages(source.p, out.p));
        }
        ASSERT_EQ(0x6A, FileBytes(path).at(4)); // still "jP  "
        Document copy(path);
        ASSERT_TRUE(copy);
        ExpectSameDocument(source.p, copy.p, loops);
    }
}

TEST(OutputDocument, EditsReadBackAsSet)
{
    // Both writers are checked with the same edits; for the JPEG 2000 target, the file is seeded
    // first, as in the round-trip test.
    for (const char* target : {"copy.qx2", "copy.jp2"}) {
        SCOPED_TRACE(target);
        ScopedTempDir dir;
        const std::string path = (dir.path() / target).string();
        if (std::string(target) == "copy.jp2")
            CopyFile(DocumentPath("spectral.jp2"), path);
        Document source = OpenFixture("spectral.qx2");
        ASSERT_TRUE(source);
        {
            Output out(U16(path.c_str()), source.p);
            ASSERT_TRUE(out);
            // Frame 0's edits before its channels, frame 1's after them.
            ASSERT_TRUE(CopyImages(source.p, out.p, [&](uint32_t seq) {
                if (seq == 0) {
                    EXPECT_TRUE(out->SetCalibration(0, 0.25, 2.0));
                    EXPECT_TRUE(out->SetObjective(1, u"Apo 60x", 60.0, 1.4, 1.518));
                    EXPECT_TRUE(out->SetModality(2, 3));
                    EXPECT_TRUE(out->SetWavelength(0, 488.7, u"GFP", 1, 2, 3));
                    EXPECT_TRUE(out->SetPosition(1, 1.5, 2.5, 3.5));
                }
                if (seq == 3) {
                    EXPECT_TRUE(out->SetTime(4, 12345.0));
                }
            }));
        }
        Document copy(path);
        ASSERT_TRUE(copy);
        SMetadata m = MetadataOf(copy.p, 0);
        EXPECT_EQ(0.25, m.calibration);
        EXPECT_EQ(2.0, m.aspect);
        // The objective was set through seq 1 but reads back for seq 0 as well (below), so it is
        // stored per frame.
        EXPECT_EQ(u"Apo 60x", MetadataOf(copy.p, 1).objective);
        EXPECT_EQ(60.0, m.mag);
        EXPECT_EQ(1.4, m.na);
        EXPECT_EQ(1.518, m.ri);
        EXPECT_EQ(1.5, m.x);
        EXPECT_EQ(2.5, m.y);
        EXPECT_EQ(3.5, m.z);
        // The probe's emission, truncated; name and colour are the channel's.
        EXPECT_EQ(488.0, m.wavelength);
        EXPECT_EQ(u"DAPI", m.channel);
        EXPECT_EQ(0xFF, m.b);
        EXPECT_EQ(3u, MetadataOf(copy.p, 2).modality);
        EXPECT_EQ(12345.0, MetadataOf(copy.p, 3).time);
        // Seq 6 is frame 2, which no edit named: it keeps the fixture's own time, so no edit
        // leaked into another frame.
        EXPECT_EQ(lxtest_documents::FrameTime(2), MetadataOf(copy.p, 6).time);
    }
}

// The output over a recording writer of a new QX2 file.
struct Recorded {
    // Declared first, so the directory outlives the output and writer, which are released in the
    // destructor body.
    ScopedTempDir dir;
    Document source;
    CRecordingWriter* writer = nullptr;
    CJp2OutputFile* out = nullptr;

    // When the fixture or the inner writer cannot be made, writer and out stay null and the
    // destructor releases nothing; each test asserts out is non-null first.
    explicit Recorded(const std::string& name) : source(OpenFixture(name))
    {
        ILxOutputImageFile* inner = LX_CreateQx2OutputFile(dir.u16("out.qx2").c_str(), false);
        if (!source || !inner)
            return;
        // The recording writer wraps the real QX2 writer and exposes framesWritten, frameBytes,
        // metadataTimes and attributes, which the tests inspect instead of reading a file back.
        writer = new CRecordingWriter(inner);
        writer->AddRef();
        // The cast assumes the fixture's document is a CJp2InputFile.
        out = new CJp2OutputFile(writer, static_cast<CJp2InputFile*>(source.p));
    }
    ~Recorded()
    {
        // The output is released before the writer it was built over.
        if (out)
            out->Release();
        if (writer)
            writer->Release();
    }
};

TEST(OutputDocument, ChannelsOfAFrameAreWrittenTogetherAtTheLast)
{
    Recorded r("spectral.qx2");
    ASSERT_NE(nullptr, r.out);
    // 24 samples of 12 bits are kept in 2 bytes each, so a caller row is 48 bytes and a channel
    // image 48 * 10.
    ASSERT_TRUE(r.out->SetImageInfo(24, 10, 12));
    const std::vector<uint8_t> channel(48 * 10, 7);
    // Seq 4 is frame 1, channel 1; nothing reaches the writer until a frame has all three
    // channels.
    EXPECT_TRUE(r.out->WriteImage(4, channel.data())); // frame 1, channel 1 alone
    EXPECT_TRUE(r.writer->framesWritten.empty());
    // Frame 1 stays incomplete: the move to frame 0 says so.
    EXPECT_FALSE(r.out->WriteImage(0, channel.data()));
    EXPECT_TRUE(r.out->WriteImage(1, channel.data()));
    EXPECT_TRUE(r.writer->framesWritten.empty());
    EXPECT_TRUE(r.out->WriteImage(2, channel.data()));
    // Frame 0 is handed on only when its third channel, seq 2, arrives.
    EXPECT_EQ(std::vector<uint32_t>{0}, r.writer->framesWritten);
}

// Channel images of the spectral document (24 x 10, 12 bits, 3 channels):
// every sample of a write tells its channel and which write it was.
uint16_t ChannelSample(uint32_t channel, uint32_t write, uint32_t x)
{
    // Example: channel 1, write 3, x = 5 gives 2000 + 300 + 5 = 2305; the largest value used,
    // channel 2, write 5, x = 23, is 3523, within 12 bits.
    return uint16_t(1000 * (channel + 1) + 100 * write + x);
}

// Each sample is stored low byte first in 2 bytes, in 48-byte rows; all 10 rows are the same, so
// any row can be checked.
std::vector<uint8_t> ChannelImage(uint32_t channel, uint32_t write)
{
    std::vector<uint8_t> image(48 * 10);
    for (uint32_t y = 0; y < 10; ++y)
        for (uint32_t x = 0; x < 24; ++x) {
            const uint16_t v = ChannelSample(channel, write, x);
            image[y * 48 + x * 2] = uint8_t(v);
            image[y * 48 + x * 2 + 1] = uint8_t(v >> 8);
        }
    return image;
}

TEST(OutputDocument, ChannelsComeInAnyOrderAndAFrameTakesOnlyItsOwn)
{
    struct SWrite {
        uint32_t seq;
        bool result;
    };
    struct SCase {
        const char* what;
        std::vector<SWrite> writes;
        std::vector<uint32_t> framesWritten;
        // Per frame written, the write (index into writes) each channel
        // must come from.
        std::vector<std::vector<uint32_t>> from;
    };
    // In the case "moving on", write 2 (seq 5) returns false because frame 0 is left incomplete,
    // yet frame 1's channel 2 still comes from it; in the last case, write 3 (seq 2) returns false
    // because it leaves frame 1, yet it supplies frame 0's channel 2.
    const SCase cases[] = {
        {"0-1-2", {{0, true}, {1, true}, {2, true}}, {0}, {{0, 1, 2}}},
        {"2-1-0", {{2, true}, {1, true}, {0, true}}, {0}, {{2, 1, 0}}},
        {"1-0-2", {{4, true}, {3, true}, {5, true}}, {1}, {{1, 0, 2}}},
        {"repeated channel: the last one counts",
         {{1, true}, {0, true}, {1, true}, {2, true}},
         {0},
         {{1, 2, 3}}},
        {"moving on with a frame incomplete",
         {{0, true}, {2, true}, {5, false}, {3, true}, {4, true}},
         {1},
         {{3, 4, 2}}},
        {"the incomplete frame is gathered again from its start",
         {{0, true}, {1, true}, {3, false}, {2, false}, {0, true}, {1, true}},
         {0},
         {{4, 5, 3}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded r("spectral.qx2");
        ASSERT_NE(nullptr, r.out);
        ASSERT_TRUE(r.out->SetImageInfo(24, 10, 12));
        for (uint32_t i = 0; i < c.writes.size(); ++i)
            EXPECT_EQ(
                c.writes[i].result,
                r.out->WriteImage(c.writes[i].seq, ChannelImage(c.writes[i].seq % 3, i).data()))
                << "write " << i;
        ASSERT_EQ(c.framesWritten, r.writer->framesWritten);
        // The writer's row length is used, not 48, because the writer's rows may be padded.
        const uint32_t row = r.writer->attributes.uiWidthBytes;
        for (size_t f = 0; f < c.from.size(); ++f)
            for (uint32_t ch = 0; ch < 3; ++ch)
                for (uint32_t x = 0; x < 24; ++x) {
                    // Only the last row (9) is checked; in the written frame the three channels
                    // are interleaved per pixel, 2 bytes each, so x = 2, channel 1 sits at byte (2
                    // * 3 + 1) * 2 = 14 of the row.
                    const uint8_t* p = &r.writer->frameBytes[f][size_t(9) * row + (x * 3 + ch) * 2];
                    // The two bytes are put back together low byte first, as ChannelImage stored
                    // them.
                    ASSERT_EQ(ChannelSample(ch, c.from[f][ch], x), p[0] | p[1] << 8)
                        << "channel " << ch << " x " << x;
                }
    }
}

TEST(OutputDocument, SetterForAnotherFrameDropsUnwrittenEdits)
{
    Recorded r("zxy.qx2");
    ASSERT_NE(nullptr, r.out);
    // 16 samples of 16 bits make 32-byte rows, so a frame is 32 * 8 bytes.
    ASSERT_TRUE(r.out->SetImageInfo(16, 8, 16));
    EXPECT_TRUE(r.out->SetTime(4, 111.0));
    // A setter for frame 7 drops the time prepared for frame 4, so frame 4 is written with the
    // time it already had in the source.
    EXPECT_TRUE(r.out->SetTime(7, 222.0));
    const std::vector<uint8_t> frame(32 * 8, 1);
    ASSERT_TRUE(r.out->WriteImage(4, frame.data()));
    ASSERT_EQ(1u, r.writer->metadataTimes.size());
    EXPECT_EQ(4u, r.writer->metadataTimes[0].first);
    EXPECT_EQ(lxtest_documents::FrameTime(4), r.writer->metadataTimes[0].second);
}

// A plane edit refused (no such plane in its frame's record) changes
// nothing: the edits prepared for another frame stay.
TEST(OutputDocument, ARefusedPlaneEditKeepsAnotherFramesEdits)
{
    using Edit = bool (*)(CJp2OutputFile*, uint32_t);
    // The lambdas capture nothing, so they convert to the plain function pointer Edit.
    const std::pair<const char*, Edit> edits[] = {
        {"wavelength", [](CJp2OutputFile* out,
                          uint32_t seq) { return out->SetWavelength(seq, 500.0, u"x", 1, 2, 3); }},
        {"modality", [](CJp2OutputFile* out, uint32_t seq) { return out->SetModality(seq, 1); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        Recorded r("zxy.qx2");
        ASSERT_NE(nullptr, r.out);
        ASSERT_TRUE(r.out->SetImageInfo(16, 8, 16));
        EXPECT_TRUE(r.out->SetTime(4, 111.0));
        // GetImageCount() is one past the last image, so no frame there has a plane to edit.
        EXPECT_FALSE(edit(r.out, r.out->GetImageCount())) << "a frame past the document";
        const std::vector<uint8_t> frame(32 * 8, 1);
        ASSERT_TRUE(r.out->WriteImage(4, frame.data()));
        ASSERT_EQ(1u, r.writer->metadataTimes.size());
        EXPECT_EQ(111.0, r.writer->metadataTimes[0].second);
    }
}

// An image given again is written with the edits its earlier write
// carried, whatever came between, and with those made for it since the
// last call for another frame.
TEST(OutputDocument, AnImageGivenAgainKeepsTheEditsOfItsEarlierWrite)
{
    enum class EBetween { Nothing, SetterOfAnotherFrame, ImageOfAnotherFrame };
    struct SCase {
        const char* name;
        EBetween between;
        // A negative value means no time is set before the second write.
        double timeAgain; // set before the second write, < 0: none
        double expected;
    };
    const SCase cases[] = {
        {"again at once", EBetween::Nothing, -1.0, 111.0},
        {"after a setter of another frame", EBetween::SetterOfAnotherFrame, -1.0, 111.0},
        {"after an image of another frame", EBetween::ImageOfAnotherFrame, -1.0, 111.0},
        {"with a new time after another frame", EBetween::ImageOfAnotherFrame, 333.0, 333.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded r("zxy.qx2");
        ASSERT_NE(nullptr, r.out);
        ASSERT_TRUE(r.out->SetImageInfo(16, 8, 16));
        const std::vector<uint8_t> frame(32 * 8, 1);
        EXPECT_TRUE(r.out->SetTime(4, 111.0));
        ASSERT_TRUE(r.out->WriteImage(4, frame.data()));
        if (c.between == EBetween::SetterOfAnotherFrame) {
            EXPECT_TRUE(r.out->SetTime(7, 222.0));
        }
        if (c.between == EBetween::ImageOfAnotherFrame) {
            EXPECT_TRUE(r.out->SetTime(7, 222.0));
            ASSERT_TRUE(r.out->WriteImage(7, frame.data()));
        }
        if (c.timeAgain >= 0.0) {
            EXPECT_TRUE(r.out->SetTime(4, c.timeAgain));
        }
        ASSERT_TRUE(r.out->WriteImage(4, frame.data()));
        // The last recorded entry is checked, since the second write of frame 4 is the last write
        // in every case.
        ASSERT_FALSE(r.writer->metadataTimes.empty());
        EXPECT_EQ(4u, r.writer->metadataTimes.back().first);
        EXPECT_EQ(c.expected, r.writer->metadataTimes.back().second);
    }
}

// One frame's edits are prepared at a time, for a frame written again too:
// a time set for it after its first write and then followed by another
// frame's setter or image is dropped, as it would be before a first write,
// and the write again carries what the first one did. (The manual once
// promised both this and the edits set since.)
TEST(OutputDocument, AnEditFollowedByAnotherFramesCallIsDroppedForAFrameWrittenAgain)
{
    for (const bool image : {false, true}) {
        SCOPED_TRACE(image ? "an image of another frame" : "a setter of another frame");
        Recorded r("zxy.qx2");
        ASSERT_NE(nullptr, r.out);
        ASSERT_TRUE(r.out->SetImageInfo(16, 8, 16));
        const std::vector<uint8_t> frame(32 * 8, 1);
        EXPECT_TRUE(r.out->SetTime(4, 111.0));
        ASSERT_TRUE(r.out->WriteImage(4, frame.data()));
        // This time, set after frame 4's first write, is what the setter or image for frame 7
        // below drops.
        EXPECT_TRUE(r.out->SetTime(4, 333.0));
        EXPECT_TRUE(r.out->SetTime(7, 222.0));
        if (image) {
            ASSERT_TRUE(r.out->WriteImage(7, frame.data()));
        }
        ASSERT_TRUE(r.out->WriteImage(4, frame.data()));
        ASSERT_FALSE(r.writer->metadataTimes.empty());
        EXPECT_EQ(4u, r.writer->metadataTimes.back().first);
        EXPECT_EQ(111.0, r.writer->metadataTimes.back().second);
    }
}

TEST(OutputDocument, UnpaddedCallerRowsArePaddedForTheWriter)
{
    Recorded r("odd101x12.qx2");
    ASSERT_NE(nullptr, r.out);
    ASSERT_TRUE(r.out->SetImageInfo(101, 50, 12));
    // 12 significant bits are held in 16 in memory, so a caller row of 101 samples is 202 bytes,
    // with no padding.
    EXPECT_EQ(16u, r.out->Attributes().uiBpcInMemory);
    EXPECT_EQ(12u, r.out->Attributes().uiBpcSignificant);
    EXPECT_EQ(202u, r.out->Attributes().uiWidthBytes);
    // The writer's own rows are 204 bytes, so each caller row is copied into a longer row before
    // writing.
    EXPECT_EQ(204u, r.writer->attributes.uiWidthBytes);
}

// Once an image is written, another size is refused and changes nothing:
// the images go on with the size set first and read back as written.
TEST(OutputDocument, AnotherSizeAfterAnImageIsRefusedAndChangesNothing)
{
    ScopedTempDir dir;
    Document source = OpenFixture("zxy.qx2");
    ASSERT_TRUE(source);
    const std::string path = (dir.path() / "copy.qx2").string();
    const std::vector<uint8_t> first(32 * 8, 1), second(32 * 8, 2);
    {
        Output out(U16(path.c_str()), source.p);
        ASSERT_TRUE(out);
        ASSERT_TRUE(out->SetImageInfo(16, 8, 16));
        ASSERT_TRUE(out->WriteImage(0, first.data()));
        // A wider frame and, below, another bit depth are both refused once image 0 is written.
        EXPECT_FALSE(out->SetImageInfo(32, 8, 16));
        EXPECT_FALSE(out->SetImageInfo(16, 8, 8));
        EXPECT_TRUE(out->WriteImage(1, second.data()));
    }
    Document copy(path);
    ASSERT_TRUE(copy);
    const SImage a = ImageOf(copy.p, 0), b = ImageOf(copy.p, 1);
    EXPECT_EQ(16u, a.w);
    EXPECT_EQ(16u, b.w);
    // The copy reads back the exact 32 * 8 bytes given, so the images kept the first size, 16
    // wide.
    EXPECT_EQ(first, a.pixels);
    EXPECT_EQ(second, b.pixels);
}

TEST(OutputDocument, BadWritesFailAndWriteNothing)
{
    Recorded r("spectral.qx2");
    ASSERT_NE(nullptr, r.out);
    const std::vector<uint8_t> channel(48 * 10, 7);
    // With no size set yet, a write has nothing to lay out and is refused.
    EXPECT_FALSE(r.out->WriteImage(2, channel.data())); // before SetImageInfo
    EXPECT_FALSE(r.out->SetImageInfo(0, 10, 12));
    EXPECT_FALSE(r.out->SetImageInfo(24, 10, 0));
    EXPECT_FALSE(r.out->SetImageInfo(24, 10, 33));
    // The three refused sizes left no size in place, so the write still fails.
    EXPECT_FALSE(r.out->WriteImage(2, channel.data()));
    ASSERT_TRUE(r.out->SetImageInfo(24, 10, 12));
    EXPECT_FALSE(r.out->WriteImage(2, nullptr));
    // spectral.qx2 has 30 images, seqs 0 to 29, so 30 is the first seq past it; 0xFFFFFFFF is the
    // largest seq.
    EXPECT_FALSE(r.out->WriteImage(30, channel.data()));
    EXPECT_FALSE(r.out->WriteImage(0xFFFFFFFF, channel.data()));
    EXPECT_TRUE(r.writer->framesWritten.empty());
    // No channel 0 in a frame past the document.
    EXPECT_FALSE(r.out->SetWavelength(30, 500.0, u"x", 1, 2, 3));
    EXPECT_FALSE(r.out->SetModality(31, 1));
    EXPECT_TRUE(r.out->SetModality(2, 1));
}

TEST(OutputDocument, RefusedPathsGiveNullAndStayUntouched)
{
    ScopedTempDir dir;
    Document source = OpenFixture("spectral.qx2");
    ASSERT_TRUE(source);
    const std::string own = DocumentPath("spectral.qx2");
    const std::vector<uint8_t> ownBytes = FileBytes(own);
    const std::string text = (dir.path() / "notes.qx2").string();
    {
        std::ofstream out(text);
        out << "not a document\n";
    }
    const std::string link = (dir.path() / "link.qx2").string();
    // A hard link to the source's own file, refused below like the file itself.
    ASSERT_EQ(0, ::link(own.c_str(), link.c_str()));
    // A path under a plain file, which cannot be a directory.
    const std::string inFile = text + "/x.qx2";

    EXPECT_EQ(nullptr, CreateJp2OutputFile(nullptr, source.p));
    EXPECT_EQ(nullptr, CreateJp2OutputFile(dir.u16("a.qx2").c_str(), nullptr));
    // Refused here, in turn: an empty path, the source's own file, its hard link, an existing
    // non-document file, the directory itself, a path under a file, and a path in a missing
    // directory.
    EXPECT_EQ(nullptr, CreateJp2OutputFile(u"", source.p));
    EXPECT_EQ(nullptr, CreateJp2OutputFile(U16(own.c_str()).c_str(), source.p));
    EXPECT_EQ(nullptr, CreateJp2OutputFile(U16(link.c_str()).c_str(), source.p));
    EXPECT_EQ(nullptr, CreateJp2OutputFile(U16(text.c_str()).c_str(), source.p));
    EXPECT_EQ(nullptr, CreateJp2OutputFile(dir.u16().c_str(), source.p));
    EXPECT_EQ(nullptr, CreateJp2OutputFile(U16(inFile.c_str()).c_str(), source.p));
    EXPECT_EQ(nullptr, CreateJp2OutputFile(dir.u16("missing/x.jp2").c_str(), source.p));
    // None of the refused creations changed the files they were given.
    EXPECT_EQ(ownBytes, FileBytes(own));
    const std::vector<uint8_t> textBytes = FileBytes(text);
    EXPECT_EQ("not a document\n", std::string(textBytes.begin(), textBytes.end()));
    // The source still reads.
    EXPECT_FALSE(ImageOf(source.p, 29).pixels.empty());
}

TEST(OutputDocument, OpjDecompressReadsTheWrittenJpeg2000)
{
    // The test is skipped rather than failed when the decoder tool is not installed.
    if (std::system("command -v opj_decompress >/dev/null 2>&1") != 0)
        LXTEST_SKIP_WITHOUT_TOOL() << "opj_decompress not installed";
    ScopedTempDir dir;
    const std::string jp2 = (dir.path() / "copy.jp2").string();
    const std::string ppm = (dir.path() / "back.ppm").string();
    CopyFile(DocumentPath("rgb.jp2"), jp2);
    Document source = OpenFixture("rgb5.qx2");
    ASSERT_TRUE(source);
    {
        Output out(U16(jp2.c_str()), source.p);
        ASSERT_TRUE(out);
        ASSERT_TRUE(CopyImages(source.p, out.p));
    }
    // The decoder writes the copy out as a binary PPM; paths are quoted for the shell.
    ASSERT_EQ(0, std::system(
                     ("opj_decompress -i '" + jp2 + "' -o '" + ppm + "' >/dev/null 2>&1").c_str()));
    std::ifstream in(ppm, std::ios::binary);
    // The header gives type P6, a 5 x 4 image and a maximum sample of 255, so the data is 5 * 4 *
    // 3 bytes.
    ASSERT_EQ((std::vector<std::string>{"P6", "5", "4", "255"}), NetpbmHeader(in));
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const std::string header;
    const SImage image = ImageOf(source.p, 0);
    ASSERT_EQ(5u * 4u * 3u, bytes.size());
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                EXPECT_EQ(image.pixels[y * image.wb + x * 3 + (2 - c)],
                          bytes[header.size() + (y * 5 + x) * 3 + c])
                    << x << " " << y << " " << c;
}

// A copy's frames are tiled as the writer tiles a new document of their
// size: a smaller source's tiles would cut each frame into many.
TEST(OutputDocument, CopiesTileTheFrameWrittenNotTheSource)
{
    ScopedTempDir dir;
    const std::string target = (dir.path() / "copy.jp2").string();
    CopyFile(DocumentPath("odd101x12.jp2"), target);
    Document source = OpenFixture("odd101x12.jp2");
    ASSERT_TRUE(source);
    uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
    ASSERT_TRUE(source->GetImageInfo(0, &w, &wb, &h, &comps, &bits));
    // The source must be narrower than the frames written, or its tiling and the frame's would not
    // differ.
    ASSERT_LT(w, 300u);
    {
        Output out(U16(target.c_str()), source.p);
        ASSERT_TRUE(out);
        ASSERT_TRUE(out->SetImageInfo(300, 200, 8));
        // Rows are 300 * comps bytes with no padding, since 8 bits take one byte.
        const std::vector<uint8_t> image(size_t(300) * 200 * comps, 9);
        for (uint32_t seq = 0; seq < source->GetImageCount(); ++seq)
            ASSERT_TRUE(out->WriteImage(seq, image.data()));
    }
    // Opened with the image-format reader, whose attributes carry the tile size.
    ILxInputImageFile* copy = LX_CreateJp2InputFile(U16(target.c_str()).c_str());
    ASSERT_NE(nullptr, copy);
    copy->AddRef();
    SLxImageAttributes a{};
    copy->GetImageAttributes(a);
    copy->Release();
    EXPECT_EQ(300u, a.uiWidth);
    // One tile spans the whole 300 x 200 frame.
    EXPECT_EQ(300u, a.uiTileWidth);
    EXPECT_EQ(200u, a.uiTileHeight);
}

} // namespace
