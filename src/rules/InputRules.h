// What the engine accepts from callers: trimmed names, defaults, and the refusal of text that
// would change the file's structure.
#pragma once

#include <string_view>

namespace TarvoSDK {
namespace ini {

// A name as it is matched and stored: blanks trimmed at both ends; null reads as "".
std::wstring_view NameArgument(const wchar_t* name);

// The text without its leading blanks: how new names and values are stored.
std::wstring_view WithoutLeadingBlanks(const wchar_t* text);

// A default as it is returned: null reads as ""; trailing spaces go, then one matching pair
// of quotes.
std::wstring_view DefaultArgument(const wchar_t* value);

// True when the text, as the caller gave it (before trimming), keeps the file's structure: no
// CR, LF or NUL anywhere, no '=' in a key, and a key whose name does not start with '[' or ';'.
bool IsSafeSection(std::wstring_view section);
bool IsSafeKey(std::wstring_view key);
bool IsSafeValue(std::wstring_view value);

} // namespace ini
} // namespace TarvoSDK
