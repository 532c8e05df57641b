/*
 * Keeps a module's resources in a separate file beside it (the module path plus ".rsrc"): three
 * little-endian words (magic, version, count), then for each entry five words (type, language, id,
 * name length in UTF-16 units, data length) followed by the name bytes and the data. Parsing goes
 * through a bounds-checked reader, so a short, padded or inconsistent file yields LX_RSRC_DAMAGED
 * instead of a read past the end. Formatting is the exact inverse. Writing goes through a
 * temporary file in the same folder that is renamed over the container, and LX_FindResource picks
 * an entry by type, key and language.
 */
#include "w32_system/LxResourceContainer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "w32_system/LxFileInternal.h"
#include "w32_system/LxWideCrt.h"

namespace
{

constexpr uint32_t kMagic = 0x43535251; // "QRSC" as little-endian bytes
constexpr uint32_t kVersion = 1;
// Five words per entry header. The parser uses it as the smallest size an entry can take, to bound
// the declared count before reserving.
constexpr size_t kEntryHeaderBytes = 20;

// Reads little-endian words and byte runs, never past the end.
class CLxLittleEndianReader
{
  public:
    CLxLittleEndianReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_left(size) {}

    bool Word(uint32_t* value)
    {
        const uint8_t* p;
        if (!Bytes(4, &p))
            return false;
        *value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }
    bool Bytes(uint64_t n, const uint8_t** p)
    {
        // n is 64-bit because a name's byte count is twice a 32-bit word and may exceed 32 bits.
        // It is checked against what is left before narrowing, so the narrowing below never drops
        // bits.
        if (n > m_left)
            return false;
        *p = m_bytes;
        m_bytes += n;
        m_left -= size_t(n);
        return true;
    }
    size_t Left() const { return m_left; }

  private:
    const uint8_t* m_bytes;
    size_t m_left;
};

void putWord(std::vector<uint8_t>* out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back(uint8_t(value >> shift));
}

bool fitsWord(size_t n)
{
    return n <= UINT32_MAX;
}

bool readEntry(CLxLittleEndianReader& in, SLxResourceEntry* entry)
{
    uint32_t nameUnits = 0, dataBytes = 0;
    const uint8_t* name;
    const uint8_t* data;
    // Field order must match LX_FormatResourceContainer. The name length is doubled in 64 bits, so
    // 0xFFFFFFFF units becomes 0x1FFFFFFFE bytes and is rejected rather than wrapping.
    if (!in.Word(&entry->uiType) || !in.Word(&entry->uiLanguage) || !in.Word(&entry->uiId) ||
        !in.Word(&nameUnits) || !in.Word(&dataBytes) || !in.Bytes(uint64_t(nameUnits) * 2, &name) ||
        !in.Bytes(dataBytes, &data))
        return false;
    entry->wsName.resize(nameUnits);
    for (uint32_t i = 0; i < nameUnits; ++i)
        entry->wsName[i] = char16_t(name[2 * i] | name[2 * i + 1] << 8);
    entry->data.assign(data, data + dataBytes);
    return true;
}

// The buffer is sized from fstat, and only regular files are accepted. A file that ends before
// that size (read returns 0) fails, and an interrupted read is retried.
bool readWhole(int fd, std::vector<uint8_t>* bytes)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    bytes->resize(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
        ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    // The folder keeps its closing slash: "/a/b.dll" gives "/a/", and a bare name gives "./".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

} // namespace

SLxResourceKey SLxResourceKey::FromId(uint32_t id)
{
    SLxResourceKey key;
    // Only the low 16 bits are kept, so 0x12345 becomes 0x2345. The name stays empty, which
    // Matches takes as an id key.
    key.uiId = id & 0xFFFF;
    return key;
}

SLxResourceKey SLxResourceKey::FromName(const char16_t* name)
{
    // "#" and a decimal number up to 65535 is how an integer id is written
    // as a name.
    SLxResourceKey key;
    // name must not be null. "#42" becomes id 42, while "#", "#12a" and "#70000" stay names. The
    // loop stops once id passes 0xFFFF, so a long digit run cannot overflow, since 65535*10+9
    // still fits.
    if (name[0] == u'#' && name[1]) {
        uint32_t id = 0;
        const char16_t* p = name + 1;
        for (; *p >= u'0' && *p <= u'9' && id <= 0xFFFF; ++p)
            id = id * 10 + uint32_t(*p - u'0');
        if (!*p && id <= 0xFFFF)
            return FromId(id);
    }
    key.wsName = name;
    return key;
}

bool SLxResourceKey::Matches(const SLxResourceEntry& entry) const
{
    // An id key matches only unnamed entries with the same id. A named key ignores ids and
    // compares names case-insensitively.
    if (wsName.empty())
        return entry.wsName.empty() && entry.uiId == uiId;
    return !entry.wsName.empty() && lx_wcsicmp(entry.wsName.c_str(), wsName.c_str()) == 0;
}

std::string LX_ResourceContainerPath(const std::string& moduleSystemPath)
{
    return moduleSystemPath + ".rsrc";
}

int LX_ParseResourceContainer(const uint8_t* bytes, size_t size,
                              std::vector<SLxResourceEntry>* entries)
{
    CLxLittleEndianReader in(bytes, size);
    uint32_t magic = 0, version = 0, count = 0;
    // With 100 bytes left after the header, a count above 5 is rejected before reserve can
    // allocate for it. Bytes left after the last entry also mean damage. entries is cleared only
    // once the header passes, and a failure partway leaves the entries read so far.
    if (!in.Word(&magic) || !in.Word(&version) || !in.Word(&count) || magic != kMagic ||
        version != kVersion || count > in.Left() / kEntryHeaderBytes)
        return LX_RSRC_DAMAGED;
    entries->clear();
    entries->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        entries->emplace_back();
        if (!readEntry(in, &entries->back()))
            return LX_RSRC_DAMAGED;
    }
    return in.Left() == 0 ? LX_RSRC_OK : LX_RSRC_DAMAGED;
}

bool LX_FormatResourceContainer(const std::vector<SLxResourceEntry>& entries,
                                std::vector<uint8_t>* bytes)
{
    // Every count and length must fit a word. A false return can leave partial output in bytes.
    if (!fitsWord(entries.size()))
        return false;
    bytes->clear();
    putWord(bytes, kMagic);
    putWord(bytes, kVersion);
    putWord(bytes, uint32_t(entries.size()));
    for (const SLxResourceEntry& entry : entries) {
        if (!fitsWord(entry.wsName.size()) || !fitsWord(entry.data.size()))
            return false;
        putWord(bytes, entry.uiType);
        putWord(bytes, entry.uiLanguage);
        // Named entries store id 0, so a reread named entry carries no id.
        putWord(bytes, entry.wsName.empty() ? entry.uiId : 0);
        putWord(bytes, uint32_t(entry.wsName.size()));
        putWord(bytes, uint32_t(entry.data.size()));
        for (char16_t unit : entry.wsName) {
            bytes->push_back(uint8_t(unit));
            bytes->push_back(uint8_t(unit >> 8));
        }
        bytes->insert(bytes->end(), entry.data.begin(), entry.data.end());
    }
    return true;
}

bool LX_ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes)
{
    int fd = LX_OpenFd(path, O_RDONLY);
    if (fd < 0)
        return false;
    bool read = readWhole(fd, bytes);
    close(fd);
    return read;
}

int LX_WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // -1 means the file could not be opened. -2 means writing or closing failed, and the partial
    // file is then unlinked.
    int fd = LX_OpenFd(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return -1;
    bool written = LX_WriteAll(fd, bytes.data(), bytes.size());
    written = close(fd) == 0 && written;
    if (written)
        return 0;
    unlink(path.c_str());
    return -2;
}

int LX_ReadResourceContainer(const std::string& path, std::vector<SLxResourceEntry>* entries)
{
    struct stat st;
    // Only ENOENT counts as missing. Any other stat error falls through to the read, whose failure
    // reports damage.
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return LX_RSRC_MISSING;
    std::vector<uint8_t> bytes;
    if (!LX_ReadFileBytes(path, &bytes))
        return LX_RSRC_DAMAGED;
    return LX_ParseResourceContainer(bytes.data(), bytes.size(), entries);
}

bool LX_WriteResourceContainer(const std::string& path,
                               const std::vector<SLxResourceEntry>& entries)
{
    std::vector<uint8_t> bytes;
    if (!LX_FormatResourceContainer(entries, &bytes))
        return false;
    std::string temporary;
    if (LX_FindTempName(folderOf(path), u"lxrsrc$$$$$.tmp", true, 32768, &temporary) != 0)
        return false;
    int fd = LX_OpenFd(temporary, O_WRONLY | O_TRUNC);
    bool done = fd >= 0;
    if (done) {
        struct stat old;
        // The replacement takes the existing container's permission bits. fsync precedes the
        // rename, and on any failure the temporary is removed, leaving the old container
        // untouched.
        if (stat(path.c_str(), &old) == 0)
            fchmod(fd, old.st_mode & 07777);
        done = LX_WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
        done = close(fd) == 0 && done;
    }
    done = done && rename(temporary.c_str(), path.c_str()) == 0;
    if (!done)
        unlink(temporary.c_str());
    return done;
}

const SLxResourceEntry* LX_FindResource(const std::vector<SLxResourceEntry>& entries, uint32_t type,
                                        const SLxResourceKey& key, uint32_t language,
                                        bool anyLanguage)
{
    // An exact language match returns at once. Otherwise the first entry matching type and key is
    // kept and returned only when anyLanguage is set.
    const SLxResourceEntry* other = nullptr;
    for (const SLxResourceEntry& entry : entries) {
        if (entry.uiType != type || !key.Matches(entry))
            continue;
        if (entry.uiLanguage == language)
            return &entry;
        if (!other)
            other = &entry;
    }
    return anyLanguage ? other : nullptr;
}
