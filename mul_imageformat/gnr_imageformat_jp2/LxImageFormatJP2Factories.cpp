// The factories of JPEG 2000 readers and writers, each with its own format
// object for the life of the process.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"
#include "w32_system/LxFileInternal.h"
#include "w32_system/LxPathLock.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/debugging/LxErrnoText.h"

namespace
{

// Never released: readers and writers point to it without a reference.
CLxImageFormatJP2* FactoryFormat(int which)
{
    static CLxImageFormatJP2* const formats[2] = {new CLxImageFormatJP2(), new CLxImageFormatJP2()};
    return formats[which];
}

} // namespace

ILxInputImageFile* LX_OpenJp2InputFile(const char16_t* path, std::string& why)
{
    why.clear();
    // Static texts: a refused block does not keep them from the caller.
    const char* failed = nullptr;
    try {
        if (!path || !*path) {
            why = "no path was given";
            return nullptr;
        }
        // As the QX2 reader's open: what a writer left goes first.
        LX_TidyPathForReader(path);
        why = LX_WhyNotDocumentFile(path);
        if (!why.empty())
            return nullptr;
        return new CLxJP2InputFile(FactoryFormat(0), path);
    } catch (const CLxJP2ErrorException& e) {
        try {
            why = e.GetText();
        } catch (const std::bad_alloc&) {
            why.clear();
        }
        return nullptr;
    } catch (const std::bad_alloc&) {
        failed = "not enough memory";
    } catch (...) {
        failed = "an unexpected error";
    }
    try {
        why = failed;
    } catch (const std::bad_alloc&) {
        why.clear();
    }
    return nullptr;
}

ILxInputImageFile* LX_CreateJp2InputFile(const char16_t* path)
{
    std::string why;
    ILxInputImageFile* reader = LX_OpenJp2InputFile(path, why);
    if (!reader)
        LX_TRACE(u"JPEG 2000 document %s not opened: %hs", path ? path : u"",
                 why.empty() ? "not enough memory" : why.c_str());
    return reader;
}

namespace
{

// The writer makes its file only at the first frame: a path it could never
// write is refused now, with the reason in the log.
bool Writable(const char16_t* path)
{
    const std::string system = LX_SystemPath(path);
    struct stat st = {};
    const char* refused = nullptr;
    if (stat(system.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            refused = "it is not a regular file";
        else if (access(system.c_str(), W_OK) != 0)
            refused = LX_ErrnoText(errno);
    } else if (errno != ENOENT) {
        refused = LX_ErrnoText(errno);
    } else {
        const size_t slash = system.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : system.substr(0, slash);
        if (access(folder.c_str(), W_OK | X_OK) != 0)
            refused = LX_ErrnoText(errno);
    }
    if (refused)
        LX_TRACE(u"LX_CreateJp2OutputFile: %s cannot be written (%S).", path, refused);
    return !refused;
}

} // namespace

ILxOutputImageFile* LX_CreateJp2OutputFile(const char16_t* path)
{
    if (!path || !*path) {
        LX_TRACE(u"LX_CreateJp2OutputFile: not opened: no path was given.");
        return nullptr;
    }
    try {
        if (!Writable(path))
            return nullptr;
        // A path refused its storage would make a writer of no file.
        const CLxStringW wide(path);
        if (wide.IsEmpty())
            throw std::bad_alloc();
        return new CLxJP2OutputFile(FactoryFormat(1), wide);
    } catch (const std::bad_alloc&) {
        LX_TRACE(u"LX_CreateJp2OutputFile: %s not opened: not enough memory.", path);
    } catch (...) {
        LX_TRACE(u"LX_CreateJp2OutputFile: %s not opened: an unexpected error.", path);
    }
    return nullptr;
}
