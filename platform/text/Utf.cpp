/*
 * Converts between wide text and UTF-8 so that arbitrary bytes survive the trip through wide text
 * and back. Decoding checks one sequence at a time and turns a byte it can't use into a lone low
 * surrogate; encoding recognises that range and writes the single byte again. The two directions
 * therefore have to agree on the escape range, and decoding must not produce it from valid-looking
 * input. Neither direction reports an error, and no state is kept between calls.
 */
#include "platform/text/Utf.h"

#include <cstdint>

namespace TarvoSDK {
namespace text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Where wchar_t has 16 bits, a code point above U+FFFF takes two units: U+1F600 leaves 0xF600
// after the subtraction, giving 0xD83D and 0xDE00.
void appendWide(std::wstring& out, char32_t cp) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(cp));
}

// The range starts at 0x80 because smaller bytes decode as themselves and are never escaped.
bool isEscapedByte(char32_t cp) { return cp >= 0xDC80 && cp <= 0xDCFF; }

} // namespace

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = static_cast<char32_t>(wide[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            cp &= 0xFFFF;
            // Pairs are joined before the escape test below, since the low half of a real pair may
            // itself lie in U+DC80 to U+DCFF.
            if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size()) {
                const char32_t low = static_cast<char32_t>(wide[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low < 0xE000) {
                    appendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
                    ++i;
                    continue;
                }
            }
        }
        if (isEscapedByte(cp)) {
            out.push_back(static_cast<char>(cp - 0xDC00));
        } else if ((cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

std::wstring Utf8ToWide(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<wchar_t>(b0));
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t least = 0;
        // 0xC0 and 0xC1 could only start overlong forms, so they match no branch; like stray
        // continuation bytes they leave extra at 0 and count as invalid.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1;
            cp = b0 & 0x1F;
            least = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2;
            cp = b0 & 0x0F;
            least = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3;
            cp = b0 & 0x07;
            least = 0x10000;
        }
        bool valid = extra > 0;
        for (int k = 1; valid && k <= extra; ++k) {
            const std::size_t at = i + static_cast<std::size_t>(k);
            // Past the end a 0 stands in, which fails the continuation test, so a truncated
            // sequence is invalid without reading out of bounds.
            const auto bk = at < n ? static_cast<unsigned char>(bytes[at]) : 0;
            valid = (bk & 0xC0) == 0x80;
            cp = (cp << 6) | (bk & 0x3F);
        }
        // Encoded surrogates must fail here: ED B2 80 would otherwise become U+DC80, which
        // WideToUtf8 writes as the single byte 0x80.
        if (valid && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)))
            valid = false;
        if (valid) {
            appendWide(out, cp);
            i += static_cast<std::size_t>(extra) + 1;
        } else {
            // Just one byte is consumed, so decoding resumes at the next: E2 82 41 gives U+DCE2,
            // U+DC82 and "A".
            out.push_back(static_cast<wchar_t>(0xDC00 + b0));
            ++i;
        }
    }
    return out;
}

} // namespace text
} // namespace TarvoSDK
