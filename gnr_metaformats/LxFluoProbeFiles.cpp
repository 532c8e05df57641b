// Probes from user spectra files: the folder walk, the file reader and the
// line splitter. The walk and the reader run without the catalogue's lock
// (Init appends what they read); LoadFile runs under its caller's.
#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "gnr_metaformats/LxFluoProbeBase.h"
#include "gnr_metaformats/LxFluoProbeBaseVector.h"
#include "w32_system/LxFileAPI.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/memory/LxAlloc.h"

namespace
{

// Files of 4 GiB or more are refused.
constexpr uint64_t kMaxFileSize = uint64_t(1) << 32;

// Space, or any control character from tab to carriage return (tab, line feed, vertical tab, form
// feed, carriage return), the same set isspace has in the C locale.
bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Characters strtod may take as part of a number.
bool IsNumberChar(char c)
{
    // Letters, '(' ')' and '_' are taken too, so that runs such as "inf", "nan(...)" or a hex
    // "0x1p3" are copied whole; strtod_l then decides how much of the run is a number.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '+' || c == '-' || c == '(' || c == ')' || c == '_';
}

// Built once, on the first call, under the thread-safe rule for function-local statics, and never
// freed; strtod_l with it reads '.' as the decimal point whatever locale the process has set.
locale_t CLocale()
{
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// End of the field that starts at pos: the first ',' or line feed, or the end.
size_t FieldEnd(const char* line, size_t length, size_t pos)
{
    // A carriage return before the line feed stays in the last field; ReadNumber's run stops at
    // it, since it is not a number character.
    while (pos < length && line[pos] != ',' && line[pos] != '\n')
        ++pos;
    return pos;
}

// Reads fields at pos, each after a ',' but the first, into fields[first..
// first + count): the number read before an empty or missing one.
int ScanFields(const char* line, size_t length, size_t pos, int first, int count,
               const char* fields[4], size_t lengths[4])
{
    // Example: "1,2,,4" with count 4 reads fields 0 and 1, skips the ',' at index 3, finds field 2
    // empty and returns 2, so fields[2] and fields[3] keep what the caller put there.
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            if (pos >= length || line[pos] != ',')
                return k;
            ++pos;
        }
        const size_t end = FieldEnd(line, length, pos);
        // An empty field ends the scan, so the fields after it are not looked at even when they
        // hold text.
        if (end == pos)
            return k;
        fields[first + k] = line + pos;
        lengths[first + k] = end - pos;
        pos = end;
    }
    return count;
}

// A symbolic link: its folder is not searched.
bool IsSymbolicLink(const CLxStringW& path)
{
    struct stat st;
    // lstat does not follow the link, so a link to a folder is seen as a link; a failing lstat
    // counts as not a link.
    return lstat(LX_SystemPath(path.GetString()).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The folder with one closing separator.
CLxStringW FolderPrefix(const char16_t* folder)
{
    CLxStringW prefix(folder);
    const char16_t last = prefix.GetLastChar();
    if (last != u'/' && last != u'\\')
        prefix += u'/';
    return prefix;
}

// Points in file order; turned into a curve of kind-1 points in one step, so
// that a long file costs linear time.
struct SPointList {
    // wavelengths[i] and values[i] form one point; ParseSpectra pushes to both together, so the
    // two vectors always have the same length.
    std::vector<double> wavelengths;
    std::vector<double> values;

    int ToSpectrum(CLxOpticalFilterSpectrum& spectrum) const
    {
        // The spectrum is built from both arrays and the count; a count that comes back different
        // is read as refused memory (-3).
        const uint32_t n = uint32_t(wavelengths.size());
        CLxOpticalFilterSpectrum curve(wavelengths.data(), values.data(), n);
        if (curve.GetCount() != n)
            return -3;
        for (uint32_t i = 0; i < n; ++i)
            curve.pPoint[i].eType = SLxOFSpectrumPoint::eSptPoint;
        // The assignment is checked too: a spectrum whose count differs after the copy also gives
        // -3.
        spectrum = curve;
        return spectrum.GetCount() == n ? 0 : -3;
    }
};

} // namespace

// Example: "  532.5 nm" with length 10 skips two blanks, takes the run "532.5" (the space ends
// it), and strtod_l gives 532.5. "Exc" is a run of letters that strtod_l cannot start on, so the
// result is false.
bool CLxFluoProbeBaseVector::ReadNumber(const char* field, size_t length, double& value)
{
    size_t pos = 0;
    while (pos < length && IsBlank(field[pos]))
        ++pos;
    size_t end = pos;
    while (end < length && IsNumberChar(field[end]))
        ++end;
    if (end == pos)
        return false;
    // strtod_l needs a terminated copy; only the run a number can span, on
    // the stack when it is short.
    char shortCopy[64];
    std::string longCopy;
    const char* copy = shortCopy;
    // A run of up to 63 characters fits in shortCopy with its terminator. A longer run goes to a
    // std::string, whose std::bad_alloc reaches the caller; ParseSpectra catches it.
    if (end - pos < sizeof shortCopy) {
        std::memcpy(shortCopy, field + pos, end - pos);
        shortCopy[end - pos] = 0;
    } else {
        longCopy.assign(field + pos, end - pos);
        copy = longCopy.c_str();
    }
    char* stop = nullptr;
    const double v = strtod_l(copy, &stop, CLocale());
    // A stop at the copy's start means no number was read; infinity and NaN are refused too. On
    // false, value is left as it was.
    if (stop == copy || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// Every field is first set to empty at the line's start, so fields that are not read are never
// left unset. Examples: "400,0.5,500,0.8" gives 4; ",,500,0.8" and "400,,500,0.8" also give 4,
// with the excitation fields empty; "400" gives 1.
int CLxFluoProbeBase::ReadLine(const char* line, size_t length, const char* fields[4],
                               size_t lengths[4])
{
    for (int k = 0; k < 4; ++k) {
        fields[k] = line;
        lengths[k] = 0;
    }
    // An empty remainder gives -1, which ParseSpectra takes as the end of the text.
    if (length == 0)
        return -1;
    const int n = ScanFields(line, length, 0, 0, 4, fields, lengths);
    if (n == 0) {
        // ",,a,b": an emission point only.
        if (length >= 2 && line[0] == ',' && line[1] == ',' &&
            ScanFields(line, length, 2, 2, 2, fields, lengths) == 2)
            return 4;
        // The failed scan may already have written field 2, so both emission fields are reset
        // before returning 0.
        fields[2] = fields[3] = line;
        lengths[2] = lengths[3] = 0;
        return 0;
    }
    if (n == 1) {
        // "a,,b,c": the excitation value is missing; the emission point stays.
        const size_t pos = lengths[0];
        if (pos + 1 < length && line[pos] == ',' && line[pos + 1] == ',' &&
            ScanFields(line, length, pos + 2, 2, 2, fields, lengths) == 2)
            return 4;
        fields[2] = fields[3] = line;
        lengths[2] = lengths[3] = 0;
        // One field only: ParseSpectra stops at this line, as it does for 0 and -1.
        return 1;
    }
    return n;
}

// Each line is split by ReadLine. Fields 0 and 1 give an excitation point when both read as
// numbers; fields 2 and 3 give an emission point only when all four fields are present. The parse
// moves past the line feed. Example: "Wl,Exc,Wl,Em\n400,0.1,500,0.2\n" skips the header, since
// "Wl" is no number, and adds one point to each curve; an empty last line then ends the loop.
int CLxFluoProbeBaseVector::ParseSpectra(const char* text, size_t length,
                                         CLxOpticalFilterSpectrum& excitation,
                                         CLxOpticalFilterSpectrum& emission)
{
    SPointList exc, ems;
    try {
        size_t pos = 0;
        for (;;) {
            const char* fields[4];
            size_t lengths[4];
            const int n = ReadLine(text + pos, length - pos, fields, lengths);
            if (n <= 1)
                break;
            double wavelength = 0.0, value = 0.0;
            if (ReadNumber(fields[0], lengths[0], wavelength) &&
                ReadNumber(fields[1], lengths[1], value)) {
                exc.wavelengths.push_back(wavelength);
                exc.values.push_back(value);
            }
            if (n == 4 && ReadNumber(fields[2], lengths[2], wavelength) &&
                ReadNumber(fields[3], lengths[3], value)) {
                ems.wavelengths.push_back(wavelength);
                ems.values.push_back(value);
            }
            // A line without a line feed is the text's last line, so the loop ends after it.
            const void* feed = std::memchr(text + pos, '\n', length - pos);
            if (!feed)
                break;
            pos = size_t(static_cast<const char*>(feed) - text) + 1;
        }
    } catch (const std::bad_alloc&) {
        // A refused push_back or number copy gives -3 before either output has been touched.
        return -3;
    }
    // Both curves need at least one point; otherwise -4, and neither output is changed.
    if (exc.wavelengths.empty() || ems.wavelengths.empty())
        return -4;
    // Excitation is written first, so when only the emission conversion fails, excitation already
    // holds the new points.
    const int res = exc.ToSpectrum(excitation);
    return res != 0 ? res : ems.ToSpectrum(emission);
}

// Example: u"dyes\\Red#2.csv" is cut after the last separator to "Red#2.csv", its extension is
// dropped at dot index 5 to give "Red#2", and it becomes "Red/2"; ".hidden" has its dot at index 0
// and stays whole.
CLxStringW CLxFluoProbeBaseVector::ProbeName(const char16_t* path)
{
    CLxStringW name(path);
    // The larger index is the later separator of either kind; with neither present, both searches
    // are negative and the path stays whole.
    const int cut = std::max(name.ReverseFind(u'\\'), name.ReverseFind(u'/'));
    if (cut >= 0)
        name = name.Mid(cut + 1);
    const int dot = name.ReverseFind(u'.');
    if (dot > 0)
        name.TruncateAt(dot);
    name.Replace(u"#", u"/");
    return name;
}

// The file is opened, sized, read whole into one heap block, closed and then parsed. Any failure
// up to the parse returns its status with item untouched. The colour is white unless GetRGBColor
// of the emission curve succeeds.
int LX_FluoProbeReadFile(const char16_t* path, CLxFluoProbeBaseItem& item)
{
    LX_HFILE file = LX_INVALID_HFILE;
    int res = LX_OpenFile(path, LX_FILE_READ, LX_FILE_SHARE_READ | LX_FILE_SHARE_WRITE,
                          LX_INVALID_HFILE, &file);
    if (res != 0)
        return res;
    uint64_t size = 0;
    res = LX_GetFileSize(file, &size);
    char* text = nullptr;
    uint32_t bytes = 0;
    // An empty file and one of 4 GiB or more both give -3; the cap also keeps the size inside the
    // uint32_t read length.
    if (res == 0 && (size == 0 || size >= kMaxFileSize))
        res = -3;
    if (res == 0 && !(text = static_cast<char*>(CLxAlloc::Alloc(0, size_t(size)))))
        res = -3;
    if (res == 0)
        res = LX_ReadFile(file, text, uint32_t(size), &bytes, nullptr);
    // The handle is closed on every path that opened it, before parsing starts.
    LX_CloseFile(file);

    CLxOpticalFilterSpectrum excitation, emission;
    if (res == 0)
        res = CLxFluoProbeBaseVector::ParseSpectra(text, bytes, excitation, emission);
    CLxAlloc::Free(text);
    if (res != 0)
        return res;

    const CLxStringW name = CLxFluoProbeBaseVector::ProbeName(path);
    uint32_t color = 0xFFFFFF;
    uint32_t emissionColor = 0;
    if (emission.GetRGBColor(emissionColor) == 0)
        color = emissionColor;
    item.sProbe = CLxFluorescentProbe(name, color, excitation, emission);
    // Copied spectra whose counts differ from the parsed ones are taken as refused memory;
    // item.sProbe has already been replaced by then.
    if (item.sProbe.m_ExcitationSpectrum.GetCount() != excitation.GetCount() ||
        item.sProbe.m_EmissionSpectrum.GetCount() != emission.GetCount())
        return -3;
    // The abbreviation is the probe name, copied into the 64-wide buffer; files always get group
    // 0.
    name.CopyToBufferW(item.szAbbrev, 64);
    item.uiGroup = 0;
    return 0;
}

// -4 without a catalogue or without a path. A path already in aLoadedPaths returns 0 without
// reading the file. Otherwise the file is read into a one-entry list, which is handed with its
// path to Append.
int CLxFluoProbeBase::LoadFile(const char16_t* path)
{
    CLxFluoProbeBaseVector* v = m_sVector;
    if (!v || !path)
        return -4;
    // Paths are compared as exact strings, so another spelling of the same file is read again.
    if (v->aLoadedPaths.count(path))
        return 0; // appended by an earlier Init
    std::vector<CLxFluoProbeBaseVector::SFile> files(1);
    files[0].path = path;
    const int res = LX_FluoProbeReadFile(path, files[0].item);
    return res != 0 ? res : v->Append(files);
}

// Recursive walk: "." and ".." are skipped, subfolders that are not symbolic links are entered,
// and the nested call's result is not checked. A file is kept only when its path is not in loaded
// and it reads without error, so the return is 0 even when files were passed over.
int LX_FluoProbeFindFiles(const char16_t* folder, const std::set<std::u16string>& loaded,
                          std::vector<CLxFluoProbeBaseVector::SFile>& files)
{
    int res = LX_AccessFile(folder, 0);
    if (res != 0)
        return res;
    const CLxStringW prefix = FolderPrefix(folder);
    LX_HFIND search = nullptr;
    SLxFindData record = {};
    // The pattern is the prefix plus "*", matching every entry of the folder.
    res = LX_FindFileFirst((prefix + u"*").GetString(), &search, &record);
    if (res != 0)
        return res;
    do {
        const CLxStringW name(record.wsFileName);
        if (name == u"." || name == u"..")
            continue;
        const CLxStringW path = prefix + name;
        if (record.bDirectory) {
            if (!IsSymbolicLink(path))
                LX_FluoProbeFindFiles(path.GetString(), loaded, files);
            continue;
        }
        try {
            CLxFluoProbeBaseVector::SFile file;
            file.path = path.GetString();
            // A loaded path is skipped before any reading, and a file that fails to read is
            // skipped without ending the walk.
            if (loaded.count(file.path) || LX_FluoProbeReadFile(path.GetString(), file.item) != 0)
                continue;
            files.push_back(file);
        } catch (const std::bad_alloc&) {
            // passed over, as a file that cannot be read
        }
    } while (LX_FindFileNext(search, &record) == 0);
    // The loop ends at the first non-zero return of LX_FindFileNext, whatever its reason.
    LX_FindFileClose(search);
    return 0;
}
