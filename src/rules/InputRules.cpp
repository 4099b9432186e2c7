/*
 * Cleans up strings from callers and tests whether text could break the lines of an INI file. The
 * cleaning functions return views into the caller's memory, so a result lives no longer than its
 * argument. They don't run the tests, and trimming can drop a CR or LF at an end, so the tests
 * need the untrimmed text.
 */
#include "rules/InputRules.h"

#include <algorithm>

#include "rules/LineSyntax.h"

namespace TarvoSDK {
namespace ini {
namespace {

// One pass over the text (find_first_of searches the set again at every character).
bool hasLineBreak(std::wstring_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](wchar_t c) { return c == L'\r' || c == L'\n' || c == L'\0'; });
}

} // namespace

std::wstring_view NameArgument(const wchar_t* name) {
    return name ? TrimBlanks(name) : std::wstring_view();
}

std::wstring_view WithoutLeadingBlanks(const wchar_t* text) {
    std::wstring_view view = text ? std::wstring_view(text) : std::wstring_view();
    while (!view.empty() && IsBlank(view.front()))
        view.remove_prefix(1);
    return view;
}

std::wstring_view DefaultArgument(const wchar_t* value) {
    std::wstring_view text = value ? std::wstring_view(value) : std::wstring_view();
    while (!text.empty() && text.back() == L' ')
        text.remove_suffix(1);
    return StripQuotes(text);
}

bool IsSafeSection(std::wstring_view section) {
    return !hasLineBreak(section);
}

// The first character is judged after trimming, since line parsing also skips leading blanks
// before it looks for a bracket or semicolon.
bool IsSafeKey(std::wstring_view key) {
    if (hasLineBreak(key) || key.find(L'=') != std::wstring_view::npos)
        return false;
    const std::wstring_view name = TrimBlanks(key);
    return name.empty() || (name.front() != L'[' && name.front() != L';');
}

bool IsSafeValue(std::wstring_view value) {
    return !hasLineBreak(value);
}

} // namespace ini
} // namespace TarvoSDK
