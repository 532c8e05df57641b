// Frames with sub-sampled chroma, shared by the reader tests and the
// benchmark: a JP2 file around one codestream with an enumerated colour
// space, and the frame the reader should deliver from OpenJPEG's own
// decoding, worked out sample by sample.
#pragma once

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "jp2_document_writer.h"

namespace jp2doc
{

// The codestream in a JP2 file of the picture's geometry, marked with the
// colour space; false when it could not be written.
inline bool WriteJp2As(const char16_t* path, const Picture& p,
                       const std::vector<uint8_t>& codestream, ELxJP2ColourSpace space)
{
    jp2_file_target target;
    target.open(path);
    target.access_dimensions()->init(p.height, p.width, p.components, false);
    for (uint32_t c = 0; c < p.components; ++c)
        target.access_dimensions()->set_precision(c, p.precision, p.isSigned);
    target.access_colour()->init(space);
    target.access_resolution()->init(1.0f);
    return target.write(codestream.data(), int32_t(codestream.size())) && target.close();
}

// Three unsigned components of equal depth as the reader delivers them:
// each pixel takes the samples that cover it (sample floor(x / dx) from the
// image origin 0); 16-bit output keeps them as they are, unless sYCC: in
// 13 fraction bits, sYCC becomes R, G, B rounded half away from zero, then
// 8 bits, or the depth in 16; stored B, G, R.
inline std::vector<uint8_t> ExpectedColourFrame(const opj_image_t* image, bool sycc,
                                                uint32_t stride)
{
    const uint32_t w = image->x1 - image->x0, h = image->y1 - image->y0;
    const int bits = int(image->comps[0].prec);
    const uint32_t bytes = bits > 8 ? 2 : 1;
    std::vector<uint8_t> frame(size_t(stride) * h, 0);
    const auto fixed = [bits](int32_t v) {
        const int32_t centred = v - (1 << (bits - 1));
        return bits < 13 ? centred * (1 << (13 - bits)) : centred >> (bits - 13);
    };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            int32_t v[3], f[3];
            for (uint32_t c = 0; c < 3; ++c) {
                const opj_image_comp_t& comp = image->comps[c];
                const uint32_t sx = std::min(x / comp.dx, comp.w - 1);
                const uint32_t sy = std::min(y / comp.dy, comp.h - 1);
                v[c] = comp.data[size_t(sy) * comp.w + sx];
                f[c] = fixed(v[c]);
            }
            if (sycc) {
                const double Y = f[0], Cb = f[1], Cr = f[2];
                f[0] = int32_t(std::lround(Y + 1.402 * Cr));
                f[1] = int32_t(std::lround(Y - 0.344136 * Cb - 0.714136 * Cr));
                f[2] = int32_t(std::lround(Y + 1.772 * Cb));
            }
            for (uint32_t c = 0; c < 3; ++c) {
                uint8_t* p = frame.data() + size_t(y) * stride + (size_t(x) * 3 + 2 - c) * bytes;
                if (bytes == 1) {
                    *p = uint8_t(std::clamp(((f[c] + 16) >> 5) + 128, 0, 255));
                } else {
                    const int32_t back = bits >= 13 ? f[c] * (1 << (bits - 13))
                                                    : (f[c] + (1 << (12 - bits))) >> (13 - bits);
                    const int32_t u =
                        sycc ? std::clamp(back + (1 << (bits - 1)), 0, (1 << bits) - 1) : v[c];
                    p[0] = uint8_t(u);
                    p[1] = uint8_t(u >> 8);
                }
            }
        }
    return frame;
}

// OpenJPEG's decoding of a file (a raw codestream, or a JP2 with
// OPJ_CODEC_JP2); null on failure.
inline opj_image_t* DecodeFile(const std::string& path, OPJ_CODEC_FORMAT format = OPJ_CODEC_J2K)
{
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(format);
    opj_dparameters_t dp;
    opj_set_default_decoder_parameters(&dp);
    opj_setup_decoder(codec, &dp);
    opj_image_t* image = nullptr;
    if (!stream || !opj_read_header(stream, codec, &image) || !opj_decode(codec, stream, image) ||
        !opj_end_decompress(codec, stream)) {
        opj_image_destroy(image);
        image = nullptr;
    }
    opj_destroy_codec(codec);
    if (stream)
        opj_stream_destroy(stream);
    return image;
}

} // namespace jp2doc
