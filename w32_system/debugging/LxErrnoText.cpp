/*
 * Maps an errno value to its untranslated description, or a fixed fallback.
 */
#include "w32_system/debugging/LxErrnoText.h"

#include <cstring>

const char* LX_ErrnoText(int code) noexcept
{
    const char* text = strerrordesc_np(code);
    return text ? text : "Unknown error";
}
