// The direct kernel-matrix convolution of sample pictures against OpenCV:
// filter2D in float with replicated borders (a correlation, as ours), then
// rounded half up and held to the depth. Float sums in another order may
// land on the other side of a .5 tie, so there 1 step is allowed.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "gnr_picture/FloatPicBufAPI/LxFloatPicBufAPI.h"
#include "oracles/opencv_pictures.h"

namespace
{

// Rounds half up and holds to 0 .. top: 2.5 gives 3, -0.7 gives trunc(-0.2) = 0, and 300 with top
// 255 gives 255.
double stored(double v, double top)
{
    return std::min(std::max(std::trunc(v + 0.5), 0.0), top);
}

struct Case {
    int depth;
    uint32_t bits;
    // k is the kernel's side, odd from 3 to 15; it is also the anchor reference, since filter2D
    // centres the kernel.
    int comps, k, divisorKind; // 0: the sum, 1: 1, 2: 0 (counts as 1)
};

} // namespace

TEST(FloatKernelConvolutionOracle, DirectIsFilter2D)
{
    const Case cases[] = {{CV_8U, 8, 1, 3, 0},   {CV_8U, 8, 3, 5, 0},    {CV_16U, 12, 1, 7, 0},
                          {CV_16U, 12, 3, 9, 0}, {CV_8U, 8, 1, 11, 1},   {CV_16U, 12, 1, 13, 2},
                          {CV_8U, 8, 3, 15, 0},  {CV_16U, 12, 3, 15, 0}, {CV_8U, 8, 1, 3, 2}};
    // A fixed seed keeps the pictures and kernels the same on every run.
    cv::RNG rng(34);
    for (const Case& c : cases)
        for (auto [w, h] : {std::pair<int, int>{53, 41}, {9, 7}, {4, 3}}) {
            const double top = double((1 << c.bits) - 1);
            cv::Mat src(h, w, CV_MAKETYPE(c.depth, c.comps));
            // RNG::fill with UNIFORM excludes the upper bound, so integer samples span 0 .. top.
            rng.fill(src, cv::RNG::UNIFORM, 0, top + 1);
            SLxKernelMatrix kernel;
            ASSERT_EQ(SLxKernelMatrix::Alloc(&kernel, c.k, c.k), 0);
            int64_t sum = 0;
            for (int i = 0; i < c.k * c.k; ++i)
                sum += kernel.piValues[i] = rng.uniform(-3, 11);
            // Kind 0 uses the weight sum, raised to at least 1 so that a zero or negative sum is
            // not used as the divisor.
            kernel.iDivisor = c.divisorKind == 0   ? int32_t(std::max<int64_t>(sum, 1))
                              : c.divisorKind == 1 ? 1
                                                   : 0;
            const double divisor = kernel.iDivisor ? kernel.iDivisor : 1;
            cv::Mat weights(c.k, c.k, CV_32F);
            for (int i = 0; i < c.k * c.k; ++i)
                weights.at<float>(i / c.k, i % c.k) = float(kernel.piValues[i] / divisor);

            cv::Mat srcF, theirs;
            src.convertTo(srcF, CV_MAKETYPE(CV_32F, c.comps));
            // Anchor (-1, -1) is the centre; CV_32F output keeps the unrounded sums for stored()
            // to round.
            cv::filter2D(srcF, theirs, CV_32F, weights, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);

            cv::Mat in = src.clone(), out(src.size(), src.type(), cv::Scalar::all(0));
            SLxPicBuf s = recordOf(in, c.bits), d = recordOf(out, c.bits);
            ASSERT_EQ(CLxFloatPicBufAPI::Convolution(&d, &s, &kernel, false), 0);

            const cv::Mat oursFlat = out.reshape(1), theirsFlat = theirs.reshape(1);
            cv::Mat ours64;
            oursFlat.convertTo(ours64, CV_64F);
            // A one-step difference counts as a tie step only when the float result is near a .5
            // boundary; every other difference is an exact miss.
            int exactMisses = 0, tieSteps = 0;
            for (int y = 0; y < oursFlat.rows; ++y)
                for (int x = 0; x < oursFlat.cols; ++x) {
                    const double f = theirsFlat.at<float>(y, x);
                    const double diff = std::abs(ours64.at<double>(y, x) - stored(f, top));
                    // Distance of f + 0.5 from the nearest integer: f = 4.498 gives 4.998, which
                    // is 0.002 away and so counts as a near tie.
                    const double fromTie = std::abs(f + 0.5 - std::round(f + 0.5));
                    if (diff == 0)
                        continue;
                    if (diff == 1 && fromTie < 1e-2)
                        ++tieSteps;
                    else
                        ++exactMisses;
                }
            EXPECT_EQ(exactMisses, 0) << "bits " << c.bits << " comps " << c.comps << " k " << c.k
                                      << " " << w << "x" << h;
            // Tie steps may reach 2% of the samples plus one: 53 x 41 x 3 = 6519 samples allow 130
            // + 1 = 131.
            EXPECT_LE(tieSteps, w * h * c.comps / 50 + 1) << "k " << c.k;
        }
}
