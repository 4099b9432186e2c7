// Token support applied to values (see tarvoutil/Expansion.h).
#pragma once

#include <string>

namespace TarvoSDK {
namespace ini {

// True when token support is on at all; when false, values pass exactly.
bool TokensEnabled();

// Expands %NAME% tokens in a value read from `file` when its rules ask for it; false when the
// value stays as it is.
bool ExpandValue(const wchar_t* file, std::wstring& value);

// Replaces the registered root folder at the start of a value written to `file` by its token.
void ContractValue(const wchar_t* file, std::wstring& value);

} // namespace ini
} // namespace TarvoSDK
