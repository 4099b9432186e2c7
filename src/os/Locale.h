// Formatting under the "C" numeric conventions or those of the calling thread: a service of the
// C library, which no test needs to replace (the user's decimal separator is System's).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace TarvoSDK {
namespace os {

// Replaces `out` with the text that vswprintf makes of `format` and `args`, however long it
// is, with the "C" numeric conventions when `cNumerics` (the other conventions, such as how
// narrow text converts, stay those of the calling thread), else with the conventions in force
// for the calling thread. No locale that another thread can observe changes. False, with `out`
// empty, when the format cannot be applied (an invalid directive, text that does not convert).
bool FormatText(std::wstring& out, const wchar_t* format, va_list args, bool cNumerics);

// vswprintf into `buffer` of `size` characters with the "C" numeric conventions. No locale
// that another thread can observe changes. Returns the characters written without the
// terminator, or -1 when the text does not fit or the format is invalid.
int FormatWithCNumerics(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args);

// vswprintf with the conventions in force for the calling thread; same result rule.
int FormatWithCurrentNumerics(wchar_t* buffer, std::size_t size, const wchar_t* format,
                              va_list args);

} // namespace os
} // namespace TarvoSDK
