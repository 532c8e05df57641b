// Every refusal a caller sees leaves a log record naming the file (and the
// frame, where there is one) and why: writers that do not open (a folder,
// a file another writer holds, a read-only file system, a file of another
// kind to add to) and frames that cannot be read (a damaged QX2 frame, a
// JPEG 2000 codestream unlike the first).
#include <algorithm>
#include <fstream>

#include "sweep_documents.h"
#include "w32_system/debugging/log_sandbox.h"

using namespace lxsweep;

namespace
{

// The offset of the first occurrence of text in bytes at or after from.
size_t Find(const std::vector<uint8_t>& bytes, const std::string& text, size_t from = 0)
{
    const std::vector<uint8_t> needle(text.begin(), text.end());
    const auto at = std::search(bytes.begin() + std::ptrdiff_t(from), bytes.end(), needle.begin(),
                                needle.end());
    return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
}

void Put(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool OpensQx2Writer(const fs::path& path, bool append)
{
    ILxOutputImageFile* out = LX_CreateQx2OutputFile(U16(path.string().c_str()).c_str(), append);
    if (!out)
        return false;
    out->AddRef();
    out->Release();
    return true;
}

// Frame 1 of the document at path read through its format's reader: its
// status.
int ReadFrame1(const fs::path& path, bool jp2)
{
    const std::u16string wide = U16(path.string().c_str());
    ILxInputImageFile* in =
        jp2 ? LX_CreateJp2InputFile(wide.c_str()) : LX_CreateQx2InputFile(wide.c_str());
    if (!in)
        return 1;
    in->AddRef();
    std::vector<uint8_t> frame(size_t(kRowBytes) * kHeight);
    const int rc = in->GetImageData(1, frame.data(), 0, 0);
    in->Release();
    return rc;
}

struct SRefusal {
    const char* name;
    // Lays out the folder and makes the refused call: true when it
    // succeeded; path is the file the record must name.
    std::function<bool(const fs::path& folder, fs::path* path)> act;
    const char* why; // what the record says of the cause
};

const SRefusal kRefusals[] = {
    {"QX2 writer on a folder",
     [](const fs::path& folder, fs::path* path) {
         *path = folder / "cells.qx2";
         fs::create_directory(*path);
         return OpensQx2Writer(*path, false);
     },
     "Is a directory"},
    {"QX2 writer on a file another writer holds",
     [](const fs::path& folder, fs::path* path) {
         *path = folder / "cells.qx2";
         ILxOutputImageFile* first =
             LX_CreateQx2OutputFile(U16(path->string().c_str()).c_str(), false);
         if (!first)
             return true;
         first->AddRef();
         const bool second = OpensQx2Writer(*path, false);
         first->Release();
         return second;
     },
     "another writer holds it"},
    {"QX2 writer on a read-only file system",
     [](const fs::path& folder, fs::path* path) {
         *path = folder / "cells.qx2";
         lxfault::Arm(folder.string(), {lxfault::EMode::eReadOnlyFrom, 1, EROFS});
         const bool opened = OpensQx2Writer(*path, false);
         lxfault::Disarm();
         return opened;
     },
     "Read-only file system"},
    {"QX2 append to a file that is no QX2 document",
     [](const fs::path& folder, fs::path* path) {
         *path = folder / "notes.qx2";
         Put(*path, std::vector<uint8_t>(5000, 'x'));
         return OpensQx2Writer(*path, true);
     },
     "QX2"},
    {"copy over a document on a read-only file system",
     [](const fs::path& folder, fs::path* path) {
         *path = folder / "doc.qx2";
         CopyInto(Start().oldQx2, *path);
         SOpenDocument source(Start().source);
         lxfault::Arm(folder.string(), {lxfault::EMode::eReadOnlyFrom, 1, EROFS});
         IJp2OutputFile* out = CreateJp2OutputFile(U16(path->string().c_str()).c_str(), source.p);
         lxfault::Disarm();
         if (out)
             out->Release();
         return out != nullptr;
     },
     "Read-only file system"},
    {"damaged QX2 frame",
     [](const fs::path& folder, fs::path* path) {
         *path = folder / "doc.qx2";
         std::vector<uint8_t> bytes = Bytes(Start().oldQx2);
         const size_t chunk = Find(bytes, "ImageDataSeq|1!");
         if (chunk == std::string::npos)
             return true;
         // Past the name and the frame's time: the start of its zlib stream.
         for (size_t i = chunk + 15 + 8; i < chunk + 15 + 40; ++i)
             bytes[i] ^= 0x5A;
         Put(*path, bytes);
         return ReadFrame1(*path, false) == 0;
     },
     "frame 1"},
    {"JPEG 2000 codestream unlike the first",
     [](const fs::path& folder, fs::path* path) {
         *path = folder / "doc.jp2";
         std::vector<uint8_t> bytes = Bytes(Start().oldJp2);
         // Every codestream's SIZ but the first: its width one more.
         const std::string marker("\xFF\x4F\xFF\x51", 4);
         const size_t first = Find(bytes, marker);
         if (first == std::string::npos)
             return true;
         for (size_t at = Find(bytes, marker, first + 4); at != std::string::npos;
              at = Find(bytes, marker, at + 4))
             bytes[at + 4 + 2 + 2 + 3] += 1; // SOC, SIZ, Lsiz, Rsiz, Xsiz's last byte
         Put(*path, bytes);
         return ReadFrame1(*path, true) == 0;
     },
     "Frame 1"},
};

} // namespace

TEST(RefusalLogRecords, NameTheFileAndWhy)
{
    ASSERT_TRUE(Start().ok);
    for (const SRefusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        ScopedTempDir folder;
        fs::path path;
        LogSandbox log;
        EXPECT_FALSE(r.act(folder.path(), &path));
        const std::string text = log.logText();
        EXPECT_NE(std::string::npos, text.find(path.string())) << text;
        EXPECT_NE(std::string::npos, text.find(r.why)) << text;
    }
}
