// Windows: the user's decimal separator and formatting under the "C" numeric conventions.
#include "platform/os/Locale.h"

#include <locale.h>
#include <stdio.h>
#include <wchar.h>

#include "platform/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {
namespace {

_locale_t cNumericLocale() {
    // Built on the first call and kept for the life of the process, so formatting does not create
    // a locale each time.
    static const _locale_t kLocale = ::_create_locale(LC_NUMERIC, "C");
    return kLocale;
}

// The CRT formatter returns a negative count when the text is cut off, and exactly `size` when the
// text fits but its terminator does not. Both become -1 with a shortened, terminated buffer: with
// size 4, "abcd" comes in as 4 and leaves "abc". `size` must be at least 1, which both callers
// check first.
int finish(wchar_t* buffer, std::size_t size, int written) {
    if (written < 0 || static_cast<std::size_t>(written) >= size) {
        buffer[size - 1] = L'\0';
        return -1;
    }
    return written;
}

} // namespace

std::wstring UserDecimalSeparator() {
    wchar_t separator[4] = {0, 0, 0, 0};
    if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4) == 0)
        return {};
    separator[3] = L'\0';
    return separator;
}

int FormatWithCNumerics(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args) {
    if (!buffer || size == 0 || !format)
        return -1;
    return finish(buffer, size, ::_vsnwprintf_l(buffer, size, format, cNumericLocale(), args));
}

int FormatWithCurrentNumerics(wchar_t* buffer, std::size_t size, const wchar_t* format,
                              va_list args) {
    if (!buffer || size == 0 || !format)
        return -1;
    return finish(buffer, size, ::_vsnwprintf(buffer, size, format, args));
}

} // namespace os
} // namespace TarvoSDK
