/*
 * Reads, checks and writes the JP2 palette (pclr) box. read parses the entry count, the table
 * count, each table's bit depth and then the entries, stored entry by entry in the box. It keeps
 * the values table by table, at t x entries + e, each as a 32-bit word with the value
 * left-aligned. An unsigned (positive-depth) table also gets 0x80000000 added, which centres it
 * around zero. finalize checks a palette filled in for writing, and save writes it as a child of
 * the jp2h writer, undoing that form.
 */
#include <cstdlib>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Box.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Depth.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Header.h"

namespace
{

const char kInsufficientEntries[] = "Malformed palette (pclr) box found in JP2 file.  The box "
                                    "contains insufficient palette entries.";

} // namespace

void jp2_palette_info::read(jp2_box_reader& box)
{
    // A nonzero table count means an earlier box was already read.
    if (m_luts != 0)
        LX_RaiseJp2Error("JP2 file contains multiple palette (pclr) boxes!");
    uint16_t ne = 0;
    uint8_t npc = 0;
    // The entry count must be 1 to 1024 and there must be at least one table. A u8 count keeps it
    // at most 255.
    if (!box.read_u16(ne) || !box.read_u8(npc) || ne < 1 || ne > 1024 || npc == 0)
        LX_RaiseJp2Error("Malformed palette (pclr) box found in JP2 file.  Insufficient or "
                         "illegal fields encountered.");
    std::vector<int> depths(npc);
    uint64_t needed = 0;
    for (uint32_t t = 0; t < npc; ++t) {
        uint8_t coded = 0;
        if (!box.read_u8(coded))
            LX_RaiseJp2Error("Malformed palette (pclr) box found in JP2 file.  The box contains "
                             "insufficient bit-depth specifiers.");
        if ((coded & 0x7F) > jp2_depth::max_bits - 1)
            LX_RaiseJp2Error("Malformed palette (pclr) box found in JP2 file.  The box contains "
                             "an illegal bit-depth specifier.  Bit depths may not exceed 38 bits "
                             "per sample.");
        depths[t] = jp2_depth::decode(coded);
        // Bytes per value are rounded up, and the total is kept in 64 bits. For example, 256
        // entries with three 8-bit tables need 768 bytes.
        needed += uint64_t(ne) * ((std::abs(depths[t]) + 7) / 8);
    }
    // The entries must exist before the tables are allocated.
    if (needed > box.available())
        LX_RaiseJp2Error(kInsufficientEntries);
    // Entry by entry: for each entry one value per table, as every JP2
    // writer stores them.
    std::vector<int32_t> values(size_t(npc) * ne);
    for (uint32_t e = 0; e < ne; ++e)
        for (uint32_t t = 0; t < npc; ++t) {
            const int bits = std::abs(depths[t]);
            const int bytes = (bits + 7) / 8;
            // Five bytes hold the widest depth the check allows.
            uint8_t b[5];
            if (box.read(b, bytes) != bytes)
                LX_RaiseJp2Error(kInsufficientEntries);
            uint64_t v = 0;
            for (int i = 0; i < bytes; ++i)
                v = (v << 8) | b[i];
            // The mask drops pad bits above the depth. Depths over 32 keep only their top 32 bits,
            // so 38 bits are shifted right by 6.
            v &= (uint64_t(1) << bits) - 1;
            int kept = bits;
            if (kept > 32) {
                v >>= kept - 32;
                kept = 32;
            }
            // Left-aligned and then centred for unsigned tables. For example, at 8 bits, 255 gives
            // 0x7F000000 and 0 gives 0x80000000, that is 127 and -128 in the top byte.
            uint32_t word = uint32_t(v << (32 - kept));
            if (depths[t] > 0)
                word += 0x80000000u;
            values[size_t(t) * ne + e] = int32_t(word);
        }
    // After the values were cut to 32 bits, the depths are cut to match.
    for (int& depth : depths)
        if (std::abs(depth) > 32)
            depth = depth > 0 ? 32 : -32;
    // A false close means bytes remain after the entries.
    if (!box.close())
        LX_RaiseJp2Error("Malformed palette (pclr) box found in JP2 file.  Box appears to be too "
                         "long.");
    // Members are set only once the whole box has been read, so an error leaves the table count at
    // zero.
    m_luts = npc;
    m_entries = ne;
    m_depths = std::move(depths);
    m_values = std::move(values);
}

void jp2_palette_info::finalize()
{
    if (m_luts == 0)
        return;
    bool valid = m_luts <= 255 && m_entries >= 1 && m_entries <= 1024;
    for (uint32_t t = 0; valid && t < m_luts; ++t)
        valid = m_depths[t] != 0 && std::abs(m_depths[t]) <= 32;
    if (!valid)
        LX_RaiseJp2Error(
            "Incomplete or invalid information provided for the JP2 file palette box.");
}

// Writes nothing without a palette. Each value goes back to its depth and is written most
// significant byte first in (bits + 7) / 8 bytes, as read expects.
void jp2_palette_info::save(jp2_box_writer& jp2h) const
{
    if (m_luts == 0)
        return;
    jp2_box_writer pclr;
    pclr.box_type = jp2_palette_4cc;
    pclr.parent = &jp2h;
    pclr.write_u16(uint16_t(m_entries));
    pclr.write_u8(uint8_t(m_luts));
    for (uint32_t t = 0; t < m_luts; ++t)
        pclr.write_u8(jp2_depth::encode(m_depths[t]));
    for (uint32_t e = 0; e < m_entries; ++e)
        for (uint32_t t = 0; t < m_luts; ++t) {
            const int bits = std::abs(m_depths[t]);
            const int bytes = (bits + 7) / 8;
            uint32_t word = uint32_t(m_values[size_t(t) * m_entries + e]);
            if (m_depths[t] > 0)
                word -= 0x80000000u;
            // A shift by 32 of a 32-bit value is undefined, so 32-bit tables take the word as it
            // is.
            const uint32_t v = bits == 32 ? word : word >> (32 - bits);
            uint8_t b[4];
            for (int i = 0; i < bytes; ++i)
                b[i] = uint8_t(v >> (8 * (bytes - 1 - i)));
            pclr.write(b, uint32_t(bytes));
        }
    pclr.close();
}
