#include "mul_imageformat/gnr_imageformat_jp2/codec/LxJP2CodecInternal.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "mul_imageformat/gnr_imageformat_jp2/LxJP2Error.h"

namespace
{

void OnError(const char* message, void* client)
{
    auto* errors = static_cast<jp2_codec_errors*>(client);
    if (!errors || errors->have || !message)
        return;
    size_t n = strnlen(message, sizeof errors->text - 1);
    // The library ends its messages with a line break.
    while (n && (message[n - 1] == '\n' || message[n - 1] == '\r'))
        --n;
    memcpy(errors->text, message, n);
    errors->text[n] = 0;
    errors->have = true;
}

void OnWarning(const char*, void*) {}

bool SaysMemory(const char* text)
{
    static const char kWord[] = "memory";
    for (const char* p = text; *p; ++p) {
        size_t n = 0;
        while (kWord[n] && tolower(static_cast<unsigned char>(p[n])) == kWord[n])
            ++n;
        if (!kWord[n])
            return true;
    }
    return false;
}

} // namespace

void jp2_codec_errors::Install(opj_codec_t* codec)
{
    opj_set_error_handler(codec, OnError, this);
    opj_set_warning_handler(codec, OnWarning, this);
    opj_set_info_handler(codec, OnWarning, this);
    errno = 0;
}

void jp2_codec_errors::Clear()
{
    text[0] = 0;
    have = false;
    errno = 0;
}

bool jp2_codec_errors::OutOfMemory() const
{
    return errno == ENOMEM || (have && SaysMemory(text));
}

void jp2_codec_errors::Check(OPJ_BOOL ok, const char* fallback)
{
    // An error-level notice after which the library went on ("... Skip the
    // MCT step.") is no failure: a later failure gets its own reason.
    if (ok) {
        Clear();
        return;
    }
    throw CLxJP2ErrorException(have && text[0] ? text : fallback, OutOfMemory() ? -3 : -9);
}
