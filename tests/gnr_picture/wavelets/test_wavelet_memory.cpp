// The wavelet code's memory: working memory is the thread's and given back
// when a call ends; every allocation, working or handed out, can be refused,
// and each refusal gives the call's failure with nothing handed in changed
// and nothing leaked.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/PicBufAPI/picbuf_test_support.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/thread_bytes_support.h"
#include "gnr_picture/wavelets/LxWaveletBuffers.h"
#include "wavelet_test_support.h"

using namespace wavelettest;
using picbuftest::TestPic;

namespace
{

// A call and its failure status; its status, and its output's bytes in out
// when it succeeds. On failure it checks itself that what it handed in is
// as it was. Denoising reports a refused plane as out of memory (-3), a
// refused transform as failed (-9).
struct Call {
    const char* name;
    int failure;
    std::function<int(std::vector<uint8_t>& out)> run;
    int outOfMemory = 0; // a second failure status, 0: none
    bool Fails(int status) const
    {
        return status == failure || (outOfMemory && status == outOfMemory);
    }
};

void append(std::vector<uint8_t>& out, const void* data, size_t bytes)
{
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + bytes);
}

constexpr double kUnwritten = -12345.0;

// A filter pair written into the test's own arrays, so that getting it
// allocates nothing.
lxwavelet::FilterPair filters(Family family, int grade)
{
    lxwavelet::FilterPair f;
    double* low = f.low;
    double* high = f.high;
    int taps = 0, other = 0;
    if (family == Family::Daubechies) {
        EXPECT_EQ(CLxDaubechies2DWave::GetMotherWavelet(low, &taps, grade), 0);
        EXPECT_EQ(CLxDaubechies2DWave::GetFatherWavelet(high, &other, grade), 0);
    } else {
        EXPECT_EQ(CLxCoiflets2DWave::GetMotherWavelet(low, &taps, grade), 0);
        EXPECT_EQ(CLxCoiflets2DWave::GetFatherWavelet(high, &other, grade), 0);
    }
    f.taps = uint32_t(taps);
    return f;
}

// A one-level transform of a 24 x 16 plane with Daubechies 3.
Call decomposition(bool handOut)
{
    return Call{
        handOut ? "decomposition handing out its planes" : "decomposition into given planes", -9,
        [handOut](std::vector<uint8_t>& out) {
            const lxwavelet::FilterPair db = filters(Family::Daubechies, 3);
            const Plane src = randomPlane(24, 16, 5);
            Plane given[4];
            double* o[4] = {};
            if (!handOut)
                for (int b = 0; b < 4; ++b) {
                    given[b].assign(12 * 8, kUnwritten);
                    o[b] = given[b].data();
                }
            uint32_t hw = 99, hh = 99;
            const int status = CLxWavelet2D::WaveletDecompositionImage(
                o[0], o[1], o[2], o[3], hw, hh, src.data(), 24, 16, db.low, db.high, db.taps);
            if (status != 0) {
                EXPECT_EQ(hw, 99u);
                for (int b = 0; b < 4; ++b) {
                    EXPECT_EQ(o[b], handOut ? nullptr : given[b].data());
                    if (!handOut) {
                        EXPECT_EQ(given[b], Plane(12 * 8, kUnwritten));
                    }
                }
                return status;
            }
            for (double* p : o) {
                append(out, p, 12 * 8 * sizeof(double));
                if (handOut)
                    CLxWavelet2D::FreeBuf(p);
            }
            return status;
        }};
}

Call reconstruction()
{
    return Call{"reconstruction handing out its plane", -9, [](std::vector<uint8_t>& out) {
                    const lxwavelet::FilterPair coif = filters(Family::Coiflets, 1);
                    const Plane in = randomPlane(10, 8, 6);
                    double* plane = nullptr;
                    uint32_t w = 99, h = 99;
                    const int status = CLxWavelet2D::WaveletReconstructionImage(
                        plane, w, h, in.data(), in.data() + 2, in.data() + 4, in.data() + 6, 9, 7,
                        coif.low, coif.high, coif.taps);
                    if (status != 0) {
                        EXPECT_EQ(plane, nullptr);
                        EXPECT_EQ(w, 99u);
                        return status;
                    }
                    append(out, plane, 18 * 14 * sizeof(double));
                    CLxWavelet2D::FreeBuf(plane);
                    return status;
                }};
}

Call provider()
{
    return Call{"a provider handing out a filter", -9, [](std::vector<uint8_t>& out) {
                    double* filter = nullptr;
                    int taps = 0;
                    const int status = CLxHess2DWave::GetFatherWavelet(filter, &taps, 2);
                    if (status != 0) {
                        EXPECT_EQ(filter, nullptr);
                        return status;
                    }
                    append(out, filter, size_t(taps) * sizeof(double));
                    CLxHess2DWave::FreeWavelet(filter);
                    return status;
                }};
}

// The rating, -1.0 on failure, as status -1.
Call noiseEstimation()
{
    return Call{"noise estimation", -1, [](std::vector<uint8_t>& out) {
                    TestPic pic(67, 64, 16, 2);
                    pic.fillPattern(4);
                    const double rating = CLxPicMemAPI::GetNoiseEstimation(
                        pic->pData, 2, 16, pic->uiWidthBytes, 67, 64);
                    if (rating == -1.0)
                        return -1;
                    append(out, &rating, sizeof rating);
                    return 0;
                }};
}

// The shrinkage operations, the blind ones estimating the noise at every
// level.
enum class Shrink { BlindDenoising, BlindResharpening, KnownNoise };

// Denoising of a one-tile picture, three levels (Haar for the noise picture,
// Hess 3 blind, Hess 2 blind resharpening): a one-component destination is
// written only when the call succeeds.
Call denoise(const char* name, uint32_t comps, Shrink op)
{
    return Call{name, -9,
                [comps, op](std::vector<uint8_t>& out) {
                    TestPic src(93, 78, 8, comps), dst(93, 78, 8, comps), noise(32, 24, 8, comps);
                    src.fillPattern(2);
                    noise.fillPattern(3);
                    const std::vector<uint8_t> before = dst.bytes();
                    const int status =
                        op == Shrink::KnownNoise
                            ? CLxPicBufAPI::Denoise(dst.p(), src.p(), noise.p(), 3, false, false, 2,
                                                    0)
                        : op == Shrink::BlindDenoising
                            ? CLxPicBufAPI::DenoiseBlind(dst.p(), src.p(), 3, true, false, 3, 0)
                            : CLxPicBufAPI::ResharpenBlind(dst.p(), src.p(), 3, true, false, 3, 0);
                    if (status != 0) {
                        if (comps == 1) {
                            EXPECT_EQ(dst.bytes(), before);
                        }
                        return status;
                    }
                    out = dst.bytes();
                    return status;
                },
                -3};
}

const std::vector<Call>& calls()
{
    static const std::vector<Call> list = {
        decomposition(true),
        decomposition(false),
        reconstruction(),
        provider(),
        noiseEstimation(),
        denoise("blind denoising", 1, Shrink::BlindDenoising),
        denoise("blind resharpening", 1, Shrink::BlindResharpening),
        denoise("denoising with a noise picture", 1, Shrink::KnownNoise),
        denoise("blind resharpening component by component", 3, Shrink::BlindResharpening),
    };
    return list;
}

// Refusing the first, second, ... allocation: the call's failure each time,
// until enough is granted and the output is the one made with all memory at
// hand. Once the thread gives back what it keeps for later calls, it holds
// nothing of the wavelet code's.
TEST(WaveletMemory, EveryRefusedAllocationFailsTheCallCleanly)
{
    for (const Call& call : calls()) {
        SCOPED_TRACE(call.name);
        std::vector<uint8_t> expected;
        OnFreshThread(-1, [&] {
            ASSERT_EQ(call.run(expected), 0);
            lxpic::ReleaseThreadKept();
            EXPECT_EQ(lxpic::ThreadHeldBytes(), 0u);
        });
        ASSERT_FALSE(expected.empty());
        bool done = false;
        for (int granted = 0; granted < 256 && !done; ++granted)
            OnFreshThread(granted, [&] {
                std::vector<uint8_t> out;
                const int status = call.run(out);
                lxpic::ReleaseThreadKept();
                EXPECT_EQ(lxpic::ThreadHeldBytes(), 0u) << granted << " granted";
                if (status == 0) {
                    EXPECT_GT(granted, 0) << "no memory needed";
                    EXPECT_EQ(out, expected) << granted << " granted";
                    done = true;
                } else {
                    EXPECT_TRUE(call.Fails(status)) << status << " with " << granted << " granted";
                }
            });
        EXPECT_TRUE(done);
    }
}

// Refusing one allocation alone, the later ones made: the call fails all
// the same, or, once the refusal comes after its last allocation, gives the
// output made with all memory at hand. A refused block is never taken for
// a result (the noise of a plane whose magnitudes had no memory).
TEST(WaveletMemory, OneRefusedAllocationFailsTheCallCleanly)
{
    for (const Call& call : calls()) {
        SCOPED_TRACE(call.name);
        std::vector<uint8_t> expected;
        OnFreshThread(-1, [&] { ASSERT_EQ(call.run(expected), 0); });
        bool done = false;
        for (int granted = 0; granted < 256 && !done; ++granted)
            OnFreshThreadRefusingOnce(granted, [&] {
                std::vector<uint8_t> out;
                const int status = call.run(out);
                if (status == 0) {
                    EXPECT_EQ(out, expected) << granted << " granted";
                    done = true;
                } else {
                    EXPECT_TRUE(call.Fails(status)) << status << " with " << granted << " granted";
                }
            });
        EXPECT_TRUE(done);
    }
}

} // namespace

namespace
{

// A 2048 x 2048 frame's planes fit what a thread keeps between calls: the
// next call finds them instead of mapping them afresh.
TEST(WaveletMemory, AFrameDenoisingKeepsItsPlanesForTheNextCall)
{
    constexpr uint32_t kSide = 2048;
    TestPic src(kSide, kSide, 8, 1), dst(kSide, kSide, 8, 1);
    ASSERT_NE(src->pData, nullptr);
    ASSERT_NE(dst->pData, nullptr);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            *src.at(x, y, 0) = uint8_t((x * 7 + y * 13 + (x * y) % 31) & 0xFF);
    OnFreshThread(-1, [&] {
        ASSERT_EQ(CLxPicBufAPI::DenoiseBlind(dst.p(), src.p(), 3, false, false, 0, 0), 0);
        // The top plane and the first level's, doubles.
        EXPECT_GE(lxpic::ThreadHeldBytes(), size_t(2) * kSide * kSide * sizeof(double));
        EXPECT_LE(lxpic::ThreadHeldBytes(), lxpic::kThreadKeptBytes);
    });
}

} // namespace
