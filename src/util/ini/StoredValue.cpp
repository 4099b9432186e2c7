#include "util/ini/StoredValue.h"

#include <optional>

#include "rules/LineSyntax.h"

namespace TarvoSDK {
namespace ini {
namespace {

// The comparison on the bytes of a key line split when read, in a byte encoding, when its
// stored value is ASCII (which every byte encoding reads as itself); nullopt otherwise.
std::optional<bool> sameAsciiValue(const Document& document, std::uint32_t number,
                                   std::wstring_view value) {
    const Line& line = document.Lines()[number];
    if (!line.splitWhenRead || UnitBytes(document.TextEncoding()) != 1)
        return std::nullopt;
    if (line.kind != LineKind::Entry)
        return false; // no '=', or a hidden key: a write gives the line a value
    const std::string_view stored = TrimmedValueOfLineBytes(line, document.LineBytes(number));
    bool same = stored.size() == value.size();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto byte = static_cast<unsigned char>(stored[i]);
        if (byte >= 0x80)
            return std::nullopt;
        same = same && value[i] == static_cast<wchar_t>(byte);
    }
    return same;
}

} // namespace

bool StoresValue(const Document& document, std::wstring_view section, std::wstring_view key,
                 std::wstring_view value, std::wstring& scratch) {
    const std::uint32_t found = document.FindSection(section);
    if (found == kNotFound)
        return false;
    const std::uint32_t number = document.FindKey(found, key, scratch);
    if (number == kNotFound)
        return false;
    if (const std::optional<bool> same = sameAsciiValue(document, number, value))
        return *same;
    // Any other line is compared as the edit compares it: in its decoded text.
    document.LineText(number, scratch);
    const LineParts parts = ParseLine(scratch);
    return parts.kind == LineKind::Entry &&
           std::wstring_view(scratch).substr(parts.valueBegin, parts.valueEnd - parts.valueBegin) ==
               value;
}

} // namespace ini
} // namespace TarvoSDK
