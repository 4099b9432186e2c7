// Whole-name comparison of section and key names without regard to case.
#pragma once

#include <cstddef>

namespace TarvoSDK {
namespace config {

// Folds A-Z only, as the "C" locale does: the answer never depends on the user's locale.
inline wchar_t FoldAsciiCase(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// True when the first `length` characters of both texts are equal after folding.
inline bool EqualIgnoringCase(const wchar_t* a, const wchar_t* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (a[i] != b[i] && FoldAsciiCase(a[i]) != FoldAsciiCase(b[i]))
            return false;
    }
    return true;
}

// True when both texts are equal after folding; a null text equals nothing.
inline bool EqualIgnoringCase(const wchar_t* a, const wchar_t* b) {
    if (!a || !b)
        return false;
    for (;; ++a, ++b) {
        if (*a != *b && FoldAsciiCase(*a) != FoldAsciiCase(*b))
            return false;
        if (*a == L'\0')
            return true;
    }
}

} // namespace config
} // namespace TarvoSDK
