// Token support as the INI engine applies it to values (internal to tarvoutil).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/PathRules.h"

namespace TarvoSDK {
namespace Util {
namespace tokens {

// While token support is on and `file` has registered rules, replaces each %NAME% token of a
// set environment variable in `value` by the variable's value and returns true; otherwise
// leaves `value` unchanged and returns false. Null `file` has no rules.
bool ExpandOnRead(const wchar_t* file, std::wstring& value);

// While token support is on and `file` has registered rules, replaces the registered root
// folder at the start of `value` by the rule's token and returns true; otherwise leaves
// `value` unchanged and returns false. Null `file` has no rules.
bool ContractOnWrite(const wchar_t* file, std::wstring& value);

// The rules themselves, without the switch and the registry.

// The value of a variable by name, nullopt when it is not set.
using VariableLookup = std::function<std::optional<std::wstring>(const std::wstring& name)>;

// Replaces every %NAME% whose variable is set by its value, in one pass from left to right:
// inserted values are not scanned again. A %NAME% of an unset variable, an empty %% and a lone
// % stay as they are, though the closing % of an unset or empty name may open the next token
// ("%%HOME%" keeps one % before the value of HOME). True when anything was replaced.
bool ExpandTokens(std::wstring& value, const VariableLookup& lookup);

// Replaces `root` at the start of `value` by `token` when `value` begins with it as paths of
// `style` compare and the root ends at a separator: the root's own last character is one, or
// `value` ends there, or a separator follows in `value`. An empty root matches nothing. True
// when the value was changed.
bool ContractRoot(std::wstring& value, std::wstring_view root, std::wstring_view token,
                  pathrules::Style style);

} // namespace tokens
} // namespace Util
} // namespace TarvoSDK
