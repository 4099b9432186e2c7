// Case-insensitive names: each UTF-16 unit of the Basic Multilingual Plane is compared by its
// simple upper-case form, as the Windows profile functions compare names.
#pragma once

#include <cstdint>
#include <string_view>

namespace TarvoSDK {
namespace ini {

wchar_t FoldNonAscii(wchar_t c);

inline wchar_t Fold(wchar_t c) {
    if (static_cast<std::uint32_t>(c) < 0x80)
        return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    return FoldNonAscii(c);
}

// Hash of the folded form of `name`.
std::uint32_t FoldedHash(std::wstring_view name);

// True when the two names are equal without regard to case.
bool EqualFolded(std::wstring_view a, std::wstring_view b);

} // namespace ini
} // namespace TarvoSDK
