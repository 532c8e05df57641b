// Writes the seed corpus of fuzz_jp2_reader: documents made by our container
// target around OpenJPEG codestreams, with and without own boxes and a box
// map, virtual components, tiles and 12 bits, files a writer left behind,
// and the kinds of files other encoders write (sub-sampled components, bytes
// after the end marker, two codestream boxes, HTJ2K code-blocks), and the
// foreign and damaged kinds the reader refuses or reads plainly.
#include <cstdio>
#include <filesystem>
#include <string>

#include "gnr_metaformats/LxValueRecords.h"
#include "jp2_document_writer.h"
#include "jp2_foreign_files.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"

#include <cstring>
#include <vector>

namespace
{

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* in = fopen(path.c_str(), "rb");
    if (!in)
        return false;
    for (int c; (c = fgetc(in)) != EOF;)
        bytes.push_back(uint8_t(c));
    fclose(in);
    return true;
}

bool Copy(const std::string& from, const std::string& to, long cut = -1, bool zeroLastBox = false)
{
    std::vector<uint8_t> bytes;
    if (!ReadBytes(from, bytes))
        return false;
    if (zeroLastBox) {
        // The last "jp2c" box's length becomes 0 (runs to the end).
        for (size_t i = bytes.size(); i-- > 4;)
            if (!memcmp(bytes.data() + i, "jp2c", 4)) {
                memset(bytes.data() + i - 4, 0, 4);
                break;
            }
    }
    if (cut >= 0 && size_t(cut) < bytes.size())
        bytes.resize(size_t(cut));
    FILE* out = fopen(to.c_str(), "wb");
    if (!out)
        return false;
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    return true;
}

// Documents of our own writer: every kind of own box, a foreign box, a
// re-close, and the same document cut while written (with its side file's
// texts in the file's bytes).
int WriterDocuments(const std::string& folder)
{
    const std::string path = folder + "/writer_all_boxes.jp2";
    const std::u16string wide = Wide(path);
    const uint32_t w = 9, h = 7;
    std::vector<uint8_t> frame(size_t((w * 4 + 3) & ~3u) * h);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 7);
    SLxImageAttributes a{};
    a.uiWidth = w;
    a.uiHeight = h;
    a.uiComp = 4;
    a.uiBpcInMemory = 8;
    a.uiBpcSignificant = 6;
    auto* writer = new CLxJP2OutputFile(nullptr, CLxStringW(wide.c_str()));
    writer->AddRef();
    writer->SetImageAttributes(a);
    writer->SetImageData(0, frame.data(), nullptr, nullptr);
    writer->SetImageData(1, frame.data(), nullptr, nullptr);
    SLxImageTextInfo info;
    info.wsText[3] = CLxStringW(u"Text");
    writer->SetTextInfo(info);
    writer->SetCalibration(1, 0.5, 1.0, true, CLxStringW(u"x10"));
    writer->SetReportObjects(CLxStringW(u"<ReportObjects n=\"1\"/>"));
    writer->SetReportObjectsSeq(1, CLxStringW(u"<o/>"));
    writer->SetCustomDataVar(u"Answer", CLxVariant(42.0, CLxStringW(u"d")));
    writer->SetCustomDataVarSeq(u"Step", 1, CLxVariant(3u, CLxStringW(u"u")));
    const uint8_t blob[] = {1, 2, 3};
    writer->SetCustomData(u"Blob", blob, 3);
    writer->SetCustomDataSeq(u"Blob", 1, blob, 2);
    std::vector<uint8_t> binary(size_t(4) * h, 0x0F);
    writer->SetImageBinary(binary.data());
    const bool copied = Copy(path, folder + "/writer_unfinished.jp2");
    const bool closed = writer->Close() == 0;
    writer->Release();
    // A foreign box appended, then a re-close that keeps it.
    if (FILE* f = fopen(path.c_str(), "ab")) {
        const uint8_t box[] = {0, 0, 0, 13, 'x', 'm', 'l', ' ', '<', 'a', '/', '>', ' '};
        fwrite(box, 1, sizeof box, f);
        fclose(f);
    }
    const std::string again = folder + "/writer_reclosed.jp2";
    Copy(path, again);
    auto* reclose = new CLxJP2OutputFile(nullptr, CLxStringW(Wide(again).c_str()));
    reclose->AddRef();
    info.wsText[3] = CLxStringW(u"Again");
    reclose->SetTextInfo(info);
    const bool reclosed = reclose->Close() == 0;
    reclose->Release();
    return int(copied) + int(closed) + int(reclosed);
}

// A codestream in our boxes, with an opacity channel when asked.
bool WrapForeign(const std::string& path, const jp2doc::Picture& p, const std::vector<uint8_t>& cs,
                 ELxJP2ColourSpace space, int opacity)
{
    jp2_file_target target;
    target.open(Wide(path).c_str());
    target.access_dimensions()->init(p.height, p.width, p.components, false);
    for (uint32_t c = 0; c < p.components; ++c)
        target.access_dimensions()->set_precision(c, p.precision, p.isSigned);
    target.access_colour()->init(space);
    target.access_resolution()->init(1.0f);
    if (opacity >= 0)
        target.access_channels()->set_pair(jp2_opacity, 0, opacity, -1);
    return !cs.empty() && target.write(cs.data(), int32_t(cs.size())) && target.close();
}

void PutBox(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& contents)
{
    const uint32_t n = uint32_t(contents.size() + 8);
    const uint8_t header[8] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
                               uint8_t(n),       uint8_t(type[0]), uint8_t(type[1]),
                               uint8_t(type[2]), uint8_t(type[3])};
    out.insert(out.end(), header, header + 8);
    out.insert(out.end(), contents.begin(), contents.end());
}

// Kinds of files other encoders write: sub-sampled components, an image
// origin with tiles, signed samples, more components than colours, an
// opacity channel, a palette.
int ForeignFiles(const std::string& folder)
{
    int written = 0;
    auto wrap = [&](const char* name, const jp2doc::Picture& p, const jp2doc::EncodeOptions& o,
                    ELxJP2ColourSpace space, int opacity = -1) {
        written += WrapForeign(folder + "/" + name, p, jp2doc::Encode(p, o), space, opacity);
    };
    jp2doc::EncodeOptions two;
    two.resolutions = 2;
    jp2doc::Picture sub = jp2doc::MakePicture(13, 9, 3, 8);
    sub.sub = {{1, 1}, {2, 1}, {2, 1}};
    sub.x0 = 123;
    sub.y0 = 5;
    wrap("foreign_origin_422.jp2", sub, two, eJp2sRGB);
    sub.sub = {{2, 2}, {2, 2}, {2, 2}};
    sub.x0 = sub.y0 = 0;
    wrap("foreign_all_subsampled.jp2", sub, two, eJp2sYCC);
    // 12-bit sYCC with its chroma sub-sampled: the one-pass row to 16 bits.
    jp2doc::Picture deep = jp2doc::MakePicture(13, 9, 3, 12);
    deep.sub = {{1, 1}, {2, 2}, {2, 2}};
    wrap("foreign_sycc_420_12.jp2", deep, two, eJp2sYCC);
    // Tile-parts close together past the walk's first window: it grows.
    jp2doc::EncodeOptions small = two;
    small.tileWidth = small.tileHeight = 32;
    wrap("foreign_many_tiles.jp2", jp2doc::MakePicture(128, 128, 1, 8), small, eJp2sLUM);
    jp2doc::Picture tiled = jp2doc::MakePicture(40, 40, 1, 8);
    tiled.x0 = 1;
    tiled.y0 = 10;
    jp2doc::EncodeOptions tiles = two;
    tiles.tileWidth = 9;
    tiles.tileHeight = 11;
    wrap("foreign_origin_tiles.jp2", tiled, tiles, eJp2sLUM);
    for (int bits : {8, 12}) {
        jp2doc::Picture s = jp2doc::MakePicture(11, 7, 1, bits);
        s.isSigned = true;
        for (int32_t& v : s.planes)
            v -= 1 << (bits - 1);
        wrap(bits == 8 ? "foreign_signed_8.jp2" : "foreign_signed_12.jp2", s, two, eJp2sLUM);
    }
    const jp2doc::Picture rgba = jp2doc::MakePicture(9, 6, 4, 8);
    wrap("foreign_rgba_opacity.jp2", rgba, two, eJp2sRGB, 3);
    wrap("foreign_four_unspecified.jp2", rgba, two, eJp2sRGB);
    wrap("foreign_five.jp2", jp2doc::MakePicture(7, 5, 5, 8), two, eJp2sLUM);

    // Origin (1, 16), tiles of 20 x 17 and a component sub-sampled 5 x 3:
    // the first row of tiles holds none of its samples; once more with a
    // capabilities marker, whose regions are decoded as whole tiles.
    jp2doc::Picture empty = jp2doc::MakePicture(60, 40, 2, 8);
    empty.sub = {{1, 1}, {5, 3}};
    empty.x0 = 1;
    empty.y0 = 16;
    jp2doc::EncodeOptions rowTiles = two;
    // No wavelet levels: OpenJPEG's encoder reads and writes past its blocks
    // on a tile with no sample of a component once it has levels.
    rowTiles.resolutions = 1;
    rowTiles.tileWidth = 20;
    rowTiles.tileHeight = 17;
    const std::vector<uint8_t> emptyRow = jp2doc::Encode(empty, rowTiles);
    written += WrapForeign(folder + "/foreign_empty_tile_row.jp2", empty, emptyRow, eJp2sLUM, -1);
    written += WrapForeign(folder + "/foreign_capabilities.jp2", empty,
                           jp2foreign::WithCapabilities(emptyRow), eJp2sLUM, -1);

    // 2-bit indices through a palette of three 8-bit columns.
    jp2doc::Picture index = jp2doc::MakePicture(11, 7, 1, 2);
    const std::vector<uint8_t> cs = jp2doc::Encode(index, two);
    std::vector<uint8_t> ihdr = {0, 0, 0, 7, 0, 0, 0, 11, 0, 1, 1, 7, 0, 0};
    std::vector<uint8_t> colr = {1, 0, 0, 0, 0, 0, 16};
    std::vector<uint8_t> pclr = {0,   4, 3,   7, 7,  7,   10,  200, 30,
                                 250, 0, 128, 7, 77, 177, 255, 254, 1};
    std::vector<uint8_t> cmap = {0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 2};
    std::vector<uint8_t> jp2h, file;
    PutBox(jp2h, "ihdr", ihdr);
    PutBox(jp2h, "colr", colr);
    PutBox(jp2h, "pclr", pclr);
    PutBox(jp2h, "cmap", cmap);
    PutBox(file, "jP  ", {0x0D, 0x0A, 0x87, 0x0A});
    PutBox(file, "ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
    PutBox(file, "jp2h", jp2h);
    PutBox(file, "jp2c", cs);
    if (FILE* out = fopen((folder + "/foreign_palette.jp2").c_str(), "wb")) {
        written += fwrite(file.data(), 1, file.size(), out) == file.size();
        fclose(out);
    }
    return written;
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
    int written = 0;
    auto doc = [&](const char* name, const jp2doc::Picture& p, const jp2doc::DocumentOptions& o) {
        const std::string path = folder + "/" + name;
        if (jp2doc::WriteDocument(Wide(path).c_str(), p, o))
            ++written;
        return path;
    };
    jp2doc::DocumentOptions plain;
    plain.frames = 1;
    plain.ownBoxes = false;
    plain.encode.resolutions = 3;
    doc("plain_grey.jp2", jp2doc::MakePicture(13, 9, 1, 8), plain);
    jp2doc::DocumentOptions rgb;
    rgb.encode.resolutions = 3;
    rgb.frames = 2;
    doc("rgb_two_frames.jp2", jp2doc::MakePicture(6, 5, 3, 8), rgb);
    jp2doc::DocumentOptions virt = rgb;
    virt.frames = 2;
    virt.virtualComponents = 3;
    doc("virtual_components.jp2", jp2doc::MakePicture(5, 4, 3, 12), virt);
    jp2doc::DocumentOptions tiled = rgb;
    tiled.frames = 2;
    tiled.encode.tileWidth = 4;
    tiled.encode.tileHeight = 4;
    doc("tiled_12bit.jp2", jp2doc::MakePicture(11, 9, 1, 12), tiled);
    jp2doc::DocumentOptions noMap = rgb;
    noMap.map = false;
    const std::string unmapped =
        doc("records_without_map.jp2", jp2doc::MakePicture(4, 4, 1, 8), noMap);
    jp2doc::DocumentOptions bare = plain;
    bare.frames = 3;
    const std::string three = doc("three_bare.jp2", jp2doc::MakePicture(8, 5, 1, 8), bare);
    written += Copy(three, folder + "/killed_lbox0.jp2", -1, true);
    written += Copy(three, folder + "/killed_cut.jp2", 200);
    written += Copy(unmapped, folder + "/records_cut.jp2", 700);
    written += WriterDocuments(folder);
    written += ForeignFiles(folder);
    // Other encoders' kinds and damaged headers, as the refusal tests make them.
    const auto grey = jp2doc::Encode(jp2doc::MakePicture(13, 9, 1, 8));
    const auto rgbStream = jp2doc::Encode(jp2doc::MakePicture(13, 9, 3, 8));
    // Zero bytes after the end marker, in one box and in two.
    const std::vector<jp2foreign::Bytes> greyHeader = {jp2foreign::Ihdr(9, 13, 1, 7),
                                                       jp2foreign::ColrEnumerated(17)};
    std::vector<std::pair<std::string, jp2foreign::Bytes>> kinds = {
        {"foreign_padded_1.jp2", jp2foreign::Padded(greyHeader, grey, 1, 1)},
        {"foreign_two_padded_5.jp2", jp2foreign::Padded(greyHeader, grey, 2, 5)},
    };
    // High-throughput code-blocks (HTJ2K), from the public test codestreams.
    jp2foreign::Bytes ht;
    if (ReadBytes(std::string(LXTEST_PUBLIC_CODESTREAMS) + "/byte_causal.jhc", ht))
        kinds.push_back({"foreign_htj2k.jp2", jp2foreign::Jp2({jp2foreign::Ihdr(20, 20, 1, 7),
                                                               jp2foreign::ColrEnumerated(17)},
                                                              ht)});
    // A last tile-part of length 0 with bytes after the end marker, the
    // markers without a segment, a colour transform over one component, a
    // tile-part header the library refuses; the public files of these kinds
    // and one whose tiles have more tile-parts than they declare.
    jp2doc::EncodeOptions fourTiles;
    fourTiles.tileWidth = 8;
    fourTiles.tileHeight = 5;
    fourTiles.resolutions = 2;
    const auto tiledGrey = jp2doc::Encode(jp2doc::MakePicture(13, 9, 1, 8), fourTiles);
    const jp2foreign::Bytes other = {0xA5, 0x5A, 0xC3, 0x3C};
    const auto withTail = [](jp2foreign::Bytes b, const jp2foreign::Bytes& tail) {
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    jp2foreign::Bytes badSot = tiledGrey;
    if (!jp2foreign::TileParts(badSot).empty())
        badSot[jp2foreign::TileParts(badSot).back() + 3] = 11;
    kinds.push_back({"foreign_open_part_zeros.jp2",
                     jp2foreign::Padded(greyHeader, jp2foreign::LastPartOpen(grey), 1, 5)});
    kinds.push_back(
        {"foreign_open_part_other.jp2",
         jp2foreign::Jp2(greyHeader, withTail(jp2foreign::LastPartOpen(tiledGrey), other))});
    kinds.push_back({"foreign_reserved_markers.jp2",
                     jp2foreign::Jp2(greyHeader, jp2foreign::WithReservedMarkers(tiledGrey))});
    kinds.push_back({"foreign_illegal_transform.jp2",
                     jp2foreign::Jp2(greyHeader, jp2foreign::WithIllegalTransform(grey))});
    kinds.push_back({"foreign_bad_sot.jp2", jp2foreign::Jp2(greyHeader, badSot)});
    for (const char* name : {"file409752.jp2", "p0_02.j2k", "issue206_image-000.jp2"}) {
        jp2foreign::Bytes bytes;
        if (!ReadBytes(std::string(LXTEST_PUBLIC_CODESTREAMS) + "/" + name, bytes))
            continue;
        if (name[0] == 'p') // a raw codestream of 127 x 126, sub-sampled 2 x 1
            bytes = jp2foreign::Jp2(
                {jp2foreign::Ihdr(126, 127, 1, 7), jp2foreign::ColrEnumerated(17)}, bytes);
        kinds.push_back({std::string("public_") + name + (name[0] == 'p' ? ".jp2" : ""), bytes});
    }
    for (auto& kind : jp2foreign::RefusedKinds(grey, rgbStream, 13, 9))
        kinds.push_back(std::move(kind));
    for (const auto& kind : kinds)
        if (FILE* out = fopen((folder + "/" + kind.first).c_str(), "wb")) {
            written += fwrite(kind.second.data(), 1, kind.second.size(), out) == kind.second.size();
            fclose(out);
        }
    std::printf("%d files\n", written);
    return written >= 8 ? 0 : 1;
}
