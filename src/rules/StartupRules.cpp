#include "rules/StartupRules.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

namespace TarvoSDK {
namespace startup {
namespace {

wchar_t foldAscii(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// The variable is read into a buffer of five characters: only values of one to four
// characters come back whole.
constexpr std::size_t kTokenValueBuffer = 5;

} // namespace

bool EqualsIgnoringAsciiCase(const std::wstring& a, const wchar_t* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != L'\0'; ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    }
    return i == a.size() && b[i] == L'\0';
}

CommandLineRequest ScanCommandLine(const std::vector<std::wstring>& arguments) {
    CommandLineRequest request;
    bool nextIsIniFile = false;
    for (const std::wstring& argument : arguments) {
        if (nextIsIniFile) {
            request.iniFile = argument;
            break;
        }
        if (argument.empty() || (argument[0] != L'-' && argument[0] != L'/'))
            continue;
        const std::wstring name = argument.substr(1);
        if (EqualsIgnoringAsciiCase(name, L"I"))
            nextIsIniFile = true;
        else if (EqualsIgnoringAsciiCase(name, L"envvartoken"))
            request.tokenSupport = true;
    }
    return request;
}

bool TokenSupportValueIsOn(const std::optional<std::wstring>& value) {
    if (!value || value->empty() || value->size() >= kTokenValueBuffer)
        return false;
    const auto accepted = {L"true", L"on", L"yes", L"1"};
    return std::any_of(accepted.begin(), accepted.end(),
                       [&](const wchar_t* word) { return EqualsIgnoringAsciiCase(*value, word); });
}

} // namespace startup
} // namespace TarvoSDK
