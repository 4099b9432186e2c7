#include "util/watch/DocumentView.h"

#include <cstdint>
#include <string_view>

#include "rules/CaseFold.h"
#include "util/ini/ValueTokens.h"

namespace TarvoSDK {
namespace watch {
namespace {

std::wstring folded(std::wstring_view name) {
    std::wstring out;
    out.reserve(name.size());
    for (const wchar_t c : name)
        out.push_back(text::Fold(c));
    return out;
}

// The value of key line `line` as a read returns it.
KeyValue keyOf(const ini::Document& document, std::uint32_t line, const std::wstring& file,
               std::wstring& scratch) {
    KeyValue key;
    key.name = document.NameOf(line, scratch);
    key.folded = folded(key.name);
    key.value = document.ValueOf(line, scratch);
    if (ini::TokensEnabled() && key.value.find(L'%') != std::wstring::npos) {
        std::wstring expanded = key.value;
        if (ini::ExpandValue(file.c_str(), expanded, std::wstring::npos))
            key.value = std::move(expanded);
    }
    return key;
}

// True when reads of the key named on line `line` find that line: a value line, and the first
// line of its name in the section.
bool readsFind(const ini::Document& document, std::uint32_t section, std::uint32_t line,
               std::wstring& scratch, std::wstring& other) {
    if (document.Lines()[line].kind != ini::LineKind::Entry)
        return false;
    return document.FindKey(section, document.NameOf(line, scratch), other) == line;
}

SectionValues sectionOf(const ini::Document& document, std::uint32_t section,
                        const std::optional<std::wstring>& onlyKey, const std::wstring& file) {
    std::wstring scratch;
    std::wstring other;
    const std::vector<std::uint32_t>& headers = document.Sections()[section].headerLines;
    SectionValues out;
    out.name = document.NameOf(headers.front(), scratch);
    out.folded = folded(out.name);
    if (onlyKey) {
        const std::uint32_t line = document.FindKey(section, *onlyKey, scratch);
        if (line != ini::kNotFound && document.Lines()[line].kind == ini::LineKind::Entry)
            out.keys.push_back(keyOf(document, line, file, scratch));
        return out;
    }
    for (const std::uint32_t header : headers) {
        const std::uint32_t end = document.BlockEnd(header);
        for (std::uint32_t line = header + 1; line < end; ++line) {
            if (readsFind(document, section, line, scratch, other))
                out.keys.push_back(keyOf(document, line, file, scratch));
        }
    }
    return out;
}

} // namespace

SettingsView ViewOf(const ini::Document& document, const WatchScope& scope,
                    const std::wstring& file) {
    SettingsView view;
    if (!scope.section) {
        const auto count = static_cast<std::uint32_t>(document.Sections().size());
        view.sections.reserve(count);
        for (std::uint32_t section = 0; section < count; ++section)
            view.sections.push_back(sectionOf(document, section, std::nullopt, file));
        return view;
    }
    const std::uint32_t section = document.FindSection(*scope.section);
    if (section == ini::kNotFound)
        return view;
    SectionValues values = sectionOf(document, section, scope.key, file);
    // A watch of one key sees its section only through the key.
    if (!scope.key || !values.keys.empty())
        view.sections.push_back(std::move(values));
    return view;
}

} // namespace watch
} // namespace TarvoSDK
