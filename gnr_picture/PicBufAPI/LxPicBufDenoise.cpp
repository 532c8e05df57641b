// The wavelet denoising and resharpening operations. The public operations
// run through the private members: the one-component routines tile a
// picture, the inner routines process one tile, FillNoiseParams measures a
// noise picture; the work is done in LxWaveletShrink.cpp.
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/PicBufAPI/LxWaveletShrink.h"

using lxshrink::EShrink;
using lxshrink::kMaxLevels;
using lxshrink::SNoiseRecord;

namespace
{

// Copies kMaxLevels values from each of the three band arrays. A null array gives zeros for that
// band, so only some of the arrays need be present.
SNoiseRecord fromArrays(const double* const* arrays)
{
    SNoiseRecord r;
    for (int b = 0; b < 3; ++b)
        for (uint32_t k = 0; k < kMaxLevels; ++k)
            r.band[b][k] = arrays[b] ? arrays[b][k] : 0.0;
    return r;
}

// Writes only the non-null arrays, each with kMaxLevels values.
void toArrays(const SNoiseRecord& r, double* const* arrays)
{
    for (int b = 0; b < 3; ++b)
        if (arrays[b])
            for (uint32_t k = 0; k < kMaxLevels; ++k)
                arrays[b][k] = r.band[b][k];
}

// The tiling's callback over an inner routine, which takes a record as
// three arrays; passed on while the call that made it lasts.
template <class Inner> auto tileCallback(Inner innerRoutine)
{
    // Each call points three band pointers into known and record. An absent record becomes a null
    // array list, so the inner routine sees the same absence the tiling passed.
    return [innerRoutine](SLxPicBuf* d, const SLxPicBuf* s, const SNoiseRecord* known,
                          SNoiseRecord* record) {
        // in and out live only for this call, so the inner routine must not keep them.
        const double* in[3] = {};
        double* out[3] = {};
        for (int b = 0; b < 3; ++b) {
            in[b] = known ? known->band[b] : nullptr;
            out[b] = record ? record->band[b] : nullptr;
        }
        return innerRoutine(d, s, known ? in : nullptr, record ? out : nullptr);
    };
}

// Turns the array form back into records for shrinkTile. The caller's arrays are written only when
// shrinkTile returns 0, so a failed tile leaves them as they were.
int inner(SLxPicBuf* dst, const SLxPicBuf* src, uint32_t levels, bool perLevel,
          const double* const* known, double* const* record, uint32_t wavelet, EShrink mode)
{
    SNoiseRecord given;
    if (known)
        given = fromArrays(known);
    SNoiseRecord used;
    const int status = lxshrink::shrinkTile(dst, src, levels, perLevel, known ? &given : nullptr,
                                            record ? &used : nullptr, wavelet, mode);
    if (status == 0 && record)
        toArrays(used, record);
    return status;
}

} // namespace

int CLxPicBufAPI::DenoiseBlind(SLxPicBuf* dst, const SLxPicBuf* src, uint32_t levels, bool perLevel,
                               bool color, uint32_t wavelet, uint32_t colorMode)
{
    // The blind variants pass no noise picture, and their per-component routine ignores the third
    // argument.
    return lxshrink::shrinkPicture(dst, src, nullptr, levels, color, wavelet, colorMode,
                                   [&](SLxPicBuf* d, const SLxPicBuf* s, const SLxPicBuf*) {
                                       return Denoise1xN(d, s, levels, perLevel, wavelet);
                                   });
}

int CLxPicBufAPI::Denoise(SLxPicBuf* dst, const SLxPicBuf* src, const SLxPicBuf* noise,
                          uint32_t levels, bool perLevel, bool color, uint32_t wavelet,
                          uint32_t colorMode)
{
    // The known-noise variants need a noise picture and return -9 without one, before any
    // processing.
    if (!noise)
        return -9;
    return lxshrink::shrinkPicture(dst, src, noise, levels, color, wavelet, colorMode,
                                   [&](SLxPicBuf* d, const SLxPicBuf* s, const SLxPicBuf* n) {
                                       return DenoiseKnown1xN(d, s, n, levels, perLevel, wavelet);
                                   });
}

int CLxPicBufAPI::ResharpenBlind(SLxPicBuf* dst, const SLxPicBuf* src, uint32_t levels,
                                 bool perLevel, bool color, uint32_t wavelet, uint32_t colorMode)
{
    return lxshrink::shrinkPicture(dst, src, nullptr, levels, color, wavelet, colorMode,
                                   [&](SLxPicBuf* d, const SLxPicBuf* s, const SLxPicBuf*) {
                                       return Resharpen1xN(d, s, levels, perLevel, wavelet);
                                   });
}

int CLxPicBufAPI::Resharpen(SLxPicBuf* dst, const SLxPicBuf* src, const SLxPicBuf* noise,
                            uint32_t levels, bool perLevel, bool color, uint32_t wavelet,
                            uint32_t colorMode)
{
    if (!noise)
        return -9;
    return lxshrink::shrinkPicture(dst, src, noise, levels, color, wavelet, colorMode,
                                   [&](SLxPicBuf* d, const SLxPicBuf* s, const SLxPicBuf* n) {
                                       return ResharpenKnown1xN(d, s, n, levels, perLevel, wavelet);
                                   });
}

int CLxPicBufAPI::Denoise1xN(SLxPicBuf* dst, const SLxPicBuf* src, uint32_t levels, bool perLevel,
                             uint32_t wavelet)
{
    // No record is handed to shrinkTiled here, unlike DenoiseKnown1xN, which passes the one
    // measured from a noise picture.
    return lxshrink::shrinkTiled(dst, src, levels, nullptr,
                                 tileCallback([&](SLxPicBuf* d, const SLxPicBuf* s,
                                                  const double* const* k, double* const* r) {
                                     return Denoise1xNInner(d, s, levels, perLevel, k, r, wavelet);
                                 }));
}

int CLxPicBufAPI::Resharpen1xN(SLxPicBuf* dst, const SLxPicBuf* src, uint32_t levels, bool perLevel,
                               uint32_t wavelet)
{
    return lxshrink::shrinkTiled(dst, src, levels, nullptr,
                                 tileCallback([&](SLxPicBuf* d, const SLxPicBuf* s,
                                                  const double* const* k, double* const* r) {
                                     return Resharpen1xNInner(d, s, levels, perLevel, k, r,
                                                              wavelet);
                                 }));
}

int CLxPicBufAPI::DenoiseKnown1xN(SLxPicBuf* dst, const SLxPicBuf* src, const SLxPicBuf* noise,
                                  uint32_t levels, bool perLevel, uint32_t wavelet)
{
    // The noise picture is measured into record before any tile is processed, and a failed
    // measurement returns before dst is touched. bands points into record, so FillNoiseParams
    // fills record in place.
    SNoiseRecord record;
    double* bands[3] = {record.band[0], record.band[1], record.band[2]};
    const int status = FillNoiseParams(noise, levels, bands, wavelet);
    if (status != 0)
        return status;
    // record lives on this stack frame for the whole tiling, so the pointer stays valid through
    // every tile callback.
    return lxshrink::shrinkTiled(dst, src, levels, &record,
                                 tileCallback([&](SLxPicBuf* d, const SLxPicBuf* s,
                                                  const double* const* k, double* const* r) {
                                     return Denoise1xNInner(d, s, levels, perLevel, k, r, wavelet);
                                 }));
}

int CLxPicBufAPI::ResharpenKnown1xN(SLxPicBuf* dst, const SLxPicBuf* src, const SLxPicBuf* noise,
                                    uint32_t levels, bool perLevel, uint32_t wavelet)
{
    SNoiseRecord record;
    double* bands[3] = {record.band[0], record.band[1], record.band[2]};
    const int status = FillNoiseParams(noise, levels, bands, wavelet);
    if (status != 0)
        return status;
    return lxshrink::shrinkTiled(dst, src, levels, &record,
                                 tileCallback([&](SLxPicBuf* d, const SLxPicBuf* s,
                                                  const double* const* k, double* const* r) {
                                     return Resharpen1xNInner(d, s, levels, perLevel, k, r,
                                                              wavelet);
                                 }));
}

int CLxPicBufAPI::Denoise1xNInner(SLxPicBuf* dst, const SLxPicBuf* src, uint32_t levels,
                                  bool perLevel, const double* const* known, double* const* record,
                                  uint32_t wavelet)
{
    // The Denoise and Resharpen inner routines differ only in the EShrink mode they pass on.
    return inner(dst, src, levels, perLevel, known, record, wavelet, EShrink::Denoise);
}

int CLxPicBufAPI::Resharpen1xNInner(SLxPicBuf* dst, const SLxPicBuf* src, uint32_t levels,
                                    bool perLevel, const double* const* known,
                                    double* const* record, uint32_t wavelet)
{
    return inner(dst, src, levels, perLevel, known, record, wavelet, EShrink::Resharpen);
}

int CLxPicBufAPI::FillNoiseParams(const SLxPicBuf* noise, uint32_t levels, double* const* bands,
                                  uint32_t wavelet)
{
    // bands itself must be given, but any of its three entries may be null, and those bands are
    // skipped.
    if (!bands)
        return -9;
    SNoiseRecord record;
    // The measurement reaches bands only on success with a nonzero levels. With levels 0, the
    // caller's arrays stay untouched even when measureNoise returns 0.
    const int status = lxshrink::measureNoise(noise, levels, &record, wavelet);
    if (status == 0 && levels != 0)
        toArrays(record, bands);
    return status;
}
