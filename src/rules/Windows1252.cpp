/*
 * Converts between Windows-1252 bytes and wide text, one character per byte. Only 0x80 to 0x9F go
 * through a table, indexed directly when decoding and searched when encoding; other bytes keep
 * their value. Both directions append to `out`.
 */
#include "rules/Windows1252.h"

#include <cstdint>

namespace TarvoSDK {
namespace text {
namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool byteOf(std::uint32_t ch, char& out) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        out = static_cast<char>(ch);
        return true;
    }
    // The index is the byte's offset from 0x80: U+20AC is found at 0 and gives 0x80. U+0080 itself
    // is not in the table and has no byte.
    for (unsigned i = 0; i < 32; ++i) {
        if (kHigh[i] == ch) {
            out = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

} // namespace

void Windows1252ToWide(std::string_view bytes, std::wstring& out) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    // With no bytes this refers to the string's terminator, which is valid to address and is not
    // written.
    wchar_t* to = &out[start];
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *to++ = static_cast<wchar_t>(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b);
    }
}

bool WideToWindows1252(std::wstring_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    for (const wchar_t c : text) {
        char b = 0;
        // The bytes of the characters before the failing one stay in `out`.
        if (!byteOf(static_cast<std::uint32_t>(c), b))
            return false;
        out.push_back(b);
    }
    return true;
}

} // namespace text
} // namespace TarvoSDK
