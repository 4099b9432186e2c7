// How a name given for an INI file becomes its path, and which part of a module path is its
// folder. Pure functions of the text and a path style, so that the rules of every platform can
// be checked on any platform; the manager passes the native style.
#pragma once

#include <cwchar>
#include <string>

#include "config/NameMatch.h"
#include "platform/os/Folders.h"

namespace TarvoSDK {
namespace config {

enum class PathStyle {
    Windows, // separator '\'; absolute: a colon as second character, or a leading '\'
    Posix,   // separator '/'; absolute: a leading '/'
};

inline PathStyle NativePathStyle() {
    return os::NativeSeparator() == L'\\' ? PathStyle::Windows : PathStyle::Posix;
}

inline wchar_t SeparatorOf(PathStyle style) {
    return style == PathStyle::Windows ? L'\\' : L'/';
}

// The ending that every INI file name gets unless it has it already.
constexpr const wchar_t* kIniEnding = L".ini";

// True when the last four characters of `name` are ".ini" in any case. Shorter names do not
// end in ".ini".
inline bool HasIniEnding(const wchar_t* name) {
    const std::size_t length = std::wcslen(name);
    return length >= 4 && EqualIgnoringCase(name + (length - 4), kIniEnding);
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
