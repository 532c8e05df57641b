// Picture memory: copy, compare and fill, and the flips.
#include "families.h"
#include "gnr_picture/picmemAPI/LxPicMemAPI.h"

namespace ohash
{

using API = CLxPicMemAPI;

// Every pairing of component count, bit depth and size in kSizes runs Compare, Copy, Set,
// BlendTwoBuffers, CopyMask, SetValue and ChangeValue in that order. Each output is then passed to
// f.
void FamilyPicmemCopy(Family& f)
{
    Random rnd(0x1001);
    const uint32_t compsList[] = {1, 2, 3, 4, 5};
    // Besides the usual 8, 16 and 32 bits, the list holds 0, odd depths such as 7 and 65, and 64.
    const uint32_t bitsList[] = {0, 1, 7, 8, 12, 16, 24, 32, 48, 64, 65};
    for (uint32_t c : compsList)
        for (uint32_t b : bitsList)
            for (const Size& s : kSizes) {
                Pic a(s.w, s.h, c, b, 3, rnd), dst(s.w, s.h, c, b, 1, rnd);
                Pic same = a;
                // The byte is changed only when rnd.Below(2) is nonzero and the picture has
                // pixels. An empty picture leaves no row or byte to pick.
                if (rnd.Below(2) && s.w * s.h > 0) {
                    // One differing sample byte, or none.
                    const uint32_t y = rnd.Below(s.h), x = rnd.Below(s.w * c * SampleBytes(b));
                    // The XOR mask 1 + rnd.Below(200) is never zero while Below stays under 255,
                    // so the chosen byte always ends up different.
                    same.Line(y)[x] ^= uint8_t(1 + rnd.Below(200));
                }
                f.Case(Fmt("Compare c=%u b=%u %ux%u", c, b, s.w, s.h));
                // status is preset to 7, so a call that never writes it still records a fixed
                // value.
                int status = 7;
                f.Status(API::Compare(a.Data(), a.pitch, same.Data(), same.pitch, c, b, s.w,
                                      s.w * s.h, &status));
                f.Status(status);
                f.Case(Fmt("Copy c=%u b=%u %ux%u", c, b, s.w, s.h));
                f.Status(API::Copy(dst.Data(), dst.pitch, a.Data(), a.pitch, c, b, s.w, s.w * s.h));
                dst.Hash(f);
                f.Case(Fmt("Set c=%u b=%u %ux%u", c, b, s.w, s.h));
                f.Status(
                    API::Set(dst.Data(), dst.pitch, uint8_t(rnd.Next()), c, b, s.w, s.w * s.h));
                dst.Hash(f);

                f.Case(Fmt("BlendTwoBuffers c=%u b=%u %ux%u", c, b, s.w, s.h));
                std::vector<uint8_t> table(65536);
                for (auto& t : table)
                    t = uint8_t(rnd.Next());
                Pic d2(s.w, s.h, c, b, 2, rnd);
                f.Status(API::BlendTwoBuffers(d2.Data(), d2.pitch, a.Data(), a.pitch,
                                              c == 5 ? nullptr : table.data(), c, b, s.w,
                                              s.w * s.h));
                d2.Hash(f);

                for (uint32_t maskBits : {1u, 8u, 12u, 16u, 20u}) {
                    Pic mask(s.w, s.h, 1, maskBits, 1, rnd), d3(s.w, s.h, c, b, 2, rnd);
                    // value is bit 0 of the mask's first byte. It is read only when the picture
                    // has pixels and is 0 otherwise.
                    const uint32_t value = (s.w * s.h) != 0 ? uint32_t(mask.block[0]) & 1 : 0;
                    // Both calls write into the same d3, so the in=false output lands on top of
                    // the in=true one.
                    for (bool in : {true, false}) {
                        f.Case(Fmt("CopyMask c=%u b=%u %ux%u mask=%u in=%d", c, b, s.w, s.h,
                                   maskBits, in));
                        f.Status(API::CopyMask(d3.Data(), d3.pitch, a.Data(), a.pitch, c, b,
                                               mask.Data(), maskBits, mask.pitch, s.w, s.w * s.h,
                                               value, in));
                        d3.Hash(f);
                    }
                }

                // Each buffer gives 8 bytes to every component, whatever the depth.
                std::vector<uint8_t> pixel(size_t(c) * 8), old(size_t(c) * 8);
                for (auto& p : pixel)
                    p = uint8_t(rnd.Next());
                // For depths 1 to 16, the pixel's leading bytes are copied from a one-pixel Pic of
                // that format. Depths 0 and over 16 keep plain random bytes.
                if (b <= 16 && b > 0) {
                    Pic tmp(1, 1, c, b, 0, rnd);
                    std::memcpy(pixel.data(), tmp.Data(), c * SampleBytes(b));
                }
                f.Case(Fmt("SetValue c=%u b=%u %ux%u", c, b, s.w, s.h));
                // d4 starts from dst as Set left it.
                Pic d4 = dst;
                // At one bit the pixel pointer is null.
                f.Status(API::SetValue(d4.Data(), c, b, d4.pitch, b == 1 ? nullptr : pixel.data(),
                                       s.w, s.w * s.h));
                d4.Hash(f);
                f.Case(Fmt("ChangeValue c=%u b=%u %ux%u", c, b, s.w, s.h));
                Pic d5 = a;
                // old holds d5's first pixel, as one pixel's bytes in this format.
                std::memcpy(old.data(), d5.Data(), c * SampleBytes(b));
                f.Status(API::ChangeValue(d5.Data(), c, b, d5.pitch, pixel.data(),
                                          b == 7 ? nullptr : old.data(), s.w, s.w * s.h));
                d5.Hash(f);
            }
}

// For each component count, depth and size, this runs FlipVert into a second picture and in place,
// FlipHor both ways, then FlipVertExtractComp for each comp value.
void FamilyPicmemFlips(Family& f)
{
    Random rnd(0x1002);
    const uint32_t compsList[] = {1, 2, 3, 4};
    const uint32_t bitsList[] = {0, 1, 8, 10, 16, 24, 32, 64, 65};
    for (uint32_t c : compsList)
        for (uint32_t b : bitsList)
            for (const Size& s : kSizes) {
                Pic src(s.w, s.h, c, b, 5, rnd), dst(s.w, s.h, c, b, 1, rnd);
                f.Case(Fmt("FlipVert c=%u b=%u %ux%u", c, b, s.w, s.h));
                // FlipVert moves whole lines of the smaller pitch, whatever the format.
                f.Status(
                    API::FlipVert(dst.Data(), dst.pitch, src.Data(), src.pitch, s.w, s.w * s.h));
                dst.Hash(f);
                f.Case(Fmt("FlipVert in place c=%u b=%u %ux%u", c, b, s.w, s.h));
                // The in-place cases work on copies of src, so src stays as built for the later
                // calls.
                Pic inPlace = src;
                f.Status(API::FlipVert(inPlace.Data(), inPlace.pitch, s.w, s.w * s.h));
                inPlace.Hash(f);
                f.Case(Fmt("FlipHor c=%u b=%u %ux%u", c, b, s.w, s.h));
                Pic hor(s.w, s.h, c, b, 5, rnd);
                // FlipHor takes one pitch, src's, for both buffers, together with the depth and
                // component count.
                f.Status(API::FlipHor(hor.Data(), src.Data(), b, c, src.pitch, s.w, s.h));
                hor.Hash(f);
                f.Case(Fmt("FlipHor in place c=%u b=%u %ux%u", c, b, s.w, s.h));
                Pic horIn = src;
                // The same pointer is passed as destination and source.
                f.Status(API::FlipHor(horIn.Data(), horIn.Data(), b, c, horIn.pitch, s.w, s.h));
                horIn.Hash(f);
                // comp runs from 0 up to c inclusive, so the index one past the last component is
                // passed as well.
                for (uint32_t comp = 0; comp <= c; ++comp) {
                    f.Case(
                        Fmt("FlipVertExtractComp c=%u b=%u %ux%u comp=%u", c, b, s.w, s.h, comp));
                    // Each extraction gets a fresh one-component picture of the same depth.
                    Pic one(s.w, s.h, 1, b, 3, rnd);
                    f.Status(API::FlipVertExtractComp(comp, one.Data(), one.pitch, src.Data(),
                                                      src.pitch, c, b, s.w, s.w * s.h));
                    one.Hash(f);
                }
            }
}

} // namespace ohash
