// The factories of JPEG 2000 readers and writers, each with its own format
// object for the life of the process.
#include <new>
#include <string>

#include "mul_imageformat/gnr_imageformat_jp2/LxImageFormatJP2.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2InputFile.h"
#include "mul_imageformat/gnr_imageformat_jp2/LxJP2OutputFile.h"
#include "w32_system/debugging/LxDiag.h"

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
    if (!path || !*path) {
        why = "no path was given";
        return nullptr;
    }
    try {
        return new CLxJP2InputFile(FactoryFormat(0), path);
    } catch (const CLxJP2ErrorException& e) {
        why = e.GetText();
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
    } catch (...) {
        why = "an unexpected error";
    }
    return nullptr;
}

ILxInputImageFile* LX_CreateJp2InputFile(const char16_t* path)
{
    std::string why;
    ILxInputImageFile* reader = LX_OpenJp2InputFile(path, why);
    if (!reader)
        LX_TRACE(u"JPEG 2000 document %s not opened: %hs", path ? path : u"", why.c_str());
    return reader;
}

ILxOutputImageFile* LX_CreateJp2OutputFile(const char16_t* path)
{
    if (!path || !*path)
        return nullptr;
    try {
        return new CLxJP2OutputFile(FactoryFormat(1), CLxStringW(path));
    } catch (...) {
        return nullptr;
    }
}
