// Rules of the process start-up that depend only on text: the command-line switches and the
// token-support variable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TarvoSDK {
namespace startup {

// True when both texts are equal, folding only the letters A-Z (the "C" locale's rule, so
// that no user locale can change which switches are recognised).
bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);

enum class StartupSwitch { None, IniFile, TokenSupport };

// Which switch of the start-up an argument is: '-' or '/' followed by "I" (the next argument
// names the INI file) or "envvartoken" (token support on), compared without regard to case.
StartupSwitch SwitchOf(std::wstring_view argument);

// What the command line asks of the start-up.
struct CommandLineRequest {
    // The argument after the first "I" switch, exactly as given; nullopt when there is none.
    std::optional<std::wstring> iniFile;
    // True when an "envvartoken" switch came before the scan stopped.
    bool tokenSupport = false;
};

// Scans the arguments in order, the program's own path first, for the switches of SwitchOf. "I"
// makes the next argument the INI file name, whatever it looks like, and the scan stops after
// it; "envvartoken" turns token support on. Everything else is ignored.
CommandLineRequest ScanCommandLine(const std::vector<std::wstring>& arguments);

// Whether the value of the token-support variable turns support on: "true", "on", "yes" or "1"
// in any case. Values of five or more characters are never read whole and count as off, as
// do an absent variable and an empty value.
bool TokenSupportValueIsOn(const std::optional<std::wstring>& value);

} // namespace startup
} // namespace TarvoSDK
