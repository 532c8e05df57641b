// The blocks a picture call takes for itself alone (tables, sums, counts,
// planes) come through the thread's allocation seam: refusing the first,
// second, ... of them gives the call's failure with its output untouched,
// until enough is granted and the output is the one made with all memory
// at hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/PicBufAPI/picbuf_test_support.h"
#include "gnr_picture/picmemAPI/LxMeasureKernels.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/thread_bytes_support.h"

using picbuftest::TestPic;

namespace
{

// The width of 37 does not divide into any power-of-two step. kUnwritten seeds each measured
// result, so a failing measurement that still wrote its result shows up in the comparison in
// measure.
constexpr uint32_t kWidth = 37, kHeight = 11;
constexpr double kUnwritten = -12345.0;

// A call: its status, and its output in out. On failure it checks itself
// that its output is as it was.
struct Call {
    // Only used to label the trace of the failing case.
    const char* name;
    // The status every refused run of this call must return. It is compared exactly, so a
    // different nonzero code also fails the test.
    int failure;
    // Fills out only when it returns 0. On failure it runs its own check that its output did not
    // change.
    std::function<int(std::vector<uint8_t>& out)> run;
};

// Samples that vary over the picture and its components.
void fill(TestPic& pic, uint32_t seed)
{
    // Writes every byte up to uiSize, line padding included. For seed 1: byte 0 is 101, and byte 8
    // is uint8((296 + 101) ^ 1) = 140.
    auto* bytes = static_cast<uint8_t*>(pic->pData);
    for (uint32_t i = 0; i < pic->uiSize; ++i)
        bytes[i] = uint8_t((i * 37 + seed * 101) ^ (i >> 3));
}

// op(dst, src) writes dst: on failure dst keeps its bytes.
Call picture(const char* name, int failure, uint32_t comps,
             std::function<int(TestPic& dst, const TestPic& src)> op)
{
    // comps and op are captured by value, so the Call keeps working after picture returns and its
    // arguments are gone.
    return Call{name, failure, [comps, op](std::vector<uint8_t>& out) {
                    // Fresh pictures on each run. Every attempt therefore starts from the same
                    // destination bytes, and the grant count alone decides the outcome.
                    TestPic src(kWidth, kHeight, 8, comps), dst(kWidth, kHeight, 8, comps);
                    fill(src, 1);
                    // The whole buffer is copied before the call, so a failure must leave padding
                    // untouched as well as the pixels.
                    const std::vector<uint8_t> before = dst.bytes();
                    const int status = op(dst, src);
                    if (status != 0) {
                        EXPECT_EQ(dst.bytes(), before);
                        return status;
                    }
                    // out is written only on success. A failing run leaves the caller's vector
                    // empty.
                    out = dst.bytes();
                    return status;
                }};
}

// op(result) writes a number: on failure it stays unwritten.
Call measure(const char* name, int failure, std::function<int(double& result)> op)
{
    return Call{name, failure, [op](std::vector<uint8_t>& out) {
                    // Reset on every run, so a value left by an earlier attempt cannot hide a
                    // write made by a failing one.
                    double result = kUnwritten;
                    const int status = op(result);
                    if (status != 0) {
                        EXPECT_EQ(result, kUnwritten);
                        return status;
                    }
                    // The double's bytes become the output, so the comparison with the reference
                    // result is bit for bit rather than numeric.
                    const auto* bytes = reinterpret_cast<const uint8_t*>(&result);
                    out.assign(bytes, bytes + sizeof result);
                    return status;
                }};
}

const std::vector<Call>& calls()
{
    // These tables are static, so the capture-less lambdas below can refer to them and they stay
    // alive for every run. Each table's length matches the component count passed with it.
    static const double factors[3] = {1.5, 0.75, 2.25};
    static const double divisors[5] = {1.5, 3.0, 0.25, 7.0, 2.0};
    // Built once on first use and shared by every pass of the test.
    static const std::vector<Call> list = {
        picture("a constant multiplication through its call table", -3, 3,
                [](TestPic& dst, const TestPic& src) {
                    // The count is kWidth * kHeight pixels, so the call spans every line of the
                    // 11-line window.
                    return CLxPicMemAPI::MulConstAndClip(dst->pData, dst->uiWidthBytes,
                                                         src.rec().pData, src.rec().uiWidthBytes,
                                                         factors, 3, 8, kWidth, kWidth * kHeight);
                }),
        picture("a division of five components by their divisors", -3, 5,
                [](TestPic& dst, const TestPic& src) {
                    return CLxPicMemAPI::DivConstAndClip(dst->pData, dst->uiWidthBytes,
                                                         src.rec().pData, src.rec().uiWidthBytes,
                                                         divisors, 5, 8, kWidth, kWidth * kHeight);
                }),
        picture("a fluorescence channel mixed over a DIC picture", -3, 3,
                [](TestPic& dst, const TestPic& src) {
                    // The same source picture is passed as both inputs, so only one picture needs
                    // filling.
                    return CLxPicMemAPI::MixDicAndFluo(dst->pData, dst->uiWidthBytes, 3, 8,
                                                       src.rec().pData, src.rec().uiWidthBytes, 3,
                                                       8, src.rec().pData, src.rec().uiWidthBytes,
                                                       3, 8, 1, 1.8, kWidth, kWidth * kHeight);
                }),
        picture("a colour adjustment through its tables", -3, 3,
                [](TestPic& dst, const TestPic& src) {
                    return CLxPicBufAPI::AdjustColorsRGB(dst.p(), &src.rec(), 200, 30, 10, 40, 180,
                                                         20, 5, 25, 220, 2);
                }),
        picture("local contrast through its envelope planes", -3, 1,
                [](TestPic& dst, const TestPic& src) {
                    int size = 4;
                    return CLxPicBufAPI::LocalContrast(dst.p(), &src.rec(), size, 1.5, false);
                }),
        measure("the correlation of two pictures of two components", -3,
                [](double& result) {
                    TestPic a(kWidth, kHeight, 8, 2), b(kWidth, kHeight, 8, 2);
                    fill(a, 2);
                    fill(b, 3);
                    return CLxPicMemAPI::LinearCorrelation(a->pData, a->uiWidthBytes, b->pData,
                                                           b->uiWidthBytes, 2, 8, kWidth,
                                                           kWidth * kHeight, result);
                }),
        measure("the noise of a picture sequence", -3,
                [](double& result) {
                    // Three 16-bit single-component pictures. Each gets its own seed k, so the
                    // sequence is not constant.
                    TestPic pics[3] = {{kWidth, kHeight, 16, 1},
                                       {kWidth, kHeight, 16, 1},
                                       {kWidth, kHeight, 16, 1}};
                    std::vector<SLxPicBuf> records;
                    for (uint32_t k = 0; k < 3; ++k) {
                        fill(pics[k], k);
                        records.push_back(pics[k].rec());
                    }
                    return CLxPicBufAPI::CalcSeqSNR(records.data(), 3, result);
                }),
        measure("the circularity threshold of a 16-bit picture", -3,
                [](double& result) {
                    TestPic pic(kWidth, kHeight, 16, 1);
                    fill(pic, 4);
                    const uint32_t level = threshold_from_integral_circularity_16(
                        pic->pData, 16, 1, pic->uiWidthBytes, kWidth, kWidth * kHeight, true, 0.01,
                        0.01);
                    // The call reports through its return level, not a status. This one level is
                    // turned into -3, the failure listed for this case, and any other level counts
                    // as the result.
                    if (level == 0xFFFFFFFDu)
                        return -3;
                    result = level;
                    return 0;
                }),
    };
    return list;
}

TEST(CallBlocks, EveryRefusedBlockFailsTheCallCleanly)
{
    for (const Call& call : calls()) {
        SCOPED_TRACE(call.name);
        std::vector<uint8_t> expected;
        // -1 grants without limit. This run gives the reference output that every later success
        // must match, and it must itself succeed.
        OnFreshThread(-1, [&] { ASSERT_EQ(call.run(expected), 0); });
        // Both helpers write a non-empty out on success, so an empty result here means run never
        // reached its success path.
        ASSERT_FALSE(expected.empty());
        bool done = false;
        // Each pass grants one more block than the last, from 0 up to 15. The loop stops at the
        // first success, so every refusal point below that count is visited once.
        for (int granted = 0; granted < 16 && !done; ++granted)
            OnFreshThread(granted, [&] {
                std::vector<uint8_t> out;
                const int status = call.run(out);
                if (status == 0) {
                    // A success with nothing granted means the call took none of its blocks
                    // through the seam, so the refusals would prove nothing.
                    EXPECT_GT(granted, 0) << "no memory needed";
                    EXPECT_EQ(out, expected) << granted << " granted";
                    done = true;
                } else {
                    EXPECT_EQ(status, call.failure) << granted << " granted";
                }
            });
        // Fails when even 15 grants were not enough for the call to succeed.
        EXPECT_TRUE(done);
    }
}

} // namespace
