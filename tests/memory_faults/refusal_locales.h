// The process locales the refusal walks run in: the C locale and locales
// with their own names, marks and message catalogues of the C library. The
// build tree holds them (tests/make_locales.cmake, in the folder CTest
// names in LXTEST_LOCALE_DIR); else the machine's own are taken.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lxblocks
{

inline const char* const kWalkLocales[] = {"C", "de_DE", "fr_FR", "ja_JP"};

// The locale's folder in the build tree, or empty.
inline std::string BuiltLocale(const std::string& name)
{
    const char* folder = getenv("LXTEST_LOCALE_DIR");
    std::error_code ec;
    if (!folder || !std::filesystem::exists(std::string(folder) + "/" + name + ".UTF-8", ec))
        return {};
    return folder;
}

// Whether the locale can be had, asked without switching to it (the
// process keeps what a switch loads).
inline bool HaveLocale(const std::string& name)
{
    std::error_code ec;
    return name == "C" || !BuiltLocale(name).empty() ||
           std::filesystem::exists("/usr/lib/locale/" + name + ".utf8", ec);
}

// Switches every category of the process to the locale (UTF-8); false when
// it cannot be had. Meant for a walk's child, which ends soon after.
inline bool UseLocale(const std::string& name)
{
    if (name == "C")
        return setlocale(LC_ALL, "C") != nullptr;
    const std::string folder = BuiltLocale(name);
    if (!folder.empty())
        setenv("LOCPATH", folder.c_str(), 1);
    return setlocale(LC_ALL, (name + ".UTF-8").c_str()) != nullptr;
}

} // namespace lxblocks
