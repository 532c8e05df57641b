// JP2 files of the kinds other encoders write (and damaged ones), built by
// our box layer around a codestream: the refusal tests and the fuzz seed
// makers share them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gnr_system/LxByteArray.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"

namespace jp2foreign
{

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

inline void Put32At(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

inline uint32_t FourCC(const char* t)
{
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
           (uint32_t(uint8_t(t[2])) << 8) | uint8_t(t[3]);
}

// A box written by the box layer.
inline Bytes LayerBox(const char* type, const Bytes& contents)
{
    CLxByteArray out;
    jp2_box_writer box;
    box.box_type = FourCC(type);
    box.bytes = &out;
    if (!contents.empty())
        box.write(contents.data(), uint32_t(contents.size()));
    box.close();
    return out.GetSize() ? Bytes(out.GetData(), out.GetData() + out.GetSize()) : Bytes();
}

inline Bytes Ihdr(uint32_t h, uint32_t w, uint16_t nc, uint8_t bpc)
{
    Bytes b;
    Put32(b, h);
    Put32(b, w);
    b.push_back(uint8_t(nc >> 8));
    b.push_back(uint8_t(nc));
    b.insert(b.end(), {bpc, 7, 0, 0});
    return LayerBox("ihdr", b);
}

// A "colr" box of an enumerated colour space (extra zero bytes after it).
inline Bytes ColrEnumerated(uint32_t space, size_t extra = 0)
{
    Bytes b{1, 0, 0};
    Put32(b, space);
    b.resize(b.size() + extra, 0);
    return LayerBox("colr", b);
}

// A "colr" box with a restricted three-colour ICC profile: identity tone
// curves and the colorants given (X, Y, Z of red, green, blue).
inline Bytes ColrRgbProfile(const double (&colorants)[3][3])
{
    const char* tags[6] = {"rTRC", "gTRC", "bTRC", "rXYZ", "gXYZ", "bXYZ"};
    const uint32_t first = 128 + 4 + 6 * 12;
    Bytes data;
    std::vector<std::pair<uint32_t, uint32_t>> places;
    for (int t = 0; t < 6; ++t) {
        const uint32_t at = first + uint32_t(data.size());
        if (t < 3) {
            Put32(data, FourCC("curv"));
            Put32(data, 0);
            Put32(data, 0); // no points: the identity
        } else {
            Put32(data, FourCC("XYZ "));
            Put32(data, 0);
            for (double v : colorants[t - 3])
                Put32(data, uint32_t(int32_t(v * 65536.0)));
        }
        places.emplace_back(at, first + uint32_t(data.size()) - at);
    }
    Bytes p(128, 0);
    Put32At(p, 0, first + uint32_t(data.size()));
    Put32At(p, 12, FourCC("scnr"));
    Put32At(p, 16, FourCC("RGB "));
    Put32At(p, 20, FourCC("XYZ "));
    Put32At(p, 36, FourCC("acsp"));
    Put32(p, 6);
    for (int t = 0; t < 6; ++t) {
        Put32(p, FourCC(tags[t]));
        Put32(p, places[size_t(t)].first);
        Put32(p, places[size_t(t)].second);
    }
    Bytes colr{2, 0, 0};
    colr.insert(colr.end(), p.begin(), p.end());
    colr.insert(colr.end(), data.begin(), data.end());
    return LayerBox("colr", colr);
}

// Signature, file type, a header of the given sub-boxes, the codestream.
inline Bytes Jp2(const std::vector<Bytes>& header, const Bytes& codestream)
{
    Bytes signature;
    Put32(signature, 0x0D0A870A);
    Bytes type;
    Put32(type, FourCC("jp2 "));
    Put32(type, 0);
    Put32(type, FourCC("jp2 "));
    Bytes jp2h;
    for (const Bytes& b : header)
        jp2h.insert(jp2h.end(), b.begin(), b.end());
    Bytes out;
    for (const Bytes& b : {LayerBox("jP  ", signature), LayerBox("ftyp", type),
                           LayerBox("jp2h", jp2h), LayerBox("jp2c", codestream)})
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The codestream with its SIZ saying `rows` rows in one tile row.
inline Bytes Taller(Bytes codestream, uint32_t rows)
{
    if (codestream.size() >= 32) {
        Put32At(codestream, 12, rows);
        Put32At(codestream, 28, rows);
    }
    return codestream;
}

// A capabilities marker (CAP, no extended capabilities) after SIZ: the
// marker that announces high-throughput code-blocks (HTJ2K).
inline Bytes WithCapabilities(Bytes codestream)
{
    if (codestream.size() < 6)
        return codestream;
    const size_t at = 4 + size_t(codestream[4] << 8 | codestream[5]);
    const uint8_t cap[] = {0xFF, 0x50, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00};
    if (at <= codestream.size())
        codestream.insert(codestream.begin() + long(at), cap, cap + sizeof cap);
    return codestream;
}

// Where each tile-part starts (its SOT), the main header walked by its
// segment lengths; empty when it cannot be followed.
inline std::vector<size_t> TileParts(const Bytes& cs)
{
    const auto u16 = [&cs](size_t at) { return uint32_t(cs[at]) << 8 | cs[at + 1]; };
    std::vector<size_t> starts;
    size_t at = 2;
    while (at + 4 <= cs.size() && u16(at) != 0xFF90)
        at += 2 + u16(at + 2);
    while (at + 12 <= cs.size() && u16(at) == 0xFF90) {
        starts.push_back(at);
        const size_t psot = size_t(cs[at + 6]) << 24 | size_t(cs[at + 7]) << 16 |
                            size_t(cs[at + 8]) << 8 | cs[at + 9];
        if (psot < 14)
            break;
        at += psot;
    }
    return starts;
}

// The last tile-part's length set to 0: it runs to the end marker, as
// some encoders write it.
inline Bytes LastPartOpen(Bytes codestream)
{
    const std::vector<size_t> parts = TileParts(codestream);
    if (!parts.empty())
        Put32At(codestream, parts.back() + 6, 0);
    return codestream;
}

// The sixteen markers without a segment (0xFF30-0xFF3F) after SIZ.
inline Bytes WithReservedMarkers(Bytes codestream)
{
    if (codestream.size() < 6)
        return codestream;
    const size_t at = 4 + size_t(codestream[4] << 8 | codestream[5]);
    Bytes markers;
    for (uint8_t m = 0x30; m <= 0x3F; ++m)
        markers.insert(markers.end(), {0xFF, m});
    if (at <= codestream.size())
        codestream.insert(codestream.begin() + long(at), markers.begin(), markers.end());
    return codestream;
}

// The multiple component transform switched on in the main header's COD
// of a codestream of fewer than three components: the library skips it.
inline Bytes WithIllegalTransform(Bytes codestream)
{
    for (size_t at = 2; at + 9 <= codestream.size();) {
        const uint32_t marker = uint32_t(codestream[at]) << 8 | codestream[at + 1];
        if (marker == 0xFF90)
            break;
        if (marker == 0xFF52) {
            codestream[at + 8] = 1;
            break;
        }
        at += 2 + size_t(codestream[at + 2] << 8 | codestream[at + 3]);
    }
    return codestream;
}

// Signature, file type and header, then the codestream in `copies` boxes,
// each with `padding` zero bytes after its end marker, as other encoders
// and transports leave them.
inline Bytes Padded(const std::vector<Bytes>& header, Bytes codestream, int copies, size_t padding)
{
    codestream.resize(codestream.size() + padding, 0);
    Bytes out = Jp2(header, codestream);
    const Bytes box = LayerBox("jp2c", codestream);
    for (int i = 1; i < copies; ++i)
        out.insert(out.end(), box.begin(), box.end());
    return out;
}

// The files of the refusal cases around a grey 8-bit codestream of w x h
// and an RGB one of the same size: name and bytes.
inline std::vector<std::pair<std::string, Bytes>> RefusedKinds(const Bytes& grey, const Bytes& rgb,
                                                               uint32_t w, uint32_t h)
{
    const Bytes greyHeader = Ihdr(h, w, 1, 7), rgbHeader = Ihdr(h, w, 3, 7);
    const Bytes slum = ColrEnumerated(17), srgb = ColrEnumerated(16);
    const double zero[3][3] = {{0, 0, 0}, {0.385, 0.717, 0.097}, {0, 0, 0}};
    Bytes cut = grey;
    if (cut.size() > 2)
        cut.resize(cut.size() - 2);
    return {
        {"tall_siz.jp2", Jp2({greyHeader, slum}, Taller(grey, 2098808))},
        {"tall_ihdr.jp2", Jp2({Ihdr(1656, w, 1, 7), slum}, grey)},
        {"ihdr_components.jp2", Jp2({rgbHeader, srgb}, grey)},
        {"ihdr_depth.jp2", Jp2({Ihdr(h, w, 1, 11), slum}, grey)},
        {"two_ihdr.jp2", Jp2({greyHeader, greyHeader, slum}, grey)},
        {"esycc.jp2", Jp2({rgbHeader, ColrEnumerated(24)}, rgb)},
        {"cielab.jp2", Jp2({rgbHeader, ColrEnumerated(14, 28)}, rgb)},
        {"colr_method3.jp2", Jp2({rgbHeader, LayerBox("colr", {3, 0, 0, 0, 0, 0, 0})}, rgb)},
        {"colr_12_bytes.jp2", Jp2({rgbHeader, LayerBox("colr", {1, 0, 0, 0})}, rgb)},
        {"cmap_6_bytes.jp2", Jp2({rgbHeader, srgb, LayerBox("cmap", {0, 0, 0, 0, 0, 1})}, rgb)},
        {"no_eoc.jp2", Jp2({greyHeader, slum}, cut)},
        {"degenerate_profile.jp2", Jp2({rgbHeader, ColrRgbProfile(zero)}, rgb)},
    };
}

} // namespace jp2foreign
