// Doubles as text in the "C" numeric conventions, and back, whatever the user's decimal
// separator.
#include <cwchar>
#include <string>

#include "config/manager/NumberConversions.h"
#include "tarvo/ConfigManager.h"
#include "tarvoutil/Locale.h"

void ConfigManager::printDoubleLocaleIndependent(WStr& destination, const wchar_t* format,
                                                 double value) {
    destination.printf_l(format, GetCNumericLocale(), value);
}

double ConfigManager::scanDoubleLocaleIndependent(const wchar_t* text, wchar_t** end) {
    if (!text) {
        if (end)
            *end = nullptr;
        return 0.0;
    }
    // Text that visibly uses the user's own separator, anywhere, was written under the user's
    // conventions; everything else is read as the "C" text that this library writes. With no
    // separator known there is nothing to look for.
    const std::wstring separator = TarvoSDK::Util::UserDecimalSeparator();
    const bool inForce = !separator.empty() && std::wcsstr(text, separator.c_str()) != nullptr;
    return TarvoSDK::config::ScanDouble(text, end, inForce);
}
