// Token support as the INI engine applies it to values (internal to tarvoutil).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rules/PathRules.h"

namespace TarvoSDK {
namespace Util {
namespace tokens {

// The longest text that an expansion may give, in characters: the limit of the Windows function
// that expands environment strings, and the longest value a variable can have on Windows. A
// value whose expansion would be longer reads as it is stored.
constexpr std::size_t kLongestExpansion = 32767;

// While token support is on and `file` has registered rules, expands `value` by ExpandTokens
// with the environment's variables (keeping the first `keep` characters) and returns true;
// otherwise leaves `value` unchanged and returns false. Null `file` has no rules.
bool ExpandOnRead(const wchar_t* file, std::wstring& value, std::size_t keep = std::wstring::npos);

// While token support is on and `file` has registered rules, replaces the registered root
// folder at the start of `value` by the rule's token and returns true; otherwise leaves
// `value` unchanged and returns false. Null `file` has no rules.
bool ContractOnWrite(const wchar_t* file, std::wstring& value);

// The rules themselves, without the switch and the registry.

// The value of a variable by name, nullopt when it is not set.
using VariableLookup = std::function<std::optional<std::wstring>(const std::wstring& name)>;

// How far an expansion may go: the longest whole text (`limit` characters), and how much of it
// is kept (`keep` characters: a reader with a fixed buffer needs no more).
struct ExpansionBounds {
    std::size_t limit = kLongestExpansion;
    std::size_t keep = std::wstring::npos;
};

// Replaces every %NAME% whose variable is set by its value, in one pass from left to right:
// inserted values are not scanned again. A %NAME% of an unset variable, an empty %% and a lone
// % stay as they are, though the closing % of an unset or empty name may open the next token
// ("%%HOME%" keeps one % before the value of HOME). True when anything was replaced; `value`
// is then the first `bounds.keep` characters of the expanded text. When the whole expanded text
// would be longer than `bounds.limit`, `value` stays as it is and the result is false. Each
// token's variable is looked up once, and at most `keep` characters and one variable's value
// are held at a time, so the memory does not grow with the number of tokens.
bool ExpandTokens(std::wstring& value, const VariableLookup& lookup, ExpansionBounds bounds = {});

// Replaces `root` at the start of `value` by `token` when `value` begins with it as paths of
// `style` compare and the root ends at a separator: the root's own last character is one, or
// `value` ends there, or a separator follows in `value`. An empty root matches nothing. True
// when the value was changed.
bool ContractRoot(std::wstring& value, std::wstring_view root, std::wstring_view token,
                  pathrules::Style style);

} // namespace tokens
} // namespace Util
} // namespace TarvoSDK
