// How a name given for an INI file becomes its path, and which part of a module path is its
// folder. Pure functions of the text and a path style, so that the rules of every platform can
// be checked on any platform; the manager passes the native style.
#pragma once

#include <cwchar>
#include <string>

#include "rules/PathRules.h"

namespace TarvoSDK {
namespace config {

// Windows: separator backslash; POSIX: separator slash.
using PathStyle = Util::pathrules::Style;

inline PathStyle NativePathStyle() {
    return Util::pathrules::NativeStyle();
}

inline wchar_t SeparatorOf(PathStyle style) {
    return Util::pathrules::PreferredSeparator(style);
}

// The ending that every INI file name gets unless it has it already.
constexpr const wchar_t* kIniEnding = L".ini";

// True when the last four characters of `name` are ".ini" with A-Z in any case, as the "C"
// locale compares them. Shorter names do not end in ".ini".
inline bool HasIniEnding(const wchar_t* name) {
    const std::size_t length = std::wcslen(name);
    if (length < 4)
        return false;
    const wchar_t* ending = name + (length - 4);
    for (std::size_t i = 0; i < 4; ++i) {
        const wchar_t c = ending[i];
        const wchar_t folded = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
        if (folded != kIniEnding[i])
            return false;
    }
    return true;
}

// Windows: a drive and colon (also drive-relative, as in "C:a.ini") or a leading backslash
// (root-relative or UNC); a forward slash does not count. POSIX: a leading slash.
inline bool IsAbsoluteIniName(const wchar_t* name, PathStyle style) {
    if (style == PathStyle::Posix)
        return name[0] == L'/';
    return name[0] == L'\\' || (name[0] != L'\0' && name[1] == L':');
}

// The path of the INI file for `name`: an absolute name as it stands, a relative one after
// `defaultDirectory` (which ends in a separator); ".ini" is appended unless the name as given
// ends in it. `defaultDirectory` is not read for an absolute name.
inline std::wstring ComposeIniPath(const wchar_t* name, const std::wstring& defaultDirectory,
                                   PathStyle style) {
    std::wstring path =
        IsAbsoluteIniName(name, style) ? std::wstring(name) : defaultDirectory + name;
    if (!HasIniEnding(name))
        path += kIniEnding;
    return path;
}

// Everything up to and including the last separator of `path`; empty when it has none.
inline std::wstring FolderOf(const std::wstring& path, PathStyle style) {
    const std::size_t last = path.rfind(SeparatorOf(style));
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
}

} // namespace config
} // namespace TarvoSDK
