// The calls of the file layer walked with each block refused in turn
// (refusal_walk.h), over a small fixture folder: a file, folders, a missing
// path and a path longer than the system's old limit. A refused call gives
// its failure status and leaves the folder as it was; one that succeeds did
// all of its work. Converting a path once let std::bad_alloc out of every
// call but the file removal. The QX2 reader factory refused the block of its
// format object once made a reader that could not name its format.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gnr_system/rtti/LxRTTI.h"
#include "gnr_system/string/LxString.h"
#include "mul_imageformat/LxImageAttributes.h"
#include "mul_imageformat/LxImageFormat.h"
#include "mul_imageformat/LxInputImageFile.h"
#include "mul_imageformat/LxOutputImageFile.h"
#include "mul_imageformat/gnr_imageformat_qx2/LxImageFormatQX2.h"
#include "refusal_walk.h"
#include "test_support.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxUtf.h"
#include "w32_system/debugging/LxDebugOutput.h"
#include "w32_system/debugging/LxDiag.h"

namespace
{

using namespace lxblocks;
namespace fs = std::filesystem;

// Names longer than a standard string keeps without a block.
const std::string kFile = "a file of the fixture, named beyond a short string.txt";
const std::string kEmptyFolder = "an empty folder of the fixture";
const std::string kTree = "a folder tree of the fixture";
const std::string kMissing = "nothing of the fixture is named so";
const std::string kDocument = "a document of the fixture.qx2";
const char16_t kTempPattern[] = u"made $$$$$.tmp";

// Three folders of 120 letters: longer than LX_MAX_PATH units.
std::string LongPath()
{
    const std::string name(120, 'l');
    return name + "/" + name + "/" + name;
}

// Whether a trace record said a document was not opened. The sink asks for
// no block: it runs under the seam.
class NotOpenedLog
{
  public:
    NotOpenedLog()
    {
        LX_SetTraceOptions(LX_DIAG_DEBUGOUT);
        m_id = LX_AddDebugOutputSink(&NotOpenedLog::Sink, this);
    }
    ~NotOpenedLog() { LX_RemoveDebugOutputSink(m_id); }
    bool Said() const { return m_said; }

  private:
    static void Sink(const char16_t* text, void* context)
    {
        if (std::u16string_view(text).find(u"not opened") != std::u16string_view::npos)
            static_cast<NotOpenedLog*>(context)->m_said = true;
    }
    int m_id = 0;
    bool m_said = false;
};

// The fixture document's frames: 4 x 2, one 8-bit component.
SLxImageAttributes DocumentAttributes(uint32_t frames)
{
    SLxImageAttributes a{};
    a.uiWidth = 4;
    a.uiWidthBytes = 4;
    a.uiHeight = 2;
    a.uiComp = 1;
    a.uiBpcInMemory = 8;
    a.uiBpcSignificant = 8;
    a.uiSequenceCount = frames;
    a.eCompression = LX_COMPRESSION_NONE;
    return a;
}

// A QX2 document of one small frame.
bool WriteDocument(const std::u16string& file)
{
    ILxOutputImageFile* w = LX_CreateQx2OutputFile(file.c_str(), false);
    if (!w)
        return false;
    w->AddRef();
    const uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int rc = w->SetImageAttributes(DocumentAttributes(1));
    if (rc == 0)
        rc = w->SetImageData(0, frame, nullptr, nullptr);
    if (rc == 0)
        rc = w->Close();
    w->Release();
    return rc == 0;
}

// The fixture folder, made before the seam is armed, and what the calls
// write to, sized before it too.
struct SFixture {
    ScopedTempDir dir;
    std::vector<char16_t> text = std::vector<char16_t>(8192, u'\x5A5A');
    std::vector<char16_t> scratch = std::vector<char16_t>(8192, 0);
    uint64_t number = 0;
    LX_HFILE handle = LX_INVALID_HFILE;
    SLxVolumeInfo volume{};
    std::string mapped = std::string(64, '\0');
    ILxInputImageFile* reader = nullptr;
    CLxImageFormatQX2* format = nullptr;
    NotOpenedLog log;
    int status = 1; // the call's, once made
    // The paths the calls take: made here, the seam counts only the calls.
    const std::u16string file = Path(kFile), emptyFolder = Path(kEmptyFolder), tree = Path(kTree),
                         treeEntries = Path(kTree + "/*"), missing = Path(kMissing),
                         longPath = Path(LongPath()),
                         deepFile = Path(LongPath() + "/the deep file.txt"),
                         missingLongPath = Path(kMissing + "/" + LongPath()),
                         searchList = emptyFolder + u":" + tree, document = Path(kDocument);

    SFixture()
    {
        Write(kFile, "the bytes of the file");
        fs::create_directory(dir.path() / kEmptyFolder);
        fs::create_directories(dir.path() / kTree / "a folder inside");
        Write(kTree + "/a file inside.txt", "inside");
        Write(kTree + "/a folder inside/a file further in.txt", "further in");
        fs::create_directories(dir.path() / LongPath());
        Write(LongPath() + "/the deep file.txt", "deep");
        volume.uiDriveType = 77;
        volume.uiReserved = 77;
    }
    ~SFixture()
    {
        if (reader)
            reader->Release();
        if (format)
            format->Release();
        if (handle != LX_INVALID_HFILE)
            LX_CloseFile(handle);
    }
    std::u16string Path(const std::string& name) const { return dir.u16(name); }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    }

    // Every entry of the folder with its kind and a file's bytes, a
    // temporary name by its pattern; of the entry skip (and what it holds),
    // only whether it is there.
    std::string Tree(const std::string& skip = {}) const
    {
        std::vector<std::string> entries;
        std::error_code ec;
        for (auto e = fs::recursive_directory_iterator(dir.path(), ec);
             e != fs::recursive_directory_iterator(); e.increment(ec)) {
            std::string name = fs::relative(e->path(), dir.path()).string();
            if (!skip.empty() && name.compare(0, skip.size(), skip) == 0) {
                if (name == skip)
                    entries.push_back(skip + " is there");
                continue;
            }
            const std::string leaf = e->path().filename().string();
            if (leaf.compare(0, 5, "made ") == 0 && leaf.size() > 4 &&
                leaf.compare(leaf.size() - 4, 4, ".tmp") == 0)
                name = name.substr(0, name.size() - leaf.size()) + "made #.tmp";
            if (e->is_directory()) {
                entries.push_back(name + "/");
            } else {
                std::ifstream in(e->path(), std::ios::binary);
                entries.push_back(name + ": " +
                                  std::string(std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()));
            }
        }
        std::sort(entries.begin(), entries.end());
        std::string all;
        for (const std::string& e : entries)
            all += e + "\n";
        return all;
    }
    // text with the fixture folder's path, which differs from trial to
    // trial, named alike.
    std::string Anonymous(std::string text) const
    {
        const std::string folder = dir.path().string();
        for (size_t at; (at = text.find(folder)) != std::string::npos;)
            text.replace(at, folder.size(), "<fixture>");
        return text;
    }
    // What the calls write besides the folder.
    std::string Outputs() const
    {
        return Anonymous(LX_Utf16ToUtf8(text.data(), ptrdiff_t(text.size()))) + "\n" +
               std::to_string(number) + " " + std::to_string(volume.uiDriveType) + " " +
               std::to_string(volume.uiReserved) + "\n" + mapped;
    }
};

using Call = std::function<int(SFixture&)>;
using Output = std::function<std::string(const SFixture&)>;

// A call over a fresh fixture (prepared further when asked) under the seam;
// its output the folder and what the call writes, unless given.
SWalkCase Row(const char* name, Call call, std::vector<int> failures, Output output = nullptr,
              std::function<void(SFixture&)> prepare = nullptr)
{
    auto make = [call, output, prepare] {
        auto f = std::make_shared<SFixture>();
        if (prepare)
            prepare(*f);
        return STrial{[f, call] { return f->status = call(*f); },
                      [f, output] { return output ? output(*f) : f->Tree() + f->Outputs(); }};
    };
    return SWalkCase(name, make, std::move(failures));
}

uint32_t Size(const std::vector<char16_t>& buffer)
{
    return uint32_t(buffer.size());
}

// The tree's entries by FindFileFirst and FindFileNext, one a line in the
// text buffer when the listing is whole. A caller that goes on after a -3
// of FindFileNext misses no entry: it is read again.
int ListTree(SFixture& f)
{
    SLxFindData record{};
    LX_HFIND search = nullptr;
    int rc = LX_FindFileFirst(f.treeEntries.c_str(), &search, &record);
    size_t used = 0;
    bool retried = false;
    while (rc == 0) {
        const size_t length = std::u16string_view(record.wsFileName).size();
        if (used + length + 1 > f.scratch.size())
            break;
        std::copy(record.wsFileName, record.wsFileName + length, f.scratch.begin() + used);
        used += length;
        f.scratch[used++] = u'\n';
        do {
            rc = LX_FindFileNext(search, &record);
        } while (rc == -3 && !std::exchange(retried, true));
    }
    if (search)
        LX_FindFileClose(search);
    if (rc != LX_FILE_E_FINDNEXT)
        return rc;
    std::copy(f.scratch.begin(), f.scratch.begin() + used, f.text.begin());
    return 0;
}

// The listing in name order: the folder's order may differ between trials.
std::string Listing(const SFixture& f)
{
    if (f.status != 0)
        return f.Tree();
    std::vector<std::string> names;
    std::string name;
    for (char16_t c : f.text) {
        if (c == u'\x5A5A')
            break;
        if (c != u'\n') {
            name += char(c);
            continue;
        }
        names.push_back(name);
        name.clear();
    }
    std::sort(names.begin(), names.end());
    std::string all = f.Tree();
    for (const std::string& n : names)
        all += n + "\n";
    return all;
}

// The application-data folder in the fixture, whatever the environment.
void DataHome(SFixture& f)
{
    setenv("XDG_DATA_HOME", f.dir.path().c_str(), 1);
}

// A second frame given to the format's writer of the fixture document's
// path, which adds to a document that is there.
int AddFrame(SFixture& f)
{
    ILxOutputImageFile* w = nullptr;
    const int made = f.format->CreateOutputImageFile(CLxStringW(f.document.c_str()), &w);
    if (made != 0)
        return made;
    const uint8_t frame[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    int rc = w->SetImageAttributes(DocumentAttributes(2));
    if (rc == 0)
        rc = w->SetImageData(1, frame, nullptr, nullptr);
    const int closed = w->Close();
    w->Release();
    return rc != 0 ? rc : closed;
}

std::vector<SWalkCase> Rows()
{
    return {
        Row("open a file",
            [](SFixture& f) {
                const int rc =
                    LX_OpenFile(f.file.c_str(), LX_FILE_READ, 0, LX_INVALID_HFILE, &f.handle);
                return rc;
            },
            {LX_FILE_E_OPEN}),
        Row("create a file",
            [](SFixture& f) {
                return LX_OpenFile(f.missing.c_str(), LX_FILE_WRITE | LX_FILE_CREATE, 0,
                                   LX_INVALID_HFILE, &f.handle);
            },
            {LX_FILE_E_OPEN}),
        Row("size of a file by its long path",
            [](SFixture& f) { return LX_GetFileSizeFromName(f.deepFile.c_str(), &f.number); },
            {LX_FILE_E_OPEN}),
        Row("access for writing", [](SFixture& f) { return LX_AccessFile(f.file.c_str(), 2); },
            {-3}),
        Row("copy a file",
            [](SFixture& f) {
                return LX_CopyFile(f.file.c_str(), f.missing.c_str(), true, nullptr, nullptr, 0);
            },
            {LX_FILE_E_COPY}),
        Row("move a file",
            [](SFixture& f) {
                return LX_MoveFile(f.file.c_str(), f.missing.c_str(), true, nullptr, nullptr, 0);
            },
            {LX_FILE_E_MOVE}),
        Row("create a folder",
            [](SFixture& f) { return LX_CreateDirectory(f.missing.c_str(), false); },
            {LX_FILE_E_MKDIR}),
        Row("create a long path of folders",
            [](SFixture& f) { return LX_CreateDirectory(f.missingLongPath.c_str(), true); },
            {LX_FILE_E_MKDIR}),
        Row("remove a folder",
            [](SFixture& f) { return LX_RemoveDirectory(f.emptyFolder.c_str()); },
            {LX_FILE_E_RMDIR}),
        // Stopped by a refused block, as by any failure inside, the removal
        // leaves what it removed so far: the folder itself stays.
        Row(
            "remove a folder tree",
            [](SFixture& f) { return LX_RemoveDirectoryRecursively(f.tree.c_str()); },
            {LX_FILE_E_RMDIR}, [](const SFixture& f) { return f.Tree(kTree); }),
        Row("remove a file", [](SFixture& f) { return LX_RemoveFile(f.file.c_str(), true); },
            {LX_FILE_E_REMOVE}),
        Row("remove a missing file",
            [](SFixture& f) { return LX_RemoveFile(f.missing.c_str(), false); },
            {LX_FILE_E_REMOVE}),
        Row(
            "current folder of a long path",
            [](SFixture& f) { return LX_GetCurrentDirectory(f.text.data(), Size(f.text)); },
            {LX_FILE_E_GETCWD}, nullptr,
            [](SFixture& f) { EXPECT_EQ(0, chdir((f.dir.path() / LongPath()).c_str())); }),
        Row(
            "set the current folder",
            [](SFixture& f) { return LX_SetCurrentDirectory(f.longPath.c_str()); },
            {LX_FILE_E_SETCWD},
            [](const SFixture& f) { return f.Tree() + f.Anonymous(fs::current_path().string()); }),
        Row("disk spaces",
            [](SFixture& f) {
                return LX_GetDiskSpaces(f.emptyFolder.c_str(), nullptr, &f.number, nullptr);
            },
            {LX_FILE_E_DISKSPACE}),
        Row(
            "temporary folder",
            [](SFixture& f) { return LX_GetTempPath(f.text.data(), Size(f.text)); },
            {LX_FILE_E_TEMPPATH}, nullptr,
            [](SFixture& f) { setenv("TMPDIR", (f.dir.path() / LongPath()).c_str(), 1); }),
        Row(
            "temporary file made",
            [](SFixture& f) {
                return LX_GetTempFileName(f.emptyFolder.c_str(), kTempPattern, true, f.text.data(),
                                          Size(f.text));
            },
            {LX_FILE_E_OPEN},
            [](const SFixture& f) {
                if (f.status != 0)
                    return f.Tree() + f.Outputs();
                const std::string named = LX_Utf16ToUtf8(f.text.data());
                return f.Tree() + "named: " + std::to_string(fs::is_regular_file(named));
            }),
        Row("search along folders",
            [](SFixture& f) {
                return LX_SearchPath(f.searchList.c_str(), u"a file inside", u".txt", f.text.data(),
                                     Size(f.text));
            },
            {LX_FILE_E_SEARCHPATH}),
        Row(
            "set the storage folder",
            [](SFixture& f) { return LX_SetStorageFolder(f.longPath.c_str()); }, {-3},
            [](const SFixture& f) {
                std::vector<char16_t> path(8192, 0);
                const int rc = LX_GetStoragePath(path.data(), Size(path), false);
                return f.Tree() + std::to_string(rc) + f.Anonymous(LX_Utf16ToUtf8(path.data()));
            },
            DataHome),
        Row(
            "storage path",
            [](SFixture& f) { return LX_GetStoragePath(f.text.data(), Size(f.text), false); }, {-4},
            nullptr,
            [](SFixture& f) {
                DataHome(f);
                EXPECT_EQ(0, LX_SetStorageFolder(f.longPath.c_str()));
            }),
        Row("find every entry", ListTree, {-3, LX_FILE_E_FINDFIRST}, Listing),
        Row("drive strings",
            [](SFixture& f) {
                uint32_t needed = 0;
                const int rc = LX_GetLogicalDriveStrings(f.text.data(), Size(f.text), &needed);
                f.number = needed;
                return rc;
            },
            {LX_FILE_E_DRIVES}),
        Row("volume information",
            [](SFixture& f) {
                f.volume.pwsVolumeName = f.text.data();
                f.volume.uiVolumeNameSize = Size(f.text);
                return LX_GetVolumeInformation(f.longPath.c_str(), &f.volume);
            },
            {LX_FILE_E_VOLUME}),
        // The answer for a path that exists is -2: no rights are changed.
        Row("access rights",
            [](SFixture& f) {
                const int rc = LX_SetAccessRights(f.file.c_str(), 0);
                return rc == -2 ? 0 : rc;
            },
            {LX_FILE_E_ACCESSRIGHTS}),
        Row(
            "map a file",
            [](SFixture& f) {
                void* at = nullptr;
                const int rc = LX_MapFile(f.handle, 1, 0, 0, 0, &at);
                if (rc == 0) {
                    std::copy_n(static_cast<const char*>(at), 21, f.mapped.begin());
                    LX_UnmapFile(at);
                }
                return rc;
            },
            {-9}, nullptr,
            [](SFixture& f) {
                EXPECT_EQ(
                    0, LX_OpenFile(f.file.c_str(), LX_FILE_READ, 0, LX_INVALID_HFILE, &f.handle));
            }),
        // The readers' format object is made at the first reader of the
        // process: this program's parent makes none, so that every trial
        // asks for it. A reader that is not made says why in a record.
        Row(
            "qx2 reader",
            [](SFixture& f) {
                f.reader = LX_CreateQx2InputFile(f.document.c_str());
                if (f.reader) {
                    f.reader->AddRef();
                    return 0;
                }
                return f.log.Said() ? -3 : -1;
            },
            {-3},
            [](const SFixture& f) {
                std::string named = "no reader";
                if (ILxImageFormat* format = f.reader ? f.reader->GetImageFormat() : nullptr) {
                    CLxStringA id;
                    named = format->GetID(id) == 0 ? id.GetString() : "no identifier";
                    CLxRTTI::Release(format);
                } else if (f.reader) {
                    named = "a reader without its format";
                }
                return f.Tree() + named;
            },
            [](SFixture& f) { EXPECT_TRUE(WriteDocument(f.document)); }),
        // Whether a document is at the path decides between adding to it
        // and replacing it: a refused look must not replace it.
        Row("qx2 format writer adding to a document", AddFrame, {-3, -9}, nullptr,
            [](SFixture& f) {
                EXPECT_TRUE(WriteDocument(f.document));
                f.format = static_cast<CLxImageFormatQX2*>(
                    static_cast<CLxClass*>(LX_ConstructorForCLxImageFormatQX2("t", 1)));
            }),
    };
}

class RefusedFileCalls : public ::testing::TestWithParam<SWalkCase>
{
};

// Every block of each call: none asks for many.
constexpr uint64_t kEveryBlock = 1000;

TEST_P(RefusedFileCalls, FailLeavingTheFolderOrDoItAll)
{
    ExpectCleanWalk(GetParam(), kEveryBlock);
}

INSTANTIATE_TEST_SUITE_P(FileLayer, RefusedFileCalls, ::testing::ValuesIn(Rows()), CaseName);

} // namespace
