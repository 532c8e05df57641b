/*
 * Tests a module-loading layer (LX_LoadLibrary, LX_GetSymbol, LX_UnloadLibrary,
 * LX_GetModuleFileName) and an ELF section reader (LX_GetDataSeg, LX_FindElfSection) against the
 * fixture module named by LXTEST_SECTIONS_MODULE. The section tests read the fixture into memory
 * and locate header fields with the system's Elf64 structures through FixtureElf. Copies of the
 * image are patched, then either written to a private folder by DynLibDataSeg::store and read back
 * with LX_GetDataSeg, or handed to LX_FindElfSection through MemorySource, whose buffer ends
 * exactly at the image. The expected statuses are 0 for success, -4 for a bad argument, -7 for a
 * missing path or a folder, and -9 for anything that holds no readable section. When objcopy is
 * installed, it gives an independent reference and builds 32-bit and big-endian objects.
 */
#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "w32_system/dynlib/LxDynLib.h"
#include "w32_system/dynlib/LxElfSection.h"
#include "w32_system/dynlib/LxModulePath.h"

namespace fs = std::filesystem;

namespace
{

using Bytes = std::vector<unsigned char>;

// Path of the fixture module. Tests load it or read it as it is; any test that changes or renames
// it works on a copy in a temporary folder.
const char* const kFixture = LXTEST_SECTIONS_MODULE;

// The bytes the fixture places in "sta9IDX": a UTF-16 text with its
// terminator, then every byte value once.
Bytes expectedIndexSection()
{
    Bytes bytes;
    // Each ASCII character followed by a zero byte is its little-endian UTF-16 unit, so '<'
    // becomes 3C 00. The whole section is 6*2 + 2 + 256 = 270 bytes.
    for (char c : std::string("<idx/>"))
        bytes.insert(bytes.end(), {static_cast<unsigned char>(c), 0});
    bytes.insert(bytes.end(), {0, 0});
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<unsigned char>(value));
    return bytes;
}

// Reads the whole file in binary mode. If the file cannot be opened, the iterator is at its end at
// once and the result is empty.
Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncates the file, so a shorter image fully replaces a longer one written earlier under the
// same name; store reuses "image.so" for every call.
void writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Produces the Windows-style form of a POSIX path, to check that the layer accepts backslash
// separators, and converts it to UTF-16.
std::u16string withBackslashes(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return U16(path.c_str());
}

// A zero exit status from the version query means the tool can run. All of its output is thrown
// away.
bool haveObjcopy()
{
    return std::system("objcopy --version > /dev/null 2>&1") == 0;
}

// Runs objcopy with the given arguments (paths quoted by the caller).
bool objcopy(const std::string& arguments)
{
    // The arguments go into a shell command unchanged, so callers wrap every path with quoted().
    return std::system(("objcopy " + arguments + " > /dev/null 2>&1").c_str()) == 0;
}

// Single quotes keep spaces in the path together as one shell word.
std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Exactly the bytes of the image, so AddressSanitizer sees any read beyond.
class MemorySource : public CLxByteSource
{
  public:
    // The vector is copied into m_bytes, so the source owns its bytes. The base is given the exact
    // image size.
    explicit MemorySource(const Bytes& bytes) : CLxByteSource(bytes.size()), m_bytes(bytes) {}

  protected:
    // Copies without a bounds check of its own. Any read that the base lets past the image size
    // would land outside m_bytes, where the sanitizer reports it.
    bool ReadInside(uint64_t offset, void* dst, size_t length) const override
    {
        memcpy(dst, m_bytes.data() + offset, length);
        return true;
    }

  private:
    Bytes m_bytes;
};

// The temporary MemorySource lives until the end of the full expression, which covers the whole
// search. The span is filled only when the status is 0.
int findInMemory(const Bytes& image, const char* name, SLxElfSpan* span)
{
    return LX_FindElfSection(MemorySource(image), name, span);
}

// Field positions in the fixture, found with the system's ELF structures
// (independently of the reader under test), for patching copies.
class FixtureElf
{
  public:
    // The image must hold at least a full Elf64_Ehdr. The header is copied out once, and every
    // later position is computed from that copy.
    explicit FixtureElf(Bytes bytes) : m_bytes(std::move(bytes))
    {
        memcpy(&m_header, m_bytes.data(), sizeof m_header);
    }
    const Bytes& bytes() const { return m_bytes; }
    const Elf64_Ehdr& header() const { return m_header; }
    // Byte position of a section header entry; for example, e_shoff 0x3000 with 64-byte entries
    // puts index 2 at 0x3080.
    size_t sectionAt(size_t index) const { return m_header.e_shoff + index * m_header.e_shentsize; }
    Elf64_Shdr section(size_t index) const
    {
        Elf64_Shdr s;
        memcpy(&s, m_bytes.data() + sectionAt(index), sizeof s);
        return s;
    }
    // Compares each entry's name, found in the section-name string table, with the given name. It
    // starts at 1 because entry 0 is the null section, so 0 can mean "not found", which the
    // callers check for.
    size_t indexOf(const std::string& name) const
    {
        const char* names =
            reinterpret_cast<const char*>(m_bytes.data()) + section(m_header.e_shstrndx).sh_offset;
        for (size_t i = 1; i < m_header.e_shnum; ++i)
            if (name == names + section(i).sh_name)
                return i;
        return 0;
    }
    // Offset of a field of a section header.
    size_t fieldOf(size_t index, size_t fieldOffset) const
    {
        return sectionAt(index) + fieldOffset;
    }

  private:
    Bytes m_bytes;
    Elf64_Ehdr m_header;
};

// Writes the value in the host's byte order through memcpy, so the target position need not be
// aligned.
template <class T> void put(Bytes& bytes, size_t offset, T value)
{
    memcpy(bytes.data() + offset, &value, sizeof value);
}

// LX_GetDataSeg on files of a private folder; on failure it checks that the
// out values were left alone.
class DynLibDataSeg : public ::testing::Test
{
  protected:
    // Stops the test unless the fixture is a 64-bit ELF file with a "sta9IDX" section, because the
    // patches and positions below rely on both.
    void SetUp() override
    {
        m_elf = std::make_unique<FixtureElf>(readFile(kFixture));
        ASSERT_EQ(m_elf->header().e_ident[EI_CLASS], ELFCLASS64);
        m_index = m_elf->indexOf("sta9IDX");
        ASSERT_NE(m_index, 0u);
    }

    const Bytes& fixture() const { return m_elf->bytes(); }

    // Writes the image into the test's private folder and returns its UTF-16 path. With the
    // default name, each call overwrites the file from the previous call.
    std::u16string store(const Bytes& image, const std::string& name = "image.so")
    {
        writeFile(m_dir.path() / name, image);
        return m_dir.u16(name);
    }

    // Status of LX_GetDataSeg; the section's bytes in *out on success.
    int getSeg(const std::u16string& path, const char* name, Bytes* out = nullptr)
    {
        // The sentinel's address and 12345 act as markers: a failing call must leave both
        // untouched. On success, the buffer is copied out and then freed, and LX_FreeDataSeg must
        // reset the pointer to null.
        void* const untouched = &m_sentinel;
        void* buffer = untouched;
        size_t size = 12345;
        int status = LX_GetDataSeg(path.c_str(), name, &buffer, &size);
        if (status != 0) {
            EXPECT_EQ(buffer, untouched);
            EXPECT_EQ(size, 12345u);
            return status;
        }
        EXPECT_NE(buffer, nullptr);
        if (out)
            out->assign(static_cast<unsigned char*>(buffer),
                        static_cast<unsigned char*>(buffer) + size);
        EXPECT_EQ(LX_FreeDataSeg(&buffer), 0);
        EXPECT_EQ(buffer, nullptr);
        return status;
    }

    int getSegOfImage(const Bytes& image, const char* name, Bytes* out = nullptr)
    {
        return getSeg(store(image), name, out);
    }

    ScopedTempDir m_dir;
    std::unique_ptr<FixtureElf> m_elf;
    // Index of "sta9IDX" in the fixture's section table, set in SetUp.
    size_t m_index = 0;
    // Only its address is used, as a pointer value that no allocation can return.
    int m_sentinel = 0;
};

// ---------------------------------------------------------------------------
// Loading and symbols

TEST(DynLibLoad, BackslashPathLoadsAndExportWorks)
{
    // The lxtest_section_sum export adds up the bytes of a section. Its result for 0 must equal
    // the byte sum of the expected "sta9IDX" contents, so the loaded module holds exactly those
    // bytes.
    LX_HMODULE lib = LX_LoadLibrary(withBackslashes(kFixture).c_str());
    ASSERT_NE(lib, nullptr);
    auto sum = reinterpret_cast<unsigned (*)(int)>(LX_GetSymbol(lib, "lxtest_section_sum"));
    ASSERT_NE(sum, nullptr);
    Bytes index = expectedIndexSection();
    EXPECT_EQ(sum(0), std::accumulate(index.begin(), index.end(), 0u));
    EXPECT_EQ(LX_UnloadLibrary(lib), 0);
}

TEST(DynLibLoad, GetSymbolGivesNullForMissingOrInvalidNames)
{
    LX_HMODULE lib = LX_LoadLibrary(U16(kFixture).c_str());
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(LX_GetSymbol(lib, "lxtest_no_such_function"), nullptr);
    EXPECT_EQ(LX_GetSymbol(lib, "LXTEST_SECTION_SUM"), nullptr); // names are case-sensitive
    // Null names, empty names and a null handle must each give null rather than reach the lookup.
    EXPECT_EQ(LX_GetSymbol(lib, nullptr), nullptr);
    EXPECT_EQ(LX_GetSymbol(lib, ""), nullptr);
    EXPECT_EQ(LX_GetSymbol(nullptr, "lxtest_section_sum"), nullptr);
    EXPECT_EQ(LX_UnloadLibrary(lib), 0);
}

TEST(DynLibLoad, LoadFailuresGiveNull)
{
    ScopedTempDir dir;
    // Eight bytes of text that do not start with the ELF magic, so loading this file fails.
    writeFile(dir.path() / "libtext.so", Bytes{'n', 'o', 't', ' ', 'E', 'L', 'F', '\n'});
    EXPECT_EQ(LX_LoadLibrary(nullptr), nullptr);
    EXPECT_EQ(LX_LoadLibrary(u""), nullptr);
    EXPECT_EQ(LX_LoadLibrary(dir.u16("libmissing.so").c_str()), nullptr);
    EXPECT_EQ(LX_LoadLibrary(dir.u16("libtext.so").c_str()), nullptr);
}

TEST(DynLibLoad, UnloadOfNullHandleIsRefused)
{
    // -4 is the same status that LX_GetDataSeg uses for a bad argument.
    EXPECT_EQ(LX_UnloadLibrary(nullptr), -4);
}

TEST(DynLibLoad, ModuleFileNamesUsePrefixAndExtension)
{
    EXPECT_EQ(std::u16string(LX_GetDllExt()), u".so");
    EXPECT_EQ(std::u16string(LX_GetDllPref()), u"lib");
    // The fixture is named the platform's way: prefix, name, extension.
    std::u16string name = U16(fs::path(kFixture).filename().c_str());
    EXPECT_EQ(name, std::u16string(LX_GetDllPref()) + u"lxtest_sections" + LX_GetDllExt());
}

// ---------------------------------------------------------------------------
// Module file names

std::string moduleFileName(LX_HMODULE module, size_t size = 4096, int* status = nullptr)
{
    // The buffer is filled with '#' first. Converting through c_str stops at the first null unit,
    // so the result is exactly what LX_GetModuleFileName wrote up to its terminator.
    std::u16string buffer(size, u'#');
    int result = LX_GetModuleFileName(module, buffer.data(), size);
    if (status)
        *status = result;
    return U8(buffer.c_str());
}

TEST(DynLibModuleFileName, NullHandleAndMainProgramNameTheExecutable)
{
    int status = -1;
    // A null handle stands for the main program.
    std::string path = moduleFileName(nullptr, 4096, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::path(path).is_absolute());
    EXPECT_EQ(fs::path(path).filename(), "w32_system_tests");
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));

    // dlopen(nullptr) returns the main program's handle, which must give the same path as a null
    // handle.
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(moduleFileName(self, 4096, &status), path);
    EXPECT_EQ(status, 0);
    dlclose(self);
}

TEST(DynLibModuleFileName, LoadedModuleNamesItsFile)
{
    LX_HMODULE lib = LX_LoadLibrary(U16(kFixture).c_str());
    ASSERT_NE(lib, nullptr);
    int status = -1;
    std::string path = moduleFileName(lib, 4096, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::path(path).is_absolute());
    EXPECT_TRUE(fs::equivalent(path, kFixture));
    EXPECT_EQ(LX_UnloadLibrary(lib), 0);
}

// A module loaded by a relative path keeps its full path after the current
// folder changes.
TEST(DynLibModuleFileName, RelativeLoadGivesFullPath)
{
    ScopedTempDir dir;
    fs::create_directories(dir.path() / "sub");
    fs::copy_file(kFixture, dir.path() / "sub" / "liblxtest_copy.so");
    fs::path before = fs::current_path();
    // The current folder is changed only around the load and restored before any ASSERT.
    // Otherwise, an early return on failure would leave later tests in the temporary folder.
    fs::current_path(dir.path());
    LX_HMODULE lib = LX_LoadLibrary(u"sub\\liblxtest_copy.so");
    fs::current_path(before);
    ASSERT_NE(lib, nullptr);
    std::string path = moduleFileName(lib);
    EXPECT_TRUE(fs::path(path).is_absolute()) << path;
    EXPECT_TRUE(fs::equivalent(path, dir.path() / "sub" / "liblxtest_copy.so"));
    EXPECT_EQ(LX_UnloadLibrary(lib), 0);
}

TEST(DynLibModuleFileName, ShortBufferIsCutAndTerminated)
{
    std::string full = moduleFileName(nullptr);
    ASSERT_FALSE(full.empty());
    struct Case {
        size_t size;
        int status;
    };
    // Every size up to full.size() leaves no room for the path plus its terminator, so the status
    // is -9 and the buffer holds the first size-1 units. For example, size 1 gives an empty string
    // and size 6 gives 5 units. full.size()+1 fits exactly and gives 0.
    for (Case c : {Case{1, -9}, Case{2, -9}, Case{6, -9}, Case{full.size(), -9},
                   Case{full.size() + 1, 0}, Case{full.size() + 50, 0}}) {
        int status = 1;
        std::string got = moduleFileName(nullptr, c.size, &status);
        EXPECT_EQ(status, c.status) << c.size;
        EXPECT_EQ(got, full.substr(0, c.size - 1)) << c.size;
    }
}

TEST(DynLibModuleFileName, CutNeverSplitsASurrogatePair)
{
    ScopedTempDir dir;
    fs::path copy = dir.path() / "lib\xF0\x9F\x98\x80.so"; // U+1F600, two UTF-16 units
    fs::copy_file(kFixture, copy);
    LX_HMODULE lib = LX_LoadLibrary(U16(copy.c_str()).c_str());
    ASSERT_NE(lib, nullptr);
    std::u16string full = U16(copy.c_str());
    // Position of the high surrogate of the emoji in the UTF-16 path.
    size_t high = full.find(u'\xD83D');
    ASSERT_NE(high, std::u16string::npos);

    std::u16string buffer(high + 2, u'#'); // room for the high unit but not the low
    EXPECT_EQ(LX_GetModuleFileName(lib, buffer.data(), buffer.size()), -9);
    EXPECT_EQ(std::u16string(buffer.c_str()), full.substr(0, high));
    EXPECT_EQ(LX_UnloadLibrary(lib), 0);
}

TEST(DynLibModuleFileName, MissingBufferIsRefused)
{
    char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
    // A null buffer or a zero size is refused with -4 before anything is written into the buffer.
    EXPECT_EQ(LX_GetModuleFileName(nullptr, nullptr, 10), -4);
    EXPECT_EQ(LX_GetModuleFileName(nullptr, buffer, 0), -4);
    EXPECT_EQ(buffer[0], u'#');
}

// The library's objects are linked into this program, so their module is the
// program itself.
TEST(DynLibModuleFileName, OwnModuleIsTheTestProgram)
{
    std::u16string own = LX_GetOwnModulePath();
    std::u16string exe = LX_GetExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(own, exe);
    EXPECT_EQ(U8(exe.c_str()), moduleFileName(nullptr));
}

// ---------------------------------------------------------------------------
// Data segments

TEST_F(DynLibDataSeg, SectionsMatchObjcopy)
{
    // Skips the test when objcopy is not available, since its dump is the reference.
    if (!haveObjcopy())
        LXTEST_SKIP_WITHOUT_TOOL() << "objcopy is not installed";
    for (const char* name : {"sta9IDX", "sta9ID"}) {
        fs::path dumped = m_dir.path() / (std::string(name) + ".bin");
        // objcopy writes the raw file contents of just the named section. "sta9ID" is a prefix of
        // "sta9IDX", so a match on a prefix would pick the wrong bytes.
        ASSERT_TRUE(objcopy("-O binary --only-section=" + std::string(name) + " " +
                            quoted(kFixture) + " " + quoted(dumped)));
        Bytes got;
        ASSERT_EQ(getSeg(U16(kFixture), name, &got), 0) << name;
        EXPECT_EQ(got, readFile(dumped)) << name;
        EXPECT_FALSE(got.empty()) << name;
    }
}

// The copy read from disk equals what the loaded module sees in memory.
TEST_F(DynLibDataSeg, SectionHoldsTheModulesBytes)
{
    Bytes index;
    ASSERT_EQ(getSeg(U16(kFixture), "sta9IDX", &index), 0);
    EXPECT_EQ(index, expectedIndexSection());

    Bytes ident;
    ASSERT_EQ(getSeg(U16(kFixture), "sta9ID", &ident), 0);
    // sizeof includes the terminating null, so the expected section is 21 characters plus a zero
    // byte, 22 bytes in all.
    const char text[] = "lxtest identification";
    EXPECT_EQ(ident, Bytes(text, text + sizeof text));

    LX_HMODULE lib = LX_LoadLibrary(U16(kFixture).c_str());
    ASSERT_NE(lib, nullptr);
    auto sum = reinterpret_cast<unsigned (*)(int)>(LX_GetSymbol(lib, "lxtest_section_sum"));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum(0), std::accumulate(index.begin(), index.end(), 0u));
    // Argument 1 makes the export sum the "sta9ID" section.
    EXPECT_EQ(sum(1), std::accumulate(ident.begin(), ident.end(), 0u));
    EXPECT_EQ(LX_UnloadLibrary(lib), 0);
}

TEST_F(DynLibDataSeg, NameIgnoresCaseAndBackslashPathsWork)
{
    Bytes exact, other;
    ASSERT_EQ(getSeg(U16(kFixture), "sta9IDX", &exact), 0);
    // Section names match regardless of case, and any spelling yields the same bytes.
    for (const char* name : {"STA9idx", "sta9idx", "STA9IDX"}) {
        EXPECT_EQ(getSeg(U16(kFixture), name, &other), 0) << name;
        EXPECT_EQ(other, exact) << name;
    }
    EXPECT_EQ(getSeg(withBackslashes(kFixture), "sta9IDX", &other), 0);
    EXPECT_EQ(other, exact);
}

TEST_F(DynLibDataSeg, SectionsThatCannotBeReadGiveMinus9)
{
    ASSERT_NE(m_elf->indexOf(".bss"), 0u) << "the fixture should have a .bss section";
    // An unknown name, a shorter prefix, a longer name, a trailing space, and .bss, which has no
    // bytes in the file, must each give -9.
    for (const char* name : {"sta9XYZ", "sta9", "sta9IDXX", "sta9IDX ", ".bss"})
        EXPECT_EQ(getSeg(U16(kFixture), name), -9) << name;
}

TEST_F(DynLibDataSeg, FilesThatAreNotModules)
{
    // A missing path and a folder cannot be opened as files, which gives -7. A text file and an
    // empty file can be opened but are not ELF, which gives -9.
    EXPECT_EQ(getSeg(m_dir.u16("missing.so"), "sta9IDX"), -7);
    EXPECT_EQ(getSeg(m_dir.u16(), "sta9IDX"), -7); // a folder
    std::string text = "This is a text file, not a module.\n";
    EXPECT_EQ(getSegOfImage(Bytes(text.begin(), text.end()), "sta9IDX"), -9);
    EXPECT_EQ(getSegOfImage(Bytes(), "sta9IDX"), -9);
}

TEST_F(DynLibDataSeg, ArgumentFaultsGiveMinus4)
{
    // Each call below has exactly one bad argument, and the out values must stay unchanged through
    // all six calls.
    void* buffer = &m_sentinel;
    size_t size = 7;
    std::u16string path = U16(kFixture);
    EXPECT_EQ(LX_GetDataSeg(nullptr, "sta9IDX", &buffer, &size), -4);
    EXPECT_EQ(LX_GetDataSeg(u"", "sta9IDX", &buffer, &size), -4);
    EXPECT_EQ(LX_GetDataSeg(path.c_str(), nullptr, &buffer, &size), -4);
    EXPECT_EQ(LX_GetDataSeg(path.c_str(), "", &buffer, &size), -4);
    EXPECT_EQ(LX_GetDataSeg(path.c_str(), "sta9IDX", nullptr, &size), -4);
    EXPECT_EQ(LX_GetDataSeg(path.c_str(), "sta9IDX", &buffer, nullptr), -4);
    EXPECT_EQ(buffer, static_cast<void*>(&m_sentinel));
    EXPECT_EQ(size, 7u);
}

TEST_F(DynLibDataSeg, FreeDataSegOfNull)
{
    // Freeing through a pointer to null, or through a null pointer, is accepted with status 0.
    void* buffer = nullptr;
    EXPECT_EQ(LX_FreeDataSeg(&buffer), 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(LX_FreeDataSeg(nullptr), 0);
}

TEST_F(DynLibDataSeg, EmptySectionGivesABufferOfSizeZero)
{
    Bytes image = fixture();
    // Setting sh_size to 0 leaves "sta9IDX" empty. The call must still succeed with a non-null
    // buffer and size 0, so a caller can always free what it got.
    put<uint64_t>(image, m_elf->fieldOf(m_index, offsetof(Elf64_Shdr, sh_size)), 0);
    void* buffer = nullptr;
    size_t size = 99;
    ASSERT_EQ(LX_GetDataSeg(store(image).c_str(), "sta9IDX", &buffer, &size), 0);
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(LX_FreeDataSeg(&buffer), 0);
}

// Every cut of the file loses at least the section table (it sits at the
// end), so every truncated copy is refused.
TEST_F(DynLibDataSeg, TruncatedCopiesAreRefused)
{
    const Bytes& whole = fixture();
    // The section table must lie after the section's data for the claim above to hold. Each prefix
    // of 0 to size-1 bytes is then tried through the memory reader.
    ASSERT_GT(m_elf->header().e_shoff, m_elf->section(m_index).sh_offset);
    SLxElfSpan span;
    ASSERT_EQ(findInMemory(whole, "sta9IDX", &span), 0);
    for (size_t length = 0; length < whole.size(); ++length)
        ASSERT_EQ(findInMemory(Bytes(whole.begin(), whole.begin() + length), "sta9IDX", &span), -9)
            << length;

    // A few cuts through the file reader too: inside the ELF header, inside
    // the section data, inside the section table, one byte short.
    const Elf64_Shdr index = m_elf->section(m_index);
    // Cuts at 3 bytes (inside the magic), 40 (inside the 64-byte ELF header), the middle of the
    // section's data, 10 bytes into the section's own header entry, and one byte short of the
    // whole file.
    for (size_t length : {size_t(3), size_t(40), size_t(index.sh_offset + index.sh_size / 2),
                          size_t(m_elf->sectionAt(m_index) + 10), whole.size() - 1})
        EXPECT_EQ(getSegOfImage(Bytes(whole.begin(), whole.begin() + length), "sta9IDX"), -9)
            << length;
}

// A copy of the fixture being damaged: writers for single fields.
struct Damage {
    // Positions and original values come from the unpatched fixture through elf, while writes go
    // to image. Patches therefore read fields as they were before any change.
    const FixtureElf& elf;
    size_t target; // index of "sta9IDX"
    Bytes& image;

    uint64_t fileSize() const { return image.size(); }
    size_t names() const { return elf.header().e_shstrndx; }
    Elf64_Shdr section(size_t index) const { return elf.section(index); }
    template <class T> void header(size_t field, T value) { put<T>(image, field, value); }
    template <class T> void entry(size_t index, size_t field, T value)
    {
        put<T>(image, elf.fieldOf(index, field), value);
    }
};

// Byte offsets of header fields, for use with header() and entry().
#define EH(field) offsetof(Elf64_Ehdr, field)
#define SH(field) offsetof(Elf64_Shdr, field)

// Damage applied to a fresh copy, and the status that both the file reader and the memory reader
// must return for it.
struct Patch {
    const char* what;
    int status;
    void (*apply)(Damage&);
};

// Each entry damages one field or one pair of fields. Only three are well formed and expected to
// give 0: a size that reaches exactly to the end of the file, and the two correct forms of
// extended numbering.
const Patch kPatches[] = {
    {"magic", -9, [](Damage& d) { d.header<uint8_t>(EI_MAG1, 'e'); }},
    {"class none", -9, [](Damage& d) { d.header<uint8_t>(EI_CLASS, ELFCLASSNONE); }},
    {"class 3", -9, [](Damage& d) { d.header<uint8_t>(EI_CLASS, 3); }},
    {"big-endian", -9, [](Damage& d) { d.header<uint8_t>(EI_DATA, ELFDATA2MSB); }},
    {"version 0", -9, [](Damage& d) { d.header<uint8_t>(EI_VERSION, EV_NONE); }},
    {"e_shoff 0", -9, [](Damage& d) { d.header<uint64_t>(EH(e_shoff), 0); }},
    {"e_shoff at the end", -9,
     [](Damage& d) { d.header<uint64_t>(EH(e_shoff), d.fileSize() - 8); }},
    {"e_shoff overflows", -9, [](Damage& d) { d.header<uint64_t>(EH(e_shoff), UINT64_MAX - 7); }},
    {"e_shoff one entry late", -9,
     [](Damage& d) {
         // Moves the table one entry later. Since the table ends the file, its last entry then
         // runs past the end.
         d.header<uint64_t>(EH(e_shoff), d.elf.header().e_shoff + d.elf.header().e_shentsize);
     }},
    {"e_shentsize small", -9, [](Damage& d) { d.header<uint16_t>(EH(e_shentsize), 8); }},
    {"e_shentsize huge", -9, [](Damage& d) { d.header<uint16_t>(EH(e_shentsize), 0xFFFF); }},
    {"e_shnum all", -9, [](Damage& d) { d.header<uint16_t>(EH(e_shnum), 0xFFFF); }},
    {"e_shnum extended, entry 0 empty", -9, [](Damage& d) { d.header<uint16_t>(EH(e_shnum), 0); }},
    {"e_shstrndx 0", -9, [](Damage& d) { d.header<uint16_t>(EH(e_shstrndx), 0); }},
    {"e_shstrndx past the table", -9,
     [](Damage& d) { d.header<uint16_t>(EH(e_shstrndx), d.elf.header().e_shnum); }},
    {"e_shstrndx names a data section", -9,
     [](Damage& d) { d.header<uint16_t>(EH(e_shstrndx), d.elf.indexOf("sta9ID")); }},
    {"e_shstrndx extended, entry 0 empty", -9,
     [](Damage& d) { d.header<uint16_t>(EH(e_shstrndx), SHN_XINDEX); }},
    {"names sh_offset past the end", -9,
     [](Damage& d) { d.entry<uint64_t>(d.names(), SH(sh_offset), d.fileSize()); }},
    {"names sh_size huge", -9,
     [](Damage& d) { d.entry<uint64_t>(d.names(), SH(sh_size), UINT64_MAX); }},
    {"names sh_type NOBITS", -9,
     [](Damage& d) { d.entry<uint32_t>(d.names(), SH(sh_type), SHT_NOBITS); }},
    {"name cut by the end of the names table", -9,
     [](Damage& d) { d.entry<uint64_t>(d.names(), SH(sh_size), d.section(d.target).sh_name + 3); }},
    {"sh_name past the names table", -9,
     [](Damage& d) { d.entry<uint32_t>(d.target, SH(sh_name), 0x7FFFFFFF); }},
    {"sh_offset past the end", -9,
     [](Damage& d) { d.entry<uint64_t>(d.target, SH(sh_offset), d.fileSize() - 10); }},
    {"sh_offset overflows", -9,
     [](Damage& d) { d.entry<uint64_t>(d.target, SH(sh_offset), UINT64_MAX - 5); }},
    {"sh_size one past the end", -9,
     [](Damage& d) {
         // One byte more than remains after sh_offset: with a 10000-byte file and an offset of
         // 9000, a size of 1001 is refused while 1000 is accepted.
         d.entry<uint64_t>(d.target, SH(sh_size), d.fileSize() - d.section(d.target).sh_offset + 1);
     }},
    {"sh_size up to the end", 0,
     [](Damage& d) {
         // The boundary case: the section ends exactly at the end of the file.
         d.entry<uint64_t>(d.target, SH(sh_size), d.fileSize() - d.section(d.target).sh_offset);
     }},
    {"sh_size huge", -9, [](Damage& d) { d.entry<uint64_t>(d.target, SH(sh_size), UINT64_MAX); }},
    {"sh_type NOBITS", -9, [](Damage& d) { d.entry<uint32_t>(d.target, SH(sh_type), SHT_NOBITS); }},
    // Extended numbering: the real values move into entry 0.
    {"e_shnum extended", 0,
     [](Damage& d) {
         d.header<uint16_t>(EH(e_shnum), 0);
         // With e_shnum at 0, the ELF convention keeps the real count in entry 0's sh_size.
         d.entry<uint64_t>(0, SH(sh_size), d.elf.header().e_shnum);
     }},
    {"e_shstrndx extended", 0,
     [](Damage& d) {
         d.header<uint16_t>(EH(e_shstrndx), SHN_XINDEX);
         // With SHN_XINDEX, the real index of the names table is kept in entry 0's sh_link.
         d.entry<uint32_t>(0, SH(sh_link), d.elf.header().e_shstrndx);
     }},
    {"e_shnum extended, table size wraps around", -9,
     [](Damage& d) {
         d.header<uint16_t>(EH(e_shnum), 0);
         // With 64-byte entries, (2^58 + n) * 64 = 2^64 + 64n, which wraps in 64 bits to the real
         // table size of 64n. The reader must reject the count itself rather than only the
         // product.
         d.entry<uint64_t>(0, SH(sh_size), (uint64_t(1) << 58) + d.elf.header().e_shnum);
     }},
    {"e_shnum extended, count too large", -9,
     [](Damage& d) {
         d.header<uint16_t>(EH(e_shnum), 0);
         // A count far beyond anything the file could hold.
         d.entry<uint64_t>(0, SH(sh_size), UINT64_MAX / 2);
     }},
};

TEST_F(DynLibDataSeg, DamagedFieldsAreRefused)
{
    Bytes original;
    // Bytes from the unpatched fixture, for comparison with the patches that still succeed.
    ASSERT_EQ(getSeg(U16(kFixture), "sta9IDX", &original), 0);
    for (const Patch& patch : kPatches) {
        Bytes image = fixture();
        Damage damage{*m_elf, m_index, image};
        patch.apply(damage);
        Bytes got;
        // Both the file reader and the memory reader must give the expected status for the same
        // image.
        EXPECT_EQ(getSegOfImage(image, "sta9IDX", &got), patch.status) << patch.what;
        SLxElfSpan span;
        EXPECT_EQ(findInMemory(image, "sta9IDX", &span), patch.status) << patch.what;
        if (patch.status == 0) {
            // "sh_size up to the end" makes the section longer than the original, so only the
            // original's length is compared.
            EXPECT_EQ(Bytes(got.begin(), got.begin() + std::min(got.size(), original.size())),
                      original)
                << patch.what;
        }
    }
}

// 32-bit and big-endian ELF files, made by objcopy around known bytes.
TEST_F(DynLibDataSeg, OtherElfKinds)
{
    if (!haveObjcopy())
        LXTEST_SKIP_WITHOUT_TOOL() << "objcopy is not installed";
    Bytes payload = expectedIndexSection();
    writeFile(m_dir.path() / "payload.bin", payload);
    struct Kind {
        const char* target;
        int status;
    };
    // objcopy wraps the payload into .data, which is renamed "sta9IDX". Little-endian 32- and
    // 64-bit objects must be read, and big-endian ones are refused with -9.
    for (Kind kind : {Kind{"elf32-i386", 0}, Kind{"elf32-little", 0}, Kind{"elf64-little", 0},
                      Kind{"elf32-big", -9}, Kind{"elf64-big", -9}}) {
        fs::path made = m_dir.path() / (std::string(kind.target) + ".o");
        ASSERT_TRUE(objcopy(std::string("-I binary -O ") + kind.target +
                            " --rename-section .data=sta9IDX " +
                            quoted(m_dir.path() / "payload.bin") + " " + quoted(made)))
            << kind.target;
        Bytes got;
        // The upper-case name relies on case-insensitive matching.
        EXPECT_EQ(getSeg(U16(made.c_str()), "STA9IDX", &got), kind.status) << kind.target;
        if (kind.status == 0) {
            EXPECT_EQ(got, payload) << kind.target;
        }
    }
}

// Deterministic byte flips, mostly in the parts the reader interprets: every
// result is 0 (with the span inside the file) or -9, never a crash or a read
// outside the image.
TEST_F(DynLibDataSeg, RandomDamageIsHandled)
{
    const Bytes& whole = fixture();
    const Elf64_Shdr names = m_elf->section(m_elf->header().e_shstrndx);
    struct Region {
        size_t begin, length;
    };
    // Flips are spread over the ELF header, the section table, the names table and the whole file.
    // Each region is picked equally often, so the interpreted parts get far more flips than their
    // share of the file.
    const Region regions[] = {
        {0, sizeof(Elf64_Ehdr)},
        {size_t(m_elf->header().e_shoff),
         size_t(m_elf->header().e_shnum) * m_elf->header().e_shentsize},
        {size_t(names.sh_offset), size_t(names.sh_size)},
        {0, whole.size()},
    };
    // A fixed seed makes every run damage the same bytes, so a failure can be reproduced.
    std::mt19937 random(20240611);
    int succeeded = 0;
    for (int iteration = 0; iteration < 400; ++iteration) {
        Bytes image = whole;
        // From 1 to 6 flips per image. Each flip sets the byte to 0xFF one time in three, and
        // otherwise toggles one bit.
        int flips = 1 + int(random() % 6);
        for (int f = 0; f < flips; ++f) {
            const Region& region = regions[random() % std::size(regions)];
            size_t at = region.begin + random() % region.length;
            image[at] = random() % 3 == 0 ? 0xFF : image[at] ^ (1u << (random() % 8));
        }
        for (const char* name : {"sta9IDX", "sta9ID", ".text"}) {
            SLxElfSpan span = {};
            int status = findInMemory(image, name, &span);
            ASSERT_TRUE(status == 0 || status == -9) << iteration << ' ' << status;
            if (status == 0) {
                ++succeeded;
                EXPECT_LE(span.offset, image.size());
                // Written as size <= size - offset so that offset + size cannot overflow. The line
                // above guarantees that the subtraction does not wrap.
                EXPECT_LE(span.size, image.size() - span.offset);
            }
        }
        // The file reader writes a file on each call, so it runs only on every 20th image, 20 of
        // the 400.
        if (iteration % 20 == 0) {
            int status = getSegOfImage(image, "sta9IDX");
            EXPECT_TRUE(status == 0 || status == -9) << iteration << ' ' << status;
        }
    }
    EXPECT_GT(succeeded, 0); // harmless flips leave the sections readable
}

} // namespace
