// The syntax of one line of an INI file, after decoding, with the rules of the Windows
// profile functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace TarvoSDK {
namespace ini {

enum class LineKind : std::uint8_t {
    Blank,   // nothing but blanks
    Comment, // starts with ';' and has no '='
    Header,  // starts with '[' and has a ']': a section
    Entry,   // name=value
    Bare,    // text without '=': not readable, but a write of its name gives it a value
    Hidden,  // ;name=value: readable by its full name, never listed
};

// Blanks that the profile functions trim: space, TAB, LF, VT, FF, CR and ^Z.
inline bool IsBlank(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x1A;
}

std::wstring_view TrimBlanks(std::wstring_view text);

// One matching pair of quotes (' or ") around a text of at least two characters goes.
std::wstring_view StripQuotes(std::wstring_view text);

struct LineParts {
    LineKind kind = LineKind::Blank;
    std::wstring_view name;  // section or key name, trimmed
    std::wstring_view value; // Entry and Hidden: the value as read (trimmed, unquoted)
    // Offsets into the line, for edits: the name's end, and the stored value's span (from the
    // first non-blank after '=' to the end of the trimmed line).
    std::size_t nameEnd = 0;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

// Splits a line (without its line break). A NUL ends the line's text, as in a C string.
LineParts ParseLine(std::wstring_view line);

} // namespace ini
} // namespace TarvoSDK
