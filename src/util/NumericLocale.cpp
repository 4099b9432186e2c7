#include "util/NumericLocale.h"

#include <cwchar>

#include "os/Locale.h"
#include "os/System.h"
#include "rules/CNumberParse.h"

namespace TarvoSDK {
namespace Util {

// The only locale the platform hands out: the "C" numeric conventions. Its identity is all that
// matters; the conversions below are locale-free or go to the OS layer.
class NumericLocale {};

namespace {
const NumericLocale kCNumeric;
} // namespace

namespace detail {

bool FormatNumbers(std::wstring& out, const wchar_t* format, const NumericLocale* locale,
                   va_list args) {
    return os::FormatText(out, format, args, locale != nullptr);
}

} // namespace detail

std::wstring UserDecimalSeparator() {
    return os::Current().UserDecimalSeparator();
}

double WcstodL(const wchar_t* text, wchar_t** end, const NumericLocale* locale) {
    if (!text) {
        if (end)
            *end = nullptr;
        return 0.0;
    }
    if (!locale)
        return std::wcstod(text, end);
    const wchar_t* stop = text;
    const double value = text::ParseDoubleC(text, &stop);
    if (end)
        *end = const_cast<wchar_t*>(stop);
    return value;
}

} // namespace Util
} // namespace TarvoSDK

const TarvoSDK::Util::NumericLocale* GetCNumericLocale() {
    return &TarvoSDK::Util::kCNumeric;
}
