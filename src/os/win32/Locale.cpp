// Windows: the user's decimal separator and formatting under the "C" numeric conventions.
#include "os/Locale.h"
#include "os/RealSystem.h"

#include <locale.h>
#include <stdio.h>
#include <wchar.h>

#include "os/win32/WindowsSupport.h"

namespace TarvoSDK {
namespace os {
namespace {

// Made on the first call and kept for the life of the process; a failed creation is kept too, as
// null.
_locale_t cNumericLocale() {
    static const _locale_t kLocale = ::_create_locale(LC_NUMERIC, "C");
    return kLocale;
}

// The _vsnwprintf family leaves no terminator when the text fills the buffer. With size 4, "abc"
// returns 3; "abcd" writes 4 characters, so the last becomes the terminator and the result is -1
// with "abc" left.
int finish(wchar_t* buffer, std::size_t size, int written) {
    if (written < 0 || static_cast<std::size_t>(written) >= size) {
        buffer[size - 1] = L'\0';
        return -1;
    }
    return written;
}

} // namespace

std::wstring RealSystem::UserDecimalSeparator() {
    wchar_t separator[4] = {0, 0, 0, 0};
    if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4) == 0)
        return {};
    separator[3] = L'\0';
    return separator;
}

bool FormatText(std::wstring& out, const wchar_t* format, va_list args, bool cNumerics) {
    out.clear();
    if (!format)
        return false;
    const _locale_t locale = cNumerics ? cNumericLocale() : nullptr;
    if (cNumerics && !locale)
        return false;
    // Measure, then format into a buffer of exactly that size.
    va_list measureArgs;
    // Measuring uses up an argument list, so it walks a copy and `args` stays fresh for the
    // formatting pass.
    va_copy(measureArgs, args);
    const int needed = cNumerics ? ::_vscwprintf_l(format, locale, measureArgs)
                                 : ::_vscwprintf(format, measureArgs);
    va_end(measureArgs);
    if (needed < 0)
        return false;
    // One more for the terminator: "1.5" needs 3, gets 4, and is cut back to 3 below.
    out.assign(static_cast<std::size_t>(needed) + 1, L'\0');
    const int written = cNumerics ? ::_vsnwprintf_l(&out[0], out.size(), format, locale, args)
                                  : ::_vsnwprintf(&out[0], out.size(), format, args);
    if (written != needed) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(needed));
    return true;
}

int FormatWithCNumerics(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args) {
    if (!buffer || size == 0 || !format)
        return -1;
    return finish(buffer, size, ::_vsnwprintf_l(buffer, size, format, cNumericLocale(), args));
}

// Follows the C runtime's current locale, so the decimal separator can differ from that of
// FormatWithCNumerics; cut text gives -1 in both.
int FormatWithCurrentNumerics(wchar_t* buffer, std::size_t size, const wchar_t* format,
                              va_list args) {
    if (!buffer || size == 0 || !format)
        return -1;
    return finish(buffer, size, ::_vsnwprintf(buffer, size, format, args));
}

} // namespace os
} // namespace TarvoSDK
