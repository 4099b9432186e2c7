// How the profile functions (tarvoutil/Profile.h) take the names and values that callers pass,
// for code that must know it before or after a call: a manager that compares names as reads
// match them, a tool that says why a write was refused.
#pragma once

#include <string_view>

#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {

// The part of a section or key name that the profile functions match and store: the name with
// blanks (space, TAB, LF, VT, FF, CR and ^Z) trimmed at both ends. Null reads as "". The result
// points into `name`.
TARVOUTIL_API std::wstring_view ProfileName(const wchar_t* name);

// Why WritePrivateProfileStringW refuses a section, key or value: text that would change the
// file's structure. The text is checked whole, as the caller gives it (NUL included).
enum class ProfileTextProblem {
    None,
    LineBreak,           // CR, LF or NUL anywhere
    EqualsSign,          // "=" in a key
    StartsWithBracket,   // a key whose name starts with "["
    StartsWithSemicolon, // a key whose name starts with ";"
};

TARVOUTIL_API ProfileTextProblem SectionTextProblem(std::wstring_view section);
TARVOUTIL_API ProfileTextProblem KeyTextProblem(std::wstring_view key);
TARVOUTIL_API ProfileTextProblem ValueTextProblem(std::wstring_view value);

} // namespace Util
} // namespace TarvoSDK
