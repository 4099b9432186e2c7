// Token support as the INI engine applies it to values (internal to tarvoutil).
#pragma once

#include <string>

namespace TarvoSDK {
namespace Util {
namespace tokens {

// While token support is on and `file` has registered rules, replaces each %NAME% token of a
// set environment variable in `value` by the variable's value and returns true; otherwise
// leaves `value` unchanged and returns false.
bool ExpandOnRead(const wchar_t* file, std::wstring& value);

// While token support is on and `file` has registered rules, replaces the registered root
// folder at the start of `value` by the rule's token and returns true; otherwise leaves
// `value` unchanged and returns false.
bool ContractOnWrite(const wchar_t* file, std::wstring& value);

} // namespace tokens
} // namespace Util
} // namespace TarvoSDK
