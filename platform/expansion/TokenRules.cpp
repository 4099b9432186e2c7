/*
 * Converts INI values between full text and %NAME% tokens. A read fills tokens in from environment
 * variables; a write swaps a leading root folder for its rule's token. Both edit the caller's
 * string in place, and only while expansion is enabled and a rule is found for the file.
 */
#include "platform/expansion/TokenRules.h"

#include "platform/os/Environment.h"
#include "tarvoutil/Expansion.h"

namespace TarvoSDK {
namespace Util {
namespace tokens {

bool ExpandTokens(std::wstring& value, const VariableLookup& lookup) {
    const std::size_t first = value.find(L'%');
    if (first == std::wstring::npos)
        return false;
    std::wstring result(value, 0, first);
    bool replaced = false;
    std::size_t at = first; // value[at] is a '%' that may open a token
    while (at < value.size()) {
        const std::size_t close = value.find(L'%', at + 1);
        if (close == std::wstring::npos) {
            result.append(value, at, std::wstring::npos);
            break;
        }
        const std::wstring name(value, at + 1, close - at - 1);
        std::optional<std::wstring> found;
        // An empty name, as in "%%", is not looked up, so both signs stay in the text.
        if (!name.empty())
            found = lookup(name);
        if (found) {
            result.append(*found);
            replaced = true;
            // Text up to the next '%' is plain.
            const std::size_t next = value.find(L'%', close + 1);
            const std::size_t stop = next == std::wstring::npos ? value.size() : next;
            result.append(value, close + 1, stop - close - 1);
            // Scanning resumes after the inserted text, so a '%' inside a variable's value is not
            // expanded again.
            at = stop;
        } else {
            // Keep "%NAME" and let the closing '%' start the next attempt.
            result.append(value, at, close - at);
            // With X unset and A set to "1", "%X%A%" becomes "%X1": the sign that closed X opens
            // A.
            at = close;
        }
    }
    if (replaced)
        value.swap(result);
    return replaced;
}

bool ContractRoot(std::wstring& value, std::wstring_view root, std::wstring_view token,
                  pathrules::Style style) {
    if (root.empty() || !pathrules::StartsWithPath(value, root, style))
        return false;
    // Root "/app" matches "/app" and "/app/x" but not "/apple". The size test must come before
    // value[root.size()] is read.
    const bool atBoundary = pathrules::IsSeparator(root.back(), style) ||
                            value.size() == root.size() ||
                            pathrules::IsSeparator(value[root.size()], style);
    if (!atBoundary)
        return false;
    value.replace(0, root.size(), token);
    return true;
}

bool ExpandOnRead(const wchar_t* file, std::wstring& value) {
    if (!file || !EnvironmentExpansionSettings::Instance().IsExpansionEnabled())
        return false;
    IniRuleSetMapper::Rule rule;
    if (!IniRuleSetMapper::Instance().FindRule(file, rule))
        return false;
    ExpandTokens(value, [](const std::wstring& name) {
        return os::GetEnvironmentValue(name.c_str());
    });
    // True means that a rule covers the file, even when no token was replaced.
    return true;
}

bool ContractOnWrite(const wchar_t* file, std::wstring& value) {
    if (!file || !EnvironmentExpansionSettings::Instance().IsExpansionEnabled())
        return false;
    IniRuleSetMapper::Rule rule;
    if (!IniRuleSetMapper::Instance().FindRule(file, rule))
        return false;
    ContractRoot(value, rule.rootFolder, rule.token, pathrules::NativeStyle());
    // As in ExpandOnRead, true does not tell whether the value changed.
    return true;
}

} // namespace tokens
} // namespace Util
} // namespace TarvoSDK
