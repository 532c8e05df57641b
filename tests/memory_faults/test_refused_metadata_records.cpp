// A frame's picture metadata record and a document's experiment tree, read
// from each format with each block refused in turn (refusal_walk.h). The
// readers build them through copies and loaders that drop what they cannot
// store: a refused block once gave success without it, or a failure with
// the caller's record or tree half overwritten. A failure is -3: a refused
// block does not read as a damaged record.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gnr_metaformats/LxExperiment.h"
#include "gnr_metaformats/LxPictureMetadata.h"
#include "gnr_system/serializerxml/LxSerializerXML.h"
#include "gnr_system/string/LxString.h"
#include "gnr_system/variant/LxVariant.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "refusal_walk.h"
#include "test_support.h"

namespace
{

using namespace lxblocks;

// What the caller's record holds before the call: another document's
// record with planes, and marks of its own.
constexpr double kCallersTime = 12345.5;

struct SMetadataCase {
    const char* name;
    std::string path;
    bool last;      // the last frame, else the first
    bool readAgain; // read once before the seam: the trial reads a parsed record
};

ILxInputImageFile* OpenReader(const std::string& path)
{
    const std::u16string wide = LX_Utf8ToUtf16(path.c_str());
    ILxInputImageFile* reader = LX_CreateQx2InputFile(wide.c_str());
    if (!reader)
        reader = LX_CreateJp2InputFile(wide.c_str());
    if (reader)
        reader->AddRef();
    return reader;
}

// The whole record as its XML text. A default record's time is the time
// of the read: only whether it is still the caller's counts.
std::string RecordText(const SLxPictureMetadata& md)
{
    SLxPictureMetadata shown(md);
    if (shown.dTimeAbsolute != kCallersTime)
        shown.dTimeAbsolute = -2.0;
    CLxVariant v;
    CLxStringA text;
    if (SLxPictureMetadata::SaveToVariant(v, shown) != 0 ||
        CLxXMLAPI::VariantToXML_UTF8(text, v) != 0)
        return "not shown";
    return text.GetString();
}

STrial ReadRecord(const SMetadataCase& c)
{
    struct S {
        ILxInputImageFile* reader = nullptr;
        uint32_t frame = 0;
        SLxPictureMetadata md;
        ~S()
        {
            if (reader)
                reader->Release();
        }
    };
    auto s = std::make_shared<S>();
    if (ILxInputImageFile* other = OpenReader(std::string(LXTEST_DOCUMENTS_DIR) + "/rgb.qx2")) {
        EXPECT_EQ(other->GetImageMetadata(0, s->md, 0), 0);
        other->Release();
    }
    s->md.dTimeAbsolute = kCallersTime;
    s->md.wsCustomData = u"the caller's";
    s->reader = OpenReader(c.path);
    EXPECT_NE(s->reader, nullptr) << c.path;
    if (s->reader) {
        SLxImageAttributes attributes;
        EXPECT_EQ(s->reader->GetImageAttributes(attributes), 0);
        const uint32_t count = attributes.uiSequenceCount;
        s->frame = c.last && count > 0 ? count - 1 : 0;
        if (c.readAgain) {
            SLxPictureMetadata first;
            EXPECT_EQ(s->reader->GetImageMetadata(s->frame, first, 0), 0);
        }
    }
    auto call = [s] { return s->reader ? s->reader->GetImageMetadata(s->frame, s->md, 0) : -1; };
    return STrial{call, [s] { return RecordText(s->md); }};
}

SWalkCase Case(const char* name, const std::string& path, bool last, bool readAgain)
{
    const SMetadataCase c{name, path, last, readAgain};
    return SWalkCase(name, [c] { return ReadRecord(c); }, {-3});
}

std::string Document(const char* name)
{
    return std::string(LXTEST_DOCUMENTS_DIR) + "/" + name;
}

const SWalkCase kRecords[] = {
    Case("spectral.qx2 first", Document("spectral.qx2"), false, false),
    Case("spectral.qx2 last again", Document("spectral.qx2"), true, true),
    Case("noexp.qx2", Document("noexp.qx2"), false, false),
    Case("spectral.jp2 first", Document("spectral.jp2"), false, false),
    Case("spectral.jp2 last again", Document("spectral.jp2"), true, true),
    Case("rgb.jp2", Document("rgb.jp2"), false, false),
    // Another encoder's file: no record, the defaults.
    Case("issue134.jp2 defaults", std::string(LXTEST_PUBLIC_CODESTREAMS) + "/issue134.jp2", false,
         false),
};

// The whole tree as its XML text.
std::string TreeText(const SLxExperiment& experiment)
{
    CLxVariant v;
    CLxStringA text;
    if (SLxExperiment::SaveToVariant(v, experiment) != 0 ||
        CLxXMLAPI::VariantToXML_UTF8(text, v) != 0)
        return "not shown";
    return text.GetString();
}

// The caller's tree is an empty level, as the readers ask.
STrial ReadTree(const std::string& path)
{
    struct S {
        ILxInputImageFile* reader = nullptr;
        SLxExperiment experiment;
        ~S()
        {
            if (reader)
                reader->Release();
        }
    };
    auto s = std::make_shared<S>();
    s->reader = OpenReader(path);
    EXPECT_NE(s->reader, nullptr) << path;
    auto call = [s] { return s->reader ? s->reader->GetExperiment(s->experiment, 0) : -1; };
    return STrial{call, [s] { return TreeText(s->experiment); }};
}

SWalkCase Tree(const char* name)
{
    const std::string path = Document(name);
    return SWalkCase(name, [path] { return ReadTree(path); }, {-3});
}

const SWalkCase kTrees[] = {
    Tree("spectral.qx2"), Tree("fiveloops.qx2"), Tree("merge_periods.qx2"),
    Tree("spectral.jp2"), Tree("rgb5.jp2"),
};

class RefusedMetadataRecords : public ::testing::TestWithParam<SWalkCase>
{
};

TEST_P(RefusedMetadataRecords, FailWithTheRecordAsItWasOrAreWhole)
{
    ASSERT_TRUE(Spare("libopenjp2"));
    ExpectCleanWalk(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Records, RefusedMetadataRecords, ::testing::ValuesIn(kRecords), CaseName);

class RefusedExperimentTrees : public ::testing::TestWithParam<SWalkCase>
{
};

TEST_P(RefusedExperimentTrees, FailWithTheTreeAsItWasOrAreWhole)
{
    ASSERT_TRUE(Spare("libopenjp2"));
    ExpectCleanWalk(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Trees, RefusedExperimentTrees, ::testing::ValuesIn(kTrees), CaseName);

} // namespace
