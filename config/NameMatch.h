// Whole-name comparison of section and key names without regard to case.
#pragma once

namespace TarvoSDK {
namespace config {

// Folds A-Z only, as the "C" locale does: the answer never depends on the user's locale.
inline wchar_t FoldAsciiCase(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// True when both texts are equal after folding; a null text equals nothing.
inline bool EqualIgnoringCase(const wchar_t* a, const wchar_t* b) {
    if (!a || !b)
        return false;
    for (;; ++a, ++b) {
        if (FoldAsciiCase(*a) != FoldAsciiCase(*b))
            return false;
        if (*a == L'\0')
            return true;
    }
}

} // namespace config
} // namespace TarvoSDK
