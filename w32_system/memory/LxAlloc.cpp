#include "w32_system/memory/LxAlloc.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAllocRefusals.h"
#include "w32_system/memory/LxAllocWatch.h"
#include "w32_system/memory/LxBlockRecord.h"
#include "w32_system/memory/LxMappings.h"
#include "w32_system/memory/LxPoisonMappings.h"

SLxMemoryStat* CLxAlloc::pMemoryStats = nullptr;
uint32_t CLxAlloc::uiMemoryStats = 0;

namespace
{

std::atomic<lxmem::BlockWatch> g_watch{nullptr};
// A plain integer: nothing to destroy at the thread's end.
thread_local uint64_t t_refused = 0;

// Every block carries its exact requested size and a tag in front of it. The
// header is 16 bytes so the caller's pointer keeps malloc's 16-byte alignment.
struct BlockHeader {
    size_t size;
    uintptr_t tag;
};
static_assert(sizeof(BlockHeader) == 16, "the header keeps 16-byte alignment");
static_assert(alignof(std::max_align_t) >= 16, "malloc must give 16-byte alignment");

constexpr uintptr_t kMagic = 0x4C78486561704F4BULL;       // "LxHeapOK"
constexpr uintptr_t kMappedMagic = 0x4C784D6170704F4BULL; // "LxMappOK"
constexpr uintptr_t kLineMagic = 0x4C784C696E654F4BULL;   // "LxLineOK"
constexpr size_t kMaxRequest = SIZE_MAX - sizeof(BlockHeader);

enum class Kind { heap, mapped, line };

// Mixing in the header's address keeps a stale copy of a header elsewhere
// from looking valid.
uintptr_t tagFor(const BlockHeader* header)
{
    return kMagic ^ reinterpret_cast<uintptr_t>(header);
}

// Blocks from a page on start on a 64-byte line, as the vector kernels read
// them and as OpenCV gives its pictures: a picture's speed then does not
// depend on where the heap happened to put it (a fill ran 20 % slower with
// its rows 48 bytes into a line). Such a block lies 32 to 80 bytes into the
// C library's 16-byte aligned one; the distance is kept before the header.
constexpr size_t kLine = 64;
constexpr size_t kLineBlockFrom = 4096;
constexpr size_t kLineSlack = 80;

// A mapped block: the mapping's length at its start, the header and the
// block on the next line.
constexpr size_t kMappedPrefix = kLine;

uintptr_t mappedTagFor(const BlockHeader* header)
{
    return kMappedMagic ^ reinterpret_cast<uintptr_t>(header);
}

uintptr_t lineTagFor(const BlockHeader* header)
{
    return kLineMagic ^ reinterpret_cast<uintptr_t>(header);
}

uintptr_t tagFor(const BlockHeader* header, Kind kind)
{
    switch (kind) {
    case Kind::mapped:
        return mappedTagFor(header);
    case Kind::line:
        return lineTagFor(header);
    default:
        return tagFor(header);
    }
}

char* mappingOf(BlockHeader* header)
{
    return reinterpret_cast<char*>(header) + sizeof(BlockHeader) - kMappedPrefix;
}

BlockHeader* headerOf(const void* block)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                          sizeof(BlockHeader));
}

void* stamp(BlockHeader* header, size_t size, Kind kind = Kind::heap)
{
    header->size = size;
    header->tag = tagFor(header, kind);
    void* block = reinterpret_cast<char*>(header) + sizeof(BlockHeader);
    if (const lxmem::BlockWatch watch = g_watch.load(std::memory_order_relaxed))
        watch(block, size);
    return block;
}

// The line a line block starts on in the C library's block `raw`.
char* lineIn(void* raw)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(raw) + 2 * sizeof(BlockHeader);
    return reinterpret_cast<char*>((at + kLine - 1) & ~uintptr_t(kLine - 1));
}

// The C library's block under a line block (the distance a word before its
// header).
char* rawOf(BlockHeader* header)
{
    size_t distance = 0;
    std::memcpy(&distance, reinterpret_cast<char*>(header) - sizeof(BlockHeader), sizeof distance);
    return reinterpret_cast<char*>(header) + sizeof(BlockHeader) - distance;
}

// Under the address sanitizer the slack after a line block stays closed, so
// that an overrun is reported as one past any other block.
void closeSlack(char* raw, char* block, size_t size)
{
#ifdef LX_POISON_MAPPINGS
    ASAN_POISON_MEMORY_REGION(block + size, raw + size + kLineSlack - (block + size));
#else
    (void)raw;
    (void)block;
    (void)size;
#endif
}

void openSlack(char* raw, size_t size)
{
#ifdef LX_POISON_MAPPINGS
    ASAN_UNPOISON_MEMORY_REGION(raw, size + kLineSlack);
#else
    (void)raw;
    (void)size;
#endif
}

// Makes a line block of `size` bytes in the C library's block `raw`.
void* stampLine(void* raw, size_t size)
{
    char* block = lineIn(raw);
    const size_t distance = size_t(block - static_cast<char*>(raw));
    std::memcpy(block - 2 * sizeof(BlockHeader), &distance, sizeof distance);
    closeSlack(static_cast<char*>(raw), block, size);
    return stamp(reinterpret_cast<BlockHeader*>(block - sizeof(BlockHeader)), size, Kind::line);
}

void freeLine(BlockHeader* header)
{
    header->tag = 0;
    char* raw = rawOf(header);
    openSlack(raw, header->size);
    free(raw);
}

// Gives a mapped block's mapping back to wait for the next one; under the
// address sanitizer it stays closed while it waits, so that a use after
// Free is reported.
void giveMapped(BlockHeader* header)
{
    header->tag = 0;
    char* at = mappingOf(header);
    size_t mapped = 0;
    std::memcpy(&mapped, at, sizeof mapped);
#ifdef LX_POISON_MAPPINGS
    ASAN_POISON_MEMORY_REGION(at, mapped);
#endif
    lxmem::GiveMapping(at, mapped);
}

bool hasTag(const BlockHeader* header)
{
    return header->tag == tagFor(header) || header->tag == mappedTagFor(header) ||
           header->tag == lineTagFor(header);
}

// Gives a block back by its kind; its record is erased already.
void release(BlockHeader* header)
{
    if (header->tag == mappedTagFor(header)) {
        giveMapped(header);
    } else if (header->tag == lineTagFor(header)) {
        freeLine(header);
    } else {
        header->tag = 0;
        free(header);
    }
}

// Gives back a block just made whose record could not be made.
[[gnu::noinline, gnu::cold]] void giveBackUnrecorded(void* block)
{
    release(headerOf(block));
    ++t_refused;
}

// The block just made, recorded; given back (null) when the record cannot
// grow. A block realloc moved is lost with it: the system refused the record
// a few MiB of address space.
void* recorded(void* block)
{
    if (lxmem::RecordBlock(block))
        return block;
    giveBackUnrecorded(block);
    return nullptr;
}

// Erases the record of a live block: the caller then is its only user, and
// only then reads its header. False for any other pointer, and for a block
// whose header was overwritten, which stays recorded.
bool take(const void* block)
{
    if (!block || !lxmem::EraseBlock(block))
        return false;
    if (hasTag(headerOf(block)))
        return true;
    lxmem::RecordBlock(block);
    return false;
}

// The record of a block taken back: a resize that failed keeps the block.
// Its leaf exists, so this cannot fail.
void restore(const void* block)
{
    lxmem::RecordBlock(block);
}

// realloc of the C library's block under a line block; the content moves
// to the new block's line when that lies at another distance.
void* reAllocLine(BlockHeader* header, size_t size, uint32_t flags)
{
    if (size > SIZE_MAX - kLineSlack) {
        restore(header + 1);
        ++t_refused;
        return nullptr;
    }
    const size_t oldSize = header->size;
    char* raw = rawOf(header);
    const size_t distance = size_t(reinterpret_cast<char*>(header + 1) - raw);
    openSlack(raw, oldSize);
    header->tag = 0;
    auto* grown = static_cast<char*>(realloc(raw, size + kLineSlack));
    if (!grown) {
        header->tag = lineTagFor(header);
        closeSlack(raw, reinterpret_cast<char*>(header + 1), oldSize);
        restore(header + 1);
        ++t_refused;
        return nullptr;
    }
    const size_t kept = std::min(oldSize, size);
    if (lineIn(grown) != grown + distance)
        std::memmove(lineIn(grown), grown + distance, kept);
    auto* result = static_cast<char*>(recorded(stampLine(grown, size)));
    if (result && (flags & LX_HEAP_ZERO_MEMORY) && size > oldSize)
        memset(result + oldSize, 0, size - oldSize);
    return result;
}

} // namespace

void* lxmem::AllocMappedResult(size_t size, bool zeroed)
{
    static_assert(kMappedPrefix < 128, "room for the header");
    if (!MapsResult(size))
        return CLxAlloc::Alloc(zeroed ? LX_HEAP_ZERO_MEMORY : 0, size);
    // At least a byte past the block's end stays in the mapping, closed: a
    // write there is reported as one past a block of the heap would be.
    const size_t rounded = PageRounded(size + kMappedPrefix + 1);
    size_t mapped = 0;
    auto* at = static_cast<char*>(TakeMapping(rounded, mapped));
    if (!at) {
        ++t_refused;
        return nullptr;
    }
#ifdef LX_POISON_MAPPINGS
    ASAN_UNPOISON_MEMORY_REGION(at, kMappedPrefix + size);
    ASAN_POISON_MEMORY_REGION(at + kMappedPrefix + size, mapped - kMappedPrefix - size);
#endif
    std::memcpy(at, &mapped, sizeof mapped);
    if (zeroed)
        std::memset(at + kMappedPrefix, 0, size);
    return recorded(stamp(reinterpret_cast<BlockHeader*>(at + kMappedPrefix - sizeof(BlockHeader)),
                          size, Kind::mapped));
}

void lxmem::WatchBlocks(BlockWatch watch)
{
    g_watch.store(watch, std::memory_order_relaxed);
}

void lxmem::ShowBlock(void* block, size_t size)
{
    if (const BlockWatch watch = g_watch.load(std::memory_order_relaxed))
        watch(block, size);
}

uint64_t lxmem::RefusedBlocks()
{
    return t_refused;
}

void lxmem::NoteRefusedBlock()
{
    ++t_refused;
}

void* CLxAlloc::Alloc(uint32_t flags, size_t size)
{
    if (size == 0)
        return nullptr;
    const bool line = size >= kLineBlockFrom;
    const size_t slack = line ? kLineSlack : sizeof(BlockHeader);
    if (size > SIZE_MAX - slack) {
        ++t_refused;
        return nullptr;
    }
    const size_t total = size + slack;
    void* raw = (flags & LX_HEAP_ZERO_MEMORY) ? calloc(1, total) : malloc(total);
    if (!raw) {
        ++t_refused;
        return nullptr;
    }
    return recorded(line ? stampLine(raw, size) : stamp(static_cast<BlockHeader*>(raw), size));
}

void* CLxAlloc::ReAlloc(void* block, size_t size, uint32_t flags)
{
    if (!block)
        return Alloc(flags, size);
    if (size == 0) {
        Free(block);
        return nullptr;
    }
    // Taking the record first makes this call the block's only user: a
    // second ReAlloc or Free of it at the same time is refused.
    if (!take(block)) {
        LX_DIAG_ASSERT_TEXT(u"CLxAlloc::Valid(block)",
                            u"ReAlloc of a block that is not from this heap");
        return nullptr;
    }
    if (size > kMaxRequest) {
        restore(block);
        ++t_refused;
        return nullptr;
    }
    BlockHeader* header = headerOf(block);
    const size_t oldSize = header->size;
    if (header->tag == mappedTagFor(header)) {
        void* moved = lxmem::AllocMappedResult(size);
        if (!moved) {
            restore(block);
            return nullptr;
        }
        std::memcpy(moved, block, std::min(size, oldSize));
        if ((flags & LX_HEAP_ZERO_MEMORY) && size > oldSize)
            memset(static_cast<char*>(moved) + oldSize, 0, size - oldSize);
        giveMapped(header);
        return moved;
    }
    if (header->tag == lineTagFor(header))
        return reAllocLine(header, size, flags);
    if (size >= kLineBlockFrom) {
        // Grown to a line block: moved, as realloc may have moved it anyway.
        void* moved = Alloc(0, size);
        if (!moved) {
            restore(block);
            return nullptr;
        }
        std::memcpy(moved, block, oldSize);
        if (flags & LX_HEAP_ZERO_MEMORY)
            memset(static_cast<char*>(moved) + oldSize, 0, size - oldSize);
        release(header);
        return moved;
    }
    // realloc may move the header: a copy of the old tag must not stay valid.
    header->tag = 0;
    auto* moved = static_cast<BlockHeader*>(realloc(header, size + sizeof(BlockHeader)));
    if (!moved) {
        header->tag = tagFor(header);
        restore(block);
        ++t_refused;
        return nullptr;
    }
    void* result = recorded(stamp(moved, size));
    if (result && (flags & LX_HEAP_ZERO_MEMORY) && size > oldSize)
        memset(static_cast<char*>(result) + oldSize, 0, size - oldSize);
    return result;
}

void CLxAlloc::Free(void* block)
{
    if (!block)
        return;
    // Refusing a block that is not ours (or freed twice) keeps malloc's own
    // structures intact; of two threads freeing one block, one frees it.
    if (!take(block)) {
        LX_DIAG_ASSERT_TEXT(u"CLxAlloc::Valid(block)",
                            u"Free of a block that is not from this heap");
        return;
    }
    release(headerOf(block));
}

void CLxAlloc::FreeAndSetNull(void** block)
{
    if (!block || !*block)
        return;
    Free(*block);
    *block = nullptr;
}

size_t CLxAlloc::Size(const void* block)
{
    return Valid(block) ? headerOf(block)->size : 0;
}

bool CLxAlloc::Valid(const void* block)
{
    // The header is read only once the record says the block is live: it is
    // then the heap's own memory.
    return block && lxmem::IsRecorded(block) && hasTag(headerOf(block));
}

bool CLxAlloc::IsBadPtr(const void*, size_t)
{
    return false;
}

int CLxAlloc::CheckAllMemory()
{
    // malloc offers no cheap walk of its arenas; it aborts on corruption it
    // detects itself, so a running process reports an intact heap.
    return 1;
}

size_t CLxAlloc::Compact()
{
    malloc_trim(0);
    // malloc does not tell its largest free chunk; the free bytes it keeps
    // after trimming are an upper bound of it.
    return mallinfo2().fordblks;
}

size_t CLxAlloc::GetLargestVirtualContiguousBlock()
{
    // The top of the 47-bit user address space; the vsyscall page above it
    // is not usable memory.
    const uintptr_t kUserTop = 0x7FFFFFFFFFFFULL;
    FILE* maps = fopen("/proc/self/maps", "re");
    if (!maps)
        return 0;
    char* line = nullptr;
    size_t lineCapacity = 0;
    uintptr_t previousEnd = 0;
    size_t best = 0;
    // Each line starts "start-end " in hexadecimal, in ascending order.
    while (getline(&line, &lineCapacity, maps) > 0) {
        char* rest = nullptr;
        const unsigned long long start = strtoull(line, &rest, 16);
        if (rest == line || *rest != '-')
            continue;
        char* afterEnd = nullptr;
        const unsigned long long end = strtoull(rest + 1, &afterEnd, 16);
        if (afterEnd == rest + 1 || end < start)
            continue;
        if (start >= kUserTop)
            break;
        if (start > previousEnd)
            best = std::max<size_t>(best, start - previousEnd);
        previousEnd = std::max<uintptr_t>(previousEnd, end);
    }
    free(line);
    fclose(maps);
    if (previousEnd < kUserTop)
        best = std::max<size_t>(best, kUserTop + 1 - previousEnd);
    return best;
}

int CLxAlloc::CheckLeakBegin()
{
    return 0;
}

int CLxAlloc::CheckLeakEnd()
{
    return 0;
}

bool LX_IsDebug()
{
    return false;
}
