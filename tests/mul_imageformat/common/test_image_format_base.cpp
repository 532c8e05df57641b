// What the format classes answer through their shared base: the values of
// each format's descriptor and the constant answers, for both formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gnr_system/string/LxString.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "test_support.h"

namespace
{

struct Preset {
    std::string name;
    uint32_t type;
    double parameter;
};

struct FormatCase {
    const char* label;
    ILxImageFormat* (*make)();
    std::string id, description, extensions;
    std::vector<Preset> presets;
    std::vector<uint32_t> storable;
};

ILxImageFormat* MakeQX2()
{
    return new CLxImageFormatQX2();
}

ILxImageFormat* MakeJP2()
{
    return new CLxImageFormatJP2();
}

const FormatCase kFormats[] = {
    {"QX2",
     MakeQX2,
     "QXIMX",
     "QX2 Image File Format",
     ".qx2",
     {{"None", 2, 0.0}, {"Lossless", 0, 4.0}},
     {0, 2, 4, 5, 8, 9, 11, 12, 13, 14, 19, 20, 22}},
    {"JPEG 2000",
     MakeJP2,
     "JPEG2000",
     "JPEG2000",
     ".jp2;.j2k",
     {{"Lossless", 0, 1.0},
      {"Lowest", 1, 0.5},
      {"Low", 1, 0.15},
      {"Medium", 1, 0.07},
      {"High", 1, 0.04},
      {"Highest", 1, 0.02}},
     {0, 2, 4, 5, 6, 8, 9, 10, 12, 13, 19, 20, 22}},
};

// The format object, released at the end of the scope.
class ScopedFormat
{
  public:
    explicit ScopedFormat(const FormatCase& c) : m_format(c.make()) {}
    ~ScopedFormat() { m_format->GetClass()->Release(); }
    ILxImageFormat* operator->() const { return m_format; }
    ILxImageFormat* get() const { return m_format; }

  private:
    ILxImageFormat* m_format;
};

} // namespace

TEST(ImageFormatBase, DescriptorValues)
{
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.label);
        ScopedFormat f(c);
        CLxStringA id;
        CLxStringW text;
        EXPECT_EQ(0, f->GetID(id));
        EXPECT_EQ(c.id, id.GetString());
        EXPECT_EQ(0, f->GetDescription(text));
        EXPECT_EQ(c.description, U8(text.GetString()));
        EXPECT_EQ(0, f->GetExtensions(text));
        EXPECT_EQ(c.extensions, U8(text.GetString()));

        ASSERT_EQ(c.presets.size(), f->GetCompressionCount());
        for (uint32_t i = 0; i < c.presets.size(); ++i) {
            uint32_t type = 99;
            double parameter = -1.0;
            ASSERT_EQ(0, f->GetCompression(i, text, type, parameter)) << i;
            EXPECT_EQ(c.presets[i].name, U8(text.GetString())) << i;
            EXPECT_EQ(c.presets[i].type, type) << i;
            EXPECT_DOUBLE_EQ(c.presets[i].parameter, parameter) << i;
        }
        uint32_t type = 99;
        double parameter = -1.0;
        const uint32_t past = uint32_t(c.presets.size());
        EXPECT_EQ(-4, f->GetCompression(past, text, type, parameter));
        EXPECT_EQ(99u, type);
        EXPECT_EQ(-1.0, parameter);

        for (uint32_t pixelFormat = 0; pixelFormat <= 24; ++pixelFormat) {
            const bool storable =
                std::find(c.storable.begin(), c.storable.end(), pixelFormat) != c.storable.end();
            EXPECT_EQ(storable ? 0 : -1506, f->CheckPixelFormat(pixelFormat)) << pixelFormat;
        }
        EXPECT_EQ(-1506, f->CheckPixelFormat(0xFFFFFFFFu));
    }
}

TEST(ImageFormatBase, ConstantAnswers)
{
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.label);
        ScopedFormat f(c);
        EXPECT_EQ(0, f->GetOptions());
        EXPECT_EQ(-1506, f->Unsupported6(1, 2));
        EXPECT_EQ(-1506, f->Unsupported7(1));
        EXPECT_EQ(-1506, f->Unsupported8(1));
        EXPECT_EQ(-2, f->Unsupported20(1, 2, 3));
        for (uint8_t bits : {0, 1, 7, 17, 32, 255})
            EXPECT_EQ(-1506, f->CheckBits(1, 1, bits, 1)) << int(bits);
        for (uint8_t bits : {8, 9, 12, 16})
            EXPECT_EQ(0, f->CheckBits(1, 1, bits, 1)) << int(bits);

        // Only the format interface is answered, with one more reference.
        CLxClass* object = f->GetClass();
        const uint32_t count = object->GetRefCount();
        ILxInterface* asked = object->QueryInterface("ILxImageFormat");
        EXPECT_EQ(static_cast<ILxInterface*>(f.get()), asked);
        EXPECT_EQ(count + 1, object->GetRefCount());
        object->Release();
        EXPECT_EQ(nullptr, object->QueryInterface("ILximageformat"));
        EXPECT_EQ(nullptr, object->QueryInterface("ILxInterface"));
        EXPECT_EQ(nullptr, object->QueryInterface(nullptr));
        EXPECT_EQ(count, object->GetRefCount());
    }
}
