// Token support applied to values (see tarvoutil/Expansion.h).
#pragma once

#include <cstddef>
#include <string>

namespace TarvoSDK {
namespace ini {

// True when token support is on at all; when false, values pass exactly.
bool TokensEnabled();

// Expands %NAME% tokens in a value read from `file` when its rules ask for it, keeping the
// first `keep` characters of the expansion; true when the rules apply, false when they leave
// the value alone. A value whose expansion would be longer than 32,767 characters stays as it
// is.
bool ExpandValue(const wchar_t* file, std::wstring& value, std::size_t keep);

// Replaces the registered root folder at the start of a value written to `file` by its token.
void ContractValue(const wchar_t* file, std::wstring& value);

} // namespace ini
} // namespace TarvoSDK
