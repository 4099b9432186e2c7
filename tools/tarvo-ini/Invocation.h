// What one run of tarvo-ini was asked to do, as the argument parser leaves it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/tarvo-ini/ValueTypes.h"

namespace tarvo_ini {

enum class Command {
    Get,
    Set,
    Unset,
    RemoveSection,
    Sections,
    Keys,
    List,
    Exists,
    Path,
    Dirs,
    Help,
    Version,
};

struct Invocation {
    Command command = Command::Help;
    // The arguments after the command's name: section, key, value.
    std::vector<std::wstring> operands;
    // --file, as given (made absolute before use).
    std::optional<std::wstring> file;
    // --type; reads and writes are strings without it.
    std::optional<ValueType> type;
    bool json = false;
    // The start-up's own switches, which the tool accepts and leaves to getCfgMgr().
    std::optional<std::wstring> startupIniFile; // -I FILE
    bool startupTokenSwitch = false;            // -envvartoken

    // True when the command works on an INI file (everything but dirs, help and version).
    bool UsesIniFile() const {
        return command != Command::Dirs && command != Command::Help && command != Command::Version;
    }
};

} // namespace tarvo_ini
