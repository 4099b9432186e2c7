/*
 * Decides from plain text what a process start-up is asked to do; nothing here reads the
 * environment or keeps state between calls. ScanCommandLine walks the arguments and lets SwitchOf
 * classify them, while TokenSupportValueIsOn judges a variable's value that the caller passes in.
 * Both compare words through EqualsIgnoringAsciiCase.
 */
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

bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    }
    return true;
}

StartupSwitch SwitchOf(std::wstring_view argument) {
    if (argument.empty() || (argument[0] != L'-' && argument[0] != L'/'))
        return StartupSwitch::None;
    // A lone "-" leaves an empty name and "--I" leaves "-I"; neither matches a word, so both give
    // None.
    const std::wstring_view name = argument.substr(1);
    if (EqualsIgnoringAsciiCase(name, L"I"))
        return StartupSwitch::IniFile;
    if (EqualsIgnoringAsciiCase(name, L"envvartoken"))
        return StartupSwitch::TokenSupport;
    return StartupSwitch::None;
}

CommandLineRequest ScanCommandLine(const std::vector<std::wstring>& arguments) {
    CommandLineRequest request;
    bool nextIsIniFile = false;
    for (const std::wstring& argument : arguments) {
        // Tested before the switch, so in "-I -envvartoken" the second argument becomes the file
        // name and token support stays off. An "-I" at the very end leaves iniFile as nullopt.
        if (nextIsIniFile) {
            request.iniFile = argument;
            break;
        }
        switch (SwitchOf(argument)) {
        case StartupSwitch::IniFile:
            nextIsIniFile = true;
            break;
        case StartupSwitch::TokenSupport:
            request.tokenSupport = true;
            break;
        case StartupSwitch::None:
            break;
        }
    }
    return request;
}

bool TokenSupportValueIsOn(const std::optional<std::wstring>& value) {
    // "true" has four characters and passes; "true " has five and is refused before any
    // comparison.
    if (!value || value->empty() || value->size() >= kTokenValueBuffer)
        return false;
    const auto accepted = {L"true", L"on", L"yes", L"1"};
    return std::any_of(accepted.begin(), accepted.end(),
                       [&](const wchar_t* word) { return EqualsIgnoringAsciiCase(*value, word); });
}

} // namespace startup
} // namespace TarvoSDK
