// Memory figures, the document-size test and the system's version record.
#include "w32_system/LxSysInfo.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "w32_system/LxMemoryFigures.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxLogFile.h"

namespace
{

// Any size above this many bytes counts as exceeding memory in LX_DocumentExceedsMemory, whatever
// the figures say.
constexpr uint64_t kLargestDocument = 1000000000;
// The user address space of x86-64 with 4-level page tables.
constexpr uint64_t kUserAddressSpace = 0x7FFFFFFFF000ull;

// The system has no other version record to give; callers test the family.
constexpr OSVERSIONINFOW kOSVersion = {sizeof(OSVERSIONINFOW), 10, 0, 0, 2, {}};
static_assert(sizeof(OSVERSIONINFOW) == 276, "the record's size is part of its interface");

// Empty when it cannot be read, or held: its figures are then unknown (0).
std::string readProcFile(const char* path)
{
    std::string text;
    // The "e" in the mode sets close-on-exec on the stream. The loop appends 4096-byte chunks
    // until fread returns 0, so the file's reported size is never consulted.
    if (FILE* f = fopen(path, "re")) {
        char chunk[4096];
        size_t n;
        try {
            while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
                text.append(chunk, n);
        } catch (const std::bad_alloc&) {
            // A partly read text is discarded as well, so no field is taken from a truncated file.
            text = std::string();
        }
        fclose(f);
    }
    return text;
}

uint64_t procField(const std::string& text, const char* name)
{
    uint64_t value = 0;
    // A return of 0 covers both a missing field and one that LX_ProcField could not parse.
    return LX_ProcField(text, name, &value) ? value : 0;
}

uint64_t addressSpaceLimit()
{
    struct rlimit limit;
    // A failed getrlimit call and an unlimited soft limit both fall back to the whole user address
    // space.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return uint64_t(limit.rlim_cur);
    return kUserAddressSpace;
}

// Every version test reads this one record (major 10, minor 0, platform 2). Of the tests below,
// only IsWinNT can return true.
bool versionIs(uint32_t platform, uint32_t major, uint32_t minor)
{
    return kOSVersion.dwPlatformId == platform && kOSVersion.dwMajorVersion == major &&
           kOSVersion.dwMinorVersion == minor;
}

} // namespace

bool LX_ProcField(const std::string& text, const char* name, uint64_t* value)
{
    // The key is matched only at the start of a line, and the first matching line wins. For
    // example, "MemAvailable:    8000 kB" yields 8000 * 1024 = 8192000.
    const std::string key = std::string(name) + ":";
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(at, key.size(), key) == 0) {
            const char* digits = text.c_str() + at + key.size();
            char* rest;
            // strtoull skips the spaces after the colon. A line with no digits there returns false
            // rather than searching further lines.
            unsigned long long number = strtoull(digits, &rest, 10);
            if (rest == digits)
                return false;
            while (*rest == ' ' || *rest == '\t')
                ++rest;
            *value = strncmp(rest, "kB", 2) == 0 ? number * 1024 : number;
            return true;
        }
        // On the last line without a newline, end equals the size, so at moves past it and the
        // loop ends.
        at = end + 1;
    }
    return false;
}

SLxMemoryFigures LX_ReadMemoryFigures()
{
    const std::string meminfo = readProcFile("/proc/meminfo");
    const std::string status = readProcFile("/proc/self/status");
    // Zero-initialised, so any field that cannot be read stays 0.
    SLxMemoryFigures f{};
    f.ui64TotalPhysical = procField(meminfo, "MemTotal");
    f.ui64AvailablePhysical = procField(meminfo, "MemAvailable");
    f.ui64TotalSwap = procField(meminfo, "SwapTotal");
    f.ui64AvailableSwap = procField(meminfo, "SwapFree");
    f.ui64TotalVirtual = addressSpaceLimit();
    const uint64_t mapped = procField(status, "VmSize");
    // The result is floored at 0. For example, a 4 GiB limit with 5 GiB mapped gives 0 instead of
    // wrapping around.
    f.ui64AvailableVirtual = mapped < f.ui64TotalVirtual ? f.ui64TotalVirtual - mapped : 0;
    // Resident pages plus pages swapped out.
    f.ui64ProcessUsed = procField(status, "VmRSS") + procField(status, "VmSwap");
    return f;
}

uint64_t LX_MemoryLimit(const SLxMemoryFigures& figures)
{
    return figures.ui64TotalPhysical + figures.ui64TotalSwap;
}

bool LX_DocumentExceedsMemory(uint64_t size, const SLxMemoryFigures& figures, uint64_t* excess)
{
    uint64_t over = 0;
    bool exceeds;
    // This size test ignores current use. For example, with 1 GiB physical, a 600 MiB document
    // exceeds because it is over half, and excess stays 0.
    if (size > kLargestDocument || size > figures.ui64TotalPhysical / 2) {
        exceeds = true;
    } else {
        // The threshold is 75% of physical plus swap. For example, 16 GiB physical and no swap
        // gives 12 GiB, and a process using 13 GiB exceeds by 1 GiB.
        const uint64_t threshold = uint64_t(0.75 * double(LX_MemoryLimit(figures)));
        exceeds = figures.ui64ProcessUsed > threshold;
        if (exceeds)
            over = figures.ui64ProcessUsed - threshold;
    }
    if (excess)
        *excess = over;
    return exceeds;
}

int LX_GetMemoryStatus(uint64_t* totalPhysical, uint64_t* availablePhysical, uint64_t* totalVirtual,
                       uint64_t* availableVirtual, uint64_t* totalPageFile,
                       uint64_t* availablePageFile)
{
    const SLxMemoryFigures f = LX_ReadMemoryFigures();
    const struct {
        uint64_t* out;
        uint64_t value;
    } fields[] = {
        {totalPhysical, f.ui64TotalPhysical}, {availablePhysical, f.ui64AvailablePhysical},
        {totalVirtual, f.ui64TotalVirtual},   {availableVirtual, f.ui64AvailableVirtual},
        {totalPageFile, f.ui64TotalSwap},     {availablePageFile, f.ui64AvailableSwap},
    };
    // Null outputs are skipped, and the figures are read afresh on each call.
    for (const auto& field : fields)
        if (field.out)
            *field.out = field.value;
    return 0;
}

bool LX_CheckSingleDocumentSizeOverflow(uint64_t size, uint64_t* excess, bool trace)
{
    const SLxMemoryFigures f = LX_ReadMemoryFigures();
    // Tracing happens only when the caller asks for it and the log runs at its detail level.
    if (trace && CLxLogFile::Detail()) {
        LX_TRACE(u"Physical Memory: %I64u (%I64u)", f.ui64TotalPhysical, f.ui64AvailablePhysical);
        LX_TRACE(u"Virtual Memory: %I64u (%I64u)", f.ui64TotalVirtual, f.ui64AvailableVirtual);
        LX_TRACE(u"Page File: %I64u (%I64u)", f.ui64TotalSwap, f.ui64AvailableSwap);
        LX_TRACE(u"%I64u", LX_MemoryLimit(f));
    }
    return LX_DocumentExceedsMemory(size, f, excess);
}

bool CLxWinVersion::IsWin95()
{
    return versionIs(1, 4, 0);
}

bool CLxWinVersion::IsWin98()
{
    return versionIs(1, 4, 10);
}

bool CLxWinVersion::IsWinME()
{
    return versionIs(1, 4, 90);
}

bool CLxWinVersion::IsWin35()
{
    return versionIs(2, 3, 51);
}

bool CLxWinVersion::IsWin40()
{
    return versionIs(2, 4, 0);
}

bool CLxWinVersion::IsWin2k()
{
    return versionIs(2, 5, 0);
}

bool CLxWinVersion::IsWinXP()
{
    return versionIs(2, 5, 1);
}

bool CLxWinVersion::IsWinNT()
{
    return kOSVersion.dwPlatformId == 2;
}

void CLxWinVersion::GetOSVersionInfo(OSVERSIONINFOW& info)
{
    info = kOSVersion;
}
