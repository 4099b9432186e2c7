/*
 * Tells the start-up switches apart from other arguments and folds a command line into one
 * reading. ReadLikeStartup classifies each argument through StartupSwitchOf, except the one it
 * takes as a file name.
 */
#include "StartupSwitches.h"

#include "Text.h"

namespace tarvo_ini {

StartupSwitch StartupSwitchOf(std::wstring_view argument) {
    if (argument.empty() || (argument[0] != L'-' && argument[0] != L'/'))
        return StartupSwitch::None;
    const std::wstring_view name = argument.substr(1);
    if (EqualsIgnoringAsciiCase(name, L"I"))
        return StartupSwitch::IniFile;
    if (EqualsIgnoringAsciiCase(name, L"envvartoken"))
        return StartupSwitch::TokenSupport;
    return StartupSwitch::None;
}

StartupReading ReadLikeStartup(const std::vector<std::wstring>& arguments) {
    StartupReading reading;
    bool nextIsIniFile = false;
    for (const std::wstring& argument : arguments) {
        // Tested before the argument is classified: "-I -envvartoken" gives the file name
        // "-envvartoken" and leaves tokenSupport false. An "I" that comes last leaves iniFile
        // without a value.
        if (nextIsIniFile) {
            reading.iniFile = argument;
            break;
        }
        switch (StartupSwitchOf(argument)) {
        case StartupSwitch::IniFile:
            nextIsIniFile = true;
            break;
        case StartupSwitch::TokenSupport:
            reading.tokenSupport = true;
            break;
        case StartupSwitch::None:
            break;
        }
    }
    return reading;
}

} // namespace tarvo_ini
