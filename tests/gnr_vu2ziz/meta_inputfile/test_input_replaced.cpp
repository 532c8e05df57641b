// A document goes on reading the file it opened when a new document is
// renamed over its path, as the output document does on its release,
// whether it had read none or half of its images before; a document opened
// afterwards reads the new one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gnr_vu2ziz/output_test_support.h"

using namespace lxtest_vu2ziz;
using namespace lxtest_documents;

namespace
{

// Images [from, to) of the document compared with the fixture's pixels and
// frame times: how many of them match.
uint32_t MatchingImages(IJp2InputFile* doc, const SDocument& d, uint32_t from, uint32_t to)
{
    const uint32_t cc = doc->GetImageCount() / d.frames;
    uint32_t same = 0;
    for (uint32_t seq = from; seq < to; ++seq) {
        uint32_t w = 0, wb = 0, h = 0, comps = 0, bits = 0;
        double time = -1.0;
        if (!doc->GetImageInfo(seq, &w, &wb, &h, &comps, &bits) || !doc->GetTime(seq, &time))
            continue;
        std::vector<uint8_t> image(size_t(wb) * h, 0xEE);
        if (!doc->GetImage(seq, image.data()))
            continue;
        same += image == Pixels(d, seq / cc, cc > 1 ? seq % cc : 0, comps, wb) &&
                time == FrameTime(seq / cc);
    }
    return same;
}

enum class EReplace {
    kOutputDocument, // CreateJp2OutputFile over the path, all images written
    kRename,         // rename(2) of a document written beside the path
};

struct SReplacedCase {
    const char* old;   // the fixture at the path when the document opens
    const char* newer; // the fixture that the new document shows
    EReplace replace;
};

const SReplacedCase kCases[] = {
    {"spectral.qx2", "zxy.qx2", EReplace::kOutputDocument},
    {"spectral.jp2", "zxy.qx2", EReplace::kOutputDocument},
    {"spectral.qx2", "rgb.qx2", EReplace::kRename},
    {"spectral.jp2", "rgb.jp2", EReplace::kRename},
};

// Puts a new document showing the fixture's images at path.
void Replace(const SReplacedCase& c, const std::string& path)
{
    if (c.replace == EReplace::kRename) {
        const std::string beside = path + ".new";
        CopyFile(DocumentPath(c.newer), beside);
        ASSERT_EQ(0, std::rename(beside.c_str(), path.c_str()));
        return;
    }
    Document source = OpenFixture(c.newer);
    ASSERT_TRUE(source);
    IJp2OutputFile* out = CreateJp2OutputFile(U16(path.c_str()).c_str(), source.p);
    ASSERT_NE(nullptr, out);
    const bool copied = CopyImages(source.p, out);
    out->Release();
    ASSERT_TRUE(copied);
}

TEST(InputReplaced, OpenDocumentReadsItsOwnFileAfterANewOneIsRenamedOverIt)
{
    for (const SReplacedCase& c : kCases)
        for (const bool readHalf : {false, true}) {
            SCOPED_TRACE(std::string(c.old) + " replaced by " + c.newer +
                         (c.replace == EReplace::kRename ? " (rename)" : " (output document)") +
                         (readHalf ? ", half read before" : ", none read before"));
            const SDocument& old = *Find(c.old);
            const SDocument& newer = *Find(c.newer);
            ScopedTempDir dir;
            const std::string path = (dir.path() / c.old).string();
            CopyFile(DocumentPath(c.old), path);
            Document doc(path);
            ASSERT_TRUE(doc);
            const uint32_t count = doc->GetImageCount();
            ASSERT_EQ(old.frames * old.components, count);
            const uint32_t before = readHalf ? count / 2 : 0;
            ASSERT_EQ(before, MatchingImages(doc.p, old, 0, before));

            Replace(c, path);

            EXPECT_EQ(count - before, MatchingImages(doc.p, old, before, count));
            EXPECT_EQ(count, MatchingImages(doc.p, old, 0, count));
            Document reopened(path);
            ASSERT_TRUE(reopened);
            // Neither new fixture is spectral: one image a frame.
            ASSERT_EQ(newer.frames, reopened->GetImageCount());
            EXPECT_EQ(newer.frames, MatchingImages(reopened.p, newer, 0, newer.frames));
        }
}

} // namespace
