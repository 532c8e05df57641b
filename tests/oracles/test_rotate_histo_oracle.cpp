// Rotation and histograms against OpenCV: the right angles and the counts
// exactly, the resampling within the stated tolerances.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <vector>

#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxRotateKernels.h"
#include "oracles/opencv_pictures.h"

namespace
{

uint32_t bitsOf(const cv::Mat& m)
{
    return m.depth() == CV_8U ? 8 : 16;
}

// --- Right angles ---------------------------------------------------------------

struct RightAngleCase {
    int type, rows, cols;
};

class RightAngleOracle : public ::testing::TestWithParam<RightAngleCase>
{
};

TEST_P(RightAngleOracle, EqualsCvRotate)
{
    const RightAngleCase c = GetParam();
    // The fourth argument bounds the random values: 256 for the 8-bit types and 65536 for the
    // 16-bit ones, so each depth's full range is drawn.
    const cv::Mat src =
        randomMat(c.rows, c.cols, c.type, c.type == CV_8UC1 || c.type == CV_8UC3 ? 256 : 65536, 7);
    struct Turn {
        // The kernel arguments, as the call below passes them: destination buffer, step, width and
        // height; source buffer, step, width and height; channel count; bits per sample.
        int (*kernel)(void*, uint32_t, uint32_t, uint32_t, const void*, uint32_t, uint32_t,
                      uint32_t, uint32_t, uint32_t);
        int code;
    };
    // Each kernel is paired with the cv::rotate code it must reproduce. So rotate_90 is held to a
    // counterclockwise quarter turn and rotate_270 to a clockwise one.
    for (const Turn t :
         {Turn{rotate_90, cv::ROTATE_90_COUNTERCLOCKWISE}, Turn{rotate_180, cv::ROTATE_180},
          Turn{rotate_270, cv::ROTATE_90_CLOCKWISE}}) {
        cv::Mat expected;
        cv::rotate(src, expected, t.code);
        // The destination takes its size from OpenCV's result, which swaps rows and columns for
        // the quarter turns. It is zeroed first, so a pixel the kernel skips shows up as a
        // difference wherever the expected value is not zero.
        cv::Mat actual(expected.rows, expected.cols, expected.type(), cv::Scalar::all(0));
        ASSERT_EQ(t.kernel(actual.data, uint32_t(actual.step), uint32_t(actual.cols),
                           uint32_t(actual.rows), src.data, uint32_t(src.step), uint32_t(src.cols),
                           uint32_t(src.rows), uint32_t(src.channels()), bitsOf(src)),
                  0);
        // An infinity-norm distance of 0 means every sample of every channel matches exactly. The
        // rotation code is streamed to name the failing turn.
        EXPECT_EQ(cv::norm(actual, expected, cv::NORM_INF), 0.0) << t.code;
    }
}

// The sizes are odd and unequal, one picture is tall and narrow, and one is a single pixel.
// Between them they cover 1, 3 and 4 channels at both depths.
INSTANTIATE_TEST_SUITE_P(
    Types, RightAngleOracle,
    ::testing::Values(RightAngleCase{CV_8UC1, 37, 53}, RightAngleCase{CV_8UC1, 131, 7},
                      RightAngleCase{CV_16UC1, 29, 31}, RightAngleCase{CV_8UC3, 65, 33},
                      RightAngleCase{CV_16UC4, 17, 71}, RightAngleCase{CV_16UC4, 1, 1}));

// --- Histograms ---------------------------------------------------------------------

std::vector<uint32_t> calcHist1D(const cv::Mat& plane, int bins, float top,
                                 const cv::Mat& mask = cv::Mat())
{
    cv::Mat hist;
    const int channels[1] = {0};
    const int sizes[1] = {bins};
    // Uniform bins over [0, top). When top equals bins, as in every call here, each integer value
    // gets its own bin: value 37 with 256 bins over [0, 256) lands in bin 37.
    const float range[2] = {0.f, top};
    const float* ranges[1] = {range};
    cv::calcHist(&plane, 1, channels, mask, hist, 1, sizes, ranges);
    std::vector<uint32_t> out(static_cast<size_t>(bins));
    for (int i = 0; i < bins; ++i)
        out[size_t(i)] = uint32_t(hist.at<float>(i));
    return out;
}

// Every xStep-th pixel of every yStep-th line.
cv::Mat subsample(const cv::Mat& m, int xStep, int yStep)
{
    // The sizes round up so the last partial step still yields a pixel. With 67 rows and a y step
    // of 2, the output has 34 rows, taken from source rows 0, 2, …, 66.
    cv::Mat out((m.rows + yStep - 1) / yStep, (m.cols + xStep - 1) / xStep, m.type());
    const size_t pixel = m.elemSize();
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.cols; ++x)
            std::memcpy(out.ptr(y) + x * pixel, m.ptr(y * yStep) + x * xStep * pixel, pixel);
    return out;
}

// The truncated mean of the channels.
cv::Mat intensityOf(const cv::Mat& m)
{
    cv::Mat out(m.rows, m.cols, m.depth() == CV_8U ? CV_8UC1 : CV_16UC1);
    std::vector<cv::Mat> planes;
    cv::split(m, planes);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) {
            // A 32-bit sum cannot overflow: four channels of 65535 reach only 262140.
            uint32_t sum = 0;
            for (const cv::Mat& p : planes)
                sum += m.depth() == CV_8U ? p.at<uint8_t>(y, x) : p.at<uint16_t>(y, x);
            // Integer division truncates. For 8-bit samples 10, 11 and 13, the sum is 34 and the
            // intensity is 34 / 3 = 11.
            if (m.depth() == CV_8U)
                out.at<uint8_t>(y, x) = uint8_t(sum / planes.size());
            else
                out.at<uint16_t>(y, x) = uint16_t(sum / planes.size());
        }
    return out;
}

struct HistCase {
    int type;
    // Significant bits of the samples, which may be fewer than the storage depth (12 bits in
    // 16-bit samples). They set the bin count to 1 << bits.
    uint32_t bits;
};

class HistogramOracle : public ::testing::TestWithParam<HistCase>
{
};

TEST_P(HistogramOracle, EqualsCalcHist)
{
    const HistCase c = GetParam();
    const uint32_t nbins = 1u << c.bits;
    // Values stay below nbins, so every sample falls into one of the 1 << bits bins.
    const cv::Mat src = randomMat(67, 45, c.type, int(nbins), c.bits);
    const uint32_t comps = uint32_t(src.channels());
    std::vector<cv::Mat> planes;
    cv::split(src, planes);
    const uint32_t count = uint32_t(src.rows * src.cols);

    std::vector<std::vector<uint32_t>> bins(comps, std::vector<uint32_t>(nbins));
    std::vector<uint32_t> intensity(nbins);
    // One bin-array pointer per component. The 4 passed with it matches the 4-byte uint32_t bins
    // here, as 8 matches the uint64_t bins in the Div test.
    std::vector<void*> hist;
    for (auto& b : bins)
        hist.push_back(b.data());
    ASSERT_EQ(CLxPicMemAPI::GetHistogram(hist.data(), 4, src.data, uint32_t(src.step), comps,
                                         c.bits, uint32_t(src.cols), count),
              0);
    // Each component's bins must equal OpenCV's histogram of that plane alone.
    for (uint32_t k = 0; k < comps; ++k)
        EXPECT_EQ(bins[k], calcHist1D(planes[k], int(nbins), float(nbins))) << k;

    // Steps 3 and 2, with the intensity.
    for (auto& b : bins)
        std::fill(b.begin(), b.end(), 0);
    // The steps 3 and 2 are mirrored by subsample(src, 3, 2). The expected counts therefore come
    // only from every third pixel of every second row.
    ASSERT_EQ(CLxPicMemAPI::GetHistogramEx(hist.data(), intensity.data(), 4, src.data,
                                           uint32_t(src.step), comps, c.bits, 3, 2,
                                           uint32_t(src.cols), count),
              0);
    const cv::Mat stepped = subsample(src, 3, 2);
    // The intensity histogram is checked against the truncated channel mean of the same subsampled
    // pixels.
    EXPECT_EQ(intensity, calcHist1D(intensityOf(stepped), int(nbins), float(nbins)));
    std::vector<cv::Mat> steppedPlanes;
    cv::split(stepped, steppedPlanes);
    // For single-channel formats only the intensity histogram is checked after this call.
    for (uint32_t k = 0; k < comps && comps > 1; ++k)
        EXPECT_EQ(bins[k], calcHist1D(steppedPlanes[k], int(nbins), float(nbins))) << k;

    // Under a mask.
    cv::Mat mask = randomMat(src.rows, src.cols, CV_8UC1, 2, 99);
    // The bins are zeroed before each call, so the comparison does not depend on whether the call
    // adds to earlier contents or overwrites them.
    for (auto& b : bins)
        std::fill(b.begin(), b.end(), 0);
    std::fill(intensity.begin(), intensity.end(), 0);
    // The mask holds 0 or 1 and is read at full resolution. calcHist counts only pixels whose mask
    // byte is nonzero, so both sides must select the same pixels.
    ASSERT_EQ(CLxPicMemAPI::GetHistogramUnderBinary(
                  hist.data(), intensity.data(), 4, src.data, uint32_t(src.step), comps, c.bits,
                  mask.data, uint32_t(mask.step), 1, 1, uint32_t(src.cols), count),
              0);
    EXPECT_EQ(intensity, calcHist1D(intensityOf(src), int(nbins), float(nbins), mask));
    for (uint32_t k = 0; k < comps && comps > 1; ++k)
        EXPECT_EQ(bins[k], calcHist1D(planes[k], int(nbins), float(nbins), mask)) << k;
}

// The formats cover 8-bit data, 12-bit and 10-bit data stored in 16 bits, and full 16-bit data,
// with 1, 3 and 4 channels.
INSTANTIATE_TEST_SUITE_P(Formats, HistogramOracle,
                         ::testing::Values(HistCase{CV_8UC1, 8}, HistCase{CV_8UC3, 8},
                                           HistCase{CV_8UC4, 8}, HistCase{CV_16UC1, 12},
                                           HistCase{CV_16UC3, 10}, HistCase{CV_16UC4, 16}));

// Channels 2 and 0 of a 3-channel picture go into 256 × 256 bins, whatever the bit depth. For
// 12-bit data OpenCV's range [0, 4096) puts 16 values in each bin, so value 4095 falls in bin 255.
TEST(HistogramOracle2D, EqualsTwoChannelCalcHist)
{
    for (uint32_t bits : {8u, 12u}) {
        const cv::Mat src = randomMat(53, 41, bits == 8 ? CV_8UC3 : CV_16UC3, 1 << bits, bits);
        std::vector<uint32_t> bins(256 * 256);
        ASSERT_EQ(CLxPicMemAPI::GetHistogram2DEx(bins.data(), 4, src.data, uint32_t(src.step), 3,
                                                 bits, 2, 0, 1, 1, uint32_t(src.cols),
                                                 uint32_t(src.rows * src.cols)),
                  0);
        cv::Mat hist;
        const int channels[2] = {2, 0};
        const int sizes[2] = {256, 256};
        const float range[2] = {0.f, float(1u << bits)};
        const float* ranges[2] = {range, range};
        cv::calcHist(&src, 1, channels, cv::Mat(), hist, 2, sizes, ranges);
        // Row i of the flat array is channel 2's bin and column j is channel 0's, matching
        // OpenCV's channel order {2, 0}.
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j)
                ASSERT_EQ(bins[size_t(i) * 256 + size_t(j)], uint32_t(hist.at<float>(i, j)))
                    << bits << ": " << i << ", " << j;
    }
}

// 14-bit samples are counted into 1 << histBits bins of 64-bit counts. With histBits 4, each of
// the 16 bins covers 1024 values.
TEST(HistogramOracleDiv, EqualsCalcHistOfFewerBins)
{
    for (uint32_t histBits : {4u, 8u, 11u}) {
        const cv::Mat src = randomMat(61, 33, CV_16UC1, 1 << 14, histBits);
        std::vector<uint64_t> bins(size_t(1) << histBits);
        void* hist[1] = {bins.data()};
        ASSERT_EQ(CLxPicMemAPI::GetHistogramDiv(hist, 8, histBits, src.data, uint32_t(src.step), 1,
                                                14, uint32_t(src.cols),
                                                uint32_t(src.rows * src.cols)),
                  0);
        // OpenCV spreads the full 14-bit range [0, 16384) over the same number of bins, giving the
        // expected coarse counts.
        const std::vector<uint32_t> expected = calcHist1D(src, 1 << histBits, float(1 << 14));
        for (size_t i = 0; i < bins.size(); ++i)
            ASSERT_EQ(bins[i], expected[i]) << histBits << ": " << i;
    }
}

// --- Resampling ----------------------------------------------------------------------

struct Transform {
    // Maps a destination pixel (x, y) to source coordinates: sx = m0·x + m2·y + m4 and sy = m1·x +
    // m3·y + m5. This is how the resampling tests below evaluate it.
    double m0, m1, m2, m3, m4, m5;
};

// Rotate's transform about the centres.
Transform turnAbout(double deg, int srcW, int srcH, int dstW, int dstH)
{
    const double a = deg * 0.017453292519943334, c = std::cos(a), s = std::sin(a);
    // The translation sends the destination centre to the source centre. sx at (dstW/2, dstH/2) is
    // c·dstW/2 − s·dstH/2 + m4, and the dstW and dstH terms cancel to leave srcW/2. sy reduces to
    // srcH/2 the same way.
    return {c,
            s,
            -s,
            c,
            srcW / 2.0 + s * dstH / 2.0 - c * dstW / 2.0,
            srcH / 2.0 - c * dstH / 2.0 - s * dstW / 2.0};
}

cv::Mat smoothMat(int rows, int cols)
{
    // 128 ± 120 keeps every value within 8 to 248, so the uint8_t conversion never wraps. The slow
    // sine and cosine keep neighbouring pixels close, so two bilinear implementations can only
    // differ slightly.
    cv::Mat m(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            m.at<uint8_t>(y, x) = uint8_t(128 + 120 * std::sin(x * 0.09) * std::cos(y * 0.05));
    return m;
}

class ResampleOracle : public ::testing::TestWithParam<double>
{
};

TEST_P(ResampleOracle, NearestDiffersInFewPixels)
{
    const cv::Mat src = randomMat(150, 200, CV_8UC3, 256, 3);
    uint32_t dw = 0, dh = 0;
    ASSERT_EQ(CLxPicMemAPI::RotateGetDestSize(&dw, &dh, 200, 150, GetParam()), 0);
    const Transform t = turnAbout(GetParam(), 200, 150, int(dw), int(dh));
    cv::Mat ours(int(dh), int(dw), CV_8UC3);
    // The same background colour is given to OpenCV below, so pixels mapped outside the source
    // compare equal.
    const uint8_t background[3] = {1, 2, 3};
    ASSERT_EQ(CLxPicMemAPI::RotateMatrix(ours.data, uint32_t(ours.step), dw, dw * dh, src.data,
                                         uint32_t(src.step), 200, 200 * 150, 3, 8, t.m0, t.m1, t.m2,
                                         t.m3, t.m4, t.m5, background,
                                         CLxPicMemAPI::eLxStretchNearest),
              0);
    // OpenCV's matrix rows are (m0, m2, tx) and (m1, m3, ty). Both translations are shifted by
    // half a pixel to line up the two sampling conventions.
    const cv::Mat m = (cv::Mat_<double>(2, 3) << t.m0, t.m2, t.m4 - 0.5, t.m1, t.m3, t.m5 - 0.5);
    cv::Mat theirs;
    cv::warpAffine(src, theirs, m, ours.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT, cv::Scalar(1, 2, 3));
    const cv::Mat unequal = ours != theirs;
    cv::Mat differs;
    // Each row of the reshaped mask is one pixel's three channel flags. Taking their maximum
    // counts differing pixels, not differing samples.
    cv::reduce(unequal.reshape(1, ours.rows * ours.cols), differs, 1, cv::REDUCE_MAX);
    // At most 3 percent of the destination pixels may differ, computed in integer arithmetic.
    EXPECT_LE(cv::countNonZero(differs), int(dw * dh * 3 / 100));
}

TEST_P(ResampleOracle, BilinearWithinTwoInside)
{
    const cv::Mat src = smoothMat(150, 200);
    uint32_t dw = 0, dh = 0;
    ASSERT_EQ(CLxPicMemAPI::RotateGetDestSize(&dw, &dh, 200, 150, GetParam()), 0);
    const Transform t = turnAbout(GetParam(), 200, 150, int(dw), int(dh));
    cv::Mat ours(int(dh), int(dw), CV_8UC1, cv::Scalar(0));
    ASSERT_EQ(CLxPicMemAPI::RotateMatrix(ours.data, uint32_t(ours.step), dw, dw * dh, src.data,
                                         uint32_t(src.step), 200, 200 * 150, 1, 8, t.m0, t.m1, t.m2,
                                         t.m3, t.m4, t.m5, nullptr,
                                         CLxPicMemAPI::eLxStretchBSpline),
              0);
    // This is the transform taken at the pixel centre (x + 0.5, y + 0.5), minus 0.5. Expanding
    // m0·(x + 0.5) + m2·(y + 0.5) + m4 − 0.5 gives m0·x + m2·y + tx, so tx absorbs the half-pixel
    // terms.
    const double tx = t.m4 - 0.5 + 0.5 * (t.m0 + t.m2);
    const double ty = t.m5 - 0.5 + 0.5 * (t.m1 + t.m3);
    const cv::Mat m = (cv::Mat_<double>(2, 3) << t.m0, t.m2, tx, t.m1, t.m3, ty);
    cv::Mat theirs;
    cv::warpAffine(src, theirs, m, ours.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    int inside = 0;
    for (int y = 0; y < ours.rows; ++y)
        for (int x = 0; x < ours.cols; ++x) {
            const double sx = t.m0 * x + t.m2 * y + tx, sy = t.m1 * x + t.m3 * y + ty;
            // Points within about a pixel of the source edge are skipped, because there the
            // interpolation reaches past the border and the two sides fill it differently.
            if (sx < 1 || sy < 1 || sx > 200 - 2 || sy > 150 - 2)
                continue;
            ++inside;
            ASSERT_LE(std::abs(int(ours.at<uint8_t>(y, x)) - int(theirs.at<uint8_t>(y, x))), 2)
                << x << ", " << y;
        }
    // At least 10000 interior pixels must be compared, so a small overlap cannot pass vacuously.
    EXPECT_GT(inside, 10000);
}

// None of the angles is a multiple of 90, so every case goes through resampling.
INSTANTIATE_TEST_SUITE_P(Angles, ResampleOracle, ::testing::Values(30.0, 45.0, 137.0));

} // namespace
