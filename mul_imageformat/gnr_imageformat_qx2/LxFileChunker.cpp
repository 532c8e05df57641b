#include "mul_imageformat/gnr_imageformat_qx2/LxFileChunker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <tuple>
#include <vector>

#include "mul_imageformat/gnr_imageformat_qx2/LxChunkLayout.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxQX2Signature.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"

using namespace LxChunkLayout;

namespace
{

constexpr int kNoMemory = -3;
constexpr int kBadArgument = -4;
constexpr int kEndOfSeries = -8;
constexpr int kFail = -9;
constexpr int kNotFound = -13;

// A name with its '!', held without asking for memory: a reader's lookups
// cannot be refused a block.
class CStoredName
{
  public:
    // False when the name cannot be stored.
    bool Set(const char* name)
    {
        if (!name)
            return false;
        m_length = strnlen(name, kMaxNameLength + 1);
        if (m_length > kMaxNameLength)
            return false;
        memcpy(m_text, name, m_length);
        if (m_length == 0 || m_text[m_length - 1] != '!')
            m_text[m_length++] = '!';
        return IsValidName(reinterpret_cast<const uint8_t*>(m_text), uint32_t(m_length));
    }
    std::string_view View() const { return {m_text, m_length}; }

  private:
    char m_text[kMaxNameLength + 1];
    size_t m_length = 0;
};

bool IsReservedName(std::string_view name)
{
    return name == kSignatureName || name == kMapChunkName || name == kMapEndName;
}

} // namespace

CLxFileChunker::CLxFileChunker()
    : m_bFinalized(false), m_block(uint32_t(kBlock)), m_bMapUnreadable(false), m_bRead(true),
      m_bReadFailed(false), m_qwAppend(0), m_uiScanSize(0), m_bScanCache(false), m_qwScanAt(0),
      m_uiScanGot(0)
{
}

CLxFileChunker::CLxFileChunker(const CLxFileChunker& other)
    : m_file(other.m_file), m_map(other.m_map), m_bFinalized(other.m_bFinalized),
      m_block(uint32_t(kBlock)), m_bMapUnreadable(other.m_bMapUnreadable), m_bRead(true),
      m_bReadFailed(false), m_held(other.m_held), m_qwAppend(other.m_qwAppend), m_uiScanSize(0),
      m_bScanCache(false), m_qwScanAt(0), m_uiScanGot(0)
{
}

CLxFileChunker::~CLxFileChunker() = default;

int CLxFileChunker::ReadFile(void* buffer, uint32_t count, uint32_t* got)
{
    const int rc = m_file.Read(buffer, count, got);
    if (rc != 0)
        m_bReadFailed = true;
    return rc;
}

int CLxFileChunker::Open(const char16_t* fileName, bool read, bool append, CLxStringA& version)
{
    if (!fileName)
        return kBadArgument;
    if (m_file.IsOpen())
        return kFail;
    const ELxFileMemoOpen mode = read     ? eLxFileMemoRead
                                 : append ? eLxFileMemoAppend
                                          : eLxFileMemoCreate;
    const int opened = m_file.OpenFile(fileName, mode);
    if (opened != 0)
        return opened == kNoMemory ? kNoMemory : kFail;
    return OpenCommon(read, append, version);
}

int CLxFileChunker::OpenMemory(CLxByteArray* block, bool read, bool append, CLxStringA& version)
{
    if (!block)
        return kBadArgument;
    if (!read && append) {
        LX_DIAG_ASSERT_TEXT(
            u"bAppend == true",
            u"CLxFileMemoWrapper::Initialize() : memory appending not implemented!");
        return kBadArgument;
    }
    if (m_file.IsOpen() || m_file.OpenMemory(block, read) != 0)
        return kFail;
    if (!read)
        block->SetSize(0);
    return OpenCommon(read, false, version);
}

int CLxFileChunker::OpenCommon(bool read, bool append, CLxStringA& version)
{
    m_map.clear();
    m_held.clear();
    m_bFinalized = false;
    m_bMapUnreadable = false;
    m_bRead = read;
    m_qwOpenedSize = 0;
    uint64_t size = 0;
    if (m_file.GetSize(&size) != 0) {
        m_file.CloseFile();
        return kFail;
    }
    if (!read && !(append && size > 0)) {
        const int rc = WriteSignature(version);
        if (rc != 0) {
            m_file.RemoveIfCreated();
            m_file.CloseFile();
        }
        return rc;
    }
    if (ReadSignature(version) != 0) {
        // Never write over something that is not a chunk file.
        m_file.CloseFile();
        return kFail;
    }
    m_bReadFailed = false;
    const int mapRead = ReadMap();
    if (mapRead == 0) {
        m_qwAppend = RoundUpToBlock(size);
        m_qwOpenedSize = read ? 0 : size;
        return 0;
    }
    if (mapRead == kNoMemory) {
        // A map refused its block is no map missing: nothing is repaired.
        LX_TRACE(u"Chunk map of %s not read: not enough memory; the file is left as it is.",
                 m_file.GetFileName().GetString());
        m_file.CloseFile();
        return kNoMemory;
    }
    if (m_bReadFailed) {
        // Not a writer that stopped: the map may be fine. Nothing is
        // repaired or appended from a file that cannot be read.
        LX_TRACE(u"Chunk map of %s not read: a read of the file failed; the file is left as it is.",
                 m_file.GetFileName().GetString());
        m_file.CloseFile();
        return kFail;
    }
    if (read) {
        m_bMapUnreadable = true;
        return kNotFound;
    }
    // Appending to an unfinished file: rebuild the map and go on after the
    // last complete chunk, not where the failed map read stopped.
    uint64_t end = 0;
    bool fromMap = false;
    const int walked = Walk(nullptr, nullptr, &end, &fromMap);
    if (walked != 0 || (fromMap && CutAfterMap(end) != 0)) {
        m_file.CloseFile();
        return walked == kNoMemory ? kNoMemory : kFail;
    }
    if (fromMap)
        size = end;
    m_qwAppend = end;
    m_qwOpenedSize = size;
    return 0;
}

int CLxFileChunker::WriteSignature(const CLxStringA& version)
{
    uint8_t text[kSignatureDataSize] = {};
    const char* v = version;
    memcpy(text, v, std::min<size_t>(strlen(v), kSignatureDataSize - 1));
    m_qwAppend = 0;
    return AssembleAndWrite(kSignatureName, text, kSignatureDataSize, nullptr, 0);
}

int CLxFileChunker::ReadSignature(CLxStringA& version)
{
    uint8_t buffer[kSignatureChunkSize];
    uint32_t got = 0;
    if (SeekTo(0) != 0 || ReadFile(buffer, sizeof buffer, &got) != 0 || got != sizeof buffer)
        return kFail;
    if (!LX_IsQx2SignatureHead(buffer, got))
        return kFail;
    const char* text = reinterpret_cast<const char*>(buffer + kHeaderSize + 32);
    version.Empty();
    version.AddChars(text, int(strnlen(text, kSignatureDataSize)));
    return 0;
}

int CLxFileChunker::ReadMap()
{
    uint64_t size = 0;
    if (m_file.GetSize(&size) != 0 || size < kEndRecordSize)
        return kFail;
    const uint64_t endRecord = size - kEndRecordSize;
    uint8_t tail[kEndRecordSize];
    uint32_t got = 0;
    if (SeekTo(endRecord) != 0 || ReadFile(tail, sizeof tail, &got) != 0 || got != sizeof tail ||
        memcmp(tail, kMapEndName, 32) != 0)
        return kFail;
    const uint64_t mapOffset = ReadLE64(tail + 32);
    if (mapOffset >= endRecord || endRecord - mapOffset < kHeaderSize)
        return kFail;
    uint64_t found = 0;
    uint8_t header[kHeaderSize];
    std::string name;
    CLxByteArray data{uint32_t(kBlock)};
    const int rc = ReadChunk(mapOffset, size, &found, header, &name, &data);
    if (rc != 0 || name != kMapChunkName)
        return rc == kNoMemory ? kNoMemory : kFail;

    ChunkMap map;
    if (ParseMap(data, mapOffset, size, false, &map) != 0)
        return kFail;
    m_map.swap(map);
    return 0;
}

int CLxFileChunker::ParseMap(const CLxByteArray& data, uint64_t mapOffset, uint64_t size,
                             bool complete, ChunkMap* out)
{
    ChunkMap& map = *out;
    const uint8_t* p = data.GetData();
    const uint64_t length = data.GetSize();
    uint64_t at = 0;
    while (at < length) {
        const uint64_t window = std::min<uint64_t>(length - at, kMaxNameLength);
        const void* bang = memchr(p + at, '!', size_t(window));
        if (!bang)
            return kFail;
        const uint64_t nameLength = uint64_t(static_cast<const uint8_t*>(bang) - (p + at)) + 1;
        if (nameLength == 32 && memcmp(p + at, kMapEndName, 31) == 0)
            break;
        if (!IsValidName(p + at, uint32_t(nameLength)) || length - at - nameLength < 16)
            return kFail;
        const uint64_t offset = ReadLE64(p + at + nameLength);
        const uint64_t chunkLength = ReadLE64(p + at + nameLength + 8);
        if (offset > size || size - offset < kHeaderSize)
            return kFail;
        std::string entryName(reinterpret_cast<const char*>(p + at), size_t(nameLength));
        if (!IsReservedName(entryName))
            map[entryName] = SLxChunkEntry{offset, chunkLength, false};
        at += nameLength + 16;
    }
    if (!complete)
        return 0;
    // A complete map has the end record naming its own offset after its
    // entries and again as its data's last bytes.
    uint8_t endRecord[kEndRecordSize];
    memcpy(endRecord, kMapEndName, 32);
    WriteLE64(endRecord + 32, mapOffset);
    if (length < at + kEndRecordSize || memcmp(p + at, endRecord, kEndRecordSize) != 0 ||
        memcmp(p + length - kEndRecordSize, endRecord, kEndRecordSize) != 0)
        return kFail;
    return 0;
}

int CLxFileChunker::FindMagic(uint64_t from, uint64_t fileSize, uint64_t* found)
{
    // Reads grow from 16 KiB to 1 MiB: a chunk close by is found cheaply, and
    // the tens of megabytes of zeros that end unfinished files go in few
    // reads into one buffer that is neither cleared nor grown on the way.
    constexpr uint32_t kFirstScan = 16u << 10, kLastScan = 1u << 20, kPage = 4096;
    uint32_t window = kFirstScan;
    uint64_t at = from;
    // During a walk the bytes of the last read are searched again first, so
    // that a run of damaged headers costs its length, not a read each.
    if (m_bScanCache && from >= m_qwScanAt && from - m_qwScanAt < m_uiScanGot) {
        const uint32_t skip = uint32_t(from - m_qwScanAt);
        const uint8_t* hit = FindMagicBytes(m_pScanBytes + skip, m_uiScanGot - skip);
        if (hit) {
            *found = m_qwScanAt + uint64_t(hit - m_pScanBytes);
            return 0;
        }
        if (m_uiScanGot >= sizeof kMagicBytes)
            at = std::max(at, m_qwScanAt + m_uiScanGot - (sizeof kMagicBytes - 1));
    }
    m_uiScanGot = 0;
    while (true) {
        // Holes (the tail a writer reserved with EnsureFileSize) hold no chunk.
        at = std::max(at, m_file.NextData(at));
        if (at >= fileSize || fileSize - at < sizeof kMagicBytes)
            break;
        const uint32_t want = uint32_t(std::min<uint64_t>(window, fileSize - at));
        if (m_uiScanSize < want) {
            const uint32_t size = uint32_t(std::min<uint64_t>(kLastScan, fileSize - at));
            m_scan.reset(new uint8_t[size + kPage - 1]);
            m_uiScanSize = size;
            m_uiScanGot = 0;
        }
        // The bytes land at their file offset's place within a page: a copy
        // whose destination lies a few bytes past its source within a page
        // runs at a quarter of the speed, its loads held up by the stores
        // just before them.
        const uintptr_t base = reinterpret_cast<uintptr_t>(m_scan.get());
        m_pScanBytes = m_scan.get() + ((uintptr_t(at) - base) & (kPage - 1));
        uint32_t got = 0;
        if (SeekTo(at) != 0 || ReadFile(m_pScanBytes, want, &got) != 0 || got < sizeof kMagicBytes)
            return kFail;
        m_qwScanAt = at;
        m_uiScanGot = got;
        const uint8_t* hit = FindMagicBytes(m_pScanBytes, got);
        if (hit) {
            *found = at + uint64_t(hit - m_pScanBytes);
            return 0;
        }
        // Keep the last three bytes: the magic may straddle two reads.
        at += got - (sizeof kMagicBytes - 1);
        window = std::min(window * 2, kLastScan);
    }
    return kFail;
}

int CLxFileChunker::ReadChunk(uint64_t offset, uint64_t fileSize, uint64_t* foundAt,
                              uint8_t* header, std::string* name, CLxByteArray* data)
{
    *foundAt = offset;
    uint32_t got = 0;
    if (SeekTo(offset) != 0 || ReadFile(header, kHeaderSize, &got) != 0)
        return kFail;
    if (got < sizeof kMagicBytes || memcmp(header, kMagicBytes, sizeof kMagicBytes) != 0) {
        uint64_t found = 0;
        if (FindMagic(offset, fileSize, &found) != 0) {
            *foundAt = fileSize;
            return kFail;
        }
        *foundAt = found;
        if (SeekTo(found) != 0 || ReadFile(header, kHeaderSize, &got) != 0)
            return kFail;
    }
    if (got != kHeaderSize)
        return kFail;
    const SLxChunkHeader h = ParseHeader(header);
    if (!HeaderFits(h, *foundAt, fileSize))
        return kFail;
    char nameBytes[kMaxNameLength];
    if (ReadFile(nameBytes, h.uiNameLength, &got) != 0 || got != h.uiNameLength ||
        !IsValidName(reinterpret_cast<const uint8_t*>(nameBytes), h.uiNameLength))
        return kFail;
    name->assign(nameBytes, h.uiNameLength);
    if (!data)
        return 0;
    const uint32_t length = uint32_t(h.qwDataLength);
    data->SetSize(0);
    if (length == 0)
        return 0;
    if (data->SetData(nullptr, length, eLxByteArrayOpFromStart, eLxByteArrayAllocExact) != 0)
        return -3;
    if (ReadFile(data->GetData(length), length, &got) != 0 || got != length) {
        data->SetSize(0);
        return kFail;
    }
    return 0;
}

int CLxFileChunker::AssembleAndWrite(const std::string& name, const void* data1, uint32_t size1,
                                     const void* data2, uint32_t size2)
{
    const uint64_t dataLength = uint64_t(size1) + size2;
    const uint64_t used = kHeaderSize + name.size() + dataLength;
    const uint64_t blocks = RoundUpToBlock(used);
    if (dataLength > UINT32_MAX || blocks > UINT32_MAX - kBlock)
        return kBadArgument;
    if ((size1 && !data1) || (size2 && !data2))
        return kBadArgument;
    if (m_block.SetData(nullptr, uint32_t(blocks), eLxByteArrayOpFromStart,
                        eLxByteArrayAllocIncrement) != 0)
        return -3;
    uint8_t* p = m_block.GetData(uint32_t(blocks));
    FormatHeader(p, uint32_t(name.size()), uint32_t(dataLength));
    memcpy(p + kHeaderSize, name.data(), name.size());
    uint8_t* q = p + kHeaderSize + name.size();
    if (size1)
        memcpy(q, data1, size1);
    if (size2)
        memcpy(q + size1, data2, size2);
    memset(p + used, 0, size_t(blocks - used));
    errno = 0;
    if (SeekTo(m_qwAppend) != 0)
        return WriteFailed("lseek");
    if (m_file.Write(p, uint32_t(blocks), nullptr) != 0)
        return WriteFailed("write");
    m_qwAppend += blocks;
    return 0;
}

int CLxFileChunker::WriteFailed(const char* call)
{
    m_failedCall = call;
    m_failedErrno = errno;
    return kFail;
}

int CLxFileChunker::WriteChunk2(const char* name, const void* data1, uint32_t size1,
                                const void* data2, uint32_t size2)
{
    CStoredName stored;
    if (!stored.Set(name) || IsReservedName(stored.View()))
        return kBadArgument;
    m_failedCall = nullptr;
    m_failedErrno = 0;
    if (m_bRead || m_bFinalized || !m_file.IsOpen())
        return kFail;
    const uint64_t position = m_qwAppend;
    // The map's entry is held before the write: a write the map cannot
    // record would leave the chunk's bytes unreachable.
    ChunkMap::iterator entry;
    bool added = false;
    try {
        std::tie(entry, added) = m_map.try_emplace(std::string(stored.View()));
    } catch (const std::bad_alloc&) {
        return -3;
    }
    const int rc = AssembleAndWrite(entry->first, data1, size1, data2, size2);
    if (rc != 0) {
        if (added)
            m_map.erase(entry);
        return rc;
    }
    static_assert(sizeof m_last.name >= kMaxNameLength, "a chunk name fits");
    m_last.bKnown = true;
    m_last.bAdded = added;
    m_last.uiNameLength = uint32_t(entry->first.size());
    memcpy(m_last.name, entry->first.data(), entry->first.size());
    m_last.replaced = entry->second;
    entry->second = SLxChunkEntry{position, uint64_t(size1) + size2, false};
    return 0;
}

void CLxFileChunker::TakeBackLastChunk()
{
    if (!m_last.bKnown || m_bFinalized)
        return;
    m_last.bKnown = false;
    const auto entry = m_map.find(std::string_view(m_last.name, m_last.uiNameLength));
    if (entry == m_map.end())
        return;
    if (m_last.bAdded)
        m_map.erase(entry);
    else
        entry->second = m_last.replaced;
}

int CLxFileChunker::WriteChunk(const char* name, const void* data, uint32_t size)
{
    return WriteChunk2(name, data, size, nullptr, 0);
}

int CLxFileChunker::WriteChunkBytes(const char* name, const CLxByteArray& data)
{
    return WriteChunk2(name, data.GetData(), data.GetSize(), nullptr, 0);
}

int CLxFileChunker::GetChunk(const char* name, CLxByteArray& data)
{
    CStoredName stored;
    if (!stored.Set(name))
        return kNotFound;
    const auto it = m_map.find(stored.View());
    if (it == m_map.end())
        return kNotFound;
    if (it->second.bHeld) {
        const auto held = m_held.find(stored.View());
        if (held == m_held.end())
            return kFail;
        data = held->second;
        return data.GetSize() == held->second.GetSize() ? 0 : kNoMemory;
    }
    uint64_t size = 0, found = 0;
    uint8_t header[kHeaderSize];
    std::string chunkName;
    if (!m_file.IsOpen() || m_file.GetSize(&size) != 0)
        return kFail;
    int rc = kNoMemory;
    try {
        rc = ReadChunk(it->second.qwOffset, size, &found, header, &chunkName, &data);
    } catch (const std::bad_alloc&) {
    }
    if (rc != 0)
        return rc;
    // After a resynchronisation the chunk found may be another one.
    if (chunkName != stored.View()) {
        data.SetSize(0);
        return kFail;
    }
    return 0;
}

int CLxFileChunker::GetNextChunkName(CLxStringA& out, const char* after)
{
    if (m_map.empty())
        return kNotFound;
    auto it = m_map.begin();
    if (after && *after) {
        CStoredName stored;
        if (!stored.Set(after))
            return kNotFound;
        it = m_map.find(stored.View());
        if (it == m_map.end() || ++it == m_map.end())
            return kNotFound;
    }
    const CLxStringA copy(it->first.c_str());
    if (size_t(copy.GetLength()) != it->first.size())
        return kNoMemory;
    out = copy;
    return 0;
}

int CLxFileChunker::CopyMapFrom(const CLxFileChunker* other)
{
    if (!other)
        return kBadArgument;
    if (other == this)
        return 0;
    try {
        ChunkMap map(other->m_map);
        std::map<std::string, CLxByteArray, std::less<>> held(other->m_held);
        // A byte array whose copy was refused comes out empty.
        for (const auto& [name, data] : other->m_held)
            if (held.find(name)->second.GetSize() != data.GetSize())
                return kNoMemory;
        m_map.swap(map);
        m_held.swap(held);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return 0;
}

int CLxFileChunker::EnsureFileSize(uint64_t size)
{
    if (m_bRead || m_bFinalized || !m_file.IsOpen())
        return kFail;
    uint64_t current = 0, position = 0;
    if (m_file.GetSize(&current) != 0 || m_file.GetPosition(&position) != 0)
        return kFail;
    if (size <= current)
        return 0;
    if (size > uint64_t(INT64_MAX))
        return kBadArgument;
    int rc = SeekTo(size);
    if (rc == 0)
        rc = m_file.SetEndOfFile();
    SeekTo(position);
    return rc;
}

int CLxFileChunker::ReserveSpace(uint64_t size)
{
    if (m_bRead || m_bFinalized || !m_file.IsOpen())
        return kFail;
    return m_file.Reserve(size);
}

int CLxFileChunker::WriteMap()
{
    const uint64_t mapOffset = m_qwAppend;
    uint64_t entries = 0;
    for (const auto& entry : m_map)
        if (!entry.second.bHeld)
            entries += entry.first.size() + 16;
    const uint64_t fixed = kHeaderSize + 32 + entries + 2 * kEndRecordSize;
    const uint64_t zeros = RoundUpToBlock(fixed) - fixed;
    const uint64_t length = entries + 2 * kEndRecordSize + zeros;
    if (length > UINT32_MAX - kBlock)
        return kFail;
    // Refused the memory for it, no map is written: the old one (or none)
    // still counts.
    std::vector<uint8_t> data;
    std::string name;
    try {
        data.assign(size_t(length), 0);
        name = kMapChunkName;
    } catch (const std::bad_alloc&) {
        LX_TRACE(u"The map of %s not written: not enough memory.",
                 m_file.GetFileName().GetString());
        return -3;
    }
    uint8_t* p = data.data();
    for (const auto& entry : m_map) {
        if (entry.second.bHeld)
            continue;
        memcpy(p, entry.first.data(), entry.first.size());
        p += entry.first.size();
        WriteLE64(p, entry.second.qwOffset);
        WriteLE64(p + 8, entry.second.qwLength);
        p += 16;
    }
    uint8_t endRecord[kEndRecordSize];
    memcpy(endRecord, kMapEndName, 32);
    WriteLE64(endRecord + 32, mapOffset);
    memcpy(p, endRecord, kEndRecordSize);
    memcpy(data.data() + length - kEndRecordSize, endRecord, kEndRecordSize);
    if (AssembleAndWrite(name, data.data(), uint32_t(length), nullptr, 0) != 0)
        return kFail;
    errno = 0;
    if (SeekTo(m_qwAppend) != 0)
        return WriteFailed("lseek");
    return m_file.SetEndOfFile() == 0 ? 0 : WriteFailed("ftruncate");
}

int CLxFileChunker::Finalize(bool withdraw)
{
    if (m_bFinalized)
        return 0;
    m_bFinalized = true;
    m_failedCall = nullptr;
    m_failedErrno = 0;
    int rc = 0;
    if (!m_bRead && m_file.IsOpen()) {
        // As a journal: the chunks reach the disk before the map that names
        // them; until the new map is there, the old one (or none) counts.
        const char* failed = nullptr;
        if (!withdraw && m_file.FlushFile(&failed) != 0)
            rc = WriteFailed(failed);
        if (!withdraw && rc == 0)
            rc = WriteMap();
        // A new file whose map was refused its block holds what it held,
        // open: a later Finalize tries again.
        if (rc == -3 && m_qwOpenedSize == 0) {
            m_bFinalized = false;
            return rc;
        }
        // What was added goes: the old end record is the file's end again.
        const bool back = (withdraw || rc != 0) && m_qwOpenedSize > 0;
        if (back && (SeekTo(m_qwOpenedSize) != 0 || m_file.SetEndOfFile() != 0))
            rc = WriteFailed("ftruncate");
        // A lost write may show only now, at fsync or close.
        if (m_file.FlushFile(&failed) != 0) {
            if (rc == 0)
                rc = WriteFailed(failed);
            // What was added may be lost in part: it goes too.
            if (!back && m_qwOpenedSize > 0 &&
                (SeekTo(m_qwOpenedSize) != 0 || m_file.SetEndOfFile() != 0 ||
                 m_file.FlushFile() != 0))
                LX_TRACE(u"Writing %s failed: what was added cannot be taken back.",
                         m_file.GetFileName().GetString());
        }
        // A file this chunker made that failed stays held for the caller to
        // set aside (CloseFile).
        if (rc != 0 && m_qwOpenedSize == 0 && m_file.IsOpen() && m_file.Descriptor() >= 0)
            return rc;
        // Readers made from this writer keep the file, not the locks.
        m_file.Unlock();
    }
    if (m_file.IsOpen())
        m_file.CloseFile();
    return rc;
}

void CLxFileChunker::CloseFile()
{
    if (!m_bRead)
        m_file.Unlock();
    if (m_file.IsOpen())
        m_file.CloseFile();
}

int CLxFileChunker::NoteMap(uint64_t at, uint64_t size, const CLxByteArray* read,
                            ChunkMap* committed)
{
    CLxByteArray data{uint32_t(kBlock)};
    uint64_t found = 0;
    uint8_t header[kHeaderSize];
    std::string name;
    if (!read) {
        const int rc = ReadChunk(at, size, &found, header, &name, &data);
        if (rc == kNoMemory)
            return kNoMemory;
        if (rc != 0 || found != at)
            return kFail;
        read = &data;
    }
    ChunkMap map;
    if (ParseMap(*read, at, at, true, &map) != 0)
        return kFail;
    committed->swap(map);
    return 0;
}

int CLxFileChunker::Walk(LX_PFN_CHUNK_RESCAN callback, void* context, uint64_t* end, bool* fromMap)
{
    // A refused block (the read buffer, the map's entries) ends the walk
    // with nothing rebuilt, as a failed read does.
    try {
        return WalkChunks(callback, context, end, fromMap);
    } catch (const std::bad_alloc&) {
        m_bScanCache = false;
        m_map.clear();
        m_held.clear();
        *end = 0;
        *fromMap = false;
        LX_TRACE(u"Chunks of %s not rebuilt: a block was refused; the file is left as it is.",
                 m_file.GetFileName().GetString());
        return kNoMemory;
    }
}

int CLxFileChunker::WalkChunks(LX_PFN_CHUNK_RESCAN callback, void* context, uint64_t* end,
                               bool* fromMap)
{
    uint64_t size = 0;
    if (m_file.GetSize(&size) != 0)
        return kFail;
    m_map.clear();
    m_held.clear();
    *end = 0;
    *fromMap = false;
    ChunkMap committed;
    uint64_t committedEnd = 0; // of the last complete map chunk

    CLxByteArray data{uint32_t(kBlock)};
    uint64_t position = 0;
    // Nothing writes to the file during the walk.
    m_bScanCache = true;
    m_uiScanGot = 0;
    m_bReadFailed = false;
    while (position < size && !m_bReadFailed) {
        uint64_t found = 0;
        uint8_t header[kHeaderSize];
        std::string name;
        const int rc = ReadChunk(position, size, &found, header, &name, callback ? &data : nullptr);
        // A chunk refused its block is no damage to look behind: a map
        // rebuilt without it could name a run that never finished.
        if (rc == kNoMemory)
            throw std::bad_alloc();
        if (rc != 0) {
            // No magic left, or a damaged header: look behind it, so that a
            // repair never cuts away complete chunks after the damage.
            if (found >= size)
                break;
            position = found + 1;
            continue;
        }
        const SLxChunkHeader h = ParseHeader(header);
        const uint64_t length = kHeaderSize + h.uiNameLength + h.qwDataLength;
        if (callback) {
            CLxStringA chunkName(name.c_str());
            callback(header, chunkName, data, context);
        }
        // A rewritten name: the last complete version wins.
        if (!IsReservedName(name))
            m_map[name] = SLxChunkEntry{found, length, false};
        else if (name == kMapChunkName) {
            const int noted = NoteMap(found, size, callback ? &data : nullptr, &committed);
            if (noted == kNoMemory)
                throw std::bad_alloc();
            if (noted == 0)
                committedEnd = RoundUpToBlock(found + length);
        }
        *end = RoundUpToBlock(found + length);
        position = *end;
    }
    m_bScanCache = false;
    // A complete map was written only after the chunks it names reached the
    // disk: the chunks behind the last one are an addition that never
    // finished, and the document is what that map names, up to its end.
    if (!m_bReadFailed && committedEnd > 0) {
        m_map.swap(committed);
        *end = committedEnd;
        *fromMap = true;
    }
    if (m_bReadFailed) {
        // A chunk that could not be read is not damage to cut away.
        LX_TRACE(u"Chunks of %s not rebuilt: a read of the file failed; the file is left as it is.",
                 m_file.GetFileName().GetString());
        m_map.clear();
        m_held.clear();
        *end = 0;
        return kFail;
    }
    return 0;
}

int CLxFileChunker::CutAfterMap(uint64_t end)
{
    uint64_t size = 0;
    if (m_file.GetSize(&size) != 0)
        return kFail;
    if (size == end)
        return 0;
    errno = 0;
    if (SeekTo(end) != 0 || m_file.SetEndOfFile() != 0)
        return WriteFailed("ftruncate");
    LX_TRACE(u"%s: chunks after its last complete chunk map were left out (an addition that did "
             u"not finish).",
             m_file.GetFileName().GetString());
    return 0;
}

int CLxFileChunker::AddNewChunks(LX_PFN_CHUNK_RESCAN callback, void* context, bool held)
{
    // A refused block (the series' name, a held chunk, its entry) ends the
    // series with -3 and, held, nothing rebuilt, as a walk that fails.
    int rc;
    try {
        rc = AddChunkSeries(callback, context, held);
    } catch (const std::bad_alloc&) {
        rc = kNoMemory;
    }
    if (rc == kNoMemory) {
        if (held) {
            m_map.clear();
            m_held.clear();
        }
        LX_TRACE(u"Chunks of %s not rebuilt: a block was refused while chunks were added.",
                 m_file.GetFileName().GetString());
    }
    return rc;
}

int CLxFileChunker::AddChunkSeries(LX_PFN_CHUNK_RESCAN callback, void* context, bool held)
{
    for (int i = 0;; ++i) {
        CLxStringA name;
        if (name.Format("##ADD_NEW_CHUNKS##%i", i).IsEmpty())
            return kNoMemory;
        CLxByteArray data{uint32_t(kBlock)};
        const int answer = callback(nullptr, name, data, context);
        if (answer == kEndOfSeries)
            return 0;
        if (answer != 0)
            continue;
        if (!held) {
            const int rc = WriteChunkBytes(name, data);
            if (rc != 0)
                return rc;
            continue;
        }
        CStoredName stored;
        if (!stored.Set(name) || IsReservedName(stored.View()))
            return kBadArgument;
        const std::string key(stored.View());
        // A copy whose block was refused is shorter, not an error.
        CLxByteArray& kept = m_held[key];
        kept = data;
        if (kept.GetSize() != data.GetSize())
            return kNoMemory;
        m_map[key] = SLxChunkEntry{0, data.GetSize(), true};
    }
}

int CLxFileChunker::CreateMissingChunkMap(LX_PFN_CHUNK_RESCAN callback, void* context)
{
    if (!m_file.IsOpen() || m_bFinalized)
        return kFail;
    uint64_t end = 0;
    bool fromMap = false;
    int rc;
    if (!m_bRead) {
        // A writer: continue after the last complete chunk.
        rc = Walk(callback, context, &end, &fromMap);
        m_qwAppend = end;
        if (rc == 0 && fromMap)
            rc = CutAfterMap(end);
        if (rc == 0 && callback && !fromMap)
            rc = AddNewChunks(callback, context, false);
        if (rc == 0)
            m_bMapUnreadable = false;
        return rc;
    }

    // In place only for a file with a write permission bit that no other
    // writer holds (the lock is taken before the walk).
    CLxFileMemoWrapper writer;
    bool inPlace = false;
    if (m_file.IsFile()) {
        struct stat st;
        // The path and the second descriptor's name are standard strings.
        int opened = kFail;
        try {
            const std::string path = LX_SystemPath(m_file.GetFileName());
            inPlace = stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 &&
                      (opened = writer.OpenFile(m_file.GetFileName(), eLxFileMemoReadWrite)) == 0;
        } catch (const std::bad_alloc&) {
            opened = kNoMemory;
        }
        // Refused a block, the file is not repaired in memory either: the
        // next open repairs it in place.
        if (opened == kNoMemory) {
            writer.CloseFile();
            LX_TRACE(u"Chunk map of %s not rebuilt: not enough memory; the file is left as it is.",
                     m_file.GetFileName().GetString());
            return kNoMemory;
        }
        // Another file renamed over the path since the reader opened it is
        // not the reader's to repair: its own file is rebuilt in memory.
        if (inPlace && !LX_SameOpenFile(writer.Descriptor(), m_file.Descriptor())) {
            LX_TRACE(u"Chunk map of %s not rebuilt in place: the path names another file than "
                     u"the one opened (renamed over it since); the file opened is read as "
                     u"repaired, and neither file is changed.",
                     m_file.GetFileName().GetString());
            writer.CloseFile();
            inPlace = false;
        }
    }
    if (!inPlace) {
        rc = Walk(callback, context, &end, &fromMap);
        if (rc == 0 && callback && !fromMap)
            rc = AddNewChunks(callback, context, true);
        if (rc == 0)
            m_bMapUnreadable = false;
        return rc;
    }

    m_file.Swap(writer);
    m_bRead = false;
    rc = Walk(callback, context, &end, &fromMap);
    m_qwAppend = end;
    const bool added = rc == 0 && callback && !fromMap;
    if (added)
        rc = AddNewChunks(callback, context, false);
    // As a journal: the added chunks reach the disk before the map that
    // names them, so a power loss leaves the file as it was or repaired.
    const char* failed = nullptr;
    if (rc == 0 && added && m_file.FlushFile(&failed) != 0) {
        LX_TRACE(u"Chunk map of %s not rebuilt in place: %hs failed: %hs.",
                 m_file.GetFileName().GetString(), failed, LX_ErrnoText(errno));
        rc = kFail;
    }
    if (rc == 0)
        rc = fromMap ? CutAfterMap(end) : WriteMap();
    m_file.Swap(writer);
    m_bRead = true;
    if (writer.FlushAndCloseFile(&failed) != 0 && rc == 0) {
        LX_TRACE(u"Chunk map of %s not rebuilt in place: %hs failed: %hs.",
                 m_file.GetFileName().GetString(), failed, LX_ErrnoText(errno));
        rc = kFail;
    }
    if (rc == 0)
        m_bMapUnreadable = false;
    return rc;
}
