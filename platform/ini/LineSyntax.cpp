/*
 * Splits one decoded line into kind, name and value. ParseLine cuts the line at a NUL, skips the
 * outer blanks, then tries a header, a line without '=' and last an entry. The views it returns
 * point into the caller's text and hold only while that text lives.
 */
#include "platform/ini/LineSyntax.h"

namespace TarvoSDK {
namespace ini {

std::wstring_view TrimBlanks(std::wstring_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::wstring_view StripQuotes(std::wstring_view text) {
    // The size test keeps a lone quote, which is both front and back, from counting as a pair.
    if (text.size() >= 2 && (text.front() == L'"' || text.front() == L'\'') &&
        text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

LineParts ParseLine(std::wstring_view line) {
    const std::size_t nul = line.find(L'\0');
    if (nul != std::wstring_view::npos)
        line = line.substr(0, nul);
    LineParts parts;
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end && IsBlank(line[begin]))
        ++begin;
    while (end > begin && IsBlank(line[end - 1]))
        --end;
    if (begin == end)
        return parts;

    if (line[begin] == L'[') {
        // The last ']' closes the header: "[a]b]c" gives the name "a]b". Without a ']' the line is
        // parsed on, so "[a=1" is an entry named "[a".
        const std::size_t close = line.rfind(L']', end - 1);
        if (close != std::wstring_view::npos && close > begin) {
            parts.kind = LineKind::Header;
            parts.name = TrimBlanks(line.substr(begin + 1, close - begin - 1));
            parts.nameEnd = close;
            return parts;
        }
    }
    const std::size_t equals = line.find(L'=', begin);
    if (equals == std::wstring_view::npos || equals >= end) {
        parts.kind = line[begin] == L';' ? LineKind::Comment : LineKind::Bare;
        parts.name = line.substr(begin, end - begin);
        parts.nameEnd = end;
        return parts;
    }
    // The ';' stays in the name: ";a=1" is found as ";a".
    parts.kind = line[begin] == L';' ? LineKind::Hidden : LineKind::Entry;
    std::size_t nameEnd = equals;
    while (nameEnd > begin && IsBlank(line[nameEnd - 1]))
        --nameEnd;
    parts.name = line.substr(begin, nameEnd - begin);
    parts.nameEnd = nameEnd;
    std::size_t valueBegin = equals + 1;
    while (valueBegin < end && IsBlank(line[valueBegin]))
        ++valueBegin;
    // The span keeps the quotes that value loses: a = "x y" gives 4 to 9, but the value x y.
    parts.valueBegin = valueBegin;
    parts.valueEnd = end > valueBegin ? end : valueBegin;
    parts.value = StripQuotes(line.substr(valueBegin, parts.valueEnd - valueBegin));
    return parts;
}

} // namespace ini
} // namespace TarvoSDK
