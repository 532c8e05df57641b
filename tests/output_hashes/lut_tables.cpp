/*
 * Builds test look-up tables with the library's SLxLut builders, zeroes their entries and feeds
 * their shape and contents into a hash family. MakeLut allocates, clears through ClearLut, then
 * gives each component a linear or gamma curve when there is one table, or passes pseudo-random
 * colours to CreateMultiColorTable when there are several. ClearLut and HashLut share ForEachRow,
 * which walks the entries through whichever of three pointer layouts the table and component
 * counts select, so both touch the same bytes in the same order.
 */
#include "lut_tables.h"

namespace ohash
{

int MakeLut(Lut& out, uint8_t srcBits, uint8_t count, uint8_t dstBits, uint8_t dstComps,
            Random& rnd)
{
    int status = SLxLut::Alloc(&out.lut, srcBits, count, dstBits, dstComps);
    if (status)
        return status;
    // Clearing before building means entries that a builder leaves untouched hash as zero rather
    // than as leftover heap contents.
    ClearLut(out.lut);
    out.lut.uiCompMask = ~uint64_t(0);
    const int32_t n = int32_t(1) << srcBits;
    // This is the largest output value, for example 4095 for 12 bits. The cap at 0x7FFFFFFF keeps
    // the shift from overflowing int32 at 31 or more bits.
    const int32_t top = dstBits >= 31 ? 0x7FFFFFFF : int32_t((int64_t(1) << dstBits) - 1);
    if (count == 1) {
        for (uint8_t k = 0; k < dstComps; ++k) {
            // x1 falls in [0, n/4] and x2 in [n - n/4, n]. For 8 source bits, n is 256, so x1 is
            // at most 64 and x2 at least 192. y1 and y2 are kept near 0 and top in the same way.
            const int32_t x1 = int32_t(rnd.Below(uint32_t(n / 4 + 1)));
            const int32_t x2 = n - int32_t(rnd.Below(uint32_t(n / 4 + 1)));
            const int32_t y1 = int32_t(rnd.Below(uint32_t(top / 8 + 1)));
            const int32_t y2 = top - int32_t(rnd.Below(uint32_t(top / 8 + 1)));
            const uint8_t comp = dstComps == 1 ? 0 : k;
            // Even components get linear curves and odd ones gamma curves, so three components
            // come out linear, gamma, linear.
            if (k % 2 == 0)
                status = SLxLut::CreateLinearTable(&out.lut, comp, x1, y1, x2, y2);
            else
                status = SLxLut::CreateGammaTable(&out.lut, comp, x1, y1, x2, y2,
                                                  0.4 + rnd.Unit() * 1.5);
            if (status)
                return status;
        }
        return 0;
    }
    uint32_t colors[64];
    // At most 64 colours are drawn, each masked to 24 bits. count is passed on unchanged.
    for (uint8_t c = 0; c < count && c < 64; ++c)
        colors[c] = uint32_t(rnd.Next()) & 0xFFFFFF;
    return SLxLut::CreateMultiColorTable(&out.lut, colors, count);
}

namespace
{

// Calls fn(row, bytes) for every entry row of the table, by its layout.
template <class Fn> void ForEachRow(const SLxLut& lut, Fn fn)
{
    // A table with no storage or with more than 16 source bits is skipped by both clearing and
    // hashing.
    if (!lut.pTable || lut.uiSrcBits > 16)
        return;
    // This is the number of bytes per sample: 12 destination bits take 2 bytes and 20 take 3.
    const uint32_t sb = lut.uiDstBits <= 8    ? 1
                        : lut.uiDstBits <= 16 ? 2
                        : lut.uiDstBits <= 24 ? 3
                                              : 4;
    const size_t n = size_t(1) << lut.uiSrcBits;
    const size_t row = size_t(sb) * lut.uiDstComps;
    // A single one-component table is one flat block. A single multi-component table is an array
    // of row pointers. Several tables form an array of such arrays, indexed by table and then by
    // entry.
    if (lut.uiLutCount == 1 && lut.uiDstComps == 1) {
        fn(static_cast<uint8_t*>(lut.pTable), n * sb);
    } else if (lut.uiLutCount == 1) {
        auto rows = static_cast<uint8_t* const*>(lut.pTable);
        for (size_t i = 0; i < n; ++i)
            fn(rows[i], row);
    } else {
        auto tables = static_cast<uint8_t* const* const*>(lut.pTable);
        for (uint32_t c = 0; c < lut.uiLutCount; ++c)
            for (size_t i = 0; i < n; ++i)
                fn(tables[c][i], row);
    }
}

} // namespace

void ClearLut(SLxLut& lut)
{
    ForEachRow(lut, [](uint8_t* row, size_t n) { std::memset(row, 0, n); });
}

void HashLut(Family& f, const SLxLut& lut)
{
    f.Value(lut.uiSrcBits);
    f.Value(lut.uiLutCount);
    f.Value(lut.uiDstBits);
    f.Value(lut.uiDstComps);
    f.Value(lut.uiCompMask);
    // The presence flags keep a table without storage distinct from one whose entries are all
    // zero.
    f.Value(uint8_t(lut.pTable != nullptr));
    f.Value(uint8_t(lut.pOverExpColor != nullptr));
    // The over-exposure colour holds 3 samples of 1 byte each, or of 2 bytes above 8 destination
    // bits.
    if (lut.pOverExpColor)
        f.Bytes(lut.pOverExpColor, 3 * (lut.uiDstBits > 8 ? 2 : 1));
    ForEachRow(lut, [&f](const uint8_t* row, size_t n) { f.Bytes(row, n); });
}

} // namespace ohash
