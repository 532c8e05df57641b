// Float pictures for the float picture-buffer tests: a record that frees
// itself, with sample access by position and a random fill.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>

#include "gnr_picture/FloatPicBufAPI/LxFloatPicBufAPI.h"

namespace floattest
{

struct Pic : SLxFloatPicBuf {
    Pic(uint32_t w, uint32_t h, uint32_t comps = 1)
    {
        CLxFloatPicBufAPI::Init(this);
        EXPECT_EQ(CLxFloatPicBufAPI::Reinit(this, w, h, 0, comps, true), 0);
    }
    ~Pic() { CLxFloatPicBufAPI::Free(this); }
    float& at(uint32_t x, uint32_t y, uint32_t c = 0)
    {
        return pData[(size_t(y) * uiWidth + x) * uiComps + c];
    }
    size_t count() const { return size_t(uiWidth) * uiHeight * uiComps; }
    void random(unsigned seed, float lo = 1.0f, float hi = 100.0f)
    {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> dist(lo, hi);
        for (size_t i = 0; i < size_t(uiWidth) * uiHeight * uiComps; ++i)
            pData[i] = dist(gen);
    }
};

} // namespace floattest
