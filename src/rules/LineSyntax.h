// The syntax of one line of an INI file, with the rules of the Windows profile functions. It
// works on decoded text, and on the bytes of a line of plain ASCII (which reads the same in
// every byte encoding).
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
template <typename Char> inline bool IsBlank(Char c) {
    return c == Char(' ') || (c >= Char('\t') && c <= Char('\r')) || c == Char(0x1A);
}

template <typename Char>
std::basic_string_view<Char> TrimBlanks(std::basic_string_view<Char> text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

inline std::wstring_view TrimBlanks(std::wstring_view text) {
    return TrimBlanks<wchar_t>(text);
}

// One matching pair of quotes (' or ") around a text of at least two characters goes.
template <typename Char>
std::basic_string_view<Char> StripQuotes(std::basic_string_view<Char> text) {
    if (text.size() >= 2 && (text.front() == Char('"') || text.front() == Char('\'')) &&
        text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

inline std::wstring_view StripQuotes(std::wstring_view text) {
    return StripQuotes<wchar_t>(text);
}

template <typename Char> struct BasicLineParts {
    LineKind kind = LineKind::Blank;
    std::basic_string_view<Char> name;  // section or key name, trimmed
    std::basic_string_view<Char> value; // Entry and Hidden: the value as read (trimmed, unquoted)
    // Offsets into the line, for edits: the name's end, and the stored value's span (from the
    // first non-blank after '=' to the end of the trimmed line).
    std::size_t nameEnd = 0;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

using LineParts = BasicLineParts<wchar_t>;

// Splits the text of a line (without its line break), cut at its first NUL, whose first '='
// is at `equals` (npos when it has none): the split of ParseLineOf for a caller that found
// both in one search of the line.
template <typename Char>
BasicLineParts<Char> ParseLineText(std::basic_string_view<Char> line, std::size_t equals) {
    BasicLineParts<Char> parts;
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && IsBlank(line[begin]))
        ++begin;
    while (end > begin && IsBlank(line[end - 1]))
        --end;
    if (begin == end)
        return parts;

    if (line[begin] == Char('[')) {
        const std::size_t close = line.rfind(Char(']'), end - 1);
        if (close != std::basic_string_view<Char>::npos && close > begin) {
            parts.kind = LineKind::Header;
            parts.name = TrimBlanks(line.substr(begin + 1, close - begin - 1));
            parts.nameEnd = close;
            return parts;
        }
    }
    // The first '=' lies after any leading blank, since a blank is not '='.
    if (equals == std::basic_string_view<Char>::npos || equals >= end) {
        parts.kind = line[begin] == Char(';') ? LineKind::Comment : LineKind::Bare;
        parts.name = line.substr(begin, end - begin);
        parts.nameEnd = end;
        return parts;
    }
    parts.kind = line[begin] == Char(';') ? LineKind::Hidden : LineKind::Entry;
    std::size_t nameEnd = equals;
    while (nameEnd > begin && IsBlank(line[nameEnd - 1]))
        --nameEnd;
    parts.name = line.substr(begin, nameEnd - begin);
    parts.nameEnd = nameEnd;
    std::size_t valueBegin = equals + 1;
    while (valueBegin < end && IsBlank(line[valueBegin]))
        ++valueBegin;
    parts.valueBegin = valueBegin;
    parts.valueEnd = end > valueBegin ? end : valueBegin;
    parts.value = StripQuotes(line.substr(valueBegin, parts.valueEnd - valueBegin));
    return parts;
}

// Splits a line (without its line break). A NUL ends the line's text, as in a C string.
template <typename Char> BasicLineParts<Char> ParseLineOf(std::basic_string_view<Char> line) {
    const std::size_t nul = line.find(Char('\0'));
    if (nul != std::basic_string_view<Char>::npos)
        line = line.substr(0, nul);
    return ParseLineText(line, line.find(Char('=')));
}

inline LineParts ParseLine(std::wstring_view line) {
    return ParseLineOf<wchar_t>(line);
}

} // namespace ini
} // namespace TarvoSDK
