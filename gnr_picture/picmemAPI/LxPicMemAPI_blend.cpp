// Blends of a colour under a mask and of annotation pictures into 8-bit
// colour pictures for display. Every blend is table look-ups per sample;
// the annotation tables are cached because a display redraws with the same
// transparency many times.
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "gnr_picture/picmemAPI/LxPicMemAPI.h"
#include "gnr_picture/picmemAPI/LxPicMemDispatch.h"
#include "w32_system/LxForkLocks.h"
#include "w32_system/LxMutexCS.h"
#include "w32_system/memory/LxAlloc.h"

using namespace lxpic;

namespace
{

constexpr uint32_t kShades = 256;

// Channel c of a colour word 0x00BBGGRR in stored order (0 blue, 1 green,
// 2 red).
uint32_t channelOf(uint32_t color, uint32_t c)
{
    return color >> (8 * (2 - c)) & 0xFF;
}

// (a x w + b x (255 - w)) / 255: the weighted mean of two samples.
uint8_t mix(uint32_t a, uint32_t b, uint32_t w)
{
    return uint8_t((a * w + b * (255 - w)) / 255);
}

// --- A colour under a mask -----------------------------------------------------

// shade[c][v]: sample v of channel c with the colour blended in.
struct ColourShades {
    uint8_t shade[3][kShades];
};

ColourShades colourShades(uint32_t color, uint8_t opacity)
{
    ColourShades s;
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t v = 0; v < kShades; ++v)
            s.shade[c][v] = mix(channelOf(color, c), v, opacity);
    return s;
}

// Blends the colour into every pixel (x, y) for which selected(x, y).
template <class Selected>
void blendColourWhere(void* dst, uint32_t dstWB, uint32_t width, uint32_t lines,
                      const ColourShades& s, Selected selected)
{
    for (uint32_t y = 0; y < lines; ++y) {
        uint8_t* px = static_cast<uint8_t*>(dst) + size_t(y) * dstWB;
        for (uint32_t x = 0; x < width; ++x, px += 3) {
            if (selected(x, y)) {
                px[0] = s.shade[0][px[0]];
                px[1] = s.shade[1][px[1]];
                px[2] = s.shade[2][px[2]];
            }
        }
    }
}

template <class T>
void blendUnderSamples(void* dst, uint32_t dstWB, const void* mask, uint32_t maskWB, uint32_t width,
                       uint32_t lines, const ColourShades& s)
{
    const auto* m = static_cast<const uint8_t*>(mask);
    blendColourWhere(dst, dstWB, width, lines, s, [&](uint32_t x, uint32_t y) {
        return load<T>(m + size_t(y) * maskWB + size_t(x) * sizeof(T)) != 0;
    });
}

// --- Annotations ---------------------------------------------------------------

// blend[d][a]: picture sample d under annotation sample a.
using AnnotationTable = uint8_t[kShades][kShades];
// blend[d][s][c]: channel c of picture sample d under palette colour s.
using PaletteTable = uint8_t[kShades][kShades][3];

void buildAnnotationTable(AnnotationTable& table, uint8_t transparency)
{
    for (uint32_t d = 0; d < kShades; ++d)
        for (uint32_t a = 0; a < kShades; ++a)
            table[d][a] = mix(d, a, transparency);
}

// colours: the 256 B, G, R colours of the palette.
void buildPaletteTable(PaletteTable& table, const uint8_t* colours, uint8_t transparency)
{
    for (uint32_t d = 0; d < kShades; ++d)
        for (uint32_t s = 0; s < kShades; ++s)
            for (uint32_t c = 0; c < 3; ++c)
                table[d][s][c] = mix(d, colours[3 * s + c], transparency);
}

// Draws every annotation pixel that is not transparent(pixel) with
// draw(picture pixel, annotation pixel); annotation pixels are pixelBytes
// apart.
template <class Transparent, class Draw>
void drawAnnotation(void* dst, uint32_t dstWB, const void* annotation, uint32_t annotationWB,
                    uint32_t pixelBytes, uint32_t width, uint32_t lines, Transparent transparent,
                    Draw draw)
{
    for (uint32_t y = 0; y < lines; ++y) {
        uint8_t* px = static_cast<uint8_t*>(dst) + size_t(y) * dstWB;
        const uint8_t* a = static_cast<const uint8_t*>(annotation) + size_t(y) * annotationWB;
        for (uint32_t x = 0; x < width; ++x, px += 3, a += pixelBytes)
            if (!transparent(a))
                draw(px, a);
    }
}

// A B, G, R annotation with a key colour, blended through the table (null:
// copied).
void drawColourAnnotation(void* dst, uint32_t dstWB, const void* annotation, uint32_t annotationWB,
                          uint32_t width, uint32_t lines, uint32_t key,
                          const AnnotationTable* table)
{
    const uint8_t keyPixel[3] = {uint8_t(channelOf(key, 0)), uint8_t(channelOf(key, 1)),
                                 uint8_t(channelOf(key, 2))};
    auto isKey = [&](const uint8_t* a) { return std::memcmp(a, keyPixel, 3) == 0; };
    if (!table) {
        drawAnnotation(dst, dstWB, annotation, annotationWB, 3, width, lines, isKey,
                       [](uint8_t* px, const uint8_t* a) { std::memcpy(px, a, 3); });
        return;
    }
    drawAnnotation(dst, dstWB, annotation, annotationWB, 3, width, lines, isKey,
                   [&](uint8_t* px, const uint8_t* a) {
                       for (int c = 0; c < 3; ++c)
                           px[c] = (*table)[px[c]][a[c]];
                   });
}

struct HeapFree {
    void operator()(void* p) const { CLxAlloc::Free(p); }
};

// What a cached table was built for.
struct AnnotationKey {
    uint8_t transparency;
    bool operator==(const AnnotationKey& o) const { return transparency == o.transparency; }
};
struct PaletteKey {
    uint8_t transparency;
    uint8_t colours[3 * kShades];
    bool operator==(const PaletteKey& o) const
    {
        return transparency == o.transparency &&
               std::memcmp(colours, o.colours, sizeof colours) == 0;
    }
};

// A table never changes once built: the cache and every call drawing with it
// hold a reference, and the last one frees it.
template <class Key, class Table> struct SharedTable {
    std::atomic<int> users;
    Key key;
    Table table;
};

// The lock of both caches guards only their pointers: tables are built and
// drawn with outside it, so a blend never waits for another one, nor a fork
// for a blend.
pthread_mutexCS_t g_blendCachesLock = PTHREAD_MUTEXCS_INITIALIZER;
const CLxForkGuard g_blendCachesAcrossFork(LX_FORK_BLEND_CACHES, &g_blendCachesLock);

template <class Key, class Table> class TableCache
{
  public:
    using Entry = SharedTable<Key, Table>;

    static void Release(Entry* entry)
    {
        if (entry && entry->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            entry->~Entry();
            CLxAlloc::Free(entry);
        }
    }

    // The table for key, held for the caller (Release it): the cached one
    // when it was built for key, else one built by build(table), which then
    // replaces the cached one. Null when memory is refused.
    template <class Build> Entry* Take(const Key& key, Build build)
    {
        {
            CLxMutexCSLock lock(&g_blendCachesLock);
            if (m_entry && m_entry->key == key) {
                m_entry->users.fetch_add(1, std::memory_order_relaxed);
                return m_entry;
            }
        }
        void* block = CLxAlloc::Alloc(0, sizeof(Entry));
        if (!block)
            return nullptr;
        Entry* made = new (block) Entry;
        made->users.store(2, std::memory_order_relaxed); // the caller's and the cache's
        made->key = key;
        build(made->table);
        Entry* replaced;
        {
            CLxMutexCSLock lock(&g_blendCachesLock);
            replaced = m_entry;
            m_entry = made;
        }
        Release(replaced);
        return made;
    }

  private:
    Entry* m_entry = nullptr; // under g_blendCachesLock
};

TableCache<AnnotationKey, AnnotationTable> g_annotationCache;
TableCache<PaletteKey, PaletteTable> g_paletteCache;

// Holds a table taken from a cache for one call.
template <class Cache> class TableHold
{
  public:
    explicit TableHold(typename Cache::Entry* entry) : m_entry(entry) {}
    ~TableHold() { Cache::Release(m_entry); }
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;
    typename Cache::Entry* get() const { return m_entry; }

  private:
    typename Cache::Entry* m_entry;
};

bool pictureMissing(const void* dst, const void* src)
{
    return !dst || !src;
}

// The 256 colours of a palette table: 8 to 8 bits, one table of B, G, R
// rows; false for any other table.
bool paletteColours(const SLxLut* lut, uint8_t* colours)
{
    if (!lut || !lut->pTable || lut->uiSrcBits != 8 || lut->uiDstBits != 8 ||
        lut->uiLutCount != 1 || lut->uiDstComps != 3)
        return false;
    const auto* rows = static_cast<const uint8_t* const*>(lut->pTable);
    for (uint32_t s = 0; s < kShades; ++s)
        std::memcpy(colours + 3 * s, rows[s], 3);
    return true;
}

} // namespace

int CLxPicMemAPI::BlendColorWithBinary(void* dst, uint32_t dstWB, const void* binary,
                                       uint32_t startBit, uint32_t binaryWB, uint32_t width,
                                       uint32_t lines, uint32_t color, uint8_t opacity)
{
    if (width == 0 || lines == 0)
        return 0;
    if (pictureMissing(dst, binary))
        return -4;
    const auto* bits = static_cast<const uint8_t*>(binary);
    blendColourWhere(dst, dstWB, width, lines, colourShades(color, opacity),
                     [&](uint32_t x, uint32_t y) {
                         const size_t bit = size_t(startBit) + x;
                         return (bits[size_t(y) * binaryWB + bit / 8] & (0x80u >> (bit % 8))) != 0;
                     });
    return 0;
}

int CLxPicMemAPI::BlendColorWithUnpackedBinary(void* dst, uint32_t dstWB, const void* mask,
                                               uint32_t maskBits, uint32_t maskWB, uint32_t width,
                                               uint32_t lines, uint32_t color, uint8_t opacity)
{
    if (width == 0 || lines == 0)
        return 0;
    // Masks of other depths select nothing: the picture stays as it is.
    const uint32_t bytes = bytesUpTo16(maskBits);
    if (bytes == 0)
        return 0;
    if (pictureMissing(dst, mask))
        return -4;
    const ColourShades s = colourShades(color, opacity);
    return withSampleTypes<uint8_t, uint16_t>(bytes, [&](auto sample) {
        blendUnderSamples<decltype(sample)>(dst, dstWB, mask, maskWB, width, lines, s);
        return 0;
    });
}

int CLxPicMemAPI::BlendColorWithAnnotation(void* dst, uint32_t dstWB, const void* annotation,
                                           uint32_t annotationWB, uint32_t width, uint32_t lines,
                                           uint32_t keyColor, uint8_t transparency)
{
    if (width == 0 || lines == 0)
        return 0;
    if (pictureMissing(dst, annotation))
        return -4;
    if (transparency == 255)
        return 0;
    if (transparency == 0) {
        drawColourAnnotation(dst, dstWB, annotation, annotationWB, width, lines, keyColor, nullptr);
        return 0;
    }
    using Cache = decltype(g_annotationCache);
    TableHold<Cache> held(
        g_annotationCache.Take(AnnotationKey{transparency},
                               [&](AnnotationTable& t) { buildAnnotationTable(t, transparency); }));
    if (!held.get())
        return -3;
    drawColourAnnotation(dst, dstWB, annotation, annotationWB, width, lines, keyColor,
                         &held.get()->table);
    return 0;
}

int CLxPicMemAPI::BlendColorWithAnnotationRefresh(void* dst, uint32_t dstWB, const void* annotation,
                                                  uint32_t annotationWB, uint32_t width,
                                                  uint32_t lines, uint32_t keyColor,
                                                  uint8_t transparency)
{
    if (width == 0 || lines == 0)
        return 0;
    if (pictureMissing(dst, annotation))
        return -4;
    if (transparency == 255)
        return 0;
    if (transparency == 0) {
        drawColourAnnotation(dst, dstWB, annotation, annotationWB, width, lines, keyColor, nullptr);
        return 0;
    }
    // 64 KiB: on the heap rather than on a caller's thread stack.
    std::unique_ptr<AnnotationTable, HeapFree> table(
        static_cast<AnnotationTable*>(CLxAlloc::Alloc(0, sizeof(AnnotationTable))));
    if (!table)
        return -3;
    buildAnnotationTable(*table, transparency);
    drawColourAnnotation(dst, dstWB, annotation, annotationWB, width, lines, keyColor, table.get());
    return 0;
}

int CLxPicMemAPI::BlendColorWithAnnotationEx(void* dst, uint32_t dstWB, const void* annotation,
                                             uint32_t annotationWB, uint32_t annotationBits,
                                             uint32_t annotationComps, uint32_t width,
                                             uint32_t lines, uint32_t key, uint8_t transparency,
                                             const SLxLut* lut)
{
    if (width == 0 || lines == 0)
        return 0;
    if (annotationBits == 0 || annotationBits > 8 || (annotationComps != 1 && annotationComps != 3))
        return -2;
    if (annotationComps == 3)
        return BlendColorWithAnnotation(dst, dstWB, annotation, annotationWB, width, lines, key,
                                        transparency);
    // Palette indices: read as a 3-component picture they would be read
    // past their lines, so they need their table.
    uint8_t colours[3 * kShades];
    if (!paletteColours(lut, colours))
        return -4;
    if (pictureMissing(dst, annotation))
        return -4;
    if (transparency == 255)
        return 0;
    const uint8_t keyIndex = uint8_t(key);
    auto isKey = [&](const uint8_t* a) { return *a == keyIndex; };
    if (transparency == 0) {
        drawAnnotation(
            dst, dstWB, annotation, annotationWB, 1, width, lines, isKey,
            [&](uint8_t* px, const uint8_t* a) { std::memcpy(px, colours + 3 * *a, 3); });
        return 0;
    }
    // Keyed by the colours too: a changed palette at the same transparency
    // must not show the old one.
    PaletteKey built;
    built.transparency = transparency;
    std::memcpy(built.colours, colours, sizeof colours);
    using Cache = decltype(g_paletteCache);
    TableHold<Cache> held(g_paletteCache.Take(
        built, [&](PaletteTable& t) { buildPaletteTable(t, colours, transparency); }));
    if (!held.get())
        return -3;
    const PaletteTable& table = held.get()->table;
    drawAnnotation(dst, dstWB, annotation, annotationWB, 1, width, lines, isKey,
                   [&](uint8_t* px, const uint8_t* a) {
                       for (int c = 0; c < 3; ++c)
                           px[c] = table[px[c]][*a][c];
                   });
    return 0;
}
