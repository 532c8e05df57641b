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

// Opens the document, reads the last frame with its time and channel,
// and closes it: 0, or the step that failed (-1 the open, -2 the frame's
// format, -3 the frame, -4 the time, -5 the channel). The outputs of the
// steps before a failing one were written by calls that succeeded.
STrial ReadDocument(const char* name)
{
    struct SOutputs {
        std::vector<uint8_t> frame = std::vector<uint8_t>(kFrameBytes, 0x5A);
        double time = -1;
        double wavelength = -1;
        char16_t channel[64] = {};
        uint8_t colour[3] = {};
    };
    struct S {
        CLxStringW path;
        SOutputs now, first;
        int failed = 0;
    };
    auto s = std::make_shared<S>();
    s->path = CLxStringW(CLxStringA((std::string(LXTEST_DOCUMENTS_DIR) + "/" + name).c_str()));
    auto call = [s] {
        IJp2InputFile* doc = CreateJp2InputFile(s->path.GetString());
        if (!doc)
            return -1;
        SOutputs& o = s->now;
        const uint32_t count = doc->GetImageCount();
        uint32_t width = 0, widthBytes = 0, height = 0, components = 0, bits = 0;
        int status = 0;
        if (count == 0 ||
            !doc->GetImageInfo(count - 1, &width, &widthBytes, &height, &components, &bits) ||
            size_t(widthBytes) * height > kFrameBytes)
            status = -2;
        else if (!doc->GetImage(count - 1, o.frame.data()))
            status = -3;
        else if (!doc->GetTime(count - 1, &o.time))
            status = -4;
        else if (!doc->GetWavelength(count - 1, &o.wavelength, o.channel, 64, &o.colour[0],
                                     &o.colour[1], &o.colour[2]))
            status = -5;
        doc->Release();
        s->failed = status;
        return status;
    };
    auto output = [s] {
        // A step that succeeded before the failing one shows as untouched.
        const bool frameDone = s->failed < -3, timeDone = s->failed < -4;
        const SOutputs& o = s->now;
        const std::vector<uint8_t>& frame = frameDone ? s->first.frame : o.frame;
        std::string out(reinterpret_cast<const char*>(frame.data()), frame.size());
        const double time = timeDone ? s->first.time : o.time;
        out.append(reinterpret_cast<const char*>(&time), sizeof time);
        out.append(reinterpret_cast<const char*>(&o.wavelength), sizeof o.wavelength);
        out.append(reinterpret_cast<const char*>(o.channel), sizeof o.channel);
        out.append(reinterpret_cast<const char*>(o.colour), sizeof o.colour);
        return out;
    };
    return {call, output};
}

// Documents are large calls: more of their blocks are tried.
constexpr uint64_t kDocumentTrials = 48;

// A read that succeeds gives the frame, time and channel of a read without
// refusals: the metadata readers report a block their variants could not
// store instead of reading on without it.
SWalkCase Document(const char* name)
{
    return SWalkCase(name, [name] { return ReadDocument(name); });
}

const SWalkCase kDocuments[] = {
    Document("rgb.qx2"),      Document("noexp.qx2"),    Document("rgb.jp2"),
    Document("spectral.qx2"), Document("spectral.jp2"),
};

class RefusedDocumentBlocks : public ::testing::TestWithParam<SWalkCase>
{
};

TEST_P(RefusedDocumentBlocks, FailCleanlyOrRead)
{
    // The codec crashes on some refused blocks of its own (24 to 48
    // bytes): its blocks are left alone, ours around it are walked.
    ASSERT_TRUE(Spare("libopenjp2"));
    ExpectCleanWalk(GetParam(), kDocumentTrials);
}

INSTANTIATE_TEST_SUITE_P(Documents, RefusedDocumentBlocks, ::testing::ValuesIn(kDocuments),
                         CaseName);

} // namespace
