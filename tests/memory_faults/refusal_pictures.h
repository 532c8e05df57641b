// Pictures for the refusal walks: owning records filled from a seed, and
// their bytes (format and every byte of the block) as the walk compares
// them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "gnr_picture/BinPicBufAPI/LxBinPicBufAPI.h"
#include "gnr_picture/FloatPicBufAPI/LxFloatPicBufAPI.h"
#include "gnr_picture/PicBufAPI/LxPicBufAPI.h"
#include "gnr_picture/RLEPicBufAPI/LxRLEPicBufAPI.h"

namespace lxblocks
{

// Steps the 64-bit state as a linear congruential generator and returns its top 31 bits. The same
// seed gives the same sequence, so every child of a walk builds identical pictures.
inline uint32_t NextRandom(uint64_t& state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return uint32_t(state >> 33);
}

// Appends the value's raw bytes in the machine's own order, so two strings match only when every
// field matches bit for bit.
template <class T> void AppendField(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Owns one SLxPicBuf from Init and Reinit to Free. Copying is deleted, so Free runs once.
// operator& hands out the record itself, so an object can be passed where the picture API takes an
// SLxPicBuf pointer.
struct Picture {
    SLxPicBuf pic;
    // Smooth gradients with bright discs, samples within bits; seed 0
    // leaves the block zeroed.
    Picture(uint32_t width, uint32_t height, uint32_t bits, uint32_t comps, uint64_t seed)
    {
        CLxPicBufAPI::Init(&pic);
        CLxPicBufAPI::Reinit(&pic, width, height, 0, bits, comps, true);
        if (seed)
            Fill(seed);
    }
    ~Picture() { CLxPicBufAPI::Free(&pic); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    SLxPicBuf* operator&() { return &pic; }

    void Fill(uint64_t seed)
    {
        // The largest sample for the depth: 255 for 8 bits, 4095 for 12. Width and height must be
        // nonzero for the modulo below.
        const uint32_t top = (1u << pic.uiBpc) - 1;
        uint32_t cx[6], cy[6];
        for (int k = 0; k < 6; ++k) {
            cx[k] = NextRandom(seed) % pic.uiWidth;
            cy[k] = NextRandom(seed) % pic.uiHeight;
        }
        for (uint32_t y = 0; y < pic.uiHeight; ++y)
            for (uint32_t x = 0; x < pic.uiWidth; ++x)
                for (uint32_t c = 0; c < pic.uiComps; ++c) {
                    // The gradient stays in the lower half. For 8 bits the modulus is 128, and x
                    // 10, y 5, component 1 give 30 + 10 + 40 = 80.
                    uint32_t v = (x * 3 + y * 2 + c * 40) % (top / 2 + 1);
                    for (int k = 0; k < 6; ++k) {
                        const int dx = int(x) - int(cx[k]), dy = int(y) - int(cy[k]);
                        // A sample within radius squared 40 of any centre is lifted to between top
                        // - 7 and top. The draws taken here also move the noise of every later
                        // sample.
                        if (dx * dx + dy * dy < 40)
                            v = top - (NextRandom(seed) % 8);
                    }
                    // Adds 0 to 4 and masks to the depth, so a bright sample can wrap: 253 + 4 =
                    // 257 becomes 1 for 8 bits.
                    v = (v + NextRandom(seed) % 5) & top;
                    Set(x, y, c, v);
                }
    }
    void Set(uint32_t x, uint32_t y, uint32_t c, uint32_t v)
    {
        // Rows start every uiWidthBytes bytes, and components are interleaved per pixel. Above 8
        // bits, each sample takes two bytes in the machine's order, written with memcpy so the row
        // needs no alignment.
        auto* line = static_cast<uint8_t*>(pic.pData) + size_t(y) * pic.uiWidthBytes;
        if (pic.uiBpc <= 8) {
            line[x * pic.uiComps + c] = uint8_t(v);
        } else {
            const uint16_t s = uint16_t(v);
            std::memcpy(line + 2 * (x * pic.uiComps + c), &s, 2);
        }
    }
    // The header fields, then uiSize data bytes. The data pointer is left out, so equal pictures
    // at different addresses give equal strings.
    std::string Bytes() const
    {
        std::string out;
        AppendField(out, pic.uiWidth);
        AppendField(out, pic.uiHeight);
        AppendField(out, pic.uiWidthBytes);
        AppendField(out, pic.uiBpc);
        AppendField(out, pic.uiComps);
        AppendField(out, pic.uiSize);
        if (pic.pData)
            out.append(static_cast<const char*>(pic.pData), pic.uiSize);
        return out;
    }
};

// Starts empty for a call to fill. Its bytes hold only width, height, components, size and data.
struct FloatPicture {
    SLxFloatPicBuf pic;
    FloatPicture() { CLxFloatPicBufAPI::Init(&pic); }
    ~FloatPicture() { CLxFloatPicBufAPI::Free(&pic); }
    FloatPicture(const FloatPicture&) = delete;
    FloatPicture& operator=(const FloatPicture&) = delete;
    SLxFloatPicBuf* operator&() { return &pic; }
    std::string Bytes() const
    {
        std::string out;
        AppendField(out, pic.uiWidth);
        AppendField(out, pic.uiHeight);
        AppendField(out, pic.uiComps);
        AppendField(out, pic.uiSize);
        if (pic.pData)
            out.append(reinterpret_cast<const char*>(pic.pData), pic.uiSize);
        return out;
    }
};

struct BinaryPicture {
    SLxBinPicBuf pic;
    // Random discs; seed 0 leaves it clear.
    BinaryPicture(uint32_t width, uint32_t height, uint64_t seed)
    {
        CLxBinPicBufAPI::Init(&pic);
        CLxBinPicBufAPI::Reinit(&pic, width, height, 0, true);
        if (!seed)
            return;
        // Draws 24 discs of radius 2 to 8, setting bits most significant first: x 10 lands in byte
        // 1 under mask 0x20. Points where x + y is a multiple of 11 stay clear, leaving holes in
        // each disc.
        for (int k = 0; k < 24; ++k) {
            const int cx = int(NextRandom(seed) % width), cy = int(NextRandom(seed) % height);
            const int r = 2 + int(NextRandom(seed) % 7);
            for (int y = cy - r; y <= cy + r; ++y)
                for (int x = cx - r; x <= cx + r; ++x)
                    if (x >= 0 && y >= 0 && x < int(width) && y < int(height) &&
                        (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && (x + y) % 11 != 0)
                        static_cast<uint8_t*>(pic.pData)[size_t(y) * pic.uiWidthBytes + x / 8] |=
                            uint8_t(0x80u >> (x % 8));
        }
    }
    ~BinaryPicture() { CLxBinPicBufAPI::Free(&pic); }
    BinaryPicture(const BinaryPicture&) = delete;
    BinaryPicture& operator=(const BinaryPicture&) = delete;
    SLxBinPicBuf* operator&() { return &pic; }
    std::string Bytes() const
    {
        std::string out;
        AppendField(out, pic.uiWidth);
        AppendField(out, pic.uiHeight);
        AppendField(out, pic.uiSize);
        if (pic.pData)
            out.append(static_cast<const char*>(pic.pData), pic.uiSize);
        return out;
    }
};

struct RunLengthPicture {
    SLxRLEPicBuf rec;
    // An empty painted record for a call to fill.
    RunLengthPicture() { CLxRLEPicBufAPI::Init(&rec, 0, true); }
    // The objects of BinaryPicture(width, height, seed), in either form.
    RunLengthPicture(uint32_t width, uint32_t height, uint64_t seed, bool painted = true)
    {
        CLxRLEPicBufAPI::Init(&rec, 0, painted);
        // The temporary one-bit picture is freed at the end of the constructor, after the
        // conversion has filled rec from it.
        BinaryPicture objects(width, height, seed);
        if (painted)
            CLxRLEPicBufAPI::ConvertBinPicBufToPaintedRLE(&rec, &objects);
        else
            CLxRLEPicBufAPI::ConvertBinPicBufToNonPaintedRLE(&rec, &objects);
    }
    ~RunLengthPicture() { CLxRLEPicBufAPI::Free(&rec); }
    RunLengthPicture(const RunLengthPicture&) = delete;
    RunLengthPicture& operator=(const RunLengthPicture&) = delete;
    SLxRLEPicBuf* operator&() { return &rec; }
    // Every field but the pointers, and every byte of the objects, runs
    // and rows: a relabelled copy of the same pixels shows too.
    std::string Record() const
    {
        std::string out;
        // bPainted is widened to uint32_t, so every field takes four bytes.
        for (uint32_t field : {rec.uiWidth, rec.uiHeight, rec.uiObjectCount, rec.uiObjectSize,
                               rec.uiLastObjectOffset, rec.uiCustomDataSize, uint32_t(rec.bPainted),
                               rec.uiRunCount, rec.uiRunCapacity})
            AppendField(out, field);
        if (rec.pObjects)
            out.append(reinterpret_cast<const char*>(rec.pObjects), rec.uiObjectSize);
        if (rec.pRuns)
            out.append(reinterpret_cast<const char*>(rec.pRuns),
                       size_t(rec.uiRunCount) * sizeof(SLxRLERun));
        if (rec.pRows)
            out.append(reinterpret_cast<const char*>(rec.pRows),
                       size_t(rec.uiHeight) * sizeof(SLxRLERow));
        return out;
    }
    // The objects drawn into a one-bit picture, with their count.
    std::string Bytes() const
    {
        std::string out;
        AppendField(out, rec.uiWidth);
        AppendField(out, rec.uiHeight);
        AppendField(out, rec.uiObjectCount);
        // An empty record gives only its three counts. Otherwise it is drawn into a clear picture
        // of its size, and the conversion's result is kept with the pixels, so a failed drawing
        // differs too.
        if (rec.uiWidth && rec.uiHeight) {
            BinaryPicture drawn(rec.uiWidth, rec.uiHeight, 0);
            AppendField(out, CLxRLEPicBufAPI::ConvertRLEToBinPicBuf(&drawn, &rec));
            out += drawn.Bytes();
        }
        return out;
    }
};

} // namespace lxblocks
