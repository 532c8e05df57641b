// The integer operations of the hand-written vector paths under one set of
// names for each register width, so that a step is written once over the
// width: Width256 for AVX2, Width512 for AVX-512. Each function is compiled
// for one instruction set, so a width-generic step lives in a file of its
// own that a kernel includes once per width, inside a namespace that names
// the width W and the attribute LX_WIDTH_TARGET (LxGolayMirrored.inc is one).
#pragma once

#include <cstdint>

#include "gnr_picture/picmemAPI/LxKernelClones.h"

#if LX_HAVE_AVX2_PATHS
#include <immintrin.h>

namespace lxpic
{

struct Width256 {
    using R = __m256i;
    using F = __m256;
    static constexpr uint32_t kLanes = 2; // of 128 bits

    LX_TARGET_AVX2 LX_KERNEL_INLINE static R load(const void* p)
    {
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static void store(void* p, R v)
    {
        _mm256_storeu_si256(static_cast<__m256i*>(p), v);
    }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R zero() { return _mm256_setzero_si256(); }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R set16(int16_t v) { return _mm256_set1_epi16(v); }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R set32(int32_t v) { return _mm256_set1_epi32(v); }
    // Bytes at p as words, one register's worth.
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R widenBytes(const uint8_t* p)
    {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R add16(R a, R b) { return _mm256_add_epi16(a, b); }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R mullo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R mulhiU16(R a, R b) { return _mm256_mulhi_epu16(a, b); }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R mulhrs16(R a, R b)
    {
        return _mm256_mulhrs_epi16(a, b);
    }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R subsU16(R a, R b) { return _mm256_subs_epu16(a, b); }
    template <int Bits> LX_TARGET_AVX2 LX_KERNEL_INLINE static R srli16(R a)
    {
        return _mm256_srli_epi16(a, Bits);
    }
    template <int Bits> LX_TARGET_AVX2 LX_KERNEL_INLINE static R srai32(R a)
    {
        return _mm256_srai_epi32(a, Bits);
    }
    // pshufb, within each 128-bit lane.
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R shuffleBytes(R a, R picks)
    {
        return _mm256_shuffle_epi8(a, picks);
    }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R unpacklo16(R a, R b)
    {
        return _mm256_unpacklo_epi16(a, b);
    }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R unpackhi16(R a, R b)
    {
        return _mm256_unpackhi_epi16(a, b);
    }
    // acc plus the sums of the products of word pairs.
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R dotWords(R acc, R a, R b)
    {
        return _mm256_add_epi32(acc, _mm256_madd_epi16(a, b));
    }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R packs32(R a, R b) { return _mm256_packs_epi32(a, b); }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R packus16(R a, R b)
    {
        return _mm256_packus_epi16(a, b);
    }
    // The bytes of packus16 of two registers of words in word order: the
    // packs work within 128-bit lanes.
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R packedInOrder(R bytes)
    {
        return _mm256_permute4x64_epi64(bytes, 0xD8);
    }
    // The first half of v.
    LX_TARGET_AVX2 LX_KERNEL_INLINE static void storeLow(void* p, R v)
    {
        _mm_storeu_si128(static_cast<__m128i*>(p), _mm256_castsi256_si128(v));
    }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static F setFloat(float v) { return _mm256_set1_ps(v); }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static F toFloat(R a) { return _mm256_cvtepi32_ps(a); }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static F mulFloat(F a, F b) { return _mm256_mul_ps(a, b); }
    LX_TARGET_AVX2 LX_KERNEL_INLINE static R truncate(F a) { return _mm256_cvttps_epi32(a); }
};

#if LX_HAVE_AVX512_PATHS
struct Width512 {
    using R = __m512i;
    using F = __m512;
    static constexpr uint32_t kLanes = 4;

    LX_TARGET_AVX512 LX_KERNEL_INLINE static R load(const void* p) { return _mm512_loadu_si512(p); }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static void store(void* p, R v) { _mm512_storeu_si512(p, v); }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R zero() { return _mm512_setzero_si512(); }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R set16(int16_t v) { return _mm512_set1_epi16(v); }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R set32(int32_t v) { return _mm512_set1_epi32(v); }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R widenBytes(const uint8_t* p)
    {
        return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R add16(R a, R b) { return _mm512_add_epi16(a, b); }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R mullo16(R a, R b)
    {
        return _mm512_mullo_epi16(a, b);
    }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R mulhiU16(R a, R b)
    {
        return _mm512_mulhi_epu16(a, b);
    }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R mulhrs16(R a, R b)
    {
        return _mm512_mulhrs_epi16(a, b);
    }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R subsU16(R a, R b) { return _mm512_subs_epu16(a, b); }
    template <int Bits> LX_TARGET_AVX512 LX_KERNEL_INLINE static R srli16(R a)
    {
        return _mm512_srli_epi16(a, Bits);
    }
    // The masked form with every lane set: GCC 12 takes the plain one's
    // undefined source for an uninitialised value.
    template <int Bits> LX_TARGET_AVX512 LX_KERNEL_INLINE static R srai32(R a)
    {
        return _mm512_maskz_srai_epi32(0xFFFF, a, Bits);
    }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R shuffleBytes(R a, R picks)
    {
        return _mm512_shuffle_epi8(a, picks);
    }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R unpacklo16(R a, R b)
    {
        return _mm512_unpacklo_epi16(a, b);
    }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R unpackhi16(R a, R b)
    {
        return _mm512_unpackhi_epi16(a, b);
    }
    // One instruction with VNNI.
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R dotWords(R acc, R a, R b)
    {
        return _mm512_dpwssd_epi32(acc, a, b);
    }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R packs32(R a, R b)
    {
        return _mm512_packs_epi32(a, b);
    }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R packus16(R a, R b)
    {
        return _mm512_packus_epi16(a, b);
    }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R packedInOrder(R bytes)
    {
        return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                              bytes);
    }
    // A masked store: GCC 12 warns of the casts to half a register.
    LX_TARGET_AVX512 LX_KERNEL_INLINE static void storeLow(void* p, R v)
    {
        _mm512_mask_storeu_epi64(p, 0x0F, v);
    }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static F setFloat(float v) { return _mm512_set1_ps(v); }
    // Masked forms, for the same reason as srai32.
    LX_TARGET_AVX512 LX_KERNEL_INLINE static F toFloat(R a)
    {
        return _mm512_maskz_cvtepi32_ps(0xFFFF, a);
    }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static F mulFloat(F a, F b) { return _mm512_mul_ps(a, b); }
    LX_TARGET_AVX512 LX_KERNEL_INLINE static R truncate(F a)
    {
        return _mm512_maskz_cvttps_epi32(0xFFFF, a);
    }
};
#endif

} // namespace lxpic
#endif
