// The two switches that the process start-up reads from the whole command line when
// getCfgMgr() is first called: "I" followed by an INI file name, and "envvartoken". The tool
// cannot hide its own arguments from the start-up, so it reads them by the same rule and
// refuses a command line on which the two readings would differ.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo_ini {

enum class StartupSwitch { None, IniFile, TokenSupport };

// Which start-up switch an argument is: '-' or '/' followed by "I" or "envvartoken", compared
// without regard to ASCII case.
StartupSwitch StartupSwitchOf(std::wstring_view argument);

struct StartupReading {
    std::optional<std::wstring> iniFile;
    bool tokenSupport = false;
};

// What the start-up takes from `arguments` (program first): the scan runs in order, turns token
// support on at each "envvartoken", takes the argument after the first "I" as the file name,
// whatever it looks like, and stops there.
StartupReading ReadLikeStartup(const std::vector<std::wstring>& arguments);

} // namespace tarvo_ini
