/*
 * Expands %NAME% tokens in INI values on reading and puts a token in place of a root folder on
 * writing. ExpandOnRead and ContractOnWrite are the gates: both ask the expansion switch first,
 * then the rule registry for the file, and only then hand the value to ExpandTokens or
 * ContractRoot. The environment reaches ExpandTokens only as a lookup function.
 */
#include "util/TokenRules.h"

#include "os/System.h"
#include "tarvoutil/Expansion.h"

namespace TarvoSDK {
namespace Util {
namespace tokens {

bool ExpandTokens(std::wstring& value, const VariableLookup& lookup, ExpansionBounds bounds) {
    const std::size_t first = value.find(L'%');
    if (first == std::wstring::npos)
        return false;
    const std::wstring_view text(value);
    std::wstring result;
    std::size_t total = 0; // characters of the whole expanded text so far
    // Adds `piece` to the text; false once the text is longer than the limit.
    const auto append = [&](std::wstring_view piece) {
        // Counts the whole piece even when `keep` cuts what is stored, so the limit judges the
        // full expansion.
        total += piece.size();
        if (result.size() < bounds.keep)
            result.append(piece.substr(0, bounds.keep - result.size()));
        return total <= bounds.limit;
    };
    if (!append(text.substr(0, first)))
        return false;
    bool replaced = false;
    std::size_t at = first; // text[at] is a '%' that may open a token
    while (at < text.size()) {
        const std::size_t close = text.find(L'%', at + 1);
        if (close == std::wstring::npos) {
            if (!append(text.substr(at)))
                return false;
            break;
        }
        // With A unset and B set to x, "%A%B%" first tries A, keeps "%A", then reopens at the
        // second '%' and finds B, giving "%Ax".
        const std::wstring name(text.substr(at + 1, close - at - 1));
        std::optional<std::wstring> found;
        if (!name.empty())
            found = lookup(name);
        if (found) {
            replaced = true;
            // Text up to the next '%' is plain.
            const std::size_t next = text.find(L'%', close + 1);
            const std::size_t stop = next == std::wstring::npos ? text.size() : next;
            if (!append(*found) || !append(text.substr(close + 1, stop - close - 1)))
                return false;
            at = stop;
        } else {
            // Keep "%NAME" and let the closing '%' start the next attempt.
            if (!append(text.substr(at, close - at)))
                return false;
            at = close;
        }
    }
    // `text` views `value`, so the swap waits until the scan is over; the earlier returns leave
    // `value` untouched.
    if (replaced)
        value.swap(result);
    return replaced;
}

bool ContractRoot(std::wstring& value, std::wstring_view root, std::wstring_view token,
                  pathrules::Style style) {
    if (root.empty() || !pathrules::StartsWithPath(value, root, style))
        return false;
    // Keeps a root C:\Data from matching C:\Database, where the next character is 'b'. Equal sizes
    // are tested before that character is read.
    const bool atBoundary = pathrules::IsSeparator(root.back(), style) ||
                            value.size() == root.size() ||
                            pathrules::IsSeparator(value[root.size()], style);
    if (!atBoundary)
        return false;
    value.replace(0, root.size(), token);
    return true;
}

bool ExpandOnRead(const wchar_t* file, std::wstring& value, std::size_t keep) {
    if (!file || !EnvironmentExpansionSettings::Instance().IsExpansionEnabled())
        return false;
    IniRuleSetMapper::Rule rule;
    // Only the rule's existence counts here: any variable of the environment expands, not just the
    // rule's token.
    if (!IniRuleSetMapper::Instance().FindRule(file, rule))
        return false;
    ExpansionBounds bounds;
    bounds.keep = keep;
    ExpandTokens(
        value,
        [](const std::wstring& name) { return os::Current().GetEnvironmentValue(name.c_str()); },
        bounds);
    return true;
}

bool ContractOnWrite(const wchar_t* file, std::wstring& value) {
    if (!file || !EnvironmentExpansionSettings::Instance().IsExpansionEnabled())
        return false;
    IniRuleSetMapper::Rule rule;
    if (!IniRuleSetMapper::Instance().FindRule(file, rule))
        return false;
    ContractRoot(value, rule.rootFolder, rule.token, pathrules::NativeStyle());
    // True reports that the file has rules, even when the value did not start with the root.
    return true;
}

} // namespace tokens
} // namespace Util
} // namespace TarvoSDK
