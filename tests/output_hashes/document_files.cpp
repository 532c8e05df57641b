/*
 * Helpers for the document families: reading, copying and hashing files, with absolute times cut
 * out so the hashes repeat from run to run, managing a temporary folder, and hashing everything a
 * document opened by CreateJp2InputFile reports. FileBytesWithoutClock runs CutClock on a copy of
 * the file and, only if something was cut, builds its result from the cut text of the XML boxes.
 * HashDocument asks for every image index up to one past the last, and the answer to each call
 * goes into the hash.
 */
#include "document_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "gnr_vu2ziz/LxJp2InputFile.h"

namespace ohash
{

std::u16string Wide(const std::string& s)
{
    // Each char becomes a char16_t of the same value, so only ASCII text converts correctly.
    return std::u16string(s.begin(), s.end());
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The file's bytes, or, where it holds the clock, its XML boxes without
// it: a JPEG 2000 copy of a document that lacks frames stores the time of
// the copy, as text, as the absolute time of the frames it lacks, which no
// two runs share (and whose length moves every box after it). The pixels of
// such a file are hashed as read back. Every frame written here has the
// absolute time kFixedTime.
extern const char kFixedTime[] = "2460000.25";

namespace
{

// Cuts every absolute time other than kFixedTime out of the text.
bool CutClock(std::vector<uint8_t>& bytes)
{
    static const std::string key = "dTimeAbsolute runtype=\"double\" value=\"";
    bool cut = false;
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), key.begin(), key.end())) != bytes.end();) {
        // Once the key is found, the value between its opening quote and the next quote is
        // compared with kFixedTime.
        at += key.size();
        const auto end = std::find(at, bytes.end(), uint8_t('"'));
        if (std::string(at, end) != kFixedTime) {
            // An empty value="" is left in place of the time; erase returns the position of the
            // closing quote, so the search resumes after the cut.
            at = bytes.erase(at, end);
            cut = true;
        } else {
            at = end;
        }
    }
    return cut;
}

} // namespace

std::vector<uint8_t> FileBytesWithoutClock(const std::string& path)
{
    const std::vector<uint8_t> bytes = FileBytes(path);
    std::vector<uint8_t> cut = bytes;
    // When no time was cut, the result is the raw bytes.
    if (!CutClock(cut))
        return bytes;
    const std::string marker = "clock";
    // The result starts with the text clock, followed by the cut text of each XML box in file
    // order; none of the file's other bytes are kept.
    std::vector<uint8_t> boxes(marker.begin(), marker.end());
    static const std::string type = "xml ";
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), type.begin(), type.end())) != bytes.end(); ++at) {
        if (at - bytes.begin() < 4)
            continue;
        // The four bytes before the type hold the box length, most significant byte first,
        // counting the 8 bytes of length and type.
        const uint32_t length = uint32_t(at[-4]) << 24 | uint32_t(at[-3]) << 16 |
                                uint32_t(at[-2]) << 8 | uint32_t(at[-1]);
        // A box of length 20 yields text from 4 to 16 bytes past the type: 12 bytes. A length
        // below 8, or one that runs past the end of the file, skips the match.
        if (length < 8 || length - 4 > size_t(bytes.end() - at))
            continue;
        std::vector<uint8_t> text(at + 4, at + (length - 4));
        CutClock(text);
        boxes.insert(boxes.end(), text.begin(), text.end());
    }
    return boxes;
}

void CopyFile(const std::string& from, const std::string& to)
{
    const std::vector<uint8_t> bytes = FileBytes(from);
    std::ofstream out(to, std::ios::binary);
    // A source that cannot be read gives an empty target file.
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string MakeTemporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    // Uses /tmp when TMPDIR is unset or empty.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/output_hashes-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp replaces the XXXXXX of the writable copy in place; on failure the result is an empty
    // string.
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

// Files of the folder left under a temporary name by a replace.
uint32_t PartialFiles(const std::string& dir)
{
    uint32_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            n += std::strstr(e->d_name, ".partial-") != nullptr;
        closedir(d);
    }
    return n;
}

// Removes the files of the folder.
void ClearFolder(const std::string& dir)
{
    // All names are gathered before anything is removed, so the folder is not changed while it is
    // being read.
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    for (const std::string& name : names)
        std::remove(name.c_str());
}

void HashDocument(Family& f, const std::string& path)
{
    const std::u16string wpath = Wide(path);
    IJp2InputFile* doc = CreateJp2InputFile(wpath.c_str());
    f.Value(uint8_t(doc != nullptr));
    if (!doc)
        return;
    const uint32_t images = doc->GetImageCount(), loops = doc->GetLoopCount();
    f.Value(images);
    f.Value(loops);
    // coords[l] is 1 when l + 1 < loops: with two loops, coords is {1, 0, 0}.
    std::vector<uint32_t> coords(loops + 1, 0);
    // The loop runs to loops inclusive, one past the last loop index, and index images is likewise
    // one past the last image.
    for (uint32_t l = 0; l <= loops; ++l) {
        f.Value(doc->GetLoopType(l));
        f.Value(doc->GetLoopSize(l));
        coords[l] = l + 1 < loops ? 1 : 0;
    }
    f.Value(doc->GetSeqIndex(coords.data()));
    for (uint32_t seq = 0; seq <= images; ++seq) {
        uint32_t w = 0, wb = 0, h = 0, c = 0, b = 0;
        const bool info = doc->GetImageInfo(seq, &w, &wb, &h, &c, &b);
        f.Value(uint8_t(info));
        const uint32_t values[5] = {w, wb, h, c, b};
        f.Bytes(values, sizeof values);
        // The buffer size comes from the reported width in bytes and height (zero when the info
        // call fails); its 16 spare bytes and 0xCD fill make bytes that GetImage leaves unwritten
        // show in the hash.
        std::vector<uint8_t> image(size_t(wb) * h + 16, 0xCD);
        f.Value(uint8_t(doc->GetImage(seq, image.data())));
        f.Vector(image);
        // The outputs start from fixed values (-1, colors 1, 2, 3, modality 99), so outputs a call
        // leaves unset hash the same way in every run.
        double t = -1, x = -1, y = -1, z = -1, wl = -1, cal = -1, aspect = -1, mag = -1, na = -1,
               ri = -1;
        char16_t name[64] = {}, objective[64] = {};
        uint8_t r = 1, g = 2, bl = 3;
        uint32_t modality = 99;
        f.Value(uint8_t(doc->GetTime(seq, &t)));
        f.Value(uint8_t(doc->GetPosition(seq, &x, &y, &z)));
        // The limit of 63 leaves at least the last of the 64 zeroed characters as a terminator.
        f.Value(uint8_t(doc->GetWavelength(seq, &wl, name, 63, &r, &g, &bl)));
        f.Value(uint8_t(doc->GetCalibration(seq, &cal, &aspect)));
        f.Value(uint8_t(doc->GetObjective(seq, objective, 63, &mag, &na, &ri)));
        f.Value(uint8_t(doc->GetModality(seq, &modality)));
        const double numbers[] = {t, x, y, z, wl, cal, aspect, mag, na, ri};
        f.Bytes(numbers, sizeof numbers);
        f.Text(name, 64);
        f.Text(objective, 64);
        const uint8_t rgb[3] = {r, g, bl};
        f.Bytes(rgb, 3);
        f.Value(modality);
    }
    f.Value(doc->Release());
}

} // namespace ohash
