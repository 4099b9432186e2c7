// Numeric conventions: those of "C", which no user's or process's locale changes, and the
// user's decimal separator.
#pragma once

#include <string>

#include "tarvoutil/Export.h"

namespace TarvoSDK {
namespace Util {
// A set of numeric conventions; the only one the platform hands out is that of "C".
class NumericLocale;

// Converts text by the rules of wcstod under the given locale's numeric conventions (null: the
// conventions in force for the calling thread). No thread's locale changes, not even for an
// instant. `end`, when given, receives the first character after the number, or text itself
// when no number was found (result 0.0). Out-of-range magnitudes give an infinity.
TARVOUTIL_API double WcstodL(const wchar_t* text, wchar_t** end, const NumericLocale* locale);

// The user's decimal separator (at most three characters), asked afresh at every call:
// Windows: the user's default locale; POSIX: LC_NUMERIC of the user's environment. Empty when
// the system cannot tell.
TARVOUTIL_API std::wstring UserDecimalSeparator();
} // namespace Util
} // namespace TarvoSDK

// The "C" numeric conventions: full stop as decimal separator, no digit grouping.
TARVOUTIL_API const TarvoSDK::Util::NumericLocale* GetCNumericLocale();
