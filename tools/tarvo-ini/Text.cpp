/*
 * Checks wide text for lone surrogates and escapes text for messages, whether wchar_t holds UTF-16
 * or UTF-32 units. Quoted and Bracketed wrap what OneLine returns, and OneLine asks IsValidText
 * whether two units form a pair.
 */
#include "Text.h"

#include <cstdint>

namespace tarvo_ini {

bool IsValidText(std::wstring_view text) {
    constexpr bool kUtf16 = sizeof(wchar_t) == 2;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint32_t u =
            kUtf16 ? static_cast<std::uint16_t>(text[i]) : static_cast<std::uint32_t>(text[i]);
        if (u > 0x10FFFF)
            return false;
        if (u < 0xD800 || u > 0xDFFF)
            continue;
        // Only a high surrogate followed by a low one passes, and only with 16-bit units. A low
        // surrogate that comes first fails, as does a high one at the end.
        const bool pairs = kUtf16 && u <= 0xDBFF && i + 1 < text.size() &&
                           static_cast<std::uint16_t>(text[i + 1]) >= 0xDC00 &&
                           static_cast<std::uint16_t>(text[i + 1]) <= 0xDFFF;
        if (!pairs)
            return false;
        // Skips the low half, which would fail as a lone surrogate on the next pass.
        ++i;
    }
    return true;
}

std::wstring WithoutFinalLineBreak(std::wstring text) {
    if (!text.empty() && text.back() == L'\n') {
        text.pop_back();
        // A "\r" goes only together with its "\n"; "a\n\n" keeps one line break.
        if (!text.empty() && text.back() == L'\r')
            text.pop_back();
    }
    return text;
}

std::wstring OneLine(std::wstring_view text) {
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const auto u = static_cast<std::uint32_t>(c); // NOLINT(bugprone-signed-char-misuse)
        if (u >= 0xD800 && u <= 0xDFFF) {
            // At the last unit substr yields a single surrogate, which is not valid, so text[++i]
            // stays in range.
            if (IsValidText(text.substr(i, 2))) { // a UTF-16 pair
                out.push_back(c);
                out.push_back(text[++i]);
                continue;
            }
            // A surrogate that stands alone is shown by its number (U+DC80 + byte: the byte that
            // was not UTF-8), so that the message stays valid text.
            const bool byte = u >= 0xDC80 && u <= 0xDCFF;
            out += byte ? L"\\x" : L"\\u";
            for (int shift = byte ? 4 : 12; shift >= 0; shift -= 4)
                out.push_back(kHex[(u >> shift) & 0xF]);
            continue;
        }
        if (c == L'\n') {
            out += L"\\n";
        } else if (c == L'\r') {
            out += L"\\r";
        } else if (c == L'\t') {
            out += L"\\t";
        } else if (u < 0x20 || u == 0x7F) {
            out += L"\\x";
            out.push_back(kHex[(u >> 4) & 0xF]);
            out.push_back(kHex[u & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::wstring Quoted(std::wstring_view text) {
    return L"'" + OneLine(text) + L"'";
}

std::wstring Bracketed(std::wstring_view text) {
    return L"[" + OneLine(text) + L"]";
}

} // namespace tarvo_ini
