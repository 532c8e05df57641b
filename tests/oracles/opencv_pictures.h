// Our picture records over OpenCV's matrices, and random matrices: shared
// by the OpenCV oracle tests.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"

// A record over the matrix's own memory.
inline SLxPicBuf recordOf(cv::Mat& m, uint32_t bits)
{
    return SLxPicBuf{uint32_t(m.cols),
                     uint32_t(m.rows),
                     uint32_t(m.step),
                     uint8_t(bits),
                     uint32_t(m.channels()),
                     uint32_t(m.step * m.rows),
                     m.data};
}

// Samples drawn uniformly from [low, high).
inline cv::Mat randomMat(int rows, int cols, int type, int low, int high, uint64_t seed)
{
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, low, high);
    return m;
}

// Samples drawn uniformly from [0, high).
inline cv::Mat randomMat(int rows, int cols, int type, int high, uint64_t seed)
{
    return randomMat(rows, cols, type, 0, high, seed);
}
