// Writes the seed corpus of fuzz_jp2_memory: documents of two to four
// frames made by our container writer around OpenJPEG codestreams (grey,
// RGB, 12 bits, tiles, virtual components, with and without own boxes, and
// a codestream announcing extended capabilities with a sub-sampled
// component), and other encoders' files of two codestream boxes: bytes
// after the end marker, packet headers in the main header, HTJ2K
// code-blocks.
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gnr_system/LxByteArray.h"
#include "jp2_document_writer.h"
#include "jp2_foreign_files.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2CodecInternal.h"

namespace
{

// A seed is worth its place when the memory reader decodes its last frame.
bool LastFrameDecodes(const std::string& path)
{
    std::string bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        for (int c; (c = fgetc(f)) != EOF;)
            bytes.push_back(char(c));
        fclose(f);
    }
    CLxByteArray block;
    if (bytes.empty() ||
        block.SetData(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()),
                      eLxByteArrayOpFromStart, eLxByteArrayAllocExact) != 0)
        return false;
    try {
        CLxJP2InputFile reader(nullptr, &block);
        SLxImageAttributes a{};
        if (reader.GetImageAttributes(a) != 0 || a.uiSequenceCount < 2)
            return false;
        std::vector<uint8_t> frame(size_t(a.uiWidthBytes) * a.uiHeight);
        return reader.GetImageData(a.uiSequenceCount - 1, frame.data(), 0, 0) == 0;
    } catch (const CLxJP2ErrorException&) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string folder = argv[1];
    // Other makers may be writing beside it: the parents are made too.
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    struct Seed {
        const char* name;
        uint32_t width, height, components;
        int precision;
        uint32_t frames, virtualComponents, tile;
        bool ownBoxes;
    };
    const Seed seeds[] = {
        {"grey_two.jp2", 9, 7, 1, 8, 2, 0, 0, false},
        {"rgb_three.jp2", 6, 5, 3, 8, 3, 0, 0, true},
        {"grey12_tiled.jp2", 11, 9, 1, 12, 2, 0, 4, true},
        {"virtual_rgb.jp2", 5, 4, 3, 12, 2, 3, 0, true},
        {"odd_four.jp2", 13, 3, 1, 8, 4, 0, 0, false},
        // Wide enough that a region is decoded as an area grown by the
        // wavelet's reach, not as the whole tile.
        {"grey_grown_area.jp2", 40, 30, 1, 8, 2, 0, 0, false},
    };
    int written = 0;
    for (const Seed& s : seeds) {
        jp2doc::DocumentOptions o;
        o.frames = s.frames;
        o.virtualComponents = s.virtualComponents;
        o.ownBoxes = s.ownBoxes;
        o.encode.resolutions = 2;
        o.encode.tileWidth = s.tile;
        o.encode.tileHeight = s.tile;
        const std::string path = folder + "/" + s.name;
        const std::u16string wide(path.begin(), path.end());
        if (jp2doc::WriteDocument(wide.c_str(),
                                  jp2doc::MakePicture(s.width, s.height, s.components, s.precision),
                                  o) &&
            LastFrameDecodes(path))
            ++written;
        else
            std::printf("%s: not written or its last frame does not decode\n", s.name);
    }
    // Two frames announcing extended capabilities (CAP), whose regions are
    // decoded as whole tiles, with an image origin and a component
    // sub-sampled 5 x 3 that the first row of tiles holds no sample of.
    jp2doc::Picture empty = jp2doc::MakePicture(60, 40, 2, 8);
    empty.sub = {{1, 1}, {5, 3}};
    empty.x0 = 1;
    empty.y0 = 16;
    jp2doc::EncodeOptions o;
    // No wavelet levels: OpenJPEG's encoder reads and writes past its blocks
    // on a tile with no sample of a component once it has levels.
    o.resolutions = 1;
    o.tileWidth = 20;
    o.tileHeight = 17;
    const std::vector<uint8_t> cs = jp2foreign::WithCapabilities(jp2doc::Encode(empty, o));
    const std::string path = folder + "/capabilities_empty_tile_row.jp2";
    const std::u16string wide(path.begin(), path.end());
    if (jp2doc::WriteJp2(wide.c_str(), empty, {cs, cs}) && LastFrameDecodes(path))
        ++written;
    else
        std::printf("capabilities_empty_tile_row.jp2: not written or does not decode\n");
    // Bytes after each end marker, in two codestream boxes; HTJ2K
    // code-blocks (from the public test codestreams) in two boxes.
    const auto publicCodestream = [](const char* name) {
        std::vector<uint8_t> bytes;
        if (FILE* f = fopen((std::string(LXTEST_PUBLIC_CODESTREAMS) + "/" + name).c_str(), "rb")) {
            for (int c; (c = fgetc(f)) != EOF;)
                bytes.push_back(uint8_t(c));
            fclose(f);
        }
        return bytes;
    };
    const std::vector<uint8_t> ht = publicCodestream("byte_causal.jhc");
    const struct {
        const char* name;
        jp2foreign::Bytes bytes;
        bool refused;
    } kinds[] = {
        {"two_boxes_padded_5.jp2",
         jp2foreign::Padded({jp2foreign::Ihdr(9, 13, 1, 7), jp2foreign::ColrEnumerated(17)},
                            jp2doc::Encode(jp2doc::MakePicture(13, 9, 1, 8)), 2, 5),
         false},
        // The last tile-part of length 0, bytes after the end marker.
        {"two_boxes_open_part_5.jp2",
         jp2foreign::Padded(
             {jp2foreign::Ihdr(9, 13, 1, 7), jp2foreign::ColrEnumerated(17)},
             jp2foreign::LastPartOpen(jp2doc::Encode(jp2doc::MakePicture(13, 9, 1, 8))), 2, 5),
         false},
        {"reserved_markers.jp2",
         jp2foreign::Padded(
             {jp2foreign::Ihdr(9, 13, 1, 7), jp2foreign::ColrEnumerated(17)},
             jp2foreign::WithReservedMarkers(jp2doc::Encode(jp2doc::MakePicture(13, 9, 1, 8))), 2,
             0),
         false},
        // Packet headers packed in the main header (PPM), two tiles: a
        // region is decoded as every tile up to the last it meets.
        {"packed_headers_two_boxes.jp2",
         jp2foreign::Padded({jp2foreign::Ihdr(149, 256, 3, 7), jp2foreign::ColrEnumerated(16)},
                            publicCodestream("g1_colr.j2c"), 2, 0),
         false},
        {"htj2k_two_boxes.jp2",
         jp2foreign::Padded({jp2foreign::Ihdr(20, 20, 1, 7), jp2foreign::ColrEnumerated(17)}, ht, 2,
                            0),
         false},
    };
    for (const auto& kind : kinds) {
        const std::string file = folder + "/" + kind.name;
        bool ok = false;
        if (FILE* out = fopen(file.c_str(), "wb")) {
            ok = fwrite(kind.bytes.data(), 1, kind.bytes.size(), out) == kind.bytes.size();
            ok = fclose(out) == 0 && ok;
        }
        if (ok && LastFrameDecodes(file) != kind.refused)
            ++written;
        else
            std::printf("%s: not written or its last frame does not decode as it should\n",
                        kind.name);
    }
    std::printf("%d files\n", written);
    return written == int(sizeof seeds / sizeof seeds[0] + 1 + std::size(kinds)) ? 0 : 1;
}
