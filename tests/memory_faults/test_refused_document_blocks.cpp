// Opening and reading documents of each format through the SDK's entry,
// walked with each block refused in turn (refusal_walk.h): a refused block
// fails the open or the read, or the read gives the right frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gnr_system/string/LxString.h"
#include "gnr_vu2ziz/LxJp2InputFile.h"
#include "refusal_walk.h"

namespace
{

using namespace lxblocks;

// The documents' frames are small: a block of this size holds any of them.
constexpr size_t kFrameBytes = 64 * 1024;

// Opens the document, reads the last frame with its time and channel
// name, and closes it: 0, or where it stopped.
STrial ReadDocument(const char* name)
{
    struct S {
        CLxStringW path;
        std::vector<uint8_t> frame;
        double time = -1;
        double wavelength = -1;
        char16_t channel[64] = {};
        uint8_t colour[3] = {};
    };
    auto s = std::make_shared<S>();
    s->path = CLxStringW(CLxStringA((std::string(LXTEST_DOCUMENTS_DIR) + "/" + name).c_str()));
    s->frame.assign(kFrameBytes, 0x5A);
    auto call = [s] {
        IJp2InputFile* doc = CreateJp2InputFile(s->path.GetString());
        if (!doc)
            return -1;
        const uint32_t count = doc->GetImageCount();
        uint32_t width = 0, widthBytes = 0, height = 0, components = 0, bits = 0;
        int status = 0;
        if (count == 0 ||
            !doc->GetImageInfo(count - 1, &width, &widthBytes, &height, &components, &bits) ||
            size_t(widthBytes) * height > kFrameBytes)
            status = -2;
        else if (!doc->GetImage(count - 1, s->frame.data()))
            status = -3;
        else if (!doc->GetTime(count - 1, &s->time))
            status = -4;
        else if (!doc->GetWavelength(count - 1, &s->wavelength, s->channel, 64, &s->colour[0],
                                     &s->colour[1], &s->colour[2]))
            status = -5;
        doc->Release();
        return status;
    };
    auto output = [s] {
        std::string out(reinterpret_cast<const char*>(s->frame.data()), s->frame.size());
        out.append(reinterpret_cast<const char*>(&s->time), sizeof s->time);
        out.append(reinterpret_cast<const char*>(&s->wavelength), sizeof s->wavelength);
        out.append(reinterpret_cast<const char*>(s->channel), sizeof s->channel);
        out.append(reinterpret_cast<const char*>(s->colour), sizeof s->colour);
        return out;
    };
    return {call, output};
}

// Documents are large calls: more of their blocks are tried.
constexpr uint64_t kDocumentTrials = 160;

const SWalkCase kDocuments[] = {
    {"spectral.qx2", [] { return ReadDocument("spectral.qx2"); }},
    {"rgb.qx2", [] { return ReadDocument("rgb.qx2"); }},
    {"noexp.qx2", [] { return ReadDocument("noexp.qx2"); }},
    {"spectral.jp2", [] { return ReadDocument("spectral.jp2"); }},
    {"rgb.jp2", [] { return ReadDocument("rgb.jp2"); }},
};

class RefusedDocumentBlocks : public ::testing::TestWithParam<SWalkCase>
{
};

TEST_P(RefusedDocumentBlocks, FailCleanlyOrRead)
{
    ExpectCleanWalk(GetParam(), {}, kDocumentTrials);
}

INSTANTIATE_TEST_SUITE_P(Documents, RefusedDocumentBlocks, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<SWalkCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

} // namespace
