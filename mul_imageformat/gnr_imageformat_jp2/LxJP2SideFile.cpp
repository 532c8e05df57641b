// The side file's header, its bound and the check of the texts taken from it.
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2SideFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Extra.h"
#include "w32_system/LxFileInternal.h"

namespace
{

// The file's birth time names it where the file system keeps one; else its
// handle, whose generation number a later file at the same inode never
// shares. Where it keeps neither, the inode alone could name a later file:
// the header names no file then.
const char kBirthMagic[] = "QXENDMETA1 "; // 11 bytes
const char kHandleMagic[] = "QXENDMETA2 ";
constexpr size_t kMostDepth = 256;

struct Identity {
    const char* magic = kBirthMagic;
    uint64_t inode = 0;
    uint64_t proof = 0;  // birth seconds, or a hash of the handle
    uint32_t detail = 0; // birth nanoseconds, or the handle's type
};

// FNV-1a of the handle's type and bytes.
uint64_t HandleHash(const struct file_handle& handle)
{
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const unsigned char* bytes, size_t size) {
        for (size_t k = 0; k < size; ++k)
            hash = (hash ^ bytes[k]) * 1099511628211ull;
    };
    mix(reinterpret_cast<const unsigned char*>(&handle.handle_type), sizeof handle.handle_type);
    mix(handle.f_handle, handle.handle_bytes);
    return hash;
}

// False when the file cannot be told from a later one at its inode.
bool IdentityOf(int fd, Identity& id)
{
    struct statx st;
    if (fd < 0 || statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0 ||
        !(st.stx_mask & STATX_INO) || st.stx_ino == 0)
        return false;
    id.inode = st.stx_ino;
    if ((st.stx_mask & STATX_BTIME) && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0)) {
        id.proof = uint64_t(st.stx_btime.tv_sec);
        id.detail = st.stx_btime.tv_nsec;
        return true;
    }
    union {
        struct file_handle handle;
        unsigned char space[sizeof(struct file_handle) + MAX_HANDLE_SZ];
    } h;
    h.handle.handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    if (name_to_handle_at(fd, "", &h.handle, &mount, AT_EMPTY_PATH) != 0 ||
        h.handle.handle_bytes == 0 || h.handle.handle_bytes > MAX_HANDLE_SZ)
        return false;
    id.magic = kHandleMagic;
    id.proof = HandleHash(h.handle);
    id.detail = uint32_t(h.handle.handle_type);
    return true;
}

std::string Format(const Identity& id)
{
    char text[kJp2SideFileHeaderSize + 1];
    snprintf(text, sizeof text, "%s%016" PRIx64 " %016" PRIx64 " %08" PRIx32 "\n", id.magic,
             id.inode, id.proof, id.detail);
    return std::string(text, kJp2SideFileHeaderSize);
}

// ---- The XML check

bool IsXmlChar(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Valid UTF-8 of XML characters only: no overlong forms, surrogates or
// control characters.
bool CharactersValid(const uint8_t* t, size_t size)
{
    for (size_t i = 0; i < size;) {
        const uint8_t b = t[i];
        uint32_t c = 0;
        size_t n = 0;
        if (b < 0x80) {
            c = b;
            n = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F;
            n = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            n = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07;
            n = 4;
        } else {
            return false;
        }
        if (size - i < n)
            return false;
        for (size_t k = 1; k < n; ++k) {
            if ((t[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (t[i + k] & 0x3F);
        }
        if ((n == 3 && c < 0x800) || (n == 4 && c < 0x10000) || !IsXmlChar(c))
            return false;
        i += n;
    }
    return true;
}

class XmlCheck
{
  public:
    XmlCheck(const uint8_t* text, size_t size) : t(text), n(size) {}

    bool Document()
    {
        if (!Misc(true) || !Element())
            return false;
        return Misc(false) && i == n;
    }

  private:
    struct Attribute {
        size_t name, nameSize, value, valueSize;
    };

    const uint8_t* t;
    size_t n;
    size_t i = 0;
    std::vector<std::pair<size_t, size_t>> open; // names of the open elements
    // The namespaces in scope: by prefix, the names bound, innermost last;
    // and the prefixes each open element declared, to be unbound at its end.
    std::unordered_map<std::string, std::vector<std::string>> bound;
    std::vector<std::vector<std::string>> declared;

    bool At(const char* s) const
    {
        const size_t k = strlen(s);
        return n - i >= k && memcmp(t + i, s, k) == 0;
    }
    static bool Space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void SkipSpace()
    {
        while (i < n && Space(t[i]))
            ++i;
    }
    static bool NameStart(uint8_t c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
               c >= 0x80;
    }
    static bool NameChar(uint8_t c)
    {
        return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
    bool Name(size_t& start, size_t& size)
    {
        if (i >= n || !NameStart(t[i]))
            return false;
        start = i;
        while (i < n && NameChar(t[i]))
            ++i;
        size = i - start;
        return true;
    }
    // Finds `end` from i and steps past it.
    bool Past(const char* end)
    {
        const size_t k = strlen(end);
        const uint8_t* found = std::search(t + i, t + n, end, end + k);
        if (found == t + n)
            return false;
        i = size_t(found - t) + k;
        return true;
    }
    bool Comment()
    {
        i += 4;
        static const char kDashes[] = "--";
        const uint8_t* dashes = std::search(t + i, t + n, kDashes, kDashes + 2);
        if (dashes == t + n || dashes + 2 == t + n || dashes[2] != '>')
            return false;
        i = size_t(dashes - t) + 3;
        return true;
    }
    bool Instruction(bool first)
    {
        const bool declaration = At("<?xml") && n - i > 5 && (Space(t[i + 5]) || t[i + 5] == '?');
        if (declaration && (!first || i != 0))
            return false;
        i += 2;
        size_t start = 0, size = 0;
        // A target is a name without a colon, as namespaces require.
        return Name(start, size) && !memchr(t + start, ':', size) && Past("?>");
    }
    bool Misc(bool prolog)
    {
        for (;;) {
            const bool first = prolog && i == 0;
            SkipSpace();
            if (At("<!--")) {
                if (!Comment())
                    return false;
            } else if (At("<?")) {
                if (!Instruction(first))
                    return false;
            } else {
                return true;
            }
        }
    }
    bool Reference()
    {
        ++i;
        if (i < n && t[i] == '#') {
            ++i;
            const bool hex = i < n && t[i] == 'x';
            i += hex;
            uint64_t c = 0;
            const size_t from = i;
            while (i < n && (isdigit(t[i]) || (hex && isxdigit(t[i])))) {
                c = c * (hex ? 16 : 10) +
                    uint64_t(isdigit(t[i]) ? t[i] - '0' : (t[i] | 0x20) - 'a' + 10);
                if (c > 0x10FFFF)
                    return false;
                ++i;
            }
            if (i == from || i >= n || t[i] != ';' || !IsXmlChar(uint32_t(c)))
                return false;
            ++i;
            return true;
        }
        for (const char* known : {"lt;", "gt;", "amp;", "apos;", "quot;"})
            if (At(known)) {
                i += strlen(known);
                return true;
            }
        return false;
    }
    bool Attributes(bool& empty, std::vector<Attribute>& attributes)
    {
        std::vector<std::pair<size_t, size_t>> names;
        bool ok = true;
        for (;;) {
            const size_t before = i;
            SkipSpace();
            if (At("/>") || At(">")) {
                empty = At("/>");
                i += empty ? 2 : 1;
                break;
            }
            size_t start = 0, size = 0;
            if (i == before || !Name(start, size))
                return false;
            SkipSpace();
            if (i >= n || t[i] != '=')
                return false;
            ++i;
            SkipSpace();
            if (i >= n || (t[i] != '"' && t[i] != '\''))
                return false;
            const uint8_t quote = t[i++];
            const size_t value = i;
            while (i < n && t[i] != quote) {
                if (t[i] == '<')
                    return false;
                if (t[i] != '&')
                    ++i;
                else if (!Reference())
                    return false;
            }
            if (i >= n)
                return false;
            attributes.push_back({start, size, value, i - value});
            ++i;
            names.emplace_back(start, size);
        }
        // No name twice.
        std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) {
            return std::lexicographical_compare(t + a.first, t + a.first + a.second, t + b.first,
                                                t + b.first + b.second);
        });
        for (size_t k = 1; k < names.size() && ok; ++k)
            ok = !(names[k].second == names[k - 1].second &&
                   memcmp(t + names[k].first, t + names[k - 1].first, names[k].second) == 0);
        return ok;
    }

    // ---- Namespaces: every name a qualified name, every prefix bound.

    // Where the one colon of a qualified name is (npos: none); false for a
    // name that is no qualified name (a colon first, last or twice, or a
    // local part that does not begin as a name does).
    bool QualifiedName(size_t start, size_t size, size_t& colon) const
    {
        const uint8_t* c = static_cast<const uint8_t*>(memchr(t + start, ':', size));
        colon = c ? size_t(c - t) - start : std::string::npos;
        if (!c)
            return true;
        return colon > 0 && colon + 1 < size && !memchr(c + 1, ':', size - colon - 1) &&
               NameStart(c[1]);
    }
    static void AppendUtf8(std::string& out, uint32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    // An attribute's value as a parser gives it: references replaced,
    // white space made spaces. The references were checked before.
    std::string Value(const Attribute& a) const
    {
        std::string v;
        const uint8_t* p = t + a.value;
        const uint8_t* end = p + a.valueSize;
        while (p < end) {
            if (*p != '&') {
                v += Space(*p) ? ' ' : char(*p);
                ++p;
                continue;
            }
            const uint8_t* semicolon = static_cast<const uint8_t*>(memchr(p, ';', size_t(end - p)));
            const std::string name(p + 1, semicolon);
            if (!name.empty() && name[0] == '#') {
                const bool hex = name.size() > 1 && name[1] == 'x';
                AppendUtf8(v,
                           uint32_t(strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10)));
            } else {
                v += name == "lt"     ? '<'
                     : name == "gt"   ? '>'
                     : name == "amp"  ? '&'
                     : name == "apos" ? '\''
                                      : '"';
            }
            p = semicolon + 1;
        }
        return v;
    }
    const std::string* Bound(const std::string& prefix) const
    {
        static const std::string xml = "http://www.w3.org/XML/1998/namespace";
        if (prefix == "xml")
            return &xml;
        const auto found = bound.find(prefix);
        return found == bound.end() || found->second.empty() ? nullptr : &found->second.back();
    }
    void Unbind()
    {
        for (const std::string& prefix : declared.back())
            bound[prefix].pop_back();
        declared.pop_back();
    }
    // Takes the element's declarations into scope (Unbind takes them out
    // again) and checks its names against them.
    bool Namespaces(size_t start, size_t size, const std::vector<Attribute>& attributes)
    {
        static const std::string xml = "http://www.w3.org/XML/1998/namespace";
        static const std::string xmlns = "http://www.w3.org/2000/xmlns/";
        declared.emplace_back();
        std::vector<std::pair<std::string, std::string>> expanded; // (namespace, local name)
        for (const Attribute& a : attributes) {
            size_t colon = 0;
            if (!QualifiedName(a.name, a.nameSize, colon))
                return false;
            const std::string name(t + a.name, t + a.name + a.nameSize);
            if (name == "xmlns") {
                const std::string uri = Value(a);
                if (uri == xml || uri == xmlns)
                    return false;
            } else if (colon == 5 && name.compare(0, 6, "xmlns:") == 0) {
                const std::string prefix = name.substr(6);
                std::string uri = Value(a);
                // No prefix undeclared; the reserved ones keep their names.
                if (uri.empty() || prefix == "xmlns" || (prefix == "xml") != (uri == xml) ||
                    uri == xmlns)
                    return false;
                bound[prefix].push_back(std::move(uri));
                declared.back().push_back(prefix);
            }
        }
        size_t colon = 0;
        if (!QualifiedName(start, size, colon))
            return false;
        if (colon != std::string::npos) {
            const std::string prefix(t + start, t + start + colon);
            if (prefix == "xmlns" || !Bound(prefix))
                return false;
        }
        for (const Attribute& a : attributes) {
            QualifiedName(a.name, a.nameSize, colon);
            const std::string prefix(t + a.name,
                                     t + a.name + (colon == std::string::npos ? 0 : colon));
            if (colon == std::string::npos || prefix == "xmlns")
                continue;
            const std::string* uri = Bound(prefix);
            if (!uri)
                return false;
            expanded.emplace_back(*uri,
                                  std::string(t + a.name + colon + 1, t + a.name + a.nameSize));
        }
        // No two attributes of one namespace and local name.
        std::sort(expanded.begin(), expanded.end());
        return std::adjacent_find(expanded.begin(), expanded.end()) == expanded.end();
    }
    // One element and everything inside it, without recursion: a deep text
    // costs memory in proportion to its size only.
    bool Element()
    {
        do {
            if (i >= n || t[i] != '<')
                return false;
            ++i;
            size_t start = 0, size = 0;
            bool empty = false;
            std::vector<Attribute> attributes;
            if (!Name(start, size) || !Attributes(empty, attributes) ||
                !Namespaces(start, size, attributes))
                return false;
            if (empty)
                Unbind();
            else
                open.emplace_back(start, size);
            // Deeper than any text the writer forms: the parsers of the
            // records would recurse as deep.
            if (open.size() > kMostDepth)
                return false;
            while (!open.empty()) {
                if (i >= n)
                    return false;
                if (At("</")) {
                    i += 2;
                    size_t s = 0, k = 0;
                    if (!Name(s, k) || k != open.back().second ||
                        memcmp(t + s, t + open.back().first, k) != 0)
                        return false;
                    SkipSpace();
                    if (i >= n || t[i] != '>')
                        return false;
                    ++i;
                    open.pop_back();
                    Unbind();
                } else if (At("<!--")) {
                    if (!Comment())
                        return false;
                } else if (At("<![CDATA[")) {
                    i += 9;
                    if (!Past("]]>"))
                        return false;
                } else if (At("<?")) {
                    if (!Instruction(false))
                        return false;
                } else if (t[i] == '<') {
                    break; // a child element
                } else if (t[i] == '&') {
                    if (!Reference())
                        return false;
                } else if (At("]]>")) {
                    return false;
                } else {
                    ++i;
                }
            }
        } while (!open.empty());
        return true;
    }
};

} // namespace

std::string LX_Jp2SideFileHeader(int fd)
{
    Identity id;
    if (!IdentityOf(fd, id))
        id = Identity();
    return Format(id);
}

bool LX_Jp2SideFileBelongs(const uint8_t* bytes, size_t size, int fd)
{
    Identity id;
    if (size < kJp2SideFileHeaderSize || !IdentityOf(fd, id))
        return false;
    const std::string expected = Format(id);
    return memcmp(bytes, expected.data(), kJp2SideFileHeaderSize) == 0;
}

uint64_t LX_Jp2SideFileBound(uint32_t codestreams)
{
    return kJp2SideFileHeaderSize + kJp2SideFileDocumentBytes +
           (uint64_t(codestreams) + 1) * kJp2SideFileFrameBytes;
}

bool LX_Jp2TextWellFormed(const uint8_t* text, size_t size)
{
    if (!text || !CharactersValid(text, size))
        return false;
    return XmlCheck(text, size).Document();
}

bool LX_Jp2SideTextReadable(const uint8_t* text, size_t size)
{
    if (LX_Jp2TextWellFormed(text, size))
        return true;
    if (!text || !CharactersValid(text, size))
        return false;
    const SLxJP2OwnText t = LX_Jp2RecogniseCustomDataSeq(text, size);
    return t.uiCode && LX_Jp2TextWellFormed(text + t.uiInner, t.uiInnerSize);
}

namespace
{

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
}

// A new file beside path that no one else opens or removes: unnamed where
// asked and the file system makes such files, else under a private name
// (in `named`) that no reader or leftover removal looks for.
int MakePrivateFile(const std::string& path, bool unnamed, std::string& named)
{
    const int fd = unnamed ? LX_OpenFd(FolderOf(path), O_TMPFILE | O_RDWR, 0666) : -1;
    if (fd >= 0 || (unnamed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    static std::atomic<unsigned> made{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string tail =
            ".making-" + std::to_string(getpid()) + "-" + std::to_string(++made);
        named = LX_PathBeside(path, ".", tail.c_str());
        const int file = LX_OpenFd(named, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (file >= 0 || errno != EEXIST)
            return file;
    }
    return -1;
}

// Gives the file made by MakePrivateFile the name path, unless a file is
// there already (EEXIST).
bool NamePrivateFile(int fd, std::string& named, const std::string& path)
{
    if (named.empty()) {
        char self[40];
        snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        return linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
               (errno != EEXIST && linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0);
    }
    if (link(named.c_str(), path.c_str()) == 0) {
        unlink(named.c_str());
        named.clear();
        return true;
    }
    // A file system without links renames without replacing, or not at all.
    return errno != EEXIST &&
           renameat2(AT_FDCWD, named.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace

int LX_Jp2MakeHeldSideFile(const std::string& path, const std::string& header)
{
    // Held and headed before it has its name: no reader, writer or removal
    // of left files ever meets it there unheld or empty. The flock follows
    // the open file, so it holds at the name from its first moment.
    // An unnamed file that cannot be linked (no /proc) is made again by name.
    for (const bool unnamed : {true, false}) {
        std::string named;
        const int fd = MakePrivateFile(path, unnamed, named);
        if (fd < 0)
            return -1;
        int rc;
        do
            rc = flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        const bool written = rc == 0 && LX_WriteAll(fd, header.data(), header.size());
        if (written && NamePrivateFile(fd, named, path))
            return fd;
        const int error = errno;
        if (!named.empty())
            unlink(named.c_str());
        close(fd);
        errno = error;
        if (!written || !named.empty() || error == EEXIST)
            return -1;
    }
    return -1;
}

bool LX_Jp2SideFileHeld(int fd)
{
    int rc;
    do
        rc = flock(fd, LOCK_SH | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

bool LX_Jp2SideFileHeldAt(const std::string& path)
{
    const int fd = LX_OpenFd(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool held = LX_Jp2SideFileHeld(fd);
    close(fd);
    return held;
}

bool LX_Jp2RemoveUnheldSideFile(const std::string& path)
{
    const int fd = LX_OpenFd(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // Nothing a writer holds: no regular file that opens.
        if (errno != ENOENT)
            unlink(path.c_str());
        return true;
    }
    // Held while it goes: a writer that made the name meanwhile holds its
    // own file, which this one never removes.
    int rc;
    do
        rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    const bool held = rc != 0 && errno == EWOULDBLOCK;
    struct stat mine, named;
    if (!held && fstat(fd, &mine) == 0 && lstat(path.c_str(), &named) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
        unlink(path.c_str());
    close(fd);
    return !held;
}
