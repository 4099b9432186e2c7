// The platform's numeric locales, inside tarvoutil.
#pragma once

#include <cstdarg>
#include <string>

#include "tarvoutil/Locale.h"

namespace TarvoSDK {
namespace Util {
namespace detail {

// Replaces `out` with the whole text that vswprintf makes of `format` under the numeric
// conventions of `locale` (null: those in force for the calling thread). False, with `out`
// empty, when the format cannot be applied.
bool FormatNumbers(std::wstring& out, const wchar_t* format, const NumericLocale* locale,
                   va_list args);

} // namespace detail
} // namespace Util
} // namespace TarvoSDK
