// Picture records for the cases: allocated by the library (operations may
// reallocate them), filled from the pseudo-random stream, hashed whole.
#pragma once

#include "gnr_picture/BinPicBufAPI/LxBinPicBufAPI.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "hash_core.h"

namespace ohash
{

struct PicRec {
    SLxPicBuf pic;
    // extraPitch bytes after a line (rounded to the sample size); the fill
    // keeps samples within bits.
    PicRec(uint32_t w, uint32_t h, uint32_t bits, uint32_t comps, uint32_t extraPitch, Random& rnd);
    PicRec(const PicRec& other);
    PicRec& operator=(const PicRec&) = delete;
    ~PicRec() { CLxPicBufAPI::Free(&pic); }
    SLxPicBuf* operator&() { return &pic; }
    void Fill(Random& rnd);
    // Blobs: a smooth background with bright discs, for morphology and
    // labelling.
    void FillBlobs(Random& rnd);
    void Hash(Family& f) const;
};

struct BinRec {
    SLxBinPicBuf bin;
    BinRec(uint32_t w, uint32_t h, uint32_t extraPitch);
    BinRec(const BinRec& other);
    BinRec& operator=(const BinRec&) = delete;
    ~BinRec() { CLxBinPicBufAPI::Free(&bin); }
    SLxBinPicBuf* operator&() { return &bin; }
    // Pseudo-random discs and specks, density about fill / 8.
    void FillShapes(Random& rnd, uint32_t fill);
    void Hash(Family& f) const;
};

} // namespace ohash
