// Case-insensitive names: each UTF-16 unit of the Basic Multilingual Plane is compared by its
// simple upper-case form, as the Windows profile functions compare names.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace TarvoSDK {
namespace text {

wchar_t FoldNonAscii(wchar_t c);

inline wchar_t Fold(wchar_t c) {
    if (static_cast<std::uint32_t>(c) < 0x80)
        return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    return FoldNonAscii(c);
}

// Hash of the folded form of `name`; the bytes of an ASCII name hash as its characters.
template <typename Char> std::uint32_t FoldedHashOf(std::basic_string_view<Char> name) {
    std::uint32_t hash = 2166136261u;
    for (const Char c : name) {
        hash ^= static_cast<std::uint32_t>(
            Fold(static_cast<wchar_t>(static_cast<std::make_unsigned_t<Char>>(c))));
        hash *= 16777619u;
    }
    // Spread the bits, since tables use the low ones.
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    hash ^= hash >> 16;
    return hash;
}

inline std::uint32_t FoldedHash(std::wstring_view name) {
    return FoldedHashOf<wchar_t>(name);
}

// True when the two names are equal without regard to case.
bool EqualFolded(std::wstring_view a, std::wstring_view b);

} // namespace text
} // namespace TarvoSDK
