// The platform's numeric locales, inside tarvoutil.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "tarvoutil/Locale.h"

namespace TarvoSDK {
namespace Util {
namespace detail {

// vswprintf by the conventions of `locale` (null: those in force for the calling thread);
// the characters written, or -1 when the text does not fit `size` or the format is invalid.
int FormatNumbers(wchar_t* buffer, std::size_t size, const wchar_t* format,
                  const NumericLocale* locale, va_list args);

} // namespace detail
} // namespace Util
} // namespace TarvoSDK
