// Whole-name comparison of section and key names without regard to case, exactly as the INI
// engine compares them, so that sectionExists and keyExists agree with what reads find.
#pragma once

#include <cstddef>

#include "rules/CaseFold.h"

namespace TarvoSDK {
namespace config {

// True when the first `length` characters of both texts are equal after folding.
inline bool EqualIgnoringCase(const wchar_t* a, const wchar_t* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (a[i] != b[i] && text::Fold(a[i]) != text::Fold(b[i]))
            return false;
    }
    return true;
}

// True when both texts are equal after folding; a null text equals nothing.
inline bool EqualIgnoringCase(const wchar_t* a, const wchar_t* b) {
    if (!a || !b)
        return false;
    for (;; ++a, ++b) {
        if (*a != *b && text::Fold(*a) != text::Fold(*b))
            return false;
        if (*a == L'\0')
            return true;
    }
}

} // namespace config
} // namespace TarvoSDK
