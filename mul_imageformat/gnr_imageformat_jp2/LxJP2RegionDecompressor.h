// Brings a rectangle of one codestream, at a reduce level, into an
// interleaved 8-bit or 16-bit buffer: the JP2 channels (cmap, pclr, cdef)
// mapped onto codestream components, palettes of any size, sYCC and ICC
// colour turned into sRGB, samples brought to the output precision.
//
// 16-bit output keeps each channel's own depth (clamped to its range);
// signed channels are offset by 2^(depth-1) into the unsigned range, every
// bit kept. 8-bit output scales every depth to 8 bits through 13 fraction
// bits: f = centred value shifted to 13 fraction bits, out =
// clamp(((f + 16) >> 5) + 128, 0, 255), so 8-bit samples map to themselves
// (signed ones offset by 128).
//
// The output is the image area on the reference grid (at the reduce
// level): a sub-sampled component's sample is repeated over the pixels it
// covers, pixel x taking sample floor(x / dx) (held to the component's
// samples at the image's edges). Every pixel of the output is written.
//
// Errors are thrown as CLxJP2ErrorException (-9) with the texts below.
#pragma once

#include <cstdint>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2Codec.h"

class jp2_file_source;
class jp2_colour;

// The 8-bit output of a sample in 13 fraction bits (-4096 .. 4095 nominal).
inline uint8_t LX_Jp2FixedTo8(int32_t f)
{
    const int32_t v = ((f + 16) >> 5) + 128;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The unsigned output of `bits` bits (1 to 16) of a sample in 13 fraction
// bits: rounded, offset by half the range and held to it.
inline uint16_t LX_Jp2FixedToUnsigned(int32_t f, int bits)
{
    const int right = bits < 13 ? 13 - bits : 0, left = bits > 13 ? bits - 13 : 0;
    const int32_t round = right ? int32_t(1) << (right - 1) : 0;
    const int32_t top = int32_t(1) << bits;
    const int32_t v = int32_t(uint32_t((f + round) >> right) << left) + top / 2;
    return uint16_t(v < 0 ? 0 : v > top - 1 ? top - 1 : v);
}

// One output channel: a codestream component, possibly through a palette.
struct SLxJP2ChannelMap {
    int iComponent = 0;
    const int32_t* pLut = nullptr; // palette column, left-aligned (null: none)
    uint32_t uiLutEntries = 0;
    int iLutDepth = 0; // signed depth of the palette column
};

// The size of an area at a reduce level on the reference grid: what the
// decompressor writes.
SLxJ2KWindow LX_J2KOutputWindow(const SLxJ2KHeader& header, const SLxJ2KArea& area,
                                uint32_t reduce);

class RegionDecompressor
{
  public:
    // The channels of the JP2 header: its colours (through cmap and cdef),
    // then every codestream component that is neither a colour nor an
    // opacity channel, in component order. Without a source, one channel
    // per component. The source must outlive the decompressor.
    void SetChannelMapping(jp2_file_source* source, const SLxJ2KHeader& header);

    uint32_t GetChannelCount() const { return uint32_t(m_channels.size()); }
    // Colour channels at the start of the channel list (0 without a source).
    uint32_t GetColourCount() const { return m_colourCount; }
    // The channel's depth (palette column or component) and signedness.
    int GetChannelDepth(uint32_t channel) const;
    bool GetChannelSigned(uint32_t channel) const;
    struct Output {
        uint8_t* pBuffer = nullptr;
        // Pixels the buffer holds: LX_J2KOutputSize of the area.
        uint32_t uiWidth = 0, uiHeight = 0;
        uint32_t uiStride = 0; // bytes per row
        uint32_t uiSamplesPerPixel = 1;
        uint32_t uiBits = 8; // 8 or 16
        // Sample of each channel within a pixel.
        std::vector<uint32_t> sampleOfChannel;
    };
    // Decodes the area at the reduce level into the output. Checks the
    // colour-transform rules and the output depth first.
    void Process(jp2_decoder& decoder, uint32_t reduce, const SLxJ2KArea& area,
                 const Output& output);

  private:
    class Sink;
    // The area whose decoding holds every sample the area's pixels take.
    SLxJ2KArea DecodedArea(const SLxJ2KHeader& header, const SLxJ2KArea& area,
                           uint32_t reduce) const;
    std::vector<SLxJP2ChannelMap> m_channels;
    std::vector<SLxJ2KComponent> m_components;
    uint32_t m_colourCount = 0;
    jp2_colour* m_colour = nullptr;
};
